// The note or rest dialog: which controls a note, a withheld whole note and a rest show, the
// articulation tabs and their bytes, and the values it returns.
#include "ElementDlgFixture.h"

#include "ui/elementdlg/StemPropDlg.h"

namespace stem_prop_dlg_test {

namespace {

using elementdlgtest::ElementDlgTest;
using Dlg = CStemPropDlg;

// Switches tabs as a user's click would. TCM_SETCURSEL moves the selection without notifying the
// parent, so TCN_SELCHANGE is sent by hand; without it the dialog would go on showing the values
// of the previous tab.
void SelectTab(Dlg& d, int index)
{
    CWnd* tabs = d.GetDlgItem(Dlg::kTabs);
    tabs->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index));
    NMHDR notify{};
    notify.hwndFrom = tabs->GetSafeHwnd();
    notify.idFrom = Dlg::kTabs;
    notify.code = TCN_SELCHANGE;
    d.SendMessage(WM_NOTIFY, Dlg::kTabs, reinterpret_cast<LPARAM>(&notify));
}

int TabCount(Dlg& d) { return static_cast<int>(d.GetDlgItem(Dlg::kTabs)->SendMessage(TCM_GETITEMCOUNT)); }
int CurrentTab(Dlg& d) { return static_cast<int>(d.GetDlgItem(Dlg::kTabs)->SendMessage(TCM_GETCURSEL)); }

// Each row describes an element and the controls it should show. A turn offers both accidentals, a
// mordent only the upper and an inverted mordent only the lower. The beam list appears for kinds 5
// and 6 but not for 4. An element with a stem has three tabs and a fermata adds one, so the eighth
// has 4 and the rest, which has no stem, has 1.
TEST_F(ElementDlgTest, NoteDialogShowsTheControlsOfItsElement)
{
    struct Row {
        const char* name;
        // The two flags are separate: the withheld whole note has stem set and note clear, which
        // removes the head controls but keeps its three articulation tabs.
        bool stem, note;
        int kind, ornament;
        bool fermata;
        bool head, beam, group, up, down;
        const char* groupText;
        int tabs;
    };
    const Row rows[] = {
        {"quarter-turn", true, true, 4, ORNAMENT_TURN, false, true, false, true, true, true, "Turn accidentals:", 3},
        {"eighth-mordent", true, true, 5, ORNAMENT_MORDENT, true, true, true, true, true, false, "Mordent accidental:", 4},
        {"sixteenth-inverted", true, true, 6, ORNAMENT_INVERTED_MORDENT, false, true, true, true, false, true, "Mordent accidental:", 3},
        {"whole-withheld", true, false, 2, ORNAMENT_NONE, false, false, false, false, false, false, "", 3},
        {"rest-fermata", false, false, 4, ORNAMENT_NONE, true, false, false, false, false, false, "", 1},
    };
    for (const Row& row : rows) {
        Dlg dlg;
        dlg.m_bHasStem = row.stem;
        dlg.m_bHasNote = row.note;
        dlg.m_nDurationKind = row.kind;
        dlg.m_nOrnament = row.ornament;
        dlg.m_bPresent[ART_FERMATA] = row.fermata;
        // Set in every row, even where the fermata is absent, so the tab count shows that presence
        // and not a stored byte adds the tab.
        dlg.m_nBytes[ART_FERMATA] = 40;
        Run<Dlg>(dlg, [&](Dlg& d) {
            EXPECT_EQ(row.head, Shown(d, Dlg::kHead)) << row.name;
            EXPECT_EQ(row.head, Shown(d, Dlg::kAllSimilar)) << row.name;
            EXPECT_EQ(row.beam, Shown(d, Dlg::kBeam)) << row.name;
            EXPECT_EQ(row.group, Shown(d, Dlg::kOrnamentGroup)) << row.name;
            EXPECT_EQ(row.up, Shown(d, Dlg::kUp)) << row.name;
            EXPECT_EQ(row.down, Shown(d, Dlg::kDown)) << row.name;
            // The caption is compared only where the group is shown; the rows without an ornament
            // carry an empty string as a filler.
            if (row.group) {
                EXPECT_STREQ(row.groupText, Text(d, Dlg::kOrnamentGroup)) << row.name;
            }
            EXPECT_EQ(row.tabs, TabCount(d)) << row.name;
            // Only the fermata is on the element: its tab is shown first.
            EXPECT_EQ(row.fermata ? row.tabs - 1 : 0, CurrentTab(d)) << row.name;
            // The description belongs to the tab on show: the fermata's where there is one,
            // otherwise that of the first tab.
            EXPECT_STREQ(row.stem || row.fermata ? (row.fermata ? "Reduce tempo for the duration of associated note."
                                                                : "Shorten note duration of associated note.")
                                                 : "",
                         Text(d, Dlg::kDescription))
                << row.name;
            Screenshot(d, (std::string("note-") + row.name).c_str());
            Press(d, IDCANCEL);
        });
    }
}

