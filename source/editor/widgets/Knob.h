#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ORV
{

/**
    A rotary control drawn from a film strip of the product's asset set: the
    frame of the slider's value, scaled into the knob's bounds.

    It reports a right-button press and release through two callbacks, before
    the slider itself sees them, so that a right-button drag can be bracketed.
    Message thread only.
*/
class Knob : public juce::Slider
{
public:
    /** Builds a knob from the strip `imageName` of `numFramesToUse` frames,
        centred on the rectangle's x and y with its width and height. */
    Knob (const juce::String& imageName, int numFramesToUse, juce::Rectangle<int> centreAndSize);
    ~Knob() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** The frame that paint() draws for the current value. */
    int getFrameIndex() const noexcept;

    /** The bounds a knob of this centre and size has: half the size (truncated)
        to the left of and above the centre. */
    static juce::Rectangle<int> boundsFromCentre (juce::Rectangle<int> centreAndSize) noexcept;

    std::function<void()> onRightMouseDown;
    std::function<void()> onRightMouseUp;
    juce::Rectangle<int> drawBounds;
    int stepped = 0;
    juce::Array<double> detentValues;
    juce::Array<double> detentThresholds;
    juce::Image filmStrip;
    int numFrames = 1;
    int frameWidth = 0;
    int frameHeight = 0;
    int numColumns = 1;
    int column = 0;
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
    juce::String caption;
    juce::Font* captionFont = nullptr;
    juce::Colour captionColour;
    juce::Point<int> captionOffset;

private:
    /** Ends a right-button bracket whose release never arrived. */
    void finishRightButtonBracket();

    bool rightButtonHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace ORV
