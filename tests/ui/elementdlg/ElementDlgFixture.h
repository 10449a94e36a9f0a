// The fixture of the element dialog tests: the program's resources, a headless display with a
// virtual clock, a main window that runs a script once the next modal dialog is up, application
// settings holding the element defaults, screenshots and a check that no control clips its text.
#pragma once

#include "app/settings/PropertiesOwner.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"
#include "library/data/LibraryFolders.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace elementdlgtest {

using dialogtest::CScriptWnd;

class ElementDlgTest : public dialogtest::DialogFixture {
protected:
    ElementDlgTest() : DialogFixture({"ElementDlgTest", CRect(0, 0, 800, 600), true, "ui-elementdlg"}) {}
    void SetUp() override;
    void TearDown() override;

public:
    // Runs the dialog with the script inside it; answers its end code.
    template <class D> INT_PTR Run(D& dlg, std::function<void(D&)> script)
    {
        WhenUp([&dlg, script] { script(dlg); });
        return dlg.DoModal();
    }
    void Press(CDialog& dlg, int id) { Click(dlg.GetDlgItem(id)); }
    // The list selection changed as the user does it.
    static void Choose(CDialog& dlg, int id, int index);
    // A check box or radio clicked (its state toggles and the dialog hears it).
    void Toggle(CDialog& dlg, int id) { Press(dlg, id); }
    // The slider moved to a position as a drag ends.
    static void Slide(CDialog& dlg, int id, int position);
    static void Type(CDialog& dlg, int id, const char* text);
    static CString Text(const CDialog& dlg, int id);
    static int Number(const CDialog& dlg, int id);
    static bool Checked(const CDialog& dlg, int id);
    static bool Enabled(const CDialog& dlg, int id);
    static bool Shown(const CDialog& dlg, int id);
    static int Selected(const CDialog& dlg, int id);
    static CString SelectedText(const CDialog& dlg, int id);
    static int SliderPos(const CDialog& dlg, int id);
    // Every shown control lies inside the client area and shows its text, and a list's items, whole.
    static void ExpectNothingClipped(CDialog& dlg, const char* name);
    // The dialog checked for clipping, then its screenshot taken.
    void Screenshot(CDialog& dlg, const char* name);

    IPropertiesOwner settings;
};

// With a user data folder of its own for each test (the prefix and the test's name, below the
// test output folder), where the template stores read and write their files.
class UserFolderDlgTest : public ElementDlgTest {
protected:
    explicit UserFolderDlgTest(const char* prefix) : m_prefix(prefix) {}
    void SetUp() override
    {
        ElementDlgTest::SetUp();
        const char* out = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
        const std::filesystem::path base = out && *out ? out : std::filesystem::temp_directory_path().string();
        folder = base / (m_prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        SetLibraryUserDataFolder(CString(folder.string()));
    }
    void TearDown() override
    {
        ResetLibraryUserDataFolder();
        std::filesystem::remove_all(folder);
        ElementDlgTest::TearDown();
    }
    // The bytes of a file in the user folder; empty when there is none.
    std::string UserFileBytes(const char* leaf) const
    {
        std::ifstream in(folder / leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path folder;

private:
    std::string m_prefix;
};

}  // namespace elementdlgtest
