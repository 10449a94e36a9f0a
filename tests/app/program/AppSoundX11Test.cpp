// What the program sounds and how it ends around playing, in its real window on a private X
// server with the real clock: the synthesizer's level against the about box's chime in the WAV
// output, what that output holds of a session (and while the program still runs), a second
// score played right after it opens, and File > Exit right after playing.
// Before Xlib, whose macros clash with names of the program.
#include "tests/midi/convert/Transcription.h"
#include "tests/platform/audio/PlayedSound.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using transcription_test::NoteSpec;

// A piano score in 4/4 at 120 quarters a minute, transcribed as the program's MIDI-to-score
// command does: two bars of C major triads in quarters, each at the velocity.
std::vector<BYTE> TriadScore(int velocity)
{
    std::vector<NoteSpec> notes;
    for (int beat = 0; beat < 8; ++beat)
        for (int key : {60, 64, 67}) notes.push_back({beat * 120, 110, key, velocity});
    transcription_test::Transcription t;
    if (!t.Read(transcription_test::File({transcription_test::ConductorTrack(4, 2), transcription_test::NoteTrack(0, notes, {}, 0)})) ||
        !t.Convert())
        return {};
    return part_records::SaveScore(t.score);
}

// The WAV file's header fields that players read, and the sample frames it holds.
struct WavHeader {
    bool riff = false;
    uint32_t riffSize = 0;
    uint32_t dataSize = 0;
    size_t fileSize = 0;
};

WavHeader ReadHeader(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    WavHeader h;
    h.fileSize = b.size();
    if (b.size() < 44) return h;
    const auto u32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24); };
    h.riff = std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVEfmt ", 8) == 0 && std::memcmp(b.data() + 36, "data", 4) == 0;
    h.riffSize = u32(4);
    h.dataSize = u32(40);
    return h;
}

double Dbfs(int peak) { return peak > 0 ? 20.0 * std::log10(peak / 32768.0) : -120.0; }

// The longest run of frames whose peak stays below the level, in seconds.
double LongestQuiet(const sound_test::Wav& wav, int level)
{
    size_t run = 0, longest = 0;
    for (int p : wav.peaks) {
        run = p < level ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return wav.rate ? static_cast<double>(longest) / wav.rate : 0;
}

class AppSoundX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        m_capture = Data("capture.txt");
        m_wav = Data("sound.wav");
    }
    void TearDown() override
    {
        // The score and its sound stay for a listener.
        if (!m_dir.empty() && fs::exists(m_wav)) {
            const fs::path keep = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-sound-x11";
            fs::create_directories(keep);
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            fs::copy_file(m_wav, keep / (name + ".wav"), fs::copy_options::overwrite_existing);
            if (fs::exists(Data("forte.qsn"))) fs::copy_file(Data("forte.qsn"), keep / "forte.qsn", fs::copy_options::overwrite_existing);
        }
        X11ProgramTest::TearDown();
    }

    void WriteScore(const std::string& leaf, int velocity) const
    {
        const std::vector<BYTE> bytes = TriadScore(velocity);
        ASSERT_FALSE(bytes.empty());
        std::ofstream(Data(leaf), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Starts the program on the score with the capture and the WAV output; answers the main
    // window, focused.
    unsigned long Start(const std::string& leaf, pid_t& pid)
    {
        setenv("KANTOREL_AUDIO_OUTPUT", ("wav:" + m_wav).c_str(), 1);
        setenv("KANTOREL_MIDI_CAPTURE", m_capture.c_str(), 1);
        pid = Spawn({Data(leaf)});
        unsetenv("KANTOREL_AUDIO_OUTPUT");
        unsetenv("KANTOREL_MIDI_CAPTURE");
        if (pid <= 0) return 0;
        const unsigned long frame = WaitWindow("Kantorel Player - " + leaf);
        if (frame) Focus(frame);
        return frame;
    }

    void Focus(unsigned long window) const
    {
        Xdotool("windowfocus --sync " + std::to_string(window));
        std::this_thread::sleep_for(500ms);
    }

    // Keys typed one by one into the focused window.
    void Keys(std::initializer_list<const char*> keys) const
    {
        for (const char* key : keys) {
            Xdotool(std::string("key --delay 0 ") + key);
            std::this_thread::sleep_for(300ms);
        }
    }

    // The note-ons of the capture so far.
    size_t NoteOns() const
    {
        size_t count = 0;
        std::ifstream in(m_capture);
        for (std::string line; std::getline(in, line);) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn()) ++count;
        }
        return count;
    }

    // Waits until the capture holds more note-ons than before; false when none came in time.
    bool WaitNotes(size_t before, std::chrono::milliseconds limit = 20s) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (NoteOns() > before) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Plays from where the score stands for the time, then stops (Space, then comma).
    void PlayFor(std::chrono::milliseconds time) const
    {
        const size_t before = NoteOns();
        Keys({"space"});
        EXPECT_TRUE(WaitNotes(before)) << "Space sent no notes";
        std::this_thread::sleep_for(time);
        Keys({"comma"});
    }

    std::string m_capture;
    std::string m_wav;
};

