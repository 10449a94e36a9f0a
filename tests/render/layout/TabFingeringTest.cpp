// String and fret assignment of tablature chords: the candidate count, surplus and unplayable
// notes deleted first, the costs (negative frets, spread, open strings against the hand position), the
// events and staves it leaves alone, the cap on candidates, and undo through the history.
// Tablature stems and notes stand in as small test classes: a stem of notes with a key, a fret
// (parameter 5) and a string (parameter 6).
#include "render/layout/TabFingering.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Part.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include "../../score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace tab_fingering_test {

namespace {

using namespace measure_builder;

// Checks how a chord's notes get strings and frets, using a stem that owns its notes and notes
// that point back to it. The Staff helper builds a measure with a chosen number of strings and
// puts chords on it. The tests then run the assignment on a vertical event and read back the
// candidates, their costs and the string and fret left in the notes. Later events can depend on
// earlier ones, because the lowest fret of the chord before sets the hand position. The last test
// sends the assignment through a transaction and replays it by undo and redo.
class CTestTabStem;

// The note keeps fret and string in plain members that only ids 5 and 6 reach, so a test can
// preset a fret and read back what was assigned. The methods that use the stem are defined further
// down, where its class is complete.
class CTestTabNote : public CNoteBaseChunk {
public:
    CTestTabNote(DWORD id, int key, CTestTabStem* stem) : CNoteBaseChunk(MakeTag("tnot"), id), m_stem(stem) { SetMidiKey(key); }

    int GetParam(int id) const override { return id == 5 ? m_fret : id == 6 ? m_string : CNoteBaseChunk::GetParam(id); }
    void SetParam(int id, int value) override
    {
        if (id == 5) m_fret = value;
        else if (id == 6) m_string = value;
        else CNoteBaseChunk::SetParam(id, value);
    }
    int GetVoice() const override;
    CDurationChunk* GetOwnerEntry() const override;
    bool Delete(COperationTransaction*) override;
    UINT GetToolId() const override { return 0; }

private:
    CTestTabStem* m_stem;
    // -1 means not assigned. Zero would not do, since fret 0 is an open string and string 0 is a
    // real string.
    int m_fret = -1;
    int m_string = -1;
};

class CTestTabStem : public CDurationChunk {
public:
    explicit CTestTabStem(DWORD id) : CDurationChunk(MakeTag("tstm"), id, 4, 0) {}

    // Each note lives in its own heap allocation, so the returned pointer stays valid while the
    // vector grows. It dangles once the note is removed.
    CTestTabNote* AddNote(DWORD id, int key) { return m_notes.emplace_back(std::make_unique<CTestTabNote>(id, key, this)).get(); }
    void RemoveNote(const CNoteBaseChunk* note)
    {
        // Compares addresses, not keys or ids, so of two notes with equal pitch only the given one
        // goes. Erasing the owning pointer destroys the note.
        std::erase_if(m_notes, [note](const auto& n) { return n.get() == note; });
    }
    std::vector<int> Keys() const
    {
        std::vector<int> keys;
        for (const auto& n : m_notes) keys.push_back(n->GetMidiKey());
        return keys;
    }

