// The seven palette bars in a frame on the headless display: their buttons, where they float when
// their words are restored, showing one with recycling and cascading, the document state's
// placements, the buttons following the tool flags, and the context menu.
#include "ui/palettebar/PaletteBar.h"
#include "ui/palettebar/PaletteManager.h"

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/ContextMenuMessages.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinThread.h"
#include "tests/app/settings/TestConfig.h"
#include "ui/palette/PaletteState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr UINT WM_RUN_SCRIPT = WM_USER + 71;

DWORD PalWord(int left, int top, bool visible) { return DWORD(left) | (DWORD(top) << 12) | (visible ? 0x80000000u : 0u); }

class CPlainView : public CView {
protected:
    void OnDraw(CDC*) override {}
};

// A main window that passes the palette commands to the manager under test and runs a script
// once the next modal loop (a tracked menu) takes messages.
class CPaletteFrame : public CFrameWnd {
public:
    CPaletteManager* manager = nullptr;
    std::function<void()> script;
    void RunWhenUp(std::function<void()> s)
    {
        script = std::move(s);
        PostMessage(WM_RUN_SCRIPT);
    }

    // Runs the script once a menu opens (an injected click reaches the bar only as the queue is read).
    void RunWhenMenuOpens(std::function<void()> s)
    {
        script = std::move(s);
        armed = true;
    }
    bool armed = false;

protected:
    void OnShowPalette(UINT id) { manager->ShowPalette(id, 0); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITMENUPOPUP && armed) {
            armed = false;
            PostMessage(WM_RUN_SCRIPT);
        }
        if (message != WM_RUN_SCRIPT)
            return CFrameWnd::WindowProc(message, wParam, lParam);
        auto s = std::move(script);
        if (s)
            s();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPaletteFrame, CFrameWnd)
    ON_COMMAND_RANGE(ID_PALETTE_FIRST, ID_PALETTE_LAST, OnShowPalette)
END_MESSAGE_MAP()

class PaletteBarTest : public ConfigFolderTest {
protected:
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        BuildApplicationPreferencesSchema(props, {});
        props.RestoreAllDefaults();
        SetApplicationProperties(&props);
        AfxSetDisplay(&display);
        frame = new CPaletteFrame;
        frame->manager = &m;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Palettes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(300, 0, 1000, 600),
                                    nullptr, 0));
        hwnd = frame->m_hWnd;
        app.m_pMainWnd = frame;
        view = new CPlainView;
        ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), frame, AFX_IDW_PANE_FIRST));
        frame->SetActiveView(view);
        m.SetWorkArea(kWork);
        m.SetMainFrame(frame);
        AfxPumpPending();
    }
    void TearDown() override
    {
        m.SetMainFrame(nullptr);
        app.m_pMainWnd = nullptr;
        if (::IsWindow(hwnd))
            frame->DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        CPaletteBar::s_nMenuId = CPaletteBar::kContextMenu;
        ConfigFolderTest::TearDown();
    }
    // Gives the seven words and floats the bars at them.
    void Restore(const std::vector<DWORD>& words)
    {
        for (int i = 0; i < 7; ++i) m.SetPositionWord(i, i < static_cast<int>(words.size()) ? words[static_cast<size_t>(i)] : 0);
        m.SaveOrRestorePositions(false);
        AfxPumpPending();
    }
    CPoint Corner(int i) const { return m.GetBarFrameRect(i).TopLeft(); }
    std::vector<int> Shown() const
    {
        std::vector<int> shown;
        for (int i = 0; i < 7; ++i)
            if (m.IsBarVisible(i)) shown.push_back(i);
        return shown;
    }
    void Screenshot(const std::string& name)
    {
        AfxPumpPending();
        const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/palettes";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + name + ".png"));
    }

    const CRect kWork{0, 0, 1000, 700};
    IPropertiesOwner props;
    CWinApp app{"PaletteBarTest"};
    display::CHeadlessDisplay display;
    CPaletteFrame* frame = nullptr;
    CPlainView* view = nullptr;
    HWND hwnd = nullptr;
    CPaletteManager m;
};

