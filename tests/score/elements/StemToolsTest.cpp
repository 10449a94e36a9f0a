// The stem's editor side: the tools its main item and its marks items show, the tools it accepts in
// insert and delete mode, the drag of its tip, deleting its marks or the whole chord (with undo),
// a note that cannot be deleted, and pasting a chord into another event.
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/DragDescriptor.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"

#include "../model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace stem_tools_test {

namespace {

using namespace part_records;
using measure_builder::CMeasureFiller;

constexpr DWORD kMeasure = 1000;
// Position words count staff steps, so kD is one step above kC and kG four. Shifted left by 8 they
// become placement words with 256 units to a step: kG << 8 lies 4 x 256 = 1024 above kC << 8.
constexpr int kC = 0x88000;
constexpr int kD = 0x88001;
constexpr int kG = 0x88004;

// A stem in an event of a measure of a one-staff part, built through the model.
struct Built {
    // The raw part pointer is taken before the unique_ptr is moved into the score. From then on
    // the score owns the part, and part and measure are borrowed pointers that live as long as
    // this object.
    Built()
    {
        auto loaded = measure_builder::LoadEmptyStaff(1);
        part = loaded.get();
        part->SetScore(&score);
        score.AddPart(std::move(loaded));
        measure = measure_builder::MeasureAt(*part, 0);
    }
    // Adds a stem in voice 0 of a new event and leaves that event in the member event. Since next
    // grows first, the first call passes 0x1000 + 5100 = 9196 to Event and a second one 9296, so
    // two stems of one Built do not share an event.
    CStemChunk* Stem(int kind, std::initializer_list<std::pair<int, int>> notes, bool grace = false)
    {
        CMeasureFiller fill(*measure, next);
        next += 100;
        event = fill.Event(0x1000 + static_cast<int>(next), grace);
        return fill.Stem(event, 0, kind, notes);
    }
    CScore score;
    CPart* part = nullptr;
    CMeasure* measure = nullptr;
    CVerticalEventChunk* event = nullptr;
    DWORD next = 5000;
};

// Builds a mark set from pairs of byte index and value; bytes not named keep what SetDefaults
// gives. In bytes 0 to 6 the sign is the side: {0, -1} is a staccato above the chord, {0, 1} one
// below.
tagStemArticulation Marks(std::initializer_list<std::pair<int, int>> bytes)
{
    tagStemArticulation a;
    a.SetDefaults();
    for (const auto& [i, v] : bytes) a.bytes[static_cast<size_t>(i)] = static_cast<signed char>(v);
    return a;
}

// One part (1) of one staff (10) and one bar (measure 1000) with event 300 holding stem 400
// (notes 600 on the bottom line and 601 on the middle line), its marks and fermata given.
std::vector<BYTE> ScoreFile(const std::vector<BYTE>& articulation, int fermata, int dots)
{
    // This document and score serve just to produce a valid file head through the real save code.
    // They are dropped when the function returns; the tests load the bytes.
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    EXPECT_TRUE(original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    std::vector<BYTE> bytes = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(partHead), std::end(partHead));
    // The four letters can also occur elsewhere in the file, so a hit counts when the big-endian
    // number in its bytes 6 to 9 is 1, the id given to InsertPartAt. Other hits are passed over by
    // searching again one byte further on.
    while (at != bytes.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, bytes.end(), std::begin(partHead), std::end(partHead));
    EXPECT_NE(at, bytes.end());
    // Cuts the saved part record and all that follows it, so that the hand-written records below
    // take its place behind the untouched head.
    bytes.erase(at, bytes.end());
    CQsnWriteStream w;
    WriteOneStaffPart(w, {{300}});
    // The records are tied by ids: the part lists event 300, the event lists stem 400, and the
    // stem lists notes 600 and 601, which name 400 as their parent. Changing an id in one record
    // means changing it in the others too.
    WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
    StemSpec stem{{300, 0, -1, 5, dots, 1, fermata, 70}, {600, 601}};
    stem.articulation = articulation;
    // The tests that undo a drag or a deletion expect exactly this height to come back, so it
    // differs from the 1792 that a stem built through the model starts with.
    stem.stemHeight = -1500;
    WriteStemRecord(w, 400, stem);
    WriteNoteRecord(w, 600, {400, kC});
    WriteNoteRecord(w, 601, {400, kG, ACC_SHARP});
    const std::vector<BYTE> records = w.GetBytes();
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
}

// The score above loaded, with a history.
struct Loaded {
    // The default articulation is 15 zero bytes, a stem without marks. The checks here are EXPECT
    // and not ASSERT because a fatal googletest assertion returns from its function, which a
    // constructor does not allow.
    explicit Loaded(const std::vector<BYTE>& articulation = std::vector<BYTE>(15, 0), int fermata = 0, int dots = 0)
    {
        EXPECT_TRUE(LoadScore(score, doc, ScoreFile(articulation, fermata, dots)));
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        CPart* part = score.GetPart(0);
        // The lookup stops at a missing part, grid or staff, so a failed load shows up as a null
        // measure in the check below instead of a crash.
        CStaff* staff = part && part->GetGrid() ? part->GetGrid()->GetStaff(0) : nullptr;
        measure = staff ? staff->GetMeasure(0) : nullptr;
        EXPECT_NE(measure, nullptr);
    }
    // Answers the first vertical event of the measure, or null when there is none or no measure
    // was found. It searches afresh on each call, so tests need not keep a pointer across a
    // deletion and its undo.
    CVerticalEventChunk* Event() const
    {
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i)
            if (auto* e = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i))) return e;
        return nullptr;
    }
    // Null when voice 0 of the event is empty or holds something other than a stem. The deletion
    // test relies on this to see that the chord is gone.
    CStemChunk* Stem() const
    {
        CVerticalEventChunk* e = Event();
        return e ? dynamic_cast<CStemChunk*>(e->GetVoiceEntry(0)) : nullptr;
    }
    // Pitches are worked out again before saving, so that two images taken around an edit and its
    // undo can be compared byte for byte without a difference from stale pitches.
    std::vector<BYTE> Saved()
    {
        if (measure) measure->RecalcPitches();
        return SaveScore(score);
    }

    // Declaration order matters here: t is initialised from doc and history, so both must stand
    // before it. Destruction runs the other way, and the transaction goes before the history,
    // score and document it works with.
    CScoreModelDocumentData doc;
    CScore score;
    CMeasure* measure = nullptr;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
};

