/*
 * Checks CGlyphDrawer and the free drawing helpers by what they leave on a device context.
 * SelectFontScale gives the drawer its device and scale, a draw call then selects a font and emits
 * text, and TextCalls turns the recording into records that are compared with expected face,
 * height, alignment, place and text. The recording, the selected font and the drawer's font cache
 * carry over from one draw to the next, so tests clear calls or select the scale again where that
 * would matter. Font state that TextCall does not hold, such as weight and italic, is read from
 * the device after GetFont. The closing tests need no drawer: they cover RoundWithCarry and the
 * Bezier functions, once on real pixels.
 */
#include "render/draw/GlyphDrawer.h"

#include "DrawTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// TA_BASELINE (24) contains the bit of TA_BOTTOM (8), and TA_TOP and TA_LEFT are 0, so alignments
// are compared as whole values; testing single bits would confuse them.
constexpr UINT BL = TA_BASELINE | TA_LEFT;
constexpr UINT BR = TA_BASELINE | TA_RIGHT;
constexpr UINT BC = TA_BASELINE | TA_CENTER;
constexpr UINT BOTC = TA_BOTTOM | TA_CENTER;
constexpr UINT TOPC = TA_TOP | TA_CENTER;
constexpr int S = 20;                 // staff space
// Differs from S so that a font scaled by the wrong one of the two shows up in its height: a
// factor of 200 / 75 gives 42 from T but 53 from S.
constexpr int T = 16;                 // text staff space
constexpr LONG kMusic = S * 480 / 75;  // 128
// Integer division truncates: 3200 / 75 is 42.67 and becomes 42. The expected heights in the tests
// keep the same order of multiplying and dividing, because another order can be one pixel off.
constexpr LONG kTimes = S * 160 / 75;  // 42

class GlyphDrawerTest : public ::testing::Test {
protected:
    // Tests start with a scale already selected and an empty recording, so the first call they see
    // comes from their own drawing.
    void SetUp() override
    {
        g.SelectFontScale(&dc, S, T, 100.0);
        dc.ClearCalls();
    }
    // Declared before the drawer on purpose of lifetime: members are destroyed in reverse order,
    // so the device outlives the drawer that holds its address.
    CRecordingDC dc;
    CGlyphDrawer g;
};

// One row of the symbol table: a draw call that must produce exactly one TextOut, and that
// TextOut.
struct GlyphCase {
    const char* name;
    // Takes the drawer as a parameter, so the lambdas capture nothing and the loop decides which
    // drawer they run on.
    std::function<void(CGlyphDrawer&)> draw;
    TextCall expected;
};

