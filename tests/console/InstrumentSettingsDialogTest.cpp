// The instrument settings dialog run through the port manager on three ports (the mapper A, B and
// C): what OK writes into the ports' bank lists, the bank edit's checks and limits, the custom
// names file's save, load and failures, and the custom names editor.
#include "console/InstrumentSettingsDialog.h"

#include "library/data/InstrumentNames.h"
#include "library/data/LibraryFolders.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/DocView.h"
#include "playback/MidiPortManager.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace instrument_settings_ids;

// Two output devices and no inputs. Together with the mapper, which is device -1, they make the
// three ports.
class CThreePorts : public IMidiDeviceEnvironment {
public:
    UINT GetOutputCount() override { return 2; }
    UINT GetOutputCaps(int device, tagEngineMidiOutCaps& caps) override
    {
        std::snprintf(caps.szPname, sizeof caps.szPname, "Out %d", device);
        return 0;
    }
    UINT GetInputCount() override { return 0; }
    UINT GetInputCaps(int, tagMidiInputCaps&) override { return 1; }
    int SendEngineMessage(DWORD, int) override { return 0; }
    CString GetRememberedNames(const char*) override { return CString(); }
};

// Compares an entry field by field, so that tests can check it against an expected value in one
// step.
bool operator==(const tagMidiPortBank& a, const tagMidiPortBank& b)
{
    return a.instrumentSet == b.instrumentSet && a.drumSet == b.drumSet && a.drumChannels == b.drumChannels;
}

class InstrumentSettingsTest : public dialogtest::DialogFixture {
protected:
    InstrumentSettingsTest() : DialogFixture({"InstrumentSettingsTest", CRect(0, 0, 800, 600), false, "instrument-settings"}) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // The environment is set before the old manager is deleted, so that the manager used from
        // here on sees these devices and not the machine's.
        SetMidiDeviceEnvironment(&m_environment);
        DeleteMidiPortManager();
        // Enables the mapper and both devices. They become ports 0, 1 and 2, shown as A, B and C.
        GetMidiPortManager().SetOutputMask(DeviceBit(-1) | DeviceBit(0) | DeviceBit(1));
        InstallInstrumentSettingsDialog();
        // Custom names, beeps and queued file answers are shared by the whole process, so what an
        // earlier test left is cleared here.
        ResetCustomNames();
        AfxClearBeeps();
        CCommonDialogService::Instance().Clear();
        // One folder for each test: the fixtures deriving from this one run as other processes
        // at the same time, and a shared folder was removed under a running test.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "instrument-settings-files" /
                   (std::string(test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        SetLibraryUserDataFolder(CString(m_folder.string().c_str()));
    }
    void TearDown() override
    {
        ResetLibraryUserDataFolder();
        CCommonDialogService::Instance().Clear();
        SetInstrumentSettingsRunner(nullptr);
        // The manager goes before its environment is taken away, and the environment is a member
        // that ends with this fixture.
        DeleteMidiPortManager();
        SetMidiDeviceEnvironment(nullptr);
        std::filesystem::remove_all(m_folder);
        DialogFixture::TearDown();
    }

    // Gives the port's live list, so a test can resize it beforehand and see what OK wrote
    // afterwards.
    static std::vector<tagMidiPortBank>& Banks(int port) { return GetMidiPortManager().GetPort(port)->banks; }
    // Works only while the settings dialog is the active window, that is, from within a WhenUp
    // script.
    static CInstrumentSettingsDialog& Dialog()
    {
        auto* dlg = dynamic_cast<CInstrumentSettingsDialog*>(CWnd::GetActiveWindow());
        EXPECT_NE(dlg, nullptr);
        return *dlg;
    }
    static CWnd* Item(CWnd& dlg, UINT id) { return dlg.GetDlgItem(static_cast<int>(id)); }
    static CString Text(CWnd& dlg, UINT id)
    {
        CString text;
        Item(dlg, id)->GetWindowText(text);
        return text;
    }
    // A list choice as the user's selection change.
    static void Choose(CWnd& dlg, UINT id, int item)
    {
        CWnd* box = Item(dlg, id);
        // Setting a selection by message does not notify the parent, so the change notification is
        // sent by hand on the next line.
        box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(item));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box->GetSafeHwnd()));
        AfxPumpPending();
    }
    void ClickItem(CWnd& dlg, UINT id) { Click(Item(dlg, id)); }
    void Type(const char* keys)
    {
        // Each character is used directly as a virtual key code. The two agree only for digits and
        // capital letters, so scripts must keep to those; without Shift, a letter arrives in lower
        // case.
        for (const char* k = keys; *k; ++k) dialogtest::PressKey(display, static_cast<UINT>(static_cast<unsigned char>(*k)));
    }
    // Focuses the bank edit (its text selected), types, and leaves it with Tab.
    void TypeBank(CWnd& dlg, const char* keys)
    {
        Click(Item(dlg, kBank));
        Type(keys);
        dialogtest::PressKey(display, VK_TAB);
    }
    // The dialog is modal, so its WhenUp script must be registered first, and it has to close the
    // dialog for this to return. The result is true after OK and false after Cancel.
    bool Run() { return GetMidiPortManager().ShowInstrumentSettings(&frame); }

    CThreePorts m_environment;
    std::filesystem::path m_folder;
};

