// Note entry through the editing controller on a headless score view: palette clicks at document
// points, each one undo step whose undo gives the saved file back byte for byte, and the screen
// after the clicks.
#include "tests/view/ScoreViewFixture.h"

#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/System.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tests/undo/ops/GridDocument.h"
#include "tests/view/GridViewDocument.h"
#include "tests/view/StaffMusic.h"
#include "ui/expressiondlg/ExpressionDlg.h"
#include "view/NoteEntry.h"
#include "view/ScoreSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using part_records::SaveScore;
using staff_music::Music;

// Staff positions of the treble staff's lines, bottom to top.
constexpr int kLine1 = 32768, kLine2 = 32770, kLine4 = 32774, kLine5 = 32776;
constexpr int kQuarter = 43008;

// One treble staff in G major, 4/4; its history starts empty.
class CEntryDoc : public grid_view::CEditingDoc {
public:
    explicit CEntryDoc(int bars) : CEditingDoc(1, bars) {}
    CMeasure* M(int bar) const { return d.Cell(bar, 0); }
    std::vector<BYTE> Save() { return SaveScore(d.score); }
};

template <int Bars> class EntryViewFixture : public ::testing::Test {
public:
    static constexpr int kBars = Bars;

    void SetUp() override
    {
        InstallViewSettings(app);
        AfxSetDisplay(&display);
        ASSERT_NE(doc.d.part, nullptr);
        ASSERT_GT(doc.d.score.GetPageCount(), 0);
        view = new CKantorel4View;
        ASSERT_TRUE(ShowViewInTop(top, doc, view));
        view->OnInitialUpdate();
        AfxPumpPending();
        ASSERT_NE(view->GetController(), nullptr);
        AfxClearBeeps();
    }
    void TearDown() override { RemoveViewWindow(top); }

    CScoreEditController& C() { return *view->GetController(); }
    CPaletteManager& Palette() { return GetPaletteManager(); }
    void UseTool(UINT tool, DWORD mode = TOOLMODE_INSERT)
    {
        Palette().SetToolMode(TOOLMODE_GROUP, mode);
        if (!Palette().IsToolSelected(tool)) Palette().SelectTool(tool);
    }
    // The document point over the staff position at the time of the bar, on the current line staff.
    tagDocPoint At(int bar, int time, int position)
    {
        // The line staff's items and place come from its last drawing.
        EXPECT_TRUE(C().EnsureValid());
        view->Invalidate(TRUE);
        view->UpdateWindow();
        AfxPumpPending();
        CLineStaff* staff = C().GetLineStaff();
        CMeasure* m = doc.M(bar);
        int x = staff->GetDrawnGeometry().left;
        for (int i = 0; i < staff->IndexOfMeasure(m); ++i) x += staff->GetMeasure(i)->GetSystemWidth();
        x += m->GetContentLeft() + static_cast<int>(static_cast<long long>(m->GetContentWidth()) * m->TimeToPosition(time) / 32768);
        CScoreDrawer& drawer = C().GetDrawer();
        drawer.SetCurrentLineStaff(staff);
        // Half a staff space right of an event's column: over its note heads.
        const double zoom = view->GetZoom();
        if (m->FindNearestVert(m->TimeToPosition(time), 0)) x += static_cast<int>(drawer.GetStaffSpace() * 100 / zoom / 2);
        const int y = drawer.StaffPositionToY(0x80000 | position);
        return CScoreEditController::MakeDocPoint(CPoint(static_cast<int>(x * zoom / 100), y), zoom);
    }

    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CEntryDoc doc{kBars};
    CWnd top;
    CKantorel4View* view = nullptr;
};

using ControllerNoteEntryTest = EntryViewFixture<3>;

struct ClickCase {
    const char* name;
    bool withG4;     // a quarter G4 at the bar's start, entered through the model first
    UINT tool;
    UINT dot;        // selected after the tool; 0 none
    DWORD mode;
    int time;
    int position;
    int hover;       // a staff position the pointer rests on first at the same time; 0 none
    UINT label;
    std::string music;
};

