// The piano roll's voice/channel chooser in the program on the headless display, as a user works
// it: a MIDI file or a score opened, Window > Piano Roll and Enter, a click on the chooser in the
// roll's top-left corner and one on an entry of its list, then a Ctrl+click into the grid adds a
// note and Edit > Program Change with Enter adds a program change; both go to the chosen MIDI
// channel on a MIDI file's track, to the chosen staff voice on a score's track.
#include "HeadlessProgram.h"

#include "app/program/Kantorel4Doc.h"
#include "console/MidiConsole.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiPianoRoll.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "score/model/Staff.h"
#include "tests/midi/convert/MidiFileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace app_piano_roll_voice {

using namespace midi_file_test;

// Presses Enter on the headless display once a modal dialog of the program is up: a timer runs
// only when the queue is empty, so inside the dialog's modal loop (keys typed ahead of a dialog
// would reach the window that had the focus).
class CEnterOnDialog : public CWnd {
public:
    explicit CEnterOnDialog(display::CHeadlessDisplay& display) : m_display(display) {}
    int presses = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_TIMER)
            return CWnd::WindowProc(message, wParam, lParam);
        CWnd* active = CWnd::GetActiveWindow();
        if (active && active != AfxGetMainWnd() && active != m_lastDialog && active->GetDlgItem(IDOK)) {
            m_lastDialog = active;
            ++presses;
            m_display.InjectKey(VK_RETURN, true);
            m_display.InjectKey(VK_RETURN, false);
        }
        return 0;
    }

private:
    display::CHeadlessDisplay& m_display;
    CWnd* m_lastDialog = nullptr;
};

// One 4/4 bar at 480 ticks a quarter: C4 and C5 on channel 1, no program change.
std::vector<BYTE> TwoNotes()
{
    return Cat({Header(0, 1, 480),
                Track(Cat({Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0}), Ev(960, {0x90, 72, 100}), Ev(480, {0x80, 72, 0}),
                           EndOfTrack()}))});
}

// Every event of the track that the test looks for.
template <class Event>
std::vector<Event*> EventsOf(CMidiTrack* track)
{
    std::vector<Event*> found;
    for (int m = 0; track && m < track->GetMeasureCount(); ++m)
        if (CMidiMeasure* measure = track->GetMeasureByIndex(m))
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (auto* event = dynamic_cast<Event*>(measure->GetEvent(i)))
                    found.push_back(event);
    return found;
}

// A press and release of the left button at the point (main window client coordinates), with
// Ctrl held when asked.
void Click(CHeadlessProgram& program, CPoint at, bool ctrl = false)
{
    if (ctrl)
        program.Display().InjectKey(VK_CONTROL, true);
    program.Drag({at});
    if (ctrl) {
        program.Display().InjectKey(VK_CONTROL, false);
        AfxPumpPending();
    }
}

