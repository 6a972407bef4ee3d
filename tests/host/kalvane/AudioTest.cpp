// Audio through the built library as a host drives it: sample rates, block
// cuts, the two precisions and automation during audio.

#include "BlockFeeder.h"
#include "KalvanePlugin.h"
#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <type_traits>
#include <utility>
#include <vector>

using namespace kalvane::test;

namespace
{

using Settings = std::vector<std::pair<const char*, float>>;

/** A setting in which the optical cell works: the detector reduces the gain
    and the emphasis filter is away from its default design. */
const Settings working{{"Peak Rec", 0.6f}, {"Gain", 0.45f}, {"Emphasis", 0.35f}};

void apply (vsthost::Plugin& plugin, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        plugin.setParameter (hostIndex (plugin, id), value);
}

template <typename Sample>
Signal<Sample> renderKalvane (double sampleRate, const Settings& settings, const Signal<Sample>& input,
                              const vsthost::BlockPlan& plan = {})
{
    auto plugin = loadKalvane();

    if (plugin == nullptr)
        return {};

    const auto precision = std::is_same_v<Sample, double> ? vsthost::Precision::doublePrecision : vsthost::Precision::single;
    EXPECT_TRUE (plugin->prepare (sampleRate, plan.getMaxSize(), precision));
    apply (*plugin, settings);
    return vsthost::render (*plugin, input, plan);
}

template <typename Sample>
bool allFinite (const Signal<Sample>& signal)
{
    for (const auto& channel : signal)
        for (auto x : channel)
            if (!std::isfinite ((double) x))
                return false;

    return true;
}

template <typename Sample>
double peakOf (const Signal<Sample>& signal)
{
    double peak = 0.0;

    for (const auto& channel : signal)
        for (auto x : channel)
            peak = std::max (peak, std::abs ((double) x));

    return peak;
}

/** RMS over all channels from sample `from` on, in dB. */
template <typename Sample>
double rmsDb (const Signal<Sample>& signal, std::size_t from)
{
    double sum = 0.0;
    std::size_t count = 0;

    for (const auto& channel : signal)
        for (auto i = from; i < channel.size(); ++i, ++count)
            sum += (double) channel[i] * (double) channel[i];

    return 10.0 * std::log10 (std::max (sum / (double) std::max<std::size_t> (count, 1), 1.0e-30));
}

/** Renders `input` at 48 kHz in blocks of `blockSize`, calling `beforeBlock`
    (block index, block count) between blocks, as host automation does. */
template <typename BeforeBlock>
Signal<float> renderAutomated (const Settings& settings, const Signal<float>& input, int blockSize, BeforeBlock beforeBlock)
{
    auto plugin = loadKalvane();

    if (plugin == nullptr)
        return {};

    plugin->prepare (48000.0, blockSize);
    apply (*plugin, settings);

    BlockFeeder<float> feeder (*plugin, input, blockSize);
    const auto numBlocks = (int) ((input.front().size() + (std::size_t) blockSize - 1) / (std::size_t) blockSize);

    for (int block = 0; !feeder.isDone(); ++block)
    {
        beforeBlock (*plugin, block, numBlocks);
        feeder.processNext (blockSize);
    }

    return feeder.getOutput();
}

/** The largest sample-to-sample step of `signal`, in units of the largest step
    a sine of angular frequency `omega` (radians per sample) takes at the
    signal's local level: 1 for a clean sine of any slowly varying amplitude,
    a little more for its harmonics, and far more at a discontinuity (a jump of
    a fraction d of the level scores about d / omega).

    The local level is the peak over the period around a sample (the maximum
    of its own and the neighbouring periods), floored at 1e-3 of the overall
    peak so that near-silence doesn't turn rounding noise into clicks. */
double worstStepRatio (const Signal<float>& signal, double omega, std::size_t firstSample = 1)
{
    const auto period = (std::size_t) std::ceil (twoPi / omega);
    const auto floor = 1.0e-3 * peakOf (signal);
    double worst = 0.0;

    for (const auto& channel : signal)
    {
        const auto numPeriods = (channel.size() + period - 1) / period;
        std::vector<double> periodPeak (numPeriods, 0.0);

        for (std::size_t i = 0; i < channel.size(); ++i)
            periodPeak[i / period] = std::max (periodPeak[i / period], std::abs ((double) channel[i]));

        for (std::size_t i = std::max<std::size_t> (firstSample, 1); i < channel.size(); ++i)
        {
            const auto p = i / period;
            auto level = periodPeak[p];

            if (p > 0)
                level = std::max (level, periodPeak[p - 1]);

            if (p + 1 < numPeriods)
                level = std::max (level, periodPeak[p + 1]);

            const auto step = std::abs ((double) channel[i] - (double) channel[i - 1]);
            worst = std::max (worst, step / (omega * std::max (level, floor)));
        }
    }

    return worst;
}

} // namespace

