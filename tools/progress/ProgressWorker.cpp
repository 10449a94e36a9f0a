/*
 * Runs a callback and reports its progress, on a separate thread while a sink displays it, or
 * inline without a sink when the quiet flag is set. The callback moves through nested stages and
 * steps, which Update reduces to one atomic fraction for the display. The status text and the done
 * signal share m_lock, while the stage fields have no lock and belong to the thread that runs the
 * callback. Run returns the callback's result or rethrows what it threw.
 */
#include "tools/progress/ProgressWorker.h"

#include "platform/core/StringTable.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace {

std::atomic<bool> g_quietLoad{false};
std::atomic<IProgressPump*> g_pump{nullptr};
std::atomic<ProgressSinkFactory> g_sinkFactory{nullptr};

} // namespace

void SetProgressPump(IProgressPump* pump) { g_pump.store(pump); }
void SetProgressSinkFactory(ProgressSinkFactory factory) { g_sinkFactory.store(factory); }
bool GetQuietLoadFlag() { return g_quietLoad.load(); }
// Returns the former value, so that a caller can restore it afterwards.
bool SetQuietLoadFlag(bool quiet) { return g_quietLoad.exchange(quiet); }

CString FormatProgressTime(DWORD seconds)
{
    CString text;
    text.Format("%02i:%02i:%02i", static_cast<int>(seconds / 3600), static_cast<int>(seconds % 3600 / 60),
                static_cast<int>(seconds % 60));
    return text;
}

DWORD GetProgressTickCount()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // The 32-bit count wraps after about 49.7 days; unsigned differences stay right across one
    // wrap.
    return static_cast<DWORD>(static_cast<unsigned long long>(ms.count()));
}

void CHeadlessProgressSink::RunModal(CProgressWorker& worker)
{
    for (;;) {
        // The state is taken before Refresh, so one last refresh still follows the end of the
        // work.
        const bool done = worker.WaitDone(std::chrono::milliseconds(CProgressWorker::kRefreshPeriodMs));
        worker.Refresh();
        ++m_refreshes;
        if (done) return;
    }
}

// ---------------------------------------------------------------------------------------------

CProgressWorker::CProgressWorker(Callback callback, void* data)
    : m_startTick(GetProgressTickCount()), m_callback(callback), m_data(data)
{
    Reset();
}

CProgressWorker::~CProgressWorker() = default;

void CProgressWorker::Reset()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_status.Empty();
    }
    m_stepsDone = 0;
    m_stepsInStage = 1;
    m_stepSpan = 1.0;
    m_stageStart = 0.0;
    m_position = 0.0;
    m_stack.clear();
    Update();
}

void CProgressWorker::Update()
{
    m_position = m_stepsDone * m_stepSpan + m_stageStart;
    m_shownFraction.store(m_position, std::memory_order_release);
    // Inline on the GUI thread: let painting and timers through, nothing else. On the worker thread
    // there is no queue to drain.
    if (m_inline)
        if (IProgressPump* pump = g_pump.load()) pump->PumpPaintAndTimers();
}

void CProgressWorker::Step(int n)
{
    m_stepsDone += n;
    Update();
}

// Splits the current step into n smaller ones. After BeginStage(4) and one step the position is
// 0.25; a nested BeginStage(2) has a span of 0.125, and its first step gives 0.375.
void CProgressWorker::BeginStage(int n)
{
    m_stack.push_back(Stage{m_position, m_stepSpan, m_stageStart, m_stepsInStage, m_stepsDone});
    m_stepsInStage = n;
    m_stepsDone = 0;
    // A stage of no items (an empty loop) has steps worth nothing rather than an infinite span.
    m_stepSpan = n > 0 ? m_stepSpan / n : 0.0;
    m_stageStart = m_position;
    Update();
}

// Returns to the position before BeginStage. The caller then counts the finished item with a Step
// of the outer stage; without it, the next progress call would fall back to the old position.
void CProgressWorker::EndStage()
{
    // An EndStage without its BeginStage is a caller error; it changes nothing.
    if (m_stack.empty()) return;
    const Stage s = m_stack.back();
    m_stack.pop_back();
    m_position = s.position;
    m_stepSpan = s.stepSpan;
    m_stageStart = s.stageStart;
    m_stepsInStage = s.stepsInStage;
    m_stepsDone = s.stepsDone;
    // The shown fraction keeps what the stage reached until the next progress call.
}

void CProgressWorker::SetStatusText(UINT stringId) { SetStatusText(LoadStringText(stringId)); }

void CProgressWorker::SetStatusText(const CString& text)
{
    {
        // The lock ends before Update, which may pump messages on this same thread; a handler that
        // reads the status text would otherwise lock the mutex twice.
        std::lock_guard<std::mutex> guard(m_lock);
        m_status = text;
    }
    Update();
}

CString CProgressWorker::GetStatusText() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_status;
}

// Raises a flag and nothing more: the callback is not interrupted and has to look at it.
void CProgressWorker::Cancel() { m_cancel.store(true, std::memory_order_release); }

bool CProgressWorker::WaitDone(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_doneSignal.wait_for(guard, timeout, [this] { return IsDone(); });
}

void CProgressWorker::RefreshAt(DWORD nowTick)
{
    const double fraction = GetShownFraction();
    // Steps beyond the announced number can push the fraction over 1, and a non-finite value has
    // no valid conversion to int.
    const double bar = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) * kBarRange : 0.0;
    m_barPosition = static_cast<int>(bar);
    const DWORD elapsed = (nowTick - m_startTick) / 1000;  // wraps like the 32-bit tick counter
    m_elapsedText = FormatProgressTime(elapsed);
    // At 30 seconds and 0.25 the total is 120 and the remainder 90. Up to one percent no estimate
    // is made and the former texts stay. The cap keeps the total within a DWORD.
    if (fraction > 0.01 && std::isfinite(fraction)) {
        const double total = std::min(elapsed / fraction, 4294967295.0);
        const DWORD totalSeconds = static_cast<DWORD>(total);
        m_totalText = FormatProgressTime(totalSeconds);
        m_remainingText = FormatProgressTime(totalSeconds >= elapsed ? totalSeconds - elapsed : 0);
    }
}

void CProgressWorker::RunCallback()
{
    try {
        m_result = m_callback ? m_callback(this, m_data) : 0;
    } catch (...) {
        // An exception leaving the thread's function would end the program, so it is kept for Run
        // to rethrow.
        m_error = std::current_exception();
    }
    {
        // The result is stored before the done flag is raised.
        std::lock_guard<std::mutex> guard(m_lock);
        // Raised under the lock so that a waiter cannot miss the signal between testing the flag
        // and going to sleep.
        m_done.store(true, std::memory_order_release);
    }
    m_doneSignal.notify_all();
}

int32_t CProgressWorker::Run()
{
    if (GetQuietLoadFlag()) {
        // Makes Update pump painting and timers, as the callback now occupies the calling thread.
        m_inline = true;
        RunCallback();
        m_inline = false;
    } else {
        std::thread worker([this] { RunCallback(); });
        // The worker thread touches this object until it raises the done flag: join it however the
        // sink returns.
        struct Join {
            std::thread& thread;
            ~Join() { thread.join(); }
        } join{worker};
        CHeadlessProgressSink headless;
        const ProgressSinkFactory factory = g_sinkFactory.load();
        std::unique_ptr<IProgressSink> made = !m_sink && factory ? factory() : nullptr;
        IProgressSink* sink = m_sink ? m_sink : made ? made.get() : &headless;
        sink->RunModal(*this);
    }
    // The stored error is cleared as it is thrown, so it is not reported twice.
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
    return m_result;
}
