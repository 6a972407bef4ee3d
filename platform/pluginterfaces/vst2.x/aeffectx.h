/*
    VST 2 binary interface, extended part (2.x): events, time information,
    pins, speaker arrangements, parameter properties and the extended opcodes.

    Written for Kalvane from the binary interface as hosts and plug-ins see it.
    Like aeffect.h it includes no system header.
*/

#ifndef KALVANE_VST2_AEFFECTX_H
#define KALVANE_VST2_AEFFECTX_H

#include "aeffect.h"

#if KALVANE_VST2_WINDOWS
#pragma pack(push, 8)
#endif

//==============================================================================
/** Text lengths (without the terminating zero) of the 2.x structs and queries. */
enum Vst2StringConstants
{
    // The structs below use these values as complete array sizes, with no extra byte. A label
    // array is 64 bytes in total, so a zero-terminated text in it has at most 63 characters.
    // Changing a value moves the fields behind the array and breaks the layout assertions.
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100
};

//==============================================================================
// Events (effProcessEvents, audioMasterProcessEvents)

/** A generic event; `type` tells which of the specific events it is. */
typedef struct VstEvent
{
    // The specific events start with the same four 32-bit fields in the same order. A receiver can
    // therefore read `type` through a VstEvent pointer first and cast to the matching struct
    // afterwards.
    VstInt32 type;
    VstInt32 byteSize;    ///< size of the specific event
    VstInt32 deltaFrames; ///< sample offset within the block
    VstInt32 flags;
    // Fills the record up to 32 bytes, the size of a VstMidiEvent. A VstMidiSysexEvent takes 48
    // bytes on 64-bit platforms, so copying one as a plain VstEvent would cut off its data
    // pointer.
    char data[16];
} VstEvent;

enum VstEventTypes
{
    // Numbering starts at 1 and runs to 6 for kVstSysExType, so a zeroed record matches none of
    // the types.
    kVstMidiType = 1,
    kVstAudioType,
    kVstVideoType,
    kVstParameterType,
    kVstTriggerType,
    kVstSysExType
};

/** A block of events. Variable length: `events` holds `numEvents` pointers. */
typedef struct VstEvents
{
    VstInt32 numEvents;
    // Pointer-sized, so 64-bit builds put 4 bytes of padding before it and `events` starts at
    // offset 16; in 32-bit builds it starts at 8.
    VstIntPtr reserved;
    // The 2 is only the declared size. A sender with 5 events on a 64-bit platform has to allocate
    // 16 + 5 * 8 = 56 bytes, not sizeof (VstEvents), which is 32. Readers go by numEvents.
    VstEvent* events[2];
} VstEvents;

/** A MIDI message of up to 3 bytes. */
typedef struct VstMidiEvent
{
    VstInt32 type; ///< kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;      ///< VstMidiEventFlags
    VstInt32 noteLength; ///< in samples, 0 if unknown
    VstInt32 noteOffset;
    // Plain char is signed on many platforms, so a status byte such as 0x90 reads as -112 there.
    // Mask with 0xff before comparing or shifting.
    char midiData[4]; ///< status, two data bytes, zero
    // Where plain char is unsigned, -64 reads back as 192, so convert through signed char before
    // doing arithmetic.
    char detune;      ///< cents, -64 to 63
    char noteOffVelocity;
    char reserved1;
    char reserved2;
} VstMidiEvent;

enum VstMidiEventFlags
{
    kVstMidiEventIsRealtime = 1 << 0
};

/** A MIDI system-exclusive dump. */
typedef struct VstMidiSysexEvent
{
    VstInt32 type; ///< kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // The length of the data at sysexDump. It has to be given explicitly because a dump may
    // contain zero bytes and so cannot be measured like a string.
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // Points to bytes outside the record. Copying the struct copies just the pointer, so whoever
    // keeps an event for later needs its own copy of the data.
    char* sysexDump;
    VstIntPtr resvd2;
} VstMidiSysexEvent;

//==============================================================================
// Time information (audioMasterGetTime)

/** The host's transport and clock. Fields are valid as the flags say. */
typedef struct VstTimeInfo
{
    // The eight doubles come first and fill 64 bytes, which puts timeSigNumerator at offset 64
    // without padding. The flags have no validity bit for samplePos or sampleRate, unlike the
    // musical fields.
    double samplePos; ///< current position in samples
    double sampleRate;
    double nanoSeconds; ///< system time
    double ppqPos;      ///< musical position in quarter notes
    double tempo;       ///< beats per minute
    // Subtracting it from ppqPos gives the position within the bar: at ppqPos 9.5 with a bar start
    // of 8 the transport is 1.5 quarter notes into the bar. This needs both kVstPpqPosValid and
    // kVstBarsValid.
    double barStartPos; ///< quarter-note position of the last bar start
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate; ///< VstSmpteFrameRate
    VstInt32 samplesToNextClock;
    VstInt32 flags; ///< VstTimeInfoFlags
} VstTimeInfo;

