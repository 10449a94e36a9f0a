// Clefs and key signatures: kinds and tables, pitch mapping, tablature tuning, records, the
// back-lists of measures, allowed positions, accidentals, widths and the key chain.
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/stream/QsnStream.h"

#include "score/model/PartRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace clef_key_test {

namespace {

using namespace part_records;

constexpr int kSharps = CKeySignatureChunk::kSharps;
constexpr int kFlats = CKeySignatureChunk::kFlats;

// Reads one record of the stream (after its 10-byte header) into the object.
template <class T>
std::unique_ptr<T> ReadRecord(const CQsnWriteStream& w, WORD version)
{
    // The version is set before Read because the layout depends on it. The stream must hold
    // exactly one record, as the final position is compared with its whole length; a field read
    // too short or too long fails here.
    CQsnReadStream r(w, nullptr);
    r.SetVersion(version);
    r.Skip(10);
    auto object = std::make_unique<T>(0);
    object->Read(r);
    EXPECT_FALSE(r.IsOverrun());
    EXPECT_EQ(r.GetPosition(), w.GetLength());
    return object;
}

TEST(ClefTest, KindTables)
{
    struct Case {
        int kind;
        UINT tool;
        int glyph;
        int drawnAt;
        int middleC;
    };
    // Positions count staff steps from 0x8000, the bottom line, so kind 1 has middle C two steps
    // below it at 0x7FFE. Kinds 3 to 5 share glyph 4 and differ in where it is drawn. The unknown
    // kinds 0 and 12 borrow tool, glyph and draw position from kind 1, but their middle C is 0, as
    // for 10 and 11.
    const Case cases[] = {
        {1, 16447, 1, 0x8002, 0x7FFE},  {2, 16448, 2, 0x8006, 0x800A},  {3, 16449, 4, 0x8002, 0x8002},
        {4, 16450, 4, 0x8004, 0x8004},  {5, 16451, 4, 0x8006, 0x8006},  {6, 16452, 6, 0x8002, 0x7FF7},
        {7, 16453, 7, 0x8002, 0x8005},  {8, 16454, 8, 0x8006, 0x8003},  {9, 16455, 9, 0x8006, 0x8011},
        {10, 16553, 10, 0x8004, 0},     {11, 16447, 11, 0x8006, 0},     {0, 16447, 1, 0x8002, 0},
        {12, 16447, 1, 0x8002, 0},
    };
    for (const Case& c : cases) {
        CClefChunk clef(1);
        clef.SetKind(c.kind);
        EXPECT_EQ(clef.GetToolId(), c.tool) << c.kind;
        EXPECT_EQ(CClefChunk::GlyphOfKind(c.kind), c.glyph) << c.kind;
        EXPECT_EQ(CClefChunk::DrawPositionOfKind(c.kind), c.drawnAt) << c.kind;
        EXPECT_EQ(CClefChunk::MiddleCOfKind(c.kind), c.middleC) << c.kind;
    }
    CClefChunk clef(1);
    clef.SetKind(300);   // stored in one byte
    // The value is held at the top of the byte; truncating 300 would give 44.
    EXPECT_EQ(clef.GetKind(), 255);
}

TEST(ClefTest, MiddleCMapping)
{
    struct Case {
        int kind;
        int position;
        int diatonic;
        int octave;
    };
    // Middle C is diatonic step 35, and other positions count from it. In treble, 0x8002 - 0x7FFE
    // = 4 gives 39; in bass, 0x8000 - 0x800A = -10 gives 25. The octave is the step divided by 7:
    // 39 / 7 = 5 and 25 / 7 = 3.
    const Case cases[] = {
        {CLEF_TREBLE, 0x7FFE, 35, 5},  // middle C below the treble staff
        {CLEF_TREBLE, 0x8002, 39, 5},  // G on the second line
        {CLEF_BASS, 0x800A, 35, 5},
        {CLEF_BASS, 0x8000, 25, 3},    // G on the bottom line of the bass staff
        {CLEF_ALTO, 0x8004, 35, 5},
    };
    for (const Case& c : cases) {
        CClefChunk clef(1);
        clef.SetKind(c.kind);
        EXPECT_EQ(clef.PositionToDiatonic(c.position), c.diatonic) << c.kind;
        EXPECT_EQ(clef.DiatonicToPosition(c.diatonic, c.octave), c.position) << c.kind;
    }
}

TEST(ClefTest, RecordOf584HasNoStringPitchesAnd585Has)
{
    struct Case {
        WORD version;
        std::vector<int> pitches;
        std::vector<int> tuning;   // strings 0..6
    };
    // Both records are written from the same three pitches. At 584 none is read, so strings 0 to 5
    // have the default tuning; at 585 the first three come from the record and strings 3 to 5
    // still use the defaults. String 6 has no default and reads 0.
    const Case cases[] = {
        {584, {}, {52, 57, 62, 67, 71, 76, 0}},
        {585, {40, 45, 50}, {40, 45, 50, 67, 71, 76, 0}},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        WriteClefRecord(w, 5, 1000, 0x100, CLEF_TABLATURE, {40, 45, 50}, c.version);
        auto clef = ReadRecord<CClefChunk>(w, c.version);
        EXPECT_EQ(clef->GetKind(), CLEF_TABLATURE);
        EXPECT_EQ(clef->GetPosition(), 0x100);
        EXPECT_EQ(clef->GetPendingMeasureId(), 1000u);
        // The count covers just the pitches that were read, not the strings that answer with a
        // default.
        EXPECT_EQ(clef->GetTabStringCount(), static_cast<int>(c.pitches.size())) << c.version;
        for (int s = 0; s < 7; ++s) EXPECT_EQ(clef->GetTabStringPitch(s), c.tuning[static_cast<size_t>(s)]) << c.version << ' ' << s;
    }
    // Without six lines the default tuning is an octave lower.
    EXPECT_EQ(CClefChunk::GetDefaultTabStringPitch(4, 0), 40);
    EXPECT_EQ(CClefChunk::GetDefaultTabStringPitch(6, -1), 0);
    // A count that runs past the record's bytes overruns the reader.
    CQsnWriteStream w;
    w.BeginRecord(TAG_CLEF, 5);
    w.Write(1000, 4);
    w.Write(0, 4);
    w.Write(CLEF_TABLATURE, 1);
    w.Write(0, 1);
    // Announces 200 pitches, but the record ends here. The read must report the overrun and leave
    // the count at 0 instead of keeping a partly filled list.
    w.Write(200, 1);
    w.EndRecord();
    CQsnReadStream r(w, nullptr);
    r.Skip(10);
    CClefChunk clef(0);
    clef.Read(r);
    EXPECT_TRUE(r.IsOverrun());
    EXPECT_EQ(clef.GetTabStringCount(), 0);
}

TEST(ClefTest, StringPitchesAreKeptToWhatTheRecordHolds)
{
    CClefChunk clef(1);
    // Setting string 2 grows the empty list to three entries. The gaps become stored zeros, so
    // string 0 now reads 0 and no longer a default, and 300 is held at 255.
    clef.SetTabStringPitch(2, 300);
    ASSERT_EQ(clef.GetTabStringCount(), 3);
    EXPECT_EQ(clef.GetTabStringPitch(0), 0);
    EXPECT_EQ(clef.GetTabStringPitch(2), 255);
    // Index 255 would need a count of 256, more than the record's one-byte count can hold, so it
    // is ignored like the negative index.
    clef.SetTabStringPitch(255, 60);
    clef.SetTabStringPitch(-1, 60);
    EXPECT_EQ(clef.GetTabStringCount(), 3);
}

// Two bars with one measure each and a clef in the first.
struct TwoMeasures {
    // The bars are declared before the measures that point at them, so they are destroyed after
    // them. The clef is owned by the first measure, and the member here is only a plain pointer to
    // it.
    CSystem bar0{100};
    CSystem bar1{101};
    CMeasure first{1000};
    CMeasure second{1010};
    CClefChunk* clef = nullptr;
    TwoMeasures()
    {
        bar1.SetIndex(1);
        bar0.SetWidth(32768);
        first.SetSystem(&bar0, true);
        second.SetSystem(&bar1, true);
        clef = static_cast<CClefChunk*>(first.AddChunk(std::make_unique<CClefChunk>(500)));
        // The inner call returns the clef in force at the end of the first measure, and the outer
        // one hands it to the second as its start. Without this pass the second measure would not
        // know the clef.
        second.PropagateClef(first.PropagateClef(nullptr));
    }
};

TEST(ClefTest, MeasuresStartingAndEndingUnderAClefForgetItWhenItGoes)
{
    TwoMeasures t;
    EXPECT_EQ(t.second.GetStartClef(), t.clef);
    // The list for false holds the measures that start under the clef, the one for true those that
    // end under it. The first measure is in both, although it was given nullptr as the incoming
    // clef.
    EXPECT_EQ(t.clef->GetMeasureRefs(false), (std::vector<CMeasure*>{&t.first, &t.second}));
    EXPECT_EQ(t.clef->GetMeasureRefs(true), (std::vector<CMeasure*>{&t.first, &t.second}));
    std::unique_ptr<CMeasureChunk> removed = t.first.RemoveChunk(t.clef);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetMeasure(), nullptr);
    // Removing the chunk only handed over ownership; the clef dies here. Its destructor must clear
    // the pointers of both measures, and t.clef may not be used from this point on.
    removed.reset();
    EXPECT_EQ(t.first.GetStartClef(), nullptr);
    EXPECT_EQ(t.first.GetEndClef(), nullptr);
    EXPECT_EQ(t.second.GetStartClef(), nullptr);
    EXPECT_EQ(t.second.GetEndClef(), nullptr);
}

