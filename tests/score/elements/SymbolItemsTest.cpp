// Screen items and link points of the measure symbols: small symbols, tempo marks, chord symbols
// and texts, each built in a bar of a part as the line layout builds them, with hidden elements
// given items only while hidden symbols are shown.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreTags.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/TextMeasurer.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kOffset = 5000;   // x of the measure on its line
constexpr int kUnit = 20;
constexpr int kHeight = 0x8800c00;   // the default symbol placement, own-staff bit included

struct Rect {
    int left, top, right, bottom, value;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << '{' << r.left << ", " << std::hex << r.top << ", " << std::dec << r.right << ", " << std::hex << r.bottom
               << std::dec << ", " << r.value << '}';
}

// Every line is 1000 units high; every character 100 units wide.
class CFixedMeasurer : public ITextMeasurer {
public:
    int GetTextWidth(const LOGFONT&, const CString& text) override { return text.GetLength() * 100; }
    int GetLineHeight(const LOGFONT&) override { return 1000; }
};

// One part of one bar. The bar is 3301 units wide with a left inset of 300, so its content is 3001
// units wide: the middle of the content lies at 1800.5.
class SymbolItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        score.SetDocument(&document);
        document.SetDocProperties(&properties);
        properties.CreateSchemaTree(false);
        ASSERT_TRUE(score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
        bar = score.GetPart(0)->GetGrid()->GetSystem(0);
        measure = bar->GetMeasure(0);
        ASSERT_NE(measure, nullptr);
        bar->SetWidth(3301);
        bar->SetInsets(300, 0);
    }

    template <class T> T* Add(std::unique_ptr<T> chunk, int position)
    {
        chunk->SetPosition(position);
        return static_cast<T*>(measure->AddChunk(std::move(chunk)));
    }

    std::vector<DWORD> Build(CMeasureChunk* chunk, int offset = kOffset, int unit = kUnit)
    {
        std::vector<DWORD> list;
        chunk->BuildMeasureItems(&score.GetScreenItemPool(), offset, unit, list, 0);
        return list;
    }

    CScreenItem& Item(DWORD index) { return *score.GetScreenItemPool().Get(static_cast<int>(index)); }
    Rect RectOf(DWORD index)
    {
        const CScreenItem& i = Item(index);
        return {i.left, i.top, i.right, i.bottom, i.value};
    }
    // The rectangle of the element's one item; a rectangle of -1 when it has none or several.
    Rect OnlyRect(CMeasureChunk* chunk, int offset = kOffset, int unit = kUnit)
    {
        const std::vector<DWORD> list = Build(chunk, offset, unit);
        if (list.size() != 1) return {-1, -1, -1, -1, -1};
        EXPECT_EQ(chunk->GetScreenItems(), list);
        EXPECT_EQ(Item(list[0]).element, chunk);
        return RectOf(list[0]);
    }

    CScoreModelDocumentData document;
    IPropertiesOwner properties;
    CScore score;
    CSystem* bar = nullptr;
    CMeasure* measure = nullptr;
};

TEST_F(SymbolItemsTest, SimpleSymbolsSpanHalfAUnitBeforeToTheirWidthAfterAndTheirExtents)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CSimpleMeasureChunk>()> make;
        int position;
        DWORD placement;
        Rect rect;
    };
    // x = 300 + trunc(3001 x position / 32768) + 5000; left x - 10, right x + width x 20; 256 per
    // staff step of extent. The staff bits of the placement play no part.
    const Case cases[] = {
        {"breath at the start", [] { return std::make_unique<CBreathChunk>(900); }, 0, 0x8800c00,
         {5290, kHeight - 256, 5320, kHeight + 256, 5300}},
        {"mf in the middle", [] { return std::make_unique<CDynaSymbolChunk>(900, 7); }, 0x4000, 0x8800c00,
         {6790, kHeight - 256, 6860, kHeight + 256, 6800}},
        {"rehearsal mark at the end, three steps above", [] { return std::make_unique<CRehearsalChunk>(900, 2); }, 0x8000,
         0x8800c00, {8291, kHeight - 256, 8361, kHeight + 768, 8301}},
        {"Ped below the staff", [] { return std::make_unique<CPedalChunk>(900, 1); }, 0x4000, 0x87ff900,
         {6790, 0x87ff900 - 256, 6860, 0x87ff900 + 256, 6800}},
        {"Allegretto measured from the next staff", [] { return std::make_unique<CTempoSymbolChunk>(900, 6); }, 0x4000,
         0x1801000, {6790, 0x1801000 - 256, 6960, 0x1801000 + 256, 6800}},
        {"expression of 5 letters before the content", [] {
             auto e = std::make_unique<CExpressionChunk>(900);
             e->SetText("dolce");
             e->UpdateWidth();
             return e;
         }, -0x1000, 0x8800c00, {5290 - 375, kHeight - 256, 5300 - 375 + 100, kHeight + 256, 5300 - 375}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = c.make();
        made->SetVerticalPlacement(c.placement);
        CSimpleMeasureChunk* symbol = Add(std::move(made), c.position);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(OnlyRect(symbol), c.rect);
        measure->RemoveChunk(symbol);
    }
}

