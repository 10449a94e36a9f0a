// The score view's input from injected mouse and key events on the headless display, in client
// pixels: the key tables (which commands the keys send), page keys and scrolling keys, the hand
// tool's page dragging, the context menu of a right click, the voice menus' owner-drawn items, and
// the rulers: the markers the view shows for the cursor and the drags done with the mouse, each one
// undo step whose undo gives back the saved file byte for byte.
#include "tests/view/ScoreViewFixture.h"

#include "app/shell/TitleMenu.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/sys/Registry.h"
#include "platform/ui/Menu.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/PageFormat.h"
#include "score/model/Part.h"
#include "score/model/ScoreObjectFinder.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tests/view/RulerMarkerLookup.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "view/RulerMarkers.h"
#include "view/ZoomWnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The test document with an undo history and a busy flag the controller's long work sets.
class CInputDoc : public CTestScoreDoc {
public:
    void StartHistory()
    {
        data.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&data);
        transaction = std::make_unique<COperationTransaction>(&data, &history, data.GetIdCounter());
    }
    COperationTransaction* GetTransaction() override { return transaction.get(); }
    bool* GetBusyFlag() override { return &busy; }

    COperationHistory history;
    std::unique_ptr<COperationTransaction> transaction;
};

// The view, noting every command it receives before its own handlers (if any) run.
class CInputView : public CKantorel4View {
public:
    std::vector<UINT> commands;

protected:
    BOOL OnAnyCommand(UINT id)
    {
        commands.push_back(id);
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CInputView, CKantorel4View)
    ON_COMMAND_EX_RANGE(1, 0xFFFF, OnAnyCommand)
END_MESSAGE_MAP()

// The view's parent passes scroll requests on to the view, as the score frame's splitter does.
class CScrollParent : public dialogtest::CScriptWnd {
public:
    CWnd* view = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if ((message == WM_HSCROLL || message == WM_VSCROLL) && view && view->m_hWnd)
            return view->SendMessage(message, wParam, lParam);
        return CScriptWnd::WindowProc(message, wParam, lParam);
    }
};

// What the progress shows while an indent drag runs: the document's busy flag at that moment.
class CBusyProbe : public CHeadlessProgressSink {
public:
    explicit CBusyProbe(const bool* busy) : m_busy(busy) {}
    void RunModal(CProgressWorker& worker) override
    {
        busyWhileRunning.push_back(*m_busy);
        CHeadlessProgressSink::RunModal(worker);
    }
    std::vector<bool> busyWhileRunning;

private:
    const bool* m_busy;
};

using ruler_markers::FindMarker;
using ruler_markers::Ids;

class ScoreViewInputTest : public BasicScoreViewTest<CInputDoc, CInputView, CScrollParent> {
protected:
    void BeforeShow() override
    {
        doc.StartHistory();
        top.view = view;
    }
    void InitialUpdate() override
    {
        // A lone pane: the rulers get their markers.
        view->SetPane(0, 1);
        view->OnInitialUpdate();
        view->SetFocus();
        AfxPumpPending();
        view->commands.clear();
    }

