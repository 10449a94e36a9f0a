/*
 * Checks text output by comparing three views of the same font: the metrics it reports, the
 * extents it measures and the pixels it draws. Most tests build a FontDC, draw on its image and
 * take the bounding box of the ink, then expect that box where the ABC widths and glyph metrics
 * put it, usually within a pixel for rounding and smoothing. Others cover face lookup, alignment,
 * background fill, extreme sizes and DrawText layout. A last test shows that DrawText reaches the
 * recording DC as a single call.
 */
#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/RecordingDC.h"

#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

namespace {

// An image DC with the given font already selected. The background mode is transparent because an
// opaque one would fill the text cell, and the ink box would then measure the cell instead of the
// glyphs.
struct FontDC {
    CImageDC dc;
    CFont font;
    FontDC(const LOGFONT& lf, int w = 200, int h = 120) : dc(w, h)
    {
        font.CreateFontIndirect(&lf);
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
    }
};

}  // namespace

TEST(GdiFonts, WindowsFacesResolveToTheLiberationFaces)
{
    struct Case { const char* face; LONG weight; BYTE italic; const char* family; const char* fileStart; };
    // Weight 0 leaves the choice open and gives the regular file. The last row shows that face
    // names match without regard to case.
    const Case cases[] = {
        {"Times New Roman", 0, 0, "Liberation Serif", "LiberationSerif-Regular"},
        {"Times New Roman", FW_BOLD, 1, "Liberation Serif", "LiberationSerif-BoldItalic"},
        {"Arial", 0, 0, "Liberation Sans", "LiberationSans-Regular"},
        {"Arial", FW_BOLD, 0, "Liberation Sans", "LiberationSans-Bold"},
        {"arial", FW_NORMAL, 0, "Liberation Sans", "LiberationSans-Regular"},
    };
    for (const Case& c : cases) {
        const ResolvedFontInfo info = ResolveFont(MakeLogFont(c.face, 20, c.weight, c.italic));
        EXPECT_EQ(info.family, c.family) << c.face;
        EXPECT_TRUE(info.exactFace) << c.face;
        // Searched for anywhere in the string, so a folder in front of the file name and an
        // extension after it don't matter.
        EXPECT_NE(info.file.find(c.fileStart), std::string::npos) << info.file;
        EXPECT_FALSE(info.symbol);
    }
    // An unknown face still resolves to something; exactFace is how a caller learns that it got a
    // substitute.
    EXPECT_FALSE(ResolveFont(MakeLogFont("No Such Face 123", 20)).exactFace);
}

TEST(GdiFonts, FontFolderRegistration)
{
    EXPECT_FALSE(AddFontFolder("/no/such/folder"));
    // Any existing folder is accepted. A folder of its own: fontconfig reads every file below it,
    // and other tests leave pipes in the test output.
    const std::filesystem::path folder = std::filesystem::path(TestOutputDir()) / "font-folder";
    // Creates missing parents and accepts a folder that already exists, so a repeated run passes
    // too.
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(AddFontFolder(folder.string()));
    AddProgramFontFolders();  // idempotent
    AddProgramFontFolders();
}

TEST(GdiText, PositiveHeightIsTheCellAndNegativeTheEm)
{
    for (LONG h : {10, 17, 64, 101}) {
        FontDC f(MakeLogFont("Times New Roman", h));
        TEXTMETRIC tm;
        ASSERT_TRUE(f.dc.GetTextMetrics(&tm));
        // A positive height is met exactly, and ascent and descent share it without a lost pixel:
        // for h = 17 they add up to 17.
        EXPECT_EQ(tm.tmHeight, h);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, h);
        EXPECT_EQ(f.dc.GetTextExtent(CString("x")).cy, h);

        FontDC e(MakeLogFont("Times New Roman", -h));
        ASSERT_TRUE(e.dc.GetTextMetrics(&tm));
        // The cell less its internal leading is the em, so a height of -64 should give about 64
        // here, with one pixel for rounding.
        EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, h, 1) << h;
        EXPECT_GT(tm.tmHeight, h);  // the cell of a Latin face is taller than its em
    }
}