// The chime plays in full over the about box at start, then a forte score plays: its peak lies
// near -6 dBFS and the chime's no higher. The WAV is made valid while the program runs, holds the
// chime and the music although the output closed and opened again between them, and keeps no
// silence longer than a second.
TEST_F(AppSoundX11, ForteMusicPeaksNearMinusSixAndTheChimeNoHigher)
{
    WriteScore("forte.qsn", 95);
    m_answerStartDialogs = false;
    pid_t pid = 0;
    setenv("KANTOREL_AUDIO_OUTPUT", ("wav:" + m_wav).c_str(), 1);
    setenv("KANTOREL_MIDI_CAPTURE", m_capture.c_str(), 1);
    pid = Spawn({Data("forte.qsn")});
    unsetenv("KANTOREL_AUDIO_OUTPUT");
    unsetenv("KANTOREL_MIDI_CAPTURE");
    ASSERT_GT(pid, 0);
    // The about box, left open until its chime is over, then answered.
    ASSERT_NE(WaitWindow("About Kantorel Player"), 0u);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(AnswerWindow("About Kantorel Player", XK_Return, pid, 10s));
    const unsigned long frame = WaitWindow("Kantorel Player - forte.qsn");
    ASSERT_NE(frame, 0u);
    Focus(frame);
    // Two seconds of nothing between the chime and the music.
    std::this_thread::sleep_for(2000ms);
    PlayFor(3000ms);
    std::this_thread::sleep_for(2500ms);  // the last notes die away; the header is brought up to date

    // While the program runs, the header already tells the size of what is in the file.
    const WavHeader header = ReadHeader(m_wav);
    ASSERT_TRUE(header.riff) << "no WAV header in " << m_wav;
    EXPECT_GT(header.dataSize, 0u) << "the header's data size while the program runs";
    EXPECT_EQ(header.dataSize + 44u, header.fileSize) << "data size against the file's size";
    EXPECT_EQ(header.riffSize, header.dataSize + 36u);

    const sound_test::Wav wav = sound_test::ReadWav(m_wav);
    ASSERT_EQ(wav.rate, 44100);
    const double first = sound_test::FirstSound(wav);
    ASSERT_GE(first, 0) << "the WAV holds no sound";
    EXPECT_LT(first, 0.05) << "the file starts with the first sound";
    // The chime lasts 0.6 s; the music starts after the quiet between them.
    const int chime = wav.Peak(0, 0.6);
    const int music = wav.Peak(0.7, wav.Seconds());
    std::printf("chime peak %.1f dBFS, forte music peak %.1f dBFS, %.1f s of sound\n", Dbfs(chime), Dbfs(music), wav.Seconds());
    EXPECT_GT(chime, 1000) << "the chime is in the file";
    EXPECT_NEAR(Dbfs(music), -6.0, 2.5) << "the forte score's peak";
    EXPECT_LE(chime, music) << "the chime sounds no louder than the music";
    // Played: 3 s of music (and its tail), the chime, at most a second of quiet between.
    EXPECT_GT(wav.Seconds(), 3.5);
    EXPECT_LE(LongestQuiet(wav, 2), 1.05) << "silence kept in the file";
}

// After a first score played and stopped, a second one opened through File > Open plays at once
// on Space.
TEST_F(AppSoundX11, ASecondScoreOpenedPlaysOnSpace)
{
    WriteScore("one.qsn", 80);
    WriteScore("two.qsn", 80);
    pid_t pid = 0;
    const unsigned long frame = Start("one.qsn", pid);
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    PlayFor(1000ms);
    // File > Open by its accelerator (typed again when a busy start let the first one go astray).
    unsigned long open = 0;
    for (int attempt = 0; attempt < 2 && !open; ++attempt) {
        Focus(frame);
        Keys({"ctrl+o"});
        open = WaitWindow("Open", 10s);
    }
    ASSERT_NE(open, 0u) << "File > Open showed no file dialog";
    ASSERT_TRUE(ChooseInOpenDialog(open, Data(""), {"two.qsn"}));
    const unsigned long second = WaitWindow("Kantorel Player - two.qsn", 20s);
    ASSERT_NE(second, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    Focus(second);
    const size_t before = NoteOns();
    Keys({"space"});
    EXPECT_TRUE(WaitNotes(before, 10s)) << "the first Play of the second score sent no notes";
    Keys({"comma"});
}

// File > Exit from the keyboard right after playing and stopping ends the program.
TEST_F(AppSoundX11, ExitRightAfterPlayingEndsTheProgram)
{
    WriteScore("a.qsn", 80);
    pid_t pid = 0;
    const unsigned long frame = Start("a.qsn", pid);
    ASSERT_NE(frame, 0u) << Xdotool("search --onlyvisible --name . getwindowname %@");
    PlayFor(2000ms);
    Keys({"F10", "Down", "Up", "Return"});
    EXPECT_EQ(WaitExit(pid, 20s), 0) << "windows: " << Xdotool("search --onlyvisible --name . getwindowname %@");
}

}  // namespace
