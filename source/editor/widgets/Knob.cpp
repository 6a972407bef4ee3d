/*
 * Draws a slider as one frame of a strip, with an optional caption on top, and wraps right-button
 * drags in a pair of callbacks. Mouse events pass through the bracket handling first and then
 * reach juce::Slider, whose value picks the frame at the next paint.
 */
#include "editor/widgets/Knob.h"

#include "editor/Assets.h"
#include "editor/widgets/FilmStrip.h"

namespace ORV
{

Knob::Knob (const juce::String& imageName, int numFramesToUse, juce::Rectangle<int> centreAndSize)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      drawBounds (boundsFromCentre (centreAndSize)),
      numFrames (juce::jmax (1, numFramesToUse))
{
    filmStrip = productImage (imageName);
    drawBounds = boundsFromCentre (centreAndSize);
    // numColumns still has its initial 1 here, so code that sets more columns later must set
    // frameWidth as well.
    frameWidth = filmStrip.getWidth() / numColumns;
    frameHeight = filmStrip.getHeight() / numFrames;
    setBounds (drawBounds);
}

// Members are destroyed before the juce::Slider base, so an owned look-and-feel is detached first.
Knob::~Knob()
{
    // The callbacks are not called from here: their owner is being destroyed
    // and ends a coupling it started itself.
    if (ownedLookAndFeel != nullptr && &getLookAndFeel() == ownedLookAndFeel.get())
        setLookAndFeel (nullptr);
}

juce::Rectangle<int> Knob::boundsFromCentre (juce::Rectangle<int> centreAndSize) noexcept
{
    const auto width = centreAndSize.getWidth();
    const auto height = centreAndSize.getHeight();
    // A centre of (100, 50) with size 41 x 40 gives the corner (80, 30).
    return {centreAndSize.getX() - width / 2, centreAndSize.getY() - height / 2, width, height};
}

void Knob::finishRightButtonBracket()
{
    if (!rightButtonHeld)
        return;

    // Cleared before the callback, so a nested call cannot end the same bracket twice.
    rightButtonHeld = false;

    if (onRightMouseUp)
        onRightMouseUp();
}

void Knob::mouseDown (const juce::MouseEvent& event)
{
    // A press while a right-button bracket is still open means its release was
    // lost (the mouse was grabbed away): close it before anything else.
    finishRightButtonBracket();

    if (event.mods.isRightButtonDown())
    {
        rightButtonHeld = true;

        if (onRightMouseDown)
            onRightMouseDown();
    }

    juce::Slider::mouseDown (event);
}

void Knob::mouseUp (const juce::MouseEvent& event)
{
    // The modifiers of a release still carry the released button.
    if (event.mods.isRightButtonDown() || rightButtonHeld)
    {
        // An open bracket also ends when the release does not carry the right-button flag.
        rightButtonHeld = false;

        if (onRightMouseUp)
            onRightMouseUp();
    }

    juce::Slider::mouseUp (event);
}

int Knob::getFrameIndex() const noexcept
{
    return FilmStrip::frameForValue (getValue(), getMinimum(), getMaximum(), numFrames);
}

void Knob::paint (juce::Graphics& g)
{
    FilmStrip::drawFrame (g, filmStrip, column, frameWidth, frameHeight, getFrameIndex(),
                          {0, 0, drawBounds.getWidth(), drawBounds.getHeight()});

    if (caption.isNotEmpty() && captionFont != nullptr)
    {
        // The font is borrowed, so its owner must keep it alive while the knob can paint.
        g.setFont (*captionFont);
        g.setColour (captionColour);
        g.drawText (caption,
                    juce::Rectangle<int> (captionOffset.x, captionOffset.y, drawBounds.getWidth(), drawBounds.getHeight()).toFloat(),
                    juce::Justification::centred, false);
    }
}

// Thresholds must ascend, since the first one not below the value wins. With thresholds 0.25 and
// 0.75 and detents 0.0 and 0.5, 0.3 snaps to 0.5 and 0.9 passes both and gives 1.0.
double Knob::snapValue (double attemptedValue, DragMode)
{
    if (stepped == 0)
        return attemptedValue;

    for (int i = 0; i < detentThresholds.size(); ++i)
        if (detentThresholds.getUnchecked (i) >= attemptedValue)
            return juce::isPositiveAndBelow (i, detentValues.size()) ? detentValues.getUnchecked (i) : 0.0;

    return 1.0;
}

} // namespace ORV
