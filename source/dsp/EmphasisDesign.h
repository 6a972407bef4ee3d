#pragma once

#include "BiquadCoefficients.h"
#include "PolynomialRoots.h"

#include <array>

namespace ORV
{

/** The two digital sections of the side chain's emphasis filter; the first is applied first. */
using EmphasisSections = std::array<BiquadCoefficients, 2>;

/**
    Analog transfer function N(s) / D(s) of the emphasis network (s in rad/s),
    both polynomials of degree 3 with the lowest power first.
*/
struct EmphasisPolynomials
{
    double numerator[4]{};
    double denominator[4]{};
};

/** The network's polynomials for a potentiometer resistance in ohms (1 ... 1e6). */
EmphasisPolynomials emphasisPolynomials (double resistanceOhms) noexcept;

/** Potentiometer resistance in ohms for an Emphasis value (clamped to 0..1 by the taper). */
double emphasisResistance (float emphasis) noexcept;

/** A finished design: the zeros and poles in section order (complex pairs
    first, then real roots, each group by ascending magnitude) and the sections. */
struct EmphasisDesign
{
    RootList zeros;
    RootList poles;
    EmphasisSections sections;
};

/**
    Designs the digital emphasis filter for a network transfer function: the
    roots are grouped into one second-order and one first-order section that
    share the high-frequency gain N3 / D3 equally, and each section is mapped
    by the bilinear transform prewarped at 1 kHz (or at 0.995 of Nyquist when
    that is lower) for the given oversampled rate. Allocates nothing.
*/
EmphasisDesign designEmphasis (const EmphasisPolynomials& polynomials, double oversampledRate) noexcept;

} // namespace ORV
