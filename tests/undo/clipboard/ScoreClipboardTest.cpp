// The score clipboard: copies filtered to one staff and trimmed, ids counted on across copies,
// damaged copies refused, multi-rest expansion, and pastes that are one undoable action linking
// pasted spanning elements to the pasted notes and stems.
#include "score/elements/ClefChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/spanning/BeamChunk.h"
#include "undo/clipboard/ScoreClipboard.h"
#include "undo/core/PasteContext.h"

#include "tests/score/spanning/ArcFixture.h"
#include "tests/score/spanning/BeamFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace score_clipboard_test {

namespace {

using beam_fixture::StemDef;
using span_fixture::LoadedScore;

constexpr UINT kPasteLabel = 44093;

// A score of `staves` staves and `bars` bars with eighth stems where given and beams over them.
std::unique_ptr<beam_fixture::Document> BeamScore(int staves, int bars, const std::vector<StemDef>& stems,
                                                  const std::vector<beam_fixture::BeamDef>& beams = {})
{
    return std::make_unique<beam_fixture::Document>(staves, bars, stems, beams);
}

int CountEvents(const CMeasure& m)
{
    int n = 0;
    for (int c = 0; c < m.GetChunkCount(); ++c) n += m.GetChunk(c)->GetTag() == TAG_VERT ? 1 : 0;
    return n;
}

// Which bars of the copy's only staff hold events.
std::vector<int> EventsPerBar(const CPart& part)
{
    std::vector<int> out;
    const CSystemManager* grid = part.GetGrid();
    for (int j = 0; j < grid->GetSystemCount(); ++j) out.push_back(CountEvents(*grid->GetSystem(j)->GetMeasure(0)));
    return out;
}

// Pastes the clipboard's copy into the target staff as one action.
void PasteAsAction(CScoreClipboard& clip, LoadedScore& target, int staff, int bar, CPasteContext& context)
{
    target.t.Begin(kPasteLabel);
    clip.Paste(target.Staff(staff), target.t, context, bar);
    target.t.End();
}

// The paste is one action: undo gives back the file from before, redo the file from after.
void ExpectOneUndoableAction(LoadedScore& target, const std::vector<BYTE>& before)
{
    const std::vector<BYTE> after = target.Save();
    EXPECT_NE(after, before);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(target.history.Undo());
        EXPECT_EQ(target.Save(), before);
        EXPECT_FALSE(target.history.CanUndo());
        ASSERT_TRUE(target.history.Redo());
        EXPECT_EQ(target.Save(), after);
    }
}

TEST(ScoreClipboard, TrimDropsEmptyBarsOnlyAtBothEnds)
{
    struct Case {
        const char* name;
        int bars;
        std::vector<int> full;   // bars holding a stem
        bool trim;
        std::vector<int> expected;   // events per kept bar
    };
    const Case cases[] = {
        {"empty bars at both ends and one between", 6, {2, 4}, true, {1, 0, 1}},
        {"nothing to trim", 2, {0, 1}, true, {1, 1}},
        {"every bar empty keeps one", 3, {}, true, {0}},
        {"without the flag nothing goes", 4, {1}, false, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StemDef> stems;
        for (int bar : c.full) stems.push_back({bar, 0x1000});
        auto source = BeamScore(1, c.bars, stems);
        ASSERT_TRUE(source->loaded);
        CScoreClipboard clip;
        ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), c.trim, 0));
        EXPECT_EQ(EventsPerBar(*clip.GetCopiedPart()), c.expected);
    }
}

// A clef change in a dropped leading bar reappears at the start of the first kept bar; one in a
// kept bar stays where it was.
TEST(ScoreClipboard, TrimCarriesClefChangesToTheFirstKeptBar)
{
    auto source = BeamScore(1, 4, {{2, 0x1000}});
    ASSERT_TRUE(source->loaded);
    const auto addClef = [&](int bar, int position, int kind, DWORD id) {
        auto clef = std::make_unique<CClefChunk>(id);
        clef->SetKind(kind);
        clef->SetPosition(position);
        source->Measure(bar)->AddChunk(std::move(clef));
    };
    addClef(0, 0x2000, CLEF_BASS, 7001);
    addClef(1, 0x1000, CLEF_ALTO, 7002);
    addClef(2, 0x6000, CLEF_TENOR, 7003);
    source->Staff()->RelinkClefs();

    CScoreClipboard clip;
    ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), true, 0));
    const CSystemManager* grid = clip.GetCopiedPart()->GetGrid();
    ASSERT_EQ(grid->GetSystemCount(), 1);
    const CMeasure* kept = grid->GetSystem(0)->GetMeasure(0);
    const CClefChunk* start = kept->GetStartClef();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetMeasure(), kept);
    EXPECT_EQ(start->GetPosition(), 0);
    EXPECT_EQ(start->GetKind(), CLEF_ALTO);
    ASSERT_NE(kept->GetEndClef(), nullptr);
    EXPECT_EQ(kept->GetEndClef()->GetKind(), CLEF_TENOR);
}

