// The main window: an MDI frame kept inside the desktop work area beside the palettes' strip, with
// its rectangle stored when it closes and restored when it opens, and the receiving end of the
// single-instance hand-over (message 0x801).
#pragma once

#include "platform/ui/Frame.h"

class CKantorel4View;

constexpr UINT WM_OPEN_HANDED_OVER = 0x801;
// Width of the strip left free for the palettes on the left of the work area.
constexpr int kPaletteStripWidth = 54;

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame() = default;
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // "Kantorel Player - <document>" while a document window is active.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // The score view that is current (set by the document's opening and by score views).
    CKantorel4View* m_pCurrentView = nullptr;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnClose();
    // Opens the files handed over by later starts, after raising the window.
    LRESULT OnOpenHandedOver(WPARAM wParam, LPARAM lParam);
    void OnUpdateAbsent(CCmdUI* pCmdUI);
    void OnTaskWindow();
    LRESULT OnRecoveryOffer(WPARAM wParam, LPARAM lParam);
    // The score structure command: runs while its tools are registered, else disabled.
    void OnScoreStructure();
    void OnUpdateScoreStructure(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};