TEST(GdiText, AbcWidthsAddUpToTheExtentOfAWindows1252StringWithAccents)
{
    // The bytes 80, 93, 94 and 96 are printable in Windows-1252 but control codes in Latin-1, so a
    // mix-up of the two shows in the widths. When editing, note that a hex escape swallows any hex
    // digits that follow it: a letter from a to f right after one would become part of it.
    const CString text("Ch\xE2teau d'\xC9t\xE9 \x96 na\xEFve \xC0 \xDF \x80 \x93\xF1\x94");
    for (const char* face : {"Times New Roman", "Arial"}) {
        for (LONG h : {-13, 24, 57}) {
            FontDC f(MakeLogFont(face, h, h == 24 ? FW_BOLD : 0, h == 57), 900, 120);
            // Varies the style with the size: plain at -13, bold at 24 and italic at 57.
            ABC abc[256];
            ASSERT_TRUE(f.dc.GetCharABCWidths(0, 255, abc));
            int sum = 0;
            for (int i = 0; i < text.GetLength(); ++i) {
                // The cast keeps the index within 0 to 255; where char is signed, a byte such as
                // E9 would otherwise be negative.
                const ABC& a = abc[static_cast<unsigned char>(text[i])];
                // A and C may be negative where a glyph overhangs its cell. B is unsigned, so it
                // is cast first to keep the sum signed.
                sum += a.abcA + static_cast<int>(a.abcB) + a.abcC;
            }
            const CSize extent = f.dc.GetTextExtent(text);
            EXPECT_EQ(sum, extent.cx) << face << " " << h;
            // Accented letters are real glyphs: as wide as their base letter, with ink above it.
            const auto advance = [&](unsigned char c) { return abc[c].abcA + static_cast<int>(abc[c].abcB) + abc[c].abcC; };
            EXPECT_EQ(advance(0xE9), advance('e')) << face;
            EXPECT_GT(abc[0xC9].abcB, 0u);
            GLYPHMETRICS gE, gEacute;
            const MAT2 id = IdentityMat2();
            ASSERT_EQ(f.dc.GetGlyphOutline('E', GGO_METRICS, &gE, 0, nullptr, &id), 0u);
            ASSERT_EQ(f.dc.GetGlyphOutline(0xC9, GGO_METRICS, &gEacute, 0, nullptr, &id), 0u);
            EXPECT_GT(gEacute.gmptGlyphOrigin.y, gE.gmptGlyphOrigin.y);

            // The drawn text ends where the extent says.
            f.dc.TextOut(10, 80, text);
            const CRect ink = InkBox(f.dc, 900, 120);
            const int lastA = abc[static_cast<unsigned char>(text[text.GetLength() - 1])].abcA;
            const int lastB = static_cast<int>(abc[static_cast<unsigned char>(text[text.GetLength() - 1])].abcB);
            const int lastC = abc[static_cast<unsigned char>(text[text.GetLength() - 1])].abcC;
            // The ink stops short of the extent by the C width of the last glyph. With an extent
            // of 100 and C = 2 it ends at 10 + 100 - 2 = 108.
            EXPECT_NEAR(ink.right, 10 + extent.cx - lastC, 1) << face << " " << h;
            EXPECT_NEAR(ink.left, 10 + abc[static_cast<unsigned char>('C')].abcA, 1);
            (void)lastA;
            (void)lastB;
        }
    }
}

