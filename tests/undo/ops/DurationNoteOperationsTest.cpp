// The recorded edits of stems, rests and notes on a loaded score: each edit done, undone and
// redone through the history, the saved file after undo equal byte for byte to the file before
// the edit, and after redo to the file after it; merging of drags and of note settings; targets
// that have gone.
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "score/model/ScoreObjectFinder.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/DurationOperations.h"
#include "undo/ops/NoteOperations.h"

#include "../../score/model/PartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace duration_note_operations_test {

namespace {

using namespace part_records;

constexpr DWORD kMeasure = 1000;
constexpr UINT kLabel = 44043;

// One part (1) of one staff (10) and one bar (100, measure 1000) holding two vertical events:
// 300 with a stem (400: notes 600 and 601) in voice 0 and a dotted rest (401) with a fermata,
// moved up, in voice 1; 301 with a stem (402: note 602) in voice 0.
void WriteRecords(CQsnWriteStream& w)
{
    WriteOneStaffPart(w, {{300, 301}});
    WriteVertRecord(w, {300, kMeasure, 0x1000, {400, 401}});
    WriteVertRecord(w, {301, kMeasure, 0x2000, {402}});
    WriteStemRecord(w, 400, {{300, 0}, {600, 601}});
    WriteRestRecord(w, 401, {300, 1, -1, 4, 1, 0, 1, 70}, 0x88008);
    WriteStemRecord(w, 402, {{301, 0}, {602}});
    WriteNoteRecord(w, 600, {400, 0x88000});
    WriteNoteRecord(w, 601, {400, 0x88004, 0, 0, 0, 0, 0, 0, 90, 1});
    WriteNoteRecord(w, 602, {402, 0x88002});
}

std::vector<BYTE> ScoreFile()
{
    // The head of a saved one-part score, its part records replaced by the ones above.
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    EXPECT_TRUE(original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    std::vector<BYTE> bytes = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(partHead), std::end(partHead));
    while (at != bytes.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, bytes.end(), std::begin(partHead), std::end(partHead));
    EXPECT_NE(at, bytes.end());
    bytes.erase(at, bytes.end());
    CQsnWriteStream w;
    WriteRecords(w);
    const std::vector<BYTE> records = w.GetBytes();
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
}

struct Loaded {
    Loaded()
    {
        EXPECT_TRUE(LoadScore(score, doc, ScoreFile()));
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        // The load numbers the objects afresh: they are found by place, not by the ids above.
        CPart* part = score.GetPart(0);
        CStaff* staff = part && part->GetGrid() ? part->GetGrid()->GetStaff(0) : nullptr;
        measure = staff ? staff->GetMeasure(0) : nullptr;
        EXPECT_NE(measure, nullptr);
    }
    // 300 and 301 of the records: the first and second event of the measure.
    CVerticalEventChunk* Event(DWORD id)
    {
        int wanted = id == 300 ? 0 : 1;
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
            if (event && wanted-- == 0) return event;
        }
        return nullptr;
    }
    // 400 and 402: the stems in voice 0 of the two events.
    CStemChunk* Stem(DWORD event, DWORD)
    {
        CVerticalEventChunk* e = Event(event);
        return e ? dynamic_cast<CStemChunk*>(e->GetVoiceEntry(0)) : nullptr;
    }
    // 401: the rest of the first event.
    CRestChunk* Rest()
    {
        CVerticalEventChunk* e = Event(300);
        for (int v = 0; e && v < CVerticalEventChunk::kVoices; ++v)
            if (auto* rest = dynamic_cast<CRestChunk*>(e->GetVoiceEntry(v))) return rest;
        return nullptr;
    }
    // 600 and 601: the lower and upper note of stem 400; 602 the note of stem 402.
    CNoteChunk* Note(DWORD event, DWORD stem, DWORD id)
    {
        CStemChunk* s = Stem(event, stem);
        return s ? s->GetNote(id == 601 ? 1 : 0) : nullptr;
    }
    // The file as saved after the recalculation that follows every edit, undo and redo (a
    // re-created note takes its step from its position there).
    std::vector<BYTE> Saved()
    {
        if (measure) measure->RecalcPitches();
        return SaveScore(score);
    }

    CScoreModelDocumentData doc;
    CScore score;
    CMeasure* measure = nullptr;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
};

struct Row {
    const char* name;
    std::function<void(Loaded&)> edit;   // recorded inside an open action
};

} // namespace