TEST(ClefTest, MeasureRefsStayInBarOrder)
{
    CSystem bars[3] = {CSystem(100), CSystem(101), CSystem(102)};
    std::vector<std::unique_ptr<CMeasure>> measures;
    for (int j = 0; j < 3; ++j) {
        bars[j].SetIndex(j);
        measures.push_back(std::make_unique<CMeasure>(1000 + static_cast<DWORD>(j)));
        measures.back()->SetSystem(&bars[j], true);
    }
    // Declared last, so the clef is destroyed first, while the measures it refers to still exist.
    CClefChunk clef(5);
    // Added as bars 2, 0, 1, 1, the list must come out as 0, 1, 2: entries are sorted by bar index
    // and a measure added twice is kept once.
    for (int j : {2, 0, 1, 1}) clef.AddMeasureRef(measures[static_cast<size_t>(j)].get(), false);
    EXPECT_EQ(clef.GetMeasureRefs(false), (std::vector<CMeasure*>{measures[0].get(), measures[1].get(), measures[2].get()}));
    clef.RemoveMeasureRef(measures[1].get(), false);
    EXPECT_EQ(clef.GetMeasureRefs(false).size(), 2u);
}

TEST(ClefTest, TwoMeasuresOfOneBarAreBothListedAndBothForgetTheClef)
{
    // Measures of two staves in one bar pointing at one clef (music moved between staves): the
    // clef must clear both when it goes, or one keeps a pointer to freed memory.
    CSystem bar(100);
    bar.SetIndex(0);
    CMeasure a(1000);
    CMeasure b(1001);
    a.SetSystem(&bar, true);
    b.SetSystem(&bar, true);
    auto clef = std::make_unique<CClefChunk>(5);
    a.SetStartClef(clef.get());
    b.SetStartClef(clef.get());
    // Both measures have bar index 0. Duplicates therefore have to be told apart by measure and
    // not by bar, or b would be dropped from the list and never cleared.
    EXPECT_EQ(clef->GetMeasureRefs(false), (std::vector<CMeasure*>{&a, &b}));
    clef.reset();
    EXPECT_EQ(a.GetStartClef(), nullptr);
    EXPECT_EQ(b.GetStartClef(), nullptr);
}

