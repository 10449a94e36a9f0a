// The grid view base: geometry and zooms, the painted layers on a recording DC, the play-position
// line and the reaction to the document's hints.
#include "tests/midi/views/GridViewFixture.h"

#include "app/settings/PropertyIds.h"
#include "midi/model/MidiIterator.h"
#include "platform/gdi/RecordingDC.h"
#include "playback/PlayHints.h"

#include <algorithm>

namespace grid_test {
namespace {

std::vector<const GdiCall*> Calls(const CRecordingDC& dc, const std::string& op)
{
    std::vector<const GdiCall*> out;
    for (const GdiCall& c : dc.GetCalls())
        if (c.op == op)
            out.push_back(&c);
    return out;
}

class GridGeometryTest : public GridViewTest {
protected:
    // A part long enough to scroll: `bars` bars of 4/4.
    void Lengthen(int bars)
    {
        while (part->GetSystemCount() < bars) part->AppendSystem(true);
    }
};

TEST_F(GridGeometryTest, DefaultZoomsGiveBarAndRowSizes)
{
    ShowPart();
    EXPECT_EQ(84, view->UnitsToPoint(480, 0).x - view->UnitsToPoint(0, 0).x);
    EXPECT_EQ(64, view->UnitsToPoint(0, 256).y - view->UnitsToPoint(0, 0).y);
    EXPECT_EQ(CPoint(50, 20), view->UnitsToPoint(0, 0));
    // 100 pixels right of the left band is tick trunc(100 / 0.175).
    EXPECT_EQ(571, view->PointToUnits(150, 20).x);
    EXPECT_EQ(4 * 480, view->GetSongLength());
    // One block per bar in every shown row, spanning the bar's ticks and the row's units.
    ASSERT_EQ(static_cast<size_t>(part->GetTrackCount()), view->GetRows().size());
    for (size_t row = 0; row < view->GetRows().size(); ++row) {
        ASSERT_EQ(4u, view->GetRows()[row].size());
        EXPECT_EQ(CRect(480, static_cast<int>(row) * 256, 960, static_cast<int>(row + 1) * 256), *view->GetRows()[row][1]);
    }
}

TEST_F(GridGeometryTest, ZoomsAndBandsAreClamped)
{
    struct Case {
        double x, y, wantX, wantY;
    };
    for (const Case c : {Case{1000, 0.01, 400, 0.1}, Case{0.001, 1000, 0.01, 100}, Case{1.5, 2.5, 1.5, 2.5}}) {
        view->SetZoomX(c.x);
        view->SetZoomY(c.y);
        EXPECT_EQ(c.wantX, view->GetZoomX());
        EXPECT_EQ(c.wantY, view->GetZoomY());
    }
    view->SetTopBandHeight(2);
    view->SetLeftBandWidth(-10);
    EXPECT_EQ(5, view->GetTopBand());
    EXPECT_EQ(5, view->GetLeftBand());
}

TEST_F(GridGeometryTest, ZoomAtCentresThePointAndZoomInOutRestores)
{
    Lengthen(60);
    ShowPart();
    view->SetZoom(0.175, 1.0);
    const CPoint clicked(300, 200);
    const CPoint logical = view->PointToUnits(clicked.x, clicked.y);
    view->ZoomAt(0.35, 2.0, clicked.x, clicked.y);
    const CPoint centre((0 + 50 + kWidth) / 2, (0 + 20 + kHeight) / 2);
    const CPoint now = view->UnitsToPoint(logical.x, logical.y);
    EXPECT_NEAR(centre.x, now.x, 1);
    EXPECT_NEAR(centre.y, now.y, 1);

    // Ctrl + wheel zooms about the middle of the grid area, which stays in place.
    const CPoint middle = view->PointToUnits(centre.x, centre.y);
    view->ZoomIn();
    EXPECT_DOUBLE_EQ(0.7, view->GetZoomX());
    view->ZoomOut();
    EXPECT_DOUBLE_EQ(0.35, view->GetZoomX());
    EXPECT_DOUBLE_EQ(2.0, view->GetZoomY());
    const CPoint back = view->UnitsToPoint(middle.x, middle.y);
    EXPECT_NEAR(centre.x, back.x, 1);
    EXPECT_NEAR(centre.y, back.y, 1);
}

TEST_F(GridGeometryTest, OnePaintIsOneClientBitmapCopiedOnceWithoutErasing)
{
    ShowPart();
    CRecordingDC dc(kWidth, kHeight);
    view->OnDraw(&dc);
    const auto blits = Calls(dc, "BitBlt");
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ((std::vector<LONG>{0, 0, kWidth, kHeight, 0, 0, static_cast<LONG>(SRCCOPY)}), blits[0]->args);
    EXPECT_EQ(1, static_cast<int>(dc.GetCalls().size()));
    EXPECT_EQ(1, view->SendMessage(WM_ERASEBKGND, 0, 0));
}

TEST_F(GridGeometryTest, PaintFillsBandsFramesRulerAndGridWithTheirColours)
{
    ShowPart();
    AddNote(1, 0, 0, 120);
    doc.model.song.SetPlayCursor(240);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    CRecordingDC dc(kWidth, kHeight);
    view->Paint(&dc);
    const auto fills = Calls(dc, "FillSolidRect");
    ASSERT_GE(fills.size(), 4u);
    const int contentBottom = 20 + part->GetTrackCount() * 64;
    EXPECT_EQ((std::vector<LONG>{0, 0, kWidth, kHeight, 0xFFFFFF}), fills[0]->args);
    EXPECT_EQ((std::vector<LONG>{50, 20, kWidth, contentBottom, static_cast<LONG>(MIDI_GRID_BACKGROUND)}), fills[1]->args);
    EXPECT_EQ((std::vector<LONG>{0, 0, 50, kHeight, 0xFFFFFF}), fills[2]->args);
    EXPECT_EQ((std::vector<LONG>{0, 0, kWidth, 20, 0xFFFFFF}), fills[3]->args);
    const auto frames = Calls(dc, "Rectangle");
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ((std::vector<LONG>{0, 0, kWidth + 1, 20}), frames[0]->args);
    EXPECT_EQ((std::vector<LONG>{0, 0, 50, contentBottom + 1}), frames[1]->args);
    EXPECT_EQ((std::vector<LONG>{0, 0, 50, 20}), frames[2]->args);
    for (const GdiCall* f : frames) {
        EXPECT_EQ(2, f->state.pen.width);
        EXPECT_EQ(0u, f->state.pen.color);
    }
    // The ruler numbers every bar from 1 and goes on past the last bar to the right edge.
    std::vector<CString> numbers;
    for (const GdiCall* t : Calls(dc, "DrawText")) numbers.push_back(t->text);
    ASSERT_EQ(10u, numbers.size());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(CString(std::to_string(i + 1).c_str()), numbers[i]);
    // Beat, measure and play-cursor pens on the grid's vertical lines.
    int beats = 0, measures = 0, cursor = 0;
    for (const GdiCall* line : Calls(dc, "LineTo")) {
        beats += line->state.pen.color == MIDI_BEAT_COLOUR;
        measures += line->state.pen.color == MIDI_MEASURE_COLOUR;
        if (line->state.pen.color == MIDI_PLAY_CURSOR_COLOUR) {
            ++cursor;
            EXPECT_EQ(42, line->args[0]);
        }
    }
    EXPECT_EQ(10, measures);
    // Four beats a bar; a truncated bar start may add one more line before its measure line.
    EXPECT_GE(beats, 40);
    EXPECT_LE(beats, 50);
    EXPECT_EQ(1, cursor);
}

TEST_F(GridGeometryTest, MarkedRangesFillBeforeTheItems)
{
    AddNote(1, 0, 0, 120);
    CMidiMeasure* measure = part->GetTrack(1)->GetMeasureByIndex(0);
    measure->Mark();
    ShowPart();
    CRecordingDC dc(kWidth, kHeight);
    view->Paint(&dc);
    const auto fills = Calls(dc, "FillSolidRect");
    std::vector<COLORREF> colours;
    for (const GdiCall* f : fills) colours.push_back(static_cast<COLORREF>(f->args.back()));
    const auto grey = std::find(colours.begin(), colours.end(), MIDI_MARKED_RANGE_COLOUR);
    const auto item = std::find(colours.begin(), colours.end(), MIDI_ITEM_FILL);
    ASSERT_NE(colours.end(), grey);
    ASSERT_NE(colours.end(), item);
    EXPECT_LT(grey, item);
    // The whole block: ticks 0..480 of row 1 in content pixels.
    EXPECT_EQ((std::vector<LONG>{0, 64, 84, 128, static_cast<LONG>(MIDI_MARKED_RANGE_COLOUR)}), fills[grey - colours.begin()]->args);
}

TEST_F(GridGeometryTest, LayerWalksStopAtTheVisibleEdge)
{
    ShowPart();
    CRecordingDC shortSong(kWidth, kHeight);
    view->Paint(&shortSong);
    Lengthen(400);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    CRecordingDC longSong(kWidth, kHeight);
    view->Paint(&longSong);
    EXPECT_EQ(shortSong.GetCalls().size(), longSong.GetCalls().size());
}

TEST_F(GridGeometryTest, AtTheSmallestZoomTheRulerAndGridStillReachTheRightEdge)
{
    ShowPart();
    view->SetZoomX(0.01);
    CRecordingDC dc(kWidth, kHeight);
    view->Paint(&dc);
    const auto texts = Calls(dc, "DrawText");
    ASSERT_FALSE(texts.empty());
    // Bars of 480 ticks are 4.8 pixels: the cells go on up to x = 800.
    EXPECT_EQ(CString("167"), texts.back()->text);
    int rightmost = 0;
    for (const GdiCall* line : Calls(dc, "LineTo"))
        if (line->state.pen.color == MIDI_MEASURE_COLOUR)
            rightmost = std::max<int>(rightmost, line->args[0]);
    EXPECT_GE(rightmost, kWidth - 5);
}

TEST_F(GridGeometryTest, ThePlayLineIsAnInvertingLineThatDrawingTwiceRemoves)
{
    ShowPart();
    CRecordingDC rec(kWidth, kHeight);
    view->DrawPlayLine(480, &rec);
    const auto lines = Calls(rec, "LineTo");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(R2_NOTXORPEN, lines[0]->state.rop2);
    EXPECT_EQ(MIDI_PLAY_POSITION_COLOUR, lines[0]->state.pen.color);
    EXPECT_EQ(134, lines[0]->args[0]);

    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&mem, kWidth, kHeight);
    mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, kWidth, kHeight, RGB(30, 60, 90));
    mem.FillSolidRect(134, 0, 1, 40, RGB(200, 10, 10));
    const COLORREF before[2] = {mem.GetPixel(134, 10), mem.GetPixel(134, 60)};
    view->DrawPlayLine(480, &mem);
    EXPECT_NE(before[1], mem.GetPixel(134, 60));
    view->DrawPlayLine(480, &mem);
    EXPECT_EQ(before[0], mem.GetPixel(134, 10));
    EXPECT_EQ(before[1], mem.GetPixel(134, 60));
}