// Staff index 2 keeps the third staff with its content and its beam; the other staves' objects are
// gone. An index outside the part leaves no staff, and pasting that copy adds no content.
TEST(ScoreClipboard, KeepsOnlyTheStaffOfTheIndex)
{
    const std::vector<StemDef> stems = {
        {0, 0x0000, 5, {beam_fixture::kC}, 1792, 0}, {0, 0x2000, 5, {beam_fixture::kC}, 1792, 0},
        {0, 0x1000, 5, {beam_fixture::kC}, 1792, 1}, {0, 0x0000, 5, {beam_fixture::kC}, 1792, 2},
        {0, 0x2000, 5, {beam_fixture::kC}, 1792, 2}, {1, 0x3000, 5, {beam_fixture::kC}, 1792, 2},
    };
    auto source = BeamScore(3, 2, stems, {{{0, 1}, 0x8801000, 0x8801000, 0}, {{3, 4}, 0x8801000, 0x8801000, 2}});
    ASSERT_TRUE(source->loaded);
    ASSERT_EQ(source->Staff(2)->GetSpanningCount(), 1);

    CScoreClipboard clip;
    ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 2));
    const CSystemManager* grid = clip.GetCopiedPart()->GetGrid();
    ASSERT_EQ(grid->GetStaffCount(), 1);
    const CStaff* kept = grid->GetStaff(0);
    EXPECT_EQ(EventsPerBar(*clip.GetCopiedPart()), (std::vector<int>{2, 1}));
    ASSERT_EQ(kept->GetSpanningCount(), 1);
    const auto* beam = dynamic_cast<const CBeamChunkData*>(kept->GetLongChunkData(0));
    ASSERT_NE(beam, nullptr);
    const std::vector<CStemChunk*> members = beam_fixture::Members(*beam);
    ASSERT_EQ(members.size(), 2u);
    for (const CStemChunk* stem : members) EXPECT_EQ(stem->GetVerticalEvent()->GetMeasure()->GetStaff(), kept);
    for (int j = 0; j < grid->GetSystemCount(); ++j) EXPECT_EQ(grid->GetSystem(j)->GetMeasureCount(), 1);

    // Outside the part: nothing to paste; the target keeps its content.
    ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 5));
    EXPECT_EQ(clip.GetCopiedPart()->GetGrid()->GetStaffCount(), 0);
    auto target = BeamScore(1, 1, {{0, 0x1000}});
    ASSERT_TRUE(target->loaded);
    const std::vector<BYTE> before = target->Save();
    CPasteContext context;
    PasteAsAction(clip, *target, 0, 0, context);
    EXPECT_EQ(target->Grid()->GetSystemCount(), 1);
    EXPECT_EQ(CountEvents(*target->Measure(0)), 1);
    if (target->history.CanUndo()) {
        ASSERT_TRUE(target->history.Undo());
        EXPECT_EQ(target->Save(), before);
    }
}