TEST(GdiText, GlyphMetricsMatchAbcWidthsAndTheRaster)
{
    FontDC f(MakeLogFont("Arial", 60));
    const MAT2 id = IdentityMat2();
    GLYPHMETRICS gm;
    ASSERT_EQ(f.dc.GetGlyphOutline('H', GGO_METRICS, &gm, 0, nullptr, &id), 0u);
    ABC abc;
    ASSERT_TRUE(f.dc.GetCharABCWidths('H', 'H', &abc));
    EXPECT_EQ(gm.gmptGlyphOrigin.x, abc.abcA);
    EXPECT_EQ(gm.gmBlackBoxX, abc.abcB);
    EXPECT_EQ(gm.gmCellIncX, abc.abcA + static_cast<int>(abc.abcB) + abc.abcC);
    EXPECT_EQ(gm.gmCellIncY, 0);

    f.dc.SetTextAlign(TA_BASELINE | TA_LEFT);
    f.dc.TextOut(50, 90, CString("H"));
    const CRect ink = InkBox(f.dc, 200, 120);
    EXPECT_NEAR(ink.left, 50 + gm.gmptGlyphOrigin.x, 1);
    // Glyph metrics count y upwards from the baseline while the image counts downwards, so the top
    // of the ink is the baseline row minus the origin's y.
    EXPECT_NEAR(ink.top, 90 - gm.gmptGlyphOrigin.y, 1);
    EXPECT_NEAR(ink.Width(), static_cast<int>(gm.gmBlackBoxX), 1);
    EXPECT_NEAR(ink.Height(), static_cast<int>(gm.gmBlackBoxY), 1);
    EXPECT_EQ(ink.bottom, 90);  // H sits on the baseline: its last row is the one above y

    MAT2 scaled = id;
    // Only the plain metrics request is exercised as valid. A scaling matrix, a missing matrix and
    // another format must each be refused with GDI_ERROR, not answered with unscaled metrics.
    scaled.eM11.value = 2;
    EXPECT_EQ(f.dc.GetGlyphOutline('H', GGO_METRICS, &gm, 0, nullptr, &scaled), GDI_ERROR);
    EXPECT_EQ(f.dc.GetGlyphOutline('H', GGO_METRICS, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(f.dc.GetGlyphOutline('H', 1, &gm, 0, nullptr, &id), GDI_ERROR);
}

TEST(GdiText, BaselineCentrePutsTheAdvanceCentreAtX)
{
    for (const char* s : {"H", "o", "W", "\xC9"}) {
        FontDC f(MakeLogFont("Times New Roman", 61));
        ABC abc;
        const unsigned char ch = static_cast<unsigned char>(s[0]);
        ASSERT_TRUE(f.dc.GetCharABCWidths(ch, ch, &abc));
        const int advance = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
        f.dc.SetTextAlign(TA_BASELINE | TA_CENTER);
        f.dc.TextOut(101, 90, CString(s));
        const CRect ink = InkBox(f.dc, 200, 120);
        // The advance runs from x - advance/2; the ink sits A pixels into it.
        const int start = 101 - advance / 2;
        EXPECT_NEAR(ink.left, start + abc.abcA, 1) << s;
        EXPECT_NEAR(ink.right, start + abc.abcA + static_cast<int>(abc.abcB), 1) << s;
        EXPECT_NEAR(start + advance / 2.0, 101, 1.0);
    }
}

TEST(GdiText, AlignmentFlagsMoveTheTextByExtentAscentAndDescent)
{
    const LOGFONT lf = MakeLogFont("Arial", 40);
    const CString text("Aug\xE9");
    FontDC ref(lf, 300, 160);
    TEXTMETRIC tm;
    ref.dc.GetTextMetrics(&tm);
    const int extent = ref.dc.GetTextExtent(text).cx;
    ref.dc.SetTextAlign(TA_BASELINE | TA_LEFT);
    ref.dc.TextOut(60, 100, text);
    // The reference image has its baseline at y = 100 and its left edge at x = 60. Each case below
    // moves the anchor by just as much as its flags move the text, so the images must agree byte
    // for byte. With an ascent of 32, for instance, top alignment at y = 68 puts the baseline back
    // at 100.
    const std::vector<BYTE> want = ref.dc.CopyBits();

    struct Case { UINT align; int x; int y; };
    const Case cases[] = {
        {TA_TOP | TA_LEFT, 60, 100 - tm.tmAscent},
        {TA_BOTTOM | TA_LEFT, 60, 100 + tm.tmDescent},
        {TA_BASELINE | TA_RIGHT, 60 + extent, 100},
        {TA_TOP | TA_RIGHT, 60 + extent, 100 - tm.tmAscent},
    };
    for (const Case& c : cases) {
        FontDC f(lf, 300, 160);
        f.dc.SetTextAlign(c.align);
        f.dc.TextOut(c.x, c.y, text);
        EXPECT_EQ(f.dc.CopyBits(), want) << c.align;
    }

    // Top alignment keeps the ink inside the cell below y; bottom keeps it above y.
    FontDC top(lf, 300, 160);
    top.dc.SetTextAlign(TA_TOP | TA_LEFT);
    top.dc.TextOut(10, 20, text);
    const CRect inkTop = InkBox(top.dc, 300, 160);
    EXPECT_GE(inkTop.top, 20);
    EXPECT_LE(inkTop.bottom, 20 + tm.tmHeight);
    FontDC bottom(lf, 300, 160);
    bottom.dc.SetTextAlign(TA_BOTTOM | TA_LEFT);
    bottom.dc.TextOut(10, 120, text);
    const CRect inkBottom = InkBox(bottom.dc, 300, 160);
    EXPECT_LE(inkBottom.bottom, 120);
    EXPECT_GT(inkBottom.bottom, 120 - tm.tmDescent);  // the descender of g reaches into the descent
}

TEST(GdiText, OpaqueBackgroundFillsTheCellAndUpdateCpAdvances)
{
    FontDC f(MakeLogFont("Arial", 30), 200, 60);
    f.dc.SetBkMode(OPAQUE);
    f.dc.SetBkColor(RGB(0, 0, 255));
    f.dc.SetTextAlign(TA_TOP | TA_LEFT | TA_UPDATECP);
    f.dc.MoveTo(5, 10);
    // With TA_UPDATECP the coordinates passed here are ignored: the text starts at the current
    // position (5, 10), and its advance is then added to that position's x.
    f.dc.TextOut(0, 0, CString("ab"));
    const int extent = f.dc.GetTextExtent(CString("ab")).cx;
    EXPECT_EQ(f.dc.GetCurrentPosition(), CPoint(5 + extent, 10));
    EXPECT_EQ(f.dc.GetPixel(5, 10), RGB(0, 0, 255));
    // The last filled pixel: a 30-pixel cell from row 10 covers rows 10 to 39, and the columns end
    // at 5 + extent - 1. The next two checks find white one step beyond in each direction.
    EXPECT_EQ(f.dc.GetPixel(5 + extent - 1, 10 + 29), RGB(0, 0, 255));
    EXPECT_EQ(f.dc.GetPixel(5 + extent, 10), RGB(255, 255, 255));
    EXPECT_EQ(f.dc.GetPixel(5, 10 + 30), RGB(255, 255, 255));
}

TEST(GdiText, UnderlineAndStrikeOutRunAcrossTheWholeAdvance)
{
    LOGFONT lf = MakeLogFont("Arial", 40);
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    FontDC f(lf, 200, 80);
    f.dc.SetTextAlign(TA_BASELINE | TA_LEFT);
    const CString text("i  i");  // blanks: the bars must not depend on ink
    f.dc.TextOut(20, 50, text);
    const int extent = f.dc.GetTextExtent(text).cx;
    // True when a row is solid black over the whole advance and white one pixel to either side.
    // Letters with blanks between them can't fill such a row, so only a bar qualifies.
    auto fullRow = [&](int y) {
        for (int x = 20; x < 20 + extent; ++x)
            if (f.dc.GetPixel(x, y) != RGB(0, 0, 0)) return false;
        return f.dc.GetPixel(19, y) == RGB(255, 255, 255) && f.dc.GetPixel(20 + extent, y) == RGB(255, 255, 255);
    };
    int below = 0, above = 0;
    // The baseline is at y = 50, so full rows from there down belong to the underline and those
    // above it to the strike-out. Each true result adds one.
    for (int y = 50; y < 80; ++y) below += fullRow(y);
    for (int y = 0; y < 50; ++y) above += fullRow(y);
    EXPECT_GE(below, 1);  // the underline
    EXPECT_GE(above, 1);  // the strike-out line
}

TEST(GdiText, ExtTextOutOpaqueRectangleAndClipping)
{
    FontDC f(MakeLogFont("Arial", 40), 200, 60);
    f.dc.SetBkColor(RGB(0, 255, 0));
    f.dc.SetTextAlign(TA_TOP | TA_LEFT);
    const CRect r(10, 5, 40, 50);
    // ETO_OPAQUE fills the rectangle although FontDC set the background mode to transparent. The
    // fill reaches all four edges and the clip holds the six wide letters inside, so the ink box
    // equals the rectangle exactly.
    EXPECT_TRUE(f.dc.ExtTextOut(12, 8, ETO_OPAQUE | ETO_CLIPPED, &r, CString("WWWWWW")));
    EXPECT_EQ(InkBox(f.dc, 200, 60), r);  // the text is cut at the rectangle
    EXPECT_EQ(f.dc.GetPixel(10, 5), RGB(0, 255, 0));
    EXPECT_FALSE(f.dc.GetState().clipped);  // the clip of the call is not left behind

    // Explicit advances replace the font's.
    FontDC g(MakeLogFont("Arial", 40), 200, 60);
    const int dx[3] = {50, 50, 50};
    g.dc.SetTextAlign(TA_TOP | TA_LEFT);
    g.dc.ExtTextOut(0, 0, 0, nullptr, CString("iii"), dx);
    const CRect ink = InkBox(g.dc, 200, 60);
    // The three origins are 0, 50 and 100, so from the first stem to the last the ink spans 100
    // plus the width of one letter.
    EXPECT_GT(ink.Width(), 100);
}

TEST(GdiText, WidthStretchesTheFaceHorizontally)
{
    LOGFONT lf = MakeLogFont("Times New Roman", -40);
    FontDC normal(lf);
    TEXTMETRIC tm;
    normal.dc.GetTextMetrics(&tm);
    // lfWidth asks for an average character width, so twice the font's own average doubles the
    // horizontal scale and leaves the height alone. The tolerance of 6 allows one pixel for each
    // of the six characters.
    lf.lfWidth = tm.tmAveCharWidth * 2;
    FontDC wide(lf);
    const CString text("{mmmm}");
    EXPECT_NEAR(wide.dc.GetTextExtent(text).cx, 2 * normal.dc.GetTextExtent(text).cx, 6);
    EXPECT_EQ(wide.dc.GetTextExtent(text).cy, normal.dc.GetTextExtent(text).cy);
}

// Text styles and size settings come from score files and settings: a font of any size must be
// measurable and drawable. Sizes beyond 16384 pixels are drawn at that size.
TEST(GdiText, AbsurdFontSizesAreBounded)
{
    struct Case { LONG height; LONG width; };
    // Includes the smallest 32-bit value, which has no positive counterpart, so simply negating it
    // would overflow. It is written as a subtraction because its magnitude doesn't fit in an int.
    const Case cases[] = {{0x7FFFFFFF, 0}, {-0x7FFFFFFF - 1, 0}, {2000000000, 0}, {-100000, 0}, {100000, 0},
                          {20, 0x7FFFFFFF}, {-0x7FFFFFFF - 1, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        LOGFONT lf = MakeLogFont("Arial", c.height);
        lf.lfWidth = c.width;
        FontDC f(lf, 120, 120);
        TEXTMETRIC tm;
        ASSERT_TRUE(f.dc.GetTextMetrics(&tm)) << c.height;
        EXPECT_GT(tm.tmHeight, 0) << c.height;
        // Twice the bound, since a negative height fixes the em and the cell is taller than that.
        // The extent below gets 4 * 16384 for two letters.
        EXPECT_LE(tm.tmHeight, 2 * 16384) << c.height;
        const CSize extent = f.dc.GetTextExtent(CString("Wg"));
        EXPECT_GT(extent.cx, 0) << c.height << " " << c.width;
        EXPECT_LE(extent.cx, 4 * 16384) << c.height << " " << c.width;
        ABC abc;
        EXPECT_TRUE(f.dc.GetCharABCWidths('W', 'W', &abc));
        f.dc.SetTextAlign(TA_BASELINE | TA_CENTER);
        EXPECT_TRUE(f.dc.TextOut(60, 60, CString("Wg"))) << c.height;
    }
    // The bound leaves ordinary sizes alone.
    FontDC normal(MakeLogFont("Arial", 16384));
    TEXTMETRIC tm;
    ASSERT_TRUE(normal.dc.GetTextMetrics(&tm));
    // Exactly at the bound the height must come through unchanged.
    EXPECT_EQ(tm.tmHeight, 16384);
}

TEST(GdiText, MusicFontByFaceNameWhenInstalled)
{
    // Evaluated from left to right: 4800 / 75 = 64, the cell height expected below. Dividing first
    // would truncate 480 / 75 to 6 and give 60.
    LOGFONT lf = MakeLogFont("Velkan11", 10 * 480 / 75);
    const ResolvedFontInfo info = ResolveFont(lf);
    // The macro returns from the test, so nothing below runs with a substitute font.
    if (!info.exactFace) GTEST_SKIP() << "Velkan11 is not built in this tree";
    EXPECT_TRUE(info.symbol);
    FontDC f(lf);
    TEXTMETRIC tm;
    ASSERT_TRUE(f.dc.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, 64);
    // The black note head (glyph 13, code 0x4D) is a real glyph addressed by its byte; at S = 10 it
    // is about one staff space high.
    GLYPHMETRICS gm;
    const MAT2 id = IdentityMat2();
    ASSERT_EQ(f.dc.GetGlyphOutline(0x4D, GGO_METRICS, &gm, 0, nullptr, &id), 0u);
    EXPECT_GT(gm.gmBlackBoxX, 5u);
    EXPECT_NEAR(static_cast<int>(gm.gmBlackBoxY), 10, 2);

    // Every symbol's drawn ink lies where its glyph metrics say, within a pixel (the metrics
    // place arpeggio and metronome glyphs).
    int checked = 0;
    for (int code = 0x20; code <= 0xFF; ++code) {
        if (f.dc.GetGlyphOutline(static_cast<UINT>(code), GGO_METRICS, &gm, 0, nullptr, &id) != 0) continue;
        // A new image for each code, so the ink box holds one glyph. The font is still owned by f
        // and is only borrowed here.
        CImageDC one(200, 200);
        one.SelectObject(&f.font);
        one.SetBkMode(TRANSPARENT);
        one.SetTextAlign(TA_BASELINE | TA_LEFT);
        one.TextOut(80, 120, CString(static_cast<char>(code)));
        const CRect ink = InkBoxOfBits(one);
        if (ink.IsRectEmpty()) continue;  // an empty code
        ++checked;
        EXPECT_NEAR(ink.left, 80 + gm.gmptGlyphOrigin.x, 1) << std::hex << code;
        EXPECT_NEAR(ink.top, 120 - gm.gmptGlyphOrigin.y, 1) << std::hex << code;
        EXPECT_NEAR(ink.Width(), static_cast<int>(gm.gmBlackBoxX), 1) << std::hex << code;
        EXPECT_NEAR(ink.Height(), static_cast<int>(gm.gmBlackBoxY), 1) << std::hex << code;
    }
    // Keeps the loop from passing idly: codes without metrics or ink are skipped, so a font that
    // drew nothing would otherwise succeed.
    EXPECT_GT(checked, 100);
}

TEST(GdiText, DrawTextAlignsBreaksAndMeasures)
{
    const LOGFONT lf = MakeLogFont("Arial", 20);
    FontDC f(lf, 300, 200);
    TEXTMETRIC tm;
    f.dc.GetTextMetrics(&tm);
    const CString word("Tempo");
    const int w = f.dc.GetTextExtent(word).cx;

    CRect calc(10, 10, 10, 10);
    EXPECT_EQ(f.dc.DrawText(word, &calc, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
    // Measuring keeps the left and top edges and moves the other two, so an empty rectangle at
    // (10, 10) grows to the size of the text.
    EXPECT_EQ(calc, CRect(10, 10, 10 + w, 10 + tm.tmHeight));
    EXPECT_EQ(InkBox(f.dc, 300, 200), CRect());  // measuring draws nothing

    CRect box(0, 0, 300, 100);
    f.dc.SetTextAlign(TA_BASELINE | TA_RIGHT);  // DrawText places text itself
    f.dc.DrawText(word, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const CRect ink = InkBox(f.dc, 300, 200);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 150, 2);
    // Looser than the horizontal check because the line's cell is centred, not its ink, and the
    // letters don't fill the cell evenly.
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 4);

    // Lines broken at blanks: three words in a box narrower than two of them.
    CRect narrow(0, 0, w + w / 2, 0);
    // The box is one and a half words wide. If a word takes 60 pixels, 90 holds one but not two,
    // which gives three lines; the width itself is kept.
    EXPECT_EQ(f.dc.DrawText(CString("Tempo Tempo Tempo"), &narrow, DT_WORDBREAK | DT_CALCRECT), 3 * tm.tmHeight);
    EXPECT_EQ(narrow.right, w + w / 2);
    CRect lines(0, 0, 300, 0);
    // A carriage return with its line feed counts as one break, so the string makes three lines,
    // not four.
    EXPECT_EQ(f.dc.DrawText(CString("a\r\nb\nc"), &lines, DT_CALCRECT), 3 * tm.tmHeight);

    // A prefix character is left out of the text and underlined.
    CRect menu(0, 0, 0, 0);
    f.dc.DrawText(CString("&File"), &menu, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(menu.Width(), f.dc.GetTextExtent(CString("File")).cx);
    // A doubled prefix stands for one literal ampersand, so the width is that of three characters.
    f.dc.DrawText(CString("a&&b"), &menu, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(menu.Width(), f.dc.GetTextExtent(CString("a&b")).cx);
    FontDC u(lf, 100, 40);
    CRect r(0, 0, 100, 40);
    u.dc.DrawText(CString("&F"), &r, DT_SINGLELINE);
    // Just below the baseline of text drawn from row 0. F has no descender, so black pixels in
    // this row come from the underline.
    const int row = tm.tmAscent + 1;
    int dark = 0;
    for (int x = 0; x < 100; ++x) dark += u.dc.GetPixel(x, row) == RGB(0, 0, 0);
    EXPECT_GE(dark, f.dc.GetTextExtent(CString("F")).cx - 1);

    // An end ellipsis keeps the text inside the box.
    FontDC e(lf, 300, 40);
    CRect small(0, 0, 60, 40);
    // DT_NOCLIP matters here: with clipping on, the ink would stay inside the box even if the text
    // were never shortened.
    e.dc.DrawText(CString("Prestissimo possibile"), &small, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(InkBox(e.dc, 300, 40).right, 61);
}

TEST(GdiText, DrawTextIsOneRecordedCall)
{
    CRecordingDC dc;
    CRect r(0, 0, 100, 30);
    dc.DrawText(CString("&OK"), &r, DT_SINGLELINE | DT_CENTER);
    ASSERT_EQ(dc.GetCalls().size(), 1u);
    // The log keeps the prefix character as given, and the format 33 is DT_SINGLELINE (32) plus
    // DT_CENTER (1).
    EXPECT_EQ(dc.GetCalls()[0].ToString(), "DrawText(0,0,100,30,33,\"&OK\")");
    // DrawText clips to its rectangle unless told otherwise, and that clip must not outlast the
    // call.
    EXPECT_FALSE(dc.GetState().clipped);
}