    CScoreEditController& C() { return *view->GetController(); }
    CPoint Screen(CPoint client)
    {
        view->ClientToScreen(&client);
        return client;
    }
    // A key pressed and let go with the modifiers held.
    void Type(UINT vk, bool shift = false, bool ctrl = false) { TypeKey(display, vk, shift, ctrl); }
    void Press(CPoint client, display::Button button = display::Button::Left)
    {
        display.InjectButton(Screen(client), button, true);
        AfxPumpPending();
    }
    void Release(CPoint client, display::Button button = display::Button::Left)
    {
        display.InjectButton(Screen(client), button, false);
        AfxPumpPending();
    }
    void Move(CPoint client)
    {
        display.InjectMouseMove(Screen(client));
        AfxPumpPending();
    }
    // A marker's client point (near or far half of its band).
    CPoint MarkerPoint(const CScoreRuler& ruler, const CScoreRuler::Marker& marker)
    {
        const int along = ruler.MarkerPixel(marker) + CScoreRuler::kBand;
        const int across = marker.nearSide ? 5 : 15;
        return ruler.IsVertical() ? CPoint(across, along) : CPoint(along, across);
    }
    // Drags the marker with the mouse by delta pixels along its ruler; answers the marker's
    // position when released (score units).
    int DragMarker(bool vertical, int id, int delta)
    {
        CScoreRuler& ruler = vertical ? view->GetVerticalRuler() : view->GetHorizontalRuler();
        const CScoreRuler::Marker* marker = FindMarker(ruler, id);
        EXPECT_NE(marker, nullptr) << id;
        if (!marker) return -1;
        // A marker off the window is scrolled into it first.
        const int extent = vertical ? kHeight : kWidth;
        const int along = ruler.MarkerPixel(*marker) + CScoreRuler::kBand;
        if (along < 40 || along > extent - 40) {
            const CPoint scroll = view->GetScrollPosition();
            if (vertical)
                view->ScrollToY(SB_THUMBTRACK, scroll.y + along - extent / 2);
            else
                view->ScrollToX(SB_THUMBTRACK, scroll.x + along - extent / 2);
            AfxPumpPending();
        }
        const CPoint from = MarkerPoint(ruler, *marker);
        const CPoint to = vertical ? CPoint(from.x, from.y + delta) : CPoint(from.x + delta, from.y);
        Press(from);
        EXPECT_EQ(ruler.GetDraggedId(), id);
        Move(to);
        const CScoreRuler::Marker* moved = FindMarker(ruler, id);
        const int position = moved ? moved->position : -1;
        Release(to);
        EXPECT_EQ(ruler.GetDraggedId(), 0);
        return position;
    }
};

// ---- keys ----

TEST_F(ScoreViewInputTest, KeysSendTheCommandsOfTheirTables)
{
    struct Case {
        const char* name;
        UINT vk;
        bool shift;
        bool ctrl;
        std::vector<UINT> commands;
    };
    const std::vector<Case> cases = {
        {"9", '9', false, false, {16400}},
        {"keypad 9", VK_NUMPAD0 + 9, false, false, {16400}},
        {"1", '1', false, false, {16401}},
        {"keypad 1", VK_NUMPAD0 + 1, false, false, {16401}},
        {"Ctrl+3 sharp", '3', false, true, {16416}},
        {"Ctrl+1 natural", '1', false, true, {16420}},
        {"Ctrl+4 nothing", '4', false, true, {}},
        {"Ctrl+A nothing", 'A', false, true, {}},
        {"Shift+3 rest 1/4", '3', true, false, {16425}},
        {"Shift+6 rest 1/32", '6', true, false, {16428}},
        {"Shift+7 nothing", '7', true, false, {}},
        {"Shift+R nothing", 'R', true, false, {}},
        {"A next beam", 'A', false, false, {32850}},
        {"D dot", 'D', false, false, {32848}},
        {"R rest 1/4", 'R', false, false, {16425}},
        {"Z cluster", 'Z', false, false, {32879}},
        {"X delete mode", 'X', false, false, {32878}},
        {"E not in the tables", 'E', false, false, {}},
        {"0 not in the tables", '0', false, false, {}},
    };
    for (const Case& c : cases) {
        view->commands.clear();
        Type(c.vk, c.shift, c.ctrl);
        EXPECT_EQ(view->commands, c.commands) << c.name;
    }
}

TEST_F(ScoreViewInputTest, ShiftRestoresParkedToolsOnTheRestKeysAndOnRelease)
{
    CPaletteManager& palette = GetPaletteManager();
    palette.SelectTool(16404);
    palette.SaveTools();
    // Tools parked: another tool meanwhile, with the parked bit.
    palette.SelectTool(16432);
    palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_HELD);
    display.InjectKey(VK_SHIFT, true);
    display.InjectKey('3', true);
    display.InjectKey('3', false);
    AfxPumpPending();
    EXPECT_FALSE(palette.IsMode(TOOLMODE_HELD));
    // The parked tools came back, then the key's rest tool was chosen.
    EXPECT_TRUE(palette.IsToolSelected(16425));
    EXPECT_EQ(view->commands, (std::vector<UINT>{16425}));
    display.InjectKey(VK_SHIFT, false);
    AfxPumpPending();

    // Letting Shift go restores them too.
    palette.SelectTool(16432);
    palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_HELD);
    Type(VK_SHIFT);
    EXPECT_FALSE(palette.IsMode(TOOLMODE_HELD));
    EXPECT_TRUE(palette.IsToolSelected(16404));
}

