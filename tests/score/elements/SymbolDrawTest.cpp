// Drawing of the measure symbols (tempo marks and words, dynamics, expressions, breath, rehearsal
// and pedal marks, chord symbols, texts): each element, given its screen item in a laid-out bar,
// calls its primitive at the item's x and its placement word in the colour of its state. Checked
// on a recording device context against the primitive called directly with the expected values.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "library/data/TextStyles.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "render/draw/GuitarChordChunkDrawer.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include "tests/render/draw/DrawTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace symbol_draw_test {

namespace {

constexpr int kOffset = 5000;        // x of the measure on its line
constexpr int kUnit = 20;
constexpr int kPosition = 0x4000;    // the middle of the content
// The bar is 3301 units wide with a left inset of 300: the content is 3001 units wide, and the
// middle of it lies at 300 + trunc(3001 x 0x4000 / 32768) = 1800; on the line 6800.
constexpr int kItemX = kOffset + 1800;
constexpr int kTop = 1000;           // pixel row of the staff's top line (zoom 100, S = 8)

const CScorePage* PageKey() { return reinterpret_cast<const CScorePage*>(uintptr_t{0x1000}); }
const CLineStaff* StaffKey() { return reinterpret_cast<const CLineStaff*>(uintptr_t{0x2000}); }

// A drawing context at zoom 100 on a recording DC with one five-line staff of staff space 8, its
// top line on row 1000 and the x origin at 0.
struct Canvas {
    explicit Canvas(const CETextStyleMgr* styles, IPropertiesOwner* document) : d(styles)
    {
        d.SetDocument(document);
        d.Reset(4);
        d.AddPageFrame(PageKey(), 40000, 40000, 0, kTop, 0, 0, 0, 0, false);
        d.AddStaffFrame(1, StaffKey(), 0, 0, 8, 0, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        d.ComputeTextStaffSpace();
        d.Attach(&dc, false, false);
        d.SetCurrentLineStaff(StaffKey());
        d.UseStaffOrigin();
        dc.ClearCalls();
    }
    ~Canvas() { d.DetachDC(); }
    bool Balanced() const { return d.PenDepth() == 0 && d.BrushDepth() == 0 && d.TextColorDepth() == 0; }
    CRecordingDC dc;
    CScoreDrawer d;
};

// Byte by byte one part of the colour to two parts of the page background.
COLORREF Faded(COLORREF c, COLORREF background)
{
    COLORREF out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned a = (c >> shift) & 0xFF;
        const unsigned b = (background >> shift) & 0xFF;
        out |= ((a + 2 * b) / 3) << shift;
    }
    return out;
}

class SymbolDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Distinct palette colours, so that the colour drawn shows which entry was taken.
        app.CreateSchemaTree(false);
        for (int id = PROP_COLOR_DEFAULT; id <= PROP_COLOR_MARGINS; ++id)
            app.AddDword(id, false, RGB(id - 1540, 2 * (id - 1540), 60));
        SetApplicationProperties(&app);
        settings.AddBool(PROP_CHORD_LONG_NAMES, false, true);
        score.SetDocument(&document);
        document.SetDocProperties(&settings);
        ASSERT_TRUE(score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
        bar = score.GetPart(0)->GetGrid()->GetSystem(0);
        measure = bar->GetMeasure(0);
        ASSERT_NE(measure, nullptr);
        bar->SetWidth(3301);
        bar->SetInsets(300, 0);
    }
    void TearDown() override { SetApplicationProperties(nullptr); }

    template <class T> T* Add(std::unique_ptr<T> chunk, int position = kPosition)
    {
        chunk->SetPosition(position);
        return static_cast<T*>(measure->AddChunk(std::move(chunk)));
    }
    // The element's items as the line layout builds them.
    std::vector<DWORD> Build(CMeasureChunk* chunk)
    {
        std::vector<DWORD> list;
        chunk->BuildMeasureItems(&score.GetScreenItemPool(), kOffset, kUnit, list, 0);
        return list;
    }
    CScreenItem* Item(DWORD index) { return score.GetScreenItemPool().Get(static_cast<int>(index)); }
    // Draws every item of the element on a fresh canvas (as the line staff draws it: the item adds
    // the element's state to the flags) and answers the calls.
    std::vector<GdiCall> DrawItems(CMeasureChunk* chunk, DWORD flags = 0)
    {
        Canvas canvas(&score.GetTextStyles(), &settings);
        for (DWORD index : Build(chunk)) Item(index)->Draw(&canvas.d, flags, nullptr, 0);
        EXPECT_TRUE(canvas.Balanced());
        return canvas.dc.GetCalls();
    }
    // The calls of the expected primitive, drawn directly in the colour of the flags.
    std::vector<GdiCall> Expected(int colorFlags, COLORREF color, const std::function<void(CScoreDrawer&)>& draw)
    {
        Canvas canvas(&score.GetTextStyles(), &settings);
        canvas.d.PushElementColor(colorFlags, -1, color);
        draw(canvas.d);
        canvas.d.PopElementColor(1);
        return canvas.dc.GetCalls();
    }
    COLORREF Palette(int entry)
    {
        Canvas canvas(nullptr, nullptr);
        return canvas.d.GetPaletteColor(entry);
    }
    // The text colour of every text the calls draw; empty when they draw none.
    static std::vector<COLORREF> TextColors(const std::vector<GdiCall>& calls)
    {
        std::vector<COLORREF> out;
        for (const GdiCall& c : calls)
            if (c.op == "TextOut") out.push_back(c.state.textColor);
        return out;
    }

