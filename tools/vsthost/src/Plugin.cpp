/*
 * Loads a VST 2 plug-in from a dynamic library and wraps its effect record in C++ calls.
 * Plugin::load finds the entry point, ties the returned record to the Plugin's own Host and opens
 * the effect; later requests go through dispatch or the record's function pointers. Calls in the
 * other direction arrive in hostCallback, which finds the right Host through the record's resvd1
 * field. Processing expects prepare, or the separate setters and resume, to have run first, and
 * the destructor suspends and closes the effect.
 */
#include "vsthost/Plugin.h"

#include "ErrorMessage.h"
#include "ProcessScope.h"
#include "vsthost/Vst2.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

namespace vsthost
{

namespace
{
// The entry point calls back (audioMasterVersion at least) before the host
// knows the effect record; those calls reach the Host being loaded. Loading
// is serialised so that this can be a single pointer.
std::mutex loadLock;
// Non-null only while an entry point runs. It is atomic because hostCallback reads it without
// taking loadLock, possibly on a thread the plug-in started.
std::atomic<Host*> hostBeingLoaded{nullptr};

// Routes a plug-in's call to its Host. Once load has filled resvd1, each effect leads to its own
// Host, so several plug-ins can be loaded side by side.
Vst2::VstIntPtr VSTCALLBACK hostCallback (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                          Vst2::VstIntPtr value, void* ptr, float opt)
{
    Host* host = nullptr;

    if (effect != nullptr && effect->resvd1 != 0)
        host = reinterpret_cast<Host*> (effect->resvd1);
    else
        host = hostBeingLoaded.load();

    // With no Host to ask, the version query still gets its answer, since a plug-in may give up
    // loading when told 0; other opcodes get 0.
    if (host == nullptr)
        return opcode == Vst2::audioMasterVersion ? Host::vstVersion : 0;

    return (Vst2::VstIntPtr) host->handleCallback (effect, opcode, index, value, ptr, opt);
}

using EntryPoint = Vst2::AEffect*(VSTCALLBACK*) (Vst2::audioMasterCallback);

// Plug-ins are asked for short texts but many write more than the documented
// limits; the buffer is generous and always terminated.
constexpr std::size_t textCapacity = 512;

// Stops at the first zero or at capacity, so a field that the plug-in filled to the last byte
// without a terminator is not read past its end.
std::string terminatedText (const char* buffer, std::size_t capacity)
{
    std::size_t length = 0;

    while (length < capacity && buffer[length] != 0)
        ++length;

    return std::string (buffer, length);
}

bool equalsIgnoringCase (const std::string& a, const std::string& b)
{
    // The size test must come first, as std::equal takes no end for b. The casts matter because
    // std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                                               { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
}
} // namespace

//==============================================================================
std::unique_ptr<Plugin> Plugin::load (const std::string& path, std::string* errorMessage)
{
    // Held until load returns, so a second load can't replace hostBeingLoaded while this entry
    // point is still calling back.
    std::lock_guard<std::mutex> lock (loadLock);

    auto library = DynamicLibrary::open (path, errorMessage);

    if (library == nullptr)
        return nullptr;

    // "main" is the older export name and is tried only when VSTPluginMain is missing.
    auto entry = reinterpret_cast<EntryPoint> (library->findSymbol ("VSTPluginMain"));

    if (entry == nullptr)
        entry = reinterpret_cast<EntryPoint> (library->findSymbol ("main"));

    if (entry == nullptr)
    {
        setError (errorMessage, path + " exports neither VSTPluginMain nor main");
        return nullptr;
    }

    // Created before the entry point runs, because callbacks made from inside it already need
    // hostState. From here on the Plugin owns the library, so an early return releases both.
    std::unique_ptr<Plugin> plugin (new Plugin (std::move (library)));

    hostBeingLoaded = &plugin->hostState;
    auto* effect = entry (hostCallback);
    hostBeingLoaded = nullptr;

    if (effect == nullptr)
    {
        setError (errorMessage, path + ": the entry point returned no effect");
        return nullptr;
    }

    if (effect->magic != kEffectMagic)
    {
        // Not a VST 2 effect record: nothing in it can be trusted, not even
        // its dispatcher, so it is left alone.
        setError (errorMessage, path + ": the effect record has the wrong magic (" + fourCharCode (effect->magic) + ")");
        return nullptr;
    }

    // Both assignments must precede effOpen: dispatch calls through plugin->effect, and
    // hostBeingLoaded is null again, so callbacks that pass the effect find their Host only
    // through resvd1.
    effect->resvd1 = reinterpret_cast<Vst2::VstIntPtr> (&plugin->hostState);
    plugin->effect = effect;
    plugin->hostState.currentUniqueId = effect->uniqueID;

    plugin->dispatch (Vst2::effOpen);

    // Hosts tell a plug-in its rate and block size right after opening it,
    // before anything else.
    plugin->setSampleRate (plugin->hostState.getSampleRate());
    // Host's current values go back through the setters, so that both sides start with the same
    // figures.
    plugin->setBlockSize (plugin->hostState.getBlockSize());

    return plugin;
}

Plugin::Plugin (std::unique_ptr<DynamicLibrary> libraryToUse)
    : library (std::move (libraryToUse))
{
}

// A Plugin that load gave up on has no effect and is sent nothing. Otherwise processing stops
// before effClose, and the library is still loaded at that point because members are destroyed
// after this body.
Plugin::~Plugin()
{
    if (effect == nullptr)
        return;

    suspend();
    dispatch (Vst2::effClose);
}

// Needs a stored effect, as there is no null check. It is const only for the wrapper: the plug-in
// may well change its state in response.
std::intptr_t Plugin::dispatch (int opcode, int index, std::intptr_t value, void* ptr, float opt) const
{
    return (std::intptr_t) effect->dispatcher (effect, opcode, index, (Vst2::VstIntPtr) value, ptr, opt);
}

//==============================================================================
std::int32_t Plugin::getMagic() const noexcept { return effect->magic; }
// These getters read the live record and cache nothing, so a change the plug-in makes, to
// initialDelay for instance, shows on the next call.
std::int32_t Plugin::getUniqueId() const noexcept { return effect->uniqueID; }
std::int32_t Plugin::getVersion() const noexcept { return effect->version; }
std::int32_t Plugin::getFlags() const noexcept { return effect->flags; }
int Plugin::getNumInputs() const noexcept { return effect->numInputs; }
int Plugin::getNumOutputs() const noexcept { return effect->numOutputs; }
int Plugin::getInitialDelay() const noexcept { return effect->initialDelay; }
int Plugin::getNumParameters() const noexcept { return effect->numParams; }
int Plugin::getNumPrograms() const noexcept { return effect->numPrograms; }

bool Plugin::hasEditor() const noexcept { return (effect->flags & Vst2::effFlagsHasEditor) != 0; }
bool Plugin::canReplacing() const noexcept { return (effect->flags & Vst2::effFlagsCanReplacing) != 0; }
bool Plugin::canDoubleReplacing() const noexcept { return (effect->flags & Vst2::effFlagsCanDoubleReplacing) != 0; }
bool Plugin::programsAreChunks() const noexcept { return (effect->flags & Vst2::effFlagsProgramChunks) != 0; }
bool Plugin::isSynth() const noexcept { return (effect->flags & Vst2::effFlagsIsSynth) != 0; }
bool Plugin::noSoundInStop() const noexcept { return (effect->flags & Vst2::effFlagsNoSoundInStop) != 0; }

// The dispatcher's answer is ignored; since the buffer starts zeroed, a plug-in that writes
// nothing yields an empty string. The extra byte keeps a terminator behind capacity characters.
std::string Plugin::getString (int opcode, int index, std::size_t capacity) const
{
    std::vector<char> buffer (capacity + 1, 0);
    dispatch (opcode, index, 0, buffer.data());
    return terminatedText (buffer.data(), capacity);
}

std::string Plugin::getEffectName() const { return getString (Vst2::effGetEffectName, 0, textCapacity); }
std::string Plugin::getVendorString() const { return getString (Vst2::effGetVendorString, 0, textCapacity); }
std::string Plugin::getProductString() const { return getString (Vst2::effGetProductString, 0, textCapacity); }
int Plugin::getVendorVersion() const { return (int) dispatch (Vst2::effGetVendorVersion); }
int Plugin::getVstVersion() const { return (int) dispatch (Vst2::effGetVstVersion); }
int Plugin::getCategory() const { return (int) dispatch (Vst2::effGetPlugCategory); }
bool Plugin::keysRequired() const { return dispatch (Vst2::effKeysRequired) != 0; }
int Plugin::getTailSize() const { return (int) dispatch (Vst2::effGetTailSize); }

// Reduces the answer to its sign, so 5 becomes 1 and -7 becomes -1. The text is copied because the
// dispatcher takes a non-const pointer.
int Plugin::canDo (const std::string& capability) const
{
    std::vector<char> text (capability.begin(), capability.end());
    text.push_back (0);
    const auto answer = dispatch (Vst2::effCanDo, 0, 0, text.data());
    return answer > 0 ? 1 : (answer < 0 ? -1 : 0);
}

std::optional<PinInfo> Plugin::getPinInfo (int opcode, int index) const
{
    Vst2::VstPinProperties properties{};

    // A zero answer means the plug-in doesn't describe this pin, which differs from a description
    // with empty labels.
    if (dispatch (opcode, index, 0, &properties) == 0)
        return std::nullopt;

    PinInfo info;
    info.label = terminatedText (properties.label, sizeof (properties.label));
    info.shortLabel = terminatedText (properties.shortLabel, sizeof (properties.shortLabel));
    info.flags = properties.flags;
    info.arrangementType = properties.arrangementType;
    return info;
}

std::optional<PinInfo> Plugin::getInputProperties (int index) const { return getPinInfo (Vst2::effGetInputProperties, index); }
std::optional<PinInfo> Plugin::getOutputProperties (int index) const { return getPinInfo (Vst2::effGetOutputProperties, index); }

// Takes the highest byte first: 0x56737450 becomes "VstP". The result has four characters even if
// some are zero or unprintable.
std::string Plugin::fourCharCode (std::int32_t code)
{
    const auto bits = (std::uint32_t) code;
    std::string text;

    for (int shift = 24; shift >= 0; shift -= 8)
        text += (char) ((bits >> shift) & 0xff);

    return text;
}

//==============================================================================
void Plugin::setSampleRate (double sampleRate)
{
    // Host is updated before the plug-in is told, so a callback made during the dispatch already
    // sees the new rate. setBlockSize keeps the same order.
    hostState.setSampleRate (sampleRate);
    dispatch (Vst2::effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
}

void Plugin::setBlockSize (int maxBlockSize)
{
    hostState.setBlockSize (maxBlockSize);
    dispatch (Vst2::effSetBlockSize, 0, maxBlockSize);
}

// Stores and sends the choice in either case; the result says whether a matching process function
// exists, not what the plug-in answered.
bool Plugin::setPrecision (Precision newPrecision)
{
    precision = newPrecision;
    const bool isDouble = newPrecision == Precision::doublePrecision;
    dispatch (Vst2::effSetProcessPrecision, 0, isDouble ? Vst2::kVstProcessPrecision64 : Vst2::kVstProcessPrecision32);

    return isDouble ? (canDoubleReplacing() && effect->processDoubleReplacing != nullptr)
                    : effect->processReplacing != nullptr;
}

bool Plugin::setBypass (bool shouldBypass)
{
    return dispatch (Vst2::effSetBypass, 0, shouldBypass ? 1 : 0) != 0;
}

// Does nothing when already resumed, so the plug-in sees balanced pairs. Mains go on before
// processing starts, and suspend undoes the two in reverse order.
void Plugin::resume()
{
    if (resumed)
        return;

    dispatch (Vst2::effMainsChanged, 0, 1);
    dispatch (Vst2::effStartProcess);
    resumed = true;
}

void Plugin::suspend()
{
    if (!resumed)
        return;

    dispatch (Vst2::effStopProcess);
    dispatch (Vst2::effMainsChanged, 0, 0);
    resumed = false;
}

// Rate, block size and precision change only while the plug-in is suspended. It is resumed even if
// the precision is unsupported, so the caller has to look at the result.
bool Plugin::prepare (double sampleRate, int maxBlockSize, Precision newPrecision)
{
    suspend();
    setSampleRate (sampleRate);
    setBlockSize (maxBlockSize);
    const bool supported = setPrecision (newPrecision);
    resume();
    return supported;
}

//==============================================================================
void Plugin::process (float* const* inputs, float* const* outputs, int numSamples)
{
    // Without a replacing function the outputs are filled with silence, so the caller doesn't read
    // stale samples. Each output channel must have room for numSamples.
    if (effect->processReplacing == nullptr)
    {
        for (int c = 0; c < effect->numOutputs; ++c)
            std::fill (outputs[c], outputs[c] + numSamples, 0.0f);
    }
    else
    {
        // The scope ends with the block, so it covers the plug-in's call and not the transport
        // update.
        ProcessScope scope;
        effect->processReplacing (effect, const_cast<float**> (inputs), const_cast<float**> (outputs), numSamples);
    }

    // Advanced after the audio call, so the plug-in sees the position of the block's start while
    // processing; silent blocks move time on too.
    hostState.advanceTransport (numSamples);
}

void Plugin::process (double* const* inputs, double* const* outputs, int numSamples)
{
    // There is no fallback to the float function: a plug-in without double processing gives
    // silence here, which setPrecision reports beforehand by returning false.
    if (effect->processDoubleReplacing == nullptr)
    {
        for (int c = 0; c < effect->numOutputs; ++c)
            std::fill (outputs[c], outputs[c] + numSamples, 0.0);
    }
    else
    {
        ProcessScope scope;
        effect->processDoubleReplacing (effect, const_cast<double**> (inputs), const_cast<double**> (outputs), numSamples);
    }

    hostState.advanceTransport (numSamples);
}

//==============================================================================
float Plugin::getParameter (int index) const { return effect->getParameter (effect, index); }
void Plugin::setParameter (int index, float normalisedValue) { effect->setParameter (effect, index, normalisedValue); }
std::string Plugin::getParameterName (int index) const { return getString (Vst2::effGetParamName, index, textCapacity); }
std::string Plugin::getParameterDisplay (int index) const { return getString (Vst2::effGetParamDisplay, index, textCapacity); }
std::string Plugin::getParameterLabel (int index) const { return getString (Vst2::effGetParamLabel, index, textCapacity); }
bool Plugin::canBeAutomated (int index) const { return dispatch (Vst2::effCanBeAutomated, index) != 0; }

bool Plugin::setParameterFromString (int index, const std::string& text)
{
    std::vector<char> buffer (text.begin(), text.end());
    buffer.push_back (0);
    return dispatch (Vst2::effString2Parameter, index, 0, buffer.data()) != 0;
}

// An exact match anywhere wins over one that differs in case: with "gain" at 0 and "Gain" at 1,
// asking for "Gain" returns 1 and "GAIN" returns 0.
int Plugin::findParameter (const std::string& name) const
{
    for (int i = 0; i < getNumParameters(); ++i)
        if (getParameterName (i) == name)
            return i;

    for (int i = 0; i < getNumParameters(); ++i)
        if (equalsIgnoringCase (getParameterName (i), name))
            return i;

    return -1;
}

//==============================================================================
int Plugin::getProgram() const { return (int) dispatch (Vst2::effGetProgram); }

// The begin and end calls bracket the change, so the plug-in can treat everything between them as
// one switch.
void Plugin::setProgram (int index)
{
    dispatch (Vst2::effBeginSetProgram);
    dispatch (Vst2::effSetProgram, 0, index);
    dispatch (Vst2::effEndSetProgram);
}

std::string Plugin::getProgramName (int index) const
{
    std::vector<char> buffer (textCapacity + 1, 0);

    // The answer is checked here, unlike in getString, so a plug-in that returns 0 gives an empty
    // name whatever it left in the buffer.
    if (dispatch (Vst2::effGetProgramNameIndexed, index, -1, buffer.data()) == 0)
        return {};

    return terminatedText (buffer.data(), textCapacity);
}

std::string Plugin::getCurrentProgramName() const { return getString (Vst2::effGetProgramName, 0, textCapacity); }

void Plugin::setCurrentProgramName (const std::string& name)
{
    // Cuts the name to kVstMaxProgNameLen characters before adding the terminator, because a
    // plug-in may copy it into a field of fixed size.
    std::vector<char> buffer (name.begin(), name.begin() + (std::ptrdiff_t) std::min<std::size_t> (name.size(), Vst2::kVstMaxProgNameLen));
    buffer.push_back (0);
    dispatch (Vst2::effSetProgramName, 0, 0, buffer.data());
}

//==============================================================================
std::vector<std::uint8_t> Plugin::getChunk (bool isProgram) const
{
    void* data = nullptr;
    // The plug-in stores the address of its own block in data and returns the size. The bytes are
    // copied out at once, since the block remains the plug-in's and may change on a later call.
    const auto size = dispatch (Vst2::effGetChunk, isProgram ? 1 : 0, 0, &data);

    if (size <= 0 || data == nullptr)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    return std::vector<std::uint8_t> (bytes, bytes + size);
}

std::intptr_t Plugin::setChunk (const std::vector<std::uint8_t>& data, bool isProgram)
{
    // The plug-in may keep reading the block during the call only; a copy
    // keeps the caller's vector const.
    std::vector<std::uint8_t> copy (data);
    return dispatch (Vst2::effSetChunk, isProgram ? 1 : 0, (std::intptr_t) copy.size(), copy.data());
}

} // namespace vsthost
