/*
 * Compares two bus layout rules over one table: the product's own and the base class rule it
 * overrides. By the table, the product accepts any mix of mono and stereo on the main buses and
 * limits the side-chain to two channels. The base rule wants the main input and output to match
 * and lets any listed side-chain pass.
 */
#include "KalvaneProcessor.h"

#include <gtest/gtest.h>

using namespace ORV;

namespace
{
using Set = juce::AudioChannelSet;

// The side-chain is the second input bus, so it must be added after the main input. Without a
// value the bus is absent, whereas Set::disabled() adds a bus with no channels; the table covers
// both.
juce::AudioProcessor::BusesLayout layout (Set input, Set output, std::optional<Set> sidechain = std::nullopt)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (input);
    l.outputBuses.add (output);

    if (sidechain)
        l.inputBuses.add (*sidechain);

    return l;
}

// Exposes the base rule, which the product replaces.
struct BaseRuleProcessor : KalvaneProcessor
{
    // The qualified name calls the base version directly; a plain call would reach the override.
    bool baseRule (const BusesLayout& l) const { return BaseProcessor::isBusesLayoutSupported (l); }
};

struct Case
{
    const char* name;
    juce::AudioProcessor::BusesLayout layout;
    bool product, base;
};
} // namespace

TEST (BusLayout, ProductAndBaseRules)
{
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();
    const auto lcr = Set::createLCR();
    // A two-channel set that is not equal to stereo. The product accepts it, as it has two
    // channels, and the base rule refuses it, as the sets differ.
    const auto otherPair = Set::canonicalChannelSet (2) == stereo ? Set::discreteChannels (2) : Set::stereo();

    const Case cases[] = {
        {"mono/mono", layout (mono, mono, stereo), true, true},
        {"mono/stereo", layout (mono, stereo, stereo), true, false},
        {"stereo/mono", layout (stereo, mono, stereo), true, false},
        {"stereo/stereo", layout (stereo, stereo, stereo), true, true},
        {"stereo/other pair", layout (stereo, otherPair, stereo), true, false},
        {"3-channel input", layout (lcr, stereo, stereo), false, false},
        {"3-channel output", layout (stereo, lcr, stereo), false, false},
        {"input disabled", layout (off, stereo, stereo), false, false},
        {"output disabled", layout (stereo, off, stereo), false, false},
        {"mono side-chain", layout (stereo, stereo, mono), true, true},
        {"disabled side-chain", layout (stereo, stereo, off), true, true},
        {"no side-chain bus", layout (stereo, stereo), true, true},
        {"3-channel side-chain", layout (stereo, stereo, lcr), false, true},
    };

    // One instance serves every row, since the queries only ask about a layout and do not apply
    // it.
    BaseRuleProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.product);
        EXPECT_EQ (processor.baseRule (c.layout), c.base);
    }
}
