#pragma once

// Loads the built Kalvane library through the test host, as a DAW would.

#include "PluginPath.h"

#include <vsthost/Plugin.h>
#include <vsthost/Render.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#ifndef KALVANE_PLUGIN_PATH
#error "KALVANE_PLUGIN_PATH must name the built plug-in library"
#endif

namespace kalvane::test
{

inline std::unique_ptr<vsthost::Plugin> loadKalvane()
{
    std::string error;
    const auto path = kalvanePluginPath();
    auto plugin = vsthost::Plugin::load (path, &error);
    EXPECT_NE (plugin, nullptr) << path << ": " << error;
    return plugin;
}

/** Host index of a parameter ID (host index 0 is "Gain Reduction"). */
inline int hostIndex (const vsthost::Plugin& plugin, const std::string& id)
{
    const auto index = plugin.findParameter (id);
    EXPECT_GE (index, 0) << id;
    return index;
}

} // namespace kalvane::test
