// Tablature staves under undo: converting a staff with chords into tablature and back, and the
// edits of tablature chords (deletion, voice change, key, beams, merges), each undone and redone
// to the same file; the conversion keeps the sounding keys.
#include "score/elements/TabulatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "score/spanning/BeamChunk.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/undo/ops/GridDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/LongChunkOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tabulature_operations_test {

namespace {

using namespace grid_document;

// Bar 0 of staff 1: a two-voice event (C-G quarter up, E half down, a rest in voice 2) and a
// three-note eighth chord.
void FillChords(Document& d)
{
    // Pitches are written as staff steps upward from C: 0x88000 is the C, 0x88002 two steps up is
    // E, and 0x88004 four steps up is G. The third argument of Stem is the kind code, where 3 is a
    // half, 4 a quarter and 5 an eighth. The tests below count on exactly this content: three
    // sounding chords with 2 + 1 + 3 = 6 notes, and one rest.
    measure_builder::CMeasureFiller fill(*d.Cell(0, 1), 90000);
    CVerticalEventChunk* first = fill.Event(0x1000);
    fill.Stem(first, 0, 4, {{0x88000, 0}, {0x88004, 0}});
    // The negative height is what turns this stem down; the first test looks for that direction
    // again after the way to tablature and back.
    fill.Stem(first, 1, 3, {{0x88002, 0}}, -CStemChunk::kDefaultStemHeight);
    fill.Rest(first, 2, 4);
    CVerticalEventChunk* second = fill.Event(0x2000);
    fill.Stem(second, 0, 5, {{0x88000, 0}, {0x88002, 0}, {0x88004, 0}});
    // Comes after the last stem so that the pitches of both events are recalculated.
    d.Cell(0, 1)->RecalcPitches();
}

// The starting state for edits of tablature. The transaction gets a null history, so the
// conversion is not recorded and the first undo in a test takes back the edit under test, not this
// preparation.
void MakeTablature(Document& d)
{
    FillChords(d);
    COperationTransaction plain(&d.doc, nullptr, d.doc.GetIdCounter());
    d.Staff(1)->MakeTablature(plain, 6, nullptr, false, nullptr);
}

// Collects the vertical events in chunk order and skips every other kind of chunk. The pointers
// belong to the measure, so the tests ask again after an edit or an undo instead of keeping them.
std::vector<CVerticalEventChunk*> Events(const CMeasure& m)
{
    std::vector<CVerticalEventChunk*> out;
    for (int c = 0; c < m.GetChunkCount(); ++c)
        if (auto* e = dynamic_cast<CVerticalEventChunk*>(m.GetChunk(c))) out.push_back(e);
    return out;
}

// Looks the stem up afresh on each call. Null comes back when the event is past the end, the voice
// is empty, or the entry is not a tablature stem, for instance on a staff not yet converted. Only
// the upper bound is checked, so the event index must not be negative.
CTabulatureStemChunk* TabStem(Document& d, int event, int voice)
{
    const auto events = Events(*d.Cell(0, 1));
    if (event >= static_cast<int>(events.size())) return nullptr;
    return dynamic_cast<CTabulatureStemChunk*>(events[static_cast<size_t>(event)]->GetVoiceEntry(voice));
}

// Per event and voice the sorted keys its chord sounds.
std::vector<std::vector<int>> SoundingKeys(const CMeasure& m)
{
    // Plain and tablature stems are both read, so one call before and one after a conversion can
    // be compared directly. Keys are sorted because the order of notes within a chord may differ
    // between the two forms. Silent voices add no entry, which also means the result does not say
    // which voice a chord came from: the FillChords bar gives three lists, for C-G, E and C-E-G.
    std::vector<std::vector<int>> out;
    for (CVerticalEventChunk* e : Events(m)) {
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            std::vector<int> keys;
            if (auto* stem = dynamic_cast<CStemChunk*>(e->GetVoiceEntry(v)))
                for (int n = 0; n < stem->GetNoteCount(); ++n) keys.push_back(stem->GetNote(n)->GetKey(false));
            if (auto* tab = dynamic_cast<CTabulatureStemChunk*>(e->GetVoiceEntry(v)))
                for (int n = 0; n < tab->GetNoteCount(); ++n) keys.push_back(tab->GetNote(n)->GetKey());
            std::sort(keys.begin(), keys.end());
            if (!keys.empty()) out.push_back(keys);
        }
    }
    return out;
}

} // namespace

