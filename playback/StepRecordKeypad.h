// The step-time recording keyboard: a small modeless window showing the numeric keypad. Clicking a
// key of the picture, or pressing the real key while the window has the focus, sends a step
// command (310-327) to the recorder whose keypad window it is: 310-322 choose the note value of
// the next step, 323 takes the last step back, 324-327 move by beat or bar.
//   CBtnBmpStatic  a static control that makes rectangles of its bitmap into buttons (raised when
//                  hovered, sunken when pressed or selected)
//   CCheckedWindow a modeless dialog with a title, the picture, a check box and Close
//   CStepRecWnd    the keypad window itself
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "res/strings/StringIds.h"

#include <vector>


// The step commands.
constexpr int STEP_CMD_FIRST = 310;
constexpr int STEP_CMD_TAKE_BACK = 323;
constexpr int STEP_CMD_PREVIOUS_BEAT = 324;
constexpr int STEP_CMD_NEXT_BEAT = 325;
constexpr int STEP_CMD_PREVIOUS_BAR = 326;
constexpr int STEP_CMD_NEXT_BAR = 327;
constexpr int STEP_CMD_LAST = 327;

// The command of a key (the wParam of a key or character message), Left and Right giving their
// bar moves with Ctrl; 0 for a key without one.
int GetStepCommandForKey(UINT key, bool ctrl);

struct CBtnData {
    CRect rect;  // in pixels of the image
    int command = 0;
    UINT key = 0;
    int ctrl = 0;  // 1: the key with Ctrl
};

class CBtnBmpStatic : public CStatic {
public:
    static constexpr int kSelectable = 13;  // buttons 0-12 can become the selected one

    BOOL LoadBitmap(UINT id);
    void AddButton(int left, int top, int right, int bottom, int command, UINT key, int ctrl);
    // The first button holding the point (image pixels), -1 for none.
    int HitTest(int x, int y) const;
    int FindButtonByKey(UINT key, int ctrl) const;
    void PressKey(UINT key, int ctrl, bool down);

    const std::vector<CBtnData>& GetButtons() const { return m_buttons; }
    CSize GetImageSize() const { return m_size; }
    int GetMousePressed() const { return m_mousePressed; }
    int GetHover() const { return m_hover; }
    int GetKeyPressed() const { return m_keyPressed; }
    int GetSelected() const { return m_selected; }
    bool IsPressedShown() const { return m_pressedShown; }

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Press(CPoint point);
    void Draw(CDC& dc);
    void DrawFrame(CDC& dc, CDC& image, int index, bool sunken);
    void Repaint() { Invalidate(FALSE); }

    std::vector<CBtnData> m_buttons;
    CBitmap m_image;
    CSize m_size {0, 0};
    bool m_pressedShown = false;
    int m_mousePressed = -1;
    int m_hover = -1;
    int m_keyPressed = -1;
    int m_selected = 10;
    bool m_offscreenReady = false;
    CDC m_offscreenDC;
    CBitmap m_offscreen;
    CBitmap* m_offscreenOld = nullptr;
    bool m_captured = false;
};

class CCheckedWindow : public CDialog {
public:
    explicit CCheckedWindow(CWnd* parent = nullptr);

    // Loads both strings and the bitmap (false, and nothing made, when one is missing), creates the
    // window over the main window, sets the title and the check box text, fits the picture to the
    // bitmap and moves and grows the rest with it; shows the window when show is set.
    bool Setup(UINT titleId, UINT checkTextId, UINT bitmapId, bool show);

    CBtnBmpStatic& GetPicture() { return m_picture; }
    int GetCheck() const { return m_check; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Close and Escape hide the window; it is not destroyed.
    void OnCancel() override;

    CButton m_checkBox;
    CBtnBmpStatic m_picture;
    CButton m_close;
    int m_check = 0;
};

class CStepRecWnd : public CCheckedWindow {
public:
    explicit CStepRecWnd(CWnd* parent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The picture shows the key; a key going down sends its command.
    void OnStepKey(UINT key, bool ctrl, bool down);

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// What the keypad asks of the recorder: whose keypad window is shown, and its step commands.
class IStepRecordTarget {
public:
    virtual ~IStepRecordTarget() = default;
    virtual CStepRecWnd* GetStepKeypad() const = 0;
    virtual void OnStepCommand(int command) = 0;
};
// The recorder of the playback window's current player (null when there is none); the recorder
// installs the finder.
using StepRecordTargetFinder = IStepRecordTarget* (*)();
void SetStepRecordTargetFinder(StepRecordTargetFinder finder);
IStepRecordTarget* FindStepRecordTarget();

// The recorder's step command, only when the window is that recorder's keypad window.
void SendStepCommand(CStepRecWnd* window, int command);
// Key and character messages with a command, and WM_COMMAND 310-327, go to the recorder's keypad
// window (true: taken); anything else, or no recorder with a keypad window, false.
bool HandleStepKeypadMessage(const MSG* msg);
