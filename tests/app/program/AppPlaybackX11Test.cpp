// Playback in the real program on a private X server and the real clock, a smoke check: a scale in
// quarters at 120 quarters a minute, played by the Play-Pause key and paused after three seconds,
// reaches the synthesizer's capture half a second apart, sounds in its WAV output half a second
// apart, and the score view shows the sounding notes highlighted meanwhile.
// Before Xlib, whose macros clash with names of the program.
#include "tests/midi/convert/Transcription.h"
#include "tests/platform/audio/KeyLeadIn.h"
#include "tests/platform/audio/PlayedSound.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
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

using sound_test::FirstSound;
using sound_test::OnsetAfter;
using sound_test::Wav;

// A window's pixels as 0xRRGGBB.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    size_t Count(uint32_t rgb) const { return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), rgb)); }
};

// The score view's default colour of highlighted notes.
constexpr uint32_t kHighlightRgb = 0xFFFF00;

class AppPlaybackX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-playback-x11";
        fs::create_directories(m_out);
    }

    Shot Capture(unsigned long window) const { return X11ProgramTest::Capture<Shot>(window); }
    void SavePng(const Shot& shot, const std::string& leaf) const { ::SavePng(shot, m_out / leaf); }

    fs::path m_out;
};

// The scale as a score, transcribed as the program's MIDI-to-score command does and saved.
std::vector<BYTE> ScaleScore()
{
    transcription_test::Transcription t;
    if (!t.Read(ScaleFile()) || !t.Convert()) return {};
    return part_records::SaveScore(t.score);
}

TEST_F(AppPlaybackX11, TheScalePlaysHalfASecondApart)
{
    const std::string score = Data("scale.qsn");
    {
        const std::vector<BYTE> bytes = ScaleScore();
        ASSERT_FALSE(bytes.empty());
        std::ofstream(score, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string capture = Data("capture.txt");
    const std::string wavPath = (m_out / "scale.wav").string();
    fs::remove(wavPath);
    setenv("KANTOREL_AUDIO_OUTPUT", ("wav:" + wavPath).c_str(), 1);
    setenv("KANTOREL_MIDI_CAPTURE", capture.c_str(), 1);
    const pid_t pid = Spawn({score});
    unsetenv("KANTOREL_AUDIO_OUTPUT");
    unsetenv("KANTOREL_MIDI_CAPTURE");
    ASSERT_GT(pid, 0);
    const unsigned long frame = WaitWindow("Kantorel Player - scale.qsn");
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    Xdotool("windowfocus --sync " + std::to_string(frame));
    // The pointer away from the view, so that nothing under it is highlighted.
    Xdotool("mousemove --window " + std::to_string(frame) + " 2 2");
    std::this_thread::sleep_for(1000ms);
    const Shot before = Capture(frame);
    SavePng(before, "before-play.png");
    EXPECT_EQ(before.Count(kHighlightRgb), 0u) << "highlight colour before playing";
    // The note-ons sent to an output, in sending order.
    const auto noteOns = [&capture] {
        std::vector<sound_test::CapturedMessage> found;
        std::ifstream in(capture);
        for (std::string line; std::getline(in, line);) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn()) found.push_back(m);
        }
        return found;
    };
    Xdotool("key --delay 0 space");
    // A loaded machine may take a while to start; the song plays 3 s from its first note.
    for (int i = 0; i < 600 && noteOns().empty(); ++i) std::this_thread::sleep_for(50ms);
    // Screenshots while it plays, for at most 2.5 s of the 3; the one with the most highlighted
    // pixels is kept.
    const auto started = std::chrono::steady_clock::now();
    Shot playing;
    size_t lit = 0;
    while (std::chrono::steady_clock::now() - started < 2500ms) {
        std::this_thread::sleep_for(100ms);
        Shot shot = Capture(frame);
        if (const size_t n = shot.Count(kHighlightRgb); n >= lit) {
            lit = n;
            playing = std::move(shot);
        }
    }
    std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(3000ms - (std::chrono::steady_clock::now() - started), 0ms));
    Xdotool("key --delay 0 space");
    std::this_thread::sleep_for(500ms);
    SavePng(playing, "playing.png");
    EXPECT_GE(lit, 12u) << "highlighted pixels in the score view while playing (" << (m_out / "playing.png").string() << ")";

    // A pause that comes late on a loaded machine may find the song ended and start it again:
    // one pass of the scale counts.
    std::vector<sound_test::CapturedMessage> onsets = noteOns();
    if (onsets.size() > 8) onsets.resize(8);
    ASSERT_GE(onsets.size(), 3u) << "the capture holds " << onsets.size() << " note-ons";
    for (size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR(static_cast<long long>(onsets[k].sent - onsets[k - 1].sent), 500000, 5000) << k;

    // The WAV: one onset for each captured note, 500 ms after the one before. The sound font's
    // samples start sounding some milliseconds after their note-on, each key after its own
    // lead-in, which the expected onsets take in. The synthesizer starts a message's sound at its
    // next 64-frame block, so an onset may lie up to a block later on top of the millisecond.
    std::vector<double> leadIns;
    for (const sound_test::CapturedMessage& m : onsets) {
        const int key = static_cast<int>(m.msg >> 8 & 0x7F);
        const std::map<int, double> leadIn = sound_test::KeyLeadIns({key}, static_cast<int>(m.msg >> 16 & 0x7F));
        ASSERT_EQ(leadIn.count(key), 1u) << key;
        leadIns.push_back(leadIn.at(key));
    }
    const Wav wav = sound_test::ReadWav(wavPath);
    ASSERT_EQ(wav.rate, 44100);
    // The about box's chime at start (0.6 s at most) comes first, with quiet after it that the
    // scale's notes, each in the tail of the one before, never leave.
    double sound = FirstSound(wav);
    ASSERT_GE(sound, 0) << "the WAV holds no sound";
    for (double t = sound; t < sound + 0.7; t += 0.01)
        if (wav.Peak(t, t + 0.1) <= 1) {
            sound = FirstSound(wav, t + 0.1);
            break;
        }
    ASSERT_GE(sound, 0) << "the WAV holds no sound after the chime";
    const double first = OnsetAfter(wav, sound - 0.005, sound_test::kSynthOnsetRise);  // by the same measure as the later onsets
    ASSERT_GE(first, 0);
    const double tolerance = 0.001 + 64.0 / wav.rate;
    for (size_t k = 1; k < onsets.size(); ++k) {
        const double due = first + 0.5 * static_cast<double>(k);
        ASSERT_LT(due + 0.02, wav.Seconds()) << k;
        const double onset = OnsetAfter(wav, due - 0.005, sound_test::kSynthOnsetRise);
        ASSERT_GE(onset, 0) << k;
        EXPECT_NEAR(onset - first, 0.5 * static_cast<double>(k) + leadIns[k] - leadIns[0], tolerance) << k;
    }
}

}  // namespace