TEST_F(SymbolItemsTest, TempoMarkItemIsEightUnitsWideAndSixStepsHighWhileDisplayed)
{
    CTempoMarkChunk* mark = Add(std::make_unique<CTempoMarkChunk>(900), 0x4000);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(OnlyRect(mark), (Rect{6790, kHeight, 6960, kHeight + 1536, 6800}));
    // Not displayed: no item at all, also when it is selected.
    mark->ClearScreenItems();
    mark->SetTempoMark(4, 0, 120, false);
    mark->Select();
    EXPECT_TRUE(Build(mark).empty());
    EXPECT_TRUE(mark->GetScreenItems().empty());
}

TEST_F(SymbolItemsTest, TempoMarkTruncatesItsXInTheMeasureBeforeAddingTheOffset)
{
    // Without an inset the x in the measure is the truncated fraction of the content: a mark just
    // before the content stands at the measure's x, not one unit before it.
    bar->SetInsets(0, 0);
    struct Case {
        int position;
        int x;
    };
    // Content 3301 wide: -1 -> -0.1 -> 0; -16 -> -1.6 -> -1; 0x4000 -> 1650.5 -> 1650.
    const Case cases[] = {{-1, kOffset}, {-16, kOffset - 1}, {0x4000, kOffset + 1650}, {0, kOffset}};
    for (const Case& c : cases) {
        CTempoMarkChunk* mark = Add(std::make_unique<CTempoMarkChunk>(900), c.position);
        ASSERT_NE(mark, nullptr);
        const Rect r = OnlyRect(mark);
        EXPECT_EQ(r.value, c.x) << c.position;
        EXPECT_EQ(r.left, c.x - kUnit / 2) << c.position;
        measure->RemoveChunk(mark);
    }
}

TEST_F(SymbolItemsTest, TextItemReachesItsMeasuredHeightDownInUnitsOfTheLine)
{
    CTextChunk* text = Add(std::make_unique<CTextChunk>(900), 0x4000);
    ASSERT_NE(text, nullptr);
    text->SetVerticalPlacement(0x8801000);
    text->SetTextBlock(tagTextLines{{"ab", "abcd"}, 0});
    CFixedMeasurer measurer;
    text->MeasureText(measurer, nullptr);
    struct Case {
        int unit;
        int bottom;
    };
    // Two lines of 1000: 2000 x 512 / unit placement units below the placement.
    const Case cases[] = {{200, 0x8801000 - 5120}, {256, 0x8801000 - 4000}, {300, 0x8801000 - 3413}, {0, 0x8801000 - 1024000}};
    for (const Case& c : cases) {
        EXPECT_EQ(OnlyRect(text, kOffset, c.unit), (Rect{6800, c.bottom, 6800 + 400, 0x8801000, 6800})) << c.unit;
        text->ClearScreenItems();
    }
}

