/*
 * Replaces the global allocation functions with versions over malloc and aligned_alloc that add
 * one to a running total while a counter exists. A counter remembers the total at its creation and
 * reports the difference, so counters can nest or overlap and the total is never reset.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Constant-initialised, so allocations made by other static initialisers already find valid
// values.
std::atomic<int> activeCounters{0};
std::atomic<std::size_t> numAllocations{0};

void* allocate (std::size_t size)
{
    if (activeCounters.load (std::memory_order_relaxed) > 0)
        numAllocations.fetch_add (1, std::memory_order_relaxed);

    // malloc (0) may return null, which would pass for a failure here, while operator new owes its
    // caller a non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (activeCounters.load (std::memory_order_relaxed) > 0)
        numAllocations.fetch_add (1, std::memory_order_relaxed);

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc is given a multiple of the alignment: 40 bytes at 32 become 64, and 0 bytes
    // become one whole alignment below.
    const auto rounded = (size + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

// clang-format off
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The exception must not leave a noexcept function. The request was counted before malloc ran, so
// a failed one adds to the total too.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// free() takes memory from both malloc and aligned_alloc, so no form of delete needs the size or
// alignment.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
// clang-format on

namespace ORV::test
{

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : start (numAllocations.load (std::memory_order_relaxed))
{
    activeCounters.fetch_add (1, std::memory_order_relaxed);
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    activeCounters.fetch_sub (1, std::memory_order_relaxed);
}

std::size_t ScopedAllocationCounter::getCount() const noexcept
{
    return numAllocations.load (std::memory_order_relaxed) - start;
}

} // namespace ORV::test
