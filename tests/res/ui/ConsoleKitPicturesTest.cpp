// The pictures of the console's controls: each loads with the size its control expects, a picture
// drawn through a mask is black wherever its mask lets the ground show (so AND then OR leaves the
// ground untouched there) and covers the rest, and the pop-up's scroll bar, copied without masks,
// has no transparent colour.
#include "platform/gdi/GdiObjects.h"
#include "platform/resource/ResourceSet.h"

#include <gtest/gtest.h>

#include <string>

namespace consolekitpictures {

constexpr COLORREF kMagenta = RGB(255, 0, 255);

const CResourceSet& KitResources()
{
    static CResourceSet set;
    static bool loaded = set.LoadFolder(std::string(KANTOREL_SOURCE_DIR) + "/res/ui");
    EXPECT_TRUE(loaded);
    return set;
}

bool Load(UINT id, CBitmap& out, ImageKind kind = ImageKind::Bitmap)
{
    const CImageResource* image = KitResources().FindImage(kind, id);
    return image && out.LoadPng(image->path);
}

TEST(ConsoleKitPictures, SizesMasksAndOpaquePictures)
{
    struct Row {
        const char* what;
        UINT picture;
        UINT mask;  // 0: copied as it is
        CSize size;
    };
    const Row rows[] = {
        {"combo button", 148, 149, {14, 14}},   {"combo button pressed", 150, 149, {14, 14}},
        {"bar track", 761, 762, {130, 16}},     {"bar thumb", 763, 764, {19, 16}},
        {"check box", 20815, 20813, {12, 12}},  {"check box checked", 20814, 20813, {12, 12}},
        {"pop-up track", 20817, 0, {13, 100}},  {"pop-up thumb", 20819, 0, {13, 13}},
    };
    for (const Row& r : rows) {
        CBitmap picture;
        ASSERT_TRUE(Load(r.picture, picture)) << r.what;
        EXPECT_EQ(picture.GetSize(), r.size) << r.what;
        CBitmap mask;
        if (r.mask) {
            ASSERT_TRUE(Load(r.mask, mask)) << r.what;
        }
        int covered = 0;
        for (int y = 0; y < r.size.cy; ++y) {
            for (int x = 0; x < r.size.cx; ++x) {
                const COLORREF p = picture.GetPixel(x, y) & 0xFFFFFF;
                if (!r.mask) {
                    EXPECT_NE(p, kMagenta) << r.what << " at " << x << "," << y;
                    continue;
                }
                const COLORREF m = mask.GetPixel(x, y) & 0xFFFFFF;
                ASSERT_TRUE(m == RGB(0, 0, 0) || m == RGB(255, 255, 255)) << r.what << " mask at " << x << "," << y;
                if (m == RGB(255, 255, 255)) {
                    EXPECT_EQ(p, RGB(0, 0, 0)) << r.what << " shows over the ground at " << x << "," << y;
                } else {
                    ++covered;
                }
            }
        }
        if (r.mask) {
            EXPECT_GT(covered, r.size.cx * r.size.cy / 3) << r.what;
        }
    }
    EXPECT_NE(KitResources().FindImage(ImageKind::Cursor, 219), nullptr);
}

}  // namespace consolekitpictures
