// Note entry through the editing controller on a headless score view: palette clicks at document
// points and the note-entry keys, each one undo step whose undo gives the saved file back byte for
// byte; the caret, the selected entry, and the screen once note entry is off.
#include "tests/view/ScoreViewFixture.h"

#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/System.h"
#include "tests/undo/ops/GridDocument.h"
#include "tests/view/GridViewDocument.h"
#include "tests/view/StaffMusic.h"
#include "view/NoteEntry.h"
#include "view/ScoreSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using part_records::LoadScore;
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
    bool Key(UINT key, bool shift = false, bool ctrl = false) { return C().OnNoteEntryKey(key, shift, ctrl); }

    IPropertiesOwner app;
    display::CHeadlessDisplay display;
    CEntryDoc doc{kBars};
    CWnd top;
    CKantorel4View* view = nullptr;
};

using ControllerNoteEntryTest = EntryViewFixture<3>;
using ControllerNoteEntryLongTest = EntryViewFixture<12>;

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
    {"the time column under the pointer", false, 16403, 0, TOOLMODE_INSERT, 2 * kQuarter, kLine1, 0, IDS_INSERT_NOTE,
     "| 86016=4:64||"},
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

// The chord or rest of voice 0 at the time of the bar.
CDurationChunk* EntryAt(const CMeasure& m, int time)
{
    for (CMeasureChunk* c = m.FindFirstChunk(TAG_VERT); c; c = m.FindNextChunk(c, TAG_VERT))
        if (auto* event = static_cast<CVerticalEventChunk*>(c); event->GetStartTime() == time) return event->GetVoiceEntry(0);
    return nullptr;
}

TEST_F(ControllerNoteEntryTest, KeysEnterAtTheCaretOneStepEach)
{
    const std::vector<BYTE> empty = doc.Save();
    // Off, the keys keep their meaning.
    EXPECT_FALSE(C().IsNoteEntryOn());
    EXPECT_FALSE(Key('C'));
    ASSERT_TRUE(Key('N'));
    EXPECT_TRUE(C().IsNoteEntryOn());
    EXPECT_TRUE(C().IsInsertCursorVisible());   // the caret, drawn as the guide
    ASSERT_TRUE(Key('3'));
    for (UINT letter : {'C', 'D', 'E', 'F', 'G'}) ASSERT_TRUE(Key(letter)) << static_cast<char>(letter);
    EXPECT_EQ(Music(doc.d.Grid()), "| 0=4:72 43008=4:74 86016=4:76 129024=4:78| 0=4:79|");
    EXPECT_EQ(doc.d.history.GetCurrentIndex(), 4);
    EXPECT_EQ(doc.d.history.GetUndoLabelId(), static_cast<UINT>(IDS_INSERT_NOTE));
    EXPECT_TRUE(AfxGetBeeps().empty());
    // The chord just entered is the one selected.
    CDurationChunk* g5 = EntryAt(*doc.M(1), 0);
    ASSERT_NE(g5, nullptr);
    EXPECT_TRUE(g5->IsSelected());
    EXPECT_FALSE(EntryAt(*doc.M(0), 3 * kQuarter)->IsSelected());
    ASSERT_EQ(C().GetSelection().GetElements().size(), 1u);
    EXPECT_EQ(C().GetSelection().GetElements()[0], g5);

    ASSERT_TRUE(Key('E', true));
    EXPECT_EQ(Music(doc.d.Grid()), "| 0=4:72 43008=4:74 86016=4:76 129024=4:78| 0=4:79,88|");
    ASSERT_TRUE(Key('0'));
    EXPECT_EQ(doc.d.history.GetUndoLabelId(), static_cast<UINT>(IDS_INSERT_REST));
    EXPECT_EQ(Music(doc.d.Grid()), "| 0=4:72 43008=4:74 86016=4:76 129024=4:78| 0=4:79,88 43008=r4|");
    // Backspace takes the rest away; an entered note goes with one undo.
    ASSERT_TRUE(Key(note_keys::kBack));
    EXPECT_EQ(Music(doc.d.Grid()), "| 0=4:72 43008=4:74 86016=4:76 129024=4:78| 0=4:79,88|");
    EXPECT_TRUE(C().GetSelection().GetElements().empty());
    ASSERT_TRUE(Key('A'));
    EXPECT_EQ(Music(doc.d.Grid()), "| 0=4:72 43008=4:74 86016=4:76 129024=4:78| 0=4:79,88 43008=4:93|");
    ASSERT_TRUE(doc.d.history.Undo());
    const std::string music = "| 0=4:72 43008=4:74 86016=4:76 129024=4:78| 0=4:79,88|";
    EXPECT_EQ(Music(doc.d.Grid()), music);
    // The undone chord is out of the score: the octave key beeps and changes nothing.
    const std::vector<BYTE> undone = doc.Save();
    EXPECT_TRUE(Key(note_keys::kUp));
    EXPECT_EQ(AfxGetBeeps().size(), 1u);
    EXPECT_EQ(doc.Save(), undone);

    // Saved and reloaded, the music is the same.
    CScoreModelDocumentData reloadedDoc;
    CScore reloaded;
    ASSERT_TRUE(LoadScore(reloaded, reloadedDoc, doc.Save()));
    EXPECT_EQ(Music(*reloaded.GetPart(0)->GetGrid()), music);

    // Esc ends note entry; the letters are the view's again.
    ASSERT_TRUE(Key(0x1B));
    EXPECT_FALSE(C().IsNoteEntryOn());
    EXPECT_FALSE(Key('C'));
    while (doc.d.history.CanUndo()) ASSERT_TRUE(doc.d.history.Undo());
    EXPECT_EQ(doc.Save(), empty);
}

