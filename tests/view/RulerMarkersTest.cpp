// The ruler markers of the current page, line and staves, and the score changes their drags make:
// each drag one undo step whose undo gives back the saved file byte for byte.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "res/strings/StringIds.h"
#include "score/model/ScoreObjectFinder.h"
#include "tests/render/layout/WholeScore.h"
#include "tests/view/RulerMarkerLookup.h"
#include "undo/core/OperationHistory.h"
#include "view/RulerMarkers.h"
#include "tools/progress/ProgressWorker.h"
#include "view/ScoreRuler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = CRulerMarkerEditor;
// Enough bars for the layout the tests select from: at least two pages, with two lines on the
// first. RulerDoc checks this after loading.
constexpr int kBars = 32;

// The whole-score fixture loaded and laid out, with an undo history and an editor on a line.
struct RulerDoc {
    // Loads the score, then connects data, history, transaction and editor in that order, since
    // each is handed the ones before it. A failed load or too short a layout leaves `ok` false and
    // no line selected, which the fixture asserts on before a test runs.
    RulerDoc()
    {
        ok = whole_score::LoadAndLayOut(score, data, whole_score::MakeFile(kBars));
        part = ok ? score.GetPart(0) : nullptr;
        ok = ok && part->GetPageCount() >= 2 && part->GetPage(0)->GetLineCount() >= 2;
        data.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&data);
        transaction = std::make_unique<COperationTransaction>(&data, &history, data.GetIdCounter());
        editor = std::make_unique<CRulerMarkerEditor>(&score, transaction.get());
        if (ok) Select(0, 0);
        horizontal.Init(false);
        vertical.Init(true);
    }
    // Makes a line current by zero-based page and line index. FillRulers and ApplyRulerMarker work
    // on this choice, so a test selects before it calls them.
    void Select(int page, int line)
    {
        CScorePage* p = part->GetPage(page);
        editor->SetCurrent(part, p, p->GetLine(line));
    }
    CScorePage* Page() const { return editor->GetPage(); }
    CPageLine* Line() const { return editor->GetLine(); }
    std::vector<BYTE> Save() { return part_records::SaveScore(score); }
    // Lays the part out again after a direct change of the model.
    void Relayout() { score.Recalc(part); }
    void Fill() { editor->FillRulers(horizontal, vertical); }
    // Direct sizes of every measure of the line staff.
    void SetMeasureParam(int lineStaff, int param, int value)
    {
        for (CMeasure* m : Line()->GetLineStaff(lineStaff)->GetMeasures()) m->SetParam(param, value);
    }

    bool ok = false;
    CScoreModelDocumentData data;
    CScore score;
    COperationHistory history;
    // Members are destroyed in reverse order, so the editor goes before the transaction it points
    // to, and the transaction before the history and data it was given.
    std::unique_ptr<COperationTransaction> transaction;
    std::unique_ptr<CRulerMarkerEditor> editor;
    CPart* part = nullptr;
    CScoreRuler horizontal;
    CScoreRuler vertical;
    // Carries a value from a drag's setup to its check, for cases where the drag itself changes
    // the value being compared.
    int remembered = 0;
};

using ruler_markers::FindMarker;
using ruler_markers::Ids;

// A missing marker fails the test with its id and answers -1, so the remaining comparisons still
// run.
int Position(const CScoreRuler& ruler, int id)
{
    const CScoreRuler::Marker* m = FindMarker(ruler, id);
    EXPECT_NE(m, nullptr) << id;
    return m ? m->position : -1;
}

class RulerMarkersTest : public ::testing::Test {
protected:
    // The preferences are built, set to defaults and installed before the document is loaded.
    // TearDown goes the other way, releasing the document while the preferences are still
    // installed.
    void SetUp() override
    {
        BuildApplicationPreferencesSchema(app, {});
        app.RestoreAllDefaults();
        SetApplicationProperties(&app);
        d = std::make_unique<RulerDoc>();
        ASSERT_TRUE(d->ok);
    }
    void TearDown() override
    {
        d.reset();
        SetApplicationProperties(nullptr);
    }

