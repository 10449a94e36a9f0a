// midiOut*: the device list (synthesizer, ALSA ports, test devices) and the open handles.
#include "platform/audio/AudioInternal.h"
#include "platform/audio/AudioTest.h"

#include <map>
#include <mutex>

namespace audio {

namespace {

// A test output: records what it gets while open.
class TestMidiOut : public MidiOutDevice {
public:
    explicit TestMidiOut(const std::string& name) : m_name(DeviceName(name)), m_key("test:" + name) {}
    const std::string& Name() const override { return m_name; }
    std::string Key() const override { return m_key; }
    MMRESULT Open() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_open)
            return MMSYSERR_ALLOCATED;
        m_open = true;
        return MMSYSERR_NOERROR;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = false;
    }
    void ShortMsg(DWORD msg, uint64_t scheduledUs) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_open && !m_removed)
            m_events.push_back({msg & 0xFFFFFF, {}, scheduledUs, ClockNowUs()});
    }
    void LongMsg(const BYTE* data, size_t size) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        uint64_t now = ClockNowUs();
        if (m_open && !m_removed)
            m_events.push_back({0, std::vector<BYTE>(data, data + size), now, now});
    }
    std::vector<TestMidiEvent> Take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<TestMidiEvent> events;
        events.swap(m_events);
        return events;
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_open;
    }
    void Remove()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_removed = true;
    }

private:
    std::string m_name;
    std::string m_key;
    std::mutex m_lock;
    bool m_open = false;
    bool m_removed = false;
    std::vector<TestMidiEvent> m_events;
};

struct OpenOut {
    std::shared_ptr<MidiOutDevice> device;
    UINT number = 0;  // the device number it was opened as
    MIDIOUTPROC callback = nullptr;
    DWORD_PTR instance = 0;
};

struct OutState {
    std::mutex lock;
    std::vector<std::shared_ptr<TestMidiOut>> tests;
    std::vector<std::shared_ptr<MidiOutDevice>> list;  // as of the last listing
    std::map<uintptr_t, OpenOut> handles;
    uintptr_t nextHandle = 1;
};

OutState& OutTable()
{
    static OutState* state = new OutState;  // the engine may close devices during exit
    return *state;
}

// Rebuilds the list. Called with the lock held.
void RefreshOut(OutState& s)
{
    s.list.clear();
    s.list.push_back(SynthDevice());
    for (auto& d : AlsaOutputs())
        s.list.push_back(d);
    for (auto& d : s.tests)
        s.list.push_back(d);
}

std::shared_ptr<MidiOutDevice> DeviceAt(OutState& s, UINT device)
{
    if (device == MIDI_MAPPER)
        device = 0;
    if (s.list.empty())
        RefreshOut(s);
    if (device >= s.list.size())
        return nullptr;
    return s.list[device];
}

// The open handle's record, or null when the handle is unknown or closed. Lock held.
OpenOut* FindOut(OutState& s, HMIDIOUT out)
{
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(out));
    return it == s.handles.end() ? nullptr : &it->second;
}

std::shared_ptr<TestMidiOut> FindTest(OutState& s, const std::string& name)
{
    for (auto& t : s.tests)
        if (t->Key() == "test:" + name)
            return t;
    return nullptr;
}

void Notify(const OpenOut& o, HMIDIOUT handle, UINT msg)
{
    if (o.callback)
        o.callback(handle, msg, o.instance, 0, 0);
}

}  // namespace

void AddTestMidiOut(const std::string& name)
{
    OutState& s = OutTable();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!FindTest(s, name))
        s.tests.push_back(std::make_shared<TestMidiOut>(name));
    RefreshOut(s);
}

std::vector<TestMidiEvent> TakeTestMidiOut(const std::string& name)
{
    OutState& s = OutTable();
    std::shared_ptr<TestMidiOut> t;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        t = FindTest(s, name);
    }
    return t ? t->Take() : std::vector<TestMidiEvent>{};
}

bool IsTestMidiOutOpen(const std::string& name)
{
    OutState& s = OutTable();
    std::lock_guard<std::mutex> hold(s.lock);
    auto t = FindTest(s, name);
    return t && t->IsOpen();
}

void RemoveTestMidiOuts()
{
    OutState& s = OutTable();
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto& t : s.tests)
        t->Remove();
    s.tests.clear();
    RefreshOut(s);
}

}  // namespace audio

using namespace audio;

UINT midiOutGetNumDevs()
{
    OutState& s = OutTable();
    std::lock_guard<std::mutex> hold(s.lock);
    RefreshOut(s);
    return static_cast<UINT>(s.list.size());
}

