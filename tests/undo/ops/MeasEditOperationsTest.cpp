// Measure content operations recorded with a history on a small score: each done, undone and
// redone, with the saved file after the undo byte-identical to the file before the edit and after
// the redo to the file after it.
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/MeasureBuilder.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace meas_edit_operations_test {

namespace {

using namespace part_records;

// One staff (10) of three bars (100..102, measures 1000..1002). The first measure holds eighths
// in voice 0 at 0x1000 and 0x3000 (velocities 40 and 100) with rests in voice 1, a rest alone in
// voice 1 at 0x6000, a text at 0x2000 and a tempo mark at 0x5000 that is not displayed.
// The score every document starts from: built through the model, saved, so that the document
// holds it as a load leaves it.
const std::vector<BYTE>& SourceFile()
{
    // Built once, on the first call, then shared by reference, so each document costs a load and
    // not a rebuild. An empty vector stands for a part that could not be built.
    static const std::vector<BYTE> file = [] {
        RegisterGridCreators();
        CScoreModelDocumentData doc;
        CScore score;
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        CQsnWriteStream w;
        WriteOneStaffPart(w, std::vector<std::vector<DWORD>>(3));
        auto made = LoadPart(w);
        if (!made) return std::vector<BYTE>{};
        // The reference is taken before the part moves into the score, because made is empty after
        // the move.
        CMeasure& m = *made->GetGrid()->GetSystem(0)->GetMeasure(0);
        score.AddPart(std::move(made));
        measure_builder::CMeasureFiller fill(m, 5000);
        CVerticalEventChunk* a = fill.Event(0x1000);
        fill.Stem(a, 0, 5)->GetNote(0)->SetVelocityPercent(40);
        fill.Rest(a, 1, 5);
        CVerticalEventChunk* b = fill.Event(0x3000);
        fill.Stem(b, 0, 5)->GetNote(0)->SetVelocityPercent(100);
        fill.Rest(b, 1, 5);
        fill.Rest(fill.Event(0x6000), 1, 4);
        auto text = std::make_unique<CTextChunk>(5100);
        text->SetPosition(0x2000);
        text->SetTextBlock(tagTextLines{{CString("dolce")}, 0});
        m.AddChunk(std::move(text));
        auto mark = std::make_unique<CTempoMarkChunk>(5200);
        mark->SetPosition(0x5000);
        mark->SetTempoMark(8, 0, 90, false);
        m.AddChunk(std::move(mark));
        // Comes after the last chunk is added and before the save, so that the times are worked
        // out over the finished content.
        m.RecalcTimes();
        return SaveScore(score);
    }();
    return file;
}

struct Document {
    // A failed load returns early and leaves part null, which is why the tests check part before
    // they touch a cell.
    Document()
    {
        RegisterGridCreators();
        if (!LoadScore(score, doc, SourceFile())) return;
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        // A borrowed pointer: the part belongs to the score. The counter set next starts new ids
        // at 9000, above the ids the source was built with (up to 5200), so that objects created
        // by an edit cannot collide with loaded ones.
        part = score.GetPart(0);
        *doc.GetIdCounter() = 9000;
    }
    CMeasure* Cell(int bar) const { return part->GetGrid()->GetSystem(bar)->GetMeasure(0); }
    // Collects the voice 0 entries in chunk order. The event at 0x6000 has a rest in voice 1 alone
    // and is skipped, so the untouched first measure gives two stems, those at 0x1000 and 0x3000.
    std::vector<CDurationChunk*> Stems() const
    {
        std::vector<CDurationChunk*> stems;
        for (int i = 0; i < Cell(0)->GetChunkCount(); ++i)
            if (auto* e = dynamic_cast<CVerticalEventChunk*>(Cell(0)->GetChunk(i)))
                if (CDurationChunk* entry = e->GetVoiceEntry(0)) stems.push_back(entry);
        return stems;
    }

    // The order of these members matters: t is initialised with the addresses of doc and history
    // and reads the id counter from doc, so both must be declared before it. Destruction runs the
    // other way, so the score goes before its document data.
    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    CPasteAssociationsMap associations;
    CPart* part = nullptr;
};

struct Case {
    const char* name;
    // Runs between Begin and End of the document's transaction, so it must pass d.t to the model
    // for its changes to be recorded.
    std::function<void(Document&)> edit;
};

TEST(MeasEditOperations, EachEditUndoesAndRedoesToTheSameFile)
{
    const Case cases[] = {
        {"delete content", [](Document& d) { d.Cell(0)->DeleteContent(&d.t, false); }},
        {"delete content and hide", [](Document& d) { d.Cell(0)->DeleteContent(&d.t, true); }},
        {"delete a voice", [](Document& d) { d.Cell(0)->DeleteVoice(&d.t, 1); }},
        {"delete events in a range", [](Document& d) { d.Cell(0)->DeleteChunksInRange(&d.t, TAG_VERT, 0, 0x3000, false, false); }},
        {"delete all but texts", [](Document& d) { d.Cell(0)->DeleteChunksExcept(&d.t, {TAG_TEXT}); }},
        {"delete undisplayed tempo marks", [](Document& d) { EXPECT_TRUE(d.Cell(0)->DeleteUndisplayedTempoMarks(&d.t)); }},
        {"move all but texts", [](Document& d) { d.Cell(0)->MoveChunksTo(&d.t, *d.Cell(1)); }},
        {"move texts and tempi", [](Document& d) { d.Cell(0)->MoveTextsAndTempiTo(&d.t, *d.Cell(2)); }},
        {"stretch", [](Document& d) { d.Cell(0)->StretchPositions(0x1000, 0x5000, &d.t); }},
        {"absorb", [](Document& d) { d.Cell(1)->AbsorbMeasure(*d.Cell(0), &d.t, false); }},
        {"smooth velocities", [](Document& d) { EXPECT_TRUE(d.Cell(0)->SmoothVelocities(&d.t, 0.5)); }},
        {"reset velocities", [](Document& d) { EXPECT_TRUE(d.Cell(0)->ResetVelocities(&d.t)); }},
        {"beam", [](Document& d) { d.Cell(0)->BeamGroups(&d.t, d.Stems()); }},
        {"whole-bar rest", [](Document& d) { EXPECT_NE(d.Cell(1)->AddWholeMeasureRest(&d.t), nullptr); }},
        {"rest in a free voice of an event", [](Document& d) { EXPECT_NE(d.Cell(0)->InsertRestAt(&d.t, 0.0, 0x80, -1), nullptr); }},
        {"two notes of one dotted eighth chord in a new event", [](Document& d) {
             // The length 0x60 is 96: 64 for the eighth and 32 for its dot, hence kind 5 with one
             // dot below.
             CNoteChunk* low = d.Cell(1)->InsertNoteAt(&d.t, 60, 0.25, 0x60, 0);
             // Same place, length and voice as the first note, so it must join that note's stem
             // and not start a second event.
             CNoteChunk* high = d.Cell(1)->InsertNoteAt(&d.t, 64, 0.25, 0x60, 0);
             // A failed ASSERT leaves just this lambda; the test goes on with the undo and redo
             // checks.
             ASSERT_NE(low, nullptr);
             ASSERT_NE(high, nullptr);
             EXPECT_EQ(low->GetStem(), high->GetStem());
             EXPECT_EQ(low->GetStem()->GetKind(), 5);
             EXPECT_EQ(low->GetStem()->GetDots(), 1);
             EXPECT_EQ(high->GetKey(false), 64);
             // Another kind in the taken voice is refused.
             EXPECT_EQ(d.Cell(1)->InsertNoteAt(&d.t, 67, 0.25, 0x80, 0), nullptr);
         }},
        {"tablature note in a new event", [](Document& d) {
             // The length 0x180 is 384, which is 256 plus 128: a half with one dot, so kind 3 on
             // the scale where an eighth is 5.
             CTabulatureNoteChunk* note = d.Cell(2)->InsertTabNoteAt(&d.t, 64, 0.5, 0x180, 1);
             ASSERT_NE(note, nullptr);
             EXPECT_EQ(note->GetKey(), 64);
             EXPECT_EQ(note->GetStem()->GetVoice(), 1);
             EXPECT_EQ(note->GetStem()->GetKind(), 3);
             EXPECT_EQ(note->GetStem()->GetDots(), 1);
         }},
        {"paste", [](Document& d) { d.Cell(0)->PasteInto(d.Cell(1), &d.t, &d.associations, nullptr, 0); }},
        {"paste with an offset", [](Document& d) { d.Cell(0)->PasteInto(d.Cell(1), &d.t, &d.associations, nullptr, 0x9000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so no case sees the edits or the history of another.
        Document d;
        ASSERT_NE(d.part, nullptr);
        const auto before = SaveScore(d.score);
        d.t.Begin(44164);
        c.edit(d);
        d.t.End();
        // Without a recorded step the rounds below would have nothing to take back.
        ASSERT_TRUE(d.history.CanUndo());
        const auto after = SaveScore(d.score);
        // Guards against an edit that does nothing: its files would be equal throughout and the
        // comparisons below would pass without proving anything.
        EXPECT_NE(after, before);
        // The second round undoes a state that a redo produced, not the edit itself, so it also
        // shows that the operations can be run again after they have been reversed once.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(SaveScore(d.score), before);
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(SaveScore(d.score), after);
        }
    }
}

TEST(MeasEditOperations, PasteWithHistoryCopiesTheVoices)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    d.t.Begin(44093);
    d.Cell(0)->PasteInto(d.Cell(1), &d.t, &d.associations, nullptr, 0);
    d.t.End();
    std::vector<int> voices;
    for (int i = 0; i < d.Cell(1)->GetChunkCount(); ++i)
        if (const auto* e = dynamic_cast<const CVerticalEventChunk*>(d.Cell(1)->GetChunk(i))) voices.push_back(e->CountVoices(false));
    // The events at 0x1000 and 0x3000 hold a note in voice 0 and a rest in voice 1, so they count
    // 2 each; the one at 0x6000 has its rest alone and counts 1. A paste that dropped a voice
    // would lower one of these numbers.
    EXPECT_EQ(voices, (std::vector<int>{2, 2, 1}));
    // The paste also records where the source measure went: its id, with pass 0 as the second key,
    // leads to the target measure.
    EXPECT_EQ(d.associations.FindMeasure(d.Cell(0)->GetId(), 0), d.Cell(1));
}

} // namespace

}  // namespace meas_edit_operations_test
