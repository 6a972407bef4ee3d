// A stray sample far beyond full scale, as a misbehaving plug-in upstream
// can send: it reads as the input limit, and its effect dies away as that of
// a loud sample does.

#include "KalvaneDsp.h"
#include "ModelLayout.h"
#include "render/Render.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace ORV
{
namespace
{
using test::Settings;

// Peak Rec 0.8, Gain 0.6, Makeup 0.5, Mix 1: a setting that levels hard.
const Settings leveling{{1, 0.8f}, {2, 0.6f}, {8, 0.5f}, {9, 1.0f}};

template <typename Sample>
using Signal = kalvane::test::Signal<Sample>;

/** The stereo model at a rate and setting, the signal run through it in blocks of 512. */
template <typename Sample>
Signal<Sample> render (double sampleRate, const Settings& settings, Signal<Sample> signal)
{
    KalvaneDsp dsp;
    test::prepareModel (dsp, {sampleRate, 2, 2});
    test::applySettings (dsp, settings);

    const auto length = signal[0].size();

    for (std::size_t start = 0; start < length; start += 512)
    {
        const int n = (int) std::min<std::size_t> (512, length - start);
        Sample* block[2] = {signal[0].data() + start, signal[1].data() + start};
        dsp.process (n, block, block);
    }

    return signal;
}

/** RMS over both channels of samples [from, to). */
template <typename Sample>
double rms (const Signal<Sample>& s, std::size_t from, std::size_t to)
{
    double sum = 0.0;

    for (const auto& channel : s)
        for (auto i = from; i < to; ++i)
            sum += (double) channel[i] * (double) channel[i];

    return std::sqrt (sum / (double) (2 * (to - from)));
}

/** Seconds after `from` until the RMS of every later 10 ms window stays below `level`. */
template <typename Sample>
double secondsUntilBelow (const Signal<Sample>& s, std::size_t from, double sampleRate, double level)
{
    const auto window = (std::size_t) (sampleRate * 0.01);
    std::size_t quietFrom = from;

    for (auto i = from; i + window <= s[0].size(); i += window)
        if (rms (s, i, i + window) >= level)
            quietFrom = i + window;

    return (double) (quietFrom - from) / sampleRate;
}

//==============================================================================
TEST (StraySample, AnyFiniteSizeBeyondTheLimitReadsAsTheLimit)
{
    // A sample of the limit itself and of any larger size, on the left input
    // and then silence: the renders are the same bit for bit, in both
    // precisions, at every oversampling factor.
    const double limit = render::inputLimit;
    EXPECT_GT (limit, 15.848931924611133); // +24 dBFS passes untouched

    for (const double rate : {44100.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        const auto length = kalvane::test::samplesFor (rate, 0.5);
        const auto at = length / 10;

        const auto withSample = [&] (double value)
        {
            Signal<double> s (2, std::vector<double> (length));
            s[0][at] = value;
            return render (rate, leveling, s);
        };

        const auto atLimit = withSample (limit);
        EXPECT_NE (withSample (20.0), atLimit); // between +24 dBFS and the limit nothing is clipped

        for (const double value : {std::nextafter (limit, DBL_MAX), 1.0e3, 1.0e6, 1.0e30, DBL_MAX})
        {
            SCOPED_TRACE (value);
            EXPECT_EQ (withSample (value), atLimit);
            EXPECT_EQ (withSample (-value), withSample (-limit));
        }

        // Single precision: the largest float reads as the limit as well.
        Signal<float> huge (2, std::vector<float> (length)), atLimitFloat = huge;
        huge[0][at] = FLT_MAX;
        const auto hugeOut = render (rate, leveling, huge);

        for (std::size_t i = 0; i < length; ++i)
            ASSERT_EQ (hugeOut[0][i], (float) atLimit[0][i]) << i;
    }
}

TEST (StraySample, AHugeSampleDiesAwayLikeALoudOne)
{
    // One sample of 1e6 followed by silence used to keep the output loud
    // for seconds. Now its tail is no longer than that of a sample at the
    // limit, and it dies away within a few hundred milliseconds: the
    // recovery of the stages' coupling capacitors, which a +24 dBFS
    // sample (rendered exactly as it always was) shows as well.
    struct Case
    {
        const char* name;
        Settings settings;
        double maxSeconds;
    };

    const Case cases[] = {
        {"defaults", {}, 0.2},
        {"leveling", leveling, 0.3},
        {"Cell B, Emphasis 0", {{1, 0.5f}, {2, 0.8f}, {7, 1.0f}, {6, 0.0f}}, 0.3},
    };

    for (const auto& c : cases)
    {
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (rate));
            const auto length = kalvane::test::samplesFor (rate, 4.0);
            const auto at = kalvane::test::samplesFor (rate, 2.5); // after the start's settling

            const Signal<float> silence (2, std::vector<float> (length));
            const auto quiet = render (rate, c.settings, silence);

            for (const double value : {1.0e6, -1.0e6})
            {
                auto s = silence;
                s[0][at] = (float) value;
                auto out = render (rate, c.settings, s);

                // What the sample added to the model's own idle output.
                for (std::size_t ch = 0; ch < 2; ++ch)
                    for (std::size_t i = 0; i < length; ++i)
                        out[ch][i] -= quiet[ch][i];

                const double seconds = secondsUntilBelow (out, at, rate, 1.0e-3); // -60 dBFS
                EXPECT_LE (seconds, c.maxSeconds) << value;
                EXPECT_LT (rms (out, at + length / 10, length), 3.0e-4) << value; // -70 dBFS from 0.4 s on
                std::printf ("    %-20s %6.0f Hz %6g: below -60 dBFS after %.0f ms\n", c.name, rate, value, seconds * 1000.0);
            }
        }
    }
}

TEST (StraySample, MusicRecoversFromAHugeBurstAsFromAFullScaleOne)
{
    // A 50 ms burst of 1e6 in the middle of program material used to mute
    // the output for about 12 s. From a second after the burst on, the
    // output follows the render with a full-scale burst instead, within
    // 0.1 dB per second of audio.
    constexpr double rate = 48000.0;
    const auto music = kalvane::test::programMaterial<float> (rate, 7.0);
    const auto burstStart = kalvane::test::samplesFor (rate, 1.0);
    const auto burstEnd = burstStart + kalvane::test::samplesFor (rate, 0.05);

    const auto withBurst = [&] (float value)
    {
        auto s = music;

        for (auto& channel : s)
            for (auto i = burstStart; i < burstEnd; ++i)
                channel[i] = value;

        return render (rate, leveling, s);
    };

    const auto huge = withBurst (1.0e6f);
    const auto fullScale = withBurst (1.0f);
    const auto clean = render (rate, leveling, music);

    for (double t = 2.0; t < 7.0; t += 1.0)
    {
        SCOPED_TRACE (t);
        const auto from = kalvane::test::samplesFor (rate, t), to = kalvane::test::samplesFor (rate, t + 1.0);
        const double reference = rms (fullScale, from, to);
        EXPECT_NEAR (20.0 * std::log10 (rms (huge, from, to) / reference), 0.0, 0.1);
        EXPECT_NEAR (20.0 * std::log10 (rms (clean, from, to) / reference), 0.0, 0.1);
    }
}

} // namespace
} // namespace ORV
