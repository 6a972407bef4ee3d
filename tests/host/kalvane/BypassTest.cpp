/*
 * Feeds the same four channels of known signals to a freshly loaded plug-in in each case and
 * checks both outputs sample by sample. The cases differ in when bypass is switched on and in the
 * sample precision; the sample rate and the block cuts stay the same.
 */
#include "KalvanePlugin.h"

#include <cmath>

using namespace kalvane::test;

// While the host bypasses the plug-in, the main input comes out delayed by the
// latency it reported, so a bypassed track stays aligned with the others.
TEST (KalvaneBypass, BypassedOutputIsTheInputDelayedByTheLatency)
{
    struct Case
    {
        const char* name;
        bool bypassBeforeFirstPrepare;
        vsthost::Precision precision;
    };

    const Case cases[] = {
        {"bypassed before the first prepare", true, vsthost::Precision::single},
        {"bypassed after it", false, vsthost::Precision::single},
        {"bypassed after it, double precision", false, vsthost::Precision::doublePrecision},
    };

    constexpr int numSamples = 2000;
    vsthost::Channels<double> input (4, std::vector<double> (numSamples, 0.0));

    for (int i = 0; i < numSamples; ++i)
    {
        input[0][(size_t) i] = 0.5 * std::sin (0.01 * i);
        input[1][(size_t) i] = 0.25 * std::cos (0.013 * i);
        input[2][(size_t) i] = input[3][(size_t) i] = 0.9; // side chain: must not leak into the outputs
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = loadKalvane();
        ASSERT_NE (plugin, nullptr);

        if (c.bypassBeforeFirstPrepare)
        {
            EXPECT_TRUE (plugin->setBypass (true));
        }

        plugin->prepare (48000.0, 256, c.precision);

        if (!c.bypassBeforeFirstPrepare)
        {
            // Two blocks run unbypassed first. They are silent, so the first 32 samples of the
            // measured output must still be 0 after the switch.
            vsthost::render (*plugin, vsthost::Channels<double> (4, std::vector<double> (512, 0.0)), vsthost::BlockPlan::fixed (256));
            EXPECT_TRUE (plugin->setBypass (true));
        }

        const auto latency = plugin->getInitialDelay();
        ASSERT_EQ (latency, 32);

        vsthost::Channels<double> output;

        if (c.precision == vsthost::Precision::single)
        {
            vsthost::Channels<float> floatInput (4);
            for (size_t ch = 0; ch < 4; ++ch)
                floatInput[ch].assign (input[ch].begin(), input[ch].end());

            // Uneven cuts, none above the 256 samples prepared, so the delay has to carry over
            // block borders.
            for (auto& channel : vsthost::render (*plugin, floatInput, vsthost::BlockPlan{{100, 37, 256}, false}))
                output.emplace_back (channel.begin(), channel.end());
        }
        else
        {
            output = vsthost::render (*plugin, input, vsthost::BlockPlan{{100, 37, 256}, false});
        }

        ASSERT_EQ (output.size(), 2u);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                // With a latency of 32, output sample 31 must be 0 and sample 32 must equal input
                // sample 0, which is 0.25 on channel 1 because its cosine starts at the crest.
                const auto expected = i < latency ? 0.0 : input[ch][(size_t) (i - latency)];
                // Rounding a double below 0.5 to float costs less than 2e-8, well within the
                // bound; in double precision the samples must match exactly.
                const auto tolerance = c.precision == vsthost::Precision::single ? 1.0e-7 : 0.0;
                ASSERT_NEAR (output[ch][(size_t) i], expected, tolerance) << "channel " << ch << " sample " << i;
            }
        }
    }
}