    IPropertiesOwner app;
    DocumentSettings settings;
    CScoreModelDocumentData document;
    CScore score;
    CSystem* bar = nullptr;
    CMeasure* measure = nullptr;
};

std::string Describe(const std::vector<GdiCall>& calls)
{
    std::string out;
    for (const GdiCall& c : calls) out += c.ToString(true) + "\n";
    return out;
}

TEST_F(SymbolDrawTest, EachSymbolCallsItsPrimitiveAtTheItemXAndPlacement)
{
    struct Case {
        const char* name;
        std::function<CMeasureChunk*()> add;
        std::function<void(CScoreDrawer&)> expected;
    };
    // Placement words: 0x8800c00 two steps above the top line, 0x87ff900 seven steps below the
    // bottom line, 0x8801000 four steps above the top line.
    const Case cases[] = {
        {"metronome mark",
         [&] {
             auto* mark = Add(std::make_unique<CTempoMarkChunk>(900));
             mark->SetTempoMark(5, 1, 96, true);
             return mark;
         },
         [](CScoreDrawer& d) { d.DrawMetronomeMarkAt(kItemX, 0x8800c00, 5, 1, 96); }},
        {"tempo word", [&] { return Add(std::make_unique<CTempoSymbolChunk>(901, 3)); },
         [](CScoreDrawer& d) { d.DrawTempoWordAt(kItemX, 0x8800c00, 3); }},
        {"tempo word with its own text",
         [&] {
             auto* word = Add(std::make_unique<CTempoSymbolChunk>(902, 3));
             word->SetText("Grave");
             return word;
         },
         [](CScoreDrawer& d) { d.DrawTempoTextAt(kItemX, 0x8800c00, "Grave"); }},
        {"dynamics mf", [&] { return Add(std::make_unique<CDynaSymbolChunk>(903, 7)); },
         [](CScoreDrawer& d) { d.DrawDynamicsAt(kItemX, 0x8800c00, 7); }},
        {"dynamics with its own text",
         [&] {
             auto* mark = Add(std::make_unique<CDynaSymbolChunk>(904, 7));
             mark->SetText("pocof");
             return mark;
         },
         [](CScoreDrawer& d) { d.DrawDynamicsTextAt(kItemX, 0x8800c00, "pocof"); }},
        {"expression",
         [&] {
             auto* word = Add(std::make_unique<CExpressionChunk>(905));
             word->SetText("dolce");
             word->UpdateWidth();
             return word;
         },
         [](CScoreDrawer& d) { d.DrawExpressionTextAt(kItemX, 0x8800c00, "dolce"); }},
        {"breath", [&] { return Add(std::make_unique<CBreathChunk>(906)); },
         [](CScoreDrawer& d) { d.DrawBreathMarkAt(kItemX, 0x8800c00); }},
        {"rehearsal 7", [&] { return Add(std::make_unique<CRehearsalChunk>(907, 7)); },
         [](CScoreDrawer& d) { d.DrawRehearsalMarkAt(kItemX, 0x8800c00, 7); }},
        {"pedal down", [&] { return Add(std::make_unique<CPedalChunk>(908, 1)); },
         [](CScoreDrawer& d) { d.DrawPedalMarkAt(kItemX, 0x87ff900, 1); }},
        {"pedal release at the content start", [&] { return Add(std::make_unique<CPedalChunk>(909, 0), 0); },
         [](CScoreDrawer& d) { d.DrawPedalMarkAt(kOffset + 300, 0x87ff900, 0); }},
        {"moved symbol on the staff above",
         [&] {
             auto* breath = Add(std::make_unique<CBreathChunk>(910));
             breath->SetVerticalPlacement(0x20800400);
             return breath;
         },
         [](CScoreDrawer& d) { d.DrawBreathMarkAt(kItemX, 0x20800400); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMeasureChunk* chunk = c.add();
        ASSERT_NE(chunk, nullptr);
        const std::vector<GdiCall> got = DrawItems(chunk);
        const std::vector<GdiCall> want = Expected(0, 0, c.expected);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got, want) << Describe(got) << "--\n" << Describe(want);
    }
}

TEST_F(SymbolDrawTest, SymbolsStandOnThePixelsOfTheirXAndPlacement)
{
    // Zoom 100: the column is the item x; the row of a placement word p is 1000 + (0x8008 - (p >>
    // 8 & 0xFFFF)) x 4. These glyphs stand on the point itself.
    struct Case {
        const char* name;
        std::function<CMeasureChunk*()> add;
        int row;
    };
    const Case cases[] = {
        {"breath", [&] { return Add(std::make_unique<CBreathChunk>(920)); }, kTop - 4 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GdiCall> calls = DrawItems(c.add());
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().op, "TextOut");
        EXPECT_EQ(calls.front().args[0], kItemX);
        EXPECT_EQ(calls.front().args[1], c.row);
    }
}

TEST_F(SymbolDrawTest, StatesPickTheColour)
{
    const COLORREF background = Palette(PALETTE_PAGE_BACKGROUND);
    struct Case {
        const char* name;
        bool selected;
        bool hidden;
        bool showHidden;
        DWORD callerFlags;
        std::vector<COLORREF> colors;   // one per text drawn; none when nothing is drawn
    };
    const Case cases[] = {
        {"plain: the default colour, faded", false, false, false, 0, {Faded(Palette(PALETTE_DEFAULT), background)}},
        {"full strength", false, false, false, DRAW_FULL_STRENGTH, {Palette(PALETTE_DEFAULT)}},
        {"selected", true, false, false, 0, {Palette(PALETTE_SELECTED)}},
        {"hidden while hidden symbols are shown", false, true, true, 0, {Faded(Palette(PALETTE_HIDDEN), background)}},
        {"hidden while hidden symbols are not shown: no item", false, true, false, 0, {}},
        {"selected wins over hidden", true, true, true, 0, {Palette(PALETTE_SELECTED)}},
    };
    DWORD id = 930;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        score.SetShowHiddenSymbols(c.showHidden);
        auto* breath = Add(std::make_unique<CBreathChunk>(id++));
        breath->SetHidden(c.hidden);
        if (c.selected) breath->Select();
        EXPECT_EQ(TextColors(DrawItems(breath, c.callerFlags)), c.colors);
    }
}

