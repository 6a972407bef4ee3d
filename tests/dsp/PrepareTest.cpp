// prepare(): when it reconfigures, when it clears, what a clear leaves, and
// the channel table it builds.

#include "KalvaneDsp.h"
#include "ModelLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ORV
{
namespace
{

using T = KalvaneDsp::TargetIndex;

// Moves a prepared model away from every rest value and every default.
void disturb (KalvaneDsp& dsp)
{
    // Each write marks a different kind of state, so the tests can tell a clear, a redesign and a
    // return to defaults apart.
    dsp.setParameter (9, 0.25f);       // a target
    dsp.smoothedValues[T::mix] = 0.75; // a smoothed value off its target
    dsp.cellConductance = 1e-4;
    dsp.cellGain = 0.2;
    dsp.sidechainStage1Bias = 3.0;
    dsp.gainStage1HighPassState[1] = 1.0;
    dsp.outputFlux[0] = 0.5;
    dsp.emphasisFilter.ramp = 0.25;
    dsp.emphasisFilter.currentState[2] = 1.0;
    // One push moves the write position of channel 0 to 1, which isDisturbed() looks for; a
    // cleared ring stands at 0.
    dsp.dryDelayRing->push (0, 1.0);
    dsp.upsamplerTaps[0][16] = 2.0; // a design value only a reconfiguration restores
}

// True only while all three marks survive. A false result therefore says that at least one is
// gone, and the test of the stopped case checks the cleared values one by one.
bool isDisturbed (const KalvaneDsp& dsp) { return dsp.cellConductance == 1e-4 && dsp.emphasisFilter.ramp == 0.25 && dsp.dryDelayRing->getWritePosition (0) == 1; }

TEST (Prepare, SameConfigurationKeepsEverythingWhilePlaying)
{
    KalvaneDsp dsp;
    dsp.prepare (44100.0, 512, 2, 2);
    disturb (dsp);

    // While the host plays, a repeated prepare() with the same setup must not clear, or the sound
    // would break off.
    dsp.hostIsPlaying = true;
    dsp.prepare (44100.0, 512, 2, 2);
    // The factor is the next double above 1 and moves the rate to the next double above 44100.
    dsp.prepare (44100.0 * (1.0 + 2.220446049250313e-16), 512, 2, 2); // the processor's tolerance

    EXPECT_TRUE (isDisturbed (dsp));
    EXPECT_EQ (dsp.smoothedValues[T::mix], 0.75);
    EXPECT_EQ (dsp.upsamplerTaps[0][16], 2.0);
    // The stored rate stays the old one and does not take over the rate that differs by rounding.
    EXPECT_EQ (dsp.sampleRate, 44100.0);
}

TEST (Prepare, SameConfigurationWhileStoppedClearsButKeepsDesignAndTargets)
{
    KalvaneDsp dsp;
    dsp.prepare (44100.0, 512, 2, 2);
    disturb (dsp);

    // hostIsPlaying has not been set here, so the same call that kept everything above now clears
    // the running state.
    dsp.prepare (44100.0, 512, 2, 2);

    EXPECT_FALSE (isDisturbed (dsp));
    EXPECT_EQ (dsp.upsamplerTaps[0][16], 2.0);            // not redesigned
    EXPECT_EQ (dsp.targetValues[T::mix], (double) 0.25f); // not back to the default
    // A clear puts the smoothed value straight on its target, with no glide from the 0.75 that
    // disturb() wrote.
    EXPECT_EQ (dsp.smoothedValues[T::mix], (double) 0.25f);

    // Rest values of a clear.
    EXPECT_EQ (dsp.cellConductance, 0.0);
    // The same number by which getOutputParameterValue() scales the cell gain, so a cleared model
    // reads 0 there. Changing one means changing the other.
    EXPECT_EQ (dsp.cellGain, 0.4214376590330789);
    EXPECT_EQ (dsp.sidechainFeedback, 0.4214376590330789);
    EXPECT_EQ (dsp.peakReductionState, 0.0);
    EXPECT_EQ (dsp.sidechainStage1Bias, 0.7764993257808589);
    EXPECT_EQ (dsp.sidechainStage2Bias, 5.449111552911088);
    EXPECT_EQ (dsp.cellFilterState[0], -25.533616199715926);
    EXPECT_EQ (dsp.cellFilterState[1], -25.533616200875137);

    // Clearing does not mean zeroing: the high-pass states and the output stage return to fixed
    // non-zero rest values, the same ones in both channels.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (dsp.outputFlux[ch], 0.0);
        EXPECT_EQ (dsp.gainAmplifierState[ch], 0.0);
        EXPECT_EQ (dsp.gainStage1HighPassState[ch], -102.60524771880743);
        EXPECT_EQ (dsp.gainStage2HighPassState[ch], 77.86349271577741);
        EXPECT_EQ (dsp.outputStageValue[ch], 201.6684667897521);
        EXPECT_EQ (dsp.outputStageHighPassState[ch], -201.65703498491013);
    }

    // Position and contents are both checked, since moving the position back would not by itself
    // erase the sample that was pushed.
    EXPECT_EQ (dsp.dryDelayRing->getWritePosition (0), 0);
    EXPECT_EQ (dsp.dryDelayRing->window (0)[31], 0.0);

    // The emphasis filter starts on the pending design with a swap armed.
    const auto& e = dsp.emphasisFilter;

    for (size_t s = 0; s < 2; ++s)
    {
        // Both coefficient sets equal the pending design, so a blend between them is the same
        // filter wherever the ramp stands.
        for (const auto* set : {&e.previous, &e.current})
        {
            EXPECT_EQ ((*set)[s].b0, e.pending[s].b0);
            EXPECT_EQ ((*set)[s].b1, e.pending[s].b1);
            EXPECT_EQ ((*set)[s].a1, e.pending[s].a1);
            EXPECT_EQ ((*set)[s].b2, e.pending[s].b2);
            EXPECT_EQ ((*set)[s].a2, e.pending[s].a2);
        }
    }

    // Replaces the 0.25 that disturb() left in the middle of a ramp.
    EXPECT_EQ (e.ramp, 1.0);
    EXPECT_TRUE (e.swapPending);
    EXPECT_EQ (e.previousState, (std::array<double, 4>{}));
    EXPECT_EQ (e.currentState, (std::array<double, 4>{}));
}

TEST (Prepare, AnyChangeReconfiguresAndRestoresTheDefaults)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        int blockSize, numInputs, numOutputs;
        // The default -1 means that the main bus widths are not given, as in the channel table
        // below.
        int mainInputs = -1, mainOutputs = -1;
    };

    // Each row changes one thing against the first prepare(). The factor 1 + 4.5e-16 moves the
    // rate three doubles up, where the accepted case moves it by one.
    const Case cases[] = {
        {"block size", 44100.0, 256, 2, 2},
        {"sample rate", 48000.0, 512, 2, 2},
        {"a rate just outside the tolerance", 44100.0 * (1.0 + 4.5e-16), 512, 2, 2},
        {"input count", 44100.0, 512, 4, 2},
        {"output count", 44100.0, 512, 2, 1},
        {"main bus widths", 44100.0, 512, 2, 2, 1, 2},
        {"a rate that is not a number", std::numeric_limits<double>::quiet_NaN(), 512, 2, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KalvaneDsp dsp;
        dsp.prepare (44100.0, 512, 2, 2);
        disturb (dsp);
        // Cell 2 and source 0 both differ from the defaults 0 and 1, so the checks below can see
        // them restored.
        dsp.setParameter (7, 2.0f);
        dsp.setParameter (4, 0.0f);
        dsp.hostIsPlaying = true; // a reconfiguration clears even while playing

        test::prepareModel (dsp, {c.sampleRate, c.numInputs, c.numOutputs, c.mainInputs, c.mainOutputs}, c.blockSize);

        EXPECT_FALSE (isDisturbed (dsp));
        EXPECT_FALSE (dsp.resetPending);
        // disturb() wrote 2.0 into this tap, so finding the design value again proves that the
        // taps were rebuilt.
        EXPECT_NEAR (dsp.upsamplerTaps[0][16], dsp.oversamplingFactor == 1 ? 1.0 : 0.95, 1e-15);
        EXPECT_EQ (dsp.targetValues[T::mix], 1.0);
        EXPECT_EQ (dsp.cellType, 0);
        EXPECT_EQ (dsp.vuMeterSource, 1);
        // The meter rests at the value for source 1, although source 0 was selected before, so the
        // defaults have to be in place before the meter is cleared.
        EXPECT_EQ (dsp.vuMeter.output.load(), 0.7189515744274809);
        EXPECT_EQ (dsp.vuMeter.y2, 0.7189515744274809);
        EXPECT_EQ (dsp.blockSize, c.blockSize);
        EXPECT_EQ (dsp.numInputs, c.numInputs);
        // A time constant of 50 ms, about 4.53e-4 at 44100 Hz. It uses the rate the model holds,
        // not the one passed in, and a NaN held there would fail this comparison.
        EXPECT_EQ (dsp.smoothingCoefficient, 1.0 - std::exp (-1.0 / (0.05 * dsp.sampleRate)));

        // For the row with a NaN rate this shows that the NaN does not spread into the targets.
        for (double t : dsp.targetValues)
            EXPECT_TRUE (std::isfinite (t));
    }
}

