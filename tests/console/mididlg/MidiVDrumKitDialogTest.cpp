// The drum kit's dialog on the real engine module: rows edited with injected keys and clicks, the
// checks of OK, what is saved and what Cancel leaves, and the keys played while it is open, as the
// capture device saw them.
#include "console/mididlg/MidiVDrumKitDialog.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "library/data/InstrumentNames.h"
#include "platform/audio/AudioTest.h"
#include "platform/core/MessageBox.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPortManager.h"
#include "tests/platform/ui/DialogFixture.h"
#include "tests/playback/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Dlg = CMidiVDrumKitDialog;

// Control ids of the dialog. The key wait's prompt, 1088, and the command that changes a row's
// key, 1025, are written as numbers where they are used.
constexpr int kList = 1120;
constexpr int kInstruments = 1136;
constexpr int kAdd = 1027;
constexpr int kDefault = 1024;

// Keys injected into the display reach the dialog, which either takes them for the row being
// edited or lets the virtual kit play them through the engine to a test MIDI device. Rows reads
// the editing side, and Sent reads what arrived at the device. The kit, the message box list and
// the capture outlive a dialog, so SetUp brings each to a known state.
class VDrumKitDialogTest : public dialogtest::DialogFixture {
protected:
    VDrumKitDialogTest() : DialogFixture({"VDrumKitDialogTest", CRect(0, 0, 640, 480), false, "midi-dialogs"}) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // The silent output and the test device are set up before the engine loads, so that the
        // port lookup below can find the device.
        audio::SetAudioOutputForTests("null");
        audio::AddTestMidiOut("Kit Out");
        ASSERT_TRUE(playback_test::LoadEngineForPlayback(false));
        m_port = playback_test::EnginePortNamed("Kit Out");
        ASSERT_GT(m_port, 0);
        // Port numbers start at one and device bits at zero, so port 1 uses the bit of device 0.
        GetMidiPortManager().SetOutputMask(EngineDeviceBit(m_port - 1));
        EngineEnableSound(GetMidiPortManager().GetOutputMask());
        m_settings.CreateHiddenTree(false);
        // One value for each MIDI note, holding the key that plays it. All start at 0, and the
        // tests look for a drum's key at the first id plus its note.
        for (int n = 0; n < 128; ++n) m_settings.AddDword(PROP_DRUM_KIT_KEY_FIRST + n, false, 0);
        SetApplicationProperties(&m_settings);
        // The first test expects the dialog to open with no rows.
        GetVirtualDrumKit().GetKeyMap().RemoveAll();
        CMessageBoxService::Instance().ClearShown();
        audio::StartMidiCapture();
    }
    void TearDown() override
    {
        // Taken down roughly in reverse: the capture ends first, the kit goes while the engine is
        // still loaded, and the test device is removed only after the engine is unloaded.
        audio::StopMidiCapture();
        SetApplicationProperties(nullptr);
        DeleteVirtualDrumKit();
        playback_test::UnloadEngineForPlayback(false);
        audio::RemoveTestDevices();
        audio::SetAudioOutputForTests("");
        DialogFixture::TearDown();
    }

    // A row is the drum's name, a tab and the name of its key.
    static std::vector<std::string> Rows(Dlg& dlg)
    {
        std::vector<std::string> rows;
        CListBox& list = dlg.GetList();
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetText(i, text);
            rows.emplace_back(text.GetString());
        }
        return rows;
    }
    void Press(UINT vk) { dialogtest::PressKey(display, vk); }
    void ClickButton(Dlg& dlg, int id)
    {
        Click(dlg.GetDlgItem(id));
        // Lets the dialog finish handling the click before the caller reads its state.
        AfxPumpPending();
    }
    // Chooses the drum in the instrument list as a selection change of the user.
    static void ChooseInstrument(Dlg& dlg, int note)
    {
        CWnd* combo = dlg.GetDlgItem(kInstruments);
        // The list is indexed by note number, so choosing 60 gives the drum that is saved under
        // note 60.
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(note));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kInstruments, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    // The short messages the capture device saw since the last call.
    static std::vector<DWORD> Sent()
    {
        std::vector<DWORD> sent;
        for (const std::string& line : audio::TakeMidiCapture()) {
            unsigned msg = 0;
            // The starred fields are matched but not stored, so a full match returns 1 and lines
            // of another form are skipped. A line ending in msg=552499 gives 0x552499: status
            // 0x99, note 0x24 or 36, velocity 0x55 or 85.
            if (std::sscanf(line.c_str(), "out port=%*u scheduled=%*u sent=%*u msg=%x", &msg) == 1) sent.push_back(msg);
        }
        return sent;
    }

    IPropertiesOwner m_settings;
    int m_port = 0;
};

