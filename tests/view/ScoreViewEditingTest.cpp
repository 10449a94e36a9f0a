// Editing a score through a real score view on the headless display, driven only by injected mouse
// and key events and by the commands the menus send: band and block selection, Delete, note entry
// by keys, the beam letter, page keys, nudging, the staff commands' states, undo and redo, the
// clipboard and a properties click on a dynamic. Every edit is one undo step whose undo gives back
// the saved file byte for byte.
#include "tests/view/ScoreViewFixture.h"

#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/System.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/undo/ops/GridDocument.h"
#include "tests/view/GridViewDocument.h"
#include "tests/view/StaffMusic.h"
#include "ui/textstyledlg/TextStylesDlg.h"
#include "undo/clipboard/ScoreClipboard.h"
#include "view/ScoreSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using measure_builder::CMeasureFiller;
using part_records::SaveScore;

constexpr UINT kCmdDelete = 57632;
constexpr UINT kCmdCopy = 57634;
constexpr UINT kCmdCut = 57635;
constexpr UINT kCmdPaste = 57637;
constexpr UINT kCmdUndo = 57643;
constexpr UINT kCmdRedo = 57644;
constexpr UINT kCmdRemoveStaff = 32921;
// Position words of the treble staff: the bottom line, the second line and a'' (ten steps up).
constexpr int kBottomLine = 0x88000;
constexpr int kSecondLine = kBottomLine + 2;
constexpr int kA2 = kBottomLine + 10;

using grid_view::CEditingDoc;
using staff_music::Music;


int CountEvents(const CMeasure& m)
{
    int n = 0;
    for (int i = 0; i < m.GetChunkCount(); ++i) n += m.GetChunk(i)->GetTag() == TAG_VERT ? 1 : 0;
    return n;
}

struct InstalledClipboard {
    InstalledClipboard() { SetApplicationScoreClipboard(&clipboard); }
    ~InstalledClipboard() { SetApplicationScoreClipboard(nullptr); }
    CScoreClipboard clipboard;
};

// Records what an update handler set.
class CProbeCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        enabled = on != FALSE;
        CCmdUI::Enable(on);
    }
    bool enabled = false;
};

