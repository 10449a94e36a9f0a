/*
 * Checks how the message loop delivers posts, cross-thread sends, timers, paints, clicks, commands
 * and idle calls, on a headless display and a clock that the tests advance by hand. A probe window
 * notes what reaches its handlers and can end a modal loop, disable itself or destroy itself from
 * inside one. The fixture installs display and clock as global state, so they have to be in place
 * before a window is created and be taken out again before they die. A typical test queues its
 * work, runs the pump or a modal loop on its own thread, and then compares the notes.
 */
#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Private messages start at WM_USER, above the range that Windows keeps for its own messages.
constexpr UINT WM_RECORD = WM_USER + 1;
constexpr UINT WM_ANSWER = WM_USER + 2;
constexpr UINT WM_THROW = WM_USER + 3;
constexpr UINT WM_SUICIDE = WM_USER + 4;
// ID_CMD_NOBODY has no entry in the probe's message map, so it stands for a command that nothing
// handles.
constexpr UINT ID_CMD_ON = 100;
constexpr UINT ID_CMD_OFF = 101;
constexpr UINT ID_CMD_NOBODY = 102;

// Lives on the stack while deleted is null. With deleted set it must come from new, because it
// then frees itself when its window goes.
class CProbeWnd : public CWnd {
public:
    std::vector<std::pair<int, int>> records;
    std::vector<UINT_PTR> timers;
    std::vector<UINT> commands;
    int paints = 0;
    // Number of records at which OnRecord ends the modal loop; zero or less leaves the loop alone.
    // Set it before the messages are dispatched, since the count is compared for equality and one
    // already passed never matches.
    int endAfter = -1;
    int clicks = 0;
    bool disableOnClick = false;  // a press disables the window, as opening a modal dialog does
    // Doubles as the switch for self-deletion. The bool it points to has to outlive the window.
    bool* deleted = nullptr;

    BOOL CreateTop(LPCSTR title = "Probe")
    {
        return CreateEx(0, nullptr, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 310, 210), nullptr, 0);
    }