TEST(TabulatureOperations, ChordsBecomeTablatureAndComeBackWithTheirKeys)
{
    Document d;
    ASSERT_NE(d.part, nullptr);
    FillChords(d);
    const auto keys = SoundingKeys(*d.Cell(0, 1));
    // Two chords in the first event and one in the second; the rest in voice 2 adds nothing.
    // Without this check, two empty results would compare as equal below.
    ASSERT_EQ(keys.size(), 3u);
    COperationTransaction plain(&d.doc, nullptr, d.doc.GetIdCounter());
    d.Staff(1)->MakeTablature(plain, 6, nullptr, false, nullptr);
    ASSERT_TRUE(d.Staff(1)->IsTablature());
    EXPECT_EQ(SoundingKeys(*d.Cell(0, 1)), keys);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        CTabulatureStemChunk* stem = TabStem(d, e, 0);
        ASSERT_NE(stem, nullptr);
        // Every note on its own string, voices 2 and 3 gone.
        std::vector<int> strings;
        for (int n = 0; n < stem->GetNoteCount(); ++n) strings.push_back(stem->GetNote(n)->GetString());
        std::sort(strings.begin(), strings.end());
        // After sorting, equal strings would stand side by side, so finding no adjacent pair
        // proves that no string is used twice.
        EXPECT_EQ(std::adjacent_find(strings.begin(), strings.end()), strings.end());
        // This has weight for event 0, where voice 2 held a rest; event 1 had nothing there to
        // begin with.
        EXPECT_EQ(Events(*d.Cell(0, 1))[static_cast<size_t>(e)]->GetVoiceEntry(2), nullptr);
    }
    // The conversion must keep durations: voice 0 is still a quarter (4) and voice 1 still a half
    // (3).
    EXPECT_EQ(TabStem(d, 0, 0)->GetKind(), 4);
    ASSERT_NE(TabStem(d, 0, 1), nullptr);
    EXPECT_EQ(TabStem(d, 0, 1)->GetKind(), 3);

    d.Staff(1)->ConvertToNormal(plain, nullptr);
    EXPECT_FALSE(d.Staff(1)->IsTablature());
    EXPECT_EQ(SoundingKeys(*d.Cell(0, 1)), keys);
    auto* down = dynamic_cast<CStemChunk*>(Events(*d.Cell(0, 1))[0]->GetVoiceEntry(1));
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(down->IsStemDown());
}

TEST(TabulatureOperations, ConversionsAndChordEditsUndoAndRedoToTheSameFile)
{
    // Each case holds a name, the edit and the function that prepares the bar. The edits go
    // through the document's own transaction d.t, while the preparations use one without a
    // history. Only the first case starts from plain chords; the others need a staff that is
    // already tablature.
    const Case cases[] = {
        {"staff with chords to tablature", [](Document& d) { d.Staff(1)->MakeTablature(*d.t, 6, nullptr, false, nullptr); }, FillChords},
        {"tablature back to a staff", [](Document& d) { d.Staff(1)->ConvertToNormal(*d.t, nullptr); }, MakeTablature},
        {"tablature note deleted", [](Document& d) { EXPECT_TRUE(TabStem(d, 1, 0)->GetNote(1)->Delete(d.t.get())); }, MakeTablature},
        {"tablature stem deleted", [](Document& d) { EXPECT_TRUE(TabStem(d, 0, 0)->Delete(d.t.get())); }, MakeTablature},
        {"tablature note to the other voice", [](Document& d) { TabStem(d, 1, 0)->GetNote(0)->ChangeVoice(d.t.get(), 1); }, MakeTablature},
        {"tablature note given a key", [](Document& d) {
             // The new key is taken relative to the present one, so the edit is a real change
             // whatever key the note has.
             CTabulatureNoteChunk* note = TabStem(d, 0, 0)->GetNote(0);
             note->SetKey(note->GetKey() + 9, d.t.get());
         }, MakeTablature},
    };
    for (const Case& c : cases) ExpectUndoRedoRoundTrip(c);
}

