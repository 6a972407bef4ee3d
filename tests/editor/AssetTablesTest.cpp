/*
 * Runs the same checks over two embedded asset tables, the shared one and the product's own, and
 * pins the name hash that their lookups go by. Both tables are reached through a struct of
 * pointers, so a loop over the two sets covers them with one test body. Names are looked up to get
 * bytes and a size, which are compared by address with the linked symbols, and the bytes are then
 * decoded as images, loaded as fonts or matched against a file signature. The tests share only
 * constant data and can run in any order.
 */
#include "BinaryData.h"
#include "SharedBinaryData.h"
#include "editor/AssetNameHash.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A namespace can't be passed as a value, so this holds pointers to its functions and arrays
// instead. It owns nothing. The two lists run in parallel: index i in one is the entry name, in
// the other the file that entry was made from, and namedResourceListSize bounds both.
struct AssetSet
{
    const char* name;
    const char* (*getNamedResource) (const char*, int&);
    const char* (*getNamedResourceOriginalFilename) (const char*);
    const char* const* namedResourceList;
    const char* const* resourceFileNames;
    int namedResourceListSize;
};

const AssetSet maker{"SharedBinaryData",
                     SharedBinaryData::getNamedResource,
                     SharedBinaryData::getNamedResourceOriginalFilename,
                     SharedBinaryData::namedResourceList,
                     SharedBinaryData::resourceFileNames,
                     SharedBinaryData::namedResourceListSize};

const AssetSet product{"BinaryData",
                       BinaryData::getNamedResource,
                       BinaryData::getNamedResourceOriginalFilename,
                       BinaryData::namedResourceList,
                       BinaryData::resourceFileNames,
                       BinaryData::namedResourceListSize};

const AssetSet* const bothSets[] = {&maker, &product};

/** Another name with the same hash: raising one byte by 1 and lowering the next
    by 31 leaves 31 h + b unchanged. Stays within printable ASCII. */
std::string makeCollidingName (const std::string& name)
{
    // Works from the end, so usually only the last two characters change: "banner_png" becomes
    // "banner_poH", as n + 1 is o and g (103) - 31 is H (72). The name must not be empty, since
    // size() - 1 is unsigned and would wrap.
    for (auto i = name.size() - 1; i > 0; --i)
    {
        auto changed = name;
        // Both sums are ints, so the range check below sees the true values before they are
        // narrowed to char.
        const auto raised = changed[i - 1] + 1;
        const auto lowered = changed[i] - 31;

        // The lowered byte must start at 63 or above. A digit fails, for example '0' (48) would
        // become 17, and the search moves one place to the left.
        if (raised <= '~' && lowered >= ' ')
        {
            changed[i - 1] = static_cast<char> (raised);
            changed[i] = static_cast<char> (lowered);
            return changed;
        }
    }

    // Reached when no neighbouring pair fits, which includes a name of one character. The
    // unchanged name goes back, and the caller's check that the two names differ then ends its
    // test.
    ADD_FAILURE() << "no colliding name for " << name;
    return name;
}

// The table's own order doesn't matter to the tests, so the names are sorted first. Copying them
// into strings makes the sort compare text; sorting the raw pointers would order them by address.
std::vector<std::string> entriesOf (const AssetSet& set)
{
    std::vector<std::string> names (set.namedResourceList, set.namedResourceList + set.namedResourceListSize);
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace

TEST (AssetNameHash, MatchesTheListedValues)
{
    struct Case
    {
        const char* name;
        int hash;
    };

    // "abc" goes 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354. Longer names overflow
    // 32 bits and wrap, which is how plain ASCII such as "banner_png" gets a negative value. The
    // "\x80" literal is split because a following a would be read as another hex digit of the
    // escape.
    const Case cases[] = {
        {"banner_png", -1031345514},
        {"KnobGain_png", 2104657439},
        {"VUMeter_png", 1623350388},
        {"a", 97},
        {"abc", 96354},
        {"", 0},
        {"\xff", -1}, // bytes read as signed
        {"\x80"
         "a",
         -128 * 31 + 97},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ORV::hashAssetName (c.name), c.hash);
    }

    static_assert (ORV::hashAssetName ("abc") == 96354, "usable in constant expressions");
}

