/*
 * Checks how the plug-in saves its state to a chunk and restores it, down to the exact bytes. The
 * helpers build chunks by hand: chunkWithParams makes the XML text, and chunkFromText wraps it in
 * the binary header, with options to make that header wrong. The tests then feed chunks to
 * setChunk and look at the parameter values, the next saved chunk or the host's notifications.
 * Together they pin which damaged chunks leave the state alone, which odd ones are accepted, and
 * what a save keeps from the chunk restored before it.
 */
#include "KalvanePlugin.h"

#include <cstring>

using namespace kalvane::test;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The text of an untouched instance, compared byte for byte, so spacing, order and digits all
// count. Values are floats written with double digits: 0.8f appears as 0.800000011920929, while
// 0.25 and 0.5 are exact in binary and stay short.
const std::string freshText =
    R"(<?xml version="1.0" encoding="UTF-8"?> <OK>)"
    R"(<PARAM id="Cell Select" value="0.0"/>)"
    R"(<PARAM id="Emphasis" value="0.800000011920929"/>)"
    R"(<PARAM id="Ext Sidechain" value="0.0"/>)"
    R"(<PARAM id="Gain" value="0.25"/>)"
    R"(<PARAM id="Gain Reduction" value="0.0"/>)"
    R"(<PARAM id="Makeup" value="0.5"/>)"
    R"(<PARAM id="Mix" value="1.0"/>)"
    R"(<PARAM id="Mode" value="0.0"/>)"
    R"(<PARAM id="Peak Rec" value="0.0"/>)"
    R"(<PARAM id="Power" value="1.0"/>)"
    R"(<PARAM id="VULevel" value="1.0"/>)"
    R"(</OK>)";

// Layout: four magic bytes, a 32-bit length, the text, then a zero byte. The length counts the
// text without the zero. A lengthField replaces the true length, and terminate = false leaves the
// zero out.
Bytes chunkFromText (const std::string& text, std::optional<std::int32_t> lengthField = std::nullopt, bool terminate = true)
{
    Bytes chunk{'V', 'C', '2', '!'};
    const auto length = (std::uint32_t) lengthField.value_or ((std::int32_t) text.size());

    // Lowest byte first: a length of 10 gives 10, 0, 0, 0, and -5 gives FB FF FF FF in hex.
    for (int shift = 0; shift < 32; shift += 8)
        chunk.push_back ((std::uint8_t) (length >> shift));

    chunk.insert (chunk.end(), text.begin(), text.end());

    if (terminate)
        chunk.push_back (0);

    return chunk;
}

// Drops the 8 header bytes and the final zero. Nine bytes is the smallest chunk that has both, and
// a shorter one gives an empty string.
std::string textOf (const Bytes& chunk)
{
    return chunk.size() >= 9 ? std::string (chunk.begin() + 8, chunk.end() - 1) : std::string();
}

// Normalised values from parameter 1 on; index 0 is a readout and not part of the state compared
// here.
std::vector<float> values (const vsthost::Plugin& plugin)
{
    std::vector<float> v;
    for (int i = 1; i < plugin.getNumParameters(); ++i)
        v.push_back (plugin.getParameter (i));
    return v;
}

// Opens depth elements inside each other and closes them again: nested (2) is "<a><a></a></a>".
std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

// Returns text only, with the same declaration as freshText; it still has to pass through
// chunkFromText before setChunk can take it.
std::string chunkWithParams (const std::string& root, const std::string& children)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?> <)" + root + ">" + children + "</" + root + ">";
}
} // namespace

TEST (KalvaneState, FreshChunkHasTheExactBytes)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);

    const auto chunk = plugin->getChunk();
    EXPECT_EQ (chunk, chunkFromText (freshText));
    EXPECT_EQ (plugin->getChunk (true), chunk) << "program and bank chunks are the same";
}

