#pragma once

#include "AlwaysInline.h"

// What the compilation including this may use. KALVANE_RENDER_AVX2 is set by
// the AVX2 compilation before it includes the render path.

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2) || KALVANE_RENDER_AVX2
#include <immintrin.h>
#define KALVANE_RENDER_SSE2 1
#else
#define KALVANE_RENDER_SSE2 0
#endif

#ifndef KALVANE_RENDER_AVX2
#define KALVANE_RENDER_AVX2 0
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KALVANE_HAS_AVX2_VARIANT 1
#else
#define KALVANE_HAS_AVX2_VARIANT 0
#endif

#if defined(__GNUC__) && !defined(__clang__)
#define KALVANE_UNROLL(n) _Pragma (KALVANE_STRINGIFY (GCC unroll n))
#define KALVANE_STRINGIFY(x) #x
#else
#define KALVANE_UNROLL(n)
#endif
