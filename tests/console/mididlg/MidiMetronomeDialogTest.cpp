// The metronome dialog on the settings' defaults and a port list of the test's own: what it opens
// with, the synchro and lead-in exclusion, the spins' ends, the key names following the channel, a
// stale port, the typed-number check and what OK and Cancel store.
#include "console/mididlg/MidiMetronomeDialog.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "playback/MidiPortManager.h"
#include "playback/PlaybackSettings.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace metronomedlgtest {

// Control ids of the dialog. The secondary volume's spin, 21045, has no name here and is written
// as a number in the spin test.
constexpr int kMetronomeOn = 21032;
constexpr int kPort = 21034;
constexpr int kChannel = 20905;
constexpr int kSynchroOn = 21035;
constexpr int kLeadIn = 21036;
constexpr int kLeadInSpin = 21037;
constexpr int kPrimaryOn = 21038;
constexpr int kPrimaryKey = 21039;
constexpr int kPrimaryVolume = 21040;
constexpr int kPrimaryVolumeSpin = 21041;
constexpr int kSecondaryOn = 21042;
constexpr int kSecondaryKey = 21043;
constexpr int kSecondaryVolume = 21044;

// A MIDI system with one output called Synth and no inputs. Remembered names that the port manager
// writes are dropped, so the list is the same for every test.
class OneSynth : public IMidiDeviceEnvironment {
public:
    UINT GetOutputCount() override { return 1; }
    UINT GetOutputCaps(int, tagEngineMidiOutCaps& caps) override
    {
        std::snprintf(caps.szPname, sizeof caps.szPname, "Synth");
        return 0;
    }
    UINT GetInputCount() override { return 0; }
    UINT GetInputCaps(int, tagMidiInputCaps&) override { return 1; }
    int SendEngineMessage(DWORD, int) override { return 0; }
    // The names come as one string with a line feed after each. Any other value name gets an empty
    // string.
    CString GetRememberedNames(const char* value) override { return std::string(value) == "OutDevNames" ? outputs : CString(); }
    void WriteRememberedNames(const char*, const CString&) override {}
    CString outputs = "MIDI Mapper\nSynth\n";
};

// The settings with their defaults.
class MetronomeSettings : public IPropertiesOwner {
public:
    // The defaults that the tests count on: metronome and both beats on, synchro start off, keys
    // 42, volumes 120 and 90, port 0, channel 9 and a lead-in of 2 measures. The ids can be
    // matched to their meaning through the write order that OkStoresEachValueOnceInTheSettersOrder
    // checks.
    MetronomeSettings()
    {
        CreateHiddenTree(false);
        for (int id : {1431, 1432, 1433}) AddBool(id, false, true);
        AddBool(1440, false, false);
        const std::pair<int, int> ints[] = {{1434, 42}, {1435, 42}, {1436, 120}, {1437, 90}, {1438, 0}, {1439, 9}, {1441, 2}};
        for (const auto& [id, value] : ints) AddInt(id, false, value);
    }
};

