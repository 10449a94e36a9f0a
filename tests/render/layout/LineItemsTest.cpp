// The item lists of a line staff: what the measures build (barlines, clefs, key and time
// signatures, lyric markers), the order of the plain items, releasing, link points, measure
// lookups and drag selection.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/IScoreSelection.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "tests/render/layout/LineParts.h"

#include "../../score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace line_items_test {

using namespace line_parts;

namespace {

// Default tag of the boxes. The ossia test passes its own tag instead, so that some of its boxes
// count as segments.
constexpr DWORD TAG_TEST_BOX = MakeTag("tbox");

// An element whose one item is a given rectangle (x from its measure's left edge, y fine
// positions); it matches the tool when told so.
class CBoxChunk : public CMeasureChunk {
public:
    // The rectangle is stored as given. Boxes match the tool unless a test passes false, so only
    // the tests about hits and drags need the third argument.
    CBoxChunk(DWORD id, CRect box, bool matches = true, DWORD tag = TAG_TEST_BOX)
        : CMeasureChunk(tag, id), m_box(box), m_matches(matches)
    {
    }
    // Adds one record per call. Only the x edges move by xOffset; the y edges are already fine
    // positions, so a box from 100 to 200 in a bar that starts at 3000 becomes 3100 to 3200. Set()
    // also enters the index in the element's own list, while push_back enters it in the line
    // staff's list.
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int, std::vector<DWORD>& list, DWORD) override
    {
        const int index = pool->Alloc();
        // The record is fetched by index after Alloc(), because an allocation may grow the pool
        // and move its records.
        pool->Get(index)->Set(this, xOffset + m_box.left, m_box.top, xOffset + m_box.right, m_box.bottom, 0);
        list.push_back(static_cast<DWORD>(index));
    }
    UINT GetToolId() const override { return 0; }
    // The arguments are ignored, so the tests can pass zeros for the tool and still decide per box
    // whether it matches.
    bool MatchesTool(DWORD, UINT, DWORD) const override { return m_matches; }

private:
    CRect m_box;
    bool m_matches;
};

// The view's selection as the tests see it.
class CTestSelection : public IScoreSelection {
public:
    bool IsDragging() const override { return dragging; }
    CPoint GetDragStart() const override { return start; }
    CPoint GetDragEnd() const override { return end; }
    // Keeps the element and not the item, since the record belongs to the pool and may move or be
    // released after the call.
    void AddPicked(const CScreenItem& item) override { picked.push_back(item.element); }
    void AddMeasure(CMeasure* measure) override { measures.push_back(measure); }

    // Dragging is on from the start, so a test only has to set the two corners.
    bool dragging = true;
    CPoint start, end;
    std::vector<const CChunk*> picked;
    std::vector<const CMeasure*> measures;
};

