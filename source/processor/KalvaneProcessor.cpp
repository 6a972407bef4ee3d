/*
 * Configures the shared processor shell as one plug-in: stereo main buses, an optional side chain,
 * ten host-controllable parameters, one output meter and the factory programs. Construction goes
 * in a fixed order: model, parameters, tree state, then programs. While audio runs, each
 * processBlock() first stores the transport state in the model, then hands the buffer to
 * BaseProcessor. The model and the parameter link are raw pointers created here and deleted in the
 * destructor.
 */
#include "KalvaneProcessor.h"

#include "KalvaneDsp.h"
#include "ParameterNames.h"
#include "ParameterText.h"
#include "editor/KalvaneEditor.h"

namespace ORV
{

namespace
{
const juce::StringArray& onOffChoices()
{
    static const juce::StringArray choices{"Off", "On"};
    return choices;
}

int defaultChoice (ParameterIndex index)
{
    // Choice defaults sit in the same float table as the rest, as plain indices rather than 0..1
    // values; the cast drops any fraction.
    return (int) parameterDefaults[index].value;
}

KalvaneDsp* kalvaneDsp (BaseDsp* dsp)
{
    // Gives null when dsp is null or holds another kind of model, so callers test the result
    // before using it.
    return dynamic_cast<KalvaneDsp*> (dsp);
}
} // namespace

KalvaneProcessor::KalvaneProcessor()
    : BaseProcessor (BusesProperties()
                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                         .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
{
    dsp = new KalvaneDsp (this);

    // A virtual call inside a constructor reaches this class's version, not one from a class
    // derived further.
    createParameters();

    // The tree accepts new parameters only while it has no state, so the state
    // is given after every parameter exists.
    valueTreeState.state = juce::ValueTree (juce::Identifier ("OK"));

    createPresets();
}

KalvaneProcessor::~KalvaneProcessor()
{
    // This body runs before the BaseProcessor members are destroyed, so valueTreeState still
    // exists for the listener removal below.
    delete dsp;
    dsp = nullptr;

    if (parameterLink != nullptr)
    {
        // The link has to leave the tree under both IDs before it is deleted, or a later parameter
        // change would call a dead listener.
        valueTreeState.removeParameterListener (ParameterID::gain, parameterLink);
        valueTreeState.removeParameterListener (ParameterID::makeup, parameterLink);
        delete parameterLink;
        parameterLink = nullptr;
    }
}

juce::AudioProcessorEditor* KalvaneProcessor::createEditor()
{
    return new KalvaneEditor (*this);
}

//==============================================================================
void KalvaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The bus layouts allow main input and output of different widths, so the
    // model is told which channels are main ones and where the side chain starts.
    if (auto* model = kalvaneDsp (dsp))
        model->setMainChannelCounts (getMainBusNumInputChannels(), getMainBusNumOutputChannels());

    // Comes after the channel counts are set, so the model already knows its main channels when
    // the base class prepares.
    BaseProcessor::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

void KalvaneProcessor::reportPlayState()
{
    // Stays false when the host supplies no play head or no position, so an unknown transport
    // counts as stopped.
    auto playing = false;

    if (auto* currentPlayHead = getPlayHead())
        if (const auto position = currentPlayHead->getPosition())
            playing = position->getIsPlaying();

    if (auto* model = kalvaneDsp (dsp))
        model->hostIsPlaying.store (playing, std::memory_order_relaxed);
}

void KalvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // JUCE only guarantees the play head during the process callback, so the transport is read
    // here, before the base class runs the block.
    reportPlayState();
    BaseProcessor::processBlock (buffer, midi);
}

void KalvaneProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    reportPlayState();
    BaseProcessor::processBlock (buffer, midi);
}

bool KalvaneProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto input = mainInputOf (layout);
    const auto output = mainOutputOf (layout);

    // Both main buses must be enabled and mono or stereo, but need not match: mono in with stereo
    // out passes.
    if (input.isDisabled() || output.isDisabled() || input.size() > 2 || output.size() > 2)
        return false;

    // A disabled side chain has size 0 and passes, as does a layout without that bus; three or
    // more channels are refused.
    return layout.inputBuses.size() < 2 || layout.inputBuses.getReference (1).size() <= 2;
}

