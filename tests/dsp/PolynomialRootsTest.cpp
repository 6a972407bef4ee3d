// Polynomial roots by companion-matrix eigenvalues, checked by substitution.

#include "PolynomialRoots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ORV
{
namespace
{

using Complex = std::complex<double>;

Complex evaluate (const std::vector<double>& c, Complex s)
{
    Complex value = 0.0;

    // Horner's rule, from the highest power down. The index is unsigned, so it is tested before it
    // is decremented and the loop ends after k = 0 without wrapping. For 2s + 4 at s = -2: 2, then
    // 2 x (-2) + 4 = 0.
    for (auto k = c.size(); k-- > 0;)
        value = value * s + c[k];

    return value;
}

TEST (PolynomialRoots, RootsAndReciprocalByPolynomial)
{
    struct Case
    {
        const char* name;
        std::vector<double> coefficients; // lowest power first
        // One over the last coefficient as given, so 2s + 4 returns 0.5.
        double reciprocal;
        std::vector<Complex> sortedRoots;
    };

    // With a leading coefficient of zero the reciprocal is infinite, yet the roots of the
    // remaining s^2 + 5s + 6 are still found, two of them and not three.
    const Case cases[] = {
        {"(s-1)(s-2)(s-3)", {-6.0, 11.0, -6.0, 1.0}, 1.0, {1.0, 2.0, 3.0}},
        {"2s+4", {4.0, 2.0}, 0.5, {-2.0}},
        {"constant", {5.0}, 0.2, {}},
        {"s^2+1", {1.0, 0.0, 1.0}, 1.0, {{0.0, 1.0}, {0.0, -1.0}}},
        {"2s (s+2049)(s+1e9), nine decades", {0.0, 2.0 * 2049.0 * 1e9, 2.0 * (2049.0 + 1e9), 2.0}, 0.5, {0.0, -2049.0, -1e9}},
        {"(s+3)(s^2+2s+5)", {15.0, 11.0, 5.0, 1.0}, 1.0, {{-1.0, 2.0}, {-1.0, -2.0}, -3.0}},
        {"zero leading coefficient", {6.0, 5.0, 1.0, 0.0}, INFINITY, {-2.0, -3.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        RootList roots;
        roots.add (42.0); // replaced, not appended to
        const double r = findPolynomialRoots (c.coefficients.data(), c.coefficients.data() + c.coefficients.size(), roots);

        EXPECT_EQ (r, c.reciprocal);
        // ASSERT, because the loop below indexes sortedRoots by the position in roots.
        ASSERT_EQ (roots.size, (int) c.sortedRoots.size());

        double scale = 0.0;

        for (double coefficient : c.coefficients)
            scale = std::max (scale, std::abs (coefficient));

        for (const auto& z : roots)
        {
            const double magnitude = std::max (1.0, std::abs (z));
            // A root is never exact, so the residual is measured against the largest size a term
            // can have. At -1e9 the scale is 4.1e12 and the power 1e27, which allows about 4e27.
            // Magnitudes below 1 count as 1, or the root at 0 would be allowed no error.
            EXPECT_LE (std::abs (evaluate (c.coefficients, z)), 1e-12 * scale * std::pow (magnitude, (double) c.coefficients.size() - 1.0)) << z;
        }

        // Sorting pairs the roots with the expected list, so the order in which the solver returns
        // them does not matter.
        sortRootsByMagnitude (roots.begin(), roots.end());

        for (int i = 0; i < roots.size; ++i)
        {
            const auto expected = c.sortedRoots[(size_t) i];
            EXPECT_NEAR (roots[i].real(), expected.real(), 1e-9 * std::max (1.0, std::abs (expected))) << i;

            // Conjugates of equal magnitude may come in either order.
            EXPECT_NEAR (std::abs (roots[i].imag()), std::abs (expected.imag()), 1e-9 * std::max (1.0, std::abs (expected))) << i;

            // The tolerance above would let a tiny imaginary part through on a real root, so this
            // case is tested exactly.
            if (expected.imag() == 0.0)
            {
                EXPECT_EQ (roots[i].imag(), 0.0) << "a real root is exactly real";
            }
        }
    }
}

TEST (PolynomialRoots, SortIsAscendingAndStable)
{
    // Four entries share the magnitude 1, including 0.6 + 0.8i, and have to keep their order
    // between 0.5 and 3.
    std::vector<Complex> roots = {{3.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}, {0.6, 0.8}, {0.5, 0.0}};
    sortRootsByMagnitude (roots.data(), roots.data() + roots.size());

    const std::vector<Complex> expected = {{0.5, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}, {0.6, 0.8}, {3.0, 0.0}};
    EXPECT_EQ (roots, expected);

    sortRootsByMagnitude (roots.data(), roots.data()); // empty range
}

} // namespace
} // namespace ORV
