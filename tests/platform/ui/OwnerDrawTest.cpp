/*
 * Tests how owner-drawn controls and bitmap-carrying controls size and paint themselves, on a
 * headless display. A fixture installs that display and a virtual clock, then opens a visible
 * parent window whose handlers either record the measure and draw requests of its child controls
 * or, with a flag set, hand them back to the control's own class. Each test creates children on
 * that parent, changes their state through calls or injected mouse clicks, pumps the message queue
 * and then checks the records or the composed screen. A derived fixture writes small PNG files and
 * a resource list to disk and loads them as the instance resources, which have to be put back
 * afterwards because other tests share them.
 */
#include "platform/core/Resources.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace owner_draw_test {

namespace {

// Child id of the first control in a test; further controls on the same parent take kId + 1 and
// kId + 2 so that their messages stay apart.
constexpr UINT kId = 300;

// The checked fields of one DRAWITEMSTRUCT, copied out because the structure belongs to the sender
// and is gone once the message returns.
struct Draw {
    UINT type;
    int item;
    UINT state;
    CRect rect;
    DWORD_PTR data;
};

// Answers WM_MEASUREITEM (the field 30, fixed items 20, variable items 10 + their data) and records
// WM_DRAWITEM; with `reflect` it leaves both to the control's own object.
class COwnerWnd : public CWnd {
public:
    std::vector<Draw> draws;
    // The combo box's field shows up here as -1, list items as their index. Repaint does not clear
    // this list, so a test that creates several controls clears it itself.
    std::vector<int> measured;  // itemID of each request
    bool reflect = false;

    // Returns copies of the records for one control type, in drawing order, so the result survives
    // the next Repaint, which empties `draws`.
    std::vector<Draw> Of(UINT type) const
    {
        std::vector<Draw> out;
        for (const Draw& d : draws)
            if (d.type == type)
                out.push_back(d);
        return out;
    }

protected:
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT dis)
    {
        if (reflect) {
            CWnd::OnDrawItem(nIDCtl, dis);
            return;
        }
        draws.push_back({dis->CtlType, static_cast<int>(dis->itemID), dis->itemState, CRect(dis->rcItem), dis->itemData});
    }
    // The height depends on the item: -1 gives 30, data 25 gives 10 + 25 = 35, and data 0 gives
    // 20. Data 0 is also what a fixed list sends at creation, before it has items, so its rows
    // become 20 high.
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT mis)
    {
        if (reflect) {
            CWnd::OnMeasureItem(nIDCtl, mis);
            return;
        }
        measured.push_back(static_cast<int>(mis->itemID));
        // itemID is unsigned, so the field's -1 has to be cast back before it can be compared.
        if (static_cast<int>(mis->itemID) == -1)
            mis->itemHeight = 30;
        else if (mis->itemData)
            mis->itemHeight = 10 + static_cast<UINT>(mis->itemData);
        else
            mis->itemHeight = 20;
    }
    DECLARE_MESSAGE_MAP()
};

// The two handlers above are not overrides of virtual functions; these entries are what makes the
// messages reach them.
BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

// Draws itself: counts its draws and gives its items 17 pixels.
class CSelfDrawnList : public CListBox {
public:
    int drawn = 0;
    void DrawItem(LPDRAWITEMSTRUCT) override { ++drawn; }
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = 17; }
};
// Keeps the itemState of each draw, so a test can tell that the button's own DrawItem was called.
class CSelfDrawnButton : public CButton {
public:
    std::vector<UINT> states;
    void DrawItem(LPDRAWITEMSTRUCT dis) override { states.push_back(dis->itemState); }
};

class OwnerDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display has to be in place before the first window is created, and the virtual clock
        // keeps timed behaviour independent of real time.
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        AfxRegisterControlClasses();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400),
                                    nullptr, 0));
        AfxPumpPending();
    }
    void TearDown() override
    {
        // The parent goes while the display and clock are still installed. Both are then detached,
        // because they are members of the fixture and the global pointers would otherwise outlive
        // them.
        parent.DestroyWindow();
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // Clears the parent's records before invalidating, so what a test reads afterwards comes from
    // this pump and not from creation or an earlier step.
    void Repaint(CWnd& w)
    {
        parent.draws.clear();
        w.Invalidate();
        AfxPumpPending();
    }
    // Takes a client position and converts its own copy to screen coordinates for the display.
    // Down and up are separate calls so that a test can look at the pressed state in between.
    void Press(CWnd& w, CPoint p, bool down)
    {
        w.ClientToScreen(&p);
        display.InjectButton(p, display::Button::Left, down);
        AfxPumpPending();
    }

    display::CHeadlessDisplay display;
    CVirtualClock clock;
    COwnerWnd parent;
};

