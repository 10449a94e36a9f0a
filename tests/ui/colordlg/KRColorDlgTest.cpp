/*
 * Checks the table of sixteen custom colours that the colour dialogs share, and how colours enter
 * it. The table and the queue of scripted answers outlive a single dialog, so both are reset
 * around each test. A queued colour makes DoModal return IDOK, and with none left it returns
 * IDCANCEL.
 */
#include "ui/colordlg/KRColorDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class KRColorDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKRColorDlg::ResetSharedCustomColors();
        CCommonDialogAnswers::Instance().Clear();
    }
    void TearDown() override
    {
        CKRColorDlg::ResetSharedCustomColors();
        CCommonDialogAnswers::Instance().Clear();
    }
    static std::vector<COLORREF> Table()
    {
        const COLORREF* t = CKRColorDlg::GetSharedCustomColors();
        // Returns a copy, so a table taken earlier does not follow later additions.
        return {t, t + 16};
    }
    static int Used()
    {
        auto t = Table();
        return static_cast<int>(16 - std::count(t.begin(), t.end(), CKRColorDlg::kEmptySlot));
    }
};

TEST_F(KRColorDlgTest, StartsWithSevenPaleColoursAndNineEmptySlots)
{
    auto t = Table();
    EXPECT_EQ(t[0], RGB(255, 255, 240));
    EXPECT_EQ(t[6], RGB(240, 240, 240));
    EXPECT_EQ(Used(), 7);
}

TEST_F(KRColorDlgTest, InitialAndChosenColoursJoinTheTableOnce)
{
    CCommonDialogAnswers::Instance().PushColor(RGB(1, 2, 3));
    // COLORREF keeps red in the lowest byte, so 0x102030 means red 0x30, green 0x20, blue 0x10.
    CKRColorDlg dlg(0xFF102030);  // the top byte is not part of the colour
    EXPECT_EQ(dlg.m_cc.rgbResult, RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(dlg.m_cc.lpCustColors, CKRColorDlg::GetSharedCustomColors());
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetColor(), RGB(1, 2, 3));
    auto t = Table();
    EXPECT_EQ(t[7], RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(t[8], RGB(1, 2, 3));
    EXPECT_EQ(Used(), 9);

    // A second opening with the same colours adds nothing; a cancelled one adds only its initial colour.
    CCommonDialogAnswers::Instance().PushColor(RGB(1, 2, 3));
    CKRColorDlg again(RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(Used(), 9);
    // The only queued answer went to the previous dialog, so this one is cancelled.
    CKRColorDlg cancelled(RGB(9, 9, 9));
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(Table()[9], RGB(9, 9, 9));
    EXPECT_EQ(Used(), 10);
}

TEST_F(KRColorDlgTest, AFullTableReplacesSlotZero)
{
    // Nine additions fill slots 7 to 15. The first is black, which counts as a used slot.
    for (int i = 0; i < 9; ++i)
        CKRColorDlg::AddSharedCustomColor(RGB(i, 0, 0));
    ASSERT_EQ(Used(), 16);
    CKRColorDlg::AddSharedCustomColor(RGB(0, 0, 200));
    auto t = Table();
    EXPECT_EQ(t[0], RGB(0, 0, 200));
    EXPECT_EQ(t[1], RGB(240, 240, 255));
    EXPECT_EQ(t[15], RGB(8, 0, 0));
}

}  // namespace
