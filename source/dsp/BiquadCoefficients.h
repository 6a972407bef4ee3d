#pragma once

#include "AlwaysInline.h"

#include <cfloat>
#include <cmath>

namespace ORV
{

/**
    Coefficients of one recursive section, normalised so that the leading
    denominator coefficient is 1 (the feedback terms are subtracted):

        H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)

    A first-order section keeps b2 = a2 = 0.
*/
struct BiquadCoefficients
{
    double b0 = 0.0;
    double b1 = 0.0;
    double a1 = 0.0;
    double b2 = 0.0;
    double a2 = 0.0;
};

/** Returns 0 for a subnormal x and x otherwise.

    Recursive states that decay toward 0 end in subnormals, where a plain
    one-pole settles on a fixed point instead of reaching 0 (and costs many
    times the cycles of a normal number on x86). Applying this to a state
    changes nothing above DBL_MIN; the block loop applies it to its states
    at the end of every block, so that a subnormal lives at most one block.
*/
inline double flushSubnormal (double x) noexcept
{
    return std::abs (x) < DBL_MIN ? 0.0 : x;
}

/** A product that is rounded on its own before the addition that takes it.

    Where the compiler may fuse multiply-adds, in a sum of two products such
    as b1 x - a1 y it may fuse either one, and which one it picks can change
    with the code around it; the result would then move in the last bit from
    build to build. Passing the second product through this leaves the
    compiler only the first. It costs no instruction.
*/
inline double unfused (double product) noexcept
{
#if defined(__GNUC__) && defined(__SSE2__)
    asm(""
        : "+x"(product));
#endif
    return product;
}

/** One step of a first-order section with the single state s:
    y = b0 x + s; s = b1 x - a1 y. */
ORV_ALWAYS_INLINE double firstOrder (const BiquadCoefficients& c, double x, double& s) noexcept
{
    const double y = c.b0 * x + s;
    s = c.b1 * x - unfused (c.a1 * y);
    return y;
}

/** One step of a second-order section in transposed direct form II:
    y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y. */
ORV_ALWAYS_INLINE double secondOrder (const BiquadCoefficients& c, double x, double& s1, double& s2) noexcept
{
    const double y = c.b0 * x + s1;
    s1 = c.b1 * x - unfused (c.a1 * y) + s2;
    s2 = c.b2 * x - unfused (c.a2 * y);
    return y;
}

/** Kind of a first-order section. */
enum class FirstOrderKind
{
    highPass,
    lowPass
};

/**
    Designs a first-order section by the bilinear transform, prewarped at the
    corner. The corner is clamped to 0.995 of the Nyquist frequency of the
    design rate.

    @param cornerHz                 corner frequency, Hz
    @param cornerRadiansPerSecond   the same corner as 2 pi cornerHz; fixed corners pass
                                    their exact angular value here
    @param designRate               the rate the section runs at, Hz
*/
BiquadCoefficients firstOrderSection (double cornerHz, double cornerRadiansPerSecond, double designRate, FirstOrderKind kind) noexcept;

/** As above, with the angular corner computed as 2 pi cornerHz. */
BiquadCoefficients firstOrderSection (double cornerHz, double designRate, FirstOrderKind kind) noexcept;

} // namespace ORV