// The rows build on one another: "pressed" expects ODS_FOCUS because "focused" ran before it, and
// "disabled" first moves the focus to the parent so that ODS_DISABLED stands alone. The states are
// compared whole, so a stray extra flag fails too.
TEST_F(OwnerDrawTest, ButtonIsDrawnByItsOwnerInEachState)
{
    CButton button;
    ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 90, 40), &parent, kId));
    struct Row {
        const char* name;
        std::function<void()> step;
        UINT state;
    };
    const Row rows[] = {
        {"plain", [] {}, 0},
        {"focused", [&] { button.SetFocus(); }, ODS_FOCUS},
        {"pressed", [&] { Press(button, CPoint(5, 5), true); }, ODS_SELECTED | ODS_FOCUS},
        {"released", [&] { Press(button, CPoint(5, 5), false); }, ODS_FOCUS},
        {"disabled", [&] { parent.SetFocus(); button.EnableWindow(FALSE); }, ODS_DISABLED},
    };
    for (const Row& r : rows) {
        r.step();
        Repaint(button);
        std::vector<Draw> d = parent.Of(ODT_BUTTON);
        ASSERT_FALSE(d.empty()) << r.name;
        EXPECT_EQ(d.back().state, r.state) << r.name;
        // The rectangle is in the button's client coordinates: 90 - 10 = 80 wide and 40 - 10 = 30
        // high.
        EXPECT_EQ(d.back().rect, CRect(0, 0, 80, 30)) << r.name;
    }
}

// Without a handler in the parent the control's own DrawItem / MeasureItem answer.
TEST_F(OwnerDrawTest, ControlsDrawThemselvesThroughReflection)
{
    parent.reflect = true;
    CSelfDrawnButton button;
    ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 90, 40), &parent, kId));
    Repaint(button);
    EXPECT_FALSE(button.states.empty());
    CSelfDrawnList list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWVARIABLE, CRect(100, 10, 200, 110), &parent, kId + 1));
    // The list has no LBS_HASSTRINGS, so the pointer argument is stored as item data and not read
    // as text; a small number will do.
    list.AddString(reinterpret_cast<LPCSTR>(5));
    list.AddString(reinterpret_cast<LPCSTR>(6));
    // 17 can only come from the list's own MeasureItem: the parent's rule would have given 10 + 6
    // = 16 for this item.
    EXPECT_EQ(list.GetItemHeight(1), 17);
    Repaint(list);
    // Exactly two, one for each row. Nothing is pumped between creating the list and this Repaint,
    // so a pump added above would raise the count.
    EXPECT_EQ(list.drawn, 2);
    EXPECT_TRUE(parent.draws.empty());
}

// Covers a list whose items are bare data: the calls that normally take or return text work on the
// pointer value instead.
TEST_F(OwnerDrawTest, FixedListBoxWithoutStringsKeepsDataAndDrawsStates)
{
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY, CRect(10, 10, 110, 110), &parent, kId));
    EXPECT_EQ(parent.measured, std::vector<int>{0});  // once, at creation
    EXPECT_EQ(list.GetItemHeight(0), 20);
    int values[3] = {7, 8, 9};
    for (int& v : values)
        list.AddString(reinterpret_cast<LPCSTR>(&v));  // the item data, not a string
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetItemData(1), reinterpret_cast<DWORD_PTR>(&values[1]));
    // Without strings the search compares item data, so the address of values[2] finds index 2,
    // and an address that was not added gives LB_ERR.
    EXPECT_EQ(list.FindString(-1, reinterpret_cast<LPCSTR>(&values[2])), 2);
    EXPECT_EQ(list.FindStringExact(-1, reinterpret_cast<LPCSTR>(&parent)), LB_ERR);
    DWORD_PTR asText = 0;
    // GetText copies the data value itself into the buffer and returns its size in bytes, so the
    // buffer must hold a DWORD_PTR.
    EXPECT_EQ(list.GetText(0, reinterpret_cast<LPSTR>(&asText)), static_cast<int>(sizeof(DWORD_PTR)));
    EXPECT_EQ(asText, reinterpret_cast<DWORD_PTR>(&values[0]));
    Press(list, CPoint(5, 45), true);  // the third row (20 pixels each)
    Press(list, CPoint(5, 45), false);
    EXPECT_EQ(list.GetCurSel(), 2);
    Repaint(list);
    std::vector<Draw> d = parent.Of(ODT_LISTBOX);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].state, 0u);
    EXPECT_EQ(d[2].state, ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(d[2].rect, CRect(0, 40, 100, 60));
    EXPECT_EQ(d[2].data, reinterpret_cast<DWORD_PTR>(&values[2]));
}

