// The buttons of the palette bars that the build draws: four pictures a tool, each of the
// palette buttons' size, none blank, and two tools share a picture only when they share a tip.
#include "platform/core/StringTable.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/resource/ResourceSet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kPaletteTransparent = RGB(255, 0, 255);
constexpr UINT kFirstTool = 16400;
constexpr UINT kLastTool = 16573;
constexpr UINT kFirstPicture = 43000;
constexpr int kSide = 21;

const CResourceSet& PaletteResources()
{
    static CResourceSet set;
    static bool loaded = set.LoadFolder(std::string(KANTOREL_SOURCE_DIR) + "/res/ui");
    EXPECT_TRUE(loaded);
    return set;
}

// The picture's pixels, row by row; empty when it does not load.
std::vector<COLORREF> Pixels(UINT id)
{
    const CImageResource* image = PaletteResources().FindImage(ImageKind::Bitmap, id);
    CBitmap b;
    if (!image || !b.LoadPng(image->path) || b.GetSize() != CSize(kSide, kSide)) return {};
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels.push_back(b.GetPixel(x, y));
    return pixels;
}

}  // namespace

TEST(PalettePictures, EveryToolHasFourPicturesWithInk)
{
    for (UINT tool = kFirstTool; tool <= kLastTool; ++tool) {
        const UINT first = kFirstPicture + 4 * (tool - kFirstTool);
        const std::vector<COLORREF> normal = Pixels(first);
        const std::vector<COLORREF> pressed = Pixels(first + 3);
        ASSERT_EQ(normal.size(), size_t(kSide * kSide)) << tool;
        ASSERT_EQ(pressed.size(), size_t(kSide * kSide)) << tool;
        for (UINT state = 1; state < 3; ++state) ASSERT_FALSE(Pixels(first + state).empty()) << tool << " " << state;
        // Ink in the normal picture; the pressed one has no transparent pixel (its fill).
        int ink = 0, transparent = 0;
        for (size_t i = 0; i < normal.size(); ++i) {
            ink += normal[i] != kPaletteTransparent;
            transparent += pressed[i] == kPaletteTransparent;
        }
        EXPECT_GE(ink, 6) << tool;
        EXPECT_EQ(transparent, 0) << tool;
    }
}

TEST(PalettePictures, ToolsShareAPictureOnlyWithTheSameTip)
{
    std::map<std::vector<COLORREF>, UINT> seen;
    for (UINT tool = kFirstTool; tool <= kLastTool; ++tool) {
        const std::vector<COLORREF> normal = Pixels(kFirstPicture + 4 * (tool - kFirstTool));
        auto [it, fresh] = seen.emplace(normal, tool);
        if (fresh) continue;
        CString mine, theirs;
        AfxLoadString(tool, mine);
        AfxLoadString(it->second, theirs);
        EXPECT_EQ(mine, theirs) << tool << " looks like " << it->second;
    }
}
