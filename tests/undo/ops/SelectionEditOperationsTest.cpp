// Edits of the selection and of a measure's beams, run through the part, the grid and the
// measures: with a history each recorded edit undoes and redoes to the same file, without one
// the change is made at once. Also the bar-wide key and time signature clean-ups and the pans of
// a pair of staves.
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/System.h"
#include "score/spanning/BeamChunk.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/score/model/StandInController.h"
#include "tests/undo/ops/GridDocument.h"
#include "undo/ops/ElementValueOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace selection_edit_operations_test {

using namespace grid_document;

namespace {

using measure_builder::CMeasureFiller;

// Duration kinds as CMeasureFiller::Stem and Rest take them; the shorter value has the larger
// number.
constexpr int kEighth = 5;
constexpr int kQuarter = 4;

// Stems of the kinds in voice 0 of the measure, one event each, a sixteenth of the bar apart.
std::vector<CStemChunk*> Chords(CMeasure& m, DWORD firstId, const std::vector<int>& kinds, bool grace = false)
{
    // Ids are handed out upwards from firstId, so two calls on one document need start values far
    // enough apart; the tests below leave gaps of about a hundred.
    CMeasureFiller fill(m, firstId);
    std::vector<CStemChunk*> stems;
    // Positions go 0x800, 0x1000, 0x1800 and so on, so four kinds end at 0x2000. The grace flag
    // belongs to the event and not to the stem, and each stem takes voice 0 of an event of its
    // own.
    for (size_t i = 0; i < kinds.size(); ++i) stems.push_back(fill.Stem(fill.Event(0x800 + 0x800 * static_cast<int>(i), grace), 0, kinds[i]));
    // The times are computed once, after the last event is in, so that they cover each of the
    // events; the beaming that follows groups the chords by them.
    m.RecalcTimes();
    // As a loaded note has them; re-created notes compute theirs.
    for (CStemChunk* stem : stems) stem->GetVerticalEvent()->RefreshPitches();
    return stems;
}

// Takes count stems from index from and stops at the end of the list, so a range that is too long
// gives fewer entries instead of failing. With three stems, (2, 1) gives just the third. The
// result is typed as CDurationChunk because that is what BeamChunks takes.
std::vector<CDurationChunk*> Entries(const std::vector<CStemChunk*>& stems, size_t from, size_t count)
{
    std::vector<CDurationChunk*> entries;
    for (size_t i = from; i < from + count && i < stems.size(); ++i) entries.push_back(stems[i]);
    return entries;
}

// The beams of the staff as their member counts, in list order.
std::vector<int> BeamSizes(const CStaff& staff)
{
    // The staff's list also holds spanning objects of other kinds, which the cast leaves out. A
    // beam that crosses a bar line belongs to the staff's list and not to a measure's, so it is
    // counted once.
    std::vector<int> sizes;
    for (int i = 0; i < staff.GetSpanningCount(); ++i)
        if (const auto* beam = dynamic_cast<const CBeamChunkData*>(staff.GetLongChunkData(i))) sizes.push_back(beam->GetMemberCount());
    return sizes;
}

// Goes by the chunk's tag, so texts and controller elements in the same measure do not count;
// compare with GetChunkCount where those matter.
int CountEvents(const CMeasure& m)
{
    int n = 0;
    for (int i = 0; i < m.GetChunkCount(); ++i)
        if (m.GetChunk(i)->GetTag() == TAG_VERT) ++n;
    return n;
}

using Step = std::function<void(Document&, COperationTransaction&)>;

// Beams made through the measure without a history, as a loaded score has them.
void BeamDirect(Document& d, CMeasure& m, const std::vector<CDurationChunk*>& entries)
{
    // The null history makes the transaction apply each change at once and keep nothing to undo.
    // The id counter is still the document's, so a new beam gets an id that fits in with the rest
    // of the document.
    COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
    m.BeamChunks(&direct, entries);
}

} // namespace

