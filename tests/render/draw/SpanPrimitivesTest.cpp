// Spanning element primitives: the calls and clip rectangles they leave on a recording DC.
#include "PrimitiveFixture.h"

#include <functional>

namespace {

using Lines = std::vector<std::string>;

// Fine positions grow upward, 64 to a pixel row, so a staff space of 8 rows is 512. Position
// 0x8800600 lies on row 108, and 0x8801000 is 0xA00 = 2560 higher, which is 40 rows up: row 68.
constexpr int kFineAbove = 0x8801000;  // row 68, four staff spaces above the top line
constexpr int kFineBelow = 0x87FFA00;  // row 156, three staff spaces below the bottom line

// An empty result has two meanings: the call was made with no clipping, or its clip region had
// shrunk to nothing. A check that expects an empty list must look at state.clipped as well.
std::vector<CRect> ClipOf(const GdiCall& call) { return call.state.clipped ? call.state.clip : std::vector<CRect>{}; }

// Pins down two things at once: the clip of a slur whose points share one row, where the curve's
// own bounds would have no height, and the different coordinate systems of drawing calls and clip
// regions.
TEST_F(PrimitiveTest, SlurOnOneRowIsClippedToABandTenPixelsHigh)
{
    // With an origin of (0,0), logical and device coordinates would be equal and a missing shift
    // would go unnoticed.
    dc.SetViewportOrg(7, 9);
    // Horizontal units are 20 to a pixel, so the curve runs from column 100 to 300. The last two
    // arguments bound the visible part: 2400 to 6000 gives columns 120 to 300, cutting off the
    // first 20 pixels of the curve.
    d.DrawSlur({POINT{2000, kFineMiddle}, POINT{3000, kFineMiddle}, POINT{5000, kFineMiddle}, POINT{6000, kFineMiddle}}, 2400, 6000);
    ASSERT_EQ(Calls(), (Lines{"PolyBezier(100,116,150,116,250,116,300,116)"}));
    // Clip regions are in device coordinates: shifted by the viewport origin.
    EXPECT_EQ(ClipOf(dc.GetCalls()[0]), (std::vector<CRect>{CRect(7 + 120, 9 + 111, 7 + 300, 9 + 121)}));
    // The recorded call keeps the state it was made under, while the DC itself must be unclipped
    // again once the slur is drawn.
    EXPECT_FALSE(dc.GetState().clipped);
}

TEST_F(PrimitiveTest, BeamSegmentKeepsBothEndsEquallyThick)
{
    struct Case {
        const char* name;
        // The length is in horizontal units and the rise in fine units, positive upward. The
        // extent from..to decides the clip columns and does not shorten the polygon.
        int length, rise, from, to;
        bool small, inset;
        Lines expected;
        std::vector<CRect> clip;
    };
    // In the level case 4000 units make 200 pixels, so the beam covers columns 100 to 300 and rows
    // 116 to 119. The clip takes its columns from the extent, 0 to 8000 giving 0 to 400, and
    // reaches one row past the polygon at top and bottom: 115 to 120. Small and inset strokes are
    // 2 rows thick instead of 3.
    const Case cases[] = {
        {"level", 4000, 0, 0, 8000, false, false, {"Polygon(100,116,300,116,300,119,100,119)"}, {CRect(0, 115, 400, 120)}},
        // The end rounds one pixel thinner than the start: its lower edge moves down one pixel.
        {"rising", 4000, 126, 0, 8000, false, false, {"Polygon(100,116,300,115,300,118,100,119)"}, {CRect(0, 114, 400, 120)}},
        {"small", 4000, 0, 0, 8000, true, false, {"Polygon(100,116,300,116,300,118,100,118)"}, {CRect(0, 115, 400, 119)}},
        {"inset", 4000, 0, 0, 8000, false, true, {"Polygon(100,116,300,116,300,118,100,118)"}, {CRect(4, 115, 396, 119)}},
        // Columns 100..105 narrowed by 4 on each side: nothing is left to show.
        {"inset in a narrow extent", 4000, 0, 2000, 2100, false, true, {"Polygon(100,116,300,116,300,118,100,118)"}, {}},
        {"empty extent", 4000, 0, 8000, 8000, false, false, {}, {}},
        {"no length", 0, 0, 0, 8000, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        d.DrawBeamSegment(c.length, c.rise, 2000, c.from, c.to, kFineMiddle, c.small, c.inset);
        ASSERT_EQ(Calls(), c.expected) << c.name;
        // The cases without output record no call, so index 0 would be out of range for them.
        if (!c.expected.empty()) {
            // Needed for the narrow inset case: its polygon is still issued, but under an empty
            // region, and ClipOf alone could not tell that from an unclipped call.
            EXPECT_TRUE(dc.GetCalls()[0].state.clipped) << c.name;
            EXPECT_EQ(ClipOf(dc.GetCalls()[0]), c.clip) << c.name;
        }
    }
}

// Checks only where the strokes are placed. The expected calls come from DrawBeamSegment itself,
// whose geometry the previous test fixes with literal numbers.
TEST_F(PrimitiveTest, BeamsAndLongTremoloStrokesStackFromTheStartPosition)
{
    const int f = kFineMiddle;
    struct Case {
        const char* name;
        std::function<void()> draw;
        bool small;
        std::vector<std::pair<int, bool>> segments;  // fine position and inset flag of each stroke
    };
    // Strokes lie 375 fine units apart, or 187 when small. Stacking up starts half a step above
    // the given position, rounded down: 375 / 2 = 187, then 187 + 375 = 562 and 562 + 375 = 937.
    // For small beams it is 187 / 2 = 93, then 93 + 187 = 280. Stacking down starts at the
    // position itself.
    const Case cases[] = {
        {"beams up", [&] { d.DrawBeams(3, 4000, 126, 2000, 0, 8000, f, true, false); }, false,
         {{f + 187, false}, {f + 562, false}, {f + 937, false}}},
        {"beams down", [&] { d.DrawBeams(3, 4000, 126, 2000, 0, 8000, f, false, false); }, false,
         {{f, false}, {f - 375, false}, {f - 750, false}}},
        {"small beams up", [&] { d.DrawBeams(2, 4000, 126, 2000, 0, 8000, f, true, true); }, true,
         {{f + 93, false}, {f + 280, false}}},
        // Only the first stroke of a long tremolo reaches the stems.
        {"long tremolo up", [&] { d.DrawLongTremolo(3, 4000, 126, 2000, 0, 8000, f, true); }, false,
         {{f + 187, false}, {f + 562, true}, {f + 937, true}}},
        {"long tremolo down", [&] { d.DrawLongTremolo(3, 4000, 126, 2000, 0, 8000, f, false); }, false,
         {{f, false}, {f - 375, true}, {f - 750, true}}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        for (const auto& [fine, inset] : c.segments) d.DrawBeamSegment(4000, 126, 2000, 0, 8000, fine, c.small, inset);
        const Lines expected = Calls();
        // Guards the reference: if a segment drew nothing, the comparison below could pass with
        // strokes absent from both sides.
        ASSERT_EQ(expected.size(), c.segments.size());
        dc.ClearCalls();
        c.draw();
        EXPECT_EQ(Calls(), expected) << c.name;
    }
    // The insets: the second and third strokes stop half a staff space short of the extent.
    dc.ClearCalls();
    // The call strings hold no clip, so the table above cannot show how far each stroke reaches.
    // The clips are read from the recorded state here.
    d.DrawLongTremolo(3, 4000, 126, 2000, 0, 8000, f, true);
    // Must be an assertion that stops the test, because the lines below index all three calls.
    ASSERT_EQ(dc.GetCalls().size(), 3u);
    EXPECT_EQ(ClipOf(dc.GetCalls()[0])[0].left, 0);
    EXPECT_EQ(ClipOf(dc.GetCalls()[0])[0].right, 400);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(ClipOf(dc.GetCalls()[i])[0].left, kS / 2);
        EXPECT_EQ(ClipOf(dc.GetCalls()[i])[0].right, 400 - kS / 2);
    }
}

TEST_F(PrimitiveTest, HairpinApexIsAtTheStartWhenOpening)
{
    // A distinctive colour shows that the hairpin's pen takes the current element colour. The
    // state saved next already includes this push, so it is the state the hairpins must restore.
    d.PushColor(RGB(1, 2, 3));
    const GdiState before = dc.GetState();
    // Edges at rows 108 and 124, mid row 116; x 100 to 300.
    d.DrawHairpin(2000, 2000, 6000, 6000, true, 0x8800600, 0x8800200);
    d.DrawHairpin(2000, 2000, 6000, 6000, false, 0x8800600, 0x8800200);
    EXPECT_EQ(Calls(), (Lines{"MoveTo(300,124)", "LineTo(100,116)", "LineTo(300,108)",  // crescendo
                              "MoveTo(100,124)", "LineTo(300,116)", "LineTo(100,108)"}));
    // Index 1 is the first LineTo, the stroke that reaches the apex of the opening hairpin; index
    // 0 is only the MoveTo.
    const GdiCall& line = dc.GetCalls()[1];
    EXPECT_EQ(line.state.pen, (GdiPen{PS_SOLID, 4, RGB(1, 2, 3)}));  // trunc(5 × 91 / 100)
    // The clip spans the columns of the extent and goes beyond the two edge rows by the pen width
    // of 4 plus one row, giving 103 to 129, so the thick strokes are not cut there.
    EXPECT_EQ(ClipOf(line), (std::vector<CRect>{CRect(100, 108 - 4 - 1, 300, 124 + 4 + 1)}));
    EXPECT_EQ(dc.GetState(), before);
    // Balances the PushColor at the top of the test.
    d.PopElementColor(1);
}

TEST_F(PrimitiveTest, WordLineDashesOnlyWithTheirFlagsAndTheWordOnlyOnTheFirstSegment)
{
    struct Case {
        int flags;
        int from;
        Lines expected;
    };
    // Below the staff the hook points up (row 156 to 152); the gap is 10 staff spaces.
    const Lines dashes = {"MoveTo(180,156)", "LineTo(400,156)", "LineTo(400,152)"};
    // The baseline sits half a staff space below the line's row: 156 + 4 = 160. The dashes start
    // ten spaces of 8 pixels after the word's column, 100 + 80 = 180.
    const std::string word = Text(100, 156 + kS / 2, "crescendo", kBaseLeft);
    // Either 0x1000 or 0x2000 is enough for dashes, while 0x4000 and the low twelve bits have no
    // effect on them. In the last case the extent begins at 4000, after the line's start at 2000,
    // so the word is left out, yet the line is still issued from column 180.
    const Case cases[] = {
        {0, 2000, {word}},
        {0x1000, 2000, {dashes[0], dashes[1], dashes[2], word}},
        {0x2000, 2000, {dashes[0], dashes[1], dashes[2], word}},
        {0x4000 | 0x0FFF, 2000, {word}},
        {0x1000, 4000, dashes},  // a later segment
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        d.DrawHairpinWordLine(2000, kFineBelow, true, c.flags, CScoreDrawer::WordLineHasDashes(c.flags), 2000, c.from, 8000, 8000);
        EXPECT_EQ(Calls(), c.expected) << std::hex << c.flags << " from " << c.from;
    }
    // The dashes take the hidden colour; the hook is solid.
    dc.ClearCalls();
    // The dash argument is given as true although flags of 0 would not ask for dashes, which shows
    // that the argument decides whether the line is drawn.
    d.DrawHairpinWordLine(2000, kFineBelow, true, 0, true, 2000, 2000, 8000, 8000);
    const COLORREF hidden = d.ElementColor(-1, DRAW_HIDDEN, 0);
    // The next lines read index 1, the dashed stroke, and index 2, the hook, so both must exist.
    ASSERT_GE(dc.GetCalls().size(), 3u);
    EXPECT_EQ(dc.GetCalls()[1].state.pen.style, PS_DASH);
    EXPECT_EQ(dc.GetCalls()[1].state.pen.color, hidden);
    EXPECT_EQ(dc.GetCalls()[2].state.pen.style, PS_SOLID);
    EXPECT_EQ(dc.GetCalls()[2].state.pen.color, hidden);
}

TEST_F(PrimitiveTest, WordLinesOfTempoChangesAndFreeTextsUseTheirGaps)
{
    struct Case {
        const char* name;
        std::function<void()> draw;
        Lines expected;
    };
    // The tempo word leaves 5 × 8 = 40 pixels, so its line starts at 140; the five characters of
    // "rall." leave the same 40. The long dynamics text would need to start its line beyond column
    // 200, where its extent ends, so only the text remains. Hooks turn toward the staff: up to row
    // 152 from below, down to row 72 from above.
    const Case cases[] = {
        {"tempo change word, gap 5 S",
         [&] { d.DrawTempoChangeLine(2000, kFineBelow, 9, 0, true, 2000, 2000, 8000, 8000); },
         {"MoveTo(140,156)", "LineTo(400,156)", "LineTo(400,152)", Text(100, 160, "rit.", kBaseLeft)}},
        {"tempo text, gap of its length",
         [&] { d.DrawTempoChangeTextLine(2000, kFineAbove, "rall.", 0, true, 2000, 2000, 8000, 8000); },
         {"MoveTo(140,68)", "LineTo(400,68)", "LineTo(400,72)", Text(100, 72, "rall.", kBaseLeft)}},
        {"dynamics text reaching past the end: no dashes",
         [&] { d.DrawHairpinTextLine(2000, kFineBelow, "poco a poco cresc.", 0, true, 2000, 2000, 4000, 4000); },
         {Text(100, 160, "poco a poco cresc.", kBaseLeft)}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        c.draw();
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
}

TEST_F(PrimitiveTest, OctaveLineHooksTowardTheStaffAndShowsItsSignOnce)
{
    // The sign is issued before the line, unlike the words above, which follow their dashes. The
    // line begins four staff spaces after the sign's column: 100 + 32 = 132.
    d.DrawOctaveLine(true, 2000, 2000, 8000, 8000, true, kFineAbove);
    EXPECT_EQ(Calls(), (Lines{Text(100, 72, "8va", kBaseLeft), "MoveTo(132,68)", "LineTo(400,68)", "LineTo(400,72)"}));
    dc.ClearCalls();
    d.DrawOctaveLine(false, 2000, 4000, 8000, 8000, false, kFineBelow);
    EXPECT_EQ(Calls(), (Lines{"MoveTo(132,156)", "LineTo(400,156)", "LineTo(400,152)"}));
    // The line is still issued from column 132, and the clip hides what lies before this segment's
    // start at 200. Rows 151 to 156 take in both the hook's end at 152 and the line at 156; the
    // right edge of 401 keeps column 400 visible.
    EXPECT_EQ(ClipOf(dc.GetCalls()[0]), (std::vector<CRect>{CRect(200, 156 - 5, 401, 152 + 5)}));
}

TEST_F(PrimitiveTest, TupletArcsBulgeAwayFromTheNotesAndBracketsHookTowardThem)
{
    struct Case {
        const char* name;
        int fine;
        int kind;
        bool inner;
        Lines expected;
    };
    // The arc's control points lie 8 rows beyond its ends, away from the staff, at a quarter and
    // three quarters of the width. The number is centred at column 200: outside the arc it stands
    // at the control points' row, 156 + 8 = 164, and inside it moves to 156 - 4 = 152.
    const Case cases[] = {
        {"arc below", kFineBelow, 2, false,
         {"PolyBezier(100,156,150,164,250,164,300,156)", Text(200, 164, "3", kTopCentre)}},
        {"arc above", kFineAbove, 2, false, {"PolyBezier(100,68,150,60,250,60,300,68)", Text(200, 60, "3", kBaseCentre)}},
        {"arc below, number inside", kFineBelow, 2, true,
         {"PolyBezier(100,156,150,164,250,164,300,156)", Text(200, 152, "3", kBaseCentre)}},
        {"bracket below", kFineBelow, 0, false,
         {"Polygon(100,148,100,156,300,156,300,148,298,148,298,158,102,158,102,148)", Text(200, 160, "3", kTopCentre)}},
        {"no bracket", kFineBelow, 3, false, {Text(200, 160, "3", kTopCentre)}},
    };
    for (const Case& c : cases) {
        // Clearing before each case leaves the last case's calls in place after the loop. The clip
        // check below reads them, so it depends on which case comes last.
        dc.ClearCalls();
        d.DrawTupletBracket(2000, c.fine, 2000, 6000, 6000, c.fine, "3", c.kind, false, c.inner);
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
    // Everything above the far bottom of the staff's positions, from the extent's start.
    EXPECT_EQ(ClipOf(dc.GetCalls()[0]), (std::vector<CRect>{CRect(100, 0, 301, d.StaffPositionToY(0))}));
}

TEST_F(PrimitiveTest, TrillLinePedalLinesAndGlissando)
{
    struct Case {
        const char* name;
        std::function<void()> draw;
        Lines expected;
    };
    // The short trill ends at column 115, but its wave would start at 100 + 16 = 116, so only the
    // sign is drawn. The pedal change is an offset from the line's start: 2000 + 1000 gives column
    // 150, with a notch 8 pixels to each side and 4 rows high.
    const Case cases[] = {
        {"trill too short for its line", [&] { d.DrawTrill(true, 2000, 2000, 2300, 2300, kFineAbove, 0x80); },
         {G(100, 72, 71, kBaseLeft)}},
        {"pedal with a change", [&] { d.DrawPedalLineWithChanges(2000, 2000, 8000, 8000, kFineBelow, 0x87FFC00, {1000}); },
         {"MoveTo(100,148)", "LineTo(100,156)", "LineTo(142,156)", "LineTo(150,152)", "LineTo(158,156)", "LineTo(400,156)",
          "LineTo(400,148)"}},
        {"pedal style 7", [&] { d.DrawPedalLine(2000, 2000, 8000, 8000, kFineBelow, 0x87FFC00); },
         {"MoveTo(100,148)", "LineTo(100,156)", "LineTo(400,148)", "LineTo(400,156)"}},
        {"glissando", [&] { d.DrawGlissando(2000, 0x8800600, 6000, 0x8800200, 2000, 6000); },
         {"MoveTo(100,108)", "LineTo(300,124)"}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        c.draw();
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
    // Reads the call left by the last case, the glissando, so that case has to stay at the end of
    // the table. Its clip reaches 10 rows beyond both end points.
    EXPECT_EQ(ClipOf(dc.GetCalls()[0]), (std::vector<CRect>{CRect(100, 108 - 10, 300, 124 + 10)}));

    // A trill with room for its line: the wave starts two staff spaces after the sign.
    dc.ClearCalls();
    // The extent starts at 4000, so the clip begins at column 200 although the wave's origin stays
    // at 116. Just one call is expected, with no sign.
    d.DrawTrill(false, 2000, 4000, 8000, 8000, kFineAbove, 0);
    ASSERT_EQ(dc.GetCalls().size(), 1u);
    EXPECT_EQ(dc.GetCalls()[0].args, (std::vector<LONG>{100 + 2 * kS, 68}));
    EXPECT_EQ(ClipOf(dc.GetCalls()[0]), (std::vector<CRect>{CRect(200, 68 - kS, 400, 68 + kS)}));
}

// Runs one list of primitives twice: first attached, where each must draw something and restore
// what it changed, then detached, where the same calls must reach no DC.
TEST_F(PrimitiveTest, EveryPrimitiveLeavesTheDeviceAsItFoundItAndDrawsNothingDetached)
{
    CScoreDrawer::ArticulationRecord marks{};
    marks.fill(-1);
    const std::vector<std::function<void()>> primitives = {
        [&] { d.DrawNoteHeadAt(2000, 4, kMiddle, false, 0); },
        [&] { d.DrawSmallNoteHeadAt(2000, kMiddle, true); },
        [&] { d.DrawAccidentalAt(2000, kMiddle, 0x80); },
        [&] { d.DrawSmallAccidentalAt(2000, kMiddle, 0x80); },
        [&] { d.DrawDots(2000, 2, {kMiddle}); },
        [&] { d.DrawStem(2000, 6, kMiddle, kMiddle, 1792, false, 2, true); },
        [&] { d.DrawLedgerLines(2000, 0x7FF0, 0x8010, 0x7FF0, 0x8010, 0, 0x8000, 0x8008); },
        [&] { d.DrawRestAt(2000, 4, kMiddle); },
        [&] { d.DrawArticulations(2000, 0x8800A, 0x87FFE, &marks, 1); },
        [&] { d.DrawCrossStaffLine(2000, kFineMiddle, 4000, kFineAbove, true, 0, 0); },
        [&] { d.DrawTabStem(2000, 6, 2, false); },
        [&] { d.DrawTabRest(2000, 6, 2, false); },
        [&] { d.DrawTabNumberAt(2000, kMiddle, 3); },
        [&] { d.DrawMarkFrame(2000, kFineMiddle, 4000, kFineAbove); },
        [&] { d.DrawDashedLine(0, 0, 50, 10, 3); },
        [&] { d.DrawSlur({POINT{2000, kFineMiddle}, POINT{3000, kFineAbove}, POINT{5000, kFineAbove}, POINT{6000, kFineMiddle}}, 0, 8000); },
        [&] { d.DrawBeams(2, 4000, 300, 2000, 0, 8000, kFineAbove, true, false); },
        [&] { d.DrawLongTremolo(2, 4000, 300, 2000, 0, 8000, kFineAbove, false); },
        [&] { d.DrawHairpin(2000, 0, 8000, 6000, false, kFineBelow, kFineBelow + 1024); },
        [&] { d.DrawHairpinWordLine(2000, kFineBelow, false, 0x1000, true, 0, 0, 8000, 8000); },
        [&] { d.DrawHairpinTextLine(2000, kFineBelow, "dim.", 0x1000, true, 0, 0, 8000, 8000); },
        [&] { d.DrawTempoChangeLine(2000, kFineAbove, 3, 0x2000, true, 0, 0, 8000, 8000); },
        [&] { d.DrawTempoChangeTextLine(2000, kFineAbove, "rit.", 0x2000, true, 0, 0, 8000, 8000); },
        [&] { d.DrawOctaveLine(true, 2000, 0, 8000, 8000, true, kFineAbove); },
        [&] { d.DrawTrill(true, 2000, 0, 8000, 8000, kFineAbove, 0x20); },
        [&] { d.DrawPedalLineWithChanges(2000, 0, 8000, 8000, kFineBelow, 0x87FFC00, {500, 3000}); },
        [&] { d.DrawPedalLine(2000, 0, 8000, 8000, kFineBelow, 0x87FFC00); },
        [&] { d.DrawTupletBracket(2000, kFineAbove, 0, 8000, 6000, kFineAbove, "5", 1, true, true); },
        [&] { d.DrawGlissando(2000, kFineMiddle, 6000, kFineAbove, 0, 8000); },
    };
    // Puts one entry on the pen, brush and text colour stacks. The depth checks of 1 below
    // therefore catch a primitive that pops too much as well as one that leaves a push behind.
    d.PushElementColor(0x08, 1, 0);
    for (size_t i = 0; i < primitives.size(); ++i) {
        // The glyph layer's own scale and alignment are its business; compare what pushes touch.
        d.SelectStaffFontScale();
        GdiState before = dc.GetState();
        dc.ClearCalls();
        primitives[i]();
        // Without this, a primitive that returned early would pass the restore checks without
        // having tested anything.
        EXPECT_FALSE(dc.GetCalls().empty()) << "primitive " << i;
        GdiState after = dc.GetState();
        // Overwriting these fields in both copies takes the font and alignment out of the
        // comparison, while the rest of the state must still match.
        before.font = after.font = GdiFontState();
        before.textAlign = after.textAlign = 0;
        EXPECT_EQ(after, before) << "primitive " << i;
        EXPECT_EQ(d.PenDepth(), 1u) << "primitive " << i;
        EXPECT_EQ(d.BrushDepth(), 1u) << "primitive " << i;
        EXPECT_EQ(d.TextColorDepth(), 1u) << "primitive " << i;
    }
    d.PopElementColor(1);

    d.DetachDC();
    // The last primitive's calls are still recorded and would make the final check fail.
    dc.ClearCalls();
    for (const auto& draw : primitives) draw();
    EXPECT_TRUE(dc.GetCalls().empty());
}

}  // namespace
