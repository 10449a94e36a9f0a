// The main frame's commands and bars as a user meets them in the program: MIDI Panic and Midi
// Devices... chosen from the Playback menu, the "Recycle" palettes setting from View > Palettes,
// the voice button's pictures after a click on it or a voice colour choice, and the status bar's
// page-mode panes following the active score view and switching its page mode when clicked.
#include "AppTestSupport.h"

#include "tests/platform/audio/PlayedSound.h"
#include "tests/TestPaths.h"

#include "app/program/Kantorel4Doc.h"
#include "app/program/MainFrame.h"
#include "app/program/StatusBar.h"
#include "app/settings/PropertyIds.h"
#include "console/MidiConsole.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinThread.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "score/model/Score.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/ScoreView.h"

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using apptest::HeadlessAppFixture;

constexpr UINT kMidiPanic = 22444;
constexpr UINT kMidiDevices = 22433;
constexpr UINT kRecycle = 99;
constexpr std::array<UINT, 4> kColouredPictures = {645, 647, 646, 644};
constexpr std::array<UINT, 4> kBlackPictures = {649, 651, 650, 648};

// Answers the dialog with the caption with the command (as a click on its button) once it is the
// active window; it looks every 10 ms, so it also answers inside the dialog's modal loop.
class CDialogAnswer : public CWnd {
public:
    CDialogAnswer(const char* caption, UINT command) : m_caption(caption), m_command(command)
    {
        CreateEx(0, AfxRegisterWndClass(0), "Answer", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0);
        SetTimer(1, 10, nullptr);
    }
    ~CDialogAnswer() override
    {
        KillTimer(1);
        DestroyWindow();
    }
    bool answered = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER && !answered) {
            CString text;
            if (CWnd* active = CWnd::GetActiveWindow()) {
                active->GetWindowText(text);
                if (text == m_caption) {
                    answered = true;
                    active->PostMessage(WM_COMMAND, m_command, 0);
                }
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    CString m_caption;
    UINT m_command;
};

class AppFrameCommands : public HeadlessAppFixture {
protected:
    void TearDown() override
    {
        if (AfxGetTrackedPopup()) AfxEndMenuTracking();
        HeadlessAppFixture::TearDown();
    }
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(App().m_pMainWnd); }
    void Key(UINT vk, bool down)
    {
        display.InjectKey(vk, down);
        AfxPumpPending();
    }
    void Press(UINT vk)
    {
        Key(vk, true);
        Key(vk, false);
    }
    // Opens the menu bar's popup by its letter (Alt+letter), the submenus by the letters of subs,
    // and moves the selection down to the command's item. Answers the item's state as the open menu
    // shows it (MF_CHECKED, MF_GRAYED), or nothing (the menu closed) when the item is not there.
    std::optional<UINT> Reach(char top, const std::string& subs, UINT id)
    {
        Key(VK_MENU, true);
        Press(static_cast<UINT>(top));
        Key(VK_MENU, false);
        for (char c : subs) Press(static_cast<UINT>(c));
        for (int step = 0; step < 60; ++step) {
            HMENU popup = AfxGetTrackedPopup();
            if (!popup) break;
            CMenu* menu = CMenu::FromHandle(popup);
            const int selected = AfxGetTrackedSelection();
            if (selected >= 0 && menu->GetMenuItemID(selected) == id) return menu->GetMenuState(static_cast<UINT>(selected), MF_BYPOSITION);
            Press(VK_DOWN);
        }
        if (AfxGetTrackedPopup()) AfxEndMenuTracking();
        AfxPumpPending();
        return std::nullopt;
    }
    // The same, then Enter on the item: a disabled item closes the menu and runs nothing.
    bool Choose(char top, const std::string& subs, UINT id)
    {
        if (!Reach(top, subs, id)) return false;
        Press(VK_RETURN);
        AfxPumpPending();
        return true;
    }
    // A click in the middle of the rectangle, after the double-click time since the last one, as
    // a user clicking again would.
    void ClickAt(CWnd& window, const CRect& client)
    {
        display.AdvanceEventTime(std::chrono::milliseconds(GetDoubleClickTime() + 1));
        CPoint p = client.CenterPoint();
        window.ClientToScreen(&p);
        display.InjectMouseMove(p);
        display.InjectClick(p);
        AfxPumpPending();
    }
    CKantorel4Doc* ActiveDocument()
    {
        CFrameWnd* child = Frame()->GetActiveFrame();
        return child && child != Frame() ? dynamic_cast<CKantorel4Doc*>(child->GetActiveDocument()) : nullptr;
    }
    // A new MIDI document (File New's request for a song), as the task window's MIDI choice makes it.
    CKantorel4Doc* NewSong()
    {
        App().m_dwFlags = 0x20000;
        App().OnFileNew();
        AfxPumpPending();
        const std::vector<CDocument*> docs = App().m_pScoreTemplate->GetDocuments();
        return docs.empty() ? nullptr : dynamic_cast<CKantorel4Doc*>(docs.back());
    }
    std::string WriteFile(const std::string& leaf, const std::vector<unsigned char>& bytes)
    {
        const std::string path = Path("data/" + leaf);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

// ---- Playback > MIDI Panic ----

// The built-in synthesizer plays for the engine module on the virtual clock; what reaches the
// output is read from the capture.
class AppMidiPanic : public AppFrameCommands {
protected:
    void SetUp() override
    {
        SetUiClock(&m_clock);
        AppFrameCommands::SetUp();
    }
    void TearDown() override
    {
        AppFrameCommands::TearDown();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
    }
    // Loads the engine module; the mapper and the built-in synthesizer are the selected outputs.
    void UseEngine()
    {
        UnloadEngineLibrary();
        audio::SetAudioOutputForTests("null");
        CMidiPlayback* playback = GetMidiPlayback(true);
        EXPECT_NE(playback, nullptr);
        if (!playback || !LoadEngineLibraryFrom(kantorel_test_paths::EngineModule(), playback->GetSafeHwnd())) return;
        for (int device = 0; device < static_cast<int>(EngineMidiOutGetNumDevs()); ++device) {
            tagEngineMidiOutCaps caps{};
            if (EngineMidiOutGetDevCapsA(device, &caps, sizeof caps) == 0 && std::string(caps.szPname).find("GM Synth") != std::string::npos)
                GetMidiPortManager().SetOutputMask(EngineDeviceBit(-1) | EngineDeviceBit(device));
        }
        audio::StartMidiCapture();
    }
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
        }
    }
    static std::vector<sound_test::CapturedMessage> Sent()
    {
        std::vector<sound_test::CapturedMessage> out;
        for (const std::string& line : audio::TakeMidiCapture()) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m)) out.push_back(m);
        }
        return out;
    }
    CVirtualClock m_clock;
};

