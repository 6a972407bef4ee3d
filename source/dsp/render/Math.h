#pragma once

#include "render/InstructionSet.h"
#include "render/Tables.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ORV::render
{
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
ORV_ALWAYS_INLINE CurvePosition findSegment (double position) noexcept
{
    double p = position > 0.0 ? position : 0.0;
    p = p < (double) curveTop ? p : (double) curveTop;
    return {p, (std::int64_t) p};
}

ORV_ALWAYS_INLINE double lookup (const SegmentCurve& curve, double position) noexcept
{
    const CurvePosition at = findSegment (position);
    const Segment& s = curve.segments[at.index];
    return s.slope * at.position + s.intercept;
}

/** Points per unit of exponentialOfPoints()'s argument: e^z = exponentialOfPoints (z x exponentPointsPerUnit). */
constexpr double exponentPointsPerUnit = 1477.3197218702985; // exponentTableSize / ln 2
static_assert (exponentTableSize == 1024, "exponentPointsPerUnit and the polynomial below are for 1024 points");

/** 2^(w / 1024), that is e^z for w = z x exponentPointsPerUnit, for
    |w| <= 1045000 (|z| up to about 707), within 3 ulp of std::exp. Inline and
    without special cases: the light law calls it on the side chain's serial
    chain, where a library call costs its latency plus the spilling of every
    live register around it. The caller scales the argument beforehand (a
    constant of the block), which leaves the reduction w = k + r, |r| <= 1/2,
    exact and short: 2^(w / 1024) = 2^(k / 1024) e^(r ln 2 / 1024), the
    first factor from the table and the exponent bits, the second from a
    cubic in r (error below 5.5e-16, where the table's fine steps let a short
    polynomial do). */
ORV_ALWAYS_INLINE double exponentialOfPoints (double w) noexcept
{
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
    // The rounding below needs double-precision arithmetic (not x87's).
    return std::exp2 (w / exponentTableSize);
#endif

    constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: rounds to an integer
    // (ln 2 / 1024)^n / n!
    constexpr double c1 = 0.0006769015435155716, c2 = 2.2909784980688164e-07, c3 = 5.1692229383458926e-11;

    const double shifted = w + shifter;
    const double k = shifted - shifter;
    std::uint64_t shiftedBits, shifterBits;
    std::memcpy (&shiftedBits, &shifted, sizeof (shiftedBits));
    std::memcpy (&shifterBits, &shifter, sizeof (shifterBits));
    const std::int64_t n = (std::int64_t) (shiftedBits - shifterBits); // = k

    const double r = w - k; // exact
    const double polynomial = (c1 * r + 1.0) + (r * r) * (c2 + r * c3);

    const std::uint64_t scaleBits = exponentTable.bits[n & (exponentTableSize - 1)] + ((std::uint64_t) (n >> exponentTableBits) << 52);
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return scale * polynomial;
}

/** NaN and infinities read as silence, subnormals as 0, and finite samples
    beyond inputLimit are clipped to it. */
ORV_ALWAYS_INLINE double screenInput (double x) noexcept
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
ORV_ALWAYS_INLINE double largerMagnitude (double peak, double candidate) noexcept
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

/** One transformer step at the input rate: the core's flux (clamped to
    -1..1) shrinks the signal that reaches the coupling high-pass. */
ORV_ALWAYS_INLINE double transformer (const BiquadCoefficients& highPass, double x, double& state, double& flux,
                                      double fluxScale, double fluxLeak) noexcept
{
    const double phi = flux;
    const double phi2 = phi * phi;
    const double phi4 = phi2 * phi2;
    const double y = firstOrder (highPass, (1.0 - phi4 * phi4) * x, state);
    const double next = y * fluxScale - unfused (fluxLeak * phi) + phi;
    flux = next > 1.0 ? 1.0 : (next > -1.0 ? next : -1.0);
    return y;
}

} // namespace
} // namespace ORV::render