TEST_F(InstrumentSettingsTest, AllDevicesWithAllBanksSetsEveryEntryOfEveryListedPort)
{
    // The ports get lists of different lengths, to show that each entry is written and not just
    // the first.
    Banks(0).resize(2);
    Banks(1).resize(3);
    // A failed ASSERT inside the script leaves only the lambda. The flag shows the test that the
    // script got to its end.
    bool opened = false;
    WhenUp([&] {
        CInstrumentSettingsDialog& dlg = Dialog();
        CComboBox* ports = static_cast<CComboBox*>(Item(dlg, kPort));
        // "All devices" and the three ports.
        ASSERT_EQ(ports->GetCount(), 4);
        CString first;
        ports->GetLBText(0, first);
        EXPECT_EQ(first, "All devices");
        EXPECT_EQ(ports->GetCurSel(), 0);
        EXPECT_EQ(dlg.GetFirstValidPort(), 0);
        EXPECT_TRUE(dlg.IsDlgButtonChecked(kAllBanks));
        // With all devices chosen, all banks is the only possibility: the box is checked and
        // locked, and the bank edit is empty and disabled.
        EXPECT_FALSE(Item(dlg, kAllBanks)->IsWindowEnabled());
        EXPECT_FALSE(Item(dlg, kBank)->IsWindowEnabled());
        EXPECT_EQ(Text(dlg, kBank), "");
        // Each channel has two radio buttons, instruments first and drums second. Channel 10 has
        // index 9, so its drums button is at offset 2 * 9 + 1 = 19.
        EXPECT_TRUE(dlg.IsDlgButtonChecked(kFirstChannelRadio + 2 * 9 + 1));  // channel 10 plays drums
        Choose(dlg, kInstrumentSet, NAMESET_MT32);
        // The drum list starts with the first drum set, so its items are numbered from there.
        Choose(dlg, kDrumSet, NAMESET_GM_DRUMS - NAMESET_FIRST_DRUM_SET);
        ClickItem(dlg, kFirstChannelRadio + 1);  // channel 1 drums
        ClickItem(dlg, kFirstChannelRadio + 2 * 9);  // channel 10 instruments
        dialogtest::ExpectNothingClipped(dlg);
        Screenshot("instrument-settings");
        opened = true;
        ClickItem(dlg, IDOK);
    });
    EXPECT_TRUE(Run());
    ASSERT_TRUE(opened);
    // The drum channels are a bit mask with channel 1 in bit 0. Channel 1 was switched on and
    // channel 10 off, which leaves 0x0001.
    const tagMidiPortBank chosen {NAMESET_MT32, NAMESET_GM_DRUMS, 0x0001};
    for (int port = 0; port < 3; ++port) {
        SCOPED_TRACE(port);
        for (const tagMidiPortBank& bank : Banks(port)) EXPECT_TRUE(bank == chosen);
    }
    // Choosing all banks changes the entries that exist and adds none.
    EXPECT_EQ(Banks(1).size(), 3u);
}