// Each item is measured once as it is added: data 5, 25 and 10 give heights 15, 35 and 20, and so
// tops 0, 15 and 50. A click at y = 45 lies between 15 and 50 and selects item 1.
TEST_F(OwnerDrawTest, VariableListBoxMeasuresEachItem)
{
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWVARIABLE, CRect(10, 10, 110, 110), &parent, kId));
    for (DWORD_PTR data : {DWORD_PTR{5}, DWORD_PTR{25}, DWORD_PTR{10}})
        list.AddString(reinterpret_cast<LPCSTR>(data));
    EXPECT_EQ(parent.measured, (std::vector<int>{0, 1, 2}));
    struct Row {
        int item;
        int top;
        int height;
    };
    for (const Row& r : {Row{0, 0, 15}, Row{1, 15, 35}, Row{2, 50, 20}}) {
        CRect rect;
        ASSERT_NE(list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(r.item), reinterpret_cast<LPARAM>(&rect)), LB_ERR);
        EXPECT_EQ(rect.top, r.top) << r.item;
        EXPECT_EQ(rect.Height(), r.height) << r.item;
        EXPECT_EQ(list.GetItemHeight(r.item), r.height);
    }
    Press(list, CPoint(5, 45), true);
    Press(list, CPoint(5, 45), false);
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(list.SetItemHeight(0, 40), 0);
    // An index past the end and a height of zero are both refused, and the later clicks rely on
    // the layout being unchanged by them.
    EXPECT_EQ(list.SetItemHeight(7, 40), LB_ERR);
    EXPECT_EQ(list.SetItemHeight(0, 0), LB_ERR);
    Press(list, CPoint(5, 45), true);
    Press(list, CPoint(5, 45), false);
    EXPECT_EQ(list.GetCurSel(), 1);  // now at 40 to 75
    Press(list, CPoint(5, 10), true);
    Press(list, CPoint(5, 10), false);
    EXPECT_EQ(list.GetCurSel(), 0);
}

// A combo box measures its field (-1) apart from its items. The fixed style then asks once, for
// item 0 with no data, and gets 20; the variable style asks for each added item, so item 1 with
// data 8 gets 18.
TEST_F(OwnerDrawTest, ComboBoxFieldAndItemHeightsAndStates)
{
    struct Row {
        const char* name;
        DWORD style;
        std::vector<int> measured;
        int item1Height;
    };
    const Row rows[] = {
        {"fixed", CBS_OWNERDRAWFIXED, {-1, 0}, 20},
        {"variable", CBS_OWNERDRAWVARIABLE, {-1, 0, 1}, 18},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        parent.measured.clear();
        CComboBox combo;
        ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | r.style, CRect(10, 10, 110, 200), &parent, kId));
        combo.AddString(reinterpret_cast<LPCSTR>(4));
        combo.AddString(reinterpret_cast<LPCSTR>(8));
        EXPECT_EQ(parent.measured, r.measured);
        CRect window;
        combo.GetWindowRect(&window);
        // The closed window takes its height from the field, 30 + 6 of frame, and not from the 190
        // pixels passed to Create, which leave room for the list.
        EXPECT_EQ(window.Height(), 36);  // the field and its frame
        EXPECT_EQ(combo.GetItemHeight(-1), 30);
        EXPECT_EQ(combo.GetItemHeight(1), r.item1Height);
        EXPECT_EQ(combo.GetItemData(1), 8u);
        // Selecting item 1 makes the field draw it and makes it the highlighted row when the list
        // drops.
        combo.SetCurSel(1);
        Repaint(combo);
        std::vector<Draw> field = parent.Of(ODT_COMBOBOX);
        ASSERT_FALSE(field.empty());
        EXPECT_EQ(field.back().item, 1);
        EXPECT_TRUE(field.back().state & ODS_COMBOBOXEDIT);
        EXPECT_EQ(field.back().data, 8u);
        // Dropped, the list draws its items, the highlighted one selected.
        parent.draws.clear();
        combo.ShowDropDown(TRUE);
        AfxPumpPending();
        std::vector<Draw> items;
        // Field and list rows arrive with the same control type; ODS_COMBOBOXEDIT is what tells
        // the field's draws apart.
        for (const Draw& d : parent.Of(ODT_COMBOBOX))
            if (!(d.state & ODS_COMBOBOXEDIT))
                items.push_back(d);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].state & ODS_SELECTED, 0u);
        EXPECT_EQ(items[1].state & ODS_SELECTED, ODS_SELECTED);
        EXPECT_EQ(items[1].rect.top, items[0].rect.bottom);
        EXPECT_EQ(items[1].rect.Height(), r.item1Height);
        combo.ShowDropDown(FALSE);
        EXPECT_EQ(combo.SetItemHeight(-1, 40), 0);
        EXPECT_EQ(combo.GetItemHeight(-1), 40);
        combo.GetWindowRect(&window);
        EXPECT_EQ(window.Height(), 46);  // the field and its frame
        // Frees the id and the place for the next row's combo box, which is created with the same
        // ones.
        combo.DestroyWindow();
    }
}

