// What tests and benchmarks use to watch and drive the audio layer without hardware.
#pragma once

#include "platform/core/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

// ---- capture ----
// Starts recording capture lines in memory (instead of, or besides, KANTOREL_MIDI_CAPTURE's file).
void StartMidiCapture();
// The lines recorded in memory since the last call; stops nothing.
std::vector<std::string> TakeMidiCapture();
void StopMidiCapture();

// ---- test MIDI devices ----
struct TestMidiEvent {
    DWORD msg = 0;             // short message, or 0 for a long one
    std::vector<BYTE> bytes;   // a long message's bytes
    uint64_t scheduledUs = 0;
    uint64_t sentUs = 0;
};
// Adds an output listed after the ALSA ports that records what it gets while open.
void AddTestMidiOut(const std::string& name);
std::vector<TestMidiEvent> TakeTestMidiOut(const std::string& name);
bool IsTestMidiOutOpen(const std::string& name);
// Adds an input listed after the ALSA ports; FeedTestMidiIn delivers a short message from it to
// the handles open on it (on the calling thread). False when no such device exists.
void AddTestMidiIn(const std::string& name);
bool FeedTestMidiIn(const std::string& name, DWORD msg);
// Removes every test device (open handles on them stay valid but go quiet).
void RemoveTestDevices();

// ---- mixer ----
// Overrides the sink choice ("alsa", "wav:PATH", "null"); empty restores the normal choice. Takes
// effect when the mixer next starts.
void SetAudioOutputForTests(const std::string& choice);
// The sink the mixer would use now: "alsa", "wav:PATH" or "null".
std::string ChosenAudioOutput();
// Renders up to the clock's time now on this thread and waits until the callbacks due so far ran.
void MixerSync();

// The built-in synthesizer's fixed latency: a message sounds this long after its scheduled time.
constexpr uint64_t kSynthLatencyUs = 50000;

}  // namespace audio
