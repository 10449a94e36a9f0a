/*
 * Opens checked message boxes modally and compares the returned button code, the check state and
 * the layout with fixed expectations. A test that shows a box hands WhenUp a script before the
 * blocking call, since the script has to be waiting when that call starts. The script finds the
 * box through ActiveBox, then clicks or types, which ends the box and lets the call return. The
 * last test removes the shown dialogs, so there the message box service answers without a script.
 */
#include "DialogsFixture.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Controls.h"

#include <functional>

namespace {

using shelltest::DialogsTest;

class ShellCheckedMessageBoxTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // One id and one quoted text per line. The tests pass these ids instead of texts, and the
        // last test compares the texts of 990301 and 990302 literally, so a change here has to be
        // repeated there.
        CStringTable::Instance().Parse("990301 \"Caption\"\n990302 \"Save the changes?\"\n990303 \"Do not ask again\"\n"
                                       "990304 \"Keep\"\n990305 \"Drop\"\n990306 \"Wait\"\n",
                                       "test");
    }
    // The box on the screen while a script runs.
    static CCheckedMessageBox* ActiveBox()
    {
        CWnd* w = CWnd::GetActiveWindow();
        // Gives null when another window, such as the frame, is active, so a script stops at its
        // ASSERT_NE instead of working on a wrongly cast window.
        return w && w->IsKindOf(RUNTIME_CLASS(CCheckedMessageBox)) ? static_cast<CCheckedMessageBox*>(w) : nullptr;
    }
};

// The first three values name button positions, not answers: Cancel clicks the IDCANCEL control,
// which under MB_ABORTRETRYIGNORE answers IDRETRY.
enum class Act { Ok, Cancel, Third, Escape, EscapeThenOk };

TEST_F(ShellCheckedMessageBoxTest, ButtonsAndEscapeAnswerBySet)
{
    struct Row {
        UINT set;
        Act act;
        int answer;
    };
    // Escape gives the answer of the second button, whatever that means in the set: IDRETRY for
    // abort/retry/ignore, and IDNO rather than IDCANCEL for yes/no/cancel.
    const Row rows[] = {
        {MB_OK, Act::Ok, IDOK},
        {MB_OK, Act::EscapeThenOk, IDOK},  // Esc does nothing in a one-button box
        {MB_OKCANCEL, Act::Cancel, IDCANCEL},
        {MB_OKCANCEL, Act::Escape, IDCANCEL},
        {MB_ABORTRETRYIGNORE, Act::Ok, IDABORT},
        {MB_ABORTRETRYIGNORE, Act::Cancel, IDRETRY},
        {MB_ABORTRETRYIGNORE, Act::Third, IDIGNORE},
        {MB_ABORTRETRYIGNORE, Act::Escape, IDRETRY},
        {MB_YESNOCANCEL, Act::Ok, IDYES},
        {MB_YESNOCANCEL, Act::Cancel, IDNO},
        {MB_YESNOCANCEL, Act::Third, IDCANCEL},
        {MB_YESNOCANCEL, Act::Escape, IDNO},
        {MB_YESNO, Act::Escape, IDNO},
        {MB_YESNO, Act::Ok, IDYES},
        {MB_RETRYCANCEL, Act::Ok, IDRETRY},
        {MB_RETRYCANCEL, Act::Escape, IDCANCEL},
    };
    for (const Row& row : rows) {
        // The script may capture the row by reference because it runs inside ShowIds of the same
        // loop pass. An ASSERT that fails in it leaves only the lambda, not the test.
        WhenUp([&] {
            CCheckedMessageBox* box = ActiveBox();
            ASSERT_NE(nullptr, box);
            switch (row.act) {
            case Act::Ok: Click(box->GetDlgItem(IDOK)); break;
            case Act::Cancel: Click(box->GetDlgItem(IDCANCEL)); break;
            case Act::Third: Click(box->GetDlgItem(CCheckedMessageBox::kThirdButton)); break;
            case Act::Escape: Key(VK_ESCAPE); break;
            case Act::EscapeThenOk:
                Key(VK_ESCAPE);
                // The same box must still be active after Esc. The click that follows is then what
                // ends the modal call.
                ASSERT_EQ(box, ActiveBox());
                Click(box->GetDlgItem(IDOK));
                break;
            }
        });
        CCheckedMessageBox box(&frame);
        // The icon flag is combined with each button set to show that it does not disturb the
        // choice of buttons or their answers.
        EXPECT_EQ(row.answer, box.ShowIds(990301, 990302, 990303, row.set | MB_ICONQUESTION, 0))
            << "set " << row.set << " act " << static_cast<int>(row.act);
    }
}

