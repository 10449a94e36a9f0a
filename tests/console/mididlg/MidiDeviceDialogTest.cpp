// The device dialog on a device list of the test's own: the output list's rules, what OK remembers
// in the profile and how the next start reads it back, Refresh, Cancel, and the port manager's
// command adopting the dialog's choice.
#include "console/mididlg/MidiDeviceDialog.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "playback/MidiPlayback.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace devicedlgtest {

constexpr int kInputList = 20977;
constexpr int kOutputList = 20978;
constexpr int kRefresh = 20981;
constexpr int kModWheel = 2124;

// Stands in for the system's devices and for the profile, both held in memory. Remembered names
// are one string per value, each name ended by a line feed. Tests may set the lists and names
// directly; that does not count as a write.
class ListedDevices : public IMidiDeviceEnvironment {
public:
    UINT GetOutputCount() override { return static_cast<UINT>(outputs.size()); }
    UINT GetOutputCaps(int device, tagEngineMidiOutCaps& caps) override
    {
        // The name is cut to fit the caps field and always terminated. An index outside the list
        // throws from at().
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", outputs.at(static_cast<size_t>(device)).c_str());
        return 0;
    }
    UINT GetInputCount() override { return static_cast<UINT>(inputs.size()); }
    UINT GetInputCaps(int device, tagMidiInputCaps& caps) override
    {
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", inputs.at(static_cast<size_t>(device)).c_str());
        return 0;
    }
    int SendEngineMessage(DWORD, int) override { return 0; }
    // A value not set before reads as an empty string, because the map adds it on first access.
    CString GetRememberedNames(const char* value) override { return remembered[value]; }
    void WriteRememberedNames(const char* value, const CString& names) override
    {
        remembered[value] = names;
        ++writes;
    }

    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    std::map<std::string, CString> remembered;
    int writes = 0;
};

// Runs the real dialog for the port manager's command and notes what the manager asks of its host.
class ScriptedHost : public IMidiDeviceDialogHost {
public:
    explicit ScriptedHost(CWnd* parent) : m_parent(parent) {}
    bool RunDeviceDialog(SMidiDeviceChoice& choice) override
    {
        // Copied before the dialog runs, so it keeps the choice the manager offered, not the one
        // the user made.
        opened = choice;
        return RunMidiDeviceDialog(choice, m_parent);
    }
    // Notes the option's value at the moment of the call, which shows whether the setting was
    // stored before the recalculation was asked for.
    void RecalcAllScoreTimes() override { recalcs.push_back(AppGetHiddenBool(PROP_VELOCITY_AS_MODULATION)); }
    bool IsConsoleOpen() override { return consoleOpen; }
    void ReopenConsole() override { ++reopened; }

    SMidiDeviceChoice opened;
    std::vector<bool> recalcs;
    bool consoleOpen = false;
    int reopened = 0;

private:
    CWnd* m_parent;
};

class MidiDeviceDialogTest : public dialogtest::DialogFixture {
protected:
    MidiDeviceDialogTest() : DialogFixture({"MidiDeviceDialogTest", CRect(0, 0, 800, 600), false, "midi-dialogs"}) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        devices.outputs = {"Synth A", "Synth B"};
        devices.inputs = {"Keys", "Pads"};
        devices.remembered["OutDevNames"] = "Synth A\n";
        devices.remembered["InpDevNames"] = "Pads\n";
        SetMidiDeviceEnvironment(&devices);
        // The manager takes its masks from the remembered names when it is made. Dropping an
        // earlier one makes the next GetMidiPortManager read the names set above.
        DeleteMidiPortManager();
        settings.CreateHiddenTree(false);
        settings.AddBool(PROP_VELOCITY_AS_MODULATION, false, false);
        settings.AddBool(1429, false, false);
        SetApplicationProperties(&settings);
    }
    void TearDown() override
    {
        DeleteMidiPlayback();
        DeleteMidiPortManager();
        // The environment and the settings are members of this fixture, so the global pointers to
        // them are cleared before they die. Playback and the manager are deleted first, while both
        // are still in place.
        SetMidiDeviceEnvironment(nullptr);
        SetApplicationProperties(nullptr);
        DialogFixture::TearDown();
    }

    static CListBox* List(CDialog& dlg, int id) { return static_cast<CListBox*>(dlg.GetDlgItem(id)); }
    // The rows selected in a list, by their text.
    static std::vector<std::string> Selected(CDialog& dlg, int id)
    {
        std::vector<std::string> rows;
        CListBox* list = List(dlg, id);
        // GetSel gives a negative value on error, so the test is for more than 0 and not for
        // non-zero.
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetSel(i) > 0) {
                CString text;
                list->GetText(i, text);
                rows.emplace_back(text.GetString());
            }
        return rows;
    }
    // A click on a row of a list, as the user gives it.
    void ClickRow(CDialog& dlg, int id, int row)
    {
        // The click goes through the display and the message loop, so the dialog's own selection
        // rules run; SetSel changes rows without notifying the dialog. The row must be scrolled
        // into view, since the click lands at its centre.
        CListBox* list = List(dlg, id);
        CRect r;
        list->GetItemRect(row, &r);
        list->ClientToScreen(&r);
        display.InjectClick(r.CenterPoint());
        AfxPumpPending();
    }
    void ClickButton(CDialog& dlg, int id) { dialogtest::ClickCentre(display, dlg.GetDlgItem(id)); }

    ListedDevices devices;
    IPropertiesOwner settings;
};

