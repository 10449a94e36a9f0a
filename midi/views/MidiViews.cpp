#include "midi/views/MidiViews.h"

#include "midi/views/MidiSplitter.h"
#include "midi/views/MidiViewDocument.h"

IMPLEMENT_DYNAMIC(CMidiTrackGridView, CMidiViewBase)
IMPLEMENT_DYNCREATE(CMidiControllersView, CMidiTrackGridView)
IMPLEMENT_DYNCREATE(CMidiEventList, CMidiTrackGridView)
IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiScrView)

void CMidiTrackGridView::SetTrack(CMidiTrack* track)
{
    m_track = track;
    if (CMidiSplitter* splitter = CMidiSplitter::Of(this))
        splitter->SyncPane(this);
}

void CMidiKaraokeView::OnDraw(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(255, 255, 255));
}

void CMidiKaraokeView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    if (bActivate)
        if (IMidiViewDocument* doc = GetMidiDocument())
            doc->OnMidiViewActivated();
    CMidiScrView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}