// Covers placement as well as glyph choice. The symbols are drawn at (100, 200), and the expected
// coordinates contain each symbol's own offset in terms of S. A note head sits at 211, which is
// 200 + S/2 + 1; a right-hand head is right-aligned at x 100 + 30, the width passed in; a whole
// head shifts by S/4 to 95, or a breve on the right to 105. The tab number is centred by hand on
// its height of 26: 200 - 13 = 187.
TEST_F(GlyphDrawerTest, EachSymbolIsOneGlyphOfTheTableInItsFontAlignmentAndPlace)
{
    const GlyphCase cases[] = {
        {"black head", [](CGlyphDrawer& d) { d.DrawNoteHead(100, 200, 0, false, false, 30); }, {"Velkan11", kMusic, BL, 100, 211, Code(0x4D)}},
        {"open head", [](CGlyphDrawer& d) { d.DrawNoteHead(100, 200, 7, false, true, 30); }, {"Velkan11", kMusic, BL, 100, 211, Code(0x4F)}},
        {"shaped head right", [](CGlyphDrawer& d) { d.DrawNoteHead(100, 200, 2, true, true, 30); }, {"Velkan11", kMusic, BR, 130, 211, Code(0xC5)}},
        {"small head", [](CGlyphDrawer& d) { d.DrawSmallNoteHead(100, 200, false, 20); }, {"Velkan11", kMusic, BL, 100, 205, Code(0x5B)}},
        {"whole head", [](CGlyphDrawer& d) { d.DrawLongNoteHead(100, 200, 2, false); }, {"Velkan11", kMusic, BL, 95, 211, Code(0x44)}},
        {"breve head right", [](CGlyphDrawer& d) { d.DrawLongNoteHead(100, 200, 1, true); }, {"Velkan11", kMusic, BR, 105, 216, Code(0x45)}},
        {"tremolo down", [](CGlyphDrawer& d) { d.DrawStemTremolo(100, 200, 2, true); }, {"Velkan11", kMusic, BOTC, 100, 250, Code(0x90)}},
        {"tremolo up", [](CGlyphDrawer& d) { d.DrawStemTremolo(100, 200, 2, false); }, {"Velkan11", kMusic, TOPC, 100, 150, Code(0x90)}},
        {"flag down", [](CGlyphDrawer& d) { d.DrawFlag(100, 200, 1, true); }, {"Velkan11", kMusic, TA_BOTTOM | TA_LEFT, 100, 260, Code(0x54)}},
        {"flag up", [](CGlyphDrawer& d) { d.DrawFlag(100, 200, 1, false); }, {"Velkan11", kMusic, BL, 100, 260, Code(0x46)}},
        {"small flag", [](CGlyphDrawer& d) { d.DrawSmallFlag(100, 200, 2, true); }, {"Velkan11", kMusic, BL, 100, 200, Code(0xB5)}},
        {"dot", [](CGlyphDrawer& d) { d.DrawDot(100, 200); }, {"Velkan11", kMusic, BC, 100, 206, Code(0x42)}},
        {"bracketed double sharp", [](CGlyphDrawer& d) { d.DrawAccidental(100, 200, 0xC4, false); }, {"Velkan11", kMusic, BC, 100, 200, Code(0xA1)}},
        {"small bracketed double flat", [](CGlyphDrawer& d) { d.DrawSmallAccidental(100, 200, 0x34, true); }, {"Velkan11", kMusic, BR, 100, 200, Code(0xAD)}},
        {"half rest", [](CGlyphDrawer& d) { d.DrawRest(100, 200, 2); }, {"Velkan11", kMusic, BL, 100, 180, Code(0x61)}},
        {"quarter rest", [](CGlyphDrawer& d) { d.DrawRest(100, 200, 4); }, {"Velkan11", kMusic, BL, 100, 230, Code(0x64)}},
        {"eighth rest", [](CGlyphDrawer& d) { d.DrawRest(100, 200, 5); }, {"Velkan11", kMusic, BL, 100, 220, Code(0x65)}},
        {"rest kind 9", [](CGlyphDrawer& d) { d.DrawRest(100, 200, 9); }, {"Velkan11", kMusic, BL, 100, 240, Code(0x69)}},
        {"soft accent above", [](CGlyphDrawer& d) { d.DrawArticulation(100, 200, 3, true); }, {"Velkan11", kMusic, BC, 100, 200, Code(0x51)}},
        {"fermata below", [](CGlyphDrawer& d) { d.DrawArticulation(100, 200, 9, false); }, {"Velkan11", kMusic, BC, 100, 200, Code(0x7A)}},
        {"trill with flat", [](CGlyphDrawer& d) { d.DrawTrillSign(100, 200, 0x20); }, {"Velkan11", kMusic, BL, 100, 210, Code(0x9D)}},
        {"pedal", [](CGlyphDrawer& d) { d.DrawPedalMark(100, 200, 1); }, {"Velkan11", kMusic, BL, 100, 220, Code(0x4B)}},
        {"rehearsal alternate", [](CGlyphDrawer& d) { d.DrawRehearsalMark(100, 200, 2, true); }, {"Velkan11", kMusic, BL, 100, 220, Code(0xBC)}},
        {"multirest", [](CGlyphDrawer& d) { d.DrawMultiRestSign(100, 200); }, {"Velkan11", kMusic, BC, 100, 215, Code(0x7B)}},
        {"bracket hook bottom", [](CGlyphDrawer& d) { d.DrawBracketHook(false, 100, 200); }, {"Velkan11", kMusic, BL, 100, 200, Code(0x25)}},
        {"treble clef", [](CGlyphDrawer& d) { d.DrawClef(1, false, 100, 200); }, {"Velkan11", kMusic, BL, 100, 200, Code(0x6F)}},
        {"small bass clef", [](CGlyphDrawer& d) { d.DrawClef(2, true, 100, 200); }, {"Velkan11", kMusic, BL, 100, 200, Code(0x6D)}},
        {"percussion clef", [](CGlyphDrawer& d) { d.DrawClef(10, false, 100, 200); }, {"Velkan11", kMusic, BL, 120, 200, Code(0xB3)}},
        // Not the up-bow (0xB2): the percussion clef in a smaller music font.
        {"small percussion clef", [](CGlyphDrawer& d) { d.DrawClef(10, true, 100, 200); }, {"Velkan11", kMusic * 4 / 5, BL, 120, 200, Code(0xB3)}},
        {"common time", [](CGlyphDrawer& d) { d.DrawTimeSignature(100, 200, 4, 0); }, {"Velkan11", kMusic, BC, 100, 220, Code(0x6A)}},
        {"cut time", [](CGlyphDrawer& d) { d.DrawTimeSignature(100, 200, 2, 0); }, {"Velkan11", kMusic, BC, 100, 220, Code(0x6B)}},
        {"dynamics without document", [](CGlyphDrawer& d) { d.DrawDynamics(100, 200, 12); }, {"Times New Roman", kTimes, BL, 100, 210, "sfz"}},
        {"tempo word", [](CGlyphDrawer& d) { d.DrawTempoWord(100, 200, 5); }, {"Times New Roman", kTimes, BL, 100, 210, "Allegro"}},
        {"tempo change", [](CGlyphDrawer& d) { d.DrawTempoChangeWord(100, 200, 9); }, {"Times New Roman", kTimes, BL, 100, 210, "rit."}},
        {"tab number", [](CGlyphDrawer& d) { d.DrawTabNumber(100, 200, 12, 0); }, {"Arial", S * 100 / 75, TOPC, 100, 187, "12"}},
        {"repeat measure", [](CGlyphDrawer& d) { d.DrawRepeatMeasureSign(100, 200); }, {"Velkan11", kMusic, BC, 100, 200, Code(0x8B)}},
        {"breath mark", [](CGlyphDrawer& d) { d.DrawBreathMark(100, 200); }, {"Velkan11", kMusic, BL, 100, 200, Code(0x21)}},
        {"small flag up", [](CGlyphDrawer& d) { d.DrawSmallFlag(100, 200, 1, false); }, {"Velkan11", kMusic, BL, 100, 200, Code(0x3A)}},
        {"text top centred", [](CGlyphDrawer& d) { d.DrawTextTopCentered(100, 200, 12, "Fine"); }, {"Times New Roman", kTimes, TOPC, 100, 200, "Fine"}},
        {"text centred", [](CGlyphDrawer& d) { d.DrawTextCentered(100, 200, 14, "Fine"); }, {"Arial", S * 100 / 75, BC, 100, 200, "Fine"}},
        {"text left", [](CGlyphDrawer& d) { d.DrawTextLeft(100, 200, 3, "Fine"); }, {"Times New Roman", S * 240 / 75, BL, 100, 200, "Fine"}},
        {"text right", [](CGlyphDrawer& d) { d.DrawTextRight(100, 200, 5, "Fine"); }, {"Arial", S * 168 / 75, BR, 100, 200, "Fine"}},
    };
    for (const GlyphCase& c : cases) {
        // Draw calls may leave another alignment or font selected; without this reset a row could
        // depend on the row before it.
        g.SelectFontScale(&dc, S, T, 100.0);  // as before every primitive: baseline-left
        dc.ClearCalls();
        c.draw(g);
        const auto calls = TextCalls(dc);
        // Must stay an ASSERT: it guards the index in the next line when nothing was drawn.
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0], c.expected) << c.name;
    }
}

