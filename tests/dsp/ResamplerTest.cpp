// Oversampling factor and the windowed-sinc resampling pair that prepare() designs.

#include "KalvaneDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace ORV
{
namespace
{

constexpr double pi = 3.141592653589793;

struct RateCase
{
    double sampleRate;
    int factor;
};

const RateCase rateCases[] = {
    {22050.0, 4},
    {44100.0, 4},
    {48000.0, 4},
    {49999.99, 4},
    {50000.0, 2},
    {88200.0, 2},
    {96000.0, 2},
    {99999.0, 2},
    {100000.0, 1},
    {176400.0, 1},
    {192000.0, 1},
};

double cutoffFor (int factor) { return factor == 1 ? pi : 0.95 * pi / factor; }

TEST (Resampler, FactorTapsAndPhaseSumsByRate)
{
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.sampleRate);
        KalvaneDsp dsp;
        dsp.prepare (c.sampleRate, 256, 2, 2);

        const int f = c.factor;
        const int numTaps = 32 * f + 1;
        ASSERT_EQ (dsp.oversamplingFactor, f);

        // Centre taps: the interpolator's gain f wc / pi, the decimator's wc / pi.
        const double wcOverPi = cutoffFor (f) / pi;
        EXPECT_NEAR (dsp.upsamplerTaps[0][16], f * wcOverPi, 1e-15);
        EXPECT_NEAR (dsp.downsamplerTaps[16 * f], wcOverPi, 1e-15);

        // Each phase passes DC at unit gain (0.95 of Nyquist leaves a small ripple).
        for (int p = 0; p < KalvaneDsp::maxOversampling; ++p)
        {
            double sum = 0.0;

            for (double tap : dsp.upsamplerTaps[p])
                sum += tap;

            EXPECT_NEAR (sum, p < f ? 1.0 : 0.0, 2e-4) << "phase " << p;

            if (p > 0)
            {
                EXPECT_EQ (dsp.upsamplerTaps[p][32], 0.0) << "phase " << p;
            }
        }

        double decimatorSum = 0.0;

        for (int k = 0; k < 129; ++k)
        {
            decimatorSum += dsp.downsamplerTaps[k];

            if (k >= numTaps)
                EXPECT_EQ (dsp.downsamplerTaps[k], 0.0);
            else
                EXPECT_NEAR (dsp.downsamplerTaps[k], dsp.downsamplerTaps[numTaps - 1 - k], 1e-15) << "symmetry at " << k;
        }

        EXPECT_NEAR (decimatorSum, 1.0, 2e-5);

        // Without oversampling both filters are a 16-sample delay.
        if (f == 1)
        {
            for (int k = 0; k < 33; ++k)
            {
                EXPECT_NEAR (dsp.upsamplerTaps[0][k], k == 16 ? 1.0 : 0.0, 1e-15) << k;
                EXPECT_NEAR (dsp.downsamplerTaps[k], k == 16 ? 1.0 : 0.0, 1e-15) << k;
            }
        }
    }
}

// The window is recovered from the decimator taps; a Dolph-Chebyshev window
// is known by its spectrum: every side lobe at the design level, -72 dB.
TEST (Resampler, WindowIsDolphChebyshevAt72dB)
{
    for (const double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        KalvaneDsp dsp;
        dsp.prepare (rate, 256, 2, 2);

        const int f = dsp.oversamplingFactor;
        const int numTaps = 32 * f + 1;
        const double wc = cutoffFor (f);
        const int centre = 16 * f;

        std::vector<double> window ((size_t) numTaps);

        for (int k = 0; k < numTaps; ++k)
        {
            const double x = (k - centre) * wc;
            const double sinc = k == centre ? 1.0 : std::sin (x) / x;
            window[(size_t) k] = dsp.downsamplerTaps[k] / (sinc * wc / pi);
        }

        EXPECT_NEAR (window[(size_t) centre], 1.0, 1e-12);

        if (numTaps == 129)
        {
            EXPECT_NEAR (window[0], 0.0096, 1e-4);
        }

        const auto spectrum = [&window] (double theta)
        {
            std::complex<double> sum = 0.0;

            for (size_t k = 0; k < window.size(); ++k)
                sum += window[k] * std::polar (1.0, -theta * (double) k);

            return std::abs (sum);
        };

        const double x0 = std::cosh (std::acosh (std::pow (10.0, 72.0 / 20.0)) / (numTaps - 1));
        const double mainLobeEdge = 2.0 * std::acos (1.0 / x0);
        const double peak = spectrum (0.0);
        double highestSideLobe = 0.0;

        for (int i = 0; i <= 4000; ++i)
        {
            const double theta = mainLobeEdge * 1.02 + (pi - mainLobeEdge * 1.02) * i / 4000.0;
            highestSideLobe = std::max (highestSideLobe, spectrum (theta));
        }

        EXPECT_NEAR (20.0 * std::log10 (highestSideLobe / peak), -72.0, 0.1);
    }
}

