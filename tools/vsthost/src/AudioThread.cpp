/*
 * Feeds a plug-in blocks of audio from a thread of its own, paced as a live stream would be.
 * start() sizes the buffers and works out the tone before the thread exists; run() then fills the
 * inputs, calls the plug-in, measures the output peak and sleeps until the next block is due.
 * stop() raises shouldStop and joins, so start() can safely rebuild the state run() uses.
 */
#include "vsthost/AudioThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vsthost
{

AudioThread::AudioThread (Plugin& pluginToRun)
    : plugin (pluginToRun)
{
}

AudioThread::~AudioThread()
{
    // Destroying a std::thread that is still joinable calls std::terminate, so the join comes
    // first.
    stop();
}

void AudioThread::start (const Options& newOptions)
{
    stop();

    options = newOptions;
    options.blockSize = std::max (1, options.blockSize);

    const auto blockSize = (std::size_t) options.blockSize;
    const auto numInputs = (std::size_t) std::max (0, plugin.getNumInputs());
    const auto numOutputs = (std::size_t) std::max (0, plugin.getNumOutputs());

    inputs.assign (numInputs, std::vector<float> (blockSize, 0.0f));
    outputs.assign (numOutputs, std::vector<float> (blockSize, 0.0f));
    // At least one slot, so a plug-in without channels still gets a pointer to a null entry.
    inputPointers.assign (std::max<std::size_t> (numInputs, 1), nullptr);
    outputPointers.assign (std::max<std::size_t> (numOutputs, 1), nullptr);

    for (std::size_t c = 0; c < numInputs; ++c)
        inputPointers[c] = inputs[c].data();

    for (std::size_t c = 0; c < numOutputs; ++c)
        outputPointers[c] = outputs[c].data();

    const double sampleRate = plugin.host().getSampleRate() > 0.0 ? plugin.host().getSampleRate() : 48000.0;
    const double twoPi = 6.283185307179586476925;
    phase = 0.0;
    // Radians per sample: 480 Hz at 48000 Hz gives about 0.0628.
    phaseIncrement = twoPi * options.input.frequencyHz / sampleRate;
    // Decibels to linear gain: -20 dBFS becomes 0.1. Other kinds get 0, which makes fillInput()
    // write silence.
    amplitude = options.input.kind == AudioInput::Kind::tone ? (float) std::pow (10.0, options.input.levelDbfs / 20.0) : 0.0f;

    numBlocks = 0;
    numLateBlocks = 0;
    lastOutputPeak = 0.0f;
    shouldStop = false;
    thread = std::thread ([this]
                          { run(); });
}

void AudioThread::stop()
{
    if (!thread.joinable())
        return;

    shouldStop = true;
    thread.join();
}

void AudioThread::fillInput (int numSamples) noexcept
{
    const double twoPi = 6.283185307179586476925;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = amplitude * (float) std::sin (phase);
        phase += phaseIncrement;

        // One subtraction suffices while the increment stays below a full turn.
        if (phase >= twoPi)
            phase -= twoPi;

        for (std::size_t c = 0; c < inputs.size(); ++c)
            inputs[c][(std::size_t) i] = c < 2 ? sample : 0.0f;
    }
}

void AudioThread::run()
{
    using Clock = std::chrono::steady_clock;

    const double sampleRate = plugin.host().getSampleRate() > 0.0 ? plugin.host().getSampleRate() : 48000.0;
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (options.blockSize / sampleRate));
    auto due = Clock::now();

    while (!shouldStop)
    {
        fillInput (options.blockSize);

        // A host processes in place as often as not; fresh output buffers
        // are the general case.
        for (auto& channel : outputs)
            std::fill (channel.begin(), channel.end(), 0.0f);

        if (options.observer != nullptr)
            options.observer->beforeProcess();

        plugin.process (inputPointers.data(), outputPointers.data(), options.blockSize);

        if (options.observer != nullptr)
            options.observer->afterProcess();

        float peak = 0.0f;

        for (const auto& channel : outputs)
            for (const auto sample : channel)
                peak = std::max (peak, std::abs (sample));

        lastOutputPeak = peak;
        ++numBlocks;

        // Stepping from the previous deadline, not from now, keeps sleep overshoot from adding up.
        due += period;
        const auto now = Clock::now();

        // With a 10 ms period and due at 20, waking at 31 counts as late and restarts the
        // schedule; at 29 the deadline stands and the sleep returns at once.
        if (now > due + period)
        {
            ++numLateBlocks;
            due = now;
        }
        else
        {
            std::this_thread::sleep_until (due);
        }
    }
}

} // namespace vsthost
