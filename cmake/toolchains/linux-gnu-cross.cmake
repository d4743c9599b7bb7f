# Shared part of the Debian cross toolchains. TALVERO_CROSS_TRIPLE names the target: its g++ and
# gcc (<triple>-g++, <triple>-gcc) and its libraries under /usr/<triple>. With TALVERO_CROSS_CLANG
# set, clang and clang++ build for that target instead, with the same libraries. Programs that
# CMake runs for the target (try_run, tests) run under TALVERO_CROSS_QEMU where one is set.
set(CMAKE_SYSTEM_NAME Linux)
if(TALVERO_CROSS_CLANG)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${TALVERO_CROSS_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${TALVERO_CROSS_TRIPLE})
else()
  set(CMAKE_C_COMPILER ${TALVERO_CROSS_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${TALVERO_CROSS_TRIPLE}-g++)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TALVERO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(DEFINED TALVERO_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVERO_CROSS_QEMU} -L /usr/${TALVERO_CROSS_TRIPLE})
endif()
