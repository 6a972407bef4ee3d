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
    setBounds (bounds);
    setValue (0.0);
}

ImageMeter::~ImageMeter() = default;

int ImageMeter::getFrameIndex() const noexcept
{
    return FilmStrip::frameForMeterValue (value, numFrames, reversed);
}

void ImageMeter::paint (juce::Graphics& g)
{
    FilmStrip::drawFrame (g, filmStrip, 0, frameWidth, frameHeight, getFrameIndex(), getLocalBounds());
}

} // namespace ORV
