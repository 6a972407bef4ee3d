#pragma once

// The validator's allocation meter on the process-wide counter of
// AllocationCounter.cpp (Linux only; the executable must export it).

#include "AllocationCounter.h"
#include "Validator.h"

#include <optional>

namespace validate
{

class CountingAllocationMeter : public AllocationMeter
{
public:
    void start() override { scope.emplace(); }

    long stop (std::string& where) override
    {
        if (!scope)
            return 0;

        const auto counts = scope->getCounts();
        scope.reset();

        // The test host's own share (when known) is the validator's, not the plug-in's.
        const auto count = kalvane::test::allocationsOutsideExecutable (counts);

        if (count > 0)
            where = counts.callers.empty() ? "callers unknown" : kalvane::test::describeCodeAddress (counts.callers.front());

        return count;
    }

private:
    std::optional<kalvane::test::AllocationScope> scope;
};

} // namespace validate
