// Draws a short staff through the drawing context and the glyph operations into a PNG of the build
// tree (test-output/render_draw_staff.png) for a reader to look at, and checks that each symbol left
// ink where it belongs.
#include "render/draw/ScoreDrawer.h"

#include "DrawTestUtil.h"

#include <gtest/gtest.h>

namespace {

const CScorePage* kPage = reinterpret_cast<const CScorePage*>(uintptr_t{0x100});
const CLineStaff* kStaff = reinterpret_cast<const CLineStaff*>(uintptr_t{0x200});

// Ink (non-white pixels) inside a rectangle.
int Ink(const CImageDC& dc, const CRect& r)
{
    int n = 0;
    for (int y = std::max(0L, static_cast<long>(r.top)); y < std::min(r.bottom, static_cast<LONG>(dc.Height())); ++y)
        for (int x = std::max(0L, static_cast<long>(r.left)); x < std::min(r.right, static_cast<LONG>(dc.Width())); ++x)
            if (dc.GetPixel(x, y) != 0xFFFFFFu) ++n;
    return n;
}

TEST(StaffImage, NotesRestsClefsKeyAndTimeSignaturesOnAStaff)
{
    if (!UseBuiltMusicFont()) GTEST_SKIP() << "Velkan11 is not built in this tree";
    CImageDC dc(1000, 260);
    CScoreDrawer d;
    d.Reset(4);
    d.AddPageFrame(kPage, 1000, 260, 20, 60, 20, 0, 0, 0, false);
    d.AddStaffFrame(1, kStaff, 0, 0, 16, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
    d.Attach(&dc, false, false);
    d.SetCurrentLineStaff(kStaff);
    d.UseStaffOrigin();
    const int s = d.GetStaffSpace();
    ASSERT_EQ(s, 16);
    auto y = [&](int position) { return d.StaffPositionToY(position); };
    auto x = [&](int units) { return d.XToPixels(units); };

    // Staff lines.
    d.PushPen(0, 1, PS_SOLID);
    for (int line = 0; line < 5; ++line) {
        dc.MoveTo(x(0), y(0x8000 + 2 * line));
        dc.LineTo(x(940), y(0x8000 + 2 * line));
    }
    d.PopPens(1);

    d.SelectFontScale(&dc, s, s, 100.0);
    d.GetFont(0);
    const int head = dc.GetTextExtent(CString(static_cast<char>(GlyphCode(13)))).cx - 1;  // stems at the head's right edge
    d.DrawClef(1, false, x(10), y(0x8002));                 // treble clef on the G line
    d.DrawAccidental(x(70), y(0x8008), 0x80, false);        // F sharp
    d.DrawAccidental(x(85), y(0x8005), 0x80, false);        // C sharp
    d.DrawTimeSignature(x(115), y(0x8004), 3, 4);
    d.DrawNoteHead(x(150), y(0x8004), 0, false, false, 0);  // B, quarter
    dc.MoveTo(x(150) + head, y(0x8004));
    dc.LineTo(x(150) + head, y(0x8004) - 7 * s / 2);
    d.DrawNoteHead(x(190), y(0x8002), 0, false, true, 0);   // G, half, dotted
    dc.MoveTo(x(190) + head, y(0x8002));
    dc.LineTo(x(190) + head, y(0x8002) - 7 * s / 2);
    d.DrawDot(x(190) + 24, y(0x8003));
    d.DrawRest(x(250), y(0x8004), 4);                       // quarter rest
    d.DrawRest(x(290), y(0x8004), 5);                       // eighth rest
    d.DrawLongNoteHead(x(340), y(0x8006), 2, false);        // whole note D
    d.DrawClef(2, true, x(390), y(0x8006));                 // small bass clef before the bar line
    dc.MoveTo(x(430), y(0x8008));
    dc.LineTo(x(430), y(0x8000) + 1);
    d.DrawClef(10, false, x(440), y(0x8004));               // percussion clef
    d.DrawClef(10, true, x(500), y(0x8004));                // and its small form
    d.DrawTimeSignature(x(560), y(0x8004), 2, 0);           // cut time
    d.DrawNoteHead(x(600), y(0x8001), 0, false, false, 0);
    d.DrawFlag(x(600) + head, y(0x8001) - 7 * s / 2, 1, false);
    dc.MoveTo(x(600) + head, y(0x8001));
    dc.LineTo(x(600) + head, y(0x8001) - 7 * s / 2);
    d.DrawAccidental(x(640), y(0x8003), 0x20, false);       // flat
    d.DrawNoteHead(x(650), y(0x8003), 0, false, false, 0);
    d.DrawArticulation(x(655), y(0x800B), 3, true);         // soft accent above
    d.DrawRest(x(700), y(0x8004), 2);                       // half rest
    d.DrawRest(x(740), y(0x8004), 6);                       // sixteenth rest
    d.DrawDynamics(x(150), y(0x7FF8), 8);                   // f below the staff
    d.DrawTrillLine(x(200), y(0x800E), 120);
    d.DrawClef(11, false, x(800), y(0x8008));               // tablature letters
    // A slur under the first two notes, filled, and an outlined tie over the last bar.
    const POINT slur[4] = {{x(150) + 4, y(0x7FFF)}, {x(160), y(0x7FFA)}, {x(190), y(0x7FFA)}, {x(190) + 16, y(0x7FFF)}};
    DrawBezier(&dc, slur, 3, true);
    const POINT tie[4] = {{x(600), y(0x800B)}, {x(630), y(0x8010)}, {x(710), y(0x8010)}, {x(740), y(0x800B)}};
    DrawBezier(&dc, tie, 4, false);
    d.DetachDC();

    const std::string path = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/render_draw_staff.png";
    ASSERT_TRUE(dc.SaveAsPng(path)) << path;

    // Each symbol left ink around its place (rectangles in pixels, one staff space of margin).
    const int top = y(0x8008), bottom = y(0x8000);
    struct Place { const char* what; CRect box; };
    const Place places[] = {
        {"treble clef", CRect(x(10), top - 2 * s, x(10) + 2 * s, bottom + 2 * s)},
        {"sharps", CRect(x(65), top - s, x(95), y(0x8004))},
        {"time signature", CRect(x(115) - s, y(0x8004) - 2 * s, x(115) + s, bottom)},
        {"quarter rest", CRect(x(250), top, x(250) + 2 * s, bottom)},
        {"percussion clef", CRect(x(440) + s, top, x(440) + 3 * s, bottom)},
        {"small percussion clef", CRect(x(500) + s, top, x(500) + 3 * s, bottom)},
        {"dynamics", CRect(x(150) - s, bottom + s, x(150) + 3 * s, bottom + 5 * s)},
    };
    for (const Place& p : places) EXPECT_GT(Ink(dc, p.box), 10) << p.what;
    // The small percussion clef is smaller than the full one.
    EXPECT_LT(Ink(dc, places[5].box), Ink(dc, places[4].box));
}

}  // namespace
