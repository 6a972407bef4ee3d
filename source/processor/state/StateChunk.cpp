#include "StateChunk.h"

#include "XmlNesting.h"

#include <cmath>
#include <cstring>

namespace ORV
{

namespace
{
// juce::ValueTree::fromXml without two habits that a restored state must not
// have. It decodes an attribute named "base64:..." into binary data, allocating
// up front the size the text declares, so a few bytes can ask for gigabytes.
// And it keeps a repeated attribute as a second property of the same name: the
// tree reads the first, the next saved chunk keeps the last. Here every
// attribute is a property holding its text, and an element that repeats an
// attribute (not well-formed XML) or has more attributes than any state needs
// makes the whole text refused (an invalid tree); the cap keeps the per-element
// attribute lookups of restoring and saving small.
juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml)
{
    const auto numAttributes = xml.getNumAttributes();

    if (numAttributes > maxStateAttributesPerElement)
        return {};

    juce::ValueTree tree (xml.getTagName());

    for (int i = 0; i < numAttributes; ++i)
    {
        const juce::Identifier name (xml.getAttributeName (i));

        if (tree.hasProperty (name))
            return {};

        tree.setProperty (name, xml.getAttributeValue (i), nullptr);
    }

    // Text and CDATA have no place in a tree, as in fromXml. The depth is
    // bounded by the nesting check before parsing.
    for (const auto* child : xml.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        auto childTree = stateTreeFromXml (*child);

        if (!childTree.isValid())
            return {};

        tree.appendChild (childTree, nullptr);
    }

    return tree;
}
} // namespace

juce::ValueTree parseStateChunk (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    // The same header rules as AudioProcessor::getXmlFromBinary, but the text is
    // checked before JUCE's XML parser sees it: a project file can come from
    // anywhere, and the parser recurses once per nesting level and trusts its
    // input in a few ways (see xmlNestingDepth).
    if (data == nullptr || sizeInBytes <= 8
        || juce::ByteOrder::littleEndianInt (data) != juce::ByteOrder::littleEndianInt ("VC2!"))
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength <= 0)
        return {};

    // The text ends at its first zero byte, as the string made of it would.
    const auto* textStart = static_cast<const juce::uint8*> (data) + 8;
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, textLength);
    const auto* zero = static_cast<const juce::uint8*> (std::memchr (textStart, 0, available));
    const auto numTextBytes = zero != nullptr ? (size_t) (zero - textStart) : available;

    if (numTextBytes == 0 || numTextBytes > (size_t) maxStateTextBytes
        || !isWellFormedUtf8 (textStart, numTextBytes))
        return {};

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (textStart), (int) numTextBytes);

    if (xmlNestingDepth (text) > maxStateNestingDepth)
        return {};

    const auto xml = juce::parseXML (text);

    if (xml == nullptr || !xml->hasTagName (rootType.toString()))
        return {};

    return stateTreeFromXml (*xml);
}

// JUCE's number reader (CharacterFunctions::readDoubleValue) gathers the
// exponent in an int without a check, so more than nine significant exponent
// digits are undefined behaviour. And NaN has no place in a parameter's range:
// clamping lets it through, and formatting a NaN when the state is saved is
// undefined behaviour as well. Infinities are fine: they clamp to the ends of
// the range.
bool isUsableParameterValue (const juce::String& text)
{
    // The reader's own steps: whitespace, a sign, digits with at most one
    // point, and only after a digit an exponent.
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    auto digits = false, point = false;

    for (;; ++p)
    {
        if (p.isDigit())
            digits = true;
        else if (*p == '.' && !point)
            point = true;
        else
            break;
    }

    if (digits && (*p == 'e' || *p == 'E'))
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        while (*p == '0')
            ++p;

        for (int n = 0; p.isDigit(); ++p)
            if (++n > 9)
                return false;
    }

    return !std::isnan (text.getFloatValue());
}

} // namespace ORV