TEST_F(SymbolDrawTest, SelectedFlagIsAddedEvenWhenTheCallerDrawsTheElementDirectly)
{
    auto* mark = Add(std::make_unique<CDynaSymbolChunk>(940, 5));
    const std::vector<DWORD> items = Build(mark);
    ASSERT_EQ(items.size(), 1u);
    mark->Select();
    Canvas canvas(&score.GetTextStyles(), &settings);
    mark->Draw(&canvas.d, Item(items[0]), 0, 0);
    EXPECT_EQ(TextColors(canvas.dc.GetCalls()), std::vector<COLORREF>{Palette(PALETTE_SELECTED)});
    EXPECT_TRUE(canvas.Balanced());
}

TEST_F(SymbolDrawTest, NothingIsDrawnWithoutAnItemOrADrawingContext)
{
    CMeasureChunk* const chunks[] = {
        Add(std::make_unique<CTempoMarkChunk>(950)),          Add(std::make_unique<CTempoSymbolChunk>(951, 1)),
        Add(std::make_unique<CDynaSymbolChunk>(952, 3)),      Add(std::make_unique<CExpressionChunk>(953)),
        Add(std::make_unique<CBreathChunk>(954)),             Add(std::make_unique<CRehearsalChunk>(955, 0)),
        Add(std::make_unique<CPedalChunk>(956, 1)),           Add(std::make_unique<CGuitarChordChunk>(957)),
        Add(std::make_unique<CTextChunk>(958)),
    };
    for (CMeasureChunk* chunk : chunks) {
        SCOPED_TRACE(chunk->GetTag());
        Canvas canvas(&score.GetTextStyles(), &settings);
        chunk->Draw(&canvas.d, nullptr, 0, 0);
        const std::vector<DWORD> items = Build(chunk);
        ASSERT_EQ(items.size(), 1u);
        chunk->Draw(nullptr, Item(items[0]), 0, 0);
        EXPECT_TRUE(canvas.dc.GetCalls().empty());
        EXPECT_TRUE(canvas.Balanced());
    }
}

