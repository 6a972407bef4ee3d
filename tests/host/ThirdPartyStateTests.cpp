// Chunks through our ABI layer: a third-party plug-in's state saved from one
// instance and restored into another, as a host does with a project.

#include "ThirdPartyPlugins.h"

namespace hosttest
{
namespace
{

// Saves a plug-in's state as a chunk and checks what comes back when the chunk is restored. The
// fixture loads one compressor for each test, and readState takes a snapshot of parameter values
// and display texts that the tests compare around setChunk. One test carries a chunk to a second
// instance, one undoes edits on the same instance, and the last checks that a plug-in without the
// chunk flag gives empty chunks.
struct ParameterState
{
    std::vector<float> values;
    std::vector<std::string> displays;
};

ParameterState readState (const vsthost::Plugin& plugin)
{
    ParameterState state;

    for (int i = 0; i < plugin.getNumParameters(); ++i)
    {
        state.values.push_back (plugin.getParameter (i));
        state.displays.push_back (plugin.getParameterDisplay (i));
    }

    return state;
}

class LspCompressorState : public HostFixture
{
protected:
    void SetUp() override
    {
        loadPlugin (thirdPartyVstPath (LspCompressorFacts::file), installHint (LspCompressorFacts::package));
    }

    // A failed load is recorded as a test failure but still returns null, so the caller must check
    // the pointer before using it.
    std::unique_ptr<vsthost::Plugin> loadAnother()
    {
        std::string error;
        auto another = vsthost::Plugin::load (thirdPartyVstPath (LspCompressorFacts::file), &error);
        EXPECT_NE (another, nullptr) << error;
        return another;
    }
};

TEST_F (LspCompressorState, BankChunkCarriesTheParametersToAnotherInstance)
{
    ASSERT_TRUE (plugin->programsAreChunks());
    const auto defaultChunk = plugin->getChunk();
    ASSERT_FALSE (defaultChunk.empty());

    // Values on the parameters' own grids (LSP rounds values it stores).
    setParameter ("g_out", 0.3f);
    setParameter ("cr", 0.8f);
    setParameter ("at", 0.25f);
    setParameter ("cm", 1.0f);
    const auto edited = readState (*plugin);
    const auto editedChunk = plugin->getChunk();
    EXPECT_NE (editedChunk, defaultChunk);

    auto other = loadAnother();
    ASSERT_NE (other, nullptr);
    // If a fresh instance already showed the edited texts, the comparison after setChunk would
    // prove nothing.
    EXPECT_NE (readState (*other).displays, edited.displays);

    other->setChunk (editedChunk);
    const auto restored = readState (*other);

    // The loop indexes both snapshots, so a length mismatch must stop the test here; readState
    // gives displays the same length as values.
    ASSERT_EQ (restored.values.size(), edited.values.size());
    for (std::size_t i = 0; i < edited.values.size(); ++i)
    {
        SCOPED_TRACE (plugin->getParameterName ((int) i));
        EXPECT_NEAR (restored.values[i], edited.values[i], 1e-4);
        EXPECT_EQ (restored.displays[i], edited.displays[i]);
    }
}

TEST_F (LspCompressorState, RestoringTheOldChunkUndoesEdits)
{
    const auto before = readState (*plugin);
    const auto chunk = plugin->getChunk();
    ASSERT_FALSE (chunk.empty());

    setParameter ("g_in", 0.8f);
    setParameter ("rt", 0.1f);
    // The edits must be visible first, or the final comparison would pass even if setChunk did
    // nothing.
    ASSERT_NE (readState (*plugin).displays, before.displays);

    plugin->setChunk (chunk);
    EXPECT_EQ (readState (*plugin).displays, before.displays);
}

TEST (ThirdPartyChunks, PluginWithoutTheChunkFlagGivesNoChunk)
{
    const auto& fact = zamComp();
    const auto path = thirdPartyVstPath (fact.file);

    if (!fileExists (path))
        GTEST_SKIP() << "plug-in not found: " << path << " -- " << installHint (fact.package);

    auto plugin = vsthost::Plugin::load (path);
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->programsAreChunks());
    EXPECT_TRUE (plugin->getChunk().empty());
    EXPECT_TRUE (plugin->getChunk (true).empty());
}

} // namespace
} // namespace hosttest
