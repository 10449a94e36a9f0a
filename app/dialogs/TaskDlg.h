// The task window (template 351): a small modal dialog of picture buttons that starts a session
// with opening the most recent file, a score file or a MIDI file. The button under the mouse is
// described below the buttons; while the window is open, any other way of opening a document
// closes it (CTaskDlg::CloseCurrent).
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <memory>

constexpr UINT IDD_TASK_WINDOW = 351;
// Posted by a button to its dialog: wParam 0 when the mouse enters it, 1 when it leaves; lParam
// the button's id.
constexpr UINT WM_TASK_HOVER = WM_USER + 1;
// The application's commands the buttons start.
constexpr UINT ID_OPEN_RECENT_FILE = 63529;
constexpr UINT ID_OPEN_SCORE_FILE = 32914;
constexpr UINT ID_OPEN_MIDI_FILE = 63530;

constexpr int kTaskTitle = 2118;
constexpr int kTaskDescription = 1191;
constexpr int kTaskFirstLabel = 2110;
constexpr int kTaskFirstButton = 100;
constexpr int kTaskButtonCount = 8;
constexpr int kTaskButtonSize = 60;
// How far a button's top lies above its label's top.
constexpr int kTaskButtonRise = 65;

// A 60 by 60 picture button: normal, pressed and hover pictures, magenta where the dialog shows.
class CTaskButton : public CWnd {
public:
    enum State { Normal = 0, Pressed = 1, Hover = 2 };

    CTaskButton(UINT normal, UINT pressed, UINT hover);
    ~CTaskButton() override;

    BOOL CreateButton(CWnd* parent, const CRect& rect, UINT id);
    int GetState() const { return m_state; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    void SetState(int state);

    std::array<CBitmap, 3> m_pictures;
    int m_state = Normal;
};

class CTaskDlg : public CDialog {
public:
    explicit CTaskDlg(CWnd* pParent = nullptr);
    ~CTaskDlg() override;

    // Who runs the dialog once it is set up: none runs its own modal loop. Test programs install one
    // that answers it by script.
    using Runner = INT_PTR (*)(CTaskDlg& dlg);
    static void SetRunner(Runner runner) { s_runner = runner; }
    INT_PTR DoModal() override { return s_runner ? s_runner(*this) : RunOwnLoop(); }
    // The dialog's own modal loop, whatever runner is installed.
    INT_PTR RunOwnLoop() { return CDialog::DoModal(); }

    // The open task window receives OK and closes; nothing when none is open.
    static void CloseCurrent();
    static CTaskDlg* Current();

    // The most recent file (hidden property 265), read when the dialog is made; empty hides its
    // button.
    CString m_recentFile;

    // The id of the button described (0: none) and the description shown.
    int DescribedButton() const { return m_described; }
    CTaskButton* Button(int id);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnHover(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Forget();

    CFont m_titleFont;
    std::array<std::unique_ptr<CTaskButton>, kTaskButtonCount> m_buttons;
    int m_described = 0;
    static inline Runner s_runner = nullptr;
};
