#include "editor/BaseEditor.h"

#include "BaseDsp.h"
#include "BaseProcessor.h"
#include "BinaryData.h"
#include "editor/Assets.h"
#include "editor/BuildInfo.h"
#include "editor/SystemOpener.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/Meter.h"
#include "editor/widgets/Toggle.h"

namespace ORV
{

BaseEditor::BaseEditor (BaseProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      menu (this),
      presetManager (processorToUse)
{
    setOpaque (true);

    const auto faceplate = imageFromAsset (BinaryData::Background_png, BinaryData::Background_pngSize);
    editorWidth = faceplate.getWidth() / 2;
    editorHeight = faceplate.getHeight() / 2 + barHeight;
    setBounds (0, 0, editorWidth, editorHeight);

    addAndMakeVisible (background);
    background.addMouseListener (this, true);
    background.setImage (faceplate);

    addAndMakeVisible (bannerButton);
    bannerButton.setImage (sharedImage (bannerImage), 2);
    bannerButton.onClick = [] { SystemOpener::openUrl (juce::URL (BuildInfo::homePageUrl)); };

    addAndMakeVisible (settingsButton);
    settingsButton.setImage (sharedImage (settingsImage), 2);
    settingsButton.onClick = [this] { menu.show(); };

    aboutHotSpot.setBounds (115, 105, 75, 75);
    addAndMakeVisible (aboutHotSpot);
    aboutHotSpot.onClick = [this] { about.toFront (true); };

    addAndMakeVisible (about);
    about.toBack();
}

BaseEditor::~BaseEditor()
{
    stopTimer();

    for (juce::HashMap<int, Meter*>::Iterator i (meters); i.next();)
        delete i.getValue();

    meters.clear();

    for (juce::HashMap<int, Indicator*>::Iterator i (indicators); i.next();)
        delete i.getValue();

    indicators.clear();
}

//==============================================================================
void BaseEditor::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        menu.show();
}

void BaseEditor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillRect (0, 0, getWidth(), getHeight());
}

void BaseEditor::resized()
{
    const auto w = editorWidth;
    const auto h = editorHeight;
    const auto b = barHeight;

    // The window's size is the faceplate's; an outside resize is undone.
    if (! followingScale)
        setBounds (0, 0, w, h);

    background.setBounds (0, 0, w, h - b);
    bannerButton.setBounds (2, h - b + 2, 171, 27);
    presetManager.setBounds (w - 500, h - 28, 120, 20);
    settingsButton.setBounds (w - 46, h - 28, 23, 27);
    about.setBounds (0, 0, w, h - b);
}

int BaseEditor::getControlParameterIndex (juce::Component& component)
{
    const auto id = component.getComponentID();

    if (id.isEmpty())
        return -1;

    if (auto* parameter = processor.valueTreeState.getParameter (id))
        return parameter->getParameterIndex();

    return -1;
}

void BaseEditor::timerCallback()
{
    if (processor.dsp == nullptr)
        return;

    for (juce::HashMap<int, Meter*>::Iterator i (meters); i.next();)
        i.getValue()->setValue (processor.dsp->getMeterValue (i.getKey()));

    for (juce::HashMap<int, Indicator*>::Iterator i (indicators); i.next();)
    {
        const auto lit = processor.dsp->getMeterValue (i.getKey()) >= 1.0;
        auto* indicator = i.getValue();

        if (lit != indicator->lit)
        {
            indicator->lit = lit;
            indicator->repaint();
        }
    }
}

//==============================================================================
void BaseEditor::addKnob (Knob* knob, int parameterIndex)
{
    addAndMakeVisible (knob);
    knobs.add (knob);

    const auto& id = processor.parameterIDs[parameterIndex];
    knob->setComponentID (id);

    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    if (auto* parameter = processor.valueTreeState.getParameter (id))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *knob, processor.valueTreeState.undoManager);

    knobAttachments.add (new std::unique_ptr<juce::SliderParameterAttachment> (std::move (attachment)));
}

void BaseEditor::addToggle (Toggle* toggle, int parameterIndex)
{
    addAndMakeVisible (toggle);
    toggles.add (toggle);

    const auto& id = processor.parameterIDs[parameterIndex];
    toggle->setComponentID (id);

    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    if (auto* parameter = processor.valueTreeState.getParameter (id))
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *toggle, processor.valueTreeState.undoManager);

    toggleAttachments.add (new std::unique_ptr<juce::ButtonParameterAttachment> (std::move (attachment)));
}

void BaseEditor::fitHostWindowToScale()
{
    // The wrapper sends the host a size request (scaled by the desktop scale)
    // when the editor's bounds change, so the bounds step out and back.
    const juce::ScopedValueSetter<bool> following (followingScale, true);
    setBounds (0, 0, editorWidth, editorHeight + 1);
    setBounds (0, 0, editorWidth, editorHeight);
}

} // namespace ORV
