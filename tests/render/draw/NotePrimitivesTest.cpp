// Note, rest and stem primitives: the calls they leave on a recording DC.
#include "PrimitiveFixture.h"

#include <functional>

namespace {

using Lines = std::vector<std::string>;

// Positive lengths point up and 256 units make one staff position: 1792 is 7 positions or 28
// pixels, so from row 116 the far end is at 88 or 144. The rectangle names the far end first, so
// its top lies below its bottom when the stem points down.
TEST_F(PrimitiveTest, StemsByKindLengthAndTremolo)
{
    // Far end of a stem 7 positions long from the middle line: row 88 up, 144 down; note end 116.
    struct Case {
        const char* name;
        int kind;
        int length;
        bool small;
        // The tremolo glyph is 73 plus this count, so 3 strokes give 76. The small eighth passes 2
        // and still expects nothing but its flag.
        int strokes;
        // A beam moves the tremolo one staff space from the far end towards the note, hence + kS
        // for a stem up and - kS for one down.
        bool beamed;
        Lines expected;
    };
    const Case cases[] = {
        {"whole note: nothing", 2, 1792, false, 0, false, {}},
        {"half note: stem only", 3, 1792, false, 0, false, {"Rectangle(99,88,102,116)"}},
        {"16th up: two flags", 6, 1792, false, 0, false, {"Rectangle(99,88,102,116)", G(99, 88 + 3 * kS, 15, kBaseLeft)}},
        {"16th down: two flags down", 6, -1792, false, 0, false, {"Rectangle(99,144,102,116)", G(99, 144 + 3 * kS, 20, kBottomLeft)}},
        {"small eighth: small flag", 5, 1792, true, 2, false, {"Rectangle(99,88,102,116)", G(99, 88, 89, kBaseLeft)}},
        // L = 0: the strokes stand one staff space above the far end, in their downward form.
        {"tremolo at L = 0", 4, 0, false, 3, false, {"Rectangle(99,116,102,116)", G(99, 116 - kS + kS / 2 + 2 * kS, 76, kBottomCentre)}},
        {"tremolo up", 4, 1792, false, 2, false, {"Rectangle(99,88,102,116)", G(99, 88 - (kS / 2) * 3 - kS, 75, kTopCentre)}},
        {"beamed tremolo up", 4, 1792, false, 2, true, {"Rectangle(99,88,102,116)", G(99, 88 + kS - (kS / 2) * 3 - kS, 75, kTopCentre)}},
        {"beamed tremolo down", 4, -1792, false, 1, true, {"Rectangle(99,144,102,116)", G(99, 144 - kS + kS / 2 + 2 * kS, 74, kBottomCentre)}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        d.DrawStem(2000, c.kind, kMiddle, kMiddle, c.length, c.small, c.strokes, c.beamed);
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
}

TEST_F(PrimitiveTest, StemOfAChordRunsFromItsFarNote)
{
    // Up: from the lowest note's row to above the highest; down: from the highest to below the lowest.
    d.DrawStem(2000, 4, 0x88000, 0x88008, 1792, false, 0, false);
    // The rows are 132 for the low note and 100 for the high one. The 28 pixels of length count
    // from the note nearest the far end: 100 - 28 = 72 going up, 132 + 28 = 160 going down.
    d.DrawStem(2000, 4, 0x88000, 0x88008, -1792, false, 0, false);
    EXPECT_EQ(Calls(), (Lines{"Rectangle(99,72,102,132)", "Rectangle(99,160,102,100)"}));
}

TEST_F(PrimitiveTest, LedgerLinesAreLongWhereAHeadSitsAndShortOpposite)
{
    const int bottom = 0x8000, top = 0x8008;
    struct Case {
        const char* name;
        // Lowest and highest head left of the stem, then the same for the right side. The test
        // gives a side without heads beyond the staff the outer line itself.
        int bl, tl, br, tr, kind;
        Lines expected;
    };
    // Width trunc(5 × 91 / 100) = 4: filled rectangles at row y(p) - 2.
    const Case cases[] = {
        {"bl = bottom - 3, br = bottom", bottom - 3, bottom - 3, bottom, bottom, 0, {"Rectangle(88,138,104,142)"}},
        {"same with whole-note heads", bottom - 3, bottom - 3, bottom, bottom, 2, {"Rectangle(86,138,104,142)"}},
        {"same with small heads", bottom - 3, bottom - 3, bottom, bottom, 1, {"Rectangle(94,138,104,142)"}},
        {"heads on both sides below", bottom - 4, bottom, bottom - 2, bottom, 0,
         {"Rectangle(88,138,112,142)", "Rectangle(88,146,104,150)"}},
        {"above: 6/4 whatever the kind", top, top + 4, top, top + 2, 2,
         {"Rectangle(88,90,112,94)", "Rectangle(88,82,104,86)"}},
        {"inside the staff: none", bottom + 1, top - 1, bottom, top, 0, {}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        // Ledger lines stand on every second position. A head at bottom - 3 hangs under the line
        // at bottom - 2 (row 140, so 138 to 142) and does not need the one at bottom - 4. A side
        // with a head reaches 12 pixels from column 100, or 14 for whole notes and 6 for small
        // heads below the staff; the opposite side gets 4.
        d.DrawLedgerLines(2000, c.bl, c.tl, c.br, c.tr, c.kind, bottom, top);
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
}

TEST_F(PrimitiveTest, LedgerLinesAreOnePixelLinesWhenTheirWidthRoundsToOne)
{
    struct Case {
        double zoom;
        bool rectangles;
    };
    // trunc(z × 91 / 100): 1 at z = 2.19, 2 at z = 2.2.
    for (const Case& c : {Case{2.19, false}, Case{2.2, true}, Case{1.0, false}}) {
        Build(c.zoom, 400);
        // 0x7FFD is three positions under the bottom line, which calls for a single ledger line at
        // 0x7FFE. At zoom 1.0 the width is cut to 0, yet a line is still drawn.
        d.DrawLedgerLines(2000, 0x7FFD, 0x7FFD, 0x7FFD, 0x7FFD, 0, 0x8000, 0x8008);
        const std::vector<GdiCall>& calls = dc.GetCalls();
        ASSERT_FALSE(calls.empty()) << c.zoom;
        if (c.rectangles) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].op, "Rectangle");
            EXPECT_EQ(calls[0].args[3] - calls[0].args[1], 2);
        } else {
            ASSERT_EQ(calls.size(), 2u) << c.zoom;
            EXPECT_EQ(calls[0].op, "MoveTo");
            EXPECT_EQ(calls[1].op, "LineTo");
            EXPECT_EQ(calls[0].args[1], calls[1].args[1]);
            EXPECT_EQ(calls[0].args[1], d.StaffPositionToY(0x7FFE));
        }
    }
}

TEST_F(PrimitiveTest, LedgerLinesStopAfterTwentyFiveEachWay)
{
    // Positions at the ends of the 16-bit range would need thousands of lines on either side; the
    // limit keeps damaged input from flooding the device. At this zoom a ledger line is one
    // Rectangle call, so 25 below and 25 above make 50.
    d.DrawLedgerLines(2000, 0, 0xFFFF, 0, 0xFFFF, 0, 0x8000, 0x8008);
    EXPECT_EQ(dc.GetCalls().size(), 50u);
}

TEST_F(PrimitiveTest, ArticulationsStackAboveAndBelowInTableOrder)
{
    // The sign of an entry picks the side, negative above and positive below, and zero means no
    // mark. The braces clear the entries that the test does not set.
    CScoreDrawer::ArticulationRecord r{};
    r[4] = -1;  // tenuto above
    r[0] = 1;   // staccato below
    r[1] = 1;   // accent below, one step lower
    r[7] = 3;   // tremolo strokes: drawn by the stem
    r[8] = -2;  // up bow above
    r[9] = 2;   // sforzando
    // The last argument is the fermata, with the same sign rule: -128 puts it above. Marks above
    // start at 0x8800A (row 92) and each moves the next one two positions out, to rows 84 and 76.
    d.DrawArticulations(2000, 0x8800A, 0x87FFE, &r, -128);
    const Lines expected = {
        G(100, 92, 53, kBaseCentre),   // tenuto at a
        G(100, 140, 52, kBaseCentre),  // staccato at b
        G(100, 152, 56, kBaseCentre),  // accent at b - 3 - 1
        G(100, 84, 122, kBaseCentre),  // up bow at a + 2
        G(100, 76, 68, kBaseCentre),   // fermata above at a + 4
        Text(100, 168 + kS / 2, "sfz", kBaseCentre),
    };
    // The comparison includes the call order, which is not the order of the indices: entry 4 is
    // drawn before entries 0 and 1, and the fermata before entry 9.
    EXPECT_EQ(Calls(), expected);
}

// Byte 13 holds the accidental over the ornament and byte 14 the one under it, on whichever side
// of the chord the ornament stands. The signs are drawn from the chord outwards, so for a mark
// below, the upper accidental comes first. A start inside the staff is moved out: 0x88005 is row
// 112, but the mordent lands on row 88.
TEST_F(PrimitiveTest, OrnamentsKeepOutOfTheStaffWithTheirAccidentals)
{
    struct Case {
        const char* name;
        int byte;
        int value;
        int upper, lower;
        int a, b;
        Lines expected;
    };
    const Case cases[] = {
        // A low chord: the mordent still goes to 0x8800B, its sharp three positions higher.
        {"mordent above with byte 13", 5, -1, 0x80, 0, 0x88005, 0x88000, {G(100, 88, 57, kBaseCentre), G(100, 76, 95, kBaseCentre)}},
        {"mordent below with byte 13", 5, 1, 0x20, 0, 0x88005, 0x88002, {G(100, 144, 97, kBaseCentre), G(100, 156, 57, kBaseCentre)}},
        {"inverted mordent above with byte 14", 6, -1, 0, 0x08, 0x88005, 0x88000, {G(100, 88, 99, kBaseCentre), G(100, 80, 58, kBaseCentre)}},
        {"inverted mordent below with byte 14", 6, 1, 0, 0x08, 0x88005, 0x88000, {G(100, 148, 58, kBaseCentre), G(100, 156, 99, kBaseCentre)}},
        {"turn above with both", 3, -1, 0x80, 0x20, 0x8800A, 0x88000,
         {G(100, 92, 97, kBaseCentre), G(100, 84, 120, kBaseCentre), G(100, 72, 95, kBaseCentre)}},
        {"turn below with both", 3, 1, 0x80, 0x20, 0x8800A, 0x87FFE,
         {G(100, 140, 95, kBaseCentre), G(100, 152, 120, kBaseCentre), G(100, 160, 97, kBaseCentre)}},
    };
    for (const Case& c : cases) {
        CScoreDrawer::ArticulationRecord r{};
        r[c.byte] = static_cast<signed char>(c.value);
        // 0x80 becomes -128 here, so the drawer has to read this entry as a bit pattern and not
        // take its sign for a side.
        r[13] = static_cast<signed char>(c.upper);
        r[14] = static_cast<signed char>(c.lower);
        dc.ClearCalls();
        d.DrawArticulations(2000, c.a, c.b, &r, 0);
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
}

TEST_F(PrimitiveTest, ARestsFermataIsTheOnlyMarkWithoutARecord)
{
    // A null record is allowed and leaves the fermata alone. The positive value puts it below:
    // 0x88000 is row 132, and two positions further is 140.
    d.DrawArticulations(2000, 0x8800A, 0x88000, nullptr, 1);
    EXPECT_EQ(Calls(), (Lines{G(100, 140, 69, kBaseCentre)}));  // two positions under the start
    dc.ClearCalls();
    d.DrawArticulations(2000, 0x8800A, 0x88000, nullptr, 0);
    EXPECT_TRUE(Calls().empty());
}

// Columns 99 and 102 are the two edges of a stem at x 2000, so a head on either side overlaps the
// stem and leaves no gap. Whole notes and breves have no stem and start at column 100.
TEST_F(PrimitiveTest, HeadsDotsAndRests)
{
    struct Case {
        const char* name;
        std::function<void()> draw;
        Lines expected;
    };
    const Case cases[] = {
        {"quarter head", [&] { d.DrawNoteHeadAt(2000, 4, kMiddle, false, 0); }, {G(99, 121, 13, kBaseLeft)}},
        {"half head against the stem", [&] { d.DrawNoteHeadAt(2000, 3, kMiddle, true, 0); }, {G(102, 121, 12, kBaseRight)}},
        {"special head", [&] { d.DrawNoteHeadAt(2000, 5, kMiddle, false, 2); }, {G(99, 121, 140, kBaseLeft)}},
        {"whole note", [&] { d.DrawNoteHeadAt(2000, 2, kMiddle, false, 0); }, {G(100, 121, 11, kBaseLeft)}},
        {"breve", [&] { d.DrawNoteHeadAt(2000, 1, kMiddle, false, 0); }, {G(100, 123, 10, kBaseLeft)}},
        {"small head", [&] { d.DrawSmallNoteHeadAt(2000, kMiddle, false); }, {G(99, 118, 88, kBaseLeft)}},
        {"accidental", [&] { d.DrawAccidentalAt(2000, kMiddle, 0x20); }, {G(100, 116, 35, kBaseRight)}},
        {"small accidental", [&] { d.DrawSmallAccidentalAt(2000, kMiddle, 0x08); }, {G(100, 116, 99, kBaseRight)}},
        {"two rows of two dots", [&] { d.DrawDots(2000, 2, {0x88005, 0x88003}); },
         {G(100, 114, 52, kBaseCentre), G(106, 114, 52, kBaseCentre), G(100, 122, 52, kBaseCentre), G(106, 122, 52, kBaseCentre)}},
        {"eighth rest", [&] { d.DrawRestAt(2000, 5, kMiddle); }, {G(100, 124, 47, kBaseLeft)}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        // Building the table draws nothing; the stored call runs here, after the recording was
        // cleared, so a case sees its own calls alone.
        c.draw();
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
}

// Dashes and gaps have the same length and are stepped along the longer axis. The other coordinate
// is computed afresh from the start point with its offset cut to a whole number, so errors do not
// add up: going back from (10,5), x = 7 has offset 1.5, cut to 1, and y = 4. A dash length under 1
// counts as 1, since otherwise the loop would not advance.
TEST_F(PrimitiveTest, DashedLinesAdvanceByAtLeastOnePixel)
{
    struct Case {
        const char* name;
        int x1, y1, x2, y2, dash;
        Lines expected;
    };
    const Case cases[] = {
        {"along x", 0, 0, 10, 0, 2,
         {"MoveTo(0,0)", "LineTo(2,0)", "MoveTo(4,0)", "LineTo(6,0)", "MoveTo(8,0)", "LineTo(10,0)"}},
        {"along y, x from the exact slope", 0, 0, 3, 10, 2,
         {"MoveTo(0,0)", "LineTo(0,2)", "MoveTo(1,4)", "LineTo(1,6)", "MoveTo(2,8)", "LineTo(3,10)"}},
        {"backwards", 10, 5, 0, 0, 3, {"MoveTo(10,5)", "LineTo(7,4)", "MoveTo(4,2)", "LineTo(1,1)"}},
        {"dash 0 dashes at 1", 0, 0, 3, 0, 0, {"MoveTo(0,0)", "LineTo(1,0)", "MoveTo(2,0)", "LineTo(3,0)"}},
        {"dash -4 dashes at 1", 0, 0, 0, 2, -4, {"MoveTo(0,0)", "LineTo(0,1)"}},
        {"a dash ends at the line's end", 0, 0, 5, 0, 2, {"MoveTo(0,0)", "LineTo(2,0)", "MoveTo(4,0)", "LineTo(5,0)"}},
        {"zero length", 7, 7, 7, 7, 2, {}},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        d.DrawDashedLine(c.x1, c.y1, c.x2, c.y2, c.dash);
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
}

TEST_F(PrimitiveTest, CrossStaffLineInTheVoiceColourSolidOrDotted)
{
    const COLORREF colour = d.ElementColor(1, 0x08, 0);
    // Both ends are pulled in by half a staff space, 4 pixels, so columns 100 and 200 become 104
    // and 196.
    d.DrawCrossStaffLine(2000, kFineMiddle, 4000, kFineMiddle, false, 1, 0x08);
    ASSERT_EQ(Calls(), (Lines{"MoveTo(104,116)", "LineTo(196,116)"}));
    EXPECT_EQ(dc.GetCalls()[1].state.pen, (GdiPen{PS_SOLID, 3, colour}));
    dc.ClearCalls();
    d.DrawCrossStaffLine(2000, kFineMiddle, 2400, kFineMiddle, true, 1, 0x08);
    // The dotted form uses dashes of 4 pixels between columns 104 and 116.
    EXPECT_EQ(Calls(), (Lines{"MoveTo(104,116)", "LineTo(108,116)", "MoveTo(112,116)", "LineTo(116,116)"}));
    // The pen pushed for the line has to be popped again, or later drawing would inherit the voice
    // colour.
    EXPECT_EQ(d.PenDepth(), 0u);
}

// The arguments after x are the note kind, the number of dots and whether the rhythm stands above
// the staff. It starts one staff space outside the outer line, at row 92 above or 140 below, and
// the stem runs 12 pixels away from the staff. Kind 2 has no stem, so its head is drawn alone.
TEST_F(PrimitiveTest, TablatureRhythmAboveAndBelowTheStaff)
{
    // Half scale: glyphs placed with a staff space of 4.
    d.DrawTabStem(2000, 5, 1, true);
    EXPECT_EQ(Calls(), (Lines{"Rectangle(103,92,106,80)", G(103, 92, 14, kBaseLeft), G(106, 95, 13, kBaseRight),
                              G(108, 95, 52, kBaseCentre)}));
    dc.ClearCalls();
    d.DrawTabStem(2000, 3, 1, false);  // one staff space under the bottom line
    EXPECT_EQ(Calls(), (Lines{"Rectangle(99,140,102,152)", G(99, 143, 12, kBaseLeft), G(108, 140, 52, kBaseCentre)}));
    dc.ClearCalls();
    d.DrawTabStem(2000, 2, 0, true);
    EXPECT_EQ(Calls(), (Lines{G(104, 95, 11, kBaseRight)}));
    dc.ClearCalls();
    d.DrawTabRest(2000, 4, 1, true);
    EXPECT_EQ(Calls(), (Lines{G(104, 94, 46, kBaseLeft), G(110, 89, 52, kBaseCentre)}));
}

TEST_F(PrimitiveTest, TablatureNumberKnocksOutTheLinesInThePageColour)
{
    // Read before drawing, because the number itself must appear in the colour the caller had set.
    const COLORREF text = dc.GetTextColor();
    // The halo is the text "00", as wide as two digits, drawn bold at offsets of 2 and 5 to both
    // sides. The number has to come last, or the halo would cover it.
    d.DrawTabNumberAt(2000, kMiddle, 12);
    // Halo 1 + trunc(5 × 0.91) = 5 around (100, 116); font height 10 lifts the text by 5.
    EXPECT_EQ(Calls(), (Lines{Text(102, 111, "00", kTopCentre), Text(98, 111, "00", kTopCentre), Text(105, 111, "00", kTopCentre),
                              Text(95, 111, "00", kTopCentre), Text(100, 111, "12", kTopCentre)}));
    const std::vector<GdiCall>& calls = dc.GetCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].state.textColor, d.GetPaletteColor(PALETTE_PAGE_BACKGROUND));
    EXPECT_EQ(calls[0].state.font.weight, 700);
    EXPECT_EQ(calls[4].state.textColor, text);
    EXPECT_EQ(calls[4].state.font.weight, 0);
}

TEST_F(PrimitiveTest, MarkFrameIsADarkRedOutline)
{
    d.DrawMarkFrame(2000, 0x8800600, 4000, 0x8800200);
    // The fine positions are the rows 108 and 124. Five points, the last equal to the first, close
    // the outline without filling it, so the music inside stays visible.
    EXPECT_EQ(Calls(), (Lines{"Polyline(100,108,200,108,200,124,100,124,100,108)"}));
    // A COLORREF keeps red in its low byte, so 170 is a red of 170 with no green or blue.
    EXPECT_EQ(dc.GetCalls()[0].state.pen, (GdiPen{PS_SOLID, 9, 170}));
}

}  // namespace