TEST_F(ControllerNoteEntryTest, CaretStartsAtTheLastClickAndRefusesPastTheLastBar)
{
    UseTool(16403);
    ASSERT_TRUE(C().ApplyEntryClick(At(kBars - 1, 2 * kQuarter, kLine2)));
    ASSERT_TRUE(Key('N'));
    // The caret starts at the click: a half note fills the bar from there.
    ASSERT_TRUE(Key('2'));
    ASSERT_TRUE(Key('B'));
    EXPECT_EQ(Music(doc.d.Grid()), "||| 86016=3:71");
    EXPECT_TRUE(AfxGetBeeps().empty());
    const std::vector<BYTE> before = doc.Save();
    EXPECT_TRUE(Key('C'));   // past the last bar: a beep and nothing entered
    EXPECT_EQ(AfxGetBeeps().size(), 1u);
    EXPECT_EQ(doc.Save(), before);
    // Leaving insert mode ends note entry.
    Palette().SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    EXPECT_FALSE(C().IsNoteEntryOn());
    EXPECT_FALSE(Key('C'));
    EXPECT_FALSE(Key('N'));   // and N does not turn it on outside insert mode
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

TEST_F(ControllerNoteEntryTest, WithNoteEntryOffTheScreenIsThePlainDrawing)
{
    ASSERT_TRUE(Key('N'));
    ASSERT_TRUE(Key('3'));
    for (UINT letter : {'C', 'D', 'E', 'F', 'G'}) ASSERT_TRUE(Key(letter));
    ASSERT_TRUE(Key('N'));
    EXPECT_FALSE(C().IsNoteEntryOn());
    EXPECT_FALSE(EntryAt(*doc.M(1), 0)->IsSelected());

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
    UseTool(16497);
    const std::vector<BYTE> before = doc.Save();
    ASSERT_TRUE(C().ApplyEntryClick(At(0, 0, kLine2)));
    EXPECT_EQ(doc.d.history.GetUndoLabelId(), static_cast<UINT>(IDS_UNDO_CHANGE_TIME_SIGNATURE));
    EXPECT_EQ(doc.M(0)->GetBarDuration(), 3 * kQuarter / 2);
    ASSERT_TRUE(doc.d.history.Undo());
    EXPECT_EQ(doc.Save(), before);
}

TEST_F(ControllerNoteEntryLongTest, TheCursorAndTheViewFollowTheCaretToTheNextLine)
{
    ASSERT_TRUE(C().EnsureValid());
    ASSERT_EQ(C().GetLineIndex(), 0);
    ASSERT_TRUE(Key('N'));
    ASSERT_TRUE(Key('1'));   // whole notes: one bar each
    int bar = 0;
    while (C().GetLineIndex() == 0 && bar < kBars) {
        ASSERT_TRUE(Key('B'));
        ++bar;
    }
    ASSERT_LT(bar, kBars) << "the score has one line only";
    // The caret's bar begins the next line; the cursor is there and the guide drawn on it.
    EXPECT_EQ(C().GetLineIndex(), 1);
    EXPECT_EQ(C().GetLineStaff()->GetMeasure(0), doc.M(bar));
    EXPECT_TRUE(C().IsInsertCursorVisible());
    ASSERT_TRUE(Key('B'));
    EXPECT_EQ(EntryAt(*doc.M(bar), 0)->GetKind(), 2);
    EXPECT_TRUE(AfxGetBeeps().empty());
}

} // namespace
