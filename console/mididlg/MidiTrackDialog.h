// A MIDI track's properties: its name, a new track after the last one of its part, and the track
// opened in a piano roll or an event list.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidiTrack;
class COperationTransaction;
class IMidiViewDocument;

class CMidiTrackDialog : public CDialog {
public:
    enum { IDD = 20594 };

    explicit CMidiTrackDialog(CWnd* parent = nullptr);

    // Set by the opener: the track, the transaction (the song's when none), and the document that
    // opens the piano roll and the event list.
    CMidiTrack* m_track = nullptr;
    COperationTransaction* m_transaction = nullptr;
    IMidiViewDocument* m_document = nullptr;
    CString m_name;
    // Shown, never applied.
    int m_transposition = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnNewTrack();
    void OnPianoRoll() { OpenView(0); }
    void OnEventList() { OpenView(1); }
    void OnNameFocus();
    void OnTranspositionFocus();
    DECLARE_MESSAGE_MAP()

private:
    void OpenView(int kind);
    void UpdateViews();
};

// The MIDI overview's track dialog: the track's properties over the owner, the owner's document
// opening the views.
void RunMidiTrackDialog(CMidiTrack& track, CWnd* owner);
