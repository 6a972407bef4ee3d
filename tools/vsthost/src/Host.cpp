/*
 * Plays the host's side of the VST 2 callback and remembers what the plug-in asked or announced.
 * handleCallback() answers queries from the host's settings and transport, and passes
 * notifications and opcodes it has no case for to record(); the getters then filter that list.
 * advanceTransport() moves the position that the next audioMasterGetTime reports. recordLock
 * guards the call list and the can-do queries, while sizeRequestLock guards the window size
 * requests.
 */
#include "vsthost/Host.h"

#include "ProcessScope.h"
#include "vsthost/Vst2.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace vsthost
{

namespace
{
// Copies at most capacity - 1 characters and then writes the closing zero: with capacity 4, "Host"
// becomes "Hos". The zero is written in every case but a null destination, so capacity must be at
// least 1.
void copyText (void* destination, const char* text, std::size_t capacity)
{
    if (destination == nullptr)
        return;

    auto* out = static_cast<char*> (destination);
    std::size_t i = 0;

    for (; text[i] != 0 && i + 1 < capacity; ++i)
        out[i] = text[i];

    out[i] = 0;
}
} // namespace

Host::Host()
{
    // What a plain DAW answers: time info and events both ways, window
    // resizing; nothing offline or shell-related.
    for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
                            "receiveVstMidiEvent", "sizeWindow", "supplyIdle", "startStopProcess", "acceptIOChanges"})
        canDoAnswers[yes] = 1;

    for (const char* no : {"offline", "shellCategory", "reportConnectionChanges",
                           "sendVstMidiEventFlagIsRealtime", "openFileSelector", "closeFileSelector",
                           "editFile", "asyncProcessing"})
        canDoAnswers[no] = -1;
}

void Host::setCanDo (const std::string& capability, int answer)
{
    canDoAnswers[capability] = answer;
}

// A name missing from the table gives 0, the VST 2 answer for "don't know", as distinct from the
// -1 of a firm no.
int Host::getCanDo (const std::string& capability) const
{
    auto found = canDoAnswers.find (capability);
    return found != canDoAnswers.end() ? found->second : 0;
}

//==============================================================================
std::vector<HostCall> Host::getCalls() const
{
    // The caller gets a copy, so it can walk the list while callbacks go on adding to it.
    std::lock_guard<std::mutex> lock (recordLock);
    return calls;
}

std::vector<HostCall> Host::getCalls (int opcode) const
{
    std::lock_guard<std::mutex> lock (recordLock);
    std::vector<HostCall> result;

    for (const auto& call : calls)
        if (call.opcode == opcode)
            result.push_back (call);

    return result;
}

std::vector<AutomationEvent> Host::getAutomation() const
{
    std::vector<AutomationEvent> result;

    // For this opcode, index is the parameter and opt its new value. getCalls() has released the
    // lock by the time the loop runs.
    for (const auto& call : getCalls (Vst2::audioMasterAutomate))
        result.push_back ({call.index, call.opt});

    return result;
}

std::vector<int> Host::getBeginEdits() const
{
    std::vector<int> result;

    for (const auto& call : getCalls (Vst2::audioMasterBeginEdit))
        result.push_back (call.index);

    return result;
}

std::vector<int> Host::getEndEdits() const
{
    std::vector<int> result;

    for (const auto& call : getCalls (Vst2::audioMasterEndEdit))
        result.push_back (call.index);

    return result;
}

// Counts recorded calls, so it misses those made while recording was off or after the list was
// full.
int Host::getNumIoChanged() const
{
    return (int) getCalls (Vst2::audioMasterIOChanged).size();
}

int Host::getNumUpdateDisplay() const
{
    return (int) getCalls (Vst2::audioMasterUpdateDisplay).size();
}

int Host::getNumTimeInfoRequests() const
{
    return numTimeInfoRequests;
}

int Host::getNumSizeWindowRequests() const
{
    std::lock_guard<std::mutex> lock (sizeRequestLock);
    return numSizeRequests;
}

Host::WindowSize Host::getLastSizeWindowRequest() const
{
    std::lock_guard<std::mutex> lock (sizeRequestLock);
    return lastSizeRequest;
}

std::vector<std::string> Host::getCanDoQueries() const
{
    std::lock_guard<std::mutex> lock (recordLock);
    return canDoQueries;
}

// Window size requests are kept: their count and last value survive this call.
void Host::clearRecorded()
{
    std::lock_guard<std::mutex> lock (recordLock);
    calls.clear();
    canDoQueries.clear();
    numTimeInfoRequests = 0;
}

void Host::record (int opcode, int index, std::intptr_t value, float opt)
{
    if (!recording)
        return;

    std::lock_guard<std::mutex> lock (recordLock);

    // A full list drops new calls and keeps the earliest, which bounds memory during long runs.
    if (calls.size() < maxRecordedCalls)
        calls.push_back ({opcode, index, value, opt});
}