protected:
    LRESULT OnRecord(WPARAM wp, LPARAM lp)
    {
        records.emplace_back(static_cast<int>(wp), static_cast<int>(lp));
        // The record is stored first, so the current message counts: with endAfter 1 the first
        // WM_RECORD ends the loop.
        if (endAfter > 0 && static_cast<int>(records.size()) == endAfter)
            EndModalLoop(IDOK);
        return 0;
    }
    // An answer that depends on wp shows that the handler really ran: 20 gives 41, while a send
    // that reaches nobody gives 0.
    LRESULT OnAnswer(WPARAM wp, LPARAM) { return static_cast<LRESULT>(wp * 2 + 1); }
    LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("handler failed"); }
    LRESULT OnSuicide(WPARAM, LPARAM)
    {
        // With deleted set, this call runs PostNcDestroy and frees the object. After it no member
        // may be touched; returning a constant needs none.
        DestroyWindow();
        return 7;
    }
    void OnTimer(UINT_PTR id) { timers.push_back(id); }
    void OnPaint()
    {
        // As in MFC, constructing the paint DC validates the window. Without it the window would
        // stay invalid and WM_PAINT would keep coming.
        CPaintDC dc(this);
        ++paints;
    }
    void OnLButtonDown(UINT, CPoint)
    {
        ++clicks;
        if (disableOnClick) EnableWindow(FALSE);
    }
    void OnOn() { commands.push_back(ID_CMD_ON); }
    void OnOff() { commands.push_back(ID_CMD_OFF); }
    // Only ID_CMD_OFF has an update handler, so it has a working command handler and is disabled
    // all the same.
    void OnUpdateOff(CCmdUI* ui) { ui->Enable(FALSE); }
    void PostNcDestroy() override
    {
        if (deleted) {
            *deleted = true;
            // The flag has to be written before this, because the pointer to it is itself a
            // member.
            delete this;
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
    ON_MESSAGE(WM_RECORD, OnRecord)
    ON_MESSAGE(WM_ANSWER, OnAnswer)
    ON_MESSAGE(WM_THROW, OnThrow)
    ON_MESSAGE(WM_SUICIDE, OnSuicide)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_COMMAND(ID_CMD_ON, OnOn)
    ON_COMMAND(ID_CMD_OFF, OnOff)
    ON_UPDATE_COMMAND_UI(ID_CMD_OFF, OnUpdateOff)
END_MESSAGE_MAP()

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        // Drains what is still queued, so that a test starts from an empty queue.
        AfxPumpPending();
    }
    void TearDown() override
    {
        // Leftover messages are handled while display and clock are still installed. Both are
        // members that die with the fixture, so the global pointers are cleared afterwards.
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    display::CHeadlessDisplay display;
    CVirtualClock clock;
};

TEST_F(LoopTest, DeadHandleNeverNamesANewWindow)
{
    std::vector<HWND> dead;
    for (int i = 0; i < 3; ++i) {
        // The window object dies with each round, which gives the next one the chance to reuse its
        // storage or table slot.
        CProbeWnd w;
        ASSERT_TRUE(w.CreateTop());
        HWND h = w.m_hWnd;
        // Compares with the handles of all earlier rounds, not just the last, so a handle that
        // returns after two rounds is caught too.
        for (HWND d : dead)
            EXPECT_NE(d, h);
        EXPECT_TRUE(IsWindow(h));
        EXPECT_EQ(&w, CWnd::FromHandle(h));
        w.DestroyWindow();
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(nullptr, CWnd::FromHandle(h));
        dead.push_back(h);
    }
}

TEST_F(LoopTest, FourThreadsPostDuringAModalLoopEachInOrder)
{
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    constexpr int kThreads = 4;
    constexpr int kEach = 1000;
    // 4 threads times 1000 posts: the 4000th record ends the loop.
    w.endAfter = kThreads * kEach;
    struct Job {
        HWND target;
        int index;
    };
    // Filled completely before a thread starts. The threads get pointers to the elements, and a
    // later push_back could move them.
    std::vector<Job> jobs;
    for (int t = 0; t < kThreads; ++t)
        jobs.push_back({w.m_hWnd, t});
    std::vector<CWinThread*> threads;
    for (auto& job : jobs) {
        CWinThread* thread = AfxBeginThread(
            [](LPVOID p) -> UINT {
                auto* j = static_cast<Job*>(p);
                // A refused post, as happens when the queue is full, is tried again with the same
                // number. Nothing is skipped, so each thread's sequence stays complete and in
                // order.
                for (int i = 0; i < kEach; ++i)
                    while (!PostMessage(j->target, WM_RECORD, static_cast<WPARAM>(j->index), i)) {
                    }
                return 0;
            },
            &job, 0, 0, CREATE_SUSPENDED);
        // Set while the thread is still suspended. Otherwise it could finish and free its own
        // object before Join and delete below use it.
        thread->m_bAutoDelete = FALSE;
        thread->ResumeThread();
        threads.push_back(thread);
    }
    // The loop has to run before the joins: it empties the queue, and a thread facing a full queue
    // would retry for as long as nobody did.
    EXPECT_EQ(IDOK, w.RunModalLoop());
    for (CWinThread* t : threads) {
        t->Join();
        delete t;
    }
    ASSERT_EQ(static_cast<size_t>(kThreads * kEach), w.records.size());
    std::vector<int> next(kThreads, 0);
    // Threads may interleave freely; only the order within one thread is checked. next[thread]
    // holds the number expected from it, starting at 0 and rising by one per record.
    for (auto [thread, seq] : w.records)
        EXPECT_EQ(next[thread]++, seq);
}

// A headless display that counts how often the queue looks for its events.
class CCountingDisplay : public display::CHeadlessDisplay {
public:
    std::atomic<int> polls{0};
    bool PollEvent(display::Event* event) override
    {
        ++polls;
        return CHeadlessDisplay::PollEvent(event);
    }
};

// A message for another window stays queued while a dialog's limited loop runs: the loop sleeps
// until something it takes arrives instead of looking at the queue again and again.
TEST_F(LoopTest, ALimitedModalLoopWaitsWhileOnlyOtherWindowsHaveMessages)
{
    // Replaces the fixture's display for this test. The inner block makes both windows go before
    // the fixture's display is put back, which in turn has to happen before this local one dies.
    CCountingDisplay counting;
    AfxSetDisplay(&counting);
    {
        CProbeWnd frame;
        ASSERT_TRUE(frame.CreateTop("Frame"));
        CProbeWnd dialog;
        ASSERT_TRUE(dialog.CreateEx(0, nullptr, "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(400, 400, 600, 500), &frame, 0));
        // Handles what creating the windows queued, so that it does not add to the polls counted
        // later.
        AfxPumpPending();
        PostMessage(frame.m_hWnd, WM_RECORD, 1, 0);
        dialog.endAfter = 1;
        counting.polls = 0;
        // The delay leaves the loop about 200 ms in which the queue holds nothing but the frame's
        // message.
        std::thread poster([&dialog] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            PostMessage(dialog.m_hWnd, WM_RECORD, 2, 0);
        });
        EXPECT_EQ(IDOK, dialog.RunModalLoop(CWnd::MLF_LIMITED));
        poster.join();
        // A loop that looked just once per millisecond would reach about 200 in that time, so 50
        // separates sleeping from spinning while allowing some wakeups.
        EXPECT_LT(counting.polls.load(), 50);
        EXPECT_TRUE(frame.records.empty());
        AfxPumpPending();
        // The frame's message was held back, not lost: the ordinary pump delivers it.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}}), frame.records);
    }
    AfxPumpPending();
    AfxSetDisplay(&display);
}

TEST_F(LoopTest, WorkerSendGetsTheHandlersAnswerAndRunOnWindowThreadWaits)
{
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    // Both threads touch these fields while the worker runs, hence the atomics.
    struct Shared {
        HWND target;
        std::atomic<LRESULT> answer{0};
        std::atomic<bool> ran{false};
        std::atomic<bool> done{false};
    } shared;
    shared.target = w.m_hWnd;
    CWinThread* thread = AfxBeginThread(
        [](LPVOID p) -> UINT {
            auto* s = static_cast<Shared*>(p);
            // Blocks the worker until the window's thread has run the handler, which answers 20 *
            // 2 + 1 = 41.
            s->answer = SendMessage(s->target, WM_ANSWER, 20, 0);
            bool ok = AfxRunOnWindowThread(s->target, [s] { s->ran = true; });
            // Written last, because the main thread stops pumping once it sees it and the two
            // calls above need that pump.
            s->done = ok;
            return 0;
        },
        &shared, 0, 0, CREATE_SUSPENDED);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    // The window belongs to this thread, so it must keep pumping here. Joining straight away would
    // leave both threads waiting for each other.
    while (!shared.done)
        AfxPumpPending();
    thread->Join();
    delete thread;
    EXPECT_EQ(41, shared.answer.load());
    EXPECT_TRUE(shared.ran.load());
}

TEST_F(LoopTest, PostsAndTimersForADeadWindowAreDropped)
{
    auto* w = new CProbeWnd;
    bool deleted = false;
    w->deleted = &deleted;
    ASSERT_TRUE(w->CreateTop());
    HWND h = w->m_hWnd;
    // Accepted while the window lives, but not dispatched before it is destroyed. The same goes
    // for the timer, so the final pump meets both with their target gone.
    ASSERT_TRUE(PostMessage(h, WM_RECORD, 1, 1));
    w->SetTimer(5, 10, nullptr);
    clock.Advance(100);  // the timer is due
    w->DestroyWindow();
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(PostMessage(h, WM_RECORD, 1, 2));
    // A live probe would answer 1 * 2 + 1 = 3, so 0 means that no handler ran.
    EXPECT_EQ(0, SendMessage(h, WM_ANSWER, 1, 0));
    AfxPumpPending();  // nothing reaches the deleted object (ASan would tell)
}

TEST_F(LoopTest, HandlerThatDestroysItsOwnWindowReturnsSafely)
{
    auto* w = new CProbeWnd;
    bool deleted = false;
    w->deleted = &deleted;
    ASSERT_TRUE(w->CreateTop());
    HWND h = w->m_hWnd;
    // The 7 has to come back through the dispatch code although the handler has freed the window
    // object on the way.
    EXPECT_EQ(7, SendMessage(h, WM_SUICIDE, 0, 0));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(h));

    auto* posted = new CProbeWnd;
    bool deleted2 = false;
    posted->deleted = &deleted2;
    ASSERT_TRUE(posted->CreateTop());
    PostMessage(posted->m_hWnd, WM_SUICIDE, 0, 0);
    // Queued behind the message that destroys the window, so its target is gone when its turn
    // comes within the same pump.
    PostMessage(posted->m_hWnd, WM_RECORD, 0, 0);
    AfxPumpPending();
    EXPECT_TRUE(deleted2);
}

TEST_F(LoopTest, PostedQueueIsBounded)
{
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    size_t accepted = 0;
    // Tries five posts more than the limit; the equality below demands that exactly those are
    // refused.
    for (size_t i = 0; i < kPostedMessageLimit + 5; ++i)
        accepted += PostMessage(w.m_hWnd, WM_RECORD, 0, static_cast<LPARAM>(i)) ? 1 : 0;
    EXPECT_EQ(kPostedMessageLimit, accepted);
    AfxPumpPending();
    EXPECT_EQ(kPostedMessageLimit, w.records.size());
    // Pumping makes room again, so a full queue is a passing state.
    EXPECT_TRUE(PostMessage(w.m_hWnd, WM_RECORD, 0, 0));
}

TEST_F(LoopTest, ExceptionInAHandlerIsReportedAndTheLoopGoesOn)
{
    // Handler errors are collected by the application object, so one has to exist before the pump
    // runs.
    CWinApp app("test");
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    PostMessage(w.m_hWnd, WM_THROW, 0, 0);
    PostMessage(w.m_hWnd, WM_RECORD, 3, 4);
    AfxPumpPending();
    ASSERT_EQ(1u, app.GetHandlerErrors().size());
    EXPECT_EQ("handler failed", app.GetHandlerErrors()[0]);
    // The record was queued behind the throwing message; its arrival shows that the pump went on.
    ASSERT_EQ(1u, w.records.size());
}

// A timer of 50 units is driven in steps of step until total is reached. 10 up to 1000 fires 1000
// / 50 = 20 times. One step of 1000 fires once, although 20 periods went by. 70 up to 700 is 10
// steps, each longer than the period, so 10 times.
struct TimerCase {
    const char* name;
    uint64_t step;
    uint64_t total;
    size_t fires;
};

class TimerTest : public LoopTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerTest, FiresOncePerDueStepNeverPilesUp)
{
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    AfxPumpPending();
    w.SetTimer(1, 50, nullptr);
    for (uint64_t t = 0; t < GetParam().total; t += GetParam().step) {
        // Pumping after each step delivers a due timer before the clock moves on.
        clock.Advance(GetParam().step);
        AfxPumpPending();
    }
    EXPECT_EQ(GetParam().fires, w.timers.size());
    w.KillTimer(1);
    // Twenty more periods pass after KillTimer, and the count has to stay put.
    clock.Advance(1000);
    AfxPumpPending();
    EXPECT_EQ(GetParam().fires, w.timers.size());
}

