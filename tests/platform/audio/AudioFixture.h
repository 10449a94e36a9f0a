// A virtual clock and clean test devices, capture and sink choice for each audio test.
#pragma once

#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

#include <string>

// Gives each audio test a clock that moves only when the test advances it, and an output set to
// "null" before the test body runs. Tests add named devices, look up their numbers with the two
// finders and open them. TearDown undoes this state, which outlives a single test, so the next one
// starts without leftover devices or capture.
class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUiClock(&m_clock);
        audio::SetAudioOutputForTests("null");
    }
    void TearDown() override
    {
        audio::RemoveTestDevices();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        // Detached last, while m_clock still exists: the pointer handed over in SetUp must not
        // outlive the fixture.
        SetUiClock(nullptr);
    }
    static std::string OutputPath(const std::string& name)
    {
        return std::string(KANTOREL_TEST_OUTPUT_DIR) + "/" + name;
    }
    // The number of the output device named name, or -1.
    static int OutDevice(const std::string& name)
    {
        UINT n = midiOutGetNumDevs();
        for (UINT i = 0; i < n; ++i) {
            MIDIOUTCAPSA caps{};
            // Compares the name as listed, so a device whose name was converted or cut is found
            // only by its shown form.
            if (midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
                return static_cast<int>(i);
        }
        return -1;
    }
    static int InDevice(const std::string& name)
    {
        UINT n = midiInGetNumDevs();
        for (UINT i = 0; i < n; ++i) {
            MIDIINCAPSA caps{};
            if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
                return static_cast<int>(i);
        }
        return -1;
    }

    CVirtualClock m_clock;  // starts at 1000 ms
};