template <int Staves, int Bars> class EditingViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(UseSourceResources());
        GetPaletteManager().Reset();
        MusicFontAvailable();
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        app.RestoreAllDefaults();
        SetApplicationProperties(&app);
        AfxSetDisplay(&display);
        ASSERT_NE(doc.d.part, nullptr);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800), nullptr, 0));
        winApp.m_pMainWnd = &top;
        view = new CKantorel4View;
        doc.AddView(view);
        ASSERT_TRUE(view->Create(nullptr, "Score", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &top, 1));
        view->OnInitialUpdate();
        view->SetFocus();
        AfxPumpPending();
        ASSERT_NE(view->GetController(), nullptr);
        AfxClearBeeps();
    }
    void TearDown() override
    {
        winApp.m_pMainWnd = nullptr;
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        GetPaletteManager().Reset();
    }

    CScoreEditController& C() { return *view->GetController(); }
    grid_document::Document& D() { return doc.d; }
    std::vector<BYTE> Save() { return SaveScore(doc.d.score); }
    // The score changed under the view: laid out again, and the view told.
    void Relayout()
    {
        doc.d.score.Recalc(nullptr);
        C().ZeroSnapshot();
        view->OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
        Paint();
    }
    void Paint()
    {
        view->Invalidate(TRUE);
        view->UpdateWindow();
        AfxPumpPending();
    }
    void Command(UINT id)
    {
        view->SendMessage(WM_COMMAND, id, 0);
        AfxPumpPending();
    }
    bool Enabled(UINT id)
    {
        CProbeCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(view, TRUE);
        return ui.enabled;
    }
    CPoint Screen(CPoint client)
    {
        view->ClientToScreen(&client);
        return client;
    }
    void Type(UINT vk, bool shift = false, bool ctrl = false) { TypeKey(display, vk, shift, ctrl); }
    void Drag(CPoint from, CPoint to, display::Button button = display::Button::Left)
    {
        display.InjectMouseMove(Screen(from));
        AfxPumpPending();
        display.InjectButton(Screen(from), button, true);
        AfxPumpPending();
        display.InjectMouseMove(Screen(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2)));
        AfxPumpPending();
        display.InjectMouseMove(Screen(to));
        AfxPumpPending();
        display.InjectButton(Screen(to), button, false);
        AfxPumpPending();
    }
    void Click(CPoint at) { Drag(at, at); }
    // The client point over the staff position in the bar of the first line, `fraction` (0..1)
    // across the bar's content.
    CPoint ClientAt(int bar, int staff, double fraction, int position)
    {
        Paint();
        CPageLine* line = C().GetPageLine();
        EXPECT_NE(line, nullptr);
        if (!line) return {};
        CLineStaff* lineStaff = line->GetLineStaff(staff);
        CMeasure* m = D().Cell(bar, staff);
        int x = lineStaff->GetDrawnGeometry().left;
        const int index = lineStaff->IndexOfMeasure(m);
        EXPECT_GE(index, 0) << "bar " << bar << " is not on the first line";
        for (int i = 0; i < index; ++i) x += lineStaff->GetMeasure(i)->GetSystemWidth();
        x += m->GetContentLeft() + static_cast<int>(m->GetContentWidth() * fraction);
        CScoreDrawer& drawer = C().GetDrawer();
        drawer.SetCurrentLineStaff(lineStaff);
        const double zoom = view->GetZoom();
        const CPoint page(static_cast<int>(x * zoom / 100), drawer.StaffPositionToY(position));
        return ToClient(page);
    }
    CPoint ToClient(CPoint page)
    {
        const CPoint origin = view->ToPagePixels(CPoint(0, 0));
        return CPoint(page.x - origin.x, page.y - origin.y);
    }
    // A quarter chord of one note at the start of the measure.
    CStemChunk* Quarter(int bar, int staff, DWORD firstId, int position, int accidental = 0)
    {
        CMeasure& m = *D().Cell(bar, staff);
        CMeasureFiller fill(m, firstId);
        CStemChunk* stem = fill.Stem(fill.Event(0x800), 0, 4, {{position, accidental}});
        m.RecalcTimes();
        stem->GetVerticalEvent()->RefreshPitches();
        return stem;
    }
    // Four quarters in the bar, the notes at the staff positions, laid out again.
    void BarOfQuarters(int bar, DWORD firstId, std::initializer_list<int> positions)
    {
        CMeasure& m = *D().Cell(bar, 0);
        CMeasureFiller fill(m, firstId);
        int at = 0x800;
        for (int position : positions) {
            fill.Stem(fill.Event(at), 0, 4, {{position, 0}});
            at += 0x2000;
        }
        m.RecalcTimes();
        m.RecalcPitches();
        Relayout();
    }
    // Undo and redo through the view's commands: the file before, then the file after.
    void ExpectUndoRedoCommands(const std::vector<BYTE>& before, const std::vector<BYTE>& after)
    {
        Command(kCmdUndo);
        EXPECT_EQ(Save(), before);
        Command(kCmdRedo);
        EXPECT_EQ(Save(), after);
        Command(kCmdUndo);
        EXPECT_EQ(Save(), before);
    }

    CWinApp winApp{"ScoreViewEditingTest"};
    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CEditingDoc doc{Staves, Bars};
    dialogtest::CScriptWnd top;
    CKantorel4View* view = nullptr;
};

using ScoreViewEditingTest = EditingViewFixture<2, 8>;
using ScoreViewEditingOneStaffTest = EditingViewFixture<1, 4>;
using ScoreViewEditingLongTest = EditingViewFixture<1, 80>;

