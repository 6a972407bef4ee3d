/*
 * Lays out one faceplate from tables and binds it to the processor's parameters. The artwork is
 * decoded before the base frame is constructed, so that frame and widgets find their images in the
 * cache. The constructor then registers toggles and knobs, ties the faceplate image to the power
 * parameter, starts the meter timer and applies the saved settings last. Holding the right button
 * on a linked knob sets a flag in the processor's parameter link, which the destructor clears
 * again.
 */
#include "editor/KalvaneEditor.h"

#include "BinaryData.h"
#include "KalvaneProcessor.h"
#include "ParameterLink.h"
#include "ParameterNames.h"
#include "editor/Assets.h"
#include "editor/JuceCompat.h"
#include "editor/widgets/ImageMeter.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/Toggle.h"

namespace ORV
{

namespace
{
struct ToggleSpec
{
    const char* imageName;
    juce::Rectangle<int> bounds;
    int parameterIndex;
};

struct KnobSpec
{
    const char* imageName;
    int numFrames;
    juce::Rectangle<int> centreAndSize;
    int parameterIndex;
    // Gives the knob the right-button handlers that switch the processor's parameter link on and
    // off.
    bool linksGainAndMakeup;
};

// Editor pixels; the artwork is twice this size. Registration order matters:
// the settings and the preset export walk the registries in it.
const ToggleSpec powerLamp{"PowerLED_png", {1127, 47, 67, 54}, powerIndex};
const ToggleSpec powerSwitch{"SwitchPower_png", {103, 114, 60, 52}, powerIndex};

const ToggleSpec switches[] = {
    {"SwitchCompressLimit_png", {65, 203, 60, 52}, modeIndex},
    {"SwitchExtSC_png", {137, 203, 60, 52}, externalSidechainIndex},
};

const KnobSpec knobSpecs[] = {
    {"KnobCellsel_png", 3, {250, 215, 64, 64}, cellSelectIndex, false},
    {"KnobVULevel_png", 3, {1168, 212, 64, 64}, vuLevelIndex, false},
    {"KnobEmphasis_png", 128, {254, 68, 80, 79}, emphasisIndex, false},
    {"KnobWetDry_png", 128, {1024, 200, 80, 79}, mixIndex, false},
    {"KnobMakeUp_png", 128, {1024, 68, 80, 79}, makeupIndex, true},
    {"KnobGain_png", 128, {410, 147, 113, 112}, gainIndex, true},
    {"KnobPeakReduction_png", 128, {871, 147, 113, 112}, peakReductionIndex, false},
};

const char* const vuMeterImage = "VUMeter_png";
const juce::Rectangle<int> vuMeterBounds{559, 101, 161, 75};
const juce::Rectangle<int> aboutHotSpotBounds{590, 180, 95, 94};
const juce::Point<int> versionLabelPosition{740, 75};

/** Decodes every image the faceplate shows before the frame and the widgets
    ask for them one by one; passes the processor through. */
KalvaneProcessor& withArtworkDecoded (KalvaneProcessor& processor)
{
    juce::Array<AssetBytes> assets{
        {BinaryData::Background_png, BinaryData::Background_pngSize},
        {BinaryData::BackgroundOff_png, BinaryData::BackgroundOff_pngSize},
        {BinaryData::About_png, BinaryData::About_pngSize},
        productAsset (powerLamp.imageName),
        productAsset (powerSwitch.imageName),
        productAsset (vuMeterImage),
        sharedAsset (BaseEditor::bannerImage),
        sharedAsset (BaseEditor::settingsImage),
    };

    for (const auto& spec : switches)
        assets.add (productAsset (spec.imageName));

    for (const auto& spec : knobSpecs)
        assets.add (productAsset (spec.imageName));

    // Runs while the base class's argument is evaluated, before BaseEditor fetches the faceplate.
    // Called from the constructor body, it would come after the frame had decoded its own images
    // one at a time.
    decodeIntoImageCache (assets);
    return processor;
}
} // namespace

KalvaneEditor::KalvaneEditor (KalvaneProcessor& processorToUse)
    : BaseEditor (withArtworkDecoded (processorToUse)),
      kalvaneProcessor (processorToUse)
{
    // Lamp and switch are bound to the same parameter, so the lamp follows the switch without code
    // of its own.
    auto* lamp = new Toggle (powerLamp.imageName, powerLamp.bounds);
    lamp->inverted = true;
    addToggle (lamp, powerLamp.parameterIndex);
    addToggle (new Toggle (powerSwitch.imageName, powerSwitch.bounds), powerSwitch.parameterIndex);

    // Both faceplates must be loaded before the attachment below, whose initial update calls
    // powerChanged() at once and picks one of them.
    backgroundOn = imageFromAsset (BinaryData::Background_png, BinaryData::Background_pngSize);
    backgroundOff = imageFromAsset (BinaryData::BackgroundOff_png, BinaryData::BackgroundOff_pngSize);

    if (auto* power = processor.valueTreeState.getParameter (processor.parameterIDs[powerIndex]))
    {
        auto* attachment = new juce::ParameterAttachment (
            *power, [this] (float value)
            { powerChanged (value); },
            nullptr);
        attachment->sendInitialUpdate();
        attachments.add (attachment);
    }

    for (const auto& spec : switches)
        addToggle (new Toggle (spec.imageName, spec.bounds), spec.parameterIndex);

    for (const auto& spec : knobSpecs)
    {
        auto* knob = new Knob (spec.imageName, spec.numFrames, spec.centreAndSize);

        if (spec.linksGainAndMakeup)
        {
            knob->onRightMouseDown = [this]
            { enableParameterLink(); };
            knob->onRightMouseUp = [this]
            { disableParameterLink(); };
        }

        addKnob (knob, spec.parameterIndex);
    }

    auto* vuMeter = new ImageMeter (vuMeterImage, 128, vuMeterBounds);
    addAndMakeVisible (vuMeter);
    // The map holds raw pointers that ~BaseEditor() deletes. The key is also the index that
    // feedMeters() passes to getMeterValue().
    meters.set (vuMeterKey, vuMeter);
    feedMeters();

    if (!isTimerRunning())
        startTimer (meterIntervalMs);

    aboutHotSpot.setBounds (aboutHotSpotBounds);
    // Must follow the base constructor's layout, because About::resized() places the label itself.
    about.versionLabel.setTopLeftPosition (versionLabelPosition);
    // The controls added above lie over the hot spot; this puts it back on top without taking the
    // keyboard focus.
    aboutHotSpot.toFront (false);

    // Comes after the knobs are registered, since the stored mode and sensitivity are applied only
    // to knobs already in the registry.
    menu.loadSettings();
}

KalvaneEditor::~KalvaneEditor()
{
    // A right-button drag whose release never came must not leave the two
    // parameters coupled after the window is gone.
    disableParameterLink();

    backgroundOff = {};
    backgroundOn = {};
}

void KalvaneEditor::powerChanged (float value)
{
    const auto& wanted = compat::approximatelyEqual (value, 1.0f) ? backgroundOn : backgroundOff;

    // Images compare by their shared pixel data, not pixel by pixel, so this is a cheap test that
    // skips the repaint when the wanted faceplate is already up.
    if (background.getImage() != wanted)
    {
        background.setImage (wanted);
        background.repaint();
    }
}

void KalvaneEditor::enableParameterLink()
{
    if (kalvaneProcessor.parameterLink != nullptr)
        kalvaneProcessor.parameterLink->enabled.store (true);
}

void KalvaneEditor::disableParameterLink()
{
    if (kalvaneProcessor.parameterLink != nullptr)
        kalvaneProcessor.parameterLink->enabled.store (false);
}

} // namespace ORV