TEST_F(VDrumKitDialogTest, DefaultGivesSixteenRowsInDescendingNoteOrder)
{
    Dlg dlg(&frame);
    std::vector<std::string> rows;
    WhenUp([&] {
        EXPECT_TRUE(Rows(dlg).empty());
        ClickButton(dlg, kDefault);
        rows = Rows(dlg);
        dialogtest::ExpectNothingClipped(dlg);
        Screenshot("virtual-drum-kit");
        ClickButton(dlg, IDCANCEL);
    });
    dlg.DoModal();
    // Stops before front and back are used on a list that may be empty.
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows.front(), "Open Triangle\tK");
    EXPECT_EQ(rows.back(), "Acou Bass Drum\tZ");
    // Cancel keeps nothing: neither the settings nor the kit's map.
    EXPECT_EQ(AppGetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + 35), 0u);
    EXPECT_EQ(GetVirtualDrumKit().GetKeyMap().GetCount(), 0u);
}

TEST_F(VDrumKitDialogTest, AddTakesAKeyThenAnInstrumentAndOkSavesIt)
{
    Dlg dlg(&frame);
    std::vector<std::string> rows;
    WhenUp([&] {
        ClickButton(dlg, kAdd);
        // Adding runs in two steps, first the key and then the instrument. The list stays disabled
        // while the key is awaited.
        EXPECT_TRUE(dlg.IsWaitingForKey());
        EXPECT_TRUE(dlg.GetDlgItem(1088)->IsWindowVisible());
        EXPECT_FALSE(dlg.GetDlgItem(kList)->IsWindowEnabled());
        Press(VK_SPACE);  // not a key of the kit
        EXPECT_TRUE(dlg.IsWaitingForKey());
        Press('Q');
        EXPECT_FALSE(dlg.IsWaitingForKey());
        EXPECT_TRUE(dlg.IsChangingInstrument());
        EXPECT_TRUE(dlg.GetDlgItem(kInstruments)->IsWindowVisible());
        // The choice ends the second step and completes the row, with no further confirmation.
        ChooseInstrument(dlg, 60);
        EXPECT_FALSE(dlg.IsChangingInstrument());
        rows = Rows(dlg);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(rows, std::vector<std::string> {"Hi Bongo\tQ"});
    EXPECT_EQ(AppGetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + 60), static_cast<DWORD>('Q'));
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

TEST_F(VDrumKitDialogTest, DuplicatedKeysRefuseOkNamingTheKey)
{
    Dlg dlg(&frame);
    bool open = false;
    WhenUp([&] {
        ClickButton(dlg, kAdd);
        Press(VK_ESCAPE);  // the key wait ends, the instrument change begins
        EXPECT_TRUE(dlg.IsChangingInstrument());
        Press(VK_ESCAPE);  // and ends
        EXPECT_FALSE(dlg.IsChangingInstrument());
        ClickButton(dlg, kAdd);
        Press(VK_ESCAPE);
        Press(VK_ESCAPE);
        // Escaping both steps keeps the row with its starting values, drum 7 of GetDrumName and
        // key A. Doing so twice gives two equal rows, which is the duplicate that OK has to find.
        const std::string row = std::string(GetDrumName(0, 7).GetString()) + "\tA";
        EXPECT_EQ(Rows(dlg), (std::vector<std::string> {row, row}));
        ClickButton(dlg, IDOK);
        open = dlg.IsWindowVisible() != FALSE;
        // OK was refused, so the test must end the dialog itself or DoModal would not return.
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(open);
    const auto& shown = CMessageBoxService::Instance().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::string(shown[0].text.GetString()),
              "These keys are duplicated\n   A\nPlease change keys for some instruments or remove them.");
    EXPECT_EQ(shown[0].icon(), static_cast<UINT>(MB_ICONERROR));
}

TEST_F(VDrumKitDialogTest, KeyNamesWithModifiers)
{
    // A code is a virtual key with the modifier flags added by OR. The name lists Shift before
    // Ctrl.
    struct Case {
        WORD code;
        const char* name;
    };
    const Case cases[] = {
        {'Z', "Z"},
        {static_cast<WORD>('Z' | DRUM_KEY_SHIFT), "Z + Shift"},
        {static_cast<WORD>('Z' | DRUM_KEY_SHIFT | DRUM_KEY_CTRL), "Z + Shift + Ctrl"},
        {static_cast<WORD>(VK_OEM_COMMA), ","},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(Dlg::KeyName(c.code).GetString()), c.name) << c.code;
    Dlg dlg(&frame);
    WhenUp([&] {
        ClickButton(dlg, kAdd);
        dialogtest::PressKeyWith(display, VK_SHIFT, 'Z');
        ChooseInstrument(dlg, 38);
        EXPECT_EQ(Rows(dlg), std::vector<std::string> {"Acou Snare\tZ + Shift"});
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
}

TEST_F(VDrumKitDialogTest, KeysPlayTheKitWhileOpenAndCancelRestoresTheSavedKeys)
{
    CVirtualDrumKit& kit = GetVirtualDrumKit();
    kit.LoadDefaults();
    // The dialog's Cancel goes back to the saved keys, so the defaults must be in the settings and
    // not just in the kit.
    kit.SaveToSettings();
    // Empties the capture, so that only what is played in the dialog is compared.
    Sent();
    Dlg dlg(&frame);
    std::vector<DWORD> played;
    WhenUp([&] {
        EXPECT_TRUE(kit.IsActive());
        Press('X');  // Bass Drum 1
        // Two key downs and one key up: the second down arrives while the key is held, and only
        // one note on and one note off may result.
        display.InjectKey('C', true);
        display.InjectKey('C', true);  // an auto-repeat plays nothing
        display.InjectKey('C', false);
        AfxPumpPending();
        // Taken before the edit, so that the Q typed below cannot appear among the played notes.
        played = Sent();
        // Change the bass drum's key, then leave without saving.
        dlg.GetList().SetCurSel(dlg.GetList().GetCount() - 2);
        dlg.SendMessage(WM_COMMAND, 1025, reinterpret_cast<LPARAM>(dlg.GetDlgItem(1025)->GetSafeHwnd()));
        Press('Q');
        // Still 16 rows: the new key replaced the old one in its row.
        EXPECT_EQ(dlg.GetList().GetCount(), 16);
        // No edit is under way any more, so Escape now closes the dialog.
        Press(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const DWORD channel = 9;
    // Each message packs status, note and velocity from the lowest byte up: 0x90 with channel 9,
    // note 36 and velocity 85 make 0x552499. The note off repeats the velocity.
    const std::vector<DWORD> expected = {0x90u | channel | 36u << 8 | 85u << 16, 0x80u | channel | 36u << 8 | 85u << 16,
                                         0x90u | channel | 38u << 8 | 85u << 16, 0x80u | channel | 38u << 8 | 85u << 16};
    EXPECT_EQ(played, expected);
    EXPECT_FALSE(kit.IsActive());
    BYTE note = 0;
    // The edit had moved note 36 to Q. After Cancel X plays it again, Q plays nothing, and the
    // saved key was never overwritten.
    EXPECT_TRUE(kit.GetKeyMap().Lookup('X', note));
    EXPECT_EQ(note, 36);
    EXPECT_FALSE(kit.GetKeyMap().Lookup('Q', note));
    EXPECT_EQ(AppGetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + 36), static_cast<DWORD>('X'));
}

}  // namespace