// The dialog reads its values from the settings object and its ports from the port manager, and
// both are replaced here for the length of a test. Tests alter the settings before they build the
// dialog, drive the controls in WhenUp, and read the stored values back through the playback
// getters after DoModal.
class MidiMetronomeDialogTest : public dialogtest::DialogFixture {
protected:
    MidiMetronomeDialogTest() : DialogFixture({"MidiMetronomeDialogTest", CRect(0, 0, 800, 600), false, "midi-dialogs"}) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        SetMidiDeviceEnvironment(&devices);
        // Drops a port manager left from earlier, after the test's devices are in place, so that
        // the next one is built on them.
        DeleteMidiPortManager();
        SetApplicationProperties(&settings);
        // The beeps are kept across tests, and TypedNumbersAreCheckedAndLimited compares the whole
        // list.
        AfxClearBeeps();
    }
    void TearDown() override
    {
        // The manager goes before the devices it was built on. The settings are a member of the
        // fixture, so the application must let go of them as well.
        DeleteMidiPortManager();
        SetMidiDeviceEnvironment(nullptr);
        SetApplicationProperties(nullptr);
        DialogFixture::TearDown();
    }

    static std::string Text(CDialog& dlg, int id)
    {
        CString text;
        dlg.GetDlgItem(id)->GetWindowText(text);
        return text.GetString();
    }
    // CB_SETCURSEL sends no notification to the parent, so the CBN_SELCHANGE a user's choice would
    // cause is sent by hand.
    static void Choose(CDialog& dlg, int id, int index)
    {
        CWnd* combo = dlg.GetDlgItem(id);
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    void Click(CDialog& dlg, int id) { dialogtest::ClickCentre(display, dlg.GetDlgItem(id)); }
    // A click on the spin's upper or lower arrow.
    void Spin(CDialog& dlg, int id, bool up)
    {
        CRect r;
        dlg.GetDlgItem(id)->GetWindowRect(&r);
        // The click lands a quarter of the height in from either end, the middle of an arrow. A
        // spin from 100 to 120 is clicked at 105 for up and at 115 for down.
        display.InjectClick(CPoint(r.CenterPoint().x, up ? r.top + r.Height() / 4 : r.bottom - r.Height() / 4));
        AfxPumpPending();
    }
    void Type(const char* keys)
    {
        // Each character is used directly as a virtual key code, which holds only for digits and
        // capital letters.
        for (const char* k = keys; *k; ++k) dialogtest::PressKey(display, static_cast<UINT>(*k));
    }

    OneSynth devices;
    MetronomeSettings settings;
};