    IPropertiesOwner app;
    std::unique_ptr<RulerDoc> d;
};

// Staff marker ids are a kind plus the staff's index: 1280 + i is a staff top, 1536 + i a staff
// bottom, and 1795 is 1792 + 3, the space below the fourth and last staff. The id lists are
// compared in order, so the sequence in which markers are added matters too.
TEST_F(RulerMarkersTest, FirstLineCarriesIndentHeaderLineAndStaffMarkers)
{
    d->Fill();
    EXPECT_EQ(Ids(d->horizontal), (std::vector<int>{256, 512, 768}));
    EXPECT_EQ(Ids(d->vertical), (std::vector<int>{2560, 2816, 1024, 1280, 1536, 1281, 1537, 1282, 1538, 1283, 1539, 1795}));

    const CPageFormat& f = d->Page()->GetFormat();
    const CSystem* first = d->Line()->GetFirstSystem();
    EXPECT_EQ(Position(d->horizontal, 256), f.GetLeftMargin() + first->GetFavSysParam(1));
    // The right indent is measured inwards from the right margin, so a larger indent gives a
    // smaller position.
    EXPECT_EQ(Position(d->horizontal, 512), f.GetWidth() - f.GetRightMargin() - first->GetFavSysParam(2));
    EXPECT_EQ(Position(d->horizontal, 768), f.GetLeftMargin() + first->GetFavSysParam(3));
    // With a reserve of zero, the positions below could not show whether the reserve is counted.
    ASSERT_GT(d->Page()->GetTitleReserve(), 0);
    ASSERT_GT(d->Page()->GetComposerReserve(), 0);
    EXPECT_EQ(Position(d->vertical, 2560), f.GetTopMargin() + d->Page()->GetTitleReserve() + d->part->GetParam(2));
    EXPECT_EQ(Position(d->vertical, 2816),
              f.GetTopMargin() + d->Page()->GetTitleReserve() + d->Page()->GetComposerReserve() + d->part->GetParam(3));
    // The line top lies at the top margin under both reserves on a line that is the page's first.
    EXPECT_EQ(Position(d->vertical, 1024), f.GetTopMargin() + d->Page()->GetTitleReserve() +
                                               d->Page()->GetComposerReserve() + first->GetFavSysParam(4));
    // Staves follow each other down the line: each top lies below the one above by its height and
    // the two spaces between them.
    for (int i = 1; i < 4; ++i) {
        const CLineStaff* above = d->Line()->GetLineStaff(i - 1);
        const CLineStaff* staff = d->Line()->GetLineStaff(i);
        EXPECT_EQ(Position(d->vertical, 1280 + i),
                  Position(d->vertical, 1536 + i - 1) + above->GetSpaceBelow() + staff->GetSpaceAbove());
        EXPECT_EQ(Position(d->vertical, 1536 + i) - Position(d->vertical, 1280 + i), staff->GetStaffHeight());
        EXPECT_GT(staff->GetStaffHeight(), 0);
    }
    // The last marker has no staff beneath it, so only the space below the fourth staff separates
    // it from that staff's bottom.
    EXPECT_EQ(Position(d->vertical, 1795), Position(d->vertical, 1539) + d->Line()->GetLineStaff(3)->GetSpaceBelow());

    // Sides, styles and colours.
    const auto* top = FindMarker(d->vertical, 1281);
    const auto* bottom = FindMarker(d->vertical, 1537);
    ASSERT_TRUE(top && bottom);
    EXPECT_TRUE(top->nearSide);
    // Against this fill the shadow keeps a fifth of the full channel, FF to 33, and the highlight
    // lifts the two empty channels to CC.
    EXPECT_EQ(top->fill, 0x0000FFu);
    EXPECT_EQ(top->shadow, 0x000033u);
    EXPECT_EQ(top->highlight, 0xCCCCFFu);
    EXPECT_FALSE(bottom->nearSide);
    EXPECT_EQ(bottom->fill, 0xFF0000u);
    EXPECT_EQ(bottom->highlight, 0xFFCCCCu);
    EXPECT_TRUE(FindMarker(d->vertical, 1024)->barStyle);
    EXPECT_TRUE(FindMarker(d->vertical, 2560)->barStyle);
    EXPECT_FALSE(FindMarker(d->vertical, 2560)->nearSide);
    EXPECT_FALSE(FindMarker(d->horizontal, 768)->nearSide);
    EXPECT_EQ(FindMarker(d->horizontal, 256)->fill, 0x00C400u);
}

