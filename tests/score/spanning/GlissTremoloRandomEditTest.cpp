// A seeded random run of glissando and tremolo edits (visibility, stroke counts, pastes, staff
// moves, deletions of records, notes and chords) that undoes to the very file it started from and
// redoes to the file it ended with.
#include "GlissTremoloFixture.h"

#include "undo/core/PasteAssociationsMap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace gliss_tremolo_random_edit_test {

namespace {

using namespace gt_fixture;

Layout Scene()
{
    Layout l;
    l.staves = 2;
    l.bars = 3;
    l.chords = {{0, 0, 0x1000, {0x88004}},
                {0, 1, 0x1000, {0x88006}},
                {0, 0, 0x3000, {0x88000, 0x88002, 0x88004}, -1792},
                {0, 0, 0x6000, {0x88002}, -1792},
                {0, 2, 0x2000, {0x88001, 0x88003}},
                {1, 1, 0x2000, {0x88005}},
                {1, 2, 0x2000, {0x88002}},
                {0, 2, 0x6000, {0x88007}}};
    // Chord 1's note ends the first glissando and starts the second, which is hidden and ends on
    // the upper note of chord 4. The third is the only record of staff 1.
    l.glissandi = {{0, 0, 1, 0}, {1, 0, 4, 1, 0, 1}, {5, 0, 6, 0, 1}};
    // Chord 4 is in the hidden second tremolo as well as at the end of a glissando, so deleting it
    // touches two records at once.
    l.tremolos = {{2, 3, 3}, {4, 7, 2, 0, 1}};
    return l;
}

// Every stem of the staff, bar by bar.
std::vector<CStemChunk*> Stems(Document& d, int staff)
{
    std::vector<CStemChunk*> stems;
    // The inner loop has no count to go by; it stops when Stem gives null, so a bar without chords
    // adds nothing.
    for (int bar = 0; bar < d.Grid()->GetSystemCount(); ++bar)
        for (int i = 0; CStemChunk* stem = d.Stem(bar, i, staff); ++i) stems.push_back(stem);
    return stems;
}

} // namespace

TEST(GlissTremoloRandomEdit, SeededEditsUndoToTheOriginalFile)
{
    // One generator with a fixed seed serves all six runs: each run gets different edits, yet the
    // whole test repeats exactly. Adding, removing or reordering a draw changes every edit after
    // it.
    std::mt19937 random(20261215);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        Document d(Scene());
        ASSERT_TRUE(d.loaded);
        span_fixture::ExpectEditsUndoAndRedo(
            d, 14,
            [&] {
                // Counts, stems and records are gathered anew for each edit, since earlier ones
                // may have removed them. The checks for an empty list also keep the remainders
                // below from dividing by zero.
                const int staff = static_cast<int>(random() % 2);
                const int count = d.Staff(staff)->GetSpanningCount();
                std::vector<CStemChunk*> stems = Stems(d, staff);
                CLongChunkData* record = count > 0 ? d.Record(static_cast<int>(random() % static_cast<unsigned>(count)), staff) : nullptr;
                CStemChunk* stem = stems.empty() ? nullptr : stems[random() % stems.size()];
                // Values 6 and 7 both fall to the default, so a paste is drawn twice as often as
                // any other edit.
                const unsigned what = random() % 8;
                switch (what) {
                case 0:
                    if (record) record->ChangeHidden(&d.t, !record->GetStoredHidden());
                    break;
                case 1:
                    // The record may be a glissando, which is offered the stroke property too, and
                    // the new count of 1 to 4 may equal the present one.
                    if (record) record->ChangeProperty(&d.t, CLongTremoloChunkData::kPropStrokes, 1 + static_cast<int>(random() % 4));
                    break;
                case 2:
                    if (record) record->Delete(&d.t, 0);
                    break;
                case 3:
                    if (record) record->ReattachToStaff(&d.t);
                    break;
                case 4:
                    if (stem && stem->GetNoteCount() > 0) stem->GetNote(static_cast<int>(random() % static_cast<unsigned>(stem->GetNoteCount())))->Delete(&d.t);
                    break;
                case 5:
                    if (stem) stem->Delete(&d.t);
                    break;
                default:
                    // A paste of the record onto two chords of the staff (their notes or stems).
                    if (record && stems.size() >= 2) {
                        // Both draws may pick the same chord, so a tremolo can be pasted with one
                        // stem in both places, and a glissando with a single note at both ends.
                        CStemChunk* a = stems[random() % stems.size()];
                        CStemChunk* b = stems[random() % stems.size()];
                        CPasteAssociationsMap map;
                        if (auto* g = dynamic_cast<CGlissChunkData*>(record)) {
                            if (g->GetStartNote() && a->GetNoteCount() > 0) map.Add(g->GetStartNote()->GetId(), a->GetLastNote());
                            if (g->GetEndNote() && b->GetNoteCount() > 0) map.Add(g->GetEndNote()->GetId(), b->GetFirstNote());
                        } else if (auto* t = dynamic_cast<CLongTremoloChunkData*>(record)) {
                            if (t->GetFirstStem()) map.Add(t->GetFirstStem()->GetId(), a);
                            if (t->GetSecondStem()) map.Add(t->GetSecondStem()->GetId(), b);
                        }
                        // The paste goes ahead even with an empty or half-filled map, as happens
                        // when the record has already lost a member.
                        record->PasteInto(d.Staff(staff), &d.t, map, 0, 0);
                    }
                    break;
                }
                return true;
            },
            [&] {
                d.Rebuild();
            });
    }
}

}  // namespace gliss_tremolo_random_edit_test