// A standard MIDI file, 96 ticks a quarter: the sustain pedal goes down and a note starts at once;
// the note ends after eight quarters.
std::vector<unsigned char> PedalledNoteFile()
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 17,
            0x00, 0xB0, 64, 127, 0x00, 0x90, 60, 100, 0x86, 0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
}

TEST_F(AppMidiPanic, StopsPlaybackLiftsThePedalAndEndsEveryNoteOnEveryOutput)
{
    ASSERT_TRUE(Start({CString(WriteFile("pedal.mid", PedalledNoteFile()).c_str())}));
    UseEngine();
    ASSERT_TRUE(IsEngineLoaded());
    CKantorel4Doc* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetMidi(), nullptr);
    // Space plays the song: the pedal and the note sound.
    Press(VK_SPACE);
    Run(300);
    CMidiPlayback* playback = GetMidiPlayback(false);
    ASSERT_TRUE(playback && playback->IsRunning());
    std::set<unsigned> ports;
    bool noteOn = false;
    for (const auto& m : Sent()) {
        ports.insert(m.port);
        noteOn = noteOn || (m.IsNoteOn() && (m.msg >> 8 & 0x7F) == 60);
    }
    ASSERT_TRUE(noteOn);
    ASSERT_FALSE(ports.empty());

    ASSERT_TRUE(Choose('P', "", kMidiPanic));
    EXPECT_FALSE(playback->IsRunning());
    const std::vector<sound_test::CapturedMessage> sent = Sent();
    for (unsigned port : ports) {
        for (unsigned channel = 0; channel < 16; ++channel) {
            SCOPED_TRACE("port " + std::to_string(port) + " channel " + std::to_string(channel));
            const auto has = [&](unsigned msg) {
                for (const auto& m : sent)
                    if (m.port == port && m.msg == msg) return true;
                return false;
            };
            EXPECT_TRUE(has(0xB0u | channel | 64u << 8)) << "sustain off";
            EXPECT_TRUE(has(0xB0u | channel | 123u << 8)) << "all notes off";
        }
    }
    // Nothing sounds afterwards.
    Run(2000);
    for (const auto& m : Sent()) EXPECT_FALSE(m.IsNoteOn()) << std::hex << m.msg;
}

