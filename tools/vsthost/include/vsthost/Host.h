#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vsthost
{

/** The transport a test host reports through audioMasterGetTime.

    Positions advance by the number of processed samples after every process
    call while `playing` is true (and `advanceWhilePlaying` is set), as a DAW's
    transport would.
*/
struct Transport
{
    bool playing = false;
    bool recording = false;
    bool looping = false;
    bool advanceWhilePlaying = true;

    double tempoBpm = 120.0;
    double samplePosition = 0.0;
    double ppqPosition = 0.0;
    double barStartPpq = 0.0;
    double cycleStartPpq = 0.0;
    double cycleEndPpq = 0.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;

    /** Set for the next audioMasterGetTime answer only (the transport-changed flag). */
    bool changed = false;
};

/** One call a plug-in made to the host, in the order it arrived. */
struct HostCall
{
    int opcode = 0;
    int index = 0;
    std::intptr_t value = 0;
    float opt = 0.0f;
};

/** One audioMasterAutomate call: the parameter index and its new normalised value. */
struct AutomationEvent
{
    int index = 0;
    float value = 0.0f;
};

/** The host side of one loaded plug-in: what the audioMaster callback answers
    and what it records.

    The plug-in may call back from any thread (JUCE's Linux wrapper runs its own
    message thread), so recorded calls are guarded by a mutex. A test sets the
    answers (transport, sample rate, can-do replies) between process calls and
    reads the recorded calls afterwards.
*/
class Host
{
public:
    /** VST version the host answers to audioMasterVersion. */
    static constexpr int vstVersion = 2400;

    Host();

    //==============================================================================
    /** Answers of the audioMaster callback. */
    Transport& transport() noexcept { return transportState; }
    const Transport& transport() const noexcept { return transportState; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Answer to audioMasterCanDo for a capability: 1 yes, -1 no, 0 don't know
        (the default for any text not set). Sensible defaults are preset. */
    void setCanDo (const std::string& capability, int answer);
    int getCanDo (const std::string& capability) const;

    /** When set, audioMasterGetCurrentProcessLevel answers offline (4) during
        processing instead of realtime (2). */
    void setOfflineRendering (bool shouldBeOffline) noexcept { offline = shouldBeOffline; }
    bool isOfflineRendering() const noexcept { return offline; }

    //==============================================================================
    /** Recorded calls; each accessor returns a copy taken under the lock.
        Recorded are the calls that tell the host something (automate, begin
        and end edit, IO changed, update display, size window, want MIDI,
        process events, idle and any opcode the host doesn't know); pure
        queries (version, time, rate, block size, process level, strings,
        can-do) are answered without a record. */
    std::vector<HostCall> getCalls() const;
    std::vector<HostCall> getCalls (int opcode) const;
    std::vector<AutomationEvent> getAutomation() const;
    std::vector<int> getBeginEdits() const;
    std::vector<int> getEndEdits() const;
    int getNumIoChanged() const;
    int getNumUpdateDisplay() const;
    /** Number of audioMasterGetTime calls (answered, not recorded as calls). */
    int getNumTimeInfoRequests() const;

    /** The editor size the plug-in asked for with audioMasterSizeWindow. */
    struct WindowSize
    {
        int width = 0;
        int height = 0;
    };

    /** audioMasterSizeWindow requests, kept whether or not recording is on
        (an editor window follows them): how many so far, and the latest. */
    int getNumSizeWindowRequests() const;
    WindowSize getLastSizeWindowRequest() const;

    /** Capabilities the plug-in asked for through audioMasterCanDo, in order. */
    std::vector<std::string> getCanDoQueries() const;

    void clearRecorded();

    /** Recording is on by default. A benchmark switches it off: with it on,
        every recorded call takes a lock and may allocate on the caller's
        thread, which can be the audio thread (a meter parameter reports each
        block). */
    void setRecordingEnabled (bool shouldRecord) noexcept { recording = shouldRecord; }

    /** Records beyond this many are dropped (a long render with a meter
        parameter would otherwise grow without bound). */
    static constexpr std::size_t maxRecordedCalls = 1u << 20;

    //==============================================================================
    /** The callback's body: answers one audioMaster opcode. Called by the
        trampoline in Plugin.cpp; `effect` is the plug-in's AEffect. */
    std::intptr_t handleCallback (void* effect, int opcode, int index, std::intptr_t value, void* ptr, float opt);

private:
    friend class Plugin;

    void setSampleRate (double newRate) noexcept { sampleRate = newRate; }
    void setBlockSize (int newSize) noexcept { blockSize = newSize; }
    void advanceTransport (int numSamples) noexcept;
    void record (int opcode, int index, std::intptr_t value, float opt);

    Transport transportState;
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool offline = false;
    std::atomic<bool> recording{true};
    std::int32_t currentUniqueId = 0;

    // Storage for the answer to audioMasterGetTime: the plug-in keeps the pointer
    // until its next call, so it lives here rather than on the stack.
    alignas (8) unsigned char timeInfoStorage[160]{};

    std::map<std::string, int> canDoAnswers;

    mutable std::mutex recordLock;
    std::vector<HostCall> calls;
    std::vector<std::string> canDoQueries;
    std::atomic<int> numTimeInfoRequests{0};

    mutable std::mutex sizeRequestLock;
    WindowSize lastSizeRequest;
    int numSizeRequests = 0;
};

} // namespace vsthost
