/*
 * Connects the host to a DSP object: prepares it, runs audio through it in place, and carries
 * parameter values between it and the parameter tree. Parameters sit in index-numbered tables
 * filled at creation, and each processed block forwards the ones that moved. Program changes and
 * restored state write only to the tree, so the DSP learns of them at the next processed block.
 * Flags shared by preparation, processing and program selection decide when all values are sent
 * again and when a program change is swallowed.
 */
#include "BaseProcessor.h"

#include "BaseDsp.h"
#include "FiniteParameter.h"
#include "ParameterText.h"
#include "state/StateChunk.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

namespace ORV
{

namespace
{
// Adds a parameter to the tree, then lets it guard itself against the host's
// non-finite values (its listener must come after the tree's).
template <typename Parameter>
juce::RangedAudioParameter* addToTree (juce::AudioProcessorValueTreeState& tree, std::unique_ptr<Parameter> parameter)
{
    // The tree takes ownership here; the returned pointer is the object just passed in, which is
    // why the cast below to its own type holds.
    auto* added = tree.createAndAddParameter (std::move (parameter));

    if (added != nullptr)
        static_cast<Parameter*> (added)->listenAfterTree();

    return added;
}
} // namespace

BaseProcessor::BaseProcessor (const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      valueTreeState (*this, nullptr)
{
    // Set from the start, so a program change that arrives before any audio has run is ignored.
    ignoreNextProgramChange.store (true);
}

BaseProcessor::~BaseProcessor() = default;

const juce::String BaseProcessor::getName() const
{
    return JucePlugin_Name;
}

juce::AudioProcessorEditor* BaseProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

// Called from updateDspParameters() during audio processing, so an override must not block or
// wait.
void BaseProcessor::dspParameterChanged (int, float) {}

void BaseProcessor::createPresets() {}

//==============================================================================
void BaseProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();
    const auto previousRate = lastSampleRate.load();

    // A stored rate of 0 means that nothing has been prepared yet, so the program-change guard is
    // set again. Later calls ask for a full resend only if the rate, block size or a channel count
    // differs: going from 44100 to 48000 does, repeating the same setup does not.
    if (previousRate == 0.0)
    {
        ignoreNextProgramChange.store (true);
    }
    else if (!sampleRatesMatch (previousRate, sampleRate)
             || lastBlockSize.load() != maximumExpectedSamplesPerBlock
             || lastNumInputs.load() != totalInputs
             || lastNumOutputs.load() != totalOutputs)
    {
        forceParameterResend.store (true);
    }

    lastSampleRate.store (sampleRate);
    lastBlockSize.store (maximumExpectedSamplesPerBlock);
    lastNumInputs.store (totalInputs);
    lastNumOutputs.store (totalOutputs);

    if (dsp != nullptr)
    {
        dsp->prepare (sampleRate, maximumExpectedSamplesPerBlock, totalInputs, totalOutputs);
        // Read after prepare(), so a latency worked out there is the one the host is told.
        setLatencySamples (dsp->latencySamples);
    }
}

//==============================================================================
template <typename Sample>
void BaseProcessor::processWithDsp (juce::AudioBuffer<Sample>& buffer)
{
    // Flushes denormal numbers to zero for this scope, since they can slow decaying signals down
    // badly.
    juce::ScopedNoDenormals noDenormals;

    // The first processed block ends the guard, and program changes are obeyed from here on.
    ignoreNextProgramChange.store (false);
    // Comes before the audio, so this block already runs with the new values.
    updateDspParameters();

    if (dsp != nullptr)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        // Input and output are the same pointers, so the DSP must cope with writing over the
        // samples it reads.
        dsp->process (buffer.getNumSamples(), channels, channels);
    }
}