//==============================================================================
void KalvaneProcessor::createParameters()
{
    createOutputParameter (0, ParameterID::gainReduction);

    createChoiceParameter (powerIndex, ParameterID::power, onOffChoices(), defaultChoice (powerIndex));
    createFloatParameter (peakReductionIndex, ParameterID::peakReduction, parameterDefaults[peakReductionIndex].value, 0.0f, 100.0f, {}, 1, false);
    // The final true marks Gain as a meta parameter, as for Makeup below, because through the link
    // moving one can change the other.
    createFloatParameter (gainIndex, ParameterID::gain, parameterDefaults[gainIndex].value, 0.0f, 100.0f, {}, 1, true);
    createChoiceParameter (modeIndex, ParameterID::mode, {"Compress", "Limit"}, defaultChoice (modeIndex));
    createChoiceParameter (vuLevelIndex, ParameterID::vuLevel, {"Input", "GainRed", "Output"}, defaultChoice (vuLevelIndex));
    createChoiceParameter (externalSidechainIndex, ParameterID::externalSidechain, onOffChoices(), defaultChoice (externalSidechainIndex));
    createFloatParameter (emphasisIndex, ParameterID::emphasis, parameterDefaults[emphasisIndex].value, 0.0f, 1.0f, {}, 1, false);
    createChoiceParameter (cellSelectIndex, ParameterID::cellSelect, {"Cell A", "Cell B", "Cell C"}, defaultChoice (cellSelectIndex));
    createCustomFloatParameter (makeupIndex, ParameterID::makeup, parameterDefaults[makeupIndex].value, makeupValueToText, makeupTextToValue, 1, true);
    createFloatParameter (mixIndex, ParameterID::mix, parameterDefaults[mixIndex].value, 0.0f, 100.0f, {}, 1, false);

    // Built only after Gain and Makeup exist, since it is given the tree and both of their IDs.
    parameterLink = new ParameterLink (valueTreeState, parameterIDs[gainIndex], parameterIDs[makeupIndex],
                                       ParameterLink::oppositeDirection);
    // Both indices map to the same object, so the link is found from either parameter, yet must be
    // deleted only once.
    parameterLinks[gainIndex] = parameterLink;
    parameterLinks[makeupIndex] = parameterLink;
    parameterLink->enabled.store (false);
}

//==============================================================================
void KalvaneProcessor::createPresets()
{
    struct Program
    {
        const char* name;
        // Normalised 0..1 values, not display units. With three choices, 0, 0.5 and 1 select the
        // first, second and third, so Cell Select 0.5 means "Cell B" and VULevel 0.5 means
        // "GainRed". An initialiser shorter than the array would silently fill the rest with 0.
        float values[numProductParameters];
    };

    // After "Default", which holds every parameter at its default:
    // Power, Peak Rec, Gain, Mode, VULevel, Ext Sidechain, Emphasis, Cell Select, Makeup, Mix
    static const Program programs[] = {
        {"Bass Drum", {1, 0.557951f, 0.45091f, 0, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Snare Drum", {1, 0.516643f, 0.506638f, 0, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Toms", {1, 0.615504f, 0.513076f, 0, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Voice", {1, 0.603269f, 0.507321f, 0, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Voice Backings", {1, 0.808919f, 0.605934f, 1, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Bass Shaper", {1, 0.516188f, 0.404203f, 1, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Noisy Snare", {1, 0.757334f, 0.659244f, 0, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Slight Compression", {1, 0.297034f, 0.412943f, 0, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Tone Stabilizer", {1, 0.506505f, 0.453981f, 1, 0.5f, 0, 0.8f, 0, 0.5f, 1}},
        {"Hefty 808", {1, 0.098633f, 0.579687f, 1, 0.5f, 0, 0.331623f, 0, 0.333967f, 0.398224f}},
        {"Bass Cruiser", {1, 0.699379f, 0.517312f, 0, 0.5f, 0, 1, 0.5f, 0.57184f, 0.803587f}},
        {"Beat Glue", {1, 0.198952f, 0.206552f, 1, 0.5f, 0, 0.353018f, 0.5f, 0.60506f, 0.598881f}},
        {"Drum Push", {1, 0.37619f, 0.402131f, 0, 0.5f, 0, 0.148864f, 0.5f, 0.481534f, 1}},
        {"Sustained Key", {1, 0.854776f, 0.601669f, 0, 0.5f, 0, 1, 0.5f, 0.514336f, 1}},
        {"Vintage Warmth", {1, 0.808825f, 0.652273f, 0, 0.5f, 0, 0.784659f, 0, 0.333334f, 0.519815f}},
        {"Sibilant Vox", {1, 0.493519f, 0.326207f, 0, 0.5f, 0, 0.50087f, 1, 0.5f, 1}},
        {"Acoustic Guitar", {1, 0.493519f, 0.326207f, 0, 0.5f, 0, 0.916655f, 1, 0.5f, 1}},
        {"Drum Group", {1, 0.62017f, 0.326207f, 0, 0.5f, 0, 1, 1, 0.5f, 1}},
        {"Strings", {1, 0.508594f, 0.26527f, 0, 0.5f, 0, 1, 1, 0.5f, 1}},
        {"Pump", {1, 1, 1, 0, 0.5f, 0, 1, 0, 0.333807f, 0.156001f}},
    };

    float defaults[numProductParameters];

    // Converts the table's plain values to the 0..1 form the other programs use, so "Default"
    // follows any change to the table.
    for (int i = 0; i < numProductParameters; ++i)
        defaults[i] = parameterDefaults[i].normalised();

    addPreset (0, "Default", defaults, numProductParameters);
    int index = 1;

    for (const auto& program : programs)
    {
        // Index 0 is taken by "Default", so the twenty programs fill 1 to 20, within the 32 slots
        // of maxPresets.
        addPreset (index, program.name, program.values, numProductParameters);
        ++index;
    }
}

} // namespace ORV

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The JUCE plug-in wrapper calls this factory and owns the returned processor.
    return new ORV::KalvaneProcessor();
}
