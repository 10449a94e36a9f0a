// The tempo dialog: beat unit changes keep the speed, the edit and slider follow each other within
// 30 to 200, and a beat unit without an item opens and closes as a quarter.
#include "ElementDlgFixture.h"

#include "ui/elementdlg/TempoDlg.h"

#include "platform/gdi/RecordingDC.h"
#include "render/draw/GlyphDrawer.h"

#include <string>
#include <vector>

namespace tempo_dlg_test {

namespace {

using elementdlgtest::ElementDlgTest;
using Dlg = CTempoDlg;

// The steps run in one dialog, each starting from the tempo the last one left. 120 quarters would
// be 240 eighths, but the limit makes it 200, so going back to quarters gives 100 and not 120.
// Dotted quarters are then 100 / 1.5, rounded to 67, and halves come to 50.
TEST_F(ElementDlgTest, ChangingTheBeatUnitKeepsTheSpeed)
{
    const struct {
        int item;
        const char* text;
        int shown;
    } steps[] = {{0, "eighth", 200}, {1, "quarter", 100}, {2, "dotted quarter", 67}, {3, "half", 50}};
    Dlg dlg;
    dlg.m_nTempo = 120;
    Run<Dlg>(dlg, [&](Dlg& d) {
        EXPECT_STREQ("quarter", SelectedText(d, Dlg::kBaseNote));
        EXPECT_EQ(120, Number(d, Dlg::kTempo));
        // The slider counts in tens, so 120 stands at 12.
        EXPECT_EQ(12, SliderPos(d, Dlg::kSlider));
        Screenshot(d, "tempo");
        for (const auto& step : steps) {
            Choose(d, Dlg::kBaseNote, step.item);
            EXPECT_STREQ(step.text, SelectedText(d, Dlg::kBaseNote));
            EXPECT_EQ(step.shown, Number(d, Dlg::kTempo)) << step.text;
            EXPECT_EQ(step.shown, d.Preview().m_nTempo) << step.text;
        }
        Press(d, IDOK);
    });
    // The half is stored as value 3 without dots, next to 4 for the quarter and 5 for the eighth.
    EXPECT_EQ(3, dlg.m_nNoteValue);
    EXPECT_EQ(0, dlg.m_nDots);
    EXPECT_EQ(50, dlg.m_nTempo);
}

TEST_F(ElementDlgTest, TempoEditAndSliderStayWithinThirtyToTwoHundred)
{
    // The slider takes the nearest ten while the stored tempo stays exact: 124 stands at 12 and
    // 125 at 13, yet both are returned unchanged. Values out of range go to the nearer limit, 25
    // to 30 and 260 to 200, and a text without a number counts as the lowest tempo.
    const struct {
        const char* typed;
        int slider, stored;
    } rows[] = {{"25", 3, 30}, {"30", 3, 30}, {"124", 12, 124}, {"125", 13, 125}, {"260", 20, 200}, {"x", 3, 30}};
    for (const auto& row : rows) {
        Dlg dlg;
        Run<Dlg>(dlg, [&](Dlg& d) {
            Type(d, Dlg::kTempo, row.typed);
            EXPECT_EQ(row.slider, SliderPos(d, Dlg::kSlider)) << row.typed;
            Press(d, IDOK);
        });
        EXPECT_EQ(row.stored, dlg.m_nTempo) << row.typed;
    }
    Dlg slid;
    Run<Dlg>(slid, [&](Dlg& d) {
        // Moving the slider has to reach both the edit and the preview at once, before OK is
        // pressed.
        Slide(d, Dlg::kSlider, 15);
        EXPECT_EQ(150, Number(d, Dlg::kTempo));
        EXPECT_EQ(150, d.Preview().m_nTempo);
        Press(d, IDOK);
    });
    EXPECT_EQ(150, slid.m_nTempo);
}

TEST_F(ElementDlgTest, BeatUnitWithoutAnItemOpensAsAQuarter)
{
    // The list holds only eighth, quarter, dotted quarter and half. A value of 2, or a dotted half
    // (3 with one dot), has no item, so it opens as a plain quarter and is saved as 4 without
    // dots.
    const struct {
        int noteValue, dots;
        const char* item;
        int savedValue, savedDots;
    } rows[] = {{2, 0, "quarter", 4, 0}, {4, 1, "dotted quarter", 4, 1}, {5, 0, "eighth", 5, 0}, {3, 1, "quarter", 4, 0}};
    for (const auto& row : rows) {
        Dlg dlg;
        dlg.m_nNoteValue = row.noteValue;
        dlg.m_nDots = row.dots;
        dlg.m_nTempo = 80;
        Run<Dlg>(dlg, [&](Dlg& d) {
            EXPECT_STREQ(row.item, SelectedText(d, Dlg::kBaseNote));
            EXPECT_FALSE(Shown(d, Dlg::kVisibility));
            Press(d, IDOK);
        });
        EXPECT_EQ(row.savedValue, dlg.m_nNoteValue) << row.item;
        EXPECT_EQ(row.savedDots, dlg.m_nDots) << row.item;
        // The tempo is not converted when the unit is replaced on opening, unlike when a unit is
        // chosen from the list.
        EXPECT_EQ(80, dlg.m_nTempo) << row.item;
    }
}

TEST_F(ElementDlgTest, TempoPreviewIsGreyForAnInvisibleMark)
{
    Dlg dlg;
    dlg.m_bVisible = false;
    Run<Dlg>(dlg, [&](Dlg& d) {
        EXPECT_EQ(::GetSysColor(COLOR_GRAYTEXT), d.Preview().m_textColor);
        Press(d, IDCANCEL);
    });
    // m_bVisible keeps its initial value here, so this also checks that a new dialog starts with a
    // visible mark.
    Dlg visible;
    Run<Dlg>(visible, [&](Dlg& d) {
        EXPECT_EQ(::GetSysColor(COLOR_WINDOWTEXT), d.Preview().m_textColor);
        Press(d, IDCANCEL);
    });
}

// The preview fills the window colour, then draws the mark with its left end at x 10 and its
// baseline 20 pixels above the bottom, in the music font at scales 12 and 12, zoom 100.
TEST_F(ElementDlgTest, TempoPreviewAnchorsTheMarkAtTheLeftAboveTheBottom)
{
    // Drawn straight into a recording DC, so neither a dialog nor a window is needed.
    CTempoCtrl preview;
    preview.m_nNoteValue = 5;
    preview.m_nDots = 1;
    preview.m_nTempo = 96;
    CRecordingDC dc(224, 46);
    preview.Draw(dc, 224, 46);
    std::vector<std::string> calls = dc.GetCallStrings();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("FillSolidRect(0,0,224,46," + std::to_string(::GetSysColor(COLOR_WINDOW) & 0xFFFFFF) + ")", calls.front());
    // With the background fill removed, the remaining calls should be exactly those of the mark,
    // so the whole list can be compared.
    calls.erase(calls.begin());

    // Records the same mark drawn directly at a given point, as the reference for the preview. In
    // a height of 46, a baseline 20 above the bottom is y 26.
    auto markAt = [](int x, int y) {
        CRecordingDC ref(224, 46);
        CGlyphDrawer drawer;
        drawer.SelectFontScale(&ref, 12, 12, 100);
        drawer.DrawMetronomeMark(x, y, 5, 1, 96);
        return ref.GetCallStrings();
    };
    ASSERT_FALSE(markAt(10, 26).empty());
    EXPECT_EQ(markAt(10, 26), calls);
    // A shift of one pixel either way has to change the recording; otherwise the match above would
    // say nothing about the position.
    EXPECT_NE(markAt(11, 26), calls);
    EXPECT_NE(markAt(10, 27), calls);
}

}  // namespace

}  // namespace tempo_dlg_test
