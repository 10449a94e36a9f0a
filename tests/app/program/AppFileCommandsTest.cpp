// The file commands as a user starts them in the program on the headless display: the task
// window's three buttons, File Open with its remembered filter and folder, File > New MIDI and
// MIDI Input (a song that takes a note in its piano roll and plays it), Shift+F6 between the panes
// of a split score frame, and the warning about a linked page image that is missing.
#include "DocumentTestSupport.h"
#include "RealEngine.h"

#include "app/program/Frames.h"
#include "midi/views/MidiNewView.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/audio/AudioTest.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DocView.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "tests/TestPaths.h"
#include "tests/platform/audio/PlayedSound.h"
#include "tests/render/layout/WholeScore.h"
#include "view/EMFSplitter.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using apptest::ShownTexts;
using doctest_support::SmallMidiFile;

// Runs its script once, inside whatever modal loop is running, as soon as the condition holds:
// its timer fires only when the queue is empty, so after the dialog has taken what came before.
class CWhenReady : public CWnd {
public:
    CWhenReady() { CreateEx(0, AfxRegisterWndClass(0), "WhenReady", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0); }
    ~CWhenReady() override { DestroyWindow(); }

    void Arm(std::function<bool()> ready, std::function<void()> script)
    {
        m_ready = std::move(ready);
        m_script = std::move(script);
        ran = false;
        SetTimer(1, 20, nullptr);
    }
    bool ran = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_TIMER)
            return CWnd::WindowProc(message, wParam, lParam);
        if (!ran && m_ready && m_ready()) {
            ran = true;
            KillTimer(1);
            auto script = std::move(m_script);
            script();
        }
        return 0;
    }

private:
    std::function<bool()> m_ready;
    std::function<void()> m_script;
};

CPoint CentreOf(CWnd* w)
{
    CRect r;
    w->GetWindowRect(&r);
    return r.CenterPoint();
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class AppFileCommands : public apptest::HeadlessAppFixture {
protected:
    void SetUp() override
    {
        HeadlessAppFixture::SetUp();
        CCommonDialogService::Instance().Clear();
        m_song = Path("data/song.mid");
        WriteBytes(m_song, SmallMidiFile());
    }
    void TearDown() override
    {
        m_when.reset();
        HeadlessAppFixture::TearDown();
        CCommonDialogService::Instance().Clear();
    }

    CWhenReady& When()
    {
        if (!m_when)
            m_when = std::make_unique<CWhenReady>();
        return *m_when;
    }
    // A key with modifiers held around it, as typed.
    void Key(UINT vk, std::vector<UINT> modifiers = {})
    {
        for (UINT m : modifiers) display.InjectKey(m, true);
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) display.InjectKey(*m, false);
        AfxPumpPending();
    }
    // A left click at a point of the screen.
    void Click(CPoint at, std::vector<UINT> modifiers = {})
    {
        for (UINT m : modifiers) display.InjectKey(m, true);
        display.InjectMouseMove(at);
        display.InjectButton(at, display::Button::Left, true);
        display.InjectButton(at, display::Button::Left, false);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) display.InjectKey(*m, false);
        AfxPumpPending();
    }
    // The task window, whenever it runs, has the button clicked once it is up (timers are set as it
    // starts: the queue that takes them is the running program's).
    void ClickTaskButtonWhenShown(int id)
    {
        m_taskButton = id;
        apptest::TaskWindowAnswer() = [this](CTaskDlg& dlg) {
            const int button = m_taskButton;
            When().Arm([&dlg] { return CTaskDlg::Current() == &dlg && dlg.IsWindowVisible(); },
                       [this, &dlg, button] {
                           CWnd* w = dlg.Button(button);
                           ASSERT_NE(w, nullptr);
                           ASSERT_TRUE(w->IsWindowVisible()) << "button " << button << " is hidden";
                           const CPoint at = CentreOf(w);
                           display.InjectMouseMove(at);
                           display.InjectButton(at, display::Button::Left, true);
                           display.InjectButton(at, display::Button::Left, false);
                       });
            return dlg.RunOwnLoop();
        };
    }
    const std::vector<CCommonDialogService::FilePrompt>& Prompts() { return CCommonDialogService::Instance().Prompts(); }
    std::vector<CString> OpenPaths(UINT mask)
    {
        std::vector<CString> paths;
        CDocManager* manager = AfxGetDocManager();
        if (!manager)
            return paths;
        UINT bit = 1;
        for (const auto& t : manager->GetTemplates()) {
            if (mask & bit)
                for (CDocument* d : t->GetDocuments()) paths.push_back(d->GetPathName());
            bit <<= 1;
        }
        return paths;
    }

    std::string m_song;
    int m_taskButton = 0;
    std::unique_ptr<CWhenReady> m_when;
};

