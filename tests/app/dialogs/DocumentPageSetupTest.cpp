/*
 * Runs the document page setup dialog against a presets file in the test's own folder, and checks
 * its selectors, its layout list, the page formats it stores and the file it writes. Prepare
 * points a dialog at the file, and Run enters DoModal with a script that has to end the dialog.
 * Scripts act through Choose, Pick and Press; layout edits go to a test editor, and answers to
 * message boxes are queued before the press that brings the box up. After the dialog has closed,
 * the tests look at its result, its page formats and the saved bytes.
 */
#include "DialogsFixture.h"

#include "app/dialogs/DocumentPageSetupDlg.h"
#include "platform/core/ByteReader.h"
#include "platform/core/StringTable.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using shelltest::DialogsTest;
using Dlg = CDialogDocumentPageSetup;

// A page layout editor that renames the layout and answers as told.
class CRenamingEditor : public IPageLayoutEditor {
public:
    bool accept = true;
    std::string name = "Edited";
    // Counts requests from Add as well as from Edit, since both go through the editor.
    int calls = 0;
    bool EditLayout(CPageFormat& layout, CWnd*) override
    {
        ++calls;
        if (accept) layout.SetName(name);
        return accept;
    }
};

class DocumentPageSetupTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // Boxes are answered from the queue and recorded.
        AfxRemoveMessageBoxDialog();
        // The folder is named after the running test, so no two tests of this fixture share a
        // presets file.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "page-setup" / info->name();
        // A file left by an earlier run would be read as this test's input, so the folder is
        // emptied at the start. TearDown leaves it in place.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        // The "Pages" folder is not made here: the dialog has to create it when it saves, and
        // WriteFile creates it for tests that need a file beforehand.
        m_path = CString((m_dir / "Pages" / "pages.krp").string().c_str());
        SetPageLayoutEditor(&m_editor);
    }
    void TearDown() override
    {
        // The editor is a member of this fixture, so the global pointer to it is cleared before it
        // is destroyed.
        SetPageLayoutEditor(nullptr);
        DialogsTest::TearDown();
    }
    // A dialog over a letter-portrait loose-leaf list, reading the test's presets file.
    void Prepare(Dlg& dlg, bool recognised = false)
    {
        dlg.m_presetsPath = m_path;
        dlg.m_pageFormats.SetLayoutMode(PAGE_LAYOUT_LOOSE_LEAF);
        dlg.m_pageFormats.SetPaperType(PAPER_LETTER);
        dlg.m_pageFormats.SetOrientation(ORIENTATION_PORTRAIT);
        // A recognised page makes the list of modes longer, seven entries instead of four, as the
        // first test counts.
        if (recognised) dlg.m_pageFormats.AddRecognizedPage(CPageFormat());
    }
    // Runs the dialog with the script inside it; answers its result.
    INT_PTR Run(Dlg& dlg, std::function<void(Dlg&)> script)
    {
        // The dialog can be captured by reference because DoModal runs the script before this
        // method returns.
        WhenUp([&dlg, script] { script(dlg); });
        return dlg.DoModal();
    }
    static CComboBox* Combo(Dlg& dlg, int id) { return dlg.Combo(id); }
    static CListBox* List(Dlg& dlg) { return &dlg.m_layouts; }
    static CString Selected(Dlg& dlg, int id)
    {
        CString text;
        // GetCurSel is negative when nothing is selected, and the text then stays empty.
        if (Combo(dlg, id)->GetCurSel() >= 0) Combo(dlg, id)->GetLBText(Combo(dlg, id)->GetCurSel(), text);
        return text;
    }
    // SetCurSel sends no notification, so CBN_SELCHANGE is sent by hand for the dialog to react to
    // the choice.
    static void Choose(Dlg& dlg, int id, int index)
    {
        Combo(dlg, id)->SetCurSel(index);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Combo(dlg, id)->GetSafeHwnd()));
    }
    // Picks an entry by the id of its text. The type of the argument decides between the two
    // overloads: 46003u is a string id, while a plain 2 is an index, so a string id written
    // without the "u" would be taken as an index. A text that is not in the list gives -1, which
    // clears the selection.
    static void Choose(Dlg& dlg, int id, UINT stringId)
    {
        Choose(dlg, id, Combo(dlg, id)->FindStringExact(-1, LoadStringText(stringId)));
    }
    // As with the combo boxes, the list box does not report a selection set by code, so
    // LBN_SELCHANGE follows by hand.
    static void Pick(Dlg& dlg, int index)
    {
        List(dlg)->SetCurSel(index);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::kLayouts, LBN_SELCHANGE), reinterpret_cast<LPARAM>(List(dlg)->GetSafeHwnd()));
    }
    void Press(Dlg& dlg, int id) { Click(dlg.GetDlgItem(id)); }
    static bool Enabled(Dlg& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static bool Shown(Dlg& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    void WriteFile(const std::vector<BYTE>& bytes)
    {
        std::filesystem::create_directories(m_dir / "Pages");
        std::ofstream out(m_path.str(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be read gives an empty vector, so the test fails at its comparison.
    std::vector<BYTE> ReadBack() const { return ReadFileBytes(m_path.str(), 1 << 20).value_or(std::vector<BYTE>{}); }
    static std::vector<CPageFormat> Parsed(const std::vector<BYTE>& bytes)
    {
        std::vector<CPageFormat> layouts;
        CPagePresets::ParseBytes(bytes, layouts);
        return layouts;
    }

    std::filesystem::path m_dir;
    CString m_path;
    CRenamingEditor m_editor;
};

TEST_F(DocumentPageSetupTest, ModesShowTheirSelectorsAndTheSeparatorChoosesFromRecognition)
{
    struct Row {
        UINT mode;
        const char* shot;
        bool front, center, left, right, paper, layouts;
    };
    // Each mode shows only the page selectors it uses. Center-on-Page keeps the paper list but has
    // no layouts to choose, and From Recognition turns both off.
    const Row rows[] = {
        {46001, "page-setup-loose-leaf", false, true, false, false, true, true},
        {46002, "page-setup-loose-leaf-header", true, true, false, false, true, true},
        {46003, "page-setup-facing", false, false, true, true, true, true},
        {46004, "page-setup-facing-header", true, false, true, true, true, true},
        {46032, "page-setup-center-on-page", false, false, false, false, true, false},
        {46000, "page-setup-from-recognition", false, false, false, false, false, false},
    };
    Dlg dlg;
    Prepare(dlg, true);
    Run(dlg, [&](Dlg& d) {
        EXPECT_EQ(7, Combo(d, Dlg::kLayoutMode)->GetCount());
        for (const Row& row : rows) {
            Choose(d, Dlg::kLayoutMode, row.mode);
            EXPECT_EQ(row.front, Shown(d, Dlg::kFrontPage)) << row.shot;
            EXPECT_EQ(row.front, Shown(d, Dlg::kFrontLabel)) << row.shot;
            EXPECT_EQ(row.center, Shown(d, Dlg::kCenterPage)) << row.shot;
            EXPECT_EQ(row.center, Shown(d, Dlg::kCenterLabel)) << row.shot;
            EXPECT_EQ(row.left, Shown(d, Dlg::kLeftPage)) << row.shot;
            EXPECT_EQ(row.right, Shown(d, Dlg::kRightPage)) << row.shot;
            EXPECT_EQ(row.paper, Enabled(d, Dlg::kPaper)) << row.shot;
            EXPECT_EQ(row.layouts, Enabled(d, Dlg::kLayouts)) << row.shot;
            // Letter in portrait has four built-in layouts, and modes without layouts must leave
            // the list empty, not merely disabled.
            EXPECT_EQ(row.layouts ? 4 : 0, List(d)->GetCount()) << row.shot;
            Screenshot(row.shot);
        }
        // The Center-on-Page paper list has no Custom entry.
        Choose(d, Dlg::kLayoutMode, 46032u);
        EXPECT_EQ(3, Combo(d, Dlg::kPaper)->GetCount());
        // This entry is the separator. Choosing it must not stay on it but move to "From
        // Recognition", which has an empty paper list.
        Choose(d, Dlg::kLayoutMode, 46036u);
        EXPECT_STREQ("From Recognition", Selected(d, Dlg::kLayoutMode));
        EXPECT_EQ(0, Combo(d, Dlg::kPaper)->GetCount());
        d.EndDialog(IDCANCEL);
    });

    Dlg plain;
    Prepare(plain);
    Run(plain, [&](Dlg& d) {
        EXPECT_EQ(4, Combo(d, Dlg::kLayoutMode)->GetCount());
        EXPECT_STREQ("Loose Leaf", Selected(d, Dlg::kLayoutMode));
        CString caption;
        d.GetDlgItem(2065)->GetWindowText(caption);
        EXPECT_STREQ("Available Letter (8.5 x 11 in.) Layouts", caption);
        d.EndDialog(IDCANCEL);
    });
}

TEST_F(DocumentPageSetupTest, FacingStoresTheLeftAndRightSlotsOnly)
{
    Dlg dlg;
    Prepare(dlg);
    CPageFormat marker;
    marker.SetName("Marker");
    // Facing mode uses neither of these two slots, so the marker must still be in both after OK.
    dlg.m_pageFormats.SetDefaultFormat(PAGE_SLOT_NORMAL, marker);
    dlg.m_pageFormats.SetDefaultFormat(PAGE_SLOT_FRONT, marker);
    const INT_PTR result = Run(dlg, [&](Dlg& d) {
        Choose(d, Dlg::kLayoutMode, 46003u);
        // These are positions in the selectors, not string ids.
        Choose(d, Dlg::kLeftPage, 2);
        Choose(d, Dlg::kRightPage, 3);
        Press(d, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    const std::vector<CPageFormat> builtIns = CPagePresets::BuiltIns();
    EXPECT_EQ(PAGE_LAYOUT_FACING, dlg.m_pageFormats.GetLayoutMode());
    EXPECT_EQ("Marker", dlg.m_pageFormats.GetDefaultFormat(PAGE_SLOT_NORMAL)->GetName());
    EXPECT_EQ("Marker", dlg.m_pageFormats.GetDefaultFormat(PAGE_SLOT_FRONT)->GetName());
    // Letter portrait: presets 4 to 7; entry 2 is "Default Left", entry 3 "Default Right".
    EXPECT_TRUE(dlg.m_pageFormats.GetDefaultFormat(PAGE_SLOT_LEFT)->IsEqual(builtIns[6]));
    EXPECT_TRUE(dlg.m_pageFormats.GetDefaultFormat(PAGE_SLOT_RIGHT)->IsEqual(builtIns[7]));
    // The preset was copied into the right slot, and the copy has to report the slot it now stands
    // in.
    EXPECT_EQ(PAGE_SLOT_RIGHT, dlg.m_pageFormats.GetDefaultFormat(PAGE_SLOT_RIGHT)->GetSlot());
    EXPECT_EQ(builtIns, Parsed(ReadBack()));  // OK wrote the presets file
}

TEST_F(DocumentPageSetupTest, CustomLayoutsCanBeEditedAndRemovedAndRemoveTakesEveryCopy)
{
    std::vector<CPageFormat> layouts = CPagePresets::BuiltIns();
    CPageFormat custom;
    custom.SetPaper(PAPER_CUSTOM, ORIENTATION_PORTRAIT);
    // This size appears as 5.5 x 6.6 in. in the question that Remove asks.
    custom.SetSize(50000, 60000);
    custom.SetName("Mine");
    // Added twice on purpose: removing one entry has to take its equal copy as well.
    layouts.push_back(custom);
    layouts.push_back(custom);
    // Copied from one of the letter portrait presets, so it becomes the fifth entry of that list,
    // after the four fixed ones.
    CPageFormat letter = layouts[5];
    letter.SetName("Extra");
    layouts.push_back(letter);
    WriteFile(CPagePresets::ToBytes(layouts));
    Dlg dlg;
    Prepare(dlg);
    const INT_PTR result = Run(dlg, [&](Dlg& d) {
        // Letter: the first four entries are fixed, the fifth is not.
        Pick(d, 0);
        EXPECT_FALSE(Enabled(d, Dlg::kEdit));
        EXPECT_FALSE(Enabled(d, Dlg::kRemove));
        Pick(d, 4);
        EXPECT_TRUE(Enabled(d, Dlg::kEdit));
        EXPECT_TRUE(Enabled(d, Dlg::kRemove));
        // Custom: every entry can be edited and removed.
        Choose(d, Dlg::kPaper, 46021u);
        ASSERT_EQ(2, List(d)->GetCount());
        Pick(d, 0);
        EXPECT_TRUE(Enabled(d, Dlg::kEdit));
        // The box is answered from the queue the moment it opens, so the answer has to be there
        // before the press. Cancel must leave both copies.
        CMessageBoxService::Instance().PushAnswer(IDCANCEL);
        Press(d, Dlg::kRemove);
        EXPECT_EQ(2, List(d)->GetCount());
        CMessageBoxService::Instance().PushAnswer(IDOK);
        Pick(d, 0);
        Press(d, Dlg::kRemove);
        EXPECT_EQ(0, List(d)->GetCount());
        // Edit the letter one.
        Choose(d, Dlg::kPaper, 46008u);
        Pick(d, 4);
        Press(d, Dlg::kEdit);
        EXPECT_EQ(1, m_editor.calls);
        // The edited layout keeps its position, and the list adds paper and orientation to its
        // name.
        EXPECT_EQ(4, List(d)->FindStringExact(-1, "Edited (Letter, Portrait)"));
        Press(d, Dlg::kApply);
    });
    EXPECT_EQ(Dlg::kApplyResult, result);
    const auto& shown = CMessageBoxService::Instance().Shown();
    // Both boxes come from the two presses of Remove; editing and applying ask nothing.
    ASSERT_EQ(2u, shown.size());
    EXPECT_STREQ("Do you want to remove the Mine (5.5 x 6.6 in., Portrait) template?", shown[0].text);
    EXPECT_STREQ("Document Page Setup", shown[0].caption);
    const std::vector<CPageFormat> saved = Parsed(ReadBack());
    // The file began with the 24 built-in layouts, two copies of "Mine" and "Extra", 27 in all.
    // Removing both copies leaves 25, with the edited one last at index 24.
    ASSERT_EQ(25u, saved.size());
    EXPECT_EQ("Edited", saved[24].GetName());
}

TEST_F(DocumentPageSetupTest, OldFileIsRewrittenAsTheCurrentVersionAndAnUnknownOneGivesTheBuiltIns)
{
    // "VER 007": strings without code bytes, records ending after the second offset.
    std::vector<BYTE> old = {0, 7, 'V', 'E', 'R', ' ', '0', '0', '7', 1};
    for (DWORD v : {77724u, 100584u, 1u, 2u, 3u, 4u}) {
        // Numbers are stored with the high byte first: 77724 is 0x00012F9C and becomes 0, 1, 0x2F,
        // 0x9C.
        for (int i = 3; i >= 0; --i) old.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
    // The name is preceded by its length in four bytes, here 2 for "Ol". The closing numbers 9 and
    // 10 are read back below as the top and bottom offsets.
    old.insert(old.end(), {0, 0, 0, 2, 'O', 'l', 5, 0, 0, 0, 9, 0, 0, 0, 10});
    WriteFile(old);
    Dlg dlg;
    Prepare(dlg);
    EXPECT_EQ(IDOK, Run(dlg, [&](Dlg& d) {
        // The layouts of the file replace the built-in ones and are not added to them.
        EXPECT_EQ(1, List(d)->GetCount());
        Press(d, IDOK);
    }));
    const std::vector<BYTE> saved = ReadBack();
    ASSERT_GT(saved.size(), 10u);
    // The current version puts a code byte and a two-byte length before a string, so the version
    // text fills bytes 3 to 9.
    EXPECT_EQ(std::string("VER 008"), std::string(saved.begin() + 3, saved.begin() + 10));
    const std::vector<CPageFormat> layouts = Parsed(saved);
    ASSERT_EQ(1u, layouts.size());
    EXPECT_EQ(9, layouts[0].GetTopOffset());
    EXPECT_EQ(10, layouts[0].GetBottomOffset());
    EXPECT_EQ(0, layouts[0].GetLeftOffset());
    EXPECT_EQ(0, layouts[0].GetRightOffset());
    // The left and right offsets follow the older two and are missing in the old record, so they
    // are written as zeros, four bytes each.
    EXPECT_EQ(std::vector<BYTE>(8, 0), std::vector<BYTE>(saved.end() - 8, saved.end()));

    // A well-formed header with a version that is not known. The dialog must fall back to the
    // built-in layouts and not start with an empty list.
    WriteFile({3, 0, 7, 'V', 'E', 'R', ' ', '0', '1', '0', 0});
    Dlg unknown;
    Prepare(unknown);
    Run(unknown, [&](Dlg& d) { d.EndDialog(IDCANCEL); });
    EXPECT_EQ(CPagePresets::BuiltIns(), unknown.m_presets.Layouts());
}

TEST_F(DocumentPageSetupTest, AddStopsAtTheCountTheFileHoldsAndAFailedWriteIsShown)
{
    std::vector<CPageFormat> layouts = CPagePresets::BuiltIns();
    // The file counts its layouts in one byte, so 255 is the most it can hold. Filling up to 254
    // lets the first Add succeed and makes the second the one that is refused.
    layouts.resize(CPagePresets::kMaxLayouts - 1, layouts[4]);
    WriteFile(CPagePresets::ToBytes(layouts));
    Dlg dlg;
    Prepare(dlg);
    Run(dlg, [&](Dlg& d) {
        Press(d, Dlg::kAdd);  // the 255th
        EXPECT_EQ(255u, d.m_presets.Layouts().size());
        EXPECT_EQ("Edited", d.m_presets.Layouts().back().GetName());
        EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
        Press(d, Dlg::kAdd);  // one too many
        EXPECT_EQ(255u, d.m_presets.Layouts().size());
        // The limit is checked before the editor opens, so nobody edits a layout that cannot be
        // kept.
        EXPECT_EQ(1, m_editor.calls);
        ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
        Press(d, IDOK);
    });
    EXPECT_EQ(255u, Parsed(ReadBack()).size());

    // A folder standing where the file goes: the write fails, is shown, and the folder stays.
    CMessageBoxService::Instance().ClearShown();
    // The first part of the test left a file under this name, which has to go before a folder can
    // take its place.
    std::filesystem::remove(m_path.str());
    // The inner folder keeps the outer one from being empty, so it cannot simply be removed or
    // replaced by the write.
    std::filesystem::create_directories(std::filesystem::path(m_path.str()) / "x");
    Dlg blocked;
    Prepare(blocked);
    // A failed write is reported, but the dialog still ends with OK.
    EXPECT_EQ(IDOK, Run(blocked, [&](Dlg& d) { Press(d, IDOK); }));
    ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
    EXPECT_STREQ("Document Page Setup", CMessageBoxService::Instance().Shown()[0].caption);
    EXPECT_TRUE(std::filesystem::is_directory(m_path.str()));
}

// A main window counting the "Format Score" commands it gets.
class CFormatScoreCounter : public CWnd {
public:
    int formatScore = 0;

protected:
    void OnFormatScore() { ++formatScore; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFormatScoreCounter, CWnd)
    ON_COMMAND(Dlg::kFormatScoreCommand, OnFormatScore)
END_MESSAGE_MAP()

TEST_F(DocumentPageSetupTest, FormatScorePostsItsCommandAndApplyReadsTheCheckBox)
{
    CFormatScoreCounter mainWnd;
    ASSERT_TRUE(mainWnd.CreateEx(0, nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    // The command goes to the application's main window, so the counter takes that place for a
    // while.
    app.m_pMainWnd = &mainWnd;
    Dlg dlg(&frame);
    Prepare(dlg);
    dlg.m_partCount = 1;
    EXPECT_EQ(IDCANCEL, Run(dlg, [&](Dlg& d) {
        EXPECT_FALSE(Shown(d, Dlg::kAllParts));  // one part: no check box
        Press(d, Dlg::kFormatScore);
    }));
    // The command is posted, not sent, and arrives only when the queue is pumped after the dialog
    // has closed.
    AfxPumpPending();
    EXPECT_EQ(1, mainWnd.formatScore);
    // The counter is a local object and the application outlives it, so the frame is put back
    // before the test ends.
    app.m_pMainWnd = &frame;
    EXPECT_FALSE(std::filesystem::exists(m_path.str()));  // nothing saved

    Dlg apply;
    Prepare(apply);
    // With more than one part the check box appears, and Apply has to carry its state into
    // m_applyToAllParts.
    apply.m_partCount = 3;
    EXPECT_EQ(Dlg::kApplyResult, Run(apply, [&](Dlg& d) {
        ASSERT_TRUE(Shown(d, Dlg::kAllParts));
        Press(d, Dlg::kAllParts);
        Press(d, Dlg::kApply);
    }));
    EXPECT_TRUE(apply.m_applyToAllParts);
    // Apply saves the presets file, which Format Score above did not.
    EXPECT_TRUE(std::filesystem::exists(m_path.str()));
}

} // namespace
