/*
 * Checks the rules that put staves into groups, and the dialog that applies them. A staff's flags
 * hold one hex digit for each column: the lowest for barlines, the next for brackets, the third
 * for grand staves. Within a digit 1 means member, 2 start and 4 end, so 3 opens a group, 1
 * continues it, 5 closes it and 7 is a group of one staff. The rule tests work on plain vectors of
 * flags, while the dialog tests wrap a test part in CPartBracketing and drive the dialog with
 * control messages.
 */
#include "DialogsFixture.h"

#include "app/dialogs/BracketDlg.h"
#include "platform/gdi/RecordingDC.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using shelltest::DialogsTest;
using Flags = bracketing::Flags;

// A part of named staves whose flags the dialog's data captures.
class CTestStaff : public IBracketingStaff {
public:
    CTestStaff(DWORD f, int n) : flags(f), number(n) {}
    DWORD GetGroupFlags() const override { return flags; }
    CString GetName() const override
    {
        CString name;
        // Numbers count from zero and names from one, so staff 0 is "Staff 1", the name the error
        // message test looks for.
        name.Format("Staff %d", number + 1);
        return name;
    }
    int GetStaffNumber() const override { return number; }
    bool IsOssia() const override { return false; }
    // Nothing else here changes the flags after construction, so comparing them later shows
    // whether the dialog wrote to the part.
    void ChangeBracketing(DWORD f, COperationTransaction&) override { flags = f; }
    DWORD flags;
    int number;
};

class CTestPart : public IBracketingPart {
public:
    explicit CTestPart(const Flags& flags)
    {
        for (size_t i = 0; i < flags.size(); ++i) staves.push_back(std::make_unique<CTestStaff>(flags[i], static_cast<int>(i)));
    }
    int GetStaffCount() const override { return static_cast<int>(staves.size()); }
    IBracketingStaff* GetStaff(int index) const override { return staves[static_cast<size_t>(index)].get(); }
    void RefreshGroupData() override {}
    // The part owns its staves, and GetStaff lends out plain pointers that stay valid as long as
    // the part does.
    std::vector<std::unique_ptr<CTestStaff>> staves;
};

TEST(BracketingRulesTest, SettingGroupsOnRows)
{
    struct Case {
        const char* name;
        Flags before;
        std::vector<int> rows;
        char kind;  // b: bracket, g: grand staff, l: barline
        Flags after;
    };
    // Rows count from zero, so "rows 2-3" are {1, 2}. Where rows already carry groups of the same
    // column, as in three single brackets of 0x70, the old start and end bits must give way to the
    // new group.
    const Case cases[] = {
        {"bracket on rows 2-3", {0, 0, 0, 0}, {1, 2}, 'b', {0, 0x30, 0x50, 0}},
        {"bracket on one row", {0, 0, 0}, {1}, 'b', {0, 0x70, 0}},
        {"bracket over a middle row", {0x70, 0x70, 0x70}, {0, 1, 2}, 'b', {0x30, 0x10, 0x50}},
        {"grand staff on three rows", {0, 0, 0}, {0, 1, 2}, 'g', {0x300, 0x100, 0x500}},
        {"barline on one row", {0, 0}, {0}, 'l', {7, 0}},
        {"barline on three rows", {7, 7, 7}, {0, 1, 2}, 'l', {3, 1, 5}},
    };
    for (const Case& c : cases) {
        Flags flags = c.before;
        // The three values are the member, start and end bits of the column to set.
        if (c.kind == 'b') bracketing::SetGroup(flags, c.rows, 0x10, 0x20, 0x40);
        if (c.kind == 'g') bracketing::SetGroup(flags, c.rows, 0x100, 0x200, 0x400);
        if (c.kind == 'l') bracketing::SetBarlineGroup(flags, c.rows);
        EXPECT_EQ(c.after, flags) << c.name;
    }
}

