/*
 * Checks an owner-drawn colour combo box, a colour list box and a controller chooser by calling
 * their draw and measure handlers directly. The fixture puts a headless display under a real
 * top-level window and keeps a memory bitmap filled with a marker colour. Controls are created as
 * children of that window, fed entries, then drawn through Draw into the bitmap, where single
 * pixels are compared. The display has to be installed before a window exists and removed only
 * after the window is gone. The marker colour tells untouched pixels from painted ones.
 */
#include "midi/views/MidiPickers.h"

#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/WinThread.h"
#include "view/ScrollZoomView.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A lane stand-in: a scrolling view with a left band and a top band.
class CBandView : public CScrView {
public:
    // Set this before Create, as the tests do, so that the bands are already in place when the
    // window comes up and when a chooser asks its lane for them.
    void SetBands(int left, int top)
    {
        m_nLeftBand = left;
        m_nTopBand = top;
    }
    void OnDraw(CDC*) override {}
};

class MidiPickersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display comes first because the top window created on the next line needs one to
        // live on.
        AfxSetDisplay(&display);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 500), nullptr, 0));
        LOGFONT lf{};
        // A negative height asks for the character height without internal leading, so this font
        // counts as 13 pixels in FontHeight.
        lf.lfHeight = -13;
        std::strcpy(lf.lfFaceName, "Arial");
        font.CreateFontIndirect(&lf);
        mem.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&mem, 200, 40);
        mem.SelectObject(&bitmap);
        // RGB(1, 2, 3) is the marker for "not drawn". A pixel that still has it after Draw was
        // left alone by the control.
        mem.FillSolidRect(0, 0, 200, 40, RGB(1, 2, 3));
    }
    void TearDown() override
    {
        top.DestroyWindow();
        // Destroying a window can leave messages queued. They are drained while the display is
        // still set, and only then is it taken away.
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    // Draws an item of the control into the memory bitmap at (0, 0) - (w, h).
    void Draw(CWnd& control, int item, UINT state, int w, int h)
    {
        DRAWITEMSTRUCT dis;
        // Combo box is the default type; the list box branch below overwrites it before its own
        // DrawItem call.
        dis.CtlType = ODT_COMBOBOX;
        // Item -1 becomes the largest UINT, which is how Windows says "no item" to an owner-drawn
        // control.
        dis.itemID = static_cast<UINT>(item);
        dis.itemState = state;
        dis.hDC = mem.GetSafeHdc();
        dis.rcItem = CRect(0, 0, w, h);
        dis.hwndItem = control.GetSafeHwnd();
        // The control's real class decides which DrawItem runs; any other kind of window draws
        // nothing. Item data is asked for only when the item is not negative, so "no item" reaches
        // the control with data 0.
        if (auto* combo = dynamic_cast<CComboBox*>(&control)) {
            dis.itemData = item >= 0 ? combo->GetItemData(item) : 0;
            combo->DrawItem(&dis);
        } else if (auto* list = dynamic_cast<CListBox*>(&control)) {
            dis.CtlType = ODT_LISTBOX;
            dis.itemData = item >= 0 ? list->GetItemData(item) : 0;
            list->DrawItem(&dis);
        }
    }
    static int FontHeight(CFont& f)
    {
        LOGFONT lf{};
        f.GetLogFont(&lf);
        // The sign of lfHeight only tells how the height is measured, so it is dropped: -13 and 13
        // both give 13.
        return lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    }

    // Declared first and therefore destroyed last, so the display object outlives the window and
    // the GDI objects below it.
    display::CHeadlessDisplay display;
    CWnd top;
    CFont font;
    CDC mem;
    CBitmap bitmap;
};

TEST_F(MidiPickersTest, ColourComboIsForcedToAnOwnerDrawnListWithoutStrings)
{
    CColorCombo combo;
    // The requested styles contradict what the control needs on purpose: an editable field, stored
    // strings and variable heights. The checks below show that creation replaces all three.
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS | CBS_OWNERDRAWVARIABLE,
                             CRect(10, 10, 160, 200), &top, 100));
    const DWORD style = combo.GetStyle();
    // The two low style bits hold the combo type: 1 simple, 2 drop-down, 3 drop-down list. The 2
    // asked for has to come back as 3.
    EXPECT_EQ(CBS_DROPDOWNLIST, style & 3u);
    EXPECT_TRUE(style & CBS_OWNERDRAWFIXED);
    EXPECT_FALSE(style & (CBS_HASSTRINGS | CBS_OWNERDRAWVARIABLE));
    EXPECT_EQ(0, combo.AddColorItem(RGB(255, 0, 0), "Voice 1"));
    EXPECT_EQ(1, combo.AddColorItem(RGB(0, 0, 255), "Voice 2"));
    EXPECT_EQ(2, combo.GetCount());
    // Without CBS_HASSTRINGS the box keeps no text of its own. The item data is a pointer to the
    // entry, which carries both colour and text.
    const auto* entry = reinterpret_cast<const SColorEntry*>(combo.GetItemData(1));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(RGB(0, 0, 255), entry->colour);
    EXPECT_EQ(CString("Voice 2"), entry->text);
    CRect client;
    combo.GetClientRect(&client);
    // Index -1 means the selection field rather than a list entry, so the frame is what the closed
    // box has left around that field.
    EXPECT_EQ(client.Height() - combo.GetItemHeight(-1), combo.GetFrameHeight());
}

