#include "XmlNesting.h"

namespace ORV
{

namespace
{
using TextPointer = juce::String::CharPointerType;

bool startsWith (TextPointer p, const char* prefix) noexcept
{
    const juce::CharPointer_ASCII ascii (prefix);
    return p.compareUpTo (ascii, (int) ascii.length()) == 0;
}

// The parser's name characters: ASCII letters and digits, '_', '-', ':' and
// '.', and from code point 160 on whatever the C library counts as a letter or
// digit; nothing in 128..159.
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':' || c == '.';

    return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
}

/*
    One pass of juce::XmlDocument over a text, its recursion replaced by a depth
    count. Each step mirrors the parser function named beside it, including the
    quirks that decide where markup starts and ends: comments and processing
    instructions are skipped wherever the parser skips whitespace (inside tags
    too), a closing tag ends at its first '>', quotes delimit text only after
    "name =" in a tag, an attribute error ends the element without content, and
    once the parser has run out of text (outOfData) it opens nothing more.
*/
class ParserWalk
{
public:
    explicit ParserWalk (const juce::String& text) : p (text.getCharPointer()) {}

    int run()
    {
        // parseDocumentElement(), parseHeader(), parseDTD()
        if (p.isEmpty())
            return 0;

        skipWhitespace();

        if (startsWith (p, "<!DOCTYPE"))
            return unparsableXmlDepth;

        switch (readElementStart (0))
        {
        case Element::none:
            return 0;
        case Element::unsafe:
            return unparsableXmlDepth;
        case Element::ended:
            return deepest;
        case Element::opened:
            break;
        }

        // readChildElements(), one loop turn at a time; `depth` is the level of
        // the element whose content is being read.
        for (int depth = 1; depth > 0;)
        {
            const auto turnStart = p;
            skipWhitespace();

            if (outOfData)
                return deepest;

            if (*p == '<')
            {
                if (p[1] == '/')
                {
                    const auto end = p.indexOf ((juce::juce_wchar) '>');

                    if (end >= 0)
                        p += end + 1;

                    --depth;
                }
                else if (startsWith (p, "<![CDATA["))
                {
                    p += 9;

                    if (!skipPast ("]]>"))
                        return deepest;
                }
                else
                {
                    switch (readElementStart (depth))
                    {
                    case Element::none:
                        --depth;
                        break;
                    case Element::unsafe:
                        return unparsableXmlDepth;
                    case Element::ended:
                        break;
                    case Element::opened:
                        ++depth;
                        break;
                    }
                }

                continue;
            }

            // Character data: the parser goes back to the start of the turn, so
            // that skipped whitespace becomes part of the text.
            p = turnStart;

            switch (readText())
            {
            case TextEnd::unsafe:
                return unparsableXmlDepth;
            case TextEnd::endOfText:
                return deepest;
            case TextEnd::markup:
                break;
            }

            // Nothing read: the next turn is this one again, for ever.
            if (p == turnStart)
                return unparsableXmlDepth;
        }

        return deepest;
    }

private:
    enum class Element
    {
        none,   // no element: the parser returns null
        ended,  // an element without content (empty, or cut short by an error)
        opened, // an element whose content follows
        unsafe
    };

    enum class TextEnd
    {
        markup,
        endOfText,
        unsafe
    };

    // readNextElement() up to the end of the start tag.
    Element readElementStart (int parentDepth)
    {
        skipWhitespace();

        if (outOfData || *p != '<')
            return Element::none;

        ++p;
        auto nameEnd = endOfName();

        if (nameEnd == p)
        {
            skipWhitespace();
            nameEnd = endOfName();

            if (nameEnd == p)
                return Element::none;
        }

        p = nameEnd;
        deepest = juce::jmax (deepest, parentDepth + 1);

        for (;;)
        {
            skipWhitespace();
            const auto c = *p;

            if (c == '/' && p[1] == '>')
            {
                p += 2;
                return Element::ended;
            }

            if (c == '>')
            {
                ++p;
                return Element::opened;
            }

            if (!isNameCharacter (c))
                return Element::ended;

            p = endOfName();
            skipWhitespace();

            if (readNextChar() != '=')
                return Element::ended;

            skipWhitespace();

            if (*p != '"' && *p != '\'')
                return Element::ended;

            if (!readQuotedString())
                return Element::unsafe;
        }
    }

