// kalvane_validate PLUGIN [--strictness N] [--seed S] [--known-failure CASE ...] [--case CASE ...]
//
// The host-level validator as a program of its own (the same cases as
// `vsthost validate`), for CTest on Linux and, cross-built, under Wine.

#include "Validator.h"
#include "XEditorHost.h"

#if KALVANE_VALIDATE_COUNTS_ALLOCATIONS
#include "AllocationMeterLinux.h"
#endif

#include <cstdio>

int main (int argc, char** argv)
{
#if KALVANE_VALIDATE_COUNTS_ALLOCATIONS
    validate::CountingAllocationMeter meter;
    auto* allocationMeter = &meter;
#else
    validate::AllocationMeter* allocationMeter = nullptr;
#endif

#if defined(__linux__)
    auto editorHost = validate::XEditorHost::create();
    const auto status = validate::validateCommand (argc - 1, argv + 1, allocationMeter, editorHost.get());
#else
    const auto status = validate::validateCommand (argc - 1, argv + 1, allocationMeter, nullptr);
#endif

    if (status == 2)
        std::fputs ("usage: kalvane_validate PLUGIN [--strictness 1..10] [--seed S] [--known-failure CASE ...] [--case CASE ...]\n", stderr);

    return status;
}
