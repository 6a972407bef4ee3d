// What our test host answers and records: tests of our own plug-in rely on it.

#include "ThirdPartyPlugins.h"
#include "vsthost/Vst2.h"

namespace hosttest
{
namespace
{

// Sends opcodes straight to the test host and checks both the answer that comes back and what the
// host has recorded. The HostAnswers tests need no plug-in: they build a Host of their own, set
// its state and ask through call, or through timeInfo for the time record. The HostWithPlugin
// tests load a plug-in and query the host that belongs to it, so prepare and process must run
// before the answers are read. The last test gives Plugin::load paths it must refuse and looks at
// the error text.
std::intptr_t call (vsthost::Host& host, int opcode, int index = 0, std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
{
    return host.handleCallback (nullptr, opcode, index, value, ptr, opt);
}

// The host answers with an address packed into an integer, so the result is a view of that record
// and not a copy. Read what you need from it before asking again. The value 0xffff requests all of
// the low 16 flag bits.
const Vst2::VstTimeInfo& timeInfo (vsthost::Host& host)
{
    return *reinterpret_cast<const Vst2::VstTimeInfo*> (call (host, Vst2::audioMasterGetTime, 0, 0xffff));
}

TEST (HostAnswers, VersionCanDoAndStrings)
{
    vsthost::Host host;
    EXPECT_EQ (call (host, Vst2::audioMasterVersion), 2400);

    // Arrays rather than literals, because call takes a plain void* and a string literal is const.
    char sendTimeInfo[] = "sendVstTimeInfo", offline[] = "offline", unknown[] = "somethingNew";
    EXPECT_EQ (call (host, Vst2::audioMasterCanDo, 0, 0, sendTimeInfo), 1);
    EXPECT_EQ (call (host, Vst2::audioMasterCanDo, 0, 0, offline), -1);
    EXPECT_EQ (call (host, Vst2::audioMasterCanDo, 0, 0, unknown), 0);
    host.setCanDo ("somethingNew", 1);
    EXPECT_EQ (call (host, Vst2::audioMasterCanDo, 0, 0, unknown), 1);
    // The log keeps duplicates and the order of asking: "somethingNew" is there twice, once from
    // before setCanDo and once from after it.
    EXPECT_EQ (host.getCanDoQueries(), (std::vector<std::string>{"sendVstTimeInfo", "offline", "somethingNew", "somethingNew"}));

    char vendor[Vst2::kVstMaxVendorStrLen + 1]{};
    EXPECT_EQ (call (host, Vst2::audioMasterGetVendorString, 0, 0, vendor), 1);
    EXPECT_STREQ (vendor, "Orvanne");

    // Outside a process call the host is on its user thread.
    EXPECT_EQ (call (host, Vst2::audioMasterGetCurrentProcessLevel), Vst2::kVstProcessLevelUser);
}

TEST (HostAnswers, TimeInfoReportsTheTransport)
{
    vsthost::Host host;
    auto& transport = host.transport();
    transport.playing = true;
    transport.looping = true;
    // The values differ from one another, so two swapped fields would show, and a double holds
    // each of them exactly, so EXPECT_EQ needs no tolerance.
    transport.tempoBpm = 93.5;
    transport.samplePosition = 12345.0;
    transport.ppqPosition = 7.25;
    transport.barStartPpq = 4.0;
    transport.cycleStartPpq = 2.0;
    transport.cycleEndPpq = 10.0;
    transport.timeSigNumerator = 3;
    transport.timeSigDenominator = 8;
    transport.changed = true;

    const auto& info = timeInfo (host);
    EXPECT_EQ (info.tempo, 93.5);
    EXPECT_EQ (info.samplePos, 12345.0);
    EXPECT_EQ (info.ppqPos, 7.25);
    EXPECT_EQ (info.barStartPos, 4.0);
    EXPECT_EQ (info.cycleStartPos, 2.0);
    EXPECT_EQ (info.cycleEndPos, 10.0);
    EXPECT_EQ (info.timeSigNumerator, 3);
    EXPECT_EQ (info.timeSigDenominator, 8);
    EXPECT_EQ (info.sampleRate, host.getSampleRate());

    const int valid = Vst2::kVstTempoValid | Vst2::kVstPpqPosValid | Vst2::kVstBarsValid | Vst2::kVstTimeSigValid | Vst2::kVstCyclePosValid;
    // Comparing with the whole mask demands all five bits; a check for non-zero would pass with
    // just one of them set.
    EXPECT_EQ (info.flags & valid, valid);
    EXPECT_NE (info.flags & Vst2::kVstTransportPlaying, 0);
    EXPECT_NE (info.flags & Vst2::kVstTransportCycleActive, 0);
    EXPECT_EQ (info.flags & Vst2::kVstTransportRecording, 0);
    EXPECT_NE (info.flags & Vst2::kVstTransportChanged, 0);

    // "Changed" is reported once; stopping clears the playing flag.
    transport.playing = false;
    const auto& next = timeInfo (host);
    // Nothing here resets transport.changed, so the first request must have used it up.
    EXPECT_EQ (next.flags & (Vst2::kVstTransportChanged | Vst2::kVstTransportPlaying), 0);
    EXPECT_EQ (host.getNumTimeInfoRequests(), 2);
}

TEST (HostAnswers, RecordsAutomationAndGesturesInOrder)
{
    vsthost::Host host;
    call (host, Vst2::audioMasterBeginEdit, 3);
    call (host, Vst2::audioMasterAutomate, 3, 0, nullptr, 0.25f);
    call (host, Vst2::audioMasterEndEdit, 3);
    call (host, Vst2::audioMasterIOChanged);
    call (host, Vst2::audioMasterGetSampleRate); // a query: answered, not recorded

    const auto calls = host.getCalls();
    // Five callbacks went in and four are expected. ASSERT stops the test here, so the indexing
    // below cannot run past the end.
    ASSERT_EQ (calls.size(), 4u);
    EXPECT_EQ (calls[0].opcode, Vst2::audioMasterBeginEdit);
    EXPECT_EQ (calls[1].opcode, Vst2::audioMasterAutomate);
    EXPECT_EQ (calls[2].opcode, Vst2::audioMasterEndEdit);

    ASSERT_EQ (host.getAutomation().size(), 1u);
    EXPECT_EQ (host.getAutomation()[0].index, 3);
    EXPECT_EQ (host.getAutomation()[0].value, 0.25f);
    EXPECT_EQ (host.getBeginEdits(), std::vector<int>{3});
    EXPECT_EQ (host.getEndEdits(), std::vector<int>{3});
    EXPECT_EQ (host.getNumIoChanged(), 1);

    host.clearRecorded();
    EXPECT_TRUE (host.getCalls().empty());
}

//==============================================================================
class HostWithPlugin : public HostFixture
{
protected:
    void SetUp() override { loadPlugin (thirdPartyVstPath (zamEq2().file), installHint (zamEq2().package)); }
};

TEST_F (HostWithPlugin, RateAndBlockSizeAnswersFollowPrepare)
{
    prepare (96000.0, 256);
    auto& host = plugin->host();
    EXPECT_EQ (call (host, Vst2::audioMasterGetSampleRate), 96000);
    EXPECT_EQ (call (host, Vst2::audioMasterGetBlockSize), 256);
    EXPECT_EQ (timeInfo (host).sampleRate, 96000.0);
}

TEST_F (HostWithPlugin, TransportAdvancesWhilePlaying)
{
    prepare (48000.0, 512);
    auto& transport = plugin->host().transport();
    transport.tempoBpm = 120.0;
    transport.timeSigNumerator = 4;
    transport.timeSigDenominator = 4;

    // One channel of 144000 zero samples, three seconds at 48 kHz; ZamEQ2 has a single input.
    const vsthost::Channels<float> input{std::vector<float> (48000 * 3)};
    process (input);
    EXPECT_EQ (transport.samplePosition, 0.0); // stopped

    transport.playing = true;
    process (input);
    // Only the second run counts: 144000, not 288000.
    EXPECT_EQ (transport.samplePosition, 3.0 * 48000.0);
    EXPECT_NEAR (transport.ppqPosition, 6.0, 1e-9); // three seconds at two beats a second
    // In 4/4 bars start at 0, 4 and 8 quarter notes, so position 6 lies in the bar that began at
    // 4.
    EXPECT_NEAR (transport.barStartPpq, 4.0, 1e-9);
}

TEST (PluginLoading, FailuresSayWhy)
{
    std::string error;
    EXPECT_EQ (vsthost::Plugin::load ("/nonexistent/plugin.so", &error), nullptr);
    EXPECT_FALSE (error.empty());

    // A library that is no VST 2 plug-in: a LADSPA build exports neither entry point.
    const auto ladspa = thirdPartyLadspaPath (zamComp().ladspaFile);

    if (!fileExists (ladspa))
        GTEST_SKIP() << "LADSPA build not found: " << ladspa << " -- " << installHint (zamComp().package);

    // Cleared so that the text checked below can only come from the second load.
    error.clear();
    EXPECT_EQ (vsthost::Plugin::load (ladspa, &error), nullptr);
    EXPECT_NE (error.find ("neither VSTPluginMain nor main"), std::string::npos) << error;
}

} // namespace
} // namespace hosttest
