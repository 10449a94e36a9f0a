// The audio layer's own pieces behind the winmm-shaped functions: the clock it reads, capture,
// the device interfaces, the mixer and the callback thread. Not for system code.
#pragma once

#include "platform/audio/MMSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

// ---- clock ----
// The platform clock in microseconds (the virtual clock when tests installed one).
uint64_t ClockNowUs();
bool ClockIsVirtual();

// ---- names ----
// A device name as Windows shows it: Windows-1252, at most 31 bytes (a whole character kept).
std::string DeviceName(std::string_view utf8);
void CopyDeviceName(char (&dest)[MAXPNAMELEN], const std::string& name);

// ---- capture ----
void CaptureShortMsg(UINT device, DWORD msg, uint64_t scheduledUs, uint64_t sentUs);
void CaptureLongMsg(UINT device, const BYTE* data, size_t size, uint64_t sentUs);

// ---- MIDI out devices ----
class MidiOutDevice {
public:
    virtual ~MidiOutDevice() = default;
    virtual const std::string& Name() const = 0;  // already a device name
    virtual WORD Technology() const { return MOD_MIDIPORT; }
    virtual DWORD Support() const { return 0; }
    // Identity across list refreshes (an ALSA address, "synth", a test name).
    virtual std::string Key() const = 0;
    virtual MMRESULT Open() = 0;
    virtual void Close() = 0;
    virtual void ShortMsg(DWORD msg, uint64_t scheduledUs) = 0;
    virtual void LongMsg(const BYTE* data, size_t size) = 0;
    virtual MMRESULT SetVolume(DWORD) { return MMSYSERR_NOTSUPPORTED; }
    virtual MMRESULT GetVolume(DWORD&) const { return MMSYSERR_NOTSUPPORTED; }
};

// ---- MIDI in devices ----
// Where an input device delivers what it reads (on the device's thread, or the feeding test's):
// the handle checks that it runs.
class MidiInTarget {
public:
    virtual ~MidiInTarget() = default;
    virtual void Deliver(DWORD msg) = 0;
};

class MidiInDevice {
public:
    virtual ~MidiInDevice() = default;
    virtual const std::string& Name() const = 0;
    virtual std::string Key() const = 0;
    // After Close returns the device no longer starts a delivery to the target.
    virtual MMRESULT Open(const std::shared_ptr<MidiInTarget>& target) = 0;
    virtual void Close(const std::shared_ptr<MidiInTarget>& target) = 0;
};

// The built-in synthesizer (device 0).
std::shared_ptr<MidiOutDevice> SynthDevice();
// ALSA sequencer ports of other clients (none without /dev/snd/seq).
std::vector<std::shared_ptr<MidiOutDevice>> AlsaOutputs();
std::vector<std::shared_ptr<MidiInDevice>> AlsaInputs();
// Test devices, in the order tests added them.
std::vector<std::shared_ptr<MidiOutDevice>> TestOutputs();
std::vector<std::shared_ptr<MidiInDevice>> TestInputs();
void RemoveTestMidiOuts();

// ---- mixer ----
constexpr int kMixerRate = 44100;

// A producer of sound mixed into the output: adds frames [first, first + count) of stereo float
// into out. Called on the mixer's rendering thread with the mixer lock held.
class MixerSource {
public:
    virtual ~MixerSource() = default;
    virtual void Render(float* out, size_t count, uint64_t first) = 0;
};

// Adding the first source starts the mixer (its frame 0 is the clock's time then); removing the
// last stops it and finishes the sink.
void MixerAddSource(MixerSource* source);
void MixerRemoveSource(MixerSource* source);
// The mixer frame at a clock time (0 before the mixer's start), and the first frame not yet rendered.
uint64_t MixerFrameAt(uint64_t clockUs);
uint64_t MixerRenderedFrames();

// ---- callback thread ----
// Runs fn on the layer's callback thread, in order; with wait, returns when it ran (directly when
// called on that thread).
void RunOnCallbackThread(std::function<void()> fn, bool wait);
// Returns when every callback queued so far ran (at once on the callback thread).
void DrainCallbacks();

}  // namespace audio
