// Symbol, signature, text and lyric primitives of the drawing context, checked on the calls they
// leave in a recording device context.
#include "render/draw/ScoreDrawer.h"
#include "render/draw/TextDataDrawer.h"

#include "DrawTestUtil.h"
#include "library/data/TextStyles.h"

#include <gtest/gtest.h>

#include <functional>

namespace symbol_primitives_test {

namespace {

// The reference point is on the baseline in all three; they differ in whether x is the left end,
// the right end or the middle of the text.
constexpr UINT BL = TA_BASELINE | TA_LEFT;
constexpr UINT BR = TA_BASELINE | TA_RIGHT;
constexpr UINT BC = TA_BASELINE | TA_CENTER;

// These pointers are keys without an object behind them: they may be compared but not
// dereferenced. Staff(9), used further down, is a key that was not registered.
const CScorePage* Page(int i) { return reinterpret_cast<const CScorePage*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }
const CLineStaff* Staff(int i) { return reinterpret_cast<const CLineStaff*>(static_cast<uintptr_t>(0x9000 + 16 * i)); }

// Zoom 100 (one score unit a pixel); two five-line staves of staff space S = 8, the first with its
// top line on row 1000, the second 100 rows below the first one's bottom line. The x origin is 100.
class SymbolPrimitives : public ::testing::Test {
protected:
    static constexpr int kTop = 1000;
    static constexpr int kTop2 = kTop + 32 + 100;
    // No zoom is set, so the expected pixels rest on the drawer starting at 100 percent. The
    // origin of 100 is assigned after the staff is made current, and an x of 20 in the tests then
    // becomes column 120.
    void SetUp() override
    {
        d.Reset(4);
        d.AddPageFrame(Page(0), 20000, 30000, 0, kTop, 0, 0, 0, 0, false);
        d.AddStaffFrame(1, Staff(0), 0, 0, 8, 100, 2, false, true, true, false, false, {}, 0x8008, 0x8000);
        d.AddStaffFrame(2, Staff(1), 0, 0, 8, 0, 2, true, false, false, true, false, {}, 0x8008, 0x8000);
        d.ComputeTextStaffSpace();
        d.Attach(&dc, false, false);
        d.SetCurrentLineStaff(Staff(0));
        d.m_xOrigin = 100;
        dc.ClearCalls();
    }
    static int Row(int position) { return kTop + (0x8008 - position) * 8 / 2; }
    CRecordingDC dc;
    CScoreDrawer d;
};

struct TextCase {
    const char* name;
    std::function<void(CScoreDrawer&)> draw;
    std::vector<TextCall> expected;  // face and height left empty: not compared
};

// Blanks face and height in a copy of the recorded texts and compares the rest, so number, order,
// alignment, place and text must all match. It does not call c.draw; the caller has to draw first.
void ExpectTextCalls(const CRecordingDC& dc, const TextCase& c)
{
    std::vector<TextCall> got = TextCalls(dc);
    for (TextCall& t : got) {
        t.face.clear();
        t.height = 0;
    }
    EXPECT_EQ(got, c.expected) << c.name;
}

TEST_F(SymbolPrimitives, OctaveClefsPutTheirEightAroundTheClef)
{
    const std::string eight = "8";
    // Kinds 6 and 8 have the eight above the clef's row, kinds 7 and 9 below it, and kind 4 has
    // none. The eight is drawn before the clef. Small clefs use another glyph and another offset:
    // for kind 7 it is 15 pixels right and down, against 20 at full size.
    const TextCase cases[] = {
        {"kind 7 small", [](CScoreDrawer& s) { s.DrawClefAt(7, 20, 0x8002, true); },
         {{"", 0, BC, 120 + 15, Row(0x8002) + 15, eight}, {"", 0, BL, 120, Row(0x8002), Code(GlyphCode(27))}}},
        {"kind 7", [](CScoreDrawer& s) { s.DrawClefAt(7, 20, 0x8002, false); },
         {{"", 0, BC, 120 + 20, Row(0x8002) + 20, eight}, {"", 0, BL, 120, Row(0x8002), Code(GlyphCode(24))}}},
        {"kind 6 small", [](CScoreDrawer& s) { s.DrawClefAt(6, 20, 0x8002, true); },
         {{"", 0, BC, 120 + 2, Row(0x8002) - 12, eight}, {"", 0, BL, 120, Row(0x8002), Code(GlyphCode(27))}}},
        {"kind 8", [](CScoreDrawer& s) { s.DrawClefAt(8, 20, 0x8006, false); },
         {{"", 0, BC, 120 + 4, Row(0x8006) - 8, eight}, {"", 0, BL, 120, Row(0x8006), Code(GlyphCode(25))}}},
        {"kind 9 small", [](CScoreDrawer& s) { s.DrawClefAt(9, 20, 0x8006, true); },
         {{"", 0, BC, 120 + 12, Row(0x8006) + 18, eight}, {"", 0, BL, 120, Row(0x8006), Code(GlyphCode(28))}}},
        {"kind 4 passes through", [](CScoreDrawer& s) { s.DrawClefAt(4, 20, 0x8004, false); },
         {{"", 0, BL, 120, Row(0x8004), Code(GlyphCode(26))}}},
    };
    for (const TextCase& c : cases) {
        dc.ClearCalls();
        c.draw(d);
        ExpectTextCalls(dc, c);
    }
    // The "8" is the small bold italic text font at this staff's size.
    dc.ClearCalls();
    // Drawn again because the last case of the loop has no eight and the comparison there leaves
    // out face and height. The eight is the first text, 8 × 160 / 75 = 17 pixels high.
    d.DrawClefAt(7, 20, 0x8002, true);
    ASSERT_FALSE(TextCalls(dc).empty());
    EXPECT_EQ(TextCalls(dc)[0].face, "Times New Roman");
    EXPECT_EQ(TextCalls(dc)[0].height, 8 * 160 / 75);
}

TEST_F(SymbolPrimitives, KeyChangeDrawsNaturalsThenTheNewAccidentalsOneSpaceApart)
{
    // Three sharps (F, C, G) to two flats (B, E).
    d.DrawKeySignatureAt(20, 0x20, {0x8008, 0x8005, 0x8009}, {0x8004, 0x8007});
    const std::string natural = Code(GlyphCode(39)), flat = Code(GlyphCode(35));
    // The draw function is null because the signature is already drawn. Each accidental is centred
    // in a column of one staff space, so the first stands at 120 + 4 and each next one 8 further,
    // with no extra gap between the naturals and the flats.
    const TextCase c{"3 sharps to 2 flats", nullptr,
                     {{"", 0, BC, 120 + 4, Row(0x8008), natural},
                      {"", 0, BC, 120 + 12, Row(0x8005), natural},
                      {"", 0, BC, 120 + 20, Row(0x8009), natural},
                      {"", 0, BC, 120 + 28, Row(0x8004), flat},
                      {"", 0, BC, 120 + 36, Row(0x8007), flat}}};
    ExpectTextCalls(dc, c);
}

TEST_F(SymbolPrimitives, TimeSignatureOnTheMiddleLineOrAtHalfSizeAboveTheStaff)
{
    d.DrawTimeSignatureAt(20, 3, 4, false);
    d.DrawTimeSignatureAt(20, 3, 4, true);
    const auto calls = TextCalls(dc);
    ASSERT_EQ(calls.size(), 4u);
    // The upper number has its baseline on the middle line, row 1016, and the lower one two spaces
    // further down, on the bottom line's row 1032.
    EXPECT_EQ(calls[0], (TextCall{"Velkan11", 8 * 480 / 75, BC, 120, Row(0x8004), "3"}));
    EXPECT_EQ(calls[1].y, Row(0x8004) + 16);
    // A staff and a half above the top line, in the font of a half staff space.
    EXPECT_EQ(calls[2], (TextCall{"Velkan11", 4 * 480 / 75, BC, 120, kTop - 4 - 8, "3"}));
    EXPECT_EQ(calls[3].y, kTop - 4 - 8 + 8);
}

TEST_F(SymbolPrimitives, SymbolsAtFinePositionsAndTheirScale)
{
    const int middle = 0x8800400;  // the middle line of the current staff
    d.SetOverlapNotes(true);
    // In these fine positions 0x100 is one step of half a space, or 4 rows. An offset of 255
    // therefore raises the mark by just under 4 rows, and 1012.02 comes out as row 1012. The value
    // 0x1800400 has the same low part but addresses the staff below, whose middle line is on row
    // 1132 + 16 = 1148.
    const TextCase cases[] = {
        {"breath mark", [&](CScoreDrawer& s) { s.DrawBreathMarkAt(20, middle); },
         {{"", 0, BL, 120, Row(0x8004), Code(GlyphCode(123))}}},
        {"half a step higher", [&](CScoreDrawer& s) { s.DrawBreathMarkAt(20, middle + 255); },
         {{"", 0, BL, 120, Row(0x8004) - 4, Code(GlyphCode(123))}}},
        {"pedal mark", [&](CScoreDrawer& s) { s.DrawPedalMarkAt(-10, middle, 1); },
         {{"", 0, BL, 90, Row(0x8004) + 8, Code(GlyphCode(115))}}},
        {"rehearsal mark, overlap notes", [&](CScoreDrawer& s) { s.DrawRehearsalMarkAt(20, middle, 2); },
         {{"", 0, BL, 120, Row(0x8004) + 8, Code(GlyphCode(131))}}},
        {"next staff", [&](CScoreDrawer& s) { s.DrawBreathMarkAt(20, 0x1800400); },
         {{"", 0, BL, 120, kTop2 + 16, Code(GlyphCode(123))}}},
    };
    for (const TextCase& c : cases) {
        dc.ClearCalls();
        c.draw(d);
        ExpectTextCalls(dc, c);
    }
    // The metronome mark is drawn at three quarters of the staff size.
    dc.ClearCalls();
    d.DrawMetronomeMarkAt(20, middle, 4, 0, 120);
    ASSERT_FALSE(TextCalls(dc).empty());
    // Three quarters of the staff space of 8 is 6, and 6 × 480 / 75 gives 38 pixels.
    EXPECT_EQ(TextCalls(dc)[0].height, 6 * 480 / 75);
}

TEST_F(SymbolPrimitives, JumpWordsEndOneStaffSpaceRightOfTheirPlace)
{
    const int y = Row(0x8004);
    // Returns a drawing function that holds its own copy of kind, so it stays valid after this
    // call has returned.
    auto jump = [](int kind) { return [kind](CScoreDrawer& s) { s.DrawJumpAt(20, 0x8800400, kind); }; };
    // Worded jumps are right-aligned at 100 + 20 + 8 = 128. The signs of kinds 6 and 8 and the
    // text of kind 11 are centred on 120 instead, and kinds 10 and 13 draw nothing.
    const TextCase cases[] = {
        {"1", jump(1), {{"", 0, BR, 128, y, "d.c. al coda"}}},
        {"2", jump(2), {{"", 0, BR, 128, y, "d.s. al coda"}}},
        {"3", jump(3), {{"", 0, BR, 128, y, "d.c. al fine"}}},
        {"4", jump(4), {{"", 0, BR, 128, y, "d.c. al segno"}}},
        {"5", jump(5), {{"", 0, BR, 128, y, "Fine"}}},
        {"7", jump(7), {{"", 0, BR, 128, y, "d.s. al fine"}}},
        {"6 segno", jump(6), {{"", 0, BC, 120, y, Code(GlyphCode(67))}}},
        {"8 coda", jump(8), {{"", 0, BC, 120, y, Code(GlyphCode(117))}}},
        {"10", jump(10), {}},
        {"11", jump(11), {{"", 0, BC, 120, y, "D.C."}}},
        {"13", jump(13), {}},
    };
    for (const TextCase& c : cases) {
        dc.ClearCalls();
        c.draw(d);
        ExpectTextCalls(dc, c);
    }
}

TEST_F(SymbolPrimitives, HaloTextKnocksOutInThePageColourThenDrawsInTheCallersColour)
{
    d.PushColor(RGB(10, 20, 30));
    const GdiState before = dc.GetState();
    d.DrawHaloTextAt(20, 0x8004, CString("E"));
    const auto& calls = dc.GetCalls();
    ASSERT_EQ(calls.size(), 13u);  // twelve halo copies and the text
    // The copies in the page colour have to come first, since they would otherwise cover the text.
    // The last call is the text itself, in the pushed colour and at the unshifted column 120.
    EXPECT_EQ(calls[0].state.textColor, d.ElementColor(-1, DRAW_PAGE_BACKGROUND, 0));
    EXPECT_EQ(calls[12].state.textColor, RGB(10, 20, 30));
    EXPECT_EQ(calls[12].args[0], 120);
    EXPECT_EQ(dc.GetState().pen, before.pen);
    EXPECT_EQ(dc.GetState().brush, before.brush);
    d.PopElementColor(1);
}

TEST_F(SymbolPrimitives, TextBlockLinesStepDownFromTheirFinePosition)
{
    CETextStyleMgr styles;
    styles.ElementAt(0).font.lfHeight = -10;  // 952 pixels a line at zoom 100
    CScoreDrawer texts(&styles);
    texts.Reset(4);
    texts.AddPageFrame(Page(0), 20000, 30000, 0, kTop, 0, 0, 0, 0, false);
    texts.AddStaffFrame(1, Staff(0), 0, 0, 8, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
    texts.Attach(&dc, false, false);
    texts.SetCurrentLineStaff(Staff(0));
    texts.m_xOrigin = 100;
    tagTextLines block;
    block.lines = {CString("Andante"), CString("con moto")};
    // The fine position is the top line, row 1000, and the block hangs down from it. The texts are
    // aligned by their bottom, so the first stands on 1952 and the second one line height lower on
    // 2904. The block keeps its initial style, entry 0, whose height was set above.
    texts.DrawTextBlockAt(20, 0x8800800, block);
    const auto calls = TextCalls(dc);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].x, 120);
    EXPECT_EQ(calls[0].y, kTop + 952);
    EXPECT_EQ(calls[1].y, kTop + 2 * 952);
    EXPECT_EQ(calls[1].text, "con moto");
    EXPECT_EQ(calls[0].align, static_cast<UINT>(TA_BOTTOM | TA_LEFT));
}

// Lyrics use text style 1. Finds the style height that makes the filler "-" the wanted number of
// pixels wide at zoom 1 on this device.
LONG LyricHeightForWidth(CRecordingDC& dc, int wanted)
{
    // Tries the heights from -1 to -199 and takes the first one that fits. Zero is not among them,
    // so it can stand for no match, and the caller must check for it.
    for (LONG h = -1; h > -200; --h) {
        CETextStyleMgr styles;
        styles.ElementAt(1).font.lfHeight = h;
        tagTextLines line;
        line.lines.push_back(CString("-"));
        line.style = 1;
        CTextDataDrawer t(&dc, &line, &styles, 1.0, true);
        if (t.GetLineEndX(0) == wanted) return h;
    }
    return 0;
}

TEST_F(SymbolPrimitives, LyricExtensionRepeatsTheFillerAsOftenAsItFits)
{
    CETextStyleMgr styles;
    const LONG h = LyricHeightForWidth(dc, 7);
    ASSERT_NE(h, 0) << "no lyric size gives a 7-pixel filler";
    styles.ElementAt(1).font.lfHeight = h;
    CScoreDrawer lyrics(&styles);
    // This has to be the zoom at which LyricHeightForWidth measured the filler, or it would no
    // longer be 7 pixels wide. All score units below are a hundred times the wanted pixels for the
    // same reason.
    lyrics.SetZoomPercent(1.0);  // a hundred score units a pixel
    lyrics.Reset(4);
    lyrics.AddPageFrame(Page(0), 2000000, 3000000, 0, 100 * kTop, 0, 0, 0, 0, false);
    lyrics.AddStaffFrame(1, Staff(0), 0, 0, 800, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
    lyrics.Attach(&dc, false, false);
    lyrics.SetCurrentLineStaff(Staff(0));
    struct Case { int from, to; const char* filler; int count; };
    // The division is cut towards zero, so a span of 6 pixels still gets one filler. It also means
    // that the formula alone would give -1 / 7 + 1 = 1 for 39..38, so an end left of the start has
    // to be caught on its own. A filler without width cannot be a divisor and draws nothing.
    const Case cases[] = {
        {10, 40, "-", 5},  // (40 - 10) / 7 + 1
        {10, 16, "-", 1},
        {10, 10, "-", 1},
        {40, 10, "-", 0},  // an end left of the start
        {39, 38, "-", 0},
        {10, 40, "", 0},   // a filler without width
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        lyrics.DrawLyricExtension(100 * c.from, 100 * c.to, 0x8800400, 0, 0, CString(c.filler));
        const auto calls = TextCalls(dc);
        if (c.count == 0) {
            EXPECT_TRUE(calls.empty()) << c.from << ".." << c.to << " '" << c.filler << "'";
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.from << ".." << c.to;
        EXPECT_EQ(calls[0].text, std::string(static_cast<size_t>(c.count), '-')) << c.from << ".." << c.to;
        EXPECT_EQ(calls[0].x, c.from);
        EXPECT_EQ(calls[0].align, static_cast<UINT>(TA_BOTTOM | TA_LEFT));
    }
}

TEST_F(SymbolPrimitives, LyricRowsStepByTheLineHeightAndRiseByEighths)
{
    CETextStyleMgr styles;
    styles.ElementAt(1).font.lfHeight = -32;
    CScoreDrawer lyrics(&styles);
    lyrics.Reset(4);
    lyrics.AddPageFrame(Page(0), 20000, 30000, 0, kTop, 0, 0, 0, 0, false);
    lyrics.AddStaffFrame(1, Staff(0), 0, 0, 8, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
    // No device is attached here: the row follows from the frames, the style and the zoom alone.
    lyrics.SetCurrentLineStaff(Staff(0));
    // Line height: 32 × 127 × 0.75 = 3048 pixels at zoom 100.
    const int h = 3048;
    const int base = 0x8800000;  // the bottom line
    EXPECT_EQ(lyrics.GetLyricRow(base, 0, 0), kTop + 32);
    EXPECT_EQ(lyrics.GetLyricRow(base, 2, 0), kTop + 32 + 2 * h);
    // The third argument lifts the row by eighths of the line height: 1032 + 3048 - 1143 = 2937.
    EXPECT_EQ(lyrics.GetLyricRow(base, 1, 3), kTop + 32 + h - 3 * h / 8);
}

TEST_F(SymbolPrimitives, MissingTextStylesDrawInTheDefaultStyleWithoutThrowing)
{
    CETextStyleMgr styles;
    // Leaves entry 0 only, so the lyric style 1 is missing from the table that the drawer holds.
    styles.SetSize(1);
    CScoreDrawer lyrics(&styles);
    lyrics.Reset(4);
    lyrics.AddPageFrame(Page(0), 20000, 30000, 0, kTop, 0, 0, 0, 0, false);
    lyrics.AddStaffFrame(1, Staff(0), 0, 0, 8, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
    lyrics.Attach(&dc, false, false);
    lyrics.SetCurrentLineStaff(Staff(0));
    const CETextStyleMgr standard;
    EXPECT_NO_THROW(lyrics.DrawLyricAt(10, 0x8800000, 0, 0, CString("la")));
    EXPECT_NO_THROW(lyrics.DrawLyricExtension(10, 60, 0x8800000, 0, 0, CString("_")));
    const auto calls = TextCalls(dc);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "la");
    // The fallback is compared with a newly made table, because the default style does not come
    // from the shortened one.
    EXPECT_EQ(calls[0].face, standard.GetAt(0).font.lfFaceName);
    EXPECT_EQ(dc.GetCalls()[0].state.textColor, lyrics.GetPaletteColor(PALETTE_DEFAULT));
}

TEST_F(SymbolPrimitives, LyricsAreBlackWhenMonochrome)
{
    CETextStyleMgr styles;
    styles.ElementAt(1).color = RGB(0, 0, 200);
    CScoreDrawer lyrics(&styles);
    lyrics.Reset(4);
    lyrics.AddPageFrame(Page(0), 20000, 30000, 0, kTop, 0, 0, 0, 0, false);
    lyrics.AddStaffFrame(1, Staff(0), 0, 0, 8, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
    lyrics.SetCurrentLineStaff(Staff(0));
    // The same drawer is attached twice, so the second round also shows that the monochrome
    // setting follows the latest call to Attach.
    for (const bool mono : {false, true}) {
        lyrics.Attach(&dc, mono, mono);
        dc.ClearCalls();
        lyrics.DrawLyricAt(10, 0x8800000, 0, 0, CString("la"));
        ASSERT_EQ(dc.GetCalls().size(), 1u);
        EXPECT_EQ(dc.GetCalls()[0].state.textColor, mono ? 0u : RGB(0, 0, 200));
        EXPECT_EQ(dc.GetCalls()[0].args[0], 10);
        EXPECT_EQ(dc.GetState().textColor, 0u);  // popped again
    }
}

TEST_F(SymbolPrimitives, ArpeggioSpansBothStavesAndKeepsTheCurrentStaff)
{
    // The current staff is the lower one, while the arpeggio also has to work on the upper one, so
    // a staff left switched would show in the last two checks.
    d.SetCurrentLineStaff(Staff(1));
    d.DrawArpeggioAt(20, Staff(0), 0x8800800, Staff(1), 0x8800000, 0);
    const auto calls = TextCalls(dc);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].x, 120);
    // The glyphs are stacked from the bottom up: the first lies below row 1132, the top line of
    // the lower staff, and the last above row 1032, the bottom line of the upper one.
    EXPECT_GT(calls.front().y, kTop2);         // the lowest glyph on the lower staff
    EXPECT_LT(calls.back().y, kTop + 32);      // the highest on the upper one
    EXPECT_EQ(d.GetCurrentLineStaff(), Staff(1));
    EXPECT_EQ(d.GetCurrentStaffFrame(), 1);
}

TEST_F(SymbolPrimitives, ArpeggioWithAStaffNotHeldDrawsNothingAndKeepsTheCurrentStaff)
{
    d.SetCurrentLineStaff(Staff(1));
    // The unknown staff is given once as the lower and once as the upper one, with the other staff
    // held each time. Nothing may be drawn for the half that is found, and the current staff and
    // page must stay as they were.
    d.DrawArpeggioAt(20, Staff(0), 0x8800800, Staff(9), 0x8800000, 0);
    d.DrawArpeggioAt(20, Staff(9), 0x8800800, Staff(1), 0x8800000, 1);
    EXPECT_TRUE(dc.GetCalls().empty());
    EXPECT_EQ(d.GetCurrentLineStaff(), Staff(1));
    EXPECT_EQ(d.GetCurrentStaffFrame(), 1);
    EXPECT_EQ(d.GetCurrentPageFrame(), 0);
}

}  // namespace

}  // namespace symbol_primitives_test
