// A document holding a score of one part (two staves, two bars) and the song built from it, with
// one undo history for both, for the tests of the MIDI elements of score measures and their events.
#pragma once

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiObjectFinder.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "score/model/Measure.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/PartRecords.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <functional>
#include <memory>
#include <vector>

namespace midi_chunk_test {

using namespace part_records;

// Measure of staff k in bar j: 1000 + 100 k + j.
inline DWORD CellId(int k, int j) { return 1000 + 100 * static_cast<DWORD>(k) + static_cast<DWORD>(j); }

class ChunkDocument : public CScoreModelDocumentData, public IMidiDocument {
public:
    // Elements of the measures come from `records`, listed per bar and staff in `chunks`.
    explicit ChunkDocument(const std::vector<std::vector<std::vector<DWORD>>>& chunks = {{}, {}},
                           const std::function<void(CQsnWriteStream&)>& records = {})
    {
        RegisterGridCreators();
        RegisterMidiChunkKinds();
        history.SetDocument(this);
        SetScore(&score, GetScoreModelFinder());
        SetSong(&song, &finder);
        song.SetDocument(this);
        song.SetInstrumentList(&instruments);
        score.SetDocument(this);
        CQsnWriteStream w;
        WriteGridPart(w, {0, 0}, chunks, records ? records : [](CQsnWriteStream&) {});
        std::unique_ptr<CPart> made = LoadPart(w);
        part = made.get();
        if (made) score.AddPart(std::move(made));
        if (part) song.BuildPart(part);
    }

    // IMidiDocument
    void UpdateMidiViews(int, const CMidiHint*) override {}
    COperationTransaction* GetTransaction() override { return &transaction; }
    DWORD* GetIdCounter() override { return CScoreModelDocumentData::GetIdCounter(); }

    CMeasure* Cell(int k, int j) const { return part->GetGrid()->GetSystem(j)->GetMeasure(k); }
    CMidiPart* MidiPart() const { return song.GetPartCount() > 0 ? song.GetPart(0) : nullptr; }
    // Track 1 + k, the MIDI measure of bar j.
    CMidiMeasure* MidiCell(int k, int j) const { return MidiPart()->GetTrack(1 + k)->GetMeasureByIndex(j); }
    std::vector<BYTE> Saved() { return SaveScore(score); }
    // One recorded action.
    void Act(const std::function<void()>& edit)
    {
        transaction.Begin(44149);
        edit();
        transaction.End();
    }

    CMidiObjectFinder finder;
    COperationHistory history;
    COperationTransaction transaction{this, &history, CScoreModelDocumentData::GetIdCounter()};
    CMidiInstrumentList instruments{this};
    CMidi song;
    // Declared after the song: the score goes first and its objects leave their MIDI partners.
    CScore score;
    CPart* part = nullptr;
};

}  // namespace midi_chunk_test
