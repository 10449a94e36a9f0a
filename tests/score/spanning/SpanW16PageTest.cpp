// Slurs, ties, beams, a glissando and a two-chord tremolo on a laid-out page: the score saves,
// loads and saves the same bytes; every segment of every kind is drawn on the page as it draws on
// its own, slurs and ties with strokes max(1, S/6) wide; the page goes to a PNG of the build
// tree's test output.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/GlissChunk.h"
#include "score/spanning/LongTremoloChunk.h"
#include "undo/ops/LongChunkOperations.h"

#include "ArcFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using arc_fixture::Slur;
using arc_fixture::Tie;

constexpr int kScreenDpi = 100;
constexpr int kBars = 24;

std::string OutputDir()
{
    const char* env = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    return env && *env ? env : KANTOREL_TEST_OUTPUT_DIR;
}

// A loaded score with the document settings, as a document holds it.
struct Loaded {
    Loaded()
    {
        BuildDocumentPropertySchema(properties, {});
        document.SetDocProperties(&properties);
        score.SetDocument(&document);
    }
    bool Load(const std::vector<BYTE>& bytes)
    {
        arc_fixture::RegisterArcRecords();
        if (!part_records::LoadScore(score, document, bytes)) return false;
        score.SetDocument(&document);
        return true;
    }
    CSystemManager* Grid() const { return score.GetPart(0)->GetGrid(); }
    CStaff* Staff() const { return Grid()->GetStaff(0); }
    CStemChunk* Stem(int bar, int event) const
    {
        const CMeasure* m = Staff()->GetMeasure(bar);
        int seen = 0;
        for (int c = 0; m && c < m->GetChunkCount(); ++c)
            if (const auto* e = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(c)); e && seen++ == event)
                return dynamic_cast<CStemChunk*>(e->GetVoiceEntry(0));
        return nullptr;
    }
    CNoteChunk* Note(int bar, int event) const { return Stem(bar, event) ? Stem(bar, event)->GetNote(0) : nullptr; }
    // Paginated as opening a file does: every bar arranged, then the pages built.
    void LayOut()
    {
        COperationTransaction direct(&document, nullptr, nullptr);
        for (int j = 0; j < Grid()->GetSystemCount(); ++j) Grid()->GetSystem(j)->ArrangeEvents(direct);
        score.Recalc(score.GetPart(0));
    }

    IPropertiesOwner properties;
    CScoreModelDocumentData document;
    CScore score;
};

// The bars of the first page line of the grid without spanning elements.
int FirstLineBars()
{
    Loaded empty;
    if (!empty.Load(arc_fixture::ArcFile(kBars, {}, {}))) return 0;
    empty.LayOut();
    const CPart* part = empty.score.GetPart(0);
    return part->GetPageCount() > 0 && part->GetPage(0)->GetLineCount() > 1 ? part->GetPage(0)->GetLine(0)->GetSystemCount() : 0;
}

CLongChunkData* AddRecord(Loaded& s, DWORD tag, const std::vector<CScoreObject*>& members, COperationTransaction& direct)
{
    CStaff* staff = s.Staff();
    if (!CreateLongChunkData(staff, tag, s.Grid()->NewObjectId(), 0)) return nullptr;
    CLongChunkData* record = staff->GetLongChunkData(staff->GetSpanningCount() - 1);
    for (CScoreObject* member : members) record->AssociateMember(&direct, member);
    return record;
}

// A slur in bar 0 and one over the line break, a tie in bar 0 and one over the line break (the
// first line holds `lineBars` bars), beams of 8-16 in bar 1 and 16-8 in bar 2, a glissando up a
// third in bar 3 and a tremolo of three strokes in bar 4; saved by a load of its own, so that its
// ids are in the order a load gives them.
std::vector<BYTE> Fail(int step)
{
    ADD_FAILURE() << "building the source failed at step " << step;
    return {};
}

