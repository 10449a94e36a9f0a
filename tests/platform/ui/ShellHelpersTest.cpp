/*
 * Checks the shell helpers against the headless display and the platform's own lists: the work
 * area, the folder chooser, the printer list and the font names. No dialog needs a user, because a
 * test queues the answer before it calls the helper that asks for it. Results are compared with
 * what the display or the printer enumeration reports.
 */
#include "platform/ui/ShellHelpers.h"

#include "platform/core/CodePage.h"
#include "platform/core/StringTable.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

class ShellHelpersTest : public ::testing::Test {
protected:
    // The queued answers live in one shared instance, so they are cleared before and after each
    // test to keep a leftover from answering a dialog in the next.
    void SetUp() override
    {
        AfxSetDisplay(&display);
        CCommonDialogAnswers::Instance().Clear();
    }
    void TearDown() override
    {
        CCommonDialogAnswers::Instance().Clear();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    CWinApp app{"ShellHelpersTest"};
    display::CHeadlessDisplay display;
};

TEST_F(ShellHelpersTest, WorkAreaIsTheDisplays)
{
    CRect area;
    ASSERT_TRUE(GetWorkArea(area));
    EXPECT_EQ(display.GetWorkArea(), area);
}

TEST_F(ShellHelpersTest, FolderChosenAnswersOneCancelledTwoAndKeepsThePath)
{
    CStringTable::Instance().Parse("990201 \"Choose a folder\"\n", "test");
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    CCommonDialogAnswers::Instance().PushFolder(CString(folder.string().c_str()));
    CString path = "before";
    EXPECT_EQ(BROWSE_FOLDER_CHOSEN, BrowseForFolder(990201, path));
    EXPECT_EQ(std::filesystem::path(path.GetString()), folder);

    // The path is set back to a known text before the cancelled calls, which must leave it as it
    // was.
    path = "before";
    CCommonDialogAnswers::Instance().PushFolder(std::nullopt);
    EXPECT_EQ(BROWSE_FOLDER_CANCELLED, BrowseForFolder(990201, path));
    EXPECT_EQ(CString("before"), path);
    // A file is no folder: cancelled as well.
    CCommonDialogAnswers::Instance().PushFolder(CString("/proc/self/status"));
    EXPECT_EQ(BROWSE_FOLDER_CANCELLED, BrowseForFolder(990201, path));
    EXPECT_EQ(CString("before"), path);
}

TEST_F(ShellHelpersTest, PrinterListAddsEveryPrinterInOrder)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(0, 0, 150, 100), &parent, 5));
    // Takes index 0, which shows that filling appends: printer i is expected at index i + 1, and
    // the total is count + 1.
    combo.AddString("kept");
    FillPrinterList(&combo);
    // The first call has no buffer and only reports the bytes needed; the second fills the buffer.
    // The names in the entries point into it, so it has to outlive the loop.
    DWORD needed = 0, count = 0;
    EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count));
    ASSERT_EQ(static_cast<int>(count) + 1, combo.GetCount());
    const auto* info = reinterpret_cast<const PRINTER_INFO_4*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        CString text;
        combo.GetLBText(static_cast<int>(i) + 1, text);
        EXPECT_EQ(CString(info[i].pPrinterName), text);
    }
    CString first;
    combo.GetLBText(1, first);
    EXPECT_EQ(AfxGetPdfPrinterName(), first);
    FillPrinterList(nullptr);  // no list: nothing happens
    parent.DestroyWindow();
}

TEST_F(ShellHelpersTest, FontFacesReplaceTheListWithUsableNamesOnce)
{
    // An old entry that must be gone afterwards, since the list is replaced and not extended.
    std::vector<CString> faces{"stale entry"};
    ListFontFaces(faces);
    ASSERT_FALSE(faces.empty());
    EXPECT_EQ(faces.end(), std::find(faces.begin(), faces.end(), CString("stale entry")));
    EXPECT_NE(faces.end(), std::find(faces.begin(), faces.end(), CString("Liberation Sans")));
    EXPECT_NE(faces.end(), std::find(faces.begin(), faces.end(), CString("Arial")));
    std::set<std::string> seen;
    for (const CString& f : faces) {
        EXPECT_FALSE(f.IsEmpty());
        // insert reports false for a name already in the set, so a duplicate face fails here and
        // is printed.
        EXPECT_TRUE(seen.insert(f.GetString()).second) << f.GetString();
    }
}

}  // namespace
