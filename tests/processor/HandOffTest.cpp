/*
 * Checks what the processor passes to its DSP model and takes back from it: parameter values,
 * transport state, bypass calls and the gain reduction reading. The fixture swaps the processor's
 * own model for a recording one that notes a call and then forwards it to the real implementation.
 * A typical test prepares, runs one block so that pending values go out, clears the log, changes
 * one thing and runs another block; what the log then holds is due to that change alone.
 */
#include "KalvaneProcessor.h"
#include "ParameterNames.h"

#include "KalvaneDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ORV;

namespace
{
// The product's model with every hand-off call recorded.
struct RecordingDsp : KalvaneDsp
{
    using KalvaneDsp::KalvaneDsp;
    using KalvaneDsp::processBypassed;

    void prepare (double rate, int block, int inputs, int outputs) override
    {
        ++prepares;
        KalvaneDsp::prepare (rate, block, inputs, outputs);
    }

    void setParameter (int index, float value) override
    {
        sent.push_back ({index, value});
        KalvaneDsp::setParameter (index, value);
    }

    void process (int n, const float* const* in, float* const* out) override
    {
        ++blocks;
        KalvaneDsp::process (n, in, out);
    }

    void process (int n, const double* const* in, double* const* out) override
    {
        ++blocks;
        KalvaneDsp::process (n, in, out);
    }

    void processBypassed (int n, const float* const* in, float* const* out) override
    {
        ++bypassedBlocks;
        KalvaneDsp::processBypassed (n, in, out);
    }

    double getOutputParameterValue (int index) override { return index == 0 ? outputValue : 0.0; }

    struct Sent
    {
        int index;
        float value;
    };

    std::vector<Sent> sent;
    int prepares = 0, blocks = 0, bypassedBlocks = 0;
    double outputValue = 0.0;
};

struct TransportHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }

    bool hasPosition = true, playing = false;
};

class HandOffTest : public testing::Test
{
protected:
    // The processor's own model is deleted first because the pointer to it is overwritten next.
    // The fixture keeps a second pointer to read the log and never deletes the new model itself.
    HandOffTest()
    {
        delete processor.dsp;
        processor.dsp = model = new RecordingDsp (&processor);
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState.getParameter (id); }

    void prepare (double rate = 44100.0, int block = 512) { processor.prepareToPlay (rate, block); }

    template <typename Sample = float>
    void processBlock (int numSamples = 64)
    {
        juce::AudioBuffer<Sample> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), numSamples);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    void processBypassed (juce::AudioBuffer<float>& buffer) { processor.processBlockBypassed (buffer, midi); }

    // Keeps the order of sending and any duplicates, so a comparison with allIndices also fails on
    // a value sent twice or out of order.
    std::vector<int> sentIndices() const
    {
        std::vector<int> indices;
        for (auto& s : model->sent)
            indices.push_back (s.index);
        return indices;
    }

    static std::vector<int> allIndices() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; }

    KalvaneProcessor processor;
    RecordingDsp* model = nullptr;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (HandOffTest, PrepareResendsEverythingOnlyWhenTheConfigurationChanged)
{
    struct Case
    {
        const char* name;
        double rate;
        int block;
        bool resend;
    };

    // Doubles next to 44100 lie about 7.3e-12 apart. One such step still counts as the same rate,
    // two steps count as a change, which pins the tolerance between them.
    const Case cases[] = {
        {"same configuration", 44100.0, 512, false},
        {"next double above the rate", std::nextafter (44100.0, 1.0e9), 512, false},
        {"two doubles above the rate", std::nextafter (std::nextafter (44100.0, 1.0e9), 1.0e9), 512, true},
        {"other rate", 48000.0, 512, true},
        {"other block size", 44100.0, 1024, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prepare (44100.0, 512);
        processBlock();
        model->sent.clear();

        prepare (c.rate, c.block);
        processBlock();
        EXPECT_EQ (sentIndices(), c.resend ? allIndices() : std::vector<int>{});

        model->sent.clear();
        processBlock();
        EXPECT_TRUE (model->sent.empty()) << "a resend is sent once";
    }
}

TEST_F (HandOffTest, ChangedChannelCountResendsEverything)
{
    prepare();
    processBlock();
    model->sent.clear();

    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));

    prepare();
    processBlock();
    EXPECT_EQ (sentIndices(), allIndices());
}

