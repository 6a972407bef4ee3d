#pragma once

#include "editor/About.h"
#include "editor/Menu.h"
#include "editor/PresetManager.h"
#include "editor/widgets/ImageButton.h"
#include "editor/widgets/TransparentButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ORV
{

class BaseProcessor;
class Knob;
class Meter;
class Toggle;

/** An on/off lamp fed by the meter timer: lit while its meter value is at
    least 1. */
class Indicator : public juce::Component
{
public:
    bool lit = false;
};

/**
    The maker's editor frame: a fixed-size window the size of the faceplate
    image drawn at half its pixel size, plus a bottom bar with the banner and
    settings buttons; the About panel behind the faceplate; registries that
    bind knobs and toggles to parameters by ID; the timer that feeds meters
    from the signal model. A product editor derives from it, registers its
    controls and starts the timer. Message thread only.
*/
class BaseEditor : public juce::AudioProcessorEditor,
                   public juce::Timer
{
public:
    explicit BaseEditor (BaseProcessor& processorToUse);
    ~BaseEditor() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& component) override;
    void timerCallback() override;

    /** Sets every registered meter and indicator from the signal model; the
        timer does it on each tick, and an editor once its meters exist, so
        that its first frame already shows them where they stand. */
    void feedMeters();

    /** Registers a new knob, which the frame owns from then on, and binds it to
        the parameter of `parameterIndex` (0..63). */
    void addKnob (Knob* knob, int parameterIndex);

    /** Registers a new toggle the same way. */
    void addToggle (Toggle* toggle, int parameterIndex);

    /** Asks the host to fit its window to the editor at the current desktop
        scale, which JUCE's wrapper does only when the editor's size changes. */
    void fitHostWindowToScale();

    /** The bar buttons' strips in the maker's asset set. */
    static constexpr const char* bannerImage = "banner_png";
    static constexpr const char* settingsImage = "settings_png";

    BaseProcessor& processor;
    int barHeight = 29;
    Menu menu;
    int editorWidth = 0;
    int editorHeight = 0;
    juce::ImageComponent background;
    ImageButton settingsButton{juce::Image(), {}};
    TransparentButton aboutHotSpot;
    ImageButton bannerButton{juce::Image(), {}};
    PresetManager presetManager;
    About about;
    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<std::unique_ptr<juce::SliderParameterAttachment>> knobAttachments;
    juce::OwnedArray<Toggle> toggles;
    juce::OwnedArray<std::unique_ptr<juce::ButtonParameterAttachment>> toggleAttachments;
    juce::HashMap<int, Meter*> meters;
    juce::HashMap<int, Indicator*> indicators;
    juce::OwnedArray<juce::ParameterAttachment> attachments;

private:
    bool followingScale = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseEditor)
};

} // namespace ORV
