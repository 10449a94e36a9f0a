// The jukebox on the real engine module and the virtual clock, in the program with its documents:
// a list of MIDI files and a score plays whole, in order, with the pause between files; its notices
// come in order; failing files, pauses, duplicate entries, a stop during a pause and the documents'
// transport while it plays. What reaches the MIDI output is read from the capture.
#include "tests/midi/convert/Transcription.h"
#include "tests/midi/convert/MidiFileBytes.h"
#include "tests/platform/audio/PlayedSound.h"

#include "DocumentTestSupport.h"
#include "RealEngine.h"

#include "app/program/Jukebox.h"
#include "app/program/JukeboxDialogs.h"
#include "app/program/MainFrame.h"
#include "tests/platform/ui/DialogFixture.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "midi/model/MidiMeasure.h"
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using doctest_support::AppDocument;

// The public MIDI test files beside the checkout.
fs::path FixtureFile(const char* leaf)
{
    const fs::path folder = midi_file_test::FixtureFolder();
    return !folder.empty() && fs::is_regular_file(folder / leaf) ? folder / leaf : fs::path();
}

// A standard MIDI file, format 0, 120 ticks a quarter at 120 quarters a minute: the keys in
// quarters, each held an eighth.
std::vector<unsigned char> QuarterFile(const std::vector<unsigned char>& keys)
{
    std::vector<unsigned char> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00};
    for (size_t k = 0; k < keys.size(); ++k) {
        track.insert(track.end(), {static_cast<unsigned char>(k == 0 ? 0 : 60), 0x90, keys[k], 90});
        track.insert(track.end(), {60, 0x80, keys[k], 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0, 0,
                                       static_cast<unsigned char>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// One notice a listener got, with the clock's time.
struct Notice {
    UINT message;
    WPARAM wParam;
    uint64_t us;
};

// A window that keeps the jukebox's and the playback window's notices.
class CNoticeLog : public CWnd {
public:
    explicit CNoticeLog(const CVirtualClock& clock) : m_clock(clock)
    {
        CreateEx(0, AfxRegisterWndClass(0), "NoticeLog", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0);
    }
    ~CNoticeLog() override { DestroyWindow(); }
    std::vector<Notice> notices;

    // The jukebox's own notices in order.
    std::vector<UINT> JukeboxNotices() const
    {
        std::vector<UINT> out;
        for (const Notice& n : notices)
            if (n.message >= WM_JUKEBOX_POSITION && n.message <= WM_JUKEBOX_LOADED) out.push_back(n.message);
        return out;
    }
    // The times of the playback window's starts (WM_USER, 1) or stops (WM_USER+1).
    std::vector<uint64_t> Times(UINT message, WPARAM wParam = 0) const
    {
        std::vector<uint64_t> out;
        for (const Notice& n : notices)
            if (n.message == message && (message != WM_USER || n.wParam == wParam)) out.push_back(n.us);
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER && message <= WM_JUKEBOX_LOADED) notices.push_back({message, wParam, m_clock.NowUs()});
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    const CVirtualClock& m_clock;
};

class AppJukebox : public AppDocument {
protected:
    void SetUp() override
    {
        SetUiClock(&m_clock);
        AfxSetDisplay(&m_display);
        AppFixture::SetUp();
        ASSERT_TRUE(AppFixture::Start());
        ASSERT_NO_FATAL_FAILURE(apptest::PlayOnTheSynthesizerIntoTheCapture());
        m_log = std::make_unique<CNoticeLog>(m_clock);
        // The test hears the playback window's starts and stops beside the jukebox.
        GetMidiPlayback(true)->AddListener(m_log->GetSafeHwnd());
        ASSERT_TRUE(m_script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0));
    }
    void TearDown() override
    {
        if (CMidiPlayback* playback = GetMidiPlayback(false); playback && m_log) playback->RemoveListener(m_log->GetSafeHwnd());
        if (CJukeboxFloating* floating = GetJukeboxFloating(false, nullptr)) floating->DestroyWindow();
        DeleteJukebox();
        m_log.reset();
        m_script.script = nullptr;
        m_script.DestroyWindow();
        AppDocument::TearDown();
        CCommonDialogService::Instance().Clear();
        audio::StopMidiCapture();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

    // Advances the clock in 10 ms steps, handling what is due after each.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
        }
    }
    // Runs until the jukebox has no document left (at most limitMs); answers whether it got there.
    bool RunToEnd(int limitMs = 120000)
    {
        for (int t = 0; t < limitMs; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
            const CJukebox* jukebox = GetJukebox(false);
            if (jukebox && !jukebox->GetCurrentDocument() && !jukebox->GetNextDocument() &&
                jukebox->GetPauseState() == CJukebox::PauseState::none && t > 0)
                return true;
        }
        return false;
    }
    // A jukebox with the list and the pause, started with the log as its listener.
    CJukebox& Start(const std::vector<std::string>& list, int pause)
    {
        CJukebox* jukebox = GetJukebox(true);
        for (const std::string& path : list) jukebox->AppendEntry(CString(path.c_str()));
        jukebox->SetPause(pause);
        jukebox->AddListenerAndStart(m_log->GetSafeHwnd());
        AfxPumpPending();
        return *jukebox;
    }
    // The keys of the note-ons sent since the last call, with their scheduled times.
    std::vector<std::pair<int, uint64_t>> Onsets()
    {
        std::vector<std::pair<int, uint64_t>> out;
        for (const std::string& line : audio::TakeMidiCapture()) {
            sound_test::CapturedMessage m;
            if (sound_test::ParseCaptureLine(line, m) && m.IsNoteOn()) out.emplace_back(static_cast<int>(m.msg >> 8 & 0x7F), m.scheduled);
        }
        return out;
    }
    // The keys of a file's notes in play order (a chord's keys from low to high), as the program
    // reads the file.
    std::vector<int> KeysOf(const std::string& path)
    {
        CKantorel4Doc doc;
        doc.m_bAutoDelete = FALSE;
        std::vector<std::pair<int, int>> notes;
        {
            CQuietLoadScope quiet;
            EXPECT_TRUE(doc.OnOpenDocument(path.c_str())) << path;
        }
        if (CMidi* song = doc.GetMidi())
            for (int p = 0; p < song->GetPartCount(); ++p)
                for (int t = 0; t < song->GetPart(p)->GetTrackCount(); ++t)
                    if (const CMidiTrack* track = song->GetPart(p)->GetTrack(t))
                        for (int m = 0; m < track->GetMeasureCount(); ++m) {
                            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
                            for (int i = 0; i < measure->GetEventCount(); ++i)
                                if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i)); note && !note->GetPreviousPiece())
                                    notes.emplace_back(note->GetAbsoluteTime(), note->GetKey());
                        }
        doc.OnCloseDocument();
        std::sort(notes.begin(), notes.end());
        std::vector<int> keys;
        for (const auto& n : notes) keys.push_back(n.second);
        return keys;
    }
    // Onset keys sorted within each run of equal times, so that a chord compares as its keys.
    static std::vector<int> Keys(const std::vector<std::pair<int, uint64_t>>& onsets)
    {
        std::vector<std::pair<uint64_t, int>> sorted;
        for (const auto& [key, at] : onsets) sorted.emplace_back(at, key);
        std::stable_sort(sorted.begin(), sorted.end());
        std::vector<int> keys;
        for (const auto& s : sorted) keys.push_back(s.second);
        return keys;
    }
    std::string WriteFile(const std::string& leaf, const std::vector<unsigned char>& bytes) { return WriteBytes(leaf, bytes); }
    // A score transcribed from the keys in quarters and saved as the program saves it.
    std::string WriteScore(const std::string& leaf, const std::vector<unsigned char>& keys)
    {
        transcription_test::Transcription t;
        EXPECT_TRUE(t.Read(QuarterFile(keys)));
        EXPECT_TRUE(t.Convert());
        const std::vector<BYTE> bytes = part_records::SaveScore(t.score);
        return WriteBytes(leaf, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    size_t OpenDocuments() const { return AfxGetDocManager() ? AfxGetDocManager()->GetOpenDocumentCount() : 0; }

    // Runs the script once the next modal loop takes messages.
    void WhenUp(std::function<void()> script) { m_script.RunWhenUp(std::move(script)); }
    void Click(CWnd* w) { dialogtest::ClickCentre(m_display, w); }
    void Screenshot(const char* name)
    {
        AfxPumpPending();
        const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/app-jukebox";
        fs::create_directories(dir);
        EXPECT_TRUE(m_display.SaveScreenshot(dir + "/" + name + ".png")) << name;
    }
    // The list box's lines, and its selection.
    static std::vector<std::string> Lines(CWnd& dlg)
    {
        std::vector<std::string> lines;
        CWnd* list = dlg.GetDlgItem(kJukeboxList);
        const int count = list ? static_cast<int>(list->SendMessage(LB_GETCOUNT)) : 0;
        for (int i = 0; i < count; ++i) {
            char text[512] = {};
            list->SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            lines.emplace_back(text);
        }
        return lines;
    }
    static int Selection(CWnd& dlg) { return static_cast<int>(dlg.GetDlgItem(kJukeboxList)->SendMessage(LB_GETCURSEL)); }
    static void Select(CWnd& dlg, int index) { dlg.GetDlgItem(kJukeboxList)->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)); }
    static CString Text(CWnd& dlg, int id)
    {
        CString text;
        dlg.GetDlgItem(id)->GetWindowText(text);
        return text;
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> out;
        if (const CJukebox* jukebox = GetJukebox(false))
            for (int i = 0; i < jukebox->GetEntryCount(); ++i) out.emplace_back(jukebox->GetEntry(i).GetString());
        return out;
    }

    display::CHeadlessDisplay m_display;
    dialogtest::CScriptWnd m_script;
    CVirtualClock m_clock;
    std::unique_ptr<CNoticeLog> m_log;
};