TEST_F(MidiPickersTest, ColourListBoxIsForcedToOwnerDrawFixed)
{
    CColorListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS | LBS_OWNERDRAWVARIABLE, CRect(10, 10, 160, 200), &top, 101));
    const DWORD style = list.GetStyle();
    EXPECT_TRUE(style & LBS_OWNERDRAWFIXED);
    EXPECT_FALSE(style & (LBS_HASSTRINGS | LBS_OWNERDRAWVARIABLE));
    EXPECT_EQ(0, list.AddColorItem(RGB(0, 128, 0), "Channel 1"));
    // Item data of 0 would mean that the entry was added without its colour record.
    EXPECT_NE(0u, list.GetItemData(0));
}

// An entry without text is only its swatch: the swatch is the item shrunk by 2 and made square, the
// rest of the item keeps the background; its width is the height plus 3.
TEST_F(MidiPickersTest, EntryWithEmptyTextIsOnlyTheSwatch)
{
    CColorCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 160, 200), &top, 100));
    combo.SetFont(&font, FALSE);
    combo.AddColorItem(RGB(200, 0, 0), "");
    // The item covers x 0 to 59 and y 0 to 14. Shrunk by 2 it leaves 2 to 13 in height, so the
    // square swatch ends near x 13 and pixel 30 is well to its right.
    Draw(combo, 0, 0, 60, 15);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(RGB(200, 0, 0), mem.GetPixel(7, 7));   // inside the swatch (2..13)
    EXPECT_EQ(window, mem.GetPixel(0, 0));            // the item's frame of 2 pixels
    EXPECT_EQ(window, mem.GetPixel(30, 7));           // no text
    EXPECT_EQ(window, mem.GetPixel(59, 14));
    EXPECT_EQ(RGB(1, 2, 3), mem.GetPixel(60, 7));     // nothing beyond the item

    MEASUREITEMSTRUCT mis;
    mis.itemData = combo.GetItemData(0);
    combo.MeasureItem(&mis);
    // For the fixture's font h is 13, so the entry measures 13 high and 16 wide.
    const int h = FontHeight(font);
    EXPECT_EQ(static_cast<UINT>(h), mis.itemHeight);
    EXPECT_EQ(static_cast<UINT>(h + 3), mis.itemWidth);

    combo.AddColorItem(RGB(0, 0, 0), "Channel 10");
    MEASUREITEMSTRUCT named;
    named.itemData = combo.GetItemData(1);
    combo.MeasureItem(&named);
    // The text must add more than 20 pixels to the bare swatch. A lower bound is enough, since the
    // exact text width depends on the font in use.
    EXPECT_GT(named.itemWidth, static_cast<UINT>(h + 3 + 20));
}

// The combo box highlights an entry only while its list is dropped; the list box whenever it is
// selected or focused.
TEST_F(MidiPickersTest, HighlightFollowsTheDroppedList)
{
    CColorCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 160, 200), &top, 100));
    combo.SetFont(&font, FALSE);
    combo.AddColorItem(RGB(10, 200, 10), "One");
    CColorListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect(200, 10, 360, 200), &top, 101));
    list.SetFont(&font, FALSE);
    list.AddColorItem(RGB(10, 200, 10), "One");
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // With equal colours no row below could tell a highlighted entry from a plain one.
    ASSERT_NE(window, highlight);
    struct Row {
        const char* name;
        CWnd* control;
        UINT state;
        bool dropped;
        COLORREF background;
    };
    const Row rows[] = {
        {"closed combo, selected", &combo, ODS_SELECTED | ODS_FOCUS, false, window},
        {"closed combo, focus", &combo, ODS_FOCUS, false, window},
        {"dropped combo, selected", &combo, ODS_SELECTED, true, highlight},
        {"dropped combo, plain", &combo, 0, true, window},
        {"list, selected", &list, ODS_SELECTED, false, highlight},
        {"list, focus", &list, ODS_FOCUS, false, highlight},
        {"list, plain", &list, 0, false, window},
    };
    for (const Row& r : rows) {
        // The dropped state is set anew for each row before drawing, because the combo's result
        // depends on it as well as on the item state. The list rows keep the combo closed.
        combo.ShowDropDown(r.dropped ? TRUE : FALSE);
        Draw(*r.control, 0, r.state, 120, 15);
        // Pixel (118, 1) lies at the far right, clear of the text "One", so it shows the
        // background alone. Pixel (6, 7) is in the swatch, whose colour must survive the
        // highlight.
        EXPECT_EQ(r.background, mem.GetPixel(118, 1)) << r.name;
        EXPECT_EQ(RGB(10, 200, 10), mem.GetPixel(6, 7)) << r.name;
    }
    combo.ShowDropDown(FALSE);
    // No entry, no drawing.
    mem.FillSolidRect(0, 0, 200, 40, RGB(1, 2, 3));
    Draw(combo, -1, 0, 120, 15);
    EXPECT_EQ(RGB(1, 2, 3), mem.GetPixel(60, 7));
}