namespace {

// A beam over the tablature stems (event, voice) of bar 0, made without a history as a loaded
// score has it.
CBeamChunkData* BeamTabStems(Document& d, const std::vector<std::pair<int, int>>& stems)
{
    // Set up before the beam data is created; beamChords in the last test keeps the same order.
    InitQsnFactory();
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    CBeamChunkData* beam = CreateBeamData(&direct, d.Staff(1));
    for (const auto& [event, voice] : stems) {
        // If the beam could not be made, the test short-circuits, every stem reports a failure and
        // the caller gets null, which it asserts against.
        const bool joined = beam && AssociateLongChunkMember(beam, TabStem(d, event, voice));
        EXPECT_TRUE(joined);
    }
    return beam;
}

// For each tablature stem of bar 0 (event by event, voice by voice): the id of its beam and its
// index among the beam's members, or 0, -1 without a beam.
std::vector<std::pair<DWORD, int>> TabBeamPlaces(Document& d)
{
    // Beams are noted by id and not by pointer, so lists taken before an edit and after its undo
    // stay comparable even if the beam object is a different one.
    std::vector<std::pair<DWORD, int>> out;
    for (CVerticalEventChunk* e : Events(*d.Cell(0, 1)))
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
            if (auto* stem = dynamic_cast<CTabulatureStemChunk*>(e->GetVoiceEntry(v))) {
                const CBeamChunkData* beam = stem->GetBeam();
                // Stays -1 when the beam does not list the stem. A stem that points to a beam
                // which does not know it thus shows as its id with -1, and the comparison catches
                // a link restored on one side only.
                int index = -1;
                for (int i = 0; beam && i < beam->GetTabMemberCount(); ++i)
                    if (beam->GetTabMember(i) == stem) index = i;
                out.emplace_back(beam ? beam->GetId() : 0, index);
            }
    return out;
}

// Counts over all events and voices, so notes that a merge moves between stems leave the total at
// 6, and a lost or doubled note changes it.
int TabNoteCount(Document& d)
{
    int n = 0;
    for (CVerticalEventChunk* e : Events(*d.Cell(0, 1)))
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
            if (auto* stem = dynamic_cast<CTabulatureStemChunk*>(e->GetVoiceEntry(v))) n += stem->GetNoteCount();
    return n;
}

} // namespace