TEST_F(AppFileCommands, TheTaskWindowsButtonsOpenWhatTheySay)
{
    const std::string other = Path("data/b.qsn");
    apptest::WriteScoreFile(other);
    // Each button from the window shown at start or by command 32899, with the view that is active
    // then: the MIDI button preselects MIDI files over a score, the score button score files over a
    // song; the recent-file button opens the last file without a dialog.
    struct Case {
        const char* name;
        int button;
        std::string answer;  // the file chosen in the dialog; empty: no dialog expected
        DWORD filterIndex;
        UINT templateMask;
        std::string opened;
    };
    const Case cases[] = {
        {"score file, at start", 101, other, 1, 1, other},
        {"MIDI file, over a score", 105, m_song, 2, 2, m_song},
        {"score file, over a song", 101, m_score, 1, 1, m_score},
        {"recent file", 100, "", 0, 1, m_score},
    };
    bool started = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t prompts = Prompts().size();
        const std::vector<CString> before = OpenPaths(c.templateMask);
        if (!c.answer.empty())
            CCommonDialogService::Instance().PushFileAnswer(CString(c.answer.c_str()));
        if (c.button == 100)
            AfxGetDocManager()->CloseAllDocuments(TRUE);
        ClickTaskButtonWhenShown(c.button);
        if (!started) {
            ASSERT_TRUE(Start());
            started = true;
        } else {
            AfxGetMainWnd()->SendMessage(WM_COMMAND, ID_TASK_WINDOW);
            AfxPumpPending();
        }
        ASSERT_TRUE(When().ran) << "no task window showed";
        EXPECT_EQ(nullptr, CTaskDlg::Current());
        ASSERT_EQ(Prompts().size(), prompts + (c.answer.empty() ? 0 : 1));
        if (!c.answer.empty()) {
            EXPECT_EQ(Prompts().back().filterIndex, c.filterIndex);
            EXPECT_EQ(Prompts().back().filter, CString("Kantorel Files|*.qsn|MIDI Files|*.rmi;*.mid|All files (*.*)|*.*||"));
        }
        std::vector<CString> after = OpenPaths(c.templateMask);
        if (c.button != 100)
            ASSERT_EQ(after.size(), before.size() + 1);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), CString(c.opened.c_str()));
    }
}

TEST_F(AppFileCommands, FileOpenStartsAtTheFilterAndFolderOfTheActiveViewAndOpensEveryChosenFile)
{
    ASSERT_TRUE(Start());
    const std::string folder = Path("data/");
    // No window: the remembered filter, the score folder (the documents folder at first).
    CCommonDialogService::Instance().PushFileAnswer(CString((m_score + "\n" + m_song).c_str()));
    Key('O', {VK_CONTROL});
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_EQ(Prompts()[0].filterIndex, 1u);
    EXPECT_EQ(OpenPaths(1), std::vector<CString>{CString(m_score.c_str())});
    EXPECT_EQ(OpenPaths(2), std::vector<CString>{CString(m_song.c_str())});
    // The song opened last is active: MIDI files from the MIDI folder; Cancel opens nothing.
    App().SetHiddenString(kHiddenMidiFolder, "/midi/");
    CCommonDialogService::Instance().PushFileAnswer(std::nullopt);
    Key('O', {VK_CONTROL});
    ASSERT_EQ(Prompts().size(), 2u);
    EXPECT_EQ(Prompts()[1].filterIndex, 2u);
    EXPECT_EQ(Prompts()[1].initialFolder, CString("/midi/"));
    ASSERT_EQ(App().CountDocuments(0x1F), 2);
    // Over the score: score files from the folder the score came from.
    CView* scoreView = App().m_pScoreTemplate->GetDocuments().front()->GetViews().front();
    scoreView->GetParentFrame()->ActivateFrame(-1);
    AfxPumpPending();
    CCommonDialogService::Instance().PushFileAnswer(std::nullopt);
    Key('O', {VK_CONTROL});
    ASSERT_EQ(Prompts().size(), 3u);
    EXPECT_EQ(Prompts()[2].filterIndex, 1u);
    EXPECT_EQ(Prompts()[2].initialFolder, CString(folder.c_str()));
}

