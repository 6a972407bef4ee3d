#pragma once

#include <juce_core/juce_core.h>

namespace ORV
{

/** One factory program: a name and a normalised value (0..1) per parameter
    index. A choice's normalised value is index / (number of choices - 1).
    A record that holds no program has index -1, no name and no values. */
struct Preset
{
    static constexpr int maxValues = 64;

    int index = -1;
    juce::String name;
    float values[maxValues]{};
    int numValues = 0;
};

} // namespace ORV