// Parameters are not forwarded while bypassed. The last sent values stay as they were, so moves
// made meanwhile go out with the next normal block.
template <typename Sample>
void BaseProcessor::processBypassedWithDsp (juce::AudioBuffer<Sample>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    // A host lines up tracks by the reported latency, so a non-zero one sends the bypassed signal
    // through the DSP as well. With no latency, the input already in the buffer serves as the
    // output.
    if (getLatencySamples() != 0 && dsp != nullptr)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        dsp->processBypassed (buffer.getNumSamples(), channels, channels);
        return;
    }

    // Not yet prepared: the inputs are already in place, so only the outputs
    // that have no matching main input are silenced.
    for (auto channel = getMainBusNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void BaseProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithDsp (buffer);
}

void BaseProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processWithDsp (buffer);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBypassedWithDsp (buffer);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processBypassedWithDsp (buffer);
}

void BaseProcessor::updateDspParameters()
{
    // Read once, so that every slot in this pass follows the same decision.
    const auto resendAll = forceParameterResend.load();

    for (int i = 0; i < numParameters; ++i)
    {
        if (parameterValues[i] == nullptr)
            continue;

        const auto v = parameterValues[i]->load();
        // Measured from the last value sent, not the last one seen, so small steps add up. If the
        // threshold were 0.01, steps of 0.004 would be held back twice and sent at 0.012.
        const auto d = lastSentValues[i] - v;

        // A NaN difference compares false and so never counts as a move.
        if (std::abs (d) >= sendThreshold || resendAll)
        {
            lastSentValues[i] = v;

            if (dsp != nullptr)
                dsp->setParameter (i, v);

            dspParameterChanged (i, v);
        }
    }

    forceParameterResend.store (false);

    for (int i = 0; i < numOutputParameters; ++i)
    {
        auto* parameter = outputParameters[i];

        if (parameter == nullptr || dsp == nullptr)
            continue;

        // Output parameters have the range 0..1, so the DSP's value serves directly as the
        // normalised one. It is reported on each pass, changed or not.
        const auto x = (float) dsp->getOutputParameterValue (i);
        parameter->beginChangeGesture();
        parameter->setValue (x);
        parameter->sendValueChangedMessageToListeners (x);
        parameter->endChangeGesture();
    }
}

// The value is normalised, also for a choice: with three choices, 0.5 selects the middle one. The
// gesture calls around the change let the host record it as one complete edit.
void BaseProcessor::setParameterNotifyingHost (int index, float value)
{
    if (!juce::isPositiveAndBelow (index, maxParameters) || !std::isfinite (value))
        return;

    if (auto* parameter = valueTreeState.getParameter (parameterIDs[index]))
    {
        parameter->beginChangeGesture();
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
        parameter->endChangeGesture();
    }
}

//==============================================================================
juce::AudioChannelSet BaseProcessor::mainInputOf (const BusesLayout& layout)
{
    return layout.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.inputBuses.getReference (0);
}

juce::AudioChannelSet BaseProcessor::mainOutputOf (const BusesLayout& layout)
{
    return layout.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.outputBuses.getReference (0);
}

bool BaseProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto input = mainInputOf (layout);
    const auto output = mainOutputOf (layout);

    // Mono to mono and stereo to stereo pass. Mono to stereo fails the equality test, and three or
    // more channels fail the size test.
    return !input.isDisabled()
        && !output.isDisabled()
        && input.size() <= 2
        && output.size() <= 2
        && input == output;
}

//==============================================================================
bool BaseProcessor::isParameterSlotFree (int index) const noexcept
{
    // Slots are filled once, in order; anything else is a programming error in
    // the product's createParameters() and must not write outside the tables.
    jassert (juce::isPositiveAndBelow (index, maxParameters) && parameterIDs[index].isEmpty());
    // The test is repeated because jassert does nothing in a release build.
    return juce::isPositiveAndBelow (index, maxParameters) && parameterIDs[index].isEmpty();
}

