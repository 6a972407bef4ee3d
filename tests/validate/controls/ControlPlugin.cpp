// A tiny stereo gain plug-in written straight against the VST 2 interface,
// for checking the validator itself. Built once per fault:
//
//     CONTROL_FAULT 0   none: the validator must pass it
//     CONTROL_FAULT 1   writes NaN into its output now and then
//     CONTROL_FAULT 2   allocates on the heap in every process call
//     CONTROL_FAULT 3   its chunk does not restore (Balance is never read back)

#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#ifndef CONTROL_FAULT
#error "CONTROL_FAULT must select the plug-in's fault"
#endif

#if defined(_WIN32)
// Hosts look the entry point up by name in the loaded library, so it needs C linkage and has to be
// exported explicitly.
#define CONTROL_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbol findable even when the rest of the library is built with
// hidden symbols.
#define CONTROL_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

namespace
{
constexpr int numParameters = 2;
constexpr int numPrograms = 2;
const char* const parameterNames[numParameters] = {"Gain", "Balance"};
const char* const programNames[numPrograms] = {"Unity", "Quiet"};
const float programValues[numPrograms][numParameters] = {{1.0f, 0.5f}, {0.25f, 0.5f}};

// One plug-in instance. The host holds a pointer to the `effect` member, whose `object` points
// back here, so an instance must stay at its heap address from VSTPluginMain until effClose
// deletes it.
struct Control
{
    AEffect effect{};
    audioMasterCallback host = nullptr;
    // Set from any thread, read by the audio thread.
    std::atomic<float> values[numParameters]{{1.0f}, {0.5f}};
    float saved[numParameters]{};
    int program = 0;
    // Non-empty blocks processed so far, in either precision; advanced only by the NaN fault.
    long blockCount = 0;
    // Owns the bytes whose address getChunk gives to the host, so that pointer holds until the
    // next getChunk or effClose.
    std::vector<unsigned char> chunk;

    // The factor 2 makes a centred balance neutral: gain 1 and balance 0.5 give 1 * 2 * 0.5 = 1 on
    // both sides. Balance 0 gives the left channel twice the gain and silences the right.
    float channelGain (int channel) const
    {
        const auto balance = values[1].load();
        return values[0].load() * 2.0f * (channel == 0 ? 1.0f - balance : balance);
    }

    template <typename Sample>
    void process (Sample** inputs, Sample** outputs, VstInt32 numSamples)
    {
#if CONTROL_FAULT == 2
        // The extra element forces a real allocation even for a block of zero samples.
        std::unique_ptr<std::vector<Sample>> scratch (new std::vector<Sample> ((size_t) numSamples + 1));
        (void) scratch;
#endif
        for (int c = 0; c < 2; ++c)
        {
            // Loaded once per channel and block, so a parameter change steps in at the next load,
            // without a ramp.
            const auto gain = (Sample) channelGain (c);

            for (VstInt32 i = 0; i < numSamples; ++i)
            {
                // The input is read before the output is written, so a channel may be processed in
                // place. NaN and infinite input comes out as silence instead of spreading.
                const auto x = inputs[c][i];
                outputs[c][i] = std::isfinite (x) ? x * gain : Sample (0);
            }
        }

#if CONTROL_FAULT == 1
        // Empty blocks don't advance the count, because the test stops at the first condition.
        // Every seventh non-empty block gets one NaN in the middle of its left channel, at index
        // 256 for 512 samples.
        if (numSamples > 0 && ++blockCount % 7 == 0)
            outputs[0][numSamples / 2] = std::numeric_limits<Sample>::quiet_NaN();
#endif
    }

    VstIntPtr getChunk (void** data)
    {
        for (int i = 0; i < numParameters; ++i)
            saved[i] = values[i].load();

        // The chunk is the raw floats in the machine's own byte order, with no header or version:
        // two parameters make 8 bytes.
        chunk.assign (reinterpret_cast<const unsigned char*> (saved), reinterpret_cast<const unsigned char*> (saved) + sizeof (saved));
        *data = chunk.data();
        return (VstIntPtr) chunk.size();
    }