// Each row is run three times, on a new document each time: with a direct transaction, through the
// shared undo and redo round trip, and once more recorded to count the beams. Both ways of editing
// must give the same member counts.
TEST(SelectionEditBeams, OwnBeamsRebeamAndCopiedBeaming)
{
    struct Row {
        const char* name;
        std::function<void(Document&)> setup;
        Step edit;
        std::vector<int> beams;   // staff 0 afterwards
    };
    const Row rows[] = {
        {"a beam of four eighths is rebeamed by quarter beats",
         [](Document& d) { BeamDirect(d, *d.Cell(0, 0), Entries(Chords(*d.Cell(0, 0), 7000, {kEighth, kEighth, kEighth, kEighth}), 0, 4)); },
         [](Document& d, COperationTransaction& t) { d.Cell(0, 0)->Rebeam(&t); }, {2, 2}},
        {"the measure's own beams are deleted",
         [](Document& d) { BeamDirect(d, *d.Cell(0, 0), Entries(Chords(*d.Cell(0, 0), 7000, {kEighth, kEighth, kEighth}), 0, 3)); },
         [](Document& d, COperationTransaction& t) { d.Cell(0, 0)->DeleteOwnBeams(&t); }, {}},
        {"a beam that begins on a grace chord stays",
         [](Document& d) {
             // Grace chords come first, and their beam is the one that must survive
             // DeleteOwnBeams.
             BeamDirect(d, *d.Cell(0, 0), Entries(Chords(*d.Cell(0, 0), 7000, {kEighth, kEighth}, true), 0, 2));
             // The ordinary pair uses the same two positions as the grace pair, 0x800 and 0x1000,
             // and ids from 7100 to stay clear of the first. Its beam begins on an ordinary chord
             // of the measure, so it goes, and one beam of two is left.
             BeamDirect(d, *d.Cell(0, 0), Entries(Chords(*d.Cell(0, 0), 7100, {kEighth, kEighth}), 0, 2));
         },
         [](Document& d, COperationTransaction& t) { d.Cell(0, 0)->DeleteOwnBeams(&t); }, {2}},
        {"a beam reaching into the next bar stays",
         [](Document& d) {
             // The first two chords form a beam that lies wholly in bar 0; the third is kept back
             // for the beam that crosses the bar line.
             const auto stems = Chords(*d.Cell(0, 0), 7000, {kEighth, kEighth, kEighth});
             BeamDirect(d, *d.Cell(0, 0), Entries(stems, 0, 2));
             std::vector<CDurationChunk*> entries = Entries(stems, 2, 1);
             // The second member comes from bar 1, so this beam starts in bar 0 and ends outside
             // it. Of the two beams of two, the deletion takes the inner one and the list shrinks
             // from {2, 2} to {2}.
             entries.push_back(Chords(*d.Cell(1, 0), 7100, {kEighth})[0]);
             BeamDirect(d, *d.Cell(0, 0), entries);
         },
         [](Document& d, COperationTransaction& t) { d.Cell(0, 0)->DeleteOwnBeams(&t); }, {2}},
        {"beaming copied from the bar before",
         [](Document& d) {
             // Only three of the four eighths are beamed. Grouping by quarter beats would give 2
             // and 2, so a 3 in the target bar can come only from copying the source's grouping.
             const auto source = Chords(*d.Cell(0, 0), 7000, {kEighth, kEighth, kEighth, kEighth, kQuarter});
             BeamDirect(d, *d.Cell(0, 0), Entries(source, 0, 3));
             // The target has the same rhythm as the source but no beams, so its entries match the
             // source's one for one. The result is the source's beam of three and a new one, {3,
             // 3}.
             Chords(*d.Cell(1, 0), 7100, {kEighth, kEighth, kEighth, kEighth, kQuarter});
         },
         [](Document& d, COperationTransaction& t) { d.Cell(1, 0)->CopyBeamingFrom(&t, *d.Cell(0, 0)); }, {3, 3}},
    };
    InitQsnFactory();   // the beams' record kind
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The inner block ends this document before the round trip begins, so the runs share
            // no state.
            Document d;
            ASSERT_NE(d.part, nullptr);
            row.setup(d);
            COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
            row.edit(d, direct);
            EXPECT_EQ(BeamSizes(*d.Staff(0)), row.beams);
        }
        // The case lists its edit before its setup, the other way round from Row. The edit takes
        // the document's own transaction d.t, which records, where the run above passed a direct
        // one.
        ExpectUndoRedoRoundTrip({row.name, [&row](Document& d) { row.edit(d, *d.t); }, row.setup});
        Document d;
        ASSERT_NE(d.part, nullptr);
        row.setup(d);
        // The round trip compares saved files and knows nothing of the expected beams, so the
        // recorded edit is made again here to check them against the row.
        d.Act([&row](Document& x) { row.edit(x, *x.t); });
        EXPECT_EQ(BeamSizes(*d.Staff(0)), row.beams);
    }
}

