/*
 * Checks a guitar chord diagram drawer by drawing on a recording device and comparing the recorded
 * calls, their coordinates and the pen, brush, font and colours in force. Helpers build a chord
 * record and a name font, draw one diagram into a new recording, and filter the calls by
 * operation. The pixel numbers mostly rest on one setting: size 200 at 70 % gives a reference of
 * 140, hence strings 25 apart and frets 28 apart. Several tests also compare the device state
 * before and after drawing, so a pen, font or colour left selected fails them.
 */
#include "render/draw/GuitarChordChunkDrawer.h"

#include "platform/gdi/RecordingDC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kGrid = 0x112233;
constexpr COLORREF kMark = 0x445566;
constexpr COLORREF kName = 0x0000FF;

// The layout byte holds the string count in its high hex digit and the number of fret lines in its
// low one: 0x65 is 6 strings and 5 lines, which leaves 4 fret spaces.
CGuitarChunkData Diagram(BYTE layout = 0x65, BYTE position = 1)
{
    CGuitarChunkData r;
    r.root = 1;
    r.diagramSize = layout;
    r.firstFret = position;
    return r;
}

LOGFONT NameFont()
{
    LOGFONT f;
    BuildChordNameFont(f, "DejaVu Serif", false, false, 100, 0);
    return f;
}

// Keeps the drawing order, which lets tests use fixed indices: the ten grid lines come first, so
// lines[10] is the first stroke of a mark.
std::vector<GdiCall> CallsOf(const CRecordingDC& dc, const std::string& op)
{
    std::vector<GdiCall> out;
    for (const GdiCall& c : dc.GetCalls())
        if (c.op == op) out.push_back(c);
    return out;
}

// Draws at (100, 300), points, size 200, 70 %, into a fresh recording.
struct Drawing {
    explicit Drawing(const CGuitarChunkData& chord, int mode = 1, DWORD flags = 0, const CString& name = "C")
        : drawer(chord, name, NameFont(), kName)
    {
        // Taken after the drawer is built and before it draws, so a later difference can only come
        // from something Draw selected and did not put back.
        before = dc.GetState();
        drawer.Draw(&dc, nullptr, 100, 300, 70, 200, &strings, &frets, kGrid, kMark, flags, mode);
    }
    CRecordingDC dc;
    CGuitarChordChunkDrawer drawer;
    GdiState before;
    std::vector<int> strings, frets;
};

} // namespace

TEST(ChordDiagramDrawer, LengthsFollowTheReference)
{
    const CGuitarChordChunkDrawer points(Diagram(), "", NameFont(), 0, CGuitarChordChunkDrawer::UNIT_POINTS);
    // 200 at 70 % is 140; a string space is 0.18 x 140 = 25.2, kept as 25, and a fret space a
    // fifth of it, 28.
    const tagChordLengths l = points.GetLengths(70, 200);
    EXPECT_DOUBLE_EQ(l.reference, 140);
    EXPECT_EQ(l.stringSpacing, 25);
    EXPECT_EQ(l.fretSpacing, 28);
    EXPECT_EQ(l.markRadius, 7);
    EXPECT_EQ(l.lineWidth, 1);
    EXPECT_EQ(l.nut, 5);
    EXPECT_EQ(l.markHeight, 17);
    EXPECT_EQ(l.offset, 2);
    const CGuitarChordChunkDrawer cm(Diagram(), "", NameFont(), 0, CGuitarChordChunkDrawer::UNIT_CENTIMETRES);
    EXPECT_EQ(cm.GetLengths(100, 1).stringSpacing, 5);   // 28.35 points: 0.18 x 28.35
    EXPECT_EQ(cm.GetLengths(100, 1).lineWidth, 1);
    // Unit value 2 yields zero lengths instead of falling back to points.
    const CGuitarChordChunkDrawer other(Diagram(), "", NameFont(), 0, 2);
    EXPECT_EQ(other.GetLengths(70, 200).fretSpacing, 0);
    EXPECT_EQ(other.GetLengths(70, 200).markRadius, 0);
}