TEST (AssetTables, SetsHoldExactlyTheirEntriesNamedAfterTheirFiles)
{
    // These lists must be in byte order to match the sorted names: capitals come before lower
    // case, so "OVIcon_ico" precedes "banner_png", and 'O' comes before '_', so
    // "BackgroundOff_png" precedes "Background_png".
    const std::vector<std::string> makerEntries{"OVFolderIcon_ico", "OVIcon_ico", "banner_png", "courier_new_bold_ttf",
                                                "courier_new_ttf", "font_bold_otf", "font_regular_otf", "settings_png",
                                                "source_sans_pro_otf"};
    const std::vector<std::string> productEntries{"About_png", "BackgroundOff_png", "Background_png", "KnobCellsel_png",
                                                  "KnobEmphasis_png", "KnobGain_png", "KnobMakeUp_png",
                                                  "KnobPeakReduction_png", "KnobVULevel_png", "KnobWetDry_png",
                                                  "OVIcon_icns", "OVIcon_ico", "PowerLED_png", "SwitchCompressLimit_png",
                                                  "SwitchExtSC_png", "SwitchPower_png", "VUMeter_png"};

    // Comparing whole vectors catches a missing, an added and a duplicated entry alike, so adding
    // an asset means adding it here too.
    EXPECT_EQ (entriesOf (maker), makerEntries);
    EXPECT_EQ (entriesOf (product), productEntries);

    for (const auto* set : bothSets)
    {
        for (int i = 0; i < set->namedResourceListSize; ++i)
        {
            const auto* entry = set->namedResourceList[i];
            SCOPED_TRACE (std::string (set->name) + "::" + entry);

            // The entry name is the file name with its dots turned into underscores: "banner.png"
            // gives "banner_png". No other character is converted here, so a file name with a
            // space or hyphen would fail if its entry name replaced it.
            std::string fileName = set->resourceFileNames[i];
            std::replace (fileName.begin(), fileName.end(), '.', '_');
            EXPECT_EQ (fileName, entry);
            EXPECT_STREQ (set->getNamedResourceOriginalFilename (entry), set->resourceFileNames[i]);

            // Starts at -1 so that the size check passes only if the lookup wrote a size.
            int size = -1;
            EXPECT_NE (set->getNamedResource (entry, size), nullptr);
            EXPECT_GT (size, 0);
        }
    }
}

TEST (AssetTables, NullEmptyAndUnknownNamesGiveNullAndZero)
{
    // Near misses: a prefix of an entry, a file name in place of an entry name, a different case
    // and a trailing space. As the data lookup goes by hash, a name added here must not share its
    // hash with an entry of either set.
    const char* const names[] = {nullptr, "", "banner", "banner.png", "Banner_png", "KnobGain_png "};

    for (const auto* set : bothSets)
    {
        for (const auto* name : names)
        {
            // Null is tested first because building a std::string from a null pointer is
            // undefined.
            SCOPED_TRACE (std::string (set->name) + " " + (name == nullptr ? "(null)" : "\"" + std::string (name) + "\""));
            // A nonzero start shows that a failed lookup sets the size to 0 and doesn't just leave
            // it alone.
            int size = 12345;
            EXPECT_EQ (set->getNamedResource (name, size), nullptr);
            EXPECT_EQ (size, 0);
            EXPECT_EQ (set->getNamedResourceOriginalFilename (name), nullptr);
        }
    }
}

TEST (AssetTables, LookupFindsOnlyItsOwnSet)
{
    struct Case
    {
        const AssetSet* set;
        const char* name;
        const char* expected;
        int expectedSize;
    };

    // Each name is tried in both sets. OVIcon_ico is the one listed here that both hold, and each
    // set must return its own data.
    const Case cases[] = {
        {&maker, "banner_png", SharedBinaryData::banner_png, SharedBinaryData::banner_pngSize},
        {&product, "banner_png", nullptr, 0},
        {&maker, "settings_png", SharedBinaryData::settings_png, SharedBinaryData::settings_pngSize},
        {&product, "settings_png", nullptr, 0},
        {&product, "KnobGain_png", BinaryData::KnobGain_png, BinaryData::KnobGain_pngSize},
        {&maker, "KnobGain_png", nullptr, 0},
        {&product, "OVIcon_icns", BinaryData::OVIcon_icns, BinaryData::OVIcon_icnsSize},
        {&maker, "OVIcon_icns", nullptr, 0},
        {&maker, "OVFolderIcon_ico", SharedBinaryData::OVFolderIcon_ico, SharedBinaryData::OVFolderIcon_icoSize},
        {&product, "OVFolderIcon_ico", nullptr, 0},
        {&maker, "OVIcon_ico", SharedBinaryData::OVIcon_ico, SharedBinaryData::OVIcon_icoSize},
        {&product, "OVIcon_ico", BinaryData::OVIcon_ico, BinaryData::OVIcon_icoSize},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.set->name) + "::" + c.name);
        int size = -1;
        // Compares addresses, not text: the lookup must return the very array that the symbol
        // names.
        EXPECT_EQ (c.set->getNamedResource (c.name, size), c.expected);
        EXPECT_EQ (size, c.expectedSize);
    }

    ASSERT_NE (SharedBinaryData::OVIcon_ico, BinaryData::OVIcon_ico);
    // Sizes are compared first, so memcmp runs only when they are equal and can't read past the
    // shorter icon.
    const auto sameBytes = SharedBinaryData::OVIcon_icoSize == BinaryData::OVIcon_icoSize
                        && std::memcmp (SharedBinaryData::OVIcon_ico, BinaryData::OVIcon_ico, (size_t) BinaryData::OVIcon_icoSize) == 0;
    EXPECT_FALSE (sameBytes);
}