    void CollectTabNotes(std::vector<CNoteBaseChunk*>& notes) const override
    {
        // Hands out borrowed pointers in the order the notes were added. The stem keeps ownership,
        // so a list collected before a deletion must not be used for the deleted note.
        for (const auto& n : m_notes) notes.push_back(n.get());
    }
    int GetMinTabFret() const override
    {
        // Open strings are skipped, as they do not tie the hand to a fret: frets 5 and 7 give 5,
        // while a lone 0 leaves INT_MAX. A negative fret does count, including the unassigned -1.
        int lowest = INT_MAX;
        for (const auto& n : m_notes)
            if (n->GetParam(5) != 0) lowest = std::min(lowest, n->GetParam(5));
        return lowest;
    }
    CScoreObject* FindChild(DWORD id) override
    {
        // Ids must differ within a stem, because the first match is returned. An unknown id gives
        // null.
        for (const auto& n : m_notes)
            if (n->GetId() == id) return n.get();
        return nullptr;
    }
    void MoveVertically(COperationTransaction*, int, int) override {}
    bool IsSounding() const override { return true; }
    int GetTopPosition() const override { return 0x88008; }
    int GetBottomPosition() const override { return 0x88000; }
    // The extents are the positions above scaled by 256, so the two pairs must be changed
    // together.
    int GetTopExtent(bool) const override { return 0x88008 << 8; }
    int GetBottomExtent(bool) const override { return 0x88000 << 8; }
    int GetWidth() const override { return 0; }
    UINT GetToolId() const override { return 0; }

private:
    std::vector<std::unique_ptr<CTestTabNote>> m_notes;
};

int CTestTabNote::GetVoice() const { return m_stem->GetVoice(); }
CDurationChunk* CTestTabNote::GetOwnerEntry() const { return m_stem; }
bool CTestTabNote::Delete(COperationTransaction*)
{
    // The stem drops its owning pointer here, so no member may be touched after this call. The
    // transaction is ignored, which means a deletion through this class leaves nothing to undo.
    m_stem->RemoveNote(this);   // destroys this note
    return true;
}

// A staff of `lines` strings (default tuning 52 57 62 67 71 76 on six) with one event per chord.
struct Staff {
    // The initialisers depend on one another: measure comes from part, and fill from measure.
    // Members are initialised in declaration order, so part, measure and fill must stay declared
    // in that order.
    explicit Staff(int lines) : part(LoadEmptyStaff(1)), measure(MeasureAt(*part, 0)), fill(*measure)
    {
        measure->SetLineCount(lines);
    }
    CTestTabStem* Chord(int position, int voice, const std::vector<int>& keys)
    {
        CVerticalEventChunk* event = fill.Event(position);
        // A separate variable is passed, so voice stays as the caller gave it whatever the call
        // does to its argument.
        int slot = voice;
        auto* stem = static_cast<CTestTabStem*>(event->AddDurationChunk(std::make_unique<CTestTabStem>(nextId++), slot));
        for (int key : keys) stem->AddNote(nextId++, key);
        return stem;
    }

    std::unique_ptr<CPart> part;
    CMeasure* measure;
    CMeasureFiller fill;
    DWORD nextId = 7000;
};

// The string and fret each note of the stem got, in note order.
std::vector<std::pair<int, int>> Placed(const CTestTabStem& stem)
{
    std::vector<CNoteBaseChunk*> notes;
    stem.CollectTabNotes(notes);
    std::vector<std::pair<int, int>> out;
    // The string comes first in the pair although its parameter number is the higher one, so {1,
    // 0} reads as string 1, open.
    for (const CNoteBaseChunk* n : notes) out.emplace_back(n->GetParam(6), n->GetParam(5));
    return out;
}

} // namespace

TEST(TabFingering, EveryWayOfAscendingStringsIsACandidate)
{
    struct Row {
        int lines;
        std::vector<int> keys;
        size_t candidates;
    };
    // With n notes on s strings there are C(s, n) ways to choose ascending strings, and negative
    // frets are not filtered out: key 64 counts on all six strings although it lies below the open
    // 67, 71 and 76.
    const Row rows[] = {
        {6, {60, 64, 67}, 20},   // C(6, 3)
        {6, {64}, 6},
        {6, {52, 57, 62, 67, 71, 76}, 1},
        {4, {60, 62}, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.candidates);
        Staff s(row.lines);
        CTestTabStem* stem = s.Chord(0x2000, 0, row.keys);
        CTabFingering fingering;
        fingering.Assign(nullptr, *stem->GetVerticalEvent(), 0);
        EXPECT_EQ(fingering.GetCandidates().size(), row.candidates);
        // strictly ascending strings, in pitch order
        int previous = -1;
        // The rows list their keys in ascending order, so note order is pitch order here. Starting
        // from -1 also makes a note that was left unassigned fail.
        for (const auto& [string, fret] : Placed(*stem)) {
            EXPECT_GT(string, previous);
            previous = string;
        }
    }
}

