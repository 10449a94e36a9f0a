// The synthesizer into a WAV sink on the virtual clock, wave streams of the mixer, the sink choice.
#include "AudioFixture.h"
#include "platform/sys/Profile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
    // Largest absolute sample in [fromS, toS) seconds.
    int Peak(double fromS, double toS) const
    {
        int peak = 0;
        for (size_t f = static_cast<size_t>(fromS * rate); f < std::min(Frames(), static_cast<size_t>(toS * rate)); ++f)
            for (int c = 0; c < channels; ++c)
                peak = std::max(peak, std::abs(static_cast<int>(samples[f * channels + c])));
        return peak;
    }
};

Wav ReadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    Wav w;
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF")
        return w;
    auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24; };
    w.channels = b[22];
    w.rate = static_cast<int>(u32(24));
    size_t bytes = std::min<size_t>(u32(40), b.size() - 44);
    for (size_t i = 0; i + 1 < bytes; i += 2)
        w.samples.push_back(static_cast<int16_t>(b[44 + i] | b[45 + i] << 8));
    return w;
}

// sox's "Maximum amplitude" of a stretch of the file, or -1 when sox is missing.
double SoxMaximum(const std::string& path, double fromS, double lengthS)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        return -1;
    char command[1024];
    std::snprintf(command, sizeof command, "sox '%s' -n trim %.4f %.4f stat 2>&1", path.c_str(), fromS, lengthS);
    FILE* p = popen(command, "r");
    if (!p)
        return -1;
    char line[256];
    double maximum = -1;
    while (std::fgets(line, sizeof line, p))
        std::sscanf(line, "Maximum amplitude: %lf", &maximum);
    pclose(p);
    return maximum;
}

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits);

class SoundTest : public AudioFixture {};