// GoogleTest allows only ASCII letters, digits and underscores in these names, which is why the
// cases are named without spaces.
INSTANTIATE_TEST_SUITE_P(VirtualClock, TimerTest,
                         ::testing::Values(TimerCase{"TenMsSteps", 10, 1000, 20}, TimerCase{"OneSecondStep", 1000, 1000, 1},
                                           TimerCase{"SeventyMsSteps", 70, 700, 10}),
                         [](const auto& p) { return std::string(p.param.name); });

class CIdleApp : public CWinApp {
public:
    std::vector<LONG> counts;
    // Length of one idle round: with 3, OnIdle asks for more after counts 0 and 1 and stops after
    // 2.
    int maxIdle = 3;
    size_t quitAt = 6;
    // When set, WM_RECORD is the message that no longer counts as ending the idle state.
    bool timerIsNotIdle = false;
    HWND target = nullptr;
    BOOL OnIdle(LONG lCount) override
    {
        counts.push_back(lCount);
        // Tests the total number of calls, which only grows, so the post happens once.
        if (counts.size() == 3 && target) {
            // A posted message restarts the count; a timer (with the override) does not.
            PostMessage(target, WM_RECORD, 0, 0);
        }
        if (counts.size() == quitAt)
            PostQuitMessage(0);
        return lCount + 1 < maxIdle;
    }
    BOOL IsIdleMessage(MSG* pMsg) override
    {
        if (timerIsNotIdle && pMsg->message == WM_RECORD)
            return FALSE;
        return CWinApp::IsIdleMessage(pMsg);
    }
};