TEST (KalvaneState, SavedChunkRestoresIntoAFreshInstanceByteForByte)
{
    auto source = loadKalvane();
    ASSERT_NE (source, nullptr);
    source->setParameter (hostIndex (*source, "Gain"), 0.61f);
    source->setParameterFromString (hostIndex (*source, "Mode"), "Limit");
    source->setParameterFromString (hostIndex (*source, "Cell Select"), "Cell C");
    source->setParameter (hostIndex (*source, "Makeup"), 0.123f);

    const auto saved = source->getChunk();

    auto restored = loadKalvane();
    ASSERT_NE (restored, nullptr);
    restored->setChunk (saved);

    // Exact equality on floats: the digits written to the chunk must be enough to bring back the
    // same float.
    EXPECT_EQ (values (*restored), values (*source));
    EXPECT_EQ (restored->getChunk(), saved);
}

TEST (KalvaneState, BadChunksAreIgnored)
{
    struct Case
    {
        const char* name;
        Bytes chunk;
    };

    auto wrongMagic = chunkFromText (freshText);
    wrongMagic[3] = '?';

    // Well-formed content that would move Mix to 0. In the two length cases the length field is
    // thus the sole reason to refuse it.
    const auto mixZero = chunkWithParams ("OK", R"(<PARAM id="Mix" value="0"/>)");

    const Case cases[] = {
        {"empty", {}},
        {"eight bytes", Bytes{'V', 'C', '2', '!', 10, 0, 0, 0}},
        {"wrong magic", wrongMagic},
        {"length 0", chunkFromText (mixZero, 0)},
        {"negative length", chunkFromText (mixZero, -5)},
        {"not XML", chunkFromText ("this is no XML")},
        {"unclosed root", chunkFromText (R"(<OK><PARAM id="Mix" value="0"/>)")},
        {"other root", chunkFromText (chunkWithParams ("STATE", R"(<PARAM id="Mix" value="0"/>)"))},
        {"deep nesting", chunkFromText ("<OK>" + nested (200000) + "</OK>")},
    };

    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    // Mix sits at 0.7, away from the 0 that several of the chunks carry, so a chunk applied by
    // mistake shows up.
    plugin->setParameter (hostIndex (*plugin, "Mix"), 0.7f);
    const auto before = values (*plugin);
    const auto beforeChunk = plugin->getChunk();

    // All cases go to one instance, so the state must still be intact after the whole series.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        plugin->setChunk (c.chunk);
        EXPECT_EQ (values (*plugin), before);
        EXPECT_EQ (plugin->getChunk(), beforeChunk);
    }
}