// Ties, slurs and beams of a paste link to the pasted notes, stems and measures; the paste is one
// action whose undo restores the target file byte for byte.
TEST(ScoreClipboard, PastedSpanningElementsLinkToThePastedObjects)
{
    struct Case {
        const char* name;
        std::vector<BYTE> source;   // the source score's file
        int bar;                    // target bar the paste starts at
    };
    const std::vector<BYTE> arcs = arc_fixture::ArcFile(2, {arc_fixture::Slur{0, 0, 1, 0x4000}}, {arc_fixture::Tie{0, 1, 1, 0}});
    const std::vector<BYTE> beams =
        beam_fixture::PartFile(1, 2, {{0, 0x0000}, {0, 0x2000}, {1, 0x0000}, {1, 0x4000}}, {{{0, 1}}, {{2, 3}}});
    const Case cases[] = {
        {"slur and tie over two bars, at the first bar", arcs, 0},
        {"slur and tie, past the target's last bar", arcs, 1},
        {"two beams", beams, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const arc_fixture::Document source(c.source);
        ASSERT_TRUE(source.loaded);
        arc_fixture::Document target(1, {});
        ASSERT_TRUE(target.loaded);
        CScoreClipboard clip;
        ASSERT_TRUE(clip.CopyPart(source.score.GetPart(0), false, 0));
        const std::vector<BYTE> before = target.Save();
        CPasteContext context;
        PasteAsAction(clip, target, 0, c.bar, context);

        const CStaff* staff = target.Staff();
        const CStaff* copied = clip.GetCopiedPart()->GetGrid()->GetStaff(0);
        ASSERT_EQ(staff->GetSpanningCount(), copied->GetSpanningCount());
        EXPECT_GE(target.Grid()->GetSystemCount(), c.bar + 2);
        const auto inTarget = [&](const CMeasureChunk* chunk) {
            return chunk && chunk->GetMeasure() && chunk->GetMeasure()->GetStaff() == staff;
        };
        for (int i = 0; i < staff->GetSpanningCount(); ++i) {
            const CLongChunkData* record = staff->GetLongChunkData(i);
            if (const auto* tie = dynamic_cast<const CTieChunkData*>(record)) {
                ASSERT_NE(tie->GetStartNote(), nullptr);
                ASSERT_NE(tie->GetEndNote(), nullptr);
                EXPECT_TRUE(inTarget(tie->GetStartNote()->GetStem()->GetVerticalEvent()));
                EXPECT_TRUE(inTarget(tie->GetEndNote()->GetStem()->GetVerticalEvent()));
                EXPECT_EQ(tie->GetStartNote()->GetNextTiedNote(), tie->GetEndNote());
            } else if (const auto* beam = dynamic_cast<const CBeamChunkData*>(record)) {
                const std::vector<CStemChunk*> members = beam_fixture::Members(*beam);
                EXPECT_EQ(members.size(), 2u);
                for (const CStemChunk* stem : members) EXPECT_TRUE(inTarget(stem->GetVerticalEvent()));
            } else {
                ASSERT_NE(record->GetStartAnchor(), nullptr);
                ASSERT_NE(record->GetEndAnchor(), nullptr);
                EXPECT_TRUE(inTarget(record->GetStartAnchor()));
                EXPECT_TRUE(inTarget(record->GetEndAnchor()));
                EXPECT_EQ(record->GetStartAnchor()->GetMeasure(), target.Measure(c.bar));
            }
        }
        ExpectOneUndoableAction(target, before);
        EXPECT_TRUE(arc_fixture::SavesStably(target.Save()));
    }
}

// Two pastes of one copy make two sets of new objects: each tie joins notes of its own paste.
TEST(ScoreClipboard, TwoPastesOfOneCopyAreIndependent)
{
    arc_fixture::Document source(2, {}, {arc_fixture::Tie{0, 1, 1, 0}});
    ASSERT_TRUE(source.loaded);
    arc_fixture::Document target(1, {});
    ASSERT_TRUE(target.loaded);
    CScoreClipboard clip;
    ASSERT_TRUE(clip.CopyPart(source.score.GetPart(0), false, 0));
    CPasteContext context;
    PasteAsAction(clip, target, 0, 0, context);
    PasteAsAction(clip, target, 0, 2, context);
    ASSERT_EQ(target.Staff()->GetSpanningCount(), 2);
    const auto* first = dynamic_cast<const CTieChunkData*>(target.Record(0));
    const auto* second = dynamic_cast<const CTieChunkData*>(target.Record(1));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetId(), second->GetId());
    EXPECT_EQ(first->GetStartNote()->GetStem()->GetVerticalEvent()->GetMeasure(), target.Measure(0));
    EXPECT_EQ(second->GetStartNote()->GetStem()->GetVerticalEvent()->GetMeasure(), target.Measure(2));
    EXPECT_EQ(second->GetEndNote()->GetStem()->GetVerticalEvent()->GetMeasure(), target.Measure(3));
    // The source is untouched.
    EXPECT_EQ(source.Tie(0)->GetStartNote(), source.Note(0, 1));
}

