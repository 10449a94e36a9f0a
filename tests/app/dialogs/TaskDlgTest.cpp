/*
 * Opens the task window modally and checks which buttons it shows, what hovering writes, which
 * command a press sends and how the ways of closing end DoModal. CTaskDlg::Current is the state
 * shared with the rest of the program: it gives the dialog while it is up and null before and
 * after. The fixture puts a command log in the place of the main window, so the tests can read
 * what the dialog sent there.
 */
#include "DialogsFixture.h"

#include "app/dialogs/TaskDlg.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using shelltest::DialogsTest;

// The main window, keeping the commands it is sent.
class CTaskCommandLog : public CWnd {
public:
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The low word of wParam is the command id; the high word carries a notification code and
        // is left out of the log.
        commands.push_back(LOWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
};

class TaskDlgTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        ASSERT_TRUE(log.CreateEx(0, nullptr, "Main", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
        app.m_pMainWnd = &log;
    }
    void TearDown() override
    {
        // The main window pointer goes back to the frame before the log is destroyed, so it never
        // points at a dead window.
        app.m_pMainWnd = &frame;
        log.DestroyWindow();
        DialogsTest::TearDown();
    }
    // Screen coordinates, as GetWindowRect gives them and the injected mouse events use them.
    static CPoint CentreOf(CWnd* w)
    {
        CRect r;
        w->GetWindowRect(&r);
        return r.CenterPoint();
    }
    static CString Description(CTaskDlg& dlg)
    {
        CString text;
        dlg.GetDlgItemText(kTaskDescription, text);
        return text;
    }

    CTaskCommandLog log;
};

TEST_F(TaskDlgTest, ShowsTheRecentFileButtonOnlyWhenARecentFileIsKnown)
{
    struct Case {
        const char* recent;
        std::vector<int> shown;
    };
    // A recent file adds button 100 and changes nothing else: 101 and 105 are shown in both cases.
    const Case cases[] = {{"", {101, 105}}, {"/home/u/a.qsn", {100, 101, 105}}};
    for (const Case& c : cases) {
        CTaskDlg dlg(&frame);
        dlg.m_recentFile = c.recent;
        EXPECT_EQ(nullptr, CTaskDlg::Current());
        WhenUp([&] {
            EXPECT_EQ(&dlg, CTaskDlg::Current());
            for (int i = 0; i < kTaskButtonCount; ++i) {
                // Buttons and labels are paired by the same offset from their first ids, and a
                // pair is shown or hidden together. Hidden ones still exist and keep their place
                // in the layout.
                const int id = kTaskFirstButton + i;
                const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
                CWnd* button = dlg.Button(id);
                CWnd* label = dlg.GetDlgItem(kTaskFirstLabel + i);
                ASSERT_NE(nullptr, button);
                ASSERT_NE(nullptr, label);
                EXPECT_EQ(expected, button->IsWindowVisible() != FALSE) << c.recent << " button " << id;
                EXPECT_EQ(expected, label->IsWindowVisible() != FALSE) << c.recent << " label " << id;
                // Centred above its label, 65 pixels above the label's top.
                const CRect b = ClientRectOf(&dlg, id);
                const CRect l = ClientRectOf(&dlg, kTaskFirstLabel + i);
                EXPECT_EQ(CSize(kTaskButtonSize, kTaskButtonSize), b.Size());
                EXPECT_EQ(l.top - kTaskButtonRise, b.top) << id;
                // Halving an odd width drops half a pixel, so the two centres may differ by one.
                EXPECT_LE(std::abs(b.CenterPoint().x - l.CenterPoint().x), 1) << id;
            }
            if (*c.recent) {
                // When the recent-file button is shown, it has the focus as the window opens.
                EXPECT_EQ(dlg.Button(100)->m_hWnd, ::GetFocus());
            }
            Screenshot(*c.recent ? "task-window-recent" : "task-window");
            Key(VK_ESCAPE);
        });
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        EXPECT_EQ(nullptr, CTaskDlg::Current());
        EXPECT_TRUE(log.commands.empty());
    }
}

TEST_F(TaskDlgTest, HoverDescribesOneButtonAndLeavingClearsOnlyThatOne)
{
    CTaskDlg dlg(&frame);
    dlg.m_recentFile = "/home/u/b.qsn";
    WhenUp([&] {
        display.InjectMouseMove(CentreOf(dlg.Button(101)));
        AfxPumpPending();
        EXPECT_EQ(101, dlg.DescribedButton());
        EXPECT_EQ(CString("Open Kantorel File"), Description(dlg));
        EXPECT_EQ(CTaskButton::Hover, dlg.Button(101)->GetState());
        Screenshot("task-window-hover");

        // Onto the recent-file button: its string followed by the path replaces the text.
        display.InjectMouseMove(CentreOf(dlg.Button(100)));
        AfxPumpPending();
        EXPECT_EQ(CTaskButton::Normal, dlg.Button(101)->GetState());
        EXPECT_EQ(100, dlg.DescribedButton());
        EXPECT_EQ(CString("Open Recent File/home/u/b.qsn"), Description(dlg));

        // A late leave of another button keeps the description.
        dlg.SendMessage(WM_TASK_HOVER, 1, 105);
        EXPECT_EQ(CString("Open Recent File/home/u/b.qsn"), Description(dlg));
        // Entering the described button again changes nothing; an unknown id is ignored.
        dlg.SendMessage(WM_TASK_HOVER, 0, 100);
        dlg.SendMessage(WM_TASK_HOVER, 0, 99);
        EXPECT_EQ(100, dlg.DescribedButton());

        // Off every button: cleared.
        CRect r;
        dlg.GetWindowRect(&r);
        // Three pixels inside the lower left corner: still over the window, but over none of its
        // buttons.
        display.InjectMouseMove(CPoint(r.left + 3, r.bottom - 3));
        AfxPumpPending();
        EXPECT_EQ(0, dlg.DescribedButton());
        EXPECT_EQ(CString(""), Description(dlg));
        EXPECT_EQ(CTaskButton::Normal, dlg.Button(100)->GetState());
        Key(VK_ESCAPE);
    });
    dlg.DoModal();
}

TEST_F(TaskDlgTest, EachShownButtonPostsItsCommandAndEndsWithZero)
{
    // Button ids with the command each one sends to the main window.
    const std::pair<int, UINT> cases[] = {{100, 63529}, {101, 32914}, {105, 63530}};
    for (const auto& [id, command] : cases) {
        log.commands.clear();
        CTaskDlg dlg(&frame);
        dlg.m_recentFile = "/tmp/r.qsn";
        // The id is copied by an explicit capture because C++17 lambdas cannot capture a
        // structured binding by name.
        WhenUp([&, id = id] {
            const CPoint at = CentreOf(dlg.Button(id));
            display.InjectMouseMove(at);
            AfxPumpPending();
            // Press and release are injected apart so that the pressed state can be seen in
            // between. The release is what ends the dialog.
            display.InjectButton(at, display::Button::Left, true);
            AfxPumpPending();
            EXPECT_EQ(CTaskButton::Pressed, dlg.Button(id)->GetState());
            display.InjectButton(at, display::Button::Left, false);
        });
        EXPECT_EQ(0, dlg.DoModal()) << id;
        // The command is posted, not sent, so it may still be in the queue when DoModal returns
        // and needs this pump to reach the log.
        AfxPumpPending();
        EXPECT_EQ(std::vector<UINT>{command}, log.commands) << id;
        EXPECT_EQ(nullptr, CTaskDlg::Current());
    }
}

TEST_F(TaskDlgTest, HiddenButtonsDoNothing)
{
    CTaskDlg dlg(&frame);
    WhenUp([&] {
        // None of these ids is in the shown lists of the first test. Sending their commands
        // directly goes past the hidden controls, and the dialog must neither close nor pass
        // anything on.
        for (int id : {102, 103, 104, 106, 107}) dlg.SendMessage(WM_COMMAND, id);
        AfxPumpPending();
        EXPECT_EQ(&dlg, CTaskDlg::Current());
        dlg.SendMessage(WM_CLOSE);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(log.commands.empty());
    EXPECT_EQ(nullptr, CTaskDlg::Current());
}

TEST_F(TaskDlgTest, CloseCurrentEndsTheOpenWindowWithOk)
{
    CTaskDlg::CloseCurrent();  // none open: nothing happens
    CTaskDlg dlg(&frame);
    // Called while DoModal is running, it ends the dialog with IDOK, whereas Esc, WM_CLOSE and the
    // "X" button give IDCANCEL.
    WhenUp([&] { CTaskDlg::CloseCurrent(); });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(nullptr, CTaskDlg::Current());
    // Current is null again after the dialog ended, so this call has nothing to close.
    CTaskDlg::CloseCurrent();

    // The "X" button cancels.
    CTaskDlg again(&frame);
    WhenUp([&] { Click(again.GetDlgItem(IDCANCEL)); });
    EXPECT_EQ(IDCANCEL, again.DoModal());
    EXPECT_EQ(nullptr, CTaskDlg::Current());
}

}  // namespace
