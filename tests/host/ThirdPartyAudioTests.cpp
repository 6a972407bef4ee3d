// Audio through third-party plug-ins: the process call, its channel pointers,
// block lengths, the sample rate and the host's time info, checked against
// gains and times the plug-ins' metadata documents (see ThirdPartyPlugins.h).

#include "ThirdPartyPlugins.h"

#include <algorithm>

namespace hosttest
{
namespace
{

constexpr double rate = 48000.0;
constexpr std::size_t length = 48000;

/** RMS gain in dB of `output` against `input` over the second half, after any
    smoothing has settled. */
double steadyGainDb (const std::vector<float>& output, const std::vector<float>& input)
{
    return gainToDecibels (rms (output, length / 2) / rms (input, length / 2));
}

/** Sample index of the largest magnitude. */
std::size_t peakIndex (const std::vector<float>& signal)
{
    return (std::size_t) std::distance (signal.begin(), std::max_element (signal.begin(), signal.end(), [] (float a, float b)
                                                                          { return std::abs (a) < std::abs (b); }));
}

class ThirdPartyAudio : public HostFixture
{
protected:
    void load (const PluginFact& fact)
    {
        loadPlugin (thirdPartyVstPath (fact.file), installHint (fact.package));
    }

    void setPlain (const PluginFact& fact, const std::string& name, double plain)
    {
        const auto found = std::find_if (fact.parameters.begin(), fact.parameters.end(), [&] (const ParameterFact& p)
                                         { return p.name == name; });
        ASSERT_NE (found, fact.parameters.end()) << name;
        setParameter (name, (float) found->normalise (plain));
    }
};

//==============================================================================
struct GainCase
{
    const char* description;
    const PluginFact& (*fact)();
    const char* parameter; ///< null: all defaults
    double plainValue;
    double expectedGainDb;
    int signalInputs; ///< inputs that get the signal; the rest (a side-chain) get silence
};

void PrintTo (const GainCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class DocumentedGain : public ThirdPartyAudio, public ::testing::WithParamInterface<GainCase>
{
protected:
    void SetUp() override { load (GetParam().fact()); }
};

TEST_P (DocumentedGain, SineIsScaledByTheDocumentedGain)
{
    const auto& testCase = GetParam();
    const auto& fact = testCase.fact();

    if (testCase.parameter != nullptr)
        setPlain (fact, testCase.parameter, testCase.plainValue);

    prepare (rate, 512);

    // -20 dBFS: below every threshold involved, so dynamics stay neutral.
    const auto input = sine<float> (997.0, rate, length, 0.1);
    const auto output = process (vsthost::Channels<float> ((std::size_t) testCase.signalInputs, input));

    ASSERT_EQ (output.size(), (std::size_t) fact.numOutputs);

    for (const auto& channel : output)
    {
        EXPECT_NEAR (steadyGainDb (channel, input), testCase.expectedGainDb, 0.001);

        if (testCase.expectedGainDb == 0.0)
        {
            EXPECT_LE (maxDifference (channel, input), 1e-6); // unity within float rounding
        }
    }
}

INSTANTIATE_TEST_SUITE_P (ThirdParty, DocumentedGain,
                          ::testing::Values (GainCase{"ZamCompNeutral", &zamComp, nullptr, 0.0, 0.0, 1},
                                             GainCase{"ZamCompMakeup6dB", &zamComp, "Makeup", 6.0, 6.0, 1},
                                             GainCase{"ZamEQ2MasterMinus6dB", &zamEq2, "Master Gain", -6.0, -6.0, 1},
                                             GainCase{"ZamEQ2MasterPlus9dB", &zamEq2, "Master Gain", 9.0, 9.0, 1},
                                             GainCase{"ThreeBandEQFlat", &threeBandEq, nullptr, 0.0, 0.0, 2}),
                          [] (const auto& testInfo)
                          { return std::string (testInfo.param.description); });

//==============================================================================
TEST_F (ThirdPartyAudio, ChannelsKeepTheirOrderAcrossAnyBlockPartition)
{
    // 3 Band EQ at its flat defaults passes each channel through: different
    // signals on left and right show that no pointer is swapped or reused,
    // and its filters make every partition of the signal give the same result.
    load (threeBandEq());
    prepare (rate, 512);

    const vsthost::Channels<float> input{sine<float> (440.0, rate, length, 0.25), sine<float> (3000.0, rate, length, 0.5)};
    const auto reference = process (input, vsthost::BlockPlan::fixed (512));

    ASSERT_EQ (reference.size(), 2u);
    EXPECT_LE (maxDifference (reference[0], input[0]), 1e-6);
    EXPECT_LE (maxDifference (reference[1], input[1]), 1e-6);

    struct Plan
    {
        const char* description;
        vsthost::BlockPlan plan;
    };

    for (const auto& [description, plan] : {Plan{"varying sizes", {{1, 7, 64, 300, 512, 13}}},
                                            Plan{"in place", vsthost::BlockPlan::fixed (512, true)},
                                            Plan{"varying sizes in place", {{511, 2, 100}, true}}})
    {
        SCOPED_TRACE (description);
        prepare (rate, 512); // a suspend and resume clears the filters
        const auto output = process (input, plan);
        ASSERT_EQ (output.size(), 2u);
        EXPECT_EQ (output[0], reference[0]);
        EXPECT_EQ (output[1], reference[1]);
    }
}

TEST_F (ThirdPartyAudio, SideChainIsTheSecondInput)
{
    // ZamComp's ports: audio in, side-chain in, audio out. With its side-chain
    // switch on it compresses the main input by the level of input 2.
    const auto& fact = zamComp();
    load (fact);
    setPlain (fact, "Threshold", -40.0);
    setPlain (fact, "Ratio", 10.0);
    setPlain (fact, "Attack", 1.0);
    setPlain (fact, "Sidechain", 1.0);
    prepare (rate, 512);

    const auto main = sine<float> (997.0, rate, length, 0.1);
    const auto loudKey = sine<float> (150.0, rate, length, 0.9);

    const auto keyed = process<float> ({main, loudKey});
    prepare (rate, 512);
    const auto silentKey = process<float> ({main}); // input 2 gets silence

    EXPECT_LT (steadyGainDb (keyed[0], main), -20.0);
    EXPECT_NEAR (steadyGainDb (silentKey[0], main), 0.0, 0.001);
}

TEST_F (ThirdPartyAudio, DisplayedGainIsTheGainApplied)
{
    // LSP shows its output gain in dB (two decimals); what it applies must be
    // what it shows, for any value our host sets.
    loadPlugin (thirdPartyVstPath (LspCompressorFacts::file), installHint (LspCompressorFacts::package));

    for (float normalised : {0.45f, 0.5f, 0.6f})
    {
        SCOPED_TRACE (normalised);
        setParameter ("g_out", normalised);
        const double shownDb = std::strtod (display ("g_out").c_str(), nullptr);
        prepare (rate, 512);

        const auto input = sine<float> (997.0, rate, length, 0.01); // far below the compressor's threshold
        const auto output = process<float> ({input, input});

        ASSERT_EQ (output.size(), 2u);
        EXPECT_NEAR (steadyGainDb (output[0], input), shownDb, 0.006);
        EXPECT_NEAR (steadyGainDb (output[1], input), shownDb, 0.006);
    }
}

//==============================================================================
TEST_F (ThirdPartyAudio, DelayTimeFollowsTheSampleRateTheHostSets)
{
    // The sample rate travels as the float argument of effSetSampleRate. The
    // delay is 160 ms (the default "Time") at any rate.
    const auto& fact = zamDelay();
    load (fact);
    setPlain (fact, "Dry/Wet", 1.0);
    setPlain (fact, "LPF", 20000.0);

    for (double sampleRateHz : {44100.0, 96000.0})
    {
        SCOPED_TRACE (sampleRateHz);
        prepare (sampleRateHz, 512);

        const std::size_t at = 1000;
        const auto output = process<float> ({impulse<float> ((std::size_t) sampleRateHz, at)});
        EXPECT_NEAR ((double) (peakIndex (output[0]) - at), 0.160 * sampleRateHz, 2.0);
    }
}

TEST_F (ThirdPartyAudio, TempoSyncedDelayFollowsTheHostTempo)
{
    // With "Sync BPM" on, ZamDelay reads the tempo from our VstTimeInfo: the
    // delay scales with 1 / tempo. It takes the tempo only while the transport
    // plays (stopped, this build divides by a zero tempo and crashes).
    const auto& fact = zamDelay();
    load (fact);
    setPlain (fact, "Sync BPM", 1.0);
    setPlain (fact, "Dry/Wet", 1.0);
    setPlain (fact, "LPF", 20000.0);

    auto delayAt = [this] (double tempoBpm)
    {
        plugin->host().transport().tempoBpm = tempoBpm;
        plugin->host().transport().playing = true;
        prepare (rate, 512);
        const std::size_t at = 1000;
        const auto output = process<float> ({impulse<float> (3 * length, at)});
        return (double) (peakIndex (output[0]) - at);
    };

    const double at120 = delayAt (120.0);
    EXPECT_GT (at120, 0.0);
    EXPECT_NEAR (delayAt (90.0), at120 * 120.0 / 90.0, 2.0);
    EXPECT_NEAR (delayAt (60.0), at120 * 2.0, 2.0);
    EXPECT_GT (plugin->host().getNumTimeInfoRequests(), 0);
}

} // namespace
} // namespace hosttest