TEST_F(PaletteBarTest, EachBarHoldsItsPalettesToolsInTableOrder)
{
    const struct {
        const char* caption;
        size_t tools;
        UINT first, last;
    } rows[] = {{"Notes & Rests", 47, 16400, 16573}, /* 47 by the flag table */ {"Barlines & Repeats", 20, 16456, 16560},
                {"Clefs & Signatures", 36, 16447, 16553}, {"Articulations", 21, 16434, 16567},
                {"Dynamics", 17, 16504, 16558},           {"Tempo", 13, 16518, 16562},
                {"Text and Tools", 20, 16529, 16551}};
    for (int i = 0; i < 7; ++i) {
        const auto& row = rows[i];
        CPaletteBar* bar = m.GetBar(i);
        ASSERT_TRUE(m.BarHasWindow(i));
        CString caption;
        bar->GetWindowText(caption);
        EXPECT_EQ(CString(row.caption), caption);
        const auto& controls = bar->GetControls();
        ASSERT_EQ(row.tools, controls.size()) << row.caption;
        EXPECT_EQ(row.first, static_cast<UINT>(controls.front()->GetCommandId())) << row.caption;
        EXPECT_EQ(row.last, static_cast<UINT>(controls.back()->GetCommandId())) << row.caption;
        for (size_t k = 1; k < controls.size(); ++k)
            EXPECT_LT(controls[k - 1]->GetCommandId(), controls[k]->GetCommandId()) << row.caption;
        // Every button has its picture and a tip.
        for (const auto& control : controls) {
            auto* button = dynamic_cast<CKRToolBoxBtn*>(control.get());
            ASSERT_NE(nullptr, button);
            EXPECT_EQ(43000u + 4 * (control->GetCommandId() - 16400u), button->GetBitmapIds()[0]);
            if (control->GetCommandId() < 16568) {
                EXPECT_FALSE(CKRToolBox::ToolTipText(control->GetCommandId()).IsEmpty()) << control->GetCommandId();
            }
        }
        // Floating and hidden until a score view attaches.
        EXPECT_TRUE(bar->IsFloating());
        EXPECT_FALSE(m.IsBarVisible(i));
    }
    EXPECT_EQ(CString("Rehearsal"), CKRToolBox::ToolTipText(16545));
}

TEST_F(PaletteBarTest, RestoredWordsAreHeldInsideTheWorkArea)
{
    Restore({PalWord(100, 100, true)});
    const CSize size = m.GetBarFrameRect(0).Size();
    ASSERT_GT(size.cx, 40);
    const struct {
        DWORD word;
        CPoint want;
        bool visible;
    } rows[] = {
        {PalWord(100, 100, true), {100, 100}, true},
        {PalWord(100, 100, false), {100, 100}, false},
        {PalWord(100, 4000, true), {100, 700 - size.cy / 2}, true},   // below: half the frame inside
        {PalWord(4000, 100, true), {1000 - size.cx, 100}, true},      // beyond the right: the whole width
        {PalWord(4000, 4000, false), {1000 - size.cx, 700 - size.cy / 2}, false},
    };
    for (const auto& row : rows) {
        Restore({row.word});
        EXPECT_EQ(row.want, Corner(0)) << std::hex << row.word;
        EXPECT_EQ(row.visible, m.IsBarVisible(0) != FALSE) << std::hex << row.word;
    }
    // A work area away from the screen's corner holds the bars on its own edges.
    m.SetWorkArea(CRect(40, 30, 900, 600));
    Restore({PalWord(0, 0, true)});
    EXPECT_EQ(CPoint(40, 30), Corner(0));
}