// The static takes the size of its picture: created 190 by 190, it ends up 24 by 16. The colour is
// read from the composed screen, so this also covers the painting.
TEST_F(OwnerDrawTest, PictureStaticShowsItsBitmapAtItsSize)
{
    CBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(24, 16, RGB(200, 0, 0)));
    CStatic stat;
    ASSERT_TRUE(stat.Create("", WS_VISIBLE | SS_BITMAP, CRect(10, 10, 200, 200), &parent, kId));
    EXPECT_EQ(stat.SetBitmap(&picture), nullptr);
    EXPECT_EQ(stat.GetBitmap(), &picture);
    CRect client;
    stat.GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(24, 16));
    AfxPumpPending();
    CBitmap screen;
    display.ComposeScreen(&screen);
    CPoint inside(12, 8);
    stat.ClientToScreen(&inside);
    EXPECT_EQ(screen.GetPixel(inside.x, inside.y), RGB(200, 0, 0));
    // A template's picture is named by its text.
    ASSERT_TRUE(CResourceSet::LoadInstanceFrom(std::string(KANTOREL_SOURCE_DIR) + "/res/ui"));
    // The instance resources are shared by the whole process. A destructor puts them back even
    // when an ASSERT below returns from the test early.
    struct Restore {
        ~Restore() { CResourceSet::LoadInstanceFrom(GetResourceDir() + "/ui"); }
    } restore;
    CStatic named;
    ASSERT_TRUE(named.Create("IDR_SAMPLE_TOOLS", WS_VISIBLE | SS_BITMAP, CRect(10, 40, 20, 50), &parent, kId + 1));
    ASSERT_NE(named.GetBitmap(), nullptr);
    named.GetClientRect(&client);
    EXPECT_EQ(client.Size(), named.GetBitmap()->GetSize());
    CStatic missing;
    ASSERT_TRUE(missing.Create("NO_SUCH_BITMAP", WS_VISIBLE | SS_BITMAP, CRect(10, 60, 20, 70), &parent, kId + 2));
    // An unknown picture name does not make Create fail; the control simply has no bitmap.
    EXPECT_EQ(missing.GetBitmap(), nullptr);
}

