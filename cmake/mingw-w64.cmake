# Cross-building for 64-bit Windows with Debian's mingw-w64. The posix thread model gives the
# C++ library std::mutex and std::thread, which GoogleTest needs.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTALVERO_WINDOWS_DEPS=<prefix> ...
# TALVERO_WINDOWS_DEPS is where scripts/windows/build-deps.sh installed SDL2, libpng and GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# Headers and libraries only from the target's trees; programs from the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${TALVERO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib only as the static library: the programs must need no DLL beside them.
set(ZLIB_USE_STATIC_LIBS ON)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVERO_WINDOWS_DEPS)

# The test programs are Windows programs: run under Wine where it is installed (ctest then runs
# them as on Windows), never on the build machine itself. tests/CMakeLists.txt lists their
# GoogleTest cases when the tests run, not after each build, so a build needs neither.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TALVERO_WINE NAMES wine wine64)
  if(TALVERO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVERO_WINE})
  endif()
endif()
