/*
 * Checks the kit's picture buttons, check box, number box and picture cache by what they draw,
 * report and send. The drawing tests call DrawItem with a hand-filled DRAWITEMSTRUCT, aimed either
 * at a canvas whose pixels are compared with the cached picture or at a recording DC whose calls
 * are compared. The window tests create a control under the fixture's parent, send it mouse input
 * and watch its paints, state and notifications. All pictures come by id from the single
 * CVZResourceCache instance, so its load counter is read as a difference, not from zero.
 */
#include "console/VZKit.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/console/ConsoleFixture.h"

#include <gtest/gtest.h>

using consoletest::Canvas;
using consoletest::CachedPixels;
using consoletest::Note;
using consoletest::Pixels;

namespace kittest {

// The transport pictures: normal, hover, disabled and pressed of three looks.
constexpr UINT kPlay[4] = {653, 655, 654, 652};
// Same order as kPlay: SetBitmaps is given entries 0 and 3 of a look. These pictures are wider
// than kW, so they serve only the size check, not the pixel comparisons.
constexpr UINT kRecord[4] = {657, 659, 658, 656};
constexpr UINT kStop[4] = {665, 667, 666, 664};
// Must equal the size of the play and stop pictures: Drawn compares whole canvases with them, and
// a rectangle of another size would stretch the picture.
constexpr int kW = 29;
constexpr int kH = 24;
constexpr UINT kId = 400;

// Counts its paints.
class CCountingButton : public CVZButton {
public:
    int paints = 0;
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        // Counted before the base class draws, so a call that ends up drawing nothing still
        // counts.
        ++paints;
        CVZButton::DrawItem(dis);
    }
};

class KitTest : public consoletest::ConsoleFixture {
protected:
    // The button drawn as its window would draw it, into a canvas of its size.
    std::vector<COLORREF> Drawn(CVZButton& button, UINT itemState)
    {
        // The odd ground colour marks untouched pixels: when nothing is drawn, the result is kW *
        // kH copies of it.
        Canvas canvas(kW, kH, RGB(1, 2, 3));
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.itemState = itemState;
        dis.hDC = canvas.dc.GetSafeHdc();
        dis.rcItem = CRect(0, 0, kW, kH);
        button.DrawItem(&dis);
        return Pixels(canvas.bitmap);
    }
};

TEST_F(KitTest, NumberBoxTextColourAndNumber)
{
    struct Row {
        COLORREF fill;
        COLORREF text;
    };
    // The rows fit a sum with green counted twice: 128 + 2 * 64 + 128 = 384 still gives white
    // text, and one more red makes 385 and black.
    const Row rows[] = {
        {RGB(128, 64, 128), RGB(255, 255, 255)},  // 384
        {RGB(129, 64, 128), RGB(0, 0, 0)},        // 385
        {RGB(0, 0, 0), RGB(255, 255, 255)},
        {RGB(0, 192, 0), RGB(255, 255, 255)},     // 384 from green alone
        {RGB(255, 255, 255), RGB(0, 0, 0)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CChanBox::TextColorFor(r.fill), r.text) << std::hex << r.fill;

    CChanBox box;
    ASSERT_TRUE(box.Create(0, RGB(129, 64, 128), CRect(10, 10, 40, 34), &parent, kId));
    EXPECT_EQ(box.GetTextColor(), RGB(0, 0, 0));
    // Numbers are zero-based and shown one higher, padded to two characters: 8 shows " 9", 15
    // shows "16", and -1 leaves the box blank.
    const std::pair<int, const char*> numbers[] = {{-1, ""}, {0, " 1"}, {8, " 9"}, {15, "16"}};
    for (const auto& [number, text] : numbers) {
        box.SetNumber(number);
        CString shown;
        box.GetWindowText(shown);
        EXPECT_STREQ(shown.GetString(), text) << number;
    }
    box.SetColor(RGB(128, 64, 128));
    EXPECT_EQ(box.GetTextColor(), RGB(255, 255, 255));
}

TEST_F(KitTest, CacheLoadsEachIdOnceAndRetriesMissingOnes)
{
    CVZResourceCache& cache = CVZResourceCache::Instance();
    // Emptied first, since an earlier test may have loaded 148 already and then no load would be
    // counted.
    cache.Clear();
    const int before = cache.BitmapLoads();
    int w = 0;
    int h = 0;
    CBitmap* first = cache.GetBitmap(148, &w, &h);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CSize(w, h), CSize(14, 14));
    EXPECT_EQ(cache.GetBitmap(148), first);
    EXPECT_EQ(cache.BitmapLoads(), before + 1);
    EXPECT_EQ(cache.GetBitmap(9999), nullptr);
    EXPECT_EQ(cache.GetBitmap(9999), nullptr);
    // The counter counts attempts: one for 148, whose second request came from the cache, and two
    // for 9999, because a failure is not remembered.
    EXPECT_EQ(cache.BitmapLoads(), before + 3);
    EXPECT_NE(cache.GetCursor(219), nullptr);
    EXPECT_EQ(cache.GetCursor(219), cache.GetCursor(219));
    EXPECT_EQ(cache.GetCursor(9999), nullptr);

    // The sizes the controls rely on.
    const std::pair<UINT, CSize> sizes[] = {{149, {14, 14}},   {150, {14, 14}},   {761, {130, 16}}, {762, {130, 16}},
                                            {763, {19, 16}},   {764, {19, 16}},   {20813, {12, 12}}, {20814, {12, 12}},
                                            {20815, {12, 12}}, {20817, {13, 100}}, {20819, {13, 13}}};
    for (const auto& [id, size] : sizes) {
        ASSERT_NE(cache.GetBitmap(id, &w, &h), nullptr) << id;
        EXPECT_EQ(CSize(w, h), size) << id;
    }
}