// A resource folder of small bitmaps: IDB_GREYS (black, dark grey, light grey, white, red from left to
// right, 2 pixels each) and the up and down pictures of a bitmap button "OK" (green, blue).
class BitmapResourceTest : public OwnerDrawTest {
protected:
    void SetUp() override
    {
        OwnerDrawTest::SetUp();
        // One folder per test: ctest runs this fixture's tests side by side.
        dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/owner-draw-bitmaps/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir);
        CBitmap greys;
        ASSERT_TRUE(greys.CreateBitmap(10, 2));
        {
            // The inner block ends the DC, with its old bitmap selected back, before greys is
            // saved.
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            CBitmap* old = dc.SelectObject(&greys);
            const COLORREF colours[] = {RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255),
                                        RGB(255, 0, 0)};
            for (int i = 0; i < 5; ++i)
                dc.FillSolidRect(2 * i, 0, 2, 2, colours[i]);
            dc.SelectObject(old);
        }
        ASSERT_TRUE(greys.SaveAsPng(dir + "/greys.png"));
        CBitmap up;
        up.CreateBitmap(30, 20, RGB(0, 160, 0));
        up.SaveAsPng(dir + "/oku.png");
        CBitmap down;
        down.CreateBitmap(30, 20, RGB(0, 0, 160));
        down.SaveAsPng(dir + "/okd.png");
        // The temporary stream closes at the end of the statement, so the list is fully on disk
        // when LoadInstanceFrom reads it. The names OKU and OKD are the caption "OK" plus a letter
        // for up or down, which is how AutoLoad finds them.
        std::ofstream(dir + "/bitmaps.ui") << "bitmap 9500 IDB_GREYS \"greys.png\"\n"
                                              "bitmap 9501 OKU \"oku.png\"\n"
                                              "bitmap 9502 OKD \"okd.png\"\n";
        ASSERT_TRUE(CResourceSet::LoadInstanceFrom(dir));
    }
    void TearDown() override
    {
        CResourceSet::LoadInstanceFrom(GetResourceDir() + "/ui");
        OwnerDrawTest::TearDown();
    }
    // Reads a client position from the composed screen, after pumping so that a pending repaint is
    // included.
    COLORREF ScreenPixel(CWnd& w, CPoint p)
    {
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        w.ClientToScreen(&p);
        return screen.GetPixel(p.x, p.y);
    }

    std::string dir;
};

// With no map given, the four greys turn into the system button colours and red stays. With a map
// given, only the listed colours change, so the greys stay as they are.
TEST_F(BitmapResourceTest, MappedBitmapTakesTheButtonColours)
{
    struct Row {
        const char* name;
        std::vector<COLORMAP> map;
        std::vector<COLORREF> expected;  // at x = 0, 2, 4, 6, 8
    };
    const Row rows[] = {
        {"standard",
         {},
         {GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE),
          GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 0, 0)}},
        {"own map",
         {{RGB(255, 0, 0), RGB(0, 0, 255)}, {RGB(0, 0, 0), RGB(1, 2, 3)}},
         {RGB(1, 2, 3), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 255)}},
    };
    for (const Row& r : rows) {
        CBitmap b;
        std::vector<COLORMAP> map = r.map;
        ASSERT_TRUE(b.LoadMappedBitmap(9500, 0, map.empty() ? nullptr : map.data(), static_cast<int>(map.size())))
            << r.name;
        // Reads the second column of each 2-pixel band: i = 4 gives x = 9, the last column of the
        // 10-pixel bitmap.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(b.GetPixel(2 * i + 1, 1), r.expected[static_cast<size_t>(i)]) << r.name << " " << i;
    }
    CBitmap none;
    EXPECT_FALSE(none.LoadMappedBitmap(9599));
    EXPECT_TRUE(none.LoadBitmap("IDB_GREYS"));
    EXPECT_EQ(none.GetPixel(9, 1), RGB(255, 0, 0));
}

TEST_F(BitmapResourceTest, BitmapButtonShowsItsPictureForItsState)
{
    // The parent has to pass the draw request back, or it would only be recorded and the button's
    // pictures would not appear.
    parent.reflect = true;
    // Made as a bare window, the way a dialog template would. AutoLoad then attaches the C++
    // object by its id, loads the pictures named after its caption and shrinks it from 80 by 40 to
    // their 30 by 20.
    HWND h = CreateWindowEx(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 80, 40, parent.m_hWnd, 401);
    ASSERT_NE(h, nullptr);
    CBitmapButton button;
    ASSERT_TRUE(button.AutoLoad(401, &parent));
    CRect client;
    button.GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(30, 20));
    EXPECT_EQ(ScreenPixel(button, CPoint(15, 10)), RGB(0, 160, 0));
    Press(button, CPoint(15, 10), true);
    EXPECT_EQ(ScreenPixel(button, CPoint(15, 10)), RGB(0, 0, 160));
    Press(button, CPoint(15, 10), false);
    EXPECT_EQ(ScreenPixel(button, CPoint(15, 10)), RGB(0, 160, 0));  // no focus picture: the up one
    CBitmapButton missing;
    EXPECT_FALSE(missing.LoadBitmaps("NOPE"));
}

}  // namespace

}  // namespace owner_draw_test
