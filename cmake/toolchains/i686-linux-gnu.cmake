# 32-bit x86 Linux with Debian's g++-i686-linux-gnu; an x86-64 kernel runs its programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALVERO_CROSS_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