TEST_F(ScoreViewEditingTest, BandDragSelectsElementsDeleteRemovesThemAndOneUndoRestores)
{
    Quarter(0, 0, 7000, kSecondLine);
    Quarter(1, 0, 7100, kSecondLine + 1);
    Quarter(3, 0, 7200, kSecondLine + 2);   // outside the band
    Relayout();
    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    const std::vector<BYTE> before = Save();

    // From above-left of bar 0 to below-right of bar 1 on the first staff.
    Drag(ClientAt(0, 0, 0.0, kBottomLine + 14) + CPoint(-4, 0), ClientAt(1, 0, 0.9, kBottomLine - 6));
    EXPECT_EQ(D().t->GetDepth(), 0);
    const std::vector<CScoreObject*>& picked = C().GetSelection().GetElements();
    EXPECT_FALSE(picked.empty());
    EXPECT_EQ(Save(), before);   // selecting changes nothing in the file

    Command(kCmdDelete);
    EXPECT_EQ(D().t->GetDepth(), 0);
    EXPECT_EQ(D().history.GetCount(), 1u);
    EXPECT_EQ(CountEvents(*D().Cell(0, 0)), 0);
    EXPECT_EQ(CountEvents(*D().Cell(1, 0)), 0);
    EXPECT_EQ(CountEvents(*D().Cell(3, 0)), 1);
    const std::vector<BYTE> after = Save();
    ExpectUndoRedoCommands(before, after);
    EXPECT_EQ(CountEvents(*D().Cell(0, 0)), 1);
}

// The modes chosen by keys, as a user does: Esc (properties), then O (select).
TEST_F(ScoreViewEditingTest, SelectModeByKeysThenABandAndDeleteRemoveTheNotes)
{
    Quarter(0, 0, 7000, kSecondLine);
    Quarter(1, 0, 7100, kSecondLine + 1);
    Relayout();
    Type(VK_ESCAPE);
    Type('O');
    ASSERT_TRUE(GetPaletteManager().IsMode(TOOLMODE_SELECT));
    Drag(ClientAt(0, 0, 0.0, kBottomLine + 14) + CPoint(-4, 0), ClientAt(1, 0, 0.9, kBottomLine - 6));
    EXPECT_FALSE(C().GetSelection().GetElements().empty());
    Command(kCmdDelete);
    EXPECT_EQ(CountEvents(*D().Cell(0, 0)), 0);
    EXPECT_EQ(CountEvents(*D().Cell(1, 0)), 0);
}

TEST_F(ScoreViewEditingTest, RightDragSelectsTheBlockOfBars)
{
    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    Drag(ClientAt(1, 0, 0.5, kBottomLine + 4), ClientAt(2, 1, 0.5, kBottomLine + 4), display::Button::Right);
    EXPECT_EQ(D().t->GetDepth(), 0);
    const std::vector<CMeasure*>& measures = C().GetSelection().GetMeasures();
    const std::set<CMeasure*> got(measures.begin(), measures.end());
    const std::set<CMeasure*> want = {D().Cell(1, 0), D().Cell(2, 0), D().Cell(1, 1), D().Cell(2, 1)};
    EXPECT_EQ(got, want);
    EXPECT_EQ(measures.size(), 4u);
    for (CMeasure* m : want) EXPECT_TRUE(m->IsWholeSelected());
    EXPECT_FALSE(D().Cell(0, 0)->IsWholeSelected());
    EXPECT_FALSE(D().Cell(3, 1)->IsWholeSelected());
}