TEST_F(AppMidiPanic, WithoutAnEngineItIsHarmless)
{
    ASSERT_TRUE(Start());
    UnloadEngineLibrary();
    const std::optional<UINT> state = Reach('P', "", kMidiPanic);
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(*state & MF_GRAYED);
    Press(VK_RETURN);
    EXPECT_NE(GetMidiPlayback(false), nullptr) << "the playback window is made";
    EXPECT_FALSE(GetMidiPlayback(false)->IsRunning());
}

// ---- Playback > Midi Devices... ----

TEST_F(AppFrameCommands, DevicesOkSendsEveryDocumentsInstrumentsAgainLocksThemForTheVstPlayerAndRefreshesTheConsole)
{
    ASSERT_TRUE(Start());
    std::vector<CKantorel4Doc*> docs = {NewSong(), NewSong()};
    std::vector<CMidiInstrument*> used;
    for (CKantorel4Doc* doc : docs) {
        ASSERT_NE(doc, nullptr);
        ASSERT_FALSE(doc->GetSong()->GetInstrumentsLocked());
        CMidiInstrument* instrument = doc->GetInstrumentList()->CreateInstrument();
        instrument->AddNoteUse();
        used.push_back(instrument);
        for (int i = 0; i < doc->GetInstrumentList()->GetCount(); ++i) doc->GetInstrumentList()->GetAt(i)->SetChanged(false);
    }
    ASSERT_NE(docs[0], docs[1]);
    // The VST player is the output; the console (Ctrl+9) shows the active song.
    auto player = std::make_unique<CNativeSoundsPlayer>();
    GetApplicationProperties()->SetHiddenBool(PROP_RECORD_THRU, false);
    if (!CMidiConsole::GetCurrent()) {
        Key(VK_CONTROL, true);
        Press('9');
        Key(VK_CONTROL, false);
    }
    ASSERT_NE(CMidiConsole::GetCurrent(), nullptr);

    const struct {
        const char* name;
        UINT answer;
        bool refreshed;
    } rows[] = {{"Cancel changes nothing", IDCANCEL, false}, {"OK", IDOK, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CDialogAnswer answer("Midi devices", row.answer);
        ASSERT_TRUE(Choose('P', "", kMidiDevices));
        EXPECT_TRUE(answer.answered);
        for (CKantorel4Doc* doc : docs) {
            EXPECT_EQ(doc->GetSong()->GetInstrumentsLocked(), row.refreshed);
            for (int i = 0; i < doc->GetInstrumentList()->GetCount(); ++i)
                EXPECT_EQ(doc->GetInstrumentList()->GetAt(i)->IsChanged(), row.refreshed) << i;
        }
        for (CMidiInstrument* instrument : used) EXPECT_EQ(instrument->IsLocked(), row.refreshed);
        // The console's Lock box shows the song's lock.
        CMidiConsole* console = CMidiConsole::GetCurrent();
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(console->GetDlgItem(console_ids::kLock)->SendMessage(BM_GETCHECK), row.refreshed ? BST_CHECKED : BST_UNCHECKED);
    }
    CloseMidiConsole();
}

// ---- View > Palettes > Recycle ----

TEST_F(AppFrameCommands, RecycleChoiceDecidesWhetherAnOpenedPaletteTakesAnothersPlace)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CPaletteManager& palettes = GetPaletteManager();
    const auto shown = [&] {
        std::vector<int> out;
        for (int i = 0; i < CPaletteManager::kPaletteCount; ++i)
            if (palettes.IsBarVisible(i)) out.push_back(i);
        return out;
    };
    ASSERT_EQ((std::vector<int>{0, 1, 2, 3}), shown());
    const CPoint articulations = palettes.GetBarFrameRect(3).TopLeft();

    // Recycle is on by default: Dynamics takes the place of the last palette shown.
    std::optional<UINT> state = Reach('V', "A", kRecycle);
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(*state & MF_GRAYED);
    EXPECT_TRUE(*state & MF_CHECKED);
    AfxEndMenuTracking();
    ASSERT_TRUE(Choose('V', "A", 16388));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4}), shown());
    EXPECT_EQ(articulations, palettes.GetBarFrameRect(4).TopLeft());

    // Off: Tempo opens beside them.
    ASSERT_TRUE(Choose('V', "A", kRecycle));
    EXPECT_FALSE(App().GetBool(PROP_PALETTE_RECYCLE));
    state = Reach('V', "A", kRecycle);
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(*state & MF_CHECKED);
    AfxEndMenuTracking();
    ASSERT_TRUE(Choose('V', "A", 16389));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5}), shown());

    // On again.
    ASSERT_TRUE(Choose('V', "A", kRecycle));
    EXPECT_TRUE(App().GetBool(PROP_PALETTE_RECYCLE));
}