// A kind outside its range must be rejected before the glyph lookup. Several of these values lie
// right beside a valid range, where an unchecked lookup would still find a glyph, but of a
// different symbol.
TEST_F(GlyphDrawerTest, KindsOutsideTheTablesDrawNothing)
{
    const std::pair<const char*, std::function<void(CGlyphDrawer&)>> cases[] = {
        {"long head kind 0 (the digit nine)", [](CGlyphDrawer& d) { d.DrawLongNoteHead(1, 2, 0, false); }},
        {"rest kind 0 (cut time)", [](CGlyphDrawer& d) { d.DrawRest(1, 2, 0); }},
        {"rest kind 10", [](CGlyphDrawer& d) { d.DrawRest(1, 2, 10); }},
        {"articulation kind 10 (the digit zero)", [](CGlyphDrawer& d) { d.DrawArticulation(1, 2, 10, true); }},
        {"articulation kind -1", [](CGlyphDrawer& d) { d.DrawArticulation(1, 2, -1, true); }},
        {"accidental flags 0x01", [](CGlyphDrawer& d) { d.DrawAccidental(1, 2, 0x01, false); }},
        {"dynamics kind 2", [](CGlyphDrawer& d) { d.DrawDynamics(1, 2, 2); }},
        {"tempo word kind 10", [](CGlyphDrawer& d) { d.DrawTempoWord(1, 2, 10); }},
        {"tempo change kind 5", [](CGlyphDrawer& d) { d.DrawTempoChangeWord(1, 2, 5); }},
        {"clef kind 3", [](CGlyphDrawer& d) { d.DrawClef(3, false, 1, 2); }},
        {"pedal kind far out", [](CGlyphDrawer& d) { d.DrawPedalMark(1, 2, -1000); }},
        {"empty chord name", [](CGlyphDrawer& d) { d.DrawChordName(1, 2, "", false); }},
    };
    for (const auto& [name, draw] : cases) {
        dc.ClearCalls();
        draw(g);
        // Looks at text calls alone, so other recorded operations do not fail the case.
        EXPECT_TRUE(TextCalls(dc).empty()) << name;
    }
}