TEST_F(PaletteBarTest, ShowingAPaletteRecyclesOrCascades)
{
    struct Row {
        const char* name;
        bool recycle;
        bool shiftCtrl;
        std::vector<int> shown;  // after showing palette 4
        CPoint corner4;
        bool beep;
    };
    const Row rows[] = {
        {"recycled: takes the place of the highest shown palette", true, false, {0, 1, 4}, {0, 400}, false},
        {"not recycled: at its own corner, past the palette there", false, false, {0, 1, 3, 4}, {216, 216}, false},
        {"Shift+Ctrl: beep and no recycling", true, true, {0, 1, 3, 4}, {216, 216}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        props.SetBool(PROP_PALETTE_RECYCLE, row.recycle);
        // Palette 4's own corner is taken by palette 1, then by nothing at 216,216.
        Restore({PalWord(0, 0, true), PalWord(200, 200, true), 0, PalWord(0, 400, true), PalWord(200, 200, false)});
        AfxClearBeeps();
        if (row.shiftCtrl) {
            display.InjectKey(VK_SHIFT, true);
            display.InjectKey(VK_CONTROL, true);
            AfxPumpPending();
        }
        EXPECT_EQ(1, m.ShowPalette(16388, 0));
        if (row.shiftCtrl) {
            display.InjectKey(VK_CONTROL, false);
            display.InjectKey(VK_SHIFT, false);
            AfxPumpPending();
        }
        EXPECT_EQ(row.shown, Shown());
        EXPECT_EQ(row.corner4, Corner(4));
        EXPECT_EQ(row.beep, !AfxGetBeeps().empty());
        EXPECT_EQ(0u, m.GetBarToRecycle());
    }
    // Showing a shown palette hides it.
    EXPECT_EQ(0, m.ShowPalette(16388, 0));
    EXPECT_FALSE(m.IsBarVisible(4));
}

TEST_F(PaletteBarTest, PalettesAtOneCornerCascadeUntilFree)
{
    props.SetBool(PROP_PALETTE_RECYCLE, false);
    Restore({PalWord(50, 50, true), PalWord(66, 66, true), PalWord(50, 50, false), 0, 0, 0, PalWord(50, 50, false)});
    m.ShowPalette(16386, 0);
    EXPECT_EQ(CPoint(82, 82), Corner(2));  // past 0, then past 1
    m.ShowPalette(16390, 0);
    EXPECT_EQ(CPoint(98, 98), Corner(6));
    // The bar to recycle set from outside wins over cascading while recycling is on.
    props.SetBool(PROP_PALETTE_RECYCLE, true);
    m.ShowPalette(16384, 0);  // hides 0
    m.SetBarToRecycle(16385);
    m.ShowPalette(16384, 0);
    EXPECT_EQ((std::vector<int>{0, 2, 6}), Shown());
    EXPECT_EQ(CPoint(66, 66), Corner(0));
    // Show all and hide all forget the bar to recycle.
    m.SetBarToRecycle(16386);
    m.ShowAllPalettes(true);
    AfxPumpPending();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), Shown());
    EXPECT_EQ(0u, m.GetBarToRecycle());
    m.ShowAllPalettes(false);
    AfxPumpPending();
    EXPECT_TRUE(Shown().empty());
}

TEST_F(PaletteBarTest, PositionsAreMeasuredOnlyWhileAttachedAndNotMinimised)
{
    props.SetBool(PROP_SMART_PALETTES, false);  // the states below hold no placements
    Restore({PalWord(10, 20, true), PalWord(30, 40, false)});
    m.SaveOrRestorePositions(true);  // not attached: nothing measured
    EXPECT_EQ(PalWord(10, 20, true), m.GetPositionWord(0));
    CPaletteState state;
    m.SetTargetView(&state);  // attaches and restores the words
    ASSERT_TRUE(m.IsAttached());
    frame->FloatControlBar(m.GetBar(0), CPoint(123, 234), CBRS_ALIGN_TOP);
    frame->ShowWindow(SW_MINIMIZE);
    AfxPumpPending();
    ASSERT_TRUE(frame->IsIconic());
    m.SaveOrRestorePositions(true);
    EXPECT_EQ(PalWord(10, 20, true), m.GetPositionWord(0));
    frame->ShowWindow(SW_RESTORE);
    AfxPumpPending();
    m.SaveOrRestorePositions(true);
    EXPECT_EQ(PalWord(123, 234, true), m.GetPositionWord(0));
    EXPECT_EQ(PalWord(30, 40, false), m.GetPositionWord(1));
    // Detaching measures, hides every bar and ends the attachment; the next score view restores.
    frame->FloatControlBar(m.GetBar(1), CPoint(300, 310), CBRS_ALIGN_TOP);
    frame->ShowControlBar(m.GetBar(1), TRUE);
    m.SetTargetView(nullptr);
    EXPECT_FALSE(m.IsAttached());
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(PalWord(300, 310, true), m.GetPositionWord(1));
    CPaletteState other;
    m.SetTargetView(&other);
    EXPECT_EQ((std::vector<int>{0, 1}), Shown());
    EXPECT_EQ(CPoint(300, 310), Corner(1));
}