// The one rule by which the processor and the model tell whether the rate changed.
TEST (Prepare, SampleRatesMatchWithinRoundingOnly)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        double a, b;
        bool match;
    };

    // Equal infinities have to match although their difference is NaN, so a test of the difference
    // alone is not enough. Near zero a relative tolerance shrinks to nothing, hence the absolute
    // floor that accepts 1e-310. NaN does not match even itself, so such a rate always counts as
    // changed.
    const Case cases[] = {
        {44100.0, 44100.0, true},
        {44100.0, std::nextafter (44100.0, 1e9), true},
        {48000.0, 48000.0 * (1.0 + 4.5e-16), false},
        {44100.0, 48000.0, false},
        {0.0, 1.0e-310, true}, // within the smallest normal double
        {0.0, 1.0e-300, false},
        {inf, inf, true},
        {inf, -inf, false},
        {inf, 44100.0, false},
        {nan, nan, false},
        {nan, 44100.0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.a) + " " + std::to_string (c.b));
        EXPECT_EQ (sampleRatesMatch (c.a, c.b), c.match);
        // The order of the arguments must not matter.
        EXPECT_EQ (sampleRatesMatch (c.b, c.a), c.match);
    }
}

TEST (Prepare, MeterRestsBySource)
{
    for (const int source : {0, 1, 2})
    {
        SCOPED_TRACE (source);
        KalvaneDsp dsp;
        dsp.prepare (44100.0, 512, 2, 2);
        dsp.setParameter (4, (float) source);
        // The second call has the same setup with the host stopped, so it keeps the chosen source
        // and clears the meter to that source's rest. Without it the history would still hold
        // values from source 1.
        dsp.prepare (44100.0, 512, 2, 2);

        const double rest = source == 1 ? 0.7189515744274809 : 0.0;
        const auto& vu = dsp.vuMeter;

        for (const double v : {vu.output.load(), vu.x1, vu.x2, vu.y1, vu.y2})
            EXPECT_EQ (v, rest);
    }
}