constexpr UINT kPos = WM_JUKEBOX_POSITION;
constexpr UINT kLoading = WM_JUKEBOX_LOADING;
constexpr UINT kLoaded = WM_JUKEBOX_LOADED;

// Two fixture MIDI files and a score with a pause of one second: each file sounds whole and after
// the one before, each starts 1000 ms after the previous one stopped, the notices come in the
// jukebox's order, and no document is left at the end.
TEST_F(AppJukebox, PlaysTwoMidiFilesAndAScoreInOrderWithTheirPause)
{
    const fs::path first = FixtureFile("test-c-major-scale.mid");
    const fs::path second = FixtureFile("test-multichannel-chords-0.mid");
    if (first.empty() || second.empty()) GTEST_SKIP() << "the shared MIDI fixtures are not there";
    const std::string score = WriteScore("tune.qsn", {72, 71, 69, 67});
    const std::vector<std::vector<int>> expected = {KeysOf(first.string()), KeysOf(second.string()), KeysOf(score)};
    for (const auto& keys : expected) ASSERT_FALSE(keys.empty());
    Onsets();
    const size_t before = OpenDocuments();

    CJukebox& jukebox = Start({first.string(), second.string(), score}, 1);
    EXPECT_TRUE(IsJukeboxPlaying());
    EXPECT_EQ(jukebox.GetCurrentIndex(), 0);
    ASSERT_TRUE(RunToEnd());

    // Whole and in order: the onsets split where the files met give each file's keys.
    const std::vector<std::pair<int, uint64_t>> onsets = Onsets();
    const std::vector<uint64_t> starts = m_log->Times(WM_USER, 1);
    const std::vector<uint64_t> stops = m_log->Times(WM_USER + 1);
    ASSERT_EQ(starts.size(), 3u);
    ASSERT_GE(stops.size(), 3u);
    for (size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        std::vector<std::pair<int, uint64_t>> part;
        for (const auto& o : onsets)
            if (o.second + 1000 >= starts[f] && (f + 1 == 3 || o.second < starts[f + 1])) part.push_back(o);
        EXPECT_EQ(Keys(part), expected[f]);
    }
    size_t total = 0;
    for (const auto& keys : expected) total += keys.size();
    EXPECT_EQ(onsets.size(), total);
    // The next file starts a second after the stop, to the clock's step.
    for (size_t f = 0; f + 1 < 3; ++f) {
        const auto stop = std::upper_bound(stops.begin(), stops.end(), starts[f]);
        ASSERT_NE(stop, stops.end());
        EXPECT_GE(starts[f + 1], *stop + 1000000) << f;
        EXPECT_LE(starts[f + 1], *stop + 1020000) << f;
    }
    const std::vector<UINT> order = {kLoading, kLoaded, kPos, kLoaded, kPos, kLoaded, kPos, kLoaded, kPos};
    EXPECT_EQ(m_log->JukeboxNotices(), order);
    EXPECT_EQ(jukebox.GetCurrentDocument(), nullptr);
    EXPECT_EQ(jukebox.GetNextDocument(), nullptr);
    EXPECT_FALSE(IsJukeboxPlaying());
    EXPECT_EQ(OpenDocuments(), before);
    EXPECT_FALSE(GetMidiPlayback(false)->IsRunning());
}

