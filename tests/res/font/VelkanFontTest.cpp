// The generated font file: its name, its character map and which codes carry a symbol.
#include "VelkanRaster.h"
#include "res/font/VelkanFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_BBOX_H

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

class VelkanFontFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        ASSERT_EQ(FT_New_Face(library, KANTOREL_VELKAN_FONT, 0, &face), 0) << KANTOREL_VELKAN_FONT;
    }
    void TearDown() override {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // The glyph index of a code in the charmap of the given platform and encoding (0: none).
    FT_UInt IndexIn(int platform, int encoding, FT_ULong code) {
        for (int i = 0; i < face->num_charmaps; ++i) {
            FT_CharMap map = face->charmaps[i];
            if (map->platform_id == platform && map->encoding_id == encoding) {
                FT_Set_Charmap(face, map);
                return FT_Get_Char_Index(face, code);
            }
        }
        return 0;
    }
    bool HasInk(FT_UInt index) {
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return false;
        return face->glyph->outline.n_points > 0;
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Glyph indices that no drawing operation reaches: they stay empty.
const std::set<int> kUnreachedIndices = {30, 59, 60, 61, 62, 63, 64, 65, 66, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87};

TEST_F(VelkanFontFile, IsFoundByItsFaceNameAsASymbolFont) {
    EXPECT_STREQ(face->family_name, "Velkan11");
    EXPECT_STREQ(face->style_name, "Regular");
    bool symbolMap = false;
    for (int i = 0; i < face->num_charmaps; ++i)
        symbolMap |= face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL;
    EXPECT_TRUE(symbolMap) << "without a Microsoft symbol cmap the bytes would be read as Windows-1252";
}

TEST_F(VelkanFontFile, CellHeightIsOneEmSoLfHeightGivesTheStaffSpace) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // A positive lfHeight is the cell (Windows ascent + descent); S * 480 / 75 = 6.4 S.
    int cell = os2->usWinAscent + os2->usWinDescent;
    EXPECT_EQ(cell, face->units_per_EM);
    EXPECT_EQ(face->ascender, os2->usWinAscent);
    EXPECT_EQ(face->descender, -os2->usWinDescent);
    VelkanRaster raster(10, 10);
    ASSERT_TRUE(raster.LoadFont(KANTOREL_VELKAN_FONT)) << raster.Error();
    raster.SetCellHeight(10 * 480 / 75);
    EXPECT_EQ(raster.Ascent(), 40);
    EXPECT_EQ(raster.Descent(), 24);
}

// Every code of the glyph table that an operation draws is found at b and at U+F000 + b in the
// Unicode cmap and at U+F000 + b in the symbol cmap, all naming the same non-empty glyph.
TEST_F(VelkanFontFile, EveryDrawnCodeHasItsSymbolAtBothCodes) {
    std::set<int> codes;
    for (int i = 0; i < 144; ++i)
        if (!kUnreachedIndices.count(i)) codes.insert(kGlyphTable[i]);
    for (uint8_t c : kMetronomeCodes) codes.insert(c);
    for (int code : codes) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << code);
        FT_UInt plain = IndexIn(3, 1, code);
        EXPECT_NE(plain, 0u);
        EXPECT_EQ(IndexIn(3, 1, 0xF000 + code), plain);
        EXPECT_EQ(IndexIn(3, 0, 0xF000 + code), plain);
        EXPECT_TRUE(HasInk(plain));
    }
}

TEST_F(VelkanFontFile, UnreachedCodesStayEmptyAndTheBlankHasWidth) {
    for (int i : kUnreachedIndices) {
        SCOPED_TRACE(testing::Message() << "index " << i);
        EXPECT_EQ(IndexIn(3, 1, kGlyphTable[i]), 0u);
        EXPECT_EQ(IndexIn(3, 0, 0xF000 + kGlyphTable[i]), 0u);
    }
    // "To Coda" draws a blank before the coda sign.
    FT_UInt blank = IndexIn(3, 0, 0xF020);
    ASSERT_NE(blank, 0u);
    EXPECT_FALSE(HasInk(blank));
    ASSERT_EQ(FT_Load_Glyph(face, blank, FT_LOAD_NO_SCALE), 0);
    EXPECT_GT(face->glyph->advance.x, 0);
}

// The accidentals' ink, measured on the outlines in staff spaces (250 units). Layout reserves
// quarter head widths for them (sharp 4, natural 3, flat 3), and a key signature sets them one
// staff space apart, centred: each fits its reserve, and any two centred a space apart leave
// clear room between them. The small ones are the same shapes at 0.7.
TEST_F(VelkanFontFile, AccidentalsFitTheirReservedWidthsAndClearEachOtherAtOneSpace) {
    auto inkWidth = [&](int code) {
        FT_UInt index = IndexIn(3, 0, 0xF000 + code);
        EXPECT_NE(index, 0u) << std::hex << code;
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return 0.0;
        FT_BBox box;
        FT_Outline_Get_BBox(&face->glyph->outline, &box);
        return (box.xMax - box.xMin) / 250.0;
    };
    const double head = inkWidth(0x4D), quarter = head / 4;
    struct Row {
        const char* what;
        int code;
        int small;
        int reserve;   // quarter head widths
    };
    const Row rows[] = {{"sharp", 0x72, 0xA5, 4}, {"natural", 0x76, 0xA9, 3}, {"flat", 0x74, 0xA7, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const double width = inkWidth(row.code);
        EXPECT_LE(width, row.reserve * quarter) << "head " << head;
        EXPECT_LE(width, 0.95);
        EXPECT_NEAR(inkWidth(row.small), 0.7 * width, 0.01);
        for (const Row& next : rows) {
            SCOPED_TRACE(next.what);
            EXPECT_GE(1.0 - width / 2 - inkWidth(next.code) / 2, 0.05);
        }
    }
}

}  // namespace
