/*
 * Tests a popup menu whose first item is a title bar that the menu measures and draws itself. Most
 * tests call MeasureItem or DrawItem directly and inspect the numbers or the pixels of an image.
 * The last one opens the menu on a headless display, to show that the two calls also arrive when
 * the owner window does not handle them.
 */
#include "app/shell/TitleMenu.h"

#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr COLORREF kPaper = RGB(255, 255, 255);

// Compares each colour channel on its own. With the default tolerance a red of 10 matches 18 but
// not 19.
bool Near(COLORREF a, COLORREF b, int tolerance = 8)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// Draws the title item into a 200 x 20 rectangle of white paper.
void DrawTitle(CTitleMenu& menu, CImageDC& dc)
{
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.hwndItem = reinterpret_cast<HWND>(menu.m_hMenu);
    dis.hDC = dc.GetSafeHdc();
    // The rectangle covers the pixels 0 to 199 across and 0 to 19 down; right and bottom are
    // exclusive.
    dis.rcItem = CRect(0, 0, 200, 20);
    menu.DrawItem(&dis);
}

TEST(ShellTitleMenu, TitleIsADisabledOwnerDrawnFirstItem)
{
    CTitleMenu menu;
    ASSERT_TRUE(menu.Attach(::CreatePopupMenu()));
    // Cut is added before the title, so finding id 100 at position 1 shows that AddTitle inserts
    // at the top.
    menu.AppendMenu(MF_STRING, 100, "&Cut");
    ASSERT_TRUE(menu.AddTitle("Note"));
    EXPECT_EQ(2, menu.GetMenuItemCount());
    EXPECT_EQ(CString("Note"), menu.m_strTitle);
    const UINT state = menu.GetMenuState(0, MF_BYPOSITION);
    EXPECT_NE(0u, state & MF_OWNERDRAW);
    EXPECT_NE(0u, state & MF_DISABLED);
    EXPECT_EQ(100u, menu.GetMenuItemID(1));

    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_MENU;
    menu.MeasureItem(&mis);
    CImageDC dc(10, 10);
    // The text is measured in the menu's own bold font, since another font would give a different
    // extent and the sums below would not match.
    CFont* old = dc.SelectObject(&menu.m_font);
    const CSize text = dc.GetTextExtent(CString("Note"));
    dc.SelectObject(old);
    EXPECT_EQ(static_cast<UINT>(text.cx + GetSystemMetrics(SM_CXMENUCHECK) + 10), mis.itemWidth);
    EXPECT_EQ(static_cast<UINT>(text.cy + 2), mis.itemHeight);
    LOGFONT lf{};
    menu.m_font.GetLogFont(&lf);
    EXPECT_EQ(700, lf.lfWeight);
}