// Lists that end before or as they start: every entry failing, an empty list, and a document
// whose playback does not start (a score without notes). None leaves a document or hangs.
TEST_F(AppJukebox, ListsWithoutPlayableFilesEndAtOnce)
{
    const fs::path notMidi = FixtureFile("test-not-a-midi-file.mid");
    const fs::path empty = FixtureFile("test-empty-file.mid");
    if (notMidi.empty() || empty.empty()) GTEST_SKIP() << "the shared MIDI fixtures are not there";
    const std::string silent = Path("data/a.qsn");  // the fixture's score without parts
    const std::string played = WriteFile("tune.mid", QuarterFile({60, 62}));
    struct Row {
        const char* what;
        std::vector<std::string> list;
        int pause;
        std::vector<UINT> notices;
        size_t onsets;
    };
    const Row rows[] = {
        {"every file fails", {notMidi.string(), empty.string(), Path("data/missing.mid")}, 2, {kLoading, kLoaded, kPos}, 0},
        {"an empty list", {}, 0, {kLoading, kLoaded, kPos}, 0},
        {"a start that fails, then a file", {silent, played}, 0, {kLoading, kLoaded, kLoading, kLoaded, kPos, kLoaded, kPos}, 2},
        {"a start that fails, then the end", {silent}, 1, {kLoading, kLoaded, kLoading, kLoaded, kPos}, 0},
        {"a start that fails between files", {played, silent, played}, 0,
         {kLoading, kLoaded, kPos, kLoaded, kLoading, kLoaded, kPos, kLoaded, kPos}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_log->notices.clear();
        Onsets();
        DeleteJukebox();
        CJukebox& jukebox = Start(row.list, row.pause);
        ASSERT_TRUE(RunToEnd(20000));
        Run(6000);  // nothing more comes
        EXPECT_EQ(m_log->JukeboxNotices(), row.notices);
        EXPECT_EQ(Onsets().size(), row.onsets);
        EXPECT_EQ(jukebox.GetCurrentDocument(), nullptr);
        EXPECT_EQ(jukebox.GetNextDocument(), nullptr);
        EXPECT_FALSE(IsJukeboxPlaying());
        EXPECT_EQ(OpenDocuments(), 0u);
        CMessageBoxService::Instance().ClearShown();
    }
}

// The pause between two files: none, and three seconds.
TEST_F(AppJukebox, TheNextFileStartsThePauseAfterTheStop)
{
    const std::string tune = WriteFile("tune.mid", QuarterFile({60, 64}));
    for (int pause : {0, 3}) {
        SCOPED_TRACE(pause);
        m_log->notices.clear();
        DeleteJukebox();
        Start({tune, tune}, pause);
        ASSERT_TRUE(RunToEnd());
        const std::vector<uint64_t> starts = m_log->Times(WM_USER, 1);
        const std::vector<uint64_t> stops = m_log->Times(WM_USER + 1);
        ASSERT_EQ(starts.size(), 2u);
        ASSERT_FALSE(stops.empty());
        EXPECT_GE(starts[1], stops[0] + static_cast<uint64_t>(pause) * 1000000);
        EXPECT_LE(starts[1], stops[0] + static_cast<uint64_t>(pause) * 1000000 + 20000);
        const std::vector<int> keys = Keys(Onsets());
        EXPECT_EQ(keys, (std::vector<int>{60, 64, 60, 64}));
    }
}

// Two identical paths: both play, and the display name is the text after the last separator of
// either kind.
TEST_F(AppJukebox, DuplicatePathsPlayTwiceAndShowTheirNames)
{
    const std::string tune = WriteFile("tune.mid", QuarterFile({67}));
    Onsets();
    CJukebox& jukebox = Start({tune, tune}, 0);
    EXPECT_EQ(jukebox.GetDisplayName(0), CString("tune.mid"));
    EXPECT_EQ(jukebox.GetDisplayName(1), CString("tune.mid"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Keys(Onsets()), (std::vector<int>{67, 67}));

    const struct {
        const char* path;
        const char* name;
    } names[] = {{"/a/b/c.mid", "c.mid"}, {"C:\\songs\\d.qsn", "d.qsn"}, {"x/y\\z.mid", "z.mid"}, {"plain.mid", "plain.mid"}, {"dir/", ""}};
    for (const auto& n : names) EXPECT_EQ(JukeboxDisplayName(CString(n.path)), CString(n.name)) << n.path;
}

// "Stop Playing" during the pause leaves no document, and when the pause would have ended nothing
// starts.
TEST_F(AppJukebox, StopDuringThePauseStartsNothingLater)
{
    const std::string tune = WriteFile("tune.mid", QuarterFile({60}));
    Onsets();
    CJukebox& jukebox = Start({tune, tune}, 3);
    for (int t = 0; t < 20000 && jukebox.GetPauseState() != CJukebox::PauseState::running; t += 10) Run(10);
    ASSERT_EQ(jukebox.GetPauseState(), CJukebox::PauseState::running);
    EXPECT_NE(jukebox.GetNextDocument(), nullptr);
    jukebox.RemoveListenerAndStop(m_log->GetSafeHwnd());
    AfxPumpPending();
    EXPECT_EQ(jukebox.GetCurrentDocument(), nullptr);
    EXPECT_EQ(jukebox.GetNextDocument(), nullptr);
    Run(5000);
    EXPECT_EQ(jukebox.GetCurrentDocument(), nullptr);
    EXPECT_EQ(m_log->Times(WM_USER, 1).size(), 1u);
    EXPECT_EQ(Keys(Onsets()), std::vector<int>{60});
    EXPECT_EQ(OpenDocuments(), 0u);
}

// While the jukebox plays, a document's Play-Pause and Stop do nothing and its StartPlayback
// answers true without playing; a second start of the list while it plays restarts nothing.
TEST_F(AppJukebox, DocumentsTransportWaitsWhileItPlays)
{
    const std::string tune = WriteFile("tune.mid", QuarterFile({60, 62, 64, 65, 67, 69, 71, 72}));
    CKantorel4Doc* doc = NewDocument(APPFLAG_NEW_MIDI);
    ASSERT_NE(doc, nullptr);
    PlaceNotes(*doc->GetMidi(), 120, 960);
    CJukebox& jukebox = Start({tune}, 0);
    Run(600);
    ASSERT_TRUE(IsJukeboxPlaying());
    CKantorel4Doc* playing = jukebox.GetCurrentDocument();
    CMidiPlayback* playback = GetMidiPlayback(false);
    ASSERT_EQ(playback->GetPlayer(), CMidiPlayer::Of(*playing->GetMidi()));
    doc->OnPlayPause();
    doc->OnStop();
    EXPECT_TRUE(doc->StartPlayback());
    EXPECT_FALSE(doctest_support::Enabled(*doc, ID_DOC_PLAY_PAUSE));
    AfxPumpPending();
    EXPECT_TRUE(playback->IsRunning());
    EXPECT_EQ(playback->GetPlayer(), CMidiPlayer::Of(*playing->GetMidi()));
    // Another listener's start while it plays.
    const size_t starts = m_log->Times(WM_USER, 1).size();
    jukebox.AddListenerAndStart(m_log->GetSafeHwnd());
    AfxPumpPending();
    EXPECT_EQ(jukebox.GetCurrentDocument(), playing);
    EXPECT_EQ(m_log->Times(WM_USER, 1).size(), starts);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Keys(Onsets()), (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72}));
    // Afterwards the document plays again.
    EXPECT_TRUE(doc->StartPlayback());
    EXPECT_EQ(playback->GetPlayer(), CMidiPlayer::Of(*doc->GetMidi()));
    doc->OnStop();
}

}  // namespace

