#include "editor/PresetManager.h"

#include "BaseProcessor.h"

namespace ORV
{

PresetManager::PresetManager (BaseProcessor& processorToUse)
    : processor (processorToUse)
{
    comboBox.setTextWhenNothingSelected ("No preset Selected");

    // The combo box leaves out an item with empty text or ID 0, which is how
    // an unused program record (index -1) stays out of the list.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (juce::isPositiveAndBelow (i, BaseProcessor::maxPresets))
            comboBox.addItem (processor.presets[i].name, processor.presets[i].index + 1);

    comboBox.onChange = [this]
    { presetChosen(); };
    addAndMakeVisible (comboBox);
}

PresetManager::~PresetManager() = default;

void PresetManager::presetChosen()
{
    processor.setCurrentProgram (comboBox.getSelectedItemIndex());
}

void PresetManager::resized()
{
    comboBox.setBounds (0, 0, getWidth(), getHeight());
}

} // namespace ORV