TEST_F(SymbolDrawTest, AMetronomeMarkThatIsNotDisplayedDrawsNothing)
{
    auto* mark = Add(std::make_unique<CTempoMarkChunk>(960));
    const std::vector<DWORD> items = Build(mark);
    ASSERT_EQ(items.size(), 1u);
    mark->SetTempoMark(4, 0, 100, false);
    EXPECT_TRUE(Build(mark).empty());
    Canvas canvas(&score.GetTextStyles(), &settings);
    mark->Draw(&canvas.d, Item(items[0]), 0, 0);
    Item(items[0])->Draw(&canvas.d, 0, nullptr, 0);
    EXPECT_TRUE(canvas.dc.GetCalls().empty());
}

TEST_F(SymbolDrawTest, VisitingPedalCopiesDrawNothing)
{
    CVisitingPedalChunk copy(970, 1, nullptr);
    CScreenItem* item = Item(static_cast<DWORD>(score.GetScreenItemPool().Alloc()));
    item->Set(&copy, 0, 0, 100, 100, kItemX);
    Canvas canvas(&score.GetTextStyles(), &settings);
    copy.Draw(&canvas.d, item, 0, 0);
    EXPECT_TRUE(canvas.dc.GetCalls().empty());
    item->Detach();
}

TEST_F(SymbolDrawTest, ChordSymbolsDrawNameAndDiagramByAppearance)
{
    CGuitarChunkData chord;
    chord.root = 0x42;          // D sharp
    chord.bass = 0x85;          // G flat
    std::snprintf(chord.quality, sizeof chord.quality, "min");
    std::snprintf(chord.extension1, sizeof chord.extension1, "7");
    chord.firstFret = 1;
    chord.strings[1] = 0x0013;
    settings.AddInt(PROP_CHORD_APPEARANCE, false, 0);
    struct Case {
        BYTE displayMode;
        int setting;   // document appearance
        bool name;
        bool diagram;
    };
    // Display mode m chooses appearance m - 1; mode 0 takes the document's: 0 name and diagram,
    // 1 the diagram only, 2 the name alone, 3 nothing.
    const Case cases[] = {
        {0, 0, true, true},  {0, 1, false, true}, {0, 2, true, false}, {1, 2, true, true},
        {2, 0, false, true}, {3, 1, true, false}, {4, 0, false, false},
    };
    DWORD id = 980;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.displayMode) << "/" << c.setting);
        settings.SetInt(PROP_CHORD_APPEARANCE, c.setting);
        auto* symbol = Add(std::make_unique<CGuitarChordChunk>(id++));
        symbol->SetChordRecord(chord);   // layout byte 0: drawn as 6 x 5, never written back
        symbol->SetDisplayMode(c.displayMode);
        const std::vector<GdiCall> got = DrawItems(symbol);
        EXPECT_EQ(symbol->GetChord().diagramSize, 0);
        EXPECT_EQ(DrawItems(symbol), got);
        size_t texts = 0, bars = 0, dots = 0;
        for (const GdiCall& call : got) {
            texts += call.op == "TextOut";
            bars += call.op == "LineTo" || call.op == "Rectangle";   // nut, fret lines, strings
            dots += call.op == "Ellipse";
        }
        EXPECT_EQ(texts > 0, c.name);
        EXPECT_EQ(bars >= 11, c.diagram);
        EXPECT_EQ(dots, c.diagram ? 1u : 0u);
        if (c.displayMode == 4) continue;
        const int appearance = c.displayMode ? c.displayMode - 1 : c.setting;
        const std::vector<GdiCall> want = Expected(0, 0, [&](CScoreDrawer& d) {
            LOGFONT font;
            BuildChordNameFont(font, "Times New Roman", false, false, 100, c.setting);
            CGuitarChordChunkDrawer drawer(chord, "D#min7/Gb", font, 0, CGuitarChordChunkDrawer::UNIT_CENTIMETRES);
            d.DrawGuitarChordAt(kItemX, static_cast<int>(symbol->GetVerticalPlacement()), 100, &drawer, 0, appearance);
        });
        EXPECT_EQ(got, want) << Describe(got) << "--\n" << Describe(want);
    }
}

