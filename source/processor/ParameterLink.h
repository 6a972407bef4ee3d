#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/**
    Couples two parameters of a parameter tree. While enabled, a change of one
    moves the other by the same normalised step, the opposite step, or to the
    same value. While disabled it only keeps track of both values, so enabling
    it never makes the follower jump.

    parameterChanged() runs on whichever thread changed a linked parameter;
    every field it shares with other threads is atomic and no lock is taken.
*/
class ParameterLink : public juce::AudioProcessorValueTreeState::Listener
{
public:
    enum Mode
    {
        copyValue = 0,
        sameDirection = 1,
        oppositeDirection = 2
    };

    /** Registers the link as a listener of both parameters. The owner removes
        it from both again before deleting it, while the tree still exists. */
    ParameterLink (juce::AudioProcessorValueTreeState& state,
                   const juce::String& firstID,
                   const juce::String& secondID,
                   Mode modeToUse);

    ~ParameterLink() override = default;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    std::atomic<bool> busy{false};
    std::atomic<bool> enabled{false};
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String firstParameterID;
    juce::String secondParameterID;
    std::atomic<float> lastValues[2];
    Mode mode;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLink)
};
