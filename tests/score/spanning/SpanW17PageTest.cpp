// Tempo-change lines, crescendo lines, hairpins, trills, tuplets, octave lines, long pedals and
// ossia ranges together on one laid-out page: the score saves, loads and saves the same bytes;
// every segment draws its kind's primitive with the element's virtual start and end (its item
// less the length before, plus the length after, the end extension included); the words stand on
// the first segment only; the page goes to a PNG of the build tree's test output.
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
#include "score/model/QsnFactory.h"

#include "DynamicsFixture.h"
#include "OrnamentFixture.h"
#include "PedalOssiaFixture.h"
#include "../elements/PagedScore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace span_w17_page_test {

namespace {

using paged_score::Loaded;
using paged_score::OutputDir;
using span_fixture::AnchorChunk;
using span_fixture::FileLayout;
using span_fixture::SpanBody;

constexpr int kBars = 32;
constexpr DWORD kStaff = 10;
constexpr DWORD kOssiaStaff = 11;

// Staff 0 holds the lines, staff 1 is an ossia staff (shown only inside its ranges).
FileLayout Layout()
{
    FileLayout layout;
    layout.staves = 2;
    layout.bars = kBars;
    layout.kinds = {0, 1};
    return layout;
}

// Adds a record with its two anchors: record id, anchors id + 1 and id + 2.
void AddSpan(FileLayout& layout, DWORD tag, DWORD id, int staff, int startBar, int startPosition, int endBar, int endPosition,
             const std::vector<BYTE>& fields)
{
    const DWORD staffId = staff == 0 ? kStaff : kOssiaStaff;
    layout.records.push_back({tag, id, staff, SpanBody(staffId, id + 1, id + 2, 0, fields)});
    const DWORD anchor = tag & 0xFFFFFF00u;
    layout.chunks.push_back(AnchorChunk(anchor | '[', id + 1, staff, startBar, startPosition, id));
    layout.chunks.push_back(AnchorChunk(anchor | ']', id + 2, staff, endBar, endPosition, id));
}

// The bars of the first page line of the empty grid.
int FirstLineBars() { return paged_score::FirstLineBars(span_fixture::WriteFile(Layout())); }

// The trill runs from the last bar of the first line over two bars of the second; every other kind
// takes bars of its own.
FileLayout SourceLayout(int lastOfLine)
{
    FileLayout layout = Layout();
    int bar = 0;
    const auto next = [&](int count) {
        while (bar <= lastOfLine + 2 && bar + count - 1 >= lastOfLine) ++bar;
        const int first = bar;
        bar += count;
        return first;
    };
    AddSpan(layout, TAG_TRILL_DATA, 530, 0, lastOfLine, 0x2000, lastOfLine + 2, 0x5000, ornament_fixture::TrillBody(-1, 5, 0, 0x8801000));
    int b = next(2);
    AddSpan(layout, dyn_fixture::kAcc, 500, 0, b, 0x1000, b + 1, 0x6000, dyn_fixture::AccelerandoFields(0x8801000, 3, 100, 150));
    b = next(2);
    AddSpan(layout, dyn_fixture::kCre, 510, 0, b, 0x1000, b + 1, 0x6000, dyn_fixture::CrescendoFields(-1, 1, 0x87FF800, 50, 105));
    b = next(2);
    AddSpan(layout, dyn_fixture::kDyn, 520, 0, b, 0x1000, b + 1, 0x6000, dyn_fixture::HairpinFields(-1, 2, 0x87FF600, 105, 50, 512));
    b = next(1);
    AddSpan(layout, TAG_TUPLET_DATA, 540, 0, b, 0x1000, b, 0x7000,
            ornament_fixture::TupletBody(-1, 2, 3, "3", 0x8800C00, 0x8800C00));
    b = next(2);
    AddSpan(layout, TAG_OCTAVE_DATA, 550, 0, b, 0x1000, b + 1, 0x6000, ornament_fixture::OctaveBody(5, -1, 0x8801000));
    // A pedal of kind 8 over three bars with a change in the middle one.
    b = next(3);
    CQsnWriteStream pedal;
    pedal.Write(8, 2);
    pedal.Write(0x87ff000, 4);
    pedal.Write(2304, 4);
    pedal.Write(3, 2);
    for (DWORD step : {561u, 562u, 563u}) pedal.Write(step, 4);
    layout.records.push_back({TAG_LONG_PEDAL, 560, 0, SpanBody(kStaff, 0, 0, 0, pedal.GetBytes())});
    layout.chunks.push_back(AnchorChunk(TAG_PEDAL_STEP, 561, 0, b, 0x1000, 560));
    layout.chunks.push_back(AnchorChunk(TAG_PEDAL_STEP, 562, 0, b + 1, 0x4000, 560));
    layout.chunks.push_back(AnchorChunk(TAG_PEDAL_STEP, 563, 0, b + 2, 0x6000, 560));
    b = next(2);
    AddSpan(layout, TAG_OSSIA, 570, 1, b, 0x1000, b + 1, 0x6000, {});
    return bar <= kBars ? layout : FileLayout{};
}

// The source as the program saves it after a load of its own (ids in the order a load gives them).
std::vector<BYTE> SourceFile(int lastOfLine)
{
    const FileLayout layout = SourceLayout(lastOfLine);
    if (layout.records.empty()) return {};
    Loaded source;
    if (!source.Load(span_fixture::WriteFile(layout))) return {};
    return part_records::SaveScore(source.score);
}

std::vector<std::string> Calls(const CRecordingDC& dc)
{
    std::vector<std::string> out;
    for (const GdiCall& c : dc.GetCalls()) out.push_back(c.ToString(true) + " '" + std::string(c.text.GetString()) + "'");
    return out;
}

size_t TextOuts(const std::vector<std::string>& calls)
{
    size_t n = 0;
    for (const std::string& call : calls) n += call.rfind("TextOut", 0) == 0 ? 1 : 0;
    return n;
}

// What the drawer records for `draw` on the item's line staff.
std::vector<std::string> Recorded(CScoreDrawer& drawer, const CScreenItem* item, const std::function<void(CScoreDrawer&)>& draw)
{
    CRecordingDC dc;
    drawer.Attach(&dc, false, false);
    drawer.SetCurrentLineStaff(item->lineStaff);
    drawer.UseStaffOrigin();
    dc.ClearCalls();
    draw(drawer);
    drawer.DetachDC();
    return Calls(dc);
}

TEST(SpanW17Page, EveryKindSavesTheSameBytesAndDrawsItsSegmentsOnThePage)
{
    InitQsnFactory();
    part_records::RegisterGridCreators();
    const int firstLine = FirstLineBars();
    ASSERT_GE(firstLine, 2);
    const std::vector<BYTE> source = SourceFile(firstLine - 1);
    ASSERT_FALSE(source.empty()) << "the kinds do not fit in " << kBars << " bars";
    Loaded loaded;
    ASSERT_TRUE(loaded.Load(source));
    CScore& score = loaded.score;
    EXPECT_EQ(part_records::SaveScore(score), source) << ornament_fixture::FirstDifference(part_records::SaveScore(score), source);

    CPart* part = score.GetPart(0);
    CSystemManager* grid = part->GetGrid();
    CStaff* staff = grid->GetStaff(0);
    CStaff* ossiaStaff = grid->GetStaff(1);
    ASSERT_EQ(staff->GetSpanningCount(), 7);
    ASSERT_EQ(ossiaStaff->GetSpanningCount(), 1);
    std::map<DWORD, CLongChunkData*> byTag;
    for (int i = 0; i < staff->GetSpanningCount(); ++i) byTag[staff->GetLongChunkData(i)->GetTag()] = staff->GetLongChunkData(i);
    byTag[TAG_OSSIA] = ossiaStaff->GetLongChunkData(0);
    for (const DWORD tag : {dyn_fixture::kAcc, dyn_fixture::kCre, dyn_fixture::kDyn, TAG_TRILL_DATA, TAG_TUPLET_DATA, TAG_OCTAVE_DATA,
                            TAG_LONG_PEDAL, TAG_OSSIA})
        ASSERT_EQ(byTag.count(tag), 1u) << std::hex << tag;
    const auto* pedal = dynamic_cast<const CLongPedalChunkData*>(byTag[TAG_LONG_PEDAL]);
    ASSERT_NE(pedal, nullptr);
    ASSERT_EQ(pedal->GetStepCount(), 3);

    loaded.LayOut();
    ASSERT_GT(part->GetPageCount(), 0);
    CScorePage* page = part->GetPage(0);
    ASSERT_GE(page->GetLineCount(), 2);
    ASSERT_EQ(page->GetLine(0)->GetSystemCount(), firstLine);
    CLongChunkData* across = byTag[TAG_TRILL_DATA];
    ASSERT_EQ(across->GetSegmentCount(), 3);

    AddFontFolder(OutputDir() + "/../fonts");
    CScoreDrawer drawer(&score.GetTextStyles());
    drawer.SetZoomPercent(100 * 0.97 * 100 / 9144);
    drawer.SetDocument(&loaded.properties);
    drawer.Reset(4);
    score.LayoutAll(drawer);
    {
        // The page is drawn once as the screen draws it, which gives the drawer its frames.
        CRecordingDC dc;
        drawer.Attach(&dc, false, false);
        page->Draw(drawer, nullptr, nullptr);
        drawer.DetachDC();
        EXPECT_FALSE(dc.GetCalls().empty());
    }

    CScreenItemPool& items = score.GetScreenItemPool();
    for (const auto& entry : byTag) {
        const DWORD tag = entry.first;
        CLongChunkData* const record = entry.second;
        SCOPED_TRACE(std::string(1, static_cast<char>(tag >> 24)) + static_cast<char>(tag >> 16) + static_cast<char>(tag >> 8));
        const int count = record->GetSegmentCount();
        ASSERT_GT(count, 0);
        // The segments' widths add up to the lengths before and after each of them.
        std::vector<int> widths;
        for (int i = 0; i < count; ++i) widths.push_back(record->GetSegment(i)->GetXEnd() - record->GetSegment(i)->GetXBegin());
        int before = 0;
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const CLongChunk* segment = record->GetSegment(i);
            int after = 0;
            for (int k = i + 1; k < count; ++k) after += widths[static_cast<size_t>(k)];
            EXPECT_EQ(segment->GetRawLengthBefore(), before);
            EXPECT_EQ(segment->GetRawLengthAfter(), after);
            before += widths[static_cast<size_t>(i)];
        }
        if (tag == TAG_OSSIA) continue;   // a range draws nothing on its staff

        std::vector<size_t> texts;
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            CLongChunk* segment = record->GetSegment(i);
            ASSERT_EQ(segment->GetScreenItems().size(), 1u);
            CScreenItem* item = items.Get(static_cast<int>(segment->GetScreenItems()[0]));
            ASSERT_NE(item, nullptr);
            ASSERT_NE(item->lineStaff, nullptr);
            const int spacing = item->lineStaff->GetLineSpacing();
            ASSERT_GT(spacing, 0);
            const int b = spacing * 9 / 8;
            const int extension = tag == TAG_TUPLET_DATA ? b + b / 2 : tag == TAG_LONG_PEDAL ? 0 : b;
            EXPECT_EQ(record->GetEndExtension(spacing), extension);
            const CMeasure* measure = segment->GetMeasure();
            const int x0 = measure->GetLineX();
            EXPECT_EQ(item->left, x0 + segment->GetXBegin());
            EXPECT_EQ(item->right, x0 + segment->GetXEnd() + (i == count - 1 ? extension : 0));
            // The element's virtual ends in this segment's frame.
            const int start = item->left - segment->GetLengthBefore(spacing);
            const int end = item->right + segment->GetLengthAfter(spacing);
            EXPECT_EQ(end - start, segment->GetRawLengthBefore() + segment->GetRawLengthAfter() + widths[static_cast<size_t>(i)] + extension);
            const int L = item->left;
            const int R = item->right;
            const int pitch = record->GetBasePitch();
            std::function<void(CScoreDrawer&)> expected;
            if (tag == dyn_fixture::kAcc) {
                const int kind = dynamic_cast<const CAccelerandoChunkData*>(record)->GetKind();
                expected = [&, kind](CScoreDrawer& d) { d.DrawTempoChangeLine(L, pitch, kind, 0, false, start, L, R, end); };
            } else if (tag == dyn_fixture::kCre) {
                const bool crescendo = dynamic_cast<const CCrescendoChunkData*>(record)->GetKind() == 1;
                expected = [&, crescendo](CScoreDrawer& d) { d.DrawHairpinWordLine(L, pitch, crescendo, 0, false, start, L, R, end); };
            } else if (tag == dyn_fixture::kDyn) {
                const int opening = record->GetMainProperty();
                expected = [&, opening](CScoreDrawer& d) { d.DrawHairpin(start, L, R, end, false, pitch + opening, pitch - opening); };
            } else if (tag == TAG_TRILL_DATA) {
                expected = [&, i](CScoreDrawer& d) { d.DrawTrill(i == 0, start, L, R, end, pitch, 0); };
            } else if (tag == TAG_OCTAVE_DATA) {
                expected = [&, i](CScoreDrawer& d) { d.DrawOctaveLine(i == 0, start, L, R, end, true, pitch); };
            } else if (tag == TAG_TUPLET_DATA) {
                expected = [&](CScoreDrawer& d) { d.DrawTupletBracket(start, 0x8800C00, L, R, end, 0x8800C00, "3", 0, false, false); };
            } else if (tag == TAG_LONG_PEDAL) {
                // The middle step's bar has its change at the step's x.
                std::vector<int> changes;
                const CLongPedalStepChunk* middle = pedal->GetStep(1);
                if (middle->GetMeasure() == measure) changes.push_back(x0 + middle->GetX() - L);
                expected = [&, changes](CScoreDrawer& d) { d.DrawPedalLineWithChanges(start, L, R, end, 0x87ff000, 0x87ff000 + 2304, changes); };
            }
            ASSERT_TRUE(expected);
            const std::vector<std::string> got = Recorded(drawer, item, [&](CScoreDrawer& d) { segment->Draw(&d, item, 0, 0); });
            const std::vector<std::string> want = Recorded(drawer, item, [&](CScoreDrawer& d) {
                d.PushElementColor(0, record->GetVoice(), 0);
                expected(d);
                d.PopElementColor(1);
            });
            // Word lines without dashes draw nothing after their first segment.
            if (i == 0 || (tag != dyn_fixture::kAcc && tag != dyn_fixture::kCre)) {
                EXPECT_FALSE(got.empty());
            }
            EXPECT_EQ(got, want);
            EXPECT_EQ(drawer.PenDepth(), 0u);
            texts.push_back(TextOuts(got));
        }
        // The words of the tempo and crescendo lines stand on the first segment only.
        if (tag == dyn_fixture::kAcc || tag == dyn_fixture::kCre) {
            EXPECT_GT(texts[0], 0u);
            for (size_t i = 1; i < texts.size(); ++i) EXPECT_EQ(texts[i], 0u) << i;
        }
    }

    // The page as a picture, drawn print-like as the whole-page pictures are.
    CImageDC image(drawer.ToPixels(page->GetSize().cx), drawer.ToPixels(page->GetSize().cy));
    drawer.Attach(&image, false, false);
    page->Draw(drawer, nullptr, nullptr);
    drawer.DetachDC();
    const std::string path = OutputDir() + "/spanning_w17_page.png";
    EXPECT_TRUE(image.SaveAsPng(path)) << path;
}

} // namespace

}  // namespace span_w17_page_test
