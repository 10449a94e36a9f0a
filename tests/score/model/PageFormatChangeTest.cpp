// Page formats applied to parts: the bar resize and page format atoms, a part's format change
// with and without a history, bars keeping their shares of their lines, and the score handing its
// default formats to every part.
#include "render/layout/ScorePage.h"
#include "render/layout/SystemSizeSnapshot.h"
#include "score/model/PartOperations.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/SystemManager.h"
#include "score/model/SystemOperations.h"
#include "tests/score/model/PartRecords.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace page_format_change_test {

namespace {

using namespace part_records;

// A part of bars 100 + j with the given widths and no indents, between barlines 200 + j.
std::unique_ptr<CPart> PartOfWidths(const std::vector<int>& widths)
{
    const int count = static_cast<int>(widths.size());
    CQsnWriteStream w;
    std::vector<DWORD> bars;
    for (int j = 0; j < count; ++j) bars.push_back(100 + static_cast<DWORD>(j));
    WritePartRecord(w, 1, "Flute", {7}, bars);
    // Each barline record gives its own id, the bar before it and the bar after it, with 0 where
    // there is none. Two bars give {200, 0, 100}, {201, 100, 101} and {202, 101, 0}, so
    // neighbouring bars share a barline.
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < count; ++j) {
        const DWORD id = 100 + static_cast<DWORD>(j);
        WriteBarRecord(w, 1, {id, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)});
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), id, j + 1 < count ? id + 1 : 0});
    }
    auto part = LoadPart(w);
    if (!part) return nullptr;
    // The records above pass only ids, so the widths go in once the bars are loaded. With both
    // parameters at 0 a line is filled by the widths alone: 2000, 3000 and 5000 fill a 10000 area
    // exactly.
    for (int j = 0; j < count; ++j) {
        CSystem* bar = part->GetGrid()->GetSystem(j);
        bar->SetWidth(widths[static_cast<size_t>(j)]);
        bar->SetFavSysParam(1, 0);
        bar->SetFavSysParam(2, 0);
    }
    return part;
}

// Every page takes the normal format, whose music area is `area` wide.
CPageFormatList FormatsOfArea(int area, int pageWidth = 0)
{
    CPageFormatList list;
    list.SetLayoutMode(PAGE_LAYOUT_LOOSE_LEAF);
    CPageFormat f;
    // The left margin is 1000 and the right margin takes what is left over. Without pageWidth,
    // area 8000 gives a page of 10000 with 1000 on each side. With pageWidth 2000 and area -500
    // the right margin becomes 1500, and 2000 - 1000 - 1500 = -500.
    f.SetSize(pageWidth ? pageWidth : area + 2000, 90000);
    f.SetMargins(1000, 1000, 1000, pageWidth ? pageWidth - area - 1000 : 1000);
    list.SetDefaultFormat(PAGE_SLOT_NORMAL, f);
    return list;
}

int NormalArea(const CPart& part) { return part.GetPageFormats().GetDefaultFormat(PAGE_SLOT_NORMAL)->GetAreaWidth(); }

// A document, its score and one transaction, wired together for a test. The transaction is given
// pointers to doc and history, so it is declared last and destroyed before them; keep that order
// when adding members.
struct Document {
    explicit Document(bool withHistory)
    {
        RegisterGridCreators();
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        t = std::make_unique<COperationTransaction>(&doc, withHistory ? &history : nullptr, doc.GetIdCounter());
    }
    // The part of `widths` with formats of `area`, paginated, in the score.
    CPart* AddPart(const std::vector<int>& widths, int area)
    {
        auto made = PartOfWidths(widths);
        if (!made) return nullptr;
        // The raw pointer is taken before the move, since `made` is empty afterwards. From then on
        // the score owns the part, and the pointer is good only while the part stays there.
        CPart* part = made.get();
        part->GetPageFormats() = FormatsOfArea(area);
        score.AddPart(std::move(made));
        // Runs once the formats are in place and builds the pages that LineCount counts and
        // Capture(false) records. A test that swaps the formats later still has these lines until
        // something paginates again.
        part->Paginate(0);
        return part;
    }
    size_t LastActionSize() const
    {
        const CMultiOperation* action = history.GetCurrentAction();
        return action ? action->GetCount() : 0;
    }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    std::unique_ptr<COperationTransaction> t;
};