namespace {

// Bar 0 of staff 0: an event with a stem (voice 0) and a rest (voice 1), another event with a
// stem, and a text; staff 1 bar 0 holds one more stem. Ids from 7200.
struct Content {
    // Borrowed pointers to chunks the document owns, meant for selecting and for setting values
    // before the edit. The checks look the chunks up again by their place, since a deletion ends
    // the object and its undo makes a new one.
    CVerticalEventChunk* pair = nullptr;
    CStemChunk* upper = nullptr;
    CRestChunk* rest = nullptr;
    CStemChunk* single = nullptr;
    CStemChunk* other = nullptr;
    CTextChunk* text = nullptr;
};

// Builds the content the part tests work on: staff 0 bar 0 ends up with three chunks in the order
// pair, single, text, and with three voices in two events. Tests rely on these counts, on the pair
// being chunk 0 and on the single chord being event 1.
Content Fill(Document& d)
{
    Content c;
    CMeasureFiller fill(*d.Cell(0, 0), 7200);
    c.pair = fill.Event(0x2000);
    c.upper = fill.Stem(c.pair, 0, kQuarter);
    c.rest = fill.Rest(c.pair, 1, kQuarter);
    c.single = fill.Stem(fill.Event(0x4000), 0, kQuarter);
    // The text's id is set by hand, far enough above the filler's ids from 7200 and below the
    // other staff's from 7300 to meet neither.
    auto text = std::make_unique<CTextChunk>(7250);
    text->SetPosition(0x6000);
    text->SetTextBlock(tagTextLines{{CString("dolce")}, 0});
    // AddChunk takes over the object and returns a pointer to its base type; the cast down is
    // sound because the chunk was made as a CTextChunk just above.
    c.text = static_cast<CTextChunk*>(d.Cell(0, 0)->AddChunk(std::move(text)));
    CMeasureFiller below(*d.Cell(0, 1), 7300);
    c.other = below.Stem(below.Event(0x2000), 0, kQuarter);
    // Both filled measures need their times and, as in Chords, the pitches a loaded note has, so
    // that notes made anew by an undo match the ones they replace.
    for (CMeasure* m : {d.Cell(0, 0), d.Cell(0, 1)}) {
        m->RecalcTimes();
        for (int i = 0; i < m->GetChunkCount(); ++i)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(i))) event->RefreshPitches();
    }
    return c;
}

// Finds the stem by counting the measure's events from 0 and skipping other chunks: the counter
// moves only when the cast succeeds. It looks at voice 0 alone, so the result is null both when
// there is no such event and when voice 0 is empty or holds a rest.
const CStemChunk* StemAt(const Document& d, int bar, int staff, int event)
{
    int n = 0;
    const CMeasure* m = d.Cell(bar, staff);
    for (int i = 0; i < m->GetChunkCount(); ++i)
        if (const auto* e = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(i)); e && n++ == event)
            return dynamic_cast<const CStemChunk*>(e->GetVoiceEntry(0));
    return nullptr;
}

// The position word of the stem's first note, or -1 when there is no stem or it has no notes, so a
// missing chord shows up as a wrong value and not as a crash.
int NoteWord(const CStemChunk* stem) { return stem && stem->GetNoteCount() > 0 ? stem->GetNote(0)->GetPositionWord() : -1; }

} // namespace

