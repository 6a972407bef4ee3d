#include "AllocationCounter.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Under AddressSanitizer or ThreadSanitizer the allocator belongs to the
// sanitizer, which must see every allocation: there the counts come from its
// malloc and free hooks instead, and the callers are not known.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KALVANE_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KALVANE_ALLOCATION_HOOKS 1
#endif
#endif

#if KALVANE_ALLOCATION_HOOKS
#include <mutex>

// The sanitizer runtimes' hook registration (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));
#else

// glibc's own allocator under its internal names: the replacements below
// forward to it, so every pointer belongs to one heap whoever frees it.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
    void __libc_free (void*);
}
#endif

namespace
{
constexpr std::size_t maxCallers = 64;

// Nothing here may allocate: plain thread-local flags and fixed storage only.
// The counting thread is the only writer of the counts, and it reads them with
// counting paused.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long fromExecutable = 0;
thread_local long frees = 0;
thread_local long freesFromExecutable = 0;
thread_local std::size_t bytes = 0;
thread_local void* callers[maxCallers];
thread_local std::size_t numCallers = 0;

// The address range of the test executable's own code, found before the first
// count; it never changes afterwards.
std::uintptr_t executableStart = 0, executableEnd = 0;

inline bool isExecutableCode (void* caller) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    return address >= executableStart && address < executableEnd;
}

inline void noteAllocation (std::size_t size, void* caller) noexcept
{
    if (!counting)
        return;

    ++allocations;
    bytes += size;

    if (isExecutableCode (caller))
        ++fromExecutable;
    else if (caller != nullptr && numCallers < maxCallers)
        callers[numCallers++] = caller;
}

inline void noteFree (void* pointer, void* caller) noexcept
{
    if (!counting || pointer == nullptr)
        return;

    ++frees;

    if (isExecutableCode (caller))
        ++freesFromExecutable;
}

#if KALVANE_ALLOCATION_HOOKS
void onMalloc (const volatile void*, std::size_t size)
{
    noteAllocation (size, nullptr);
}
void onFree (const volatile void* pointer) { noteFree (const_cast<void*> (pointer), nullptr); }
} // namespace
#else
inline void* allocateAligned (std::size_t alignment, std::size_t size, void* caller) noexcept
{
    noteAllocation (size, caller);
    return __libc_memalign (alignment, size);
}

void* allocateOrThrow (std::size_t size, void* caller)
{
    noteAllocation (size, caller);

    for (;;)
    {
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment, void* caller)
{
    noteAllocation (size, caller);

    for (;;)
    {
        if (auto* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
            return p;

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void release (void* p, void* caller) noexcept
{
    noteFree (p, caller);
    __libc_free (p);
}
} // namespace

//==============================================================================
// The C allocator.
#define KALVANE_EXPORT extern "C" __attribute__ ((visibility ("default"), noinline))

KALVANE_EXPORT void* malloc (std::size_t size) noexcept
{
    noteAllocation (size, __builtin_return_address (0));
    return __libc_malloc (size);
}

KALVANE_EXPORT void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation (count * size, __builtin_return_address (0));
    return __libc_calloc (count, size);
}

KALVANE_EXPORT void* realloc (void* pointer, std::size_t size) noexcept
{
    if (size == 0 && pointer != nullptr)
        noteFree (pointer, __builtin_return_address (0));
    else
        noteAllocation (size, __builtin_return_address (0));

    return __libc_realloc (pointer, size);
}

KALVANE_EXPORT void free (void* pointer) noexcept
{
    noteFree (pointer, __builtin_return_address (0));
    __libc_free (pointer);
}

KALVANE_EXPORT void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    return allocateAligned (alignment, size, __builtin_return_address (0));
}

KALVANE_EXPORT void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    return allocateAligned (alignment, size, __builtin_return_address (0));
}

KALVANE_EXPORT int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;

    auto* p = allocateAligned (alignment, size, __builtin_return_address (0));

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

KALVANE_EXPORT void* valloc (std::size_t size) noexcept
{
    noteAllocation (size, __builtin_return_address (0));
    return __libc_valloc (size);
}

KALVANE_EXPORT void* pvalloc (std::size_t size) noexcept
{
    noteAllocation (size, __builtin_return_address (0));
    return __libc_pvalloc (size);
}

//==============================================================================
// The C++ allocator, replaced too so that a count names the code that called
// operator new rather than libstdc++'s operator new calling malloc.
#define KALVANE_EXPORT_CXX __attribute__ ((visibility ("default"), noinline))