// A part on one page with the given runs of bars as lines.
struct LaidOut {
    // Each pair in lines gives the first and last bar of one line, both included: {0, 1} and {2,
    // 3} lay four bars out on two lines.
    LaidOut(const std::vector<StaffRow>& staves, int bars, const std::vector<std::pair<int, int>>& lines) : s(staves, bars)
    {
        // A constructor cannot end the test with a fatal assertion. Without a part it leaves no
        // page behind, so each test must assert that the part exists before it uses the accessors
        // below, which dereference it.
        if (!s.part) return;
        auto page = std::make_unique<CScorePage>(FormatOf(40000, 200000), 0, s.part);
        for (const auto& [first, last] : lines) {
            auto line = LineOf(*s.part, first, last);
            EXPECT_TRUE(page->AddLine(line));
        }
        std::vector<std::unique_ptr<CScorePage>> pages;
        pages.push_back(std::move(page));
        // The part takes over the page here, and Line() finds the lines again through the part's
        // page 0.
        s.part->SetPages(std::move(pages));
    }
    CPageLine* Line(int i) const { return s.part->GetPage(0)->GetLine(i); }
    CLineStaff* Staff(int line, int i = 0) const { return Line(line)->GetLineStaff(i); }
    CMeasure* Measure(int bar, int staff = 0) const { return s.Grid()->GetSystem(bar)->GetMeasure(staff); }
    // The reference points into the pool and holds only until the pool grows or the record is
    // released, so fetch it again after a build.
    const CScreenItem& Item(int index) { return *s.score.GetScreenItemPool().Get(index); }
    ScoreWithPart s;
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
std::vector<const CChunk*> ElementsOf(LaidOut& l, const std::vector<int>& list)
{
    std::vector<const CChunk*> out;
    for (const int index : list) out.push_back(l.Item(index).element);
    return out;
}

TEST(LineItems, PlainItemsSortByClampedAreaAndKeepTheirOrderOnTies)
{
    LaidOut l({StaffRow{}}, 1, {{0, 0}});
    ASSERT_NE(l.s.part, nullptr);
    CMeasure* m = l.Measure(0);
    // Built in this order; areas 100, 100, 65535 (70000 wide counts 65535), 65535 x 65535,
    // 65535 x 65534, 25.
    const CRect boxes[] = {{0, 0, 10, 10}, {0, 0, 100, 1}, {0, 0, 70000, 1}, {0, 0, 65535, 65535}, {0, 0, 65535, 65534}, {0, 0, 5, 5}};
    std::vector<const CChunk*> built;
    DWORD id = 7000;
    for (const CRect& box : boxes) built.push_back(m->AddChunk(std::make_unique<CBoxChunk>(id++, box)));
    CLineStaff* ls = l.Staff(0);
    ls->BuildScreenItems(false);
    EXPECT_TRUE(ls->AreItemsBuilt());
    // Ascending areas: 25, 100, 100, 65535, 4294770690, 4294836225. The two boxes of area 100 stay
    // in build order, and built[4] comes before built[3] although it was added later. The two
    // largest products exceed a signed 32-bit integer but still fit an unsigned one.
    const std::vector<const CChunk*> expected = {built[5], built[0], built[1], built[2], built[4], built[3]};
    EXPECT_EQ(ElementsOf(l, ls->GetPlainItems()), expected);
    for (const int index : ls->GetPlainItems()) EXPECT_EQ(l.Item(index).lineStaff, ls);
}

TEST(LineItems, BarlineItemsCarryTheirPlaceOnTheLine)
{
    // Bars 0-1 on the first line, 2-3 on the second; the first bar opens with a left repeat and
    // bar 2 with a double repeat, which also ends line 1.
    LaidOut l({StaffRow{}, StaffRow{}}, 4, {{0, 1}, {2, 3}});
    ASSERT_NE(l.s.part, nullptr);
    CSystemManager* grid = l.s.Grid();
    grid->GetBarline(0)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
    grid->GetBarline(2)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_DOUBLE_REPEAT);
    grid->GetBarline(1)->SetParam(CBarlineChunk::PARAM_HIDDEN, 1);
    // The barline kinds were changed after the lines were made, so both lines need a new layout
    // and new items. Barline 2 appears on both of them.
    for (int line = 0; line < 2; ++line) l.Line(line)->RelayoutAndRebuild();

    const struct {
        int line;
        int barline;   // grid index
        std::vector<DWORD> flags;   // the items of that barline on the line's first line staff
    } cases[] = {
        {0, 0, {0x24, 0x60}},   // line start, then the repeat after the signatures
        {0, 1, {}},             // hidden
        {0, 2, {0x28 | 0x2}},   // line end, with its link point
        {1, 2, {0x24, 0x60}},   // the same barline opening line 2
        {1, 3, {0x20 | 0x2}},   // inside the line
        {1, 4, {0x28 | 0x2}},
    };
    for (const auto& c : cases) {
        const CLineStaff* ls = l.Staff(c.line);
        // Flags are gathered in list order, so {0x24, 0x60} also fixes that the line-start item
        // precedes the repeat, and an empty vector means that the barline has no item on this
        // line.
        std::vector<DWORD> flags;
        for (const int index : ls->GetBarlineItems())
            if (l.Item(index).element == grid->GetBarline(c.barline)) flags.push_back(l.Item(index).flags);
        EXPECT_EQ(flags, c.flags) << c.line << ' ' << c.barline;
    }
    // The line-start repeat's second item stands where the line's signatures end.
    const CLineStaff* ls = l.Staff(0);
    const tagPlacedSystem& first = l.Line(0)->GetPlacedSystems().front();
    // Index 1 is the second item of barline 0, as that barline opens the line with two items.
    const CScreenItem& second = l.Item(ls->GetBarlineItems()[1]);
    EXPECT_EQ(second.value, first.timeEnd);
    EXPECT_EQ(second.left, first.timeEnd - ls->GetLineSpacing() / 2);
    // The end barline sits at the sum of the justified widths, less the courtesy end.
    const int end = l.Measure(0)->GetSystemWidth() + l.Measure(1)->GetSystemWidth() - l.Line(0)->GetPlacedSystems().back().courtesyEnd;
    // The last item belongs to barline 2, which ends the line.
    EXPECT_EQ(l.Item(ls->GetBarlineItems().back()).value, end);
    // Barline points: kind 2 at a line end, 4 inside; none for the line-start items.
    int atEnd = 0, inside = 0;
    for (const int index : l.Staff(1)->GetLinkPoints()) {
        const CLinkPoint* point = l.s.score.GetLinkPointPool().Get(index);
        if (point->element != grid->GetBarline(3) && point->element != grid->GetBarline(4) && point->element != grid->GetBarline(2))
            continue;
        EXPECT_NE(point->element, grid->GetBarline(2));
        EXPECT_EQ(point->position, 0x800800);
        (point->kind == 2 ? atEnd : inside) += 1;
        // Ties the kind to the place: a kind 2 point must come from barline 4 at the line end, any
        // other from barline 3 inside the line. The counters then require one of each.
        EXPECT_EQ(point->kind == 2 ? grid->GetBarline(4) : grid->GetBarline(3), point->element);
    }
    EXPECT_EQ(atEnd, 1);
    EXPECT_EQ(inside, 1);
    // Shown while hidden symbols are.
    l.s.score.SetShowHiddenSymbols(true);
    // Only the items are built again, without a new layout, and that is enough for the hidden
    // barline to appear.
    l.Staff(0)->BuildScreenItems(false);
    int hidden = 0;
    for (const int index : l.Staff(0)->GetBarlineItems()) hidden += l.Item(index).element == grid->GetBarline(1);
    EXPECT_EQ(hidden, 1);
}

