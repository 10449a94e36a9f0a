// The palette tools' number dialogs: spin ranges, OK within range, refusals with the range message.
#include "ElementDlgFixture.h"

#include "ui/elementdlg/ElementPropDlgs.h"
#include "ui/elementdlg/PalCustomDlgs.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using elementdlgtest::ElementDlgTest;

// Types the values, presses OK and, when the range message came, Cancel. Answers whether OK took.
template <class D> bool Answer(ElementDlgTest& t, D& dlg, const std::vector<std::pair<int, const char*>>& typed)
{
    bool refused = false;
    const INT_PTR result = t.Run<D>(dlg, [&](D& d) {
        // The message box service is shared and may still hold messages of earlier runs. Emptied
        // here, it afterwards holds only what this dialog's OK brought up.
        CMessageBoxService::Instance().ClearShown();
        for (const auto& [id, text] : typed) ElementDlgTest::Type(d, id, text);
        t.Press(d, IDOK);
        refused = !CMessageBoxService::Instance().Shown().empty();
        // A refusal leaves the dialog open, so Cancel is needed for DoModal to return.
        if (refused) {
            EXPECT_TRUE(d.IsWindowVisible());
            t.Press(d, IDCANCEL);
        }
    });
    // Ties the end code to the message: a dialog that showed one must not have ended with OK.
    EXPECT_EQ(refused ? IDCANCEL : IDOK, result);
    return !refused;
}

// 1 and 64 pass in both fields, while 65 and -1 fail in either one; 0 is tried in the first. One
// bad number is enough to refuse the pair.
TEST_F(ElementDlgTest, NumberPairDialogsTakeOneToSixtyFourOnly)
{
    AfxRemoveMessageBoxDialog();  // the range message is answered at once and recorded
    using P = CPalNumberPairDlg;
    const struct {
        const char* first;
        const char* second;
        bool accepted;
    } rows[] = {{"1", "1", true}, {"64", "64", true}, {"7", "8", true}, {"65", "4", false},
                {"4", "65", false}, {"-1", "4", false}, {"4", "-1", false}, {"0", "4", false}};
    for (const auto& row : rows) {
        CPalCustomTimeSignatureDlg time;
        time.m_nFirst = 3;
        time.m_nSecond = 2;
        EXPECT_EQ(row.accepted, Answer(*this, time, {{P::kFirst, row.first}, {P::kSecond, row.second}}))
            << row.first << "/" << row.second;
        CPalCustomRhytmicGroupDlg group;
        group.m_nFirst = 3;
        group.m_nSecond = 2;
        EXPECT_EQ(row.accepted, Answer(*this, group, {{P::kFirst, row.first}, {P::kSecond, row.second}}))
            << row.first << "/" << row.second;
        // A refused dialog was cancelled, so it has no accepted pair to compare.
        if (row.accepted) {
            EXPECT_EQ(std::stoi(row.first), time.GetStoredFirst());
            EXPECT_EQ(std::stoi(row.second), time.GetStoredSecond());
            EXPECT_EQ(std::stoi(row.first), group.GetStoredFirst());
            EXPECT_EQ(std::stoi(row.second), group.GetStoredSecond());
        }
    }
}

TEST_F(ElementDlgTest, NumberPairDialogsShowTheirValuesAndSpinRanges)
{
    CPalCustomTimeSignatureDlg time;
    time.m_nFirst = 5;
    time.m_nSecond = 8;
    CPalCustomRhytmicGroupDlg group;
    group.m_nFirst = 3;
    group.m_nSecond = 2;
    const struct {
        CPalNumberPairDlg* dlg;
        const char* shot;
        int first, second;
    } rows[] = {{&time, "custom-time-signature", 5, 8}, {&group, "custom-rhythmic-group", 3, 2}};
    for (const auto& row : rows) {
        // The template argument is the base class, so one script serves both dialogs through the
        // row's pointer.
        Run<CPalNumberPairDlg>(*row.dlg, [&](CPalNumberPairDlg& d) {
            EXPECT_EQ(row.first, Number(d, CPalNumberPairDlg::kFirst));
            EXPECT_EQ(row.second, Number(d, CPalNumberPairDlg::kSecond));
            for (int spin : {CPalNumberPairDlg::kFirstSpin, CPalNumberPairDlg::kSecondSpin}) {
                int lower = 0, upper = 0;
                dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(spin))->GetRange32(lower, upper);
                EXPECT_EQ(1, lower);
                EXPECT_EQ(64, upper);
            }
            Screenshot(d, row.shot);
            // 9 is within the range and differs from both rows' first number, so the check after
            // the run would notice if Cancel copied the edits back.
            Type(d, CPalNumberPairDlg::kFirst, "9");
            Press(d, IDCANCEL);
        });
        EXPECT_EQ(row.first, row.dlg->m_nFirst);  // Cancel keeps
    }
}

// The limit is that of an unsigned 16-bit number: 65535 is the largest accepted and 65536 the
// first refused. The spin arrows of this dialog cover 1 to 127, so 0 and 65535 are reached by
// typing.
TEST_F(ElementDlgTest, MultiRestTakesZeroAndRefusesWhatSixteenBitsDoNotHold)
{
    AfxRemoveMessageBoxDialog();
    const struct {
        const char* typed;
        bool accepted;
    } rows[] = {{"0", true}, {"65535", true}, {"65536", false}, {"-1", false}};
    for (const auto& row : rows) {
        CPalCustomRestDlg dlg;
        dlg.m_nValue = 2;
        EXPECT_EQ(row.accepted, Answer(*this, dlg, {{CPalCustomRestDlg::kValue, row.typed}})) << row.typed;
        if (row.accepted) {
            // 65535 has to come back as itself, not as the -1 that a signed 16-bit reading would
            // give.
            EXPECT_EQ(std::stoi(row.typed), dlg.GetStoredValue());
        }
    }
}

}  // namespace