// The recording is not cleared between the four draws, so the expected list is also their order.
// The lower digit of the time signature is 2 x S below the upper one, and the three clef letters
// are S to the right and 30 apart. "To Coda" ends at x 300 and its sign starts there, separated by
// the leading space. With a last argument of 4 the tab number becomes "00" four times, at x
// offsets 2, -2, 4 and -4, instead of "12".
TEST_F(GlyphDrawerTest, MultiPartSymbolsAndWords)
{
    g.DrawTimeSignature(100, 200, 3, 8);
    g.DrawClef(11, false, 100, 200);
    g.DrawToCoda(300, 200);
    g.DrawTabNumber(100, 200, 12, 4);
    const std::vector<TextCall> expected = {
        {"Velkan11", kMusic, BC, 100, 200, "3"},
        {"Velkan11", kMusic, BC, 100, 240, "8"},
        {"Times New Roman", kTimes, BC, 120, 200, "T"},
        {"Times New Roman", kTimes, BC, 120, 230, "A"},
        {"Times New Roman", kTimes, BC, 120, 260, "B"},
        // Without a document "To Coda" (type 10) and the sign (type 1) both fall back to type 2.
        {"Times New Roman", kTimes, BR, 300, 200, "To Coda"},
        {"Times New Roman", kTimes, BL, 300, 200, " " + Code(0x7D)},
        {"Arial", S * 100 / 75, TOPC, 102, 187, "00"},
        {"Arial", S * 100 / 75, TOPC, 98, 187, "00"},
        {"Arial", S * 100 / 75, TOPC, 104, 187, "00"},
        {"Arial", S * 100 / 75, TOPC, 96, 187, "00"},
    };
    EXPECT_EQ(TextCalls(dc), expected);
}

// Fonts are made on demand by GetFont and kept until device, staff space, text staff space or zoom
// differs from the last selection. A font surviving such a change would be drawn at the old size
// or on the wrong device.
TEST_F(GlyphDrawerTest, FontCacheIsKeptOnTheSameScaleAndDroppedOnAnyChange)
{
    g.GetFont(0);
    ASSERT_TRUE(g.IsFontCreated(0));
    g.SelectFontScale(&dc, S, T, 100.0);
    EXPECT_TRUE(g.IsFontCreated(0));

    CRecordingDC other;
    // The entries build on each other: each one repeats the values left by its predecessor and
    // alters a single argument, so a failure names the argument that was ignored. Reordering them
    // breaks this.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"staff space", [&] { g.SelectFontScale(&dc, S + 1, T, 100.0); }},
        {"text staff space", [&] { g.SelectFontScale(&dc, S + 1, T + 1, 100.0); }},
        {"zoom", [&] { g.SelectFontScale(&dc, S + 1, T + 1, 150.0); }},
        {"device context", [&] { g.SelectFontScale(&other, S + 1, T + 1, 150.0); }},
    };
    for (const auto& [name, change] : changes) {
        // Both fonts are made again in each round, as the change before dropped them; otherwise
        // the checks below would pass without testing anything.
        g.GetFont(0);
        g.GetFont(12);
        change();
        EXPECT_FALSE(g.IsFontCreated(0)) << name;
        EXPECT_FALSE(g.IsFontCreated(12)) << name;
    }
    // The staff space is 21 by now, yet the result is 1000: the chord scale follows the zoom
    // alone.
    EXPECT_EQ(g.GetChordScale(), 1000);  // trunc(150 × 20 / 3)
}

