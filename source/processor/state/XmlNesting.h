#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace ORV
{

/** Deepest element nesting a restored state may have. Our own chunks nest two
    levels; anything near this limit is not a state we wrote. */
constexpr int maxStateNestingDepth = 64;

/** True when the bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no
    surrogates, nothing above U+10FFFF). JUCE's strings take it for granted:
    stepping over a malformed sequence can skip the terminating zero and read
    past the text, so a text from outside is checked before it becomes a string. */
bool isWellFormedUtf8 (const juce::uint8* text, size_t numBytes) noexcept;

/** What xmlNestingDepth() returns for a text that JUCE's XML parser must not be
    given at all, whatever the depth limit. */
constexpr int unparsableXmlDepth = std::numeric_limits<int>::max();

/**
    The element nesting depth that JUCE's XML parser (juce::parseXML, JUCE 7.0.5)
    would reach on a text, found without recursion by following the parser's own
    steps: so that a hostile text can be refused before the recursive parser sees
    it. The document element counts 1, each element inside it one more, empty
    elements included; parsing stops where the parser stops, at the end of the
    document element or at the end of the text.

    Returns unparsableXmlDepth for texts on which the parser itself fails:
    - a processing instruction followed by text inside an element, on which it
      never finishes (it steps back over the instruction to read the text and
      stops at the instruction again);
    - a reference other than &amp; &lt; &gt; &quot; &apos; and a complete &#...;
      or &#x...; character reference: a hexadecimal one cut short makes it read
      past the end of the text, and an undefined entity's name is parsed as
      markup when it starts with '<';
    - a document type declaration, whose entities it expands without limit.

    The text must be well-formed UTF-8 (juce::String's own assumption).
*/
int xmlNestingDepth (const juce::String& text);

} // namespace ORV