TEST(TabFingering, SurplusAndUnplayableNotesGoFirst)
{
    struct Row {
        const char* name;
        std::vector<int> keys;
        std::vector<int> kept;
    };
    // Six strings hold six notes, so the rows of eight must lose two. In the second row 40 and 101
    // fill that quota and no playable note goes. In the third, 40 stays although it is unplayable,
    // because two notes fit.
    const Row rows[] = {
        {"highest go", {60, 62, 64, 65, 67, 69, 71, 72}, {60, 62, 64, 65, 67, 69}},
        // below the lowest open string (52) or above the top string's 24th fret (100)
        {"unplayable go first", {40, 60, 62, 101, 64, 65, 67, 69}, {60, 62, 64, 65, 67, 69}},
        {"no surplus", {40, 60}, {40, 60}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Staff s(6);
        CTestTabStem* stem = s.Chord(0x2000, 0, row.keys);
        CTabFingering fingering;
        fingering.Assign(nullptr, *stem->GetVerticalEvent(), 0);
        std::vector<int> kept = stem->Keys();
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, row.kept);
    }
}

TEST(TabFingering, AtEqualPitchTheHigherVoiceSortsFirst)
{
    Staff s(6);
    CVerticalEventChunk* event = s.fill.Event(0x2000);
    std::vector<CTestTabStem*> stems;
    for (int voice : {0, 1}) {
        int slot = voice;
        stems.push_back(static_cast<CTestTabStem*>(event->AddDurationChunk(std::make_unique<CTestTabStem>(s.nextId++), slot)));
        stems.back()->AddNote(s.nextId++, 64);
    }
    CTabFingering fingering;
    fingering.Assign(nullptr, *event, 0);
    ASSERT_EQ(fingering.GetNotes().size(), 2U);
    EXPECT_EQ(fingering.GetNotes()[0]->GetVoice(), 1);
    // Strings ascend in sorted order, so the note sorted first, from voice 1, must land on the
    // lower string number.
    EXPECT_LT(Placed(*stems[1])[0].first, Placed(*stems[0])[0].first);
}

