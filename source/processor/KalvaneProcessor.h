#pragma once

#include "BaseProcessor.h"
#include "ParameterLink.h"

namespace ORV
{

/**
    The product processor: the Kalvane parameter set, its Gain/Makeup link, the
    factory programs and the optical signal model.
*/
class KalvaneProcessor : public BaseProcessor
{
public:
    KalvaneProcessor();
    ~KalvaneProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    void createParameters() override;
    void createPresets() override;

    /** The Gain/Makeup link, owned by the processor; the editor enables it
        while the right button is held on either knob. */
    ParameterLink* parameterLink = nullptr;

private:
    /** Tells the model whether the host transport is running. */
    void reportPlayState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvaneProcessor)
};

} // namespace ORV
