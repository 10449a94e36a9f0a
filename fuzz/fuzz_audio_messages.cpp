// Drives the MIDI and wave devices with messages of any value and order: short messages to the
// synthesizer and a recording test output at any scheduled time, system-exclusive buffers of any
// bytes, input fed to a test input, volumes, clock steps and sink choices. Every call on an open
// handle succeeds; the test output gets exactly the short messages sent to it; input reaches the
// callback only while started; a sink choice is one of the three kinds or the fallback.
#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"
#include "platform/sys/Clock.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<DWORD> g_received;

void OnInput(HMIDIIN, UINT msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR)
{
    if (msg == MIM_DATA)
        g_received.push_back(static_cast<DWORD>(p1));
}

int Device(const std::string& name)
{
    for (UINT i = 0, n = midiOutGetNumDevs(); i < n; ++i) {
        MIDIOUTCAPSA caps{};
        if (midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVirtualClock clock;
    static bool ready = [] {
        SetUiClock(&clock);
        audio::SetAudioOutputForTests("null");
        audio::AddTestMidiOut("Fuzz Out");
        audio::AddTestMidiIn("Fuzz In");
        return true;
    }();
    (void)ready;
    audio::SetAudioOutputForTests("null");
    HMIDIOUT synth = nullptr, recorder = nullptr;
    HMIDIIN input = nullptr;
    if (midiOutOpen(&synth, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return 0;  // no sound font: nothing to drive
    if (midiOutOpen(&recorder, static_cast<UINT>(Device("Fuzz Out")), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        std::abort();
    UINT inDevice = midiInGetNumDevs() - 1;  // the test input is listed last
    if (midiInOpen(&input, inDevice, reinterpret_cast<DWORD_PTR>(&OnInput), 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        std::abort();
    audio::TakeTestMidiOut("Fuzz Out");
    g_received.clear();
    std::vector<DWORD> sent, fed;
    bool started = false;

    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        uint8_t op = next();
        DWORD msg = next() | next() << 8 | next() << 16 | static_cast<DWORD>(next()) << 24;
        uint64_t now = clock.NowMs() * 1000;
        uint64_t when = now + (static_cast<int8_t>(op) / 8) * 1000;  // up to 16 ms early or late
        switch (op % 8) {
        case 0:
            if (midiOutShortMsgAt(synth, msg, when) != MMSYSERR_NOERROR)
                std::abort();
            break;
        case 1:
            if (midiOutShortMsgAt(recorder, msg, when) != MMSYSERR_NOERROR)
                std::abort();
            sent.push_back(msg & 0xFFFFFF);
            break;
        case 2: {
            std::vector<BYTE> bytes;
            for (size_t n = msg & 0x3F; n > 0 && at < size; --n)
                bytes.push_back(next());
            MIDIHDR hdr{};
            hdr.lpData = reinterpret_cast<LPSTR>(bytes.data());
            hdr.dwBufferLength = static_cast<DWORD>(bytes.size());
            if (midiOutPrepareHeader(synth, &hdr, sizeof hdr) != MMSYSERR_NOERROR ||
                midiOutLongMsg(synth, &hdr, sizeof hdr) != MMSYSERR_NOERROR ||
                midiOutUnprepareHeader(synth, &hdr, sizeof hdr) != MMSYSERR_NOERROR)
                std::abort();
            break;
        }
        case 3:
            clock.Advance(msg & 0x3F);
            audio::MixerSync();
            break;
        case 4:
            audio::FeedTestMidiIn("Fuzz In", msg);
            if (started)
                fed.push_back(msg & 0xFFFFFF);
            break;
        case 5:
            if (midiOutSetVolume(synth, msg) != MMSYSERR_NOERROR)
                std::abort();
            break;
        case 6:
            if ((msg & 1 ? midiInStart(input) : midiInStop(input)) != MMSYSERR_NOERROR)
                std::abort();
            started = msg & 1;
            break;
        default: {
            std::string text;
            for (size_t n = msg & 0x0F; n > 0 && at < size; --n)
                text.push_back(static_cast<char>(next()));
            audio::SetAudioOutputForTests(text);
            std::string chosen = audio::ChosenAudioOutput();
            if (chosen != "alsa" && chosen != "null" && chosen.rfind("wav:", 0) != 0)
                std::abort();
            audio::SetAudioOutputForTests("null");  // never write files
            break;
        }
        }
    }
    audio::MixerSync();
    midiInClose(input);
    midiOutClose(recorder);
    midiOutClose(synth);
    auto got = audio::TakeTestMidiOut("Fuzz Out");
    if (got.size() != sent.size() || g_received != fed)
        std::abort();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].msg != sent[i])
            std::abort();
    return 0;
}