TEST_F(ScoreViewEditingTest, CopiedBarsPasteAtBarFiveAndCutIsOneStep)
{
    InstalledClipboard installed;
    Quarter(1, 0, 7000, kBottomLine + 1);
    Quarter(2, 0, 7100, kBottomLine + 2);
    Quarter(3, 0, 7200, kBottomLine + 3);
    Relayout();
    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    Drag(ClientAt(1, 0, 0.5, kBottomLine + 4), ClientAt(2, 0, 0.5, kBottomLine + 4), display::Button::Right);
    ASSERT_EQ(C().GetSelection().GetMeasures().size(), 2u);
    const std::vector<BYTE> before = Save();
    Command(kCmdCopy);
    EXPECT_EQ(Save(), before);
    EXPECT_EQ(D().history.GetCount(), 0u);
    ASSERT_NE(installed.clipboard.GetCopiedPart(), nullptr);

    // A right click in bar 5 makes it the selection's top-left measure.
    Click(ClientAt(5, 0, 0.5, kBottomLine + 4));
    Drag(ClientAt(5, 0, 0.5, kBottomLine + 4), ClientAt(5, 0, 0.6, kBottomLine + 4), display::Button::Right);
    ASSERT_EQ(C().GetSelection().GetMeasures().size(), 1u);
    ASSERT_EQ(C().GetSelection().GetMeasures()[0], D().Cell(5, 0));
    Command(kCmdPaste);
    EXPECT_EQ(D().t->GetDepth(), 0);
    EXPECT_EQ(D().history.GetCount(), 1u);
    EXPECT_EQ(D().history.GetUndoLabelId(), static_cast<UINT>(IDS_PASTE));
    EXPECT_EQ(Music(D().Grid()), "|| 0=4:66| 0=4:67| 0=4:69|| 0=4:66| 0=4:67|");
    const std::vector<BYTE> pasted = Save();
    ExpectUndoRedoCommands(before, pasted);

    // Cut: the two bars selected again go, one step.
    Drag(ClientAt(1, 0, 0.5, kBottomLine + 4), ClientAt(2, 0, 0.5, kBottomLine + 4), display::Button::Right);
    ASSERT_EQ(C().GetSelection().GetMeasures().size(), 2u);
    const std::vector<BYTE> beforeCut = Save();
    const LONG step = D().history.GetCurrentIndex();
    Command(kCmdCut);
    EXPECT_EQ(D().t->GetDepth(), 0);
    EXPECT_EQ(D().history.GetCurrentIndex(), step + 1);
    EXPECT_EQ(D().history.GetUndoLabelId(), static_cast<UINT>(IDS_CUT));
    EXPECT_EQ(CountEvents(*D().Cell(1, 0)), 0);
    EXPECT_EQ(CountEvents(*D().Cell(2, 0)), 0);
    EXPECT_EQ(Music(*installed.clipboard.GetCopiedPart()->GetGrid()), "| 0=4:66| 0=4:67");
    ExpectUndoRedoCommands(beforeCut, Save());
}

TEST_F(ScoreViewEditingTest, RemoveCurrentStaffIsEnabledWithTwoStaves)
{
    EXPECT_TRUE(Enabled(kCmdRemoveStaff));
}

TEST_F(ScoreViewEditingOneStaffTest, RemoveCurrentStaffIsDisabledWithOneStaff)
{
    EXPECT_FALSE(Enabled(kCmdRemoveStaff));
}

// N, 4, C, D, E in a bar of quarters: N has no meaning, 4 chooses the eighth note in insert mode,
// C is insert mode, D the dot tool alone (the note value is let go) and E has no meaning. No key
// enters or changes a note.
TEST_F(ScoreViewEditingOneStaffTest, LettersAndDigitsChooseToolsAndEnterNoNote)
{
    BarOfQuarters(0, 7000, {kSecondLine, kSecondLine + 1, kSecondLine + 2, kSecondLine + 3});
    const std::string quarters = "| 0=4:67 43008=4:69 86016=4:71 129024=4:72|||";
    ASSERT_EQ(Music(D().Grid()), quarters);
    CPaletteManager& palette = GetPaletteManager();
    palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_PROPERTIES);
    const std::vector<BYTE> before = Save();
    struct Step {
        UINT key;
        DWORD mode;    // the exclusive mode after the key
        UINT tool;     // the current palette tool after it
    };
    const Step steps[] = {
        {'N', TOOLMODE_PROPERTIES, 0},
        {'4', TOOLMODE_INSERT, 16404},
        {'C', TOOLMODE_INSERT, 16404},
        {'D', TOOLMODE_INSERT, ID_TOOL_DOT},
        {'E', TOOLMODE_INSERT, ID_TOOL_DOT},
    };
    for (const Step& step : steps) {
        Type(step.key);
        SCOPED_TRACE(static_cast<char>(step.key));
        EXPECT_EQ(palette.GetToolMode() & TOOLMODE_GROUP, step.mode);
        EXPECT_EQ(palette.GetCurrentTool(), step.tool);
        EXPECT_EQ(Music(D().Grid()), quarters);
    }
    EXPECT_FALSE(palette.IsToolSelected(16404));
    EXPECT_EQ(Save(), before);
    EXPECT_EQ(D().history.GetCount(), 0u);
    EXPECT_TRUE(AfxGetBeeps().empty());
}