TEST(ClefTest, AllowedPositionsKeepTheGapToNeighbouringClefs)
{
    TwoMeasures t;
    CClefChunk* a = t.clef;
    a->SetPosition(1000);
    auto* b = static_cast<CClefChunk*>(t.first.AddChunk(std::make_unique<CClefChunk>(501)));
    b->SetPosition(5000);
    // Puts the two clefs in position order after they were placed directly with SetPosition.
    t.first.SortChunks();
    // Gap 609 x 9 / 8 = 685 over a content of 32768 units; a quarter more: 856.
    ASSERT_EQ(t.first.GetMinPositionGap(), 685);
    struct Case {
        CClefChunk* clef;
        int to;
        bool allowed;
        int proposal;
    };
    // CanPlaceAt moves nothing, so each case starts from a at 1000 and b at 5000. Moving a to 4500
    // leaves only 500 units, and the proposal is 5000 - 856 = 4144; b at 1500 is too close to a,
    // which gives 1000 + 856 = 1856.
    const Case cases[] = {
        {a, 4500, false, 4144}, {a, 3000, true, 3000}, {b, 1500, false, 1856}, {b, 9000, true, 9000}, {a, 10, true, 10},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a refusal that sets no proposal cannot pass with the one before.
        int proposal = -1;
        EXPECT_EQ(c.clef->CanPlaceAt(c.to, proposal), c.allowed) << c.to;
        if (!c.allowed) {
            EXPECT_EQ(proposal, c.proposal) << c.to;
        }
    }
    // A clef inside the measure never reaches position 0.
    a->ChangePosition(nullptr, 0);
    EXPECT_EQ(a->GetPosition(), 1);
    a->ChangePosition(nullptr, -40);
    EXPECT_EQ(a->GetPosition(), 1);
    // A clef that already stands at 0 may stay there; the lower limit of 1 applies to a clef
    // coming from inside the measure.
    a->SetPosition(0);
    a->ChangePosition(nullptr, 0);
    EXPECT_EQ(a->GetPosition(), 0);
    // Moving re-sorts the measure.
    b->ChangePosition(nullptr, 0x10);
    EXPECT_EQ(t.first.GetChunk(1), b);
}