// CorrectGroups answers the row of an error, or -1 if there is none. Checking stops at the first
// one, while repairing goes on and may answer a later row: a lone grand staff member 0x100 on row
// 0 gives 0 when checked, but 1 when repaired to 0x700. A bracket that ends inside a grand staff,
// 0x330 then 0x150, has the grand staff closed with it, giving 0x550.
TEST(BracketingRulesTest, CheckStopsAtTheFirstErrorAndRepairFixesEach)
{
    struct Case {
        const char* name;
        Flags flags;
        int checkError;
        int repairError;
        Flags repaired;
    };
    const Case cases[] = {
        {"consistent", {0, 0x30, 0x50, 0}, -1, -1, {0, 0x30, 0x50, 0}},
        {"end without start at the top", {0x50, 0, 0}, 0, 1, {0x70, 0, 0}},
        {"member without start", {0x10, 0x10, 0x50}, 0, 0, {0x30, 0x10, 0x50}},
        {"start inside a group", {0x30, 0x30, 0x50}, 1, 1, {0x70, 0x30, 0x50}},
        {"group left open", {0x30, 0, 0}, 1, 1, {0x70, 0, 0}},
        {"grand staff member alone", {0x100, 0}, 0, 1, {0x700, 0}},
        {"bracket ending inside a grand staff", {0x330, 0x150}, 1, 1, {0x330, 0x550}},
        {"bracket starting inside a grand staff", {0x300, 0x130, 0x550}, 1, 1, {0x300, 0x330, 0x550}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CorrectGroups works on the vector it is given, so checking and repairing each start from
        // a fresh copy.
        Flags checked = c.flags;
        EXPECT_EQ(c.checkError, bracketing::CorrectGroups(checked, false));
        EXPECT_EQ(c.flags, checked);  // checking changes nothing
        Flags repaired = c.flags;
        EXPECT_EQ(c.repairError, bracketing::CorrectGroups(repaired, true));
        EXPECT_EQ(c.repaired, repaired);
    }
}

// Breaking by brackets copies the bracket digit into the barline digit, takes the grand staff
// digit where there is no bracket, and uses 7 where there is neither. Breaking by staff sets 7
// everywhere, over an older 1 too. Completing fills in 7 only for rows without a barline digit.
TEST(BracketingRulesTest, BarlineRebuilds)
{
    Flags byBrackets = {0x30, 0x50, 0x70};
    bracketing::BreakBarlinesByBrackets(byBrackets);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Flags{0x33, 0x55, 0x77}), byBrackets);
    Flags grand = {0x300, 0x100, 0x500, 0};
    bracketing::BreakBarlinesByBrackets(grand);
    EXPECT_EQ((Flags{0x303, 0x101, 0x505, 7}), grand);
    Flags byStaff = {0x30, 0x51, 0};
    bracketing::BreakBarlinesByStaff(byStaff);
    EXPECT_EQ((Flags{0x37, 0x57, 7}), byStaff);
    Flags completed = {0, 3, 5, 0};
    bracketing::CompleteBarlineGroups(completed);
    EXPECT_EQ((Flags{7, 3, 5, 7}), completed);
}

TEST(BracketingRulesTest, RowsDrawTheirThreeColumnsByCode)
{
    const CRect row(0, 24, 200, 48);
    struct Case {
        DWORD code;
        CRect fill;  // the bracket column's fill
    };
    // The start bit moves the top of the fill from 24 to 26 and the end bit moves its bottom from
    // 48 to 46. Without them the fill reaches the edge of the row, so a group runs on unbroken
    // into the next one.
    const Case cases[] = {
        {1, CRect(8, 24, 186, 48)},
        {3, CRect(8, 26, 186, 48)},
        {5, CRect(8, 24, 186, 46)},
        {7, CRect(8, 26, 186, 46)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CRecordingDC dc;
        // The same code goes into all three columns, so one call draws each of them.
        bracketing::DrawRow(dc, row, (c.code << 4) | (c.code << 8) | c.code, 3, "Alto", false);
        std::vector<std::vector<LONG>> fills;
        std::vector<std::string> texts;
        for (const GdiCall& call : dc.GetCalls()) {
            if (call.op == "FillSolidRect") fills.push_back(call.args);
            if (call.op == "TextOut") texts.push_back(call.text.GetString());
        }
        ASSERT_EQ(4u, fills.size());  // background, bracket, grand staff, barline
        // The recorded arguments are left, top, right, bottom and colour.
        EXPECT_EQ((std::vector<LONG>{0, 24, 200, 48, static_cast<LONG>(::GetSysColor(COLOR_WINDOW) & 0xFFFFFF)}), fills[0]);
        // A COLORREF has red in its low byte, so 0x00FFFF is yellow and the grand staff's 0x00FF00
        // is green.
        EXPECT_EQ((std::vector<LONG>{c.fill.left, c.fill.top, c.fill.right, c.fill.bottom, 0x00FFFF}), fills[1]);
        EXPECT_EQ(0x00FF00, fills[2][4]);
        // The grand staff starts 4 pixels further in than the bracket's 8, so the bracket stays
        // visible beside it.
        EXPECT_EQ(12, fills[2][0]);
        EXPECT_EQ(200 - 6 - 3, fills[3][0]);  // the barline's last 3 pixels
        EXPECT_EQ(200 - 6, fills[3][2]);
        EXPECT_EQ((std::vector<std::string>{"3", "Alto"}), texts);
    }
    CRecordingDC none;
    bracketing::DrawRow(none, row, 0, 1, "Bass", true);
    int fillCount = 0;
    for (const GdiCall& call : none.GetCalls()) fillCount += call.op == "FillSolidRect";
    EXPECT_EQ(1, fillCount);  // only the selected background
}

class BracketDlgTest : public DialogsTest {
protected:
    // LB_SETSEL with index -1 clears the whole selection. The list box sends no notification for
    // changes made by message, so LBN_SELCHANGE is sent by hand to let the dialog update its
    // buttons.
    static void Select(CDialog& dlg, std::initializer_list<int> rows)
    {
        dlg.SendDlgItemMessage(kBracketList, LB_SETSEL, FALSE, -1);
        for (int r : rows) dlg.SendDlgItemMessage(kBracketList, LB_SETSEL, TRUE, r);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kBracketList, LBN_SELCHANGE), 0);
    }
    // Sends only the notification and leaves the state of a check box alone, so a test has to call
    // CheckDlgButton first.
    static void Press(CDialog& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static Flags Stored(const CTestPart& part)
    {
        Flags f;
        for (const auto& s : part.staves) f.push_back(s->flags);
        return f;
    }
};

