// Threads with message loops and the application object.
//
// Each thread has its own message queue. Its loop takes, in this order: messages sent from other
// threads (answered at once), posted messages, input, painting, timers. CWinThread::Run is the
// loop with idle work: when the queue is empty it calls OnIdle(0), OnIdle(1), ... while OnIdle asks
// for more, and a message for which IsIdleMessage answers TRUE starts the count again at 0.
// Every message passes the application's PreTranslateMessage (which walks the window chain)
// before it is dispatched; an exception escaping a handler is caught there and reported through
// ProcessWndProcException, and the loop goes on.
#pragma once

#include "platform/core/GlobalMemory.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Wnd.h"

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CWinThread : public CCmdTarget {
    DECLARE_DYNCREATE(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;
    DWORD m_nThreadID = 0;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL IsIdleMessage(MSG* pMsg);
    // Called with an exception that escaped a message handler; the default records it (see
    // GetHandlerErrors) and reports it on the standard error stream. Answers the message's result.
    virtual LRESULT ProcessWndProcException(std::exception_ptr error, const MSG* pMsg);
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }

    // Waits for the thread to end (a thread created by AfxBeginThread); answers its exit code.
    int Join();
    // Starts a thread made with CREATE_SUSPENDED (after the caller set m_bAutoDelete, say).
    DWORD ResumeThread();

    // Texts of the exceptions caught at dispatch on this thread.
    const std::vector<std::string>& GetHandlerErrors() const { return m_handlerErrors; }

    int m_nExitCode = 0;

    // The layer's: the thread and what it runs.
    std::thread m_thread;
    UINT (*m_pfnThreadProc)(LPVOID) = nullptr;
    LPVOID m_pThreadParams = nullptr;
    std::shared_ptr<std::promise<void>> m_resume;

protected:
    MSG m_msgCur;
    std::vector<std::string> m_handlerErrors;
    std::vector<std::function<void()>> m_atExit;
};

class CPrintDialog;
struct PRINTDLG;
class CCommandLineInfo;

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    CString m_pszAppName;
    int m_nCmdShow = SW_SHOWNORMAL;

    BOOL InitInstance() override { return TRUE; }
    int Run() override;
    BOOL OnIdle(LONG lCount) override;

    // The default printer settings (a DEVMODE: printer, paper, orientation) that the print dialogs
    // start from and the print flow prints with. Made on first use with the default printer, A4,
    // portrait; callers lock it with GlobalLock to read or change it.
    HGLOBAL m_hDevMode = nullptr;
    // Makes the settings when missing and hands them to pPrintDlg->hDevMode; FALSE without a printer.
    BOOL GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg);
    // Runs the print or print setup dialog from the default settings; OK makes its choice the default.
    INT_PTR DoPrintDialog(CPrintDialog* pPD);
    void OnFilePrintSetup();

};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
using AFX_THREADPROC = UINT (*)(LPVOID);
// A worker thread running pfn(param). With m_bAutoDelete (the default) the layer owns the object
// and frees it after the thread ends; otherwise the caller owns it and deleting it waits for the thread.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = 0, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, void* lpSecurityAttrs = nullptr);
// A user-interface thread: an object of the class runs InitInstance, then its message loop.
CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = 0, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, void* lpSecurityAttrs = nullptr);
// Frees the finished threads the layer owns (also done by every AfxBeginThread).
void AfxReapThreads();

// Dispatches what is pending now (sends, posts, input, paint, due timers) without waiting;
// answers the number of messages dispatched. Tests use it to run the loop step by step.
int AfxPumpPending(int limit = 100000);
// The pump of inline progress work: painting and timers only, input and commands stay queued.
void AfxPumpPaintAndTimers();
// Runs fn on the thread that owns hWnd and waits for it (directly when that is this thread).
// False when the window or its thread is gone. An exception of fn reaches the caller.
bool AfxRunOnWindowThread(HWND hWnd, const std::function<void()>& fn);

// The display the windows live on; the layer makes a headless one when none was set.
namespace display {
class IDisplay;
}
void AfxSetDisplay(display::IDisplay* display);
display::IDisplay* AfxGetDisplay();

// The clock of timers (IUiClock, CVirtualClock, SetUiClock) is the process clock of platform/sys.
