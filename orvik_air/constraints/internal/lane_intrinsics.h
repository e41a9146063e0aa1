// <immintrin.h> for the row lanes. GCC 12 flags the deliberately undefined pass-through operand
// inside its own AVX-512 intrinsics once they are inlined; the warning concerns the compiler's
// header, whose lines take the diagnostic state in force where it is first read, so this header
// goes before any other include of it in a file that uses the lanes.
#pragma once

#if defined(__x86_64__)

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // defined(__x86_64__)