TEST_F(ScoreViewInputTest, PageKeysHomeEndAndArrowsScrollOrTurnPages)
{
    // Page Up on the first page is disabled and sends nothing; Page Down turns, then Page Up back.
    Type(VK_PRIOR);
    Type(VK_NEXT);
    Type(VK_PRIOR);
    EXPECT_EQ(view->commands, (std::vector<UINT>{32808, 32807}));

    const int line = view->GetLineStep(SB_VERT);
    ASSERT_GT(line, 0);
    Type(VK_END);
    const int bottom = view->GetScrollPosition().y;
    EXPECT_EQ(bottom, view->GetScrollLimitPixels(SB_VERT));
    EXPECT_GT(bottom, line);
    Type(VK_UP);
    EXPECT_EQ(view->GetScrollPosition().y, bottom - line);
    Type(VK_HOME);
    EXPECT_EQ(view->GetScrollPosition().y, 0);
    Type(VK_DOWN);
    EXPECT_EQ(view->GetScrollPosition().y, line);
    // Ctrl with the arrows moves the selection, not the page.
    Type(VK_DOWN, false, true);
    Type(VK_UP, false, true);
    EXPECT_EQ(view->GetScrollPosition().y, line);

    const int x = view->GetScrollPosition().x;
    Type(VK_RIGHT);
    const int right = view->GetScrollPosition().x;
    EXPECT_GT(right, x);
    Type(VK_LEFT);
    EXPECT_EQ(view->GetScrollPosition().x, x);
    EXPECT_EQ(view->commands, (std::vector<UINT>{32808, 32807}));
    EXPECT_TRUE(doc.playerSteps.empty());
}

TEST_F(ScoreViewInputTest, LeftAndRightStepThePlayingSongByABar)
{
    doc.playing = true;
    const CPoint start = view->GetScrollPosition();
    Type(VK_RIGHT);
    Type(VK_RIGHT);
    Type(VK_LEFT);
    EXPECT_EQ(doc.playerSteps, (std::vector<int>{1, 1, -1}));
    EXPECT_EQ(view->GetScrollPosition(), start);
}

// ---- mouse ----

TEST_F(ScoreViewInputTest, HandToolDragsThePageOnlyWhileTheLeftButtonMoves)
{
    view->ScrollToX(SB_THUMBTRACK, 100);
    view->ScrollToY(SB_THUMBTRACK, 100);
    const CPoint start = view->GetScrollPosition();
    ASSERT_EQ(start, CPoint(100, 100));

    // Without the hand tool a drag scrolls nothing.
    Press(CPoint(400, 300));
    Move(CPoint(380, 290));
    Release(CPoint(380, 290));
    EXPECT_EQ(view->GetScrollPosition(), start);

    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_HAND);
    Move(CPoint(400, 300));
    EXPECT_EQ(view->GetScrollPosition(), start);
    Press(CPoint(400, 300));
    Move(CPoint(380, 290));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(120, 110));
    Move(CPoint(390, 300));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(110, 100));
    Release(CPoint(390, 300));
    // The button is up: moves leave the page where it is.
    Move(CPoint(300, 200));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(110, 100));
}

