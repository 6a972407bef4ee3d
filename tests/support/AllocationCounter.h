#pragma once

// Counts heap allocations on one thread. AllocationCounter.cpp replaces malloc,
// calloc, realloc, the aligned allocators, free and every operator new and
// delete for the whole test process; the executable exports them (ENABLE_EXPORTS),
// so a plug-in library loaded later binds its references to them as well.

#include <cstddef>
#include <string>
#include <vector>

namespace kalvane::test
{

/** What the calling thread allocated while an AllocationScope was alive. */
struct AllocationCounts
{
    /** malloc, calloc, realloc (with a size), aligned allocators, operator new. */
    long allocations = 0;
    /** Of those, the ones asked for by the test executable's own code: the
        test host, e.g. when it records the plug-in's calls back to it. */
    long fromExecutable = 0;
    /** free, realloc to size 0, operator delete (of non-null pointers). */
    long frees = 0;
    /** Of those, the ones made by the test executable's own code. */
    long freesFromExecutable = 0;
    std::size_t bytes = 0;
    /** Return addresses (the code that asked) of the first allocations not
        made by the test executable. */
    std::vector<void*> callers;
};

/** Counts the allocations of the calling thread for as long as it lives.
    Scopes do not nest. Other threads are never counted, so a plug-in's own
    threads (JUCE's message thread) don't disturb a count. */
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

    /** The counts so far (may be read while the scope is alive: the copy is
        made with counting paused). */
    AllocationCounts getCounts() const;
};

/** The shared object that contains `address` and, when it is exported, the
    symbol: "Kalvane.so (juce::...)" or "kalvane_host_tests". */
std::string describeCodeAddress (void* address);

/** True if `address` lies in the shared object whose file name ends with `fileName`. */
bool isCodeIn (void* address, const std::string& fileName);

/** Allocations not made by the test executable's own code. */
inline long allocationsOutsideExecutable (const AllocationCounts& counts) { return counts.allocations - counts.fromExecutable; }

/** Frees not made by the test executable's own code. */
inline long freesOutsideExecutable (const AllocationCounts& counts) { return counts.frees - counts.freesFromExecutable; }

/** False where the counts come from a sanitizer's hooks: callers and the
    test executable's own share are then unknown (counted as the plug-in's). */
bool allocationCallersKnown();

/** One line per listed caller: where the allocations came from. */
std::string describeCallers (const AllocationCounts& counts);

} // namespace kalvane::test
