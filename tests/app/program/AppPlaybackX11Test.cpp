// Playback in the real program on a private X server and the real clock, a smoke check: a scale in
// quarters at 120 quarters a minute, played by the Play-Pause key and paused after three seconds,
// reaches the synthesizer's capture half a second apart.
#include "X11ProgramFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A standard MIDI file, format 0, 120 ticks a quarter, 500000 us a quarter: C major up in quarters,
// each held three eighths of a beat.
std::vector<unsigned char> ScaleFile()
{
    std::vector<unsigned char> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00};
    const unsigned char keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (size_t k = 0; k < 8; ++k) {
        track.insert(track.end(), {static_cast<unsigned char>(k == 0 ? 0 : 30), 0x90, keys[k], 90});
        track.insert(track.end(), {90, 0x80, keys[k], 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0, 0,
                                       static_cast<unsigned char>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

class AppPlaybackX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    }
};

TEST_F(AppPlaybackX11, TheScalePlaysHalfASecondApart)
{
    const std::string midi = Data("scale.mid");
    {
        const std::vector<unsigned char> bytes = ScaleFile();
        std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string capture = Data("capture.txt");
    setenv("KANTOREL_AUDIO_OUTPUT", ("wav:" + Data("out.wav")).c_str(), 1);
    setenv("KANTOREL_MIDI_CAPTURE", capture.c_str(), 1);
    const pid_t pid = Spawn({midi});
    unsetenv("KANTOREL_AUDIO_OUTPUT");
    unsetenv("KANTOREL_MIDI_CAPTURE");
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player - scale.mid");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    Xdotool("windowfocus --sync " + std::to_string(frame));
    std::this_thread::sleep_for(1000ms);
    // The note-ons sent to an output, by their sending times.
    const auto noteOns = [&capture] {
        std::vector<long long> found;
        std::ifstream in(capture);
        for (std::string line; std::getline(in, line);) {
            unsigned port = 0;
            unsigned long long scheduled = 0;
            unsigned long long sent = 0;
            unsigned msg = 0;
            if (std::sscanf(line.c_str(), "out port=%u scheduled=%llu sent=%llu msg=%X", &port, &scheduled, &sent, &msg) == 4 &&
                (msg & 0xF0) == 0x90 && (msg >> 16 & 0x7F) != 0)
                found.push_back(static_cast<long long>(sent));
        }
        return found;
    };
    Xdotool("key --delay 0 space");
    // A loaded machine may take a while to start; the song plays 3 s from its first note.
    for (int i = 0; i < 600 && noteOns().empty(); ++i) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(3000ms);
    Xdotool("key --delay 0 space");
    std::this_thread::sleep_for(500ms);

    const std::vector<long long> onsets = noteOns();
    ASSERT_GE(onsets.size(), 3u) << "the capture holds " << onsets.size() << " note-ons";
    for (size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR(onsets[k] - onsets[k - 1], 500000, 5000) << k;
}

}  // namespace
