#pragma once

#include "render/Math.h"

#include <cstring>

namespace ORV::render
{
namespace
{

/*  The side chain and the photo-cell network, one oversampled step at a time.

    Each step's node ratio scales the next step's drive, so the steps form
    one serial chain whose latency sets the cost of the whole model. The
    arithmetic is arranged so that as little as possible lies on it; what
    depends only on earlier steps or on the parameters is computed beside:

    - the peak-reduction low-pass b = (x l R - b0) w + b0 is written
      x l w R + (1 - w) b0 and folded with the first stage's position;
    - a curve lookup is slope p + intercept, and what follows it (the
      emphasis filter's cascades and crossfade before the second stage, the
      cell filter after it) is linear in the curve's output, so it is folded
      into that slope and intercept;
    - the light target is read as maxConductance (e - P / maxConductance)
      with e = exp (-sensitivity / |M|), which keeps the multiplication by
      maxConductance off the chain;
    - the resistor network is solved in conductances: with the cell leg's
      conductance Go = Gcell + Gdark + 1/100k and the series resistance Rs
      (0 or 2700 ohm),
          gain = 1 / (1.68 + (68000 + 1.68 Rs) Go),   node ratio = (1 + Rs Go) gain,
      the 68k / 100k / (Rs + (cell || 100k)) divider in closed form.

    The branches below follow the signal's level and are well predicted;
    selecting without them costs more on the chain than the rare miss.
    A light target below 1e-100 S is taken as 0.
*/
struct CellState
{
    double peak;
    double bias1;
    double bias2;
    double emphasisPrevious[4];
    double emphasisCurrent[4];
    double cellFilter1;
    double cellFilter2;
    double conductance;
    double feedback; // node ratio of the latest step: stepCell() takes it as an argument of its own (see there)
};

/** Constants of a block: the unsmoothed light law and the bias followers. */
struct CellBlockConstants
{
    double maxConductance;
    double inverseMaxConductance;
    double negativeSensitivityPoints; // -sensitivity x exponentPointsPerUnit
    double lightThreshold;            // |M| below this gives a target below 1e-100 S
    double bias1Scale, bias1Coefficient;
    double bias2Scale, bias2Coefficient;
};

/** Constants of an input sample, from its smoothed values. */
struct CellSampleConstants
{
    double peakDrive; // peakReductionLevel x peakReductionBandwidth
    double peakHold;  // 1 - peakReductionBandwidth
    double seriesResistance;
    double networkSlope; // 68000 + 1.68 Rs
    double legConductance;
    double darkDenominator; // networkSlope x legConductance + 1.68
    double darkNumerator;   // 1 + Rs x legConductance
    BiquadCoefficients cellFilter;
    double releaseRate;                         // per step, 1 / (S s)
    double scaledAttackRate, scaledReleaseRate; // times maxConductance^2
};

/** The emphasis filter's two coefficient sets and the crossfade's gain. */
struct EmphasisConstants
{
    EmphasisSections previous, current;
    double previousGain, currentGain; // b0 of section 0 x b0 of section 1
    double gain;
};

/** The crossfade's weights of the two cascades at a ramp position, scaled
    for the second stage's position, and the position's slope in c. */
struct EmphasisWeights
{
    double previous, current, slope;
};

ORV_ALWAYS_INLINE EmphasisWeights weightsAt (const EmphasisConstants& e, double ramp) noexcept
{
    const double scale2 = sidechainStage2Segments.positionScale;
    const double wp = (1.0 - ramp) * e.gain * scale2;
    const double wc = ramp * e.gain * scale2;
    return {wp, wc, wp * e.previousGain + unfused (wc * e.currentGain)};
}

inline bool sameBits (const void* a, const void* b, std::size_t size) noexcept
{
    return std::memcmp (a, b, size) == 0;
}

/** Whether the two cascades have the same coefficients and states, bit for
    bit: fed the same input they then stay equal, so one computes both. That
    holds from a state clear until the Emphasis setting moves. */
inline bool cascadesCoincide (const EmphasisConstants& e, const CellState& s) noexcept
{
    return sameBits (&e.previous, &e.current, sizeof (e.previous)) && sameBits (s.emphasisPrevious, s.emphasisCurrent, sizeof (s.emphasisPrevious));
}

inline CellBlockConstants makeBlockConstants (const KalvaneDsp& dsp) noexcept
{
    CellBlockConstants k{};
    const double maxConductance = dsp.targetValues[TargetIndex::cellMaxConductance];
    const double sensitivity = dsp.targetValues[TargetIndex::cellSensitivity];
    k.negativeSensitivityPoints = -sensitivity * exponentPointsPerUnit;

    if (maxConductance > 0.0 && maxConductance <= DBL_MAX && sensitivity > 0.0)
    {
        // max exp (-sens / u) < 1e-100 exactly when u < sens / (ln 1e100 + ln max);
        // the bound of 700 keeps the exponent in exponentialOfPoints()'s range.
        const double denominator = smallestConductanceLog + std::log (maxConductance);
        k.maxConductance = maxConductance;
        k.inverseMaxConductance = 1.0 / maxConductance;
        k.lightThreshold = sensitivity / (denominator > 0.0 && denominator < 700.0 ? denominator : 700.0);
    }
    else
    {
        // A cell that cannot light: the target stays 0.
        k.maxConductance = 0.0;
        k.inverseMaxConductance = 0.0;
        k.lightThreshold = HUGE_VAL;
    }

    k.bias1Scale = dsp.sidechainStage1BiasScale;
    k.bias1Coefficient = dsp.sidechainStage1BiasCoefficient;
    k.bias2Scale = dsp.sidechainStage2BiasScale;
    k.bias2Coefficient = dsp.sidechainStage2BiasCoefficient;
    return k;
}

ORV_ALWAYS_INLINE CellSampleConstants makeSampleConstants (const double* smoothed, const CellBlockConstants& block) noexcept
{
    CellSampleConstants k{};
    k.peakDrive = smoothed[TargetIndex::peakReductionLevel] * smoothed[TargetIndex::peakReductionBandwidth];
    k.peakHold = 1.0 - smoothed[TargetIndex::peakReductionBandwidth];
    k.seriesResistance = smoothed[TargetIndex::limitResistance];
    k.networkSlope = 68000.0 + 1.68 * k.seriesResistance;
    k.legConductance = smoothed[TargetIndex::cellDarkConductance] + 1.0e-5;
    k.darkDenominator = k.networkSlope * k.legConductance + 1.68;
    k.darkNumerator = 1.0 + k.seriesResistance * k.legConductance;
    k.cellFilter = {smoothed[TargetIndex::cellFilterB0], smoothed[TargetIndex::cellFilterB1], smoothed[TargetIndex::cellFilterA1],
                    smoothed[TargetIndex::cellFilterB2], smoothed[TargetIndex::cellFilterA2]};
    k.releaseRate = smoothed[TargetIndex::cellReleaseRate];
    const double maxSquared = block.maxConductance * block.maxConductance;
    k.scaledAttackRate = smoothed[TargetIndex::cellAttackRate] * maxSquared;
    k.scaledReleaseRate = k.releaseRate * maxSquared;
    return k;
}

inline EmphasisConstants makeEmphasisConstants (const KalvaneDsp::EmphasisFilter& e) noexcept
{
    return {e.previous, e.current, e.previous[0].b0 * e.previous[1].b0, e.current[0].b0 * e.current[1].b0, e.gain};
}

inline CellState loadCellState (const KalvaneDsp& dsp) noexcept
{
    const auto& e = dsp.emphasisFilter;
    CellState s{};
    s.peak = dsp.peakReductionState;
    s.bias1 = dsp.sidechainStage1Bias;
    s.bias2 = dsp.sidechainStage2Bias;

    for (int i = 0; i < 4; ++i)
    {
        s.emphasisPrevious[i] = e.previousState[(size_t) i];
        s.emphasisCurrent[i] = e.currentState[(size_t) i];
    }

    s.cellFilter1 = dsp.cellFilterState[0];
    s.cellFilter2 = dsp.cellFilterState[1];
    s.conductance = dsp.cellConductance;
    s.feedback = dsp.sidechainFeedback;
    return s;
}

/** Writes the state back, flushing those that could decay toward 0. */
inline void storeCellState (KalvaneDsp& dsp, const CellState& s) noexcept
{
    auto& e = dsp.emphasisFilter;
    dsp.peakReductionState = flushSubnormal (s.peak);
    dsp.sidechainStage1Bias = s.bias1;
    dsp.sidechainStage2Bias = s.bias2;

    for (int i = 0; i < 4; ++i)
    {
        e.previousState[(size_t) i] = flushSubnormal (s.emphasisPrevious[i]);
        e.currentState[(size_t) i] = flushSubnormal (s.emphasisCurrent[i]);
    }

    dsp.cellFilterState[0] = flushSubnormal (s.cellFilter1);
    dsp.cellFilterState[1] = flushSubnormal (s.cellFilter2);
    dsp.cellConductance = s.conductance;
    dsp.sidechainFeedback = s.feedback;
}

/** Nothing to interleave with a cell step. */
struct NoInterleavedWork
{
    void operator()() const noexcept {}
};

/** One step; returns the audio-path gain. With coincide set (see
    cascadesCoincide()) only the current cascade runs, and the previous
    one's states are left to be copied from it. With previousIdle set (the
    crossfade is over and the previous cascade weighs 0) the previous
    cascade's states stand still: its output still enters the sum, times 0,
    so the sum rounds as before, and the next design change replaces the
    cascade by the current one.

    `interleaved` is independent work (the block loop's audio step) that runs
    in the middle of the step, between the lookups and the light law: placed
    there in program order, it fills the latency of the divisions and the
    exponential without needing a deep reorder window.

    `feedback` is the node ratio, the one state that the next step needs at
    once; a caller without a loop passes s.feedback. It is an argument of its
    own so that the block loop can keep it in a local, and so in a register:
    as a member it would be written and read back at every step, adding the
    store's forwarding to the chain, because the compiler cannot tell it
    apart from the samples the loop stores through pointers. */
template <bool coincide = false, typename Interleaved = NoInterleavedWork>
ORV_ALWAYS_INLINE double stepCell (CellState& s, double& feedback, const CellBlockConstants& block, const CellSampleConstants& k,
                                   const EmphasisConstants& emphasis, const EmphasisWeights& weights, double detector,
                                   Interleaved&& interleaved = {}, bool previousIdle = false) noexcept
{
    const double scale1 = sidechainStage1Segments.positionScale;
    const double scale2 = sidechainStage2Segments.positionScale;

    // Peak-reduction amplifier, driven by the node ratio of the last step,
    // and the first stage's position (the stage's bias moved into the offset).
    const double drive = detector * k.peakDrive;
    const double heldPeak = s.peak * k.peakHold;
    const double bias1 = s.bias1;
    s.peak = drive * feedback + heldPeak;
    const double position1 = (drive * scale1) * feedback + (heldPeak * scale1 + (curveCentre - bias1 * scale1));

    // The emphasis crossfade wp yp + wc yc, with each cascade's output linear
    // in the first stage's output c, gives the second stage's position as
    // slope2 c + offset2.
    const double bias2 = s.bias2;
    const double wp = weights.previous, wc = weights.current, slope2 = weights.slope;
    double* ep = s.emphasisPrevious;
    double* ec = s.emphasisCurrent;
    const auto& pp = emphasis.previous;
    const auto& pc = emphasis.current;
    const double currentOffset = pc[1].b0 * ec[0] + ec[2];
    const double previousOffset = coincide ? currentOffset : pp[1].b0 * ep[0] + ep[2];
    const double offset2 = wp * previousOffset + unfused (wc * currentOffset) + (curveCentre - bias2 * scale2);

    const CurvePosition segment1 = findSegment (position1);
    const double curveSlope1 = sidechainStage1Segments.slope[segment1.index];
    const double curveIntercept1 = sidechainStage1Segments.intercept[segment1.index];
    const double c = curveSlope1 * segment1.position + curveIntercept1;
    // Each curve value's two halves added last: the position's product is
    // ready before the segment is loaded, so one multiply-add and one addition
    // follow the load instead of a product and a multiply-add.
    const double position2 = (curveSlope1 * (segment1.position * slope2) + offset2) + unfused (curveIntercept1 * slope2);

    // The cell filter's output M: the alternating part of the second stage below 10.6 kHz.
    const BiquadCoefficients& f = k.cellFilter;
    const CurvePosition segment2 = findSegment (position2);
    const double curveSlope2 = sidechainStage2Segments.slope[segment2.index];
    const double curveIntercept2 = sidechainStage2Segments.intercept[segment2.index];
    const double L = curveSlope2 * segment2.position + curveIntercept2;
    const double M = (curveSlope2 * (segment2.position * f.b0) + s.cellFilter1) + unfused (f.b0 * curveIntercept2);

    interleaved();

    // States and biases, beside the chain.
    s.bias1 = ((stageSupplyVolts - c) * block.bias1Scale - bias1) * block.bias1Coefficient + bias1;
    if (!coincide && !previousIdle)
        secondOrder (pp[1], secondOrder (pp[0], c, ep[0], ep[1]), ep[2], ep[3]);

    secondOrder (pc[1], secondOrder (pc[0], c, ec[0], ec[1]), ec[2], ec[3]);
    s.bias2 = ((stageSupplyVolts - L) * block.bias2Scale - bias2) * block.bias2Coefficient + bias2;
    s.cellFilter1 = f.b1 * L - unfused (f.a1 * M) + s.cellFilter2;
    s.cellFilter2 = f.b2 * L - unfused (f.a2 * M);

    // Light law and the conductance's step rate x (target - P)^2, then the network.
    const double P = s.conductance;
    const double magnitude = std::abs (M);
    const double heldDenominator = k.networkSlope * P + k.darkDenominator;
    const double heldNumerator = k.seriesResistance * P + k.darkNumerator;
    double increment;

    if (magnitude >= block.lightThreshold)
    {
        const double distance = exponentialOfPoints (block.negativeSensitivityPoints / magnitude) - unfused (P * block.inverseMaxConductance);
        increment = distance * distance * (distance > 0.0 ? k.scaledAttackRate : k.scaledReleaseRate);
    }
    else
    {
        increment = P * P * k.releaseRate;
    }

    double conductance = P + increment;
    double denominator = k.networkSlope * increment + heldDenominator;
    double numerator = k.seriesResistance * increment + heldNumerator;

    if (!(conductance >= smallestConductance)) // also a NaN
    {
        conductance = 0.0;
        denominator = k.darkDenominator;
        numerator = k.darkNumerator;
    }

    s.conductance = conductance;
    feedback = numerator / denominator;
    return 1.0 / denominator;
}

} // namespace
} // namespace ORV::render
