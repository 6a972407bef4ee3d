/*
 * Shows one of two stacked frames according to the toggle state, and adds a callback for double
 * clicks.
 */
#include "editor/widgets/Toggle.h"

#include "editor/Assets.h"
#include "editor/widgets/FilmStrip.h"

namespace ORV
{

Toggle::Toggle (const juce::String& imageName, juce::Rectangle<int> bounds)
    : juce::ToggleButton (juce::String())
{
    filmStrip = productImage (imageName);
    frameWidth = filmStrip.getWidth();
    frameHeight = filmStrip.getHeight() / 2;
    setBounds (bounds);
}

Toggle::~Toggle() = default;

void Toggle::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The callback runs before the base class handles the event as a press.
    if (onDoubleClick)
        onDoubleClick();

    juce::Button::mouseDown (event);
}

int Toggle::getFrameIndex() const noexcept
{
    // On and not inverted gives 0; on and inverted gives 1, as does off and not inverted.
    return getToggleState() != inverted ? 0 : 1;
}

void Toggle::paint (juce::Graphics& g)
{
    FilmStrip::drawFrame (g, filmStrip, column, frameWidth, frameHeight, getFrameIndex(), getLocalBounds());
}

} // namespace ORV