namespace {

// The dialog's buttons on the play list, each a row: the selection before, the button, then the
// paths and the selection after. Add takes several files from the file dialog at once, in its
// order; Remove takes the first entry equal to the selected path.
TEST_F(AppJukebox, DialogEditsThePlayList)
{
    const std::string a = Path("data/a.mid"), b = Path("data/b.mid"), c = Path("data/c.qsn");
    CJukebox* jukebox = GetJukebox(true);
    jukebox->AppendEntry(CString(a.c_str()));
    jukebox->SetPause(2);
    struct Row {
        const char* what;
        int select;  // -2: leave the selection
        int button;
        std::vector<std::string> entries;
        int selection;
    };
    const Row rows[] = {
        {"add two", -2, kJukeboxAdd, {a, b, c}, -1},
        {"move the last up", 2, kJukeboxMoveUp, {a, c, b}, 1},
        {"move it down again", 1, kJukeboxMoveDown, {a, b, c}, 2},
        {"the last does not move down", 2, kJukeboxMoveDown, {a, b, c}, 2},
        {"the first does not move up", 0, kJukeboxMoveUp, {a, b, c}, 0},
        {"add the same path again", 0, kJukeboxAdd, {a, b, c, a}, 0},
        {"remove the second a.mid: the first goes", 3, kJukeboxRemove, {b, c, a}, -1},
        {"remove without a selection", -1, kJukeboxRemove, {b, c, a}, -1},
        {"remove the first", 0, kJukeboxRemove, {c, a}, -1},
    };
    CCommonDialogService::Instance().Clear();
    CCommonDialogService::Instance().PushFileAnswer(CString((b + "\n" + c).c_str()));
    CCommonDialogService::Instance().PushFileAnswer(CString(a.c_str()));
    CJukeboxDialog dlg(AfxGetMainWnd());
    WhenUp([&] {
        EXPECT_EQ(Lines(dlg), std::vector<std::string>{"a.mid"});
        EXPECT_EQ(Selection(dlg), -1);
        auto* slider = dlg.GetDlgItem(kJukeboxPause);
        EXPECT_EQ(slider->SendMessage(TBM_GETRANGEMIN), 0);
        EXPECT_EQ(slider->SendMessage(TBM_GETRANGEMAX), 5);
        EXPECT_EQ(slider->SendMessage(TBM_GETPOS), 2);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            if (row.select != -2) Select(dlg, row.select);
            Click(dlg.GetDlgItem(row.button));
            EXPECT_EQ(Entries(), row.entries);
            std::vector<std::string> names;
            for (const std::string& e : row.entries) names.push_back(fs::path(e).filename().string());
            EXPECT_EQ(Lines(dlg), names);
            EXPECT_EQ(Selection(dlg), row.selection);
        }
        dialogtest::ExpectNothingClipped(dlg, {"jukebox dialog"});
        Screenshot("jukebox-dialog");
        slider->SendMessage(TBM_SETPOS, TRUE, 4);
        Click(dlg.GetDlgItem(IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(jukebox->GetPause(), 4);
    // The file dialog: several files at once, the filter of the data resource, first pair chosen.
    const auto& prompts = CCommonDialogService::Instance().Prompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_TRUE(prompts[0].open);
    EXPECT_EQ(prompts[0].filter, CString("Kantorel Files|*.qsn|MIDI Files|*.rmi;*.mid|All files (*.*)|*.*||"));
}

// The slider's pause: 0 to 5, taken by "Play this list", left alone by "Close Jukebox".
TEST_F(AppJukebox, DialogSliderSetsThePauseOnPlay)
{
    const struct {
        int position;
        int button;
        int pause;
    } rows[] = {{0, IDOK, 0}, {5, IDOK, 5}, {9, IDOK, 5}, {-3, IDOK, 0}, {1, IDCANCEL, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        GetJukebox(true)->SetPause(3);
        CJukeboxDialog dlg(AfxGetMainWnd());
        EXPECT_EQ(dlg.m_pause, 3);
        WhenUp([&] {
            dlg.GetDlgItem(kJukeboxPause)->SendMessage(TBM_SETPOS, TRUE, row.position);
            Click(dlg.GetDlgItem(row.button));
        });
        EXPECT_EQ(dlg.DoModal(), row.button);
        EXPECT_EQ(GetJukebox(false)->GetPause(), row.pause);
    }
}

// The Jukebox command: the dialog takes two files and "Play this list" shows the floating window,
// which starts the list and shows now playing and next up; showing it again while the list plays
// restarts nothing; the command meanwhile brings it to the top. "Stop Playing" stops the sound,
// closes the window and the dialog comes again.
TEST_F(AppJukebox, CommandPlaysTheListInTheFloatingWindowUntilStopPlaying)
{
    const std::string first = WriteFile("first.mid", QuarterFile({60, 62, 64, 65, 67, 69, 71, 72}));
    const std::string second = WriteFile("second.mid", QuarterFile({72, 71, 69, 67}));
    CWnd* frame = AfxGetMainWnd();
    ASSERT_NE(frame, nullptr);
    CCommonDialogService::Instance().PushFileAnswer(CString((first + "\n" + second).c_str()));
    WhenUp([&] {
        CWnd* dlg = CWnd::GetActiveWindow();
        ASSERT_NE(dlg, nullptr);
        ASSERT_NE(dlg->GetDlgItem(kJukeboxList), nullptr);
        Click(dlg->GetDlgItem(kJukeboxAdd));
        dlg->GetDlgItem(kJukeboxPause)->SendMessage(TBM_SETPOS, TRUE, 0);
        Click(dlg->GetDlgItem(IDOK));
    });
    frame->SendMessage(WM_COMMAND, ID_JUKEBOX_COMMAND, 0);
    AfxPumpPending();
    CJukeboxFloating* floating = GetJukeboxFloating(false, nullptr);
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->IsWindowVisible());
    EXPECT_EQ(floating->GetParent(), frame);
    Run(100);
    ASSERT_TRUE(IsJukeboxPlaying());
    EXPECT_EQ(Text(*floating, kJukeboxNowPlaying), CString("first.mid"));
    EXPECT_EQ(Text(*floating, kJukeboxNextUp), CString("second.mid"));
    EXPECT_FALSE(floating->GetDlgItem(kJukeboxLoading)->IsWindowVisible());
    dialogtest::ExpectNothingClipped(*floating, {"jukebox floating window"});
    Screenshot("jukebox-floating");

    // Shown again while playing, and the command again: nothing restarts.
    CKantorel4Doc* playing = GetJukebox(false)->GetCurrentDocument();
    floating->ShowWindow(SW_HIDE);
    floating->ShowWindow(SW_SHOW);
    frame->SendMessage(WM_COMMAND, ID_JUKEBOX_COMMAND, 0);
    AfxPumpPending();
    EXPECT_EQ(GetJukebox(false)->GetCurrentDocument(), playing);
    EXPECT_EQ(m_log->Times(WM_USER, 1).size(), 1u);

    // The second file follows; the texts follow it.
    Run(4000);
    ASSERT_TRUE(IsJukeboxPlaying());
    EXPECT_EQ(Text(*floating, kJukeboxNowPlaying), CString("second.mid"));
    EXPECT_EQ(Text(*floating, kJukeboxNextUp), CString("----"));
    std::vector<int> keys = Keys(Onsets());
    ASSERT_GE(keys.size(), 9u);
    keys.resize(9);
    EXPECT_EQ(keys, (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72, 72}));

    // Stop Playing: the dialog comes again (closed here), the window goes, nothing sounds on.
    bool dialogAgain = false;
    int tries = 0;
    std::function<void()> closeDialog = [&] {
        CWnd* active = CWnd::GetActiveWindow();
        if (active && active->GetDlgItem(kJukeboxList)) {
            dialogAgain = true;
            EXPECT_EQ(Lines(*active), (std::vector<std::string>{"first.mid", "second.mid"}));
            EXPECT_TRUE(active->GetDlgItem(IDOK)->IsWindowEnabled());
            Click(active->GetDlgItem(IDCANCEL));
        } else if (++tries < 100) {
            m_script.RunWhenUp(closeDialog);
        }
    };
    // A real click on the button, handled until the window is gone: a script posted before the
    // click would run, and give up, ahead of any input.
    CRect stop;
    floating->GetDlgItem(IDCANCEL)->GetWindowRect(&stop);
    m_display.InjectClick(stop.CenterPoint());
    for (MSG msg; GetJukeboxFloating(false, nullptr) && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    WhenUp(closeDialog);
    AfxPumpPending();
    EXPECT_TRUE(dialogAgain);
    EXPECT_EQ(GetJukeboxFloating(false, nullptr), nullptr);
    EXPECT_EQ(GetJukebox(false)->GetCurrentDocument(), nullptr);
    EXPECT_FALSE(GetMidiPlayback(false)->IsRunning());
    Run(2000);
    EXPECT_TRUE(Onsets().empty());
    EXPECT_EQ(OpenDocuments(), 0u);
}

// The floating window on its own: "----" before the list starts, the loading text between the
// jukebox's loading notices, and the texts at the list's end.
TEST_F(AppJukebox, FloatingWindowFollowsTheNotices)
{
    const std::string tune = WriteFile("tune.mid", QuarterFile({60}));
    CJukebox* jukebox = GetJukebox(true);
    jukebox->AppendEntry(CString(tune.c_str()));
    jukebox->SetPause(0);
    CJukeboxFloating* floating = GetJukeboxFloating(true, AfxGetMainWnd());
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(GetJukeboxFloating(true, AfxGetMainWnd()), floating);
    EXPECT_EQ(Text(*floating, kJukeboxNowPlaying), CString("----"));
    EXPECT_EQ(Text(*floating, kJukeboxNextUp), CString("----"));
    const auto loadingShown = [&] { return (floating->GetDlgItem(kJukeboxLoading)->GetStyle() & WS_VISIBLE) != 0; };
    EXPECT_FALSE(loadingShown());
    floating->SendMessage(WM_JUKEBOX_LOADING);
    EXPECT_TRUE(loadingShown());
    floating->SendMessage(WM_JUKEBOX_LOADED);
    EXPECT_FALSE(loadingShown());
    floating->ShowWindow(SW_SHOW);
    AfxPumpPending();
    EXPECT_EQ(Text(*floating, kJukeboxNowPlaying), CString("tune.mid"));
    ASSERT_TRUE(RunToEnd());
    AfxPumpPending();
    EXPECT_EQ(Text(*floating, kJukeboxNowPlaying), CString("----"));
    EXPECT_EQ(Text(*floating, kJukeboxNextUp), CString("----"));
    floating->DestroyWindow();
    EXPECT_EQ(GetJukeboxFloating(false, nullptr), nullptr);
}

}  // namespace