TEST_F(KitTest, SettersReportMissingIds)
{
    CVZButton button;
    EXPECT_TRUE(button.SetBitmaps(kPlay[0], kPlay[3], kRecord[0], kRecord[3]));
    EXPECT_FALSE(button.SetBitmaps(kPlay[0], 9999));
    EXPECT_FALSE(button.SetDisabledBitmaps(0, 9998));
    EXPECT_FALSE(button.SetHoverBitmaps(9997));
    EXPECT_FALSE(button.SetMaskBitmap(9996));
    // Zero means no mask and is not a missing id, so it succeeds.
    EXPECT_TRUE(button.SetMaskBitmap(0));
    // The width still comes from the first call's record pictures, although the later SetBitmaps
    // call named none for state 1.
    EXPECT_EQ(button.GetMaxBitmapSize(), CSize(31, 24));  // the record pictures are wider
}

TEST_F(KitTest, ImageChoiceByLook)
{
    CVZButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + kW, 10 + kH), &parent, kId));
    ASSERT_TRUE(button.SetBitmaps(kPlay[0], kPlay[3], kStop[0], kStop[3]));
    // Only state 0 gets disabled and hover pictures, so the state 1 rows show the two fallbacks:
    // hover goes to the same state's normal picture, disabled to state 0's.
    ASSERT_TRUE(button.SetDisabledBitmaps(kPlay[2]));
    ASSERT_TRUE(button.SetHoverBitmaps(kPlay[1]));
    struct Row {
        const char* name;
        int state;
        bool hover;
        UINT itemState;
        UINT shows;  // 0: nothing drawn
    };
    const Row rows[] = {
        {"normal", 0, false, 0, kPlay[0]},
        {"pressed", 0, false, ODS_SELECTED, kPlay[3]},
        {"hover", 0, true, 0, kPlay[1]},
        {"pressed over hover", 0, true, ODS_SELECTED, kPlay[3]},
        {"disabled", 0, true, ODS_DISABLED | ODS_SELECTED, kPlay[2]},
        {"state 1 normal", 1, false, 0, kStop[0]},
        {"state 1 hover falls back to normal", 1, true, 0, kStop[0]},
        {"state 1 disabled takes state 0's", 1, false, ODS_DISABLED, kPlay[2]},
        {"state 2 without images", 2, false, 0, 0},
    };
    for (const Row& r : rows) {
        button.SetState(r.state);
        // Hover has no bit in itemState; the button tracks it from mouse moves, so each row brings
        // it about with the pointer before drawing.
        if (r.hover)
            Move(button, CPoint(3, 3));
        else if (button.IsHover())
            Move(parent, CPoint(200, 200));
        ASSERT_EQ(r.hover, button.IsHover()) << r.name;
        const std::vector<COLORREF> drawn = Drawn(button, r.itemState);
        if (r.shows)
            EXPECT_EQ(drawn, CachedPixels(r.shows)) << r.name;
        else
            EXPECT_EQ(drawn, std::vector<COLORREF>(kW * kH, RGB(1, 2, 3))) << r.name;
    }

    // Without any disabled image a disabled button draws nothing.
    CVZButton bare;
    // Normal and pressed pictures are no fallback for a disabled button. The recording DC proves
    // that no call was made at all.
    ASSERT_TRUE(bare.SetBitmaps(kPlay[0], kPlay[3]));
    CRecordingDC rec;
    DRAWITEMSTRUCT dis{};
    dis.itemState = ODS_DISABLED;
    dis.hDC = rec.GetSafeHdc();
    dis.rcItem = CRect(0, 0, kW, kH);
    bare.DrawItem(&dis);
    EXPECT_TRUE(rec.GetCalls().empty());
}

