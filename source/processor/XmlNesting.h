#pragma once

#include <juce_core/juce_core.h>

namespace ORV
{

/** Deepest element nesting a restored state may have. Our own chunks nest two
    levels; anything near this limit is not a state we wrote. */
constexpr int maxStateNestingDepth = 64;

/**
    An upper bound of the element nesting depth of an XML text, found in one
    pass without recursion, so that a hostile text can be refused before a
    recursive parser sees it.

    Comments, CDATA sections and processing instructions are skipped as the XML
    parser skips them; quoted attribute values are skipped inside tags; any
    other markup that is not a closing or empty tag counts as an opening one,
    so the result never falls below the depth the parser would reach.
*/
int xmlNestingDepth (const juce::String& text);

} // namespace ORV