TEST_F(ElementDlgTest, NoteDialogWithholdsTheHeadOfBreveAndWholeNotes)
{
    Dlg dlg;
    // Only SetElements runs here, with three null pointers and duration kind 2; no window is
    // opened. Both answers have to be false already at this point.
    dlg.SetElements(nullptr, nullptr, nullptr, 2);
    EXPECT_FALSE(dlg.EditsHead());
    EXPECT_FALSE(dlg.m_bHasStem);
}

// Follows three bytes from the element through the tabs to the results: a present tenuto left
// alone, an absent staccato and a fermata that is edited.
TEST_F(ElementDlgTest, ArticulationBytesRoundTripThroughTheTabs)
{
    Dlg dlg;
    dlg.m_bHasStem = true;
    dlg.m_bHasNote = true;
    dlg.m_bNoteSelected = true;
    dlg.m_nDurationKind = 4;
    dlg.m_bPresent[ART_TENUTO] = true;
    dlg.m_bPresent[ART_FERMATA] = true;
    dlg.m_nBytes[ART_STACCATO] = 50;
    // 0x8F is 0x80, the "don't use" flag, plus 15. The tenuto tab shows the low part with 100
    // added, hence 115 with the check ticked.
    dlg.m_nBytes[ART_TENUTO] = 0x8F;
    dlg.m_nBytes[ART_FERMATA] = 30;
    Run<Dlg>(dlg, [&](Dlg& d) {
        EXPECT_TRUE(Checked(d, Dlg::kSelectedNotes));
        // The tenuto (first present) opens at 115 with don't use ticked and its value disabled.
        EXPECT_EQ(1, CurrentTab(d));
        EXPECT_EQ(115, Number(d, Dlg::kValue));
        EXPECT_TRUE(Checked(d, Dlg::kDontUse));
        EXPECT_FALSE(Enabled(d, Dlg::kSlider));
        EXPECT_STREQ("Do not lengthen note duration.", Text(d, Dlg::kDontUse));
        // The staccato is absent: its tab shows its value but edits nothing.
        SelectTab(d, 0);
        // The staccato byte is shown as it is, without the 100 that the tenuto adds.
        EXPECT_EQ(50, Number(d, Dlg::kValue));
        EXPECT_FALSE(Enabled(d, Dlg::kSlider));
        EXPECT_FALSE(Enabled(d, Dlg::kDontUse));
        // The fermata's slider runs the other way: 30 shows at 25 + 90 - 30.
        SelectTab(d, 3);
        EXPECT_EQ(85, SliderPos(d, Dlg::kSlider));
        // The slider position is 115 minus the value, so moving it to 80 has to give 35.
        Slide(d, Dlg::kSlider, 80);
        EXPECT_EQ(35, Number(d, Dlg::kValue));
        Toggle(d, Dlg::kKeepForFuture);
        Toggle(d, Dlg::kApplyToAll);
        // Leaving the tab and coming back makes the dialog store the fermata's edits and load them
        // again. The value and the check would be lost here if they lived only in the controls,
        // which the tabs share.
        SelectTab(d, 1);
        SelectTab(d, 3);
        EXPECT_EQ(35, Number(d, Dlg::kValue));  // kept while another tab was shown
        EXPECT_TRUE(Checked(d, Dlg::kApplyToAll));
        Press(d, IDOK);
    });
    // The untouched tenuto comes back with its flag and its 15 intact, so the 100 added for
    // display has been taken off again.
    EXPECT_EQ(0x8F, dlg.m_nResult[ART_TENUTO]);
    EXPECT_EQ(35, dlg.m_nResult[ART_FERMATA]);
    // An absent articulation returns the byte it came with.
    EXPECT_EQ(50, dlg.m_nResult[ART_STACCATO]);
    // The tab data outlives the window, so it can be read after the dialog has closed; the pointer
    // is checked before it is used.
    ASSERT_NE(nullptr, dlg.TabOf(ART_FERMATA));
    EXPECT_TRUE(dlg.TabOf(ART_FERMATA)->applyToAll);
    // Ticking "keep for future" on the fermata tab is what carries its 35 into this setting.
    EXPECT_EQ(35, settings.GetHiddenInt(1066));
    EXPECT_EQ(30, settings.GetHiddenInt(1064));  // not kept: unchanged
}

