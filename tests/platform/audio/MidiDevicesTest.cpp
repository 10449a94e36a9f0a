// MIDI out and in devices: listing, handles, capture lines, test devices.
#include "AudioFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Checks MIDI devices through the winmm-style calls: what the listing shows, which handles are
// accepted, what is recorded of a send and which input reaches a callback. Tests add named
// devices, find their numbers through the fixture and open them. Sent messages are read back from
// the device or as capture lines, while input is pushed in by device name. Expected times are
// exact because the fixture's clock stands at 1000 ms until a test advances it.
class MidiDevicesTest : public AudioFixture {};

TEST_F(MidiDevicesTest, SynthIsDeviceZeroAndTheMapperAndTestDevicesComeLast)
{
    audio::AddTestMidiOut("Recorder A");
    audio::AddTestMidiOut("Recorder B");
    UINT n = midiOutGetNumDevs();
    ASSERT_GE(n, 3u);
    MIDIOUTCAPSA caps{};
    ASSERT_EQ(midiOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Kantorel GM Synth");
    EXPECT_EQ(caps.wTechnology, MOD_SWSYNTH);
    EXPECT_EQ(caps.wChannelMask, 0xFFFF);
    MIDIOUTCAPSA mapper{};
    ASSERT_EQ(midiOutGetDevCapsA(MIDI_MAPPER, &mapper, sizeof mapper), MMSYSERR_NOERROR);
    EXPECT_STREQ(mapper.szPname, "Kantorel GM Synth");
    // Counted from the end, since other devices may stand between the synthesizer and these two;
    // they keep the order in which they were added.
    EXPECT_EQ(OutDevice("Recorder A"), static_cast<int>(n) - 2);
    EXPECT_EQ(OutDevice("Recorder B"), static_cast<int>(n) - 1);

    // Numbers run from 0 to n - 1, so n is the first one refused.
    EXPECT_EQ(midiOutGetDevCapsA(n, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutGetDevCapsA(0, &caps, 51), MMSYSERR_INVALPARAM);  // the record is 52 bytes
    EXPECT_EQ(midiOutGetDevCapsA(0, nullptr, 52), MMSYSERR_INVALPARAM);
}

TEST_F(MidiDevicesTest, NamesBecomeWindows1252CutTo31Bytes)
{
    struct Row {
        const char* utf8;
        const char* shown;
    } rows[] = {
        {"Caf\xC3\xA9 \xE2\x82\xAC Port", "Caf\xE9 \x80 Port"},                         // é and the euro sign
        {"0123456789012345678901234567890123", "0123456789012345678901234567890"},     // 34 -> 31
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9",  // 32 two-byte characters: cut after conversion, not mid-character
         "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9"
         "\xE9\xE9\xE9\xE9"},
    };
    // The devices pile up over the rows, so each row needs a shown name of its own. In the last
    // row 64 UTF-8 bytes become 32 and then 31; cutting at 31 first would have left 15 characters
    // and half of another.
    for (const Row& row : rows) {
        audio::AddTestMidiOut(row.utf8);
        audio::AddTestMidiIn(row.utf8);
        EXPECT_GE(OutDevice(row.shown), 0) << row.shown;
        EXPECT_GE(InDevice(row.shown), 0) << row.shown;
    }
}

TEST_F(MidiDevicesTest, ClosedOrUnknownHandlesAreRefused)
{
    audio::AddTestMidiOut("Recorder");
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, OutDevice("Recorder"), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_TRUE(audio::IsTestMidiOutOpen("Recorder"));
    // The status is in the low byte: 0x90 is a note-on for channel 0, 0x3C the key (60) and 0x40
    // the velocity (64).
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_FALSE(audio::IsTestMidiOutOpen("Recorder"));
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutReset(out), MMSYSERR_INVALHANDLE);
    // A value that no open returned must be refused as well, not only a handle since closed.
    EXPECT_EQ(midiOutShortMsg(reinterpret_cast<HMIDIOUT>(uintptr_t{0x7777}), 0x90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(audio::TakeTestMidiOut("Recorder").size(), 1u);  // only the message sent while open

    // out still holds the closed handle here, so the null check below shows that a failed open
    // clears it.
    EXPECT_EQ(midiOutOpen(&out, midiOutGetNumDevs(), 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(out, nullptr);
    // Device 0 exists, so it is the callback kind alone that is refused.
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALFLAG);
}

TEST_F(MidiDevicesTest, CaptureRecordsSendsWithPortAndTimesAndEngineWords)
{
    audio::AddTestMidiOut("Recorder");
    int device = OutDevice("Recorder");
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, device, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_FALSE(MidiCaptureEnabled());
    midiOutShortMsg(out, 0x00407F90);  // before capture: not recorded
    audio::StartMidiCapture();
    EXPECT_TRUE(MidiCaptureEnabled());

    m_clock.Advance(500);  // 1500 ms
    // Scheduled 750 microseconds before the clock's 1,500,000: the line keeps both times, the one
    // asked for and the one of the call.
    midiOutShortMsgAt(out, 0x05403C90, 1'499'250);  // the port byte is not part of the message
    midiOutShortMsg(out, 0x00003C80);
    // This word and the custom send after it go only to the capture; the Recorder gets neither.
    MidiCaptureEngineWord(0x8907A120, 0xFFFFFFFF);
    MidiCaptureCustomSend(40, 0x7F2490, 1'400'000);
    MIDIHDR hdr{};
    BYTE sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    hdr.lpData = reinterpret_cast<LPSTR>(sysex);
    hdr.dwBufferLength = sizeof sysex;
    // The refused send must leave no trace: only the one after the prepare appears in the capture
    // and at the device.
    EXPECT_EQ(midiOutLongMsg(out, &hdr, sizeof hdr), MIDIERR_UNPREPARED);
    ASSERT_EQ(midiOutPrepareHeader(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    EXPECT_TRUE(hdr.dwFlags & MHDR_DONE);

    std::string port = std::to_string(device);
    std::vector<std::string> expected = {
        "out port=" + port + " scheduled=1499250 sent=1500000 msg=403C90",
        "out port=" + port + " scheduled=1500000 sent=1500000 msg=003C80",
        "word at=1500000 msg=8907A120 param=FFFFFFFF",
        "out port=40 scheduled=1400000 sent=1500000 msg=7F2490",
        "long port=" + port + " scheduled=1500000 sent=1500000 bytes=F07E7F0901F7",
    };
    EXPECT_EQ(audio::TakeMidiCapture(), expected);

    // The device records whether or not capture runs, so index 0 is the note sent before it began.
    // The two short messages and the sysex follow, which makes four.
    auto got = audio::TakeTestMidiOut("Recorder");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].msg, 0x403C90u);
    EXPECT_EQ(got[1].scheduledUs, 1'499'250u);
    EXPECT_EQ(got[1].sentUs, 1'500'000u);
    EXPECT_EQ(got[3].bytes, std::vector<BYTE>(sysex, sysex + sizeof sysex));
    midiOutClose(out);
}

TEST_F(MidiDevicesTest, CaptureFileFollowsTheEnvironment)
{
    std::string path = OutputPath("capture.txt");
    // Lines left by an earlier run would otherwise be able to spoil the comparison.
    std::remove(path.c_str());
    audio::AddTestMidiOut("Recorder");
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, OutDevice("Recorder"), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Setting the variable is enough, with no StartMidiCapture, and it takes effect even though
    // the device is already open.
    setenv("KANTOREL_MIDI_CAPTURE", path.c_str(), 1);
    EXPECT_TRUE(MidiCaptureEnabled());
    midiOutShortMsgAt(out, 0x403C90, 999'000);
    MidiCaptureEngineWord(0x98000000, 0);
    unsetenv("KANTOREL_MIDI_CAPTURE");
    EXPECT_FALSE(MidiCaptureEnabled());
    midiOutShortMsg(out, 0x003C80);  // after the variable went: not in the file
    midiOutClose(out);

    // Read while the process still runs, so the lines must have reached the file by now and not
    // wait for exit.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<std::string> expected = {
        "out port=" + std::to_string(OutDevice("Recorder")) + " scheduled=999000 sent=1000000 msg=403C90",
        "word at=1000000 msg=98000000 param=00000000",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(MidiDevicesTest, ResetEndsNotesAndPedalsOnEveryChannel)
{
    audio::AddTestMidiOut("Recorder");
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, OutDevice("Recorder"), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
    auto got = audio::TakeTestMidiOut("Recorder");
    // Three controller messages for each of 16 channels, all with value 0: 64 lifts the sustain
    // pedal, 123 ends the notes and 121 resets the controllers. Channel 2 starts at index 6 with
    // 0x40B2.
    ASSERT_EQ(got.size(), 48u);
    for (DWORD ch = 0; ch < 16; ++ch) {
        EXPECT_EQ(got[3 * ch].msg, 0xB0u | ch | (64u << 8));
        EXPECT_EQ(got[3 * ch + 1].msg, 0xB0u | ch | (123u << 8));
        EXPECT_EQ(got[3 * ch + 2].msg, 0xB0u | ch | (121u << 8));
    }
    midiOutClose(out);
}

// One callback as it arrived. For MIM_DATA, param1 is the message and param2 the milliseconds
// since midiInStart.
struct InCall {
    HMIDIIN handle;
    UINT msg;
    DWORD_PTR instance;
    DWORD_PTR param1;
    DWORD_PTR param2;
};

void CALLBACK_Record(HMIDIIN h, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
{
    // instance is the address of the test's vector, passed at the open. The vector must live until
    // the handle is closed, because the close calls back too.
    reinterpret_cast<std::vector<InCall>*>(instance)->push_back({h, msg, instance, p1, p2});
}

TEST_F(MidiDevicesTest, InputReachesOnlyItsStartedHandleStampedSinceStart)
{
    audio::AddTestMidiIn("Keys");
    audio::AddTestMidiIn("Pads");
    std::vector<InCall> calls;
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, InDevice("Keys"), reinterpret_cast<DWORD_PTR>(&CALLBACK_Record),
                         reinterpret_cast<DWORD_PTR>(&calls), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // The open callback has already run when midiInOpen returns.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].msg, MIM_OPEN);

    // The result tells only whether a device has that name, not whether a handle took the message;
    // "Nobody" below gives false.
    EXPECT_TRUE(audio::FeedTestMidiIn("Keys", 0x403C90));  // not started: dropped
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    m_clock.Advance(250);
    audio::FeedTestMidiIn("Pads", 0x402490);  // another device: never reaches this handle
    audio::FeedTestMidiIn("Keys", 0x7F403C90);  // the top byte is no part of a message
    midiInStop(in);
    audio::FeedTestMidiIn("Keys", 0x003C80);
    EXPECT_FALSE(audio::FeedTestMidiIn("Nobody", 0x90));

    // Of the feeds so far only the one between start and stop arrived, stamped 250 because the
    // clock moved 250 ms after the start.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].handle, in);
    EXPECT_EQ(calls[1].msg, MIM_DATA);
    EXPECT_EQ(calls[1].param1, 0x403C90u);
    EXPECT_EQ(calls[1].param2, 250u);

    ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].msg, MIM_CLOSE);
    EXPECT_EQ(midiInStart(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(in), MMSYSERR_INVALHANDLE);
    // The device is still there after the close, but the closed handle must get no more calls.
    audio::FeedTestMidiIn("Keys", 0x403C90);
    EXPECT_EQ(calls.size(), 3u);

    MIDIINCAPSA caps{};
    EXPECT_EQ(midiInGetDevCapsA(midiInGetNumDevs(), &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    // One byte short of the 44-byte record; device 0 exists, so the size is what is refused.
    EXPECT_EQ(midiInGetDevCapsA(0, &caps, 43), MMSYSERR_INVALPARAM);
}

}  // namespace