TEST_F(SymbolItemsTest, ChordItemFollowsTheAppearanceAndMeasuresTheNameInTheBaseFont)
{
    // Size 115 % of the base 10 gives a name height of 12 (rounded up).
    properties.AddInt(PROP_CHORD_SIZE, false, 115);
    properties.AddInt(PROP_CHORD_APPEARANCE, false, 2);
    properties.AddBool(PROP_CHORD_LONG_NAMES, false, true);
    CGuitarChordChunk* chord = Add(std::make_unique<CGuitarChordChunk>(900), 0x4000);
    ASSERT_NE(chord, nullptr);
    CGuitarChunkData data;
    data.SetChord(0x42, 0, "min", "7", "");   // "D#min7"
    data.diagramSize = 0x65;
    chord->SetChord(data);
    EXPECT_EQ(chord->GetItemFontHeight(), 12);
    struct Case {
        BYTE mode;
        Rect rect;
    };
    // 6 strings of 5 frets at 100 %: diagram 3061 wide, shifted by -1275; 510 to the left.
    const Case cases[] = {
        // The document's "Chord name only": the name of 6 letters at height 12 takes 1938 either
        // side of the shifted x, the item 2 + 3 steps above the placement.
        {0, {6800 - 1275 - 683, kHeight, 6800 - 1275 + 3468, kHeight + 5 * 256, 6800}},
        // Name and diagram: 284 steps of frets and 4 of the name.
        {1, {6800 - 1275 - 510, kHeight, 6800 - 1275 + 3061, kHeight + (2 + 288) * 256, 6800}},
        // Diagram only.
        {2, {6800 - 1275 - 510, kHeight, 6800 - 1275 + 3061, kHeight + (2 + 284) * 256, 6800}},
        // Nothing: an item without room, two steps of extent above.
        {4, {6800, kHeight, 6800, kHeight + 2 * 256, 6800}},
    };
    for (const Case& c : cases) {
        chord->SetDisplayMode(c.mode);
        EXPECT_EQ(OnlyRect(chord), c.rect) << int(c.mode);
        chord->ClearScreenItems();
    }
}

TEST_F(SymbolItemsTest, SymbolLinkPointsStandAtTheItemOfTheirLineStaff)
{
    properties.AddInt(PROP_CHORD_SCALE, false, 125);
    CPedalChunk* pedal = Add(std::make_unique<CPedalChunk>(900, 0), 0x4000);
    CTempoMarkChunk* mark = Add(std::make_unique<CTempoMarkChunk>(901), 0x8000);
    CGuitarChordChunk* chord = Add(std::make_unique<CGuitarChordChunk>(902), 0);
    CTextChunk* text = Add(std::make_unique<CTextChunk>(903), 0);
    ASSERT_TRUE(pedal && mark && chord && text);
    mark->SetVerticalPlacement(0x1800400);
    CLineStaff lineStaff(measure->GetStaff(), nullptr, &score.GetScreenItemPool(), &score.GetLinkPointPool(), nullptr, nullptr);
    CLineStaff otherStaff(measure->GetStaff(), nullptr, &score.GetScreenItemPool(), &score.GetLinkPointPool(), nullptr, nullptr);

    struct Case {
        CMeasureSimplePosChunk* element;
        int x;
        int position;   // the whole placement word, staff bits included
        int extension;
    };
    // The chord's point carries its diagram's span: 6 strings x 18 x 125 %.
    const Case cases[] = {
        {pedal, 6800, 0x87ff900, 0},
        {mark, 8301, 0x1800400, 0},
        {chord, 5300, 0x8800c00, 135},
        {text, 5300, 0x8801000, 0},
    };
    for (const Case& c : cases) {
        for (DWORD index : Build(c.element)) lineStaff.AdoptScreenItem(static_cast<int>(index));
        ASSERT_EQ(c.element->GetScreenItems().size(), 1u);
        CScreenItem& item = Item(c.element->GetScreenItems()[0]);
        std::vector<DWORD> points;
        // A line staff that holds no item of the element gets no point.
        c.element->BuildLinkPoints(&score.GetLinkPointPool(), points, &otherStaff);
        EXPECT_TRUE(points.empty());
        item.BuildLinkPoints(&score.GetLinkPointPool(), points);
        ASSERT_EQ(points.size(), 1u) << c.x;
        const CLinkPoint& p = *score.GetLinkPointPool().Get(static_cast<int>(points[0]));
        EXPECT_EQ(p.kind, 7);
        EXPECT_EQ(p.layer, 3);
        EXPECT_EQ(p.element, c.element);
        EXPECT_EQ(p.partner, -1);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.position, c.position);
        EXPECT_EQ(p.extension, c.extension);
        EXPECT_EQ(c.element->GetLinkPoints(), points);
        for (DWORD index : points) lineStaff.AdoptLinkPoint(static_cast<int>(index));
    }
    // The line staff gives everything back: the elements forget their items and points.
    lineStaff.ReleaseRecords();
    for (const Case& c : cases) {
        EXPECT_TRUE(c.element->GetScreenItems().empty());
        EXPECT_TRUE(c.element->GetLinkPoints().empty());
    }
}

