// Identity and parameters of third-party plug-ins as our ABI layer reads them,
// against the plug-ins' own metadata (see ThirdPartyPlugins.h).

#include "ThirdPartyPlugins.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace hosttest
{
namespace
{

/** The leading fields of a LADSPA descriptor: another plug-in interface, with
    its own layout, through which the same plug-ins state their unique ID, name
    and maker. */
struct LadspaDescriptorHead
{
    // Order and types must stay those of the LADSPA descriptor, because the library's own record
    // is read through a cast pointer. The label and the properties are not used here but hold the
    // place of the fields after them.
    unsigned long uniqueId;
    const char* label;
    int properties;
    const char* name;
    const char* maker;
};

// Holds its own copies of the strings, so they stay valid after the library is closed.
struct LadspaInfo
{
    unsigned long uniqueId = 0;
    std::string name, maker;
};

// Reads descriptor 0 only. Returns false, leaving identity untouched, when the library does not
// open, lacks the entry point or has no such descriptor.
bool readLadspaInfo (const std::string& path, LadspaInfo& identity)
{
    // RTLD_LOCAL keeps the symbols of this build from resolving references in libraries loaded
    // later, and RTLD_NODELETE leaves it mapped after dlclose.
    void* library = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

    if (library == nullptr)
        return false;

    using DescriptorFunction = const LadspaDescriptorHead* (*) (unsigned long);
    auto function = reinterpret_cast<DescriptorFunction> (::dlsym (library, "ladspa_descriptor"));
    const auto* descriptor = function != nullptr ? function (0) : nullptr;

    // The copy has to happen before dlclose; after that the pointer is only compared with null.
    if (descriptor != nullptr)
        identity = {descriptor->uniqueId, descriptor->name, descriptor->maker};

    ::dlclose (library);
    return descriptor != nullptr;
}

std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (' ');
    // Strips spaces only. " dB " gives first = 1, last = 2 and so a length of 2. An all-blank text
    // returns early, since substr would throw on npos.
    return first == std::string::npos ? std::string() : text.substr (first, text.find_last_not_of (' ') - first + 1);
}

double parseNumber (const std::string& text, bool& ok)
{
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // strtod stops at the first character that does not fit, so "160 ms" reads as 160. When
    // nothing could be read, end stays at the start and ok becomes false.
    ok = !text.empty() && end != text.c_str();
    return value;
}

//==============================================================================
class ThirdPartyIdentity : public HostFixture, public ::testing::WithParamInterface<const PluginFact*>
{
protected:
    void SetUp() override
    {
        loadPlugin (thirdPartyVstPath (GetParam()->file), installHint (GetParam()->package));
    }
};

TEST_P (ThirdPartyIdentity, EffectRecordAndStringsMatchTheMetadata)
{
    const auto& fact = *GetParam();

    EXPECT_EQ (vsthost::Plugin::fourCharCode (plugin->getMagic()), "VstP");
    EXPECT_EQ (plugin->getEffectName(), fact.effectName);
    EXPECT_EQ (plugin->getVendorString(), fact.vendor);
    EXPECT_EQ (plugin->getVstVersion(), 2400);
    EXPECT_EQ (plugin->getNumInputs(), fact.numInputs);
    EXPECT_EQ (plugin->getNumOutputs(), fact.numOutputs);
    EXPECT_EQ (plugin->isSynth(), fact.isSynth);
    EXPECT_EQ (plugin->getCategory(), fact.isSynth ? 2 : 1); // synth or effect
    EXPECT_TRUE (plugin->canReplacing());
    EXPECT_EQ (plugin->getNumParameters(), (int) fact.parameters.size());
    EXPECT_EQ (plugin->getInitialDelay(), 0);
}

TEST_P (ThirdPartyIdentity, ParameterNamesLabelsAndDefaults)
{
    const auto& fact = *GetParam();
    // Must hold before the loop, which uses the plug-in's parameter index in the fact list.
    ASSERT_EQ (plugin->getNumParameters(), (int) fact.parameters.size());

    for (int i = 0; i < plugin->getNumParameters(); ++i)
    {
        const auto& expected = fact.parameters[(std::size_t) i];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (plugin->getParameterName (i), expected.name);
        EXPECT_EQ (trimmed (plugin->getParameterLabel (i)), expected.label);
        EXPECT_TRUE (plugin->canBeAutomated (i));

        // Names and labels are still checked for such a parameter; only its starting value is left
        // out.
        if (!expected.startsAtDefault)
            continue;

        // For ZamComp's "Ratio" this is (4 - 1) / (20 - 1), about 0.158.
        EXPECT_NEAR (plugin->getParameter (i), expected.normalise (expected.defaultValue), 1e-6);

        bool ok = false;
        const double shown = parseNumber (plugin->getParameterDisplay (i), ok);
        ASSERT_TRUE (ok) << "display \"" << plugin->getParameterDisplay (i) << "\"";
        // The tolerance scales with the range: 0.08 ms for a delay time of 1 to 8000 ms, 0.00001
        // for a 0 to 1 control.
        EXPECT_NEAR (shown, expected.defaultValue, 1e-5 * (expected.maximum - expected.minimum));
    }
}

TEST_P (ThirdPartyIdentity, SetParameterMovesValueAndDisplayAcrossTheRange)
{
    const auto& fact = *GetParam();

    for (int i = 0; i < plugin->getNumParameters(); ++i)
    {
        const auto& expected = fact.parameters[(std::size_t) i];
        SCOPED_TRACE (expected.name);

        // The ends show that the full range is reached, and 0.25 that the mapping between them is
        // linear: ZamDelay's "Time" must show 1 + 0.25 * 7999 = 2000.75.
        for (float normalised : {0.0f, 1.0f, 0.25f})
        {
            // A switch has no value between off and on.
            if (expected.toggled && normalised == 0.25f)
                continue;

            plugin->setParameter (i, normalised);
            EXPECT_NEAR (plugin->getParameter (i), normalised, 1e-6);

            bool ok = false;
            const double shown = parseNumber (plugin->getParameterDisplay (i), ok);
            ASSERT_TRUE (ok) << "display \"" << plugin->getParameterDisplay (i) << "\"";
            EXPECT_NEAR (shown, expected.minimum + normalised * (expected.maximum - expected.minimum),
                         1e-5 * (expected.maximum - expected.minimum));
        }
    }
}

std::string caseName (const ::testing::TestParamInfo<const PluginFact*>& info)
{
    // GoogleTest accepts no spaces in a case name and needs each to be unique within its suite, so
    // "3 Band EQ" becomes "3BandEQ". The cast matters because isalnum is undefined for negative
    // char values.
    std::string name = info.param->effectName;
    name.erase (std::remove_if (name.begin(), name.end(), [] (char c)
                                { return !std::isalnum ((unsigned char) c); }),
                name.end());
    return name;
}

// Taking addresses is fine here: the facts are function-local statics and live until the program
// ends.
INSTANTIATE_TEST_SUITE_P (DpfPlugins, ThirdPartyIdentity,
                          ::testing::Values (&zamComp(), &zamEq2(), &zamDelay(), &threeBandEq(), &kars()),
                          caseName);

//==============================================================================
// zam-plugins also ships LADSPA builds of its plug-ins.
class LadspaIdentity : public ThirdPartyIdentity
{
};

TEST_P (LadspaIdentity, UniqueIdAndMakerMatchTheLadspaDescriptor)
{
    const auto& fact = *GetParam();
    const auto path = thirdPartyLadspaPath (fact.ladspaFile);

    if (!fileExists (path))
        GTEST_SKIP() << "LADSPA build not found: " << path << " -- " << installHint (fact.package);

    LadspaInfo ladspa;
    ASSERT_TRUE (readLadspaInfo (path, ladspa)) << path;

    // unsigned long has 64 bits on 64-bit Linux, so both IDs are brought to 32 unsigned bits;
    // otherwise sign extension could make equal IDs differ.
    EXPECT_EQ ((std::uint32_t) plugin->getUniqueId(), (std::uint32_t) ladspa.uniqueId)
        << "VST '" << vsthost::Plugin::fourCharCode (plugin->getUniqueId()) << "' vs LADSPA '"
        << vsthost::Plugin::fourCharCode ((std::int32_t) ladspa.uniqueId) << "'";
    EXPECT_EQ (plugin->getEffectName(), ladspa.name);
    EXPECT_EQ (plugin->getVendorString(), ladspa.maker);
}

// List only facts that have a ladspaFile: it is null for threeBandEq and kars, and a null pointer
// cannot become the string that thirdPartyLadspaPath takes.
INSTANTIATE_TEST_SUITE_P (ZamPlugins, LadspaIdentity, ::testing::Values (&zamComp(), &zamEq2(), &zamDelay()), caseName);

//==============================================================================
class LspCompressorIdentity : public HostFixture
{
protected:
    void SetUp() override
    {
        loadPlugin (thirdPartyVstPath (LspCompressorFacts::file), installHint (LspCompressorFacts::package));
    }
};

TEST_F (LspCompressorIdentity, ChannelsFlagsAndParameterNamesMatchTheMetadata)
{
    EXPECT_EQ (vsthost::Plugin::fourCharCode (plugin->getMagic()), "VstP");
    EXPECT_EQ (plugin->getNumInputs(), LspCompressorFacts::numInputs);
    EXPECT_EQ (plugin->getNumOutputs(), LspCompressorFacts::numOutputs);
    EXPECT_TRUE (plugin->canReplacing());
    EXPECT_TRUE (plugin->programsAreChunks());
    EXPECT_FALSE (plugin->isSynth());

    const auto& symbols = LspCompressorFacts::symbols();
    ASSERT_EQ (plugin->getNumParameters(), (int) symbols.size());

    // Checked apart from the loop, because the symbol list has "enabled" at this index.
    EXPECT_EQ (plugin->getParameterName (0), "bypass");

    for (int i = 1; i < plugin->getNumParameters(); ++i)
        EXPECT_EQ (plugin->getParameterName (i), symbols[(std::size_t) i]) << "parameter " << i;
}

TEST_F (LspCompressorIdentity, DefaultsShowAsTheMetadataGivesThem)
{
    for (const auto& expected : LspCompressorFacts::defaults())
    {
        SCOPED_TRACE (expected.symbol);
        const int index = parameterIndex (expected.symbol);
        // Stops the test when no parameter has this symbol, before the index is used.
        ASSERT_GE (index, 0);

        bool ok = false;
        // The tolerance below grows with the value: 0.006 at 0 dB, 0.018 for the attack threshold
        // of about -12 dB, and about 20 for 20000 Hz.
        const double shown = parseNumber (plugin->getParameterDisplay (index), ok);
        ASSERT_TRUE (ok) << plugin->getParameterDisplay (index);

        // Shown with two to three significant decimals.
        EXPECT_NEAR (shown, expected.displayed, 0.006 + 0.001 * std::abs (expected.displayed));
        // Compared without trimming, so the label of "cr" must be truly empty and not just blank.
        EXPECT_EQ (plugin->getParameterLabel (index), expected.label);
    }
}

} // namespace
} // namespace hosttest