TEST(TabulatureOperations, BeamMembershipFollowsDeletionsAndMergesAndComesBackOnUndo)
{
    // The check runs right after the edit and, in the recorded pass, once more after the last
    // redo, so it must only read the document and look its stems up anew.
    struct Row {
        const char* name;
        std::vector<std::pair<int, int>> beamed;   // (event, voice) in the beam before the edit
        std::function<void(Document&, COperationTransaction*)> edit;
        std::function<void(Document&)> check;      // after the edit
    };
    const Row rows[] = {
        {"a deleted beamed stem leaves its beam", {{0, 0}, {1, 0}},
         [](Document& d, COperationTransaction* t) { EXPECT_TRUE(TabStem(d, 0, 0)->Delete(t)); },
         [](Document& d) {
             // One stem is left, and the beam stays with it as its single member; the next row
             // covers the removal of that last one.
             ASSERT_NE(TabStem(d, 1, 0)->GetBeam(), nullptr);
             EXPECT_EQ(TabStem(d, 1, 0)->GetBeam()->GetTabMemberCount(), 1);
         }},
        {"the last member deleted takes the beam with it", {{1, 0}},
         [](Document& d, COperationTransaction* t) { EXPECT_TRUE(TabStem(d, 1, 0)->Delete(t)); },
         [](Document& d) { EXPECT_EQ(d.Staff(1)->GetSpanningCount(), 0); }},
        {"a deleted beam lets its tablature members go", {{0, 0}, {1, 0}},
         [](Document& d, COperationTransaction* t) { EXPECT_TRUE(TabStem(d, 0, 0)->GetBeam()->Delete(t, 0)); },
         [](Document& d) {
             EXPECT_EQ(d.Staff(1)->GetSpanningCount(), 0);
             EXPECT_EQ(TabStem(d, 0, 0)->GetBeam(), nullptr);
             EXPECT_EQ(TabStem(d, 1, 0)->GetBeam(), nullptr);
         }},
        {"a stem without a beam merging a beamed one takes its place", {{0, 1}, {1, 0}},
         [](Document& d, COperationTransaction* t) { TabStem(d, 0, 0)->MergeFrom(t, TabStem(d, 1, 0)); },
         [](Document& d) {
             CBeamChunkData* beam = TabStem(d, 0, 0)->GetBeam();
             ASSERT_NE(beam, nullptr);
             EXPECT_EQ(beam, TabStem(d, 0, 1)->GetBeam());
             // The beam held voice 1 of event 0 and voice 0 of event 1. The merging stem replaces
             // the latter, so the count stays at two.
             EXPECT_EQ(beam->GetTabMemberCount(), 2);
             EXPECT_EQ(TabStem(d, 0, 0)->GetKind(), 5);   // the eighth's kind code is the greater
             // The merged stem may be gone or may live on with notes that did not move; if it
             // lives on, it must have given up its place in the beam.
             if (CTabulatureStemChunk* other = TabStem(d, 1, 0)) {
                 EXPECT_EQ(other->GetBeam(), nullptr);
             }
             EXPECT_EQ(TabNoteCount(d), 6);
         }},
        {"a beamed stem merging keeps its own beam", {{0, 0}, {1, 0}},
         [](Document& d, COperationTransaction* t) { TabStem(d, 0, 0)->MergeFrom(t, TabStem(d, 1, 0)); },
         [](Document& d) {
             CBeamChunkData* beam = TabStem(d, 0, 0)->GetBeam();
             ASSERT_NE(beam, nullptr);
             EXPECT_EQ(beam->GetTabMemberCount(), 2);
             // This row relies on the second stem surviving the merge with some of its notes; it
             // then remains the beam's other member.
             EXPECT_EQ(TabStem(d, 1, 0)->GetBeam(), beam);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool history : {false, true}) {
            SCOPED_TRACE(history ? "recorded" : "direct");
            Document d;
            ASSERT_NE(d.part, nullptr);
            MakeTablature(d);
            ASSERT_NE(BeamTabStems(d, row.beamed), nullptr);
            // Taken after the preparation and before the edit. The saved score compares the file,
            // while the places compare the links between the live stems and their beam.
            const auto places = TabBeamPlaces(d);
            const auto before = SaveScore(d.score);
            COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
            if (history) d.Act([&row](Document& x) { row.edit(x, x.t.get()); });
            else row.edit(d, &direct);
            row.check(d);
            if (!history) continue;
            const auto after = SaveScore(d.score);
            // An edit that changed nothing would make the undo and redo comparisons below pass
            // without proving anything.
            EXPECT_NE(after, before);
            // The second round shows whether the state left by a redo can itself be undone and
            // redone again.
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(d.history.Undo());
                EXPECT_EQ(SaveScore(d.score), before);
                EXPECT_EQ(TabBeamPlaces(d), places);
                ASSERT_TRUE(d.history.Redo());
                EXPECT_EQ(SaveScore(d.score), after);
            }
            row.check(d);
        }
    }
}

TEST(TabulatureOperations, AlignedEventsJoinTablatureStemsOfOneVoice)
{
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "recorded" : "direct");
        Document d;
        ASSERT_NE(d.part, nullptr);
        MakeTablature(d);
        const int first = TabStem(d, 0, 0)->GetNoteCount();
        const int second = TabStem(d, 1, 0)->GetNoteCount();
        // Both the events and the entries in their voices are selected before the alignment is
        // called.
        for (CVerticalEventChunk* e : Events(*d.Cell(0, 1))) {
            e->Select();
            for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
                if (CDurationChunk* entry = e->GetVoiceEntry(v)) entry->Select();
        }
        const auto before = SaveScore(d.score);
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        if (history) d.Act([](Document& x) { x.part->AlignVertically(*x.t); });
        else d.part->AlignVertically(direct);
        // The second chord's notes on strings the first leaves free join it; no note is lost and
        // voice 1 stays where it was.
        const auto check = [&] {
            CTabulatureStemChunk* joined = TabStem(d, 0, 0);
            ASSERT_NE(joined, nullptr);
            EXPECT_GT(joined->GetNoteCount(), first);
            EXPECT_EQ(joined->GetKind(), 5);
            EXPECT_EQ(TabNoteCount(d), 6);
            ASSERT_NE(TabStem(d, 0, 1), nullptr);
            EXPECT_EQ(TabStem(d, 0, 1)->GetNoteCount(), 1);
            std::vector<int> strings;
            for (int n = 0; n < joined->GetNoteCount(); ++n) strings.push_back(joined->GetNote(n)->GetString());
            std::sort(strings.begin(), strings.end());
            EXPECT_EQ(std::adjacent_find(strings.begin(), strings.end()), strings.end());
            const size_t events = Events(*d.Cell(0, 1)).size();
            // With 2 + 3 = 5 notes in the joined stem, the second event has nothing left and is
            // gone, leaving one event. With fewer, the remaining notes keep the second event, so
            // there are two.
            EXPECT_EQ(events, joined->GetNoteCount() == first + second ? 1u : 2u);
        };
        check();
        if (!history) continue;
        const auto after = SaveScore(d.score);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(SaveScore(d.score), before);
        EXPECT_EQ(TabStem(d, 0, 0)->GetNoteCount(), first);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(SaveScore(d.score), after);
        check();
    }
}

