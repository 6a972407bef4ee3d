#pragma once

#include "Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>

class ParameterLink;

namespace ORV
{

class BaseDsp;

/**
    The maker's reusable processor shell: a parameter tree with fixed 64-slot
    tables, factory programs, the state chunk, and the per-block hand-off of
    parameter values to a signal model behind BaseDsp.

    A product derives from it, creates its model and stores it in dsp, and
    defines its parameters in createParameters() through the protected creators.
*/
class BaseProcessor : public juce::AudioProcessor
{
public:
    static constexpr int maxParameters = 64;
    static constexpr int maxPresets = 32;

    /** A parameter moves to the model once it is at least this far from the
        value last sent (compared in single precision). */
    static constexpr float sendThreshold = 1.0e-4f;

    explicit BaseProcessor (const BusesProperties& buses);
    ~BaseProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    /** Creates every parameter of the product; called once during construction. */
    virtual void createParameters() = 0;

    /** Called on the audio thread right after each value handed to the model. */
    virtual void dspParameterChanged (int index, float value);

    /** Fills the factory programs; called once during construction. */
    virtual void createPresets();

    /** Sets a parameter by index as one complete host gesture. Does nothing for
        an index outside 0..63, one that names no parameter, or a non-finite value. */
    virtual void setParameterNotifyingHost (int index, float value);

    /** Sends every moved parameter to the model, then writes the model's output
        values into the output (meter) parameters. Audio thread. */
    void updateDspParameters();

    //==============================================================================
    std::atomic<bool> ignoreNextProgramChange{true};
    std::atomic<bool> forceParameterResend{false};

    juce::RangedAudioParameter* outputParameters[maxParameters]{};
    juce::String outputParameterIDs[maxParameters];
    int numOutputParameters = 0;

    std::atomic<float>* parameterValues[maxParameters]{};
    float lastSentValues[maxParameters]{};
    int numParameters = 0;

    std::map<int, ParameterLink*> parameterLinks;

    Preset presets[maxPresets];
    int numPresets = 0;
    std::atomic<int> currentPreset{0};

    BaseDsp* dsp = nullptr;

    juce::AudioProcessorValueTreeState valueTreeState;
    juce::String parameterIDs[maxParameters];

    std::atomic<double> lastSampleRate{0.0};
    std::atomic<int> lastBlockSize{0};
    std::atomic<int> lastNumInputs{0};
    std::atomic<int> lastNumOutputs{0};

protected:
    using ValueToText = std::function<juce::String (float, int)>;
    using TextToValue = std::function<float (const juce::String&)>;

    void addFloatParameter (int index, const juce::String& name, float defaultValue,
                            const juce::AudioParameterFloatAttributes& attributes, int versionHint);

    void createFloatParameter (int index, const juce::String& name, float defaultValue,
                               float minimum, float maximum, const juce::String& label,
                               int versionHint, bool meta);

    void createCustomFloatParameter (int index, const juce::String& name, float defaultValue,
                                     ValueToText valueToText, TextToValue textToValue,
                                     int versionHint, bool meta);

    void createChoiceParameter (int index, const juce::String& name,
                                const juce::StringArray& choices, int defaultIndex);

    void createOutputParameter (int index, const juce::String& name);

    void addPreset (int index, const juce::String& name, const float* values, int numValues);

    /** The main input's and main output's channel sets of a layout (disabled
        when the layout has no such bus). */
    static juce::AudioChannelSet mainInputOf (const BusesLayout& layout);
    static juce::AudioChannelSet mainOutputOf (const BusesLayout& layout);

private:
    bool isParameterSlotFree (int index) const noexcept;
    void recordParameter (int index, const juce::String& name, float rawDefault);

    template <typename Sample>
    void processWithDsp (juce::AudioBuffer<Sample>& buffer);

    template <typename Sample>
    void processBypassedWithDsp (juce::AudioBuffer<Sample>& buffer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseProcessor)
};

} // namespace ORV
