// The emphasis network: resistance, roots, sections and magnitude responses.

#include "EmphasisDesign.h"
#include "KalvaneDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace ORV
{
namespace
{

using Complex = std::complex<double>;
constexpr double pi = 3.141592653589793;

// Horner's scheme with the coefficients in ascending order: c[0] is the constant and c[3] the
// factor of s cubed. It takes a complex s, so the same code serves frequencies on the imaginary
// axis and real roots.
Complex evaluate (const double (&c)[4], Complex s) { return ((c[3] * s + c[2]) * s + c[1]) * s + c[0]; }

Complex analogResponse (const EmphasisPolynomials& p, double omega)
{
    const Complex s (0.0, omega);
    return evaluate (p.numerator, s) / evaluate (p.denominator, s);
}

// theta is in radians per sample: 0 is DC and pi is Nyquist. The leading 1.0 in the denominator
// means the coefficients are expected with a0 already divided out.
Complex sectionResponse (const BiquadCoefficients& c, double theta)
{
    const Complex z1 = std::polar (1.0, -theta);
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

Complex cascadeResponse (const EmphasisSections& sections, double frequencyHz, double rate)
{
    const double theta = 2.0 * pi * frequencyHz / rate;
    return sectionResponse (sections[0], theta) * sectionResponse (sections[1], theta);
}

double decibels (Complex h) { return 20.0 * std::log10 (std::abs (h)); }

// Roots are in radians per second, as the polynomials are in s: -2049.768 corresponds to a corner
// near 326 Hz.
struct EmphasisCase
{
    float emphasis;
    double resistance;
    double zeros[3]; // ascending magnitude
    double poles[3];
    double magnitudeDb[6]; // at the frequencies below
};

const double magnitudeFrequencies[6] = {20.0, 100.0, 1000.0, 3000.0, 10000.0, 20000.0};

// One zero moves with the resistance as -1e9 / R, the others stay at 0 and -2049.768. At 106634
// ohms it is -9377.87 and sorts last; at 500000 ohms it is about -2000 and sorts before the fixed
// one, so the columns swap between the 0.5 and 0.8 rows. The resistance for 0.8f exceeds 500000
// because the nearest float is slightly above 0.8.
const EmphasisCase emphasisCases[] = {
    {0.0f, 1.0, {0.0, -2049.768376, -1e9}, {-33.15823635, -3035.268025, -735574912.1}, {-3.85, -3.37, -0.63, -0.22, -0.16, -0.16}},
    {0.5f, 106634.0, {0.0, -2049.768376, -9377.871973}, {-31.64194946, -924.7160339, -23727.28557}, {-4.30, -5.23, -9.23, -5.95, -3.30, -2.95}},
    {0.8f, 500000.0238418579, {0.0, -1999.999905, -2049.768376}, {-26.6475357, -293.4159705, -18936.71103}, {-6.36, -12.15, -12.01, -5.76, -3.19, -2.92}},
    {1.0f, 1000000.0, {0.0, -1000.0, -2049.768376}, {-21.70942452, -186.20895, -18313.29603}, {-8.92, -16.35, -12.06, -5.65, -3.17, -2.92}},
};

TEST (EmphasisDesign, ResistanceRootsAndAnalogMagnitude)
{
    for (const auto& c : emphasisCases)
    {
        SCOPED_TRACE (c.emphasis);

        const double resistance = emphasisResistance (c.emphasis);
        EXPECT_NEAR (resistance, c.resistance, 1e-9 * c.resistance);

        const auto polynomials = emphasisPolynomials (resistance);
        // Only the ratio is compared, so a common scale of both polynomials doesn't matter. It is
        // the gain towards infinite frequency, about -2.83 dB, and is the same at every resistance
        // in the table.
        EXPECT_NEAR (polynomials.numerator[3] / polynomials.denominator[3], 0.7223382045929019, 1e-15);

        const auto design = designEmphasis (polynomials, 176400.0);
        // These assert rather than expect, because the loop below reads three entries of each
        // list.
        ASSERT_EQ (design.zeros.size, 3);
        ASSERT_EQ (design.poles.size, 3);

        // All roots real: the order is ascending magnitude.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (design.zeros[i].imag(), 0.0);
            EXPECT_EQ (design.poles[i].imag(), 0.0);
            // The first zero is expected at 0, where a purely relative tolerance would shrink to
            // nothing, hence the absolute floor. No expected pole is 0, so the poles need none.
            EXPECT_NEAR (design.zeros[i].real(), c.zeros[i], std::max (1e-9, 1e-9 * std::abs (c.zeros[i]))) << "zero " << i;
            EXPECT_NEAR (design.poles[i].real(), c.poles[i], 1e-9 * std::abs (c.poles[i])) << "pole " << i;

            // Substitution: each root is a root of the network's own polynomial.
            const double z = design.zeros[i].real(), p = design.poles[i].real();
            // The residue is judged against the polynomial's size at another point. The -1.0 keeps
            // that point off the root when z is 0, which would otherwise give 0 / 0.
            EXPECT_NEAR (std::abs (evaluate (polynomials.numerator, z)) / std::abs (evaluate (polynomials.numerator, 2.0 * z - 1.0)), 0.0, 1e-9);
            EXPECT_NEAR (std::abs (evaluate (polynomials.denominator, p)) / std::abs (evaluate (polynomials.denominator, 2.0 * p)), 0.0, 1e-9);
        }

        // The expected figures have two decimals, so rounding alone can account for 0.005 dB of
        // the tolerance.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (decibels (analogResponse (polynomials, 2.0 * pi * magnitudeFrequencies[i])), c.magnitudeDb[i], 0.006)
                << magnitudeFrequencies[i] << " Hz";
    }
}

// The bilinear transform maps the digital frequency f exactly onto the
// analog frequency Q tan (pi f / F), with Q prewarping 1 kHz (or 0.995 of
// Nyquist when that is lower): the cascade must reproduce the network's
// polynomials there, at every frequency. Emphasis 0.794 puts two zeros
// almost on top of each other.
TEST (EmphasisDesign, CascadeMatchesNetworkThroughTheBilinearMap)
{
    for (const float emphasis : {0.0f, 0.3f, 0.5f, 0.794f, 0.8f, 1.0f})
    {
        for (const double rate : {176400.0, 192000.0, 96000.0, 2000.0})
        {
            SCOPED_TRACE (testing::Message() << "Emphasis " << emphasis << ", F " << rate);

            const auto polynomials = emphasisPolynomials (emphasisResistance (emphasis));
            const auto design = designEmphasis (polynomials, rate);

            // At F = 2000 the limit applies: 0.995 x 1000 = 995 Hz. Prewarping at 1000 Hz would
            // there put the tangent at its pole, pi / 2.
            const double f0 = std::min (1000.0, 0.995 * rate * 0.5);
            // Q comes out just below 2F when F is high: about 352763 for 176400.
            const double Q = 2.0 * pi * f0 / std::tan (pi * f0 / rate);

            // Stops short of Nyquist, where the mapped analog frequency runs to infinity.
            for (double f = 5.0; f < 0.49 * rate; f *= 1.25)
            {
                const auto digital = cascadeResponse (design.sections, f, rate);
                const auto analog = analogResponse (polynomials, Q * std::tan (pi * f / rate));
                // The difference is taken between complex values, so a phase error fails as well
                // as a magnitude error.
                EXPECT_NEAR (std::abs (digital - analog), 0.0, 1e-9 * std::abs (analog) + 1e-12) << f << " Hz";
            }

            // At f0 the map is the identity, Q tan (pi f0 / F) = 2 pi f0, so the network is
            // evaluated at the unwarped frequency.
            const double at1k = decibels (cascadeResponse (design.sections, std::min (1000.0, f0), rate));
            EXPECT_NEAR (at1k, decibels (analogResponse (polynomials, 2.0 * pi * f0)), 1e-9);
        }
    }
}

TEST (EmphasisDesign, SectionsAtTheDefault)
{
    const auto design = designEmphasis (emphasisPolynomials (emphasisResistance (0.8f)), 176400.0);

    // The initialisers run b0, b1, a1, b2, a2. The second section is first order, so its b2 and a2
    // are 0; it holds the largest pole and zero. Its pole z = 0.898107 maps back through Q (z - 1)
    // / (z + 1) to about -18937, the last pole of the 0.8 row.
    const BiquadCoefficients expected[2] = {
        {0.8539485389, -1.698268687, -1.998186783, 0.8443201478, 0.9981870342},
        {0.8112921851, -0.8019184385, -0.8981073926, 0.0, 0.0},
    };

    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE (s);
        const auto& c = design.sections[(size_t) s];
        EXPECT_NEAR (c.b0, expected[s].b0, 1e-9);
        EXPECT_NEAR (c.b1, expected[s].b1, 1e-9);
        EXPECT_NEAR (c.a1, expected[s].a1, 1e-9);
        EXPECT_NEAR (c.b2, expected[s].b2, 1e-9);
        EXPECT_NEAR (c.a2, expected[s].a2, 1e-9);
    }

    // Each section carries the square root of the high-frequency gain N3 / D3.
    const double sectionGain = 0.8499048209022595;
    // Theta = pi is where the bilinear map places infinite analog frequency, so each section shows
    // its share of that gain there: 0.8499 squared is 0.72234.
    EXPECT_NEAR (std::abs (sectionResponse (design.sections[0], pi)), sectionGain, 1e-9);
    EXPECT_NEAR (std::abs (sectionResponse (design.sections[1], pi)), sectionGain, 1e-9);
    EXPECT_NEAR (std::abs (sectionResponse (design.sections[0], 0.0)), 0.0, 1e-12); // the zero at DC
}

TEST (EmphasisDesign, SetEmphasisStagesThePendingSet)
{
    KalvaneDsp dsp;
    dsp.prepare (44100.0, 512, 2, 2);

    auto& filter = dsp.emphasisFilter;
    // Both fields are reset after prepare(), so the values checked below can only come from the
    // setParameter() call.
    filter.swapPending = false;
    filter.gain = 0.0;
    // A copy, not a reference: it must keep the coefficients from before the change for the
    // comparison below.
    const auto current = filter.current;

    dsp.setParameter (6, 0.3f);

    const auto expected = designEmphasis (emphasisPolynomials (emphasisResistance (0.3f)), 176400.0).sections;

    for (int s = 0; s < 2; ++s)
    {
        // Exact equality holds only while the model designs with the same functions at four times
        // the prepared rate, 4 x 44100 = 176400.
        EXPECT_EQ (filter.pending[(size_t) s].b0, expected[(size_t) s].b0);
        EXPECT_EQ (filter.pending[(size_t) s].a2, expected[(size_t) s].a2);
        EXPECT_EQ (filter.current[(size_t) s].b0, current[(size_t) s].b0); // process() takes it over
    }

    EXPECT_TRUE (filter.swapPending);
    EXPECT_EQ (filter.gain, 0.35);

    // Beyond the taper's ends the design is that of the nearest end.
    for (const auto& [outside, end] : {std::pair{-0.5f, 0.0f}, std::pair{7.0f, 1.0f}})
    {
        dsp.setParameter (6, outside);
        // Copied before the next call, which overwrites the pending set.
        const auto pendingOutside = filter.pending;
        dsp.setParameter (6, end);
        EXPECT_EQ (pendingOutside[0].b0, filter.pending[0].b0);
        EXPECT_EQ (pendingOutside[1].a1, filter.pending[1].a1);
    }
}

} // namespace
} // namespace ORV
