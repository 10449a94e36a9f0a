// CMidiNewView: the modal chooser of a new MIDI view, its kind and the track it shows (for the
// overview the part, carried by the part's first-slot track); and SetupMidiView, which gives a newly
// made MIDI view its part and track.
#pragma once

#include "platform/ui/Dialog.h"

class CMidi;
class CMidiPart;
class CMidiTrack;
class CView;
class IMidiViewDocument;

constexpr UINT IDD_MIDI_NEW_VIEW_DIALOG = 20777;
constexpr UINT IDC_MIDI_NEW_VIEW_KIND = 20889;
constexpr UINT IDC_MIDI_NEW_VIEW_LIST = 20890;

// The view kinds, in the order of the kind list.
constexpr int MIDI_VIEW_PIANO_ROLL = 0;
constexpr int MIDI_VIEW_EVENT_LIST = 1;
constexpr int MIDI_VIEW_OVERVIEW = 2;
constexpr int MIDI_VIEW_KARAOKE = 3;

class CMidiNewView : public CDialog {
public:
    CMidiNewView(IMidiViewDocument* document, CWnd* parent);

    // The kind shown when the dialog opens; after OK the chosen kind.
    int m_nViewKind = MIDI_VIEW_PIANO_ROLL;
    // The chosen track after OK; null with an empty song.
    CMidiTrack* GetSelectedTrack() const { return m_pSelected; }
    int GetSelectedRow() const { return m_nSelectedRow; }

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void OnKindChange();
    DECLARE_MESSAGE_MAP()

private:
    CMidi* Song() const;
    int ReadKind();
    void FillTracks(CMidiTrack* preselected);
    void FillParts(CMidiTrack* preselected);
    void SelectRow(CMidiTrack* preselected);

    IMidiViewDocument* m_pDocument = nullptr;
    CMidiTrack* m_pSelected = nullptr;
    int m_nSelectedRow = -1;
    CComboBox m_kinds;
    CListBox m_list;
};

// Gives a new MIDI view its part (the given one, else the track's, else the song's first) when it
// shows a part, its track when it shows one and a track is given, then refreshes it.
void SetupMidiView(CView* view, CMidiPart* part, CMidiTrack* track);
