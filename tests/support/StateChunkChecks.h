#pragma once

// What must hold after any state restore, whatever bytes it was given: shared
// by the state-chunk fuzzer (which aborts on a fault) and the processor-level
// regression test (which reports it).

#include "BaseProcessor.h"
#include "state/XmlNesting.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kalvane::test
{

inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

/** Every parameter's normalised value, in the processor's parameter order. */
inline std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** Empty when the chunk has the saved layout: "VC2!", the text length
    N = size - 9 as a little-endian 32-bit value, the text, a zero byte. */
inline std::string chunkLayoutFault (const juce::MemoryBlock& chunk)
{
    const auto size = chunk.getSize();
    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());

    if (size < 9)
        return "a saved chunk of " + std::to_string (size) + " bytes";

    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return "a saved chunk without the magic VC2!";

    if (juce::ByteOrder::littleEndianInt (bytes + 4) != size - 9)
        return "a saved chunk whose length field is not its size - 9";

    if (bytes[size - 1] != 0)
        return "a saved chunk whose last byte is not 0";

    return {};
}

/** Empty when every parameter holds a finite normalised value in 0..1. */
inline std::string parameterRangeFault (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();

        if (!std::isfinite (value) || value < 0.0f || value > 1.0f)
            return "parameter " + parameter->getName (64).toStdString() + " holds "
                 + std::to_string (value) + " after a restore";
    }

    return {};
}

/** Element nesting of a tree, the root counting 1; walked without recursion. */
inline int treeDepth (const juce::ValueTree& root)
{
    std::vector<std::pair<juce::ValueTree, int>> pending{{root, 1}};
    int deepest = 0;

    while (!pending.empty())
    {
        const auto [tree, depth] = pending.back();
        pending.pop_back();
        deepest = juce::jmax (deepest, depth);

        for (const auto& child : tree)
            pending.push_back ({child, depth + 1});
    }

    return deepest;
}

/** The text of a chunk for a fault report, cut short when long. */
inline std::string chunkText (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 9)
        return {};

    std::string text (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 9);
    return text.size() > 2000 ? text.substr (0, 2000) + "..." : text;
}

inline std::string differingChunks (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return "\n  " + chunkText (a) + "\n  " + chunkText (b);
}

struct RestoreOutcome
{
    bool accepted = false;
    std::string fault; // empty when every invariant held
};

/**
    Restores the bytes into the processor and checks what must hold whether the
    chunk was accepted or refused:
    - the next saved chunk has the saved layout, and every parameter is finite
      and in range;
    - a refused chunk changed neither the saved bytes nor any parameter;
    - an accepted chunk's tree is no deeper than the restore allows;
    - the saved chunk is accepted again, restoring it changes no parameter,
      and saving again gives the same bytes;
    - restored into a second processor (the mirror), the saved chunk gives the
      same parameter values: a chunk tells the whole state. (Not the same bytes:
      a value text outside the range, such as Mix "7", is kept while the
      clamped value equals the parameter's, but JUCE's tree rewrites it on a
      parameter's first notification after construction.)
*/
inline RestoreOutcome restoreAndCheck (ORV::BaseProcessor& processor, ORV::BaseProcessor& mirror,
                                       const void* data, size_t size)
{
    RestoreOutcome outcome;

    const auto before = saveState (processor);
    const auto valuesBefore = parameterValues (processor);
    const auto stateBefore = processor.valueTreeState.state;

    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    outcome.accepted = processor.valueTreeState.state != stateBefore;
    const auto saved = saveState (processor);

    auto fail = [&outcome] (std::string fault)
    {
        outcome.fault = std::move (fault);
        return outcome;
    };

    if (auto fault = chunkLayoutFault (saved); !fault.empty())
        return fail (fault);

    if (auto fault = parameterRangeFault (processor); !fault.empty())
        return fail (fault);

    if (!outcome.accepted)
    {
        if (saved != before)
            return fail ("a refused chunk changed the saved state" + differingChunks (before, saved));

        if (parameterValues (processor) != valuesBefore)
            return fail ("a refused chunk changed a parameter");
    }
    else if (const auto depth = treeDepth (processor.valueTreeState.state); depth > ORV::maxStateNestingDepth)
    {
        return fail ("an accepted chunk nests " + std::to_string (depth) + " levels deep");
    }

    const auto valuesSaved = parameterValues (processor);
    const auto stateSaved = processor.valueTreeState.state;
    restoreState (processor, saved);

    if (processor.valueTreeState.state == stateSaved)
        return fail ("a saved chunk was refused");

    if (parameterValues (processor) != valuesSaved)
        return fail ("restoring a saved chunk changed a parameter");

    if (const auto again = saveState (processor); again != saved)
        return fail ("restoring a saved chunk and saving again changed the bytes" + differingChunks (saved, again));

    restoreState (mirror, saved);

    if (parameterValues (mirror) != valuesSaved)
        return fail ("a saved chunk restored elsewhere gives other parameter values");

    return outcome;
}

} // namespace kalvane::test
