// The drum kit on the real engine module: key messages in, the short messages the capture device
// saw out, in the dialog's mode (the first drum channel of the selected ports) and a take's mode
// (the engine's drum-kit word); the key map and its settings.
#include "playback/VirtualDrumKit.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "platform/audio/AudioTest.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "platform/ui/WinThread.h"
#include "tests/playback/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef KANTOREL_ENGINE_MODULE

namespace drum_kit_test {

// A short message the capture device saw, with the device it went to.
struct Sent {
    unsigned port = 0;
    DWORD msg = 0;
    bool operator==(const Sent&) const = default;
};

std::vector<Sent> TakeSent()
{
    std::vector<Sent> sent;
    for (const std::string& line : audio::TakeMidiCapture()) {
        unsigned port = 0;
        unsigned msg = 0;
        if (std::sscanf(line.c_str(), "out port=%u scheduled=%*u sent=%*u msg=%x", &port, &msg) == 2)
            sent.push_back({port, msg});
    }
    return sent;
}

std::vector<DWORD> Messages(const std::vector<Sent>& sent)
{
    std::vector<DWORD> messages;
    for (const Sent& s : sent) messages.push_back(s.msg);
    return messages;
}

DWORD NoteOn(int channel, int note) { return 0x90u | static_cast<DWORD>(channel) | static_cast<DWORD>(note) << 8 | 85u << 16; }
DWORD NoteOff(int channel, int note) { return 0x80u | static_cast<DWORD>(channel) | static_cast<DWORD>(note) << 8 | 85u << 16; }

// A key message as the keyboard posts it: repeat count 1; a repeat has the previous-state bit.
MSG KeyMessage(UINT message, UINT key, bool repeat = false)
{
    MSG msg {};
    msg.message = message;
    msg.wParam = key;
    DWORD high = message == WM_KEYUP ? 0xC000u : (repeat ? 0x4000u : 0u);
    msg.lParam = static_cast<LPARAM>(high << 16 | 1u);
    return msg;
}

class VirtualDrumKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&m_display);
        SetUiClock(&m_clock);
        audio::SetAudioOutputForTests("null");
        audio::AddTestMidiOut("Kit Out");
        ASSERT_TRUE(playback_test::LoadEngineForPlayback(false));
        CMidiPortManager& ports = GetMidiPortManager();
        m_port = playback_test::EnginePortNamed("Kit Out");
        ASSERT_GT(m_port, 0);
        ports.SetOutputMask(EngineDeviceBit(m_port - 1));
        EngineEnableSound(ports.GetOutputMask());
        // A take's drum-kit word goes where the playback window's 0x97 word says.
        SendDrumKitChannel(static_cast<DWORD>(m_port), 9);

        m_settings.CreateHiddenTree(false);
        for (int n = 0; n < 128; ++n) m_settings.AddDword(PROP_DRUM_KIT_KEY_FIRST + n, false, 0);
        SetApplicationProperties(&m_settings);

        ASSERT_TRUE(m_keys.CreateEx(0, nullptr, "Keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
        AfxPumpPending();
        audio::StartMidiCapture();
        m_device = CaptureNumber();
    }
    void TearDown() override
    {
        m_keys.DestroyWindow();
        SetApplicationProperties(nullptr);
        playback_test::UnloadEngineForPlayback(false);
        audio::RemoveTestDevices();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // The capture's number of the test output: where a probe note sent straight to its port lands.
    unsigned CaptureNumber()
    {
        EngineMidiMessage(static_cast<DWORD>(m_port) << 24 | 0x7F00B0u, 0);
        std::vector<Sent> sent = TakeSent();
        return sent.empty() ? ~0u : sent.back().port;
    }
    // Presses and releases the key through the filter, a held modifier around it.
    void Tap(CVirtualDrumKit& kit, UINT key, UINT modifier = 0)
    {
        if (modifier) Hold(modifier, true);
        MSG down = KeyMessage(WM_KEYDOWN, key);
        MSG up = KeyMessage(WM_KEYUP, key);
        if (kit.GetMode() != 0) {
            EXPECT_TRUE(kit.FilterKeyMessage(&down));
            EXPECT_TRUE(kit.FilterKeyMessage(&up));
        } else {
            kit.KeyDown(key, 1, 0);
            kit.KeyUp(key, 1, 0xC000);
        }
        if (modifier) Hold(modifier, false);
    }
    void Hold(UINT modifier, bool down)
    {
        m_display.InjectKey(modifier, down);
        AfxPumpPending();
    }

    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
    IPropertiesOwner m_settings;
    CWnd m_keys;
    int m_port = 0;
    unsigned m_device = 0;
};

// The default map: each of the sixteen characters plays its General MIDI drum, on the port's
// drum channel in the dialog's mode and through the engine's drum-kit word in a take.
TEST_F(VirtualDrumKitTest, DefaultMapPlaysItsSixteenDrums)
{
    const struct {
        int note;
        UINT key;  // the US layout's key of the character
    } table[] = {{35, 'Z'}, {36, 'X'}, {38, 'C'}, {40, 'V'}, {41, 'A'}, {42, 'N'}, {44, 'M'}, {45, 'S'},
                 {46, 0xBC}, {48, 'D'}, {49, 'J'}, {51, 'H'}, {54, 'B'}, {63, 'G'}, {64, 'F'}, {81, 'K'}};
    CVirtualDrumKit kit;
    kit.LoadDefaults();
    EXPECT_EQ(kit.GetKeyMap().GetCount(), 16u);
    for (int mode : {0, 1}) {
        kit.Enable(mode);
        for (const auto& row : table) {
            EXPECT_EQ(CVirtualDrumKit::GetDefaultDrumKey(row.note), row.key) << row.note;
            Tap(kit, row.key);
            EXPECT_EQ(TakeSent(), (std::vector<Sent> {{m_device, NoteOn(9, row.note)}, {m_device, NoteOff(9, row.note)}}))
                << "mode " << mode << " note " << row.note;
        }
    }
    for (int note : {0, 34, 37, 39, 47, 82, 127}) EXPECT_EQ(CVirtualDrumKit::GetDefaultDrumKey(note), 0) << note;
}

// Holding a key sends one note-on however often the keyboard repeats it, and one note-off.
TEST_F(VirtualDrumKitTest, AutoRepeatIsIgnored)
{
    CVirtualDrumKit kit;
    kit.LoadDefaults();
    kit.Enable(1);
    MSG first = KeyMessage(WM_KEYDOWN, 'X');
    MSG repeat = KeyMessage(WM_KEYDOWN, 'X', true);
    MSG up = KeyMessage(WM_KEYUP, 'X');
    EXPECT_TRUE(kit.FilterKeyMessage(&first));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(kit.FilterKeyMessage(&repeat));
    EXPECT_TRUE(kit.FilterKeyMessage(&up));
    EXPECT_EQ(Messages(TakeSent()), (std::vector<DWORD> {NoteOn(9, 36), NoteOff(9, 36)}));
}

// What the filter takes: key presses and releases other than Space, and only during a take.
TEST_F(VirtualDrumKitTest, FilterTakesTheKeysOfATakeButNeverSpace)
{
    CVirtualDrumKit kit;
    kit.LoadDefaults();
    const struct {
        const char* name;
        bool active;
        int mode;
        UINT message;
        UINT key;
        bool taken;
    } table[] = {
        {"a take's key press", true, 1, WM_KEYDOWN, 'Z', true},
        {"a take's key release", true, 1, WM_KEYUP, 'Z', true},
        {"an unmapped key of a take", true, 1, WM_KEYDOWN, 'Q', true},
        {"Space pressed", true, 1, WM_KEYDOWN, VK_SPACE, false},
        {"Space released", true, 1, WM_KEYUP, VK_SPACE, false},
        {"a character", true, 1, WM_CHAR, 'z', false},
        {"a system key", true, 1, WM_SYSKEYDOWN, 'Z', false},
        {"the dialog's mode", true, 0, WM_KEYDOWN, 'Z', false},
        {"after the take", false, 1, WM_KEYDOWN, 'Z', false},
    };
    for (const auto& row : table) {
        if (row.active)
            kit.Enable(row.mode);
        else
            kit.Disable();
        MSG msg = KeyMessage(row.message, row.key);
        EXPECT_EQ(kit.FilterKeyMessage(&msg), row.taken) << row.name;
    }
    // Of all these only the take's Z sounded (its press and its release).
    EXPECT_EQ(Messages(TakeSent()), (std::vector<DWORD> {NoteOn(9, 35), NoteOff(9, 35)}));
    // An inactive kit plays nothing, even when the dialog hands it keys.
    kit.Disable();
    kit.KeyDown('Z', 1, 0);
    EXPECT_TRUE(TakeSent().empty());
}

// The dialog's mode plays on the first drum channel of the selected ports; with none it is silent.
TEST_F(VirtualDrumKitTest, DialogModeNeedsADrumChannel)
{
    CVirtualDrumKit kit;
    kit.LoadDefaults();
    tagMidiPort* port = GetMidiPortManager().GetPort(m_port);
    ASSERT_NE(port, nullptr);
    ASSERT_FALSE(port->banks.empty());
    port->banks[0].drumChannels = 1u << 4;
    kit.Enable(0);
    Tap(kit, 'C');
    EXPECT_EQ(Messages(TakeSent()), (std::vector<DWORD> {NoteOn(4, 38), NoteOff(4, 38)}));
    port->banks[0].drumChannels = 0;
    Tap(kit, 'C');
    EXPECT_TRUE(TakeSent().empty());
}

// With no output port selected when the kit was enabled, nothing is sent, though a take's keys are
// still the kit's.
TEST_F(VirtualDrumKitTest, NoOutputPortSendsNothing)
{
    CVirtualDrumKit kit;
    kit.LoadDefaults();
    GetMidiPortManager().SetOutputMask(0);
    for (int mode : {0, 1}) {
        kit.Enable(mode);
        EXPECT_EQ(kit.GetOutputPort(), -1);
        Tap(kit, 'Z');
    }
    EXPECT_TRUE(TakeSent().empty());
    // The port is taken at Enable: selecting one later does not change a kit already enabled.
    GetMidiPortManager().SetOutputMask(EngineDeviceBit(m_port - 1));
    Tap(kit, 'Z');
    EXPECT_TRUE(TakeSent().empty());
    kit.Enable(1);
    Tap(kit, 'Z');
    EXPECT_EQ(TakeSent().size(), 2u);
}

// Shift and Ctrl make keys of their own: Z, Shift+Z and Ctrl+Z are three keys of the map.
TEST_F(VirtualDrumKitTest, ShiftAndCtrlMakeOtherKeys)
{
    CVirtualDrumKit kit;
    kit.GetKeyMap().SetAt('Z', 35);
    kit.GetKeyMap().SetAt(DRUM_KEY_SHIFT | 'Z', 49);
    kit.Enable(1);
    Tap(kit, 'Z');
    Tap(kit, 'Z', VK_SHIFT);
    Tap(kit, 'Z', VK_CONTROL);  // not mapped
    EXPECT_EQ(Messages(TakeSent()), (std::vector<DWORD> {NoteOn(9, 35), NoteOff(9, 35), NoteOn(9, 49), NoteOff(9, 49)}));
    kit.GetKeyMap().SetAt(DRUM_KEY_CTRL | 'Z', 51);
    Tap(kit, 'Z', VK_CONTROL);
    EXPECT_EQ(Messages(TakeSent()), (std::vector<DWORD> {NoteOn(9, 51), NoteOff(9, 51)}));
}

// Two keys on one note both play it; the settings keep one key per note, so after saving and
// loading only one of them is left.
TEST_F(VirtualDrumKitTest, TwoKeysOnOneNoteBothPlayButOneIsSaved)
{
    CVirtualDrumKit kit;
    kit.GetKeyMap().SetAt('Z', 38);
    kit.GetKeyMap().SetAt('P', 38);
    kit.Enable(1);
    Tap(kit, 'Z');
    Tap(kit, 'P');
    EXPECT_EQ(Messages(TakeSent()), (std::vector<DWORD> {NoteOn(9, 38), NoteOff(9, 38), NoteOn(9, 38), NoteOff(9, 38)}));

    kit.SaveToSettings();
    const DWORD saved = AppGetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + 38);
    EXPECT_TRUE(saved == 'Z' || saved == 'P') << saved;
    CVirtualDrumKit reloaded;  // reads the settings
    EXPECT_EQ(reloaded.GetKeyMap().GetCount(), 1u);
    reloaded.Enable(1);
    Tap(reloaded, 'Z');
    Tap(reloaded, 'P');
    EXPECT_EQ(Messages(TakeSent()), (std::vector<DWORD> {NoteOn(9, 38), NoteOff(9, 38)}));
}

