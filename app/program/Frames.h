// The document frames: CChildFrame, the common base of the MDI children (one title rule: the
// document title, the window number and a title suffix), the score frame CEMFFrame and the MIDI
// frames CMidiBaseFrame and CMidiFrame.
#pragma once

#include "platform/ui/Frame.h"
#include "midi/views/MidiSplitter.h"
#include "view/EMFSplitter.h"

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    // Longest document title kept in the window title (a 516-character buffer with its terminator).
    static constexpr int kMaxTitle = 515;

    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // Stores the suffix; the caller then has the title updated.
    void SetTitleSuffix(const CString& suffix) { m_strTitleSuffix = suffix; }
    const CString& GetTitleSuffix() const { return m_strTitleSuffix; }
    // The frame's creation, replaceable by derived frames.
    virtual int OnCreate(LPCREATESTRUCT lpcs);
    // Score and MIDI frames alike: an open playback console follows the document that becomes active.
    void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    CString m_strTitleSuffix;
};

// Commands of the score frame: the orientation of its split and which panes show.
constexpr UINT ID_SPLIT_STACKED = 852;
constexpr UINT ID_SPLIT_SIDE_BY_SIDE = 853;
constexpr UINT ID_CLOSE_OVERLAY = 865;
constexpr UINT ID_SHOW_SCORE_AND_SCAN = 33218;
constexpr UINT ID_SHOW_ONLY_SCORE = 33219;
constexpr UINT ID_SHOW_ONLY_SCAN = 33220;

// The score frame: its client is a splitter of one or two score views, a score pane and a scan
// pane, stacked or side by side. Resizing the frame shares it equally between two panes.
class CEMFFrame : public CChildFrame {
    DECLARE_DYNCREATE(CEMFFrame)
public:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    // The first score frame of an MDI client without an active child opens maximised.
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    CEMFSplitter& GetSplitter() { return m_wndSplitter; }

    // How much of the splitter's client area pane (0, 0) covers, in percent (0 without it).
    int FirstPaneCoverage() const;

    void OnStacked();
    void OnSideBySide();
    void OnCloseOverlay();
    void OnShowScoreAndScan();
    void OnShowOnlyScore();
    void OnShowOnlyScan();
    void OnUpdateStacked(CCmdUI* pCmdUI);
    void OnUpdateSideBySide(CCmdUI* pCmdUI);
    void OnUpdateShowScoreAndScan(CCmdUI* pCmdUI);
    void OnUpdateShowOnlyScore(CCmdUI* pCmdUI);
    void OnUpdateShowOnlyScan(CCmdUI* pCmdUI);

protected:
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CEMFSplitter m_wndSplitter;
};

class CMidiBaseFrame : public CChildFrame {
    DECLARE_DYNCREATE(CMidiBaseFrame)
};

class CMidiViewBase;

// The piano-roll frame: a splitter of at most two rows, the frame's view above and the controller
// lanes below, kept in step by the splitter.
class CMidiFrame : public CMidiBaseFrame {
    DECLARE_DYNCREATE(CMidiFrame)
public:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    CMidiSplitter& GetSplitter() { return m_wndSplitter; }
    CMidiViewBase* GetOtherPane(CMidiViewBase* view) const { return m_wndSplitter.GetOtherPane(view); }
    void SyncHorizontal(CMidiViewBase* view) { m_wndSplitter.SyncHorizontal(view); }
    void SyncTimeMode(CMidiViewBase* view) { m_wndSplitter.SyncTimeMode(view); }
    void SyncPane(CMidiViewBase* view) { m_wndSplitter.SyncPane(view); }

private:
    CMidiSplitter m_wndSplitter;
};