// Only the styles that pasted texts use reach the target, numbered on after the target's own.
TEST(ScoreClipboard, OnlyUsedTextStylesReachTheTarget)
{
    arc_fixture::Document source(1, {});
    ASSERT_TRUE(source.loaded);
    const auto style = [](const char* name, LONG height) {
        tagETextStyle s;
        std::strncpy(s.name, name, sizeof s.name - 1);
        s.font.lfHeight = height;
        return s;
    };
    CETextStyleMgr& styles = source.score.GetTextStyles();
    const int unused = styles.Add(style("Unused", 31));
    const int used = styles.Add(style("Used", 37));
    ASSERT_EQ(used, unused + 1);
    auto text = std::make_unique<CTextChunk>(7100);
    text->SetPosition(0x1000);
    text->SetTextBlock(tagTextLines{{CString("Dolce")}, used});
    source.Measure(0)->AddChunk(std::move(text));

    arc_fixture::Document target(1, {});
    ASSERT_TRUE(target.loaded);
    const int targetCount = target.score.GetTextStyles().GetSize();
    CScoreClipboard clip;
    ASSERT_TRUE(clip.CopyPart(source.score.GetPart(0), false, 0));
    const std::vector<BYTE> before = target.Save();
    CPasteContext context;
    PasteAsAction(clip, target, 0, 0, context);

    const CETextStyleMgr& result = target.score.GetTextStyles();
    ASSERT_EQ(result.GetSize(), targetCount + 1);
    EXPECT_STREQ(result.GetAt(targetCount).name, "Used");
    const CTextChunk* pasted = nullptr;
    for (int c = 0; c < target.Measure(0)->GetChunkCount() && !pasted; ++c)
        pasted = dynamic_cast<const CTextChunk*>(target.Measure(0)->GetChunk(c));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetTextBlock().style, targetCount);
    ExpectOneUndoableAction(target, before);
}

// Every copy numbers its objects on from the scratch counter, so a second copy's ids all lie
// above the first copy's.
TEST(ScoreClipboard, RenumberingCountsOnAcrossCopies)
{
    auto source = BeamScore(2, 2, {{0, 0}, {1, 0x1000, 5, {beam_fixture::kC}, 1792, 1}});
    ASSERT_TRUE(source->loaded);
    CScoreClipboard clip;
    EXPECT_EQ(clip.GetIdCounter(), 0u);
    const auto ids = [&clip] {
        CScoreObjectList objects;
        clip.GetCopiedPart()->CollectObjects(objects);
        std::vector<DWORD> out;
        for (const CScoreObject* o : objects) out.push_back(o->GetId());
        return out;
    };
    ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 0));
    const DWORD first = clip.GetIdCounter();
    const std::vector<DWORD> firstIds = ids();
    EXPECT_EQ(first, firstIds.size());
    for (DWORD id : firstIds) EXPECT_TRUE(id >= 1 && id <= first) << id;
    ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 1));
    const std::vector<DWORD> secondIds = ids();
    EXPECT_EQ(clip.GetIdCounter(), first + secondIds.size());
    for (DWORD id : secondIds) EXPECT_TRUE(id > first && id <= clip.GetIdCounter()) << id;
}