const ClickCase kClickCases[] = {
    {"quarter on the second line is G4", false, 16403, 0, TOOLMODE_INSERT, 0, kLine2, 0, IDS_INSERT_NOTE, "| 0=4:67||"},
    {"quarter on the top line is F sharp", false, 16403, 0, TOOLMODE_INSERT, 0, kLine5, 0, IDS_INSERT_NOTE, "| 0=4:78||"},
    {"eighth with the dot", false, 16404, 16432, TOOLMODE_INSERT, 0, kLine2, 0, IDS_INSERT_NOTE, "| 0=5.:67||"},
    {"past the end of its voice the note follows the voice", false, 16403, 0, TOOLMODE_INSERT, 2 * kQuarter, kLine1, 0,
     IDS_INSERT_NOTE, "| 0=4:64||"},
    {"on a chord the guide stands after it", true, 16403, 0, TOOLMODE_INSERT, 0, kLine5, 0, IDS_INSERT_NOTE,
     "| 0=4:67 43008=4:78||"},
    {"rest tool", false, 16424, 0, TOOLMODE_INSERT, 0, kLine2, 0, IDS_INSERT_REST, "| 0=r3||"},
    {"cluster adds the pitch to the chord", true, 16409, 0, TOOLMODE_INSERT, 0, kLine4, kLine2, IDS_INSERT_NOTE,
     "| 0=4:67,74||"},
    {"sharp on a note", true, 16416, 0, TOOLMODE_INSERT, 0, kLine2, 0, IDS_INSERT_ACCIDENTAL, "| 0=4:68||"},
    {"delete mode removes the note", true, 16403, 0, TOOLMODE_DELETE, 0, kLine4, 0, IDS_DELETE_NOTE, "|||"},
};

TEST_F(ControllerNoteEntryTest, ClickAppliesTheToolAtThePointAsOneUndoStep)
{
    for (const ClickCase& c : kClickCases) {
        SCOPED_TRACE(c.name);
        CNoteEntry model(*doc.d.t);
        if (c.withG4) {
            ASSERT_NE(model.InsertNote(doc.M(0), kLine2, 0, 4, 0, 0, false), nullptr);
            doc.d.score.Recalc(doc.d.part);
        }
        UseTool(c.tool, c.mode);
        if (c.dot) UseTool(c.dot, c.mode);
        if (c.hover) C().TrackHover(At(0, c.time, c.hover), false);
        const tagDocPoint point = At(0, c.time, c.position);
        const std::vector<BYTE> before = doc.Save();
        const LONG step = doc.d.history.GetCurrentIndex();
        ASSERT_TRUE(C().ApplyEntryClick(point));
        EXPECT_TRUE(AfxGetBeeps().empty());
        EXPECT_EQ(doc.d.history.GetCurrentIndex(), step + 1);
        EXPECT_EQ(doc.d.history.GetUndoLabelId(), c.label);
        EXPECT_EQ(Music(doc.d.Grid()), c.music);
        EXPECT_FALSE(doc.d.t->IsActionOpen());
        // The controller laid the score out again.
        EXPECT_EQ(C().GetSnapshot(), doc.d.score.GetChangeCounter());
        const std::vector<BYTE> after = doc.Save();
        ASSERT_TRUE(doc.d.history.Undo());
        EXPECT_EQ(doc.Save(), before);
        ASSERT_TRUE(doc.d.history.Redo());
        EXPECT_EQ(doc.Save(), after);
        // Back to the empty staff for the next row.
        while (doc.d.history.CanUndo()) ASSERT_TRUE(doc.d.history.Undo());
        Palette().Reset();
        AfxClearBeeps();
    }
}

// The expression tool asks for the text: Cancel uses the click and records nothing; OK puts a new
// element with the text at the guide as one step "Insert expression".
TEST_F(ControllerNoteEntryTest, TheExpressionToolInsertsTheTextTypedAtTheGuide)
{
    ASSERT_TRUE(UseSourceResources());
    dialogtest::CScriptWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Script", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0));
    const auto answer = [&](const char* text, int button) {
        frame.RunWhenUp([text, button] {
            auto* dlg = dynamic_cast<CExpressionDlg*>(CWnd::GetActiveWindow());
            ASSERT_NE(nullptr, dlg);
            dlg->SetDlgItemText(CExpressionDlg::kText, text);
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED));
        });
    };
    const auto expressions = [&] {
        std::vector<CExpressionChunk*> found;
        for (int i = 0; i < doc.M(0)->GetChunkCount(); ++i)
            if (auto* e = dynamic_cast<CExpressionChunk*>(doc.M(0)->GetChunk(i))) found.push_back(e);
        return found;
    };
    UseTool(CExpressionChunk::kToolId);
    const tagDocPoint point = At(0, 2 * kQuarter, kLine2);
    const std::vector<BYTE> before = doc.Save();
    const LONG step = doc.d.history.GetCurrentIndex();
    answer("dolce", IDCANCEL);
    EXPECT_TRUE(C().ApplyEntryClick(point));
    answer("", IDOK);
    EXPECT_TRUE(C().ApplyEntryClick(point));
    EXPECT_EQ(doc.Save(), before);
    EXPECT_FALSE(doc.d.history.CanUndo());
    answer("dolce", IDOK);
    ASSERT_TRUE(C().ApplyEntryClick(point));
    ASSERT_EQ(step + 1, doc.d.history.GetCurrentIndex());
    EXPECT_EQ(IDS_INSERT_EXPRESSION, doc.d.history.GetUndoLabelId());
    EXPECT_FALSE(doc.d.t->IsActionOpen());
    const std::vector<CExpressionChunk*> inserted = expressions();
    ASSERT_EQ(1u, inserted.size());
    EXPECT_EQ(CString("dolce"), inserted[0]->GetText());
    // At the time column under the pointer (the middle of the empty bar).
    EXPECT_NEAR(doc.M(0)->TimeToPosition(2 * kQuarter), inserted[0]->GetPosition(), 512);
    const std::vector<BYTE> after = doc.Save();
    ASSERT_TRUE(doc.d.history.Undo());
    EXPECT_EQ(doc.Save(), before);
    EXPECT_TRUE(expressions().empty());
    ASSERT_TRUE(doc.d.history.Redo());
    EXPECT_EQ(doc.Save(), after);
    frame.DestroyWindow();
}