TEST_F(InstrumentSettingsTest, OneBankOfOnePortGrowsItsListWithStandardEntries)
{
    WhenUp([&] {
        CInstrumentSettingsDialog& dlg = Dialog();
        // Item 0 is "All devices", so item n stands for port n - 1.
        Choose(dlg, kPort, 2);  // B
        EXPECT_EQ(dlg.GetChosenPort(), 1);
        EXPECT_TRUE(Item(dlg, kAllBanks)->IsWindowEnabled());
        // Clearing the box turns to a single bank, beginning with bank 0.
        ClickItem(dlg, kAllBanks);
        EXPECT_EQ(dlg.GetChosenBank(), 0);
        EXPECT_EQ(Text(dlg, kBank), "0");
        TypeBank(dlg, "5");
        EXPECT_EQ(dlg.GetChosenBank(), 5);
        Choose(dlg, kInstrumentSet, NAMESET_YAMAHA_XG);
        Choose(dlg, kDrumSet, NAMESET_XG_DRUMS - NAMESET_FIRST_DRUM_SET);
        ClickItem(dlg, IDOK);
    });
    EXPECT_TRUE(Run());
    const tagMidiPortBank standard;
    // Bank 5 needs the entries 0 to 5, so the list grows from one entry to six.
    ASSERT_EQ(Banks(1).size(), 6u);
    for (int bank = 0; bank < 5; ++bank) EXPECT_TRUE(Banks(1)[static_cast<size_t>(bank)] == standard) << bank;
    // The channels were not touched, so the mask keeps its standard value: bit 9, channel 10.
    EXPECT_TRUE(Banks(1)[5] == (tagMidiPortBank {NAMESET_YAMAHA_XG, NAMESET_XG_DRUMS, 0x0200}));
    EXPECT_EQ(Banks(0).size(), 1u);
    EXPECT_EQ(Banks(2).size(), 1u);
}

TEST_F(InstrumentSettingsTest, TheBankIsLimitedAsTheScrollBarIs)
{
    struct Row {
        const char* typed;
        int bank;
        size_t entries;
    };
    // A list reaching up to a bank has one entry more than its number, so 12 gives 13. Anything
    // above 16383 is cut to it, even 4000000000, which does not fit a signed 32-bit int.
    const Row rows[] = {
        {"12", 12, 13},
        {"16383", 16383, 16384},
        {"20000", 16383, 16384},
        {"4000000000", 16383, 16384},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // Takes back the growth from the previous row, as the manager lives through the whole
        // loop.
        Banks(2).resize(1);
        WhenUp([&] {
            CInstrumentSettingsDialog& dlg = Dialog();
            Choose(dlg, kPort, 3);  // C
            ClickItem(dlg, kAllBanks);
            Click(Item(dlg, kBank));
            Type(row.typed);
            ClickItem(dlg, IDOK);  // the edit loses the focus to OK
        });
        EXPECT_TRUE(Run());
        EXPECT_EQ(Banks(2).size(), row.entries);
    }
}

TEST_F(InstrumentSettingsTest, ALetterInTheBankBeepsAndIsUndone)
{
    WhenUp([&] {
        CInstrumentSettingsDialog& dlg = Dialog();
        Choose(dlg, kPort, 2);
        ClickItem(dlg, kAllBanks);
        Click(Item(dlg, kBank));
        Type("37");
        const CString typed = Text(dlg, kBank);
        // Only the letter's own beep is to be counted.
        AfxClearBeeps();
        Type("X");
        // The edit must show just what it held before the letter, digits included.
        EXPECT_EQ(Text(dlg, kBank), typed);
        EXPECT_EQ(AfxGetBeeps().size(), 1u);
        ClickItem(dlg, IDCANCEL);
    });
    EXPECT_FALSE(Run());
    EXPECT_EQ(Banks(1).size(), 1u);
}

