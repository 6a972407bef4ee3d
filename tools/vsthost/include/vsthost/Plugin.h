#pragma once

#include "DynamicLibrary.h"
#include "Host.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vst2
{
struct AEffect;
}

namespace vsthost
{

/** Sample type the plug-in is driven with: processReplacing or processDoubleReplacing. */
enum class Precision
{
    single,
    doublePrecision
};

/** Label and flags of one input or output pin (effGetInputProperties / effGetOutputProperties). */
struct PinInfo
{
    std::string label;
    std::string shortLabel;
    int flags = 0;
    int arrangementType = 0;

    bool isActive() const noexcept { return (flags & 1) != 0; }
    bool isStereo() const noexcept { return (flags & 2) != 0; }
};

/** A VST 2 plug-in loaded from a library, with the host state it talks to.

    Typical use:
    @code
    std::string error;
    auto plugin = vsthost::Plugin::load (path, &error);
    plugin->prepare (48000.0, 512, vsthost::Precision::single);
    plugin->process (inputs, outputs, 512);
    @endcode

    All calls are made from the calling thread, which the plug-in sees as both
    the "user" thread and (inside process) the audio thread. The destructor
    suspends the plug-in if it is resumed and closes it (effClose).

    The editor calls (effEditOpen, effEditGetRect, effEditIdle, effEditClose)
    are not wrapped here; an editor extension builds on dispatch() and the
    Host's recorded audioMasterSizeWindow calls.
*/
class Plugin
{
public:
    /** Loads the library, calls its entry point (VSTPluginMain, else main) and
        opens the plug-in (effOpen). Returns null and fills `errorMessage`
        (when given) if the library or entry point is missing, the entry point
        returns null or the magic is wrong. */
    static std::unique_ptr<Plugin> load (const std::string& path, std::string* errorMessage = nullptr);

    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    //==============================================================================
    /** Host state: answers (transport, can-do) and recorded callbacks. */
    Host& host() noexcept { return hostState; }
    const Host& host() const noexcept { return hostState; }

    /** The raw effect record and dispatcher, for calls this class does not wrap. */
    Vst2::AEffect* getEffect() const noexcept { return effect; }
    std::intptr_t dispatch (int opcode, int index = 0, std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) const;

    //==============================================================================
    /** Identity: fields of the effect record. */
    std::int32_t getMagic() const noexcept;
    std::int32_t getUniqueId() const noexcept;
    std::int32_t getVersion() const noexcept;
    std::int32_t getFlags() const noexcept;
    int getNumInputs() const noexcept;
    int getNumOutputs() const noexcept;
    int getInitialDelay() const noexcept;
    int getNumParameters() const noexcept;
    int getNumPrograms() const noexcept;

    bool hasEditor() const noexcept;
    bool canReplacing() const noexcept;
    bool canDoubleReplacing() const noexcept;
    bool programsAreChunks() const noexcept;
    bool isSynth() const noexcept;
    bool noSoundInStop() const noexcept;

    /** Identity: dispatcher queries. */
    std::string getEffectName() const;
    std::string getVendorString() const;
    std::string getProductString() const;
    int getVendorVersion() const;
    int getVstVersion() const;
    int getCategory() const;
    bool keysRequired() const;
    /** effCanDo: 1 yes, -1 no, 0 don't know. */
    int canDo (const std::string& capability) const;
    int getTailSize() const;
    std::optional<PinInfo> getInputProperties (int index) const;
    std::optional<PinInfo> getOutputProperties (int index) const;

    /** The four-character code of an ID, e.g. "VstP" for the magic. */
    static std::string fourCharCode (std::int32_t code);

    //==============================================================================
    /** Configuration. Each call is passed straight to the plug-in; the host's
        answers to audioMasterGetSampleRate / GetBlockSize follow them. */
    void setSampleRate (double sampleRate);
    void setBlockSize (int maxBlockSize);
    /** Sends effSetProcessPrecision and selects the process call. Returns false if
        the plug-in lacks the process call for this precision. */
    bool setPrecision (Precision precision);
    Precision getPrecision() const noexcept { return precision; }
    /** effSetBypass; returns the plug-in's answer (true if it bypasses itself). */
    bool setBypass (bool shouldBypass);

    /** effMainsChanged 1 / 0, followed by effStartProcess / preceded by
        effStopProcess as 2.4 hosts do. Calls that don't change the state are
        ignored. */
    void resume();
    void suspend();
    bool isResumed() const noexcept { return resumed; }

    /** Suspends if needed, sets rate, block size and precision, and resumes. */
    bool prepare (double sampleRate, int maxBlockSize, Precision precision = Precision::single);

    //==============================================================================
    /** Processes one block. `inputs` holds getNumInputs() pointers and `outputs`
        getNumOutputs() pointers, each to `numSamples` samples; any block size is
        allowed from call to call (a host should stay at or below the block size
        it set). Single precision calls processReplacing, double precision
        processDoubleReplacing; calling the one that doesn't match getPrecision()
        is allowed, as some hosts do. Advances the transport afterwards. */
    void process (float* const* inputs, float* const* outputs, int numSamples);
    void process (double* const* inputs, double* const* outputs, int numSamples);

    //==============================================================================
    /** Parameters. */
    float getParameter (int index) const;
    void setParameter (int index, float normalisedValue);
    std::string getParameterName (int index) const;
    std::string getParameterDisplay (int index) const;
    std::string getParameterLabel (int index) const;
    bool canBeAutomated (int index) const;
    /** effString2Parameter; returns the plug-in's answer (true if it took the text). */
    bool setParameterFromString (int index, const std::string& text);
    /** Index of the parameter whose name is `name`, or -1. */
    int findParameter (const std::string& name) const;

    //==============================================================================
    /** Programs. */
    int getProgram() const;
    void setProgram (int index);
    /** effGetProgramNameIndexed; empty if the plug-in refuses the index. */
    std::string getProgramName (int index) const;
    /** effGetProgramName: the name of the current program. */
    std::string getCurrentProgramName() const;
    void setCurrentProgramName (const std::string& name);

    //==============================================================================
    /** Chunks (effGetChunk / effSetChunk): `isProgram` selects the current
        program's chunk instead of the bank. An empty result means no chunk. */
    std::vector<std::uint8_t> getChunk (bool isProgram = false) const;
    std::intptr_t setChunk (const std::vector<std::uint8_t>& data, bool isProgram = false);

private:
    explicit Plugin (std::unique_ptr<DynamicLibrary> library);
    std::string getString (int opcode, int index, std::size_t capacity) const;
    std::optional<PinInfo> getPinInfo (int opcode, int index) const;

    Host hostState;
    std::unique_ptr<DynamicLibrary> library;
    Vst2::AEffect* effect = nullptr;
    Precision precision = Precision::single;
    bool resumed = false;
};

} // namespace vsthost