// Fonts dropped while one of them is selected: the device keeps a live font, so a font selected
// for a while and then given back does not stay behind.
TEST_F(GlyphDrawerTest, DroppedFontsNeverStayInTheDevice)
{
    const std::pair<const char*, std::function<void()>> drops[] = {
        {"scale change", [&] { g.SelectFontScale(&dc, S + 1, T, 100.0); }},
        {"delete", [&] { g.DeleteFonts(); }},
        {"release", [&] { g.ReleaseDevice(); }},
    };
    for (const auto& [name, drop] : drops) {
        // Returns to the same device and scale, since the drop of the previous round left a
        // different staff space or no fonts.
        g.SelectFontScale(&dc, S, T, 100.0);
        g.GetFont(3);
        drop();
        // Taken after the drop: this is what the device holds once the drawer's own font is gone,
        // and it must still have a handle.
        CFont* const current = dc.GetCurrentFont();
        ASSERT_TRUE(current && current->GetSafeHandle()) << name;
        {
            CFont passing;
            ASSERT_TRUE(passing.CreatePointFont(120, "DejaVu Serif"));
            // Selects a temporary font and gives the old one back, as drawing code commonly does.
            // If the device still pointed to a dropped font, that pointer would be reselected
            // here. The inner block ends the temporary font after it has been deselected.
            CFont* const previous = dc.SelectObject(&passing);
            EXPECT_EQ(dc.SelectObject(previous), &passing) << name;
        }
        EXPECT_EQ(dc.GetCurrentFont(), current) << name;
    }
    // A drawer forgetting its device leaves the device alone.
    g.SelectFontScale(&dc, S, T, 100.0);
    // The last round released the device, so the scale is selected again above and a font is made
    // before the drawer is told to forget it.
    g.GetFont(0);
    CFont* const own = dc.GetCurrentFont();
    g.ForgetDevice();
    EXPECT_EQ(dc.GetCurrentFont(), own);
}

// These types take their face or size from the document. Lacking one, they share the fallback of
// type 2, hence the same height of 42 for all of them.
TEST_F(GlyphDrawerTest, WithoutADocumentEveryTypeNeedingOneIsTimesBoldItalic)
{
    for (unsigned type : {1u, 4u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 15u, 16u, 17u, 18u, 19u}) {
        g.GetFont(type);
        // GetFont also selects the font it returns, so the device state describes it.
        const GdiFontState f = dc.GetState().font;
        EXPECT_STREQ(f.face.GetString(), "Times New Roman") << type;
        EXPECT_EQ(f.height, kTimes) << type;
        EXPECT_EQ(f.weight, 700) << type;
        EXPECT_EQ(f.italic, 1) << type;
    }
    g.GetFont(2);
    EXPECT_EQ(dc.GetState().font.height, kTimes);
}

// The base height is truncated before the percentage is applied: type 9 gives 16 x 200 / 75 = 42
// and then 150 x 42 / 100 = 63, whereas a single division at the end would give 64. Types 16 and
// 19 scale with the chord scale instead of a staff space, for example 666 x 200 / 75 = 1776. The
// music font of type 1 takes the size from its style but not the italic.
TEST_F(GlyphDrawerTest, DocumentFontsFollowTheirSettingsAndAMissingSizeIsFullSize)
{
    DocumentSettings doc;
    g.SetDocumentSettings(&doc);
    struct Case { unsigned type; const char* face; LONG height; LONG weight; BYTE italic; };
    const Case cases[] = {
        {9, "Arial", 150 * (T * 200 / 75) / 100, 0, 1},
        {7, "Arial", 150 * (S * 308 / 75) / 100, 0, 1},
        {1, "Velkan11", 150 * (S * 576 / 75) / 100, 0, 0},
        {15, "Times New Roman", 100 * (S * 240 / 75) / 100, 700, 1},
        {16, "Arial", 100 * (666 * 200 / 75) / 100, 700, 0},
        {19, "Velkan11", 100 * (666 * 306 / 75) / 100, 700, 0},
    };
    g.SelectFontScale(&dc, S, T, 99.9);  // chord scale 666
    for (const Case& c : cases) {
        g.GetFont(c.type);
        const GdiFontState f = dc.GetState().font;
        EXPECT_STREQ(f.face.GetString(), c.face) << c.type;
        EXPECT_EQ(f.height, c.height) << c.type;
        EXPECT_EQ(f.weight, c.weight) << c.type;
        EXPECT_EQ(f.italic, c.italic) << c.type;
    }

    // A document without the size settings draws at 100 %, not at -1 %.
    IPropertiesOwner bare;
    bare.CreateSchemaTree(false);
    g.SetDocumentSettings(&bare);
    // Drops the fonts made from the previous document, so that GetFont has to read the bare
    // settings.
    g.DeleteFonts();
    g.GetFont(9);
    EXPECT_EQ(dc.GetState().font.height, T * 200 / 75);
    g.GetFont(16);
    EXPECT_EQ(dc.GetState().font.height, 666 * 200 / 75);
}

// 0x7FFFFFFF times 200 does not fit in 32 bits; a wrapped product could turn the height negative
// or zero, so the test asks just for a positive one.
TEST_F(GlyphDrawerTest, HugeTextStaffSpaceOfALayoutWithoutStavesDoesNotOverflow)
{
    DocumentSettings doc;
    g.SetDocumentSettings(&doc);
    g.SelectFontScale(&dc, S, 0x7FFFFFFF, 100.0);
    g.GetFont(9);
    EXPECT_GT(dc.GetState().font.height, 0);
}

