// The track a recording goes to: one of the song's tracks, or a new one added here; for MIDI input
// the keyboard may be split, the notes below the split key going to a left-hand track and the
// others to a right-hand track.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidi;
class CMidiTrack;

class CMidiNewTrackDialog : public CDialog {
public:
    enum { IDD = 347 };

    // The song offered; parent the window the dialog runs over.
    explicit CMidiNewTrackDialog(CMidi* song, CWnd* parent = nullptr);

    // Set before the dialog runs: the split into two hands is offered.
    bool m_offerTwoHands = false;
    // Results: the chosen (left-hand) track, the right-hand track, the split key and the split.
    bool m_twoHands = false;
    CMidiTrack* m_track = nullptr;
    CMidiTrack* m_rightTrack = nullptr;
    int m_splitKey = 60;
    CString m_newTrackName;

    // Takes the default track when none is chosen yet and fills both lists with the song's tracks.
    void FillTrackLists();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnTrackSelChange();
    void OnRightTrackSelChange();
    void OnSplitKeyChosen();
    void OnTwoHands();
    void OnAddTrack();
    DECLARE_MESSAGE_MAP()

private:
    CMidiTrack* DefaultTrack() const;

    CMidi* m_song;
    CListBox m_trackList;
    CListBox m_rightTrackList;
    CComboBox m_splitKeyBox;
};