std::vector<BYTE> SourceFile(int lineBars)
{
    const int last = lineBars - 1;
    Loaded source;
    if (!source.Load(arc_fixture::ArcFile(kBars, {Slur{0, 0x1000, 0, 0x6000}, Slur{last, 0x2000, lineBars, 0x5000}},
                                          {Tie{0, 0, 0, 1}, Tie{last, 1, lineBars, 0}})))
        return Fail(1);
    // Without a history; new ids from the grid's counter.
    COperationTransaction direct(&source.document, nullptr, source.Grid()->GetIdCounter());
    for (const int bar : {1, 2}) {
        CStemChunk* first = source.Stem(bar, 0);
        CStemChunk* second = source.Stem(bar, 1);
        first->ChangeKind(&direct, bar == 1 ? 5 : 6);
        second->ChangeKind(&direct, bar == 1 ? 6 : 5);
        CBeamChunkData* beam = CreateBeamData(&direct, source.Staff());
        if (!beam) return Fail(2);
        beam->AssociateMember(&direct, first);
        beam->AssociateMember(&direct, second);
        beam->ResetPitches(&direct);
    }
    source.Note(3, 1)->SetPosition(0x88006, true);
    if (!AddRecord(source, TAG_GLISS_DATA, {source.Note(3, 0), source.Note(3, 1)}, direct)) return Fail(3);
    for (int e = 0; e < 2; ++e) source.Stem(4, e)->ChangeKind(&direct, 3);
    CLongChunkData* tremolo = AddRecord(source, TAG_TREMOLO_DATA, {source.Stem(4, 0), source.Stem(4, 1)}, direct);
    if (!tremolo) return Fail(4);
    tremolo->ChangeProperty(&direct, CLongTremoloChunkData::kPropStrokes, 3);
    Loaded saved;
    if (!saved.Load(part_records::SaveScore(source.score))) return Fail(5);
    return part_records::SaveScore(saved.score);
}

std::vector<std::string> Calls(const CRecordingDC& dc)
{
    std::vector<std::string> out;
    for (const GdiCall& c : dc.GetCalls()) out.push_back(c.ToString(false));
    return out;
}