TEST(TabFingering, TheCheapestCandidateIsWritten)
{
    struct Row {
        const char* name;
        std::vector<int> previous;   // frets of the chord before; empty: none
        std::vector<int> keys;
        std::vector<int> costs;      // of the first candidates
        std::vector<std::pair<int, int>> placed;
    };
    // A playable fret f costs its distance from the hand plus f, and the chord adds its lowest
    // non-zero fret once. For 55 and 71 on strings 0 and 3, frets 3 and 4 give 7 + 7 + 3 = 17. On
    // strings 0 and 4, frets 3 and 0 give 3 + 3 + 3 = 9, which wins.
    const Row rows[] = {
        // hand at 5: A at fret 5 on string 0 costs 0 + 5 + 5, open on string 1 costs 5 + 0
        {"open string wins", {5, 7}, {57}, {10, 5, 10000}, {{1, 0}}},
        // no chord before: the hand stands at 0
        {"hand at 0", {}, {57}, {15, 0}, {{1, 0}}},
        // a chord without frets leaves a hand above 24: it counts as 0
        {"open chord before", {0}, {57}, {15, 0}, {{1, 0}}},
        // only negative frets: 10000 + |0 - f| + f + f (the lowest non-zero fret) = 10000 + f
        {"below every string", {}, {40}, {9988, 9983, 9978, 9973, 9969, 9964}, {{5, -36}}},
        // frets 3 and 14 (over string 1's limit 12: 1000) spread 11: 1100; 3 and 9 spread 6: 600
        {"spread", {}, {55, 71}, {2137, 627, 17, 9, 10801}, {{0, 3}, {4, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Staff s(6);
        if (!row.previous.empty()) {
            // Key 60 is only filler. The frets are written directly below, without running the
            // assignment on this chord, so the hand position is exactly what the row says.
            CTestTabStem* before = s.Chord(0x1000, 0, std::vector<int>(row.previous.size(), 60));
            std::vector<CNoteBaseChunk*> notes;
            before->CollectTabNotes(notes);
            for (size_t i = 0; i < notes.size(); ++i) notes[i]->SetParam(5, row.previous[i]);
        }
        CTestTabStem* stem = s.Chord(0x2000, 0, row.keys);
        CTabFingering fingering;
        fingering.Assign(nullptr, *stem->GetVerticalEvent(), -1);
        // The rows list only the leading candidates, so there may be more. The assertion stops the
        // test before the loop could index past the end.
        ASSERT_GE(fingering.GetCandidates().size(), row.costs.size());
        for (size_t i = 0; i < row.costs.size(); ++i)
            EXPECT_EQ(fingering.GetCandidates()[i].cost, row.costs[i]) << i;
        EXPECT_EQ(Placed(*stem), row.placed);
    }
}

TEST(TabFingering, EventsWithoutNotesAndStavesWithoutStringsAreLeftAlone)
{
    struct Row {
        const char* name;
        int lines;
        std::vector<int> keys;
    };
    const Row rows[] = {
        {"no lines", 0, {60, 64}},
        {"no notes", 6, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Staff s(row.lines);
        CTestTabStem* stem = s.Chord(0x2000, 0, row.keys);
        stem->GetVerticalEvent()->AssignTabStrings(nullptr);
        EXPECT_EQ(stem->Keys(), row.keys);
        // The initial -1 values show that nothing was written. For the row without notes this loop
        // has no passes, and the test is that the call copes with an empty chord.
        for (const auto& [string, fret] : Placed(*stem)) {
            EXPECT_EQ(string, -1);
            EXPECT_EQ(fret, -1);
        }
    }
}

TEST(TabFingering, EnumerationStopsAtTheCap)
{
    struct Row {
        int lines;
        int notes;
        size_t candidates;
    };
    // C(32, 16) is over 600 million, so the second row finishes only because the enumeration stops
    // early.
    const Row rows[] = {
        {19, 9, 92378},   // C(19, 9): below the cap
        {32, 16, CTabFingering::kMaxCandidates},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines);
        Staff s(row.lines);
        std::vector<int> keys;
        for (int i = 0; i < row.notes; ++i) keys.push_back(40 + i);
        CTestTabStem* stem = s.Chord(0x2000, 0, keys);
        CTabFingering fingering;
        fingering.Assign(nullptr, *stem->GetVerticalEvent(), 0);
        EXPECT_EQ(fingering.GetCandidates().size(), row.candidates);
        // The cap limits the combinations tried, not the chord: no note may be deleted because of
        // it.
        EXPECT_EQ(stem->Keys().size(), static_cast<size_t>(row.notes));
    }
}

TEST(TabFingering, TheAssignmentIsUndoneAndRedoneThroughTheHistory)
{
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    ASSERT_TRUE(score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    doc.SetScore(&score, GetScoreModelFinder());
    COperationHistory history;
    history.SetDocument(&doc);
    // The transaction is given both the document and the history, so it is declared after them and
    // destroyed before them.
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    CMeasure* measure = score.GetPart(0)->GetGrid()->GetStaff(0)->GetMeasure(0);
    ASSERT_NE(measure, nullptr);
    measure->SetLineCount(6);
    CMeasureFiller fill(*measure, 8000);
    CVerticalEventChunk* event = fill.Event(0x2000);
    int slot = 0;
    auto* stem = static_cast<CTestTabStem*>(event->AddDurationChunk(std::make_unique<CTestTabStem>(8100), slot));
    stem->AddNote(8101, 57);
    stem->AddNote(8102, 64);
    // Taken once the notes exist but before the transaction begins, so undo has to bring back the
    // unassigned -1 values and leave the notes in place.
    const auto before = Placed(*stem);

    t.Begin(44043);
    event->AssignTabStrings(&t);
    ASSERT_TRUE(t.End());
    const auto after = Placed(*stem);
    // Key 57 is open on string 1 and 64 is fret 2 on string 2. With the hand at 0 that costs 2 + 2
    // + 2 = 6.
    EXPECT_EQ(after, (std::vector<std::pair<int, int>>{{1, 0}, {2, 2}}));
    // The second round shows that a redo leaves the history able to undo the same step again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(Placed(*stem), before);
        ASSERT_TRUE(history.Redo());
        EXPECT_EQ(Placed(*stem), after);
    }
}

}  // namespace tab_fingering_test