// Each row selects or prepares chunks, makes one edit and checks the document. The loop below runs
// it directly and then recorded; the recorded run also undoes and redoes the edit, compares the
// saved files and repeats the row's check.
TEST(SelectionEditPart, SelectedChordsAndRestsAreEditedAndTheRestKept)
{
    struct Row {
        const char* name;
        std::function<void(Content&)> select;
        Step edit;
        bool recorded;   // the edit's steps are recorded
        std::function<void(const Document&, const Content& before)> check;
    };
    const Row rows[] = {
        {"half-beam direction of the selected stem toggled", [](Content& c) { c.single->Select(); },
         [](Document& d, COperationTransaction& t) { d.part->FlipHalfBeams(t); }, true,
         [](const Document& d, const Content&) {
             // The stems start with direction 1, as the two unselected ones still show, and the
             // toggle takes the selected one to 0. The edit also drops the selection.
             EXPECT_EQ(StemAt(d, 0, 0, 1)->GetHalfBeamDirection(), 0);
             EXPECT_EQ(StemAt(d, 0, 0, 0)->GetHalfBeamDirection(), 1);
             EXPECT_EQ(StemAt(d, 0, 1, 0)->GetHalfBeamDirection(), 1);
             EXPECT_FALSE(StemAt(d, 0, 0, 1)->IsSelected());
         }},
        {"selected stems on two staves move by two steps", [](Content& c) {
             c.single->Select();
             c.other->Select();
         },
         [](Document& d, COperationTransaction& t) { d.part->MoveSelection(t, 2, 0); }, true,
         [](const Document& d, const Content&) {
             // 0x88000 is the word of a note that has not moved, as the unselected stem of the
             // pair shows. The two selected stems started alike, so equal words afterwards mean
             // both staves moved by the same amount.
             EXPECT_NE(NoteWord(StemAt(d, 0, 0, 1)), 0x88000);
             EXPECT_EQ(NoteWord(StemAt(d, 0, 1, 0)), NoteWord(StemAt(d, 0, 0, 1)));
             EXPECT_EQ(NoteWord(StemAt(d, 0, 0, 0)), 0x88000);
         }},
        {"a selected voice, and the text, are deleted", [](Content& c) {
             c.rest->Select();
             c.single->Select();
             c.text->Select();
         },
         [](Document& d, COperationTransaction& t) { d.part->DeleteSelection(t); }, true,
         [](const Document& d, const Content&) {
             // The pair keeps its stem; the single chord's event and the text go.
             ASSERT_EQ(CountEvents(*d.Cell(0, 0)), 1);
             ASSERT_NE(StemAt(d, 0, 0, 0), nullptr);
             // The measure began with three chunks. The rest's event survives because its other
             // voice was not selected, while the single chord's event loses its only voice and
             // goes with it; the text is the third.
             EXPECT_EQ(d.Cell(0, 0)->GetChunkCount(), 1);
             EXPECT_EQ(CountEvents(*d.Cell(0, 1)), 1);
         }},
        {"a chord whose partial beams hook left is deleted and comes back so", [](Content& c) {
             // A null transaction sets the value at once, before the first file is saved. The undo
             // must then bring back 0 and not the 1 a new stem has, or the files differ.
             c.single->ChangeParam(nullptr, CStemChunk::PARAM_HALF_BEAM, 0);
             c.single->Select();
         },
         [](Document& d, COperationTransaction& t) { d.part->DeleteSelection(t); }, true,
         [](const Document& d, const Content&) { EXPECT_EQ(CountEvents(*d.Cell(0, 0)), 1); }},
        {"two selected voices swap their placements", [](Content& c) {
             c.upper->Select();
             c.rest->Select();
             // The orders 1 and 3 are set directly as part of the starting state, so only the swap
             // itself is recorded.
             c.upper->ChangeVoiceOrder(nullptr, 1);
             c.rest->ChangeVoiceOrder(nullptr, 3);
         },
         [](Document& d, COperationTransaction& t) { d.part->SwapStems(t); }, true,
         [](const Document& d, const Content&) {
             const auto* event = dynamic_cast<const CVerticalEventChunk*>(d.Cell(0, 0)->GetChunk(0));
             ASSERT_NE(event, nullptr);
             // Slots stay as they were and only the orders change hands: voice 0 goes from 1 to 3
             // and voice 1 from 3 to 1.
             EXPECT_EQ(event->GetVoiceEntry(0)->GetVoiceOrder(), 3);
             EXPECT_EQ(event->GetVoiceEntry(1)->GetVoiceOrder(), 1);
             EXPECT_FALSE(event->GetVoiceEntry(0)->IsSelected());
         }},
        {"two selected voices of one order: the one further left goes behind", [](Content& c) {
             c.upper->Select();
             c.rest->Select();
             // With equal orders an exchange would change nothing, so SwapStems has to push one of
             // the two back instead.
             c.upper->ChangeVoiceOrder(nullptr, 2);
             c.rest->ChangeVoiceOrder(nullptr, 2);
         },
         [](Document& d, COperationTransaction& t) { d.part->SwapStems(t); }, true,
         [](const Document& d, const Content&) {
             const auto* event = dynamic_cast<const CVerticalEventChunk*>(d.Cell(0, 0)->GetChunk(0));
             ASSERT_NE(event, nullptr);
             // A sum of 8 with a maximum of 6 allows only 6 and 2: one voice keeps its order 2 and
             // the other goes up by 4. The check leaves open which of the two it is.
             EXPECT_EQ(event->GetVoiceEntry(0)->GetVoiceOrder() + event->GetVoiceEntry(1)->GetVoiceOrder(), 8);
             EXPECT_EQ(std::max(event->GetVoiceEntry(0)->GetVoiceOrder(), event->GetVoiceEntry(1)->GetVoiceOrder()), 6);
         }},
        {"after a voice change the slot's entry keeps its voice and a stray permanent voice goes", [](Content& c) {
             // The stem sits in slot 0 but claims permanent voice 2, which is the stray value the
             // fix has to clear.
             c.upper->SetPermanentVoice(2);
         },
         [](Document& d, COperationTransaction& t) {
             // This edit is called on the event itself and needs no selection; the pair is the
             // first chunk of the measure.
             dynamic_cast<CVerticalEventChunk*>(d.Cell(0, 0)->GetChunk(0))->FixPermanentVoices(&t, 1);
         },
         true,
         [](const Document& d, const Content&) {
             const auto* event = dynamic_cast<const CVerticalEventChunk*>(d.Cell(0, 0)->GetChunk(0));
             ASSERT_NE(event, nullptr);
             // -1 stands for no permanent voice. The stray 2 in slot 0 is cleared, and the entry
             // in slot 1, the slot passed to the call, is given voice 1.
             EXPECT_EQ(event->GetVoiceEntry(0)->GetPermanentVoice(), -1);
             EXPECT_EQ(event->GetVoiceEntry(1)->GetPermanentVoice(), 1);
         }},
        {"the selected stem's articulations go back to the defaults, the others' stay", [](Content& c) {
             tagStemArticulation marks;
             marks.SetDefaults();
             marks.bytes[0] = 1;
             marks.bytes[10] = 70;
             // Both stems of the staff get the same marks and only one is selected, so the other
             // shows whether the clearing keeps to the selection.
             c.single->SetArticulation(marks);
             c.upper->SetArticulation(marks);
             c.single->Select();
         },
         [](Document& d, COperationTransaction& t) { d.part->DeleteSelectedArticulations(t); }, true,
         [](const Document& d, const Content&) {
             // The whole record is compared with a newly defaulted one, so a byte the clearing
             // left behind would be found, while one byte is enough to show that the other stem
             // kept its marks.
             tagStemArticulation defaults;
             defaults.SetDefaults();
             EXPECT_EQ(StemAt(d, 0, 0, 1)->GetArticulation(), defaults);
             EXPECT_EQ(StemAt(d, 0, 0, 0)->GetArticulation().bytes[0], 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool history : {false, true}) {
            if (history && !row.recorded) continue;
            SCOPED_TRACE(history ? "recorded" : "direct");
            // Each pass builds its own document, because the edit and the selection of the pass
            // before would otherwise carry over.
            Document d;
            ASSERT_NE(d.part, nullptr);
            Content c = Fill(d);
            row.select(c);
            // Saved after select has run: the values a row sets directly are part of the state the
            // undo must return to, and are not undone themselves.
            const auto before = SaveScore(d.score);
            COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
            // Act puts all that the edit records into one action, so the single Undo below takes
            // the whole edit back even where it touched several chunks.
            if (history) d.Act([&row](Document& x) { row.edit(x, *x.t); });
            else row.edit(d, direct);
            row.check(d, c);
            if (!history) continue;
            const auto after = SaveScore(d.score);
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(SaveScore(d.score), before);
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(SaveScore(d.score), after);
            // After the redo the edited chunks may be new objects, so the check must find them
            // through the document; c holds pointers from before the edit.
            row.check(d, c);
        }
    }
}

// One call does either of two things depending on the selection: a single selected event is split
// into one event per voice, several are joined into one.
TEST(SelectionEditPart, AlignVerticallySplitsOneSelectedEventAndMergesSeveral)
{
    struct Row {
        const char* name;
        std::vector<int> selectedEvents;   // of staff 0 bar 0: the pair, the single chord
        int events;                        // staff 0 bar 0 afterwards
    };
    // The bar starts with two events. Splitting the pair gives 1 + 2 = 3, merging the pair with
    // the single chord gives 1, and an empty selection leaves 2.
    const Row rows[] = {
        {"nothing selected", {}, 2},
        {"one selected event of two voices spreads them", {0}, 3},
        {"two selected events merge", {0, 1}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool history : {false, true}) {
            SCOPED_TRACE(history ? "recorded" : "direct");
            Document d;
            ASSERT_NE(d.part, nullptr);
            Content c = Fill(d);
            // Index 0 is the pair and any other index the single chord's event. The event and each
            // of its entries are selected together; empty voice slots are skipped.
            for (int e : row.selectedEvents) {
                CVerticalEventChunk* event = e == 0 ? c.pair : c.single->GetVerticalEvent();
                event->Select();
                for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
                    if (CDurationChunk* entry = event->GetVoiceEntry(v)) entry->Select();
            }
            const auto before = SaveScore(d.score);
            COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
            if (history) d.Act([](Document& x) { x.part->AlignVertically(*x.t); });
            else d.part->AlignVertically(direct);
            // Held as a lambda because it must be true twice, after the edit and again after the
            // redo. Staff 1 has nothing selected and keeps its one event.
            const auto check = [&d, &row] {
                EXPECT_EQ(CountEvents(*d.Cell(0, 0)), row.events);
                EXPECT_EQ(CountEvents(*d.Cell(0, 1)), 1);
                // Every voice is still there, in some event.
                int voices = 0;
                for (int i = 0; i < d.Cell(0, 0)->GetChunkCount(); ++i)
                    if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(d.Cell(0, 0)->GetChunk(i))) voices += event->CountVoices(false);
                // The pair brings a stem and a rest and the single chord a stem. In the merge both
                // stems come from voice 0, so one of them has to move to a free slot; if it
                // replaced the other, the count would be 2.
                EXPECT_EQ(voices, 3);
            };
            check();
            for (int i = 0; i < d.Cell(0, 0)->GetChunkCount(); ++i) EXPECT_FALSE(d.Cell(0, 0)->GetChunk(i)->IsSelected());
            // Without a selection nothing has changed, so there is no step to undo and the test
            // below that the files differ would not hold.
            if (!history || row.selectedEvents.empty()) continue;
            const auto after = SaveScore(d.score);
            // Makes sure the edit changed the file; otherwise the undo comparison would pass
            // without having undone anything.
            EXPECT_NE(after, before);
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(SaveScore(d.score), before);
            EXPECT_EQ(CountEvents(*d.Cell(0, 0)), 2);
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(SaveScore(d.score), after);
            check();
        }
    }
}

TEST(SelectionEditBar, SelectedTimeSignatureOfABarIsDeleted)
{
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "recorded" : "direct");
        Document d;
        ASSERT_NE(d.part, nullptr);
        // This signature is in force from bar 0 on, until the next line makes bars 1 and 2 use one
        // of their own.
        CTimeSignatureChunk* common = d.Bar(0)->ChangeTimeSignature(4, 4);
        CTimeSignatureChunk* waltz = d.Bar(1)->ChangeTimeSignature(3, 4);
        ASSERT_NE(waltz, common);
        waltz->Select();
        const auto before = SaveScore(d.score);
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        if (history) d.Act([](Document& x) { x.Grid().DeleteSelection(*x.t); });
        else d.Grid().DeleteSelection(direct);
        // Bars share the signature object in force, so comparing pointers shows that bars 1 and 2
        // fell back to the very signature of bar 0 and did not get a copy of it.
        EXPECT_EQ(d.Bar(1)->GetTimeSignature(), common);
        EXPECT_EQ(d.Bar(2)->GetTimeSignature(), common);
        // Only the signature was selected, so all three bars must still be there.
        EXPECT_EQ(d.Grid().GetSystemCount(), 3);
        // 172032 is the length of a 4/4 bar, 43008 for each quarter. The measure had been in 3/4,
        // so its length must follow the signature it now uses.
        EXPECT_EQ(d.Cell(1, 0)->GetBarLength(), 172032);
        if (!history) continue;
        const auto after = SaveScore(d.score);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(SaveScore(d.score), before);
        // The undo makes the signature anew, so it is known by its numerator and not by the old
        // waltz pointer.
        ASSERT_NE(d.Bar(1)->GetTimeSignature(), common);
        EXPECT_EQ(d.Bar(1)->GetTimeSignature()->GetNumerator(), 3);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(SaveScore(d.score), after);
    }
}