TEST_F(GlyphDrawerTest, TrillLineRepeatsTheWaveByRoundedLength)
{
    g.GetFont(0);
    // Measured with the music font selected above; the width of the wave depends on the font the
    // device holds at this moment.
    const int w = dc.GetTextExtent(Code(GlyphCode(94)).c_str(), 1).cx;
    ASSERT_GT(w, 0);
    // The count is length / w rounded to the nearest whole number. With w = 10 the lengths are 25,
    // 10 and 4, giving 3, 1 and 0 waves, and zero waves must not produce an empty text call.
    for (const auto& [length, count] : {std::pair{w * 5 / 2, 3}, std::pair{w, 1}, std::pair{w / 2 - 1, 0}}) {
        dc.ClearCalls();
        g.DrawTrillLine(10, 20, length);
        const auto calls = TextCalls(dc);
        if (count == 0) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].text, std::string(static_cast<size_t>(count), static_cast<char>(GlyphCode(94))));
    }
}

// The name is split wherever an accidental occurs, because accidentals come from the music font
// (type 17) and the rest from the chord font (type 16). The pieces are measured first and then
// drawn from 500 minus half the total width, each starting where the one before ends.
TEST_F(GlyphDrawerTest, ChordNameIsCutIntoTextAndAccidentalPiecesCentredOnX)
{
    DocumentSettings doc;
    g.SetDocumentSettings(&doc);
    g.DrawChordName(500, 300, "Bb7#9", false);
    const auto calls = TextCalls(dc);
    ASSERT_EQ(calls.size(), 5u);
    const std::string texts[5] = {"B", Code(0x74), "7", Code(0x72), "9"};
    const bool accidental[5] = {false, true, false, true, false};
    int total = 0;
    std::vector<int> widths;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[i].text, texts[i]) << i;
        // The matching font has to be selected before measuring, since drawing the name left the
        // font of its last piece in the device.
        g.GetFont(accidental[i] ? 17 : 16);
        const CSize size = GetStringExtent(&dc, calls[i].text.c_str());
        widths.push_back(size.cx);
        total += size.cx;
        EXPECT_EQ(calls[i].face, accidental[i] ? "Velkan11" : "Arial") << i;
        // Accidentals are raised by a share of their text height: a tenth for the flat (piece 1),
        // a sixth for the sharp (piece 3). With a height of 60 that is 6 and 10 pixels.
        const int offset = !accidental[i] ? 0 : i == 1 ? -size.cy / 10 : -size.cy / 6;
        EXPECT_EQ(calls[i].y, 300 + offset) << i;
    }
    int pen = 500 - total / 2;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[i].x, pen) << i;
        pen += widths[i];
    }
}

TEST_F(GlyphDrawerTest, ArpeggioStacksItsGlyphFromTheBottomAndAddsTheArrow)
{
    g.GetFont(0);
    GLYPHMETRICS gm;
    // Metrics describe the font currently selected, so GetFont(0) must come first.
    ASSERT_TRUE(GetGlyphMetrics(&dc, static_cast<char>(0x60), &gm));
    const int h = static_cast<int>(gm.gmBlackBoxY);
    ASSERT_GT(h, 0);
    dc.ClearCalls();
    // The span is an exact multiple of the glyph height. With h = 20 it runs from 50 to 110, and
    // the glyphs land at y 120, 100, 80 and 60, each lowered by h / 2.
    g.DrawArpeggio(100, 50, 50 + 3 * h, true);
    const auto calls = TextCalls(dc);
    ASSERT_EQ(calls.size(), 4u);  // bottom, bottom - h, - 2h, - 3h (= top, within g = h/2)
    const int g2 = h / 2;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(calls[i].y, 50 + 3 * h - i * h + g2);
    EXPECT_EQ(dc.GetCalls().back().op, "Polygon");
}

