// The number dialogs the palette manager opens when a tool that needs a number is chosen, answered
// by script on the headless display; and the tool texts the palette buttons show.
#include "ui/palettebar/PaletteManager.h"

#include "platform/core/StringTable.h"
#include "tests/platform/ui/DialogFixture.h"
#include "ui/elementdlg/ElementPropDlgs.h"
#include "ui/elementdlg/PalCustomDlgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The palette manager opens its dialogs itself, inside SelectTool, so the helpers reach them
// through the active window. Type and Press need a dialog to be open; Text gives an empty string
// without one.
class CustomToolDialogTest : public dialogtest::DialogFixture {
protected:
    CustomToolDialogTest() : DialogFixture({"CustomToolDialogTest", CRect(0, 0, 800, 600), false, "ui-palettebar"}) {}

    CString Text(int id) const
    {
        CString s;
        CDialog* dlg = dynamic_cast<CDialog*>(CWnd::FromHandle(::GetActiveWindow()));
        if (dlg) dlg->GetDlgItemText(id, s);
        return s;
    }
    CDialog* Active() const { return dynamic_cast<CDialog*>(CWnd::FromHandle(::GetActiveWindow())); }
    void Type(int id, const char* text) { Active()->SetDlgItemText(id, text); }
    void Press(int id) { Click(Active()->GetDlgItem(id)); }

    CPaletteManager m;
};

TEST_F(CustomToolDialogTest, ChosenToolsOpenTheirDialogWithTheCustomValues)
{
    // Custom value 0 belongs to the rest, 1 and 2 to the time and 3 and 4 to the group. OK must
    // store what was typed, Cancel must keep what was shown.
    const struct {
        UINT tool;
        int first;  // the custom value index of the first number
        int count;
        std::vector<std::string> shown;
        std::vector<const char*> typed;
        int answer;
        std::vector<WORD> after;
    } rows[] = {
        {ID_TOOL_MULTI_REST, 0, 1, {"2"}, {"0"}, IDOK, {0}},  // 0 is taken
        {ID_TOOL_MULTI_REST, 0, 1, {"2"}, {"9"}, IDCANCEL, {2}},
        {ID_TOOL_CUSTOM_TIME, 1, 2, {"4", "4"}, {"7", "8"}, IDOK, {7, 8}},
        {ID_TOOL_CUSTOM_TIME, 1, 2, {"4", "4"}, {"7", "8"}, IDCANCEL, {4, 4}},
        {ID_TOOL_CUSTOM_GROUP, 3, 2, {"3", "1"}, {"5", "4"}, IDOK, {5, 4}},
        {ID_TOOL_CUSTOM_GROUP, 3, 2, {"3", "1"}, {"5", "4"}, IDCANCEL, {3, 1}},
    };
    for (const auto& row : rows) {
        // Brings back the starting values 2, 4, 4, 3, 1 and drops the selection. Without it the
        // next row with the same tool would deselect it and open no dialog.
        m.Reset();
        bool opened = false;
        // Set before SelectTool, which does not return until the script has answered the dialog.
        WhenUp([&] {
            opened = true;
            for (int i = 0; i < row.count; ++i) {
                EXPECT_EQ(CString(row.shown[static_cast<size_t>(i)].c_str()), Text(1152 + i)) << row.tool;
                Type(1152 + i, row.typed[static_cast<size_t>(i)]);
            }
            Press(row.answer);
        });
        // The result is 1 after Cancel as well, so it does not tell whether the numbers were
        // taken.
        EXPECT_EQ(1, m.SelectTool(row.tool));
        EXPECT_TRUE(opened) << row.tool;
        for (int i = 0; i < row.count; ++i)
            EXPECT_EQ(row.after[static_cast<size_t>(i)], m.GetCustomValue(row.first + i)) << row.tool << " " << i;
    }
}

TEST_F(CustomToolDialogTest, NoDialogWhenTheToolIsDeselectedOrTheToolsAreRestored)
{
    bool opened = false;
    WhenUp([&] {
        opened = true;
        Press(IDOK);
    });
    EXPECT_EQ(1, m.SelectTool(ID_TOOL_MULTI_REST));
    ASSERT_TRUE(opened);
    m.SaveTools();
    opened = false;
    // Should a dialog open against expectation, this notes it and cancels, so the test fails at
    // the check instead of waiting for an answer.
    auto never = [&] {
        opened = true;
        Press(IDCANCEL);
    };
    WhenUp(never);
    m.RestoreTools();  // brings 16431 back without asking
    EXPECT_TRUE(m.IsToolSelected(ID_TOOL_MULTI_REST));
    m.SelectTool(ID_TOOL_MULTI_REST);  // chosen again: deselected, nothing to ask
    EXPECT_FALSE(m.IsToolSelected(ID_TOOL_MULTI_REST));
    m.SelectTool(ID_TOOL_NOTE_QUARTER);  // a tool without a dialog
    EXPECT_FALSE(opened);
    // The script was not used up and holds a reference to the local flag, so it must be dropped
    // before the test returns.
    frame.script = nullptr;
}

TEST(PaletteToolTextTest, EveryToolHasAPromptAndTheTipFollowsANewline)
{
    for (UINT id = ID_TOOL_FIRST; id <= 16567; ++id) {
        // A text is the prompt, a newline and the button's tip. The prompt may not be empty, and a
        // backslash left in the text would mean that the newline was stored as an escape.
        const std::string text = static_cast<const char*>(LoadStringText(id));
        EXPECT_FALSE(text.empty() || text[0] == '\n') << id;
        EXPECT_EQ(std::string::npos, text.find('\\')) << id << " " << text;
    }
    // The rows include texts whose tip differs from the prompt, such as "Note 2/1 (9)", and both
    // the first and the last tool of the range checked above if that range starts at 16400.
    const struct {
        UINT id;
        const char* text;
    } rows[] = {{16400, "Note 2/1\nNote 2/1 (9)"}, {16431, "Multiple-measure Rest\nMultiple-measure Rest"},
                {16489, "C# Major / A# Minor\nC# Major / A# Minor"}, {16543, "Rehearsal mark\nRehearsal"},
                {16544, "Rehearsal mark\nRehearsal"}, {16545, "Rehearsal mark\nRehearsal"},
                {16567, "Tremolo\nTremolo"}};
    for (const auto& row : rows) EXPECT_EQ(CString(row.text), LoadStringText(row.id)) << row.id;
}

}  // namespace
