// A document for MIDI model tests: one song, an undo history and transaction sharing the object-id
// counter, and a record of the hints the song sends to its views.
#pragma once

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiObjectFinder.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <memory>
#include <vector>

namespace midi_test {

struct SentHint {
    int code;
    const void* object;  // the track or part of the hint, null for a bare code
    LONG id;
};

class TestMidiDocument : public IUndoDocument, public IMidiDocument {
public:
    TestMidiDocument()
    {
        history.SetDocument(this);
        song.SetDocument(this);
        song.SetInstrumentList(&instruments);
    }

    // IUndoDocument and IMidiDocument
    CScore* GetScore() override { return nullptr; }
    CMidi* GetSong() override { return &song; }
    const IScoreObjectFinder* GetScoreFinder() override { return nullptr; }
    const IMidiObjectFinder* GetMidiFinder() override { return &finder; }
    DWORD* GetIdCounter() override { return &counter; }
    void SetModifiedFlag(BOOL value) override { modified = value; }
    BOOL IsModified() override { return modified; }
    void TickAutosave() override {}
    COperationTransaction* GetTransaction() override { return &transaction; }
    void UpdateMidiViews(int code, const CMidiHint* hint) override
    {
        SentHint sent{code, nullptr, -1};
        if (const auto* h = dynamic_cast<const CMidiTrackRemoveHint*>(hint)) sent = {code, h->GetTrack(), h->GetTrackId()};
        if (const auto* h = dynamic_cast<const CMidiTrackInsertHint*>(hint)) sent = {code, h->GetTrack(), -1};
        if (const auto* h = dynamic_cast<const CMidiPartRemoveHint*>(hint)) sent = {code, h->GetPart(), h->GetPartId()};
        if (const auto* h = dynamic_cast<const CMidiPartInsertHint*>(hint)) sent = {code, h->GetPart(), -1};
        hints.push_back(sent);
    }

    // A MIDI-only part at the end of the song: the master track plus `tracks` more, and `systems`
    // systems of 4/4 with a measure in every track.
    CMidiPart* AddPart(int tracks, int systems)
    {
        CMidiPart* part = song.CreatePart(song.GetPartCount());
        for (int t = 0; t < tracks; ++t) part->AppendTrack(std::make_unique<CMidiTrack>(song.NewObjectId(), part, false));
        for (int s = 0; s < systems; ++s) part->AppendSystem(true);
        return part;
    }

    std::vector<SentHint> hints;
    DWORD counter = 0;
    BOOL modified = FALSE;
    CMidiObjectFinder finder;
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    // Declared before the song: events of the song point at the instruments.
    CMidiInstrumentList instruments{this};
    CMidi song;
};

}  // namespace midi_test
