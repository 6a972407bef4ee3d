// The audio thread never allocates: every process call after the first
// prepare and the first block, with the host's parameter changes between
// blocks, is counted through the process-wide allocator replacement of
// AllocationCounter.cpp.

#include "AllocationCounter.h"
#include "BlockFeeder.h"
#include "KalvanePlugin.h"
#include "TestSignals.h"

#include <cmath>
#include <iostream>

using namespace kalvane::test;

namespace
{

/** Allocation counts summed over many scopes. */
struct Tally
{
    long calls = 0;
    long allocations = 0;
    long fromHost = 0;
    long frees = 0;
    long freesByHost = 0;
    AllocationCounts firstOffending;

    void add (const AllocationCounts& counts)
    {
        ++calls;
        allocations += allocationsOutsideExecutable (counts);
        fromHost += counts.fromExecutable;
        frees += freesOutsideExecutable (counts);
        freesByHost += counts.freesFromExecutable;

        if (firstOffending.callers.empty() && !counts.callers.empty())
            firstOffending = counts;
    }

    std::string describe (const char* what) const
    {
        return std::string (what) + ": " + std::to_string (allocations) + " allocations and " + std::to_string (frees) + " frees in " + std::to_string (calls) + " calls (the test host itself: " + std::to_string (fromHost) + " allocations, " + std::to_string (freesByHost) + " frees)\n" + describeCallers (firstOffending);
    }
};

/** Normalised value of host parameter `index` before block `block`: every
    parameter moves at every block, and the choices change every few blocks. */
float automationValue (int index, int block)
{
    return (float) (0.5 + 0.5 * std::sin (0.37 * block + 1.1 * index));
}

template <typename Sample>
void processCounted (BlockFeeder<Sample>& feeder, int size, Tally& tally)
{
    feeder.stage (size);
    {
        AllocationScope scope;
        feeder.run();
        tally.add (scope.getCounts());
    }
    feeder.collect();
}

void setEveryParameterCounted (vsthost::Plugin& plugin, int block, Tally& tally)
{
    AllocationScope scope;

    for (int index = 1; index < plugin.getNumParameters(); ++index)
        plugin.setParameter (index, automationValue (index, block));

    tally.add (scope.getCounts());
}

} // namespace

TEST (KalvaneAllocations, CounterSeesAllocationsMadeInsideThePlugin)
{
    if (!allocationCallersKnown())
        GTEST_SKIP() << "the sanitizer's allocator hooks don't tell who allocated";

    auto plugin = loadKalvane();
    ASSERT_NE (plugin, nullptr);

    // Saving the state builds XML and a memory block inside the plug-in.
    AllocationCounts counts;
    {
        AllocationScope scope;
        const auto chunk = plugin->getChunk();
        counts = scope.getCounts();
        EXPECT_FALSE (chunk.empty());
    }

    EXPECT_GT (allocationsOutsideExecutable (counts), 0);
    EXPECT_GT (counts.fromExecutable, 0) << "the host copies the chunk into a vector";

    bool seenInPlugin = false;
    for (auto* caller : counts.callers)
        seenInPlugin = seenInPlugin || isCodeIn (caller, "Kalvane.so");

    EXPECT_TRUE (seenInPlugin) << describeCallers (counts);
}

TEST (KalvaneAllocations, ProcessingAndParameterChangesAllocateNothing)
{
    struct Case
    {
        vsthost::Precision precision;
        const char* name;
    };

    const Case cases[] = {
        {vsthost::Precision::single, "single precision"},
        {vsthost::Precision::doublePrecision, "double precision"},
    };

    // Block sizes that change from call to call, up to the prepared maximum.
    const int sizes[] = {512, 1, 37, 512, 256, 3, 500, 64};
    constexpr int numSizes = (int) (sizeof (sizes) / sizeof (sizes[0]));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto plugin = loadKalvane();
        ASSERT_NE (plugin, nullptr);

        // The host's record of calls grows a vector on the calling thread; a
        // real host doesn't. Any host allocation left is reported apart anyway.
        plugin->host().setRecordingEnabled (false);

        Tally processing, parameterChanges, afterReprepare;

        auto runPhase = [&] (auto sample, double rate, int maxBlock, int numBlocks, bool firstBlockCounted, Tally& tally)
        {
            using Sample = decltype (sample);
            ASSERT_TRUE (plugin->prepare (rate, maxBlock, c.precision));

            const auto input = programMaterial<Sample> (rate, 2.0, 4);
            BlockFeeder<Sample> feeder (*plugin, input, maxBlock);

            if (!firstBlockCounted)
                feeder.processNext (maxBlock);

            for (int block = 0; block < numBlocks && !feeder.isDone(); ++block)
            {
                setEveryParameterCounted (*plugin, block, parameterChanges);
                processCounted (feeder, std::min (maxBlock, sizes[block % numSizes]), tally);
            }

            // The bypassed path, switched between blocks as hosts do.
            plugin->setBypass (true);
            for (int block = 0; block < 8 && !feeder.isDone(); ++block)
                processCounted (feeder, maxBlock, tally);

            plugin->setBypass (false);
            for (int block = 0; block < 8 && !feeder.isDone(); ++block)
                processCounted (feeder, maxBlock, tally);
        };

        auto run = [&] (auto sample)
        {
            // The first prepare and the first block may allocate; nothing after them.
            runPhase (sample, 48000.0, 512, 120, false, processing);

            // A later prepare reconfigures and the next block sends every parameter
            // again (Emphasis designs its filter then): that block counts too.
            runPhase (sample, 96000.0, 1024, 60, true, afterReprepare);
        };

        if (c.precision == vsthost::Precision::single)
            run (0.0f);
        else
            run (0.0);

        std::cout << "[ counts   ] " << c.name << "\n"
                  << processing.describe ("  process after the first block")
                  << afterReprepare.describe ("  process after a second prepare")
                  << parameterChanges.describe ("  setParameter between blocks");

        EXPECT_EQ (processing.allocations, 0) << processing.describe ("process");
        EXPECT_EQ (processing.frees, 0);
        EXPECT_EQ (afterReprepare.allocations, 0) << afterReprepare.describe ("process after a second prepare");
        EXPECT_EQ (afterReprepare.frees, 0);
        EXPECT_EQ (parameterChanges.allocations, 0) << parameterChanges.describe ("setParameter");
        EXPECT_EQ (parameterChanges.frees, 0);
    }
}
