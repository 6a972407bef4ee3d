// The audio thread allocates nothing while the editor is open and repainting:
// only allocations inside process calls on the audio thread count (the
// editor's own message thread allocates as it likes), through the
// process-wide allocator replacement of AllocationCounter.cpp.

#include "AllocationCounter.h"
#include "EditorFixture.h"
#include "ParameterNames.h"

#include <cmath>
#include <optional>

using namespace hosttest;
using kalvane::test::AllocationCounts;
using kalvane::test::AllocationScope;

namespace
{

/** Counts, on the audio thread, what each process call allocates. The first
    `blocksToSkip` calls are left out (a plug-in may allocate on its first
    block after a prepare). Read the totals after the thread has stopped. */
class CountingObserver : public vsthost::ProcessObserver
{
public:
    explicit CountingObserver (long blocksToSkip) : toSkip (blocksToSkip) {}

    void beforeProcess() noexcept override
    {
        if (numSeen++ >= toSkip)
            scope.emplace();
    }

    void afterProcess() noexcept override
    {
        if (!scope)
            return;

        auto counts = scope->getCounts();
        scope.reset();
        ++numCounted;
        allocations += kalvane::test::allocationsOutsideExecutable (counts);
        frees += kalvane::test::freesOutsideExecutable (counts);

        if (firstOffending.callers.empty() && !counts.callers.empty())
            firstOffending = std::move (counts);
    }

    long numSeen = 0, numCounted = 0, allocations = 0, frees = 0;
    AllocationCounts firstOffending;

private:
    long toSkip;
    std::optional<AllocationScope> scope;
};

class KalvaneEditorAllocations : public EditorFixture
{
};

} // namespace

TEST_F (KalvaneEditorAllocations, AudioThreadAllocatesNothingWhileTheEditorRepaints)
{
    // The host's record of calls grows a vector on the calling thread; a
    // real host doesn't. Allocations of the host's own code are left out anyway.
    plugin->host().setRecordingEnabled (false);

    CountingObserver observer (1);
    startAudio (vsthost::AudioInput::sine (-3.0), &observer);
    openEditor();

    // The editor repaints for the host's parameter changes and for a user's
    // drag, and opens again, while blocks go on.
    const int gain = parameterIndex (ORV::ParameterID::gain);
    ASSERT_GE (gain, 0);

    for (int step = 0; step < 20; ++step)
    {
        plugin->setParameter (gain, (float) (0.5 + 0.45 * std::sin (0.5 * step)));
        pump (std::chrono::milliseconds (25));
    }

    // Gain up with the left button, then down with the right (Makeup follows).
    drag ({410, 147}, {410, 60}, 20);
    closeEditor();
    openEditor();
    drag ({410, 147}, {410, 230}, 20, MouseButton::right);
    screenshot (std::chrono::milliseconds (500));
    stopAudio();

    std::cout << "[ counts   ] " << observer.numCounted << " process calls counted: " << observer.allocations
              << " allocations, " << observer.frees << " frees\n";

    EXPECT_GT (observer.numCounted, 100) << "too few blocks to tell";
    EXPECT_EQ (observer.allocations, 0) << kalvane::test::describeCallers (observer.firstOffending);
    EXPECT_EQ (observer.frees, 0);
}