TEST(SelectionEditUnify, BarsTakeTheFirstVisibleMeasuresKeyAndOneTimeSignature)
{
    struct Row {
        const char* name;
        bool hideFirst;                  // staff 0 bar 0 hidden: staff 1 gives bar 0's key
        std::vector<int> counts;         // key counts of staves 0..2 in bar 0, then in bar 1
    };
    // Before the call staff 0 has a key of 2 and staff 1 one of 1. With staff 0 hidden in bar 0,
    // that bar takes the 1, the hidden measure included. Bar 1 is decided for itself: its first
    // measure is visible and still has 2, so the change in bar 0 must not carry over.
    const Row rows[] = {
        {"staff 0 gives the key", false, {2, 2, 2, 2, 2, 2}},
        {"a hidden first measure is passed over", true, {1, 1, 1, 2, 2, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d;
        ASSERT_NE(d.part, nullptr);
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        // The two keys differ in count, so the count alone tells which staff a measure's key came
        // from.
        d.Cell(0, 0)->ChangeKeySignature(&direct, 2, CKeySignatureChunk::kFlats, false);
        d.Cell(0, 1)->ChangeKeySignature(&direct, 1, CKeySignatureChunk::kSharps, false);
        if (row.hideFirst) d.Cell(0, 0)->SetVisible(false);
        d.part->UnifyBarKeySignatures(direct);
        std::vector<int> counts;
        for (int j = 0; j < 2; ++j)
            for (int s = 0; s < 3; ++s) {
                const CKeySignatureChunk* key = d.Cell(j, s)->GetKeySignature();
                // -1 marks a measure without a key, which no expected row contains, so a lost key
                // fails the comparison instead of ending the test on a null pointer.
                counts.push_back(key ? key->GetCount() : -1);
            }
        EXPECT_EQ(counts, row.counts);
    }

    // Time signatures: bar 1's goes; without one at bar 0 a common-time signature begins there.
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "recorded" : "direct");
        Document d;
        ASSERT_NE(d.part, nullptr);
        // Bar 0 is left without a signature on purpose, so the clean-up must both remove the two
        // later ones and make one at the start.
        d.Bar(1)->ChangeTimeSignature(3, 4);
        d.Bar(2)->ChangeTimeSignature(6, 8);
        const auto before = SaveScore(d.score);
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        if (history) d.Act([](Document& x) { x.part->UnifyTimeSignatures(*x.t); });
        else d.part->UnifyTimeSignatures(direct);
        // A failed ASSERT inside the lambda leaves only the lambda, and the test goes on with the
        // lines after the call.
        const auto check = [&d] {
            const CTimeSignatureChunk* first = d.Bar(0)->GetTimeSignature();
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->GetNumerator(), 4);
            // A denominator of 0 is how common time is stored when it is shown as the symbol and
            // not as 4 over 4.
            EXPECT_EQ(first->GetDenominator(), 0);
            EXPECT_EQ(d.Grid().GetTimeSignatureCount(), 1);
            for (int j = 1; j < 3; ++j) EXPECT_EQ(d.Bar(j)->GetTimeSignature(), first) << j;
        };
        check();
        if (!history) continue;
        const auto after = SaveScore(d.score);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(SaveScore(d.score), before);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(SaveScore(d.score), after);
        check();
    }
}