TEST(ClefTest, ToolMatches)
{
    struct Case {
        int kind;
        DWORD flags;
        UINT tool;
        DWORD extra;
        bool matches;
    };
    // A tool matches when it belongs to any clef: 16450 fits the bass clef, whose own tool is
    // 16448, but the key tool 16482 does not. With extra 1 the bass clef matches even without
    // flags, while the percussion and tablature cases are refused.
    const Case cases[] = {
        {CLEF_BASS, TOOL_FLAG_TOOL, 16450, 0, true},
        {CLEF_BASS, TOOL_FLAG_TOOL, 16482, 0, false},
        {CLEF_BASS, TOOL_FLAG_PALETTE, 0, 0, true},
        {CLEF_BASS, TOOL_FLAG_ALL, 1, 0, true},
        {CLEF_BASS, TOOL_FLAG_ANY, 1, 0, false},
        {CLEF_BASS, TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, 0, true},
        {CLEF_BASS, 0, 0, 1, true},
        {CLEF_PERCUSSION, TOOL_FLAG_ALL, 16553, 1, false},
        {CLEF_TABLATURE, TOOL_FLAG_TOOL, 16447, 1, false},
    };
    for (const Case& c : cases) {
        CClefChunk clef(1);
        clef.SetKind(c.kind);
        EXPECT_EQ(clef.MatchesTool(c.flags, c.tool, c.extra), c.matches) << c.kind << ' ' << c.flags << ' ' << c.tool;
    }
    // The width is 3.5 units, 8 * 3.5 = 28, and half of that when the second argument is true.
    EXPECT_EQ(CClefChunk::GetWidth(8, false), 28);
    EXPECT_EQ(CClefChunk::GetWidth(8, true), 14);
}