TEST_F(LoopTest, OnIdleCountsUpWhileItAsksForMoreAndRestartsOnIdleMessages)
{
    CIdleApp app;
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    app.m_pMainWnd = &w;
    app.target = w.m_hWnd;
    // Clears the messages from creating the window, which could otherwise restart the count in the
    // middle of Run.
    AfxPumpPending();
    // 0,1,2 then a posted message restarts: 0,1,2; the sixth call quits.
    app.Run();
    EXPECT_EQ((std::vector<LONG>{0, 1, 2, 0, 1, 2}), app.counts);
}

TEST_F(LoopTest, NonIdleMessageDoesNotRestartIdle)
{
    CIdleApp app;
    app.timerIsNotIdle = true;
    // Large enough that OnIdle keeps asking for more until the quit. The post is made in the call
    // with count 2, and since it is not an idle message the next count is 3 rather than 0.
    app.maxIdle = 100;
    app.quitAt = 7;
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    app.m_pMainWnd = &w;
    app.target = w.m_hWnd;
    AfxPumpPending();
    app.Run();
    EXPECT_EQ((std::vector<LONG>{0, 1, 2, 3, 4, 5, 6}), app.counts);
}

TEST_F(LoopTest, DisabledCommandDoesNothingAndUnhandledIsDisabled)
{
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    w.SendMessage(WM_COMMAND, ID_CMD_ON, 0);
    // The update handler disables this command, so OnOff must not run even though the message is
    // sent directly.
    w.SendMessage(WM_COMMAND, ID_CMD_OFF, 0);
    EXPECT_EQ((std::vector<UINT>{ID_CMD_ON}), w.commands);
    CCmdUI nobody;
    nobody.m_nID = ID_CMD_NOBODY;
    // TRUE asks for the item to be disabled when no command handler is found. ID_CMD_ON below has
    // one, and stays enabled without an update handler.
    nobody.DoUpdate(&w, TRUE);
    EXPECT_FALSE(nobody.m_bEnabled);
    CCmdUI on;
    on.m_nID = ID_CMD_ON;
    on.DoUpdate(&w, TRUE);
    EXPECT_TRUE(on.m_bEnabled);
}