namespace {

// (voice, controller, value) of the controller elements of the measure.
std::vector<std::vector<int>> Controllers(const CMeasure& m)
{
    std::vector<std::vector<int>> found;
    for (int i = 0; i < m.GetChunkCount(); ++i)
        if (const auto* c = dynamic_cast<const CFakeController*>(m.GetChunk(i))) {
            // An EXPECT notes a failure without returning, so it can stand in a function that has
            // a result; an ASSERT could not.
            EXPECT_EQ(c->GetPosition(), 0);
            found.push_back({c->GetValues().voice, c->GetValues().second, c->GetValues().value});
        }
    return found;
}

// Controller 10 is pan in the MIDI standard. The element keeps the value times 128, so 114 is
// expected as 14592 and 14 as 1792, one row for each of the four voices in voice order.
std::vector<std::vector<int>> PanOfVoices(int pan)
{
    std::vector<std::vector<int>> rows;
    for (int v = 0; v < 4; ++v) rows.push_back({v, 10, pan * 128});
    return rows;
}

} // namespace

TEST(SelectionEditPan, PairOfStavesGetsControllersOfPan14And114)
{
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "recorded" : "direct");
        // The maker is shared by the whole program and not owned by the document, so it must be in
        // place before the edit and taken out at the end of each pass. It answers null for a tag
        // other than the controller's.
        SetMidiMeasureChunkMaker([](DWORD tag, DWORD id, int) -> std::unique_ptr<CMeasureChunk> {
            return tag == MakeTag("ctrl") ? std::make_unique<CFakeController>(id) : nullptr;
        });
        Document d;
        ASSERT_NE(d.part, nullptr);
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        // The order of the staves matters: the first one passed, staff 1, gets 14 and the second,
        // staff 0, gets 114.
        if (history) d.Act([](Document& x) { x.Grid().SetPianoPan(*x.t, x.Staff(1), x.Staff(0)); });
        else d.Grid().SetPianoPan(direct, d.Staff(1), d.Staff(0));
        EXPECT_EQ(Controllers(*d.Cell(0, 0)), PanOfVoices(114));
        EXPECT_EQ(Controllers(*d.Cell(0, 1)), PanOfVoices(14));
        // The third staff was not passed, and bar 1 of staff 0 stays empty because the controllers
        // go only into the first bar.
        EXPECT_TRUE(Controllers(*d.Cell(0, 2)).empty());
        EXPECT_TRUE(Controllers(*d.Cell(1, 0)).empty());
        if (history) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_TRUE(Controllers(*d.Cell(0, 0)).empty());
            EXPECT_TRUE(Controllers(*d.Cell(0, 1)).empty());
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(Controllers(*d.Cell(0, 1)), PanOfVoices(14));
        }
        // A staff of another grid is passed over.
        Document other;
        // The second staff may be null, and the first belongs to another document's grid, so the
        // call has nothing to do and must leave that staff's measure empty.
        d.Grid().SetPianoPan(direct, other.Staff(0), nullptr);
        EXPECT_TRUE(Controllers(*other.Cell(0, 0)).empty());
        SetMidiMeasureChunkMaker(nullptr);
        // Without the MIDI model's maker no element can be made.
        COperationTransaction plain(&other.doc, nullptr, other.doc.GetIdCounter());
        // Called straight on the staff, with the maker taken out: the result is 0 and the measure
        // gets no chunk, so a missing maker is a quiet no-op.
        EXPECT_EQ(other.Staff(0)->SetPanAllVoices(plain, 114), 0);
        EXPECT_EQ(other.Cell(0, 0)->GetChunkCount(), 0);
    }
}