TEST_F(RulerMarkersTest, LaterPageHasNoHeaderMarkersAndItsLineTopFollowsEarlierLines)
{
    // The second line of the second page: its top follows from the height of the line above it,
    // and neither the title nor the composer reserve enters the sum.
    d->Select(1, 1);
    d->Fill();
    EXPECT_EQ(FindMarker(d->vertical, 2560), nullptr);
    EXPECT_EQ(FindMarker(d->vertical, 2816), nullptr);
    const CPageLine* previous = d->Page()->GetLine(0);
    EXPECT_EQ(Position(d->vertical, 1024), d->Page()->GetFormat().GetTopMargin() + const_cast<CPageLine*>(previous)->GetHeight() +
                                            d->Line()->GetFirstSystem()->GetFavSysParam(4));
}

TEST_F(RulerMarkersTest, NameColumnMarkerFollowsShowPartNames)
{
    struct Row {
        int setting;
        bool onFirstLine;
        bool onSecondLine;
    };
    // Settings 0, 2 and 4 show the name column on both lines, 1 and 3 only on the part's first
    // line, and 5 on neither.
    const Row rows[] = {{0, true, true}, {1, true, false}, {2, true, true},
                        {3, true, false}, {4, true, true}, {5, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        tagRulerViewState state;
        state.showPartNames = row.setting;
        d->editor->SetViewState(state);
        d->Select(0, 0);
        d->Fill();
        EXPECT_EQ(FindMarker(d->horizontal, 768) != nullptr, row.onFirstLine);
        d->Select(0, 1);
        d->Fill();
        EXPECT_EQ(FindMarker(d->horizontal, 768) != nullptr, row.onSecondLine);
        // The first line of a later page is not the part's first line.
        d->Select(1, 0);
        d->Fill();
        EXPECT_EQ(FindMarker(d->horizontal, 768) != nullptr, row.onSecondLine);
    }
}

TEST_F(RulerMarkersTest, DisplayModesDecideWhichMarkersShow)
{
    struct Row {
        const char* name;
        tagRulerViewState state;
        int layoutMode;
        std::vector<int> horizontal;
        std::vector<int> vertical;
    };
    const std::vector<int> lineH{256, 512, 768};
    const std::vector<int> lineV{2560, 2816, 1024, 1280, 1536, 1281, 1537, 1282, 1538, 1283, 1539, 1795};
    // A full page shows margin markers, and only when the layout is centred; otherwise the line
    // markers show unless the hand or zoom tool is active. The zoom row sets an extra low bit in
    // the tool, which must not stop it from counting as the zoom tool.
    const Row rows[] = {
        {"full page, loose leaf", {true, 0, 0, 0, 0}, PAGE_LAYOUT_LOOSE_LEAF, {}, {}},
        {"full page, centred", {true, 0, 0, 0, 0}, PAGE_LAYOUT_CENTER_ON_PAGE, {3072, 3328}, {2048, 2304}},
        {"centred, not full page", {false, 0, 0, 0, 0}, PAGE_LAYOUT_CENTER_ON_PAGE, lineH, lineV},
        {"hand tool", {false, Kind::kToolHand, 0, 0, 0}, PAGE_LAYOUT_LOOSE_LEAF, {}, {}},
        {"zoom tool", {false, Kind::kToolZoom | 1, 0, 0, 0}, PAGE_LAYOUT_LOOSE_LEAF, {}, {}},
        {"split, music pane", {false, 0, 2, 1, 0}, PAGE_LAYOUT_LOOSE_LEAF, lineH, lineV},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        d->part->GetPageFormats().SetLayoutMode(row.layoutMode);
        d->editor->SetViewState(row.state);
        // A stray marker is planted before each fill, so a row that expects an empty list also
        // proves that filling clears what was there.
        d->horizontal.AddStandardMarker(5, 99, true, false);
        d->Fill();
        EXPECT_EQ(Ids(d->horizontal), row.horizontal);
        EXPECT_EQ(Ids(d->vertical), row.vertical);
    }
    const CPageFormat& f = d->Page()->GetFormat();
    d->part->GetPageFormats().SetLayoutMode(PAGE_LAYOUT_CENTER_ON_PAGE);
    d->editor->SetViewState({true, 0, 0, 0, 0});
    d->Fill();
    EXPECT_EQ(Position(d->vertical, 2048), f.GetTopMargin());
    // Bottom and right margins are stored as distances from the far edge, while marker positions
    // count from the top left, hence the subtraction.
    EXPECT_EQ(Position(d->vertical, 2304), f.GetHeight() - f.GetBottomMargin());
    EXPECT_EQ(Position(d->horizontal, 3072), f.GetLeftMargin());
    EXPECT_EQ(Position(d->horizontal, 3328), f.GetWidth() - f.GetRightMargin());

    // The scan pane of a split keeps its rulers as they are.
    d->editor->SetViewState({false, 0, 2, 0, 0});
    d->horizontal.ClearMarkers();
    d->horizontal.AddStandardMarker(5, 99, true, false);
    d->Fill();
    EXPECT_EQ(Ids(d->horizontal), (std::vector<int>{99}));
}

// A drag: the setup (direct changes laid out before the file is saved), the marker id, the position
// from the current page and line, and the check of the changed model.
using Geometry = std::function<int(RulerDoc&)>;
struct Drag {
    const char* name;
    std::function<void(RulerDoc&)> setup;
    int id;
    // Worked out after the setup has been laid out, so rows can state a drag as a distance from
    // where the marker now lies.
    Geometry position;
    std::function<void(RulerDoc&)> check;
    // Whether score parameter 0, set to 1 before the drag, is still nonzero afterwards. The name
    // column and header offset drags keep it; the other drags in the table clear it.
    bool keepsPristine;
};

// Every measure of the line staff has the value.
void ExpectAll(RulerDoc& d, int lineStaff, int param, int value)
{
    for (const CMeasure* m : d.Line()->GetLineStaff(lineStaff)->GetMeasures()) EXPECT_EQ(m->GetParam(param), value);
}

// Top of the staff as the layout places it; rows add the drag distance to it.
int StaffTop(RulerDoc& d, int i) { return d.Line()->GetLineStaffTop(d.Line()->GetLineStaff(i)); }

// Runs one drag on a fresh document: prepare, save, drag, check the model, then undo and redo
// against the saved bytes. The setup bypasses the history, so the drag's step must be the only one
// there.
void ExpectOneUndoStep(RulerDoc& d, const Drag& drag)
{
    d.score.SetParam(0, 1);
    if (drag.setup) {
        drag.setup(d);
        d.Relayout();
    }
    const std::vector<BYTE> before = d.Save();
    ASSERT_TRUE(d.editor->ApplyRulerMarker(drag.id, drag.position(d)));
    ASSERT_EQ(d.history.GetCount(), 1u);
    EXPECT_EQ(d.history.GetUndoLabelId(), IDS_CHANGE_POSITION);
    // The check reads the model through the current line, so the editor must still have one after
    // the drag.
    ASSERT_NE(d.Line(), nullptr);
    drag.check(d);
    EXPECT_EQ(d.score.GetParam(0) != 0, drag.keepsPristine);
    const std::vector<BYTE> after = d.Save();
    // Without this, a drag that changed nothing in the file would pass the undo and redo
    // comparisons below.
    EXPECT_NE(after, before);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Save(), after);
}

