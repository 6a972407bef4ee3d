/*
 * Measures how deeply XML tags nest with one forward scan and a counter instead of recursion. The
 * cursor p hops from one '<' to the next; skipPast() carries it over comments, CDATA and
 * processing instructions, and tags move depth up or down while deepest keeps the peak. For
 * "<a><b></b></a>" depth runs 1, 2, 1, 0 and the result is 2.
 */
#include "XmlNesting.h"

namespace ORV
{

int xmlNestingDepth (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0, deepest = 0;

    auto skipPast = [&p] (const char* terminator)
    {
        const auto index = juce::CharacterFunctions::indexOf (p, juce::CharPointer_ASCII (terminator));

        // An unterminated section swallows the rest of the text, which also ends the main loop.
        if (index < 0)
            p = p.findTerminatingNull();
        else
            p += index + (int) juce::CharPointer_ASCII (terminator).length();
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
        {
            p += 4;
            skipPast ("-->");
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
        {
            p += 9;
            skipPast ("]]>");
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<?"), 2) == 0)
        {
            p += 2;
            skipPast ("?>");
            continue;
        }

        const auto isClosingTag = p[1] == '/';
        ++p;

        // Walk to the end of the tag, stepping over quoted attribute values,
        // which may hold '>' and '/'.
        juce::juce_wchar previous = 0;
        // Holds the character that opened the value, so an apostrophe inside double quotes does
        // not close it.
        juce::juce_wchar quote = 0;

        while (! p.isEmpty())
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }

            previous = c;
            ++p;
        }

        if (isClosingTag)
        {
            // A stray closing tag must not push the count below zero, or later opening tags would
            // be undercounted.
            depth = juce::jmax (0, depth - 1);
        }
        else if (previous != '/')
        {
            deepest = juce::jmax (deepest, ++depth);
        }

        // A tag cut off by the end of the text leaves p on the terminating null, which must not be
        // passed.
        if (! p.isEmpty())
            ++p;
    }

    return deepest;
}

} // namespace ORV
