// The small element dialogs on the headless display: filled, answered by script, read back.
#include "ElementDlgFixture.h"

#include "ui/elementdlg/ElementPropDlgs.h"

namespace {

using elementdlgtest::ElementDlgTest;

// The count makes a round trip: member to edit on opening, edit to member on OK. The second dialog
// has 40 typed into it and keeps its 7, since Cancel skips the copy back.
TEST_F(ElementDlgTest, MultiRestCountIsExchangedAndCancelKeepsIt)
{
    CPalCustomRestDlg dlg;
    dlg.m_nValue = 3;
    EXPECT_EQ(IDOK, Run<CPalCustomRestDlg>(dlg, [&](CPalCustomRestDlg& d) {
                  EXPECT_EQ(3, Number(d, CPalCustomRestDlg::kValue));
                  int lower = 0, upper = 0;
                  dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(CPalCustomRestDlg::kSpin))->GetRange32(lower, upper);
                  EXPECT_EQ(1, lower);
                  EXPECT_EQ(127, upper);
                  Screenshot(d, "multi-rest");
                  Type(d, CPalCustomRestDlg::kValue, "12");
                  Press(d, IDOK);
              }));
    EXPECT_EQ(12, dlg.m_nValue);
    EXPECT_EQ(12, dlg.GetStoredValue());

    CPalCustomRestDlg cancelled;
    cancelled.m_nValue = 7;
    EXPECT_EQ(IDCANCEL, Run<CPalCustomRestDlg>(cancelled, [&](CPalCustomRestDlg& d) {
                  Type(d, CPalCustomRestDlg::kValue, "40");
                  Press(d, IDCANCEL);
              }));
    EXPECT_EQ(7, cancelled.m_nValue);
}

// A step is worth 32, so positions 0 to 4 stand for 0 to 128. Lengths that match no step, here 48
// and 200, open at the middle position 2, and a plain OK then saves them as 64. Note that 200 is
// not pulled to the nearer end.
TEST_F(ElementDlgTest, ArpeggioLengthMapsToTheFiveSliderSteps)
{
    const struct {
        int stored, position, saved;
    } rows[] = {{0, 0, 0}, {32, 1, 32}, {48, 2, 64}, {64, 2, 64}, {96, 3, 96}, {128, 4, 128}, {200, 2, 64}};
    for (const auto& row : rows) {
        CArpeggioPropDlg dlg;
        dlg.SetPlayLength(row.stored);
        Run<CArpeggioPropDlg>(dlg, [&](CArpeggioPropDlg& d) {
            EXPECT_EQ(row.position, SliderPos(d, CArpeggioPropDlg::kSlider)) << row.stored;
            Press(d, IDOK);
        });
        EXPECT_EQ(row.saved, dlg.GetPlayLength()) << row.stored;
    }
}

TEST_F(ElementDlgTest, ArpeggioDefaultsComeFromAndGoToTheSetting)
{
    // 96 is 3 * 32, hence position 3 after Back to default. It also differs from the 32 that Reset
    // Defaults writes.
    settings.SetHiddenInt(CArpeggioPropDlg::kDefaultSetting, 96);
    CArpeggioPropDlg dlg;
    dlg.SetPlayLength(0);
    Run<CArpeggioPropDlg>(dlg, [&](CArpeggioPropDlg& d) {
        Screenshot(d, "arpeggio");
        Press(d, CArpeggioPropDlg::kBackToDefault);
        EXPECT_EQ(3, SliderPos(d, CArpeggioPropDlg::kSlider));
        Press(d, CArpeggioPropDlg::kResetDefaults);
        // The reset reaches the setting while the dialog is still open, not at OK. As the slider
        // stays at 3, the length returned below is 96 and not the new default of 32.
        EXPECT_EQ(32, settings.GetHiddenInt(CArpeggioPropDlg::kDefaultSetting));
        EXPECT_EQ(3, SliderPos(d, CArpeggioPropDlg::kSlider));  // the controls stay
        Toggle(d, CArpeggioPropDlg::kApplyToAll);
        Press(d, IDOK);
    });
    EXPECT_EQ(96, dlg.GetPlayLength());
    EXPECT_EQ(1, dlg.m_bApplyToAll);
}