TEST(KeySignatureTest, CountsAreClampedOnReadAndSet)
{
    CKeySignatureChunk key(1);
    key.SetKey(9, kSharps, true);
    EXPECT_EQ(key.GetCount(), 7);
    key.SetKey(-3, kFlats, false);
    EXPECT_EQ(key.GetCount(), 0);
    CQsnWriteStream w;
    // The stored count of 200 must be cut to 7 on reading, because the accidental tables have
    // entries for seven accidentals.
    WriteKeyRecord(w, 600, kFlats, 200, true);
    auto read = ReadRecord<CKeySignatureChunk>(w, QSN_CURRENT_VERSION);
    EXPECT_EQ(read->GetCount(), 7);
    EXPECT_EQ(read->GetKind(), kFlats);
    EXPECT_TRUE(read->IsCourtesy());
    // Every table stays in range for the clamped count.
    CKeySignatureChunk::AccidentalState state{};
    read->FillAccidentalState(state);
    // Seven flats lower every step, so the whole state is -1.
    for (int v : state) EXPECT_EQ(v, -1);
    EXPECT_EQ(read->GetToolId(), 16496u);
}

TEST(KeySignatureTest, AccidentalState)
{
    struct Case {
        int kind;
        int count;
        std::vector<int> steps;   // C D E F G A B of one octave
    };
    // Sharps are added in the order F, C and onwards, flats in the order B, E, A. Kind 0 with a
    // count behaves like flats, so one accidental lowers B.
    const Case cases[] = {
        {kSharps, 2, {1, 0, 0, 1, 0, 0, 0}},
        {kFlats, 3, {0, 0, -1, 0, 0, -1, -1}},
        {0, 1, {0, 0, 0, 0, 0, 0, -1}},
        {kSharps, 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CKeySignatureChunk key(1);
        key.SetKey(c.count, c.kind, false);
        CKeySignatureChunk::AccidentalState state{};
        key.FillAccidentalState(state);
        // The state has seven entries per octave, indexed octave * 7 + step. Low, middle and high
        // octaves must agree, since a key holds in all of them.
        for (int octave : {0, 5, 10})
            for (int step = 0; step < 7; ++step)
                EXPECT_EQ(state[static_cast<size_t>(octave * 7 + step)], c.steps[static_cast<size_t>(step)]) << c.kind << c.count << step;
    }
}

TEST(KeySignatureTest, StaffPositionsByClef)
{
    struct Case {
        int clef;
        bool sharps;
        int i;
        int position;
    };
    // The index runs through the order of accidentals, so sharp 0 is F, in treble on the top line
    // at 0x8008, and flat 6 is F, in bass just below the staff at 0x7FFF. Clefs without pitches,
    // and index 7, give 0.
    const Case cases[] = {
        {CLEF_TREBLE, true, 0, 0x8008},      {CLEF_TREBLE_8VB, false, 6, 0x8001}, {CLEF_BASS, false, 6, 0x7FFF},
        {CLEF_BASS_8VA, true, 1, 0x8003},    {CLEF_MEZZOSOPRANO, true, 6, 0x8008}, {CLEF_ALTO, false, 0, 0x8003},
        {CLEF_TENOR, true, 0, 0x8002},       {CLEF_PERCUSSION, true, 0, 0},       {CLEF_TABLATURE, false, 0, 0},
        {CLEF_TREBLE, true, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKeySignatureChunk::AccidentalPosition(c.clef, c.sharps, c.i), c.position) << c.clef << ' ' << c.i;
}

TEST(KeySignatureTest, NaturalsAndWidthsFollowThePreviousKey)
{
    struct Case {
        int prevKind;
        int prevCount;
        int kind;
        int count;
        int naturals;
        int widthWithNaturals;   // unit 10
    };
    // Going from five flats to three cancels two, and the width is 10 * (2 + 3) + 5 = 55. A change
    // from sharps to flats cancels the whole old key, adding flats cancels nothing, and an
    // unchanged key takes no width at all.
    const Case cases[] = {
        {kFlats, 5, kFlats, 3, 2, 55},  {kSharps, 2, kFlats, 3, 2, 55}, {kFlats, 3, kFlats, 3, 0, 0},
        {kFlats, 3, kFlats, 5, 0, 55},  {kSharps, 4, 0, 0, 4, 45},      {-1, 0, kSharps, 2, 0, 25},
    };
    for (const Case& c : cases) {
        CKeySignatureChunk prev(1);
        CKeySignatureChunk key(2);
        prev.SetKey(c.prevCount, c.prevKind, true);
        key.SetKey(c.count, c.kind, true);
        // A previous kind of -1 stands for no previous key: the two stay unlinked. Otherwise
        // linking from prev is enough for key to find its predecessor.
        if (c.prevKind >= 0) prev.SetNextKey(&key);
        EXPECT_EQ(key.GetNaturalCount(), c.naturals) << c.prevCount << "->" << c.count;
        EXPECT_EQ(key.GetWidth(10, true), c.widthWithNaturals) << c.prevCount << "->" << c.count;
        // Without naturals the previous key plays no part, so even an unchanged key of three flats
        // is 35 wide.
        EXPECT_EQ(key.GetWidth(10, false), 10 * c.count + 5);
    }
}

TEST(KeySignatureTest, ToolIds)
{
    struct Case {
        int kind;
        int count;
        UINT tool;
    };
    // Sharps use 16482 + count and flats 16489 + count, so seven sharps end at 16489 and one flat
    // starts at 16490. An empty key and an unknown kind both give 16482.
    const Case cases[] = {{kSharps, 1, 16483}, {kSharps, 7, 16489}, {kFlats, 1, 16490},
                          {kFlats, 7, 16496}, {kFlats, 0, 16482}, {5, 3, 16482}};
    for (const Case& c : cases) {
        CKeySignatureChunk key(1);
        key.SetKey(c.count, c.kind, false);
        EXPECT_EQ(key.GetToolId(), c.tool) << c.kind << ' ' << c.count;
    }
    CKeySignatureChunk key(1);
    // Unlike a clef, a key matches TOOL_FLAG_ANY. With TOOL_FLAG_TOOL the tool of any key will do,
    // not just that of its own count, but a clef tool is refused.
    EXPECT_TRUE(key.MatchesTool(TOOL_FLAG_ANY, 1, 0));
    EXPECT_TRUE(key.MatchesTool(TOOL_FLAG_TOOL, 16490, 0));
    EXPECT_FALSE(key.MatchesTool(TOOL_FLAG_TOOL, 16447, 0));
}

TEST(KeySignatureTest, TheChainAndTheMeasuresForgetADestroyedKey)
{
    CSystem bar(100);
    CMeasure m(1000);
    m.SetSystem(&bar, true);
    auto a = std::make_unique<CKeySignatureChunk>(1);
    auto b = std::make_unique<CKeySignatureChunk>(2);
    auto c = std::make_unique<CKeySignatureChunk>(3);
    a->SetNextKey(b.get());
    b->SetNextKey(c.get());
    b->AddMeasure(&m);
    EXPECT_EQ(m.GetKeySignature(), b.get());
    EXPECT_TRUE(b->IsFirstMeasure(&m));
    // The middle key goes. Its neighbours are not joined to each other: both ends become null, and
    // the measure loses its key too.
    b.reset();
    EXPECT_EQ(a->GetNextKey(), nullptr);
    EXPECT_EQ(c->GetPrevKey(), nullptr);
    EXPECT_EQ(m.GetKeySignature(), nullptr);
    // A key never follows itself.
    a->SetNextKey(a.get());
    EXPECT_EQ(a->GetNextKey(), nullptr);
    EXPECT_EQ(a->GetPrevKey(), nullptr);
}

}  // namespace

}  // namespace clef_key_test