TEST(ShellTitleMenu, GradientOrSolidBarByColoursAndAvailability)
{
    struct Case {
        const char* name;
        COLORREF start, end;
        bool gradient;
        bool expectGradient;
    };
    // A gradient needs both two different colours and the available flag; failing either, the bar
    // is solid in the start colour.
    const Case cases[] = {
        {"two colours", RGB(10, 36, 106), RGB(166, 202, 240), true, true},
        {"equal colours", RGB(10, 36, 106), RGB(10, 36, 106), true, false},
        {"no gradient", RGB(10, 36, 106), RGB(166, 202, 240), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTitleMenu menu;
        ASSERT_TRUE(menu.Attach(::CreatePopupMenu()));
        menu.AddTitle("");
        menu.m_clrGradientStart = c.start;
        menu.m_clrGradientEnd = c.end;
        menu.m_bGradientAvailable = c.gradient;
        CImageDC dc(200, 20, kPaper);
        DrawTitle(menu, dc);
        EXPECT_TRUE(Near(c.start, dc.GetPixel(0, 5)));
        if (c.expectGradient) {
            // Column 198 is the last one painted. The wider tolerance of 12 leaves room for a
            // gradient whose last step does not quite reach the end colour.
            EXPECT_TRUE(Near(c.end, dc.GetPixel(198, 5), 12));
            // Shrunk by one pixel right and below.
            EXPECT_EQ(kPaper, dc.GetPixel(199, 5));
            EXPECT_EQ(kPaper, dc.GetPixel(50, 19));
            // The middle lies between the two ends.
            const COLORREF mid = dc.GetPixel(100, 5);
            // Red runs from 10 to 166, about 88 in the middle; the test accepts 51 to 125.
            EXPECT_GT(GetRValue(mid), GetRValue(c.start) + 40);
            EXPECT_LT(GetRValue(mid), GetRValue(c.end) - 40);
        } else {
            // The solid bar is not shrunk: it reaches column 199 and row 19, which the gradient
            // leaves as paper.
            for (int x : {0, 100, 199})
                EXPECT_EQ(c.start, dc.GetPixel(x, 19)) << x;
        }
    }
}

TEST(ShellTitleMenu, TitleTextIsDrawnRightOfTheCheckMarkInTheCaptionTextColour)
{
    CTitleMenu menu;
    ASSERT_TRUE(menu.Attach(::CreatePopupMenu()));
    menu.AddTitle("MMMM");
    // Equal colours give a solid bar, so no gradient shade can be mistaken for text.
    menu.m_clrGradientEnd = menu.m_clrGradientStart;
    menu.m_clrText = RGB(255, 255, 0);
    CImageDC dc(200, 20, kPaper);
    DrawTitle(menu, dc);
    const int left = GetSystemMetrics(SM_CXMENUCHECK) + 8;
    bool textSeen = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x) {
            // Yellow has much red and no blue, while the white paper has a blue of 255 and does
            // not match.
            const bool yellowish = GetRValue(dc.GetPixel(x, y)) > 128 && GetBValue(dc.GetPixel(x, y)) < 100;
            if (yellowish) {
                EXPECT_GE(x, left);
                textSeen = true;
            }
        }
    // Without this check the test would pass even if no text were drawn.
    EXPECT_TRUE(textSeen);
}

// The owner window does not draw owner-drawn items: the menu object that holds them does.
class CRecordingTitleMenu : public CTitleMenu {
public:
    // Must be set before the menu is tracked, because DrawItem sends keys through it.
    display::CHeadlessDisplay* display = nullptr;
    int measured = 0;
    int drawn = 0;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        ++measured;
        CTitleMenu::MeasureItem(mis);
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        ++drawn;
        CTitleMenu::DrawItem(dis);
        // TrackPopupMenu blocks until the menu closes, so Escape is pressed and released from
        // within the drawing. This way the item has been drawn at least once before the menu goes.
        display->InjectKey(VK_ESCAPE, true);
        display->InjectKey(VK_ESCAPE, false);
    }
};

TEST(ShellTitleMenu, AnOwnerThatDrawsNothingHandsTheItemToItsMenu)
{
    display::CHeadlessDisplay display;
    AfxSetDisplay(&display);
    {
        // The inner scope ends the window and the menu while the display is still set.
        CWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 400, 300), nullptr, 0));
        AfxPumpPending();
        CRecordingTitleMenu menu;
        menu.display = &display;
        ASSERT_TRUE(menu.Attach(::CreatePopupMenu()));
        menu.AppendMenu(MF_STRING, 100, "&Cut");
        menu.AddTitle("Note");
        // With TPM_RETURNCMD the result is the chosen id; 0 means the menu was cancelled, not that
        // Cut (100) was picked.
        EXPECT_EQ(0u, static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 50, 50, &owner)));
        EXPECT_EQ(1, menu.measured);
        EXPECT_GE(menu.drawn, 1);
        owner.DestroyWindow();
    }
    // Messages left over from destroying the window are handled before the display is taken away.
    AfxPumpPending();
    AfxSetDisplay(nullptr);
}

}  // namespace
