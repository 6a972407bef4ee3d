#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ORV
{

/** A push button drawn from a film strip: one frame while up, another while
    held down. Message thread only. */
class ImageButton : public juce::Button
{
public:
    ImageButton (const juce::Image& image, juce::Rectangle<int> bounds);
    ~ImageButton() override;

    /** Gives the button its strip of `numFramesToUse` frames and repaints. */
    void setImage (const juce::Image& image, int numFramesToUse);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The frame drawn while up and while down. */
    int frameForState[2]{0, 1};
    juce::Image filmStrip;
    int numFrames = 1;
    int frameWidth = 0;
    int frameHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};

} // namespace ORV
