#pragma once

// Where the host-level tests find our built plug-in.

#include <cstdlib>
#include <string>

namespace kalvane::test
{

/** Path of our built plug-in: the KALVANE_PLUGIN_PATH environment variable if
    set (to run the tests on another build of the library), else the path the
    build defines, else empty. */
inline std::string kalvanePluginPath()
{
    if (const char* fromEnvironment = std::getenv ("KALVANE_PLUGIN_PATH"); fromEnvironment != nullptr && *fromEnvironment != 0)
        return fromEnvironment;

#ifdef KALVANE_PLUGIN_PATH
    return KALVANE_PLUGIN_PATH;
#else
    return {};
#endif
}

} // namespace kalvane::test