TEST_F(KitTest, BlitsOnARecordingDc)
{
    struct Row {
        const char* name;
        UINT image;
        UINT mask;
        CRect rect;
        std::vector<std::string> calls;
    };
    // The order matters with a mask: AND clears the opaque area and keeps the ground elsewhere,
    // then OR fills in the picture; the other way round, AND would wipe the picture out. A 14x14
    // rectangle matches the picture and gives BitBlt, while 28x7 needs StretchBlt.
    const Row rows[] = {
        {"mask: AND then OR", 148, 149, CRect(2, 3, 16, 17),
         {"BitBlt(2,3,14,14,0,0," + std::to_string(SRCAND) + ")", "BitBlt(2,3,14,14,0,0," + std::to_string(SRCPAINT) + ")"}},
        {"no mask: a copy", 148, 0, CRect(0, 0, 14, 14), {"BitBlt(0,0,14,14,0,0," + std::to_string(SRCCOPY) + ")"}},
        {"stretched", 148, 0, CRect(0, 0, 28, 7),
         {"StretchBlt(0,0,28,7,0,0,14,14," + std::to_string(SRCCOPY) + ")"}},
    };
    for (const Row& r : rows) {
        CVZButton button;
        ASSERT_TRUE(button.SetBitmaps(r.image, r.image));
        ASSERT_TRUE(button.SetMaskBitmap(r.mask));
        CRecordingDC rec;
        DRAWITEMSTRUCT dis{};
        dis.hDC = rec.GetSafeHdc();
        dis.rcItem = r.rect;
        button.DrawItem(&dis);
        EXPECT_EQ(rec.GetCallStrings(), r.calls) << r.name;
    }
}

TEST_F(KitTest, MaskAndColourKeyLeaveTheGroundShowing)
{
    const COLORREF ground = RGB(200, 30, 30);
    struct Row {
        const char* name;
        UINT image;
        UINT mask;
        bool direct;
    };
    // Each picture has transparent corners and an opaque middle.
    const Row rows[] = {{"mask", 148, 149, true}, {"colour key", kPlay[0], 0, false}};
    for (const Row& r : rows) {
        CVZButton button;
        ASSERT_TRUE(button.SetBitmaps(r.image, r.image));
        button.SetMaskBitmap(r.mask);
        // With direct mode off, the picture's magenta is left out while drawing, so no mask
        // picture is needed.
        button.SetMaskMode(r.direct);
        int w = 0;
        int h = 0;
        CBitmap* image = CVZResourceCache::Instance().GetBitmap(r.image, &w, &h);
        ASSERT_NE(image, nullptr);
        Canvas canvas(w, h, ground);
        DRAWITEMSTRUCT dis{};
        dis.hDC = canvas.dc.GetSafeHdc();
        dis.rcItem = CRect(0, 0, w, h);
        button.DrawItem(&dis);
        EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, ground) << r.name;
        EXPECT_EQ(canvas.At(w - 1, h - 1) & 0xFFFFFF, ground) << r.name;
        EXPECT_EQ(canvas.At(w / 2, h / 2) & 0xFFFFFF, image->GetPixel(w / 2, h / 2) & 0xFFFFFF) << r.name;
        // Without this, the check above could pass with nothing drawn if the picture's middle
        // happened to have the ground's colour.
        EXPECT_NE(canvas.At(w / 2, h / 2) & 0xFFFFFF, ground) << r.name;
    }
    // Drawn directly without its mask, the magenta corners cover the ground.
    CVZButton plain;
    // SetMaskMode is not called, so this also shows that direct drawing is the default.
    ASSERT_TRUE(plain.SetBitmaps(kPlay[0], kPlay[0]));
    Canvas canvas(kW, kH, ground);
    DRAWITEMSTRUCT dis{};
    dis.hDC = canvas.dc.GetSafeHdc();
    dis.rcItem = CRect(0, 0, kW, kH);
    plain.DrawItem(&dis);
    EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, RGB(255, 0, 255));
}

