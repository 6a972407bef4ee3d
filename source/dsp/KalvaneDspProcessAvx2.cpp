// The per-sample path compiled once more for AVX2 with FMA (wider FIR loops,
// three-operand instructions, fused multiply-adds); process() picks it at run
// time where the processor has both. The fused multiply-adds round once where
// the baseline rounds twice, so the two agree within rounding, not bit for bit.

#include "KalvaneDsp.h"
#include "ModelTables.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

// GCC takes the instruction set from its target pragma; clang ignores that
// pragma and gets -mavx2 -mfma for this file from the build instead.
#if !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
#define KALVANE_RENDER_AVX2 1

#include "render/Render.h"

namespace ORV::render
{
void processAvx2 (KalvaneDsp& dsp, int numSamples, const float* const* inputs, float* const* outputs) noexcept
{
    renderSlices (dsp, numSamples, inputs, outputs);
}

void processAvx2 (KalvaneDsp& dsp, int numSamples, const double* const* inputs, double* const* outputs) noexcept
{
    renderSlices (dsp, numSamples, inputs, outputs);
}
} // namespace ORV::render

#if !defined(__clang__)
#pragma GCC pop_options
#endif

#endif