TEST_F(BracketDlgTest, BracketOnRowsTwoAndThreePassesOk)
{
    CTestPart part({0, 0, 0, 0});
    CPartBracketing data(part);
    CBracketDlg dlg(data, &frame);
    WhenUp([&] {
        EXPECT_EQ(BST_CHECKED, dlg.IsDlgButtonChecked(kGroupsCorrection));
        // The buttons that act on selected rows are off until a row is selected, while clearing
        // all barlines needs no selection.
        for (int id : {kBracketSet, kBraceSet, kBarlineSet, kClearSelectedStaves}) EXPECT_FALSE(Enabled(dlg, id)) << id;
        EXPECT_TRUE(Enabled(dlg, kBarlineClearAll));
        Select(dlg, {1, 2});
        EXPECT_TRUE(Enabled(dlg, kBracketSet));
        Press(dlg, kBracketSet);
        EXPECT_EQ((Flags{0, 0x30, 0x50, 0}), dlg.Flags());
        dialogtest::ExpectNothingClipped(dlg, {.name = "bracketing"});
        Screenshot("bracketing");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ((Flags{0, 0x30, 0x50, 0}), (Flags{data.GetFlags(0), data.GetFlags(1), data.GetFlags(2), data.GetFlags(3)}));
}

TEST_F(BracketDlgTest, AnInconsistentGroupIsNamedWithRetryAndCancel)
{
    // 0x50 on the first row ends a bracket that never started, so OK has to refuse it.
    CTestPart part({0x50, 0, 0});
    CPartBracketing data(part);
    CBracketDlg dlg(data, &frame);
    WhenUp([&] {
        for (const int answer : {IDRETRY, IDCANCEL}) {
            // Set up before OK is pressed, because the press returns only after the message box
            // has been answered.
            WhenUp([&] {
                CWnd* box = CWnd::GetActiveWindow();
                ASSERT_NE(nullptr, box);
                box->SendMessage(WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
            });
            Press(dlg, IDOK);
            if (answer == IDRETRY) {
                EXPECT_TRUE(dlg.IsWindowVisible());
                // Retry leads back to the dialog with just the faulty row selected. Cancel in the
                // box ends the dialog itself, as the script presses nothing further.
                EXPECT_EQ(1, dlg.SendDlgItemMessage(kBracketList, LB_GETSELCOUNT));
                EXPECT_LT(0, dlg.SendDlgItemMessage(kBracketList, LB_GETSEL, 0));
            }
        }
        ASSERT_EQ(2u, CMessageBoxService::Instance().Shown().size());
        EXPECT_EQ(CString("Error at part 1 (\"Staff 1\")"), CMessageBoxService::Instance().Shown()[0].text);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ((Flags{0x50, 0, 0}), Stored(part));
    EXPECT_EQ(0x50u, data.GetFlags(0));
}

TEST_F(BracketDlgTest, BarlineBreaksRebuildAndDisableTheBarlineButtons)
{
    CTestPart part({0x30, 0x50, 0x70});
    CPartBracketing data(part);
    CBracketDlg dlg(data, &frame);
    WhenUp([&] {
        Select(dlg, {0});
        dlg.CheckDlgButton(kBreakByStaff, BST_CHECKED);
        Press(dlg, kBreakByStaff);
        EXPECT_EQ((Flags{0x37, 0x57, 0x77}), dlg.Flags());
        EXPECT_FALSE(Enabled(dlg, kBarlineSet));
        EXPECT_FALSE(Enabled(dlg, kBarlineClearAll));
        // Only the barline buttons are taken away, since brackets can still be set by hand.
        EXPECT_TRUE(Enabled(dlg, kBracketSet));

        // The two break options exclude each other, so turning this one on must clear the other.
        dlg.CheckDlgButton(kBreakByBrackets, BST_CHECKED);
        Press(dlg, kBreakByBrackets);
        EXPECT_EQ(BST_UNCHECKED, dlg.IsDlgButtonChecked(kBreakByStaff));
        EXPECT_EQ((Flags{0x33, 0x55, 0x77}), dlg.Flags());
        EXPECT_FALSE(Enabled(dlg, kBarlineSet));

        dlg.CheckDlgButton(kBreakByBrackets, BST_UNCHECKED);
        Press(dlg, kBreakByBrackets);
        // Row 0 is still selected, so the button comes back as soon as neither option is on.
        EXPECT_TRUE(Enabled(dlg, kBarlineSet));
        EXPECT_TRUE(Enabled(dlg, kBarlineClearAll));
        Press(dlg, kBarlineClearAll);
        EXPECT_EQ((Flags{0x30, 0x50, 0x70}), dlg.Flags());
        Press(dlg, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ((Flags{0x30, 0x50, 0x70}), Stored(part));
}

}  // namespace
