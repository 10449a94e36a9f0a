// The task window as the program runs it: at start-up, for command 32899, and closed when a
// document opens another way.
#include "AppTestSupport.h"

#include "app/dialogs/TaskDlg.h"
#include "platform/ui/WinThread.h"

#include <functional>

namespace {

using apptest::AppFixture;

constexpr UINT kWatch = WM_USER + 71;

// Runs its script once a task window is open, looking again on each of its posted turns (a few
// at most: the first look is posted just before the window runs).
class CTaskWatcher : public CWnd {
public:
    std::function<void(CTaskDlg&)> script;
    int looks = 0;
    bool seen = false;

    void Arm(std::function<void(CTaskDlg&)> s)
    {
        script = std::move(s);
        looks = 0;
        seen = false;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kWatch)
            return CWnd::WindowProc(message, wParam, lParam);
        if (CTaskDlg* open = CTaskDlg::Current(); open && open->GetSafeHwnd()) {
            seen = true;
            auto s = std::move(script);
            if (s)
                s(*open);
        } else if (++looks < 1000) {
            PostMessage(kWatch);
        }
        return 0;
    }
};

CTaskWatcher* g_watcher = nullptr;

// The task window runs as the program runs it, with the watcher told to look once it is about to.
INT_PTR RunWatched(CTaskDlg& dlg)
{
    if (g_watcher && g_watcher->script)
        g_watcher->PostMessage(kWatch);
    return dlg.RunOwnLoop();
}

class AppTaskWindow : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(watcher.CreateEx(0, nullptr, "Watcher", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
        g_watcher = &watcher;
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        g_watcher = nullptr;
        watcher.DestroyWindow();
    }
    std::unique_ptr<CKantorel4App> WithDialogs()
    {
        apptest::TaskWindowAnswer() = &RunWatched;
        return std::make_unique<CKantorel4App>();
    }
    static void Cancel(CTaskDlg& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL); }

    CTaskWatcher watcher;
};

TEST_F(AppTaskWindow, OfferedAtStartUnlessTheSettingOrTheSwitchSaysNo)
{
    struct Case {
        const char* name;
        std::vector<CString> args;
        bool setting;
        bool offered;
    };
    const Case cases[] = {
        {"offered", {}, true, true},
        {"setting off", {}, false, false},
        {"-r", {"-r"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watcher.Arm(Cancel);
        ASSERT_TRUE(Start(WithDialogs()));
        App().SetBool(kSettingShowTaskWindow, c.setting);
        Finish();
        bool recentShown = true;
        watcher.Arm([&](CTaskDlg& dlg) {
            recentShown = dlg.Button(100)->IsWindowVisible() != FALSE;
            Cancel(dlg);
        });
        ASSERT_TRUE(Start(WithDialogs(), c.args));
        AfxPumpPending();
        EXPECT_EQ(c.offered, watcher.seen);
        if (c.offered) {
            EXPECT_FALSE(recentShown);  // a fresh configuration knows no recent file
        }
        EXPECT_EQ(nullptr, CTaskDlg::Current());
    }
}

TEST_F(AppTaskWindow, CommandRunsItAndOpeningADocumentClosesIt)
{
    watcher.Arm(Cancel);
    ASSERT_TRUE(Start(WithDialogs()));
    EXPECT_EQ(0, App().CountDocuments(0x1F));

    watcher.Arm([&](CTaskDlg&) { App().OpenDocumentFile(m_score.c_str()); });
    AfxGetMainWnd()->SendMessage(WM_COMMAND, ID_TASK_WINDOW);
    EXPECT_TRUE(watcher.seen);
    EXPECT_EQ(nullptr, CTaskDlg::Current());
    EXPECT_EQ(1, App().CountDocuments(0x1F));

    // Opened again, the last file is now known and offered.
    bool recentShown = false;
    CString description;
    watcher.Arm([&](CTaskDlg& dlg) {
        recentShown = dlg.Button(100)->IsWindowVisible() != FALSE;
        dlg.SendMessage(WM_TASK_HOVER, 0, 100);
        dlg.GetDlgItemText(kTaskDescription, description);
        Cancel(dlg);
    });
    AfxGetMainWnd()->SendMessage(WM_COMMAND, ID_TASK_WINDOW);
    EXPECT_TRUE(recentShown);
    EXPECT_EQ(CString("Open Recent File") + m_score.c_str(), description);

    // The main menu's recent-file entry closes it too.
    AfxGetDocManager()->CloseAllDocuments(TRUE);
    AfxPumpPending();
    ASSERT_EQ(0, App().CountDocuments(0x1F));
    watcher.Arm([&](CTaskDlg&) { AfxGetMainWnd()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1); });
    AfxGetMainWnd()->SendMessage(WM_COMMAND, ID_TASK_WINDOW);
    EXPECT_TRUE(watcher.seen);
    EXPECT_EQ(nullptr, CTaskDlg::Current());
    EXPECT_EQ(1, App().CountDocuments(0x1F));
}

}  // namespace