// The first note of the song, or null.
CMidiNote* FirstNote(CMidi* song)
{
    CMidiPart* part = song ? song->GetPart(0) : nullptr;
    for (int t = 0; part && t < part->GetTrackCount(); ++t)
        if (CMidiTrack* track = part->GetTrack(t))
            for (int m = 0; m < track->GetMeasureCount(); ++m)
                if (CMidiMeasure* measure = track->GetMeasureByIndex(m))
                    for (int i = 0; i < measure->GetEventCount(); ++i)
                        if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)))
                            return note;
    return nullptr;
}

TEST_F(AppFileCommands, NewMidiAndMidiInputMakeASongThatTakesANoteAndPlaysIt)
{
    ASSERT_TRUE(Start());
    // The real engine, sounding on the built-in synthesizer into no sink; what it sends is captured.
    ASSERT_NO_FATAL_FAILURE(apptest::PlayOnTheSynthesizerIntoTheCapture());

    // MIDI Input opens the piano roll at once as the target of a take, which Space then starts
    // (there is no MIDI input here to take from); New MIDI's song plays with Space.
    struct Case {
        const char* name;
        char item;  // the File menu's letter
        bool pianoRollAtOnce;
    };
    const Case cases[] = {{"New MIDI", 'M', false}, {"MIDI Input", 'I', true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AfxGetDocManager()->CloseAllDocuments(TRUE);
        AfxPumpPending();
        MenuByKeys('F', c.item);
        ASSERT_EQ(App().CountDocuments(0x1E), 1) << "no MIDI document was made";
        auto* doc = dynamic_cast<CKantorel4Doc*>(App().m_pOverviewTemplate->GetDocuments().front());
        ASSERT_NE(doc, nullptr);
        EXPECT_FALSE(doc->HasScore());
        ASSERT_TRUE(doc->HasMidi());
        EXPECT_EQ(FirstNote(doc->GetMidi()), nullptr);
        EXPECT_EQ(App().m_dwFlags & (APPFLAG_NEW_MIDI | APPFLAG_MIDI_INPUT), 0u);

        CMidiPianoRoll* roll = nullptr;
        for (CView* v : doc->GetViews())
            if (auto* r = dynamic_cast<CMidiPianoRoll*>(v)) roll = r;
        EXPECT_EQ(roll != nullptr, c.pianoRollAtOnce);
        if (!roll) {
            // Ctrl+I offers the piano roll; Enter opens it.
            When().Arm([] { CWnd* active = CWnd::GetActiveWindow(); return active && active->GetDlgItem(IDC_MIDI_NEW_VIEW_LIST); },
                       [this] {
                           display.InjectKey(VK_RETURN, true);
                           display.InjectKey(VK_RETURN, false);
                       });
            Key('I', {VK_CONTROL});
            ASSERT_TRUE(When().ran) << "Ctrl+I showed no chooser";
            for (CView* v : doc->GetViews())
                if (auto* r = dynamic_cast<CMidiPianoRoll*>(v)) roll = r;
        }
        ASSERT_NE(roll, nullptr);
        roll->GetParentFrame()->ActivateFrame(-1);
        AfxPumpPending();

        // Ctrl+click beside the start of the first bar, in the middle of the visible keys.
        CRect client;
        roll->GetClientRect(&client);
        CPoint at(roll->UnitsToPoint(0, 0).x + 3, client.CenterPoint().y);
        const int key = CMidiPianoRoll::KeyAtUnit(roll->PointToUnits(at.x, at.y).y);
        ASSERT_GE(key, 0);
        roll->ClientToScreen(&at);
        Click(at, {VK_CONTROL});
        CMidiNote* note = FirstNote(doc->GetMidi());
        ASSERT_NE(note, nullptr) << "the click added no note";
        EXPECT_EQ(note->GetKey(), key);

        if (c.pianoRollAtOnce)
            continue;
        // Space plays it from the play cursor the new note set.
        audio::TakeMidiCapture();
        Key(VK_SPACE);
        std::vector<int> keys;
        for (int i = 0; i < 300 && keys.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            AfxPumpPending();
            for (const std::string& line : audio::TakeMidiCapture()) {
                sound_test::CapturedMessage m;
                if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn())
                    keys.push_back(static_cast<int>(m.msg >> 8 & 0x7F));
            }
        }
        EXPECT_EQ(keys, std::vector<int>{key}) << "the note did not sound";
        Key(VK_SPACE);
    }
    audio::StopMidiCapture();
    audio::SetAudioOutputForTests("");
}

