#pragma once

#include <memory>
#include <string>

namespace vsthost
{

/** A shared library opened by path: dlopen / dlsym on POSIX, LoadLibrary /
    GetProcAddress on Windows.

    On POSIX the library is opened with RTLD_NODELETE: plug-ins built on
    frameworks with their own threads and static destructors (JUCE's Linux
    message thread) are not safe to unmap, so closing only drops the handle.
*/
class DynamicLibrary
{
public:
    /** Returns null and fills `errorMessage` (when given) if the library can't be opened. */
    static std::unique_ptr<DynamicLibrary> open (const std::string& path, std::string* errorMessage = nullptr);

    ~DynamicLibrary();

    DynamicLibrary (const DynamicLibrary&) = delete;
    DynamicLibrary& operator= (const DynamicLibrary&) = delete;

    /** Address of an exported function, or null. */
    void* findSymbol (const std::string& name) const;

    const std::string& getPath() const noexcept { return path; }

private:
    DynamicLibrary (void* handle, std::string path);

    void* handle = nullptr;
    std::string path;
};

} // namespace vsthost