enum VstTimeInfoFlags
{
    // The low bits describe the transport and automation state, bits 8 to 15 say which fields hold
    // usable values. Bits 4 and 5 are not assigned. A playing host that supplies position and
    // tempo sets 2 + 512 + 1024 = 1538.
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15
};

enum VstSmpteFrameRate
{
    // These are codes, not frame rates: 25 frames per second is code 1. The values are written out
    // because the sequence jumps from 7 to 10.
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13
};

//==============================================================================
// Editor rectangle (effEditGetRect)

typedef struct ERect
{
    // The order is top, left, bottom, right, which differs from the Windows RECT and its left,
    // top, right, bottom. Width is right - left and height is bottom - top; 16-bit fields limit
    // each coordinate to 32767.
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
} ERect;

//==============================================================================
// Pins (effGetInputProperties, effGetOutputProperties)

typedef struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;           ///< VstPinPropertiesFlags
    VstInt32 arrangementType; ///< VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    // Reserve that brings the record to 64 + 4 + 4 + 8 + 48 = 128 bytes. A new field would have to
    // be taken out of it to keep the size.
    char future[48];
} VstPinProperties;

enum VstPinPropertiesFlags
{
    // Independent bits that can be combined: an active pin of a stereo pair has 1 + 2 = 3.
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

//==============================================================================
// Parameter properties (effGetParameterProperties)

typedef struct VstParameterProperties
{
    // The float steps and the integer fields further down are two alternative descriptions of the
    // same parameter. The bits in `flags` tell the host which of them apply.
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags; ///< VstParameterFlags
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    // The four 16-bit fields together take 8 bytes, from offset 104 to 111, so categoryLabel
    // starts at 112. Widening one of them would shift it.
    VstInt16 displayIndex;
    VstInt16 category;
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
} VstParameterProperties;

enum VstParameterFlags
{
    // Separate bits, so an integer parameter with a range and a step sets 2 + 8 = 10.
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6
};

//==============================================================================
// Speakers (effSetSpeakerArrangement, effGetSpeakerArrangement)

typedef struct VstSpeakerProperties
{
    float azimuth;   ///< radians, -pi to pi
    float elevation; ///< radians, -pi/2 to pi/2
    float radius;    ///< metres
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type; ///< VstSpeakerType
    char future[28];
} VstSpeakerProperties;

/** Variable length: `speakers` holds `numChannels` entries (8 are declared). */
typedef struct VstSpeakerArrangement
{
    VstInt32 type; ///< VstSpeakerArrangementType
    VstInt32 numChannels;
    // As with VstEvents, the space needed follows the count: two channels take 8 + 2 * 112 = 232
    // bytes and ten take 1128, more than the 904 of the declared struct. An index must stay below
    // numChannels.
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

enum VstSpeakerType
{
    // The largest 32-bit signed value, far from the real types. The next line restarts the count
    // at 0, so its place at the top does not affect the others.
    kSpeakerUndefined = 0x7fffffff,
    kSpeakerM = 0,
    kSpeakerL,
    kSpeakerR,
    kSpeakerC,
    kSpeakerLfe,
    kSpeakerLs,
    kSpeakerRs,
    kSpeakerLc,
    kSpeakerRc,
    kSpeakerS,
    // A second name for the value 9. Counting continues from there, so kSpeakerSl is 10 and the
    // last entry, kSpeakerLfe2, is 19. A switch cannot list both names as separate cases.
    kSpeakerCs = kSpeakerS,
    kSpeakerSl,
    kSpeakerSr,
    kSpeakerTm,
    kSpeakerTfl,
    kSpeakerTfc,
    kSpeakerTfr,
    kSpeakerTrl,
    kSpeakerTrc,
    kSpeakerTrr,
    kSpeakerLfe2
};

/** Speaker types a host may define for itself. */
enum VstUserSpeakerType
{
    // Counts upwards from -32 so that the number in each name is the negated value, ending with
    // kSpeakerU1 at -1. Being negative, they cannot collide with VstSpeakerType.
    kSpeakerU32 = -32,
    kSpeakerU31,
    kSpeakerU30,
    kSpeakerU29,
    kSpeakerU28,
    kSpeakerU27,
    kSpeakerU26,
    kSpeakerU25,
    kSpeakerU24,
    kSpeakerU23,
    kSpeakerU22,
    kSpeakerU21,
    kSpeakerU20,
    kSpeakerU19,
    kSpeakerU18,
    kSpeakerU17,
    kSpeakerU16,
    kSpeakerU15,
    kSpeakerU14,
    kSpeakerU13,
    kSpeakerU12,
    kSpeakerU11,
    kSpeakerU10,
    kSpeakerU9,
    kSpeakerU8,
    kSpeakerU7,
    kSpeakerU6,
    kSpeakerU5,
    kSpeakerU4,
    kSpeakerU3,
    kSpeakerU2,
    kSpeakerU1
};

enum VstSpeakerArrangementType
{
    // The two special cases are negative, so the real arrangements can count from 0.
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo,
    kSpeakerArrStereoSurround,
    kSpeakerArrStereoCenter,
    kSpeakerArrStereoSide,
    kSpeakerArrStereoCLfe,
    kSpeakerArr30Cine,
    kSpeakerArr30Music,
    kSpeakerArr31Cine,
    kSpeakerArr31Music,
    kSpeakerArr40Cine, // 10
    kSpeakerArr40Music,
    kSpeakerArr41Cine,
    kSpeakerArr41Music,
    kSpeakerArr50,
    kSpeakerArr51,
    kSpeakerArr60Cine,
    kSpeakerArr60Music,
    kSpeakerArr61Cine,
    kSpeakerArr61Music,
    kSpeakerArr70Cine, // 20
    kSpeakerArr70Music,
    kSpeakerArr71Cine,
    kSpeakerArr71Music,
    kSpeakerArr80Cine,
    kSpeakerArr80Music,
    kSpeakerArr81Cine,
    kSpeakerArr81Music,
    kSpeakerArr102,
    // Equals 29, the number of arrangements from kSpeakerArrMono to kSpeakerArr102. The two
    // negative values are not included.
    kNumSpeakerArr
};

//==============================================================================
/** Plug-in categories (effGetPlugCategory). */
enum VstPlugCategory
{
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
    // Equals 12, one past the last category, so it serves as a bound and not as an answer.
    kPlugCategMaxCount
};

/** Sample precision (effSetProcessPrecision). */
enum VstProcessPrecision
{
    // The values are 0 and 1, not bit widths. The 64-bit choice goes with processDoubleReplacing
    // and effFlagsCanDoubleReplacing in the effect record.
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64
};

/** Answers to audioMasterGetCurrentProcessLevel. */
enum VstProcessLevels
{
    // Zero is also what a host commonly returns for an opcode it does not handle, so an
    // unsupported query reads as "unknown".
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser,
    kVstProcessLevelRealtime,
    kVstProcessLevelPrefetch,
    kVstProcessLevelOffline
};

/** Answers to audioMasterGetAutomationState. */
enum VstAutomationStates
{
    kVstAutomationUnsupported = 0,
    kVstAutomationOff,
    kVstAutomationRead,
    kVstAutomationWrite,
    kVstAutomationReadWrite
};

//==============================================================================
/** Host-to-plug-in opcodes of the dispatcher, 2.x part (continuing AEffectOpcodes). */
enum AEffectXOpcodes
{
    // Starts at 25, the value of effNumOpcodes, to continue the first enum without a gap. The
    // numbers are the interface itself: an entry inserted, removed or moved would renumber all
    // those after it, so even unused opcodes keep their place. The counts in the margin help to
    // check this.
    effProcessEvents = effSetChunk + 1, // 25
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram, // 30
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun, // 40
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific, // 50
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp, // 60
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin, // 70
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    // Ends at 79, which gives a quick check that no entry of the list was lost.
    effGetNumMidiOutputChannels
};

/** Plug-in-to-host opcodes of audioMasterCallback, 2.x part (continuing AudioMasterOpcodes). */
enum AudioMasterOpcodesX
{
    // Adds 2 because audioMasterPinConnected is 4 and the number 5 has no name here. With + 1
    // every later opcode would be off by one.
    audioMasterWantMidi = audioMasterPinConnected + 2, // 6
    // The host answers with a pointer to a VstTimeInfo in the callback's return value, which is
    // one reason why that value is pointer-sized.
    audioMasterGetTime,
    audioMasterProcessEvents,
    audioMasterSetTime,
    audioMasterTempoAt, // 10
    audioMasterGetNumAutomatableParameters,
    audioMasterGetParameterQuantization,
    audioMasterIOChanged,
    audioMasterNeedIdle,
    audioMasterSizeWindow,
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetInputLatency,
    audioMasterGetOutputLatency,
    audioMasterGetPreviousPlug, // 20
    audioMasterGetNextPlug,
    audioMasterWillReplaceOrAccumulate,
    audioMasterGetCurrentProcessLevel,
    audioMasterGetAutomationState,
    audioMasterOfflineStart,
    audioMasterOfflineRead,
    audioMasterOfflineWrite,
    audioMasterOfflineGetCurrentPass,
    audioMasterOfflineGetCurrentMetaPass,
    audioMasterSetOutputSampleRate, // 30
    audioMasterGetOutputSpeakerArrangement,
    audioMasterGetVendorString,
    audioMasterGetProductString,
    audioMasterGetVendorVersion,
    audioMasterVendorSpecific,
    audioMasterSetIcon,
    audioMasterCanDo,
    audioMasterGetLanguage,
    audioMasterOpenWindow,
    audioMasterCloseWindow, // 40
    audioMasterGetDirectory,
    audioMasterUpdateDisplay,
    // Paired with audioMasterEndEdit around a user's gesture on a parameter; the
    // audioMasterAutomate calls for the changing value come between the two.
    audioMasterBeginEdit,
    audioMasterEndEdit,
    audioMasterOpenFileSelector,
    audioMasterCloseFileSelector,
    audioMasterEditFile,
    audioMasterGetChunkFile,
    // Ends at 49, counted from 6 at the top of this enum.
    audioMasterGetInputSpeakerArrangement
};

#if KALVANE_VST2_WINDOWS
#pragma pack(pop)
#endif

//==============================================================================
// The layout both sides rely on.

#if defined(__cplusplus) && __cplusplus >= 201103L
static_assert (sizeof (VstEvent) == 32, "VstEvent layout");
// Equal to the size of VstEvent, so an ordinary MIDI message fits wherever a generic event does.
static_assert (sizeof (VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert (__builtin_offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert (sizeof (VstTimeInfo) == 88, "VstTimeInfo layout");
static_assert (__builtin_offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo layout");
static_assert (__builtin_offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo layout");
static_assert (sizeof (ERect) == 8, "ERect layout");
static_assert (sizeof (VstPinProperties) == 128, "VstPinProperties layout");
static_assert (__builtin_offsetof(VstPinProperties, shortLabel) == 72, "VstPinProperties layout");
static_assert (sizeof (VstParameterProperties) == 152, "VstParameterProperties layout");
static_assert (__builtin_offsetof(VstParameterProperties, shortLabel) == 96, "VstParameterProperties layout");
static_assert (__builtin_offsetof(VstParameterProperties, categoryLabel) == 112, "VstParameterProperties layout");
static_assert (sizeof (VstSpeakerProperties) == 112, "VstSpeakerProperties layout");
// The header of two 32-bit integers plus eight speakers, 904 bytes. The structs checked up to here
// contain no pointers, so one set of numbers serves 32-bit and 64-bit builds.
static_assert (sizeof (VstSpeakerArrangement) == 8 + 8 * 112, "VstSpeakerArrangement layout");
static_assert (__builtin_offsetof(VstSpeakerArrangement, speakers) == 8, "VstSpeakerArrangement layout");

#if KALVANE_VST2_POINTER_SIZE == 8
// Pointers and VstIntPtr change size with the platform, so these two structs need separate
// numbers: 4 + 4 of padding + 8 + 2 * 8 = 32 here, and 4 + 4 + 2 * 4 = 16 in the 32-bit branch.
static_assert (sizeof (VstEvents) == 32, "VstEvents layout (64-bit)");
static_assert (__builtin_offsetof(VstEvents, events) == 16, "VstEvents layout (64-bit)");
static_assert (sizeof (VstMidiSysexEvent) == 48, "VstMidiSysexEvent layout (64-bit)");
static_assert (__builtin_offsetof(VstMidiSysexEvent, sysexDump) == 32, "VstMidiSysexEvent layout (64-bit)");
#else
static_assert (sizeof (VstEvents) == 16, "VstEvents layout (32-bit)");
static_assert (__builtin_offsetof(VstEvents, events) == 8, "VstEvents layout (32-bit)");
static_assert (sizeof (VstMidiSysexEvent) == 32, "VstMidiSysexEvent layout (32-bit)");
// Five 32-bit integers take 20 bytes and resvd1 another 4, so the pointer follows at 24 without
// padding.
static_assert (__builtin_offsetof(VstMidiSysexEvent, sysexDump) == 24, "VstMidiSysexEvent layout (32-bit)");
#endif
#endif

#endif // KALVANE_VST2_AEFFECTX_H