TEST(LineItems, JumpsGoWithTheFirstLineStaffAndTheirGroup)
{
    // One bar per line, so barline 1 is the end of the first line and the start of the second at
    // once.
    LaidOut l({StaffRow{}, StaffRow{}}, 2, {{0, 0}, {1, 1}});
    ASSERT_NE(l.s.part, nullptr);
    CBarlineChunk* shared = l.s.Grid()->GetBarline(1);   // ends line 1, opens line 2
    CJumpChunk* segno = shared->AddJump(std::make_unique<CJumpChunk>(8000, JUMP_SEGNO));
    CJumpChunk* fine = shared->AddJump(std::make_unique<CJumpChunk>(8001, JUMP_FINE));
    CJumpChunk* repeat = shared->AddJump(std::make_unique<CJumpChunk>(8002, JUMP_REPEAT_LAST_MEASURE));
    for (int line = 0; line < 2; ++line)
        for (int k = 0; k < 2; ++k) l.Staff(line, k)->BuildScreenItems(false);
    // Sorted by area: the repeat sign's item (2 units wide) before the texts' (4 and more).
    EXPECT_EQ(ElementsOf(l, l.Staff(0)->GetPlainItems()), (std::vector<const CChunk*>{repeat, fine}));
    // The shared barline splits its jumps between the lines: Fine stays with the line it ends, the
    // segno goes with the line it opens, and the repeat sign appears on both.
    EXPECT_EQ(ElementsOf(l, l.Staff(1)->GetPlainItems()), (std::vector<const CChunk*>{segno, repeat}));
    // The second line staff shares the barline with the first but lists no jumps, so each sign is
    // not repeated down the group.
    EXPECT_TRUE(l.Staff(0, 1)->GetPlainItems().empty());
    EXPECT_TRUE(l.Staff(1, 1)->GetPlainItems().empty());
    // Fine spans 2 units either side of the barline, a step below to four above its placement.
    const int u = l.Staff(0)->GetLineSpacing();
    // Index 1 is Fine, because the narrower repeat sign sorts before it.
    const CScreenItem& item = l.Item(l.Staff(0)->GetPlainItems()[1]);
    EXPECT_EQ(item.right - item.left, 4 * u);
    EXPECT_EQ(item.value, (item.left + item.right) / 2);
    // Fine positions grow upwards and one step is 256. The record's top is therefore the lower
    // edge on the staff and its bottom the upper edge, five steps or 1280 apart.
    EXPECT_EQ(item.top, static_cast<int>(CJumpChunk::kDefaultPlacement) - 256);
    EXPECT_EQ(item.bottom, static_cast<int>(CJumpChunk::kDefaultPlacement) + 1024);
}