TEST_F(ScoreViewInputTest, RightClickOpensTheLayoutMenuOnlyInItsModes)
{
    struct Case {
        const char* name;
        DWORD mode;
        UINT tool;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"properties mode", TOOLMODE_PROPERTIES, 0, true},
        {"properties mode with a tool", TOOLMODE_PROPERTIES, 16403, true},
        {"insert mode without a tool", TOOLMODE_INSERT, 0, true},
        {"insert mode with a tool", TOOLMODE_INSERT, 16403, false},
        {"delete mode without a tool", TOOLMODE_DELETE, 0, true},
        {"select mode", TOOLMODE_SELECT, 0, false},
    };
    for (const Case& c : cases) {
        CPaletteManager& palette = GetPaletteManager();
        palette.Reset();
        if (c.tool) palette.SelectTool(c.tool);
        palette.SetToolMode(TOOLMODE_GROUP, c.mode);
        bool tracked = false;
        CString title;
        std::vector<UINT> items;
        // The menu tracks in a loop of its own: the script looks for it there, a few times.
        int tries = 0;
        std::function<void()> look = [&] {
            HMENU popup = AfxGetTrackedPopup();
            if (!popup) {
                if (++tries < 20) top.RunWhenUp(look);
                return;
            }
            tracked = true;
            if (auto* menu = DYNAMIC_DOWNCAST(CTitleMenu, CMenu::FromHandlePermanent(popup))) {
                title = menu->m_strTitle;
                for (int i = 0; i < menu->GetMenuItemCount(); ++i) items.push_back(menu->GetMenuItemID(i));
            }
            display.InjectKey(VK_ESCAPE, true);
            display.InjectKey(VK_ESCAPE, false);
        };
        top.RunWhenUp(look);
        view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(400, 300));
        view->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(400, 300));
        AfxPumpPending();
        EXPECT_EQ(tracked, c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(title, "Layout Properties") << c.name;
            // The title item, then "Go To..." and "Select entire part".
            EXPECT_EQ(items, (std::vector<UINT>{0, 32876, 32970})) << c.name;
        }
        EXPECT_EQ(AfxGetTrackedPopup(), nullptr) << c.name;
    }
}

// ---- voice menus ----

TEST_F(ScoreViewInputTest, VoiceMenuItemsShowTheirNameAndSwatch)
{
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_MENU;
    measure.itemData = 1;
    view->OnMeasureItem(0, &measure);
    EXPECT_EQ(measure.itemWidth, 64u);
    EXPECT_EQ(measure.itemHeight, static_cast<UINT>(GetSystemMetrics(SM_CYMENU)));

    struct Case {
        DWORD_PTR data;
        const char* text;
        int colour;
    };
    const Case cases[] = {{5, "All", PROP_COLOR_DEFAULT}, {1, "Voice 1", PROP_COLOR_VOICE_FIRST},
                          {4, "Voice 4", PROP_COLOR_VOICE_FIRST + 3}};
    // Colours that stand out from the menu's own.
    app.SetDword(PROP_COLOR_DEFAULT, RGB(10, 20, 30));
    for (int v = 0; v < 4; ++v) app.SetDword(PROP_COLOR_VOICE_FIRST + v, RGB(200, 10 * v, 40));
    for (const Case& c : cases) {
        CImageDC dc(64, 20, RGB(255, 255, 255));
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_MENU;
        item.itemAction = ODA_DRAWENTIRE;
        item.hDC = dc.GetSafeHdc();
        item.rcItem = CRect(0, 0, 64, 20);
        item.itemData = c.data;
        view->OnDrawItem(0, &item);
        // The swatch: a square as high as the item less 2 pixels each side, at its right end.
        EXPECT_EQ(dc.GetPixel(53, 10), app.GetDword(c.colour)) << c.text;
        EXPECT_EQ(dc.GetPixel(45, 10), RGB(255, 255, 255)) << c.text;

        CRecordingDC recording(64, 20);
        item.hDC = recording.GetSafeHdc();
        view->OnDrawItem(0, &item);
        bool drewText = false;
        for (const std::string& call : recording.GetCallStrings())
            if (call.find(std::string("\"") + c.text + "\"") != std::string::npos) drewText = true;
        EXPECT_TRUE(drewText) << c.text;
    }
}

// ---- rulers ----

