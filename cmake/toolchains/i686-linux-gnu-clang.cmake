# 32-bit x86 Linux with clang and the libraries of Debian's g++-i686-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALVERO_CROSS_TRIPLE i686-linux-gnu)
set(TALVERO_CROSS_CLANG ON)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
