#pragma once

// Support for host-level tests: a plug-in loaded through our VST 2 test host,
// prepared, fed test signals, its parameters read by name.
//
//     class KalvaneHost : public hosttest::HostFixture
//     {
//         void SetUp() override { loadPlugin (hosttest::kalvanePluginPath(), "build the Kalvane_VST target"); }
//     };
//
//     TEST_F (KalvaneHost, ...)
//     {
//         prepare (48000.0, 512);
//         auto out = process<float> ({ hosttest::sine<float> (1000.0, 48000.0, 48000, 0.1) });
//     }

#include "vsthost/Plugin.h"
#include "vsthost/Render.h"

#include "PluginPath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hosttest
{

//==============================================================================
using kalvane::test::kalvanePluginPath;
using kalvane::test::thirdPartyLadspaPath;
using kalvane::test::thirdPartyVstPath;

inline bool fileExists (const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file (path, error);
}

//==============================================================================
// Test signals and measures.

inline constexpr double pi = 3.14159265358979323846;

template <typename Sample>
std::vector<Sample> sine (double frequencyHz, double sampleRate, std::size_t numSamples, double amplitude = 1.0)
{
    std::vector<Sample> signal (numSamples);

    for (std::size_t i = 0; i < numSamples; ++i)
        signal[i] = (Sample) (amplitude * std::sin (2.0 * pi * frequencyHz * (double) i / sampleRate));

    return signal;
}

template <typename Sample>
std::vector<Sample> impulse (std::size_t numSamples, std::size_t position, double value = 1.0)
{
    std::vector<Sample> signal (numSamples, Sample (0));

    if (position < numSamples)
        signal[position] = (Sample) value;

    return signal;
}

/** Root mean square of samples [from, to). */
template <typename Sample>
double rms (const std::vector<Sample>& signal, std::size_t from = 0, std::size_t to = std::numeric_limits<std::size_t>::max())
{
    to = std::min (to, signal.size());

    if (from >= to)
        return 0.0;

    double sum = 0.0;

    for (std::size_t i = from; i < to; ++i)
        sum += (double) signal[i] * (double) signal[i];

    return std::sqrt (sum / (double) (to - from));
}

/** Largest absolute difference of two signals over their common length. */
template <typename Sample>
double maxDifference (const std::vector<Sample>& a, const std::vector<Sample>& b)
{
    double result = 0.0;

    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        result = std::max (result, std::abs ((double) a[i] - (double) b[i]));

    return result;
}

inline double gainToDecibels (double gain) { return 20.0 * std::log10 (gain); }
inline double decibelsToGain (double decibels) { return std::pow (10.0, decibels / 20.0); }

//==============================================================================
/** A fixture holding one plug-in loaded through the test host. */
class HostFixture : public ::testing::Test
{
protected:
    /** Loads the plug-in at `path` into `plugin`. Skips the test when the file
        is missing (`hint` says how to get it) and fails when it is there but
        doesn't load. Call it from SetUp(): a skip there stops the test body. */
    void loadPlugin (const std::string& path, const std::string& hint = {})
    {
        if (!fileExists (path))
            GTEST_SKIP() << "plug-in not found: " << (path.empty() ? "(no path)" : path)
                         << (hint.empty() ? "" : " -- " + hint);

        std::string error;
        plugin = vsthost::Plugin::load (path, &error);
        ASSERT_NE (plugin, nullptr) << "can't load " << path << ": " << error;
    }

    /** Suspends, sets rate, block size and precision, and resumes. Fails if the
        plug-in lacks the process call for the precision. */
    void prepare (double newSampleRate, int newBlockSize, vsthost::Precision precision = vsthost::Precision::single)
    {
        ASSERT_NE (plugin, nullptr);
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        ASSERT_TRUE (plugin->prepare (sampleRate, blockSize, precision))
            << "the plug-in doesn't process in " << (precision == vsthost::Precision::single ? "single" : "double") << " precision";
    }

    /** Runs a whole signal through the prepared plug-in in blocks of the
        prepared size (or by `plan`): the first inputs get the signal's
        channels, the rest silence. Returns all outputs. */
    template <typename Sample>
    vsthost::Channels<Sample> process (const vsthost::Channels<Sample>& input)
    {
        return process (input, vsthost::BlockPlan::fixed (blockSize));
    }

    template <typename Sample>
    vsthost::Channels<Sample> process (const vsthost::Channels<Sample>& input, const vsthost::BlockPlan& plan)
    {
        return vsthost::render (*plugin, input, plan);
    }

    /** Index of the parameter named `name`; adds a failure and returns -1 if
        there is none. */
    int parameterIndex (const std::string& name) const
    {
        const int index = plugin->findParameter (name);
        EXPECT_GE (index, 0) << "no parameter named \"" << name << "\"";
        return index;
    }

    float parameter (const std::string& name) const
    {
        const int index = parameterIndex (name);
        return index >= 0 ? plugin->getParameter (index) : std::numeric_limits<float>::quiet_NaN();
    }

    std::string display (const std::string& name) const
    {
        const int index = parameterIndex (name);
        return index >= 0 ? plugin->getParameterDisplay (index) : std::string();
    }

    void setParameter (const std::string& name, float normalisedValue)
    {
        if (const int index = parameterIndex (name); index >= 0)
            plugin->setParameter (index, normalisedValue);
    }

    /** Polls `condition` until it holds or `timeout` passes; returns its last
        answer. For what a plug-in reports from its own thread (JUCE sends
        audioMasterIOChanged and audioMasterUpdateDisplay from its message
        thread, a moment after the change). */
    template <typename Condition>
    static bool waitUntil (Condition condition, std::chrono::milliseconds timeout = std::chrono::milliseconds (2000))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return condition();

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return true;
    }

    std::unique_ptr<vsthost::Plugin> plugin;
    double sampleRate = 48000.0;
    int blockSize = 512;
};

} // namespace hosttest
