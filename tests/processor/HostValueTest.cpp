// Values a host sends through setParameter: JUCE's VST 2 wrapper passes them
// to setValueNotifyingHost unchecked, so whatever arrives is tested here.

#include "KalvaneProcessor.h"
#include "ParameterNames.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ORV;

namespace
{
juce::MemoryBlock stateOf (KalvaneProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Away from every default, so that a value falling back to its default shows.
void setAwayFromDefaults (KalvaneProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
}
} // namespace

TEST (HostValues, NonFiniteValuesLeaveEveryParameterAndTheStateAsTheyWere)
{
    KalvaneProcessor processor;
    setAwayFromDefaults (processor);

    const auto before = stateOf (processor);
    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

    for (auto* parameter : processor.getParameters())
    {
        SCOPED_TRACE (parameter->getName (64).toStdString());
        const auto value = parameter->getValue();

        for (auto x : nonFinite)
        {
            parameter->setValueNotifyingHost (x);
            EXPECT_EQ (parameter->getValue(), value) << x;
        }
    }

    // The product's own setter, as its editor and link use it.
    for (int index = 0; index < numProductParameters; ++index)
        processor.setParameterNotifyingHost (index, std::numeric_limits<float>::quiet_NaN());

    EXPECT_EQ (stateOf (processor), before);

    // The model's raw values stayed finite too.
    for (int index = 0; index < numProductParameters; ++index)
        EXPECT_TRUE (std::isfinite (processor.parameterValues[index]->load())) << index;
}

TEST (HostValues, FiniteValuesOutsideTheRangeAreClamped)
{
    struct Case
    {
        float sent, stored;
    };

    const Case cases[] = {{1.5f, 1.0f}, {-0.25f, 0.0f}, {1.0e30f, 1.0f}, {-1.0e30f, 0.0f}};

    KalvaneProcessor processor;
    auto& gain = *processor.valueTreeState.getParameter (ParameterID::gain);
    auto& power = *processor.valueTreeState.getParameter (ParameterID::power);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sent);
        gain.setValueNotifyingHost (c.sent);
        power.setValueNotifyingHost (c.sent);
        EXPECT_EQ (gain.getValue(), c.stored);
        EXPECT_EQ (power.getValue(), c.stored);
    }
}