// A note whose deletion always fails.
class CStuckNote : public CNoteChunk {
public:
    using CNoteChunk::CNoteChunk;
    // Refuses without touching the stem, so the note stays in the chord and the caller has to cope
    // with a note count that does not fall.
    bool Delete(COperationTransaction*) override { return false; }
};

} // namespace

// An item shows one tool even when several marks share its side, so the cases fix the order of
// precedence. With bytes 0 and 4 both negative, the item above answers 16434 for byte 0 and not
// 16435 for byte 4.
TEST(StemTools, ToolIdsOfTheMainAndMarksItems)
{
    struct Case {
        const char* name;
        tagStemArticulation marks;
        int fermata;
        UINT above, below;
    };
    const Case cases[] = {
        {"nothing", Marks({}), 0, 0, 0},
        {"staccato before every other mark", Marks({{0, -1}, {4, -1}, {1, 1}}), 0, 16434, 16437},
        {"tenuto before accent", Marks({{4, -1}, {1, -1}, {2, 1}}), 0, 16435, 16438},
        {"mordent, inverted mordent, turn in that order", Marks({{5, 1}, {6, -1}, {3, -1}}), 0, 16442, 16441},
        {"turn alone", Marks({{3, -2}}), 0, 16548, 0},
        {"down bow above; a bow below shows nothing", Marks({{8, -1}}), 0, 16549, 0},
        {"up bow above", Marks({{8, -2}}), 0, 16550, 0},
        {"bow below", Marks({{8, 2}}), 0, 0, 0},
        {"fermata above after the bows", Marks({{8, -1}}), -1, 16549, 0},
        {"fermata above", Marks({}), -1, 16439, 0},
        {"fermata below", Marks({}), 1, 0, 16439},
        {"sforzato after the fermata", Marks({{9, 1}}), -1, 16439, 0},
        {"sforzato", Marks({{9, 1}}), 0, 16516, 0},
        {"sforzando", Marks({{9, 2}}), 0, 16517, 0},
        {"tremolo strokes show nowhere", Marks({{7, 3}}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        Built b;
        CStemChunk* stem = b.Stem(6, {{kC, 0}});
        stem->SetArticulation(c.marks);
        stem->SetParam(CDurationChunk::PARAM_FERMATA, c.fermata);
        EXPECT_EQ(stem->GetToolIdOfItem(ITEM_FLAG_ABOVE), c.above) << c.name;
        EXPECT_EQ(stem->GetToolIdOfItem(ITEM_FLAG_BELOW), c.below) << c.name;
        // Marks and fermata must not leak into the main item: it answers 16405 for kind 6 whatever
        // the case has set.
        EXPECT_EQ(stem->GetToolIdOfItem(0), 16405u) << c.name;
    }
    // The main item by kind.
    const UINT byKind[] = {16400, 16401, 16402, 16403, 16404, 16405, 16406, 16407, 16408};
    // The main tool is 16399 plus the kind, so kind 1 gives 16400 and kind 9 gives 16408.
    for (int kind = 1; kind <= 9; ++kind) {
        Built b;
        EXPECT_EQ(b.Stem(kind, {{kC, 0}})->GetToolIdOfItem(0), byKind[kind - 1]) << kind;
    }
}

// Slot 2 carries the grace tool, slot 3 the dot tool and slot 4 the head kind as 16568 plus the
// kind, so kind 3 gives 16571. Slot 4 is filled for a single note; with two notes there is no one
// head to show and it stays 0.
TEST(StemTools, ExtraToolIds)
{
    struct Case {
        const char* name;
        bool grace;
        int dots;
        std::vector<int> notes;
        int headKind;
        DWORD item;
        UINT extra[4];
    };
    const Case cases[] = {
        {"plain quarter", false, 0, {kC}, 0, 0, {0, 0, 0, 16568}},
        {"grace, one dot, head kind 3", true, 1, {kC}, 3, 0, {0, 16413, 16432, 16571}},
        {"two dots", false, 2, {kC}, 5, 0, {0, 0, 16433, 16573}},
        {"three dots show the dot tool", false, 3, {kC}, 0, 0, {0, 0, 16432, 16568}},
        {"a chord shows no head kind", false, 0, {kC, kG}, 2, 0, {0, 0, 0, 0}},
        {"the marks-above item shows no grace or dot tool", true, 1, {kC}, 1, ITEM_FLAG_ABOVE, {0, 0, 0, 16569}},
        {"the marks-below item shows them", true, 1, {kC}, 1, ITEM_FLAG_BELOW, {0, 16413, 16432, 16569}},
    };
    for (const Case& c : cases) {
        Built b;
        // The stem is built without notes so that the loop below can give each new note the head
        // kind of the case.
        CStemChunk* stem = b.Stem(4, {}, c.grace);
        DWORD id = 9000;
        for (int p : c.notes) stem->NewNote(id++, p)->SetHeadKind(c.headKind);
        stem->SetDots(c.dots);
        for (int which = 1; which <= 4; ++which)
            EXPECT_EQ(stem->GetExtraToolIdOfItem(which, c.item), c.extra[which - 1]) << c.name << " slot " << which;
        if (c.item == 0) {
            // The getters without an item must agree with the slots of item 0, which is why they
            // are compared for those cases alone.
            EXPECT_EQ(stem->GetExtraToolId2(), c.extra[1]) << c.name;
            EXPECT_EQ(stem->GetExtraToolId3(), c.extra[2]) << c.name;
            EXPECT_EQ(stem->GetExtraToolId4(), c.extra[3]) << c.name;
            // The head item of a note shows its stem's grace and dot tools.
            EXPECT_EQ(stem->GetFirstNote()->GetExtraToolId2(), c.extra[1]) << c.name;
            EXPECT_EQ(stem->GetFirstNote()->GetExtraToolId3(), c.extra[2]) << c.name;
            // The accidental of a note is an item of its own and must not repeat the dots of the
            // stem in slot 3.
            EXPECT_EQ(stem->GetFirstNote()->GetExtraToolIdOfItem(3, ITEM_FLAG_ACCIDENTAL), 0u) << c.name;
        }
    }
}

// Insert mode asks whether the tool could be applied, delete mode whether there is something for
// it to remove. So a dot is accepted for insertion up to five dots and refused at six, while
// deletion needs at least one dot and then takes either dot tool.
TEST(StemTools, ToolsTakenInInsertAndDeleteMode)
{
    constexpr DWORD insert = TOOL_FLAG_TOOL;
    constexpr DWORD erase = TOOL_FLAG_PALETTE;
    struct Case {
        const char* name;
        DWORD flags;
        UINT tool;
        tagStemArticulation marks;
        int dots;
        int fermata;
        bool matches;
    };
    // In delete mode neither side nor exact value counts: staccato matches with byte 0 positive,
    // and tool 16549 matches a byte 8 of -2 although that value shows as 16550. The tool 16999 in
    // the two flag cases stands for no known tool, which shows that these flags match without
    // looking at it.
    const Case cases[] = {
        {"insert: a note tool", insert, 16406, Marks({}), 0, 0, true},
        {"insert: cluster", insert, 16409, Marks({}), 0, 0, true},
        {"insert: an articulation tool", insert, 16441, Marks({}), 0, 0, true},
        {"insert: a tuplet", insert, 16500, Marks({}), 0, 0, true},
        {"insert: up bow", insert, 16550, Marks({}), 0, 0, true},
        {"insert: a dot below six", insert, 16432, Marks({}), 5, 0, true},
        {"insert: no dot at six", insert, 16433, Marks({}), 6, 0, false},
        {"insert: no multiple tie without a tie target", insert, 16415, Marks({}), 0, 0, false},
        {"insert: no two-stem tremolo without a partner", insert, 16565, Marks({}), 0, 0, false},
        {"insert: a rest tool is not the stem's", insert, 16425, Marks({}), 0, 0, false},
        {"insert: tool 0 with the symbols flag", insert | TOOL_FLAG_SYMBOLS, 0, Marks({}), 0, 0, true},
        {"delete: tool 0", erase, 0, Marks({}), 0, 0, true},
        {"delete: a note tool", erase, 16408, Marks({}), 0, 0, true},
        {"delete: not the cluster", erase, 16409, Marks({}), 0, 0, false},
        {"delete: the dot only with dots", erase, 16432, Marks({}), 0, 0, false},
        {"delete: the dot with one", erase, 16433, Marks({}), 1, 0, true},
        {"delete: staccato set below", erase, 16434, Marks({{0, 1}}), 0, 0, true},
        {"delete: staccato not set", erase, 16434, Marks({{1, 1}}), 0, 0, false},
        {"delete: accent set", erase, 16437, Marks({{1, -1}}), 0, 0, true},
        {"delete: soft accent not set", erase, 16438, Marks({{1, -1}}), 0, 0, false},
        {"delete: the fermata", erase, 16439, Marks({}), 0, 1, true},
        {"delete: no fermata", erase, 16439, Marks({}), 0, 0, false},
        {"delete: the tremolo strokes", erase, 16444, Marks({{7, 2}}), 0, 0, true},
        {"delete: sforzando byte", erase, 16516, Marks({{9, 2}}), 0, 0, true},
        {"delete: the turn", erase, 16548, Marks({{3, 1}}), 0, 0, true},
        {"delete: a bow", erase, 16549, Marks({{8, -2}}), 0, 0, true},
        {"delete: no bow", erase, 16550, Marks({}), 0, 0, false},
        {"delete: no two-stem tremolo", erase, 16564, Marks({}), 0, 0, false},
        {"all flag", 0x100, 16999, Marks({}), 0, 0, true},
        {"flag 0x400", 0x400, 16999, Marks({}), 0, 0, true},
        {"no mode", 0, 16434, Marks({{0, 1}}), 0, 0, false},
    };
    for (const Case& c : cases) {
        Built b;
        CStemChunk* stem = b.Stem(4, {{kC, 0}});
        stem->SetArticulation(c.marks);
        stem->SetDots(c.dots);
        stem->SetParam(CDurationChunk::PARAM_FERMATA, c.fermata);
        EXPECT_EQ(stem->MatchesTool(c.flags, c.tool, 0), c.matches) << c.name;
        // A non-zero last argument overrides mode and tool, so even the refused cases must match
        // here.
        EXPECT_TRUE(stem->MatchesTool(c.flags, c.tool, 1)) << c.name;
    }
}

// The new height is the dragged placement minus the placement of the end note passed: (kG << 8) +
// 2000 gives 2000 from the top note, (kC << 8) - 1200 gives -1200 from the bottom one. Between the
// two, or exactly on a note, the stem keeps its starting 1792, which is 7 steps of 256.
TEST(StemTools, TipDragSetsTheHeightFromTheEndNoteItPasses)
{
    struct Case {
        const char* name;
        int kind;
        int dragKind;
        int placement;
        int height;
    };
    const Case cases[] = {
        {"above the chord: up from the top note", 4, 5, (kG << 8) + 2000, 2000},
        {"below the chord: down from the bottom note", 4, 5, (kC << 8) - 1200, -1200},
        {"inside the chord: nothing", 4, 5, (kD << 8), 1792},
        {"on the top note: nothing", 4, 5, (kG << 8), 1792},
        {"another drag kind: nothing", 4, 6, (kG << 8) + 2000, 1792},
    };
    for (const Case& c : cases) {
        Built b;
        CStemChunk* stem = b.Stem(c.kind, {{kC, 0}, {kG, 0}});
        CDragDescriptor drag;
        drag.kind = c.dragKind;
        stem->Drag(drag, 0, static_cast<DWORD>(c.placement), nullptr);
        EXPECT_EQ(stem->GetStemHeight(), c.height) << c.name;
    }
    // Dragged through a history, successive drags make one step.
    Loaded s;
    CDragDescriptor drag;
    drag.kind = 5;
    // The test opens the action itself and both drags run inside it, so closing it yields a single
    // history entry and one Undo must go back past both, to the -1500 of the file.
    s.t.Begin(44043);
    s.Stem()->Drag(drag, 0, static_cast<DWORD>((kG << 8) + 900), &s.t);
    // Heights are measured from the note and not from the last drag position, so the result is
    // 1900 and not 900 + 1900.
    s.Stem()->Drag(drag, 0, static_cast<DWORD>((kG << 8) + 1900), &s.t);
    ASSERT_TRUE(s.t.End());
    EXPECT_EQ(s.Stem()->GetStemHeight(), 1900);
    ASSERT_TRUE(s.history.Undo());
    EXPECT_EQ(s.Stem()->GetStemHeight(), -1500);
}

// For bytes 0 to 6 the item removes the values with the sign of its side. Bytes 8 and 9 belong to
// the item above: it clears them even when positive, and the item below leaves them alone. Byte 13
// is no mark of either side and stays.
TEST(StemTools, DeletingMarksClearsOneSide)
{
    struct Case {
        const char* name;
        DWORD item;
        int fermata;
        tagStemArticulation before;
        tagStemArticulation after;
        int fermataAfter;
    };
    const Case cases[] = {
        {"above: negatives, bow and sforzato go; positives and a fermata below stay", ITEM_FLAG_ABOVE, 1,
         Marks({{0, -1}, {1, 1}, {5, -1}, {8, 1}, {9, 2}, {13, 8}}), Marks({{1, 1}, {13, 8}}), 1},
        {"above: the fermata above goes", ITEM_FLAG_ABOVE, -1, Marks({{4, 1}}), Marks({{4, 1}}), 0},
        {"below: positives go; a bow below stays", ITEM_FLAG_BELOW, -1, Marks({{0, 1}, {2, -1}, {8, 2}, {9, 1}}),
         Marks({{2, -1}, {8, 2}, {9, 1}}), -1},
        {"below: the fermata below goes", ITEM_FLAG_BELOW, 1, Marks({{3, -1}}), Marks({{3, -1}}), 0},
    };
    for (const Case& c : cases) {
        Built b;
        CStemChunk* stem = b.Stem(4, {{kC, 0}});
        stem->SetArticulation(c.before);
        stem->SetParam(CDurationChunk::PARAM_FERMATA, c.fermata);
        EXPECT_TRUE(stem->DeleteItem(nullptr, c.item)) << c.name;
        EXPECT_TRUE(stem->GetArticulation() == c.after) << c.name;
        // The fermata follows its own sign: -1 goes with the marks above, 1 with those below, and
        // on the other side it is kept.
        EXPECT_EQ(stem->GetFermata(), c.fermataAfter) << c.name;
        // Deleting a marks item must not fall through to deleting the chord, so the note has to be
        // still there.
        EXPECT_EQ(stem->GetNoteCount(), 1) << c.name;
    }
}

TEST(StemTools, MarksDeletedThroughAHistoryComeBackOnUndo)
{
    std::vector<BYTE> marks(15, 0);
    // The file holds raw bytes that are read back as signed values, so 0xFF is -1 and 0xFE is -2,
    // both on the side above.
    marks[0] = 0xFF;   // staccato above
    marks[1] = 1;      // accent below
    marks[8] = 0xFE;   // up bow above
    Loaded s(marks, -1);
    const std::vector<BYTE> before = s.Saved();
    ASSERT_TRUE(s.Stem()->DeleteItem(&s.t, ITEM_FLAG_ABOVE));
    // Depth 0 shows that DeleteItem closed the action it ran in; an action left open would not be
    // ready for the Undo below.
    EXPECT_EQ(s.t.GetDepth(), 0);
    EXPECT_EQ(s.Stem()->GetFermata(), 0);
    EXPECT_EQ(s.Stem()->GetArticulation().bytes[0], 0);
    EXPECT_EQ(s.Stem()->GetArticulation().bytes[8], 0);
    EXPECT_EQ(s.Stem()->GetArticulation().bytes[1], 1);
    const std::vector<BYTE> after = s.Saved();
    // Without this check the comparisons after Undo and Redo would also pass if the deletion had
    // changed nothing in the file.
    EXPECT_NE(after, before);
    ASSERT_TRUE(s.history.Undo());
    EXPECT_EQ(s.Saved(), before);
    ASSERT_TRUE(s.history.Redo());
    EXPECT_EQ(s.Saved(), after);
}

TEST(StemTools, DeletingTheChordThroughAHistoryAndUndo)
{
    std::vector<BYTE> marks(15, 0);
    marks[4] = 0xFF;
    marks[12] = 40;
    Loaded s(marks, 1, 2);
    // Hidden is set directly, outside the history, and so is no step of its own. Undo must bring
    // it back as part of the deleted stem's state.
    s.Stem()->SetHidden(true);
    const std::vector<BYTE> before = s.Saved();
    ASSERT_TRUE(s.Stem()->Delete(&s.t));
    EXPECT_EQ(s.t.GetDepth(), 0);
    // The stem goes; its event stays.
    EXPECT_EQ(s.Stem(), nullptr);
    ASSERT_TRUE(s.history.Undo());
    // This has to be a fatal check, because the lines below dereference the stem. It is looked up
    // again, since the one from before the deletion may be a different object.
    ASSERT_NE(s.Stem(), nullptr);
    EXPECT_EQ(s.Stem()->GetNoteCount(), 2);
    EXPECT_EQ(s.Stem()->GetStemHeight(), -1500);
    EXPECT_EQ(s.Stem()->GetDots(), 2);
    EXPECT_EQ(s.Stem()->GetFermata(), 1);
    EXPECT_TRUE(s.Stem()->IsHidden());
    EXPECT_EQ(s.Stem()->GetArticulation().bytes[4], -1);
    // The byte comparison covers what the single checks above leave out, such as byte 12 of the
    // articulation and the accidental of the upper note.
    EXPECT_EQ(s.Saved(), before);
}

TEST(StemTools, ANoteThatCannotBeDeletedStopsTheChordsDeletion)
{
    // Without a transaction: the deletion used to repeat the failing note for ever.
    {
        Built b;
        CStemChunk* stem = b.Stem(4, {{kC, 0}});
        // The stuck note lies above the normal one. The deletion works from the bottom, so it
        // removes the note at kC first and then meets the failure.
        stem->AddNote(std::make_unique<CStuckNote>(9100, kG, 0));
        EXPECT_FALSE(stem->Delete(nullptr));
        ASSERT_EQ(b.event->GetVoiceEntry(0), stem);
        EXPECT_EQ(stem->GetNoteCount(), 1);   // the bottom note went, the stuck one stays
    }
    // With a history: the action is closed and answers false; the stem stays.
    Loaded s;
    // The stuck note joins the two notes of the file as the highest, at 0x88006 against kG at
    // 0x88004.
    s.Stem()->AddNote(std::make_unique<CStuckNote>(9100, 0x88006, 0));
    EXPECT_FALSE(s.Stem()->Delete(&s.t));
    EXPECT_EQ(s.t.GetDepth(), 0);
    ASSERT_NE(s.Stem(), nullptr);
    // A failed deletion is not rolled back: the two ordinary notes are gone and the stuck one is
    // left, yet the action is closed and the stem keeps its place in the event.
    EXPECT_EQ(s.Stem()->GetNoteCount(), 1);
}

// Items are made where there is something to select. A bow below (byte 8 of 2) gives neither item,
// in line with its tool id of 0, and byte 9 counts as above even though its value is positive.
TEST(StemTools, MarksBelowItemOnlyForMarksOfBytesZeroToSix)
{
    struct Case {
        const char* name;
        tagStemArticulation marks;
        bool above, below;
    };
    const Case cases[] = {
        {"a bow below alone", Marks({{8, 2}}), false, false},
        {"a bow above", Marks({{8, -1}}), true, false},
        {"sforzando", Marks({{9, 2}}), true, false},
        {"a mordent below", Marks({{5, 1}}), false, true},
    };
    for (const Case& c : cases) {
        // The pool outlives the score: the stem and its note hand their records back.
        CScreenItemPool items;
        // The pool must have room before Alloc is called and before BuildItems draws the records
        // for stem and note from it.
        items.Grow(100);
        Built b;
        CStemChunk* stem = b.Stem(4, {{kC, 0}});
        stem->SetArticulation(c.marks);
        std::vector<DWORD> list;
        const int bounds = items.Alloc();
        stem->BuildItems(&items, 800, 0, bounds, list);
        bool above = false, below = false;
        // The list holds pool indices, not items, and the main items of the chord as well, so the
        // flags of all entries are gathered before comparing.
        for (DWORD i : list) {
            above = above || (items.Get(static_cast<int>(i))->flags & ITEM_FLAG_ABOVE);
            below = below || (items.Get(static_cast<int>(i))->flags & ITEM_FLAG_BELOW);
        }
        EXPECT_EQ(above, c.above) << c.name;
        EXPECT_EQ(below, c.below) << c.name;
    }
}

TEST(StemTools, PastedChordKeepsItsSettingsMarksAndNotes)
{
    Built b;
    CStemChunk* stem = b.Stem(5, {{kC, ACC_FLAT}, {kG, 0}});
    stem->SetDots(1);
    stem->SetStemHeightDirect(-2000);
    stem->SetArticulation(Marks({{0, 1}, {9, 2}, {13, 32}}));
    stem->SetParam(CDurationChunk::PARAM_FERMATA, -1);
    stem->SetParam(CDurationChunk::PARAM_FERMATA_PERCENT, 80);
    // A second filler with its own start number, 7000, keeps the target clear of the 5000 range
    // that Built uses for the source.
    CMeasureFiller fill(*b.measure, 7000);
    CVerticalEventChunk* target = fill.Event(0x6000);
    // The rest occupies voice 1 on purpose: pasting must replace it and not fail or pick another
    // voice.
    fill.Rest(target, 1, 4);
    CPasteAssociationsMap associations;
    // There is no transaction, so the paste acts directly on the model. The associations map is
    // filled on the way and links the id of the source stem to its copy, which the last check
    // looks up.
    CDurationChunk* pasted = stem->PasteInto(target, 1, nullptr, &associations);
    auto* copy = dynamic_cast<CStemChunk*>(pasted);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(target->GetVoiceEntry(1), copy);   // the rest there made room
    EXPECT_EQ(copy->GetKind(), 5);
    EXPECT_EQ(copy->GetDots(), 1);
    EXPECT_EQ(copy->GetStemHeight(), -2000);
    EXPECT_TRUE(copy->GetArticulation() == stem->GetArticulation());
    EXPECT_EQ(copy->GetFermata(), -1);
    EXPECT_EQ(copy->GetFermataPercent(), 80);
    ASSERT_EQ(copy->GetNoteCount(), 2);
    EXPECT_EQ(copy->GetNote(0)->GetAccidental(), ACC_FLAT);
    EXPECT_EQ(copy->GetNote(1)->GetPositionWord(), kG);
    EXPECT_EQ(associations.Find(stem->GetId()), copy);
}

// A note's head item borrows the grace and dot tools of its stem and adds its own head kind, 16568
// + 4 = 16572. Its accidental item shows the parenthesis in slot 1 instead, while the main tool
// there stays that of the sharp.
TEST(StemTools, NoteItemsShowTheirStemsToolsAndTakeAnArpeggioOnlyWithoutOne)
{
    Built b;
    CStemChunk* stem = b.Stem(4, {{kC, ACC_SHARP | ACC_PARENTHESIS}}, true);
    stem->SetDots(2);
    CNoteChunk* note = stem->GetFirstNote();
    note->SetHeadKind(4);
    struct Case {
        DWORD item;
        UINT extra[4];
    };
    const Case cases[] = {
        {0, {0, 16413, 16433, 16572}},
        {ITEM_FLAG_ACCIDENTAL, {16421, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int which = 1; which <= 4; ++which)
            EXPECT_EQ(note->GetExtraToolIdOfItem(which, c.item), c.extra[which - 1]) << c.item << " slot " << which;
    EXPECT_EQ(note->GetToolIdOfItem(ITEM_FLAG_ACCIDENTAL), 16416u);
    // The arpeggio belongs to the event and not to the note, so the same note accepts the tool
    // while the event has none and refuses it once SetArpeggio has given it one.
    EXPECT_TRUE(note->MatchesToolOnItem(0, TOOL_FLAG_TOOL, 16556, 0));
    b.event->SetArpeggio(std::make_unique<CArpeggioChunk>(9200, 0));
    EXPECT_FALSE(note->MatchesToolOnItem(0, TOOL_FLAG_TOOL, 16556, 0));
}

}  // namespace stem_tools_test
