// The documents, views, frames and application that the frame tests share, and their fixture.
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Profile.h"
#include "platform/ui/Frame.h"
#include "platform/ui/WinThread.h"
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>


namespace {

constexpr UINT IDR_SAMPLE_MENU = 9100;  // res/ui/samples.ui: File menu and accelerators
// Commands handled at different levels of the route.
constexpr UINT ID_AT_VIEW = 33001;
// The IDs rise from the innermost level to the outermost, and each handler's range starts at
// ID_AT_VIEW and ends at its own level's ID. The child frame, for example, takes 33001 to 33003.
// An outer level could thus take an inner level's command too, so the name in the log shows which
// level was asked first.
constexpr UINT ID_AT_DOC = 33002;
constexpr UINT ID_AT_CHILD = 33003;
constexpr UINT ID_AT_MAIN = 33004;
constexpr UINT ID_AT_APP = 33005;
constexpr UINT ID_NOBODY = 33006;
constexpr UINT ID_DOC_OFF = 33007;  // handled by the view, disabled by the document

// Shared by the handlers of all levels, in the order they run. SetUp empties it, and a test that
// checks several steps clears it between them.
std::vector<std::string> g_log;

// An entry is the level and the command ID, so the view's handler for ID_AT_VIEW adds
// "view:33001".
void Log(const char* level, UINT id) { g_log.push_back(std::string(level) + ":" + std::to_string(id)); }

class CTestDoc : public CDocument {
    DECLARE_DYNCREATE(CTestDoc)
public:
    std::vector<CString> saved;
    BOOL OnSaveDocument(LPCSTR path) override
    {
        // Recorded before the base class tries to save, so the path is listed even when the save
        // fails.
        saved.emplace_back(path);
        return CDocument::OnSaveDocument(path);
    }

protected:
    void OnCmd(UINT id) { Log("doc", id); }
    // The document has no command handler for ID_DOC_OFF, just this update handler. The view has
    // the reverse, so the command's state and its action come from different levels.
    void OnUpdateOff(CCmdUI* ui) { ui->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
    ON_COMMAND_RANGE(ID_AT_VIEW, ID_AT_DOC, OnCmd)
    ON_UPDATE_COMMAND_UI(ID_DOC_OFF, OnUpdateOff)
END_MESSAGE_MAP()

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    void OnDraw(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(255, 255, 255));
    }

protected:
    void OnCmd(UINT id) { Log("view", id); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND_RANGE(ID_AT_VIEW, ID_AT_VIEW, OnCmd)
    ON_COMMAND_RANGE(ID_DOC_OFF, ID_DOC_OFF, OnCmd)
END_MESSAGE_MAP()

// Views that fail to be made: one refuses its window before it exists, one in WM_CREATE (its window
// is destroyed and PostNcDestroy deletes the object).
int g_failedViewsDeleted = 0;
class CRefusingView : public CView {
    DECLARE_DYNCREATE(CRefusingView)
public:
    // The count outlives the view, so a test can learn of the deletion without touching the freed
    // object.
    ~CRefusingView() override { ++g_failedViewsDeleted; }
    void OnDraw(CDC*) override {}
    // No window exists at this point, so no window message can bring about the deletion. The
    // object has to go by another path than the one in CFailingCreateView.
    BOOL PreCreateWindow(CREATESTRUCT&) override { return FALSE; }
};
IMPLEMENT_DYNCREATE(CRefusingView, CView)

class CFailingCreateView : public CView {
    DECLARE_DYNCREATE(CFailingCreateView)
public:
    ~CFailingCreateView() override { ++g_failedViewsDeleted; }
    void OnDraw(CDC*) override {}

protected:
    int OnCreate(LPCREATESTRUCT) { return -1; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CFailingCreateView, CView)
BEGIN_MESSAGE_MAP(CFailingCreateView, CView)
    ON_WM_CREATE()
END_MESSAGE_MAP()

class CTestChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(CTestChild)
protected:
    void OnCmd(UINT id) { Log("child", id); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CTestChild, CMDIChildWnd)
    ON_COMMAND_RANGE(ID_AT_VIEW, ID_AT_CHILD, OnCmd)
END_MESSAGE_MAP()

class CTestMain : public CMDIFrameWnd {
public:
    CStatusBar status;
    // SetUp creates just the status bar. A test that needs a tool bar creates its window itself.
    CToolBar tools;
    CToolBar tools2;
    int openCheck = 0;  // the check state the update handler gives File Open

protected:
    void OnCmd(UINT id) { Log("main", id); }
    // Sets the check mark and nothing else. The command itself is handled further out, by the
    // application.
    void OnUpdateOpen(CCmdUI* ui) { ui->SetCheck(openCheck); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestMain, CMDIFrameWnd)
    ON_COMMAND_RANGE(ID_AT_VIEW, ID_AT_MAIN, OnCmd)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, OnUpdateOpen)
END_MESSAGE_MAP()

constexpr UINT WM_TEST_SCRIPT = WM_APP + 7;  // runs the app's script from whatever loop is running

class CTestApp : public CWinApp {
public:
    std::function<void()> script;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Tested before the base class sees the message, so a modal loop that calls this function
        // runs the script as well as the main loop does.
        if (pMsg->message == WM_TEST_SCRIPT && script) {
            // Moved out before it runs, so a loop started by the script cannot run it a second
            // time, and the script may install a successor. The explicit null is needed because a
            // moved-from std::function has an unspecified value.
            auto run = std::move(script);
            script = nullptr;
            run();
            return TRUE;
        }
        return CWinApp::PreTranslateMessage(pMsg);
    }

protected:
    // The map sends ID_FILE_OPEN here too, so choosing that menu item shows up in the log as an
    // "app" entry.
    void OnCmd(UINT id) { Log("app", id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND_RANGE(ID_AT_VIEW, ID_AT_APP, OnCmd)
    ON_COMMAND_RANGE(ID_FILE_OPEN, ID_FILE_OPEN, OnCmd)
END_MESSAGE_MAP()

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recent-file list goes to the profile: keep it in the build tree when run by hand.
        setenv("KANTOREL_CONFIG_DIR", (std::string(KANTOREL_TEST_OUTPUT_DIR) + "/config").c_str(), 0);
        // The display and the clock are in place before the first window is made, and TearDown
        // takes them away after the last one has gone.
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        g_log.clear();
        CMessageBoxService::Instance().ClearAnswers();
        CMessageBoxService::Instance().ClearShown();
        CCommonDialogService::Instance().Clear();
        auto manager = std::make_unique<CDocManager>();
        auto tmpl = std::make_unique<CMultiDocTemplate>(IDR_SAMPLE_MENU, RUNTIME_CLASS(CTestDoc),
                                                        RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CTestView));
        tmpl->SetDocString("\nScore\nScore\nScore Files (*.ksc)\n.ksc\nKantorel.Score\nScore");
        // Taken before the move below. The document manager owns the template, so this pointer is
        // good until that manager is replaced.
        templ = tmpl.get();
        manager->AddDocTemplate(std::move(tmpl));
        AfxSetDocManager(std::move(manager));
        main = new CTestMain;
        ASSERT_TRUE(main->LoadFrame(IDR_SAMPLE_MENU));
        app.m_pMainWnd = main;
        // Kept apart from the pointer because a test may destroy the frame. After that the handle
        // can still be asked about, the object cannot.
        mainHwnd = main->m_hWnd;
        // The separator makes pane 0, where menu prompts and "Ready" appear.
        const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS};
        ASSERT_TRUE(main->status.Create(main));
        main->status.SetIndicators(indicators, 2);
        main->ShowWindow(SW_SHOW);
        main->UpdateWindow();
        AfxPumpPending();
    }
    void TearDown() override
    {
        // The documents go before the frame, and the application forgets its main window before
        // that window is destroyed, so its end posts no quit message.
        AfxSetDocManager(nullptr);
        app.m_pMainWnd = nullptr;
        if (::IsWindow(mainHwnd))
            main->DestroyWindow();
        // Takes what the destruction left in the queue while the display still exists.
        AfxPumpPending();
        CMessageBoxService::Instance().ClearAnswers();
        CCommonDialogService::Instance().Clear();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    CDocument* NewDocument()
    {
        // Comparing counts tells a new document from an older one that is still active when File
        // New is cancelled. In that case the result is null.
        size_t before = AfxGetDocManager()->GetOpenDocumentCount();
        main->SendMessage(WM_COMMAND, ID_FILE_NEW);
        AfxPumpPending();
        return AfxGetDocManager()->GetOpenDocumentCount() > before ? main->GetActiveDocument() : nullptr;
    }
    CString Title(CWnd* w)
    {
        CString t;
        w->GetWindowText(t);
        return t;
    }
    // Each event is taken before the next comes, as from a person typing.
    void Press(UINT vk, bool down)
    {
        display.InjectKey(vk, down);
        AfxPumpPending();
    }
    void Key(UINT vk)
    {
        Press(vk, true);
        Press(vk, false);
    }

    // Declared before the clock and the application, so it is destroyed after them.
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CTestApp app;
    CTestMain* main = nullptr;
    HWND mainHwnd = nullptr;
    CDocTemplate* templ = nullptr;
};

}  // namespace