TEST_F(PaletteBarTest, DocumentStateCarriesThePlacements)
{
    CPaletteState first;
    first.SetValid(true);
    first.SetPlacement(0, {true, 10, 10});
    first.SetPlacement(1, {true, 10, 300});
    m.SetTargetView(&first);
    EXPECT_EQ((std::vector<int>{0, 1}), Shown());
    m.ShowPalette(16386, 0);  // recycles palette 1
    CPaletteState second;
    m.SetTargetView(&second);  // stores into the first
    ASSERT_TRUE(first.IsValid());
    EXPECT_FALSE(first.GetPlacement(1).shown);
    ASSERT_TRUE(first.GetPlacement(2).shown);
    EXPECT_EQ(10, first.GetPlacement(2).left);
    EXPECT_EQ(300, first.GetPlacement(2).top);
    EXPECT_TRUE(first.GetPlacement(0).shown);
    // A never-stored state sends the bars to their defaults (the shipped words: 0 to 3 shown).
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Shown());
    // Back on the first document its palettes come back, and the words follow them.
    frame->FloatControlBar(m.GetBar(2), CPoint(500, 500), CBRS_ALIGN_TOP);
    m.SetTargetView(&first);
    EXPECT_EQ((std::vector<int>{0, 2}), Shown());
    EXPECT_EQ(CPoint(10, 300), Corner(2));
    EXPECT_EQ(PalWord(10, 300, true), m.GetPositionWord(2));
    EXPECT_FALSE(PalettePosVisible(m.GetPositionWord(1)));
    // With smart palettes off the bars stay as the manager has them.
    props.SetBool(PROP_SMART_PALETTES, false);
    m.SetTargetView(&second);
    EXPECT_EQ((std::vector<int>{0, 2}), Shown());
}

TEST_F(PaletteBarTest, ChosenToolsShowTheirPaletteAndButtonsFollowTheFlags)
{
    Restore({});
    m.SelectTool(16440);  // trill: palette 3 shows
    EXPECT_EQ(std::vector<int>{3}, Shown());
    m.SelectTool(ID_TOOL_DOT);  // a dot leaves the notes palette hidden
    EXPECT_EQ(std::vector<int>{3}, Shown());
    auto button = [&](UINT id) { return m.GetBar(m.GetToolPalette(id))->FindControl(static_cast<int>(id)); };
    const struct {
        UINT tool;
        std::vector<UINT> checked, enabled, disabled;
    } rows[] = {
        {16403, {16403}, {16403}, {16410, 16411, 16412, 16413}},
        {16405, {16405}, {16410, 16411, 16412, 16413}, {}},
        {16407, {16407}, {16410, 16411, 16412}, {16413}},
        {16411, {16407, 16411}, {16410, 16411, 16412, 16413}, {}},  // a beam enables the grace note
        {16412, {16407, 16412}, {16410}, {}},
    };
    for (const auto& row : rows) {
        m.SelectTool(row.tool);
        for (UINT id : row.checked) EXPECT_TRUE(button(id)->GetCheck()) << row.tool << " checks " << id;
        for (UINT id : row.enabled) EXPECT_TRUE(button(id)->IsWindowEnabled()) << row.tool << " enables " << id;
        for (UINT id : row.disabled) EXPECT_FALSE(button(id)->IsWindowEnabled()) << row.tool << " disables " << id;
    }
    EXPECT_FALSE(button(16411)->GetCheck());
    EXPECT_FALSE(button(16403)->GetCheck());
    EXPECT_TRUE(m.IsBarVisible(0));  // a note value shows its palette
}

TEST_F(PaletteBarTest, RightClickOpensThePaletteMenuOnce)
{
    props.SetBool(PROP_PALETTE_RECYCLE, true);
    Restore({PalWord(0, 0, true), PalWord(0, 300, true)});
    CPaletteBar* bar = m.GetBar(1);
    frame->SetFocus();
    bool tracked = false;
    bool nested = true;
    std::vector<UINT> items;
    int tries = 0;
    std::function<void()> look = [&] {
        HMENU popup = AfxGetTrackedPopup();
        if (!popup) {
            if (++tries < 20) frame->RunWhenUp(look);
            return;
        }
        tracked = true;
        CMenu* menu = CMenu::FromHandle(popup);
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) items.push_back(menu->GetMenuItemID(i));
        EXPECT_EQ(16385u, m.GetBarToRecycle());
        // A second right click while the menu is open does nothing.
        nested = m.GetBar(0)->OpenContextMenu(CPoint(5, 5));
        EXPECT_EQ(popup, AfxGetTrackedPopup());
        display.InjectKey(VK_ESCAPE, true);
        display.InjectKey(VK_ESCAPE, false);
    };
    frame->RunWhenUp(look);
    bar->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(tracked);
    EXPECT_FALSE(nested);
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    ASSERT_GE(items.size(), 7u);
    EXPECT_EQ((std::vector<UINT>{16384, 16385, 16386, 16387, 16388, 16389, 16390}),
              std::vector<UINT>(items.begin(), items.begin() + 7));
    EXPECT_EQ(view->m_hWnd, ::GetFocus());
    EXPECT_FALSE(CPaletteBar::IsContextMenuOpen());

    // Without the menu a warning says so; the focus still goes back to the view.
    CMessageBoxService::Instance().ClearShown();
    CPaletteBar::s_nMenuId = 1;
    frame->SetFocus();
    EXPECT_FALSE(bar->OpenContextMenu(CPoint(5, 5)));
    const auto& shown = CMessageBoxService::Instance().Shown();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(CString("Can't find menu."), shown[0].text);
    EXPECT_EQ(MB_ICONWARNING, shown[0].icon());
    EXPECT_EQ(view->m_hWnd, ::GetFocus());
}

