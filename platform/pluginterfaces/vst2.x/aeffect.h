/*
    VST 2 binary interface, core part: the effect record a plug-in hands to its
    host, the dispatcher and callback signatures, and the basic opcodes.

    Written for Kalvane from the binary interface as hosts and plug-ins see it
    on the wire (struct layout, opcode numbers, calling convention). It includes
    no system header, so it can be included inside a namespace (JUCE's VST 2
    wrapper includes it inside `namespace Vst2`).

    Layout rules: every struct is laid out with natural alignment, capped at 8
    bytes on Windows (the interface was defined with 8-byte packing there, which
    matters for 32-bit Windows compilers whose natural alignment of a double
    differs). Callbacks use the C calling convention on 32-bit Windows.
*/

#ifndef KALVANE_VST2_AEFFECT_H
#define KALVANE_VST2_AEFFECT_H

//==============================================================================
// Calling convention and packing

#if defined(_WIN32) || defined(__WIN32__) || defined(_WIN64)
#define KALVANE_VST2_WINDOWS 1
#else
#define KALVANE_VST2_WINDOWS 0
#endif

#if KALVANE_VST2_WINDOWS && (defined(__i386__) || defined(_M_IX86))
#if defined(__GNUC__)
// An attribute rather than the __cdecl keyword: some code (JUCE's wrapper
// among it) defines __cdecl away on non-MSVC compilers.
#define VSTCALLBACK __attribute__ ((__cdecl__))
#else
#define VSTCALLBACK __cdecl
#endif
#else
// x86-64 has a single calling convention on each platform.
#define VSTCALLBACK
#endif

#if KALVANE_VST2_WINDOWS
#pragma pack(push, 8)
#endif

//==============================================================================
// Integer types (no <stdint.h>: see above)

typedef short VstInt16;
typedef int VstInt32;
typedef long long VstInt64;

#if defined(__INTPTR_TYPE__)
typedef __INTPTR_TYPE__ VstIntPtr;
#elif defined(_WIN64)
typedef long long VstIntPtr;
#elif defined(_WIN32)
typedef int VstIntPtr;
#else
typedef long VstIntPtr;
#endif

/** Four characters as one 32-bit code, the first character in the high byte.
    Spelled with built-in types so that it works outside the namespace the
    header was included in. */
#define CCONST(a, b, c, d) \
    ((int) ((((unsigned) (a) &0xffu) << 24) | (((unsigned) (b) &0xffu) << 16) | (((unsigned) (c) &0xffu) << 8) | ((unsigned) (d) &0xffu)))

/** Interface version a 2.4 plug-in answers to effGetVstVersion and a 2.4 host
    to audioMasterVersion. A macro, because code that includes this header
    inside a namespace uses it unqualified. */
#define kVstVersion 2400

//==============================================================================
typedef struct AEffect AEffect;

typedef VstIntPtr (VSTCALLBACK* audioMasterCallback) (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr (VSTCALLBACK* AEffectDispatcherProc) (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
typedef void (VSTCALLBACK* AEffectProcessProc) (AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
typedef void (VSTCALLBACK* AEffectProcessDoubleProc) (AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
typedef void (VSTCALLBACK* AEffectSetParameterProc) (AEffect* effect, VstInt32 index, float parameter);
typedef float (VSTCALLBACK* AEffectGetParameterProc) (AEffect* effect, VstInt32 index);

/** Value of AEffect::magic: 'VstP'. */
#define kEffectMagic CCONST ('V', 's', 't', 'P')

/** The effect record: created by the plug-in's entry point, read by the host. */
typedef struct AEffect
{
    VstInt32 magic; ///< kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; ///< accumulating process, unused since 2.4
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;

    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags; ///< VstAEffectFlags

    VstIntPtr resvd1; ///< reserved for the host
    VstIntPtr resvd2; ///< reserved for the host

    VstInt32 initialDelay; ///< latency in samples
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;

    void* object; ///< the plug-in's own object
    void* user;   ///< free for the host

    VstInt32 uniqueID; ///< registered four-character ID
    VstInt32 version;  ///< plug-in version

    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;

    char future[56];
} AEffect;

//==============================================================================
/** Bits of AEffect::flags. */
enum VstAEffectFlags
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,
    effFlagsExtHasBuffer = 1 << 11,
    effFlagsCanDoubleReplacing = 1 << 12
};

/** Host-to-plug-in opcodes of the dispatcher, first part. */
enum AEffectOpcodes
{
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate, // 10
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop, // 20
    effEditSleep,
    effIdentify,
    effGetChunk,
    effSetChunk,
    effNumOpcodes // 25
};

/** Plug-in-to-host opcodes of audioMasterCallback, first part. */
enum AudioMasterOpcodes
{
    audioMasterAutomate = 0,
    audioMasterVersion,
    audioMasterCurrentId,
    audioMasterIdle,
    audioMasterPinConnected
};

//==============================================================================
/** Text lengths (without the terminating zero) of the basic string queries. */
enum VstStringConstants
{
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32
};

#if KALVANE_VST2_WINDOWS
#pragma pack(pop)
#endif

//==============================================================================
// The layout both sides rely on.

#if defined(__cplusplus) && __cplusplus >= 201103L
#if defined(__SIZEOF_POINTER__)
#define KALVANE_VST2_POINTER_SIZE __SIZEOF_POINTER__
#elif defined(_WIN64)
#define KALVANE_VST2_POINTER_SIZE 8
#else
#define KALVANE_VST2_POINTER_SIZE 4
#endif

static_assert (sizeof (VstInt16) == 2 && sizeof (VstInt32) == 4 && sizeof (VstInt64) == 8, "VST 2 integer sizes");
static_assert (sizeof (VstIntPtr) == sizeof (void*), "VstIntPtr must hold a pointer");

#if KALVANE_VST2_POINTER_SIZE == 8
static_assert (sizeof (AEffect) == 192, "AEffect layout (64-bit)");
static_assert (__builtin_offsetof(AEffect, numPrograms) == 40, "AEffect layout (64-bit)");
static_assert (__builtin_offsetof(AEffect, resvd1) == 64, "AEffect layout (64-bit)");
static_assert (__builtin_offsetof(AEffect, initialDelay) == 80, "AEffect layout (64-bit)");
static_assert (__builtin_offsetof(AEffect, object) == 96, "AEffect layout (64-bit)");
static_assert (__builtin_offsetof(AEffect, uniqueID) == 112, "AEffect layout (64-bit)");
static_assert (__builtin_offsetof(AEffect, processReplacing) == 120, "AEffect layout (64-bit)");
static_assert (__builtin_offsetof(AEffect, future) == 136, "AEffect layout (64-bit)");
#else
static_assert (sizeof (AEffect) == 144, "AEffect layout (32-bit)");
static_assert (__builtin_offsetof(AEffect, numPrograms) == 20, "AEffect layout (32-bit)");
static_assert (__builtin_offsetof(AEffect, resvd1) == 40, "AEffect layout (32-bit)");
static_assert (__builtin_offsetof(AEffect, initialDelay) == 48, "AEffect layout (32-bit)");
static_assert (__builtin_offsetof(AEffect, object) == 64, "AEffect layout (32-bit)");
static_assert (__builtin_offsetof(AEffect, uniqueID) == 72, "AEffect layout (32-bit)");
static_assert (__builtin_offsetof(AEffect, processReplacing) == 80, "AEffect layout (32-bit)");
static_assert (__builtin_offsetof(AEffect, future) == 88, "AEffect layout (32-bit)");
#endif
#endif

#endif // KALVANE_VST2_AEFFECT_H
