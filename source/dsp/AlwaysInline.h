#pragma once

// For the helpers of the block loop: inlined whatever size the loop grows
// to. A call would spill every live register around it, and an out-of-line
// copy of a shared helper is baseline code (no fused multiply-adds) even when
// the AVX2 loop calls it, so its results would depend on the inliner's mood.
#if defined(__GNUC__)
#define ORV_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define ORV_ALWAYS_INLINE inline
#endif