KALVANE_EXPORT_CXX void* operator new (std::size_t size)
{
    return allocateOrThrow (size, __builtin_return_address (0));
}
KALVANE_EXPORT_CXX void* operator new[] (std::size_t size) { return allocateOrThrow (size, __builtin_return_address (0)); }

KALVANE_EXPORT_CXX void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (size, __builtin_return_address (0));
    return __libc_malloc (size == 0 ? 1 : size);
}

KALVANE_EXPORT_CXX void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (size, __builtin_return_address (0));
    return __libc_malloc (size == 0 ? 1 : size);
}

KALVANE_EXPORT_CXX void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment, __builtin_return_address (0)); }

KALVANE_EXPORT_CXX void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned ((std::size_t) alignment, size == 0 ? 1 : size, __builtin_return_address (0));
}

KALVANE_EXPORT_CXX void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned ((std::size_t) alignment, size == 0 ? 1 : size, __builtin_return_address (0));
}

KALVANE_EXPORT_CXX void operator delete (void* p) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete[] (void* p) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete (void* p, std::size_t) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete[] (void* p, std::size_t) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete (void* p, const std::nothrow_t&) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete (void* p, std::align_val_t) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete[] (void* p, std::align_val_t) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p, __builtin_return_address (0)); }
KALVANE_EXPORT_CXX void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p, __builtin_return_address (0)); }
#endif

//==============================================================================
namespace kalvane::test
{

namespace
{
int findExecutableRange (dl_phdr_info* info, std::size_t, void*)
{
    // The first object listed is the program itself.
    std::uintptr_t low = UINTPTR_MAX, high = 0;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& header = info->dlpi_phdr[i];

        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0)
        {
            low = std::min<std::uintptr_t> (low, info->dlpi_addr + header.p_vaddr);
            high = std::max<std::uintptr_t> (high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
        }
    }

    executableStart = low;
    executableEnd = high;
    return 1;
}
} // namespace

AllocationScope::AllocationScope()
{
#if KALVANE_ALLOCATION_HOOKS
    static std::once_flag hooksInstalled;
    std::call_once (hooksInstalled, []
                    { __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree); });
#endif

    if (executableEnd == 0)
        dl_iterate_phdr (findExecutableRange, nullptr);

    allocations = 0;
    fromExecutable = 0;
    freesFromExecutable = 0;
    frees = 0;
    bytes = 0;
    numCallers = 0;
    counting = true;
}

AllocationScope::~AllocationScope()
{
    counting = false;
}

AllocationCounts AllocationScope::getCounts() const
{
    const auto wasCounting = counting;
    counting = false;

    AllocationCounts result;
    result.allocations = allocations;
    result.fromExecutable = fromExecutable;
    result.frees = frees;
    result.freesFromExecutable = freesFromExecutable;
    result.bytes = bytes;
    result.callers.assign (callers, callers + numCallers);

    counting = wasCounting;
    return result;
}

namespace
{
std::string fileNameOf (const char* path)
{
    if (path == nullptr)
        return "?";

    const auto* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

std::string describeCodeAddress (void* address)
{
    Dl_info info{};

    if (dladdr (address, &info) == 0)
        return "unknown code";

    auto text = fileNameOf (info.dli_fname);
    const auto offset = (const char*) address - (const char*) info.dli_fbase;
    text += "+0x" + [] (std::ptrdiff_t value)
    {
        char buffer[32];
        std::snprintf (buffer, sizeof (buffer), "%lx", (unsigned long) value);
        return std::string (buffer);
    }(offset);

    if (info.dli_sname != nullptr)
        text += std::string (" (") + info.dli_sname + ")";

    return text;
}

bool isCodeIn (void* address, const std::string& fileName)
{
    Dl_info info{};

    if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return false;

    const auto name = fileNameOf (info.dli_fname);
    return name.size() >= fileName.size() && name.compare (name.size() - fileName.size(), fileName.size(), fileName) == 0;
}

bool allocationCallersKnown()
{
#if KALVANE_ALLOCATION_HOOKS
    return false;
#else
    return true;
#endif
}

std::string describeCallers (const AllocationCounts& counts)
{
    std::string text;

    for (auto* caller : counts.callers)
        text += "  allocated from " + describeCodeAddress (caller) + "\n";

    const auto listed = (long) counts.callers.size() + counts.fromExecutable;

    if (listed < counts.allocations)
        text += "  ... and " + std::to_string (counts.allocations - listed) + " more\n";

    return text;
}

} // namespace kalvane::test