TEST_F(KitTest, HoverSetOnFirstMoveAndClearedOnLeaveEachRepaintingOnce)
{
    CCountingButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + kW, 10 + kH), &parent, kId));
    ASSERT_TRUE(button.SetBitmaps(kPlay[0], kPlay[3]));
    // Lets the paints caused by creation and SetBitmaps happen before the count is reset, so that
    // only hover changes are counted.
    AfxPumpPending();
    button.paints = 0;
    Move(button, CPoint(3, 3));
    EXPECT_TRUE(button.IsHover());
    EXPECT_EQ(button.paints, 1);
    Move(button, CPoint(5, 6));
    EXPECT_EQ(button.paints, 1);
    Move(parent, CPoint(200, 200));
    EXPECT_FALSE(button.IsHover());
    // One paint for entering and one for leaving; the move inside added none.
    EXPECT_EQ(button.paints, 2);
}

TEST_F(KitTest, StateChangeRepaints)
{
    CCountingButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + kW, 10 + kH), &parent, kId));
    ASSERT_TRUE(button.SetBitmaps(kPlay[0], kPlay[3], kStop[0], kStop[3]));
    AfxPumpPending();
    button.paints = 0;
    button.SetState(1);
    AfxPumpPending();
    EXPECT_EQ(button.paints, 1);
    button.SetState(1);
    // State 2 is accepted even without pictures, as ImageChoiceByLook shows, so 3 is refused for
    // its value and the state stays 1.
    button.SetState(3);  // refused
    AfxPumpPending();
    EXPECT_EQ(button.paints, 1);
    EXPECT_EQ(button.GetState(), 1);
}

TEST_F(KitTest, CheckBoxShowsItsNewStateWhileHeldAndDoubleClickActsAsSecondPress)
{
    CVZCheckBox box;
    ASSERT_TRUE(box.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 22, 22), &parent, kId));
    ASSERT_TRUE(box.SetBitmaps(20815, 20814));
    box.SetMaskBitmap(20813);
    AfxPumpPending();
    std::vector<int> checkedAtClick;
    // Records the checked state at the moment of the notification, which shows that the box has
    // flipped before its parent hears of the click.
    parent.onNote = [&](const Note& n) {
        if (n.id == static_cast<int>(kId) && n.code == BN_CLICKED)
            checkedAtClick.push_back(box.GetChecked());
    };
    Button(box, CPoint(5, 5), true);
    // The press alone flips the box; BN_CLICKED follows only on release, so the list is still
    // empty here.
    EXPECT_EQ(box.GetChecked(), 1);
    EXPECT_TRUE(checkedAtClick.empty());
    // The screen shows the checked picture while the button is held.
    CBitmap screen;
    // Reads the composed screen instead of calling DrawItem, so the box must really have repainted
    // itself during the press.
    display.ComposeScreen(&screen);
    CRect r;
    box.GetWindowRect(&r);
    CBitmap* on = CVZResourceCache::Instance().GetBitmap(20814);
    EXPECT_EQ(screen.GetPixel(r.left + 4, r.top + 6) & 0xFFFFFF, on->GetPixel(4, 6) & 0xFFFFFF);
    Button(box, CPoint(5, 5), false);
    EXPECT_EQ(checkedAtClick, std::vector<int>{1});

    // The double click's second press flips it back.
    box.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    AfxPumpPending();
    // Windows sends WM_LBUTTONDBLCLK in place of the second WM_LBUTTONDOWN. A box that ignored it
    // would stay at 1 here; instead it flips to 0 at once, and the release below reports the
    // second click.
    EXPECT_EQ(box.GetChecked(), 0);
    Button(box, CPoint(5, 5), false);
    EXPECT_EQ(checkedAtClick, (std::vector<int>{1, 0}));
}

}  // namespace kittest