TEST_F(RulerMarkersTest, EachDragIsOneUndoStep)
{
    using M = CMeasure;
    // Rows that drag past a limit expect the value to stop there: a space above or below a staff
    // at 0, and the staff space at 2 when the bottom is pulled to 1 below the top.
    const Drag drags[] = {
        {"second staff top 100 down with both gaps 300",
         [](RulerDoc& r) {
             // The two gaps make 600 between the staves. Moving the lower staff 100 down makes
             // 700, which the drag shares equally, so both sides must read 350.
             r.SetMeasureParam(0, M::PARAM_SPACE_BELOW, 300);
             r.SetMeasureParam(1, M::PARAM_SPACE_ABOVE, 300);
         },
         1281, [](RulerDoc& r) { return StaffTop(r, 1) + 100; },
         [](RulerDoc& r) {
             ExpectAll(r, 1, M::PARAM_SPACE_ABOVE, 350);
             ExpectAll(r, 0, M::PARAM_SPACE_BELOW, 350);
         },
         false},
        {"first staff top above the line top", nullptr, 1280, [](RulerDoc& r) { return r.Line()->GetContentTop() - 500; },
         [](RulerDoc& r) { ExpectAll(r, 0, M::PARAM_SPACE_ABOVE, 0); }, false},
        {"staff bottom 1 below its top", nullptr, 1538, [](RulerDoc& r) { return StaffTop(r, 2) + 1; },
         [](RulerDoc& r) { ExpectAll(r, 2, M::PARAM_STAFF_SPACE, 2); }, false},
        {"staff bottom at twice the height",
         [](RulerDoc& r) { r.remembered = r.Line()->GetLineStaff(1)->GetLineSpacing(); }, 1537,
         [](RulerDoc& r) { return StaffTop(r, 1) + 2 * r.Line()->GetLineStaff(1)->GetStaffHeight(); },
         [](RulerDoc& r) { ExpectAll(r, 1, M::PARAM_STAFF_SPACE, 2 * r.remembered); }, false},
        {"space below the last staff", nullptr, 1795,
         [](RulerDoc& r) { return StaffTop(r, 3) + r.Line()->GetLineStaff(3)->GetStaffHeight() + 777; },
         [](RulerDoc& r) { ExpectAll(r, 3, M::PARAM_SPACE_BELOW, 777); }, false},
        {"space below the last staff above its bottom", nullptr, 1795, [](RulerDoc& r) { return StaffTop(r, 3); },
         [](RulerDoc& r) { ExpectAll(r, 3, M::PARAM_SPACE_BELOW, 0); }, false},
        {"line top", nullptr, 1024, [](RulerDoc& r) { return r.Page()->GetLineTop(r.Line()) + 640; },
         [](RulerDoc& r) { EXPECT_EQ(r.Line()->GetFirstSystem()->GetFavSysParam(4), 640); }, false},
        {"left indent", nullptr, 256, [](RulerDoc& r) { return r.Page()->GetFormat().GetLeftMargin() + 1200; },
         [](RulerDoc& r) { EXPECT_EQ(r.Line()->GetFirstSystem()->GetFavSysParam(1), 1200); }, false},
        {"right indent", nullptr, 512,
         [](RulerDoc& r) {
             const CPageFormat& f = r.Page()->GetFormat();
             return f.GetWidth() - f.GetRightMargin() - 900;
         },
         [](RulerDoc& r) { EXPECT_EQ(r.Line()->GetFirstSystem()->GetFavSysParam(2), 900); }, false},
        {"name column", nullptr, 768, [](RulerDoc& r) { return r.Page()->GetFormat().GetLeftMargin() + 300; },
         [](RulerDoc& r) { EXPECT_EQ(r.Line()->GetFirstSystem()->GetFavSysParam(3), 300); }, true},
        {"header offset 1", nullptr, 2560,
         [](RulerDoc& r) { return r.Page()->GetFormat().GetTopMargin() + r.Page()->GetTitleReserve() + 450; },
         [](RulerDoc& r) { EXPECT_EQ(r.part->GetParam(2), 450); }, true},
        {"header offset 2", nullptr, 2816,
         [](RulerDoc& r) {
             return r.Page()->GetFormat().GetTopMargin() + r.Page()->GetTitleReserve() + r.Page()->GetComposerReserve() +
                    380;
         },
         [](RulerDoc& r) { EXPECT_EQ(r.part->GetParam(3), 380); }, true},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.name);
        // One document at a time: recorded changes find their objects through the open document.
        d.reset();
        // Assignment alone would build the new document before releasing the old one; the reset
        // keeps the two from being open together.
        d = std::make_unique<RulerDoc>();
        ASSERT_TRUE(d->ok);
        ExpectOneUndoStep(*d, drag);
    }
}

