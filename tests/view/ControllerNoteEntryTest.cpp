// Note entry through the editing controller on a headless score view: palette clicks at document
// points and the note-entry keys, each one undo step whose undo gives the saved file back byte for
// byte; the caret, the selected entry, and the screen once note entry is off.
#include "tests/view/ScoreViewFixture.h"

#include "platform/gdi/RecordingDC.h"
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
#include "view/NoteEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using part_records::LoadScore;
using part_records::SaveScore;

// Staff positions of the treble staff's lines, bottom to top.
constexpr int kLine1 = 32768, kLine2 = 32770, kLine4 = 32774, kLine5 = 32776;
constexpr int kQuarter = 43008;

// One treble staff in G major, 4/4, laid out; its history starts empty.
class CEntryDoc : public CDocument, public IScoreViewDocument {
public:
    explicit CEntryDoc(int bars) : d(1, bars)
    {
        m_bAutoDelete = FALSE;
        BuildDocumentPropertySchema(properties, {});
        d.doc.SetDocProperties(&properties);
        if (!d.part) return;
        *d.doc.GetIdCounter() = 9000;
        COperationTransaction setup(&d.doc, &setupHistory, d.doc.GetIdCounter());
        setup.Begin(0);
        M(0)->SetClefInRange(&setup, CLEF_TREBLE, 0, -1);
        M(0)->ChangeKeySignature(&setup, 1, CKeySignatureChunk::kSharps, false);
        d.Bar(0)->ChangeTimeSignature(&setup, 4, 4);
        setup.End();
        d.score.Recalc(d.part);
    }
    CMeasure* M(int bar) const { return d.Cell(bar, 0); }
    std::vector<BYTE> Save() { return SaveScore(d.score); }

    bool HasScore() const override { return true; }
    CScore* GetScorePtr() const override { return const_cast<CScore*>(&d.score); }
    COperationTransaction* GetTransaction() override { return d.t.get(); }
    IPropertiesOwner* GetDocProperties() override { return &properties; }
    bool IsBusy() const override { return false; }
    bool IsReady() const override { return true; }
    bool IsFromRecovery() const override { return false; }
    void ClearFromRecovery() override {}
    void PostRecoveryOffer() override {}
    bool BeginPrintBracket(CView&) override { return true; }
    void EndPrintBracket() override {}

    IPropertiesOwner properties;
    COperationHistory setupHistory;
    grid_document::Document d;
};

// The music of the staff: per bar, each event's time and its voice-0 entry ("r4" a quarter rest,
// "4.:67,74" a dotted quarter chord with its keys).
std::string Music(const CSystemManager& grid)
{
    std::string out;
    for (int j = 0; j < grid.GetSystemCount(); ++j) {
        out += "|";
        const CMeasure& m = *grid.GetSystem(j)->GetMeasure(0);
        for (CMeasureChunk* c = m.FindFirstChunk(TAG_VERT); c; c = m.FindNextChunk(c, TAG_VERT)) {
            const auto* event = static_cast<const CVerticalEventChunk*>(c);
            out += " " + std::to_string(event->GetStartTime()) + "=";
            const CDurationChunk* entry = event->GetVoiceEntry(0);
            if (!entry) continue;
            out += (dynamic_cast<const CRestChunk*>(entry) ? "r" : "") + std::to_string(entry->GetKind()) +
                   std::string(entry->GetDots(), '.');
            if (const auto* stem = dynamic_cast<const CStemChunk*>(entry)) {
                std::vector<int> keys;
                for (int i = 0; i < stem->GetNoteCount(); ++i) keys.push_back(stem->GetNote(i)->GetMidiKey());
                std::sort(keys.begin(), keys.end());
                for (size_t i = 0; i < keys.size(); ++i) out += (i ? "," : ":") + std::to_string(keys[i]);
            }
        }
    }
    return out;
}

class ControllerNoteEntryTest : public ::testing::Test {
public:
    static constexpr int kBars = 3;

    void SetUp() override
    {
        GetPaletteManager().Reset();
        MusicFontAvailable();
        BuildApplicationPreferencesSchema(app, {});
        app.RestoreAllDefaults();
        SetApplicationProperties(&app);
        AfxSetDisplay(&display);
        ASSERT_NE(doc.d.part, nullptr);
        ASSERT_GT(doc.d.score.GetPageCount(), 0);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800), nullptr, 0));
        view = new CKantorel4View;
        doc.AddView(view);
        ASSERT_TRUE(view->Create(nullptr, "Score", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &top, 1));
        view->OnInitialUpdate();
        AfxPumpPending();
        ASSERT_NE(view->GetController(), nullptr);
        AfxClearBeeps();
    }
    void TearDown() override
    {
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        GetPaletteManager().Reset();
    }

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

} // namespace
namespace {
TEST_F(ControllerNoteEntryTest, DebugItems)
{
    CNoteEntry model(*doc.d.t);
    ASSERT_NE(model.InsertNote(doc.M(0), kLine2, 0, 4, 0, 0, false), nullptr);
    doc.d.score.Recalc(doc.d.part);
    tagDocPoint p = At(0, 0, kLine2);
    CLineStaff* staff = C().GetLineStaff();
    printf("zoom %f %f\n", view->GetZoom(), C().GetZoom());
    printf("left %d\n", staff->GetDrawnGeometry().left);
    for (int index : staff->GetPlainItems()) {
        CScreenItem* item = staff->GetItemPool()->Get(index);
        printf("item tag %x l %d r %d t %x b %x flags %x q %d s %d d %d\n", item->element ? item->element->GetTag() : 0, item->left, item->right, item->top, item->bottom, item->flags,
               item->MatchesTool(TOOLMODE_INSERT, 16403, 0), item->MatchesTool(TOOLMODE_INSERT, 16416, 0), item->MatchesTool(TOOLMODE_DELETE, 16403, 0));
    }
    printf("point units %d,%d pixels %d,%d\n", p.units.x, p.units.y, p.pixels.x, p.pixels.y);
    CScoreDrawer& drawer = C().GetDrawer();
    drawer.SetCurrentLineStaff(staff);
    printf("word %x space %d\n", drawer.YToCrossStaffPosition(p.pixels.y, false, STAFF_SELECT_CURRENT), drawer.GetStaffSpace());
    CMeasure* m = doc.M(0);
    printf("contentleft %d width %d pos %d\n", m->GetContentLeft(), m->GetContentWidth(), m->TimeToPosition(0));
}
}
