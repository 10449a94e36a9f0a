// The clock the audio layer reads, device names, capture and the callback thread.
#include "platform/audio/AudioInternal.h"
#include "platform/audio/AudioTest.h"
#include "platform/core/CodePage.h"
#include "platform/sys/Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace audio {

// ---- clock ----

bool ClockIsVirtual() { return sys::HasTestClock(); }

uint64_t ClockNowUs() { return sys::ClockNowUs(); }

// ---- names ----

std::string DeviceName(std::string_view utf8)
{
    // Converted before it is cut: cutting the UTF-8 text could split a character.
    std::string name = Utf8ToCp1252(utf8);
    if (name.size() > MAXPNAMELEN - 1)
        name.resize(MAXPNAMELEN - 1);  // Windows-1252 is one byte a character
    return name;
}

void CopyDeviceName(char (&dest)[MAXPNAMELEN], const std::string& name)
{
    // The zero fill ends the name and clears the rest of the buffer; the copy stops one byte short
    // so the last stays zero.
    std::memset(dest, 0, MAXPNAMELEN);
    std::memcpy(dest, name.data(), std::min<size_t>(name.size(), MAXPNAMELEN - 1));
}

// ---- capture ----

namespace {

// File and memory recording are independent: a line goes to each one that is on. The lock covers
// all the fields.
struct Capture {
    std::mutex lock;
    std::string filePath;  // KANTOREL_MIDI_CAPTURE as last seen
    FILE* file = nullptr;
    bool memory = false;
    std::vector<std::string> lines;
};

Capture& TheCapture()
{
    static Capture* capture = new Capture;  // lives to the end: the engine may write at exit
    return *capture;
}

// Follows KANTOREL_MIDI_CAPTURE: opens the file it names, closes it when it changes or goes.
// Called with the lock held.
void CheckCaptureFile(Capture& c)
{
    const char* env = std::getenv("KANTOREL_MIDI_CAPTURE");
    std::string path = env ? env : "";
    if (path == c.filePath)
        return;
    if (c.file)
        std::fclose(c.file);
    // Mode "w" empties the file, so going back to an earlier path starts it over. The path is
    // stored even when the open fails, so it is not tried again until the variable changes.
    c.file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    c.filePath = path;
}

void CaptureLine(const std::string& line)
{
    Capture& c = TheCapture();
    std::lock_guard<std::mutex> hold(c.lock);
    CheckCaptureFile(c);
    if (c.file) {
        std::fputs(line.c_str(), c.file);
        std::fputc('\n', c.file);
        // Flushed line by line, so the file is current even if the process ends abruptly.
        std::fflush(c.file);
    }
    if (c.memory)
        c.lines.push_back(line);
}

}  // namespace

void CaptureShortMsg(UINT device, DWORD msg, uint64_t scheduledUs, uint64_t sentUs)
{
    // Skips the formatting when nothing records. The check releases the lock before CaptureLine
    // takes it, as it must with a mutex that is not recursive.
    if (!MidiCaptureEnabled())
        return;
    char text[128];
    std::snprintf(text, sizeof text, "out port=%u scheduled=%llu sent=%llu msg=%06X", device,
                  static_cast<unsigned long long>(scheduledUs), static_cast<unsigned long long>(sentUs),
                  msg & 0xFFFFFF);
    CaptureLine(text);
}

void CaptureLongMsg(UINT device, const BYTE* data, size_t size, uint64_t sentUs)
{
    if (!MidiCaptureEnabled())
        return;
    char text[96];
    // A long message comes without a scheduled time, so the sent time fills both fields and the
    // layout matches the short lines.
    std::snprintf(text, sizeof text, "long port=%u scheduled=%llu sent=%llu bytes=", device,
                  static_cast<unsigned long long>(sentUs), static_cast<unsigned long long>(sentUs));
    std::string line = text;
    for (size_t i = 0; i < size; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", data[i]);
        line += hex;
    }
    CaptureLine(line);
}

