#include "editor/widgets/ImageMeter.h"

#include "editor/Assets.h"
#include "editor/widgets/FilmStrip.h"

namespace ORV
{

ImageMeter::ImageMeter (const juce::String& imageName, int numFramesToUse, juce::Rectangle<int> bounds)
    : Meter (bounds),
      numFrames (juce::jmax (1, numFramesToUse))
{
    filmStrip = productImage (imageName);
    frameWidth = filmStrip.getWidth();
    frameHeight = filmStrip.getHeight() / numFrames;

    // A strip without transparency covers the meter, so what lies behind it
    // need not be drawn again on every move of the needle.
    setOpaque (filmStrip.isValid() && !filmStrip.hasAlphaChannel());
    setBounds (bounds);
    setValue (0.0);
}

ImageMeter::~ImageMeter() = default;

int ImageMeter::getFrameIndex() const noexcept
{
    return FilmStrip::frameForMeterValue (value, numFrames, reversed);
}

void ImageMeter::valueChanged()
{
    if (getFrameIndex() != paintedFrame)
        repaint();
}

void ImageMeter::paint (juce::Graphics& g)
{
    paintedFrame = getFrameIndex();
    FilmStrip::drawFrame (g, filmStrip, 0, frameWidth, frameHeight, paintedFrame, getLocalBounds());
}

} // namespace ORV
