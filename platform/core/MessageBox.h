// The message-box service. Every message box of the program goes through it. Without a display it
// answers from a scripted queue (tests push the answers they want) or with the box's default
// button; every box shown is recorded with its text, caption and type so tests can check them.
// A display layer can install a presenter that shows real boxes.
#pragma once

#include "platform/core/CString.h"
#include "res/strings/StringIds.h"  // AFX_IDS_APP_TITLE: the caption of boxes shown without one

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// Buttons
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Answers
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRecord {
    CString text;
    CString caption;
    UINT type = 0;
    int answer = 0;
    UINT icon() const { return type & MB_ICONMASK; }
};

class CMessageBoxService {
public:
    using Presenter = std::function<int(const CString& text, const CString& caption, UINT type)>;

    static CMessageBoxService& Instance();

    // Shows a box and returns the button chosen.
    int Show(const CString& text, const CString& caption, UINT type);

    // Scripted answers, taken first-in first-out; when the queue is empty the default button answers.
    void PushAnswer(int answer);
    void ClearAnswers();

    const std::vector<MessageBoxRecord>& Shown() const { return m_shown; }
    void ClearShown();

    // A presenter shows real boxes (a display layer installs one); null restores the headless mode.
    void SetPresenter(Presenter presenter);
    // Whether boxes are shown (a presenter is installed) rather than answered from the queue.
    bool HasPresenter() const;

    // The button that answers when nobody chooses: the default button of the type's button set.
    static int DefaultAnswer(UINT type);

private:
    mutable std::mutex m_lock;
    std::deque<int> m_answers;
    std::vector<MessageBoxRecord> m_shown;
    Presenter m_presenter;
};

int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