// The three flags work independently: one governs kSplit, and each of the other two governs a
// control together with its label.
TEST_F(ElementDlgTest, BarlineEnablesWhatIsAllowedAndReturnsTheRepeatCount)
{
    const struct {
        bool split, repeat, playback;
    } rows[] = {{true, false, true}, {false, true, false}, {true, true, true}};
    for (const auto& row : rows) {
        CBarlinePropertiesDlg dlg;
        dlg.m_bSplitAllowed = row.split;
        dlg.m_bRepeatAllowed = row.repeat;
        dlg.m_bPlaybackAllowed = row.playback;
        dlg.m_nLayout = 2;
        dlg.m_nRepeatIndex = CBarlinePropertiesDlg::IndexOfRepeatCount(2);
        Run<CBarlinePropertiesDlg>(dlg, [&](CBarlinePropertiesDlg& d) {
            EXPECT_EQ(row.split, Enabled(d, CBarlinePropertiesDlg::kSplit));
            EXPECT_EQ(row.repeat, Enabled(d, CBarlinePropertiesDlg::kRepeat));
            EXPECT_EQ(row.repeat, Enabled(d, CBarlinePropertiesDlg::kRepeatLabel));
            EXPECT_EQ(row.playback, Enabled(d, CBarlinePropertiesDlg::kPlayback));
            EXPECT_EQ(row.playback, Enabled(d, CBarlinePropertiesDlg::kPlaybackLabel));
            EXPECT_STREQ("Never break system at this barline", SelectedText(d, CBarlinePropertiesDlg::kLayout));
            EXPECT_STREQ("2 (Default)", SelectedText(d, CBarlinePropertiesDlg::kRepeat));
            if (row.repeat && row.split)
                Screenshot(d, "barline");
            // The messages go straight to the list, so this also works in the first row, where the
            // list is disabled, and OK still reads the choice back. The index is two below the
            // count: 3 stands for 5.
            Choose(d, CBarlinePropertiesDlg::kRepeat, 3);
            EXPECT_STREQ("5", SelectedText(d, CBarlinePropertiesDlg::kRepeat));
            Toggle(d, CBarlinePropertiesDlg::kInvisible);
            Press(d, IDOK);
        });
        EXPECT_EQ(5, CBarlinePropertiesDlg::RepeatCountOfIndex(dlg.m_nRepeatIndex));
        EXPECT_EQ(1, dlg.m_bInvisible);
        EXPECT_EQ(2, dlg.m_nLayout);
    }
}

TEST_F(ElementDlgTest, KeySignatureIndexCountsFlatsAndSharps)
{
    // Flats lie below index 7 as 7 - count and sharps above it as 7 + count: three flats give 4,
    // seven sharps 14. Index 7 is the key without accidentals, and it goes with kind 128.
    const struct {
        int count, kind, index;
        const char* text;
    } rows[] = {{7, 32, 0, "7b"}, {3, 32, 4, "3b"}, {0, 128, 7, "-"}, {1, 128, 8, "1#"}, {7, 128, 14, "7#"}};
    for (const auto& row : rows) {
        CKeySignaturePropertiesDlg dlg;
        dlg.m_nIndex = CKeySignaturePropertiesDlg::IndexOfKey(row.count, row.kind);
        EXPECT_EQ(row.index, dlg.m_nIndex) << row.text;
        Run<CKeySignaturePropertiesDlg>(dlg, [&](CKeySignaturePropertiesDlg& d) {
            EXPECT_STREQ(row.text, SelectedText(d, CKeySignaturePropertiesDlg::kType));
            EXPECT_EQ(15, dynamic_cast<CComboBox*>(d.GetDlgItem(CKeySignaturePropertiesDlg::kType))->GetCount());
            if (row.index == 4)
                Screenshot(d, "key-signature");
            Press(d, IDOK);
        });
        // -1 is no count or kind used here, so an output that KeyOfIndex left unwritten would
        // show.
        int count = -1, kind = -1;
        CKeySignaturePropertiesDlg::KeyOfIndex(dlg.m_nIndex, count, kind);
        EXPECT_EQ(row.count, count) << row.text;
        EXPECT_EQ(row.index < 7 ? 32 : 128, kind) << row.text;
    }
}