TEST_F(SymbolDrawTest, TextsDrawInTheirStyleAndNeverFailOnAMissingStyle)
{
    tagETextStyle style = score.GetTextStyles().GetAt(0);
    style.color = RGB(200, 10, 30);
    std::snprintf(style.font.lfFaceName, sizeof style.font.lfFaceName, "Courier New");
    const int own = score.GetTextStyles().Add(style);
    const COLORREF background = Palette(PALETTE_PAGE_BACKGROUND);
    struct Case {
        const char* name;
        int styles;    // size of the score's table; 0 keeps it
        int style;
        bool selected;
        COLORREF styleColor;   // the colour the element passes with the caller's-colour flag
        COLORREF color;        // the colour drawn
    };
    const COLORREF red = RGB(200, 10, 30);
    const COLORREF plain = Palette(PALETTE_DEFAULT);
    const Case cases[] = {
        {"own style: its colour, faded", 0, own, false, red, Faded(red, background)},
        {"selected wins over the style colour", 0, own, true, red, Palette(PALETTE_SELECTED)},
        {"a style the table lacks: the default colour", 0, own + 5, false, plain, Faded(plain, background)},
        {"no standard styles at all", 1, 3, false, plain, Faded(plain, background)},
    };
    DWORD id = 990;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.styles) score.GetTextStyles().SetSize(c.styles);
        auto* text = Add(std::make_unique<CTextChunk>(id++));
        text->SetTextBlock(tagTextLines{{"molto", "rit."}, c.style});
        if (c.selected) text->Select();
        std::vector<GdiCall> got;
        ASSERT_NO_THROW(got = DrawItems(text));
        EXPECT_EQ(TextColors(got), (std::vector<COLORREF>{c.color, c.color}));
        const tagTextLines block = text->GetTextBlock();
        const std::vector<GdiCall> want = Expected(c.selected ? DRAW_SELECTED | DRAW_CALLER_COLOR : DRAW_CALLER_COLOR,
                                                   c.styleColor,
                                                   [&](CScoreDrawer& d) { d.DrawTextBlockAt(kItemX, 0x8801000, block); });
        EXPECT_EQ(got, want) << Describe(got);
    }
}

TEST_F(SymbolDrawTest, ToolIdsOfEveryMeasureSymbolKind)
{
    CTempoMarkChunk mark(1);
    CTempoSymbolChunk word(2, 9);
    CDynaSymbolChunk dynamics(3, 15);
    CExpressionChunk expression(4);
    CBreathChunk breath(5);
    CRehearsalChunk rehearsal(6, 4);
    CPedalChunk down(7, 1);
    CPedalChunk release(8, 0);
    CVisitingPedalChunk copy(9, 1, nullptr);
    CGuitarChordChunk chord(10);
    CTextChunk text(11);
    struct Case {
        const CChunk* element;
        UINT tool;
    };
    const Case ids[] = {{&mark, 16528},     {&word, 16562},      {&dynamics, 16558}, {&expression, 16563},
                        {&breath, 16551},   {&rehearsal, 16540}, {&down, 16532},     {&release, 16533},
                        {&copy, 0},         {&chord, 16531},     {&text, 16529}};
    for (const Case& c : ids) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(c.element->GetToolId(), c.tool);
        // None of these shows a further attribute.
        EXPECT_EQ(c.element->GetExtraToolId1(), 0u);
        EXPECT_EQ(c.element->GetExtraToolId2(), 0u);
        EXPECT_EQ(c.element->GetExtraToolId3(), 0u);
        EXPECT_EQ(c.element->GetExtraToolId4(), 0u);
    }

    // What the text element matches: its tool from the toolbox or the palette, everything with
    // 0x100 or the extra bit; not the symbol sweep (0x10 with 0x10000 and no tool) nor 0x100000.
    struct Match {
        DWORD flags;
        UINT tool;
        DWORD extra;
        bool text;
        bool dynamics;
    };
    const Match matches[] = {
        {TOOL_FLAG_TOOL, 16529, 0, true, false},
        {TOOL_FLAG_PALETTE, 16529, 0, true, false},
        {TOOL_FLAG_PALETTE, 0, 0, true, true},
        {TOOL_FLAG_ALL, 0, 0, true, true},
        {0, 0, 1, true, true},
        {TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, 0, false, true},
        {TOOL_FLAG_ANY, 0, 0, false, true},
        {TOOL_FLAG_TOOL, 16558, 0, false, true},
        {TOOL_FLAG_TOOL, 16528, 0, false, false},
        {TOOL_FLAG_PALETTE, 16516, 0, false, false},
    };
    for (const Match& m : matches) {
        SCOPED_TRACE(std::to_string(m.flags) + " " + std::to_string(m.tool));
        EXPECT_EQ(text.MatchesTool(m.flags, m.tool, m.extra), m.text);
        EXPECT_EQ(dynamics.MatchesTool(m.flags, m.tool, m.extra), m.dynamics);
    }
}

}  // namespace

}  // namespace symbol_draw_test