TEST(DurationNoteOperations, EveryEditUndoesAndRedoesToTheSameFile)
{
    const Row rows[] = {
        {"stem param (dots)", [](Loaded& s) { s.Stem(300, 400)->SetDots(&s.t, 2, false); }},
        {"permanent voice", [](Loaded& s) { s.Stem(300, 400)->ChangePermanentVoice(&s.t, 2); }},
        // slot 1 holds the rest: the two change places
        {"voice swap", [](Loaded& s) { EXPECT_TRUE(s.t.Add(std::make_unique<COpDurationChunkVoice>(s.Stem(300, 400), 1))); }},
        {"voice to a free slot", [](Loaded& s) { s.Stem(300, 400)->ChangeVoice(&s.t, 3); }},
        {"hide", [](Loaded& s) { s.Rest()->ChangeHidden(&s.t, true); }},
        {"rest position", [](Loaded& s) { s.Rest()->ChangeBasePitch(&s.t, 0x88000); }},
        {"stem height", [](Loaded& s) { s.Stem(300, 400)->ChangeStemHeight(&s.t, -1500); }},
        {"articulation",
         [](Loaded& s) {
             tagStemArticulation marks = s.Stem(300, 400)->GetArticulation();
             marks.bytes[0] = 1;
             marks.bytes[14] = -1;
             s.Stem(300, 400)->ChangeArticulation(&s.t, marks);
         }},
        {"stem insert", [](Loaded& s) { EXPECT_NE(CStemChunk::GetOrCreateVoiceStem(&s.t, s.Event(301), 2, 5), nullptr); }},
        {"rest over a stem insert", [](Loaded& s) { EXPECT_NE(CStemChunk::GetOrCreateVoiceStem(&s.t, s.Event(300), 1, 3), nullptr); }},
        {"rest delete", [](Loaded& s) { EXPECT_TRUE(s.Rest()->Delete(&s.t)); }},
        {"rest to another event", [](Loaded& s) { EXPECT_TRUE(s.Rest()->ChangeVerticalEvent(&s.t, s.Event(301))); }},
        {"note accidental", [](Loaded& s) { s.Note(300, 400, 601)->ChangeAccidental(&s.t, ACC_SHARP); }},
        {"note insert", [](Loaded& s) { EXPECT_NE(CNoteChunk::CreateInStem(&s.t, s.Stem(301, 402), 0x88006), nullptr); }},
        {"note delete", [](Loaded& s) { EXPECT_TRUE(s.Note(300, 400, 601)->Delete(&s.t)); }},
        {"note to another stem", [](Loaded& s) { s.Note(300, 400, 601)->ChangeStem(&s.t, s.Stem(301, 402)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Loaded s;
        const std::vector<BYTE> before = s.Saved();
        s.t.Begin(kLabel);
        row.edit(s);
        ASSERT_TRUE(s.t.End());
        const std::vector<BYTE> after = s.Saved();
        EXPECT_NE(after, before);
        // Twice round: the second undo and redo find the targets again by id.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(s.history.Undo());
            EXPECT_EQ(s.Saved(), before);
            ASSERT_TRUE(s.history.Redo());
            EXPECT_EQ(s.Saved(), after);
        }
    }
}

TEST(DurationNoteOperations, DeletingADottedMovedRestAndUndoingRestoresIt)
{
    Loaded s;
    CRestChunk* rest = s.Rest();
    ASSERT_NE(rest, nullptr);
    ASSERT_TRUE(rest->Delete(&s.t));
    EXPECT_EQ(s.Rest(), nullptr);
    ASSERT_TRUE(s.history.Undo());
    rest = s.Rest();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetVoice(), 1);
    EXPECT_EQ(rest->GetDots(), 1);
    EXPECT_EQ(rest->GetFermata(), 1);
    EXPECT_EQ(rest->GetFermataPercent(), 70);
    EXPECT_EQ(rest->GetBasePitch(), 0x88008);
    // one action labelled "Delete rest": the resets, then the deletion
    const CMultiOperation* action = s.history.GetCurrentAction();
    EXPECT_EQ(action, nullptr);
    ASSERT_TRUE(s.history.Redo());
    action = s.history.GetCurrentAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetLabelId(), 44047u);
    EXPECT_NE(dynamic_cast<const COpStemDel*>(action->GetAt(action->GetCount() - 1)), nullptr);
}

