#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ORV
{

/** An invisible click area: a button that draws nothing and reports clicks
    through juce::Button::onClick. */
class TransparentButton : public juce::Button
{
public:
    TransparentButton();
    ~TransparentButton() override;

    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentButton)
};

} // namespace ORV
