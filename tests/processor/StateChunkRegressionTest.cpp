// Hostile state chunks: every input the fuzzer has found a fault with (kept in
// tests/fuzz/regressions/), and chunks built here that the fuzzer cannot reach
// within its input size or that stand for a class of fault. Each goes through
// the same checks as the fuzzer's inputs (tests/support/StateChunkChecks.h).

#include "KalvaneProcessor.h"
#include "ParameterNames.h"
#include "StateChunkChecks.h"
#include "state/StateChunk.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifndef KALVANE_FUZZ_REGRESSIONS_DIR
#error "KALVANE_FUZZ_REGRESSIONS_DIR must name tests/fuzz/regressions"
#endif

using namespace ORV;

namespace
{
std::string repeat (const std::string& text, int count)
{
    std::string result;
    result.reserve (text.size() * (size_t) count);

    for (int i = 0; i < count; ++i)
        result += text;

    return result;
}

/** A chunk of the text with an explicit length field, with or without the final zero byte. */
juce::MemoryBlock chunkWithLength (const std::string& text, juce::uint32 lengthField, bool zeroByte = true)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) lengthField);
    out.write (text.data(), text.size());

    if (zeroByte)
        out.writeByte (0);

    return out.getMemoryBlock();
}

juce::MemoryBlock chunk (const std::string& text)
{
    return chunkWithLength (text, (juce::uint32) text.size());
}

std::string manyAttributes (int count)
{
    std::string attributes;

    for (int i = 0; i < count; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";

    return attributes;
}

const std::string gainHalf = "<PARAM id=\"Gain\" value=\"0.5\"/>";

class StateChunkRegressionTest : public testing::Test
{
protected:
    // Gain away from its default, so that a restore that wrongly resets it shows.
    void SetUp() override { gain()->setValueNotifyingHost (0.7f); }

    juce::RangedAudioParameter* gain() { return processor.valueTreeState.getParameter (ParameterID::gain); }

    KalvaneProcessor processor, mirror;
};
} // namespace

TEST_F (StateChunkRegressionTest, FuzzerFindingsKeepEveryInvariant)
{
    // A file named refused-* must be refused, accepted-* accepted.
    const auto files = juce::File (KALVANE_FUZZ_REGRESSIONS_DIR).findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        KalvaneProcessor fresh, freshMirror;
        const auto outcome = kalvane::test::restoreAndCheck (fresh, freshMirror, bytes.getData(), bytes.getSize());

        EXPECT_EQ (outcome.fault, "");
        EXPECT_EQ (outcome.accepted, file.getFileName().startsWith ("accepted-"));
    }
}

