// The sample program's windows: a main MDI frame with its menu bar, a docked tool bar, a status bar
// and two children, and a modeless dialog over them. Each command the frame handles, each wheel
// scroll of a view and each new layout after a size change goes to the log, one line each:
//   command ID_FILE_NEW
//   scroll <document title> <first line shown>
//   layout <client width> <client height> menubar <top> <bottom> status <top> <bottom>
//   dialog IDOK (or IDCANCEL): the modeless dialog was closed with that button
// Included by exactly one source file of each program that uses it (it defines the classes'
// run-time information).
#pragma once

#include "platform/ui/AppMain.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"

#include <algorithm>
#include <functional>
#include <string>

namespace sample {

constexpr UINT IDR_SAMPLE_MENU = 9100;  // res/ui/samples.ui
constexpr UINT IDD_SAMPLE = 9001;
constexpr int kLines = 100;        // lines of text a view shows
constexpr int kLineHeight = 16;
constexpr int kLinesPerNotch = 3;  // one wheel notch scrolls this many lines

// Where log lines go (none by default).
inline std::function<void(const std::string&)>& LogSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

inline void Log(const std::string& line)
{
    if (LogSink())
        LogSink()(line);
}

inline std::string CommandName(UINT id)
{
    struct Named {
        UINT id;
        const char* name;
    };
    static const Named names[] = {{ID_FILE_NEW, "ID_FILE_NEW"},           {ID_FILE_OPEN, "ID_FILE_OPEN"},
                                  {ID_FILE_SAVE, "ID_FILE_SAVE"},         {ID_APP_EXIT, "ID_APP_EXIT"},
                                  {ID_VIEW_STATUS_BAR, "ID_VIEW_STATUS_BAR"}};
    for (const Named& n : names)
        if (n.id == id)
            return n.name;
    return std::to_string(id);
}

class CSampleDoc : public CDocument {
    DECLARE_DYNCREATE(CSampleDoc)
};
IMPLEMENT_DYNCREATE(CSampleDoc, CDocument)

// Numbered lines of text; the wheel scrolls them.
class CSampleView : public CView {
    DECLARE_DYNCREATE(CSampleView)
public:
    int FirstLine() const { return m_first; }

    void OnDraw(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(255, 255, 255));
        dc->TextOut(10, 10, GetDocument() ? GetDocument()->GetTitle() : CString());
        for (int i = m_first, y = 10 + kLineHeight; i < kLines && y < r.bottom; ++i, y += kLineHeight) {
            CString text;
            text.Format("Line %d", i + 1);
            dc->TextOut(10, y, text);
        }
    }

protected:
    BOOL OnMouseWheel(UINT, short zDelta, CPoint)
    {
        int first = std::clamp(m_first - zDelta / 120 * kLinesPerNotch, 0, kLines - 1);
        if (first != m_first) {
            m_first = first;
            Invalidate();
        }
        CString title = GetDocument() ? GetDocument()->GetTitle() : CString();
        Log("scroll " + std::string(title.GetString()) + " " + std::to_string(m_first));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()

private:
    int m_first = 0;
};
IMPLEMENT_DYNCREATE(CSampleView, CView)
BEGIN_MESSAGE_MAP(CSampleView, CView)
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

class CSampleChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(CSampleChild)
};
IMPLEMENT_DYNCREATE(CSampleChild, CMDIChildWnd)

// The modeless dialog: it logs how it was closed.
class CSampleDialog : public CDialog {
protected:
    void OnOK() override
    {
        Log("dialog IDOK");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        Log("dialog IDCANCEL");
        CDialog::OnCancel();
    }
};

class CSampleMain : public CMDIFrameWnd {
public:
    CToolBar tools;
    CStatusBar status;
    CSampleDialog dialog;
    // Runs before the frame closes (the program writes its screenshot there).
    std::function<void()> beforeClose;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override
    {
        // Logged before it runs: a command may close and free the frame.
        if (nCode == CN_COMMAND && !pHandlerInfo) {
            AFX_CMDHANDLERINFO info{};
            if (CMDIFrameWnd::OnCmdMsg(nID, nCode, nullptr, &info))
                Log("command " + CommandName(nID));
        }
        return CMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }

protected:
    void OnSize(UINT nType, int cx, int cy)
    {
        CMDIFrameWnd::OnSize(nType, cx, cy);
        if (!::IsWindow(status.m_hWnd) || !GetMenuBar())
            return;
        CRect bar, st;
        GetMenuBar()->GetWindowRect(&bar);
        ScreenToClient(&bar);
        status.GetWindowRect(&st);
        ScreenToClient(&st);
        Log("layout " + std::to_string(cx) + " " + std::to_string(cy) + " menubar " + std::to_string(bar.top) + " " +
            std::to_string(bar.bottom) + " status " + std::to_string(st.top) + " " + std::to_string(st.bottom));
    }
    void OnClose()
    {
        if (beforeClose)
            beforeClose();
        CMDIFrameWnd::OnClose();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSampleMain, CMDIFrameWnd)
    ON_WM_SIZE()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

// The application: InitInstance builds the frame, its bars, two children side by side and the dialog.
class CSampleApp : public CWinApp {
public:
    CSampleApp() : CWinApp("Sample") {}

    CSampleMain* Main() const { return static_cast<CSampleMain*>(m_pMainWnd); }

    BOOL InitInstance() override
    {
        auto manager = std::make_unique<CDocManager>();
        auto tmpl = std::make_unique<CMultiDocTemplate>(IDR_SAMPLE_MENU, RUNTIME_CLASS(CSampleDoc),
                                                        RUNTIME_CLASS(CSampleChild), RUNTIME_CLASS(CSampleView));
        tmpl->SetDocString("\nScore\nScore\nScore Files (*.ksc)\n.ksc\nKantorel.Score\nScore");
        manager->AddDocTemplate(std::move(tmpl));
        AfxSetDocManager(std::move(manager));

        auto* main = new CSampleMain;
        if (!main->LoadFrame(IDR_SAMPLE_MENU))
            return FALSE;
        m_pMainWnd = main;
        const UINT buttons[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_SEPARATOR, ID_FILE_SAVE};
        const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
        if (!main->tools.Create(main) || !main->status.Create(main))
            return FALSE;
        main->tools.SetButtons(buttons, 4);
        main->tools.EnableDocking(CBRS_ALIGN_ANY);
        main->EnableDocking(CBRS_ALIGN_ANY);
        main->DockControlBar(&main->tools);
        main->status.SetIndicators(indicators, 3);
        main->SetMessageText(AFX_IDS_IDLEMESSAGE);
        main->MoveWindow(40, 40, 900, 640);
        main->ShowWindow(SW_SHOW);
        main->SendMessage(WM_COMMAND, ID_FILE_NEW);
        main->SendMessage(WM_COMMAND, ID_FILE_NEW);
        main->MDITile(MDITILE_VERTICAL);
        if (!main->dialog.Create(IDD_SAMPLE, main))
            return FALSE;
        main->dialog.SetWindowPos(nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        main->dialog.ShowWindow(SW_SHOW);
        return TRUE;
    }

    int ExitInstance() override
    {
        AfxSetDocManager(nullptr);
        return CWinApp::ExitInstance();
    }
};

}  // namespace sample
