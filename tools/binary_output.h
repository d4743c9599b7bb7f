// Standard output in binary mode, so that a tool prints the same bytes on every system: the C
// library on Windows would otherwise write each "\n" as "\r\n".
#pragma once

#include <cstdio>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace talvero {

inline void useBinaryStdout() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace talvero
