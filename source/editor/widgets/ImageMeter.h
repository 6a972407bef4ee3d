#pragma once

#include "editor/widgets/Meter.h"

namespace ORV
{

/** A meter drawn from a film strip of the product's asset set: frame 0 at
    value 0 and the last frame at 1 (the other way round when reversed). */
class ImageMeter : public Meter
{
public:
    ImageMeter (const juce::String& imageName, int numFramesToUse, juce::Rectangle<int> bounds);
    ~ImageMeter() override;

    void paint (juce::Graphics& g) override;

    /** The frame paint() draws for the current value. */
    int getFrameIndex() const noexcept;

    bool reversed = false;
    juce::Image filmStrip;
    int numFrames = 1;
    int frameWidth = 0;
    int frameHeight = 0;

protected:
    /** Repaints only when the value falls on another frame: a needle that
        settles changes its value on every tick but not its picture. */
    void valueChanged() override;

private:
    int paintedFrame = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageMeter)
};

} // namespace ORV