// Pins that getNamedResource matches on the hash alone: a different name with an equal hash still
// gets the entry's bytes and size. Adding a name comparison to that lookup would fail this test.
TEST (AssetTables, AnotherNameWithAnEntrysHashFindsThatEntry)
{
    for (const auto* set : bothSets)
    {
        for (int i = 0; i < set->namedResourceListSize; ++i)
        {
            const std::string entry = set->namedResourceList[i];
            const auto other = makeCollidingName (entry);
            SCOPED_TRACE (std::string (set->name) + ": " + entry + " / " + other);
            // These two must hold before the lookups mean anything: with the same name, or a
            // different hash, the result would say nothing about collisions.
            ASSERT_NE (other, entry);
            ASSERT_EQ (ORV::hashAssetName (other.c_str()), ORV::hashAssetName (entry.c_str()));

            int entrySize = 0, otherSize = 0;
            const auto* bytes = set->getNamedResource (entry.c_str(), entrySize);
            EXPECT_EQ (set->getNamedResource (other.c_str(), otherSize), bytes);
            EXPECT_EQ (otherSize, entrySize);

            // The file-name lookup compares the names themselves.
            EXPECT_EQ (set->getNamedResourceOriginalFilename (other.c_str()), nullptr);
        }
    }
}

TEST (AssetTables, ImagesDecodeToTheirListedSizes)
{
    struct Case
    {
        const AssetSet* set;
        const char* entry;
        const char* fileName;
        const char* data;
        int dataSize;
        int width, height;
    };

    // The data pointer tells apart images that share dimensions, such as the three 120 x 208
    // switches, which width and height alone could not.
    const Case cases[] = {
        {&maker, "banner_png", "banner.png", SharedBinaryData::banner_png, SharedBinaryData::banner_pngSize, 342, 108},
        {&maker, "settings_png", "settings.png", SharedBinaryData::settings_png, SharedBinaryData::settings_pngSize, 46, 108},
        {&product, "Background_png", "Background.png", BinaryData::Background_png, BinaryData::Background_pngSize, 2560, 590},
        {&product, "BackgroundOff_png", "BackgroundOff.png", BinaryData::BackgroundOff_png, BinaryData::BackgroundOff_pngSize, 2560, 590},
        {&product, "About_png", "About.png", BinaryData::About_png, BinaryData::About_pngSize, 2560, 590},
        {&product, "KnobGain_png", "KnobGain.png", BinaryData::KnobGain_png, BinaryData::KnobGain_pngSize, 226, 28672},
        {&product, "KnobPeakReduction_png", "KnobPeakReduction.png", BinaryData::KnobPeakReduction_png, BinaryData::KnobPeakReduction_pngSize, 238, 28672},
        {&product, "KnobMakeUp_png", "KnobMakeUp.png", BinaryData::KnobMakeUp_png, BinaryData::KnobMakeUp_pngSize, 159, 20224},
        {&product, "KnobWetDry_png", "KnobWetDry.png", BinaryData::KnobWetDry_png, BinaryData::KnobWetDry_pngSize, 159, 20224},
        {&product, "KnobEmphasis_png", "KnobEmphasis.png", BinaryData::KnobEmphasis_png, BinaryData::KnobEmphasis_pngSize, 160, 20224},
        {&product, "KnobCellsel_png", "KnobCellsel.png", BinaryData::KnobCellsel_png, BinaryData::KnobCellsel_pngSize, 128, 384},
        {&product, "KnobVULevel_png", "KnobVULevel.png", BinaryData::KnobVULevel_png, BinaryData::KnobVULevel_pngSize, 130, 384},
        {&product, "PowerLED_png", "PowerLED.png", BinaryData::PowerLED_png, BinaryData::PowerLED_pngSize, 135, 218},
        {&product, "SwitchPower_png", "SwitchPower.png", BinaryData::SwitchPower_png, BinaryData::SwitchPower_pngSize, 120, 208},
        {&product, "SwitchCompressLimit_png", "SwitchCompressLimit.png", BinaryData::SwitchCompressLimit_png, BinaryData::SwitchCompressLimit_pngSize, 120, 208},
        {&product, "SwitchExtSC_png", "SwitchExtSC.png", BinaryData::SwitchExtSC_png, BinaryData::SwitchExtSC_pngSize, 120, 208},
        {&product, "VUMeter_png", "VUMeter.png", BinaryData::VUMeter_png, BinaryData::VUMeter_pngSize, 322, 19328},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.set->name) + "::" + c.entry);

        int size = 0;
        EXPECT_EQ (c.set->getNamedResource (c.entry, size), c.data);
        EXPECT_EQ (size, c.dataSize);
        EXPECT_STREQ (c.set->getNamedResourceOriginalFilename (c.entry), c.fileName);

        // This handle stays in scope through the second request below, which keeps the image in
        // use, so the cache can hand back the same pixels.
        const auto image = juce::ImageCache::getFromMemory (c.data, c.dataSize);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        // Decoded once per data address while the image is held.
        EXPECT_EQ (juce::ImageCache::getFromMemory (c.data, c.dataSize).getPixelData(), image.getPixelData());
    }

    EXPECT_FALSE (juce::ImageCache::getFromMemory (nullptr, 0).isValid());
}

