// The views the templates make. The score view (painting, printing and input come with the score
// view itself) and the MIDI views are blank clients for now.
#pragma once

#include "platform/ui/DocView.h"

class CKantorel4View : public CView {
    DECLARE_DYNCREATE(CKantorel4View)
public:
    void OnDraw(CDC* pDC) override;
    // The main frame arranges its bars for a score view (kind 1) while one is active.
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
};

class CMidiPart;
class CMidiTrack;

// The base of every MIDI view.
class CMidiView : public CView {
    DECLARE_DYNCREATE(CMidiView)
public:
    void OnDraw(CDC* pDC) override;
    // The main frame arranges its bars for a MIDI view (kind 30) when one becomes active.
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    // The part and track the view shows (either may be null).
    void SetPartAndTrack(CMidiPart* part, CMidiTrack* track)
    {
        m_pPart = part;
        m_pTrack = track;
    }
    CMidiPart* GetPart() const { return m_pPart; }
    CMidiTrack* GetTrack() const { return m_pTrack; }

private:
    CMidiPart* m_pPart = nullptr;
    CMidiTrack* m_pTrack = nullptr;
};

class CMidiOverView : public CMidiView {
    DECLARE_DYNCREATE(CMidiOverView)
};

class CMidiPianoRoll : public CMidiView {
    DECLARE_DYNCREATE(CMidiPianoRoll)
};

class CMidiEventList : public CMidiView {
    DECLARE_DYNCREATE(CMidiEventList)
};

class CMidiKaraokeView : public CMidiView {
    DECLARE_DYNCREATE(CMidiKaraokeView)
};