TEST_F(RulerMarkersTest, IndentDragRunsUnderProgressWithTheBusyFlag)
{
    // Stands in for the progress display: it counts its runs, notes the busy flag on entry and
    // returns only when the worker is done.
    struct Sink : IProgressSink {
        bool* busy = nullptr;
        bool busySeen = false;
        int runs = 0;
        void RunModal(CProgressWorker& worker) override
        {
            ++runs;
            busySeen = *busy;
            // Waits in steps of 10 milliseconds until the worker reports its end, so the indent
            // can be read as soon as the drag returns.
            while (!worker.WaitDone(std::chrono::milliseconds(10))) {
            }
        }
    } sink;
    bool busy = false;
    sink.busy = &busy;
    // The flag and the sink are both given before the drag. The sink must find the flag raised,
    // and it must be down again when the drag returns.
    d->editor->SetBusyFlag(&busy);
    d->editor->SetProgressSink(&sink);
    ASSERT_TRUE(d->editor->ApplyRulerMarker(256, d->Page()->GetFormat().GetLeftMargin() + 500));
    EXPECT_EQ(d->Line()->GetFirstSystem()->GetFavSysParam(1), 500);
    EXPECT_FALSE(busy);
    EXPECT_EQ(sink.runs, 1);
    EXPECT_TRUE(sink.busySeen);
}