// A right click on a floating bar's caption (the frame around it, not the bar) opens the same
// menu at the mouse, once; the keyboard goes back to the view after it.
TEST_F(PaletteBarTest, RightClickOnTheFloatingCaptionOpensThePaletteMenu)
{
    props.SetBool(PROP_PALETTE_RECYCLE, true);
    Restore({PalWord(0, 0, true), PalWord(0, 300, true)});
    CPaletteBar* bar = m.GetBar(1);
    ASSERT_TRUE(bar->IsFloating());
    CRect barRect;
    bar->GetWindowRect(&barRect);
    const CRect frameRect = m.GetBarFrameRect(1);
    ASSERT_LT(frameRect.top, barRect.top) << "the floating frame has no caption";
    const CPoint caption(frameRect.left + 12, (frameRect.top + barRect.top) / 2);
    frame->SetFocus();
    bool tracked = false;
    bool nested = true;
    CPoint menuAt(-1, -1);
    std::vector<UINT> items;
    int tries = 0;
    std::function<void()> look = [&] {
        HMENU popup = AfxGetTrackedPopup();
        if (!popup) {
            if (++tries < 20) frame->RunWhenUp(look);
            return;
        }
        tracked = true;
        menuAt = display.GetClientRectOnScreen(display.GetZOrder().back()).TopLeft();
        CMenu* menu = CMenu::FromHandle(popup);
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) items.push_back(menu->GetMenuItemID(i));
        EXPECT_EQ(16385u, m.GetBarToRecycle());
        // A second right click on the caption while the menu is open does nothing.
        const size_t windows = display.GetWindowCount();
        bar->GetParent()->SendMessage(WM_NCRBUTTONUP, HTCAPTION, MAKELPARAM(caption.x, caption.y));
        nested = display.GetWindowCount() != windows;
        EXPECT_EQ(popup, AfxGetTrackedPopup());
        display.InjectKey(VK_ESCAPE, true);
        display.InjectKey(VK_ESCAPE, false);
    };
    frame->RunWhenMenuOpens(look);
    display.InjectClick(caption, display::Button::Right);
    AfxPumpPending();
    EXPECT_TRUE(tracked);
    EXPECT_FALSE(nested);
    EXPECT_EQ(caption, menuAt);
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    ASSERT_GE(items.size(), 7u);
    EXPECT_EQ((std::vector<UINT>{16384, 16385, 16386, 16387, 16388, 16389, 16390}),
              std::vector<UINT>(items.begin(), items.begin() + 7));
    EXPECT_EQ(view->m_hWnd, ::GetFocus());
    EXPECT_FALSE(CPaletteBar::IsContextMenuOpen());

    // Without the menu the caption's right click warns, and the view still gets the keyboard.
    CMessageBoxService::Instance().ClearShown();
    CPaletteBar::s_nMenuId = 1;
    frame->SetFocus();
    display.InjectClick(caption, display::Button::Right);
    AfxPumpPending();
    const auto& shown = CMessageBoxService::Instance().Shown();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(CString("Can't find menu."), shown[0].text);
    EXPECT_EQ(view->m_hWnd, ::GetFocus());
}

TEST_F(PaletteBarTest, ScreenshotsOfTheSevenPalettes)
{
    frame->MoveWindow(600, 0, 300, 200);
    m.SelectTool(16403);
    m.SelectTool(16432);
    for (int i = 0; i < 7; ++i) {
        std::vector<DWORD> words(7, 0);
        words[static_cast<size_t>(i)] = PalWord(10, 10, true);
        Restore(words);
        ASSERT_EQ(std::vector<int>{i}, Shown());
        CString caption;
        m.GetBar(i)->GetWindowText(caption);
        std::string name(caption);
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        Screenshot("palette_" + std::to_string(i) + "_" + name);
    }
}

} // namespace
