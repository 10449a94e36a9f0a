// A song document for the MIDI dialogs' tests: the song with its history and transaction, the
// views it updates counted and the MIDI views it is asked to open noted.
#pragma once

#include "midi/views/MidiViewDocument.h"
#include "tests/midi/model/MidiTestDocument.h"

#include <vector>

namespace mididlgtest {

class DialogSong : public midi_test::TestMidiDocument, public IMidiViewDocument {
public:
    struct Opened {
        int kind;
        CMidiPart* part;
        CMidiTrack* track;
    };

    // IMidiDocument
    void UpdateAllViewsWithHint(int, const CMidiHint*) override { ++updates; }
    // IMidiViewDocument
    CMidi* GetMidiSong() const override { return const_cast<CMidi*>(&song); }
    bool HasScore() const override { return false; }
    COperationTransaction* GetMidiTransaction() override { return &transaction; }
    COperationHistory* GetMidiHistory() override { return &history; }
    void DeliverMidiHint(CView*, int, const CMidiHint*) override {}
    void DeliverHintToAllViews(CView*, int, const CMidiHint*) override {}
    void SetMidiFrameTitle(CView*, const CString&) override {}
    CView* OpenMidiView(int kind, CMidiPart* part, CMidiTrack* track) override
    {
        opened.push_back({kind, part, track});
        return nullptr;
    }

    // The label of the action undo would take back; 0 when there is none.
    UINT UndoLabel() const { return history.GetUndoLabelId(); }

    int updates = 0;
    std::vector<Opened> opened;
};

}  // namespace mididlgtest