TEST_F (StateChunkRegressionTest, HostileChunksAreRefusedOrReadSafely)
{
    const auto maxText = (size_t) maxStateTextBytes;
    const auto levels = maxStateNestingDepth - 2; // between the root and an empty innermost element

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
        std::optional<float> gainAfter; // Gain's value after an accepted chunk
    };

    const Case cases[] = {
        // Nesting far beyond the parser's stack, plain and behind markup that a
        // scan for '<' and "/>" alone would take for empty elements or quotes.
        {"200000 nested elements", chunk ("<OK>" + repeat ("<a>", 200000)), false, {}},
        {"nesting behind comments in tags", chunk ("<OK>" + repeat ("<a <!-- /> --> >", 60000)), false, {}},
        {"nesting behind a quote in a closing tag", chunk ("<OK><b></b \">" + repeat ("<a>", 200000) + "\">"), false, {}},
        {"nesting at the limit", chunk ("<OK>" + gainHalf + repeat ("<a>", levels) + "<a/>" + repeat ("</a>", levels) + "</OK>"), true, 0.5f},
        {"nesting one level deeper", chunk ("<OK>" + gainHalf + repeat ("<a>", levels + 1) + "<a/>" + repeat ("</a>", levels + 1) + "</OK>"), false, {}},

        // Length fields.
        {"length 0x7fffffff, tiny data, no zero byte", chunkWithLength ("<OK>" + gainHalf + "</OK>", 0x7fffffff, false), true, 0.5f},
        {"negative length", chunkWithLength ("<OK>" + gainHalf + "</OK>", 0x80000000), false, {}},
        {"length 0", chunkWithLength ("<OK>" + gainHalf + "</OK>", 0), false, {}},

        // Size and attribute limits.
        {"text at the size limit", chunk ("<OK>" + std::string (maxText - 9 - gainHalf.size(), ' ') + gainHalf + "</OK>"), true, 0.5f},
        {"text one byte over the size limit", chunk ("<OK>" + std::string (maxText - 8 - gainHalf.size(), ' ') + gainHalf + "</OK>"), false, {}},
        {"attributes at the limit", chunk ("<OK>" + gainHalf + "<X" + manyAttributes (maxStateAttributesPerElement) + "/></OK>"), true, 0.5f},
        {"huge attribute count", chunk ("<OK>" + gainHalf + "<X" + manyAttributes (100000) + "/></OK>"), false, {}},
        {"repeated attribute", chunk ("<OK><PARAM id=\"Gain\" value=\"0.1\" value=\"0.9\"/></OK>"), false, {}},
        {"binary attribute declaring a gigabyte", chunk ("<OK>" + gainHalf + "<X base64:blob=\"1000000000.AAAA\"/></OK>"), true, 0.5f},

        // Encoding: malformed UTF-8 is refused wherever it stands, well-formed
        // text of any plane is read.
        {"lone continuation byte", chunk ("<OK>" + gainHalf + "<X a=\"\x80\"/></OK>"), false, {}},
        {"overlong zero", chunk ("<OK>" + gainHalf + "<X a=\"\xc0\x80\"/></OK>"), false, {}},
        {"surrogate", chunk ("<OK>" + gainHalf + "<X a=\"\xed\xa0\x80\"/></OK>"), false, {}},
        {"beyond U+10FFFF", chunk ("<OK>" + gainHalf + "<X a=\"\xf4\x90\x80\x80\"/></OK>"), false, {}},
        {"lead byte cut off by the end", chunkWithLength ("<OK>" + gainHalf + "</OK>\xf1", 0x7fffffff, false), false, {}},
        {"well-formed text of every length", chunk ("<OK>" + gainHalf + "<X a=\"\xc3\xa9\xe2\x98\xba\xf0\x9f\x8e\x9a\"/></OK>"), true, 0.5f},

        // Embedded zero bytes end the text.
        {"zero byte after the document", chunk ("<OK>" + gainHalf + "</OK>" + std::string (1, '\0') + "<junk"), true, 0.5f},
        {"zero byte inside the document", chunk ("<OK>" + gainHalf + std::string (1, '\0') + "</OK>"), false, {}},

        // References and declarations JUCE's parser mishandles.
        {"hexadecimal reference cut off by the end", chunk ("<OK>" + gainHalf + "&#x"), false, {}},
        {"hexadecimal reference cut off in an attribute", chunk ("<OK>" + gainHalf + "<X a=\"&#x"), false, {}},
        {"undefined entity holding markup", chunk ("<OK>" + gainHalf + "&<a><?x?>b;</OK>"), false, {}},
        {"self-referencing DTD entity", chunk ("<!DOCTYPE OK [<!ENTITY a \"&xa;\">]><OK>" + gainHalf + "&a;</OK>"), false, {}},
        {"predefined and character references", chunk ("<OK>" + gainHalf + "<X a=\"&amp;&LT;&#65;&#x263a;\"/>&gt;&#10;</OK>"), true, 0.5f},

        // Processing instructions: harmless before the document element and
        // before markup, an endless loop in the parser when text follows.
        {"processing instruction followed by text", chunk ("<OK>" + gainHalf + "<?x?>a</OK>"), false, {}},
        {"processing instructions before markup", chunk ("<?xml version=\"1.0\"?><?x?><OK><?y?>" + gainHalf + "</OK>"), true, 0.5f},

        // Values that are no number in range.
        {"NaN value", chunk ("<OK><PARAM id=\"Gain\" value=\"nan\"/></OK>"), true, 0.25f},
        {"infinite value", chunk ("<OK><PARAM id=\"Gain\" value=\"-inf\"/></OK>"), true, 0.0f},
        {"exponent too long for JUCE's number reader", chunk ("<OK><PARAM id=\"Gain\" value=\"1e2147483648\"/></OK>"), true, 0.25f},
        {"long exponent of leading zeros", chunk ("<OK><PARAM id=\"Gain\" value=\"5e-00000000000000000001\"/></OK>"), true, 0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();

        const auto outcome = kalvane::test::restoreAndCheck (processor, mirror, c.bytes.getData(), c.bytes.getSize());

        EXPECT_EQ (outcome.fault, "");
        EXPECT_EQ (outcome.accepted, c.accepted);

        if (c.gainAfter.has_value())
            EXPECT_EQ (gain()->getValue(), *c.gainAfter);
        else
            EXPECT_EQ (gain()->getValue(), 0.7f);
    }
}