namespace {

// All the stems and rests of the grid's measures.
std::vector<CDurationChunk*> AllEntries(const Document& d)
{
    // The order is by bar, then staff, chunk and voice. It depends only on the document's content,
    // so an index drawn at random picks the same entry on each run.
    std::vector<CDurationChunk*> entries;
    for (int j = 0; j < d.Grid().GetSystemCount(); ++j)
        for (int s = 0; s < d.Grid().GetStaffCount(); ++s) {
            const CMeasure* m = d.Cell(j, s);
            for (int i = 0; i < m->GetChunkCount(); ++i)
                if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(i)))
                    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
                        if (CDurationChunk* entry = event->GetVoiceEntry(v)) entries.push_back(entry);
        }
    return entries;
}

} // namespace

// Runs up to 120 edits of nine kinds in a random mix, each as one action, then undoes them all and
// redoes them all. This catches an edit whose undo works alone but not after others have changed
// the same chunks.
TEST(SelectionEditRandom, MixedSelectionAndBeamEditsUndoAndRedoWhole)
{
    InitQsnFactory();
    Document d;
    ASSERT_NE(d.part, nullptr);
    Fill(d);
    BeamDirect(d, *d.Cell(1, 0), Entries(Chords(*d.Cell(1, 0), 7400, {kEighth, kEighth, kEighth, kEighth, kQuarter, kEighth}), 0, 4));
    // The same rhythm as bar 1 but without beams, so beaming can be copied between the two bars in
    // either direction.
    const auto plain = Chords(*d.Cell(2, 0), 7500, {kEighth, kEighth, kEighth, kEighth, kQuarter, kEighth});
    // Marks for the articulation clearing to take away.
    tagStemArticulation marks;
    marks.SetDefaults();
    marks.bytes[1] = 1;
    for (CStemChunk* stem : plain) stem->SetArticulation(marks);
    const auto original = SaveScore(d.score);
    // The fixed seed makes a failure repeatable. The engine's numbers are laid down by the C++
    // standard, and the plain remainder keeps the draws the same on every library, which a
    // standard distribution would not promise.
    std::mt19937 random(20261215);
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int actions = 0;
    for (int step = 0; step < 120; ++step) {
        // Gathered anew at each step, because the edit before may have deleted entries or put new
        // objects in their place.
        const std::vector<CDurationChunk*> entries = AllEntries(d);
        // Deletions wear the content down. Stopping here also keeps below from being called with
        // 0, which would divide by zero.
        if (entries.size() < 4) break;
        CDurationChunk* entry = entries[static_cast<size_t>(below(static_cast<int>(entries.size())))];
        const int bar = 1 + below(2);
        // The draws come in a fixed order of entry, bar and kind, so a new draw or a new kind
        // changes all the steps that follow and can shift the number of actions checked at the
        // end.
        const int kind = below(9);
        d.t->Begin(44164);
        switch (kind) {
        case 0:
            entry->Select();
            d.part->FlipHalfBeams(*d.t);
            break;
        case 1:
            entry->Select();
            d.part->MoveSelection(*d.t, below(2) ? 1 : -2, 0);
            break;
        case 2:
            entry->Select();
            d.part->DeleteSelection(*d.t);
            break;
        case 3: d.Cell(bar, 0)->Rebeam(d.t.get()); break;
        case 6:
            // Every voice of the entry's event.
            for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
                if (CDurationChunk* voice = entry->GetVerticalEvent()->GetVoiceEntry(v)) voice->Select();
            d.part->SwapStems(*d.t);
            break;
        case 7:
            entry->Select();
            d.part->DeleteSelectedArticulations(*d.t);
            break;
        case 8:
            // The entry's event alone (split) or with the next one (merge).
            for (CVerticalEventChunk* event : {entry->GetVerticalEvent(), below(2) ? entry->GetVerticalEvent()->GetNextVerticalEvent(true, false) : nullptr}) {
                // The second event is null when the draw asks for a split, and also when no event
                // follows.
                if (!event) continue;
                event->Select();
                for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
                    if (CDurationChunk* voice = event->GetVoiceEntry(v)) voice->Select();
            }
            d.part->AlignVertically(*d.t);
            break;
        case 4: d.Cell(bar, 0)->DeleteOwnBeams(d.t.get()); break;
        // Kind 5. 3 - bar is the other of the two beamed bars: 2 for bar 1 and 1 for bar 2.
        default: d.Cell(bar, 0)->CopyBeamingFrom(d.t.get(), *d.Cell(3 - bar, 0)); break;
        }
        // Some kinds leave chunks selected, which the next step's edit would otherwise take in
        // with its own.
        d.part->DeselectAll();
        // End tells whether the action holds anything. An edit that had nothing to do adds no undo
        // step, so counting it would break the comparison with undone.
        if (d.t->End()) ++actions;
    }
    // A lower bound, so the test fails if the content runs out early or most edits come to
    // nothing.
    ASSERT_GT(actions, 30);
    const auto final = SaveScore(d.score);
    EXPECT_NE(final, original);
    int undone = 0;
    while (d.history.Undo()) ++undone;
    // Each action that was counted must be exactly one undo step, neither split in two nor joined
    // with its neighbour.
    EXPECT_EQ(undone, actions);
    EXPECT_EQ(SaveScore(d.score), original);
    while (d.history.Redo()) {
    }
    EXPECT_EQ(SaveScore(d.score), final);
}

}  // namespace selection_edit_operations_test