TEST (Prepare, FixedDesignsAtTheOversampledRate)
{
    KalvaneDsp dsp;
    dsp.prepare (48000.0, 512, 2, 2);
    // 48000 Hz times the oversampling factor of 4.
    const double F = 192000.0;

    EXPECT_EQ (dsp.inverseSampleRate, 1.0 / 48000.0);
    // A full ramp from 0 to 1 takes 384000 steps, which is two seconds at F.
    EXPECT_EQ (dsp.emphasisFilter.rampStep, 1.0 / (2.0 * F));
    // Designed for the input rate with a time constant of one second, unlike the stage 2 bias
    // below, which uses F.
    EXPECT_EQ (dsp.fluxLeak, 1.0 - std::exp (-1.0 / 48000.0));
    EXPECT_EQ (dsp.sidechainStage2BiasCoefficient, 1.0 - std::exp (-1.0 / (0.047 * F)));
    EXPECT_EQ (dsp.sidechainStage1BiasScale, 1.0 / 220.0);
    EXPECT_EQ (dsp.outputTrim, 0.25118864315095796);

    // First-order high-passes, prewarped: 1 / sqrt 2 at the corner, designed at F.
    struct Case
    {
        // Points into the model, so it sees the live coefficients and is valid only as long as
        // dsp.
        const BiquadCoefficients* section;
        double cornerHz;
    };

    const Case cases[] = {
        {&dsp.transformerHighPass, 0.53},
        {&dsp.gainStage1HighPass, 3.3862753849339433},
        {&dsp.gainStage2HighPass, 16.931376924669717},
        {&dsp.outputStageHighPass, 3.183098861837906},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cornerHz);
        const auto& s = *c.section;
        const auto response = [&s, F] (double hz)
        {
            const auto z1 = std::polar (1.0, -2.0 * 3.141592653589793 * hz / F);
            return std::abs ((s.b0 + s.b1 * z1) / (1.0 + s.a1 * z1));
        };

        // Evaluated at F on purpose: a section designed for 48000 Hz would show its corner about
        // four times too high here, 2.1 Hz instead of 0.53.
        EXPECT_NEAR (response (c.cornerHz), std::sqrt (0.5), 1e-9);
        EXPECT_NEAR (response (0.0), 0.0, 1e-15);
        EXPECT_NEAR (response (F / 2.0), 1.0, 1e-12);
        // A first-order section is stored as a biquad whose second-order terms are zero.
        EXPECT_EQ (s.b2, 0.0);
        EXPECT_EQ (s.a2, 0.0);
    }
}

