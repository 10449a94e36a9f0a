// The VST 2.4 plug-in binary interface as a host sees it on 64-bit Linux: the records a host and a
// plug-in exchange, the procedure types, the opcodes in both directions and the flags and constants
// this program uses. Written from the published layout; the static checks below pin every size and
// offset that a plug-in built elsewhere relies on.
#pragma once

#include <cstddef>
#include <cstdint>

// Declared ahead because the procedure types below take a pointer to it, while the record itself
// holds those types.
struct AEffect;

// The host callback a plug-in calls (opcodes audioMaster*), and the plug-in's own procedures.
using audioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                         void* ptr, float opt);
using AEffectDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                           void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, int32_t index);
// The entry procedure a plug-in module exports ("VSTPluginMain", or "main" in older modules).
using VstPluginEntryProc = AEffect* (*)(audioMasterCallback host);

// 'VstP': the first field of every plug-in record.
inline constexpr int32_t kEffectMagic = 0x56737450;

// The plug-in supplies this record and the host reads it at fixed offsets. Changing the order or
// width of a field would make both sides read different memory.
struct AEffect {
    // Four bytes of padding follow, so that the dispatcher pointer starts at offset 8.
    int32_t magic;
    // One procedure serves all the eff* opcodes; what index, value, ptr and opt mean depends on
    // the opcode.
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // accumulating; deprecated in 2.4, replaced by processReplacing
    // Parameter values cross the interface as floats from 0 to 1, whatever units the plug-in
    // displays.
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    // A combination of the effFlags* bits. At offset 56 it is followed by four bytes of padding,
    // because the pointer-sized resvd1 has to start at 64.
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    // The delay the plug-in adds to the sound, in sample frames.
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // For the plug-in's own use; a host leaves it as it is.
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    // Overwrites the outputs, where process adds to them. The two tables hold numInputs and
    // numOutputs channel pointers, each to sampleFrames values.
    AEffectProcessProc processReplacing;
    // To be called only when effFlagsCanDoubleReplacing is set.
    AEffectProcessDoubleProc processDoubleReplacing;
    // Pads the record to its fixed size: 136 + 56 = 192 bytes.
    char future[56];
};

// AEffect::flags
inline constexpr int32_t effFlagsHasEditor = 1 << 0;
inline constexpr int32_t effFlagsHasClip = 1 << 1;
inline constexpr int32_t effFlagsHasVu = 1 << 2;
inline constexpr int32_t effFlagsCanMono = 1 << 3;
inline constexpr int32_t effFlagsCanReplacing = 1 << 4;
// The plug-in's state travels as one opaque block through effGetChunk and effSetChunk.
inline constexpr int32_t effFlagsProgramChunks = 1 << 5;
// The bit positions are fixed by the interface, so bits 6 and 7 stay skipped and this one is 256.
inline constexpr int32_t effFlagsIsSynth = 1 << 8;
inline constexpr int32_t effFlagsNoSoundInStop = 1 << 9;
inline constexpr int32_t effFlagsCanDoubleReplacing = 1 << 12;

// Host to plug-in: the dispatcher's opcodes.
enum : int32_t {
    // The numbers are part of the binary interface and are written out for that reason. Gaps such
    // as 9 and 16 to 18 must not be closed up.
    effOpen = 0,
    // The last call to a plug-in; its AEffect record must not be used afterwards.
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    // For this opcode and the next two, index picks the parameter and ptr is the buffer that
    // receives the text.
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    // The rate travels in opt, while the block size of the next opcode travels in value.
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // A value of 1 switches processing on and 0 switches it off.
    effMainsChanged = 12,
    // ptr is the address of an ERect pointer; the rectangle itself stays the plug-in's.
    effEditGetRect = 13,
    // ptr carries the parent window, which on Linux is an X11 window id.
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    // ptr is the address of a pointer to the data and the result is its size in bytes. An index of
    // 0 asks for the whole bank, 1 for the current program.
    effGetChunk = 23,
    effSetChunk = 24,
    // ptr is a VstEvents block, sent before the process call it belongs to; the events must stay
    // valid until that call is done.
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    // ptr names the ability as text; 1 means yes, -1 no and 0 unknown.
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
};

// Plug-in to host: the callback's opcodes 0-49 (5 is unused).
enum : int32_t {
    audioMasterAutomate = 0,
    // A plug-in may ask this from inside its entry procedure, before it has returned a record, so
    // effect can be null.
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    // value holds the kVst*Valid bits the plug-in wants, and the result is a VstTimeInfo pointer
    // or 0.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    // The width comes in index and the height in value.
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    // With audioMasterEndEdit this brackets the audioMasterAutomate calls of one gesture; index is
    // the parameter.
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49,
};