TEST_F(ElementDlgTest, TimeSignatureTextParsesOrLeavesTheSignature)
{
    // Text that is turned down leaves the 3/4 set beforehand. Outer blanks and a small c are
    // accepted, and signs are dropped: -5/-16 becomes 5/16. The numerator may reach 64, so 65/8
    // and -65/8 both fail; so do the denominators 3 and 256. The last three rows probe the integer
    // limits: 2147483648 is one too large for a 32-bit int, -2147483648 fits but has no positive
    // counterpart, and the run of nines exceeds 64 bits.
    const struct {
        const char* typed;
        int numerator, denominator;
    } rows[] = {
        {" 6/8 ", 6, 8}, {"6/3", 3, 4}, {"c|", 2, 0}, {"C", 4, 0}, {"/8", 3, 4}, {"4", 4, 4},
        {"0/4", 3, 4},   {"-5/-16", 5, 16}, {"12/8", 12, 8}, {"7/256", 3, 4}, {"waltz", 3, 4},
        {"-3/4", 3, 4},  {"64/8", 64, 8},   {"65/8", 3, 4},  {"-65/8", 3, 4}, {"2147483648/4", 3, 4},
        {"-2147483648/4", 3, 4}, {"99999999999999999999/4", 3, 4},
    };
    for (const auto& row : rows) {
        CTimeSignaturePropertiesDlg dlg;
        dlg.m_nNumerator = 3;
        dlg.m_nDenominator = 4;
        Run<CTimeSignaturePropertiesDlg>(dlg, [&](CTimeSignaturePropertiesDlg& d) {
            EXPECT_STREQ("3/4", Text(d, CTimeSignaturePropertiesDlg::kType));
            Type(d, CTimeSignaturePropertiesDlg::kType, row.typed);
            Press(d, IDOK);
        });
        EXPECT_EQ(row.numerator, dlg.m_nNumerator) << row.typed;
        EXPECT_EQ(row.denominator, dlg.m_nDenominator) << row.typed;
    }
}

TEST_F(ElementDlgTest, TimeSignatureSymbolsShowAsTheirLettersAndTheListIsSorted)
{
    // A denominator of 0 marks a symbol instead of a fraction, and the numerator tells which: 2
    // for C|, 4 for C.
    EXPECT_STREQ("C|", CTimeSignaturePropertiesDlg::TextOf(2, 0));
    EXPECT_STREQ("C", CTimeSignaturePropertiesDlg::TextOf(4, 0));
    CTimeSignaturePropertiesDlg dlg;
    dlg.m_nNumerator = 2;
    dlg.m_nDenominator = 0;
    dlg.m_bHideCourtesy = 1;
    Run<CTimeSignaturePropertiesDlg>(dlg, [&](CTimeSignaturePropertiesDlg& d) {
        EXPECT_STREQ("C|", Text(d, CTimeSignaturePropertiesDlg::kType));
        EXPECT_TRUE(Checked(d, CTimeSignaturePropertiesDlg::kHideCourtesy));
        auto* combo = dynamic_cast<CComboBox*>(d.GetDlgItem(CTimeSignaturePropertiesDlg::kType));
        ASSERT_EQ(13, combo->GetCount());
        CString first, last;
        combo->GetLBText(0, first);
        combo->GetLBText(12, last);
        // The order is by text, not by value: 12/8 leads because of its first digit 1, and C|
        // comes last because letters follow digits and C alone is its prefix.
        EXPECT_STREQ("12/8", first);
        EXPECT_STREQ("C|", last);
        Screenshot(d, "time-signature");
        Press(d, IDOK);
    });
    EXPECT_EQ(2, dlg.m_nNumerator);
    EXPECT_EQ(0, dlg.m_nDenominator);
}