// Both clicks wait on the display when the loop reads them: the first one's handler disables the
// window, and the second one, already a message then, no longer reaches it.
TEST_F(LoopTest, APressQueuedBeforeItsWindowWasDisabledIsDropped)
{
    struct Case {
        bool disable;
        int clicks;
        size_t beeps;
    };
    // Without disabling, both clicks arrive and nothing beeps. With it the first click counts and
    // the second gives one beep instead.
    for (const Case& c : {Case{false, 2, 0}, Case{true, 1, 1}}) {
        AfxClearBeeps();
        CProbeWnd frame;
        ASSERT_TRUE(frame.CreateTop("Frame"));
        AfxPumpPending();
        frame.disableOnClick = c.disable;
        CRect fr;
        frame.GetWindowRect(&fr);
        // The window starts at (10, 10), so this is (60, 70) on the screen, far enough down to be
        // past the caption and in the client area.
        display.InjectClick(CPoint(fr.left + 50, fr.top + 60));
        display.AdvanceEventTime(std::chrono::seconds(1));  // two clicks, not a double click
        display.InjectClick(CPoint(fr.left + 50, fr.top + 60));
        AfxPumpPending();
        EXPECT_EQ(c.clicks, frame.clicks) << c.disable;
        EXPECT_EQ(c.beeps, AfxGetBeeps().size()) << c.disable;
        frame.EnableWindow(TRUE);
    }
}