// A copy whose records do not read back (as from a damaged file) leaves the previous copy, which
// still pastes.
TEST(ScoreClipboard, ADamagedCopyKeepsThePreviousCopy)
{
    arc_fixture::Document source(2, {}, {arc_fixture::Tie{0, 1, 1, 0}});
    ASSERT_TRUE(source.loaded);
    CQsnWriteStream written;
    source.score.GetPart(0)->Save(written, false);
    const std::vector<BYTE> whole = written.GetBytes();
    std::vector<BYTE> doubled = whole;   // every record twice: measures held by two bars
    doubled.insert(doubled.end(), whole.begin(), whole.end());
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"no records", {}},
        {"cut inside the part record", std::vector<BYTE>(whole.begin(), whole.begin() + 12)},
        {"cut after the first records", std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 3))},
        {"a frame shorter than its header", {'p', 'a', 'r', 't', 0, 4, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScoreClipboard clip;
        ASSERT_TRUE(clip.CopyPart(source.score.GetPart(0), false, 0));
        const CPart* previous = clip.GetCopiedPart();
        const DWORD counter = clip.GetIdCounter();
        CQsnReadStream reader(CString(), nullptr);
        reader.SetData(c.bytes);
        reader.SetVersion(QSN_CURRENT_VERSION);
        EXPECT_FALSE(clip.CopyPartRecords(reader, &source.score, false, 0));
        EXPECT_EQ(clip.GetCopiedPart(), previous);
        EXPECT_EQ(clip.GetIdCounter(), counter);

        arc_fixture::Document target(1, {});
        ASSERT_TRUE(target.loaded);
        CPasteContext context;
        PasteAsAction(clip, target, 0, 0, context);
        EXPECT_EQ(target.Staff()->GetSpanningCount(), 1);
        EXPECT_EQ(CountEvents(*target.Measure(1)), arc_fixture::kEvents);
    }
    // Doubled records either read as one part or are refused; nothing is freed twice.
    CScoreClipboard clip;
    CQsnReadStream reader(CString(), nullptr);
    reader.SetData(doubled);
    reader.SetVersion(QSN_CURRENT_VERSION);
    if (clip.CopyPartRecords(reader, &source.score, false, 0)) {
        EXPECT_NE(clip.GetCopiedPart(), nullptr);
    }
}

// Multi-rests of 2 to 999 bars expand in the copy; larger counts, the largest int among them, stay
// one bar and paste as they are.
TEST(ScoreClipboard, MultiRestsExpandUpToTheLimit)
{
    struct Case {
        int count;
        int bars;      // bars of the copy after the expansion
        int pasted;    // the count the pasted bar takes
    };
    for (const Case c : {Case{3, 3, 0}, Case{1000, 1, 1000}, Case{INT_MAX, 1, INT_MAX}}) {
        SCOPED_TRACE(c.count);
        auto source = BeamScore(1, 1, {});
        ASSERT_TRUE(source->loaded);
        COperationTransaction direct(&source->doc, nullptr, source->doc.GetIdCounter());
        direct.Begin(0);
        source->Grid()->GetSystem(0)->ChangeMultiRest(direct, c.count);
        direct.End();
        CScoreClipboard clip;
        ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 0));
        clip.ExpandMultiRests();
        const CSystemManager* grid = clip.GetCopiedPart()->GetGrid();
        ASSERT_EQ(grid->GetSystemCount(), c.bars);
        for (int j = 0; j < c.bars; ++j) EXPECT_EQ(grid->GetSystem(j)->GetMultiRest(), c.pasted);

        auto target = BeamScore(1, 1, {{0, 0x1000}});
        ASSERT_TRUE(target->loaded);
        const std::vector<BYTE> before = target->Save();
        CPasteContext context;
        PasteAsAction(clip, *target, 0, 1, context);
        ASSERT_EQ(target->Grid()->GetSystemCount(), 1 + c.bars);
        EXPECT_EQ(target->Grid()->GetSystem(1)->GetMultiRest(), c.pasted);
        ExpectOneUndoableAction(*target, before);
    }
}

// Pasting a grid into another part's grid: bars appended after the given one take the source
// bars' content and width; the whole paste undoes to the same file.
TEST(ScoreClipboard, GridPasteAppendsBarsWithTheirContent)
{
    auto source = BeamScore(2, 2, {{0, 0x1000}, {1, 0x2000, 5, {beam_fixture::kC}, 1792, 1}, {1, 0x3000}});
    ASSERT_TRUE(source->loaded);
    auto target = BeamScore(2, 1, {{0, 0x1000}});
    ASSERT_TRUE(target->loaded);
    const std::vector<BYTE> before = target->Save();
    CPasteAssociationsMap map;
    target->t.Begin(kPasteLabel);
    CSystem* first = source->Grid()->PasteInto(*target->Grid(), target->t, &map, nullptr, 1);
    target->t.End();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetIndex(), 1);
    ASSERT_EQ(target->Grid()->GetSystemCount(), 3);
    EXPECT_EQ(CountEvents(*target->Measure(1, 0)), 1);
    EXPECT_EQ(CountEvents(*target->Measure(2, 0)), 1);
    EXPECT_EQ(CountEvents(*target->Measure(2, 1)), 1);
    EXPECT_EQ(target->Grid()->GetSystem(2)->GetWidth(), source->Grid()->GetSystem(1)->GetWidth());
    ExpectOneUndoableAction(*target, before);
}

} // namespace