TEST_F(ScoreViewEditingOneStaffTest, TheBeamLetterCyclesOnlyWithAnEighthTool)
{
    CPaletteManager& palette = GetPaletteManager();
    palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_INSERT);
    palette.SelectTool(16403);
    Type('A');
    for (UINT beam : {16410u, 16411u, 16412u}) EXPECT_FALSE(palette.IsToolSelected(beam)) << beam;
    EXPECT_TRUE(palette.IsToolSelected(16403));

    palette.SelectTool(16404);
    for (UINT beam : {16410u, 16411u, 16412u}) {
        Type('A');
        EXPECT_TRUE(palette.IsToolSelected(beam)) << beam;
        EXPECT_TRUE(palette.IsToolSelected(16404)) << beam;
    }
    EXPECT_EQ(D().history.GetCount(), 0u);
}

TEST_F(ScoreViewEditingOneStaffTest, CtrlUpMovesASelectedSharpUpAStep)
{
    CStemChunk* sharp = Quarter(0, 0, 7000, kA2, ACC_SHARP);
    Relayout();
    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    sharp->Select();
    const std::vector<BYTE> before = Save();
    Type(VK_UP, false, true);
    EXPECT_EQ(D().history.GetCount(), 1u);
    EXPECT_EQ(sharp->GetNote(0)->GetPositionWord(), kA2 + 1);
    EXPECT_EQ(sharp->GetNote(0)->GetAccidental(), ACC_SHARP);
    ExpectUndoRedoCommands(before, Save());
}

TEST_F(ScoreViewEditingLongTest, PageDownAndUpTurnThePages)
{
    ASSERT_GT(C().GetPageCount(), 1);
    ASSERT_EQ(C().GetPageIndex(), 0);
    Type(VK_NEXT);
    EXPECT_EQ(C().GetPageIndex(), 1);
    Type(VK_PRIOR);
    EXPECT_EQ(C().GetPageIndex(), 0);
    // On the first page Page Up stays there.
    Type(VK_PRIOR);
    EXPECT_EQ(C().GetPageIndex(), 0);
}

