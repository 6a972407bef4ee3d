#pragma once

#include "AlwaysInline.h"
#include "BiquadCoefficients.h"

#include <cmath>

namespace ORV
{

/**
    The needle's ballistics: a second-order low-pass in direct form I,

        y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2,

    whose recursion remembers its outputs clamped to 0..1. A value type: the
    block loop runs a copy of the model's filter and stores it back once per
    block; the model's own step for a rest input runs the same step().
*/
struct VuFilter
{
    BiquadCoefficients coefficients{};
    double x1 = 0.0, x2 = 0.0; // last two inputs
    double y1 = 0.0, y2 = 0.0; // last two outputs, clamped 0..1

    /** One step with input x; returns the unclamped output. A non-finite
        input is not kept and the clamp turns a NaN output into 0, so one bad
        sample cannot stall the needle for good. */
    ORV_ALWAYS_INLINE double step (double x) noexcept
    {
        const auto& c = coefficients;
        const double y = c.b0 * x + unfused (c.b1 * x1) + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        y2 = y1;
        y1 = y > 0.0 ? (y < 1.0 ? y : 1.0) : 0.0;
        x2 = x1;
        x1 = std::isfinite (x) ? x : 0.0;
        return y;
    }

    /** Takes every state out of the subnormal range. */
    void flushSubnormals() noexcept
    {
        x1 = flushSubnormal (x1);
        x2 = flushSubnormal (x2);
        y1 = flushSubnormal (y1);
        y2 = flushSubnormal (y2);
    }
};

} // namespace ORV