void StartMidiCapture()
{
    Capture& c = TheCapture();
    std::lock_guard<std::mutex> hold(c.lock);
    c.memory = true;
    c.lines.clear();
}

std::vector<std::string> TakeMidiCapture()
{
    Capture& c = TheCapture();
    std::lock_guard<std::mutex> hold(c.lock);
    std::vector<std::string> lines;
    // The swap empties the record under the lock, so no line is lost or handed out twice.
    lines.swap(c.lines);
    return lines;
}

void StopMidiCapture()
{
    Capture& c = TheCapture();
    std::lock_guard<std::mutex> hold(c.lock);
    c.memory = false;
    c.lines.clear();
}

// ---- callback thread ----

namespace {

// Runs queued functions one at a time, in order. m_queued counts those added and m_done those
// finished; a waiter notes m_queued as its ticket and leaves once m_done reaches it. With 5 queued
// and 3 done, ticket 5 waits for two more, and later additions do not prolong the wait.
class CallbackThread {
public:
    // Returns when every callback queued so far ran (at once when none waits).
    void Drain()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // Waiting here on the thread itself would never end, because m_done rises only after the
        // running function returns.
        if (std::this_thread::get_id() == m_threadId)
            return;
        uint64_t ticket = m_queued;
        m_cv.wait(hold, [&] { return m_done >= ticket; });
    }

    void Run(std::function<void()> fn, bool wait)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // A call from inside a callback runs at once, ahead of what is queued and whatever wait
        // says. The lock is released first, since fn may call Run or Drain itself.
        if (std::this_thread::get_id() == m_threadId) {
            hold.unlock();
            fn();
            return;
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Loop(); });
        uint64_t ticket = ++m_queued;
        m_queue.push_back(std::move(fn));
        m_cv.notify_all();
        if (wait)
            m_cv.wait(hold, [&] { return m_done >= ticket; });
    }

    // Functions still queued run before the join returns: Loop leaves only when the queue is
    // empty.
    ~CallbackThread()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
            m_cv.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_threadId = std::this_thread::get_id();
        for (;;) {
            m_cv.wait(hold, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            std::function<void()> fn = std::move(m_queue.front());
            m_queue.pop_front();
            // Unlocked while fn runs, so that others can queue meanwhile. m_done is raised
            // afterwards, so a waiter wakes only when its function has returned.
            hold.unlock();
            fn();
            hold.lock();
            ++m_done;
            m_cv.notify_all();
        }
    }

    std::mutex m_lock;
    // Shared by the loop and the waiters, hence notify_all: waking just one could pick the wrong
    // side.
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    uint64_t m_queued = 0;
    uint64_t m_done = 0;
    bool m_stop = false;
    std::thread::id m_threadId;
    std::thread m_thread;
};

CallbackThread& TheCallbackThread()
{
    static CallbackThread thread;
    return thread;
}

}  // namespace

void RunOnCallbackThread(std::function<void()> fn, bool wait) { TheCallbackThread().Run(std::move(fn), wait); }

void DrainCallbacks() { TheCallbackThread().Drain(); }

}  // namespace audio

bool MidiCaptureEnabled()
{
    audio::Capture& c = audio::TheCapture();
    // Asking also brings the file up to date, so this call may open or close it.
    std::lock_guard<std::mutex> hold(c.lock);
    audio::CheckCaptureFile(c);
    return c.file || c.memory;
}

// Goes into the same stream as the messages, so the lines show their order. The time is that of
// this call, not a scheduled one.
void MidiCaptureEngineWord(DWORD word, DWORD param)
{
    if (!MidiCaptureEnabled())
        return;
    char text[96];
    std::snprintf(text, sizeof text, "word at=%llu msg=%08X param=%08X",
                  static_cast<unsigned long long>(audio::ClockNowUs()), word, param);
    audio::CaptureLine(text);
}
