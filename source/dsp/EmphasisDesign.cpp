/*
 * Turns an Emphasis value into two digital filter sections. The value becomes a resistance through
 * the taper, the resistance sets the polynomial coefficients, and designEmphasis() finds their
 * roots, orders them, groups them into sections and maps each one to the sample rate. The
 * functions share no state, so the caller chains them in that order.
 */
#include "EmphasisDesign.h"

#include "CurveLookup.h"
#include "ModelTables.h"

#include <algorithm>
#include <cmath>

namespace ORV
{

EmphasisPolynomials emphasisPolynomials (double r) noexcept
{
    // Component values of the network, folded into fixed products; the terms
    // are summed in this order.
    EmphasisPolynomials p;
    double* n = p.numerator;
    double* d = p.denominator;

    // No constant term puts a zero at s = 0, so the network blocks DC.
    n[0] = 0.0;
    n[1] = 0.02;
    n[2] = 9.400000000000001e-06 + 2e-17 * r * 1000000.0 + 3.572e-07;
    n[3] = 2.0000000000000003e-25 * r * 47000.0 * 1000000.0 + 7.6e-27 * r * 47000.0 * 1000000.0;

    d[0] = 1.0;
    d[1] = 1e-09 * r + 0.02 + 2e-08 * r + 0.01 + 0.00047 + 1.786e-05;
    d[2] = 2e-17 * r * 1000000.0 + 1e-17 * r * 1000000.0 + 1e-17 * r * 47000.0 + 3.8e-19 * r * 47000.0 + 9.400000000000001e-06 + 2.0000000000000002e-16 * r * 1000000.0 + 2.0000000000000002e-16 * r * 47000.0 + 3.572e-07 + 7.6e-18 * r * 47000.0 + 1.786e-07;
    // Both cubic terms are proportional to r, so N3 / D3 is about 0.722 at each r above 0; at r =
    // 0 they vanish and the degree drops.
    d[3] = 3.8e-27 * r * 47000.0 * 1000000.0 + n[3] + 7.6e-26 * r * 47000.0 * 1000000.0;

    return p;
}

double emphasisResistance (float emphasis) noexcept
{
    return 1000000.0 * lookupCurve (emphasisTaper, (double) emphasis);
}

namespace
{
// Complex-conjugate pairs first, then the real roots, each group in the
// order of the (magnitude-sorted) input.
RootList orderForSections (const RootList& sorted) noexcept
{
    RootList ordered;

    for (int i = 0; i < sorted.size; ++i)
    {
        // The next root is taken as the conjugate without a check, which relies on the sort
        // placing roots of equal magnitude side by side. Pairs go first because sections take
        // roots 0 and 1, then 2: a leading real root would split a pair.
        if (sorted[i].imag() != 0.0 || std::isnan (sorted[i].imag()))
        {
            ordered.add (sorted[i]);

            if (i + 1 < sorted.size)
                ordered.add (sorted[++i]);
        }
    }

    for (int i = 0; i < sorted.size; ++i)
        if (sorted[i].imag() == 0.0)
            ordered.add (sorted[i]);

    return ordered;
}

RootList sortedAndOrdered (const RootList& roots) noexcept
{
    RootList sorted = roots;
    sortRootsByMagnitude (sorted.begin(), sorted.end());
    return orderForSections (sorted);
}

// Bilinear transform of (J s^2 + L s + K) / (P s^2 + O s + N) with
// s = Q (1 - z^-1) / (1 + z^-1).
BiquadCoefficients bilinear (double J, double L, double K, double P, double O, double N, double Q) noexcept
{
    BiquadCoefficients c;
    const double W = Q * Q;

    // Each degree needs its own form: the second-order formula with J = P = 0 would add a
    // cancelling pole and zero at z = -1, leaving a pole on the unit circle.
    if (J != 0.0 || P != 0.0)
    {
        const double g = 1.0 / (Q * O + N + W * P);
        c.b0 = (Q * L + K + W * J) * g;
        c.b1 = 2.0 * (K - W * J) * g;
        c.a1 = 2.0 * (N - W * P) * g;
        c.b2 = (J * W + (K - L * Q)) * g;
        c.a2 = (P * W + (N - O * Q)) * g;
    }
    else if (L != 0.0 || O != 0.0)
    {
        const double g = 1.0 / (Q * O + N);
        c.b0 = (K + L * Q) * g;
        c.b1 = (K - L * Q) * g;
        c.a1 = (N - O * Q) * g;
    }
    else
    {
        c.b0 = K * (1.0 / N);
    }

    return c;
}
} // namespace

EmphasisDesign designEmphasis (const EmphasisPolynomials& polynomials, double oversampledRate) noexcept
{
    const double* n = polynomials.numerator;
    const double* d = polynomials.denominator;

    RootList zeros, poles;
    const double rN = findPolynomialRoots (n, n + 4, zeros);
    const double rD = findPolynomialRoots (d, d + 4, poles);

    EmphasisDesign design;
    design.zeros = sortedAndOrdered (zeros);
    design.poles = sortedAndOrdered (poles);

    const auto& z = design.zeros;
    const auto& p = design.poles;

    // Two sections hold up to four roots of each polynomial; a degree-3 pair
    // always needs exactly two.
    const int count = std::min ((std::max (z.size, p.size) + 1) / 2, (int) design.sections.size());
    // Each section carries an equal share of the gain: with two sections and a ratio near 0.722,
    // about 0.85 each.
    const double sectionGain = count > 0 ? std::pow (rD / rN, 1.0 / count) : 1.0;

    const double f0 = std::min (1000.0, 0.995 * oversampledRate * 0.5);
    // Makes the digital response match the analog one at f0. At 176400 Hz Q is about 352763, just
    // under twice the rate.
    const double Q = 6.283185307179586 * f0 / std::tan (f0 * 3.141592653589793 / oversampledRate);
    const double C = sectionGain;

    for (int s = 0; s < count; ++s)
    {
        const int i = 2 * s;
        double J = 0.0, L = 0.0, K = C;
        double P = 0.0, O = 0.0, N = 1.0;

        if (i + 1 < z.size)
        {
            J = C;
            L = -C * (z[i].real() + z[i + 1].real());
            K = -C * (z[i].imag() * z[i + 1].imag() - z[i + 1].real() * z[i].real());
        }
        else if (i < z.size)
        {
            L = C;
            K = -C * z[i].real();
        }

        if (i + 1 < p.size)
        {
            P = 1.0;
            O = -p[i].real() - p[i + 1].real();
            // The real part of the product of both roots; a pair -3 +/- 4j gives O = 6 and N = 9 +
            // 16 = 25.
            N = p[i].real() * p[i + 1].real() - p[i].imag() * p[i + 1].imag();
        }
        else if (i < p.size)
        {
            O = 1.0;
            N = -p[i].real();
        }

        // Zeros and poles meet by index alone, so three of each give a second-order section
        // followed by a first-order one.
        design.sections[(size_t) s] = bilinear (J, L, K, P, O, N, Q);
    }

    // Sections beyond count pass the signal unchanged.
    for (int s = count; s < (int) design.sections.size(); ++s)
        design.sections[(size_t) s] = BiquadCoefficients{1.0, 0.0, 0.0, 0.0, 0.0};

    return design;
}

} // namespace ORV
