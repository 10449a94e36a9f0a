/*
 * Prepares the settings that the element dialogs read, and gives the tests helpers that act on a
 * dialog's controls by id and read them back. SetUp fills the settings and registers them with the
 * application before a test opens a dialog, and TearDown withdraws them. Choose and Slide change a
 * control and then send the dialog the notification a user's action would cause. The reading
 * helpers ask the control itself, not the dialog's members.
 */
#include "ElementDlgFixture.h"

#include "platform/core/MessageBox.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/MessageBoxDialog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace elementdlgtest {

void ElementDlgTest::SetUp()
{
    DialogFixture::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so the failure has
    // to be looked for here.
    if (HasFatalFailure())
        return;
    // The element defaults with their factory values, and the question before hiding a staff.
    settings.CreateSchemaTree(false);
    settings.AddBool(1063, false, true);
    settings.CreateHiddenTree(false);
    const int ints[][2] = {{1025, 50}, {1026, 105}, {1027, 25}, {1028, 50}, {1029, 105}, {1030, 5}, {1047, 100},
                           {1048, 150}, {1049, 100}, {1050, 35}, {1051, 100}, {1052, 50}, {1062, 32}, {1064, 30},
                           {1065, 25}, {1066, 50}, {1067, 0}, {1068, 50}};
    for (const auto& row : ints)
        settings.AddInt(row[0], false, row[1]);
    // 1031 to 1046 get 60 to 75, and the next loop gives 1053 to 1060 the values 30 to 240. Within
    // each run the values differ, so reading a neighbour's setting yields a wrong number.
    for (int kind = 0; kind < 16; ++kind)
        settings.AddInt(1031 + kind, false, 60 + kind);
    for (int kind = 1; kind <= 8; ++kind)
        settings.AddInt(1052 + kind, false, 30 * kind);
    SetApplicationProperties(&settings);
}

void ElementDlgTest::TearDown()
{
    // The registered pointer leads to a member of this fixture, so it is withdrawn before the
    // object goes.
    SetApplicationProperties(nullptr);
    DialogFixture::TearDown();
}

void ElementDlgTest::Choose(CDialog& dlg, int id, int index)
{
    CWnd* combo = dlg.GetDlgItem(id);
    ASSERT_NE(nullptr, combo);
    combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
    // CB_SETCURSEL raises no CBN_SELCHANGE, so without this message the dialog would not hear of
    // the new selection.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
}

void ElementDlgTest::Slide(CDialog& dlg, int id, int position)
{
    CWnd* slider = dlg.GetDlgItem(id);
    ASSERT_NE(nullptr, slider);
    slider->SendMessage(TBM_SETPOS, TRUE, position);
    // TBM_SETPOS does not notify the parent either. The position travels in the high word, so it
    // must fit 16 bits.
    dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider->GetSafeHwnd()));
}

void ElementDlgTest::Type(CDialog& dlg, int id, const char* text) { dlg.GetDlgItem(id)->SetWindowText(text); }

CString ElementDlgTest::Text(const CDialog& dlg, int id)
{
    CString text;
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text;
}

int ElementDlgTest::Number(const CDialog& dlg, int id) { return std::atoi(Text(dlg, id).GetString()); }

bool ElementDlgTest::Checked(const CDialog& dlg, int id) { return dlg.IsDlgButtonChecked(id) == BST_CHECKED; }

bool ElementDlgTest::Enabled(const CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
bool ElementDlgTest::Shown(const CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }

int ElementDlgTest::Selected(const CDialog& dlg, int id) { return static_cast<int>(dlg.GetDlgItem(id)->SendMessage(CB_GETCURSEL)); }

CString ElementDlgTest::SelectedText(const CDialog& dlg, int id)
{
    const int selected = Selected(dlg, id);
    char buffer[256] = {};
    // With nothing selected the index is -1 (CB_ERR), and the zeroed buffer gives an empty text.
    if (selected >= 0)
        dlg.GetDlgItem(id)->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(buffer));
    return CString(buffer);
}

int ElementDlgTest::SliderPos(const CDialog& dlg, int id) { return static_cast<int>(dlg.GetDlgItem(id)->SendMessage(TBM_GETPOS)); }

void ElementDlgTest::ExpectNothingClipped(CDialog& dlg, const char* name)
{
    dialogtest::ClipCheck check;
    check.name = name;
    check.groupBoxMargin = 16;
    check.comboItemMargin = 20;
    check.lineByLine = true;
    check.placeHidden = false;
    check.groupBoxHeight = false;
    dialogtest::ExpectNothingClipped(dlg, check);
}

void ElementDlgTest::Screenshot(CDialog& dlg, const char* name)
{
    AfxPumpPending();
    ExpectNothingClipped(dlg, name);
    // The qualifier is needed: this class's two-argument Screenshot hides the base one.
    DialogFixture::Screenshot(name);
}

}  // namespace elementdlgtest
