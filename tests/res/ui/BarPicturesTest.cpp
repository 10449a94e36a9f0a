// The pictures of the main frame's bars that the build draws: each listed one loads, has its
// button's size, shows a picture in each of its four states, and the states look as they should.
#include "platform/gdi/GdiObjects.h"
#include "platform/resource/ResourceSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);

struct Button {
    const char* what;
    UINT ids[4];  // normal, hover, disabled, pressed
    int width, height;
};

// Every button of the three tool boxes and the mini console.
const Button kButtons[] = {
    {"Open", {521, 523, 522, 520}, 40, 40},          {"Print", {533, 535, 534, 532}, 40, 40},
    {"Zoom", {561, 563, 562, 560}, 40, 40},          {"Hand", {609, 611, 610, 608}, 40, 40},
    {"Tile", {557, 559, 558, 556}, 40, 40},          {"Select", {625, 627, 626, 624}, 40, 40},
    {"Voices coloured", {645, 647, 646, 644}, 40, 40}, {"Voices plain", {649, 651, 650, 648}, 40, 40},
    {"Drum pattern", {605, 607, 606, 604}, 40, 40},  {"Velocity", {589, 591, 590, 588}, 40, 40},
    {"Tempo", {581, 583, 582, 580}, 40, 40},         {"Previous page", {529, 531, 530, 528}, 40, 40},
    {"Next page", {517, 519, 518, 516}, 40, 40},     {"Playback console", {617, 619, 618, 616}, 40, 40},
    {"MIDI views", {874, 877, 876, 875}, 40, 40},    {"Plug-in editor", {849, 851, 850, 848}, 40, 40},
    {"Karaoke", {686, 688, 687, 685}, 40, 40},       {"Overview", {694, 696, 695, 693}, 40, 40},
    {"Piano roll", {698, 700, 699, 697}, 40, 40},    {"Event list", {690, 692, 691, 689}, 40, 40},
    {"Shuttle", {714, 716, 715, 713}, 40, 40},       {"Program change", {853, 855, 854, 852}, 40, 40},
    {"Preview print", {818, 820, 819, 817}, 67, 21}, {"Preview hand", {822, 824, 823, 821}, 67, 21},
    {"Preview zoom", {826, 828, 827, 825}, 67, 21},  {"Preview page", {830, 832, 831, 829}, 67, 21},
    {"Main view", {834, 846, 835, 833}, 67, 21},     {"To beginning", {661, 663, 662, 660}, 31, 24},
    {"Stop", {665, 667, 666, 664}, 29, 24},          {"Play", {653, 655, 654, 652}, 29, 24},
    {"Record", {657, 659, 658, 656}, 31, 24},
};

const CResourceSet& Resources()
{
    static CResourceSet set;
    static bool loaded = set.LoadFolder(std::string(KANTOREL_SOURCE_DIR) + "/res/ui");
    EXPECT_TRUE(loaded);
    return set;
}

// Grey, or grey blended at the edges with the bars' face colour (212, 208, 200).
bool Grey(COLORREF c)
{
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return std::max({r, g, b}) - std::min({r, g, b}) <= 12;
}

bool Border(const CBitmap& b, int x, int y)
{
    const CSize s = b.GetSize();
    return x == 0 || y == 0 || x == s.cx - 1 || y == s.cy - 1;
}

}  // namespace

TEST(BarPictures, ListLoadsWithoutErrors)
{
    std::string all;
    for (const std::string& e : Resources().Errors()) all += e + "\n";
    EXPECT_TRUE(all.empty()) << all;
}

TEST(BarPictures, EveryButtonShowsAPictureInItsFourStates)
{
    const CResourceSet& set = Resources();
    for (const Button& button : kButtons) {
        SCOPED_TRACE(button.what);
        CBitmap states[4];
        for (int s = 0; s < 4; ++s) {
            const CImageResource* image = set.FindImage(ImageKind::Bitmap, button.ids[s]);
            ASSERT_NE(image, nullptr) << button.ids[s];
            ASSERT_TRUE(states[s].LoadPng(image->path)) << image->path;
            ASSERT_EQ(states[s].GetSize(), CSize(button.width, button.height)) << image->path;
        }
        const CBitmap& normal = states[0];
        const CBitmap& hover = states[1];
        const CBitmap& disabled = states[2];
        const CBitmap& pressed = states[3];
        const COLORREF fill = pressed.GetPixel(2, button.height - 3);
        int ink[4] = {}, hoverChanged = 0, disabledColoured = 0, disabledChanged = 0, pressedTransparent = 0;
        for (int y = 0; y < button.height; ++y) {
            for (int x = 0; x < button.width; ++x) {
                const COLORREF n = normal.GetPixel(x, y), d = disabled.GetPixel(x, y);
                if (Border(normal, x, y)) continue;
                ink[0] += n != kTransparent;
                ink[1] += hover.GetPixel(x, y) != kTransparent;
                ink[2] += d != kTransparent;
                ink[3] += pressed.GetPixel(x, y) != fill;
                hoverChanged += hover.GetPixel(x, y) != n;
                disabledColoured += d != kTransparent && !Grey(d);
                disabledChanged += d != n;
                pressedTransparent += pressed.GetPixel(x, y) == kTransparent;
            }
        }
        // A picture in every state, not a blank or nearly blank button.
        const int least = button.width * button.height / 12;
        for (int s = 0; s < 4; ++s) EXPECT_GE(ink[s], least) << "state " << s;
        // Normal and disabled: no frame; hover: the same picture in a raised frame; disabled: the
        // picture in grey; pressed: the picture on its fill in a sunken frame.
        EXPECT_EQ(normal.GetPixel(0, 0), kTransparent);
        EXPECT_EQ(disabled.GetPixel(0, 0), kTransparent);
        EXPECT_EQ(hoverChanged, 0);
        EXPECT_EQ(hover.GetPixel(0, 0), RGB(255, 255, 255));
        EXPECT_EQ(hover.GetPixel(button.width - 1, button.height - 1), RGB(128, 128, 128));
        EXPECT_EQ(disabledColoured, 0);
        EXPECT_GE(disabledChanged, least / 2);
        EXPECT_EQ(pressed.GetPixel(0, 0), RGB(90, 90, 90));
        EXPECT_EQ(pressed.GetPixel(button.width - 1, button.height - 1), RGB(255, 255, 255));
        EXPECT_NE(fill, kTransparent);
        EXPECT_EQ(pressedTransparent, 0);
    }
}

// The two pictures of the voice-visibility button differ: the coloured one shows the voices'
// colours, the plain one none.
TEST(BarPictures, VoiceButtonHasAColouredAndAPlainSet)
{
    const CResourceSet& set = Resources();
    auto colouredPixels = [&](UINT id) {
        CBitmap b;
        const CImageResource* image = set.FindImage(ImageKind::Bitmap, id);
        if (!image || !b.LoadPng(image->path)) return -1;
        int n = 0;
        for (int y = 0; y < b.GetSize().cy; ++y)
            for (int x = 0; x < b.GetSize().cx; ++x) {
                const COLORREF c = b.GetPixel(x, y);
                n += c != kTransparent && GetRValue(c) > 150 && GetGValue(c) < 90;  // the red voice
            }
        return n;
    };
    EXPECT_GT(colouredPixels(645), 20);
    EXPECT_EQ(colouredPixels(649), 0);
}