// Runs a unit impulse through the polyphase interpolator and the decimator
// on the model's rings, exactly as the per-sample path steps them.
std::vector<double> resamplingPairImpulseResponse (KalvaneDsp& dsp, int numSamples)
{
    const int f = dsp.oversamplingFactor;
    const int decimatorLength = 32 * f + 1;
    // Each made from an empty ring of its own, which it owns and deletes.
    RingBuffer* up = RingBuffer::replace (*new RingBuffer(), 1, 33);
    RingBuffer* down = RingBuffer::replace (*new RingBuffer(), 1, decimatorLength);

    std::vector<double> response;

    for (int n = 0; n < numSamples; ++n)
    {
        up->push (0, n == 0 ? 1.0 : 0.0);
        const double* history = up->window (0); // element 32 - k: k samples back

        double oversampled[KalvaneDsp::maxOversampling]{};

        for (int p = 0; p < f; ++p)
            for (int k = 0; k < 33; ++k)
                oversampled[p] += dsp.upsamplerTaps[p][k] * history[32 - k];

        const double* window = down->window (0); // element L - k: k pushes back
        double sum = 0.0;

        for (int k = 0; k < decimatorLength; ++k)
            sum += dsp.downsamplerTaps[k] * window[decimatorLength - k];

        for (int p = 0; p < f; ++p)
            down->push (0, oversampled[p]);

        response.push_back (sum);
    }

    delete up;
    delete down;
    return response;
}

// The same pair as one convolution at the oversampled rate: the zero-stuffed
// impulse through the interpolator prototype, then the decimator's taps at
// every f-th output (its tap 0 meets the sample stored a full ring ago).
std::vector<double> directConvolution (const KalvaneDsp& dsp, int numSamples)
{
    const int f = dsp.oversamplingFactor;
    const int numTaps = 32 * f + 1;

    const auto interpolated = [&] (int m) // prototype tap m = j f + p
    { return m >= 0 && m < numTaps && m / f < 33 ? dsp.upsamplerTaps[m % f][m / f] : 0.0; };

    std::vector<double> response;

    for (int n = 0; n < numSamples; ++n)
    {
        double sum = dsp.downsamplerTaps[0] * interpolated (f * n - numTaps);

        for (int k = 1; k < numTaps; ++k)
            sum += dsp.downsamplerTaps[k] * interpolated (f * n - k);

        response.push_back (sum);
    }

    return response;
}

TEST (Resampler, PairImpulseResponsePeaksAfter32Samples)
{
    struct Case
    {
        double sampleRate;
        double peak, neighbour;
    };

    const Case cases[] = {{44100.0, 0.919, 0.0793}, {88200.0, 0.919, 0.0793}, {192000.0, 1.0, 0.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        KalvaneDsp dsp;
        dsp.prepare (c.sampleRate, 256, 1, 1);

        const auto response = resamplingPairImpulseResponse (dsp, 80);
        const auto reference = directConvolution (dsp, 80);
        double sum = 0.0;
        size_t peakIndex = 0;

        for (size_t n = 0; n < response.size(); ++n)
        {
            EXPECT_NEAR (response[n], reference[n], 1e-15) << n;
            sum += response[n];

            if (std::abs (response[n]) > std::abs (response[peakIndex]))
                peakIndex = n;
        }

        EXPECT_EQ (peakIndex, 32u);
        EXPECT_NEAR (response[32], c.peak, 5e-4);
        EXPECT_NEAR (response[31], c.neighbour, 5e-4);
        // Equal up to the decimator's tap 0, which meets a sample one ring length back.
        EXPECT_NEAR (response[33], response[31], 1e-7);
        EXPECT_NEAR (sum, 1.0, 3e-5);
    }
}

} // namespace
} // namespace ORV