// The parts appear in a fixed order: note, flag if the kind has one, dots, then the tempo text.
// Kinds 4 and 5 share the note glyph 0x3E and differ by the flag. Each part must start to the
// right of the one before it.
TEST_F(GlyphDrawerTest, MetronomeMarkDrawsNoteFlagDotsAndTheTempo)
{
    struct Case { int kind; int dots; std::vector<std::string> texts; };
    const Case cases[] = {
        {3, 0, {Code(0x40), " = 60  "}},
        {5, 1, {Code(0x3E), Code(0x46), Code(0x42), " = 60  "}},
        {4, 2, {Code(0x3E), Code(0x42), Code(0x42), " = 60  "}},
        {77, 0, {Code(0x3E), " = 60  "}},  // no row: a quarter note
    };
    for (const Case& c : cases) {
        g.SelectFontScale(&dc, S, T, 100.0);
        dc.ClearCalls();
        g.DrawMetronomeMark(100, 200, c.kind, c.dots, 60);
        const auto calls = TextCalls(dc);
        ASSERT_EQ(calls.size(), c.texts.size()) << c.kind;
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].text, c.texts[i]) << c.kind << " " << i;
        EXPECT_EQ(calls.back().face, "Times New Roman");
        EXPECT_EQ(calls.back().height, S * 240 / 75);
        for (size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].x, calls[i - 1].x) << c.kind;  // left to right
    }
    // The top of the flag's box meets the top of the note's box.
    g.DrawMetronomeMark(100, 200, 5, 0, 60);
    // The recording still holds the last round of the loop, so the flag is found from the end: the
    // tempo text is last and, without dots, the flag is just before it.
    const auto calls = TextCalls(dc);
    g.GetFont(0);
    GLYPHMETRICS note, flag;
    ASSERT_TRUE(GetGlyphMetrics(&dc, 0x3E, &note));
    ASSERT_TRUE(GetGlyphMetrics(&dc, 0x46, &flag));
    const auto& drawnFlag = calls[calls.size() - 2];
    // The glyph origin's y is the height of the box top above the baseline, so subtracting it from
    // the drawn y gives the top edge. With a note box of 70 and a flag origin of 30 the flag
    // belongs at y 160, as 160 - 30 = 200 - 70.
    EXPECT_EQ(drawnFlag.y - flag.gmptGlyphOrigin.y, 200 - static_cast<int>(note.gmBlackBoxY));
}

TEST_F(GlyphDrawerTest, HaloTextIsDrawnTwelveTimesAroundItsPlace)
{
    g.DrawHaloText(100, 200, "Pno.", 6);
    const auto calls = TextCalls(dc);
    ASSERT_EQ(calls.size(), 12u);
    // Text is aligned to its top, so centring on 200 subtracts half the font height: 200 - 26 / 2
    // = 187. The first copy is then at (103, 185) and the last at (94, 189).
    const int y = 200 - (S * 100 / 75) / 2;
    EXPECT_EQ(calls[0], (TextCall{"Arial", S * 100 / 75, TA_TOP | TA_LEFT, 103, y - 2, "Pno."}));
    EXPECT_EQ(calls[11], (TextCall{"Arial", S * 100 / 75, TA_TOP | TA_LEFT, 94, y + 2, "Pno."}));
    dc.ClearCalls();
    // A halo of 0 leaves a single copy at the given x.
    g.DrawHaloText(100, 200, "Pno.", 0);
    ASSERT_EQ(TextCalls(dc).size(), 1u);
    EXPECT_EQ(TextCalls(dc)[0].x, 100);
}

// With a document each word uses the style of its own type instead of the common fallback. Signs
// stay on the given y, while words move down by S / 2, from 20 to 30.
TEST_F(GlyphDrawerTest, DocumentWordsAndSignsUseTheirFontTypes)
{
    DocumentSettings doc;
    g.SetDocumentSettings(&doc);
    g.DrawCodaSign(10, 20);
    g.DrawSegnoSign(10, 20);
    g.DrawDynamics(10, 20, 15);
    g.DrawOctaveText(10, 20, false);
    g.DrawExpressionText(10, 20, "dolce");
    g.DrawHairpinWord(10, 20, true);
    // 20 x 576 / 75 truncates to 153, and 150 % of that to 229.
    const LONG coda = 150 * (S * 576 / 75) / 100;
    const std::vector<TextCall> expected = {
        {"Velkan11", coda, BC, 10, 20, Code(0x7D)},
        {"Velkan11", coda, BC, 10, 20, Code(0x7E)},
        {"Arial", 150 * (T * 200 / 75) / 100, BC, 10, 30, "fp"},
        {"Times New Roman", S * 240 / 75, BC, 10, 30, "8vb"},
        {"Arial", 150 * (T * 192 / 75) / 100, BC, 10, 30, "dolce"},
        {"Arial", 150 * (T * 200 / 75) / 100, BC, 10, 30, "crescendo"},
    };
    EXPECT_EQ(TextCalls(dc), expected);
}

