// A score of one part linked to its song, as a score document offers it to its MIDI views; with
// quarters, staff 0 of bar 0 holds four quarters 60 62 64 65.
#pragma once

#include "tests/midi/views/GridViewFixture.h"

#include "midi/convert/ScoreToMidi.h"
#include "score/elements/NoteChunk.h"
#include "tests/midi/model/MidiChunkDocument.h"

#include <utility>
#include <vector>

namespace grid_test {

class CLinkedMidiDocument : public CDocument, public IMidiViewDocument {
public:
    explicit CLinkedMidiDocument(bool quarters = false)
    {
        if (quarters) {
            CMeasure* cell = model.Cell(0, 0);
            COperationTransaction direct(&model, nullptr, model.GetIdCounter());
            const int keys[4] = {60, 62, 64, 65};
            for (int i = 0; i < 4; ++i) cell->InsertNoteAt(&direct, keys[i], i * 0.25, 128, 0);
            model.part->GetGrid()->RelinkKeysAndClefsAndRecalcTimes();
        }
        model.song.SetConversion(&CScoreMidiConversion::Instance());
        model.song.AttachScore(&model.score);
    }
    ~CLinkedMidiDocument() override { model.song.AttachScore(nullptr); }

    CMidi* GetMidiSong() const override { return const_cast<CMidi*>(&model.song); }
    bool HasScore() const override { return true; }
    COperationTransaction* GetMidiTransaction() override { return &model.transaction; }
    COperationHistory* GetMidiHistory() override { return &model.history; }
    void DeliverMidiHint(CView*, int, const CMidiHint*) override {}
    void DeliverHintToAllViews(CView*, int, const CMidiHint*) override {}
    void SetMidiFrameTitle(CView*, const CString&) override {}

    // The sounding note of the key in bar 0 (its first piece); null when none.
    CMidiNote* Note(int key) const
    {
        CMidiMeasure* measure = model.MidiCell(0, 0);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && note->GetStatus() == MIDI_NOTE_ON && note->GetKey() == key)
                return note;
        return nullptr;
    }
    // (start, full length) of each sounding note of bar 0, in order.
    std::vector<std::pair<int, int>> Notes() const
    {
        std::vector<std::pair<int, int>> found;
        CMidiMeasure* measure = model.MidiCell(0, 0);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (auto* n = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); n && n->GetStatus() == MIDI_NOTE_ON && !n->GetPreviousPiece())
                found.emplace_back(n->GetAbsoluteTime(), n->GetFullLength(0));
        return found;
    }

    midi_chunk_test::ChunkDocument model;
};

}  // namespace grid_test
