/*
 * Changes gain or makeup on a real processor and checks what the link between them does to the
 * other. Every test gets a fresh processor, with gain at 0.25 and makeup at 0.5. The link is
 * switched on at different points because its steps start from the last values it saw.
 */
#include "KalvaneProcessor.h"
#include "ParameterNames.h"

#include <gtest/gtest.h>

using namespace ORV;

namespace
{
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override
    {
        ++changes;
        lastValue = newValue;
    }

    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    int changes = 0, begins = 0, ends = 0;
    float lastValue = -1.0f;
};

class ParameterLinkTest : public testing::Test
{
protected:
    juce::RangedAudioParameter& gain() { return *processor.valueTreeState.getParameter (ParameterID::gain); }
    juce::RangedAudioParameter& makeup() { return *processor.valueTreeState.getParameter (ParameterID::makeup); }

    static void set (juce::RangedAudioParameter& p, float value) { p.setValueNotifyingHost (value); }

    KalvaneProcessor processor;
};
} // namespace

TEST_F (ParameterLinkTest, OppositeDirectionMovesTheOtherParameterByTheNegativeStep)
{
    processor.parameterLink->enabled = true;

    // Gain rises by 0.05 from 0.25, so makeup falls from 0.5 to 0.45. The later step of +0.10 on
    // makeup takes gain from 0.30 to 0.20.
    set (gain(), 0.30f);
    EXPECT_FLOAT_EQ (makeup().getValue(), 0.45f);

    set (makeup(), 0.55f);
    EXPECT_FLOAT_EQ (gain().getValue(), 0.20f);
}

TEST_F (ParameterLinkTest, FollowerStopsAtItsEndAndListenersHearTheClampedValue)
{
    set (gain(), 0.9f);
    set (makeup(), 0.05f);
    processor.parameterLink->enabled = true;

    ChangeCounter counter;
    makeup().addListener (&counter);
    // The step of +0.1 would take makeup from 0.05 to -0.05, so it has to stop at 0.
    set (gain(), 1.0f);
    makeup().removeListener (&counter);

    EXPECT_EQ (makeup().getValue(), 0.0f);
    EXPECT_EQ (counter.lastValue, 0.0f);
    EXPECT_EQ (processor.parameterLink->lastValues[1].load(), 0.0f);
    EXPECT_EQ (*processor.valueTreeState.getRawParameterValue (ParameterID::makeup), 0.0f);
}

TEST_F (ParameterLinkTest, DisabledLinkTracksValuesSoEnablingCausesNoJump)
{
    set (gain(), 0.6f);
    EXPECT_FLOAT_EQ (makeup().getValue(), 0.5f);

    processor.parameterLink->enabled = true;
    // Only this 0.01 step may reach makeup. Measured from the old 0.25, the step would be 0.36 and
    // makeup would land at 0.14.
    set (gain(), 0.61f);
    EXPECT_NEAR (makeup().getValue(), 0.49f, 1.0e-6f);
}

TEST_F (ParameterLinkTest, FollowerChangeIsOneGestureAndDoesNotRippleBack)
{
    processor.parameterLink->enabled = true;

    ChangeCounter gainCounter, makeupCounter;
    gain().addListener (&gainCounter);
    makeup().addListener (&makeupCounter);

    set (gain(), 0.35f);

    gain().removeListener (&gainCounter);
    makeup().removeListener (&makeupCounter);

    // A second change here would mean that makeup's move was sent back to gain.
    EXPECT_EQ (gainCounter.changes, 1);
    EXPECT_EQ (makeupCounter.changes, 1);
    EXPECT_EQ (makeupCounter.begins, 1);
    EXPECT_EQ (makeupCounter.ends, 1);
    EXPECT_FLOAT_EQ (makeup().getValue(), 0.4f);
}
