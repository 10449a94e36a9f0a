// Writes sheets for people to look at, into <build>/test-output:
// velkan11_glyphs.png: every glyph of the table with its index and code, standing on the middle line
// of a staff fragment (baseline-left at the line);
// velkan11_placements.png: every calibration case drawn by its operation's rule on a staff.
#include "Placements.h"
#include "VelkanRaster.h"
#include "res/font/VelkanFont.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The environment variable wins over the compiled-in directory; set but empty counts as unset.
std::string OutputDir() {
    const char* env = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    return env && *env ? env : KANTOREL_TEST_OUTPUT_DIR;
}

TEST(GlyphSheet, WritesEveryGlyphOfTheTableWithItsIndexAndCode) {
    constexpr int S = 12, columns = 16, cellW = 120, cellH = 170;
    constexpr int count = 144 + 2;   // the table, then the two metronome notes
    // Rounds up so that a part-filled last row gets its cells: (146 + 15) / 16 gives 10 rows.
    const int rows = (count + columns - 1) / columns;
    VelkanRaster sheet(columns * cellW, rows * cellH);
    ASSERT_TRUE(sheet.LoadFont(KANTOREL_VELKAN_FONT)) << sheet.Error();
    // The integer division truncates: 12 * 480 / 75 gives a cell of 76, not 76.8. Set after
    // LoadFont, because the font size depends on the face's units.
    sheet.SetCellHeight(S * 480 / 75);
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
        // Indices from 144 up continue into the second array, so i = 145 reads kMetronomeCodes[1]
        // and lands in column 1 of row 9.
        uint8_t code = i < 144 ? kGlyphTable[i] : kMetronomeCodes[i - 144];
        int x0 = (i % columns) * cellW, y0 = (i / columns) * cellH;
        char label[32];
        if (i < 144)
            std::snprintf(label, sizeof label, "%d  %02X", i, code);
        else
            std::snprintf(label, sizeof label, "metronome %02X", code);
        sheet.DrawLabel(label, x0 + 4, y0 + 14, 12);
        int middle = y0 + 90;
        // Five one-pixel rules from middle - 24 to middle + 24, drawn before the glyph, which then
        // covers them in solid black.
        for (int line = -2; line <= 2; ++line)
            sheet.FillRect(x0 + 8, middle + line * S, x0 + cellW - 8, middle + line * S + 1, 0.3);
        sheet.FillRect(x0 + cellW - 1, y0, x0 + cellW, y0 + cellH, 0.15);
        sheet.FillRect(x0, y0 + cellH - 1, x0 + cellW, y0 + cellH, 0.15);
        // Without this test a missing code would be drawn as glyph 0 of the font and still be
        // counted.
        if (sheet.HasGlyph(code)) {
            sheet.Draw(code, x0 + 40, middle);
            ++drawn;
        } else {
            sheet.DrawLabel("(empty)", x0 + 30, middle - 20, 11);
        }
    }
    EXPECT_EQ(drawn, count - 19);   // 19 table entries are drawn by no operation
    std::filesystem::create_directories(OutputDir());
    std::string path = OutputDir() + "/velkan11_glyphs.png";
    ASSERT_TRUE(sheet.WritePng(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

TEST(GlyphSheet, WritesEveryPlacementOnItsStaff) {
    constexpr int S = 10, columns = 8, cellW = 220, cellH = 190;
    std::vector<Placement> placements = Placements();
    const int rows = static_cast<int>(placements.size() + columns - 1) / columns;
    VelkanRaster sheet(columns * cellW, rows * cellH);
    ASSERT_TRUE(sheet.LoadFont(KANTOREL_VELKAN_FONT)) << sheet.Error();
    sheet.SetCellHeight(S * 480 / 75);
    for (size_t i = 0; i < placements.size(); ++i) {
        int x0 = static_cast<int>(i % columns) * cellW, y0 = static_cast<int>(i / columns) * cellH;
        // The column x is the middle of the cell. With S = 10 the staff lines fall 75 to 115
        // pixels below the cell's top, which leaves room for marks above and below.
        Staff staff{S, y0 + 75, x0 + cellW / 2};
        char label[96];
        std::snprintf(label, sizeof label, "%02X %s", placements[i].code, placements[i].what);
        sheet.DrawLabel(label, x0 + 4, y0 + 12, 10);
        // Lines lie two positions apart, with the spaces at the positions between them.
        for (int p = kBottomLine; p <= kTopLine; p += 2)
            sheet.FillRect(x0 + 10, staff.Y(p), x0 + cellW - 10, staff.Y(p) + 1, 0.35);
        sheet.FillRect(staff.x, y0 + 20, staff.x + 1, y0 + cellH - 4, 0.12);   // the drawing column
        sheet.FillRect(x0 + cellW - 1, y0, x0 + cellW, y0 + cellH, 0.15);
        sheet.FillRect(x0, y0 + cellH - 1, x0 + cellW, y0 + cellH, 0.15);
        // The rule gives the anchor only; h and v decide how the symbol lies around it. The
        // expected measures are not checked here.
        Point at = placements[i].at(staff);
        sheet.Draw(placements[i].code, at.x, at.y, placements[i].h, placements[i].v);
    }
    std::filesystem::create_directories(OutputDir());
    std::string path = OutputDir() + "/velkan11_placements.png";
    ASSERT_TRUE(sheet.WritePng(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