TEST_F(ShellCheckedMessageBoxTest, CustomCaptionsChooseTheSetAndTheCheckStateComesBack)
{
    // Only caption 1: one button answering 1.
    WhenUp([&] {
        CCheckedMessageBox* box = ActiveBox();
        ASSERT_NE(nullptr, box);
        // Unused buttons are hidden, not absent: GetDlgItem still has to find them here.
        EXPECT_FALSE(box->GetDlgItem(IDCANCEL)->IsWindowVisible());
        EXPECT_FALSE(box->GetDlgItem(CCheckedMessageBox::kThirdButton)->IsWindowVisible());
        CString caption;
        box->GetDlgItem(IDOK)->GetWindowText(caption);
        EXPECT_EQ(CString("Keep"), caption);
        Click(box->GetDlgItem(IDOK));
    });
    int check = 0;
    EXPECT_EQ(IDOK, ShowCheckedMessageBoxCustom(990301, 990302, 990303, "Keep", nullptr, nullptr, &check));

    // Two captions: Yes and No codes; the check box ticked by the user is reported.
    WhenUp([&] {
        CCheckedMessageBox* box = ActiveBox();
        ASSERT_NE(nullptr, box);
        CString caption;
        box->GetDlgItem(IDCANCEL)->GetWindowText(caption);
        EXPECT_EQ(CString("Drop"), caption);
        // One click turns the initial 0 into a tick. The box is then left by its second button, so
        // the state is reported for a "No" answer too.
        Click(box->GetDlgItem(CCheckedMessageBox::kCheck));
        Click(box->GetDlgItem(IDCANCEL));
    });
    // Cleared again so that the 1 expected below can only come from this box.
    check = 0;
    EXPECT_EQ(IDNO, ShowCheckedMessageBoxCustom(990301, 990302, 990303, "Keep", "Drop", nullptr, &check));
    EXPECT_EQ(1, check);

    // A null check state runs the box ticked and reports nothing.
    WhenUp([&] {
        CCheckedMessageBox* box = ActiveBox();
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(BST_CHECKED, box->SendDlgItemMessage(CCheckedMessageBox::kCheck, BM_GETCHECK));
        Click(box->GetDlgItem(IDOK));
    });
    EXPECT_EQ(IDYES, ShowCheckedMessageBox(990301, 990302, 990303, MB_YESNO, nullptr));
}

TEST_F(ShellCheckedMessageBoxTest, UnpreparedBoxAnswersMinusOneWithoutAWindow)
{
    CCheckedMessageBox box(&frame);
    EXPECT_EQ(-1, box.DoModal());
    // The frame is still the active window, so the refused call left no box in front of it.
    EXPECT_EQ(&frame, CWnd::GetActiveWindow());
    // A box that ran must be set up again.
    WhenUp([&] { Click(ActiveBox()->GetDlgItem(IDOK)); });
    // Running the box uses up its setup: the ready flag, the custom caption flag and the first
    // caption are reset, and a second DoModal on the same object is refused like the first one
    // above.
    EXPECT_EQ(IDOK, box.ShowCustom(990301, 990302, 0, "One", nullptr, nullptr, 0));
    EXPECT_FALSE(box.m_bReady);
    EXPECT_FALSE(box.m_bCustomCaptions);
    EXPECT_TRUE(box.m_strCaption1.IsEmpty());
    EXPECT_EQ(-1, box.DoModal());
}

