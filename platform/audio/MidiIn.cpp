// midiIn*: ALSA sequencer inputs, then test inputs; each open handle takes what its device reads
// while started and hands it to its callback function.
#include "platform/audio/AudioInternal.h"
#include "platform/audio/AudioTest.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace audio {

namespace {

// An open input handle: delivers MIM_DATA while started; closing waits for a delivery under way
// (unless the callback itself closes).
class InHandle : public MidiInTarget {
public:
    HMIDIIN handle = nullptr;
    std::shared_ptr<MidiInDevice> device;
    MIDIINPROC callback = nullptr;
    DWORD_PTR instance = 0;

    void Deliver(DWORD msg) override
    {
        uint64_t stamp;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_started || m_closed || !callback)
                return;
            ++m_busy;
            m_deliverer = std::this_thread::get_id();
            stamp = (ClockNowUs() - m_startUs) / 1000;
        }
        callback(handle, MIM_DATA, instance, msg & 0xFFFFFF, static_cast<DWORD_PTR>(stamp));
        std::lock_guard<std::mutex> hold(m_lock);
        --m_busy;
        m_cv.notify_all();
    }

    void Start()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_started)
            m_startUs = ClockNowUs();
        m_started = true;
    }

    void Stop()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_started = false;
    }

    void Shut()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_closed = true;
        if (m_deliverer != std::this_thread::get_id())
            m_cv.wait(hold, [&] { return m_busy == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_started = false;
    bool m_closed = false;
    int m_busy = 0;
    std::thread::id m_deliverer;
    uint64_t m_startUs = 0;
};

class TestMidiIn : public MidiInDevice {
public:
    explicit TestMidiIn(const std::string& name) : m_name(DeviceName(name)), m_key("test:" + name) {}
    const std::string& Name() const override { return m_name; }
    std::string Key() const override { return m_key; }
    MMRESULT Open(const std::shared_ptr<MidiInTarget>& target) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_targets.push_back(target);
        return MMSYSERR_NOERROR;
    }
    void Close(const std::shared_ptr<MidiInTarget>& target) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::erase(m_targets, target);
    }
    void Feed(DWORD msg)
    {
        std::vector<std::shared_ptr<MidiInTarget>> targets;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            targets = m_targets;
        }
        for (auto& t : targets)
            t->Deliver(msg);
    }

private:
    std::string m_name;
    std::string m_key;
    std::mutex m_lock;
    std::vector<std::shared_ptr<MidiInTarget>> m_targets;
};

struct InState {
    std::mutex lock;
    std::vector<std::shared_ptr<TestMidiIn>> tests;
    std::vector<std::shared_ptr<MidiInDevice>> list;
    std::map<uintptr_t, std::shared_ptr<InHandle>> handles;
    uintptr_t nextHandle = 1;
};

InState& InTable()
{
    static InState* state = new InState;
    return *state;
}

void RefreshIn(InState& s)
{
    s.list = AlsaInputs();
    for (auto& t : s.tests)
        s.list.push_back(t);
}

std::shared_ptr<InHandle> FindIn(HMIDIIN in)
{
    InState& s = InTable();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(in));
    return it == s.handles.end() ? nullptr : it->second;
}

}  // namespace

void AddTestMidiIn(const std::string& name)
{
    InState& s = InTable();
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto& t : s.tests)
        if (t->Key() == "test:" + name)
            return;
    s.tests.push_back(std::make_shared<TestMidiIn>(name));
    RefreshIn(s);
}

bool FeedTestMidiIn(const std::string& name, DWORD msg)
{
    std::shared_ptr<TestMidiIn> device;
    {
        InState& s = InTable();
        std::lock_guard<std::mutex> hold(s.lock);
        for (auto& t : s.tests)
            if (t->Key() == "test:" + name)
                device = t;
    }
    if (!device)
        return false;
    device->Feed(msg);
    return true;
}

void RemoveTestDevices()
{
    {
        InState& s = InTable();
        std::lock_guard<std::mutex> hold(s.lock);
        s.tests.clear();
        RefreshIn(s);
    }
    RemoveTestMidiOuts();
}

}  // namespace audio

using namespace audio;

UINT midiInGetNumDevs()
{
    InState& s = InTable();
    std::lock_guard<std::mutex> hold(s.lock);
    RefreshIn(s);
    return static_cast<UINT>(s.list.size());
}

MMRESULT midiInGetDevCapsA(UINT_PTR device, LPMIDIINCAPSA caps, UINT size)
{
    if (!caps || size < sizeof(MIDIINCAPSA))
        return MMSYSERR_INVALPARAM;
    InState& s = InTable();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.list.empty())
        RefreshIn(s);
    if (device >= s.list.size())
        return MMSYSERR_BADDEVICEID;
    *caps = MIDIINCAPSA{};
    caps->wMid = 0xFF;
    caps->wPid = 0xFF;
    caps->vDriverVersion = 0x0100;
    CopyDeviceName(caps->szPname, s.list[device]->Name());
    return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(LPHMIDIIN in, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    if (!in)
        return MMSYSERR_INVALPARAM;
    *in = nullptr;
    DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    InState& s = InTable();
    std::unique_lock<std::mutex> hold(s.lock);
    if (s.list.empty())
        RefreshIn(s);
    if (device >= s.list.size())
        return MMSYSERR_BADDEVICEID;
    auto h = std::make_shared<InHandle>();
    h->device = s.list[device];
    if (kind == CALLBACK_FUNCTION)
        h->callback = reinterpret_cast<MIDIINPROC>(callback);
    h->instance = instance;
    uintptr_t id = s.nextHandle++;
    h->handle = reinterpret_cast<HMIDIIN>(id);
    hold.unlock();
    MMRESULT result = h->device->Open(h);
    if (result != MMSYSERR_NOERROR)
        return result;
    hold.lock();
    s.handles[id] = h;
    hold.unlock();
    *in = h->handle;
    if (h->callback)
        h->callback(h->handle, MIM_OPEN, instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN in)
{
    std::shared_ptr<InHandle> h;
    {
        InState& s = InTable();
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.handles.find(reinterpret_cast<uintptr_t>(in));
        if (it == s.handles.end())
            return MMSYSERR_INVALHANDLE;
        h = it->second;
        s.handles.erase(it);
    }
    h->Shut();
    h->device->Close(h);
    if (h->callback)
        h->callback(h->handle, MIM_CLOSE, h->instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN in)
{
    auto h = FindIn(in);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    h->Start();
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN in)
{
    auto h = FindIn(in);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    h->Stop();
    return MMSYSERR_NOERROR;
}