TEST (FirstOrderSection, CornerIsExactAndClampedBelowNyquist)
{
    for (const auto kind : {FirstOrderKind::highPass, FirstOrderKind::lowPass})
    {
        // 30000 and 1e6 lie above the Nyquist frequency of 22050 Hz, while 20000 is still used as
        // given.
        for (const double cornerHz : {10.0, 1000.0, 20000.0, 30000.0, 1e6})
        {
            SCOPED_TRACE (testing::Message() << (kind == FirstOrderKind::highPass ? "high-pass " : "low-pass ") << cornerHz);
            const double rate = 44100.0;
            const auto s = firstOrderSection (cornerHz, rate, kind);
            // The limit is 0.995 x 22050 = 21939.75 Hz. Prewarping takes tan(pi f / rate), which
            // grows without bound at Nyquist and turns negative just above it.
            const double effective = std::min (cornerHz, 0.995 * rate / 2.0);

            const auto response = [&s, rate] (double hz)
            {
                const auto z1 = std::polar (1.0, -2.0 * 3.141592653589793 * hz / rate);
                return std::abs ((s.b0 + s.b1 * z1) / (1.0 + s.a1 * z1));
            };

            EXPECT_NEAR (response (effective), std::sqrt (0.5), 1e-9);
            EXPECT_NEAR (response (0.0), kind == FirstOrderKind::lowPass ? 1.0 : 0.0, 1e-12);
        }
    }
}