TEST(LineItems, ClefKeyAndTimeSignatureItemsStandInTheHeader)
{
    using namespace measure_builder;
    LaidOut l({StaffRow{}}, 3, {{0, 1}, {2, 2}});
    ASSERT_NE(l.s.part, nullptr);
    CMeasure* m0 = l.Measure(0);
    CMeasureFiller(*m0, 6000).Clef(0, CLEF_TREBLE);
    CClefChunk* change = CMeasureFiller(*l.Measure(1), 6100).Clef(0x4000, CLEF_BASS);
    l.s.Grid()->GetStaff(0)->PropagateClefs();
    m0->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    l.s.Grid()->GetSystem(0)->ChangeTimeSignature(3, 4);
    l.s.Grid()->GetSystem(2)->ChangeTimeSignature(6, 8);   // shown at the end of line 1 as well
    // The header positions and the courtesy widths read below come from this layout, so it must
    // follow every change to clef, key and time.
    for (int line = 0; line < 2; ++line) l.Line(line)->Relayout();
    CLineStaff* ls = l.Staff(0);
    ls->BuildScreenItems(false);
    const int u = ls->GetLineSpacing();
    const tagPlacedSystem& head = l.Line(0)->GetPlacedSystems().front();
    const tagPlacedSystem& tail = l.Line(0)->GetPlacedSystems().back();
    const int lineEnd = l.Measure(0)->GetSystemWidth() + l.Measure(1)->GetSystemWidth();
    // In the header each sign starts where the previous one ends: clef, key, time. With a line
    // spacing of 100 the widths would be 350 for the full clef, 250 for two sharps, 200 for a time
    // signature and 175 for the small clef. The courtesy signature is measured back from the line
    // end.
    const struct {
        const CChunk* element;
        int left;
        int width;
        DWORD flags;
    } cases[] = {
        {m0->GetStartClef(), head.headerStart, u * 7 / 2, 0x1},          // start clef, once
        {m0->GetKeySignature(), head.clefEnd, 2 * u + u / 2, 0x1},        // no naturals at a line start
        {l.s.Grid()->GetSystem(0)->GetTimeSignature(), head.keyEnd, 2 * u, 0},
        {change, l.Measure(0)->GetSystemWidth() + change->GetX(), u * 7 / 4, 0},   // small, inside the bar
        {l.s.Grid()->GetSystem(2)->GetTimeSignature(), lineEnd - tail.courtesyTime, 2 * u, 0},   // courtesy
    };
    // Together with the check that each element is found once, this equal count rules out
    // additional items, such as a second copy of the start clef.
    ASSERT_EQ(ls->GetPlainItems().size(), std::size(cases));
    for (const auto& c : cases) {
        int found = 0;
        for (const int index : ls->GetPlainItems()) {
            const CScreenItem& item = l.Item(index);
            if (item.element != c.element) continue;
            ++found;
            EXPECT_EQ(item.left, c.left);
            EXPECT_EQ(item.right - item.left, c.width);
            EXPECT_EQ(item.flags, c.flags);
            // The range runs from 0x100 below 0x8800000 to 0x100 above 0x8800800, which leaves
            // 0x8800400 in the middle. Clefs, key and time signatures all share it, whatever their
            // width.
            EXPECT_EQ(item.top, 0x87FFF00);
            EXPECT_EQ(item.bottom, 0x8800900);
        }
        EXPECT_EQ(found, 1) << c.element->GetTag();
    }
    // The key's item keeps the clef in force.
    for (const int index : ls->GetPlainItems())
        if (l.Item(index).element == m0->GetKeySignature()) {
            // The field holds the clef's address as an integer, so the pointer is converted before
            // comparing.
            EXPECT_EQ(l.Item(index).extra, reinterpret_cast<std::intptr_t>(m0->GetStartClef()));
        }
    // Line 2 starts under the bass clef of bar 1: a full-size clef from an earlier measure.
    CLineStaff* second = l.Staff(1);
    second->BuildScreenItems(false);
    int clefs = 0;
    for (const int index : second->GetPlainItems())
        if (l.Item(index).element == change) {
            ++clefs;
            EXPECT_EQ(l.Item(index).flags, 0x81u);
            EXPECT_EQ(l.Item(index).right - l.Item(index).left, u * 7 / 2);
        }
    EXPECT_EQ(clefs, 1);
    // Clef points: on the middle line at the item's x.
    ls->BuildLinkPoints();
    int clefPoints = 0;
    for (const int index : ls->GetLinkPoints()) {
        const CLinkPoint* point = l.s.score.GetLinkPointPool().Get(index);
        if (point->element != m0->GetStartClef()) continue;
        ++clefPoints;
        EXPECT_EQ(point->kind, 1);
        EXPECT_EQ(point->x, head.headerStart);
        EXPECT_EQ(point->position, 0x800400);
    }
    EXPECT_EQ(clefPoints, 1);
    // The line staff's flag takes the points of every clef away and leaves the others.
    auto clefPointsOf = [&] {
        size_t n = 0;
        for (const int index : ls->GetLinkPoints())
            if (l.s.score.GetLinkPointPool().Get(index)->element->GetTag() == TAG_CLEF) ++n;
        return n;
    };
    // Both counts are taken before the flag is set, so the later difference shows that only clef
    // points went away.
    const size_t all = ls->GetLinkPoints().size();
    const size_t ofClefs = clefPointsOf();
    ASSERT_GE(ofClefs, 2u);   // the start clef and the change in bar 1
    ls->SetFlags(CLineStaff::kNoClefLinkPoints);
    ls->BuildLinkPoints();
    EXPECT_EQ(clefPointsOf(), 0u);
    EXPECT_EQ(ls->GetLinkPoints().size(), all - ofClefs);
    ls->SetFlags(0);
    ls->BuildLinkPoints();
    // The count returns to its first value instead of adding to it, so a build replaces the
    // earlier points.
    EXPECT_EQ(ls->GetLinkPoints().size(), all);
}

