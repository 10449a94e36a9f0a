// The drawn items: piece chains, highlight counts, fills and outlines at the zooms, the
// program-change triangle and its hit test, and the repeat block.
#include "tests/midi/views/GridViewFixture.h"

#include "platform/gdi/RecordingDC.h"

#include <algorithm>

namespace grid_test {
namespace {

std::vector<std::string> Ops(const CRecordingDC& dc, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& s : dc.GetCallStrings())
        if (s.rfind(prefix, 0) == 0)
            out.push_back(s);
    return out;
}

// Three blocks side by side, 100 ticks each, holding one piece of a split note each.
struct SplitNote {
    CMidiMeasureRect blocks[3] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
    CMidiRect* pieces[3] = {};
    explicit SplitNote(CMidiTrackEvent* event = nullptr)
    {
        for (int i = 0; i < 3; ++i) {
            blocks[i].SetRect(i * 100, 0, i * 100 + 100, 256);
            auto item = std::make_unique<CMidiRect>(event);
            item->SetRect(i == 0 ? 50 : 0, 64, 100, 192);
            pieces[i] = blocks[i].AddItem(std::move(item));
        }
        pieces[0]->LinkNext(pieces[1]);
        pieces[1]->LinkNext(pieces[2]);
    }
};

TEST(MidiGridItems, APieceHighlightsTheWholeChainAndCountsNeverGoBelowZero)
{
    SplitNote note;
    note.pieces[1]->Highlight(true);
    for (CMidiRect* piece : note.pieces) EXPECT_EQ(1, piece->GetHighlightCount());
    CRecordingDC dc;
    for (CMidiMeasureRect& block : note.blocks) block.Draw(&dc, 1.0, 1.0);
    const auto fills = Ops(dc, "FillSolidRect");
    ASSERT_EQ(3u, fills.size());
    for (const std::string& f : fills) EXPECT_NE(std::string::npos, f.find(std::to_string(MIDI_ITEM_SELECTED))) << f;

    note.pieces[0]->Highlight(true);
    for (int i = 0; i < 3; ++i) note.pieces[2]->Highlight(false);
    for (CMidiRect* piece : note.pieces) EXPECT_EQ(0, piece->GetHighlightCount());
    // The bounds join the pieces, each placed in its block.
    EXPECT_EQ(CRect(50, 64, 300, 192), note.pieces[2]->GetBounds());
}

TEST(MidiGridItems, AMarkedSplitNotesOutlineIsOpenAtItsJoins)
{
    CMidiNote event(1, 60, 90, 0, 10);
    event.Mark();
    SplitNote note(&event);
    CRecordingDC dc;
    for (CMidiMeasureRect& block : note.blocks) block.Draw(&dc, 1.0, 1.0);
    std::vector<std::string> lines;
    for (const GdiCall& c : dc.GetCalls()) {
        if (c.op == "MoveTo" || c.op == "LineTo") {
            lines.push_back(c.ToString());
            EXPECT_EQ(2, c.state.pen.width);
            EXPECT_EQ(MIDI_ITEM_OUTLINE, c.state.pen.color);
        }
    }
    // Relative to each block: the first piece closes on the left, the last on the right, and the
    // joins draw no vertical edge (the pen just moves down there).
    const std::vector<std::string> want = {
        "MoveTo(50,64)", "LineTo(100,64)", "MoveTo(100,192)", "LineTo(50,192)", "LineTo(50,64)",
        "MoveTo(0,64)",  "LineTo(100,64)", "MoveTo(100,192)", "LineTo(0,192)",
        "MoveTo(0,64)",  "LineTo(100,64)", "LineTo(100,192)", "LineTo(0,192)",
    };
    EXPECT_EQ(want, lines);
}

TEST(MidiGridItems, FillWidthLeavesAGapOnlyAtTheEndOfAChain)
{
    struct Case {
        bool hasNext;
        int width;
    };
    for (const Case c : {Case{true, 5}, Case{false, 4}}) {
        CMidiMeasureRect block(nullptr, nullptr);
        block.SetRect(0, 0, 100, 100);
        auto item = std::make_unique<CMidiRect>(nullptr);
        item->SetRect(10, 0, 20, 10);
        CMidiRect* placed = block.AddItem(std::move(item));
        CMidiRect next(nullptr);
        if (c.hasNext)
            placed->LinkNext(&next);
        CRecordingDC dc;
        block.Draw(&dc, 0.5, 1.0);
        const auto fills = Ops(dc, "FillSolidRect");
        ASSERT_EQ(1u, fills.size());
        EXPECT_EQ("FillSolidRect(5,0," + std::to_string(5 + c.width) + ",10," + std::to_string(MIDI_ITEM_FILL) + ")", fills[0]);
        // Left, top, right, bottom: no outline without a mark or an outlined block.
        EXPECT_TRUE(Ops(dc, "LineTo").empty());
        if (c.hasNext)
            placed->LinkNext(nullptr);
    }
}

TEST(MidiGridItems, ProgramChangeTriangleAndItsHitTest)
{
    CMidiMeasureRect block(nullptr, nullptr);
    block.SetRect(100, 20, 200, 60);
    auto mark = std::make_unique<CMidiPChRect>(nullptr);
    mark->SetRect(40, 0, 41, 40);
    auto* triangle = static_cast<CMidiPChRect*>(block.AddItem(std::move(mark)));
    CRecordingDC dc;
    triangle->Draw(&dc, 1.0, 0.5, 0);
    EXPECT_EQ(std::vector<std::string>{"Polygon(30,0,40,20,50,0)"}, Ops(dc, "Polygon"));
    // 8 pixels beside the axis: inside down to 20 - 2 x 8 = 4 pixels below the top.
    struct Hit {
        int dx, dy;
        bool inside;
    };
    const Hit hits[] = {{8, 0, true}, {8, 4, true}, {8, 5, false}, {0, 20, true}, {0, 21, false},
                        {-8, 4, true}, {10, 0, true}, {11, 0, false}, {0, -1, false}};
    for (const Hit& h : hits) EXPECT_EQ(h.inside, triangle->HitTest(40 + h.dx, h.dy, 1.0, 0.5)) << h.dx << "," << h.dy;
    // The block's hit test takes content pixels.
    EXPECT_EQ(triangle, block.HitTestItems(100 + 40 + 8, 10 + 4, 1.0, 0.5));
    EXPECT_EQ(nullptr, block.HitTestItems(100 + 40 + 8, 10 + 5, 1.0, 0.5));
    EXPECT_EQ(CRect(130, 10, 150, 30), triangle->GetPixelBounds(1.0, 0.5));
}

TEST_F(GridViewTest, ARepeatBlockDrawsTheRepeatGlyphAndNoItems)
{
    CMidiNote* note = AddNote(1, 1, 0, 120);
    ShowPart();
    CMidiMeasure* measure = part->GetTrack(1)->GetMeasureByIndex(1);
    const CMidiMeasureRect* block = view->GetRows()[1][1].get();
    ASSERT_EQ(measure, block->GetObject());
    ASSERT_EQ(1u, block->GetItems().size());
    EXPECT_EQ(block->GetItems()[0].get(), view->GetViewItem(note));

    CRecordingDC plain;
    view->GetRows()[1][1]->Draw(&plain, 0.175, 0.25);
    EXPECT_EQ(1u, Ops(plain, "FillSolidRect").size());
    EXPECT_TRUE(Ops(plain, "TextOut").empty());

    measure->SetRepeatingPrevious(true);
    CRecordingDC repeat;
    view->GetRows()[1][1]->Draw(&repeat, 0.175, 0.25);
    EXPECT_TRUE(Ops(repeat, "FillSolidRect").empty());
    const auto texts = Ops(repeat, "TextOut");
    ASSERT_EQ(1u, texts.size());
    const GdiCall& call = *std::find_if(repeat.GetCalls().begin(), repeat.GetCalls().end(), [](const GdiCall& c) { return c.op == "TextOut"; });
    EXPECT_EQ(CString("\x8B"), call.text);
    EXPECT_EQ(static_cast<UINT>(TA_BASELINE | TA_CENTER), call.state.textAlign);
    // Centred on the block: ticks 480..960 at 0.175, units 256..512 at 0.25.
    EXPECT_EQ("TextOut(126,96,", texts[0].substr(0, 15));

    // A rebuild deletes the items and their registration.
    view->OnMidiUpdate(nullptr, 0, nullptr);
    EXPECT_NE(nullptr, view->GetViewItem(note));
    view->SetPart(nullptr);
    view->RebuildLayout();
    EXPECT_EQ(nullptr, view->GetViewItem(note));
}

}  // namespace
}  // namespace grid_test