TEST_F(InstrumentSettingsTest, ScrollBarStepsStopAtTheEnds)
{
    WhenUp([&] {
        CInstrumentSettingsDialog& dlg = Dialog();
        Choose(dlg, kPort, 1);  // A
        ClickItem(dlg, kAllBanks);
        CWnd* bar = Item(dlg, kBankBar);
        const auto step = [&](UINT code) {
            // Sent to the dialog, as the bar itself would do, with the bar's handle in lParam.
            dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
        };
        // Down lowers the bank and up raises it. At 0 a step down therefore has no effect, and the
        // two steps up give 2.
        step(SB_LINEDOWN);
        EXPECT_EQ(dlg.GetChosenBank(), 0);
        step(SB_LINEUP);
        step(SB_LINEUP);
        EXPECT_EQ(Text(dlg, kBank), "2");
        // The typed bank becomes the bar's position, so the next step up starts at the upper limit
        // and has to stay there.
        TypeBank(dlg, "16383");
        step(SB_LINEUP);
        EXPECT_EQ(dlg.GetChosenBank(), 16383);
        ClickItem(dlg, IDCANCEL);
    });
    EXPECT_FALSE(Run());
}

TEST_F(InstrumentSettingsTest, ParseBankText)
{
    struct Row {
        const char* text;
        int bank;
    };
    // Text that is empty or holds anything but digits gives -1, and that includes a sign or a
    // leading space. Leading zeros are accepted, and numbers too large for an int still end at
    // 16383.
    const Row rows[] = {{"", -1}, {"0", 0}, {"007", 7}, {"16384", 16383}, {"99999999999999999999", 16383}, {"1a", -1}, {"-1", -1}, {" 3", -1}};
    for (const Row& row : rows) EXPECT_EQ(ParseBankText(row.text), row.bank) << row.text;
}