TEST_F(ElementDlgTest, TrillExamplesFollowTheLevelAndDefaultsUseTheSetting)
{
    int counts[5];
    // The expected numbers fit the level times 4, 2, 1, 1/2 and 1/4, each rounded up to an even
    // number. Level 5 gives 20 and 10, then 5 becomes 6, 2.5 becomes 4 and 1.25 becomes 2.
    CTrillPropDlg::Subnotes(5, counts);
    EXPECT_EQ((std::vector<int>{20, 10, 6, 4, 2}), std::vector<int>(counts, counts + 5));

    // The stored value is 76, bit 0x40 beside the level 12. Back to default puts the slider at 12
    // below, so the bit is not read as part of the level.
    settings.SetHiddenInt(CTrillPropDlg::kDefaultSetting, 0x40 | 12);
    CTrillPropDlg dlg;
    dlg.m_nLevel = 5;
    Run<CTrillPropDlg>(dlg, [&](CTrillPropDlg& d) {
        const int expected5[] = {20, 10, 6, 4, 2};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(expected5[i], Number(d, CTrillPropDlg::kFirstExample + i));
        EXPECT_EQ(5, Number(d, CTrillPropDlg::kLevelText));
        Screenshot(d, "trill");
        Slide(d, CTrillPropDlg::kSlider, 9);
        const int expected9[] = {36, 18, 10, 6, 4};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(expected9[i], Number(d, CTrillPropDlg::kFirstExample + i));
        Press(d, CTrillPropDlg::kBackToDefault);
        EXPECT_EQ(12, SliderPos(d, CTrillPropDlg::kSlider));
        EXPECT_EQ(24, Number(d, CTrillPropDlg::kFirstExample + 1));
        Press(d, CTrillPropDlg::kResetDefaults);
        EXPECT_EQ(5, settings.GetHiddenInt(CTrillPropDlg::kDefaultSetting));
        Toggle(d, CTrillPropDlg::kKeepForFuture);
        Press(d, IDOK);
    });
    EXPECT_EQ(12, dlg.m_nLevel);
    // Two writes follow each other on this setting: Reset Defaults left 5, then OK with Keep for
    // future ticked stored the slider's 12, without the 0x40 of the start.
    EXPECT_EQ(12, settings.GetHiddenInt(CTrillPropDlg::kDefaultSetting));
}

TEST_F(ElementDlgTest, TupletLabelHidesTheValueNumberAndRaisesNumbersToOne)
{
    // Both numbers are held between 1 and 100: 0 and -4 give 1:1, and 101 gives 100. 70000 and
    // 65536 have to end at 100 too; cut to 16 bits first, they would be 4464 and 0. With the value
    // hidden, the division stands alone.
    const struct {
        int division, value;
        bool hide;
        const char* label;
    } rows[] = {{3, 2, true, "3"}, {3, 2, false, "3:2"}, {0, -4, false, "1:1"}, {5, 0, true, "5"},
                {70000, 65536, false, "100:100"}, {101, 100, false, "100:100"}};
    for (const auto& row : rows)
        EXPECT_STREQ(row.label, CTupletPropertiesDlg::LabelOf(row.division, row.value, row.hide));

    CTupletPropertiesDlg dlg;
    dlg.m_nDivision = 3;
    dlg.m_nValue = 2;
    Run<CTupletPropertiesDlg>(dlg, [&](CTupletPropertiesDlg& d) {
        EXPECT_EQ(3, Number(d, CTupletPropertiesDlg::kDivision));
        EXPECT_EQ(2, Number(d, CTupletPropertiesDlg::kValue));
        for (int spin : {CTupletPropertiesDlg::kDivisionSpin, CTupletPropertiesDlg::kValueSpin}) {
            int lower = 0, upper = 0;
            dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(spin))->GetRange32(lower, upper);
            EXPECT_EQ(1, lower);
            EXPECT_EQ(100, upper);
        }
        Choose(d, CTupletPropertiesDlg::kSymbolScope, 1);
        EXPECT_STREQ("All subsequent symbols", SelectedText(d, CTupletPropertiesDlg::kSymbolScope));
        Screenshot(d, "tuplet");
        Toggle(d, CTupletPropertiesDlg::kHideValue);
        Press(d, IDOK);
    });
    EXPECT_STREQ("3", dlg.GetLabel());
    EXPECT_EQ(1, dlg.m_nSymbolScope);

    // Numbers out of range do not hold up OK here, unlike in the number pair dialogs. The getters
    // answer 1 for the typed 0 and 100 for 70000, and the label is built from those.
    CTupletPropertiesDlg typed;
    Run<CTupletPropertiesDlg>(typed, [&](CTupletPropertiesDlg& d) {
        Type(d, CTupletPropertiesDlg::kDivision, "0");
        Type(d, CTupletPropertiesDlg::kValue, "70000");
        Press(d, IDOK);
    });
    EXPECT_EQ(1, typed.GetDivision());
    EXPECT_EQ(100, typed.GetValue());
    EXPECT_STREQ("1:100", typed.GetLabel());
}

}  // namespace