// ---- the voice button ----

TEST_F(AppFrameCommands, VoiceButtonPicturesFollowTheVoiceColouring)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CKRToolBoxBtn* button = Frame()->VoiceButton();
    ASSERT_NE(button, nullptr);
    CRect client;
    button->GetClientRect(&client);
    const struct {
        const char* name;
        std::function<void()> act;
        DWORD colouring;
        std::array<UINT, 4> pictures;
    } rows[] = {
        {"View > Voice Colors > Black Voices", [&] { EXPECT_TRUE(Choose('V', "C", 115)); }, 0, kBlackPictures},
        {"the button: coloured by voice", [&] { ClickAt(*button, client); }, 1, kColouredPictures},
        {"the button: black", [&] { ClickAt(*button, client); }, 0, kBlackPictures},
        {"View > Voice Colors > Color by Part", [&] { EXPECT_TRUE(Choose('V', "C", 117)); }, 2, kColouredPictures},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        EXPECT_EQ(App().GetHiddenDword(PROP_VOICE_COLORING) & 3, row.colouring);
        EXPECT_EQ(button->GetBitmapIds(), row.pictures);
    }
}

// ---- the status bar's page-mode panes ----

TEST_F(AppFrameCommands, ModePanesFollowTheActiveScoreViewAndSwitchItsPageMode)
{
    ASSERT_TRUE(Start());
    CKRStatusBar& bar = Frame()->StatusBar();
    using S = CKRStatusBar::SlotState;
    const auto states = [&] {
        std::array<int, 5> out{};
        for (int slot = 0; slot < 5; ++slot) out[static_cast<size_t>(slot)] = bar.GetSlotState(slot);
        return out;
    };
    const auto clickSlot = [&](int slot) {
        CRect r;
        bar.GetItemRect(CKRStatusBar::kFirstModePane + slot, &r);
        ClickAt(bar, r);
        // Off the bar again, so that no pane keeps the hover picture.
        display.InjectMouseMove(CPoint(400, 300));
        AfxPumpPending();
    };
    const auto pageMode = [&] {
        CKantorel4Doc* doc = ActiveDocument();
        return doc && doc->GetScorePtr() ? doc->GetScorePtr()->GetPageMode() : -1;
    };
    EXPECT_EQ(states(), (std::array<int, 5>{S::Disabled, S::Disabled, S::Disabled, S::Disabled, S::Disabled})) << "no view";
    // Clicking a disabled pane does nothing.
    clickSlot(3);

    ASSERT_NE(App().OpenDocumentFile(m_score.c_str()), nullptr);
    AfxPumpPending();
    ASSERT_EQ(pageMode(), 1) << "a new score pages vertically";
    const struct {
        const char* name;
        std::function<void()> act;
        int mode;
        std::array<int, 5> states;
    } rows[] = {
        {"opened: vertical paging is current", [] {}, 1, {S::Normal, S::Normal, S::Current, S::Normal, S::Normal}},
        {"click Facing Pages", [&] { clickSlot(3); }, 2, {S::Normal, S::Normal, S::Normal, S::Current, S::Normal}},
        {"File > Print Preview: full pages; the first and the last are off",
         [&] { EXPECT_TRUE(Choose('F', "", 34109)); },
         0,
         {S::Disabled, S::Current, S::Normal, S::Normal, S::Disabled}},
        {"a click on a disabled pane does nothing", [&] { clickSlot(4); }, 0, {S::Disabled, S::Current, S::Normal, S::Normal, S::Disabled}},
        {"File > Return to Main View", [&] { EXPECT_TRUE(Choose('F', "", 33199)); }, 2, {S::Normal, S::Normal, S::Normal, S::Current, S::Normal}},
        {"click Long View", [&] { clickSlot(4); }, 3, {S::Normal, S::Normal, S::Normal, S::Normal, S::Current}},
        {"click Horizontal Paging", [&] { clickSlot(1); }, 0, {S::Normal, S::Current, S::Normal, S::Normal, S::Normal}},
        {"click Vertical Paging", [&] { clickSlot(2); }, 1, {S::Normal, S::Normal, S::Current, S::Normal, S::Normal}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        EXPECT_EQ(pageMode(), row.mode);
        EXPECT_EQ(states(), row.states);
    }

    // Closing the document leaves no score view: all off.
    ASSERT_TRUE(Choose('F', "", 57602));
    EXPECT_EQ(App().CountDocuments(1), 0);
    EXPECT_EQ(states(), (std::array<int, 5>{S::Disabled, S::Disabled, S::Disabled, S::Disabled, S::Disabled}));
}

}  // namespace