TEST_F(ScoreViewInputTest, RulersShowTheMarkersOfTheCurrentPageLineAndStaves)
{
    // The same markers as the marker editor gives for the controller's cursor.
    CRulerMarkerEditor editor(&doc.score, nullptr);
    editor.SetCurrent(C().GetPart(), C().GetPage(), C().GetPageLine());
    CScoreRuler horizontal;
    CScoreRuler vertical;
    horizontal.Init(false);
    vertical.Init(true);
    editor.FillRulers(horizontal, vertical);
    ASSERT_FALSE(vertical.GetMarkers().empty());
    EXPECT_EQ(Ids(view->GetHorizontalRuler()), (std::vector<int>{256, 512, 768}));
    EXPECT_EQ(Ids(view->GetVerticalRuler()), Ids(vertical));
    for (const CScoreRuler::Marker& m : vertical.GetMarkers())
        EXPECT_EQ(FindMarker(view->GetVerticalRuler(), m.id)->position, m.position) << m.id;

    // "Names only": the name column only on the part's first line.
    doc.properties.SetInt(PROP_SHOW_PART_NAMES, 1);
    view->OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
    EXPECT_EQ(Ids(view->GetHorizontalRuler()), (std::vector<int>{256, 512, 768}));
    C().GoToNextLine();
    view->OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
    ASSERT_EQ(C().GetLineIndex(), 1);
    EXPECT_EQ(Ids(view->GetHorizontalRuler()), (std::vector<int>{256, 512}));
    // The second line's own line top.
    const CScoreRuler::Marker* lineTop = FindMarker(view->GetVerticalRuler(), 1024);
    ASSERT_NE(lineTop, nullptr);
    EXPECT_GT(lineTop->position, FindMarker(vertical, 1024)->position);

    // The hand tool hides them.
    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_HAND);
    view->OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
    EXPECT_TRUE(view->GetHorizontalRuler().GetMarkers().empty());
    EXPECT_TRUE(view->GetVerticalRuler().GetMarkers().empty());
}

TEST_F(ScoreViewInputTest, FullPageDisplayShowsMarginsOnlyForACentredPart)
{
    view->EnterPrintPreview();
    EXPECT_TRUE(view->GetHorizontalRuler().GetMarkers().empty());
    EXPECT_TRUE(view->GetVerticalRuler().GetMarkers().empty());
    view->LeavePrintPreview();

    doc.score.GetPart(0)->GetPageFormats().SetLayoutMode(PAGE_LAYOUT_CENTER_ON_PAGE);
    view->EnterPrintPreview();
    EXPECT_EQ(Ids(view->GetHorizontalRuler()), (std::vector<int>{3072, 3328}));
    EXPECT_EQ(Ids(view->GetVerticalRuler()), (std::vector<int>{2048, 2304}));
    view->LeavePrintPreview();
    EXPECT_EQ(Ids(view->GetHorizontalRuler()), (std::vector<int>{256, 512, 768}));
}

TEST_F(ScoreViewInputTest, MarkerDragsWithTheMouseAreOneUndoStepEach)
{
    struct Case {
        const char* name;
        bool vertical;
        int id;
        int delta;  // pixels along the ruler
        bool keepsPristine;
    };
    const std::vector<Case> cases = {
        {"second staff top", true, 1281, 10, false},
        {"first staff bottom", true, 1536, 12, false},
        {"line top", true, 1024, 8, false},
        {"left indent", false, 256, 15, false},
        {"right indent", false, 512, -15, false},
        {"name column", false, 768, 10, true},
        {"title offset", true, 2560, 6, true},
        {"composer offset", true, 2816, 6, true},
    };
    CBusyProbe probe(&doc.busy);
    C().SetRulerProgressSink(&probe);
    for (const Case& c : cases) {
        doc.score.SetParam(0, 1);
        view->OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
        const std::vector<BYTE> before = part_records::SaveScore(doc.score);
        const size_t steps = doc.history.GetCount();
        probe.busyWhileRunning.clear();
        const int position = DragMarker(c.vertical, c.id, c.delta);
        ASSERT_GE(position, 0) << c.name;
        EXPECT_EQ(doc.history.GetCount(), steps + 1) << c.name;
        EXPECT_EQ(doc.score.GetParam(0) != 0, c.keepsPristine) << c.name;
        EXPECT_FALSE(doc.busy) << c.name;
        // The indents change under progress with the busy flag set.
        if (c.id == 256 || c.id == 512) {
            EXPECT_EQ(probe.busyWhileRunning, (std::vector<bool>{true})) << c.name;
        }
        const std::vector<BYTE> after = part_records::SaveScore(doc.score);
        EXPECT_NE(after, before) << c.name;
        // The markers follow the change: the dragged one stands where it was let go.
        const CScoreRuler& ruler = c.vertical ? view->GetVerticalRuler() : view->GetHorizontalRuler();
        const CScoreRuler::Marker* marker = FindMarker(ruler, c.id);
        ASSERT_NE(marker, nullptr) << c.name;
        if (c.id != 1281) {  // the staff top moves by the halves of the two gaps
            // A staff bottom lands on whole line spacings.
            EXPECT_NEAR(marker->position, position, 6) << c.name;
        }
        ASSERT_TRUE(doc.history.Undo()) << c.name;
        doc.score.Recalc(nullptr);
        EXPECT_EQ(part_records::SaveScore(doc.score), before) << c.name;
        ASSERT_TRUE(doc.history.Redo()) << c.name;
        doc.score.Recalc(nullptr);
        EXPECT_EQ(part_records::SaveScore(doc.score), after) << c.name;
    }
}

