# 64-bit IBM Z Linux (big-endian) with Debian's g++-s390x-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TALVERO_CROSS_TRIPLE s390x-linux-gnu)
set(TALVERO_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