TEST_F(InstrumentSettingsTest, SaveThenLoadRoundTripsTheCustomNamesAndSelectsCustom)
{
    const std::string path = (m_folder / "names.CIF").string();
    SetCustomInstrumentName(3, "My Piano");
    SetCustomDrumName(36, "My Kick");
    // File answers are used in the order they are queued: the first for Save, the second for Load.
    CCommonDialogService::Instance().PushFileAnswer(CString(path.c_str()));
    CCommonDialogService::Instance().PushFileAnswer(CString(path.c_str()));
    WhenUp([&] {
        CInstrumentSettingsDialog& dlg = Dialog();
        ClickItem(dlg, kSave);
        ASSERT_TRUE(std::filesystem::exists(path));
        // The names are changed between saving and loading, so the old ones can only come back
        // from the file.
        SetCustomInstrumentName(3, "Changed");
        SetCustomDrumName(36, "");
        ClickItem(dlg, kLoad);
        // Loading also selects the custom set in both lists, so that the loaded names are the ones
        // in use.
        EXPECT_EQ(static_cast<CComboBox*>(Item(dlg, kInstrumentSet))->GetCurSel(), NAMESET_CUSTOM);
        EXPECT_EQ(static_cast<CComboBox*>(Item(dlg, kDrumSet))->GetCurSel(), NAMESET_DRUM_CUSTOM - NAMESET_FIRST_DRUM_SET);
        // Cancel drops the dialog's choices but does not undo the load: the names checked below
        // stay.
        ClickItem(dlg, IDCANCEL);
    });
    EXPECT_FALSE(Run());
    EXPECT_EQ(GetInstrumentName(3, NAMESET_CUSTOM), "My Piano");
    EXPECT_EQ(GetDrumName(36, NAMESET_DRUM_CUSTOM), "My Kick");
    EXPECT_EQ(GetCustomNamesPath(), CString(path.c_str()));
    ASSERT_FALSE(CCommonDialogService::Instance().Prompts().empty());
    // The first prompt came from Save, so it must have been a save dialog and not an open one.
    EXPECT_FALSE(CCommonDialogService::Instance().Prompts()[0].open);
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

TEST_F(InstrumentSettingsTest, FailedSaveAndLoadNameThePath)
{
    // Nothing can be created in /proc, even by the superuser; a missing file cannot be read.
    const std::string folder = "/proc/kantorel-names.CIF";
    const std::string missing = (m_folder / "missing.CIF").string();
    CCommonDialogService::Instance().PushFileAnswer(CString(folder.c_str()));
    CCommonDialogService::Instance().PushFileAnswer(CString(missing.c_str()));
    SetCustomInstrumentName(0, "Kept");
    WhenUp([&] {
        CInstrumentSettingsDialog& dlg = Dialog();
        ClickItem(dlg, kSave);
        ClickItem(dlg, kLoad);
        // The custom set is selected although neither the save nor the load succeeded.
        EXPECT_EQ(static_cast<CComboBox*>(Item(dlg, kInstrumentSet))->GetCurSel(), NAMESET_CUSTOM);
        ClickItem(dlg, IDCANCEL);
    });
    EXPECT_FALSE(Run());
    const auto& shown = CMessageBoxService::Instance().Shown();
    // One message for each failure, in the order of the clicks.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, CString(("Cannot save instrument names to file:\n" + folder).c_str()));
    EXPECT_EQ(shown[1].text, CString(("Cannot load instrument names from file:\n" + missing).c_str()));
    // A load that fails leaves the names in memory as they were.
    EXPECT_EQ(GetInstrumentName(0, NAMESET_CUSTOM), "Kept");
}

// ---- the custom names editor ----

class CustomNamesTest : public InstrumentSettingsTest {
protected:
    static CInstrumentSettingsDialogCustom& Editor()
    {
        auto* dlg = dynamic_cast<CInstrumentSettingsDialogCustom*>(CWnd::GetActiveWindow());
        EXPECT_NE(dlg, nullptr);
        return *dlg;
    }
    void ChooseTab(CInstrumentSettingsDialogCustom& dlg, int tab)
    {
        CTabCtrl* tabs = static_cast<CTabCtrl*>(Item(dlg, kCustomTabs));
        tabs->SetCurSel(tab);
        // SetCurSel on a tab control does not notify the parent, so the dialog would not change
        // its page without this message.
        NMHDR header {tabs->GetSafeHwnd(), kCustomTabs, TCN_SELCHANGE};
        dlg.SendMessage(WM_NOTIFY, kCustomTabs, reinterpret_cast<LPARAM>(&header));
        AfxPumpPending();
    }
    static void SelectRow(CInstrumentSettingsDialogCustom& dlg, int row)
    {
        dlg.GetList().SetCurSel(row);
        // The list box does not report a selection set from code either, so the dialog is told
        // here.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kCustomList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(dlg.GetList().GetSafeHwnd()));
    }
    // A row reads as its number counted from 1, a tab, and then the name.
    static CString Row(CInstrumentSettingsDialogCustom& dlg, int row)
    {
        CString text;
        dlg.GetList().GetText(row, text);
        return text;
    }
    // Runs the editor from the settings dialog's "&Edit" with the script, then leaves both.
    void RunEditor(std::function<void(CInstrumentSettingsDialogCustom&)> script)
    {
        WhenUp([&] {
            // The button's click is posted ahead of the editor's script, which runs once it is up.
            CInstrumentSettingsDialog& settings = Dialog();
            // Posted, not sent: sending would enter the editor's modal loop at once, before the
            // script for it is registered.
            settings.PostMessage(WM_COMMAND, MAKEWPARAM(kEdit, BN_CLICKED), reinterpret_cast<LPARAM>(Item(settings, kEdit)->GetSafeHwnd()));
            WhenUp([&] { script(Editor()); });
            // Handles the posted click. The editor opens inside this call, which returns once the
            // script has closed it, and only then can the settings dialog be cancelled.
            AfxPumpPending();
            ClickItem(settings, IDCANCEL);
        });
        // The result is not needed, as the settings dialog is always cancelled. What the editor's
        // own OK stored stays.
        Run();
    }
};

TEST_F(CustomNamesTest, TakeNamesFromADrumSetFillsTheDrumsTab)
{
    RunEditor([&](CInstrumentSettingsDialogCustom& dlg) {
        EXPECT_EQ(Row(dlg, 0), "1\tGrand Piano");
        ChooseTab(dlg, 1);
        EXPECT_EQ(Row(dlg, 36), "37\tBass Drum 1");
        // This set supplies numbered fillers in place of names, so taking it visibly replaces each
        // drum name.
        Choose(dlg, kCustomSet, NAMESET_NO_DRUMS - NAMESET_FIRST_DRUM_SET);
        ClickItem(dlg, kCustomTake);
        EXPECT_EQ(dlg.GetWorkingName(1, 36), " - 37 - ");
        EXPECT_EQ(dlg.GetWorkingName(1, 0), " - 1 - ");
        Choose(dlg, kCustomSet, NAMESET_GM_DRUMS - NAMESET_FIRST_DRUM_SET);
        ClickItem(dlg, kCustomTake);
        EXPECT_EQ(dlg.GetWorkingName(1, 36), "Bass Drum 1");
        ClickItem(dlg, kCustomClear);  // nothing selected: nothing cleared
        EXPECT_EQ(dlg.GetWorkingName(1, 36), "Bass Drum 1");
        ClickItem(dlg, kCustomClearAll);
        EXPECT_EQ(Row(dlg, 36), "37\t");
        // Clearing all affects only the tab that is shown; the instrument names remain.
        EXPECT_EQ(dlg.GetWorkingName(0, 0), "Grand Piano");
        ClickItem(dlg, IDCANCEL);
    });
    EXPECT_EQ(GetDrumName(36, NAMESET_DRUM_CUSTOM), "Bass Drum 1");  // Cancel keeps the tables
}

TEST_F(CustomNamesTest, EditingANameCommitsWithEnterAndMovesWithTheArrows)
{
    RunEditor([&](CInstrumentSettingsDialogCustom& dlg) {
        SelectRow(dlg, 4);
        ClickItem(dlg, kCustomEdit);
        ASSERT_TRUE(dlg.IsEditing());
        EXPECT_TRUE(dlg.GetEditor().IsWindowVisible());
        // During an edit the list, the tabs and the take button are locked, so the row being
        // edited cannot change underneath it.
        EXPECT_FALSE(dlg.GetList().IsWindowEnabled());
        EXPECT_FALSE(Item(dlg, kCustomTake)->IsWindowEnabled());
        EXPECT_FALSE(Item(dlg, kCustomTabs)->IsWindowEnabled());
        Screenshot("custom-instrument-names");
        // The old name is selected when editing starts, so typing replaces it completely.
        Type("ZZ");  // the keys, typed without Shift
        dialogtest::PressKey(display, VK_DOWN);  // commits row 4, edits row 5
        EXPECT_EQ(dlg.GetWorkingName(0, 4), "zz");
        EXPECT_EQ(dlg.GetList().GetCurSel(), 5);
        ASSERT_TRUE(dlg.IsEditing());
        Type("QQ");
        dialogtest::PressKey(display, VK_ESCAPE);  // ends without change
        EXPECT_FALSE(dlg.IsEditing());
        // The row still has its General MIDI name, with which the custom table started; "qq" is
        // discarded.
        EXPECT_EQ(dlg.GetWorkingName(0, 5), GetInstrumentName(5, NAMESET_GENERAL_MIDI));
        dialogtest::PressKey(display, VK_RETURN);  // Enter on the list edits
        ASSERT_TRUE(dlg.IsEditing());
        Type("AB");
        dialogtest::PressKey(display, VK_RETURN);
        EXPECT_FALSE(dlg.IsEditing());
        EXPECT_EQ(Row(dlg, 5), "6\tab");
        SelectRow(dlg, 0);
        ClickItem(dlg, kCustomClear);
        EXPECT_EQ(Row(dlg, 0), "1\t");
        // Up to this point only the editor's working names have changed; OK copies them into the
        // custom tables.
        ClickItem(dlg, IDOK);
    });
    EXPECT_EQ(GetInstrumentName(4, NAMESET_CUSTOM), "zz");
    EXPECT_EQ(GetInstrumentName(5, NAMESET_CUSTOM), "ab");
    EXPECT_EQ(GetInstrumentName(0, NAMESET_CUSTOM), "");
    // The drums were not edited, and OK leaves them as they were.
    EXPECT_EQ(GetDrumName(36, NAMESET_DRUM_CUSTOM), "Bass Drum 1");
}

}  // namespace
