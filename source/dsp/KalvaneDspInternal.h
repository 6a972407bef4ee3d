#pragma once

/*  The per-sample path of KalvaneDsp: process() and computeCellGain().

    Included by KalvaneDspProcess.cpp (baseline instruction set) and by
    KalvaneDspProcessAvx2.cpp (the same code compiled for AVX2 with FMA,
    picked at run time). Everything here except the curve tables and the
    entry points has internal linkage, so that the two compilations never
    share a function. Each lane of the vector code performs the same
    operations in the same order as the plain code; the AVX2 compilation also
    fuses multiply-adds, so the two agree within rounding.
*/

#include "KalvaneDsp.h"
#include "ModelTables.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace ORV::render
{

constexpr int curveTop = 2047;

/** A stage curve as one line per segment: between points i and i + 1,
    t[i] + (t[i + 1] - t[i]) (p - i) = slope p + intercept, so that a lookup
    costs one truncation, one 16-byte load and one multiply-add. The top
    entry is flat at the end value. */
struct Segment
{
    alignas (16) double slope;
    double intercept;
};

struct SegmentCurve
{
    double positionScale; // inputScale x 2047: points per volt
    Segment segments[curveTop + 1];
};

/** 2^(j / 128) for j = 0 .. 127, as bit patterns, for exponential(). */
struct ExponentTable
{
    std::uint64_t bits[128];
};

// Built once at load time (KalvaneDspProcess.cpp).
extern const ExponentTable exponentTable;
extern const SegmentCurve sidechainStage1Segments;
extern const SegmentCurve sidechainStage2Segments;
extern const SegmentCurve gainStage1Segments;
extern const SegmentCurve gainStage2Segments;
extern const SegmentCurve outputStageSegments;

/** Whether process() may use the AVX2 compilation: the processor supports it
    and nobody has switched it off (the tests compare both). */
extern std::atomic<bool> allowAvx2;
bool processorHasAvx2() noexcept;

/** The AVX2 compilation of the block loop (KalvaneDspProcessAvx2.cpp). */
void processAvx2 (KalvaneDsp& dsp, int numSamples, const float* const* inputs, float* const* outputs) noexcept;
void processAvx2 (KalvaneDsp& dsp, int numSamples, const double* const* inputs, double* const* outputs) noexcept;

namespace
{
using TargetIndex = KalvaneDsp::TargetIndex;

constexpr int maxChannels = KalvaneDsp::maxChannels;
constexpr int latency = KalvaneDsp::latency;
constexpr int upsamplerLength = KalvaneDsp::upsamplerLength;

constexpr double fullScaleVolts = 8.70142984443495; // 0 dBFS = +18 dBu peak
constexpr double inverseFullScaleVolts = 1.0 / fullScaleVolts;
constexpr double meterPeakScale = 5.623320761297995;
constexpr double gainReductionMeterScale = 1.70595;
constexpr double stageSupplyVolts = 275.0;
constexpr double curveCentre = 0.5 * curveTop;

// Input samples beyond the stage supply, 275 V at the input (+30 dBFS), are
// clipped there. No program reaches it (+24 dBFS, the loudest material the
// model takes as it is, is 138 V), and no source can put more across the
// input transformer than the supply of a stage like these. Without a bound,
// one stray sample far beyond charges the input transformer's coupling
// high-pass, which drains with a time constant of about a second and holds the
// core's flux at its limit meanwhile: the input is muted and the stages are driven by
// the draining charge (one sample of 1e6 stayed loud for about 4 s).
constexpr double inputLimit = stageSupplyVolts * inverseFullScaleVolts;

// A light target or a conductance below this counts as 0. Beside the dark
// conductance (at least 3.8e-7 S) it is far below rounding, and it keeps
// the squares of the attack and release law clear of the subnormal range.
constexpr double smallestConductance = 1.0e-100;
constexpr double smallestConductanceLog = 230.25850929940458; // -ln 1e-100

//==============================================================================
struct CurvePosition
{
    double position;
    std::int64_t index;
};

/** The segment of a position in points: positions outside 0 .. 2047 read
    the nearest end, NaN the first point. */
inline CurvePosition findSegment (double position) noexcept
{
    double p = position > 0.0 ? position : 0.0;
    p = p < (double) curveTop ? p : (double) curveTop;
    return {p, (std::int64_t) p};
}

inline double lookup (const SegmentCurve& curve, double position) noexcept
{
    const CurvePosition at = findSegment (position);
    const Segment& s = curve.segments[at.index];
    return s.slope * at.position + s.intercept;
}

/** e^z for -708 <= z <= 708, within about 2 ulp of std::exp. Inline and
    without special cases: the light law calls it on the side chain's serial
    chain, where a library call costs its latency plus the spilling of every
    live register around it. z = k ln2 / 128 + r with |r| <= ln2 / 256, then
    e^z = 2^(k / 128) e^r, with e^r from a degree-5 polynomial (error below
    1e-18) and 2^(k / 128) from the table and the exponent bits. */
inline double exponential (double z) noexcept
{
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
    // The rounding below needs double-precision arithmetic (not x87's).
    return std::exp (z);
#endif

    constexpr double shifter = 6755399441055744.0;      // 1.5 x 2^52: rounds to an integer
    constexpr double pointsPerUnit = 184.6649652337873; // 128 / ln 2
    constexpr double stepHigh = 0.005415212348452769;   // ln 2 / 128 to 32 bits (k x stepHigh is exact) ...
    constexpr double stepLow = -3.2819649005320973e-13; // ... and the rest

    const double shifted = z * pointsPerUnit + shifter;
    const double k = shifted - shifter;
    std::uint64_t shiftedBits, shifterBits;
    std::memcpy (&shiftedBits, &shifted, sizeof (shiftedBits));
    std::memcpy (&shifterBits, &shifter, sizeof (shifterBits));
    const std::int64_t n = (std::int64_t) (shiftedBits - shifterBits); // = k

    const double r = (z - k * stepHigh) - k * stepLow;
    const double r2 = r * r;
    const double polynomial = ((1.0 + r) + r2 * (0.5 + r * 0.16666666666666666)) + (r2 * r2) * (0.041666666666666664 + r * 0.008333333333333333);

    const std::uint64_t scaleBits = exponentTable.bits[n & 127] + ((std::uint64_t) (n >> 7) << 52);
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return scale * polynomial;
}

inline double flush (double x) noexcept
{
    return std::abs (x) < DBL_MIN ? 0.0 : x;
}

/** NaN and infinities read as silence, subnormals as 0, and finite samples
    beyond inputLimit are clipped to it. */
inline double screenInput (double x) noexcept
{
    const double magnitude = std::abs (x);

    if (magnitude <= inputLimit && magnitude >= DBL_MIN)
        return x;

    if (magnitude > inputLimit && magnitude <= DBL_MAX)
        return x > 0.0 ? inputLimit : -inputLimit;

    return 0.0;
}

/** The value of the larger magnitude; the first of equal magnitudes wins.
    Without a branch: which channel is louder changes from sample to sample. */
inline double largerMagnitude (double peak, double candidate) noexcept
{
#if KALVANE_RENDER_SSE2
    const __m128d p = _mm_set_sd (peak), c = _mm_set_sd (candidate);
    const __m128d signBit = _mm_set_sd (-0.0);
    const __m128d mask = _mm_cmplt_sd (_mm_andnot_pd (signBit, p), _mm_andnot_pd (signBit, c));
    return _mm_cvtsd_f64 (_mm_or_pd (_mm_and_pd (mask, c), _mm_andnot_pd (mask, p)));
#else
    return std::abs (peak) < std::abs (candidate) ? candidate : peak;
#endif
}

/** y = b0 x + s; s = b1 x - a1 y. */
inline double firstOrder (const BiquadCoefficients& c, double x, double& s) noexcept
{
    const double y = c.b0 * x + s;
    s = c.b1 * x - c.a1 * y;
    return y;
}

/** Transposed direct form II: y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y. */
inline double secondOrder (const BiquadCoefficients& c, double x, double& s1, double& s2) noexcept
{
    const double y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

/** One transformer step at the input rate: the core's flux (clamped to
    -1..1) shrinks the signal that reaches the coupling high-pass. */
inline double transformer (const BiquadCoefficients& highPass, double x, double& state, double& flux,
                           double fluxScale, double fluxLeak) noexcept
{
    const double phi = flux;
    const double phi2 = phi * phi;
    const double phi4 = phi2 * phi2;
    const double y = firstOrder (highPass, (1.0 - phi4 * phi4) * x, state);
    const double next = y * fluxScale - fluxLeak * phi + phi;
    flux = next > 1.0 ? 1.0 : (next > -1.0 ? next : -1.0);
    return y;
}

//==============================================================================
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
    double feedback; // node ratio of the latest step
};

/** Constants of a block: the unsmoothed light law and the bias followers. */
struct CellBlockConstants
{
    double maxConductance;
    double inverseMaxConductance;
    double negativeSensitivity;
    double lightThreshold; // |M| below this gives a target below 1e-100 S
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

inline EmphasisWeights weightsAt (const EmphasisConstants& e, double ramp) noexcept
{
    const double scale2 = sidechainStage2Segments.positionScale;
    const double wp = (1.0 - ramp) * e.gain * scale2;
    const double wc = ramp * e.gain * scale2;
    return {wp, wc, wp * e.previousGain + wc * e.currentGain};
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
    k.negativeSensitivity = -sensitivity;

    if (maxConductance > 0.0 && maxConductance <= DBL_MAX && sensitivity > 0.0)
    {
        // max exp (-sens / u) < 1e-100 exactly when u < sens / (ln 1e100 + ln max);
        // the bound of 700 keeps the exponent in exponential()'s range.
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

inline CellSampleConstants makeSampleConstants (const double* smoothed, const CellBlockConstants& block) noexcept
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
    dsp.peakReductionState = flush (s.peak);
    dsp.sidechainStage1Bias = s.bias1;
    dsp.sidechainStage2Bias = s.bias2;

    for (int i = 0; i < 4; ++i)
    {
        e.previousState[(size_t) i] = flush (s.emphasisPrevious[i]);
        e.currentState[(size_t) i] = flush (s.emphasisCurrent[i]);
    }

    dsp.cellFilterState[0] = flush (s.cellFilter1);
    dsp.cellFilterState[1] = flush (s.cellFilter2);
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
    one's states are left to be copied from it.

    `interleaved` is independent work (the block loop's audio step) that runs
    in the middle of the step, between the lookups and the light law: placed
    there in program order, it fills the latency of the divisions and the
    exponential without needing a deep reorder window. */
template <bool coincide = false, typename Interleaved = NoInterleavedWork>
inline double stepCell (CellState& s, const CellBlockConstants& block, const CellSampleConstants& k,
                        const EmphasisConstants& emphasis, const EmphasisWeights& weights, double detector,
                        Interleaved&& interleaved = {}) noexcept
{
    const double scale1 = sidechainStage1Segments.positionScale;
    const double scale2 = sidechainStage2Segments.positionScale;

    // Peak-reduction amplifier, driven by the node ratio of the last step,
    // and the first stage's position (the stage's bias moved into the offset).
    const double drive = detector * k.peakDrive;
    const double heldPeak = s.peak * k.peakHold;
    const double bias1 = s.bias1;
    s.peak = drive * s.feedback + heldPeak;
    const double position1 = (drive * scale1) * s.feedback + (heldPeak * scale1 + (curveCentre - bias1 * scale1));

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
    const double offset2 = wp * previousOffset + wc * currentOffset + (curveCentre - bias2 * scale2);

    const CurvePosition segment1 = findSegment (position1);
    const double curveSlope1 = sidechainStage1Segments.segments[segment1.index].slope;
    const double curveIntercept1 = sidechainStage1Segments.segments[segment1.index].intercept;
    const double c = curveSlope1 * segment1.position + curveIntercept1;
    const double position2 = (curveSlope1 * slope2) * segment1.position + (curveIntercept1 * slope2 + offset2);

    // The cell filter's output M: the alternating part of the second stage below 10.6 kHz.
    const BiquadCoefficients& f = k.cellFilter;
    const CurvePosition segment2 = findSegment (position2);
    const double curveSlope2 = sidechainStage2Segments.segments[segment2.index].slope;
    const double curveIntercept2 = sidechainStage2Segments.segments[segment2.index].intercept;
    const double L = curveSlope2 * segment2.position + curveIntercept2;
    const double M = (f.b0 * curveSlope2) * segment2.position + (f.b0 * curveIntercept2 + s.cellFilter1);

    interleaved();

    // States and biases, beside the chain.
    s.bias1 = ((stageSupplyVolts - c) * block.bias1Scale - bias1) * block.bias1Coefficient + bias1;
    if constexpr (!coincide)
        secondOrder (pp[1], secondOrder (pp[0], c, ep[0], ep[1]), ep[2], ep[3]);

    secondOrder (pc[1], secondOrder (pc[0], c, ec[0], ec[1]), ec[2], ec[3]);
    s.bias2 = ((stageSupplyVolts - L) * block.bias2Scale - bias2) * block.bias2Coefficient + bias2;
    s.cellFilter1 = f.b1 * L - f.a1 * M + s.cellFilter2;
    s.cellFilter2 = f.b2 * L - f.a2 * M;

    // Light law and the conductance's step rate x (target - P)^2, then the network.
    const double P = s.conductance;
    const double magnitude = std::abs (M);
    const double heldDenominator = k.networkSlope * P + k.darkDenominator;
    const double heldNumerator = k.seriesResistance * P + k.darkNumerator;
    double increment;

    if (magnitude >= block.lightThreshold)
    {
        const double distance = exponential (block.negativeSensitivity / magnitude) - P * block.inverseMaxConductance;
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
    s.feedback = numerator / denominator;
    return 1.0 / denominator;
}

//==============================================================================
/*  The two FIR loops: fixed trip counts and contiguous reads (the rings'
    doubled storage gives every window as one run). Each sum is split into
    interleaved partial sums, so that its additions form several short
    dependency chains instead of one long one; every variant forms the same
    partial sums and combines them in the same order.
*/

/** Partial sums per interpolator phase: tap k goes to partial k mod 3. */
constexpr int interpolatorPartials = 3;
static_assert (upsamplerLength % interpolatorPartials == 0, "the interpolator's partial sums need equal lengths");

/** The interpolator's phases for the newest input sample: phase p is
    the sum over k of taps[k][p] x newest[-k], as three partial sums (taps
    k = r, r + 3, r + 6, ... in order) added as (s0 + s1) + s2. */
template <int factor>
inline void interpolate (const double (&taps)[upsamplerLength][factor], const double* newest, double* phases) noexcept
{
#if KALVANE_RENDER_AVX2
    if constexpr (factor == 4)
    {
        __m256d sum[interpolatorPartials];

        for (int r = 0; r < interpolatorPartials; ++r)
            sum[r] = _mm256_setzero_pd();

        KALVANE_UNROLL (11)
        for (int k = 0; k < upsamplerLength; k += interpolatorPartials)
            for (int r = 0; r < interpolatorPartials; ++r)
                sum[r] = _mm256_add_pd (sum[r], _mm256_mul_pd (_mm256_load_pd (&taps[k + r][0]), _mm256_broadcast_sd (newest - k - r)));

        _mm256_storeu_pd (phases, _mm256_add_pd (_mm256_add_pd (sum[0], sum[1]), sum[2]));
        return;
    }
#endif

#if KALVANE_RENDER_SSE2
    if constexpr (factor % 2 == 0)
    {
        __m128d sum[interpolatorPartials][factor / 2];

        for (int r = 0; r < interpolatorPartials; ++r)
            for (int v = 0; v < factor / 2; ++v)
                sum[r][v] = _mm_setzero_pd();

        KALVANE_UNROLL (11)
        for (int k = 0; k < upsamplerLength; k += interpolatorPartials)
        {
            for (int r = 0; r < interpolatorPartials; ++r)
            {
                const __m128d x = _mm_set1_pd (newest[-k - r]);

                for (int v = 0; v < factor / 2; ++v)
                    sum[r][v] = _mm_add_pd (sum[r][v], _mm_mul_pd (_mm_load_pd (&taps[k + r][2 * v]), x));
            }
        }

        for (int v = 0; v < factor / 2; ++v)
            _mm_storeu_pd (phases + 2 * v, _mm_add_pd (_mm_add_pd (sum[0][v], sum[1][v]), sum[2][v]));

        return;
    }
#endif

    double sum[interpolatorPartials][factor] = {};

    for (int k = 0; k < upsamplerLength; k += interpolatorPartials)
        for (int r = 0; r < interpolatorPartials; ++r)
            for (int p = 0; p < factor; ++p)
                sum[r][p] += taps[k + r][p] * newest[-k - r];

    for (int p = 0; p < factor; ++p)
        phases[p] = (sum[0][p] + sum[1][p]) + sum[2][p];
}

/** Partial sums of the decimator: window element q goes to partial q mod 16. */
constexpr int decimatorPartials = 16;

/** The decimator's sum over a window of length taps (oldest sample first):
    sixteen interleaved partial sums over the first length / 16 x 16 terms,
    combined as t[r] = (p[r] + p[4 + r]) + (p[8 + r] + p[12 + r]),
    (t[0] + t[1]) + (t[2] + t[3]), then the remaining terms in order. */
template <int length>
inline double decimateWindow (const double* taps, const double* window) noexcept
{
    constexpr int blocked = length / decimatorPartials * decimatorPartials;
    alignas (32) double t[4];

#if KALVANE_RENDER_AVX2
    __m256d partial[4];

    for (int v = 0; v < 4; ++v)
        partial[v] = _mm256_setzero_pd();

    KALVANE_UNROLL (8)
    for (int q = 0; q < blocked; q += decimatorPartials)
        for (int v = 0; v < 4; ++v)
            partial[v] = _mm256_add_pd (partial[v], _mm256_mul_pd (_mm256_load_pd (taps + q + 4 * v), _mm256_loadu_pd (window + q + 4 * v)));

    _mm256_store_pd (t, _mm256_add_pd (_mm256_add_pd (partial[0], partial[1]), _mm256_add_pd (partial[2], partial[3])));
#elif KALVANE_RENDER_SSE2
    __m128d partial[8];

    for (int u = 0; u < 8; ++u)
        partial[u] = _mm_setzero_pd();

    KALVANE_UNROLL (8)
    for (int q = 0; q < blocked; q += decimatorPartials)
        for (int u = 0; u < 8; ++u)
            partial[u] = _mm_add_pd (partial[u], _mm_mul_pd (_mm_load_pd (taps + q + 2 * u), _mm_loadu_pd (window + q + 2 * u)));

    _mm_store_pd (t, _mm_add_pd (_mm_add_pd (partial[0], partial[2]), _mm_add_pd (partial[4], partial[6])));
    _mm_store_pd (t + 2, _mm_add_pd (_mm_add_pd (partial[1], partial[3]), _mm_add_pd (partial[5], partial[7])));
#else
    double p[decimatorPartials] = {};

    for (int q = 0; q < blocked; q += decimatorPartials)
        for (int r = 0; r < decimatorPartials; ++r)
            p[r] += taps[q + r] * window[q + r];

    for (int r = 0; r < 4; ++r)
        t[r] = (p[r] + p[4 + r]) + (p[8 + r] + p[12 + r]);
#endif

    double sum = (t[0] + t[1]) + (t[2] + t[3]);

    for (int q = blocked; q < length; ++q)
        sum += taps[q] * window[q];

    return sum;
}

/** The per-block copies of the resampling taps, arranged for the FIR loops. */
template <int factor>
struct BlockTaps
{
    static constexpr int decimatorLength = latency * factor + 1;

    // Interpolator by tap, then phase: one input sample serves every phase at once.
    alignas (32) double interpolator[upsamplerLength][factor];

    // Decimator reversed, so that element q meets window element q (oldest first).
    alignas (32) double decimator[decimatorLength];

    explicit BlockTaps (const KalvaneDsp& dsp) noexcept
    {
        for (int k = 0; k < upsamplerLength; ++k)
            for (int p = 0; p < factor; ++p)
                interpolator[k][p] = dsp.upsamplerTaps[p][k];

        for (int q = 0; q < decimatorLength; ++q)
            decimator[q] = dsp.downsamplerTaps[decimatorLength - 1 - q];
    }
};

//==============================================================================
/** What one input sample carries from stage to stage of the pipeline below. */
template <int factor>
struct SampleSlot
{
    double up[maxChannels][factor]; // by input channel
    double mainPair[factor][2];     // with two outputs: the inputs of both, by step
    double detector[factor];
    double gain[factor];
    double dry[maxChannels];
    double decimated[maxChannels];
    double inputPeak;
    double smallestGain;

    CellSampleConstants cell;
    double power, gainDrive, gainHold, mix, outputGain, blend;
};

template <int factor, int fixedOutputs, typename Sample>
class BlockRenderer
{
public:
    static constexpr int decimatorLength = BlockTaps<factor>::decimatorLength;

    BlockRenderer (KalvaneDsp& model, const Sample* const* in, Sample* const* out) noexcept
        : dsp (model), inputs (in), outputs (out), taps (model), cellBlock (makeBlockConstants (model))
    {
        numOutputs = fixedOutputs > 0 ? fixedOutputs : dsp.numMainOutputs;
        external = dsp.externalSidechain && dsp.numSidechainInputs > 0;
        numStageInputs = dsp.externalSidechain ? dsp.numMainInputs + dsp.numSidechainInputs : dsp.numMainInputs;
        inverseOutputs = numOutputs > 0 ? 1.0 / numOutputs : 0.0;

        for (int c = 0; c < numOutputs; ++c)
        {
            mainChannel[c] = dsp.mainInputChannel[c];
            sidechainChannel[c] = external ? dsp.sidechainInputChannel[c] : dsp.mainInputChannel[c];
        }

        numSmoothed = (int) dsp.numSmoothedValues;
        smoothing = dsp.smoothingCoefficient;
        snapRelative = 2.0 * DBL_EPSILON / (smoothing > 0.0 ? smoothing : 1.0);
        settled = true;

        for (int k = 0; k < TargetIndex::count; ++k)
        {
            smoothed[k] = dsp.smoothedValues[k];
            targets[k] = dsp.targetValues[k];
            settled = settled && (k >= numSmoothed || smoothed[k] == targets[k]);
        }

        cellState = loadCellState (dsp);
        emphasis = makeEmphasisConstants (dsp.emphasisFilter);
        cascadesShared = cascadesCoincide (emphasis, cellState);
        ramp = dsp.emphasisFilter.ramp;
        swapPending = dsp.emphasisFilter.swapPending;
        rampStep = dsp.emphasisFilter.rampStep;
        weights = weightsAt (emphasis, ramp);
        crossfadeIdle = ramp >= 1.0 && !swapPending;
        cellGain = dsp.cellGain;

        transformerHighPass = dsp.transformerHighPass;
        inputFluxScale = dsp.inverseSampleRate * dsp.inputFluxGain;
        outputFluxScale = dsp.inverseSampleRate * dsp.outputFluxGain;
        fluxLeak = dsp.fluxLeak;
        inputScale = dsp.inputTrim * fullScaleVolts;
        outputTrim = dsp.outputTrim;
        stage1HighPass = dsp.gainStage1HighPass;
        stage2HighPass = dsp.gainStage2HighPass;
        outputStageHighPass = dsp.outputStageHighPass;

        for (int ch = 0; ch < numStageInputs; ++ch)
        {
            inputFlux[ch] = dsp.inputFlux[ch];
            inputHighPass[ch] = dsp.inputHighPassState[ch];
            upData[ch] = dsp.upsamplerRing->data[ch];
            upWrite[ch] = dsp.upsamplerRing->writeIndex[ch];
        }

        for (int c = 0; c < numOutputs; ++c)
        {
            outputFlux[c] = dsp.outputFlux[c];
            outputHighPass[c] = dsp.outputHighPassState[c];
            amplifier[c] = dsp.gainAmplifierState[c];
            stage1[c] = dsp.gainStage1HighPassState[c];
            stage2[c] = dsp.gainStage2HighPassState[c];
            outputStage[c] = dsp.outputStageHighPassState[c];
            outputValue[c] = dsp.outputStageValue[c];
            downData[c] = dsp.downsamplerRing->data[c];
            downWrite[c] = dsp.downsamplerRing->writeIndex[c];
            dryData[c] = dsp.dryDelayRing->data[c];
            dryWrite[c] = dsp.dryDelayRing->writeIndex[c];
        }

        const auto& vu = dsp.vuMeter;
        vuCoefficients = vu.coefficients;
        vuX1 = vu.x1;
        vuX2 = vu.x2;
        vuY1 = vu.y1;
        vuY2 = vu.y2;
        meterSource = dsp.vuMeterSource;
    }

    /*  Software pipeline over the input samples. The serial cell steps are
        the cost of the model; everything else is independent of them within
        a few samples, so it is spread between them to fill their latency.
        Iteration n runs, for sample n + 1, the input stage (smoothing, dry
        delay, input transformers, interpolator); for sample n, the cell
        steps; for n - 2, the audio steps and the output stage; and for
        n - 1, the decimator's window, which must hold all of n - 2's audio
        steps and none of n - 1's. Each cell step carries one audio step in
        its middle (see stepCell()) and is followed by a share of the input
        stage, the one half way also by the output stage. Every state still
        sees its samples in order, so the result is exactly that of running
        the stages one sample after another, whatever the block length; the
        pipeline is filled and drained within the block.
    */
    void render (int numSamples) noexcept
    {
        beginInputStage (slots[0], 0);

        for (int ch = 0; ch < numStageInputs; ++ch)
            runInputChannel (slots[0], 0, ch);

        finishInputStage (slots[0]);

        for (int n = 0; n < numSamples + 2; ++n)
        {
            SampleSlot<factor>& next = slots[(n + 1) & 3];
            SampleSlot<factor>& current = slots[n & 3];
            SampleSlot<factor>& decimating = slots[(n + 3) & 3];
            SampleSlot<factor>& audio = slots[(n + 2) & 3];
            const bool hasNext = n + 1 < numSamples;
            const bool hasCurrent = n < numSamples;
            const bool hasDecimating = n >= 1 && n <= numSamples;
            const bool hasAudio = n >= 2;

            if (hasNext)
                beginInputStage (next, n + 1);

            current.smallestGain = 1.0;

            for (int j = 0; j < factor; ++j)
            {
                const auto audioStep = [&]
                {
                    if (hasAudio)
                        runAudioStep (audio, j);
                };

                if (hasCurrent)
                    runCellStep (current, j, audioStep);
                else
                    audioStep();

                if (hasNext)
                    for (int ch = j; ch < numStageInputs; ch += factor)
                        runInputChannel (next, n + 1, ch);

                // Sample n - 2's decimated value is ready since the last
                // iteration; its output stage fills a step half way.
                if (j == factor / 2 && hasAudio)
                    runOutputStage (audio, n - 2);
            }

            if (hasNext)
                finishInputStage (next);

            if (hasDecimating)
                for (int c = 0; c < numOutputs; ++c)
                    decimate (decimating, c);
        }
    }

    /** Writes the states back, flushing those that decay toward 0 in silence
        (so that a subnormal lives at most one block). */
    void finish() noexcept
    {
        for (int k = 0; k < numSmoothed; ++k)
            dsp.smoothedValues[k] = smoothed[k];

        if (cascadesShared)
            std::memcpy (cellState.emphasisPrevious, cellState.emphasisCurrent, sizeof (cellState.emphasisPrevious));

        storeCellState (dsp, cellState);
        dsp.cellGain = cellGain;
        dsp.emphasisFilter.ramp = ramp;
        dsp.emphasisFilter.swapPending = swapPending;

        for (int ch = 0; ch < numStageInputs; ++ch)
        {
            dsp.inputFlux[ch] = flush (inputFlux[ch]);
            dsp.inputHighPassState[ch] = flush (inputHighPass[ch]);
            dsp.upsamplerRing->writeIndex[ch] = upWrite[ch];
        }

        for (int c = 0; c < numOutputs; ++c)
        {
            dsp.outputFlux[c] = flush (outputFlux[c]);
            dsp.outputHighPassState[c] = flush (outputHighPass[c]);
            dsp.gainAmplifierState[c] = flush (amplifier[c]);
            dsp.gainStage1HighPassState[c] = flush (stage1[c]);
            dsp.gainStage2HighPassState[c] = flush (stage2[c]);
            dsp.outputStageHighPassState[c] = flush (outputStage[c]);
            dsp.outputStageValue[c] = outputValue[c];
            dsp.downsamplerRing->writeIndex[c] = downWrite[c];
            dsp.dryDelayRing->writeIndex[c] = dryWrite[c];
        }

        auto& vu = dsp.vuMeter;
        vu.x1 = flush (vuX1);
        vu.x2 = flush (vuX2);
        vu.y1 = flush (vuY1);
        vu.y2 = flush (vuY2);
        vu.output.store (flush (vuOutput), std::memory_order_relaxed);
    }

private:
    void beginInputStage (SampleSlot<factor>& slot, int i) noexcept
    {
        // Parameter smoothing, with the last rounding steps snapped to the
        // target: a plain one-pole stalls a few ulps short of it (and, toward
        // 0, decays into subnormals); 2 eps / coefficient lies beyond the stall.
        if (!settled)
        {
            settled = true;
            settledSlots = 0;

            for (int k = 0; k < numSmoothed; ++k)
            {
                const double difference = targets[k] - smoothed[k];
                const bool snap = std::abs (difference) <= snapRelative * std::abs (targets[k]) + 1.0e-30;
                smoothed[k] = snap ? targets[k] : difference * smoothing + smoothed[k];
                settled = settled && snap;
            }
        }

        // Once settled, the four slots come to hold the same constants.
        if (settledSlots < 4)
        {
            settledSlots = settled ? settledSlots + 1 : 0;
            slot.cell = makeSampleConstants (smoothed, cellBlock);
            slot.power = smoothed[TargetIndex::power];
            slot.gainDrive = smoothed[TargetIndex::gainLevel] * smoothed[TargetIndex::gainBandwidth];
            slot.gainHold = 1.0 - smoothed[TargetIndex::gainBandwidth];
            slot.mix = smoothed[TargetIndex::mix];
            slot.outputGain = outputTrim * smoothed[TargetIndex::makeupGain];
            slot.blend = smoothed[TargetIndex::sidechainBlend];
        }

        double inputPeak = 0.0;

        for (int c = 0; c < numOutputs; ++c)
        {
            const double x = screenInput ((double) inputs[mainChannel[c]][i]);
            double* d = dryData[c];
            int& w = dryWrite[c];
            slot.dry[c] = screenInput (d[w + latency]); // the bypass path stores its input unscreened
            d[w] = x;
            d[w + latency] = x;
            w = w + 1 < latency ? w + 1 : 0;
            inputPeak = largerMagnitude (inputPeak, x * meterPeakScale);
        }

        slot.inputPeak = inputPeak;
    }

    void runInputChannel (SampleSlot<factor>& slot, int i, int ch) noexcept
    {
        const double x = screenInput ((double) inputs[ch][i]);
        const double v = transformer (transformerHighPass, x, inputHighPass[ch], inputFlux[ch], inputFluxScale, fluxLeak) * inputScale;

        double* d = upData[ch];
        int& w = upWrite[ch];
        d[w] = v;
        d[w + upsamplerLength] = v;
        interpolate<factor> (taps.interpolator, d + w + upsamplerLength, slot.up[ch]);
        w = w + 1 < upsamplerLength ? w + 1 : 0;
    }

    void finishInputStage (SampleSlot<factor>& slot) noexcept
    {
        const double blend = slot.blend;

        if constexpr (fixedOutputs == 2)
        {
            for (int j = 0; j < factor; ++j)
            {
                slot.mainPair[j][0] = slot.up[mainChannel[0]][j];
                slot.mainPair[j][1] = slot.up[mainChannel[1]][j];
            }
        }

        // A fixed channel count lets the compiler unroll the inner loop.
        const int channels = fixedOutputs > 0 ? fixedOutputs : numOutputs;

        for (int j = 0; j < factor; ++j)
        {
            double sum = 0.0;

            for (int c = 0; c < channels; ++c)
            {
                const double main = slot.up[mainChannel[c]][j];

                if (external)
                    sum += (main + (slot.up[sidechainChannel[c]][j] - main) * blend) * inverseOutputs;
                else
                    sum += main * inverseOutputs;
            }

            slot.detector[j] = sum;
        }
    }

    template <typename Interleaved>
    void runCellStep (SampleSlot<factor>& slot, int j, Interleaved&& interleaved) noexcept
    {
        // A design staged during a crossfade waits for its end. With the
        // ramp at 1 and nothing staged the weights stand still.
        if (!crossfadeIdle)
        {
            ramp = ramp + rampStep < 1.0 ? ramp + rampStep : 1.0;

            if (ramp >= 1.0 && swapPending)
                swapEmphasis();

            weights = weightsAt (emphasis, ramp);
            crossfadeIdle = ramp >= 1.0 && !swapPending;
        }

        const double g = cascadesShared ? stepCell<true> (cellState, cellBlock, slot.cell, emphasis, weights, slot.detector[j], interleaved)
                                        : stepCell<false> (cellState, cellBlock, slot.cell, emphasis, weights, slot.detector[j], interleaved);
        slot.gain[j] = g;
        cellGain = g;
        const double meter = g * gainReductionMeterScale;
        slot.smallestGain = meter < slot.smallestGain ? meter : slot.smallestGain;
    }

    void swapEmphasis() noexcept
    {
        swapPending = false;
        ramp = 0.0;

        for (int k = 0; k < 4; ++k)
        {
            cellState.emphasisPrevious[k] = cellState.emphasisCurrent[k];
            cellState.emphasisCurrent[k] = 0.0;
        }

        auto& filter = dsp.emphasisFilter;
        filter.previous = filter.current;
        filter.current = filter.pending;
        emphasis = makeEmphasisConstants (filter);
        cascadesShared = cascadesCoincide (emphasis, cellState);
    }

    /** The decimator's window, read before the sample's steps are pushed. */
    void decimate (SampleSlot<factor>& slot, int c) noexcept
    {
        slot.decimated[c] = decimateWindow<decimatorLength> (taps.decimator, downData[c] + downWrite[c] + 1) * inverseFullScaleVolts;
    }

    void runAudioStep (const SampleSlot<factor>& slot, int j) noexcept
    {
#if KALVANE_RENDER_SSE2
        if constexpr (fixedOutputs == 2)
        {
            runStereoAudioStep (slot, j);
            return;
        }
#endif

        const double gainScale = slot.gain[j] * slot.gainDrive;
        const double gainHold = slot.gainHold;
        const double scale1 = gainStage1Segments.positionScale;
        const double scale2 = gainStage2Segments.positionScale;
        const double scale3 = outputStageSegments.positionScale;

        for (int c = 0; c < numOutputs; ++c)
        {
            const double a = slot.up[mainChannel[c]][j] * gainScale + amplifier[c] * gainHold;
            amplifier[c] = a;

            const double y1 = lookup (gainStage1Segments, a * scale1 + curveCentre);
            const double z1 = firstOrder (stage1HighPass, y1, stage1[c]);

            // The output stage's latest value is fed back around the second stage.
            const double previousOutput = outputValue[c];
            const double y2 = lookup (gainStage2Segments, z1 * scale2 + curveCentre) - previousOutput;
            const double z2 = firstOrder (stage2HighPass, y2, stage2[c]);

            const double o = lookup (outputStageSegments, (z2 + previousOutput) * scale3);
            outputValue[c] = o;
            const double wet = firstOrder (outputStageHighPass, o, outputStage[c]);

            double* d = downData[c];
            int& w = downWrite[c];
            d[w] = wet;
            d[w + decimatorLength] = wet;
            w = w + 1 < decimatorLength ? w + 1 : 0;
        }
    }

#if KALVANE_RENDER_SSE2
    /** A curve lookup for both lanes: the same clamp, truncation and
        multiply-add as lookup(), lane by lane. */
    static __m128d lookupPair (const SegmentCurve& curve, __m128d position) noexcept
    {
        const __m128d p = _mm_min_pd (_mm_max_pd (position, _mm_setzero_pd()), _mm_set1_pd ((double) curveTop));
        const __m128i index = _mm_cvttpd_epi32 (p);
        const int i0 = _mm_cvtsi128_si32 (index);
        const int i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1));
        const __m128d segment0 = _mm_load_pd (&curve.segments[i0].slope);
        const __m128d segment1 = _mm_load_pd (&curve.segments[i1].slope);
        const __m128d slope = _mm_unpacklo_pd (segment0, segment1);
        const __m128d intercept = _mm_unpackhi_pd (segment0, segment1);
        return _mm_add_pd (_mm_mul_pd (slope, p), intercept);
    }

    /** firstOrder() for both lanes. */
    static __m128d firstOrderPair (const BiquadCoefficients& c, __m128d x, double* state) noexcept
    {
        const __m128d s = _mm_loadu_pd (state);
        const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c.b0), x), s);
        _mm_storeu_pd (state, _mm_sub_pd (_mm_mul_pd (_mm_set1_pd (c.b1), x), _mm_mul_pd (_mm_set1_pd (c.a1), y)));
        return y;
    }

    /** runAudioStep() for two output channels, one per lane. */
    void runStereoAudioStep (const SampleSlot<factor>& slot, int j) noexcept
    {
        const __m128d up = _mm_loadu_pd (slot.mainPair[j]);
        const __m128d a = _mm_add_pd (_mm_mul_pd (up, _mm_set1_pd (slot.gain[j] * slot.gainDrive)),
                                      _mm_mul_pd (_mm_loadu_pd (amplifier), _mm_set1_pd (slot.gainHold)));
        _mm_storeu_pd (amplifier, a);

        const __m128d centre = _mm_set1_pd (curveCentre);
        const __m128d y1 = lookupPair (gainStage1Segments, _mm_add_pd (_mm_mul_pd (a, _mm_set1_pd (gainStage1Segments.positionScale)), centre));
        const __m128d z1 = firstOrderPair (stage1HighPass, y1, stage1);

        const __m128d previousOutput = _mm_loadu_pd (outputValue);
        const __m128d y2 = _mm_sub_pd (lookupPair (gainStage2Segments, _mm_add_pd (_mm_mul_pd (z1, _mm_set1_pd (gainStage2Segments.positionScale)), centre)), previousOutput);
        const __m128d z2 = firstOrderPair (stage2HighPass, y2, stage2);

        const __m128d o = lookupPair (outputStageSegments, _mm_mul_pd (_mm_add_pd (z2, previousOutput), _mm_set1_pd (outputStageSegments.positionScale)));
        _mm_storeu_pd (outputValue, o);
        const __m128d wet = firstOrderPair (outputStageHighPass, o, outputStage);

        int& w0 = downWrite[0];
        int& w1 = downWrite[1];
        _mm_store_sd (downData[0] + w0, wet);
        _mm_store_sd (downData[0] + w0 + decimatorLength, wet);
        _mm_storeh_pd (downData[1] + w1, wet);
        _mm_storeh_pd (downData[1] + w1 + decimatorLength, wet);
        w0 = w0 + 1 < decimatorLength ? w0 + 1 : 0;
        w1 = w1 + 1 < decimatorLength ? w1 + 1 : 0;
    }
#endif

    void runOutputStage (const SampleSlot<factor>& slot, int i) noexcept
    {
        double outputPeak = 0.0;
        double out[maxChannels];

        for (int c = 0; c < numOutputs; ++c)
        {
            const double y = transformer (transformerHighPass, slot.decimated[c], outputHighPass[c], outputFlux[c], outputFluxScale, fluxLeak);
            const double dry = slot.dry[c];
            const double mixed = (y * slot.outputGain - dry) * slot.mix + dry;
            outputPeak = largerMagnitude (outputPeak, mixed * meterPeakScale);
            out[c] = (mixed - dry) * slot.power + dry;
        }

        for (int c = 0; c < numOutputs; ++c)
            outputs[c][i] = (Sample) (float) out[c];

        // Needle ballistics: the VU filter in direct form I, once per input sample.
        const double sources[3] = {slot.inputPeak, slot.smallestGain, outputPeak};
        const double source = std::abs (sources[meterSource]);
        const auto& v = vuCoefficients;
        const double y = v.b0 * source + v.b1 * vuX1 + v.b2 * vuX2 - v.a1 * vuY1 - v.a2 * vuY2;
        vuY2 = vuY1;
        vuY1 = y > 0.0 ? (y < 1.0 ? y : 1.0) : 0.0;
        vuX2 = vuX1;
        vuX1 = source;
        vuOutput = y;
    }

    KalvaneDsp& dsp;
    const Sample* const* inputs;
    Sample* const* outputs;
    const BlockTaps<factor> taps;
    const CellBlockConstants cellBlock;

    int numOutputs = 0, numStageInputs = 0;
    bool external = false;
    double inverseOutputs = 0.0;
    int mainChannel[maxChannels]{};
    int sidechainChannel[maxChannels]{};

    int numSmoothed = 0;
    double smoothing = 0.0, snapRelative = 0.0;
    bool settled = true;
    int settledSlots = 0;
    double smoothed[TargetIndex::count]{};
    double targets[TargetIndex::count]{};

    CellState cellState{};
    EmphasisConstants emphasis{};
    double ramp = 0.0, rampStep = 0.0;
    bool swapPending = false;
    bool crossfadeIdle = false;
    bool cascadesShared = false;
    EmphasisWeights weights{};
    double cellGain = 0.0;

    BiquadCoefficients transformerHighPass{}, stage1HighPass{}, stage2HighPass{}, outputStageHighPass{};
    double inputFluxScale = 0.0, outputFluxScale = 0.0, fluxLeak = 0.0, inputScale = 0.0, outputTrim = 0.0;

    double inputFlux[maxChannels]{}, inputHighPass[maxChannels]{};
    double* upData[maxChannels]{};
    int upWrite[maxChannels]{};

    double outputFlux[maxChannels]{}, outputHighPass[maxChannels]{};
    double amplifier[maxChannels]{}, stage1[maxChannels]{}, stage2[maxChannels]{}, outputStage[maxChannels]{}, outputValue[maxChannels]{};
    double* downData[maxChannels]{};
    int downWrite[maxChannels]{};
    double* dryData[maxChannels]{};
    int dryWrite[maxChannels]{};

    BiquadCoefficients vuCoefficients{};
    double vuX1 = 0.0, vuX2 = 0.0, vuY1 = 0.0, vuY2 = 0.0, vuOutput = 0.0;
    int meterSource = 0;

    SampleSlot<factor> slots[4];
};

template <int factor, int fixedOutputs, typename Sample>
void renderBlock (KalvaneDsp& dsp, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    BlockRenderer<factor, fixedOutputs, Sample> renderer (dsp, inputs, outputs);
    renderer.render (numSamples);
    renderer.finish();
}

template <int factor, typename Sample>
void renderBlockForOutputs (KalvaneDsp& dsp, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    switch (dsp.numMainOutputs)
    {
    case 1:
        renderBlock<factor, 1> (dsp, numSamples, inputs, outputs);
        break;
    case 2:
        renderBlock<factor, 2> (dsp, numSamples, inputs, outputs);
        break;
    default:
        renderBlock<factor, 0> (dsp, numSamples, inputs, outputs);
        break;
    }
}

/** process() for any block length: long blocks run in slices, so that a
    state flushed at the end of a slice is subnormal for at most one slice. */
template <typename Sample>
void renderSlices (KalvaneDsp& dsp, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    constexpr int sliceLength = 1024;
    const int numIn = dsp.numMainInputs + dsp.numSidechainInputs;

    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const int length = numSamples - start < sliceLength ? numSamples - start : sliceLength;
        const Sample* in[maxChannels]{};
        Sample* out[maxChannels]{};

        for (int ch = 0; ch < numIn; ++ch)
            in[ch] = inputs[ch] + start;

        for (int c = 0; c < dsp.numMainOutputs; ++c)
            out[c] = outputs[c] + start;

        switch (dsp.oversamplingFactor)
        {
        case 4:
            renderBlockForOutputs<4> (dsp, length, in, out);
            break;
        case 2:
            renderBlockForOutputs<2> (dsp, length, in, out);
            break;
        case 1:
            renderBlockForOutputs<1> (dsp, length, in, out);
            break;
        default: // never prepared
            return;
        }
    }
}

} // namespace
} // namespace ORV::render