TEST_F(RulerMarkersTest, OneLineStaffBottomKeepsItsLineSpacing)
{
    // With a single line the staff has no distance between lines for a drag of its bottom to
    // stretch.
    for (CMeasure* m : d->Line()->GetLineStaff(1)->GetMeasures()) m->SetParam(CMeasure::PARAM_LINE_COUNT, 1);
    d->Relayout();
    const int spacing = d->Line()->GetLineStaff(1)->GetLineSpacing();
    d->Fill();
    const int bottom = Position(d->vertical, 1537);
    const std::vector<BYTE> before = d->Save();
    // The drag is accepted, yet it leaves the spacing, the file and the history as they were.
    ASSERT_TRUE(d->editor->ApplyRulerMarker(1537, bottom + 400));
    ExpectAll(*d, 1, CMeasure::PARAM_STAFF_SPACE, spacing);
    EXPECT_EQ(d->Save(), before);
    EXPECT_EQ(d->history.GetCount(), 0u);
}

TEST_F(RulerMarkersTest, DragLeavingTheLineNoWidthChangesNothing)
{
    struct Row {
        const char* name;
        int id;
        Geometry position;
    };
    const Row rows[] = {
        {"left indent past the right one", 256,
         [](RulerDoc& r) {
             const CPageFormat& f = r.Page()->GetFormat();
             // Width less right margin and right inset is where the line ends, so 10 more puts the
             // left indent beyond it. The next row lands exactly on the end, which is refused as
             // well because the width would be 0.
             return f.GetWidth() - f.GetRightMargin() - r.Line()->GetRightInset() + 10;
         }},
        {"left indent onto the right one", 256,
         [](RulerDoc& r) {
             const CPageFormat& f = r.Page()->GetFormat();
             return f.GetWidth() - f.GetRightMargin() - r.Line()->GetRightInset();
         }},
        {"right indent past the left one", 512,
         [](RulerDoc& r) { return r.Page()->GetFormat().GetLeftMargin() + r.Line()->GetLeftInset() - 10; }},
        {"left margin past the right indent", 3072,
         [](RulerDoc& r) {
             const CPageFormat& f = r.Page()->GetFormat();
             return f.GetWidth() - f.GetRightMargin() + 100;
         }},
    };
    // The rows share one document, which works because a refused drag leaves nothing behind for
    // the next row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<BYTE> before = d->Save();
        EXPECT_FALSE(d->editor->ApplyRulerMarker(row.id, row.position(*d)));
        EXPECT_EQ(d->history.GetCount(), 0u);
        EXPECT_EQ(d->Save(), before);
    }
    // Just short of the other indent the line keeps one unit and the drag applies.
    const CPageFormat& f = d->Page()->GetFormat();
    // With the line's end at 5000, for example, 5000 is refused and 4999 is taken.
    EXPECT_TRUE(d->editor->ApplyRulerMarker(256, f.GetWidth() - f.GetRightMargin() - d->Line()->GetRightInset() - 1));
}

