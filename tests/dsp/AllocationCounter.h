#pragma once

#include <cstddef>

namespace ORV::test
{

/**
    Counts calls of the global operator new (every form) made on any thread
    while at least one counter is alive. The test binary replaces the global
    allocation functions for this (AllocationCounter.cpp); outside a counter
    they behave as the standard ones.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations since this counter was created. */
    std::size_t getCount() const noexcept;

private:
    std::size_t start;
};

} // namespace ORV::test