int LineCount(const CPart& part)
{
    int lines = 0;
    for (int p = 0; p < part.GetPageCount(); ++p) lines += part.GetPage(p)->GetLineCount();
    return lines;
}

std::vector<int> Widths(const CPart& part)
{
    std::vector<int> widths;
    for (int j = 0; j < part.GetGrid()->GetSystemCount(); ++j) widths.push_back(part.GetGrid()->GetSystem(j)->GetWidth());
    return widths;
}

} // namespace

// All changes between one Begin and End form a single action, and repeated changes of a bar end up
// in one atom, even when two bars take turns: four steps on two bars leave 2 atoms.
TEST(SystemResize, ADragLeavesOneAtomPerBarAndUndoRestoresTheWidthsFromBefore)
{
    struct Step {
        int bar;
        int width;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t atoms;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"one bar dragged", {{0, 12000}, {0, 13000}, {0, 9000}}, 1, {9000, 4000}},
        {"two bars in turn", {{0, 12000}, {1, 8000}, {0, 13000}, {1, 7000}}, 2, {13000, 7000}},
        // the bar holds at least 1, so the drag goes on from there
        {"dragged below 1", {{0, 0}, {0, -5}, {0, 300}}, 1, {300, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(true);
        CPart* part = d.AddPart({6000, 4000}, 10000);
        ASSERT_NE(part, nullptr);
        d.t->Begin(44001);
        for (const Step& s : c.steps) part->GetGrid()->GetSystem(s.bar)->ChangeWidth(*d.t, s.width);
        d.t->End();
        EXPECT_EQ(Widths(*part), c.after);
        EXPECT_EQ(d.LastActionSize(), c.atoms);
        // One undo has to pass over the widths met on the way: in the first case bar 0 goes from
        // 6000 through 12000 and 13000 to 9000, and comes back as 6000.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(Widths(*part), (std::vector<int>{6000, 4000}));
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(Widths(*part), c.after);
    }
}

// The lower bound of 1 holds on this path too, so a width of 0 becomes 1, and the justified width
// has to move along with the plain one.
TEST(SystemResize, WithoutHistoryTheWidthIsSetDirectly)
{
    Document d(false);
    CPart* part = d.AddPart({6000}, 10000);
    ASSERT_NE(part, nullptr);
    d.t->Begin(0);
    part->GetGrid()->GetSystem(0)->ChangeWidth(*d.t, 0);
    d.t->End();
    EXPECT_EQ(part->GetGrid()->GetSystem(0)->GetWidth(), 1);
    EXPECT_EQ(part->GetGrid()->GetSystem(0)->GetJustifiedWidth(), 1);
    EXPECT_FALSE(d.history.CanUndo());
}

// The atom swaps the list and nothing else. Rescaling bars is left to ChangePageFormats, which is
// why the bar stays at 6000 although the area shrinks from 10000 to 7000.
TEST(PartPageTemplates, DoUndoRedoReplaceTheWholeList)
{
    Document d(true);
    CPart* part = d.AddPart({6000}, 10000);
    ASSERT_NE(part, nullptr);
    CPageFormat recognised;
    recognised.SetName("scan");
    part->GetPageFormats().AddRecognizedPage(recognised);
    // Copied by value, as a reference would follow the part's list and match whatever it held. The
    // recognised page is already in it and is missing from `after`, so undo has to bring back
    // recognised pages as well as default formats.
    const CPageFormatList before = part->GetPageFormats();
    CPageFormatList after = FormatsOfArea(7000);
    after.SetPaperType(PAPER_A4);

    d.t->Begin(44124);
    ASSERT_TRUE(d.t->Add(std::make_unique<COpPartPageTemplates>(part, after)));
    d.t->End();
    EXPECT_TRUE(part->GetPageFormats().HasSameContent(after));
    EXPECT_EQ(Widths(*part), std::vector<int>{6000});   // nothing re-laid out
    ASSERT_TRUE(d.history.Undo());
    EXPECT_TRUE(part->GetPageFormats().HasSameContent(before));
    ASSERT_TRUE(d.history.Redo());
    EXPECT_TRUE(part->GetPageFormats().HasSameContent(after));
}

TEST(PartPageTemplates, AnAtomWhosePartIsGoneChangesNothing)
{
    Document d(true);
    CPart* part = d.AddPart({6000}, 10000);
    ASSERT_NE(part, nullptr);
    auto atom = std::make_unique<COpPartPageTemplates>(part, FormatsOfArea(7000));
    // The inverse is made while the part still exists. After the removal, ResetResolved makes it
    // look the part up again through the document set as its context, instead of relying on a
    // pointer from before. The lookup finds no part, so Do returns false.
    auto inverse = atom->CreateInverse();
    d.score.RemovePartAt(0);
    inverse->ResetResolved();
    static_cast<CAtomOperation&>(*inverse).SetContext(&d.doc);
    EXPECT_FALSE(inverse->Do());
}

// A bar's new width is its old width times the new line width over the old one: 2000 * 8000 /
// 10000 = 1600 and 6000 * 8000 / 10000 = 4800. Without keep, only the formats change.
TEST(ChangePageFormats, FormatsAreAppliedWithAndWithoutHistoryAndBarsKeepTheirShares)
{
    // Two lines of a 10000 area: 2000 3000 5000 | 4000 6000.
    const std::vector<int> before = {2000, 3000, 5000, 4000, 6000};
    struct Case {
        const char* name;
        bool history;
        bool keep;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"history, keep shares", true, true, {1600, 2400, 4000, 3200, 4800}},
        {"no history, keep shares", false, true, {1600, 2400, 4000, 3200, 4800}},
        {"history, bars as they are", true, false, before},
        {"no history, bars as they are", false, false, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(c.history);
        CPart* part = d.AddPart(before, 10000);
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(LineCount(*part), 2);

        d.t->Begin(44135);
        part->ChangePageFormats(*d.t, FormatsOfArea(8000), c.keep, nullptr);
        d.t->End();
        EXPECT_EQ(NormalArea(*part), 8000);
        EXPECT_EQ(Widths(*part), c.after);
        EXPECT_EQ(d.history.CanUndo(), c.history);
        if (!c.history) continue;
        // The new formats and the new bar widths sit in one action, so a single undo has to bring
        // back both.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(NormalArea(*part), 10000);
        EXPECT_EQ(Widths(*part), before);
    }
}

TEST(ChangePageFormats, SharesAreKeptSafelyAtTheEdges)
{
    struct Case {
        const char* name;
        int oldArea;
        int oldPageWidth;   // 0: area + 2000
        int newArea;
        std::vector<int> before;
        std::vector<int> after;
    };
    // In numbers: 3333 * 9999 / 10000 is 3332.67 and becomes 3332; 1000000 * 100000 / 1 is beyond
    // int and is held at INT_MAX; 4000 * -500 / 10000 is -200 and is raised to 1. A recorded width
    // of 0 cannot serve as a divisor, hence the untouched bars.
    const Case cases[] = {
        {"shares truncate toward zero", 10000, 0, 9999, {3333, 6667}, {3332, 6666}},
        // a line recorded with no width gives no share: its bars stay
        {"recorded line without width", 0, 2000, 8000, {3000, 5000}, {3000, 5000}},
        // a one-unit line grown a hundred thousand times does not overflow
        {"huge ratio", 1, 0, 100000, {1000000}, {INT_MAX}},
        // margins wider than the page leave a negative area: the bars keep width 1
        {"area below zero", 10000, 0, -500, {4000, 6000}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(false);
        CPart* part = d.AddPart(c.before, 10000);
        ASSERT_NE(part, nullptr);
        // The part was paginated for 10000 and gets other formats here without a new pagination.
        // The expected widths hold only if ChangePageFormats measures the lines afresh for
        // oldArea: in the huge case the old lines would give 1000000 * 100000 / 10000 = 10000000,
        // not INT_MAX.
        part->GetPageFormats() = FormatsOfArea(c.oldArea, c.oldPageWidth);
        d.t->Begin(0);
        part->ChangePageFormats(*d.t, FormatsOfArea(c.newArea, c.newArea < 0 ? 2000 : 0), true, nullptr);
        d.t->End();
        EXPECT_EQ(Widths(*part), c.after);
    }
}

TEST(SystemSizeSnapshot, CaptureRecordsTheLinesOfTheLastOrOfAFreshPagination)
{
    struct Case {
        bool repaginate;
        std::vector<int> lineWidths;
        std::vector<size_t> barCounts;
    };
    // At 5000 the bars 2000 and 3000 share a line, and 5000, 4000 and 6000 stand alone. The 6000
    // bar is wider than the area but still gets a line, recorded with the width of the area and
    // not of the bar.
    const Case cases[] = {
        {false, {10000, 10000}, {3, 2}},
        {true, {5000, 5000, 5000, 5000}, {2, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repaginate);
        Document d(false);
        CPart* part = d.AddPart({2000, 3000, 5000, 4000, 6000}, 10000);
        ASSERT_NE(part, nullptr);
        part->GetPageFormats() = FormatsOfArea(5000);
        CSystemSizeSnapshot snapshot(nullptr, part);
        snapshot.Capture(c.repaginate);
        std::vector<int> lineWidths;
        std::vector<size_t> barCounts;
        for (const auto& record : snapshot.GetRecords()) {
            lineWidths.push_back(record.lineWidth);
            barCounts.push_back(record.barWidths.size());
        }
        EXPECT_EQ(lineWidths, c.lineWidths);
        EXPECT_EQ(barCounts, c.barCounts);
    }
}

TEST(SystemSizeSnapshot, RecordsOfBarsThatAreGoneAreSkipped)
{
    Document d(false);
    CPart* part = d.AddPart({2000, 3000, 5000, 4000, 6000}, 10000);
    ASSERT_NE(part, nullptr);
    CSystemSizeSnapshot snapshot(nullptr, part);
    snapshot.Capture(true);
    ASSERT_EQ(snapshot.GetRecords().size(), 2u);
    // The grid loses its last three bars: the second line's bars have no index any more, and
    // the first line keeps only two of its three.
    part->GetGrid()->Prepare(part, part->GetGrid()->GetStaffCount(), 2);
    // Apply is passed no width: the new one comes from the formats the part holds by then, so they
    // are set first. Bars are scaled by the recorded line width, 2000 * 5000 / 10000 = 1000.
    // Dividing by the 5000 that is left of the first line would change nothing.
    part->GetPageFormats() = FormatsOfArea(5000);
    d.t->Begin(0);
    snapshot.Apply(*d.t);
    d.t->End();
    EXPECT_EQ(Widths(*part), (std::vector<int>{1000, 1500}));
}

TEST(SystemSizeSnapshot, AnEmptySnapshotOpensAndClosesItsProgressStage)
{
    Document d(false);
    CPart* part = d.AddPart({2000}, 10000);
    ASSERT_NE(part, nullptr);
    CProgressWorker worker([](CProgressWorker*, void*) -> int32_t { return 0; }, nullptr);
    // Capture is not called, so Apply finds no records. It still has to close the stage it opens;
    // one left open would show below as a depth of 1.
    CSystemSizeSnapshot snapshot(&worker, part);
    d.t->Begin(0);
    snapshot.Apply(*d.t);
    d.t->End();
    EXPECT_EQ(worker.GetStageDepth(), 0u);
    EXPECT_EQ(Widths(*part), std::vector<int>{2000});
}

TEST(ApplyPageFormats, EveryPartTakesTheDefaultsAndTrailingValuesAndKeepsItsRecognisedPages)
{
    for (bool history : {true, false}) {
        SCOPED_TRACE(history ? "with history" : "without history");
        Document d(history);
        CPart* first = d.AddPart({6000, 4000}, 10000);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(d.score.InsertPartAt(1, 2, 8, 300, 1300, 400, 401));
        CPart* second = d.score.GetPart(1);
        CPageFormat scan;
        scan.SetMargins(111, 0, 0, 0);
        first->GetPageFormats().AddRecognizedPage(scan);
        scan.SetMargins(222, 0, 0, 0);
        second->GetPageFormats().AddRecognizedPage(scan);
        second->GetPageFormats().AddRecognizedPage(scan);
        const CPageFormatList firstBefore = first->GetPageFormats();

        CPageFormatList given = FormatsOfArea(8000);
        // every slot's music area is 8000 wide; the top margins tell the slots apart
        for (int slot = PAGE_SLOT_FRONT; slot <= PAGE_SLOT_RIGHT; ++slot) {
            CPageFormat f = *given.GetDefaultFormat(PAGE_SLOT_NORMAL);
            f.SetMargins(1000 + slot, 1000, 1000, 1000);
            given.SetDefaultFormat(slot, f);
        }
        // This layout takes pages from the front, left and right slots instead of the normal one.
        // As all slots have the same music area, the bars scale alike whichever slot their page
        // uses.
        given.SetLayoutMode(PAGE_LAYOUT_FACING_HEADER);
        given.SetPaperType(PAPER_A4);
        given.SetOrientation(ORIENTATION_LANDSCAPE);
        // Recognised pages belong to each part, so this one must neither replace theirs nor join
        // them. The counts 1 and 2 and the top margins 111 and 222 below check that.
        given.AddRecognizedPage(CPageFormat());

        CProgressWorker worker([](CProgressWorker*, void*) -> int32_t { return 0; }, nullptr);
        d.t->Begin(44135);
        d.score.ApplyPageFormats(*d.t, given, true, &worker);
        d.t->End();
        EXPECT_EQ(worker.GetStageDepth(), 0u);

        int part = 0;
        for (const CPart* p : {first, second}) {
            SCOPED_TRACE(part++);
            const CPageFormatList& now = p->GetPageFormats();
            for (int slot = PAGE_SLOT_NORMAL; slot <= PAGE_SLOT_RIGHT; ++slot)
                EXPECT_EQ(*now.GetDefaultFormat(slot), *given.GetDefaultFormat(slot));
            EXPECT_EQ(now.GetLayoutMode(), PAGE_LAYOUT_FACING_HEADER);
            EXPECT_EQ(now.GetPaperType(), PAPER_A4);
            EXPECT_EQ(now.GetOrientation(), ORIENTATION_LANDSCAPE);
        }
        ASSERT_EQ(first->GetPageFormats().GetRecognizedCount(), 1);
        EXPECT_EQ(first->GetPageFormats().GetRecognizedPage(0).GetTopMargin(), 111);
        ASSERT_EQ(second->GetPageFormats().GetRecognizedCount(), 2);
        EXPECT_EQ(second->GetPageFormats().GetRecognizedPage(1).GetTopMargin(), 222);
        // with re-layout the bars of the first part keep their shares: 10000 -> 8000
        EXPECT_EQ(Widths(*first), (std::vector<int>{4800, 3200}));

        if (!history) continue;
        // The pass over the parts is one action, so one undo gives the first part its old list,
        // recognised page included, and its old widths.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_TRUE(first->GetPageFormats().HasSameContent(firstBefore));
        EXPECT_EQ(Widths(*first), (std::vector<int>{6000, 4000}));
    }
}

}  // namespace page_format_change_test
