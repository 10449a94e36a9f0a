/*
 * Checks which bar ranges the play range dialog accepts and what it hands back. The constructor
 * takes the song's first and last bar, the range to show and the loop flag; a script then edits
 * the fields and presses OK. A refusal leaves a message in the shared message box service and
 * keeps the dialog open, so the script has to cancel it.
 */
#include "SongDialogFixture.h"

#include "console/songdlg/MidiPlayRangeDialog.h"

#include <cstdlib>

namespace {

using songdlgtest::SongDialogTest;
using RangeDlg = CMidiPlayRangeDialog;

class MidiPlayRangeDialogTest : public SongDialogTest {};

// From must lie in 1..12 and to in from..12: a value outside keeps the dialog open with the range
// message and the focus on the field.
TEST_F(MidiPlayRangeDialogTest, FromAndToWithinTheirRanges)
{
    // From is checked before to: 13..13 breaks both limits of a 12-bar song and the focus goes to
    // From. Equal ends such as 7..7 are a valid range.
    const struct {
        const char* from;
        const char* to;
        int refusedField;  // 0: accepted
    } cases[] = {
        {"1", "12", 0},          {"3", "5", 0},           {"7", "7", 0},
        {"0", "5", RangeDlg::kFrom},  {"13", "13", RangeDlg::kFrom}, {"x", "5", RangeDlg::kFrom},
        {"5", "4", RangeDlg::kTo},    {"5", "13", RangeDlg::kTo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        // The service is shared by all rows, so a message left from a refused row would make the
        // next accepted one look refused.
        CMessageBoxService::Instance().ClearShown();
        RangeDlg dlg(1, 12, 2, 6, false, &frame);
        bool refused = false;
        const INT_PTR result = Run(dlg, [&] {
            EXPECT_EQ(CString("2"), Text(dlg, RangeDlg::kFrom));
            EXPECT_EQ(CString("6"), Text(dlg, RangeDlg::kTo));
            for (int spin : {RangeDlg::kFromSpin, RangeDlg::kToSpin}) {
                int lower = 0, upper = 0;
                // The message writes the limits through both pointers. The To spin also starts at
                // 1, so "to not below from" is left to the check on OK.
                dlg.SendDlgItemMessage(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
                EXPECT_EQ(1, lower);
                EXPECT_EQ(12, upper);
            }
            dlg.SetDlgItemText(RangeDlg::kFrom, c.from);
            dlg.SetDlgItemText(RangeDlg::kTo, c.to);
            Command(dlg, IDOK);
            refused = !CMessageBoxService::Instance().Shown().empty();
            if (refused) {
                EXPECT_TRUE(Focused(dlg, c.refusedField));
                Command(dlg, IDCANCEL);
            }
        });
        EXPECT_EQ(c.refusedField == 0 ? IDOK : IDCANCEL, result);
        EXPECT_EQ(c.refusedField != 0, refused);
        if (c.refusedField == 0) {
            EXPECT_EQ(std::atoi(c.from), dlg.m_from);
            EXPECT_EQ(std::atoi(c.to), dlg.m_to);
        }
    }
}

TEST_F(MidiPlayRangeDialogTest, EndButtonsGiveTheWholeSongAndTheLoopIsKept)
{
    RangeDlg dlg(1, 40, 4, 9, true, &frame);
    const INT_PTR result = Run(dlg, [&] {
        EXPECT_TRUE(Checked(dlg, RangeDlg::kLoop));
        Screenshot("play-range");
        dialogtest::ExpectNothingClipped(dlg);
        // Each end button sets its own field: To still shows 9 after the first.
        Click(dlg, RangeDlg::kFirst);
        EXPECT_EQ(CString("1"), Text(dlg, RangeDlg::kFrom));
        EXPECT_EQ(CString("9"), Text(dlg, RangeDlg::kTo));
        Click(dlg, RangeDlg::kLast);
        EXPECT_EQ(CString("40"), Text(dlg, RangeDlg::kTo));
        Click(dlg, RangeDlg::kLoop);
        Command(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, dlg.m_from);
    EXPECT_EQ(40, dlg.m_to);
    EXPECT_EQ(0, dlg.m_loop);
}

}  // namespace