// Saving writes every note's setting: a note whose key went is set back to 0; loading reads them.
TEST_F(VirtualDrumKitTest, SettingsHoldOneKeyCodePerNote)
{
    m_settings.SetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + 0, DRUM_KEY_SHIFT | DRUM_KEY_CTRL | 'A');
    m_settings.SetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + 127, 0xBC);
    m_settings.SetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + 60, 0);
    CVirtualDrumKit kit;
    BYTE note = 0;
    ASSERT_EQ(kit.GetKeyMap().GetCount(), 2u);
    EXPECT_TRUE(kit.GetKeyMap().Lookup(DRUM_KEY_SHIFT | DRUM_KEY_CTRL | 'A', note));
    EXPECT_EQ(note, 0);
    EXPECT_TRUE(kit.GetKeyMap().Lookup(0xBC, note));
    EXPECT_EQ(note, 127);

    kit.LoadDefaults();
    kit.SaveToSettings();
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(AppGetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + n), CVirtualDrumKit::GetDefaultDrumKey(n)) << n;
}

// The process-wide kit: made once, found by the filter while it lives, gone at exit.
TEST_F(VirtualDrumKitTest, ProcessWideKit)
{
    EXPECT_EQ(FindVirtualDrumKit(), nullptr);
    CVirtualDrumKit& kit = GetVirtualDrumKit();
    EXPECT_EQ(&GetVirtualDrumKit(), &kit);
    EXPECT_EQ(FindVirtualDrumKit(), &kit);
    EXPECT_FALSE(kit.IsActive());
    DeleteVirtualDrumKit();
    EXPECT_EQ(FindVirtualDrumKit(), nullptr);
}

}  // namespace drum_kit_test

#endif
