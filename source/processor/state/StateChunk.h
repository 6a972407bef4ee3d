#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace ORV
{

/** Limits of a state chunk that a restore accepts, far above any state the
    processor writes: the text's size in bytes (which bounds the memory and
    time a restore takes) and the attributes of one element. The nesting
    limit is maxStateNestingDepth (XmlNesting.h). */
constexpr int maxStateTextBytes = 1 << 20;
constexpr int maxStateAttributesPerElement = 64;

/**
    The state tree of a chunk that AudioProcessor::copyXmlToBinary wrote, read
    with the checks that a chunk from anywhere needs: the header rules of
    AudioProcessor::getXmlFromBinary, the text's size and UTF-8, the nesting
    that JUCE's recursive XML parser would reach (xmlNestingDepth), the
    document element's tag, and a tree builder that takes every attribute as
    text and refuses repeated ones and more than maxStateAttributesPerElement.

    Returns an invalid tree when the chunk is refused. Message thread;
    allocates.
*/
juce::ValueTree parseStateChunk (const void* data, int sizeInBytes, const juce::Identifier& rootType);

/** Whether a parameter value's text reads as a number a parameter can take
    (see the definition for what JUCE's number reader does with the rest). */
bool isUsableParameterValue (const juce::String& text);

} // namespace ORV