TEST(TabulatureOperations, ABeamOfChordsCarriesOverToTablatureAndBack)
{
    // Bar 0 of staff 1: voice 0 of both events beamed (the quarter and the eighth chord).
    const auto beamChords = [](Document& d) {
        // Plain chords come first, since this test starts from a beam over ordinary stems and lets
        // the conversion carry it over.
        FillChords(d);
        InitQsnFactory();
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        std::vector<CDurationChunk*> chords;
        for (CVerticalEventChunk* e : Events(*d.Cell(0, 1))) chords.push_back(e->GetVoiceEntry(0));
        d.Cell(0, 1)->BeamChunks(&direct, chords);
    };
    // Answers for either kind of stem, so the same question works before and after each
    // conversion. The event must exist, as the index is not checked here.
    const auto beamOf = [](Document& d, int event) -> const CBeamChunkData* {
        CDurationChunk* entry = Events(*d.Cell(0, 1))[static_cast<size_t>(event)]->GetVoiceEntry(0);
        if (auto* stem = dynamic_cast<CStemChunk*>(entry)) return stem->GetBeam();
        if (auto* tab = dynamic_cast<CTabulatureStemChunk*>(entry)) return tab->GetBeam();
        return nullptr;
    };
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "recorded" : "direct");
        Document d;
        ASSERT_NE(d.part, nullptr);
        beamChords(d);
        ASSERT_NE(beamOf(d, 0), nullptr);
        // Kept as a value, because the conversion replaces the stems and the beam is recognised
        // afterwards by its id.
        const DWORD beamId = beamOf(d, 0)->GetId();
        const auto before = SaveScore(d.score);
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        COperationTransaction* t = history ? d.t.get() : &direct;
        // A recorded change needs Begin and End around it to form one step for Undo; the direct
        // pass has no history and does without them.
        if (history) t->Begin(44164);
        d.Staff(1)->MakeTablature(*t, 6, nullptr, false, nullptr);
        if (history) t->End();
        ASSERT_TRUE(d.Staff(1)->IsTablature());
        ASSERT_NE(beamOf(d, 0), nullptr);
        EXPECT_EQ(beamOf(d, 0)->GetId(), beamId);
        EXPECT_EQ(beamOf(d, 1), beamOf(d, 0));
        // Ordinary and tablature stems are counted separately, so the two members must have moved
        // from one count to the other: 2 and 0 here, and the reverse after the way back.
        EXPECT_EQ(beamOf(d, 0)->GetTabMemberCount(), 2);
        EXPECT_EQ(beamOf(d, 0)->GetMemberCount(), 0);
        EXPECT_TRUE(TabStem(d, 0, 0)->IsInMultiMemberBeam());
        if (history) {
            const auto after = SaveScore(d.score);
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(SaveScore(d.score), before);
            // The redo also puts the staff back into tablature, which the conversion to a normal
            // staff below starts from.
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(SaveScore(d.score), after);
        }
        if (history) t->Begin(44164);
        d.Staff(1)->ConvertToNormal(*t, nullptr);
        if (history) t->End();
        ASSERT_NE(beamOf(d, 0), nullptr);
        EXPECT_EQ(beamOf(d, 0)->GetId(), beamId);
        EXPECT_EQ(beamOf(d, 1), beamOf(d, 0));
        EXPECT_EQ(beamOf(d, 0)->GetMemberCount(), 2);
        EXPECT_EQ(beamOf(d, 0)->GetTabMemberCount(), 0);
    }
}

}  // namespace tabulature_operations_test
