#pragma once

#include "Plugin.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vsthost
{

/** What the audio thread feeds the plug-in's first two inputs (further
    inputs, a side-chain, always get silence). */
struct AudioInput
{
    enum class Kind
    {
        silence,
        tone
    };

    Kind kind = Kind::silence;
    double frequencyHz = 1000.0;
    /** Peak level of the tone in dB relative to full scale (0 dBFS is a peak of 1). */
    double levelDbfs = -6.0;

    static AudioInput silent() { return {}; }
    static AudioInput sine (double levelDbfs, double frequencyHz = 1000.0) { return {Kind::tone, frequencyHz, levelDbfs}; }
};

/** Called on the audio thread right before and right after each process call,
    and nothing else in between: a test counts what the call itself does
    (allocations). Must not block. */
class ProcessObserver
{
public:
    virtual ~ProcessObserver() = default;
    virtual void beforeProcess() noexcept {}
    virtual void afterProcess() noexcept {}
};

/** Keeps calling process() on a prepared plug-in from a thread of its own,
    paced in real time like a sound card (one block every blockSize /
    sampleRate seconds), until stop() or destruction.

    Meanwhile other threads may call the plug-in's other functions as a
    host's user interface would (setParameter, the editor calls). The plug-in
    must be prepared (resumed) at the block size given and must outlive this
    object. Buffers are allocated in start(), never on the audio thread.

    Single precision only, as most hosts run.
*/
class AudioThread
{
public:
    struct Options
    {
        int blockSize = 512;
        AudioInput input;
        /** Optional; must outlive the thread. */
        ProcessObserver* observer = nullptr;
    };

    explicit AudioThread (Plugin& plugin);
    ~AudioThread();

    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;

    /** Starts the thread (stopping a running one first). The pace follows the
        host's sample rate (the rate the plug-in was prepared at). */
    void start (const Options& options);

    /** Asks the thread to finish its current block and waits for it. Safe to
        call when not running. */
    void stop();

    bool isRunning() const noexcept { return thread.joinable(); }

    /** Blocks processed since start(). */
    long getNumBlocks() const noexcept { return numBlocks; }
    /** Blocks that started more than a block late (the thread then resumes
        the pace from now rather than catching up). */
    long getNumLateBlocks() const noexcept { return numLateBlocks; }
    /** Peak absolute sample of all outputs in the last processed block. */
    float getLastOutputPeak() const noexcept { return lastOutputPeak; }

private:
    void run();
    void fillInput (int numSamples) noexcept;

    Plugin& plugin;
    Options options;
    std::thread thread;
    std::atomic<bool> shouldStop{false};
    std::atomic<long> numBlocks{0}, numLateBlocks{0};
    std::atomic<float> lastOutputPeak{0.0f};

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    double phase = 0.0, phaseIncrement = 0.0;
    float amplitude = 0.0f;
};

} // namespace vsthost