TEST (KalvaneState, AcceptedChunksTable)
{
    struct Case
    {
        const char* name;
        Bytes chunk;
        const char* id;
        float expected;
    };

    const auto gainHalf = chunkWithParams ("OK", R"(<PARAM id="Gain" value="0.5"/>)");

    // Values in the text are in the parameter's own range, while expected is on the host's 0 to 1
    // scale. Cell Select 1.2 snaps to choice 1 of 0 to 2, which the host reads as 0.5; Mix 7 is
    // clamped to 1.
    const Case cases[] = {
        {"lower-case root", chunkFromText (chunkWithParams ("ok", R"(<PARAM id="Mix" value="0.25"/>)")), "Mix", 0.25f},
        {"length beyond the data", chunkFromText (gainHalf, 100000), "Gain", 0.5f},
        {"no terminating zero", chunkFromText (gainHalf, std::nullopt, false), "Gain", 0.5f},
        {"value clamped", chunkFromText (chunkWithParams ("OK", R"(<PARAM id="Mix" value="7"/>)")), "Mix", 1.0f},
        {"choice snapped", chunkFromText (chunkWithParams ("OK", R"(<PARAM id="VULevel" value="2"/>)")), "VULevel", 1.0f},
        {"choice between", chunkFromText (chunkWithParams ("OK", R"(<PARAM id="Cell Select" value="1.2"/>)")), "Cell Select", 0.5f},
        {"id only takes the default", chunkFromText (chunkWithParams ("OK", R"(<PARAM id="Emphasis"/>)")), "Emphasis", 0.8f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = loadKalvane();
        ASSERT_NE (plugin, nullptr);
        // Moves Emphasis off its default of 0.8; otherwise the id-only case would pass even if the
        // chunk did nothing.
        plugin->setParameter (hostIndex (*plugin, "Emphasis"), 0.1f);
        plugin->setChunk (c.chunk);
        EXPECT_FLOAT_EQ (plugin->getParameter (hostIndex (*plugin, c.id)), c.expected);
    }
}

TEST (KalvaneState, PartialChunkKeepsEveryOtherValueThroughTheNextSaveAndRestore)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    plugin->setParameter (hostIndex (*plugin, "Mix"), 0.3f);
    plugin->setChunk (chunkFromText (chunkWithParams ("OK", R"(<PARAM id="Gain" value="0.5"/>)")));

    EXPECT_FLOAT_EQ (plugin->getParameter (hostIndex (*plugin, "Gain")), 0.5f);
    EXPECT_FLOAT_EQ (plugin->getParameter (hostIndex (*plugin, "Mix")), 0.3f) << "not named, keeps its value";

    const auto text = textOf (plugin->getChunk());
    // Equal positions mean the long string starts right at the root: the restored Gain element
    // stays first with its text "0.5", and the parameters the chunk did not name follow it, Cell
    // Select leading.
    EXPECT_EQ (text.find (R"(<OK><PARAM id="Gain" value="0.5"/><PARAM id="Cell Select" value="0.0"/>)"), text.find ("<OK>")) << text;
    EXPECT_NE (text.find (R"(<PARAM id="Mix" value="0.300000011920929"/>)"), std::string::npos) << text;

    auto restored = loadKalvane();
    ASSERT_NE (restored, nullptr);
    restored->setChunk (plugin->getChunk());
    EXPECT_EQ (values (*restored), values (*plugin));
}

TEST (KalvaneState, UnknownElementsAndChunkTextsSurviveTheNextSave)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    plugin->setChunk (chunkFromText (chunkWithParams ("ok", R"(<PARAM id="Emphasis" value="0.80"/><PARAM id="Later" value="3"/>)")));

    const auto text = textOf (plugin->getChunk());
    // rfind with position 0 matches only at the very start, so this says that something, the XML
    // declaration, comes before the root.
    EXPECT_EQ (text.rfind ("<ok>", 0), std::string::npos);
    // "0.80" must come back as written, not as 0.800000011920929, and the root keeps its lower
    // case.
    EXPECT_NE (text.find (R"(<ok><PARAM id="Emphasis" value="0.80"/><PARAM id="Later" value="3"/>)"), std::string::npos) << text;
    EXPECT_NE (text.find ("</ok>"), std::string::npos);
}

TEST (KalvaneState, RestoringTheCurrentValuesTellsTheHostNothing)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    plugin->setParameter (hostIndex (*plugin, "Peak Rec"), 0.4f);
    const auto chunk = plugin->getChunk();
    // Clears what setParameter may have caused, so the empty list below speaks for setChunk alone.
    plugin->host().clearRecorded();

    plugin->setChunk (chunk);
    EXPECT_TRUE (plugin->host().getAutomation().empty());
}

TEST (KalvaneState, IdOnlyChildTakesTheDefaultAndTheNextChunkCarriesIt)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    plugin->setParameter (hostIndex (*plugin, "Emphasis"), 0.1f);
    plugin->setChunk (chunkFromText (chunkWithParams ("OK", R"(<PARAM id="Emphasis"/>)")));

    EXPECT_FLOAT_EQ (plugin->getParameter (hostIndex (*plugin, "Emphasis")), 0.8f);
    const auto text = textOf (plugin->getChunk());
    // The element came in without a value, and the save fills in the default it took, in full
    // digits.
    EXPECT_NE (text.find (R"(<OK><PARAM id="Emphasis" value="0.800000011920929"/>)"), std::string::npos) << text;
}