//==============================================================================
TEST (Prepare, ChannelTable)
{
    struct Case
    {
        int numInputs, numOutputs;
        int mainInputs, mainOutputs; // -1: not set
        int expectedMainInputs, expectedMainOutputs, expectedSidechain;
        // Lists of buffer channels, one entry for each main output; sidechain channels are
        // numbered after the main inputs.
        std::vector<int> mainInput, sidechainInput; // per output channel
    };

    // Without bus widths, main inputs and outputs are both the smaller of the two counts, at most
    // 8, so 1 in and 2 out runs as mono. With widths 1 and 2 the one input feeds both outputs.
    // Without a sidechain the main channel stands in for it, and a single sidechain channel serves
    // both outputs, as in {2, 2}. No main input means no outputs at all.
    const Case cases[] = {
        {2, 2, -1, -1, 2, 2, 0, {0, 1}, {0, 1}},
        {4, 2, -1, -1, 2, 2, 2, {0, 1}, {2, 3}},
        {1, 2, -1, -1, 1, 1, 0, {0}, {0}},
        {1, 2, 1, 2, 1, 2, 0, {0, 0}, {0, 0}},
        {3, 2, 1, 2, 1, 2, 2, {0, 0}, {1, 2}},
        {4, 2, 2, 2, 2, 2, 2, {0, 1}, {2, 3}},
        {4, 1, 2, 1, 2, 1, 2, {0}, {2}},
        {3, 2, -1, -1, 2, 2, 1, {0, 1}, {2, 2}},
        {0, 2, -1, -1, 0, 0, 0, {}, {}},
        {2, 2, 0, 2, 0, 0, 2, {}, {}},
        {2, 2, 5, 5, 2, 2, 0, {0, 1}, {0, 1}}, // wider than the buffers
        {12, 10, -1, -1, 8, 8, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {-3, 2, -1, -1, 0, 0, 0, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numInputs << " in, " << c.numOutputs << " out, main " << c.mainInputs << "/" << c.mainOutputs);
        KalvaneDsp dsp;
        test::prepareModel (dsp, {44100.0, c.numInputs, c.numOutputs, c.mainInputs, c.mainOutputs}, 64);

        EXPECT_EQ (dsp.numMainInputs, c.expectedMainInputs);
        EXPECT_EQ (dsp.numMainOutputs, c.expectedMainOutputs);
        EXPECT_EQ (dsp.numSidechainInputs, c.expectedSidechain);
        // Main and sidechain inputs are both upsampled, but only the main outputs come back down.
        EXPECT_EQ (dsp.upsamplerRing->getNumChannels(), c.expectedMainInputs + c.expectedSidechain);
        EXPECT_EQ (dsp.downsamplerRing->getNumChannels(), c.expectedMainOutputs);
        // The length fits 32 x factor + 1: 129 at factor 4, and 65 and 33 at the higher rates
        // tested below.
        EXPECT_EQ (dsp.downsamplerRing->getLength(), 129);
        EXPECT_EQ (dsp.dryDelayRing->getNumChannels(), c.expectedMainOutputs);
        EXPECT_EQ (dsp.dryDelayRing->getLength(), 32);

        for (int ch = 0; ch < c.expectedMainOutputs; ++ch)
        {
            EXPECT_EQ (dsp.mainInputChannel[ch], c.mainInput[(size_t) ch]) << ch;
            EXPECT_EQ (dsp.sidechainInputChannel[ch], c.sidechainInput[(size_t) ch]) << ch;
        }

        // Every channel an output may read lies inside the caller's buffer.
        for (int ch = 0; ch < KalvaneDsp::maxChannels; ++ch)
        {
            // All maxChannels entries are checked, including those beyond the outputs in use.
            EXPECT_GE (dsp.mainInputChannel[ch], 0);
            EXPECT_GE (dsp.sidechainInputChannel[ch], 0);

            // With no main inputs there are no outputs either, so no upper limit applies to the
            // entries.
            if (dsp.numMainInputs > 0)
            {
                EXPECT_LT (dsp.mainInputChannel[ch], dsp.numMainInputs);
                EXPECT_LT (dsp.sidechainInputChannel[ch], std::max (1, dsp.numMainInputs + dsp.numSidechainInputs));
            }
        }
    }
}

TEST (Prepare, RingsAreReplacedKeepingOneGeneration)
{
    KalvaneDsp dsp;
    RingBuffer* first = dsp.dryDelayRing;
    dsp.prepare (44100.0, 64, 2, 2);
    // The replaced ring stays linked behind the new one instead of being dropped at once.
    EXPECT_EQ (dsp.dryDelayRing->getPrevious(), first);

    RingBuffer* second = dsp.dryDelayRing;
    dsp.prepare (96000.0, 64, 2, 2);
    EXPECT_EQ (dsp.dryDelayRing->getPrevious(), second);
    // The next replacement cuts the older link, so the chain holds the current ring and one before
    // it, however often prepare() reconfigures.
    EXPECT_EQ (second->getPrevious(), nullptr);
    EXPECT_EQ (dsp.downsamplerRing->getLength(), 65);

    dsp.prepare (192000.0, 64, 2, 2);
    EXPECT_EQ (dsp.downsamplerRing->getLength(), 33);
}

} // namespace
} // namespace ORV