using Rows = std::vector<std::string>;

TEST_F(MidiDeviceDialogTest, OpensOnThePortManagersChoiceAndTheMapperGoesAlone)
{
    CMidiDeviceDialog dlg(&frame);
    Rows outputs, inputs, withMapper, afterDeselect;
    // DoModal does not return until the dialog closes, so the script is set up first and must
    // itself end with OK or Cancel. What it reads goes into locals and is checked afterwards.
    WhenUp([&] {
        outputs = Selected(dlg, kOutputList);
        inputs = Selected(dlg, kInputList);
        dialogtest::ExpectNothingClipped(dlg);
        Screenshot("midi-devices");
        // Row 0 of the output list is the mapper and device n is at row n + 1; the input list has
        // no such row, so device n is at row n.
        ClickRow(dlg, kOutputList, 0);
        withMapper = Selected(dlg, kOutputList);
        ClickRow(dlg, kOutputList, 0);
        afterDeselect = Selected(dlg, kOutputList);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(outputs, Rows {"Synth A"});
    EXPECT_EQ(inputs, Rows {"Pads"});
    EXPECT_EQ(withMapper, Rows {"MIDI Mapper"});
    // The second click would leave no output selected, so the mapper is selected again.
    EXPECT_EQ(afterDeselect, Rows {"MIDI Mapper"});
    EXPECT_EQ(std::string(devices.remembered["OutDevNames"].GetString()), "MIDI Mapper\n");
    // The value 1 in the output mask is the mapper; devices have their own bits from DeviceBit.
    EXPECT_EQ(dlg.m_outputMask, 1u);
    EXPECT_EQ(dlg.m_inputMask, DeviceBit(1));
}

TEST_F(MidiDeviceDialogTest, OkStoresTheMapperWithoutOutputsAndNoInputAsEmpty)
{
    CMidiDeviceDialog dlg(&frame);
    WhenUp([&] {
        // Index -1 addresses every row of a multiple-selection list. No click is involved, so both
        // lists really are empty when OK is pressed.
        for (int id : {kOutputList, kInputList}) List(dlg, id)->SetSel(-1, FALSE);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(devices.remembered["OutDevNames"].GetString()), "MIDI Mapper\n");
    EXPECT_EQ(std::string(devices.remembered["InpDevNames"].GetString()), "");
    EXPECT_EQ(dlg.m_outputMask, 1u);
    EXPECT_EQ(dlg.m_inputMask, 0u);
    // The next start takes the first input.
    DeleteMidiPortManager();
    // An empty choice of inputs lasts only as long as this manager: the stored empty string reads
    // back as the first input, though OK had left the mask at 0.
    EXPECT_EQ(GetMidiPortManager().GetInputMask(), DeviceBit(0));
    EXPECT_EQ(GetMidiPortManager().GetOutputMask(), 1u);
}

TEST_F(MidiDeviceDialogTest, RememberedNamesToMasks)
{
    struct Case {
        const char* name;
        std::vector<std::string> outputs;
        const char* remembered;
        DWORD mask;
    };
    // The remembered string is split at line feeds and each name selects the first device whose
    // name is exactly equal. "Synth B" then "Synth A" gives both bits whatever the order, while
    // "Synth C" matches nothing and falls back to the mapper's 1.
    const Case cases[] = {
        {"mapper and a device", {"Synth A", "Synth B"}, "MIDI Mapper\nSynth B\n", 1u | DeviceBit(1)},
        {"runs of line feeds", {"Synth A", "Synth B"}, "\n\nSynth B\n\nSynth A\n", DeviceBit(0) | DeviceBit(1)},
        {"gone devices give the mapper", {"Synth A"}, "Synth C\n", 1u},
        {"names compare exactly", {"Synth A"}, "synth a\n", 1u},
        {"two devices of one name: the first", {"Twin", "Twin"}, "Twin\nTwin\n", DeviceBit(0)},
        {"an empty name never matches", {""}, "\n", 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.outputs = c.outputs;
        devices.remembered["OutDevNames"] = c.remembered;
        // Without this the manager from the previous case would answer with its old mask.
        DeleteMidiPortManager();
        EXPECT_EQ(GetMidiPortManager().GetOutputMask(), c.mask);
        EXPECT_EQ(LoadRememberedOutputMask(), c.mask);
    }
    devices.inputs.clear();
    // "Pads" is still remembered, but with no devices there is neither a match nor a first input
    // to fall back on.
    EXPECT_EQ(LoadRememberedInputMask(), 0u);
}

TEST_F(MidiDeviceDialogTest, TwinsAreRememberedTwiceButRestoredOnce)
{
    devices.outputs = {"Twin", "Twin"};
    devices.remembered["OutDevNames"] = "";
    CMidiDeviceDialog dlg(&frame);
    WhenUp([&] {
        ClickRow(dlg, kOutputList, 0);  // the mapper off: it comes back
        // SetSel goes past the rule that brings the mapper back, so it can be cleared before the
        // twins in rows 1 and 2 are selected.
        List(dlg, kOutputList)->SetSel(0, FALSE);
        List(dlg, kOutputList)->SetSel(1);
        List(dlg, kOutputList)->SetSel(2);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(devices.remembered["OutDevNames"].GetString()), "Twin\nTwin\n");
    EXPECT_EQ(dlg.m_outputMask, DeviceBit(0) | DeviceBit(1));
    DeleteMidiPortManager();
    // Both stored names find the first twin, so the second device's bit is lost at the next start
    // even though OK had set it.
    EXPECT_EQ(GetMidiPortManager().GetOutputMask(), DeviceBit(0));
}

TEST_F(MidiDeviceDialogTest, ListsTheFirst32DevicesAndRefreshShowsThePortManagersChoice)
{
    devices.inputs.clear();
    for (int i = 0; i < 40; ++i) devices.inputs.push_back("In " + std::to_string(i));
    devices.remembered["InpDevNames"] = "In 3\n";
    // The manager must be made anew to take up "In 3" from the names just set.
    DeleteMidiPortManager();
    CMidiDeviceDialog dlg(&frame);
    int listed = 0;
    Rows changed, refreshed;
    WhenUp([&] {
        listed = List(dlg, kInputList)->GetCount();
        // A click chooses that device in place of the remembered one.
        ClickRow(dlg, kInputList, 0);
        changed = Selected(dlg, kInputList);
        ClickButton(dlg, kRefresh);
        refreshed = Selected(dlg, kInputList);
        ClickButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(listed, 32);
    EXPECT_EQ(changed, Rows {"In 0"});
    // Refresh selects from the port manager's masks, which an unconfirmed click has not changed,
    // so "In 0" gives way to "In 3".
    EXPECT_EQ(refreshed, Rows {"In 3"});
    EXPECT_EQ(devices.writes, 0);
}

TEST_F(MidiDeviceDialogTest, TheCommandAdoptsTheChoiceAndShowsTheConsoleAgain)
{
    CMidiPortManager& manager = GetMidiPortManager();
    // A mark in one port's data, checked again at the end: adopting a new choice must not reset
    // the ports' banks.
    manager.GetPort(2)->banks[0].drumChannels = 0x0001;
    ScriptedHost host(&frame);
    host.consoleOpen = true;
    // Cancel: nothing changes.
    WhenUp([&] { dialogtest::ClickCentre(display, CWnd::GetActiveWindow()->GetDlgItem(IDCANCEL)); });
    EXPECT_FALSE(manager.ShowDeviceDialog(host));
    EXPECT_EQ(devices.writes, 0);
    EXPECT_TRUE(host.recalcs.empty());
    // The dialog was offered the masks made from the remembered names, "Synth A" and "Pads".
    EXPECT_EQ(host.opened.outputMask, DeviceBit(0));
    EXPECT_EQ(host.opened.inputMask, DeviceBit(1));
    // OK with Synth B added and the modulation option on.
    WhenUp([&] {
        // The host creates the dialog, so the script has no object to refer to and finds it as the
        // active window.
        CWnd* dlg = CWnd::GetActiveWindow();
        // Row 2 is Synth B, after the mapper and Synth A. SetSel adds it and leaves Synth A
        // selected.
        static_cast<CListBox*>(dlg->GetDlgItem(kOutputList))->SetSel(2);
        dialogtest::ClickCentre(display, dlg->GetDlgItem(kModWheel));
        dialogtest::ClickCentre(display, dlg->GetDlgItem(IDOK));
    });
    EXPECT_TRUE(manager.ShowDeviceDialog(host));
    EXPECT_EQ(manager.GetOutputMask(), DeviceBit(0) | DeviceBit(1));
    EXPECT_EQ(manager.GetInputMask(), DeviceBit(1));
    // One recalculation for both runs, and the option already read as on when it was asked for.
    EXPECT_EQ(host.recalcs, std::vector<bool> {true});
    EXPECT_TRUE(AppGetHiddenBool(PROP_VELOCITY_AS_MODULATION));
    EXPECT_EQ(manager.GetPort(2)->banks[0].drumChannels, 0x0001);
    EXPECT_NE(GetMidiPlayback(false), nullptr);
    // The console was open, so it is opened again after OK; the count covers the cancelled run as
    // well.
    EXPECT_EQ(host.reopened, 1);
    EXPECT_EQ(std::string(devices.remembered["OutDevNames"].GetString()), "Synth A\nSynth B\n");
}

}  // namespace devicedlgtest
