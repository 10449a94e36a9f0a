// The document frames: CChildFrame, the common base of the MDI children (one title rule: the
// document title, the window number and a title suffix), the score frame CEMFFrame and the MIDI
// frames CMidiBaseFrame and CMidiFrame.
#pragma once

#include "platform/ui/Frame.h"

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

protected:
    DECLARE_MESSAGE_MAP()

private:
    CString m_strTitleSuffix;
};

// The score frame; its splitter and modes come with the score view.
class CEMFFrame : public CChildFrame {
    DECLARE_DYNCREATE(CEMFFrame)
};

class CMidiBaseFrame : public CChildFrame {
    DECLARE_DYNCREATE(CMidiBaseFrame)
};

class CMidiFrame : public CMidiBaseFrame {
    DECLARE_DYNCREATE(CMidiFrame)
};