TEST_F(SoundTest, SynthNoteIsSilentBeforeItsTimePlusLatencyAndSoundsAfterIt)
{
    std::string path = OutputPath("synth-note.wav");
    std::remove(path.c_str());
    audio::SetAudioOutputForTests("wav:" + path);
    // The file starts at the first sound: a 10 ms mark from a wave stream at the mixer's first
    // frame (1.000 s) is where the times below count from.
    HWAVEOUT mark = nullptr;
    WAVEFORMATEX format = Pcm(44100, 1, 16);
    ASSERT_EQ(waveOutOpen(&mark, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<int16_t> level(441, 8000);
    WAVEHDR hdr{};
    hdr.lpData = reinterpret_cast<LPSTR>(level.data());
    hdr.dwBufferLength = static_cast<DWORD>(level.size() * 2);
    ASSERT_EQ(waveOutPrepareHeader(mark, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(mark, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Piano, middle C at 1.500 s for one second, then the clock runs to 4.000 s.
    midiOutShortMsgAt(out, 0x0000C0, 1'000'000);
    midiOutShortMsgAt(out, 0x643C90, 1'500'000);
    midiOutShortMsgAt(out, 0x003C80, 2'500'000);
    m_clock.Advance(1000);
    audio::MixerSync();
    m_clock.Advance(2000);
    audio::MixerSync();
    ASSERT_EQ(waveOutUnprepareHeader(mark, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(mark), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(out), MMSYSERR_NOERROR);  // the last source: the file is finished

    Wav wav = ReadWav(path);
    ASSERT_EQ(wav.rate, 44100);
    ASSERT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.Peak(0, 0.01), 8000);
    // The note's release dies away before the clock's end; the quiet after it is left out.
    EXPECT_GT(wav.Frames(), 44100u * 16 / 10);
    EXPECT_LT(wav.Frames(), 3u * 44100);
    double onset = 0.5 + audio::kSynthLatencyUs / 1e6;
    EXPECT_EQ(wav.Peak(0.01, onset), 0);
    EXPECT_GT(wav.Peak(onset, onset + 0.002), 0);  // within FluidSynth's 64-frame block
    EXPECT_GT(wav.Peak(onset + 0.05, onset + 0.5), 300);

    double before = SoxMaximum(path, 0.01, onset - 0.0105);
    double after = SoxMaximum(path, onset + 0.05, 0.45);
    if (before < 0)
        GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(before, 0.0);
    EXPECT_GT(after, 300 / 32768.0);
}

// Plays middle C for 200 ms through the synthesizer into a WAV file; the file's peak, or -1 when
// the synthesizer did not open.
int PlayNotePeak(CVirtualClock& clock, const std::string& path)
{
    std::remove(path.c_str());  // a file of its own, not the one an earlier note continued
    audio::SetAudioOutputForTests("wav:" + path);
    HMIDIOUT out = nullptr;
    if (midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return -1;
    uint64_t now = clock.NowMs() * 1000;
    midiOutShortMsgAt(out, 0x643C90, now);
    midiOutShortMsgAt(out, 0x003C80, now + 200'000);
    clock.Advance(300);
    midiOutClose(out);
    audio::SetAudioOutputForTests("null");
    Wav wav = ReadWav(path);
    return wav.Peak(0, 0.3);
}

TEST_F(SoundTest, SoundFontSettingFallsBackToTheDefaultFont)
{
    std::string notFont = OutputPath("not-a-sound-font.sf2");
    std::ofstream(notFont) << "RIFF but nothing a sound font holds";
    struct Row {
        const char* setting;  // null: no value
        std::string value;
    } rows[] = {
        {nullptr, ""},
        {"set", "/no/such/font.sf2"},
        {"set", OutputPath("")},  // a folder
        {"set", ""},
        {"set", notFont},
        {"set", "/usr/share/sounds/sf2/TimGM6mb.sf2"},
    };
    for (const Row& row : rows) {
        WriteProfileString("Audio", "SoundFont", row.setting ? row.value.c_str() : nullptr);
        EXPECT_GT(PlayNotePeak(m_clock, OutputPath("font-note.wav")), 300) << row.value;
    }
    WriteProfileString("Audio", "SoundFont", nullptr);
}

TEST_F(SoundTest, SynthVolumeScalesItsGain)
{
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    DWORD volume = 0;
    ASSERT_EQ(midiOutGetVolume(out, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    ASSERT_EQ(midiOutSetVolume(out, 0x80008000), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutGetVolume(out, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x80008000u);
    midiOutSetVolume(out, 0xFFFFFFFF);
    midiOutClose(out);
}

struct WaveCall {
    UINT msg;
    WAVEHDR* hdr;
    DWORD flags;
};

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

void RecordWave(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
{
    auto* hdr = reinterpret_cast<WAVEHDR*>(p1);
    reinterpret_cast<std::vector<WaveCall>*>(instance)->push_back({msg, hdr, hdr ? hdr->dwFlags : 0});
}

TEST_F(SoundTest, WaveBuffersPlayAtTheClocksPaceIntoTheWavSink)
{
    std::string path = OutputPath("wave-stream.wav");
    std::remove(path.c_str());
    audio::SetAudioOutputForTests("wav:" + path);
    std::vector<WaveCall> calls;
    WAVEFORMATEX format = Pcm(22050, 1, 16);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&RecordWave),
                          reinterpret_cast<DWORD_PTR>(&calls), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(calls.size(), 1u);  // WOM_OPEN has run when the open returns
    EXPECT_EQ(calls[0].msg, WOM_OPEN);

    // Two buffers of 100 ms each: a constant 8000, then -8000.
    std::vector<int16_t> a(2205, 8000), b(2205, -8000);
    WAVEHDR ha{}, hb{};
    ha.lpData = reinterpret_cast<LPSTR>(a.data());
    ha.dwBufferLength = static_cast<DWORD>(a.size() * 2);
    hb.lpData = reinterpret_cast<LPSTR>(b.data());
    hb.dwBufferLength = static_cast<DWORD>(b.size() * 2);
    EXPECT_EQ(waveOutWrite(out, &ha, sizeof ha), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(out, &ha, sizeof ha), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(out, &hb, sizeof hb), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &ha, sizeof ha), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &hb, sizeof hb), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(out, &ha, sizeof ha), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(out, &ha, sizeof ha), WAVERR_STILLPLAYING);

    m_clock.Advance(150);
    audio::MixerSync();
    ASSERT_EQ(calls.size(), 2u);  // the first buffer only
    EXPECT_EQ(calls[1].msg, WOM_DONE);
    EXPECT_EQ(calls[1].hdr, &ha);
    EXPECT_EQ(calls[1].flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    MMTIME position{};
    position.wType = TIME_SAMPLES;
    ASSERT_EQ(waveOutGetPosition(out, &position, sizeof position), MMSYSERR_NOERROR);
    EXPECT_EQ(position.u.sample, 3307u);  // 150 ms at 22050 Hz, counted by whole frames taken
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);

    m_clock.Advance(100);
    audio::MixerSync();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].hdr, &hb);
    m_clock.Advance(50);  // 50 ms of silence after the stream ran dry
    audio::MixerSync();
    EXPECT_EQ(waveOutUnprepareHeader(out, &ha, sizeof ha), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].msg, WOM_CLOSE);
    EXPECT_EQ(waveOutWrite(out, &hb, sizeof hb), MMSYSERR_INVALHANDLE);

    Wav wav = ReadWav(path);
    ASSERT_EQ(wav.Frames(), 8820u);  // the 200 ms played at 44100 Hz; the quiet after is left out
    EXPECT_EQ(wav.samples[2 * 100], 8000);
    EXPECT_EQ(wav.samples[2 * 100 + 1], 8000);  // mono sounds on both sides
    EXPECT_EQ(wav.samples[2 * 6000], -8000);
}

// A program that ends while a stream still plays into the WAV output leaves a whole file: the
// mixer stops at exit and the header counts all that was written. The program is this test
// binary started afresh with the path in the environment; it runs the test's body and exits
// without closing the stream.
TEST_F(SoundTest, AProcessEndingWhileAStreamPlaysLeavesTheWavFileWhole)
{
    if (const char* childPath = std::getenv("KANTOREL_TEST_WAV_AT_EXIT")) {
        audio::SetAudioOutputForTests(std::string("wav:") + childPath);
        WAVEFORMATEX format = Pcm(44100, 2, 16);
        HWAVEOUT out = nullptr;
        if (waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
            _exit(3);
        static std::vector<int16_t> loud(2 * 4410, 8000);  // 100 ms
        static WAVEHDR hdr{};
        hdr.lpData = reinterpret_cast<LPSTR>(loud.data());
        hdr.dwBufferLength = static_cast<DWORD>(loud.size() * 2);
        if (waveOutPrepareHeader(out, &hdr, sizeof hdr) != MMSYSERR_NOERROR ||
            waveOutWrite(out, &hdr, sizeof hdr) != MMSYSERR_NOERROR)
            _exit(4);
        m_clock.Advance(50);
        audio::MixerSync();
        std::exit(0);  // the stream is never closed
    }
    std::string path = OutputPath("ended-while-playing.wav");
    std::remove(path.c_str());
    std::string command = "KANTOREL_TEST_WAV_AT_EXIT='" + path +
                          "' '" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --gtest_filter=SoundTest.AProcessEndingWhileAStreamPlaysLeavesTheWavFileWhole"
                          " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(2205u, ReadWav(path).Frames());  // the 50 ms rendered before the end
}

TEST_F(SoundTest, ResetReturnsEveryQueuedBufferBeforeItReturns)
{
    std::vector<WaveCall> calls;
    WAVEFORMATEX format = Pcm(44100, 2, 16);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, 0, &format, reinterpret_cast<DWORD_PTR>(&RecordWave), reinterpret_cast<DWORD_PTR>(&calls),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    std::vector<int16_t> data(44100 * 2);
    WAVEHDR h[3]{};
    for (WAVEHDR& hdr : h) {
        hdr.lpData = reinterpret_cast<LPSTR>(data.data());
        hdr.dwBufferLength = static_cast<DWORD>(data.size() * 2);
        waveOutPrepareHeader(out, &hdr, sizeof hdr);
        ASSERT_EQ(waveOutWrite(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    }
    waveOutPause(out);
    m_clock.Advance(2000);
    audio::MixerSync();
    EXPECT_EQ(calls.size(), 1u);  // paused: nothing played
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    ASSERT_EQ(calls.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[1 + i].msg, WOM_DONE);
        EXPECT_EQ(calls[1 + i].hdr, &h[i]);
        EXPECT_EQ(h[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(SoundTest, UnsupportedFormatsAndFlagsAreRefused)
{
    struct Row {
        WAVEFORMATEX format;
        MMRESULT expected;
    } rows[] = {
        {Pcm(44100, 2, 16), MMSYSERR_NOERROR},
        {Pcm(8000, 1, 8), MMSYSERR_NOERROR},
        {Pcm(44100, 3, 16), WAVERR_BADFORMAT},
        {Pcm(44100, 2, 24), WAVERR_BADFORMAT},
        {Pcm(1000, 1, 16), WAVERR_BADFORMAT},
        {[] { auto f = Pcm(44100, 2, 16); f.nBlockAlign = 3; return f; }(), WAVERR_BADFORMAT},
        {[] { auto f = Pcm(48000, 2, 32); f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; return f; }(), MMSYSERR_NOERROR},
        {[] { auto f = Pcm(48000, 2, 16); f.wFormatTag = 2; return f; }(), WAVERR_BADFORMAT},
    };
    for (const Row& row : rows)
        EXPECT_EQ(waveOutOpen(nullptr, 0, &row.format, 0, 0, WAVE_FORMAT_QUERY), row.expected);
    WAVEFORMATEX format = Pcm(44100, 2, 16);
    HWAVEOUT out = nullptr;
    EXPECT_EQ(waveOutOpen(&out, 1, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&out, 0, &format, 0, 0, CALLBACK_EVENT), MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutOpen(&out, 0, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

// A wave stream of its own sounding a constant level for soundMs, then open and quiet for
// quietMs, then closed: the mixer's last source closes the sink.
void PlayLevel(CVirtualClock& clock, int16_t level, int soundMs, int quietMs)
{
    WAVEFORMATEX format = Pcm(44100, 1, 16);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<int16_t> samples(static_cast<size_t>(44100 * soundMs / 1000), level);
    WAVEHDR hdr{};
    hdr.lpData = reinterpret_cast<LPSTR>(samples.data());
    hdr.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(waveOutPrepareHeader(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    for (int ms = 0; ms < soundMs + quietMs; ms += 50) {
        clock.Advance(50);
        audio::MixerSync();
    }
    waveOutUnprepareHeader(out, &hdr, sizeof hdr);
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// The header's data size, or -1 when the file has no header of the sink's form.
long HeaderDataSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 36, b.begin() + 40) != "data")
        return -1;
    uint32_t riff = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
    uint32_t data = b[40] | b[41] << 8 | b[42] << 16 | static_cast<uint32_t>(b[43]) << 24;
    return riff == data + 36 ? static_cast<long>(data) : -1;
}

TEST_F(SoundTest, WavSinkKeepsASecondOfQuietAndContinuesTheFileWhenReopened)
{
    std::string path = OutputPath("session.wav");
    std::remove(path.c_str());
    audio::SetAudioOutputForTests("wav:" + path);
    // A stream open throughout keeps the sink open.
    WAVEFORMATEX format = Pcm(44100, 1, 16);
    HWAVEOUT keeper = nullptr;
    ASSERT_EQ(waveOutOpen(&keeper, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    m_clock.Advance(2000);  // quiet before the first sound is not written
    audio::MixerSync();
    PlayLevel(m_clock, 4000, 100, 3000);
    // Three seconds later, with the sink still open, the header tells what the file holds.
    EXPECT_EQ(HeaderDataSize(path), 4410 * 4);
    PlayLevel(m_clock, -4000, 100, 100);
    ASSERT_EQ(waveOutClose(keeper), MMSYSERR_NOERROR);
    EXPECT_EQ(HeaderDataSize(path), (4410 + 44100 + 4410) * 4);
    // Half a second closed, then the output opens again: the file goes on after 0.1 s of quiet
    // held at the close and the half second.
    m_clock.Advance(500);
    PlayLevel(m_clock, 2000, 100, 0);

    Wav wav = ReadWav(path);
    ASSERT_EQ(wav.Frames(), 4410u + 44100 + 4410 + 4410 + 22050 + 4410);
    EXPECT_EQ(HeaderDataSize(path), static_cast<long>(wav.Frames() * 4));
    EXPECT_EQ(wav.Peak(0, 0.1), 4000);
    EXPECT_EQ(wav.Peak(0.1, 1.1), 0);
    EXPECT_EQ(wav.Peak(1.1, 1.2), 4000);
    EXPECT_EQ(wav.Peak(1.2, 1.8), 0);
    EXPECT_EQ(wav.Peak(1.8, 1.9), 2000);
}

TEST_F(SoundTest, WavSinkStartsAnewWhenTheFileWasChangedBetweenOpens)
{
    std::string path = OutputPath("changed.wav");
    struct Row {
        const char* name;
        void (*change)(const std::string&);
        size_t frames;  // after the second sound
    } rows[] = {
        {"removed", [](const std::string& p) { std::remove(p.c_str()); }, 4410},
        {"cut inside the header", [](const std::string& p) { std::filesystem::resize_file(p, 20); }, 4410},
        {"empty", [](const std::string& p) { std::filesystem::resize_file(p, 0); }, 4410},
        {"another format",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(22);
             f.put(1);
         },
         4410},
        {"not a RIFF file",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(100, 'x'); }, 4410},
        // A header that claims more than the file holds: the file goes on from its end.
        {"data size past the end",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(40);
             f.write("\xF0\xFF\xFF\xFF", 4);
         },
         4410 + 13230 + 4410},
        // Half a frame more than the header says: the file goes on from the last whole frame.
        {"a stray byte", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app).put(7); },
         4410 + 13230 + 4410},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(path.c_str());
        audio::SetAudioOutputForTests("wav:" + path);
        PlayLevel(m_clock, 3000, 100, 0);
        row.change(path);
        m_clock.Advance(300);
        PlayLevel(m_clock, -3000, 100, 0);
        Wav wav = ReadWav(path);
        EXPECT_EQ(wav.Frames(), row.frames);
        EXPECT_EQ(HeaderDataSize(path), static_cast<long>(row.frames * 4));
        EXPECT_EQ(std::filesystem::file_size(path), 44 + row.frames * 4);
        EXPECT_EQ(wav.Peak(wav.Frames() / 44100.0 - 0.1, 1e9), 3000);
    }
}

TEST_F(SoundTest, SinkIsChosenByTheEnvironmentThenTheRegistryThenTheCard)
{
    audio::SetAudioOutputForTests("");
    struct Row {
        const char* env;  // null: unset
        const char* registry;
        std::string expected;
    } rows[] = {
        {"wav:/tmp/a.wav", "null", "wav:/tmp/a.wav"},
        {"null", "wav:/tmp/b.wav", "null"},
        {"speakers", "wav:/tmp/b.wav", "wav:/tmp/b.wav"},  // an unknown value counts as none
        {nullptr, "null", "null"},
        {"wav:", "null", "null"},
    };
    for (const Row& row : rows) {
        if (row.env)
            setenv("KANTOREL_AUDIO_OUTPUT", row.env, 1);
        else
            unsetenv("KANTOREL_AUDIO_OUTPUT");
        WriteProfileString("Audio", "Output", row.registry);
        EXPECT_EQ(audio::ChosenAudioOutput(), row.expected) << (row.env ? row.env : "(unset)");
    }
    unsetenv("KANTOREL_AUDIO_OUTPUT");
    WriteProfileString("Audio", "Output", nullptr);
    std::string fallback = audio::ChosenAudioOutput();  // a sound card where one opens, else nothing
    EXPECT_TRUE(fallback == "alsa" || fallback == "null") << fallback;
}

}  // namespace