namespace {

// Bar paste: filter byte 1 inserts a new bar for every source bar even where the target has bars;
// without it the target's bars are pasted over and keep their width.
TEST(ScoreClipboard, BarPasteInsertsOrPastesOver)
{
    struct Case {
        const char* name;
        bool insert;
        int bars;                  // target bars afterwards
        std::vector<int> events;   // events per target bar
        std::vector<int> widths;   // widths per target bar; 0: the target's own
    };
    const Case cases[] = {
        {"pasted over", false, 2, {2, 1}, {0, 0}},
        {"inserted", true, 4, {1, 1, 1, 0}, {5000, 5200, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = BeamScore(1, 2, {{0, 0x2000}, {1, 0x2000}});
        ASSERT_TRUE(source->loaded);
        source->Grid()->GetSystem(0)->SetWidth(5000);
        source->Grid()->GetSystem(1)->SetWidth(5200);
        auto target = BeamScore(1, 2, {{0, 0x1000}});
        ASSERT_TRUE(target->loaded);
        const int ownWidth = target->Grid()->GetSystem(0)->GetWidth();
        const std::vector<BYTE> before = target->Save();
        CPasteContext filter;
        filter.SetFlag(CPasteContext::FLAG_1, c.insert);
        CPasteAssociationsMap map;
        target->t.Begin(kPasteLabel);
        for (int j = 0; j < 2; ++j) source->Grid()->GetSystem(j)->PasteInto(*target->Grid(), j, target->t, &map, &filter);
        target->t.End();
        ASSERT_EQ(target->Grid()->GetSystemCount(), c.bars);
        for (int j = 0; j < c.bars; ++j) {
            EXPECT_EQ(CountEvents(*target->Measure(j)), c.events[static_cast<size_t>(j)]) << j;
            const int width = c.widths[static_cast<size_t>(j)];
            EXPECT_EQ(target->Grid()->GetSystem(j)->GetWidth(), width ? width : ownWidth) << j;
        }
        ExpectOneUndoableAction(*target, before);
    }
}

} // namespace

namespace {

// The numerator and stored denominator of the signature each bar uses ({0, 0}: none) and whether
// one begins there.
struct BarSignature {
    int numerator = 0;
    int denominator = 0;
    bool own = false;
    bool operator==(const BarSignature&) const = default;
};

std::vector<BarSignature> SignaturesPerBar(const CSystemManager& grid)
{
    std::vector<BarSignature> out;
    for (int j = 0; j < grid.GetSystemCount(); ++j) {
        const CSystem* bar = grid.GetSystem(j);
        const CTimeSignatureChunk* t = bar->GetTimeSignature();
        out.push_back(t ? BarSignature{t->GetNumerator(), t->GetDenominator(), bar->HasOwnTimeSignature()} : BarSignature{});
    }
    return out;
}

// A signature that begins at a pasted bar begins at its target bar too; a pasted bar where no
// signature is in force takes the first one after it. With a history the paste is one action that
// undoes to the same file and redoes.
TEST(ScoreClipboard, PastedBarsTakeTheirTimeSignatures)
{
    struct Signature {
        int bar;
        int numerator;
        int denominator;
    };
    struct Case {
        const char* name;
        bool history;
        int sourceBars;
        std::vector<Signature> sourceSignatures;
        int targetBars;
        std::vector<Signature> targetSignatures;
        int pasteAt;
        std::vector<BarSignature> expected;
    };
    const Case cases[] = {
        {"appended, direct", false, 2, {{1, 3, 4}}, 1, {}, 1, {{}, {}, {3, 4, true}}},
        {"appended, recorded", true, 2, {{1, 3, 4}}, 1, {}, 1, {{}, {}, {3, 4, true}}},
        {"pasted over a bar under another signature, recorded", true, 1, {{0, 6, 8}}, 3, {{0, 3, 4}}, 1,
         {{3, 4, true}, {6, 8, true}, {6, 8, false}}},
        {"the common-time symbol, recorded", true, 1, {{0, 2, 0}}, 2, {{0, 3, 4}}, 1, {{3, 4, true}, {2, 0, true}}},
        {"a later signature moves to the pasted bar, recorded", true, 1, {}, 2, {{1, 3, 4}}, 0, {{3, 4, true}, {3, 4, false}}},
        {"a later signature moves to the pasted bar, direct", false, 1, {}, 2, {{1, 3, 4}}, 0, {{3, 4, true}, {3, 4, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StemDef> stems;
        for (int j = 0; j < c.sourceBars; ++j) stems.push_back({j, 0x1000});
        auto source = BeamScore(1, c.sourceBars, stems);
        ASSERT_TRUE(source->loaded);
        for (const Signature& g : c.sourceSignatures)
            ASSERT_NE(source->Grid()->GetSystem(g.bar)->ChangeTimeSignature(g.numerator, g.denominator), nullptr);
        auto target = BeamScore(1, c.targetBars, {});
        ASSERT_TRUE(target->loaded);
        for (const Signature& g : c.targetSignatures)
            ASSERT_NE(target->Grid()->GetSystem(g.bar)->ChangeTimeSignature(g.numerator, g.denominator), nullptr);
        const std::vector<BYTE> before = target->Save();
        COperationTransaction direct(&target->doc, nullptr, target->doc.GetIdCounter());
        COperationTransaction& t = c.history ? target->t : direct;
        CPasteAssociationsMap map;
        t.Begin(kPasteLabel);
        ASSERT_NE(source->Grid()->PasteInto(*target->Grid(), t, &map, nullptr, c.pasteAt), nullptr);
        t.End();
        EXPECT_EQ(SignaturesPerBar(*target->Grid()), c.expected);
        // A pasted signature stands for its source in the map.
        for (const Signature& g : c.sourceSignatures)
            EXPECT_EQ(map.Find(source->Grid()->GetSystem(g.bar)->GetTimeSignature()->GetId()),
                      target->Grid()->GetSystem(c.pasteAt + g.bar)->GetTimeSignature());
        if (c.history) {
            ExpectOneUndoableAction(*target, before);
            EXPECT_EQ(SignaturesPerBar(*target->Grid()), c.expected);
        }
    }
}

// The clipboard's staff paste takes a signature change of the copy as a recorded insertion.
TEST(ScoreClipboard, StaffPasteTakesATimeSignatureChange)
{
    auto source = BeamScore(1, 2, {{0, 0x1000}, {1, 0x1000}});
    ASSERT_TRUE(source->loaded);
    ASSERT_NE(source->Grid()->GetSystem(1)->ChangeTimeSignature(3, 8), nullptr);
    auto target = BeamScore(1, 1, {});
    ASSERT_TRUE(target->loaded);
    CScoreClipboard clip;
    ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 0));
    const std::vector<BYTE> before = target->Save();
    CPasteContext context;
    PasteAsAction(clip, *target, 0, 1, context);
    const std::vector<BarSignature> expected = {{}, {}, {3, 8, true}};
    EXPECT_EQ(SignaturesPerBar(*target->Grid()), expected);
    ExpectOneUndoableAction(*target, before);
}

} // namespace

namespace {

// Pasted stems keep the voice they are pinned to; a stem that is not pinned is placed by the
// paste's voice ordering (a lone stem goes to the first voice).
TEST(ScoreClipboard, PinnedVoicesStayInTheirVoiceWhenPasted)
{
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned);
        auto source = BeamScore(1, 1, {{0, 0x1000}});
        ASSERT_TRUE(source->loaded);
        CStemChunk* stem = source->Stem(0);
        ASSERT_TRUE(stem->GetVerticalEvent()->MoveVoice(0, 2));
        if (pinned) stem->SetPermanentVoice(2);
        CScoreClipboard clip;
        ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 0));
        auto target = BeamScore(1, 1, {});
        CPasteContext context;
        PasteAsAction(clip, *target, 0, 0, context);
        auto* event = dynamic_cast<CVerticalEventChunk*>(target->Measure(0)->FindFirstChunk(TAG_VERT));
        ASSERT_NE(event, nullptr);
        const int voice = pinned ? 2 : 0;
        ASSERT_NE(event->GetVoiceEntry(voice), nullptr);
        EXPECT_EQ(event->GetVoiceEntry(voice)->GetPermanentVoice(), pinned ? 2 : -1);
    }
}

}  // namespace

}  // namespace score_clipboard_test
