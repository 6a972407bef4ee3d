#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ORV
{

/**
    The About panel: the About image with a version label, the size of the
    faceplate. The editor keeps it behind the faceplate; a click anywhere on it
    but the label sends it back there. Message thread only.
*/
class About : public juce::Component
{
public:
    About();
    ~About() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label versionLabel;
    juce::ImageComponent aboutBackground{"AboutBackground"};
    juce::String versionText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (About)
};

} // namespace ORV
