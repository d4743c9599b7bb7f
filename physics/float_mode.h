// The physics is float32 with every intermediate rounded to float32, so that every processor and
// compiler unfolds the same trajectory bit for bit. A 32-bit x86 build that leaves float
// arithmetic to the x87 unit keeps intermediates in its 80-bit registers and rounds them only
// when they are stored, wherever the compiler happens to spill: the results drift from those of
// every other build. Such a build is refused here, and so is one that mixes the x87 unit into
// SSE arithmetic (its float evaluation method is then no longer plain float). The project's CMake
// asks for SSE2 arithmetic on 32-bit x86, so only a build that overrides it meets this refusal.
#pragma once

#if defined(__i386__) && (!defined(__SSE2_MATH__) || __FLT_EVAL_METHOD__ != 0)
#error "x87 float arithmetic on 32-bit x86 does not round to float32: use -msse2 -mfpmath=sse"
#elif defined(_M_IX86) && (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "x87 float arithmetic on 32-bit x86 does not round to float32: use /arch:SSE2"
#endif