TEST(ChordDiagramDrawer, GridPositionsAndEmptyLayout)
{
    // Layout 0x00 stands for the default: the drawer replaces it with 0x65 in its own chord, and
    // first fret 0 still gets a nut.
    Drawing d(Diagram(0x00, 0));
    // The grid is centred on x = 100: five spaces of 25 make 125, half of that is cut to 62, and
    // 100 - 62 = 38.
    EXPECT_EQ(d.strings, (std::vector<int>{38, 63, 88, 113, 138, 163}));
    // The y passed in is the bottom fret line, so the top one lies four spaces of 28 higher: 300 -
    // 112 = 188.
    EXPECT_EQ(d.frets, (std::vector<int>{188, 216, 244, 272, 300}));
    EXPECT_EQ(d.drawer.GetChord().diagramSize, 0x65);
    // The nut (5 thick) is a filled bar; four fret lines and six strings are lines.
    const auto rects = CallsOf(d.dc, "Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].args, (std::vector<LONG>{38, 183, 164, 188}));
    EXPECT_EQ(rects[0].state.brush.color, kGrid);
    EXPECT_EQ(CallsOf(d.dc, "LineTo").size(), 4u + 6u);
    EXPECT_TRUE(CallsOf(d.dc, "Ellipse").empty());
    EXPECT_TRUE(CallsOf(d.dc, "TextOut").empty());
    EXPECT_EQ(d.dc.GetState(), d.before);
    // A 4-string, 6-line diagram keeps its counts.
    Drawing four(Diagram(0x46));
    EXPECT_EQ(four.strings.size(), 4u);
    EXPECT_EQ(four.frets.size(), 6u);
}

TEST(ChordDiagramDrawer, StringMarks)
{
    // The low hex digit is the fret and the next one the mark: 1 is a dot, or an open circle at
    // fret 0, 2 a cross and 3 no mark. 0x0015 asks for fret 5, but layout 0x65 has only four
    // spaces.
    struct Case {
        WORD value;
        std::vector<LONG> ellipse;   // empty: none
        COLORREF fill;
        size_t extraLines;
    } cases[] = {
        {0x0013, {56, 252, 70, 266}, kMark, 0},      // dot 2.5 spaces down, plus E, less half the pen
        {0x0010, {56, 166, 70, 180}, 0xFFFFFF, 0},   // open circle above the nut
        {0x0020, {}, 0, 2},                          // a cross: two strokes
        {0x0030, {}, 0, 0},                          // nothing
        {0x0015, {}, 0, 0},                          // fret beyond the diagram
    };
    for (const Case& c : cases) {
        CGuitarChunkData chord = Diagram();
        chord.strings[1] = c.value;
        Drawing d(chord);
        const auto ellipses = CallsOf(d.dc, "Ellipse");
        if (c.ellipse.empty()) {
            EXPECT_TRUE(ellipses.empty()) << c.value;
        } else {
            ASSERT_EQ(ellipses.size(), 1u) << c.value;
            EXPECT_EQ(ellipses[0].args, c.ellipse) << c.value;
            EXPECT_EQ(ellipses[0].state.brush.color, c.fill) << c.value;
        }
        // The ten grid lines are there whatever the mark is; only a cross adds strokes, as dots
        // and circles are ellipses.
        EXPECT_EQ(CallsOf(d.dc, "LineTo").size(), 10u + c.extraLines) << c.value;
        EXPECT_EQ(d.dc.GetState(), d.before) << c.value;
    }
    CGuitarChunkData cross = Diagram();
    cross.strings[0] = 0x0020;
    Drawing d(cross);
    const auto lines = CallsOf(d.dc, "LineTo");
    EXPECT_EQ(lines[10].args, (std::vector<LONG>{46, 179}));   // centre (38, 171), D 7, plus 1
    EXPECT_EQ(lines[11].args, (std::vector<LONG>{46, 163}));
    EXPECT_EQ(lines[11].state.pen.color, kMark);
}

TEST(ChordDiagramDrawer, BarreCurves)
{
    CGuitarChunkData chord = Diagram();
    // The top hex digit is the string where the barre ends and the next one its fret, here string
    // 5 and fret 3.
    chord.strings[1] = 0x5393;
    Drawing d(chord);
    const auto curves = CallsOf(d.dc, "PolyBezier");
    ASSERT_EQ(curves.size(), 5u);
    // From string 1 (63) to string 5 (163) in fret space 3; h = max(14, 100 / 4).
    EXPECT_EQ(curves[0].args, (std::vector<LONG>{63, 258, 96, 233, 130, 233, 163, 258}));
    // The curves share their end points and differ in the control points, which thickens the barre
    // in the middle: the fifth has them 4 further in and 4 higher than the first (96 to 100, 233
    // to 229).
    EXPECT_EQ(curves[4].args, (std::vector<LONG>{63, 258, 100, 229, 126, 229, 163, 258}));
    EXPECT_EQ(curves[0].state.pen.color, kMark);
    // A small diagram: h below 4 gives three curves.
    CRecordingDC dc;
    CGuitarChordChunkDrawer small(chord, "", NameFont(), 0);
    // The string and fret vectors are optional outputs; null means the caller does not want the
    // positions.
    small.Draw(&dc, nullptr, 100, 300, 70, 20, nullptr, nullptr, kGrid, kMark, 0, 1);
    EXPECT_EQ(CallsOf(dc, "PolyBezier").size(), 3u);
    // A barre ending on its own string, or at a fret beyond the diagram, draws nothing.
    for (WORD v : {WORD(0x1393), WORD(0x5593)}) {
        CGuitarChunkData none = Diagram();
        none.strings[1] = v;
        Drawing n(none);
        EXPECT_TRUE(CallsOf(n.dc, "PolyBezier").empty()) << v;
    }
}

TEST(ChordDiagramDrawer, BaseFretAndName)
{
    // The fret label needs the 0x80 bit and a fret above 1: 0x85 gives "5fr." while 0x81 gives no
    // text. Mode 1 leaves out the chord name, so the label is the one text recorded.
    Drawing five(Diagram(0x65, 0x85), 1, 0x08);
    const auto texts = CallsOf(five.dc, "TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].text == "5fr.");
    // 137 is five and a half string spaces of 25, cut to a whole number; the label starts 12 to
    // the right of the last string at 163.
    EXPECT_EQ(texts[0].args[0], 38 + 137);
    EXPECT_GT(texts[0].args[1], 188);   // the digit's middle on the top line
    EXPECT_LT(texts[0].args[1], 188 + 28);
    EXPECT_EQ(texts[0].state.font.height, 53);   // 2.128 x 25
    EXPECT_EQ(texts[0].state.textColor, kName);
    EXPECT_EQ(five.dc.GetState(), five.before);
    Drawing one(Diagram(0x65, 0x81));
    EXPECT_TRUE(CallsOf(one.dc, "TextOut").empty());

    // Mode 0 draws the grid with the name above it, mode 2 the name alone at the y passed in (188
    // + 112 = 300). Without flags the name takes the grid colour, 0x08 selects the name colour,
    // and 0x80 on top of that turns it black.
    struct Case {
        int mode;
        DWORD flags;
        LONG y;
        COLORREF color;
        size_t lines;
    } cases[] = {
        {0, 0, 188 - 42, kGrid, 10},
        {0, 0x08, 188 - 42, kName, 10},
        {0, 0x88, 188 - 42, 0, 10},
        {2, 0, 188 + 112, kGrid, 0},
    };
    for (const Case& c : cases) {
        Drawing d(Diagram(), c.mode, c.flags, "Cmaj7");
        const auto names = CallsOf(d.dc, "TextOut");
        ASSERT_EQ(names.size(), 1u) << c.mode;
        EXPECT_TRUE(names[0].text == "Cmaj7");
        EXPECT_EQ(names[0].args[0], 38 + 62 + 1);
        EXPECT_EQ(names[0].args[1], c.y);
        EXPECT_EQ(names[0].state.textColor, c.color);
        EXPECT_EQ(names[0].state.font.height, 51);   // |-10 / 13| x 2.66 x 25
        EXPECT_EQ(CallsOf(d.dc, "LineTo").size(), c.lines);
        EXPECT_EQ(d.dc.GetState(), d.before);
    }
}

// The name font never outlives its selection in the device, even when the font it found there
// was deleted meanwhile and cannot be selected again: the stock font takes its place.
TEST(ChordDiagramDrawer, NameFontSelectionNeverStaysInTheDevice)
{
    CRecordingDC dc;
    CFont found;
    ASSERT_TRUE(found.CreatePointFont(100, "DejaVu Serif"));
    const struct {
        const char* name;
        bool deleteFound;
        CFont* after;
    } cases[] = {
        {"live", false, &found},
        {"deleted", true, static_cast<CFont*>(GetStockGdiObject(SYSTEM_FONT))},
    };
    for (const auto& c : cases) {
        dc.SelectObject(&found);
        // The deletion lasts, so the live case has to run before this one.
        if (c.deleteFound) found.DeleteObject();
        {
            // The inner block ends the selection's life before the current font is read below.
            const CChordFontSelection selection(&dc, NameFont(), kName, TA_BASELINE);
            EXPECT_TRUE(selection.IsSelected()) << c.name;
        }
        EXPECT_EQ(dc.GetCurrentFont(), c.after) << c.name;
    }
}

TEST(ChordDiagramDrawer, CentredAndFromLeft)
{
    std::vector<int> strings, frets;
    CRecordingDC dc;
    CGuitarChordChunkDrawer drawer(Diagram(), "", NameFont(), 0);
    drawer.DrawCentered(&dc, nullptr, 100, 300, 70, 200, &strings, &frets, kGrid, kMark, 0);
    EXPECT_EQ(strings.front(), 38);
    EXPECT_EQ(frets.back(), 356);   // T = 112: y + 56
    drawer.DrawFromLeft(&dc, nullptr, 100, 300, 70, 200, &strings, &frets, kGrid, kMark, 0);
    // The vectors still held the centred positions; a first string at 100 shows that the second
    // call replaces them instead of appending.
    EXPECT_EQ(strings.front(), 100);
    EXPECT_EQ(frets.back(), 356);
}

TEST(ChordDiagramDrawer, NameFontRecord)
{
    struct Case {
        const char* face;
        bool bold, italic;
        int size, mode;
        LONG height, weight;
    } cases[] = {
        {"Times New Roman", false, false, 100, 0, -10, 0},
        {"Times New Roman", true, true, 100, 2, -14, 700},
        {"X", false, false, 150, 1, -15, 0},
        {"X", false, false, 33, 2, -4, 0},
    };
    for (const Case& c : cases) {
        LOGFONT f;
        // A stale width, which the builder has to overwrite with 0. Sizes are in tenths, so 100
        // gives height -10, and mode 2 enlarges the result to -14.
        f.lfWidth = 9;
        BuildChordNameFont(f, c.face, c.bold, c.italic, c.size, c.mode);
        EXPECT_EQ(f.lfHeight, c.height);
        EXPECT_EQ(f.lfWeight, c.weight);
        EXPECT_EQ(f.lfItalic, c.italic ? 1 : 0);
        EXPECT_EQ(f.lfWidth, 0);
        EXPECT_STREQ(f.lfFaceName, c.face);
    }
    LOGFONT f;
    BuildChordNameFont(f, std::string(40, 'a').c_str(), false, false, 100, 0);
    // The face name field holds 32 characters with its terminator, so a name of 40 is cut to 31.
    EXPECT_EQ(std::strlen(f.lfFaceName), 31u);
}