TEST_F(ScoreViewEditingOneStaffTest, PropertiesClickOnADynamicOpensItsDialogAndCancelLeavesNoStep)
{
    auto symbol = std::make_unique<CDynaSymbolChunk>(7000, 7);
    symbol->SetPosition(0x1000);
    auto* dyns = static_cast<CDynaSymbolChunk*>(D().Cell(0, 0)->AddChunk(std::move(symbol)));
    ASSERT_NE(dyns, nullptr);
    dyns->SetVelocity(77);
    Relayout();
    GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_PROPERTIES);

    // The symbol's item, and the client point at its middle (its y in fine position words, 256 a step).
    CLineStaff* lineStaff = C().GetLineStaff();
    ASSERT_NE(lineStaff, nullptr);
    const CScreenItem* item = nullptr;
    for (int index : lineStaff->GetPlainItems())
        if (const CScreenItem* it = lineStaff->GetItemPool()->Get(index); it && it->element == dyns) item = it;
    ASSERT_NE(item, nullptr);
    CScoreDrawer& drawer = C().GetDrawer();
    drawer.SetCurrentLineStaff(lineStaff);
    const double zoom = view->GetZoom();
    const int x = lineStaff->GetDrawnGeometry().left + (item->left + item->right) / 2;
    const CPoint page(static_cast<int>(x * zoom / 100), drawer.StaffPositionToY((item->top + item->bottom) / 2 / 256));
    const CPoint at = ToClient(page);

    // The pointer over it makes it the hot element.
    display.InjectMouseMove(Screen(at));
    AfxPumpPending();
    ASSERT_NE(C().GetHotItem(), nullptr);
    EXPECT_EQ(C().GetHotItem()->element, dyns);
    const std::vector<BYTE> before = Save();
    bool shown = false;
    // The dialog runs a modal loop of its own: the script looks for it there, a few times.
    int tries = 0;
    std::function<void()> answer = [&] {
        auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
        if (!dlg) {
            if (++tries < 20) top.RunWhenUp(answer);
            return;
        }
        shown = true;
        // Cancel pressed as the user does.
        CWnd* cancel = dlg->GetDlgItem(IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        CRect r;
        cancel->GetWindowRect(&r);
        display.InjectClick(r.CenterPoint());
        AfxPumpPending();
    };
    // Posted messages go before the display's events: the press is sent to the view after the
    // script is posted, as the display would deliver it.
    top.RunWhenUp(answer);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    AfxPumpPending();
    EXPECT_TRUE(shown);
    EXPECT_EQ(D().t->GetDepth(), 0);
    EXPECT_EQ(D().history.GetCount(), 0u);
    EXPECT_EQ(Save(), before);
}

}  // namespace

namespace {

// The text style command (also sent by the document settings' "Text styles" item): the texts are
// measured again after Cancel and after OK; OK is one undo step "Change text styles".
TEST_F(ScoreViewEditingOneStaffTest, TextStylesCommandEditsTheStylesAsOneStepAndMeasuresTheTextsAgain)
{
    constexpr UINT kCmdTextStyles = 33212;
    auto block = std::make_unique<CTextChunk>(7100);
    block->SetPosition(0x1000);
    block->SetTextBlock(tagTextLines{{CString("dolce")}, 0});
    auto* text = static_cast<CTextChunk*>(D().Cell(0, 0)->AddChunk(std::move(block)));
    Relayout();
    EXPECT_TRUE(Enabled(kCmdTextStyles));
    const std::vector<BYTE> before = Save();
    const auto modifyDefault = [&](int button) {
        top.RunWhenUp([button] {
            auto* dlg = dynamic_cast<CTextStylesDlg*>(CWnd::GetActiveWindow());
            ASSERT_NE(dlg, nullptr);
            ASSERT_EQ(0, dlg->GetCurrentStyle());
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CTextStylesDlg::kModify, BN_CLICKED));
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED));
        });
    };
    LOGFONT large{};
    std::strncpy(large.lfFaceName, "Times New Roman", sizeof large.lfFaceName - 1);
    large.lfHeight = -48;
    CCommonDialogAnswers::Instance().Clear();
    CCommonDialogAnswers::Instance().PushFont(CFontAnswer{large, RGB(0, 0, 0)});
    modifyDefault(IDCANCEL);
    Command(kCmdTextStyles);
    EXPECT_EQ(Save(), before);
    EXPECT_FALSE(D().history.CanUndo());
    const int height = text->GetTextHeight();
    EXPECT_GT(height, 0);
    CCommonDialogAnswers::Instance().PushFont(CFontAnswer{large, RGB(0, 0, 0)});
    modifyDefault(IDOK);
    Command(kCmdTextStyles);
    EXPECT_EQ(-48, D().score.GetTextStyles().GetAt(0).font.lfHeight);
    EXPECT_GT(text->GetTextHeight(), height);
    ASSERT_TRUE(D().history.CanUndo());
    EXPECT_EQ(IDS_CHANGE_TEXT_STYLES, D().history.GetUndoLabelId());
    const std::vector<BYTE> after = Save();
    EXPECT_NE(after, before);
    ExpectUndoRedoCommands(before, after);
    CCommonDialogAnswers::Instance().Clear();
}

}  // namespace