TEST(LineItems, SettingsAndHiddenSymbolsDecideWhatGetsItems)
{
    using namespace measure_builder;
    const struct {
        int showClefs;   // 1: in the first system only
        int lyrics;      // 0: shown
        bool showHidden;
        int carriedClefs;   // items of bar 0's clef at the start of line 2
        int hiddenClefs;    // items of the hidden clef change
        size_t markers;     // lyric markers rebuilt alone
    } cases[] = {
        {0, 0, false, 1, 0, 1},
        {1, 0, false, 0, 0, 1},
        {0, 1, true, 1, 1, 0},
    };
    for (const auto& c : cases) {
        // Gives each row its own number in the failure output: 0, 100 and 11.
        SCOPED_TRACE(c.showClefs * 100 + c.lyrics * 10 + c.showHidden);
        IPropertiesOwner properties;
        properties.CreateSchemaTree(false);
        properties.AddInt(PROP_SHOW_CLEFS, false, c.showClefs);
        properties.AddInt(PROP_LYRIC_APPEARANCE, false, c.lyrics);
        // The document and the properties are declared before the score. Locals are destroyed in
        // reverse order, so both outlive it even if the assertion below leaves the loop body
        // early.
        CScoreModelDocumentData doc;
        doc.SetDocProperties(&properties);
        LaidOut l({StaffRow{}}, 2, {{0, 0}, {1, 1}});
        ASSERT_NE(l.s.part, nullptr);
        l.s.score.SetDocument(&doc);
        l.s.score.SetShowHiddenSymbols(c.showHidden);
        const CClefChunk* treble = CMeasureFiller(*l.Measure(0), 6000).Clef(0, CLEF_TREBLE);
        CMeasureFiller second(*l.Measure(1), 6100);
        CClefChunk* hidden = second.Clef(0x4000, CLEF_BASS);
        hidden->SetHidden(true);
        // The rest gives the bar one event, the source of the single lyric marker expected where
        // lyrics are shown.
        second.Rest(second.Event(0x6000), 0, 4);
        l.s.Grid()->GetStaff(0)->PropagateClefs();
        CLineStaff* ls = l.Staff(1);
        ls->BuildScreenItems(false);
        int carried = 0, hiddenItems = 0;
        for (const int index : ls->GetPlainItems()) {
            carried += l.Item(index).element == treble;
            hiddenItems += l.Item(index).element == hidden;
        }
        EXPECT_EQ(carried, c.carriedClefs);
        EXPECT_EQ(hiddenItems, c.hiddenClefs);
        // True rebuilds the lyric markers alone, so the marker count does not depend on the other
        // lists.
        ls->BuildScreenItems(true);
        EXPECT_EQ(ls->GetLyricItems().size(), c.markers);
        EXPECT_TRUE(ls->AreItemsBuilt());   // the other lists stay
        // Detaches the document before it goes out of scope at the end of this pass.
        l.s.score.SetDocument(nullptr);
    }
}

TEST(LineItems, LyricMarkersAndTheirLineStartPoint)
{
    using namespace measure_builder;
    LaidOut l({StaffRow{}}, 2, {{0, 1}});
    ASSERT_NE(l.s.part, nullptr);
    CMeasureFiller fill(*l.Measure(1), 6000);
    CVerticalEventChunk* event = fill.Event(0x2000);
    fill.Rest(event, 0, 4);
    CLineStaff* ls = l.Staff(0);
    ls->BuildScreenItems(false);
    ls->BuildLinkPoints();
    ASSERT_EQ(ls->GetLyricItems().size(), 1u);
    // This reference is read only up to the next build, which replaces the lyric items and
    // releases their records.
    const CScreenItem& marker = l.Item(ls->GetLyricItems()[0]);
    const int u = ls->GetLineSpacing();
    EXPECT_EQ(marker.element, event);
    EXPECT_EQ(marker.flags, 0x10u);
    // The marker starts after bar 0, at the event's x plus nine sixteenths of a line spacing. The
    // product is taken before the division, so a spacing of 100 gives 56 and not 0.
    EXPECT_EQ(marker.left, l.Measure(0)->GetSystemWidth() + event->GetX() + u * 9 / 16);
    EXPECT_EQ(marker.right - marker.left, u);
    // No lyrics: no line-start point.
    for (const int index : ls->GetLinkPoints()) EXPECT_NE(l.s.score.GetLinkPointPool().Get(index)->kind, 8);

    event->SetLyric(tagVeLyric(CString("la"), ' ', 0), 0);
    ls->BuildScreenItems(true);   // lyrics only: the other lists stay
    // Still one marker, now for an event that has a lyric: the rebuild replaced the old marker
    // instead of adding another.
    ASSERT_EQ(ls->GetLyricItems().size(), 1u);
    // Link points are a list of their own and need their own build to take the new lyric into
    // account.
    ls->BuildLinkPoints();
    int lineStart = 0;
    for (const int index : ls->GetLinkPoints()) {
        const CLinkPoint* point = l.s.score.GetLinkPointPool().Get(index);
        if (point->kind != 8) continue;
        ++lineStart;
        EXPECT_EQ(point->x, 0);
        EXPECT_EQ(point->layer, 1);
        EXPECT_EQ(point->position, ls->GetLyricPosition());
    }
    EXPECT_EQ(lineStart, 1);
}