TEST_F(RulerMarkersTest, MarginDragWithoutRecognisedPagesChangesNothing)
{
    ASSERT_EQ(d->part->GetPageFormats().GetRecognizedCount(), 0);
    const std::vector<BYTE> before = d->Save();
    const int top = d->Page()->GetFormat().GetTopMargin();
    // The drag answers true although there is no recognised page format to change; false is kept
    // for drags that would leave the line no width or that have no line.
    EXPECT_TRUE(d->editor->ApplyRulerMarker(2048, top + 500));
    EXPECT_EQ(d->part->GetPageFormats().GetRecognizedCount(), 0);
    EXPECT_EQ(d->Page()->GetFormat().GetTopMargin(), top);
    EXPECT_EQ(d->Save(), before);
    EXPECT_EQ(d->history.GetCount(), 0u);
}

TEST_F(RulerMarkersTest, MarginDragMovesTheCurrentPagesRecognisedFormat)
{
    // A copy, not a reference, so the offset before the drag is still at hand for the comparison
    // afterwards.
    CPageFormat format = d->Page()->GetFormat();
    d->part->GetPageFormats().AddRecognizedPage(format);
    d->part->GetPageFormats().SetLayoutMode(PAGE_LAYOUT_CENTER_ON_PAGE);
    d->Relayout();
    // The line is selected again after the new layout, so the editor works on the page and line
    // that layout gives.
    d->Select(0, 0);
    d->score.SetParam(0, 1);
    const std::vector<BYTE> before = d->Save();
    ASSERT_TRUE(d->editor->ApplyRulerMarker(2048, d->Page()->GetFormat().GetTopMargin() + 500));
    // The drag of 500 has to arrive in the stored format's top offset, not just in the page laid
    // out from it.
    EXPECT_EQ(d->part->GetPageFormats().GetRecognizedPage(0).GetTopOffset(), format.GetTopOffset() + 500);
    EXPECT_EQ(d->score.GetParam(0), 0);
    ASSERT_EQ(d->history.GetCount(), 1u);
    ASSERT_TRUE(d->history.Undo());
    EXPECT_EQ(d->Save(), before);
}

}  // namespace

namespace {

TEST_F(RulerMarkersTest, UnknownKindOrMissingLineChangesNothing)
{
    d->score.SetParam(0, 1);
    const std::vector<BYTE> before = d->Save();
    // An id of no known kind, like a staff index the line does not have, is answered with true and
    // leaves the file and score parameter 0 untouched.
    EXPECT_TRUE(d->editor->ApplyRulerMarker(0x0F00, 1000));
    EXPECT_TRUE(d->editor->ApplyRulerMarker(1280 + 40, 1000));  // no such line staff
    EXPECT_EQ(d->Save(), before);
    EXPECT_NE(d->score.GetParam(0), 0);

    // Page and part stay set and only the line is taken away; an indent drag then answers false,
    // since the indent belongs to the line's first system.
    d->editor->SetCurrent(d->part, d->part->GetPage(0), nullptr);
    EXPECT_FALSE(d->editor->ApplyRulerMarker(256, 5000));
    EXPECT_EQ(d->Save(), before);
}

}  // namespace