// Call this after the parameter has joined the tree, because the raw value is looked up there by
// ID. The count also bounds the loop in updateDspParameters(), so slots must be filled from 0
// without gaps: with only slots 0 and 2 filled, the count is 2 and slot 2 is not reached.
void BaseProcessor::recordParameter (int index, const juce::String& name, float rawDefault)
{
    parameterValues[index] = valueTreeState.getRawParameterValue (name);
    // Recorded as if already sent, so a parameter resting at its default reaches the DSP only
    // after a move or a full resend.
    lastSentValues[index] = rawDefault;
    parameterIDs[index] = name;
    ++numParameters;
}

void BaseProcessor::addFloatParameter (int index, const juce::String& name, float defaultValue,
                                       const juce::AudioParameterFloatAttributes& attributes, int versionHint)
{
    if (!isParameterSlotFree (index))
        return;

    // Every float parameter is stored as 0..1, so the default must be given in that range too.
    addToTree (valueTreeState, std::make_unique<FiniteFloatParameter> (
                                   juce::ParameterID{name, versionHint}, name, juce::NormalisableRange<float> (0.0f, 1.0f),
                                   defaultValue, attributes));

    recordParameter (index, name, defaultValue);
}

// The minimum and maximum go only to the text converters. The tree and the DSP keep working with
// 0..1.
void BaseProcessor::createFloatParameter (int index, const juce::String& name, float defaultValue,
                                          float minimum, float maximum, const juce::String& label,
                                          int versionHint, bool meta)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (FloatValueToText{minimum, maximum, label})
                                .withValueFromStringFunction (FloatTextToValue{minimum, maximum})
                                .withMeta (meta);

    addFloatParameter (index, name, defaultValue, attributes, versionHint);
}

void BaseProcessor::createCustomFloatParameter (int index, const juce::String& name, float defaultValue,
                                                ValueToText valueToText, TextToValue textToValue,
                                                int versionHint, bool meta)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (std::move (valueToText))
                                .withValueFromStringFunction (std::move (textToValue))
                                .withMeta (meta);

    addFloatParameter (index, name, defaultValue, attributes, versionHint);
}

void BaseProcessor::createChoiceParameter (int index, const juce::String& name,
                                           const juce::StringArray& choices, int defaultIndex)
{
    if (!isParameterSlotFree (index))
        return;

    addToTree (valueTreeState, std::make_unique<FiniteChoiceParameter> (
                                   juce::ParameterID{name, 1}, name, choices, defaultIndex));

    // The raw value of a choice is its index, so the DSP receives 2.0 for the third entry.
    recordParameter (index, name, (float) defaultIndex);
}

// Output parameters have their own tables and count. An index may therefore match an input
// parameter's, and these values are not sent to the DSP.
void BaseProcessor::createOutputParameter (int index, const juce::String& name)
{
    const auto slotFree = juce::isPositiveAndBelow (index, maxParameters) && outputParameterIDs[index].isEmpty();
    jassert (slotFree);

    if (!slotFree)
        return;

    outputParameters[index] = addToTree (valueTreeState, std::make_unique<FiniteFloatParameter> (
                                                             juce::ParameterID{name, 1}, name, juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                             juce::AudioParameterFloatAttributes().withCategory (juce::AudioProcessorParameter::compressorLimiterGainReductionMeter)));

    outputParameterIDs[index] = name;
    ++numOutputParameters;
}

//==============================================================================
void BaseProcessor::addPreset (int index, const juce::String& name, const float* values, int numValues)
{
    jassert (juce::isPositiveAndBelow (index, maxPresets) && values != nullptr);

    if (!juce::isPositiveAndBelow (index, maxPresets) || values == nullptr)
        return;

    // Grows with each accepted call, so fill each index once and from 0 upwards, or the count no
    // longer matches the filled records.
    ++numPresets;

    auto& preset = presets[index];
    preset.index = index;
    preset.name = name;
    // Extra values are cut off and a negative count becomes 0. The caller's array must hold at
    // least the resulting number of values.
    preset.numValues = juce::jlimit (0, Preset::maxValues, numValues);
    std::copy (values, values + preset.numValues, preset.values);
}

