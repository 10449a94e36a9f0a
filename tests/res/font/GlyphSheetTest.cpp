// Writes a sheet of every glyph of the table, with its index and code, for people to look at:
// <build>/test-output/velkan11_glyphs.png. Each glyph stands on the middle line of a staff fragment
// (baseline-left at the line), so its placement against the staff can be seen as well.
#include "VelkanRaster.h"
#include "res/font/VelkanFont.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string OutputDir() {
    const char* env = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    return env && *env ? env : KANTOREL_TEST_OUTPUT_DIR;
}

TEST(GlyphSheet, WritesEveryGlyphOfTheTableWithItsIndexAndCode) {
    constexpr int S = 12, columns = 16, cellW = 120, cellH = 170;
    constexpr int count = 144 + 2;   // the table, then the two metronome notes
    const int rows = (count + columns - 1) / columns;
    VelkanRaster sheet(columns * cellW, rows * cellH);
    ASSERT_TRUE(sheet.LoadFont(KANTOREL_VELKAN_FONT)) << sheet.Error();
    sheet.SetCellHeight(S * 480 / 75);
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t code = i < 144 ? kGlyphTable[i] : kMetronomeCodes[i - 144];
        int x0 = (i % columns) * cellW, y0 = (i / columns) * cellH;
        char label[32];
        if (i < 144)
            std::snprintf(label, sizeof label, "%d  %02X", i, code);
        else
            std::snprintf(label, sizeof label, "metronome %02X", code);
        sheet.DrawLabel(label, x0 + 4, y0 + 14, 12);
        int middle = y0 + 90;
        for (int line = -2; line <= 2; ++line)
            sheet.FillRect(x0 + 8, middle + line * S, x0 + cellW - 8, middle + line * S + 1, 0.3);
        sheet.FillRect(x0 + cellW - 1, y0, x0 + cellW, y0 + cellH, 0.15);
        sheet.FillRect(x0, y0 + cellH - 1, x0 + cellW, y0 + cellH, 0.15);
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

}  // namespace