// Text limits the interface names (plug-ins often write past them; the host reads into more).
inline constexpr int kVstMaxProgNameLen = 24;
inline constexpr int kVstMaxParamStrLen = 8;
inline constexpr int kVstMaxVendorStrLen = 64;
inline constexpr int kVstMaxProductStrLen = 64;
inline constexpr int kVstMaxEffectNameLen = 32;

// Events: a common head, of which a MIDI event is one kind. Every event record is 32 bytes.
inline constexpr int32_t kVstMidiType = 1;
inline constexpr int32_t kVstSysExType = 6;
inline constexpr int32_t kVstMidiEventIsRealtime = 1 << 0;

// The type field decides how the rest is read: for kVstMidiType the record is a VstMidiEvent,
// whose first four fields match these.
struct VstEvent {
    int32_t type;
    int32_t byteSize;     // size of the whole record: 32
    int32_t deltaFrames;  // offset into the block being processed
    int32_t flags;
    // Covers the same 16 bytes as noteLength to reserved2 in VstMidiEvent.
    char data[16];
};

struct VstMidiEvent {
    int32_t type;  // kVstMidiType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;  // kVstMidiEventIsRealtime
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];  // status, data 1, data 2, 0
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A block of events; the table of pointers runs past the two declared entries.
struct VstEvents {
    // The number of pointers really present. The block is allocated to fit: five events need 16 +
    // 5 * 8 = 56 bytes, more than sizeof(VstEvents).
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

// Transport and timing the host reports on audioMasterGetTime.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    // Counted in quarter notes: at 120 beats a minute and 44100 Hz, a steady tempo reaches 2.0 at
    // sample 44100.
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    // Apart from samplePos and sampleRate, a field such as tempo counts only when its kVst*Valid
    // bit is set here.
    int32_t flags;
};

// VstTimeInfo::flags
inline constexpr int32_t kVstTransportChanged = 1 << 0;
inline constexpr int32_t kVstTransportPlaying = 1 << 1;
inline constexpr int32_t kVstTransportCycleActive = 1 << 2;
inline constexpr int32_t kVstTransportRecording = 1 << 3;
// Bits 4 and 5 are skipped, so this is 64.
inline constexpr int32_t kVstAutomationWriting = 1 << 6;
inline constexpr int32_t kVstAutomationReading = 1 << 7;
// Bits 8 to 15 serve twice: as the request in audioMasterGetTime and as the mark of what was
// filled in.
inline constexpr int32_t kVstNanosValid = 1 << 8;
inline constexpr int32_t kVstPpqPosValid = 1 << 9;
inline constexpr int32_t kVstTempoValid = 1 << 10;
inline constexpr int32_t kVstBarsValid = 1 << 11;
inline constexpr int32_t kVstCyclePosValid = 1 << 12;
inline constexpr int32_t kVstTimeSigValid = 1 << 13;
inline constexpr int32_t kVstSmpteValid = 1 << 14;
inline constexpr int32_t kVstClockValid = 1 << 15;

// VstTimeInfo::smpteFrameRate
inline constexpr int32_t kVstSmpte24fps = 0;
inline constexpr int32_t kVstSmpte25fps = 1;
inline constexpr int32_t kVstSmpte2997fps = 2;
inline constexpr int32_t kVstSmpte30fps = 3;

// The editor's rectangle (effEditGetRect hands out a pointer to one).
struct ERect {
    // Top comes before left, unlike a Windows RECT, so the fields cannot be copied across in
    // order.
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// Described by effGetParameterProperties.
struct VstParameterProperties {
    // Each step is meaningful only with its flag: the floats with kVstParameterUsesFloatStep, the
    // integer steps with kVstParameterUsesIntStep.
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

// VstParameterProperties::flags
inline constexpr int32_t kVstParameterIsSwitch = 1 << 0;
inline constexpr int32_t kVstParameterUsesIntegerMinMax = 1 << 1;
inline constexpr int32_t kVstParameterUsesFloatStep = 1 << 2;
inline constexpr int32_t kVstParameterUsesIntStep = 1 << 3;
inline constexpr int32_t kVstParameterSupportsDisplayIndex = 1 << 4;
inline constexpr int32_t kVstParameterSupportsDisplayCategory = 1 << 5;
inline constexpr int32_t kVstParameterCanRamp = 1 << 6;

// The host's version the interface defines (2.4).
inline constexpr int32_t kVstVersion = 2400;

// The 64-bit Linux layout.
static_assert(sizeof(void*) == 8, "the plug-in interface is pinned for 64-bit builds");
// Checked wherever the header is included, so a changed field or packing setting stops the build.
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, flags) == 12);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, noteOffset) == 20);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(offsetof(VstEvents, numEvents) == 0);
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstEvents) == 32);
// Eight doubles and six 32-bit integers: 64 + 24 = 88, with no padding.
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(ERect) == 8);
static_assert(offsetof(ERect, left) == 2);
static_assert(offsetof(ERect, bottom) == 4);
static_assert(offsetof(ERect, right) == 6);
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);
