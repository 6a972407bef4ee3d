/*
 * Checks the processor's table of programs: how a requested index is brought into range, how the
 * records are filled and that adding records respects the table's bounds. The product has 21
 * programs, 0 to 20, and the tests compare them with the parameters' texts, defaults and choice
 * lists.
 */
#include "KalvaneProcessor.h"
#include "ParameterNames.h"

#include <gtest/gtest.h>

using namespace ORV;

namespace
{
struct ProductWithExtraPrograms : KalvaneProcessor
{
    using BaseProcessor::addPreset;
};
} // namespace

TEST (Programs, OutOfRangeIndicesAreClamped)
{
    struct Case
    {
        int requested, applied;
        const char* mix;
    };

    const Case cases[] = {{25, 20, "15.60"}, {-1, 0, "100.0"}, {10, 10, "39.82"}, {1000000, 20, "15.60"}};

    KalvaneProcessor processor;
    // A new processor starts with this flag set, so it is lowered before the first program change.
    processor.ignoreNextProgramChange = false;
    auto& mix = *processor.valueTreeState.getParameter (ParameterID::mix);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        processor.setCurrentProgram (c.requested);
        EXPECT_EQ (processor.getCurrentProgram(), c.applied);
        EXPECT_EQ (mix.getCurrentValueAsText(), c.mix);
        EXPECT_EQ (processor.getProgramName (c.requested), processor.presets[c.applied].name);
    }
}

TEST (Programs, RecordsAreFilledInOrderAndTheRestStayEmpty)
{
    KalvaneProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 21);

    for (int i = 0; i < BaseProcessor::maxPresets; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (processor.presets[i].index, i < 21 ? i : -1);
        EXPECT_EQ (processor.presets[i].numValues, i < 21 ? 10 : 0);
    }

    // Program 0 equals the parameter defaults.
    for (int k = 0; k < numProductParameters; ++k)
        EXPECT_EQ (processor.presets[0].values[k], processor.valueTreeState.getParameter (processor.parameterIDs[k])->getDefaultValue()) << k;

    // The model's table of defaults, from which both come, knows the choice lists' lengths.
    for (int k = 0; k < numProductParameters; ++k)
    {
        // The cast gives null for a parameter that is no choice, and its table entry must then say
        // 0 choices.
        const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.valueTreeState.getParameter (processor.parameterIDs[k]));
        EXPECT_EQ (choice != nullptr ? choice->choices.size() : 0, parameterDefaults[k].numChoices) << k;
    }
}

// Indices 32 and -1 add nothing; 21 is the first free record and takes the count from 21 to 22.
// Its 100 values are cut to Preset::maxValues.
TEST (Programs, AddPresetNeverWritesOutsideItsRecords)
{
    ProductWithExtraPrograms processor;
    float values[100]{};

    processor.addPreset (32, "outside", values, 10);
    processor.addPreset (-1, "outside", values, 10);
    processor.addPreset (21, "many values", values, 100);

    EXPECT_EQ (processor.presets[21].numValues, Preset::maxValues);
    EXPECT_EQ (processor.getNumPrograms(), 22);
}
