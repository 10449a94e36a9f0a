// The real engine module in place of the program's, sounding on the built-in synthesizer (through
// the mapper as well: a score's staves keep the mapper's port) into no sink, with every message it
// sends captured. For tests of what the program sends when the user plays.
#pragma once

#include "platform/audio/AudioTest.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"

#include <gtest/gtest.h>

#include <string>

namespace apptest {

// Call with ASSERT_NO_FATAL_FAILURE. Without startCapture, a test reads what was sent from the
// capture file instead.
inline void PlayOnTheSynthesizerIntoTheCapture(bool startCapture = true)
{
    UnloadEngineLibrary();
    audio::SetAudioOutputForTests("null");
    CMidiPlayback* playback = GetMidiPlayback(true);
    ASSERT_NE(playback, nullptr);
    ASSERT_TRUE(LoadEngineLibraryFrom(kantorel_test_paths::EngineModule(), playback->GetSafeHwnd()));
    for (int device = 0; device < static_cast<int>(EngineMidiOutGetNumDevs()); ++device) {
        tagEngineMidiOutCaps caps {};
        if (EngineMidiOutGetDevCapsA(device, &caps, sizeof caps) == 0 && std::string(caps.szPname).find("GM Synth") != std::string::npos)
            GetMidiPortManager().SetOutputMask(EngineDeviceBit(-1) | EngineDeviceBit(device));
    }
    ASSERT_NE(GetMidiPortManager().GetOutputMask(), 0u);
    if (startCapture) audio::StartMidiCapture();
}

}  // namespace apptest