TEST_F(ControllerNoteEntryTest, ARefusedClickBeepsAndRecordsNothing)
{
    UseTool(16409);   // a cluster without a chord under the pointer
    const std::vector<BYTE> before = doc.Save();
    EXPECT_TRUE(C().ApplyEntryClick(At(0, 0, kLine2)));
    EXPECT_EQ(AfxGetBeeps().size(), 1u);
    EXPECT_EQ(doc.Save(), before);
    EXPECT_FALSE(doc.d.history.CanUndo());
    // A tool note entry does not know is not used; select mode is not note entry's.
    UseTool(16529);
    EXPECT_FALSE(C().ApplyEntryClick(At(0, 0, kLine2)));
    UseTool(16403, TOOLMODE_SELECT);
    EXPECT_FALSE(C().ApplyEntryClick(At(0, 0, kLine2)));
    EXPECT_EQ(doc.Save(), before);
}

TEST_F(ControllerNoteEntryTest, AfterClicksTheScreenIsThePlainDrawing)
{
    // Quarters C D E F# in the first bar and G in the second, each clicked above the middle line.
    UseTool(16403);
    const int positions[] = {32773, 32774, 32775, 32776};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(C().ApplyEntryClick(At(0, i * kQuarter, positions[i]))) << i;
    ASSERT_TRUE(C().ApplyEntryClick(At(1, 0, 32777)));
    EXPECT_TRUE(AfxGetBeeps().empty());

    // The same music built through the model and drawn on its own.
    CEntryDoc plain(kBars);
    CNoteEntry model(*plain.d.t);
    int time = 0;
    for (int position : {32773, 32774, 32775, 32776}) {
        ASSERT_NE(model.InsertNote(plain.M(0), position, time, 4, 0, 0, true), nullptr);
        time += kQuarter;
    }
    ASSERT_NE(model.InsertNote(plain.M(1), 32777, 0, 4, 0, 0, true), nullptr);
    plain.d.score.Recalc(plain.d.part);
    ASSERT_EQ(Music(plain.d.Grid()), Music(doc.d.Grid()));

    view->Invalidate(TRUE);
    AfxPumpPending();
    CBitmap screen;
    display.ComposeScreen(&screen);
    CRect client;
    view->GetClientRect(&client);
    CImageDC want(client.Width(), client.Height(), SCORE_VIEW_BACKGROUND);
    DrawViewAfresh(want, *view, plain.d.score);
    CPoint origin(0, 0);
    view->ClientToScreen(&origin);
    int bad = 0;
    for (int y = 0; y < want.Height(); ++y)
        for (int x = 0; x < want.Width(); ++x)
            if (screen.GetPixel(origin.x + x, origin.y + y) != want.GetPixel(x, y)) ++bad;
    if (bad) {
        display.SaveScreenshot(TestOutputDir() + "/note_entry_screen.png");
        want.SaveAsPng(TestOutputDir() + "/note_entry_expected.png");
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(ControllerNoteEntryTest, CustomTimeToolTakesThePalettesFraction)
{
    Palette().SetCustomValue(1, 3);
    Palette().SetCustomValue(2, 8);
    Palette().SetDialogRunner([](CDialog&) { return INT_PTR(IDCANCEL); });  // the tool's dialog keeps them
    UseTool(16497);
    Palette().SetDialogRunner(nullptr);
    const std::vector<BYTE> before = doc.Save();
    ASSERT_TRUE(C().ApplyEntryClick(At(0, 0, kLine2)));
    EXPECT_EQ(doc.d.history.GetUndoLabelId(), static_cast<UINT>(IDS_UNDO_CHANGE_TIME_SIGNATURE));
    EXPECT_EQ(doc.M(0)->GetBarDuration(), 3 * kQuarter / 2);
    ASSERT_TRUE(doc.d.history.Undo());
    EXPECT_EQ(doc.Save(), before);
}

} // namespace
