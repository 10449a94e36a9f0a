// Long operations (loading a score, structure changes, transposition, transcription) run through a
// CProgressWorker: the callback runs on a worker thread while the calling (GUI) thread shows the
// progress, or inline on the calling thread while the process-wide quiet-load flag is set.
//
// The callback reports progress in nested stages of equal steps:
//     worker->BeginStage(n);  for each of n items { ...; worker->Step(1); }  worker->EndStage();
// A stage opened at position p with parent step span s runs from p to p + s in n steps of s / n.
//
// Threads: the position state belongs to the thread running the callback; the shown fraction, the
// status text, the done flag and the cancel flag are shared with the showing thread and are atomics
// or taken under a lock.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

class CProgressWorker;

// What shows the progress while the work runs on the worker thread: the progress dialog once the
// user interface exists; until then CHeadlessProgressSink.
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    // Runs on the calling thread while the worker thread works; calls worker.Refresh() every
    // refresh period and returns once worker.IsDone(). Cancel requests go to worker.Cancel().
    virtual void RunModal(CProgressWorker& worker) = 0;
};

// Shows nothing: refreshes the progress texts every period and returns when the work is done.
class CHeadlessProgressSink : public IProgressSink {
public:
    void RunModal(CProgressWorker& worker) override;
    int GetRefreshCount() const { return m_refreshes; }

private:
    int m_refreshes = 0;
};

// What Run shows when no sink was set on the worker: a sink made by the installed factory (the
// progress dialog, once the application runs), else a headless one. Null removes the factory.
using ProgressSinkFactory = std::unique_ptr<IProgressSink> (*)();
void SetProgressSinkFactory(ProgressSinkFactory factory);

// What progress calls on the GUI thread may pump while the work runs inline. It must dispatch only
// painting and timers: input and commands stay queued, so nothing re-enters the model while the
// callback holds it. Until the message loop exists no pump is installed and nothing is pumped.
class IProgressPump {
public:
    virtual ~IProgressPump() = default;
    virtual void PumpPaintAndTimers() = 0;
};
void SetProgressPump(IProgressPump* pump);

// The process-wide quiet-load flag (false at start): while set, workers run inline without a
// dialog. SetQuietLoadFlag answers the previous value so callers can restore it.
bool GetQuietLoadFlag();
bool SetQuietLoadFlag(bool quiet);

// Sets the quiet-load flag for its lifetime and restores the previous value.
class CQuietLoadScope {
public:
    explicit CQuietLoadScope(bool quiet = true) : m_previous(SetQuietLoadFlag(quiet)) {}
    ~CQuietLoadScope() { SetQuietLoadFlag(m_previous); }
    CQuietLoadScope(const CQuietLoadScope&) = delete;
    CQuietLoadScope& operator=(const CQuietLoadScope&) = delete;

private:
    bool m_previous;
};

// "%02i:%02i:%02i" of hours, minutes and seconds.
CString FormatProgressTime(DWORD seconds);

// Milliseconds of a steady clock, as a wrapping 32-bit count.
DWORD GetProgressTickCount();

class CProgressWorker {
public:
    using Callback = int32_t (*)(CProgressWorker* worker, void* data);

    static constexpr int kRefreshPeriodMs = 500;
    static constexpr int kBarRange = 1000;

    CProgressWorker(Callback callback, void* data);
    virtual ~CProgressWorker();
    CProgressWorker(const CProgressWorker&) = delete;
    CProgressWorker& operator=(const CProgressWorker&) = delete;

    // Runs the callback (once) and answers its result. An exception thrown by the callback is
    // passed on to the caller of Run after the worker thread has ended.
    int32_t Run();
    // The sink used by Run in threaded mode (null: a headless sink).
    void SetSink(IProgressSink* sink) { m_sink = sink; }

    // Progress calls of the callback.
    void Reset();
    void Step(int n = 1);
    void BeginStage(int n);
    void EndStage();
    void SetStatusText(UINT stringId);
    void SetStatusText(const CString& text);
    void SetText(const CString& text) { SetStatusText(text); }
    bool IsCancelled() const { return m_cancel.load(std::memory_order_acquire); }
    void Cancel();

    // The showing side.
    // Cancel button, Escape or closing: raises the cancel flag; the work decides when to stop.
    void OnCancel() { Cancel(); }
    bool IsCancelEnabled() const { return !IsCancelled(); }
    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    // Waits until the work is done or the time has passed; answers IsDone().
    bool WaitDone(std::chrono::milliseconds timeout);
    // Recomputes the bar position and the time texts from the shown fraction.
    void Refresh() { RefreshAt(GetProgressTickCount()); }
    void RefreshAt(DWORD nowTick);

    double GetShownFraction() const { return m_shownFraction.load(std::memory_order_acquire); }
    CString GetStatusText() const;
    int GetBarPosition() const { return m_barPosition; }
    const CString& GetElapsedText() const { return m_elapsedText; }
    const CString& GetRemainingText() const { return m_remainingText; }
    const CString& GetTotalText() const { return m_totalText; }
    DWORD GetStartTick() const { return m_startTick; }

    // The position state (thread running the callback).
    double GetPosition() const { return m_position; }
    double GetStepSpan() const { return m_stepSpan; }
    size_t GetStageDepth() const { return m_stack.size(); }
    int32_t GetResult() const { return m_result; }

private:
    struct Stage {
        double position;
        double stepSpan;
        double stageStart;
        int stepsInStage;
        int stepsDone;
    };

    void Update();
    void RunCallback();

    // Position state
    double m_position = 0.0;
    double m_stepSpan = 1.0;
    double m_stageStart = 0.0;
    int m_stepsInStage = 1;
    int m_stepsDone = 0;
    std::vector<Stage> m_stack;

    // Shared with the showing thread
    std::atomic<double> m_shownFraction{0.0};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_lock;  // status text, done signal
    std::condition_variable m_doneSignal;
    CString m_status;

    // The showing thread's texts
    DWORD m_startTick;
    int m_barPosition = 0;
    CString m_elapsedText = "00:00:00";
    CString m_remainingText = "00:00:00";
    CString m_totalText = "00:00:00";

    Callback m_callback;
    void* m_data;
    int32_t m_result = 0;
    std::exception_ptr m_error;
    IProgressSink* m_sink = nullptr;
    bool m_inline = false;
};
