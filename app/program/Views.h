// The views the templates make: the score view (view/ScoreView.h) and the MIDI views, which are
// blank clients for now.
#pragma once

#include "platform/ui/DocView.h"
#include "view/ScoreView.h"

class CMidiPart;
class CMidiTrack;

// The base of every MIDI view.
class CMidiView : public CView {
    DECLARE_DYNCREATE(CMidiView)
public:
    void OnDraw(CDC* pDC) override;
    // The main frame arranges its bars for a MIDI view (kind 30) while one is active.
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