int BaseProcessor::getNumPrograms()
{
    return numPresets;
}

int BaseProcessor::getCurrentProgram()
{
    return currentPreset.load();
}

void BaseProcessor::setCurrentProgram (int index)
{
    // Reads and clears the flag in one step, so at most one call is swallowed each time it is set.
    // Without this, a program selected by the host while loading could overwrite restored values.
    if (ignoreNextProgramChange.exchange (false))
        return;

    const auto count = juce::jmin (numPresets, (int) maxPresets);

    if (count <= 0)
        return;

    // An index outside the list picks the nearest program: with 5 programs, 9 becomes 4 and -1
    // becomes 0.
    const auto p = juce::jlimit (0, count - 1, index);
    currentPreset.store (p);

    const auto& preset = presets[p];

    for (int k = 0; k < juce::jmin (preset.numValues, (int) maxParameters); ++k)
    {
        if (auto* parameter = valueTreeState.getParameter (parameterIDs[k]))
        {
            // Preset values are normalised, for choices too. Listeners are told separately because
            // setValue() alone does not notify them.
            parameter->setValue (preset.values[k]);
            parameter->sendValueChangedMessageToListeners (preset.values[k]);
        }
    }
}

const juce::String BaseProcessor::getProgramName (int index)
{
    const auto count = juce::jmin (numPresets, (int) maxPresets);

    if (count <= 0)
        return {};

    // Clamped as in setCurrentProgram(), so both resolve an index to the same program.
    return presets[juce::jlimit (0, count - 1, index)].name;
}

//==============================================================================
void BaseProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Works on a copy that holds the current parameter values, so later changes do not affect the
    // XML being written.
    const auto state = valueTreeState.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BaseProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto newState = parseStateChunk (data, sizeInBytes, valueTreeState.state.getType());

    // A chunk that cannot be used leaves the present state untouched.
    if (!newState.isValid())
        return;

    static const juce::Identifier idProperty ("id"), valueProperty ("value"), parameterType ("PARAM");

    // The parameter tree reads the value of every child whose id names a
    // parameter as a number; one that is no usable number counts as missing, so
    // the parameter takes its default.
    for (auto child : newState)
    {
        if (valueTreeState.getParameter (child[idProperty].toString()) != nullptr
            && child.hasProperty (valueProperty)
            && !isUsableParameterValue (child[valueProperty].toString()))
            child.removeProperty (valueProperty, nullptr);
    }

    // The tree would give every parameter that the chunk does not name an id-only
    // child, and with it the parameter's default. Such a parameter keeps its
    // current value instead: its child is added here, after the chunk's own, in
    // code-point order of the IDs, and carries the value.
    juce::Array<juce::RangedAudioParameter*> unnamed;

    // A child that lost its value above still counts as named, so its parameter goes to the
    // default instead of keeping its current value.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (!newState.getChildWithProperty (idProperty, ranged->paramID).isValid())
                unnamed.add (ranged);

    // The fixed order makes the added children independent of the order in which parameters were
    // created.
    std::sort (unnamed.begin(), unnamed.end(),
               [] (auto* a, auto* b)
               { return a->paramID.compare (b->paramID) < 0; });

    for (auto* parameter : unnamed)
    {
        juce::ValueTree child (parameterType);
        child.setProperty (idProperty, parameter->paramID, nullptr);
        // The tree stores real values, not normalised ones: a three-way choice at 0.5 is written
        // as 1.
        child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        newState.appendChild (child, nullptr);
    }

    // The parameters take their values here, so removals and additions must be finished first.
    valueTreeState.replaceState (newState);

    // A child the chunk held without a value gave its parameter the default; the
    // default goes into the child too, so the next saved chunk carries it.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        // Looked up in the live tree after the replacement, when the parameter already holds the
        // default to be written.
        auto child = valueTreeState.state.getChildWithProperty (idProperty, ranged->paramID);

        if (child.isValid() && !child.hasProperty (valueProperty))
            child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }
}

} // namespace ORV