TEST(SpanW16Page, EveryKindSavesTheSameBytesAndDrawsOnThePage)
{
    const int lineBars = FirstLineBars();
    ASSERT_GE(lineBars, 6);
    ASSERT_LE(lineBars + 1, kBars);
    const std::vector<BYTE> source = SourceFile(lineBars);
    ASSERT_FALSE(source.empty());
    Loaded loaded;
    ASSERT_TRUE(loaded.Load(source));
    EXPECT_EQ(part_records::SaveScore(loaded.score), source);
    struct Kind {
        DWORD tag;
        int count;
    };
    for (const Kind& k : {Kind{MakeTag("slu-"), 2}, Kind{MakeTag("tie-"), 2}, Kind{MakeTag("bea-"), 2}, Kind{MakeTag("gli-"), 1},
                          Kind{MakeTag("tre-"), 1}}) {
        int n = 0;
        for (int i = 0; i < loaded.Staff()->GetSpanningCount(); ++i) n += loaded.Staff()->GetLongChunkData(i)->GetTag() == k.tag;
        EXPECT_EQ(n, k.count) << k.tag;
    }
    const auto* tremolo = loaded.Stem(4, 0)->GetTremolo();
    ASSERT_NE(tremolo, nullptr);
    EXPECT_EQ(tremolo->GetStrokes(), 3);
    ASSERT_NE(loaded.Note(3, 0)->GetGliss(false), nullptr);
    EXPECT_EQ(loaded.Stem(1, 0)->GetBeam()->GetMemberCount(), 2);

    CScore& score = loaded.score;
    CPart* part = score.GetPart(0);
    loaded.LayOut();
    ASSERT_GT(part->GetPageCount(), 0);
    CScorePage* page = part->GetPage(0);
    ASSERT_GE(page->GetLineCount(), 2);
    ASSERT_EQ(page->GetLine(0)->GetSystemCount(), lineBars);

    // The tie and the slur over the line break: one segment on each line.
    for (const DWORD tag : {MakeTag("slu-"), MakeTag("tie-")}) {
        SCOPED_TRACE(tag);
        CLongChunkData* across = nullptr;
        for (int i = 0; i < loaded.Staff()->GetSpanningCount(); ++i) {
            CLongChunkData* r = loaded.Staff()->GetLongChunkData(i);
            if (r->GetTag() == tag && r->GetSegmentCount() == 2) across = r;
        }
        ASSERT_NE(across, nullptr);
        EXPECT_EQ(across->GetSegment(0)->GetMeasure(), loaded.Staff()->GetMeasure(lineBars - 1));
        EXPECT_EQ(across->GetSegment(1)->GetMeasure(), loaded.Staff()->GetMeasure(lineBars));
    }

    AddFontFolder(OutputDir() + "/../fonts");
    CScoreDrawer drawer(&score.GetTextStyles());
    drawer.SetZoomPercent(kScreenDpi * 0.97 * 100 / 9144);
    drawer.SetDocument(&loaded.properties);
    drawer.Reset(4);
    score.LayoutAll(drawer);

    CRecordingDC pageDc;
    drawer.Attach(&pageDc, false, false);
    page->Draw(drawer, nullptr, nullptr);
    drawer.DetachDC();
    const std::vector<std::string> pageCalls = Calls(pageDc);
    // Each segment's item drawn on its own: the same calls (without the surface state, which the page
    // sets per line) stand, in order, among the page's.
    CScreenItemPool& items = score.GetScreenItemPool();
    for (int i = 0; i < loaded.Staff()->GetSpanningCount(); ++i) {
        CLongChunkData* record = loaded.Staff()->GetLongChunkData(i);
        for (int s = 0; s < record->GetSegmentCount(); ++s) {
            CLongChunk* segment = record->GetSegment(s);
            SCOPED_TRACE(std::to_string(record->GetTag()) + " segment " + std::to_string(s));
            ASSERT_EQ(segment->GetScreenItems().size(), 1u);
            CScreenItem* item = items.Get(static_cast<int>(segment->GetScreenItems()[0]));
            ASSERT_NE(item, nullptr);
            CRecordingDC alone;
            drawer.Attach(&alone, false, false);
            drawer.SetCurrentLineStaff(item->lineStaff);
            drawer.UseStaffOrigin();
            alone.ClearCalls();
            item->element->Draw(&drawer, item, 0, 0);
            drawer.DetachDC();
            const std::vector<std::string> own = Calls(alone);
            ASSERT_FALSE(own.empty());
            // At this zoom a slur or tie stroke of max(1, S/6) pixels is a plain one-pixel curve.
            const bool arc = record->GetTag() == MakeTag("slu-") || record->GetTag() == MakeTag("tie-");
            if (arc && std::max(1, drawer.GetStaffSpace() / 6) < 2) {
                EXPECT_TRUE(std::any_of(alone.GetCalls().begin(), alone.GetCalls().end(),
                                        [](const GdiCall& c) { return c.op == "PolyBezier"; }));
            }
            EXPECT_NE(std::search(pageCalls.begin(), pageCalls.end(), own.begin(), own.end()), pageCalls.end());
        }
    }

    // The page as a picture, drawn print-like as the whole-page pictures are.
    CImageDC image(drawer.ToPixels(page->GetSize().cx), drawer.ToPixels(page->GetSize().cy));
    drawer.Attach(&image, false, false);
    page->Draw(drawer, nullptr, nullptr);
    drawer.DetachDC();
    const std::string path = OutputDir() + "/spanw16_page.png";
    EXPECT_TRUE(image.SaveAsPng(path)) << path;
}

} // namespace