TEST_F(ShellCheckedMessageBoxTest, LineEndsAndCaptionBreaksGrowTheLayout)
{
    // A caption with a line break makes every button taller by three quarters of its height.
    int buttonHeights[2][2] = {};
    const LPCSTR captions[2] = {"Keep", "Keep\nit"};
    for (int i = 0; i < 2; ++i) {
        WhenUp([&] {
            CCheckedMessageBox* box = ActiveBox();
            ASSERT_NE(nullptr, box);
            buttonHeights[i][0] = ClientRectOf(box, IDOK).Height();
            buttonHeights[i][1] = ClientRectOf(box, IDCANCEL).Height();
            CRect client;
            box->GetClientRect(&client);
            // Whatever the button height, the client area must reach down to the button's bottom
            // and the button must start below the check box.
            EXPECT_LE(ClientRectOf(box, IDOK).bottom, client.bottom);
            EXPECT_GT(ClientRectOf(box, IDOK).top, ClientRectOf(box, CCheckedMessageBox::kCheck).bottom);
            if (i == 1)
                Screenshot("checked-message-box");
            Click(box->GetDlgItem(IDOK));
        });
        CCheckedMessageBox box(&frame);
        box.ShowCustom(990301, 990302, 990303, captions[i], "Drop", nullptr, 0);
    }
    const int plain = buttonHeights[0][0];
    // Adding 2 before dividing by 4 rounds the three quarters to the nearest pixel: a plain height
    // of 22 grows by 68 / 4 = 17 to 39.
    EXPECT_EQ(plain + (plain * 3 + 2) / 4, buttonHeights[1][0]);
    // The second button's caption has no line break, yet it has to grow with the first.
    EXPECT_EQ(buttonHeights[1][0], buttonHeights[1][1]);

    // "\r\n" counts as two line ends: one empty line more than "\n".
    const CString texts[2] = {"First line\nSecond line", "First line\r\nSecond line"};
    int heights[2] = {};
    for (int i = 0; i < 2; ++i) {
        WhenUp([&] {
            CCheckedMessageBox* box = ActiveBox();
            ASSERT_NE(nullptr, box);
            heights[i] = ClientRectOf(box, CCheckedMessageBox::kText).Height();
            Click(box->GetDlgItem(IDOK));
        });
        CCheckedMessageBox box(&frame);
        box.Show("Caption", texts[i], "Do not ask again", MB_OK, 0);
    }
    // Without this check two heights of 0 would satisfy the comparison below.
    ASSERT_GT(heights[0], 0);
    // Two lines against three: if the first text is 32 high, the second must be 48.
    EXPECT_EQ(heights[0] * 3 / 2, heights[1]);
}

TEST_F(ShellCheckedMessageBoxTest, DefaultAndDisabledButtons)
{
    // Default button 2: Enter answers the second button.
    WhenUp([&] { Key(VK_RETURN); });
    CCheckedMessageBox second(&frame);
    // The last argument picks the default button. With three captions the set answers as
    // yes/no/cancel, so the second button gives IDNO.
    EXPECT_EQ(IDNO, second.ShowCustomIds(990301, 990302, 990303, 990304, 990305, 990306, MB_ICONEXCLAMATION, 0, 2));

    // A disabled default stays with IDOK; a disabled second button takes no Esc.
    WhenUp([&] {
        CCheckedMessageBox* box = ActiveBox();
        ASSERT_NE(nullptr, box);
        EXPECT_FALSE(box->GetDlgItem(IDCANCEL)->IsWindowEnabled());
        Key(VK_ESCAPE);
        // Esc stands for the second button, and while that is disabled the box has to stay open.
        // Only the Enter after it ends the call.
        ASSERT_EQ(box, ActiveBox());
        Key(VK_RETURN);
    });
    CCheckedMessageBox disabled(&frame);
    // 5 is binary 101, so the middle bit is clear and the second button is disabled. Default
    // button 2 then cannot take effect, and Enter answers IDYES from the first.
    disabled.m_enabledButtons = 5;
    EXPECT_EQ(IDYES, disabled.ShowCustomIds(990301, 990302, 990303, 990304, 990305, 990306, 0, 0, 2));
}

TEST_F(ShellCheckedMessageBoxTest, WithoutShownBoxesTheServiceAnswers)
{
    // From here on no box opens, so the calls return without a WhenUp script; the answer queued
    // next is what the first call gives back.
    AfxRemoveMessageBoxDialog();
    CMessageBoxService::Instance().PushAnswer(IDNO);
    int check = 1;
    EXPECT_EQ(IDNO, ShowCheckedMessageBox(990301, 990302, 990303, MB_YESNOCANCEL | MB_ICONHAND, &check));
    // The service has no check box to tick, so the caller's state comes back as it went in.
    EXPECT_EQ(1, check);
    ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
    EXPECT_EQ(CString("Save the changes?"), CMessageBoxService::Instance().Shown()[0].text);
    EXPECT_EQ(CString("Caption"), CMessageBoxService::Instance().Shown()[0].caption);
    // The type is recorded with its icon bits, not cut down to the button set.
    EXPECT_EQ(MB_YESNOCANCEL | MB_ICONHAND, CMessageBoxService::Instance().Shown()[0].type);
    // Nothing queued: the default button (the second one here) answers.
    CCheckedMessageBox box;
    // The third caption id is 0, which leaves a two-button yes/no set, and default button 2 of
    // that set is IDNO.
    EXPECT_EQ(IDNO, box.ShowCustomIds(990301, 990302, 990303, 990304, 990305, 0, 0, 0, 2));
}

}  // namespace