TEST(LineItems, DestroyedElementsLeaveNoIndexBehind)
{
    using namespace measure_builder;
    LaidOut l({StaffRow{}}, 2, {{0, 1}});
    ASSERT_NE(l.s.part, nullptr);
    CMeasure* m = l.Measure(0);
    CMeasureFiller(*m, 6000).Clef(0, CLEF_TREBLE);
    CClefChunk* change = CMeasureFiller(*l.Measure(1), 6100).Clef(0x4000, CLEF_BASS);
    l.s.Grid()->GetStaff(0)->PropagateClefs();
    CLineStaff* ls = l.Staff(0);
    ls->BuildScreenItems(false);
    ls->BuildLinkPoints();
    CScreenItemPool& items = l.s.score.GetScreenItemPool();
    CLinkPointPool& points = l.s.score.GetLinkPointPool();
    // The free counts are noted while everything is listed, so the checks after the removal can
    // tell exactly how many records came back.
    const int freeItems = items.GetFreeCount();
    const int freePoints = points.GetFreeCount();
    ASSERT_EQ(change->GetScreenItems().size(), 1u);
    // Both indices are copied out now, because the element's own lists disappear with it.
    const int item = static_cast<int>(change->GetScreenItems()[0]);
    const int point = static_cast<int>(change->GetLinkPoints()[0]);

    // RemoveChunk hands over ownership and reset() destroys the element at once. The line staff is
    // not rebuilt in between, so the destruction itself must take the indices out of the lists.
    l.Measure(1)->RemoveChunk(change).reset();   // destroyed while listed
    auto listed = [](const std::vector<int>& list, int index) { return std::find(list.begin(), list.end(), index) != list.end(); };
    EXPECT_FALSE(listed(ls->GetPlainItems(), item));
    EXPECT_FALSE(listed(ls->GetLinkPoints(), point));
    // One record more is free, neither none nor two: the item went back to the pool once.
    EXPECT_EQ(items.GetFreeCount(), freeItems + 1);
    EXPECT_EQ(points.GetFreeCount(), freePoints + 1);
    // Releasing the rest returns every record once.
    ls->ReleaseScreenItems(false);
    ls->ClearLinkPoints();
    EXPECT_EQ(items.GetFreeCount(), items.GetCapacity());
    EXPECT_EQ(points.GetFreeCount(), points.GetCapacity());
    // The start clef lives on, but its own list of indices must be emptied along with the line
    // staff's.
    EXPECT_TRUE(m->GetStartClef()->GetScreenItems().empty());
    EXPECT_FALSE(ls->AreItemsBuilt());
}

TEST(LineItems, AnOssiaStaffKeepsWhatOverlapsItsSegments)
{
    constexpr DWORD kSegment = MakeTag("oss~");
    LaidOut l({StaffRow{}, StaffRow{1}}, 1, {{0, 0}});
    ASSERT_NE(l.s.part, nullptr);
    CMeasure* m = l.Measure(0, 1);
    // Only the y values of this rectangle are used; the x values come from each call of box().
    const CRect row(0, 0x8800000, 0, 0x8800400);
    auto box = [&](DWORD id, int x1, int x2, DWORD tag = TAG_TEST_BOX) {
        return m->AddChunk(std::make_unique<CBoxChunk>(id, CRect(x1, row.top, x2, row.bottom), true, tag));
    };
    // The segments cover 1000 to 2000 and 5000 to 6000. Only the box from 2500 to 4500 lies clear
    // of both; the one that starts at 6000 merely touches an edge and is still kept.
    const CChunk* first = box(7000, 1000, 2000, kSegment);
    const CChunk* second = box(7001, 5000, 6000, kSegment);
    const CChunk* entering = box(7002, 900, 1500);    // starts before the first segment, ends inside
    const CChunk* between = box(7003, 2500, 4500);    // wholly between the segments
    const CChunk* covering = box(7004, 4000, 7000);   // spans the second segment
    const CChunk* touching = box(7005, 6000, 6100);   // starts on its right edge
    CLineStaff* ls = l.Line(0)->FindLineStaffOfStaff(l.s.Grid()->GetStaff(1));
    ASSERT_NE(ls, nullptr);
    ASSERT_TRUE(ls->IsOssia());
    ls->BuildScreenItems(false);
    std::vector<const CChunk*> kept = ElementsOf(l, ls->GetPlainItems());
    // Both lists are sorted by address, as this test asks which elements remain and not in which
    // order.
    std::sort(kept.begin(), kept.end());
    std::vector<const CChunk*> expected = {first, second, entering, covering, touching};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
    // A dropped box must not keep an index to a record that the line staff no longer lists.
    EXPECT_TRUE(between->GetScreenItems().empty());
    // Both edges belong to a segment: 1000 is the left edge of the first, 6000 the right edge of
    // the second. The gap between them gives 0.
    EXPECT_EQ(ls->GetOssiaIdAt(1000), 7000u);
    EXPECT_EQ(ls->GetOssiaIdAt(6000), 7001u);
    EXPECT_EQ(ls->GetOssiaIdAt(3000), 0u);
}