// A menu command from the keyboard: Alt with the menu's letter, then the item's letter; the
// dialog it opens is answered with Enter.
void MenuWithEnter(CHeadlessProgram& program, UINT menu, UINT item)
{
    CEnterOnDialog enter(program.Display());
    ASSERT_TRUE(enter.CreateEx(0, nullptr, "Enter", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    enter.SetTimer(1, 50, nullptr);
    program.KeyEvents({{VK_MENU, true}, {menu, true}, {menu, false}, {VK_MENU, false}, {item, true}, {item, false}});
    enter.DestroyWindow();
    EXPECT_EQ(enter.presses, 1) << "the menu command opened no dialog";
}

TEST(AppPianoRollVoice, TheChosenChannelOrVoiceTakesNewNotesAndProgramChanges)
{
    struct Case {
        const char* name;
        bool score;
        int entries;  // 16 channels on a MIDI file's track, 4 voices on a score's
        int pick;     // the entry clicked: channel 6 or voice 3
        int key;      // the key of the note added, on an empty row
    };
    const Case cases[] = {
        {"midi", false, 16, 5, 66},
        {"score", true, 4, 2, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-piano-roll-voice" / c.name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string path;
        if (c.score) {
            path = (dir / "duet.qsn").string();
            fs::copy_file(fs::path(KANTOREL_SOURCE_DIR) / "res" / "Templates" / "Duet.qsn", path);
        } else {
            path = (dir / "two.mid").string();
            const std::vector<BYTE> bytes = TwoNotes();
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        CHeadlessProgram program(dir);
        ASSERT_TRUE(program.OpenAny(path, CSize(1000, 700)));
        // The playback console away from the views.
        if (CMidiConsole* console = CMidiConsole::GetCurrent()) {
            CRect r;
            console->GetWindowRect(&r);
            console->MoveWindow(5000, 5000, r.Width(), r.Height());
        }

        // Window > Piano Roll, Enter in the view chooser.
        MenuWithEnter(program, 'W', 'P');
        auto* roll = program.FindView<CMidiPianoRoll>();
        ASSERT_NE(roll, nullptr) << "Window > Piano Roll opened no piano roll";
        CMidiTrack* track = roll->GetTrack();
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->GetStaff() != nullptr, c.score);
        auto* doc = dynamic_cast<CKantorel4Doc*>(roll->GetDocument());
        ASSERT_NE(doc, nullptr);

        // The chooser sits in the corner, over the keyboard's width and within the ruler.
        auto* chooser = dynamic_cast<CComboBox*>(roll->GetDlgItem(ID_MIDI_VOICE_CHOOSER));
        ASSERT_NE(chooser, nullptr) << "the piano roll has no voice/channel chooser";
        EXPECT_EQ(chooser->GetCount(), c.entries);
        EXPECT_EQ(chooser->GetCurSel(), 0);
        const CRect view = program.ClientRectOf(roll);
        const CRect field = program.ClientRectOf(chooser);
        EXPECT_EQ(field.TopLeft(), view.TopLeft());
        EXPECT_EQ(field.Width(), roll->GetLeftBand());
        EXPECT_LT(field.Height(), roll->GetTopBand());

        // A click opens its list below it; a click on an entry chooses it.
        Click(program, field.CenterPoint());
        ASSERT_TRUE(chooser->GetDroppedState()) << "the click did not open the chooser's list";
        // The list hangs right below the field, its entries top down inside its 1-pixel border.
        const int row = chooser->GetItemHeight(0);
        ASSERT_GT(row, 0);
        Click(program, CPoint(field.CenterPoint().x, field.bottom + 1 + c.pick * row + row / 2));
        EXPECT_FALSE(chooser->GetDroppedState());
        EXPECT_EQ(chooser->GetCurSel(), c.pick);
        EXPECT_EQ(roll->GetRecordVoice(), c.pick);
        program.Display().SaveScreenshot((dir / "chosen.png").string());

        // Ctrl+click on an empty key row in the second beat adds a note there.
        const CPoint in = roll->UnitsToPoint(480 + 240, 32640 - CMidiPianoRoll::kKeyUnits * c.key) + view.TopLeft();
        Click(program, in, true);
        CMidiNote* added = nullptr;
        for (CMidiNote* note : EventsOf<CMidiNote>(track))
            if (note->GetKey() == c.key)
                added = note;
        ASSERT_NE(added, nullptr) << "Ctrl+click added no note";
        CMidiInstrument* instrument = added->GetInstrument();
        ASSERT_NE(instrument, nullptr);
        if (c.score) {
            EXPECT_EQ(added->GetVoice(), c.pick);
            EXPECT_EQ(instrument, dynamic_cast<CMidiInstrument*>(track->GetStaff()->GetVoiceInstrument(c.pick)));
        } else {
            EXPECT_EQ(instrument->GetChannel(), c.pick);
        }

        // Edit > Program Change at the play cursor (the new note's start), kept with Enter.
        const std::vector<CMidiProgramChange*> before = EventsOf<CMidiProgramChange>(track);
        MenuWithEnter(program, 'E', 'G');
        CMidiProgramChange* made = nullptr;
        for (CMidiProgramChange* change : EventsOf<CMidiProgramChange>(track))
            if (std::find(before.begin(), before.end(), change) == before.end())
                made = change;
        ASSERT_NE(made, nullptr) << "Edit > Program Change added no program change";
        EXPECT_EQ(made->GetAbsoluteNotatedTime(), added->GetAbsoluteNotatedTime());
        CMidiInstrument* changed = made->GetInstrument();
        ASSERT_NE(changed, nullptr);
        if (c.score)
            EXPECT_EQ(changed, dynamic_cast<CMidiInstrument*>(track->GetStaff()->GetVoiceInstrument(c.pick)));
        else
            EXPECT_EQ(changed->GetChannel(), c.pick);
        doc->SetModifiedFlag(FALSE);
    }
}


// An engine in place of the library whose input is what the test plays on the MIDI keyboard: the
// records wait in its record buffer until the recorder takes them.
std::deque<tagEngineRecord>& Keyboard()
{
    static std::deque<tagEngineRecord> input;
    return input;
}

tagEngineDllApi KeyboardEngine()
{
    static int marker = 0;
    tagEngineDllApi api;
    api.module = &marker;
    api.MidiMessage = [](uint32_t, int32_t) -> int32_t { return 1; };
    api.StartTimer = [](int32_t, int32_t, int32_t, int32_t, int32_t, HWND__*, uint32_t, uint32_t, uint32_t) -> int32_t { return 1; };
    api.SetTimerData = [](int32_t, int32_t, int32_t, int32_t, int32_t, HWND__*, uint32_t, uint32_t, uint32_t) -> int32_t { return 1; };
    api.StartRecord = [](int32_t, HWND__*, uint32_t, uint32_t, int32_t, int32_t, int32_t, uint32_t) -> int32_t { return 1; };
    api.StopRecord = [] {};
    api.StopTimer = [] {};
    api.AllNotesOff = [] {};
    api.EnableSound = [](uint32_t) {};
    api.GoToTime = [](int32_t, HWND__*, uint32_t, int32_t) -> int32_t { return 1; };
    api.AllocCircularBuffer = [](int32_t) -> uint32_t { return 7; };
    api.ClearCircularBuffer = [](uint32_t) {};
    api.FreeCircularBuffer = [](uint32_t) -> int32_t { return 1; };
    api.IsBufFull = [](uint32_t) -> int32_t { return 1; };
    api.IsBufEmpty = [](uint32_t) -> int32_t { return 1; };
    api.PutEvent = [](uint32_t, const tagEngineRecord*) -> int32_t { return 1; };
    api.GetEvent = [](uint32_t, tagEngineRecord* record) -> int32_t {
        if (Keyboard().empty()) return 0;
        *record = Keyboard().front();
        Keyboard().pop_front();
        return 1;
    };
    api.CBufSetDir = [](uint32_t, int32_t) {};
    api.SetPending_WM_PERIOD = [](uint32_t, int32_t) {};
    api.SetPending_WM_TAKENEVENT = [](uint32_t, int32_t) {};
    api.SetPending_WM_INPUTEVENT = [](uint32_t, int32_t) {};
    return api;
}

// A take armed from the roll's Playback > Record and started with Space records what the keyboard
// plays into the channel chosen in the roll's chooser, also when it is chosen during the take.
TEST(AppPianoRollVoice, ATakeRecordsIntoTheChosenChannel)
{
    const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-piano-roll-voice" / "take";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "two.mid").string();
    const std::vector<BYTE> bytes = TwoNotes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    CHeadlessProgram program(dir);
    ASSERT_TRUE(program.OpenAny(path, CSize(1000, 700)));
    InstallEngineStandIn(KeyboardEngine());
    struct Unload {
        ~Unload()
        {
            RemoveEngineStandIn();
            Keyboard().clear();
        }
    } unload;
    GetMidiPortManager().SetInputMask(0x2);
    if (CMidiConsole* console = CMidiConsole::GetCurrent()) {
        CRect r;
        console->GetWindowRect(&r);
        console->MoveWindow(5000, 5000, r.Width(), r.Height());
    }
    MenuWithEnter(program, 'W', 'P');
    auto* roll = program.FindView<CMidiPianoRoll>();
    ASSERT_NE(roll, nullptr);
    CMidiTrack* track = roll->GetTrack();
    ASSERT_NE(track, nullptr);
    auto* doc = dynamic_cast<CKantorel4Doc*>(roll->GetDocument());
    ASSERT_NE(doc, nullptr);
    CMidi* song = doc->GetMidi();

    // Channel 12 from the chooser's list.
    constexpr int kPick = 11;
    auto* chooser = dynamic_cast<CComboBox*>(roll->GetDlgItem(ID_MIDI_VOICE_CHOOSER));
    ASSERT_NE(chooser, nullptr) << "the piano roll has no voice/channel chooser";
    const CRect field = program.ClientRectOf(chooser);
    Click(program, field.CenterPoint());
    ASSERT_TRUE(chooser->GetDroppedState()) << "the click did not open the chooser's list";
    const int row = chooser->GetItemHeight(0);
    Click(program, CPoint(field.CenterPoint().x, field.bottom + 1 + kPick * row + row / 2));
    ASSERT_EQ(chooser->GetCurSel(), kPick);

    // Playback > Record (the second item with C), then Space.
    program.KeyEvents({{VK_MENU, true}, {'P', true}, {'P', false}, {VK_MENU, false}, {'C', true}, {'C', false}, {'C', true},
                       {'C', false}, {VK_RETURN, true}, {VK_RETURN, false}});
    ASSERT_EQ(doc->m_pRecordTarget, roll) << "Playback > Record did not arm the roll";
    program.Key(VK_SPACE);
    ASSERT_TRUE(song->IsRecording()) << "Space started no take";
    auto* player = dynamic_cast<CMidiPlayer*>(song->FindPlayer());
    ASSERT_NE(player, nullptr);

    // Keys held for a quarter from the given tick on the keyboard's channel (0-15), as the engine
    // hands them over.
    const auto play = [&](int key, int tick, unsigned channel) {
        const int at = tick - player->GetOffset();
        Keyboard().push_back({at, (0x90u | channel) | static_cast<unsigned>(key) << 8 | 90u << 16, 0, 0, 0});
        Keyboard().push_back({at + 480, (0x80u | channel) | static_cast<unsigned>(key) << 8, 0, 0, 0});
        if (CMidiPlayback* playback = GetMidiPlayback(false))
            playback->PostMessage(ENGINE_WM_INPUTEVENT, 0, 0);
        AfxPumpPending();
    };
    // G4 on the second beat; then channel 4 is chosen while the take runs, and A4, played on the
    // keyboard's channel 2, goes there.
    play(67, 480, 0);
    constexpr int kLater = 3;
    Click(program, field.CenterPoint());
    ASSERT_TRUE(chooser->GetDroppedState());
    Click(program, CPoint(field.CenterPoint().x, field.bottom + 1 + kLater * row + row / 2));
    ASSERT_EQ(chooser->GetCurSel(), kLater);
    ASSERT_TRUE(song->IsRecording());
    play(69, 1440, 1);
    program.Key(VK_SPACE);
    EXPECT_FALSE(song->IsRecording());
    const auto channelOf = [&](int key) {
        for (CMidiNote* note : EventsOf<CMidiNote>(track))
            if (note->GetKey() == key && note->GetInstrument())
                return static_cast<int>(note->GetInstrument()->GetChannel());
        return -1;
    };
    EXPECT_EQ(channelOf(67), kPick) << "-1: the take recorded no such note";
    EXPECT_EQ(channelOf(69), kLater);
    doc->SetModifiedFlag(FALSE);
}

}  // namespace app_piano_roll_voice
