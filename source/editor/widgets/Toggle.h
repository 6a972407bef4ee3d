#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ORV
{

/**
    A two-frame switch or lamp drawn from a film strip of the product's asset
    set: the top frame while the toggle is on (while it is off when inverted),
    the second frame otherwise. Message thread only.
*/
class Toggle : public juce::ToggleButton
{
public:
    Toggle (const juce::String& imageName, juce::Rectangle<int> bounds);
    ~Toggle() override;

    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** 0 for the top frame, 1 for the second: the frame paint() draws. */
    int getFrameIndex() const noexcept;

    bool inverted = false;
    std::function<void()> onDoubleClick;
    juce::Image filmStrip;
    int frameWidth = 0;
    int frameHeight = 0;
    int numColumns = 1;
    int column = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};

} // namespace ORV
