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
    bannerButton.onClick = []
    { SystemOpener::openUrl (juce::URL (BuildInfo::homePageUrl)); };

    addAndMakeVisible (settingsButton);
    settingsButton.setImage (sharedImage (settingsImage), 2);
    settingsButton.onClick = [this]
    { menu.show(); };

    aboutHotSpot.setBounds (115, 105, 75, 75);
    addAndMakeVisible (aboutHotSpot);
    aboutHotSpot.onClick = [this]
    { about.toFront (true); };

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
    if (!followingScale)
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
    feedMeters();

#if JUCE_WINDOWS
    // JUCE's Windows windows hold repaints back until the display reports a
    // vertical blank, which some setups never do (no DXGI output: remote
    // desktops, virtual machines); the editor would then stop moving after its
    // first paint. The meter's tick hands them on in any case.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
#endif
}

void BaseEditor::feedMeters()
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
namespace
{
/** Adds a widget to the editor and to its registry, names it after its
    parameter and binds the two when the parameter exists; the holder list
    keeps one entry (maybe empty) per widget. */
template <typename Widget, typename Attachment>
void registerControl (BaseEditor& editor, Widget* widget, int parameterIndex, juce::OwnedArray<Widget>& widgets,
                      juce::OwnedArray<std::unique_ptr<Attachment>>& holders)
{
    editor.addAndMakeVisible (widget);
    widgets.add (widget);

    const auto& id = editor.processor.parameterIDs[parameterIndex];
    widget->setComponentID (id);

    std::unique_ptr<Attachment> attachment;
    auto& state = editor.processor.valueTreeState;

    if (auto* parameter = state.getParameter (id))
        attachment = std::make_unique<Attachment> (*parameter, *widget, state.undoManager);

    holders.add (new std::unique_ptr<Attachment> (std::move (attachment)));
}
} // namespace

void BaseEditor::addKnob (Knob* knob, int parameterIndex)
{
    registerControl (*this, knob, parameterIndex, knobs, knobAttachments);
}

void BaseEditor::addToggle (Toggle* toggle, int parameterIndex)
{
    registerControl (*this, toggle, parameterIndex, toggles, toggleAttachments);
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
