#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ORV
{

class BaseProcessor;

/** A program selector: a combo box of the processor's programs that selects
    the chosen one. The editor builds and lays it out but does not show it. */
class PresetManager : public juce::Component
{
public:
    explicit PresetManager (BaseProcessor& processorToUse);
    ~PresetManager() override;

    void resized() override;

    /** Selects the program of the combo box's chosen position. */
    void presetChosen();

    BaseProcessor& processor;
    juce::ComboBox comboBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace ORV