TEST_F(GridGeometryTest, PlayingPastTheRightEdgeTurnsAPageAndShuttleKeepsATenthInside)
{
    Lengthen(60);
    ShowPart();
    const int tick = 960 * 5;  // 840 pixels: past the client's right edge
    view->MovePlayLine(tick, true, 1);
    EXPECT_EQ(840, view->GetScrollPosition().x);
    EXPECT_EQ(tick, view->GetPlayPosition());
    view->ScrollToPosition(0, 0);
    view->MovePlayLine(tick, true, 2);
    EXPECT_EQ(840 - 750 + 80, view->GetScrollPosition().x);
    // Inside the grid nothing scrolls.
    view->MovePlayLine(tick + 120, true, 1);
    EXPECT_EQ(840 - 750 + 80, view->GetScrollPosition().x);
}

}  // namespace
}  // namespace grid_test

namespace grid_test {
namespace {

// A picture of the test view with a hovered split note, marked notes and the play line, for a
// person to look at; the test checks only that it was written and shows the grid colour.
TEST_F(GridViewTest, AScreenshotOfTheViewLandsInTheBuildTree)
{
    CMidiNote* split = AddNote(1, 0, 360, 240, 60);
    ASSERT_TRUE(part->GetTrack(1)->SetNoteLength(split, 480));
    AddNote(2, 1, 0, 240, 64)->Mark();
    AddNote(2, 2, 120, 120, 67)->Mark();
    part->GetTrack(2)->GetMeasureByIndex(1)->Mark();
    doc.model.song.SetPlayCursor(600);
    ShowPart();
    view->SetZoom(0.5, 0.5);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    view->UpdateHover(view->UnitsToPoint(500, 256 + 128));
    ASSERT_NE(nullptr, view->GetHoverItem());
    view->MovePlayLine(900, true, 1);

    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    screen.SelectObject(&bitmap);
    view->OnDraw(&screen);
    EXPECT_EQ(MIDI_GRID_BACKGROUND, screen.GetPixel(kWidth - 5, 20 + 3 * 128 - 5));
    const std::string path = std::string(kantorel_test_paths::OutputDir()) + "/midi_grid_view.png";
    ASSERT_TRUE(bitmap.SaveAsPng(path));
}

}  // namespace
}  // namespace grid_test
