#pragma once

// A strict host-level validator for any VST 2 plug-in: what hosts and their
// scanners do to a plug-in, case by case, through the test host.

#include <vsthost/Plugin.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace validate
{

/** Counts the heap allocations of the calling thread between start() and
    stop(), including those made inside the plug-in library. */
class AllocationMeter
{
public:
    virtual ~AllocationMeter() = default;

    virtual void start() = 0;

    /** Allocations since start(); `where` gets a short note on where they came
        from when the meter knows. */
    virtual long stop (std::string& where) = 0;
};

/** What the editor cases need from a test host that can give the plug-in a
    window. Without one, the editor cases print "skipped: no editor support". */
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    /** Opens the plug-in's editor in a new host window (effEditOpen); false if it didn't open. */
    virtual bool open (vsthost::Plugin& plugin) = 0;

    /** Lets the editor run for a moment (effEditIdle and the window system's events). */
    virtual void idle (vsthost::Plugin& plugin) = 0;

    /** Closes the editor and its window (effEditClose). */
    virtual void close (vsthost::Plugin& plugin) = 0;
};

struct Options
{
    std::string pluginPath;

    /** 1..10: how long and how many times each case runs. 5 is the default; 10
        runs every rate, block size and repetition at full length. */
    int strictness = 5;

    /** Seeds every random choice; a failing run is repeated with the same seed. */
    std::uint32_t seed = 1;

    /** May be null: the audio thread's allocations are then not counted, and
        the run says so once. */
    AllocationMeter* allocationMeter = nullptr;

    /** May be null: the editor cases are then skipped. */
    EditorHost* editorHost = nullptr;

    /** Cases expected to fail for now, by the start of their names: their
        failure is printed and counted but doesn't fail the run, and their
        passing does (so that the expectation is removed once mended). */
    std::vector<std::string> knownFailures;

    /** When not empty, only the cases whose names start with one of these run. */
    std::vector<std::string> onlyCases;
};

/** Runs every case on the plug-in at `options.pluginPath`, printing one line
    per case to `out` and then "N passed, M failed". Returns the number of
    failed cases that were not known failures, plus the known failures that
    passed (a plug-in that doesn't load counts as one). */
int runValidation (const Options& options, std::ostream& out);

/** The `validate` command line: PLUGIN [--strictness N] [--seed S]
    [--known-failure CASE ...] [--case CASE ...]. Returns
    the process exit status (0 all passed, 1 a case failed, 2 bad arguments). */
int validateCommand (int argc, const char* const* argv, AllocationMeter* meter, EditorHost* editorHost);

} // namespace validate