// Of the ten parameters only mix, moved to 0.5 beforehand, goes out after the first prepare; the
// nine left at their defaults do not.
TEST_F (HandOffTest, FirstPrepareForcesNoResendAndMovedValuesAreSent)
{
    parameter (ParameterID::mix).setValueNotifyingHost (0.5f);
    prepare();
    processBlock();

    ASSERT_EQ (model->sent.size(), 1u);
    EXPECT_EQ (model->sent[0].index, (int) mixIndex);
    EXPECT_EQ (model->sent[0].value, 0.5f);
}

TEST_F (HandOffTest, ValuesAreSentOnceTheyMoveAtLeastTheThreshold)
{
    struct Case
    {
        float from, to;
        bool sent;
    };

    // 0.5001f lies about 1.00017e-4 above 0.5 and is sent, while 0.2501f lies about 0.99987e-4
    // above 0.25 and is not, though both are written as a move of 0.0001.
    const Case cases[] = {
        {0.25f, 0.25005f, false},
        {0.25f, 0.2501f, false}, // single-precision difference just below the float nearest 1e-4
        {0.25f, 0.2502f, true},
        {0.5f, 0.5001f, true},
    };

    prepare();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to);
        parameter (ParameterID::peakReduction).setValueNotifyingHost (c.from);
        processBlock();
        model->sent.clear();

        parameter (ParameterID::peakReduction).setValueNotifyingHost (c.to);
        processBlock();
        EXPECT_EQ (model->sent.size(), c.sent ? 1u : 0u);
    }

    // Small moves add up until their distance from the value last sent reaches the threshold.
    parameter (ParameterID::peakReduction).setValueNotifyingHost (0.3f);
    processBlock();
    model->sent.clear();

    // Distances from 0.3 are 0.00004, 0.00008 and 0.00012, so only the third block sends. Measured
    // from the previous block, each step would be 0.00004 and nothing would go out.
    for (auto v : {0.30004f, 0.30008f, 0.30012f})
    {
        parameter (ParameterID::peakReduction).setValueNotifyingHost (v);
        processBlock();
    }

    ASSERT_EQ (model->sent.size(), 1u);
    EXPECT_EQ (model->sent[0].value, 0.30012f);
}

// The normalised 1.0 picks the last choice, which reaches the model as index 2, not as 1.0. Sends
// follow the parameter index and not the order of the changes: cellSelect is set first, yet
// vuLevel comes out first.
TEST_F (HandOffTest, ChoicesAreSentAsTheirIndex)
{
    prepare();
    parameter (ParameterID::cellSelect).setValueNotifyingHost (1.0f);
    parameter (ParameterID::vuLevel).setValueNotifyingHost (0.0f);
    processBlock();

    ASSERT_EQ (model->sent.size(), 2u);
    EXPECT_EQ (model->sent[0].index, (int) vuLevelIndex);
    EXPECT_EQ (model->sent[0].value, 0.0f);
    EXPECT_EQ (model->sent[1].index, (int) cellSelectIndex);
    EXPECT_EQ (model->sent[1].value, 2.0f);
}

TEST_F (HandOffTest, GainReductionTakesTheModelsOutputEveryBlock)
{
    auto& gainReduction = parameter (ParameterID::gainReduction);
    prepare();

    for (auto value : {0.25, 0.25, 0.75})
    {
        model->outputValue = value;
        // Wiping the parameter before each block makes the repeated 0.25 count: if the processor
        // wrote only changed outputs, the second round would still read 0.
        gainReduction.setValueNotifyingHost (0.0f);
        processBlock();
        EXPECT_FLOAT_EQ (gainReduction.getValue(), (float) value);
    }
}

