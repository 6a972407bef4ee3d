#pragma once

// The validator as a command: what `kalvane_validate` and `vsthost validate`
// share. The allocation meter is the process's allocator replacement where the
// program is built with it (KALVANE_COUNTS_ALLOCATIONS, Linux), and
// the editor cases get X windows on Linux.

#include "Validator.h"
#include "XEditorHost.h"

#if KALVANE_COUNTS_ALLOCATIONS
#include "AllocationMeterLinux.h"
#endif

namespace validate
{

/** Runs `validateCommand` on PLUGIN [options] with this program's meter and
    editor host; returns its exit status. */
inline int runValidateCommand (int argc, const char* const* argv)
{
#if KALVANE_COUNTS_ALLOCATIONS
    CountingAllocationMeter meter;
    auto* allocationMeter = &meter;
#else
    AllocationMeter* allocationMeter = nullptr;
#endif

#if defined(__linux__)
    auto editorHost = XEditorHost::create();
    return validateCommand (argc, argv, allocationMeter, editorHost.get());
#else
    return validateCommand (argc, argv, allocationMeter, nullptr);
#endif
}

} // namespace validate