//==============================================================================
void Host::advanceTransport (int numSamples) noexcept
{
    auto& t = transportState;

    // The sample rate check also protects the division below.
    if (!t.playing || !t.advanceWhilePlaying || numSamples <= 0 || sampleRate <= 0.0)
        return;

    t.samplePosition += numSamples;
    // Samples to seconds to quarter notes: 24000 samples at 48000 Hz and 120 BPM are 0.5 s, or 1.0
    // quarter note.
    t.ppqPosition += numSamples / sampleRate * t.tempoBpm / 60.0;

    // fmod carries the overshoot into the next pass: in a cycle from 4 to 8, position 8.5 wraps to
    // 4.5. samplePosition is not wrapped and keeps counting up.
    if (t.looping && t.cycleEndPpq > t.cycleStartPpq && t.ppqPosition >= t.cycleEndPpq)
        t.ppqPosition = t.cycleStartPpq + std::fmod (t.ppqPosition - t.cycleStartPpq, t.cycleEndPpq - t.cycleStartPpq);

    if (t.timeSigDenominator > 0 && t.timeSigNumerator > 0)
    {
        // Bar length in quarter notes: 6/8 gives 3, so position 7.5 lies in the bar that starts at
        // 6. This counts bars from position 0 with the current signature throughout.
        const double barLengthPpq = t.timeSigNumerator * 4.0 / t.timeSigDenominator;
        t.barStartPpq = std::floor (t.ppqPosition / barLengthPpq) * barLengthPpq;
    }
}

//==============================================================================
std::intptr_t Host::handleCallback (void*, int opcode, int index, std::intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    case Vst2::audioMasterVersion:
        return vstVersion;

    case Vst2::audioMasterCurrentId:
        return currentUniqueId;

    case Vst2::audioMasterGetTime:
    {
        ++numTimeInfoRequests;

        static_assert (sizeof (Vst2::VstTimeInfo) <= sizeof (timeInfoStorage), "time info storage too small");
        const auto& t = transportState;
        // The plug-in receives a pointer into this host's own storage, so the next request
        // overwrites the values and nobody has to free them.
        auto* info = new (timeInfoStorage) Vst2::VstTimeInfo{};
        info->samplePos = t.samplePosition;
        info->sampleRate = sampleRate;
        info->nanoSeconds = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        info->ppqPos = t.ppqPosition;
        info->tempo = t.tempoBpm;
        info->barStartPos = t.barStartPpq;
        info->cycleStartPos = t.cycleStartPpq;
        info->cycleEndPos = t.cycleEndPpq;
        info->timeSigNumerator = t.timeSigNumerator;
        info->timeSigDenominator = t.timeSigDenominator;
        info->smpteOffset = 0;
        info->smpteFrameRate = Vst2::kVstSmpte24fps;
        info->samplesToNextClock = 0;
        info->flags = Vst2::kVstNanosValid | Vst2::kVstPpqPosValid | Vst2::kVstTempoValid | Vst2::kVstBarsValid | Vst2::kVstCyclePosValid | Vst2::kVstTimeSigValid | (t.playing ? Vst2::kVstTransportPlaying : 0) | (t.recording ? Vst2::kVstTransportRecording : 0) | (t.looping ? Vst2::kVstTransportCycleActive : 0) | (t.changed ? Vst2::kVstTransportChanged : 0);
        // A transport change is reported in one reply only, so this reset must come after the
        // flags are built.
        transportState.changed = false;
        return reinterpret_cast<std::intptr_t> (info);
    }

    case Vst2::audioMasterGetSampleRate:
        // The reply is an integer, so a fractional rate is cut to whole hertz.
        return (std::intptr_t) sampleRate;

    case Vst2::audioMasterGetBlockSize:
        return blockSize;

    case Vst2::audioMasterGetInputLatency:
    case Vst2::audioMasterGetOutputLatency:
        return 0;

    case Vst2::audioMasterGetCurrentProcessLevel:
        // Outside an active ProcessScope the answer is the user level, even when offline is set.
        if (!ProcessScope::isActive())
            return Vst2::kVstProcessLevelUser;

        return offline ? Vst2::kVstProcessLevelOffline : Vst2::kVstProcessLevelRealtime;

    case Vst2::audioMasterGetAutomationState:
        return Vst2::kVstAutomationOff;

    case Vst2::audioMasterGetVendorString:
        copyText (ptr, "Orvanne", Vst2::kVstMaxVendorStrLen);
        return 1;

    case Vst2::audioMasterGetProductString:
        copyText (ptr, "Kalvane Test Host", Vst2::kVstMaxProductStrLen);
        return 1;

    case Vst2::audioMasterGetVendorVersion:
        return 1;

    case Vst2::audioMasterGetLanguage:
        return 1; // English

    case Vst2::audioMasterCanDo:
    {
        // A null pointer is treated as an empty name, since std::string must not be built from
        // null.
        const std::string capability = ptr != nullptr ? static_cast<const char*> (ptr) : "";

        if (recording)
        {
            std::lock_guard<std::mutex> lock (recordLock);
            canDoQueries.push_back (capability);
        }

        return getCanDo (capability);
    }

    case Vst2::audioMasterAutomate:
        record (opcode, index, value, opt);
        return 0;

    case Vst2::audioMasterSizeWindow:
    {
        // index carries the width and value the height. The inner block releases this lock before
        // record() takes recordLock, so the two are not held together.
        std::lock_guard<std::mutex> lock (sizeRequestLock);
        lastSizeRequest = {index, (int) value};
        ++numSizeRequests;
    }
        record (opcode, index, value, opt);
        return 1;

    case Vst2::audioMasterIOChanged:
    case Vst2::audioMasterUpdateDisplay:
    case Vst2::audioMasterBeginEdit:
    case Vst2::audioMasterEndEdit:
        record (opcode, index, value, opt);
        return 1;

    // Opcodes without a case are still recorded, so a test can see them, and 0 tells the plug-in
    // they were not handled.
    default:
        record (opcode, index, value, opt);
        return 0;
    }
}

} // namespace vsthost
