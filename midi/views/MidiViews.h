// The MIDI views the document templates make. The overview, the piano roll and the event list are
// grid views of one part (the piano roll and the event list of one track too) whose rows and items
// are not filled yet; the karaoke view is a scrolling MIDI view of the song's lyrics.
#pragma once

#include "midi/views/MidiOverView.h"
#include "midi/views/MidiViewBase.h"

// A grid view that also shows one track: the piano roll and the controller lanes. It picks the
// part's default track, titles the frame with the track, pages through the song's tracks and
// follows the removal of its track.
class CMidiTrackGridView : public CMidiViewBase, public CMidiPerTrackView {
    DECLARE_DYNAMIC(CMidiTrackGridView)
public:
    CMidiTrack* GetTrack() const override { return m_track; }
    // Clears the track, moves to the track's part, stores the track, updates the title and
    // brings the frame's other pane along.
    void SetTrack(CMidiTrack* track) override;
    // The part with its default track: track 1 of an arranged song (none with fewer than two),
    // else track 0; none for a part without tracks.
    void SetPart(CMidiPart* part) override;
    void UpdateTitle() override;
    // Without a track nothing; hint 4 naming the view's track switches the view (or closes the
    // frame), hints 5 and 6 only update the title; the rest goes to the base.
    void OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object) override;

    // The song's next and previous track across parts.
    void OnNextPage();
    void OnUpdateNextPage(CCmdUI* pCmdUI);
    void OnPreviousPage();
    void OnUpdatePreviousPage(CCmdUI* pCmdUI);

protected:
    // Hint 4: whether it names this view's track; if so the view moved to the song's next track,
    // else the previous one, and with neither the frame was destroyed (`closed`).
    bool FollowTrackRemoval(const CMidiHint* object, bool& closed);

    CMidiTrack* m_track = nullptr;

    DECLARE_MESSAGE_MAP()
};

class CMidiEventList : public CMidiTrackGridView {
    DECLARE_DYNCREATE(CMidiEventList)
};

// The karaoke view has its own header.
#include "midi/views/MidiKaraokeView.h"

// The piano roll and the controller lanes build on the track grid view above.
#include "midi/views/MidiControllersView.h"
#include "midi/views/MidiPianoRoll.h"