TEST_F(SymbolItemsTest, HiddenSymbolsGetItemsOnlyWhileHiddenSymbolsAreShown)
{
    CFixedMeasurer measurer;
    std::vector<CMeasureSimplePosChunk*> symbols = {
        Add(std::make_unique<CBreathChunk>(900), 0x1000),
        Add(std::make_unique<CDynaSymbolChunk>(901, 5), 0x1000),
        Add(std::make_unique<CExpressionChunk>(902), 0x1000),
        Add(std::make_unique<CRehearsalChunk>(903, 1), 0x1000),
        Add(std::make_unique<CTempoSymbolChunk>(904, 3), 0x1000),
        Add(std::make_unique<CPedalChunk>(905, 1), 0x1000),
        Add(std::make_unique<CTempoMarkChunk>(906), 0x1000),
        Add(std::make_unique<CGuitarChordChunk>(907), 0x1000),
        Add(std::make_unique<CTextChunk>(908), 0x1000),
    };
    for (CMeasureSimplePosChunk* symbol : symbols) {
        ASSERT_NE(symbol, nullptr);
        SCOPED_TRACE(TagToString(symbol->GetTag()).GetString());
        EXPECT_EQ(Build(symbol).size(), 1u);
        symbol->ClearScreenItems();
        symbol->SetHidden(true);
        EXPECT_TRUE(Build(symbol).empty());
        score.SetShowHiddenSymbols(true);
        EXPECT_EQ(Build(symbol).size(), 1u);
        score.SetShowHiddenSymbols(false);
    }
    // A pedal's copy in another staff never has an item of its own.
    CVisitingPedalChunk copy(950, 1, nullptr);
    EXPECT_TRUE(Build(&copy).empty());
}

TEST_F(SymbolItemsTest, ItemsOfSymbolsFarOutsideAWideBarStayWithinTheIntRange)
{
    // A file may hold any width and position: x stops at the ends of the int range instead of
    // wrapping, and so does every edge computed from it.
    bar->SetWidth(INT_MAX);
    bar->SetInsets(0, 0);
    struct Case {
        int position;
        Rect rect;
    };
    const Case cases[] = {
        {INT_MAX, {INT_MAX - 10, kHeight - 256, INT_MAX, kHeight + 256, INT_MAX}},
        {INT_MIN, {INT_MIN + kOffset - 10, kHeight - 256, INT_MIN + kOffset + 20, kHeight + 256, INT_MIN + kOffset}},
    };
    for (const Case& c : cases) {
        CBreathChunk* breath = Add(std::make_unique<CBreathChunk>(900), c.position);
        ASSERT_NE(breath, nullptr);
        EXPECT_EQ(OnlyRect(breath), c.rect) << c.position;
        measure->RemoveChunk(breath);
    }
}

TEST_F(SymbolItemsTest, ItemsBuiltWhileThePoolGrowsLandInTheNewBlock)
{
    CScreenItemPool& pool = score.GetScreenItemPool();
    while (pool.GetFreeCount() > 0) pool.Alloc();
    CRehearsalChunk* mark = Add(std::make_unique<CRehearsalChunk>(900, 0), 0x8000);
    ASSERT_NE(mark, nullptr);
    const std::vector<DWORD> list = Build(mark);
    ASSERT_EQ(list, (std::vector<DWORD>{1999}));
    EXPECT_EQ(pool.GetCapacity(), 2000);
    EXPECT_EQ(RectOf(1999), (Rect{8291, kHeight - 256, 8361, kHeight + 768, 8301}));
    EXPECT_EQ(Item(1999).pool, &pool);
}

}  // namespace
