// The range dialog in each configuration the editing controller uses, its row coupling, and the
// defaults it leaves in the application's settings.
#include "ElementDlgFixture.h"

#include "ui/elementdlg/DynaChunkPropDlg.h"

#include <functional>

namespace {

using elementdlgtest::ElementDlgTest;
using Dlg = CDynaChunkPropDlg;

// The second row is visible in all seven configurations. The first appears only for the hairpin,
// decrescendo, accelerando and ritenuto, which are set up with a start and an end.
TEST_F(ElementDlgTest, RangeDialogShowsWhatEachElementUses)
{
    // row1, none and name are about visibility, while applyToAll is the tick state of its box.
    // minimum, maximum and row2 describe the second row alone.
    struct Row {
        const char* shot;
        std::function<void(Dlg&)> setup;
        const char* caption;
        bool row1, none, name, applyToAll;
        int minimum, maximum, row2;
    };
    // Ritenuto is opened with an end of 10 but a range of 15 to 100, so its second row reads 15:
    // the value is brought up to the minimum. Kinds 3 and 9 share a setup function, yet differ in
    // caption and range.
    const Row rows[] = {
        {"range-hairpin", [](Dlg& d) { SetupHairpinDialog(d, 1, 40, 90); }, "Hairpin Properties", true, false, false, false, 10, 127, 90},
        {"range-decrescendo", [](Dlg& d) { SetupCrescendoDialog(d, 2, 100, 30, "dim."); }, "Decrescendo Properties", true, false,
         true, false, 10, 127, 30},
        {"range-accelerando", [](Dlg& d) { SetupAccelerandoDialog(d, 3, 100, 300, ""); }, "Accelerando Properties", true, false,
         true, false, 100, 400, 300},
        {"range-ritenuto", [](Dlg& d) { SetupAccelerandoDialog(d, 9, 100, 10, ""); }, "Ritenuto Properties", true, false, true,
         false, 15, 100, 15},
        {"range-slur", [](Dlg& d) { SetupSlurDialog(d, 30, false); }, "Slur Properties", false, true, false, true, 10, 50, 30},
        {"range-dynamic", [](Dlg& d) { SetupDynamicSymbolDialog(d, 5, 70, "mf"); }, "Dynamic Marking Properties", false, false,
         true, true, 10, 127, 70},
        {"range-tempo", [](Dlg& d) { SetupTempoSymbolDialog(d, 2, 90, 120, ""); }, "Tempo Marking Properties", false, true, true,
         true, 20, 400, 90},
    };
    for (const Row& row : rows) {
        Dlg dlg;
        row.setup(dlg);
        // DoModal blocks until the dialog ends, so a script has to finish with a Press on IDOK or
        // IDCANCEL. The captured references hold because the script runs inside this call. Dlg is
        // named because a lambda gives nothing to deduce the std::function parameter from.
        Run<Dlg>(dlg, [&](Dlg& d) {
            CString caption;
            d.GetWindowText(caption);
            EXPECT_STREQ(row.caption, caption) << row.shot;
            EXPECT_EQ(row.row1, Shown(d, Dlg::kRow1Slider)) << row.shot;
            EXPECT_EQ(row.row1, Shown(d, Dlg::kRow1Edit)) << row.shot;
            EXPECT_TRUE(Shown(d, Dlg::kRow2Slider)) << row.shot;
            EXPECT_EQ(row.none, Shown(d, Dlg::kNone)) << row.shot;
            EXPECT_EQ(row.name, Shown(d, Dlg::kName)) << row.shot;
            EXPECT_EQ(row.name, Shown(d, Dlg::kNameLabel)) << row.shot;
            EXPECT_EQ(row.applyToAll, Checked(d, Dlg::kApplyToAll)) << row.shot;
            auto* slider = dynamic_cast<CSliderCtrl*>(d.GetDlgItem(Dlg::kRow2Slider));
            ASSERT_NE(nullptr, slider);
            EXPECT_EQ(row.minimum, slider->GetRangeMin()) << row.shot;
            EXPECT_EQ(row.maximum, slider->GetRangeMax()) << row.shot;
            EXPECT_EQ(row.row2, Number(d, Dlg::kRow2Edit)) << row.shot;
            Screenshot(d, row.shot);
            Press(d, IDCANCEL);
        });
    }
}

TEST_F(ElementDlgTest, RangeRowsFollowEachOtherByTheElementsOrder)
{
    const struct {
        int kind;
        int moved, to;
        int row1, row2;
    } rows[] = {
        {1, Dlg::kRow1Slider, 100, 100, 100},  // crescendo: start dragged above the end takes it along
        {1, Dlg::kRow2Slider, 20, 20, 20},     // and the end dragged below the start
        {1, Dlg::kRow1Slider, 60, 60, 90},     // inside the order nothing follows
        {2, Dlg::kRow1Slider, 20, 20, 20},     // decrescendo: start below the end
        {2, Dlg::kRow2Slider, 120, 120, 120},
    };
    for (const auto& row : rows) {
        Dlg dlg;
        // Kind 1 opens at 40 and 90, kind 2 at 90 and 40, so each starts in its own valid order. A
        // crescendo start slid to 60 stays under 90 and leaves the end alone; slid to 100 it
        // passes the end, and both read 100.
        SetupHairpinDialog(dlg, row.kind, row.kind == 1 ? 40 : 90, row.kind == 1 ? 90 : 40);
        Run<Dlg>(dlg, [&](Dlg& d) {
            Slide(d, row.moved, row.to);
            EXPECT_EQ(row.row1, SliderPos(d, Dlg::kRow1Slider));
            EXPECT_EQ(row.row2, SliderPos(d, Dlg::kRow2Slider));
            EXPECT_EQ(row.row1, Number(d, Dlg::kRow1Edit));
            EXPECT_EQ(row.row2, Number(d, Dlg::kRow2Edit));
            Press(d, IDOK);
        });
        EXPECT_EQ(row.row1, dlg.m_nRow1);
        EXPECT_EQ(row.row2, dlg.m_nRow2);
    }
}

TEST_F(ElementDlgTest, DecrescendoHairpinRemembersStartAndEndAsFirstAndSecond)
{
    // Neither number equals the factory 50 and 105, so a mix-up would show. 1025 holds the lower
    // of the pair, which is a decrescendo's end.
    settings.SetHiddenInt(1025, 45);
    settings.SetHiddenInt(1026, 110);
    Dlg dlg;
    SetupHairpinDialog(dlg, 2, 90, 40);
    Run<Dlg>(dlg, [&](Dlg& d) {
        // A decrescendo's defaults are the stored pair the other way round.
        Press(d, Dlg::kBackToDefault);
        EXPECT_EQ(110, SliderPos(d, Dlg::kRow1Slider));
        EXPECT_EQ(45, SliderPos(d, Dlg::kRow2Slider));
        Slide(d, Dlg::kRow2Slider, 30);
        Toggle(d, Dlg::kKeepForFuture);
        Press(d, IDOK);
    });
    StoreHairpinDefaults(dlg);
    EXPECT_EQ(110, settings.GetHiddenInt(1025));
    EXPECT_EQ(30, settings.GetHiddenInt(1026));

    // Reset Defaults writes the factory pair; the controls stay as they are.
    Dlg reset;
    SetupHairpinDialog(reset, 2, 90, 40);
    Run<Dlg>(reset, [&](Dlg& d) {
        Press(d, Dlg::kResetDefaults);
        EXPECT_EQ(90, SliderPos(d, Dlg::kRow1Slider));
        Press(d, Dlg::kBackToDefault);
        EXPECT_EQ(105, SliderPos(d, Dlg::kRow1Slider));
        EXPECT_EQ(50, SliderPos(d, Dlg::kRow2Slider));
        Press(d, IDOK);
    });
    StoreHairpinDefaults(reset);
    // The first dialog left 110 and 30 behind, so 50 and 105 come from Reset Defaults. The rows'
    // own 105 and 50 did not replace them, as Keep for future stayed unticked.
    EXPECT_EQ(50, settings.GetHiddenInt(1025));
    EXPECT_EQ(105, settings.GetHiddenInt(1026));
}

TEST_F(ElementDlgTest, TempoWordWithNoneTickedStoresZero)
{
    Dlg dlg;
    SetupTempoSymbolDialog(dlg, 3, 96, 120, "Allegro");
    Run<Dlg>(dlg, [&](Dlg& d) {
        EXPECT_STREQ("Back to default", Text(d, Dlg::kNone));
        EXPECT_TRUE(Enabled(d, Dlg::kRow2Slider));
        Toggle(d, Dlg::kNone);
        EXPECT_FALSE(Enabled(d, Dlg::kRow2Slider));
        Toggle(d, Dlg::kKeepForFuture);
        Type(d, Dlg::kName, "  Vivace ");
        Press(d, IDOK);
    });
    EXPECT_EQ(0, TempoSymbolResult(dlg));
    EXPECT_STREQ("Vivace", dlg.m_strName);
    StoreTempoSymbolDefaults(dlg, 3);
    // The fixture seeds 1052 + kind with 30 * kind, which is 90 for kind 3, so a 0 here shows the
    // write.
    EXPECT_EQ(0, settings.GetHiddenInt(1055));

    // A word that plays at the score's tempo opens with the score's quarter tempo and None ticked.
    Dlg plays;
    SetupTempoSymbolDialog(plays, 9, 0, 132, "");
    Run<Dlg>(plays, [&](Dlg& d) {
        EXPECT_TRUE(Checked(d, Dlg::kNone));
        EXPECT_EQ(132, Number(d, Dlg::kRow2Edit));
        Press(d, Dlg::kResetDefaults);
        Press(d, IDOK);
    });
    EXPECT_EQ(0, TempoSymbolResult(plays));
    // 1067 starts at 0 in the fixture, so without the 77 the check below could pass with nothing
    // written. Kind 9 uses this setting, outside the 1052 + kind run seeded for kinds 1 to 8.
    settings.SetHiddenInt(1067, 77);
    StoreTempoSymbolDefaults(plays, 9);
    EXPECT_EQ(0, settings.GetHiddenInt(1067));
}

TEST_F(ElementDlgTest, SlurAndDynamicDefaultsGoToTheirSettings)
{
    Dlg slur;
    SetupSlurDialog(slur, 20, false);
    Run<Dlg>(slur, [&](Dlg& d) {
        Slide(d, Dlg::kRow2Slider, 35);
        Toggle(d, Dlg::kNone);
        Toggle(d, Dlg::kKeepForFuture);
        Press(d, IDOK);
    });
    StoreSlurDefaults(slur);
    // The None flag shares the integer with the extension as bit 0x80, so 35 is stored as 163.
    // SlurExtension answers the number without the flag.
    EXPECT_EQ(35 | 0x80, settings.GetHiddenInt(1027));
    EXPECT_EQ(35, SlurExtension(slur));

    // The stored bit comes back as the None default.
    Dlg back;
    SetupSlurDialog(back, 20, false);
    // The 20 passed in is not the default: that comes from the setting, which still holds 163 and
    // splits into 35 and the flag.
    EXPECT_EQ(35, back.m_nRow2Default);
    EXPECT_TRUE(back.m_bNoneDefault);

    Dlg dynamic;
    SetupDynamicSymbolDialog(dynamic, 4, 70, "");
    // Kind 4 reads setting 1031 + 4 = 1035, seeded with 60 + 4. The seed differs from the factory
    // 55, so finding 55 after the reset shows that it was written.
    EXPECT_EQ(64, dynamic.m_nRow2Default);
    Run<Dlg>(dynamic, [&](Dlg& d) {
        Press(d, Dlg::kResetDefaults);
        Press(d, IDOK);
    });
    StoreDynamicSymbolDefaults(dynamic, 4);
    EXPECT_EQ(DynamicFactoryVolume(4), settings.GetHiddenInt(1035));
    EXPECT_EQ(55, DynamicFactoryVolume(4));
    // A factory volume is also answered for kind 20, past the kinds 0 to 15 seeded from 1031.
    EXPECT_EQ(85, DynamicFactoryVolume(20));
}

}  // namespace
