#pragma once

#include <cstddef>

namespace ORV
{

/**
    Reads a constant curve of N points spread evenly over the input range 0..1.

    The input is clamped to 0..1 and the result interpolated linearly between
    the two neighbouring points, so x = k / (N - 1) gives point k exactly. An
    input that is not a number reads as 0. Allocation-free and safe on any thread.
*/
template <std::size_t N>
inline double lookupCurve (const double (&table)[N], double x) noexcept
{
    static_assert (N >= 2, "a curve needs at least two points");
    constexpr int n = (int) N - 1;

    double p;

    if (x > 1.0)
        p = (double) n;
    else if (x >= 0.0)
        p = x * (double) n;
    else
        p = 0.0; // below the range, and NaN

    const int i = (int) p;
    const int j = (i < n - 1 ? i : n - 1) + 1;
    return (table[j] - table[i]) * (p - (double) i) + table[i];
}

} // namespace ORV
