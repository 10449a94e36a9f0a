// The Go To dialog (template 158): moves the editing cursor to a part, a page or a bar. For each of
// the three kinds the opener gives a minimum, a maximum and the current number; the dialog answers
// the kind chosen and the number of that kind, kept within its range.
//
// The kind is remembered for the life of the process (it starts at page). The status bar's go-to
// panes leave a request in bits 8 and 9 of the application flags (1 part, 2 page, 3 bar); the
// constructor takes it and clears the bits.
#pragma once

#include "platform/ui/Dialog.h"

class CGotoDlg : public CDialog {
    DECLARE_DYNAMIC(CGotoDlg)
public:
    static constexpr UINT IDD = 158;
    enum Kind { kPart = 0, kPage = 1, kBar = 2, kKinds = 3 };
    static constexpr int kPartRadio = 1056;
    static constexpr int kPageRadio = 1057;
    static constexpr int kBarRadio = 1058;
    static constexpr int kNumberLabel = 1088;
    static constexpr int kNumber = 1152;
    static constexpr int kNumberSpin = 1168;
    static constexpr int kRange = 1089;
    static constexpr int kNewView = 1040;
    static constexpr DWORD kFlagsField = 0x300;

    // pAppFlags: the application flags word, or none.
    explicit CGotoDlg(CWnd* pParentWnd = nullptr, DWORD* pAppFlags = nullptr);

    // The application's flags word, where the status bar leaves its request; the program hands it
    // over while it runs (none: no request is read).
    static void SetApplicationFlags(DWORD* flags) { s_appFlags = flags; }
    static DWORD* GetApplicationFlags() { return s_appFlags; }

    // The remembered kind (0 part, 1 page, 2 bar).
    static int GetKind() { return s_kind; }
    static void SetKind(int kind);
    // The number of the chosen kind.
    int GetTarget() const { return m_current[s_kind]; }

    int m_max[kKinds] = {1, 1, 1};
    int m_min[kKinds] = {1, 1, 1};
    int m_current[kKinds] = {1, 1, 1};
    BOOL m_newView = FALSE;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnKindClicked();
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void ShowRange();
    void ShowCurrent();
    void ReadCurrent();
    int CheckedKind();

    static int s_kind;
    static inline DWORD* s_appFlags = nullptr;
};