TEST(DurationNoteOperations, DragsAndNoteSettingsMergeWithinOneAction)
{
    Loaded s;
    CNoteChunk* note = s.Note(300, 400, 600);
    s.t.Begin(kLabel);
    note->ChangeVelocityPercent(&s.t, 60);
    note->ChangeHeadKind(&s.t, 2);   // another setting in between
    note->ChangeVelocityPercent(&s.t, 40);
    note->ChangeVelocityPercent(&s.t, 20);
    s.Rest()->ChangeBasePitch(&s.t, 0x88006);
    s.Rest()->ChangeBasePitch(&s.t, 0x88002);
    s.Stem(300, 400)->ChangeStemHeight(&s.t, 1000);
    s.Stem(300, 400)->ChangeStemHeight(&s.t, 900);
    ASSERT_EQ(s.t.GetOpenAction()->GetCount(), 4u);
    const auto* velocity = dynamic_cast<const COpNoteParam*>(s.t.GetOpenAction()->GetAt(0));
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->GetOldValue(), 85);
    EXPECT_EQ(velocity->GetNewValue(), 20);
    s.t.End();
    ASSERT_TRUE(s.history.Undo());
    EXPECT_EQ(note->GetVelocityPercent(), 85);
    EXPECT_EQ(note->GetHeadKind(), 0);
    EXPECT_EQ(s.Rest()->GetBasePitch(), 0x88008);
    EXPECT_EQ(s.Stem(300, 400)->GetStemHeight(), 1792);

    // A value changed in between (not through the history) keeps two atoms apart.
    s.t.Begin(kLabel);
    note->ChangeVelocityPercent(&s.t, 50);
    note->SetParam(CNoteChunk::PARAM_VELOCITY, 55);
    note->ChangeVelocityPercent(&s.t, 60);
    EXPECT_EQ(s.t.GetOpenAction()->GetCount(), 2u);
    s.t.End();
}

TEST(DurationNoteOperations, GoneTargetsAndRefusedEditsChangeNothing)
{
    {
        // The event a rest moved to is deleted after the move was undone: redo leaves the rest.
        Loaded s;
        s.t.Begin(kLabel);
        ASSERT_TRUE(s.Rest()->ChangeVerticalEvent(&s.t, s.Event(301)));
        s.t.End();
        ASSERT_TRUE(s.history.Undo());
        ASSERT_NE(s.measure->RemoveChunk(s.Event(301)), nullptr);
        const std::vector<BYTE> before = s.Saved();
        ASSERT_TRUE(s.history.Redo());
        EXPECT_EQ(s.Saved(), before);
        EXPECT_EQ(s.Rest()->GetVoice(), 1);
    }
    {
        // A move into a taken slot is refused before the entry leaves its event.
        Loaded s;
        const std::vector<BYTE> before = s.Saved();
        s.t.Begin(kLabel);
        EXPECT_FALSE(s.t.Add(std::make_unique<COpDurationChunkChangeVe>(s.Rest(), s.Event(301), 0)));
        EXPECT_FALSE(s.t.Add(std::make_unique<COpStemIns>(s.Event(301), 1, MakeTag("tabx"), 4, 999)));
        s.t.End();
        EXPECT_EQ(s.Saved(), before);
        EXPECT_FALSE(s.history.CanUndo());
    }
    {
        // A note deleted and re-created by undo keeps its id: an earlier action's setting finds it.
        Loaded s;
        s.Note(300, 400, 601)->ChangeAccidental(&s.t, ACC_FLAT);
        const std::vector<BYTE> flat = s.Saved();
        ASSERT_TRUE(s.Note(300, 400, 601)->Delete(&s.t));
        ASSERT_TRUE(s.history.Undo());
        EXPECT_EQ(s.Saved(), flat);
        ASSERT_TRUE(s.history.Undo());
        EXPECT_EQ(s.Note(300, 400, 601)->GetAccidental(), 0);
        ASSERT_TRUE(s.history.Redo());
        EXPECT_EQ(s.Saved(), flat);
    }
    {
        // The inverse of a note deletion carries the instrument number, and its inverse again.
        Loaded s;
        CNoteChunk* note = s.Note(300, 400, 600);
        COpNoteDel del(note);
        std::unique_ptr<COperation> ins = del.CreateInverse();
        ASSERT_NE(dynamic_cast<COpNoteIns*>(ins.get()), nullptr);
        EXPECT_EQ(static_cast<COpNoteIns&>(*ins).GetInstrument(), kNoInstrument);
        EXPECT_EQ(static_cast<COpNoteIns&>(*ins).GetPathId(SCORE_PATH_GRANDCHILD), note->GetId());
        EXPECT_EQ(static_cast<COpNoteIns&>(*ins).GetDepth(), 2);
    }
}

}  // namespace duration_note_operations_test