//==============================================================================
TEST (KalvaneAudio, RendersTheSameMusicAtEveryCommonSampleRate)
{
    // The model runs oversampled near 176.4 or 192 kHz at every host rate and
    // its time constants are in seconds, so the same music comes out at the
    // same level whatever the rate.
    constexpr double seconds = 1.5, skipSeconds = 0.5;
    const double rates[] = {48000.0, 44100.0, 96000.0, 192000.0};
    double referenceDb = 0.0;

    for (auto rate : rates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");

        const auto input = programMaterial<float> (rate, seconds, 4);
        const auto output = renderKalvane<float> (rate, working, input);

        ASSERT_EQ (output.size(), 2u);
        ASSERT_EQ (output[0].size(), input[0].size());
        ASSERT_EQ (output[1].size(), input[0].size());
        ASSERT_TRUE (allFinite (output));
        EXPECT_LT (peakOf (output), 4.0);

        const auto levelDb = rmsDb (output, samplesFor (rate, skipSeconds));
        EXPECT_GT (levelDb, -40.0) << "the output is all but silent";

        if (rate == 48000.0)
            referenceDb = levelDb;
        else
            EXPECT_NEAR (levelDb, referenceDb, 1.0);
    }
}

TEST (KalvaneAudio, OutputDoesNotDependOnHowTheHostCutsTheAudioIntoBlocks)
{
    struct Case
    {
        const char* name;
        vsthost::BlockPlan plan;
    };

    const Case cases[] = {
        {"1", vsthost::BlockPlan::fixed (1)},
        {"7", vsthost::BlockPlan::fixed (7)},
        {"64", vsthost::BlockPlan::fixed (64)},
        {"4096", vsthost::BlockPlan::fixed (4096)},
        {"512 in place", vsthost::BlockPlan::fixed (512, true)},
        {"changing", vsthost::BlockPlan{{1, 500, 33, 4096, 7, 64, 2000, 2}, false}},
    };

    // Long enough for the smoothing (50 ms), the cell's attack and release and
    // several of the largest blocks; the external side chain engages every
    // input channel.
    Settings settings{{"Peak Rec", 0.6f}, {"Gain", 0.45f}, {"Emphasis", 0.35f}, {"Ext Sidechain", 1.0f}};

    auto check = [&] (auto sample)
    {
        using Sample = decltype (sample);
        SCOPED_TRACE ((std::is_same_v<Sample, double> ? "double precision" : "single precision"));

        const auto input = programMaterial<Sample> (48000.0, 1.2, 4);
        const auto reference = renderKalvane<Sample> (48000.0, settings, input, vsthost::BlockPlan::fixed (512));
        ASSERT_EQ (reference.size(), 2u);
        ASSERT_TRUE (allFinite (reference));
        ASSERT_GT (peakOf (reference), 1.0e-3);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << c.name);
            const auto output = renderKalvane<Sample> (48000.0, settings, input, c.plan);
            ASSERT_EQ (output.size(), reference.size());

            for (std::size_t ch = 0; ch < output.size(); ++ch)
            {
                const auto& a = output[ch];
                const auto& b = reference[ch];
                ASSERT_EQ (a.size(), b.size());

                const auto mismatch = std::mismatch (a.begin(), a.end(), b.begin());
                EXPECT_TRUE (mismatch.first == a.end())
                    << "channel " << ch << " first differs at sample " << (mismatch.first - a.begin()) << ": "
                    << (double) *mismatch.first << " against " << (double) *mismatch.second;
            }
        }
    };

    check (0.0f);
    check (0.0);
}

TEST (KalvaneAudio, SingleAndDoublePrecisionAgreeWithinFloatRounding)
{
    // Both paths compute in double and store single-precision samples; with an
    // input that is exactly representable in single precision they may differ
    // by rounding only. Tolerance: 1e-6 of the output's peak (about 8 to 16
    // units in the last place of a float at that level).
    constexpr double relativeTolerance = 1.0e-6;

    struct Case
    {
        const char* name;
        Settings settings;
    };

    const Case cases[] = {
        {"defaults", {}},
        {"working", working},
        {"limit, cell C", {{"Peak Rec", 0.7f}, {"Mode", 1.0f}, {"Cell Select", 1.0f}, {"Emphasis", 0.1f}}},
        {"external side chain, cell B", {{"Peak Rec", 0.6f}, {"Ext Sidechain", 1.0f}, {"Cell Select", 0.5f}}},
        {"mix 40 %, makeup high", {{"Peak Rec", 0.5f}, {"Mix", 0.4f}, {"Makeup", 0.8f}}},
        {"power off", {{"Peak Rec", 0.6f}, {"Power", 0.0f}}},
    };

    const auto inputFloat = programMaterial<float> (48000.0, 1.0, 4);
    const auto inputDouble = programMaterial<double> (48000.0, 1.0, 4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto single = renderKalvane<float> (48000.0, c.settings, inputFloat);
        const auto twice = renderKalvane<double> (48000.0, c.settings, inputDouble);
        ASSERT_EQ (single.size(), 2u);
        ASSERT_EQ (twice.size(), 2u);
        ASSERT_TRUE (allFinite (single));
        ASSERT_TRUE (allFinite (twice));

        const auto tolerance = relativeTolerance * std::max (peakOf (single), 1.0e-6);
        double worst = 0.0;
        std::size_t worstAt = 0;

        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < single[ch].size(); ++i)
                if (const auto d = std::abs ((double) single[ch][i] - twice[ch][i]); d > worst)
                    worst = d, worstAt = i;

        EXPECT_LE (worst, tolerance) << "at sample " << worstAt;
    }
}