TEST(LineItems, FindMeasureAtTakesTheLeftEdgeAndClampsOutside)
{
    LaidOut l({StaffRow{}}, 3, {{0, 2}});
    ASSERT_NE(l.s.part, nullptr);
    const CLineStaff* ls = l.Staff(0);
    const int w0 = l.Measure(0)->GetSystemWidth();
    const int w1 = l.Measure(1)->GetSystemWidth();
    const int w2 = l.Measure(2)->GetSystemWidth();
    const int total = w0 + w1 + w2;
    ASSERT_GT(w0, 0);
    // A measure owns its left edge but not its right one: w0 - 1 is still bar 0, while w0 is bar 1
    // at offset 0. Clamping picks the nearest measure but leaves the offset unclamped, so 7 past
    // the end gives w2 + 7 and 5 before the start gives -5.
    const struct {
        int x;
        bool clamp;
        int measure;   // -1: none
        int offset;
    } cases[] = {
        {0, false, 0, 0},          {w0 - 1, false, 0, w0 - 1}, {w0, false, 1, 0},     {w0 + w1, true, 2, 0},
        {total - 1, false, 2, w2 - 1}, {total, false, -1, 0},   {total, true, 2, w2},  {total + 7, true, 2, w2 + 7},
        {-5, false, -1, 0},        {-5, true, 0, -5},
    };
    for (const auto& c : cases) {
        int offset = 0;
        const CMeasure* found = ls->FindMeasureAt(c.x, &offset, c.clamp);
        EXPECT_EQ(found, c.measure < 0 ? nullptr : l.Measure(c.measure)) << c.x << ' ' << c.clamp;
        if (found) {
            EXPECT_EQ(offset, c.offset) << c.x;
        }
    }
    // On the page: the line staff's left x comes off first.
    l.Staff(0)->SetDrawnGeometry({1000, 1000 + total, 0, 0});
    CMeasure* hit = nullptr;
    int offset = 0;
    // Less the left x of 1000 this is w0, the left edge of bar 1.
    EXPECT_TRUE(ls->HitMeasure(1000 + w0, &hit, &offset, false));
    EXPECT_EQ(hit, l.Measure(1));
    EXPECT_EQ(offset, 0);
    // One unit left of the line staff gives -1, which belongs to no measure without clamping.
    EXPECT_FALSE(ls->HitMeasure(999, &hit, &offset, false));
    EXPECT_TRUE(ls->GetOffsetInMeasure(l.Measure(2), 1000 + w0 + w1 + 5, &offset));
    EXPECT_EQ(offset, 5);
    CMeasure stranger(1);
    // A measure that is not on this line has no offset here, so the call fails.
    EXPECT_FALSE(ls->GetOffsetInMeasure(&stranger, 0, &offset));
}

TEST(LineItems, HitItemTakesTheSmallestMatchOnItsEdges)
{
    LaidOut l({StaffRow{}}, 1, {{0, 0}});
    ASSERT_NE(l.s.part, nullptr);
    CMeasure* m = l.Measure(0);
    // A large item and a small one inside it that does not match the tool.
    const CChunk* large = m->AddChunk(std::make_unique<CBoxChunk>(7000, CRect(100, 0x8800000, 900, 0x8800800)));
    const CChunk* small = m->AddChunk(std::make_unique<CBoxChunk>(7001, CRect(200, 0x8800200, 300, 0x8800400), false));
    const CChunk* smaller = m->AddChunk(std::make_unique<CBoxChunk>(7002, CRect(400, 0x8800200, 450, 0x8800400)));
    CLineStaff* ls = l.Staff(0);
    ls->BuildScreenItems(false);
    ls->SetDrawnGeometry({1000, 30000, 0, 0});
    // The x values are on the page, 1000 more than the boxes' own, and a position is a fine
    // position divided by 0x100. So 1450 at 0x88002 is the corner 450, 0x8800200 of the smallest
    // box, 1901 is one unit past the large box, and 0x88009 is one step above it.
    const struct {
        int x;
        int position;
        const CChunk* hit;
    } cases[] = {
        {1450, 0x88002, smaller}, {1400, 0x88004, smaller},   // edges count
        {1250, 0x88003, large},                              // the smaller one does not match
        {1100, 0x88000, large},   {1901, 0x88004, nullptr}, {1500, 0x88009, nullptr},
    };
    for (const auto& c : cases) {
        int index = -1;
        const bool hit = ls->HitItem(c.x, c.position, 0, 0, 0, &index);
        EXPECT_EQ(hit, c.hit != nullptr) << c.x;
        if (hit) {
            EXPECT_EQ(l.Item(index).element, c.hit) << c.x;
        }
    }
    (void)small;
}

