/*
 * Ties a loaded library to the lifetime of one object, over the Windows or POSIX loader. open()
 * creates that object only after loading succeeded, so findSymbol() and the destructor can use the
 * handle unchecked.
 */
#include "vsthost/DynamicLibrary.h"

#include "ErrorMessage.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vsthost
{

std::unique_ptr<DynamicLibrary> DynamicLibrary::open (const std::string& path, std::string* errorMessage)
{
#if defined(_WIN32)
    auto* handle = static_cast<void*> (::LoadLibraryA (path.c_str()));

    if (handle == nullptr)
    {
        setError (errorMessage, "LoadLibrary failed for " + path + " (error " + std::to_string (::GetLastError()) + ")");
        return nullptr;
    }
#else
    // RTLD_LOCAL keeps two plug-ins built on different versions of one
    // framework from binding to each other's symbols.
    auto* handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_NODELETE
    // keeps the code mapped after dlclose().
    if (handle == nullptr)
    {
        // Reading dlerror() also clears it, so the result is kept instead of asking twice.
        const char* reason = ::dlerror();
        setError (errorMessage, reason != nullptr ? std::string (reason) : "dlopen failed for " + path);
        return nullptr;
    }
#endif

    return std::unique_ptr<DynamicLibrary> (new DynamicLibrary (handle, path));
}

DynamicLibrary::DynamicLibrary (void* handleToUse, std::string pathOpened)
    : handle (handleToUse), path (std::move (pathOpened))
{
}

DynamicLibrary::~DynamicLibrary()
{
#if defined(_WIN32)
    ::FreeLibrary (static_cast<HMODULE> (handle));
#else
    ::dlclose (handle);
#endif
}

// Gives null when the library exports no such name.
void* DynamicLibrary::findSymbol (const std::string& name) const
{
#if defined(_WIN32)
    return reinterpret_cast<void*> (::GetProcAddress (static_cast<HMODULE> (handle), name.c_str()));
#else
    return ::dlsym (handle, name.c_str());
#endif
}

} // namespace vsthost
