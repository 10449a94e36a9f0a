// The velocity and duration dialog (template 20613): two percentages, each typed in an edit or
// set with a scroll bar of 0 to 200 that widens to a larger typed value. The MIDI views scale the
// marked notes by them (RunVelocityDurationDialog is their dialog factory).
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidiVelocityDurationDialog : public CDialog {
    DECLARE_DYNAMIC(CMidiVelocityDurationDialog)
public:
    static constexpr UINT IDD = 20613;
    static constexpr int kVelocity = 21017;
    static constexpr int kVelocityBar = 21018;
    static constexpr int kDuration = 20903;
    static constexpr int kDurationBar = 21020;
    static constexpr int kBarMinimum = 0;
    static constexpr int kBarMaximum = 200;

    explicit CMidiVelocityDurationDialog(CWnd* pParentWnd = nullptr);

    UINT m_velocity = 100;
    UINT m_duration = 100;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnVelocityFocus() { SelectAll(m_velocityEdit); }
    void OnDurationFocus() { SelectAll(m_durationEdit); }
    void OnVelocityChange() { CheckText(m_velocityEdit); }
    void OnDurationChange() { CheckText(m_durationEdit); }
    void OnVelocityKillFocus() { TakeText(m_velocityEdit, m_velocityBar, m_velocity); }
    void OnDurationKillFocus() { TakeText(m_durationEdit, m_durationBar, m_duration); }
    DECLARE_MESSAGE_MAP()

private:
    // Shows a percentage on its bar and in its edit (0 shows as 1; a value past the bar's range
    // widens the range).
    void Show(CEdit& edit, CScrollBar& bar, UINT& percent, UINT value);
    static void SelectAll(CEdit& edit) { edit.SetSel(0, -1); }
    // A text with a non-digit or of zeros only is refused: the last change undone when it can be,
    // the error beep, the text selected. Otherwise the undo buffer is emptied (a text is there).
    bool CheckText(CEdit& edit);
    void Refuse(CEdit& edit);
    void TakeText(CEdit& edit, CScrollBar& bar, UINT& percent);

    CEdit m_velocityEdit;
    CEdit m_durationEdit;
    CScrollBar m_velocityBar;
    CScrollBar m_durationBar;
    // The undo of a refused change notifies a change too: that one is not checked again.
    bool m_refusing = false;
};

// The MIDI views' velocity and duration dialog over the owner: the two percentages (in and out);
// true for OK.
bool RunVelocityDurationDialog(int& velocityPercent, int& durationPercent, CWnd* owner);