    // All or nothing: size and values are checked before any parameter is touched, so a rejected
    // chunk returns 0 and leaves the state as it was.
    VstIntPtr setChunk (const void* data, VstIntPtr size)
    {
        if (data == nullptr || size != (VstIntPtr) sizeof (saved))
            return 0;

        float restored[numParameters];
        // Copied out rather than cast, since the host's pointer need not be aligned for floats.
        std::memcpy (restored, data, sizeof (restored));

        // Has to come before the clamp, which would let a NaN through because its comparisons are
        // all false.
        for (int i = 0; i < numParameters; ++i)
            if (!std::isfinite (restored[i]))
                return 0;

#if CONTROL_FAULT == 3
        // After saving Balance 0.9 and moving it to 0.2, a restore still reports success but
        // leaves it at 0.2.
        values[0] = std::clamp (restored[0], 0.0f, 1.0f);
#else
        for (int i = 0; i < numParameters; ++i)
            values[i] = std::clamp (restored[i], 0.0f, 1.0f);
#endif
        return 1;
    }
};

Control* controlOf (AEffect* effect) { return static_cast<Control*> (effect->object); }

// Cut to the host's buffer, as the interface's short limits ask.
void copyText (void* destination, const char* text, std::size_t capacity)
{
    if (destination == nullptr || capacity == 0)
        return;

    auto* out = static_cast<char*> (destination);
    std::size_t length = 0;

    // Stops one short of the capacity to leave room for the terminator: "Gain" with capacity 4
    // becomes "Gai".
    for (; length + 1 < capacity && text[length] != 0; ++length)
        out[length] = text[length];

    out[length] = 0;
}

VstIntPtr VSTCALLBACK dispatcher (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    auto* control = controlOf (effect);

    switch (opcode)
    {
    case effClose:
        // This frees the AEffect as well, since it is a member of the control; the host must not
        // use the pointer afterwards.
        delete control;
        return 1;

    case effGetParamName:
    case effGetParamLabel:
        if (index < 0 || index >= numParameters)
            return 0;
        copyText (ptr, opcode == effGetParamName ? parameterNames[index] : "", kVstMaxParamStrLen + 1);
        return 1;

    case effGetParamDisplay:
    {
        if (index < 0 || index >= numParameters || ptr == nullptr)
            return 0;
        char text[16];
        // Values stay within 0..1, so the text is always five characters, such as "0.250".
        std::snprintf (text, sizeof (text), "%.3f", (double) control->values[index].load());
        copyText (ptr, text, kVstMaxParamStrLen + 1);
        return 1;
    }

    case effString2Parameter:
    {
        if (index < 0 || index >= numParameters || ptr == nullptr)
            return 0;
        const auto x = (float) std::strtod (static_cast<const char*> (ptr), nullptr);
        // strtod also accepts "nan" and "inf"; those are ignored, and "1.7" is clamped to 1.
        if (std::isfinite (x))
            control->values[index] = std::clamp (x, 0.0f, 1.0f);
        return 1;
    }

    case effCanBeAutomated:
        return index >= 0 && index < numParameters ? 1 : 0;

    case effSetProgram:
        if (value >= 0 && value < numPrograms)
        {
            control->program = (int) value;
            // Programs are constants: choosing one overwrites both parameters, and edits made
            // since are not kept in the program.
            for (int i = 0; i < numParameters; ++i)
                control->values[i] = programValues[value][i];
        }
        return 0;

    case effGetProgram:
        return control->program;

    case effGetProgramName:
        // Needs no range check, as effSetProgram is the only writer of `program` and stores only
        // valid indices.
        copyText (ptr, programNames[control->program], kVstMaxProgNameLen + 1);
        return 0;

    case effGetProgramNameIndexed:
        if (index < 0 || index >= numPrograms)
            return 0;
        copyText (ptr, programNames[index], kVstMaxProgNameLen + 1);
        return 1;

    case effGetChunk:
        // `index` is not looked at, so a host asking for a bank or for a single program gets the
        // same chunk.
        return ptr != nullptr ? control->getChunk (static_cast<void**> (ptr)) : 0;

    case effSetChunk:
        return control->setChunk (ptr, value);

    case effGetInputProperties:
    case effGetOutputProperties:
    {
        if (index < 0 || index >= 2 || ptr == nullptr)
            return 0;
        auto* properties = static_cast<VstPinProperties*> (ptr);
        std::memset (properties, 0, sizeof (*properties));
        copyText (properties->label, index == 0 ? "Left" : "Right", sizeof (properties->label));
        copyText (properties->shortLabel, index == 0 ? "L" : "R", sizeof (properties->shortLabel));
        // Only the first pin carries the stereo flag, which marks it as the start of a left and
        // right pair.
        properties->flags = kVstPinIsActive | (index == 0 ? kVstPinIsStereo : 0);
        properties->arrangementType = kSpeakerArrStereo;
        return 1;
    }

    case effGetEffectName:
        copyText (ptr, "Validator Control", kVstMaxEffectNameLen + 1);
        return 1;

    case effGetVendorString:
        copyText (ptr, "Orvanne", kVstMaxVendorStrLen + 1);
        return 1;

    case effGetProductString:
        copyText (ptr, "Validator Control", kVstMaxProductStrLen + 1);
        return 1;

    case effGetVendorVersion:
        return 1;

    case effGetPlugCategory:
        return kPlugCategEffect;

    case effGetVstVersion:
        return kVstVersion;

    case effCanDo:
        // -1 is a definite no; 0, for every other question, means "don't know".
        return ptr != nullptr && std::strcmp (static_cast<const char*> (ptr), "bypass") == 0 ? -1 : 0;

    case effGetTailSize:
        // 1 tells the host there is no tail, whereas 0 would leave it to assume a default.
        return 1;

    case effSetProcessPrecision:
        // Nothing to switch: both precisions run the same template and share the same state.
        return 1;

    default:
        return 0;
    }
}

void VSTCALLBACK setParameter (AEffect* effect, VstInt32 index, float value)
{
    // A NaN or a bad index is dropped, which keeps every stored value finite and within 0..1.
    if (index >= 0 && index < numParameters && std::isfinite (value))
        controlOf (effect)->values[index] = std::clamp (value, 0.0f, 1.0f);
}

float VSTCALLBACK getParameter (AEffect* effect, VstInt32 index)
{
    return index >= 0 && index < numParameters ? controlOf (effect)->values[index].load() : 0.0f;
}

void VSTCALLBACK processReplacing (AEffect* effect, float** inputs, float** outputs, VstInt32 numSamples)
{
    controlOf (effect)->process (inputs, outputs, numSamples);
}

void VSTCALLBACK processDoubleReplacing (AEffect* effect, double** inputs, double** outputs, VstInt32 numSamples)
{
    controlOf (effect)->process (inputs, outputs, numSamples);
}
} // namespace

CONTROL_EXPORT AEffect* VSTPluginMain (audioMasterCallback host)
{
    // Asked before anything is allocated, so a refusal has nothing to free. A host that answers 0
    // gets no plug-in.
    if (host == nullptr || host (nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;

    auto* control = new Control();
    control->host = host;

    auto& effect = control->effect;
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatcher;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.processReplacing = processReplacing;
    effect.processDoubleReplacing = processDoubleReplacing;
    effect.numPrograms = numPrograms;
    effect.numParams = numParameters;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    // Each flag promises something set up here: the two process functions above, and state saved
    // through the chunk opcodes.
    effect.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks;
    effect.object = control;
    // The last character is the fault's digit, so the builds have different IDs and a host can
    // tell them apart.
    effect.uniqueID = CCONST ('O', 'v', 'c', '0' + CONTROL_FAULT);
    effect.version = 1;
    return &effect;
}