    // readQuotedString(); false for a reference the parser must not see.
    bool readQuotedString()
    {
        const auto quote = readNextChar();

        while (!outOfData)
        {
            const auto c = *p;

            if (c == quote)
            {
                ++p;
                return true;
            }

            if (c == 0)
                outOfData = true;
            else if (c == '&')
            {
                if (!readReference())
                    return false;
            }
            else
                ++p;
        }

        return true;
    }

    // The character-data branch of readChildElements().
    TextEnd readText()
    {
        for (;;)
        {
            const auto c = *p;

            if (c == '<')
            {
                if (!startsWith (p, "<!--"))
                    return TextEnd::markup;

                p += 4;

                if (!skipPast ("-->"))
                {
                    outOfData = true;
                    return TextEnd::endOfText;
                }
            }
            else if (c == 0)
            {
                outOfData = true;
                return TextEnd::endOfText;
            }
            else if (c == '&')
            {
                if (!readReference())
                    return TextEnd::unsafe;
            }
            else
            {
                ++p;
            }
        }
    }

    // readEntity(), for the references it reads safely: the five predefined
    // entities (in any letter case, as the parser compares them) and complete
    // character references.
    bool readReference()
    {
        ++p;

        for (const auto* name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            const juce::CharPointer_ASCII ascii (name);
            const auto length = (int) ascii.length();

            if (p.compareIgnoreCaseUpTo (ascii, length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const auto hexadecimal = *p == 'x' || *p == 'X';

        if (hexadecimal)
            ++p;

        const auto digitsStart = p;

        while (hexadecimal ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0
                           : (*p >= '0' && *p <= '9'))
            ++p;

        if (p == digitsStart || *p != ';')
            return false;

        ++p;
        return true;
    }

    // skipNextWhiteSpace(): whitespace, comments and processing instructions.
    void skipWhitespace()
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();

            if (p.isEmpty())
            {
                outOfData = true;
                return;
            }

            const auto comment = startsWith (p, "<!--");

            if (!comment && !startsWith (p, "<?"))
                return;

            p += comment ? 4 : 2;

            if (!skipPast (comment ? "-->" : "?>"))
            {
                outOfData = true;
                return;
            }
        }
    }

    bool skipPast (const char* terminator)
    {
        const juce::CharPointer_ASCII ascii (terminator);
        const auto index = p.indexOf (ascii);

        if (index < 0)
            return false;

        p += index + (int) ascii.length();
        return true;
    }

    juce::juce_wchar readNextChar()
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --p;
        }

        return c;
    }

    TextPointer endOfName() const
    {
        auto end = p;

        while (isNameCharacter (*end))
            ++end;

        return end;
    }

    TextPointer p;
    bool outOfData = false;
    int deepest = 0;
};
} // namespace

int xmlNestingDepth (const juce::String& text)
{
    return ParserWalk (text).run();
}

bool isWellFormedUtf8 (const juce::uint8* text, size_t numBytes) noexcept
{
    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t numTrailing = 0;
        juce::uint8 secondMin = 0x80, secondMax = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            numTrailing = 1;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            numTrailing = 2;
            secondMin = lead == 0xe0 ? 0xa0 : 0x80;
            secondMax = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            numTrailing = 3;
            secondMin = lead == 0xf0 ? 0x90 : 0x80;
            secondMax = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
        {
            return false;
        }

        if (numBytes - i <= numTrailing)
            return false;

        for (size_t k = 1; k <= numTrailing; ++k)
        {
            const auto byte = text[i + k];

            if (byte < (k == 1 ? secondMin : 0x80) || byte > (k == 1 ? secondMax : 0xbf))
                return false;
        }

        i += numTrailing + 1;
    }

    return true;
}

} // namespace ORV