TEST (AssetTables, FontsLoadAsTheirFaces)
{
    struct Case
    {
        const char* data;
        int dataSize;
        const char* family;
        const char* style;
        const char* magic; // four bytes: "OTTO" for CFF outlines, 00 01 00 00 for TrueType
    };

    // Family and style are what the font data itself reports, not what the entry is called:
    // courier_new_ttf loads as Liberation Mono, and two separate entries both load as Source Sans
    // Pro Regular.
    const Case cases[] = {
        {SharedBinaryData::source_sans_pro_otf, SharedBinaryData::source_sans_pro_otfSize, "Source Sans Pro", "Regular", "OTTO"},
        {SharedBinaryData::font_regular_otf, SharedBinaryData::font_regular_otfSize, "Source Sans Pro", "Regular", "OTTO"},
        {SharedBinaryData::font_bold_otf, SharedBinaryData::font_bold_otfSize, "Source Sans Pro", "Bold", "OTTO"},
        {SharedBinaryData::courier_new_ttf, SharedBinaryData::courier_new_ttfSize, "Liberation Mono", "Regular", "\0\1\0\0"},
        {SharedBinaryData::courier_new_bold_ttf, SharedBinaryData::courier_new_bold_ttfSize, "Liberation Mono", "Bold", "\0\1\0\0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.family) + " " + c.style);
        // Guards the four-byte read below.
        ASSERT_GT (c.dataSize, 4);
        // A string comparison would not do here, as the TrueType signature begins with a zero byte
        // and would read as an empty string.
        EXPECT_EQ (std::memcmp (c.data, c.magic, 4), 0);

        const auto typeface = juce::Typeface::createSystemTypefaceFor (c.data, (size_t) c.dataSize);
        // Stops the test before the null pointer would be dereferenced.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        // A positive width shows that the loaded face can measure digits and a full stop, beyond
        // merely reporting its name.
        EXPECT_GT (juce::Font (typeface).withHeight (20.0f).getStringWidth ("3.0.0"), 0);
    }
}

// Looks only at the first four bytes, so it tells the icon format but does not decode the pictures
// inside.
TEST (AssetTables, IconsAreIconFiles)
{
    struct Case
    {
        const char* name;
        const char* data;
        int dataSize;
        const char* magic;
    };

    // An .ico file opens with two little-endian 16-bit words, 0 and then 1 for an icon, hence the
    // bytes 0 0 1 0. The .icns file opens with its format name as text.
    const Case cases[] = {
        {"SharedBinaryData::OVIcon_ico", SharedBinaryData::OVIcon_ico, SharedBinaryData::OVIcon_icoSize, "\0\0\1\0"},
        {"SharedBinaryData::OVFolderIcon_ico", SharedBinaryData::OVFolderIcon_ico, SharedBinaryData::OVFolderIcon_icoSize, "\0\0\1\0"},
        {"BinaryData::OVIcon_ico", BinaryData::OVIcon_ico, BinaryData::OVIcon_icoSize, "\0\0\1\0"},
        {"BinaryData::OVIcon_icns", BinaryData::OVIcon_icns, BinaryData::OVIcon_icnsSize, "icns"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GT (c.dataSize, 4);
        EXPECT_EQ (std::memcmp (c.data, c.magic, 4), 0);
    }
}
