// The MIDI views the document templates make. The overview, the piano roll and the event list are
// grid views of one part (the piano roll and the event list of one track too) whose rows and items
// are not filled yet; the karaoke view is a scrolling MIDI view that shows a blank page.
#pragma once

#include "midi/views/MidiOverView.h"
#include "midi/views/MidiViewBase.h"

// A grid view that also shows one track.
class CMidiTrackGridView : public CMidiViewBase, public CMidiPerTrackView {
    DECLARE_DYNAMIC(CMidiTrackGridView)
public:
    CMidiTrack* GetTrack() const override { return m_track; }
    void SetTrack(CMidiTrack* track) override;

protected:
    CMidiTrack* m_track = nullptr;
};

// The lower pane of the piano-roll frame.
class CMidiControllersView : public CMidiTrackGridView {
    DECLARE_DYNCREATE(CMidiControllersView)
};

class CMidiEventList : public CMidiTrackGridView {
    DECLARE_DYNCREATE(CMidiEventList)
};

class CMidiKaraokeView : public CMidiScrView {
    DECLARE_DYNCREATE(CMidiKaraokeView)
public:
    void OnDraw(CDC* pDC) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
};

// The piano roll builds on the track grid view above.
#include "midi/views/MidiPianoRoll.h"