TEST_F(MidiPickersTest, ControllerChooserTexts)
{
    struct Row {
        DWORD_PTR code;
        const char* text;
    };
    // Numbers are padded to three places, so 1 gives two leading spaces and 100 none. Controllers
    // without a name, such as 3 and 14, show the number alone; 0 and 128 lie outside the range and
    // give an empty text.
    const Row rows[] = {
        {255, "VELOCITY"},          {254, "TEMPO"},
        {1, "  1 - Modulation"},    {3, "  3"},
        {6, "  6 - Data Entry MSB"}, {10, " 10 - Pan"},
        {14, " 14"},                {64, " 64 - Damper pedal"},
        {65, " 65 - Portamento On/Off"}, {69, " 69 - Hold 2"},
        {70, " 70 - Sound 1"},      {79, " 79 - Sound 10"},
        {84, " 84 - Portamento"},   {91, " 91 - Effects 1"},
        {95, " 95 - Effects 5"},    {97, " 97 - Data dec"},
        {100, "100"},               {127, "127"},
        {0, ""},                    {128, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CString(r.text), CGrCtControllerCmb::GetItemText(r.code)) << r.code;
}

// Under a top band of 20 pixels the entries are 15 high and the field 15 (a current system);
// fitted to a band of 20 the field is 17 and the right edge moves to the new width.
TEST_F(MidiPickersTest, ControllerChooserFillsAndFitsItsBand)
{
    CBandView lane;
    lane.SetBands(90, 20);
    ASSERT_TRUE(lane.Create(nullptr, "Lane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 300), &top, 1));
    CGrCtControllerCmb chooser;
    ASSERT_TRUE(chooser.CreateChooser(&lane, 90, 20));
    EXPECT_EQ(&lane, chooser.GetOwnerView());
    EXPECT_EQ(ID_MIDI_CONTROLLER_CHOOSER, static_cast<UINT>(chooser.GetDlgCtrlID()));
    // Two special entries, 255 and 254, come before controllers 1 to 127: 2 + 127 = 129.
    // Controller 0 is not offered.
    ASSERT_EQ(129, chooser.GetCount());
    EXPECT_EQ(255u, chooser.GetItemData(0));
    EXPECT_EQ(254u, chooser.GetItemData(1));
    // Entry i holds controller i - 1, so entry 2 is controller 1 and entry 128 is controller 127.
    for (int i = 2; i < 129; ++i)
        ASSERT_EQ(static_cast<DWORD_PTR>(i - 1), chooser.GetItemData(i)) << i;
    EXPECT_EQ(15, chooser.GetItemHeight(0));
    EXPECT_EQ(15, chooser.GetItemHeight(-1));
    CRect r;
    chooser.GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates; the band is described in those of the lane.
    lane.ScreenToClient(&r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(90, r.right);

    chooser.Fit(120, 20);
    EXPECT_EQ(17, chooser.GetItemHeight(-1));
    chooser.GetWindowRect(&r);
    lane.ScreenToClient(&r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(120, r.right);

    MEASUREITEMSTRUCT mis;
    chooser.MeasureItem(&mis);
    // The chooser is now 120 wide but an entry still measures 90, the width of the lane's left
    // band.
    EXPECT_EQ(90u, mis.itemWidth);
    EXPECT_EQ(15u, mis.itemHeight);
    // This one is never created and so has no owner view; measuring then falls back to 64 by 12.
    CGrCtControllerCmb ownerless;
    ownerless.MeasureItem(&mis);
    EXPECT_EQ(64u, mis.itemWidth);
    EXPECT_EQ(12u, mis.itemHeight);
}

// A closed chooser shows black on white; its dropped list shows the highlighted entry inverted.
TEST_F(MidiPickersTest, ControllerChooserDrawsBlackOnWhiteOrInverted)
{
    CBandView lane;
    lane.SetBands(90, 20);
    ASSERT_TRUE(lane.Create(nullptr, "Lane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 300), &top, 1));
    CGrCtControllerCmb chooser;
    ASSERT_TRUE(chooser.CreateChooser(&lane, 90, 20));
    Draw(chooser, 0, ODS_SELECTED, 90, 15);
    EXPECT_EQ(RGB(255, 255, 255), mem.GetPixel(88, 13));
    // Counting black pixels over the text area avoids tying the test to the exact shape of the
    // letters.
    int dark = 0;
    for (int x = 5; x < 80; ++x)
        for (int y = 0; y < 15; ++y)
            dark += mem.GetPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
    EXPECT_GT(dark, 10);  // "VELOCITY" in black
    chooser.ShowDropDown(TRUE);
    Draw(chooser, 0, ODS_SELECTED, 90, 15);
    EXPECT_EQ(RGB(0, 0, 0), mem.GetPixel(88, 13));
    chooser.ShowDropDown(FALSE);
}

}  // namespace