TEST_F(MidiMetronomeDialogTest, OpensWithTheDefaults)
{
    CMidiMetronomeDialog dlg(&frame);
    std::vector<std::string> shown;
    std::vector<UINT> checks;
    WhenUp([&] {
        for (int id : {kPort, kChannel, kPrimaryKey, kSecondaryKey, kPrimaryVolume, kSecondaryVolume, kLeadIn}) shown.push_back(Text(dlg, id));
        for (int id : {kMetronomeOn, kPrimaryOn, kSecondaryOn, kSynchroOn}) checks.push_back(dlg.IsDlgButtonChecked(id));
        dialogtest::ExpectNothingClipped(dlg);
        Screenshot("metronome-settings");
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The channel is stored from zero and shown from one, so 9 reads as 10, and port 0 reads as A.
    // On this channel key 42 carries a drum's name.
    EXPECT_EQ(shown, (std::vector<std::string> {"A", "10", "Closed Hi Hat", "Closed Hi Hat", "120", "90", "2"}));
    EXPECT_EQ(checks, (std::vector<UINT> {1, 1, 1, 0}));
}

TEST_F(MidiMetronomeDialogTest, SynchroAndLeadInExcludeEachOtherAndSpinsStopAtTheEnds)
{
    // The two volumes start at the ends of their range, so that the first spin click on each has
    // nowhere to go.
    settings.SetHiddenInt(1437, 127);
    settings.SetHiddenInt(1436, 0);
    CMidiMetronomeDialog dlg(&frame);
    std::vector<std::string> seen;
    WhenUp([&] {
        // Turning synchro on takes the lead-in from 2 to 0. The spin then raises it to 1, which
        // turns synchro off again.
        Click(dlg, kSynchroOn);
        seen.push_back(Text(dlg, kLeadIn));
        seen.push_back(std::to_string(dlg.IsDlgButtonChecked(kSynchroOn)));
        Spin(dlg, kLeadInSpin, true);
        seen.push_back(Text(dlg, kLeadIn));
        seen.push_back(std::to_string(dlg.IsDlgButtonChecked(kSynchroOn)));
        Spin(dlg, kPrimaryVolumeSpin, false);
        seen.push_back(Text(dlg, kPrimaryVolume));
        // At 127 the up arrow changes nothing. The down arrow then gives 126, which shows that the
        // spin still works and gives OK a new value to store.
        Spin(dlg, 21045, true);
        seen.push_back(Text(dlg, kSecondaryVolume));
        Spin(dlg, 21045, false);
        seen.push_back(Text(dlg, kSecondaryVolume));
        Click(dlg, kMetronomeOn);
        Click(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string> {"0", "1", "1", "0", "0", "127", "126"}));
    EXPECT_FALSE(GetMetronomeOn());
    EXPECT_FALSE(GetSynchroStart());
    EXPECT_EQ(GetLeadInMeasures(0), 1);
    EXPECT_EQ(GetSecondaryBeatVelocity(), 126);
}

TEST_F(MidiMetronomeDialogTest, AChannelChangeKeepsTheKeysAndAStalePortOpensAsTheFirst)
{
    // The list has a single port, so a stored 7 matches none of its entries.
    settings.SetHiddenInt(1438, 7);
    CMidiMetronomeDialog dlg(&frame);
    std::string port, melodic;
    WhenUp([&] {
        port = Text(dlg, kPort);
        // Leaving channel 9 changes only how the key is shown: 42 now reads as a pitch name, and
        // the stored key is still 42 after OK.
        Choose(dlg, kChannel, 0);
        melodic = Text(dlg, kPrimaryKey);
        Click(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(port, "A");
    EXPECT_EQ(melodic, std::string(FormatPitchName(42).GetString()));
    EXPECT_EQ(GetPrimaryBeatKey(), 42);
    EXPECT_EQ(GetMetronomeChannel(), 0);
    // The stale port gave way to the first listed one, which OK stores.
    EXPECT_EQ(GetMetronomePort(), 0);
}

TEST_F(MidiMetronomeDialogTest, TypedNumbersAreCheckedAndLimited)
{
    CMidiMetronomeDialog dlg(&frame);
    std::string refused, stepped;
    int start = -1, end = -1;
    WhenUp([&] {
        // A typed lead-in is what the spin steps from.
        Click(dlg, kLeadIn);
        // Selects the whole text, so that the typed 9 replaces the 2 instead of joining it.
        dlg.SendDlgItemMessage(kLeadIn, EM_SETSEL, 0, -1);
        Type("9");
        Click(dlg, kPrimaryVolume);
        // The spin is clicked while the volume field has the focus, and the X below still goes to
        // that field.
        Spin(dlg, kLeadInSpin, true);
        stepped = Text(dlg, kLeadIn);
        Type("X");
        refused = Text(dlg, kPrimaryVolume);
        // After the refused letter the whole text, positions 0 to 3 of 120, is selected. The typed
        // 300 therefore replaces it, and OK limits the value to 127.
        static_cast<CEdit*>(dlg.GetDlgItem(kPrimaryVolume))->GetSel(start, end);
        Type("300");
        Click(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(stepped, "10");
    EXPECT_EQ(refused, "120");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    // One beep in the whole run, so either the letter or the excessive number passes silently.
    EXPECT_EQ(AfxGetBeeps(), std::vector<UINT> {MB_ICONERROR});
    EXPECT_EQ(GetPrimaryBeatVelocity(), 127);
    EXPECT_EQ(GetLeadInMeasures(0), 10);
}

TEST_F(MidiMetronomeDialogTest, CancelStoresNothing)
{
    std::vector<int> written;
    // The observer refers to a local of this test while the settings live on in the fixture, so it
    // is removed once the dialog has closed.
    settings.SetWriteObserver([&](int id) { written.push_back(id); });
    CMidiMetronomeDialog dlg(&frame);
    WhenUp([&] {
        Click(dlg, kMetronomeOn);
        Choose(dlg, kChannel, 3);
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    settings.SetWriteObserver(nullptr);
    // Looking at the writes as well as the values also catches a Cancel that stores and then puts
    // back.
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(GetMetronomeOn());
    EXPECT_EQ(GetMetronomeChannel(), 9);
}

TEST_F(MidiMetronomeDialogTest, OkStoresEachValueOnceInTheSettersOrder)
{
    std::vector<int> written;
    settings.SetWriteObserver([&](int id) { written.push_back(id); });
    CMidiMetronomeDialog dlg(&frame);
    WhenUp([&] {
        // Only the channel is changed, yet OK writes all eleven values, each of them once.
        Choose(dlg, kChannel, 2);
        Click(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    settings.SetWriteObserver(nullptr);
    // Metronome on, primary on, secondary on, synchro start, lead-in, primary volume, secondary
    // volume, primary key, secondary key, channel, port.
    EXPECT_EQ(written, (std::vector<int> {1431, 1432, 1433, 1440, 1441, 1436, 1437, 1434, 1435, 1439, 1438}));
    EXPECT_EQ(GetMetronomeChannel(), 2);
}

}  // namespace metronomedlgtest