TEST_F(LoopTest, ModalLoopOwnerDisabledClickBeepsTimerAndPaintStillRun)
{
    AfxClearBeeps();
    CProbeWnd frame;
    ASSERT_TRUE(frame.CreateTop("Frame"));
    AfxPumpPending();
    frame.SetTimer(9, 50, nullptr);
    CProbeWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, nullptr, "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(400, 400, 600, 500), &frame, 0));
    // Done by hand here, as the test runs the modal loop directly on a plain window.
    frame.EnableWindow(FALSE);
    // Taken after the pump, so the first paint is already included and only the Invalidate below
    // can raise it.
    int framePaints = frame.paints;
    frame.Invalidate();
    CRect fr;
    frame.GetWindowRect(&fr);
    display.InjectClick(CPoint(fr.left + 50, fr.top + 60));
    // 60 is past the timer's period of 50 but short of two, hence one tick.
    clock.Advance(60);
    dialog.endAfter = 1;
    PostMessage(dialog.m_hWnd, WM_RECORD, 0, 0);
    // The loop runs until the posted message ends it; the frame's timer, paint and click happen first.
    PostMessage(frame.m_hWnd, WM_NULL, 0, 0);
    EXPECT_EQ(IDOK, dialog.RunModalLoop());
    AfxPumpPending();
    frame.EnableWindow(TRUE);
    EXPECT_EQ(0, frame.clicks);
    EXPECT_EQ(1u, AfxGetBeeps().size());
    EXPECT_EQ(1u, frame.timers.size());
    EXPECT_GT(frame.paints, framePaints);
}

TEST_F(LoopTest, ClickReachesTheWindowUnderTheMouseAndPaintDrawsOnTheBackBuffer)
{
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    AfxPumpPending();
    CRect client;
    w.GetClientRect(&client);
    CPoint p(20, 30);
    // Injected clicks are in screen coordinates, as the mouse would give them.
    w.ClientToScreen(&p);
    display.InjectClick(p);
    AfxPumpPending();
    EXPECT_EQ(1, w.clicks);
    {
        CClientDC dc(&w);
        dc.FillSolidRect(0, 0, 10, 10, RGB(255, 0, 0));
    }
    CBitmap screen;
    display.ComposeScreen(&screen);
    CPoint origin(0, 0);
    w.ClientToScreen(&origin);
    // (5, 5) lies inside the 10 by 10 square, so the drawing has to land at the window's client
    // origin on the composed screen.
    EXPECT_EQ(RGB(255, 0, 0), screen.GetPixel(origin.x + 5, origin.y + 5));
}

// The pump of inline progress work: painting and timers run; a click and a posted command wait
// for the ordinary loop, in their order.
TEST_F(LoopTest, ProgressPumpRunsPaintAndTimersWhileInputAndCommandsWait)
{
    CProbeWnd w;
    ASSERT_TRUE(w.CreateTop());
    AfxPumpPending();
    w.SetTimer(7, 50);
    CPoint p(20, 30);
    w.ClientToScreen(&p);
    display.InjectClick(p);
    w.PostMessage(WM_COMMAND, ID_CMD_ON);
    w.Invalidate();
    int paintsBefore = w.paints;
    clock.Advance(60);
    AfxPumpPaintAndTimers();
    // Exactly one more paint: the single Invalidate is served once. The click and the command were
    // queued before this pump, yet show up only after the ordinary one below.
    EXPECT_EQ(paintsBefore + 1, w.paints);
    EXPECT_EQ(std::vector<UINT_PTR>{7}, w.timers);
    EXPECT_EQ(0, w.clicks);
    EXPECT_TRUE(w.commands.empty());
    AfxPumpPending();
    EXPECT_EQ(1, w.clicks);
    EXPECT_EQ(std::vector<UINT>{ID_CMD_ON}, w.commands);
    w.KillTimer(7);
}

}  // namespace