TEST_F (HandOffTest, BypassSendsNothingAndRunsTheModelsBypassPath)
{
    prepare();
    processBlock();
    model->sent.clear();
    // Set only after the normal block, which has written 0 to gain reduction. If the bypassed
    // block copied the output too, the parameter would read 0.5.
    model->outputValue = 0.5;

    parameter (ParameterID::gain).setValueNotifyingHost (0.7f);

    juce::AudioBuffer<float> buffer (4, 64);
    buffer.clear();
    processBypassed (buffer);

    EXPECT_TRUE (model->sent.empty());
    EXPECT_EQ (model->bypassedBlocks, 1);
    EXPECT_EQ (parameter (ParameterID::gainReduction).getValue(), 0.0f);

    processBlock();
    ASSERT_EQ (model->sent.size(), 1u);
    EXPECT_EQ (model->sent[0].index, (int) gainIndex);
}

TEST_F (HandOffTest, BypassBeforeThePrepareClearsOnlyOutputsWithoutAMainInput)
{
    struct Case
    {
        juce::AudioChannelSet input;
        std::vector<float> expected; // channel values after the bypass, input was channel + 1
    };

    // With a mono main input the buffer holds that input in channel 0 and the second bus in
    // channels 1 and 2. Channel 1 is also the second output, which has no main input, so its 2
    // becomes 0; channel 2 is no output and keeps its 3.
    const Case cases[] = {
        {juce::AudioChannelSet::stereo(), {1, 2, 3, 4}},
        {juce::AudioChannelSet::mono(), {1, 0, 3}},
    };

    for (const auto& c : cases)
    {
        KalvaneProcessor fresh;
        auto layout = fresh.getBusesLayout();
        layout.inputBuses.getReference (0) = c.input;
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (fresh.setBusesLayout (layout));

        juce::AudioBuffer<float> buffer ((int) c.expected.size(), 8);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, 8), buffer.applyGain (ch, 0, 8, 0.0f), juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), (float) ch + 1, 8);

        fresh.processBlockBypassed (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            EXPECT_EQ (buffer.getSample (ch, 7), c.expected[(size_t) ch]) << "channel " << ch;
    }
}

TEST_F (HandOffTest, ProgramChangeFlagFollowsPreparesAndBlocks)
{
    EXPECT_TRUE (processor.ignoreNextProgramChange);
    // Lowered by hand, because the flag starts true and the first prepare could not otherwise be
    // seen to set it.
    processor.ignoreNextProgramChange = false;

    prepare();
    EXPECT_TRUE (processor.ignoreNextProgramChange) << "the first prepare sets it";

    processBlock();
    EXPECT_FALSE (processor.ignoreNextProgramChange);

    prepare (48000.0);
    EXPECT_FALSE (processor.ignoreNextProgramChange) << "later prepares leave it";

    juce::AudioBuffer<float> buffer (4, 16);
    processor.ignoreNextProgramChange = true;
    processBypassed (buffer);
    EXPECT_TRUE (processor.ignoreNextProgramChange) << "bypassed blocks leave it";
}

TEST_F (HandOffTest, ModelLearnsTheTransportStateInBothPrecisions)
{
    TransportHead head;
    prepare();

    struct Case
    {
        bool attachHead, hasPosition, playing, expected;
    };

    // The third case leaves playing true but gives no position, so the model must not be told that
    // the host plays; the fourth has no play head at all.
    const Case cases[] = {{true, true, true, true}, {true, true, false, false}, {true, false, true, false}, {false, false, false, false}};

    for (const auto& c : cases)
    {
        head.hasPosition = c.hasPosition;
        head.playing = c.playing;
        processor.setPlayHead (c.attachHead ? &head : nullptr);

        processBlock<double>();
        EXPECT_EQ (model->hostIsPlaying.load(), c.expected);

        // Set to the opposite, so the float block has to store the state itself and cannot pass on
        // what the double block left.
        model->hostIsPlaying = !c.expected;
        processBlock<float>();
        EXPECT_EQ (model->hostIsPlaying.load(), c.expected);
    }

    // head is a local that dies before the fixture's processor, which must not keep a pointer to
    // it.
    processor.setPlayHead (nullptr);
}

TEST_F (HandOffTest, LatencyIsReportedAfterTheFirstPrepare)
{
    EXPECT_EQ (processor.getLatencySamples(), 0);
    prepare();
    EXPECT_EQ (processor.getLatencySamples(), 32);
}
