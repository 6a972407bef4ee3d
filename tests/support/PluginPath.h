#pragma once

// Where the host-level tests and the benchmarks find the plug-ins they load.

#include <cstdlib>
#include <string>

// The third-party plug-ins' folders: the build's choice, else Debian's.
#ifndef KALVANE_THIRD_PARTY_VST_DIR
#define KALVANE_THIRD_PARTY_VST_DIR "/usr/lib/vst"
#endif

#ifndef KALVANE_THIRD_PARTY_LADSPA_DIR
#define KALVANE_THIRD_PARTY_LADSPA_DIR "/usr/lib/ladspa"
#endif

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

/** A third-party VST 2 plug-in under the folder the build was configured with. */
inline std::string thirdPartyVstPath (const std::string& relativePath)
{
    return KALVANE_THIRD_PARTY_VST_DIR "/" + relativePath;
}

/** The LADSPA build of a third-party plug-in, under the folder the build was
    configured with: its descriptor gives an independent ID. */
inline std::string thirdPartyLadspaPath (const std::string& relativePath)
{
    return KALVANE_THIRD_PARTY_LADSPA_DIR "/" + relativePath;
}

} // namespace kalvane::test
