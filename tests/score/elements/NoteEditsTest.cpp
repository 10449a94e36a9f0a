// Edits of duration elements, stems and notes: the key speller and respelling, voice changes,
// stem flips and voice splits, ties, tool matching, deletion and paste.
#include "platform/core/MessageBox.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DragDescriptor.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/KeySpeller.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/PasteAssociationsMap.h"

#include "../model/PartRecords.h"
#include "../spanning/ArcFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace note_edits_test {

namespace {

using namespace part_records;

// Id of the measure in bar 0; the measure of bar j has id 1000 + j, so vertical event records name
// kMeasure or kMeasure + 1 as their owner.
constexpr DWORD kMeasure = 1000;
constexpr int kSharps = CKeySignatureChunk::kSharps;
constexpr int kFlats = CKeySignatureChunk::kFlats;

// Signed semitone change of an accidental code, wrapped so that it can stand inside an expression.
// The result starts at 0 and comes back through the reference argument.
int AlterationOfCode(int code)
{
    int a = 0;
    CNoteChunk::AlterationOfCode(code, a);
    return a;
}

// ---------------------------------------------------------------------------------------------
// Key speller

TEST(KeySpellerTest, SpellingsUnderKeySignatures)
{
    // One row: key number, kind and count of the signature, and the expected octave, letter and
    // accidental. Letters run from 0 for C to 6 for B, and octave 5 begins at key 60.
    struct Case {
        const char* name;
        int key;
        int kind;
        int count;
        tagSpelledKey spelled;
    };
    // The octave belongs to the written letter, not to key / 12. B sharp for key 60 is octave 4,
    // letter 6: 48 + 11 + 1 = 60. C flat for key 71 is octave 6, letter 0: 72 + 0 - 1 = 71. Keys
    // held at 127 end on G of octave 10: 120 + 7.
    const Case cases[] = {
        {"middle C", 60, 0, 0, {5, 0, 0}},
        {"black key 1 without a key is D flat", 61, 0, 0, {5, 1, ACC_FLAT}},
        {"F sharp in G major", 66, kSharps, 1, {5, 3, ACC_SHARP}},
        {"F in G major keeps its letter", 65, kSharps, 1, {5, 3, 0}},
        {"B flat in F major", 70, kFlats, 1, {5, 6, ACC_FLAT}},
        {"black key under flats is a flat", 61, kFlats, 2, {5, 1, ACC_FLAT}},
        {"B sharp in C sharp major lies an octave below key / 12", 60, kSharps, 7, {4, 6, ACC_SHARP}},
        {"C flat in C flat major lies an octave above", 71, kFlats, 7, {6, 0, ACC_FLAT}},
        {"E sharp in C sharp major", 65, kSharps, 7, {5, 2, ACC_SHARP}},
        {"E outside C sharp major keeps its letter", 64, kSharps, 7, {5, 2, 0}},
        {"an unknown kind counts as no key", 61, 7, 3, {5, 1, ACC_FLAT}},
        {"keys above 127 are held at 127", 300, 0, 0, {10, 4, 0}},
        {"counts above 7 are held at 7", 71, kFlats, 40, {6, 0, ACC_FLAT}},
    };
    for (const Case& c : cases) {
        const tagSpelledKey s = SpellKey(c.key, c.kind, c.count);
        EXPECT_EQ(s.octave, c.spelled.octave) << c.name;
        EXPECT_EQ(s.name, c.spelled.name) << c.name;
        EXPECT_EQ(s.accidental, c.spelled.accidental) << c.name;
    }
}

// Runs through all 128 keys under no signature, sharps and flats with counts 0 to 7, and turns
// each spelling back into a key. F sharp for 66 gives 5 + 1 + 12 * 5 = 66. A spelling with the
// wrong octave at B sharp or C flat would be off by 12.
TEST(KeySpellerTest, EverySpellingSoundsItsKey)
{
    // Semitones above C of the seven letters.
    constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int kind : {0, kSharps, kFlats}) {
        for (int count = 0; count <= 7; ++count) {
            for (int key = 0; key <= 127; ++key) {
                const tagSpelledKey s = SpellKey(key, kind, count);
                // These two are ASSERT, not EXPECT, because the letter indexes the seven-entry
                // table two lines on; a letter out of range has to end the test before that read.
                ASSERT_GE(s.name, 0);
                ASSERT_LE(s.name, 6);
                EXPECT_EQ(kLetterSemitones[s.name] + AlterationOfCode(s.accidental) + 12 * s.octave, key)
                    << "key " << key << " kind " << kind << " count " << count;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Fixtures

class NoteEditsTest : public ::testing::Test {
protected:
    // The message box service is a single shared instance, so its list of shown boxes is emptied
    // before and after each test; otherwise boxes from one test would still be listed in the next.
    void SetUp() override
    {
        RegisterGridCreators();
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override { CMessageBoxService::Instance().ClearShown(); }
};

// One staff of `bars` bars (measures 1000 + j) with a clef of the kind in bar 0; `records` writes
// the elements, whose ids measure j lists in chunks[j].
std::unique_ptr<CPart> LoadBars(int clef, const std::vector<std::vector<DWORD>>& chunks, const std::function<void(CQsnWriteStream&)>& records,
                                const std::vector<DWORD>& spanning = {})
{
    CQsnWriteStream w;
    // The caller's lists are const, so the clef id goes into a copy. It is put at the front of bar
    // 0 to come before the first event. Id 500 is therefore taken, and `records` must not use it
    // for an element of its own.
    std::vector<std::vector<DWORD>> listed = chunks;
    if (!listed.empty()) listed[0].insert(listed[0].begin(), 500);
    // The staff part with its lists of ids is written first, then the clef, then the caller's
    // elements. An id listed in `chunks` or `spanning` needs its record from the callback. Callers
    // check the returned part for null before they use it.
    WriteOneStaffPart(w, listed, spanning);
    WriteClefRecord(w, 500, kMeasure, 0, clef);
    records(w);
    return LoadPart(w);
}

// Each bar is a system of its own in the grid, so the bar number picks the system, and the one
// staff makes the measure index 0. Nothing is checked on the way: the part must be loaded and the
// bar must exist.
CMeasure* MeasureOf(const CPart& part, int bar) { return part.GetGrid()->GetSystem(bar)->GetMeasure(0); }

CVerticalEventChunk* FirstEvent(const CPart& part, int bar)
{
    // The search goes by tag, so the clef at the front of bar 0 is passed over. A bar without an
    // event gives null, since a dynamic_cast of null stays null.
    return dynamic_cast<CVerticalEventChunk*>(MeasureOf(part, bar)->FindFirstChunk(TAG_VERT));
}

// Null both when the bar has no event and when the voice is empty or holds a rest. Tests use this
// after a voice change to see which slot the stem now sits in.
CStemChunk* StemOf(const CPart& part, int bar, int voice = 0)
{
    CVerticalEventChunk* event = FirstEvent(part, bar);
    return event ? dynamic_cast<CStemChunk*>(event->GetVoiceEntry(voice)) : nullptr;
}

// Bar 0 (and bar 1 when twoBars) with one event at 0x1000 whose voice-0 stem holds one note at the
// position; with twoBars the two notes are tied.
std::unique_ptr<CPart> LoadOneNote(int position, bool twoBars = false)
{
    // The ids follow one pattern: 300, 400 and 600 for event, stem and note in bar 0, and 320, 420
    // and 620 in bar 1. Tie 900 joins 600 to 620. The first note names it in the last field of its
    // record, as the outgoing tie, and the second in the field before, as the incoming one.
    auto records = [position, twoBars](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
        WriteStemRecord(w, 400, {{300}, {600}});
        WriteNoteRecord(w, 600, {400, position, 0, 0, 0, 0, 0, twoBars ? 900u : 0u});
        if (!twoBars) return;
        WriteVertRecord(w, {320, kMeasure + 1, 0x1000, {420}});
        WriteStemRecord(w, 420, {{320}, {620}});
        WriteNoteRecord(w, 620, {420, position, 0, 0, 0, 0, 900});
        arc_fixture::WriteTieRecord(w, 900, 10, 600, 620, 1, 0);
    };
    // The tie has to be listed among the spanning elements as well as written as a record, hence
    // the extra {900} in the two-bar form.
    return twoBars ? LoadBars(CLEF_TREBLE, {{300}, {320}}, records, {900}) : LoadBars(CLEF_TREBLE, {{300}}, records);
}

// The alteration of a letter in all octaves.
CAccidentalState StateWith(int name, int alteration)
{
    // The state has one slot for each letter of each octave, at octave * 7 + letter, and slots
    // left alone stay 0. Letter 3 with alteration 1 sets slots 3, 10, 17 and so on up to 73: F
    // sharp in all eleven octaves.
    CAccidentalState state{};
    for (int octave = 0; octave < 11; ++octave) state[static_cast<size_t>(octave * 7 + name)] = alteration;
    return state;
}

// ---------------------------------------------------------------------------------------------
// Respelling

TEST_F(NoteEditsTest, SetKeyRespellsUnderTheKeyAndTheStateInForce)
{
    // Treble clef: 0x8000 is E above middle C, 0x7FFE middle C.
    struct Case {
        const char* name;
        int kind;
        int count;
        int letter;       // letter altered in the state before the event
        int alteration;
        int key;
        int position;
        int accidental;
        int startPosition = 0x88003;
        int startAccidental = ACC_NONE;
    };
    // Positions count letters from E at 0x88000: F is 0x88001, B is 0x88004, D is 0x87FFF and the
    // B below middle C is 0x87FFD. The expected sign depends on what is in force: with F sharp in
    // the state, key 66 needs no sign, while key 65 is the same letter with a natural.
    const Case cases[] = {
        // The note's own old sharp is not in force for its new spelling.
        {"F sharp written back as F needs no sign", 0, 0, 0, 0, 65, 0x88001, ACC_NONE, 0x88001, ACC_SHARP},
        {"key 61 in C major is D flat", 0, 0, 0, 0, 61, 0x87FFF, ACC_FLAT},
        {"F sharp already in force needs no sign", kSharps, 1, 3, 1, 66, 0x88001, ACC_NONE},
        {"F under a sharp in force shows a natural", kSharps, 1, 3, 1, 65, 0x88001, ACC_NATURAL},
        {"B under a flat in force shows a natural", kFlats, 1, 6, -1, 71, 0x88004, ACC_NATURAL},
        {"B flat in F major needs no sign", kFlats, 1, 6, -1, 70, 0x88004, ACC_NONE},
        {"B sharp in C sharp major sits below middle C", kSharps, 7, 6, 1, 60, 0x87FFD, ACC_NONE},
        {"key 63 without a key is E flat", 0, 0, 0, 0, 63, 0x88000, ACC_FLAT},
    };
    for (const Case& c : cases) {
        auto part = LoadOneNote(0x88003);
        ASSERT_NE(part, nullptr) << c.name;
        // Rows with a count of 0 leave the measure without a signature. The state is set up
        // separately below, because the signature decides the letter and the state decides whether
        // a sign has to be shown.
        if (c.count > 0) MeasureOf(*part, 0)->ChangeKeySignature(nullptr, c.count, c.kind, false);
        CVerticalEventChunk* event = FirstEvent(*part, 0);
        CNoteChunk* note = StemOf(*part, 0)->GetNote(0);
        // Position and old accidental are set before the state is applied to the event. In the
        // first row this means the event has taken in the note's own sharp when SetKey runs, which
        // is the situation that row is about.
        note->SetPosition(c.startPosition, true);
        note->SetAccidental(c.startAccidental);
        CAccidentalState state = StateWith(c.letter, c.alteration);
        // SetKey has no argument for the accidentals in force, so the event must be given them
        // beforehand. Changing the key first would spell the note without the state of this row.
        event->ApplyAccidentals(state);
        note->SetKey(c.key, nullptr);
        EXPECT_EQ(note->GetPositionWord(), c.position) << c.name;
        EXPECT_EQ(note->GetAccidental(), c.accidental) << c.name;
        EXPECT_EQ(note->GetKey(true), c.key) << c.name;
    }
}

// Edits the chain from both ends: first through the second note, then through the first. Each time
// both notes must change together, as a tie joins notes of one pitch. Key 62 moves middle C at
// 0x87FFE up one step to D at 0x87FFF.
TEST_F(NoteEditsTest, SetKeyAppliesToTheWholeTieChain)
{
    auto part = LoadOneNote(0x87FFE, true);
    ASSERT_NE(part, nullptr);
    CNoteChunk* first = StemOf(*part, 0)->GetNote(0);
    CNoteChunk* second = StemOf(*part, 1)->GetNote(0);
    ASSERT_EQ(first->GetNextTiedNote(), second);
    // Each bar starts from an empty state of its own, so that nothing carries over from bar 0 to
    // bar 1 and both notes are respelled under known accidentals.
    for (int bar = 0; bar < 2; ++bar) {
        CAccidentalState state{};
        FirstEvent(*part, bar)->ApplyAccidentals(state);
    }
    second->SetKey(62, nullptr);
    EXPECT_EQ(first->GetPositionWord(), 0x87FFF);
    EXPECT_EQ(second->GetPositionWord(), 0x87FFF);
    EXPECT_EQ(first->GetKey(true), 62);
    EXPECT_EQ(second->GetKey(false), 62);
    // A black key: both notes of the chain are written E flat (the bar line clears the sign).
    first->SetKey(63, nullptr);
    EXPECT_EQ(first->GetAccidental(), ACC_FLAT);
    EXPECT_EQ(second->GetAccidental(), ACC_FLAT);
    EXPECT_EQ(second->GetKey(true), 63);
}

TEST_F(NoteEditsTest, RespellingOnADrumStaffLooksUpTheDrumMap)
{
    auto records = [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
        WriteStemRecord(w, 400, {{300}, {600}});
        WriteNoteRecord(w, 600, {400, 0x88004});
    };
    auto part = LoadBars(CLEF_PERCUSSION, {{300}}, records);
    ASSERT_NE(part, nullptr);
    CNoteChunk* note = StemOf(*part, 0)->GetNote(0);
    const CDrumMap& map = MeasureOf(*part, 0)->GetStaff()->GetDrumMap();
    // The row of the drum map follows from the number of visible staff lines: five lines give (5 -
    // 1) % 5 = 4. The test reads the key from the staff's own map, so it doesn't depend on which
    // drum is assigned there.
    const int row = (MeasureOf(*part, 0)->GetVisibleLineCount() - 1) % 5;
    const int key = map.Get(row, 3);
    ASSERT_GT(key, 0);
    // Several columns of the row may hold the same key, and respelling picks the first of them.
    // The loop ends at column 3 at the latest, because the key was read from there.
    int first = 0;
    while (map.Get(row, first) != key) ++first;
    note->SetKey(key, nullptr);
    // Column 0 of the map lies at 0x87FF8, eight steps below 0x88000, and each further column is
    // one step higher.
    EXPECT_EQ(note->GetPositionWord(), 0x87FF8 + first);
    EXPECT_EQ(note->GetKey(true), key);
    // A key the map does not hold leaves the note where it was.
    const int before = note->GetPositionWord();
    note->RespellToKey(128, nullptr);
    EXPECT_EQ(note->GetPositionWord(), before);
}

// ---------------------------------------------------------------------------------------------
// Duration edits

TEST_F(NoteEditsTest, ParameterEditsOfDurationElements)
{
    CRestChunk rest(1, 4, 0);
    // Kinds are held at 9, so 12 ends up as 9. Among the kinds used in these tests, 2 is a whole
    // note, 3 a half and 4 a quarter.
    rest.ChangeKind(nullptr, 12);
    EXPECT_EQ(rest.GetKind(), 9);
    rest.ChangeFermata(nullptr, 0x1FF);   // one byte: -1, above
    EXPECT_EQ(rest.GetFermata(), -1);
    // Like the fermata, the voice order keeps only the low byte: 0x103 becomes 3.
    rest.ChangeVoiceOrder(nullptr, 0x103);
    EXPECT_EQ(rest.GetVoiceOrder(), 3);
    rest.ChangeParam(nullptr, CDurationChunk::PARAM_FERMATA_PERCENT, 80);
    EXPECT_EQ(rest.GetFermataPercent(), 80);
    rest.ChangeHidden(nullptr, true);
    EXPECT_TRUE(rest.IsHidden());
    rest.ChangePermanentVoice(nullptr, 2);
    EXPECT_EQ(rest.GetPermanentVoice(), 2);
    // -1 means that no permanent voice is set. Voice 0 is a real voice and can't serve for that.
    rest.ClearPermanentVoice(nullptr);
    EXPECT_EQ(rest.GetPermanentVoice(), -1);
    rest.ChangeBasePitch(nullptr, 0x88006);
    rest.MoveVertically(nullptr, -3, 1);   // the staff count does not move rests
    EXPECT_EQ(rest.GetBasePitch(), 0x88003);
    // A whole note has no stem line: its heads go to the stem-down side when the kind changes.
    CStemChunk stem(2, 4, 0);
    stem.NewNote(3, 0x88000);
    EXPECT_EQ(stem.GetNote(0)->GetSide(), 1);
    // Changing the kind has to lay out the heads again and not just store the number; the side
    // going from 1 to 0 shows that it does.
    stem.ChangeKind(nullptr, 2);
    EXPECT_EQ(stem.GetNote(0)->GetSide(), 0);
    // Tuplets by index.
    stem.AddTuplet({3, 2});
    stem.AddTuplet({5, 4});
    // The index counts from 0 in the order of adding, so 1 is the {5, 4} tuplet. An index past the
    // end or below 0 gives null instead of reading outside the list. The check for null comes
    // before the count is read through the pointer.
    ASSERT_NE(stem.GetTuplet(1), nullptr);
    EXPECT_EQ(stem.GetTuplet(1)->count, 5);
    EXPECT_EQ(stem.GetTuplet(2), nullptr);
    EXPECT_EQ(stem.GetTuplet(-1), nullptr);
}

// The two stems are joined only through the tie of their notes. GetTiedStem answers the following
// stem for 1 and the preceding one for 0. The voice change is called on the second stem, so the
// first must be reached backwards along the tie.
TEST_F(NoteEditsTest, ChangeVoiceMovesTheEntryAndItsTiedStems)
{
    auto part = LoadOneNote(0x88000, true);
    ASSERT_NE(part, nullptr);
    CStemChunk* first = StemOf(*part, 0);
    CStemChunk* second = StemOf(*part, 1);
    ASSERT_EQ(first->GetTiedStem(1), second);
    ASSERT_EQ(second->GetTiedStem(0), first);
    EXPECT_EQ(first->GetTiedStem(0), nullptr);
    // A rest in voice 3 of the first event with a stale permanent voice loses it.
    CVerticalEventChunk* event = FirstEvent(*part, 0);
    // The rest takes voice 3 of the first event only. It serves twice: its permanent voice 1,
    // which differs from its slot, must be cleared by the change, and later it blocks that slot.
    int slot = 3;
    CDurationChunk* rest = event->AddDurationChunk(std::make_unique<CRestChunk>(700, 4, 0), slot);
    ASSERT_NE(rest, nullptr);
    rest->SetPermanentVoice(1);
    // Both stems go from voice 0 to voice 2 and get 2 as their permanent voice. Each is then
    // looked up in its event by the new slot, so the events' slots and the stems' own fields are
    // checked together.
    second->ChangeVoice(nullptr, 2);
    EXPECT_EQ(StemOf(*part, 0, 2), first);
    EXPECT_EQ(StemOf(*part, 1, 2), second);
    EXPECT_EQ(first->GetPermanentVoice(), 2);
    EXPECT_EQ(second->GetPermanentVoice(), 2);
    EXPECT_EQ(rest->GetPermanentVoice(), -1);
    // A taken slot or one that does not exist refuses the move.
    first->ChangeVoice(nullptr, 3);
    EXPECT_EQ(first->GetVoice(), 2);
    EXPECT_EQ(second->GetVoice(), 2);
    // An event has four slots, 0 to 3, so 4 and -1 lie just outside at either end.
    first->ChangeVoice(nullptr, 4);
    first->ChangeVoice(nullptr, -1);
    EXPECT_EQ(first->GetVoice(), 2);
}

// ---------------------------------------------------------------------------------------------
// Rests in the editor

TEST_F(NoteEditsTest, RestToolsAndMatching)
{
    CRestChunk rest(1, 4, 2);
    // A fermata of 1 sits below the rest and -1 above it. Only the item on the side where the sign
    // stands answers the fermata tool; the other side answers 0.
    rest.SetParam(CDurationChunk::PARAM_FERMATA, 1);
    EXPECT_EQ(rest.GetToolIdOfItem(0), 16425u);
    EXPECT_EQ(rest.GetToolIdOfItem(ITEM_FLAG_BELOW), TOOL_FERMATA);
    EXPECT_EQ(rest.GetToolIdOfItem(ITEM_FLAG_ABOVE), 0u);
    // The extra tool stands for the dots: this rest was made with two, and one without dots
    // answers 0.
    EXPECT_EQ(rest.GetExtraToolId1(), TOOL_DOUBLE_DOT);
    struct Case {
        const char* name;
        DWORD flags;
        UINT tool;
        bool matches;
    };
    // TOOL_FLAG_TOOL asks whether the tool could add or change something, TOOL_FLAG_PALETTE
    // whether it names something that could be deleted. That is why tool 16425, the rest's own,
    // fails for inserting, where it would change nothing, but matches for deleting.
    const Case cases[] = {
        {"insert: another rest", TOOL_FLAG_TOOL, 16427, true},
        {"insert: its own rest", TOOL_FLAG_TOOL, 16425, false},
        {"insert: a dot", TOOL_FLAG_TOOL, TOOL_DOT, true},
        {"insert: a triplet", TOOL_FLAG_TOOL, 16499, true},
        {"insert: an accidental", TOOL_FLAG_TOOL, 16416, false},
        {"insert: nothing on symbols", TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, true},
        {"delete: any rest", TOOL_FLAG_PALETTE, 16425, true},
        {"delete: dots it has", TOOL_FLAG_PALETTE, TOOL_DOT, true},
        {"delete: the fermata it has", TOOL_FLAG_PALETTE, TOOL_FERMATA, true},
        {"delete: a tuplet", TOOL_FLAG_PALETTE, 16499, false},
        {"select all", TOOL_FLAG_ALL, 16499, true},
    };
    for (const Case& c : cases) EXPECT_EQ(rest.MatchesTool(c.flags, c.tool, 0), c.matches) << c.name;
    // With 1 as the last argument the answer is true although no flag is set.
    EXPECT_TRUE(rest.MatchesTool(0, 16499, 1));
    // Six dots take no more; no dots and no fermata give nothing to delete.
    CRestChunk full(2, 4, 6);
    EXPECT_FALSE(full.MatchesTool(TOOL_FLAG_TOOL, TOOL_DOT, 0));
    CRestChunk plain(3, 4, 0);
    EXPECT_EQ(plain.GetExtraToolId1(), 0u);
    EXPECT_FALSE(plain.MatchesTool(TOOL_FLAG_PALETTE, TOOL_DOT, 0));
    EXPECT_FALSE(plain.MatchesTool(TOOL_FLAG_PALETTE, TOOL_FERMATA, 0));
}

TEST_F(NoteEditsTest, RestDeletionAndPaste)
{
    CVerticalEventChunk event(1);
    int slot = 1;
    // The event takes over the rest and hands back a plain pointer. It isn't checked for null
    // because the event is new and slot 1 is free. The pointer is good only as long as the event
    // keeps the rest.
    auto* rest = static_cast<CRestChunk*>(event.AddDurationChunk(std::make_unique<CRestChunk>(2, 5, 1), slot));
    rest->SetParam(CDurationChunk::PARAM_FERMATA, -1);
    rest->SetParam(CDurationChunk::PARAM_FERMATA_PERCENT, 70);
    rest->SetParam(CDurationChunk::PARAM_VOICE_ORDER, 4);
    rest->SetBasePitch(0x88002);
    // Deleting through the fermata item keeps the rest.
    EXPECT_TRUE(rest->DeleteItem(nullptr, ITEM_FLAG_ABOVE));
    EXPECT_EQ(rest->GetFermata(), 0);
    EXPECT_EQ(event.GetVoiceEntry(1), rest);
    // The fermata is set again so that the copy has a value other than 0 to show; with 0 the test
    // couldn't tell a copied fermata from one left at its default.
    rest->SetParam(CDurationChunk::PARAM_FERMATA, 1);
    // Paste into another event: same kind, settings copied, the association kept.
    CVerticalEventChunk target(10);
    CPasteAssociationsMap map;
    auto* copy = dynamic_cast<CRestChunk*>(rest->PasteInto(&target, 2, nullptr, &map));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(target.GetVoiceEntry(2), copy);
    // The map is asked with the id of the source, here 2, and answers the pasted copy.
    EXPECT_EQ(map.Find(2), copy);
    EXPECT_EQ(copy->GetKind(), 5);
    EXPECT_EQ(copy->GetDots(), 1);
    EXPECT_EQ(copy->GetFermata(), 1);
    EXPECT_EQ(copy->GetFermataPercent(), 70);
    EXPECT_EQ(copy->GetVoiceOrder(), 4);
    EXPECT_EQ(copy->GetBasePitch(), 0x88002);
    EXPECT_EQ(rest->PasteInto(&target, 2, nullptr, &map), nullptr);   // the slot is taken
    // The main item deletes the rest.
    EXPECT_TRUE(rest->DeleteItem(nullptr, 0));
    EXPECT_EQ(event.GetVoiceEntry(1), nullptr);
    CRestChunk detached(3, 4, 0);
    // A rest that belongs to no event has nothing to be removed from, and Delete answers false.
    EXPECT_FALSE(detached.Delete(nullptr));
}

// ---------------------------------------------------------------------------------------------
// Stems

TEST_F(NoteEditsTest, FlipStemAndFlags)
{
    // Kind 6 has flags, and the two notes are one step apart, so the flip has to deal with both
    // the flags and the sides of a second.
    CStemChunk stem(1, 6, 0);
    stem.NewNote(2, 0x88000);
    stem.NewNote(3, 0x88001);
    // On a stem that points up, the flags hang from its top end and reach 1536 units down. After
    // the flip they start at the bottom end and reach 1536 up, so the extent is mirrored.
    EXPECT_EQ(stem.GetFlagTop(), stem.GetTopExtent(false));
    EXPECT_EQ(stem.GetFlagBottom(), stem.GetTopExtent(false) - 1536);
    stem.FlipStem(nullptr, false);
    EXPECT_EQ(stem.GetStemHeight(), -1792);
    EXPECT_TRUE(stem.IsStemDown());
    // The heads follow the direction: the lower note of the second goes right of the line.
    EXPECT_EQ(stem.GetNote(1)->GetSide(), 0);
    EXPECT_EQ(stem.GetNote(0)->GetSide(), 1);
    EXPECT_EQ(stem.GetFlagBottom(), stem.GetBottomExtent(false));
    EXPECT_EQ(stem.GetFlagTop(), stem.GetBottomExtent(false) + 1536);
    // Kind 9 is the shortest kind, and its flags need 512 units more: 1536 + 512 = 2048. A quarter
    // has no flags and answers 0.
    CStemChunk shortest(4, 9, 0);
    shortest.NewNote(5, 0x88000);
    EXPECT_EQ(shortest.GetFlagTop() - shortest.GetFlagBottom(), 1536 + 512);
    CStemChunk quarter(6, 4, 0);
    EXPECT_EQ(quarter.GetFlagTop(), 0);
    stem.ToggleHalfBeamDirection(nullptr);
    EXPECT_EQ(stem.GetHalfBeamDirection(), 0);
    stem.ToggleHalfBeamDirection(nullptr);
    EXPECT_EQ(stem.GetHalfBeamDirection(), 1);
}

// A split leaves the upper half of the notes on the stem and moves the lower half to a new stem,
// pointing down, in the first free voice. Four notes from 0x88000 to 0x88006 leave two above, at
// 0x88004 and 0x88006, and two below. An odd count, no notes or an event without a free voice
// changes nothing.
TEST_F(NoteEditsTest, SplitVoices)
{
    struct Case {
        const char* name;
        std::vector<int> positions;
        int stemHeight;
        int takenVoices;   // voices 1.. filled with rests before the split
        int upper;         // notes left on the stem, -1 nothing happens
    };
    const Case cases[] = {
        {"four notes", {0x88000, 0x88002, 0x88004, 0x88006}, 1792, 0, 2},
        {"a unison", {0x88003, 0x88003}, 1792, 0, 1},
        {"a stem down is flipped up first", {0x88000, 0x88004}, -1792, 0, 1},
        {"odd count", {0x88000, 0x88002, 0x88004}, 1792, 0, -1},
        {"no notes", {}, 1792, 0, -1},
        {"full event", {0x88000, 0x88002}, 1792, 3, -1},
        {"a rest in voice 1 stays", {0x88000, 0x88002}, 1792, 1, 1},
    };
    for (const Case& c : cases) {
        CVerticalEventChunk event(1);
        int slot = 0;
        auto* stem = static_cast<CStemChunk*>(event.AddDurationChunk(std::make_unique<CStemChunk>(2, 4, 2), slot));
        stem->SetStemHeightDirect(c.stemHeight);
        // One counter gives ids to notes and rests alike, starting at 10 to stay clear of the
        // event's 1 and the stem's 2.
        DWORD id = 10;
        for (int p : c.positions) stem->NewNote(id++, p);
        for (int v = 1; v <= c.takenVoices; ++v) {
            // A copy of the loop counter is passed as the slot, so the loop keeps its count
            // whatever the call does with that argument.
            int s = v;
            event.AddDurationChunk(std::make_unique<CRestChunk>(id++, 4, 0), s);
        }
        stem->SplitVoices(nullptr);
        if (c.upper < 0) {
            EXPECT_EQ(stem->GetNoteCount(), static_cast<int>(c.positions.size())) << c.name;
            // Rests don't count with this argument: the full event holds a stem and three rests
            // and still answers 1. A count of 1 therefore shows that no second stem was made.
            EXPECT_EQ(event.CountVoices(true), 1) << c.name;
            continue;
        }
        // The rests fill voices 1 up to takenVoices, so the next one is the first free. With one
        // rest the lower stem must be in voice 2.
        const int lowerVoice = c.takenVoices + 1;
        auto* lower = dynamic_cast<CStemChunk*>(event.GetVoiceEntry(lowerVoice));
        ASSERT_NE(lower, nullptr) << c.name;
        EXPECT_EQ(stem->GetNoteCount(), c.upper) << c.name;
        EXPECT_EQ(lower->GetNoteCount(), static_cast<int>(c.positions.size()) - c.upper) << c.name;
        EXPECT_FALSE(stem->IsStemDown()) << c.name;
        EXPECT_TRUE(lower->IsStemDown()) << c.name;
        EXPECT_EQ(lower->GetKind(), 4) << c.name;
        EXPECT_EQ(lower->GetDots(), 2) << c.name;
        // The lower half went down.
        EXPECT_LE(lower->GetTopPosition(), stem->GetBottomPosition()) << c.name;
        // The moved notes must name the new stem as their owner; one still naming the old stem
        // would take its direction and voice from the wrong place.
        EXPECT_EQ(lower->GetFirstNote()->GetStem(), lower) << c.name;
    }
}

TEST_F(NoteEditsTest, VoiceStemIsTakenOrMade)
{
    CVerticalEventChunk event(1);
    int slot = 1;
    event.AddDurationChunk(std::make_unique<CRestChunk>(2, 4, 0), slot);
    slot = 2;
    CDurationChunk* existing = event.AddDurationChunk(std::make_unique<CStemChunk>(3, 3, 0), slot);
    // A stem in the voice is answered whatever its kind; a rest there makes way.
    EXPECT_EQ(CStemChunk::GetOrCreateVoiceStem(nullptr, &event, 2, 5), existing);
    CStemChunk* made = CStemChunk::GetOrCreateVoiceStem(nullptr, &event, 1, 5);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(event.GetVoiceEntry(1), made);
    EXPECT_EQ(made->GetKind(), 5);
    // A voice of -1 asks for any free slot. With 1 and 2 taken the first call gets 0 and the
    // second 3; after that the event is full and the answer is null.
    EXPECT_EQ(CStemChunk::GetOrCreateVoiceStem(nullptr, &event, -1, 4)->GetVoice(), 0);
    EXPECT_EQ(CStemChunk::GetOrCreateVoiceStem(nullptr, &event, -1, 4)->GetVoice(), 3);
    EXPECT_EQ(CStemChunk::GetOrCreateVoiceStem(nullptr, &event, -1, 4), nullptr);   // full
    EXPECT_EQ(CStemChunk::GetOrCreateVoiceStem(nullptr, nullptr, 0, 4), nullptr);
}

TEST_F(NoteEditsTest, MovingAChordVertically)
{
    CStemChunk stem(1, 4, 0);
    CNoteChunk* low = stem.NewNote(2, 0x88000);
    CNoteChunk* high = stem.NewNote(3, 0x88004);
    // The low 16 bits of a position word hold the step on the staff, and the bits above tell the
    // staff: 0x08 is the chord's own, 0x01 the one below and 0x20 the one above.
    stem.MoveVertically(nullptr, 2, 0);
    EXPECT_EQ(low->GetPositionWord(), 0x88002);
    EXPECT_EQ(high->GetPositionWord(), 0x88006);
    // One staff down, then two up from the staff below: the staff above.
    stem.MoveVertically(nullptr, -1, 1);
    EXPECT_EQ(low->GetPositionWord(), 0x18001);
    stem.MoveVertically(nullptr, 0, -2);
    EXPECT_EQ(low->GetPositionWord(), 0x208001);
    EXPECT_EQ(high->GetPositionWord(), 0x208005);
    // A note tied from a selected note moves with that note, not on its own.
    CStemChunk before(4, 4, 0);
    CNoteChunk* from = before.NewNote(5, 0x88001);
    CStemChunk after(6, 4, 0);
    CNoteChunk* to = after.NewNote(7, 0x88001);
    ASSERT_TRUE(from->TieTo(to));
    // Selecting the first note stands for an edit in which both chords are moved. The second chord
    // then leaves its tied note alone, and moving the first carries it along, so it rises by one
    // step and not by two.
    from->Select();
    after.MoveVertically(nullptr, 1, 0);
    EXPECT_EQ(to->GetPositionWord(), 0x88001);
    before.MoveVertically(nullptr, 1, 0);
    EXPECT_EQ(to->GetPositionWord(), 0x88002);
}

TEST_F(NoteEditsTest, ChordQueries)
{
    CStemChunk up(1, 4, 0);
    CNoteChunk* a = up.NewNote(2, 0x88000);
    CNoteChunk* b = up.NewNote(3, 0x88004);
    // The width counts the sign and its shift to the left together, and the largest sum wins. The
    // flat needs 3 + 2 = 5, the double flat in parentheses 8 + 1 = 9, although the flat is shifted
    // further.
    a->SetAccidental(ACC_FLAT);
    a->SetAccidentalOffset(-2);
    b->SetAccidental(ACC_DOUBLE_FLAT | ACC_PARENTHESIS);
    b->SetAccidentalOffset(-1);
    EXPECT_EQ(up.GetAccidentalWidth(), 9);   // 8 + 1 beats 3 + 2
    // Null starts the walk at the first note, and the last note is followed by null.
    EXPECT_EQ(up.GetNextNote(nullptr), a);
    EXPECT_EQ(up.GetNextNote(a), b);
    EXPECT_EQ(up.GetNextNote(b), nullptr);
    EXPECT_EQ(up.GetMiddlePosition(), 0x88002);
    // Two voices share a unison head; not a second, not two stems pointing the same way, not a
    // half note with a quarter.
    CStemChunk unison(10, 4, 0);
    unison.NewNote(11, 0x88004);
    CStemChunk down(4, 4, 0);
    down.SetStemHeightDirect(-1792);
    down.NewNote(5, 0x88004);
    // The other stem keeps its upward default, so the pair meets all conditions. Each check below
    // breaks just one of them, and the position is put back before the next.
    EXPECT_TRUE(down.CanShareHeadsWith(unison));
    down.GetNote(0)->SetPosition(0x88003, true);
    EXPECT_FALSE(down.CanShareHeadsWith(unison));
    down.GetNote(0)->SetPosition(0x88004, true);
    CStemChunk alsoUp(6, 4, 0);
    alsoUp.NewNote(7, 0x88004);
    EXPECT_FALSE(alsoUp.CanShareHeadsWith(unison));
    CStemChunk halfDown(8, 3, 0);
    halfDown.SetStemHeightDirect(-1792);
    halfDown.NewNote(9, 0x88004);
    EXPECT_FALSE(halfDown.CanShareHeadsWith(unison));
    // A stem without notes has no head to share, even though kind and direction fit.
    CStemChunk empty(12, 4, 0);
    empty.SetStemHeightDirect(-1792);
    EXPECT_FALSE(empty.CanShareHeadsWith(unison));
    // Head kinds of matching notes only.
    up.ChangeHeadKindOfMatchingNotes(nullptr, down.GetNote(0), 5);
    EXPECT_EQ(a->GetHeadKind(), 0);
    up.ChangeHeadKindOfMatchingNotes(nullptr, nullptr, 3);
    EXPECT_EQ(a->GetHeadKind(), 3);
    EXPECT_EQ(b->GetHeadKind(), 3);
}

TEST_F(NoteEditsTest, TremoloCandidateIsTheNextStemOfTheVoice)
{
    struct Case {
        const char* name;
        int kind2;
        int dots2;
        bool grace2;
        bool restBetween;   // an event between whose voice holds a rest
        bool found;
    };
    const Case cases[] = {
        {"same kind and dots", 4, 0, false, false, true},
        {"another kind", 5, 0, false, false, false},
        {"other dots", 4, 1, false, false, false},
        {"a grace stem", 4, 0, true, false, false},
        {"a rest comes first", 4, 0, false, true, false},
    };
    for (const Case& c : cases) {
        auto records = [&c](CQsnWriteStream& w) {
            WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
            WriteStemRecord(w, 400, {{300}, {600}});
            WriteNoteRecord(w, 600, {400, 0x88000});
            // The event in the middle is always written. Without the rest its voice 0 is empty,
            // and the search must pass over it; with the rest, the search must stop there and not
            // go on to the stem behind.
            WriteVertRecord(w, {305, kMeasure, 0x2000, c.restBetween ? std::vector<DWORD>{405} : std::vector<DWORD>{}});
            if (c.restBetween) WriteRestRecord(w, 405, {305});
            WriteVertRecord(w, {310, kMeasure, 0x4000, {410}, c.grace2});
            // Only this stem gets kind and dots from the row. Stem 400 is written with the
            // defaults, which the first row shows to be kind 4 without dots.
            WriteStemRecord(w, 410, {{310, 0, -1, c.kind2, c.dots2}, {610}});
            WriteNoteRecord(w, 610, {410, 0x88002});
        };
        auto part = LoadBars(CLEF_TREBLE, {{300, 305, 310}}, records);
        ASSERT_NE(part, nullptr) << c.name;
        CStemChunk* stem = StemOf(*part, 0);
        CStemChunk* candidate = stem->FindTremoloCandidate();
        EXPECT_EQ(candidate != nullptr, c.found) << c.name;
        if (candidate) {
            // The position identifies the second stem: its note is at 0x88002, while the note of
            // the starting stem is at 0x88000.
            EXPECT_EQ(candidate->GetNote(0)->GetPositionWord(), 0x88002) << c.name;
        }
        // The last stem of the measure has none.
        const CMeasure* measure = MeasureOf(*part, 0);
        // Each event in turn overwrites the pointer, so what remains is voice 0 of the last event,
        // the stem at 0x4000.
        CStemChunk* last = nullptr;
        for (int i = 0; i < measure->GetChunkCount(); ++i)
            if (auto* e = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i))) last = dynamic_cast<CStemChunk*>(e->GetVoiceEntry(0));
        ASSERT_NE(last, nullptr) << c.name;
        EXPECT_EQ(last->FindTremoloCandidate(), nullptr) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Notes

TEST_F(NoteEditsTest, AccidentalMetrics)
{
    struct Case {
        int code;
        int up, down, width;
    };
    // Parentheses don't add a fixed width: a natural grows from 3 to 6, a sharp from 4 to 6. A
    // flat in parentheses also reaches 3 down instead of 2. Parentheses without a sign and the
    // unknown code 64 take no room at all.
    const Case cases[] = {
        {ACC_NATURAL, 3, 3, 3},          {ACC_NATURAL | ACC_PARENTHESIS, 3, 3, 6}, {ACC_SHARP | ACC_PARENTHESIS, 3, 3, 6},
        {ACC_FLAT, 4, 2, 3},             {ACC_FLAT | ACC_PARENTHESIS, 4, 3, 6},    {ACC_DOUBLE_FLAT, 4, 2, 6},
        {ACC_DOUBLE_FLAT | 4, 4, 3, 8},  {ACC_SHARP, 3, 3, 4},                     {ACC_DOUBLE_SHARP, 1, 1, 4},
        {ACC_DOUBLE_SHARP | 4, 1, 1, 6}, {ACC_SHARP | 3, 3, 3, 4},                 {ACC_NONE, 0, 0, 0},
        {ACC_PARENTHESIS, 0, 0, 0},      {64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The results start at -1, so a zero in the table proves that the call wrote it and didn't
        // just leave the variable alone.
        int up = -1, down = -1, width = -1;
        CNoteChunk::GetAccidentalMetrics(c.code, up, down, width);
        EXPECT_EQ(up, c.up) << c.code;
        EXPECT_EQ(down, c.down) << c.code;
        EXPECT_EQ(width, c.width) << c.code;
    }
}

TEST_F(NoteEditsTest, NoteToolsMatchingAndDeletion)
{
    // The tied form is needed here: the rows on ties and the last check on the neighbour rely on
    // it. The neighbour is fetched now so that it can be asked after this note is gone.
    auto part = LoadOneNote(0x88000, true);
    ASSERT_NE(part, nullptr);
    CStemChunk* stem = StemOf(*part, 0);
    CNoteChunk* note = stem->GetNote(0);
    CNoteChunk* next = StemOf(*part, 1)->GetNote(0);
    note->ChangeAccidental(nullptr, ACC_FLAT | ACC_PARENTHESIS);
    // The accidental item answers one tool for the sign and an extra one for the parentheses that
    // were set with it. Item 0, the head, answers the tool of the stem, since the duration belongs
    // to the whole chord.
    EXPECT_EQ(note->GetToolIdOfItem(ITEM_FLAG_ACCIDENTAL), 16418u);
    EXPECT_EQ(note->GetExtraToolId1OfItem(ITEM_FLAG_ACCIDENTAL), 16421u);
    EXPECT_EQ(note->GetToolIdOfItem(0), stem->GetToolId());
    struct Case {
        const char* name;
        DWORD item;
        DWORD flags;
        UINT tool;
        bool matches;
    };
    // The same question can differ by item: deleting with tool 0 matches on the accidental but not
    // on the head.
    const Case cases[] = {
        {"insert: an accidental", 0, TOOL_FLAG_TOOL, 16416, true},
        {"insert: a tie when tied already", 0, TOOL_FLAG_TOOL, 16414, false},
        {"insert: a rest tool", 0, TOOL_FLAG_TOOL, 16425, false},
        {"delete: the tie it has", 0, TOOL_FLAG_PALETTE, 16414, true},
        {"delete: nothing on the accidental", ITEM_FLAG_ACCIDENTAL, TOOL_FLAG_PALETTE, 0, true},
        {"delete: nothing on the head", 0, TOOL_FLAG_PALETTE, 0, false},
        {"delete: a cluster", 0, TOOL_FLAG_PALETTE, 16409, true},
        {"delete: a glissando it does not have", 0, TOOL_FLAG_PALETTE, 16557, false},
    };
    for (const Case& c : cases) EXPECT_EQ(note->MatchesToolOnItem(c.item, c.flags, c.tool, 0), c.matches) << c.name;
    EXPECT_FALSE(note->IsSelectedForOperation());
    // The accidental item deletes only the accidental; the head deletes the note and its tie.
    EXPECT_TRUE(note->DeleteItem(nullptr, ITEM_FLAG_ACCIDENTAL));
    EXPECT_EQ(note->GetAccidental(), ACC_NONE);
    EXPECT_EQ(stem->GetNoteCount(), 1);
    // Deleting the note must also undo the tie at its far end; otherwise the note in bar 1 would
    // go on pointing to one that has been removed. The note pointer isn't used after this.
    EXPECT_TRUE(note->Delete(nullptr));
    EXPECT_EQ(stem->GetNoteCount(), 0);
    EXPECT_EQ(next->GetPrevTiedNote(), nullptr);
}

TEST_F(NoteEditsTest, CreatingTies)
{
    auto records = [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
        WriteStemRecord(w, 400, {{300}, {600, 601}});
        WriteNoteRecord(w, 600, {400, 0x88000});
        WriteNoteRecord(w, 601, {400, 0x88006});
        WriteVertRecord(w, {310, kMeasure, 0x4000, {410}});
        WriteStemRecord(w, 410, {{310}, {610, 611}});
        WriteNoteRecord(w, 610, {410, 0x88000});
        WriteNoteRecord(w, 611, {410, 0x88005});
    };
    auto part = LoadBars(CLEF_TREBLE, {{300, 310}}, records);
    ASSERT_NE(part, nullptr);
    auto* first = dynamic_cast<CStemChunk*>(FirstEvent(*part, 0)->GetVoiceEntry(0));
    auto* second = dynamic_cast<CStemChunk*>(
        dynamic_cast<CVerticalEventChunk*>(MeasureOf(*part, 0)->FindNextChunk(FirstEvent(*part, 0), TAG_VERT))->GetVoiceEntry(0));
    ASSERT_NE(second, nullptr);
    CNoteChunk* c = first->GetNote(0);
    CNoteChunk* b = first->GetNote(1);
    // The glissando target is the note of the same index; the tie target the one of the same position.
    EXPECT_EQ(b->FindGlissTarget(), second->GetNote(1));
    EXPECT_TRUE(b->CanGliss());
    EXPECT_FALSE(b->CanTie());
    EXPECT_TRUE(c->CanTie());
    EXPECT_TRUE(first->HasTieableNote());
    EXPECT_FALSE(first->HasOutgoingTie());
    // A null target is refused with null, so the result of FindTieTarget can be passed on without
    // a check. On success the call answers the note that was tied to.
    EXPECT_EQ(c->CreateTieTo(nullptr, nullptr, false), nullptr);
    EXPECT_EQ(c->CreateTieTo(nullptr, c->FindTieTarget(), false), second->GetNote(0));
    EXPECT_TRUE(first->HasOutgoingTie());
    EXPECT_FALSE(c->CanTie());
    // Tied forward already, or the target tied into: refused.
    EXPECT_EQ(c->CreateTie(nullptr, second->GetNote(1), false, true), nullptr);
    EXPECT_EQ(b->CreateTie(nullptr, second->GetNote(0), false, true), nullptr);
    // A tie back to the chain's start would close a circle.
    EXPECT_EQ(second->GetNote(0)->CreateTie(nullptr, c, false, true), nullptr);
    // The tie between the notes is also what links the two stems; it is the link a voice change
    // follows.
    EXPECT_EQ(first->GetTiedStem(1), second);
}

TEST_F(NoteEditsTest, PastingANoteIntoAStem)
{
    auto part = LoadOneNote(0x88000);
    ASSERT_NE(part, nullptr);
    CStemChunk* target = StemOf(*part, 0);
    CAccidentalState state{};
    // The event needs its accidentals in force before the second paste, which respells the note;
    // here nothing is in force.
    FirstEvent(*part, 0)->ApplyAccidentals(state);
    CStemChunk source(1, 4, 0);
    CNoteChunk* model = source.NewNote(2, 0x208003);   // on the staff above
    model->SetVelocityPercent(90);
    model->SetHeadKind(4);
    model->SetAccidental(ACC_SHARP);
    model->SetStepAndAlteration(38, 1);   // F sharp above middle C
    CPasteAssociationsMap map;
    // The target measure has no staff above: the note comes to its own staff.
    CNoteChunk* copy = model->PasteIntoStem(target, nullptr, &map, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(map.Find(2), copy);
    EXPECT_EQ(copy->GetStem(), target);
    EXPECT_EQ(copy->GetPositionWord(), 0x88003);
    EXPECT_EQ(copy->GetVelocityPercent(), 90);
    EXPECT_EQ(copy->GetHeadKind(), 4);
    EXPECT_EQ(copy->GetAccidental(), ACC_SHARP);
    // Keeping the sounding pitch: the stored step and alteration give the key, respelled here.
    model->SetStepAndAlteration(36, -1);   // D flat
    CNoteChunk* kept = model->PasteIntoStem(target, nullptr, &map, true);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetKey(true), 61);
    // The note that was there from the start and the two copies. Pasting adds to the chord and
    // replaces nothing.
    EXPECT_EQ(target->GetNoteCount(), 3);
    EXPECT_EQ(model->PasteIntoStem(nullptr, nullptr, &map, false), nullptr);
}

TEST_F(NoteEditsTest, DraggingLinkPointsAndChangingEvents)
{
    CDragDescriptor point;
    point.kind = kDragLinkPoint;
    CDragDescriptor along;
    along.kind = CDragDescriptor::KIND_HORIZONTAL;
    CVerticalEventChunk event(1);
    int slot = 0;
    auto* rest = static_cast<CRestChunk*>(event.AddDurationChunk(std::make_unique<CRestChunk>(2, 4, 0), slot));
    // Drag positions carry eight more bits for parts of a step. 0x87FFE00 is step 0x87FFE, and the
    // added 0x80, half a step, is dropped.
    rest->Drag(point, 0, 0x87FFE00u | 0x80, nullptr);   // whole steps only
    EXPECT_EQ(rest->GetBasePitch(), 0x87FFE);
    // A horizontal drag isn't meant for the link point, so the base pitch stays though a new
    // position comes with it.
    rest->Drag(along, 0, 0x8800000u, nullptr);
    EXPECT_EQ(rest->GetBasePitch(), 0x87FFE);
    slot = 1;
    auto* stem = static_cast<CStemChunk*>(event.AddDurationChunk(std::make_unique<CStemChunk>(3, 4, 0), slot));
    CNoteChunk* note = stem->NewNote(4, 0x88000);
    note->Drag(point, 0, 0x8800300u, nullptr);
    EXPECT_EQ(note->GetPositionWord(), 0x88003);
    // A note shows its stem's highlight, visibility and voice; the stem its event's highlight.
    event.Highlight();
    EXPECT_TRUE(note->IsHighlighted());
    event.Unhighlight();
    note->Highlight();
    stem->Highlight();
    stem->UnhighlightAll();
    EXPECT_FALSE(note->IsHighlighted());
    stem->ChangeHidden(nullptr, true);
    EXPECT_TRUE(note->IsHidden());
    EXPECT_EQ(note->GetVoice(), 1);
    // Another event takes the entry into its first free slot; a full one refuses it.
    CVerticalEventChunk other(5);
    slot = 0;
    other.AddDurationChunk(std::make_unique<CRestChunk>(6, 4, 0), slot);
    // The notated start leaves out the lead-in of grace notes: 1000 - 200 = 800.
    event.SetStartTime(1000);
    event.SetGraceLeadIn(200);
    EXPECT_EQ(stem->GetNotatedStartTime(), 800);
    // Slot 0 of the other event holds a rest, so the stem goes into slot 1. Both events and the
    // stem's own pointer are checked, because the move has to update all three.
    EXPECT_TRUE(stem->ChangeVerticalEvent(nullptr, &other));
    EXPECT_EQ(other.GetVoiceEntry(1), stem);
    EXPECT_EQ(stem->GetVerticalEvent(), &other);
    EXPECT_EQ(event.GetVoiceEntry(1), nullptr);
    for (int v = 2; v < 4; ++v) {
        slot = v;
        other.AddDurationChunk(std::make_unique<CRestChunk>(10 + static_cast<DWORD>(v), 4, 0), slot);
    }
    // The other event now has all four slots taken. The refusal must leave the rest in its old
    // event, not take it out first and then find no place for it.
    EXPECT_FALSE(rest->ChangeVerticalEvent(nullptr, &other));
    EXPECT_EQ(event.GetVoiceEntry(0), rest);
}

} // namespace

}  // namespace note_edits_test