// On a device that measures zero, the trill line would divide by a zero width and the arpeggio
// would step by a zero height; both have to return without doing so.
TEST_F(GlyphDrawerTest, GlyphsWithoutMetricsAreNotDividedBy)
{
    CDC detached;  // measures zero
    g.SelectFontScale(&detached, S, T, 100.0);
    g.DrawTrillLine(10, 20, 100);
    g.DrawArpeggio(10, 20, 100, true);
    GLYPHMETRICS gm;
    EXPECT_EQ(GetStringExtent(&detached, "abc"), CSize(0, 0));
    // gm is uninitialised at this point, so the zero checked next must have been written by
    // GetGlyphMetrics even though there was nothing to measure.
    GetGlyphMetrics(&detached, 'a', &gm);
    EXPECT_EQ(gm.gmBlackBoxY, 0u);
}

// With a null device the draw calls return early, and GetFont leaves the cache empty instead of
// making a font.
TEST_F(GlyphDrawerTest, NothingIsDrawnWithoutADeviceContext)
{
    CGlyphDrawer detached;
    detached.SelectFontScale(nullptr, S, T, 100.0);
    detached.DrawNoteHead(1, 2, 0, false, false, 3);
    detached.DrawChordName(1, 2, "C#", false);
    detached.GetFont(0);
    EXPECT_FALSE(detached.IsFontCreated(0));
}

// The carry is added before rounding: 2.4 alone gives 2, but 2.4 + 0.5 gives 3. The carry stored
// afterwards is the result minus the value passed in, 3 - 2.5 = 0.5 and then 3 - 2.4 = 0.6. A null
// carry means plain rounding.
TEST(RoundWithCarry, CarriesTheRoundingOverToTheNextValue)
{
    double carry = 0.0;
    EXPECT_EQ(RoundWithCarry(2.5, &carry), 3);
    EXPECT_DOUBLE_EQ(carry, 0.5);
    EXPECT_EQ(RoundWithCarry(2.4, &carry), 3);
    EXPECT_NEAR(carry, 0.6, 1e-12);
    EXPECT_EQ(RoundWithCarry(2.4, nullptr), 2);
    EXPECT_EQ(RoundWithCarry(2.6, nullptr), 3);
}

// Three paths by shape and width: a curve whose end points coincide draws nothing, width 1 is a
// single PolyBezier, and a wider one is traced as a line outline.
TEST(DrawBezier, DegenerateThinAndWideCurves)
{
    CRecordingDC dc;
    const POINT closed[4] = {{10, 10}, {40, 0}, {60, 0}, {10, 10}};
    DrawBezier(&dc, closed, 5, false);
    EXPECT_TRUE(dc.GetCalls().empty());

    const POINT curve[4] = {{10, 50}, {40, 10}, {80, 10}, {110, 50}};
    DrawBezier(&dc, curve, 1, false);
    ASSERT_EQ(dc.GetCalls().size(), 1u);
    EXPECT_EQ(dc.GetCalls()[0].ToString(), "PolyBezier(10,50,40,10,80,10,110,50)");

    // These values fit 20 steps per unit with a floor of 100: 5 x 20 just reaches the floor and 6
    // x 20 = 120 is the first above it.
    EXPECT_EQ(BezierStepCount(2), 100);
    EXPECT_EQ(BezierStepCount(3), 100);
    EXPECT_EQ(BezierStepCount(5), 100);
    EXPECT_EQ(BezierStepCount(6), 120);

    // A wide outline starts at P0 and closes at P3.
    dc.ClearCalls();
    DrawBezier(&dc, curve, 4, false);
    const auto& calls = dc.GetCalls();
    ASSERT_GT(calls.size(), 4u);
    EXPECT_EQ(calls.front().ToString(), "MoveTo(10,50)");
    EXPECT_EQ(calls.back().ToString(), "LineTo(110,50)");
}

TEST(DrawBezier, FilledCurveInksItsMiddleAtFullWidthAndLeavesTheOutsideBlank)
{
    // Column 70 is the horizontal middle of the curve: (10 + 3 x 40 + 3 x 100 + 130) / 8 = 70.
    CImageDC dc(140, 80);
    const POINT curve[4] = {{10, 60}, {40, 10}, {100, 10}, {130, 60}};
    DrawBezier(&dc, curve, 6, true);
    // The middle of the curve is at y = 60 - 0.75 × 50 = 22.5; full width 6 covers 20..25.
    for (int y = 20; y <= 25; ++y) EXPECT_NE(dc.GetPixel(70, y), 0xFFFFFFu) << y;
    EXPECT_EQ(dc.GetPixel(70, 14), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(70, 31), 0xFFFFFFu);
    // This point lies on the straight line between the two ends; it stays white because the fill
    // covers the band along the curve, not the area beneath it.
    EXPECT_EQ(dc.GetPixel(70, 60), 0xFFFFFFu);
}

}  // namespace