TEST(LineItems, DragSelectsItemsAndMeasures)
{
    LaidOut l({StaffRow{}}, 2, {{0, 1}});
    ASSERT_NE(l.s.part, nullptr);
    CMeasure* m = l.Measure(0);
    // The drag below covers 150 to 400 on the line. This box, from 100 to 200, is only partly
    // inside and still counts; the next one starts at 1000, beyond the drag, and the third
    // overlaps it but does not match the tool.
    const CChunk* a = m->AddChunk(std::make_unique<CBoxChunk>(7000, CRect(100, 0x8800000, 200, 0x8800400)));
    m->AddChunk(std::make_unique<CBoxChunk>(7001, CRect(1000, 0x8800000, 1100, 0x8800400)));
    m->AddChunk(std::make_unique<CBoxChunk>(7002, CRect(120, 0x8800000, 180, 0x8800400), false));
    CLineStaff* ls = l.Staff(0);
    ls->BuildScreenItems(false);
    CScoreDrawer drawer;
    drawer.Reset(4);
    l.s.score.LayoutAll(drawer);
    const int left = 1000;
    const int w0 = l.Measure(0)->GetSystemWidth();
    ls->SetDrawnGeometry({left, left + 2 * w0, 0, 0});
    // Must be set before row() is used, since STAFF_SELECT_CURRENT makes the conversion refer to
    // the drawer's current line staff.
    drawer.SetCurrentLineStaff(ls);
    auto row = [&](int position) { return drawer.StaffPositionToY(position | STAFF_SELECT_CURRENT); };
    CScorePage* page = l.s.part->GetPage(0);

    CTestSelection selection;
    selection.start = CPoint(left + 150, row(0x8002));
    selection.end = CPoint(left + 400, row(0x8006));
    EXPECT_EQ(page->SelectItemsInDragRect(&selection, drawer, 0, 0, 0), &selection);
    EXPECT_EQ(selection.picked, (std::vector<const CChunk*>{a}));
    EXPECT_EQ(page->SelectMeasuresInDragRect(&selection, drawer), &selection);
    EXPECT_EQ(selection.measures, (std::vector<const CMeasure*>{l.Measure(0)}));

    // Across the bar line: both measures; far above the staff: none.
    const struct {
        // The first drag runs from 50 units before the bar line to 50 after it and takes both
        // bars. The second starts 10 units after it and takes only bar 1. The third lies over bar
        // 0 in x but too high, so x alone is not enough.
        int x1, x2, p1, p2;
        std::vector<const CMeasure*> measures;
    } cases[] = {
        {left + w0 - 50, left + w0 + 50, 0x8002, 0x8004, {l.Measure(0), l.Measure(1)}},
        {left + w0 + 10, left + w0 + 50, 0x8000, 0x8008, {l.Measure(1)}},
        {left + 10, left + 50, 0x8020, 0x8030, {}},
    };
    for (const auto& c : cases) {
        // A new selection for each row, because measures are appended and would otherwise carry
        // over.
        CTestSelection drag;
        drag.start = CPoint(c.x1, row(c.p1));
        drag.end = CPoint(c.x2, row(c.p2));
        ls->SelectMeasuresInDragRect(&drag, drawer);
        EXPECT_EQ(drag.measures, c.measures) << c.x1;
    }
    // Without a drag nothing is added; without a selection nothing happens.
    CTestSelection idle;
    idle.dragging = false;
    // These are the corners that picked an element above, so the empty results can only come from
    // dragging being off.
    idle.start = selection.start;
    idle.end = selection.end;
    EXPECT_EQ(ls->SelectItemsInDragRect(&idle, drawer, 0, 0, 0), &idle);
    ls->SelectMeasuresInDragRect(&idle, drawer);
    EXPECT_TRUE(idle.picked.empty());
    EXPECT_TRUE(idle.measures.empty());
    // A null selection is accepted and comes back as null.
    EXPECT_EQ(ls->SelectItemsInDragRect(nullptr, drawer, 0, 0, 0), nullptr);
}

} // namespace

}  // namespace line_items_test