TEST_F(ScoreViewInputTest, StaffTopDragSharesTheGapBetweenTheStaves)
{
    CPageLine* line = C().GetPageLine();
    ASSERT_NE(line, nullptr);
    ASSERT_GE(line->GetLineStaffCount(), 2);
    const CLineStaff* first = line->GetLineStaff(0);
    const CLineStaff* second = line->GetLineStaff(1);
    const long long gap = first->GetSpaceBelow() + second->GetSpaceAbove();
    const int staffTop = FindMarker(view->GetVerticalRuler(), 1281)->position;
    const int position = DragMarker(true, 1281, 20);
    const long long s = gap + position - staffTop;
    line = C().GetPageLine();
    EXPECT_EQ(line->GetLineStaff(1)->GetSpaceAbove(), s / 2);
    EXPECT_EQ(line->GetLineStaff(0)->GetSpaceBelow(), s / 2);
}

TEST_F(ScoreViewInputTest, ClientPointsReachTheControllerInPagePixels)
{
    view->ScrollToX(SB_THUMBTRACK, 100);
    view->ScrollToY(SB_THUMBTRACK, 50);
    ASSERT_EQ(view->GetScrollPosition(), CPoint(100, 50));
    EXPECT_EQ(view->ToPagePixels(CPoint(30, 40)), CPoint(110, 70));
    EXPECT_EQ(view->ToPagePixels(CPoint(20, 20)), CPoint(100, 50));
}

TEST_F(ScoreViewInputTest, TheFirstEditOfAPristineScoreShowsTheScanWindow)
{
    const std::filesystem::path dir = std::filesystem::path(TestOutputDir()) / "score_view_input";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("KANTOREL_CONFIG_DIR", (dir / "config").c_str(), 1);
    RegReloadAll();
    CZoomWnd* zoom = &CZoomWnd::Shared();
    ASSERT_TRUE(zoom->Create());
    ASSERT_FALSE(zoom->IsWindowVisible());

    // A drag that keeps the score pristine leaves the window hidden.
    doc.score.SetParam(0, 1);
    DragMarker(false, 768, 10);
    EXPECT_TRUE(doc.score.GetParam(0));
    EXPECT_FALSE(zoom->IsWindowVisible());
    // The first real edit shows it.
    DragMarker(true, 1024, 8);
    EXPECT_FALSE(doc.score.GetParam(0));
    EXPECT_TRUE(zoom->IsWindowVisible());
    // Later edits of a score no longer pristine leave it as it is.
    zoom->ShowWindow(SW_HIDE);
    DragMarker(true, 1024, 8);
    EXPECT_FALSE(zoom->IsWindowVisible());

    CZoomWnd::ReleaseShared();
    unsetenv("KANTOREL_CONFIG_DIR");
    RegReloadAll();
}

TEST_F(ScoreViewInputTest, PressAwayFromMarkersStartsNoDrag)
{
    const size_t steps = doc.history.GetCount();
    // Far left of the page in the top band: no marker within 5 pixels.
    Press(CPoint(22, 5));
    EXPECT_EQ(view->GetHorizontalRuler().GetDraggedId(), 0);
    Move(CPoint(60, 5));
    Release(CPoint(60, 5));
    EXPECT_EQ(doc.history.GetCount(), steps);
}

}  // namespace