TEST_F(ElementDlgTest, ArticulationDefaultsComeFromAndGoToTheSettings)
{
    // A default is stored in the same form as an element's byte: 0x80 for "don't use" and 40 for
    // the value, shown as 140. The accent starts at 10, shown as 110, so the two cannot be
    // confused.
    settings.SetHiddenInt(1065, 0x80 | 40);
    Dlg dlg;
    dlg.m_bHasStem = true;
    dlg.m_nDurationKind = 5;
    dlg.m_bPresent[ART_ACCENT] = true;
    dlg.m_nBytes[ART_ACCENT] = 10;
    Run<Dlg>(dlg, [&](Dlg& d) {
        EXPECT_EQ(2, CurrentTab(d));
        EXPECT_EQ(110, Number(d, Dlg::kValue));
        Press(d, Dlg::kBackToDefault);
        EXPECT_EQ(140, Number(d, Dlg::kValue));
        EXPECT_TRUE(Checked(d, Dlg::kDontUse));
        // Resets the stored default to 25 at once, before OK. The value already loaded into the
        // tab is left alone, which is why the result below is still 0x80 | 40.
        Press(d, Dlg::kResetDefaults);
        EXPECT_EQ(25, settings.GetHiddenInt(1065));
        Press(d, IDOK);
    });
    EXPECT_EQ(0x80 | 40, dlg.m_nResult[ART_ACCENT]);
}

// Opens with one set of values, checks the items shown for them, then chooses others and checks
// the codes that come back.
TEST_F(ElementDlgTest, NoteDialogReturnsDurationDotsHeadAndOrnamentAccidentals)
{
    Dlg dlg;
    dlg.m_bHasStem = true;
    dlg.m_bHasNote = true;
    dlg.m_nDurationKind = 5;
    dlg.m_nDots = 1;
    dlg.m_nHeadKind = 3;
    dlg.m_nBeamDirection = 1;
    dlg.m_nOrnament = ORNAMENT_TURN;
    dlg.m_nUpAccidental = 32;
    dlg.m_nDownAccidental = 5;  // not an accidental code: None
    Run<Dlg>(dlg, [&](Dlg& d) {
        EXPECT_STREQ("1/8", SelectedText(d, Dlg::kDuration));
        EXPECT_STREQ("1", SelectedText(d, Dlg::kDots));
        EXPECT_STREQ("FullDiamond", SelectedText(d, Dlg::kHead));
        EXPECT_STREQ("Right Beam", SelectedText(d, Dlg::kBeam));
        EXPECT_STREQ("Flat", SelectedText(d, Dlg::kUp));
        EXPECT_STREQ("None", SelectedText(d, Dlg::kDown));
        EXPECT_FALSE(Enabled(d, Dlg::kSelectedNotes));  // the note is not selected
        // The list starts at kind 1, so item 2 returns kind 3, and the kind 5 set above shows as
        // the fifth item. The head list has no such shift: item 5 returns 5.
        Choose(d, Dlg::kDuration, 2);
        Choose(d, Dlg::kDots, 0);
        Choose(d, Dlg::kHead, 5);
        // Accidental items are positions in a list, not codes: item 1 returns 128 here and item 3
        // returns 8 in the list below.
        Choose(d, Dlg::kUp, 1);
        Choose(d, Dlg::kDown, 3);
        Toggle(d, Dlg::kAllSimilar);
        Press(d, IDOK);
    });
    EXPECT_EQ(3, dlg.m_nDurationKind);
    EXPECT_EQ(0, dlg.m_nDots);
    EXPECT_EQ(5, dlg.m_nHeadKind);
    EXPECT_EQ(128, dlg.m_nUpAccidental);
    EXPECT_EQ(8, dlg.m_nDownAccidental);
    EXPECT_EQ(1, dlg.m_bAllSimilar);
}

}  // namespace

}  // namespace stem_prop_dlg_test
