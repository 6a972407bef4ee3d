/*
 * Checks the plug-in's factory programs from the host's side: their names and order, what a
 * program change does to the parameters, and when such a change is dropped. Each test loads its
 * own instance, so nothing carries over between them. A program change takes effect at once only
 * after a block has been processed, so the tests that need it call prepare, then processOneBlock,
 * then setProgram.
 */
#include "KalvanePlugin.h"

#include <algorithm>

using namespace kalvane::test;

namespace
{
const char* const programNames[] = {
    "Default",
    "Bass Drum",
    "Snare Drum",
    "Toms",
    "Voice",
    "Voice Backings",
    "Bass Shaper",
    "Noisy Snare",
    "Slight Compression",
    "Tone Stabilizer",
    "Hefty 808",
    "Bass Cruiser",
    "Beat Glue",
    "Drum Push",
    "Sustained Key",
    "Vintage Warmth",
    "Sibilant Vox",
    "Acoustic Guitar",
    "Drum Group",
    "Strings",
    "Pump",
};

// Renders 64 silent stereo samples in one block. The plug-in must already be prepared for at least
// 64 samples.
void processOneBlock (vsthost::Plugin& plugin)
{
    vsthost::Channels<float> input (2, std::vector<float> (64, 0.0f));
    vsthost::render (plugin, input, vsthost::BlockPlan::fixed (64));
}

std::vector<std::string> displays (const vsthost::Plugin& plugin)
{
    std::vector<std::string> texts;
    // Index 0, the Gain Reduction readout, is left out, so texts[0] belongs to parameter 1.
    for (int i = 1; i < plugin.getNumParameters(); ++i)
        texts.push_back (plugin.getParameterDisplay (i));
    return texts;
}
} // namespace

TEST (KalvanePrograms, HostSeesTheTwentyOneFactoryProgramsByIndex)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 21);

    for (int i = 0; i < 21; ++i)
        EXPECT_EQ (plugin->getProgramName (i), programNames[i]) << i;

    EXPECT_EQ (plugin->getProgram(), 0);
    EXPECT_EQ (plugin->getCurrentProgramName(), "Default");
}

TEST (KalvanePrograms, ProgramAppliedAfterABlockSetsEveryParameterAndTellsTheHost)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 64);
    processOneBlock (*plugin);
    // Forgets what was recorded during setup, so that the list read below holds only what
    // setProgram sends.
    plugin->host().clearRecorded();

    plugin->setProgram (10);

    EXPECT_EQ (plugin->getProgram(), 10);
    EXPECT_EQ (plugin->getCurrentProgramName(), "Hefty 808");
    EXPECT_EQ (displays (*plugin),
               (std::vector<std::string>{"On", "9.86", "57.97", "Limit", "GainRed", "Off", "0.33", "Cell A", "-8.3", "39.82"}));
    EXPECT_FLOAT_EQ (plugin->getParameter (hostIndex (*plugin, "Makeup")), 0.333967f);

    std::vector<int> notified;
    for (auto& a : plugin->host().getAutomation())
        notified.push_back (a.index);
    // The order of the notifications does not matter, but sorting keeps duplicates, so a parameter
    // reported twice still fails the comparison.
    std::sort (notified.begin(), notified.end());
    EXPECT_EQ (notified, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "every parameter once, and not Gain Reduction";
}

TEST (KalvanePrograms, ProgramChangeBeforeTheFirstBlockIsIgnoredOnce)
{
    struct Case
    {
        const char* name;
        bool prepareFirst;
    };

    // A change is dropped once after construction and once again after prepare. In the second case
    // program 3 uses up the first drop, so the one checked below can only come from prepare.
    for (auto c : {Case{"after loading", false}, Case{"after the first prepare", true}})
    {
        SCOPED_TRACE (c.name);
        auto plugin = loadKalvane();
        ASSERT_NE (plugin, nullptr);

        if (c.prepareFirst)
        {
            plugin->setProgram (3); // drops the flag set at construction
            plugin->prepare (48000.0, 64);
        }

        const auto before = displays (*plugin);
        plugin->setProgram (20);
        EXPECT_EQ (plugin->getProgram(), 0);
        EXPECT_EQ (displays (*plugin), before);

        // The same request again now goes through, which shows that one change is dropped and not
        // all of them until a block runs.
        plugin->setProgram (20);
        EXPECT_EQ (plugin->getProgram(), 20);
        EXPECT_EQ (plugin->getParameterDisplay (hostIndex (*plugin, "Mix")), "15.60");
    }
}

TEST (KalvanePrograms, ProgramsSetGainAndMakeupExactlyWhileTheLinkIsOff)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 64);
    processOneBlock (*plugin);

    // Both values are read after one program change, so a Makeup that followed Gain, or the
    // reverse, would miss its number.
    plugin->setProgram (15);
    EXPECT_FLOAT_EQ (plugin->getParameter (hostIndex (*plugin, "Gain")), 0.652273f);
    EXPECT_FLOAT_EQ (plugin->getParameter (hostIndex (*plugin, "Makeup")), 0.333334f);
}
