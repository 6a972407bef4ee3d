/*
 * Cuts a strip into equal frames and draws the one assigned to the button's up or down state.
 */
#include "editor/widgets/ImageButton.h"

#include "editor/widgets/FilmStrip.h"

namespace ORV
{

ImageButton::ImageButton (const juce::Image& image, juce::Rectangle<int> bounds)
    : juce::Button ("ImageButton")
{
    setBounds (bounds);
    setImage (image, 1);
}

ImageButton::~ImageButton() = default;

void ImageButton::setImage (const juce::Image& image, int numFramesToUse)
{
    // At least one frame keeps the division below defined. That division drops any remainder: 101
    // pixels in 2 frames gives 50 each.
    numFrames = juce::jmax (1, numFramesToUse);
    filmStrip = image;
    frameWidth = image.getWidth();
    frameHeight = image.getHeight() / numFrames;
    repaint();
}

void ImageButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    FilmStrip::drawFrame (g, filmStrip, 0, frameWidth, frameHeight, frameForState[shouldDrawButtonAsDown ? 1 : 0],
                          getLocalBounds());
}

} // namespace ORV
