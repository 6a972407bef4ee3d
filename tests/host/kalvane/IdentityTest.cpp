/*
 * Checks what a host can read from the plug-in and what the plug-in reports back: identity and
 * flags, latency, parameter names and texts, and the edits recorded by the test host. Each test
 * loads its own plug-in, so no state passes between tests. The parameter list fixes Gain Reduction
 * at host index 0, and the last test relies on that index when it counts edits.
 */
#include "KalvanePlugin.h"

#include <chrono>
#include <thread>

using namespace kalvane::test;

TEST (KalvaneIdentity, HostSeesTheProductsIdentityAndFlags)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (vsthost::Plugin::fourCharCode (plugin->getMagic()), "VstP");
    EXPECT_EQ (plugin->getEffectName(), "Kalvane");
    EXPECT_EQ (plugin->getProductString(), "Kalvane");
    EXPECT_EQ (plugin->getVendorString(), "Orvanne");
    EXPECT_EQ (vsthost::Plugin::fourCharCode (plugin->getUniqueId()), "Kvn2");
    EXPECT_EQ (plugin->getVersion(), 0x30000);
    EXPECT_EQ (plugin->getVendorVersion(), 0x30000);
    EXPECT_EQ (plugin->getVstVersion(), 2400);
    EXPECT_EQ (plugin->getCategory(), 1);
    EXPECT_TRUE (plugin->keysRequired());

    // editor, replacing, program chunks, no sound in stop, double replacing; nothing else
    EXPECT_EQ (plugin->getFlags(), 0x1 | 0x10 | 0x20 | 0x200 | 0x1000);

    EXPECT_EQ (plugin->getNumInputs(), 4);
    EXPECT_EQ (plugin->getNumOutputs(), 2);
    EXPECT_EQ (plugin->getNumParameters(), 11);
    EXPECT_EQ (plugin->getNumPrograms(), 21);
    EXPECT_EQ (plugin->getTailSize(), 0);

    // In VST 2 a canDo answer of -1 is an explicit no, while 0 would only mean "don't know"; the
    // test insists on the refusal.
    for (auto midi : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent"})
        EXPECT_EQ (plugin->canDo (midi), -1) << midi;

    EXPECT_EQ (plugin->canDo ("bypass"), 1);
}

TEST (KalvaneIdentity, LatencyIsZeroUntilTheFirstPrepareAndThirtyTwoAfter)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getInitialDelay(), 0);
    plugin->prepare (48000.0, 512);
    EXPECT_EQ (plugin->getInitialDelay(), 32);

    // The wrapper tells the host from its message thread, a moment later.
    auto ioChangedAfterWaiting = [&plugin] (int expected)
    {
        // Polls for up to 100 x 10 ms and stops early once the expected count is reached.
        for (int i = 0; i < 100 && plugin->host().getNumIoChanged() < expected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // The extra wait lets a surplus notification arrive, so a count that is too high is caught
        // as well.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        return plugin->host().getNumIoChanged();
    };

    EXPECT_EQ (ioChangedAfterWaiting (1), 1);

    plugin->prepare (96000.0, 256);
    EXPECT_EQ (plugin->getInitialDelay(), 32);
    // Waiting for a second notification that must not come runs the full second of polling; the
    // count still being 1 then shows that an unchanged latency is not announced again.
    EXPECT_EQ (ioChangedAfterWaiting (2), 1) << "the host is told once";
}

TEST (KalvaneParameters, HostListsElevenParametersWithDefaultTexts)
{
    struct Case
    {
        const char* name;
        const char* display;
        bool automatable;
    };

    // The order matters: a row's position is the host index it is checked at, so moving a
    // parameter in the plug-in fails here.
    const Case cases[] = {
        {"Gain Reduction", "0.0000000", false},
        {"Power", "On", true},
        {"Peak Rec", "0.00", true},
        {"Gain", "25.00", true},
        {"Mode", "Compress", true},
        {"VULevel", "GainRed", true},
        {"Ext Sidechain", "Off", true},
        {"Emphasis", "0.80", true},
        {"Cell Select", "Cell A", true},
        {"Makeup", "0.0", true},
        {"Mix", "100.0", true},
    };

    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (plugin->getParameterName (index), c.name);
        EXPECT_EQ (plugin->getParameterDisplay (index), c.display);
        EXPECT_EQ (plugin->getParameterLabel (index), "");
        EXPECT_EQ (plugin->canBeAutomated (index), c.automatable);
        ++index;
    }
}

TEST (KalvaneParameters, TextsTypedIntoTheHostSetTheParameters)
{
    struct Case
    {
        const char* id;
        const char* text;
        float normalised;
        const char* display;
    };

    // Numbers beyond the range are clamped and text without a number reads as 0. Makeup fits a
    // linear range from -30 to 30: "-15" gives (-15 + 30) / 60 = 0.25, and "40" stops at 30,
    // normalised 1. Choices are spread evenly, which puts Cell B, the middle one, at 0.5.
    const Case cases[] = {
        {"Mix", "50", 0.5f, "50.00"},
        {"Mix", "150", 1.0f, "100.0"},
        {"Gain", "abc", 0.0f, "0.00"},
        {"Emphasis", "0.33", 0.33f, "0.33"},
        {"Makeup", "-15", 0.25f, "-15.0"},
        {"Makeup", "40", 1.0f, "30.0"},
        {"Mode", "Limit", 1.0f, "Limit"},
        {"VULevel", "Output", 1.0f, "Output"},
        {"Cell Select", "Cell B", 0.5f, "Cell B"},
    };

    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " <- " << c.text);
        const auto index = hostIndex (*plugin, c.id);
        EXPECT_TRUE (plugin->setParameterFromString (index, c.text));
        EXPECT_NEAR (plugin->getParameter (index), c.normalised, 1.0e-6f);
        // The text is read back from the stored value, not echoed: "150" typed into Mix returns as
        // "100.0".
        EXPECT_EQ (plugin->getParameterDisplay (index), c.display);
    }
}

TEST (KalvaneParameters, GainReductionIsWrittenOncePerProcessedBlockOnly)
{
    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 256);
    // Drops whatever loading and preparing recorded, so that the counts below come from rendering
    // alone.
    plugin->host().clearRecorded();

    // Five whole blocks of 256 samples, hence the five writes expected below.
    vsthost::Channels<float> input (2, std::vector<float> (256 * 5, 0.0f));
    vsthost::render (*plugin, input, vsthost::BlockPlan::fixed (256));

    auto countGainReductionWrites = [&plugin]
    {
        int n = 0;
        for (auto& a : plugin->host().getAutomation())
            n += a.index == 0 ? 1 : 0;
        return n;
    };

    EXPECT_EQ (countGainReductionWrites(), 5);

    // Each write must also open its own edit gesture, so the begin calls for index 0 match the
    // number of blocks.
    int begins = 0;
    for (auto index : plugin->host().getBeginEdits())
        begins += index == 0 ? 1 : 0;
    EXPECT_EQ (begins, 5);

    // The same plug-in goes on in bypass; without this reset the five earlier writes would still
    // be counted.
    plugin->host().clearRecorded();
    EXPECT_TRUE (plugin->setBypass (true));
    vsthost::render (*plugin, input, vsthost::BlockPlan::fixed (256));
    EXPECT_EQ (countGainReductionWrites(), 0) << "not while bypassed";
}