MMRESULT midiOutGetDevCapsA(UINT_PTR device, LPMIDIOUTCAPSA caps, UINT size)
{
    if (!caps || size < sizeof(MIDIOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    OutState& s = OutTable();
    std::lock_guard<std::mutex> hold(s.lock);
    auto d = DeviceAt(s, device == static_cast<UINT_PTR>(-1) ? MIDI_MAPPER
                                                             : (device > 0xFFFFFFFFu ? 0xFFFFFFFEu : static_cast<UINT>(device)));
    if (!d)
        return MMSYSERR_BADDEVICEID;
    *caps = MIDIOUTCAPSA{};
    caps->wMid = 0xFF;  // "manufacturer unknown"
    caps->wPid = 0xFF;
    caps->vDriverVersion = 0x0100;
    CopyDeviceName(caps->szPname, d->Name());
    caps->wTechnology = d->Technology();
    caps->wVoices = d->Technology() == MOD_MIDIPORT ? 0 : 256;
    caps->wNotes = d->Technology() == MOD_MIDIPORT ? 0 : 256;
    caps->wChannelMask = 0xFFFF;
    caps->dwSupport = d->Support();
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(LPHMIDIOUT out, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    if (!out)
        return MMSYSERR_INVALPARAM;
    *out = nullptr;
    DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    OutState& s = OutTable();
    std::unique_lock<std::mutex> hold(s.lock);
    auto d = DeviceAt(s, device);
    if (!d)
        return MMSYSERR_BADDEVICEID;
    hold.unlock();
    MMRESULT result = d->Open();  // may start the mixer: outside the list's lock
    if (result != MMSYSERR_NOERROR)
        return result;
    hold.lock();
    OpenOut o;
    o.device = d;
    o.number = device == MIDI_MAPPER ? 0 : device;
    if (kind == CALLBACK_FUNCTION)
        o.callback = reinterpret_cast<MIDIOUTPROC>(callback);
    o.instance = instance;
    uintptr_t id = s.nextHandle++;
    s.handles[id] = o;
    *out = reinterpret_cast<HMIDIOUT>(id);
    hold.unlock();
    Notify(o, *out, MOM_OPEN);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT out)
{
    OutState& s = OutTable();
    std::unique_lock<std::mutex> hold(s.lock);
    OpenOut* o = FindOut(s, out);
    if (!o)
        return MMSYSERR_INVALHANDLE;
    OpenOut closed = *o;
    s.handles.erase(reinterpret_cast<uintptr_t>(out));
    hold.unlock();
    closed.device->Close();
    Notify(closed, out, MOM_CLOSE);
    return MMSYSERR_NOERROR;
}

namespace {

// Looks the handle up and runs fn on its device outside the list's lock.
template <typename Fn>
MMRESULT WithDevice(HMIDIOUT out, Fn fn)
{
    OutState& s = OutTable();
    std::unique_lock<std::mutex> hold(s.lock);
    OpenOut* o = FindOut(s, out);
    if (!o)
        return MMSYSERR_INVALHANDLE;
    OpenOut copy = *o;
    hold.unlock();
    return fn(copy);
}

}  // namespace

MMRESULT midiOutReset(HMIDIOUT out)
{
    return WithDevice(out, [](const OpenOut& o) {
        uint64_t now = ClockNowUs();
        for (DWORD ch = 0; ch < 16; ++ch) {
            for (DWORD msg : {0xB0u | ch | (64u << 8),      // sustain off
                              0xB0u | ch | (123u << 8),     // all notes off
                              0xB0u | ch | (121u << 8)}) {  // reset controllers
                CaptureShortMsg(o.number, msg, now, now);
                o.device->ShortMsg(msg, now);
            }
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT midiOutShortMsgAt(HMIDIOUT out, DWORD msg, uint64_t scheduledUs)
{
    return WithDevice(out, [&](const OpenOut& o) {
        CaptureShortMsg(o.number, msg, scheduledUs, ClockNowUs());
        o.device->ShortMsg(msg & 0xFFFFFF, scheduledUs);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT midiOutShortMsg(HMIDIOUT out, DWORD msg) { return midiOutShortMsgAt(out, msg, ClockNowUs()); }

MMRESULT midiOutPrepareHeader(HMIDIOUT out, LPMIDIHDR hdr, UINT size)
{
    if (!hdr || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    return WithDevice(out, [&](const OpenOut&) {
        hdr->dwFlags |= MHDR_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT out, LPMIDIHDR hdr, UINT size)
{
    if (!hdr || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    return WithDevice(out, [&](const OpenOut&) {
        hdr->dwFlags &= ~MHDR_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT midiOutLongMsg(HMIDIOUT out, LPMIDIHDR hdr, UINT size)
{
    if (!hdr || size < sizeof(MIDIHDR) || (!hdr->lpData && hdr->dwBufferLength))
        return MMSYSERR_INVALPARAM;
    if (!(hdr->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    return WithDevice(out, [&](const OpenOut& o) {
        const BYTE* data = reinterpret_cast<const BYTE*>(hdr->lpData);
        CaptureLongMsg(o.number, data, hdr->dwBufferLength, ClockNowUs());
        o.device->LongMsg(data, hdr->dwBufferLength);
        hdr->dwFlags |= MHDR_DONE;
        if (o.callback)
            o.callback(out, MOM_DONE, o.instance, reinterpret_cast<DWORD_PTR>(hdr), 0);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT midiOutGetVolume(HMIDIOUT out, LPDWORD volume)
{
    if (!volume)
        return MMSYSERR_INVALPARAM;
    return WithDevice(out, [&](const OpenOut& o) { return o.device->GetVolume(*volume); });
}

MMRESULT midiOutSetVolume(HMIDIOUT out, DWORD volume)
{
    return WithDevice(out, [&](const OpenOut& o) { return o.device->SetVolume(volume); });
}
