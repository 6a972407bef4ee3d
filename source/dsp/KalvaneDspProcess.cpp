/*
 * Turns the stage curves into line segments and tabulates powers of two at load time, then routes
 * each block to the baseline or the AVX2 renderer. Both process() overloads meet in
 * processSamples(), and either renderer carries its state in the model. computeCellGain() runs a
 * single cell step on that same state, outside the block loop.
 */
#include "render/Render.h"

namespace ORV
{
namespace render
{
namespace
{
// Each segment is a line in the absolute position, not in the fraction within it, so a lookup
// takes one multiply-add. With values[2] = 5 and values[3] = 8 the slope is 3 and the intercept 5
// - 3 * 2 = -1, giving 6.5 at position 2.5.
SegmentCurve makeSegmentCurve (const StageCurve& curve) noexcept
{
    SegmentCurve result{};
    result.positionScale = curve.inputScale * (double) curveTop;

    for (int i = 0; i < curveTop; ++i)
    {
        const double slope = curve.values[i + 1] - curve.values[i];
        result.segments[i] = {slope, curve.values[i] - slope * (double) i};
    }

    // The top point has no right neighbour, so it gets a flat segment; a position clamped to
    // curveTop reads the last value here.
    result.segments[curveTop] = {0.0, curve.values[curveTop]};
    return result;
}

SplitSegmentCurve makeSplitSegmentCurve (const StageCurve& curve) noexcept
{
    const SegmentCurve segments = makeSegmentCurve (curve);
    SplitSegmentCurve result{};
    result.positionScale = segments.positionScale;

    for (int i = 0; i <= curveTop; ++i)
    {
        result.slope[i] = segments.segments[i].slope;
        result.intercept[i] = segments.segments[i].intercept;
    }

    return result;
}

ExponentTable makeExponentTable() noexcept
{
    ExponentTable table{};

    for (int j = 0; j < exponentTableSize; ++j)
    {
        // Entries run from exactly 1 to just below 2, so their bits differ only in the mantissa.
        const double value = std::exp2 ((double) j / exponentTableSize);
        std::memcpy (&table.bits[j], &value, sizeof (value));
    }

    return table;
}

bool detectAvx2() noexcept
{
#if KALVANE_HAS_AVX2_VARIANT
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
} // namespace

// Constant initialisation of the stage curves precedes every dynamic one,
// so they are in place when these are built at load time.
const SplitSegmentCurve sidechainStage1Segments = makeSplitSegmentCurve (sidechainStage1Curve);
const SplitSegmentCurve sidechainStage2Segments = makeSplitSegmentCurve (sidechainStage2Curve);
const SegmentCurve gainStage1Segments = makeSegmentCurve (gainStage1Curve);
const SegmentCurve gainStage2Segments = makeSegmentCurve (gainStage2Curve);
const SegmentCurve outputStageSegments = makeSegmentCurve (outputStageCurve);
const ExponentTable exponentTable = makeExponentTable();

namespace
{
const bool hasAvx2 = detectAvx2();
}

std::atomic<bool> allowAvx2{true};

bool processorHasAvx2() noexcept
{
    return hasAvx2;
}

#if !KALVANE_HAS_AVX2_VARIANT
void processAvx2 (KalvaneDsp& dsp, int numSamples, const float* const* inputs, float* const* outputs) noexcept
{
    renderSlices (dsp, numSamples, inputs, outputs);
}

void processAvx2 (KalvaneDsp& dsp, int numSamples, const double* const* inputs, double* const* outputs) noexcept
{
    renderSlices (dsp, numSamples, inputs, outputs);
}
#endif
} // namespace render

//==============================================================================
template <typename Sample>
void KalvaneDsp::processSamples (int numSamples, const Sample* const* inputs, Sample* const* outputs)
{
    // Relaxed order is enough, as the flag guards no other data; a change applies from the next
    // call.
    if (render::hasAvx2 && render::allowAvx2.load (std::memory_order_relaxed))
        render::processAvx2 (*this, numSamples, inputs, outputs);
    else
        render::renderSlices (*this, numSamples, inputs, outputs);
}

void KalvaneDsp::process (int numSamples, const float* const* inputs, float* const* outputs)
{
    processSamples (numSamples, inputs, outputs);
}

void KalvaneDsp::process (int numSamples, const double* const* inputs, double* const* outputs)
{
    processSamples (numSamples, inputs, outputs);
}

// Advances the stored cell state, so repeated calls with one detector value can return different
// gains. The crossfade ramp is read but not moved.
double KalvaneDsp::computeCellGain (double detector)
{
    using namespace render;
    const CellBlockConstants block = makeBlockConstants (*this);
    const CellSampleConstants sample = makeSampleConstants (smoothedValues, block);
    const EmphasisConstants emphasis = makeEmphasisConstants (emphasisFilter);
    CellState state = loadCellState (*this);

    // A NaN or infinite detector counts as 0 and so stays out of the stored state.
    const double gain = stepCell (state, state.feedback, block, sample, emphasis, weightsAt (emphasis, emphasisFilter.ramp), std::isfinite (detector) ? detector : 0.0);
    storeCellState (*this, state);
    return gain;
}

} // namespace ORV