TEST_F(AppFileCommands, ShiftF6GoesToTheOtherPaneOfASplitScoreFrame)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    auto* view = dynamic_cast<CKantorel4View*>(App().m_pScoreTemplate->GetDocuments().front()->GetViews().front());
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<CEMFFrame*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    CEMFSplitter& splitter = frame->GetSplitter();
    // View > score and scan: two panes.
    AfxGetMainWnd()->SendMessage(WM_COMMAND, 33218);
    AfxPumpPending();
    ASSERT_EQ(splitter.GetRowCount() * splitter.GetColumnCount(), 2);
    CWnd* first = frame->GetActiveView();
    ASSERT_NE(first, nullptr);
    CWnd* other = first == splitter.GetPane(0, 0) ? splitter.GetPane(1, 0) : splitter.GetPane(0, 0);
    ASSERT_NE(other, nullptr);
    Key(VK_F1 + 5, {VK_SHIFT});
    EXPECT_EQ(frame->GetActiveView(), other);
    Key(VK_F1 + 5, {VK_SHIFT});
    EXPECT_EQ(frame->GetActiveView(), first);
}

TEST_F(AppFileCommands, AScoreWhoseLinkedScanIsMissingWarnsAsItOpens)
{
    const std::string scan = Path("data/scan/Sonatina.tif");
    fs::create_directories(Path("data/scan"));
    fs::copy_file(std::string(KANTOREL_SOURCE_DIR) + "/res/Sonatina.tif", scan);
    const std::string linked = Path("data/linked.qsn");
    {
        const std::vector<BYTE> bytes = whole_score::MakeFile(6);
        ASSERT_FALSE(bytes.empty());
        WriteBytes(linked, bytes);
        ASSERT_TRUE(Start({CString(linked.c_str())}));
        auto* doc = dynamic_cast<CKantorel4Doc*>(App().m_pScoreTemplate->GetDocuments().front());
        ASSERT_NE(doc, nullptr);
        doc->GetScore()->GetPart(0)->SetPageImage(0, scan, 1, CString());
        ASSERT_TRUE(doc->OnSaveDocument(linked.c_str()));
        AfxGetDocManager()->CloseAllDocuments(TRUE);
        AfxPumpPending();
    }
    const CString warning = LoadStringText(IDS_INVALID_IMAGE_ASSOCIATIONS);
    struct Case {
        const char* name;
        bool scanThere;
    };
    for (const Case& c : {Case {"scan there", true}, Case {"scan missing", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.scanThere)
            fs::remove(scan);
        CMessageBoxService::Instance().ClearShown();
        CCommonDialogService::Instance().PushFileAnswer(CString(linked.c_str()));
        Key('O', {VK_CONTROL});
        ASSERT_EQ(App().CountDocuments(1), 1);
        const std::vector<CString> shown = ShownTexts();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), warning), c.scanThere ? 0 : 1);
        AfxGetDocManager()->CloseAllDocuments(TRUE);
        AfxPumpPending();
    }
}

}  // namespace
