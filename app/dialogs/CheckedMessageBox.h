// A message box of the program's own making (template 180): an icon, a text of several lines, an
// optional check box and one to three buttons. It takes the button sets and icons of the standard
// message box and answers their codes, hands the check box's state back, can show its own button
// captions (the button set then follows from how many are given), disable buttons and choose the
// default button, and lays itself out from the sizes of its texts.
//
// Without a display that shows boxes (no message-box presenter) the box is answered by the
// message-box service like any other box: recorded, answered from its queue or by the default
// button, the check state unchanged.
#pragma once

#include "platform/ui/Dialog.h"

class CCheckedMessageBox : public CDialog {
    DECLARE_DYNAMIC(CCheckedMessageBox)
public:
    // Controls of template 180 (IDOK, IDCANCEL and the third button are its buttons).
    static constexpr int kThirdButton = 1024;
    static constexpr int kIcon = 1088;
    static constexpr int kText = 1089;
    static constexpr int kCheck = 1040;

    explicit CCheckedMessageBox(CWnd* pParentWnd = nullptr);

    // Standard captions; runs the box.
    int Show(const CString& caption, const CString& text, const CString& checkText, UINT style, int checkState);
    int ShowIds(UINT captionId, UINT textId, UINT checkTextId, UINT style, int checkState);
    // Own captions: all three give Yes No Cancel answers, no third Yes No, no second one button.
    int ShowCustom(UINT captionId, UINT textId, UINT checkTextId, LPCSTR caption1, LPCSTR caption2,
                   LPCSTR caption3, int checkState);
    // ShowCustom with the captions from the string table (0: none), icon bits added to the style and
    // the default button set.
    int ShowCustomIds(UINT captionId, UINT textId, UINT checkTextId, UINT caption1Id, UINT caption2Id,
                      UINT caption3Id, UINT iconBits, int checkState, int defaultButton);

    // -1 without a window when no show operation prepared the box.
    INT_PTR DoModal() override;

    // The answers of the three buttons and of Esc (0: Esc does nothing) for a button set.
    struct Answers {
        int ok, cancel, third, escape;
    };
    static Answers AnswersOf(UINT buttonSet);

    int m_nCheck = 0;                // state of the check box, in and out
    int m_nDefaultButton = -1;       // 2: IDCANCEL, 3: the third button; else IDOK
    BYTE m_enabledButtons = 7;       // bit 2 IDOK, bit 1 IDCANCEL, bit 0 the third button
    bool m_bReady = false;           // set by the show operations
    bool m_bShowCheckBox = true;
    CString m_strCaption;
    CString m_strText;               // '\n' and '\r' each start a line
    CString m_strCheckText;
    UINT m_nStyle = 0;               // low 4 bits: button set; bits 4-7: icon
    bool m_bCustomCaptions = false;
    CString m_strCaption1, m_strCaption2, m_strCaption3;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnShowWindow(BOOL bShow, UINT nStatus);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int Run();
    void Finish(int answer);
    void Reset();
    UINT ButtonSet() const { return m_nStyle & 0x0F; }
};

// A box owned by the main window; a null check state runs it ticked and reports nothing, else the
// final state is written back.
int ShowCheckedMessageBox(UINT captionId, UINT textId, UINT checkTextId, UINT style, int* checkState);
int ShowCheckedMessageBoxCustom(UINT captionId, UINT textId, UINT checkTextId, LPCSTR caption1, LPCSTR caption2,
                                LPCSTR caption3, int* checkState);