TEST (KalvaneAudio, AutomatingEveryParameterDuringAudioStaysFiniteAndClickFree)
{
    struct Case
    {
        const char* id;
        bool smoothed;
    };

    // Emphasis fades its new filter in over seconds in the side chain and
    // VULevel moves only the meter: both must stay finite, neither promises a
    // smooth output on its own.
    const Case cases[] = {
        {"Power", true},
        {"Peak Rec", true},
        {"Gain", true},
        {"Mode", true},
        {"VULevel", false},
        {"Ext Sidechain", true},
        {"Emphasis", false},
        {"Cell Select", true},
        {"Makeup", true},
        {"Mix", true},
    };

    // A low sine, so that its own steps are small and a discontinuity stands
    // out; the side chain carries the same sine 6 dB louder, so that switching
    // the detector to it changes the gain reduction.
    constexpr double frequencyHz = 50.0, sampleRate = 48000.0, seconds = 1.5;
    constexpr int blockSize = 256;
    constexpr double maxStepRatio = 4.0;
    const auto omega = twoPi * frequencyHz / sampleRate;

    auto input = sine<float> (sampleRate, seconds, frequencyHz, 0.25, 2);
    const auto sidechain = sine<float> (sampleRate, seconds, frequencyHz, 0.5, 2);
    input.insert (input.end(), sidechain.begin(), sidechain.end());

    // Faded in over 100 ms, so that the cell's own attack on a sudden onset
    // isn't what the measure sees.
    const auto fadeLength = samplesFor (sampleRate, 0.1);
    for (auto& channel : input)
        for (std::size_t i = 0; i < fadeLength; ++i)
            channel[i] *= (float) (0.5 - 0.5 * std::cos (twoPi * 0.5 * (double) i / (double) fadeLength));

    // A freshly prepared model starts from its rest state and settles for a
    // moment (its circuit's power-on transient): the render starts with half a
    // second of silence, held out of the sweep and of the measure.
    const auto preRoll = samplesFor (sampleRate, 0.5);
    const auto preRollBlocks = (int) (preRoll / (std::size_t) blockSize);
    for (auto& channel : input)
        channel.insert (channel.begin(), (std::size_t) preRollBlocks * (std::size_t) blockSize, 0.0f);

    // The measure itself: a clean sine scores 1, a 5 % jump in its gain at a
    // crest well over the bound.
    {
        auto jump = sine<float> (sampleRate, 0.2, frequencyHz, 0.25, 1);
        EXPECT_NEAR (worstStepRatio (jump, omega), 1.0, 0.01);

        for (auto i = samplesFor (sampleRate, 0.105); i < jump[0].size(); ++i)
            jump[0][i] *= 1.05f;

        EXPECT_GT (worstStepRatio (jump, omega), maxStepRatio);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);

        // Across the whole range and back, a new value at every block; the
        // other parameters stay where the cell works.
        const Settings base{{"Peak Rec", 0.6f}};
        const auto output = renderAutomated (base, input, blockSize, [&] (vsthost::Plugin& plugin, int block, int numBlocks)
                                             {
                                                 const auto t = (double) std::max (0, block - preRollBlocks) / (double) std::max (1, numBlocks - preRollBlocks - 1);
                                                 plugin.setParameter (hostIndex (plugin, c.id), (float) (1.0 - std::abs (2.0 * t - 1.0))); });

        ASSERT_EQ (output.size(), 2u);
        ASSERT_EQ (output[0].size(), input[0].size());
        ASSERT_TRUE (allFinite (output));
        EXPECT_LT (peakOf (output), 40.0);

        if (c.smoothed)
        {
            const auto firstMeasured = (std::size_t) preRollBlocks * (std::size_t) blockSize;
            const auto ratio = worstStepRatio (output, omega, firstMeasured);

            // Driven hard, the tube stages square the sine off, which steepens
            // its steps with no click at all: the bound scales with the worst
            // steady step the parameter's own extremes give.
            double steady = 1.0;

            for (auto value : {0.0f, 1.0f})
            {
                const auto fixed = renderAutomated (base, input, blockSize, [&] (vsthost::Plugin& plugin, int, int)
                                                    { plugin.setParameter (hostIndex (plugin, c.id), value); });
                steady = std::max (steady, worstStepRatio (fixed, omega, firstMeasured));
            }

            std::cout << "[ steps    ] " << c.id << ": worst step " << ratio << " x a clean sine's (steady at the extremes "
                      << steady << ")\n";
            EXPECT_LE (ratio, maxStepRatio * steady);
        }
    }
}
