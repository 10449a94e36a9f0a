// The song dialogs as the program runs them on a MIDI file it opened: the play range stored in the
// song, the velocity and duration of marked notes changed as one action, and the conversion into a
// new score with the options chosen in its dialog.
#include "DocumentTestSupport.h"

#include "console/MidiConsole.h"
#include "console/mididlg/MidiNewTrackDialog.h"
#include "console/songdlg/Midi2ScoreDialog.h"
#include "console/songdlg/MidiPlayRangeDialog.h"
#include "console/songdlg/MidiVelocityDurationDialog.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiEditCommands.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WaitCursor.h"
#include "res/strings/StringIds.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/midi/convert/MidiFileBytes.h"
#include "tests/platform/ui/ScriptWindow.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

using namespace doctest_support;

std::vector<CMidiNote*> Notes(CMidi& song)
{
    std::vector<CMidiNote*> notes;
    for (int p = 0; p < song.GetPartCount(); ++p)
        for (int t = 0; t < song.GetPart(p)->GetTrackCount(); ++t) {
            CMidiTrack* track = song.GetPart(p)->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                CMidiMeasure* measure = track->GetMeasureByIndex(m);
                for (int i = 0; i < measure->GetEventCount(); ++i)
                    if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && !note->GetPreviousPiece())
                        notes.push_back(note);
            }
        }
    return notes;
}

class AppSongDialogs : public AppDocument {
protected:
    void SetUp() override
    {
        AppDocument::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    }
    void TearDown() override
    {
        script.DestroyWindow();
        AppDocument::TearDown();
    }

    // The MIDI fixture opened as the user opens a file; null (and the test skipped) without it.
    CKantorel4Doc* OpenFixture(const char* leaf)
    {
        const fs::path folder = midi_file_test::FixtureFolder();
        if (folder.empty() || !fs::exists(folder / leaf)) return nullptr;
        const std::string path = Path(std::string("data/") + leaf);
        fs::copy_file(folder / leaf, path, fs::copy_options::overwrite_existing);
        return dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(path.c_str()));
    }

    // Runs the command with the script driving the dialog it opens (the active window then).
    template <class Dialog>
    void RunWith(CCmdTarget& target, UINT command, std::function<void(Dialog&)> body)
    {
        bool ran = false;
        script.RunWhenUp([&] {
            auto* dlg = dynamic_cast<Dialog*>(CWnd::GetActiveWindow());
            ASSERT_NE(dlg, nullptr) << "no dialog came up";
            ran = true;
            body(*dlg);
        });
        target.OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
        AfxPumpPending();
        EXPECT_TRUE(ran);
    }
    static void Command(CDialog& dlg, int id)
    {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
    }

    dialogtest::CScriptWnd script;
};

TEST_F(AppSongDialogs, PlayRangeIsStoredInTheSongAndTheWholeSongComesBack)
{
    CKantorel4Doc* doc = OpenFixture("test-c-major-scale.mid");
    if (!doc) GTEST_SKIP() << "the MIDI fixtures are not there";
    CMidi& song = *doc->GetMidi();
    const int count = song.GetMeasureCount();
    ASSERT_GE(count, 2);
    ASSERT_TRUE(song.IsPlayingWholeSong());
    RunWith<CMidiPlayRangeDialog>(*doc, ID_DOC_SET_PLAY_RANGE, [&](CMidiPlayRangeDialog& dlg) {
        EXPECT_EQ(1, dlg.m_from);
        EXPECT_EQ(count, dlg.m_to);
        // 0 is refused with the range message; then measures 2 to the last, looping.
        CMessageBoxService::Instance().ClearShown();
        dlg.SetDlgItemText(CMidiPlayRangeDialog::kFrom, "0");
        Command(dlg, IDOK);
        EXPECT_EQ(1u, CMessageBoxService::Instance().Shown().size());
        dlg.SetDlgItemText(CMidiPlayRangeDialog::kFrom, "2");
        dlg.CheckDlgButton(CMidiPlayRangeDialog::kLoop, BST_CHECKED);
        Command(dlg, IDOK);
    });
    EXPECT_FALSE(song.IsPlayingWholeSong());
    EXPECT_EQ(1, song.GetPlayRangeFirstMeasure());
    EXPECT_EQ(count - 1, song.GetPlayRangeLastMeasure());
    EXPECT_TRUE(song.IsLooping());

    RunWith<CMidiPlayRangeDialog>(*doc, ID_DOC_SET_PLAY_RANGE, [&](CMidiPlayRangeDialog& dlg) {
        EXPECT_EQ(CString("2"), [&] { CString t; dlg.GetDlgItemText(CMidiPlayRangeDialog::kFrom, t); return t; }());
        Command(dlg, CMidiPlayRangeDialog::kFirst);
        Command(dlg, CMidiPlayRangeDialog::kLast);
        Command(dlg, IDOK);
    });
    EXPECT_TRUE(song.IsPlayingWholeSong()) << "1 to the last measure is the whole song again";
    EXPECT_TRUE(song.IsLooping());
}

TEST_F(AppSongDialogs, VelocityAndDurationOfTheMarkedNotesChangeAsOneAction)
{
    CKantorel4Doc* doc = OpenFixture("test-c-major-scale.mid");
    if (!doc) GTEST_SKIP() << "the MIDI fixtures are not there";
    CMidi& song = *doc->GetMidi();
    std::vector<CMidiNote*> notes = Notes(song);
    ASSERT_GE(notes.size(), 2u);
    CMidiTrack* track = notes[0]->GetMeasure()->GetTrack();
    CView* view = doc->OpenMidiView(0, track->GetPart(), track);
    ASSERT_NE(view, nullptr);
    AfxPumpPending();
    notes[0]->Mark();
    const int velocity = notes[0]->GetVelocity();
    const int length = notes[0]->GetPlayedLength();
    const int otherVelocity = notes[1]->GetVelocity();
    const size_t actions = doc->GetHistory().GetCount();

    // Both at 100: nothing changes and nothing is recorded.
    RunWith<CMidiVelocityDurationDialog>(*view, ID_MIDI_VELOCITY_DURATION, [&](CMidiVelocityDurationDialog& dlg) {
        Command(dlg, IDOK);
    });
    EXPECT_EQ(actions, doc->GetHistory().GetCount());

    RunWith<CMidiVelocityDurationDialog>(*view, ID_MIDI_VELOCITY_DURATION, [&](CMidiVelocityDurationDialog& dlg) {
        dlg.SetDlgItemText(CMidiVelocityDurationDialog::kVelocity, "50");
        dlg.SetDlgItemText(CMidiVelocityDurationDialog::kDuration, "200");
        Command(dlg, IDOK);
    });
    ASSERT_EQ(actions + 1, doc->GetHistory().GetCount());
    EXPECT_EQ(static_cast<UINT>(MIDI_LABEL_VELOCITY_DURATION), doc->GetHistory().GetUndoLabelId());
    notes = Notes(song);
    EXPECT_NEAR(velocity / 2.0, notes[0]->GetVelocity(), 0.5);
    EXPECT_EQ(length * 2, notes[0]->GetPlayedLength());
    EXPECT_EQ(otherVelocity, notes[1]->GetVelocity()) << "a note without the mark";

    ASSERT_TRUE(doc->GetHistory().Undo());
    notes = Notes(song);
    EXPECT_EQ(velocity, notes[0]->GetVelocity());
    EXPECT_EQ(length, notes[0]->GetPlayedLength());
    ASSERT_TRUE(doc->GetHistory().Redo());
    notes = Notes(song);
    EXPECT_NEAR(velocity / 2.0, notes[0]->GetVelocity(), 0.5);
    EXPECT_EQ(length * 2, notes[0]->GetPlayedLength());
}

// Convert MIDI to score on a file the program opened: a grid of 1/16 puts every note start on the
// sixteenths and opens a new score document of the song's bars; the wait cursor that showed before
// the dialog shows again after it.
TEST_F(AppSongDialogs, ConversionWithASixteenthGridOpensANewScore)
{
    CKantorel4Doc* doc = OpenFixture("test-c-major-scale.mid");
    if (!doc) GTEST_SKIP() << "the MIDI fixtures are not there";
    CMidi& song = *doc->GetMidi();
    const int grid = song.GetDivision() / 4;
    ASSERT_GT(grid, 0);
    const int before = App().CountDocuments(1);
    AfxBeginWaitCursor();
    RunWith<CMidi2ScoreDialog>(*doc, ID_DOC_MIDI_TO_SCORE, [&](CMidi2ScoreDialog& dlg) {
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        dlg.CheckDlgButton(CMidi2ScoreDialog::kNone, BST_UNCHECKED);
        Command(dlg, CMidi2ScoreDialog::kNone);
        EXPECT_EQ(6, static_cast<int>(dlg.SendDlgItemMessage(CMidi2ScoreDialog::kNoteOnGrid, CB_GETCURSEL)));
        Command(dlg, IDOK);
    });
    EXPECT_EQ(::LoadCursor(nullptr, IDC_WAIT), ::GetCursor());
    AfxEndWaitCursor();

    for (CMidiNote* note : Notes(song)) EXPECT_EQ(0, note->GetAbsoluteTime() % grid) << note->GetAbsoluteTime();
    ASSERT_EQ(before + 1, App().CountDocuments(1));
    auto* made = dynamic_cast<CKantorel4Doc*>(App().m_pScoreTemplate->GetDocuments().back());
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->HasScore());
    ASSERT_EQ(song.GetPartCount(), made->GetScore()->GetPartCount());
    CSystemManager* bars = made->GetScore()->GetPart(0)->GetGrid();
    EXPECT_EQ(song.GetPart(0)->GetSystemCount(), bars->GetSystemCount());
    EXPECT_GE(bars->GetStaffCount(), 1);
}

// A six-bar song as a sequencer writes it: 4/4 at 120, a sixteenth run in bar 1, quarters after it
// up to the bar line that ends bar 6, and a change to 150 at the start of bar 5. The score it is
// converted into has the six bars and no more, a tempo mark shown at the start of bar 1 and of
// bar 5, and the sixteenths' beams clear of their note heads.
TEST_F(AppSongDialogs, ConversionKeepsTheBarsTheTempoChangeAndClearBeams)
{
    using namespace midi_file_test;
    const int division = 480, bar = division * 4, sixteenth = division / 4;
    // Events at absolute ticks, written as a track chunk in time order (note-offs first at a tick).
    struct At {
        int tick;
        Bytes bytes;
    };
    const auto track = [](std::vector<At> events) {
        std::stable_sort(events.begin(), events.end(), [](const At& a, const At& b) { return a.tick < b.tick; });
        Bytes out;
        int now = 0;
        for (const At& e : events) {
            Append(out, VarLen(static_cast<DWORD>(e.tick - now)));
            Append(out, e.bytes);
            now = e.tick;
        }
        Append(out, EndOfTrack());
        return Track(out);
    };
    const std::vector<At> conductor = {
        {0, {0xFF, 0x58, 4, 4, 2, 24, 8}}, {0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}}, {4 * bar, {0xFF, 0x51, 3, 0x06, 0x1A, 0x80}}};
    std::vector<At> notes = {{0, {0xC0, 0}}};
    const auto note = [&](int tick, int length, BYTE key) {
        notes.push_back({tick + length, {0x80, key, 0}});
        notes.push_back({tick, {0x90, key, 100}});
    };
    const BYTE run[] = {64, 65, 67, 69};
    for (int i = 0; i < 16; ++i) note(i * sixteenth, sixteenth, run[i % 4]);
    for (int i = 0; i < 20; ++i) note(bar + i * division, division, 67);
    const Bytes file = Cat({Header(1, 2, division), track(conductor), track(notes)});
    const std::string path = Path("data/six-bars.mid");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(6, doc->GetMidi()->GetPart(0)->GetSystemCount()) << "a note that ends on a bar line makes no bar after it";

    RunWith<CMidi2ScoreDialog>(*doc, ID_DOC_MIDI_TO_SCORE, [&](CMidi2ScoreDialog& dlg) { Command(dlg, IDOK); });
    auto* made = dynamic_cast<CKantorel4Doc*>(App().m_pScoreTemplate->GetDocuments().back());
    ASSERT_TRUE(made && made != doc && made->HasScore());
    CSystemManager* bars = made->GetScore()->GetPart(0)->GetGrid();
    EXPECT_EQ(6, bars->GetSystemCount()) << "the score ends with the last bar that holds music";

    // Tempo marks (bar, bpm, shown), each at the start of its bar.
    std::vector<std::tuple<int, int, bool>> marks;
    for (int b = 0; b < bars->GetSystemCount(); ++b)
        for (int s = 0; s < bars->GetStaffCount(); ++s)
            if (CMeasure* measure = bars->GetSystem(b)->GetMeasure(s))
                for (int i = 0; i < measure->GetChunkCount(); ++i)
                    if (auto* mark = dynamic_cast<CTempoMarkChunk*>(measure->GetChunk(i))) {
                        EXPECT_EQ(0, mark->GetPosition()) << "bar " << b + 1;
                        marks.emplace_back(b + 1, mark->GetBpm(), mark->IsDisplayed());
                    }
    EXPECT_EQ((std::vector<std::tuple<int, int, bool>>{{1, 120, true}, {5, 150, true}}), marks);

    // Every sixteenth of bar 1 is beamed, its stem reaching at least five steps beyond its head.
    CMeasure* first = bars->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(first, nullptr);
    int beamed = 0;
    for (int i = 0; i < first->GetChunkCount(); ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(first->GetChunk(i)))
            if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0)); stem && stem->HasBeam()) {
                ++beamed;
                EXPECT_GE(std::abs(stem->GetEffectiveStemHeight()), 5 * 256) << "the beam lies on the head at " << event->GetStartTime();
            }
    EXPECT_EQ(16, beamed);
}

// "By MIDI Channel" is offered for a format-0 file, whose one track holds every channel, and not
// for a format-1 file, whose tracks are separate already.
TEST_F(AppSongDialogs, ChannelSplitIsOfferedForAFormatZeroFileOnly)
{
    for (const auto& [leaf, offered] : {std::pair<const char*, bool>{"test-2-tracks-type-0.mid", true}, {"test-2-tracks-type-1.mid", false}}) {
        SCOPED_TRACE(leaf);
        CKantorel4Doc* doc = OpenFixture(leaf);
        if (!doc) GTEST_SKIP() << "the MIDI fixtures are not there";
        const bool expected = offered;  // clang 14 cannot capture a structured binding
        RunWith<CMidi2ScoreDialog>(*doc, ID_DOC_MIDI_TO_SCORE, [&](CMidi2ScoreDialog& dlg) {
            EXPECT_EQ(expected, dlg.IsDlgButtonChecked(CMidi2ScoreDialog::kByChannel) != 0);
            EXPECT_EQ(expected, dlg.GetDlgItem(CMidi2ScoreDialog::kByChannel)->IsWindowEnabled() != FALSE);
            Command(dlg, IDCANCEL);
        });
    }
}

TEST_F(AppSongDialogs, RecordWithTwoHandsArmsTwoStackedViewsTheRightHandAbove)
{
    CKantorel4Doc* doc = OpenFixture("test-c-major-scale.mid");
    if (!doc) GTEST_SKIP() << "the MIDI fixtures are not there";
    UseEngine();
    AllowRecording();
    // The console's Play button shows a state the song does not have until code 13 refreshes it.
    if (!MidiConsoleShows(doc->GetSong()))
        doc->OnShowConsole();
    ASSERT_NE(CMidiConsole::GetCurrent(), nullptr);
    CVZButton& play = CMidiConsole::GetCurrent()->GetTransportButton(console_ids::kPlay);
    play.SetState(2);
    CMidi& song = *doc->GetMidi();
    CMidiTrack* left = nullptr;
    CMidiTrack* right = nullptr;
    RunWith<CMidiNewTrackDialog>(*doc, ID_DOC_RECORD, [&](CMidiNewTrackDialog& dlg) {
        right = dlg.m_track;
        Command(dlg, 3);  // a new track: the left hand
        left = dlg.m_track;
        Command(dlg, 1158);
        const int row = static_cast<int>(dlg.SendDlgItemMessage(20891, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                reinterpret_cast<LPARAM>(right->GetName().GetString())));
        dlg.SendDlgItemMessage(20891, LB_SETCURSEL, static_cast<WPARAM>(row));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(20891, LBN_SELCHANGE), reinterpret_cast<LPARAM>(dlg.GetDlgItem(20891)->GetSafeHwnd()));
        Command(dlg, IDOK);
    });
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, right);
    EXPECT_EQ(left->GetPart()->GetTrackIndex(left), right->GetPart()->GetTrackIndex(right) + 1);
    ASSERT_NE(doc->GetRecordTarget(0), nullptr);
    ASSERT_NE(doc->GetRecordTarget(1), nullptr);
    CRect lower, upper;
    doc->GetRecordTarget(0)->GetParentFrame()->GetWindowRect(&lower);
    doc->GetRecordTarget(1)->GetParentFrame()->GetWindowRect(&upper);
    EXPECT_EQ(upper.bottom, lower.top);
    EXPECT_EQ(upper.Width(), lower.Width());
    EXPECT_EQ(play.GetState(), 0);
    EXPECT_GE(song.GetPart(0)->GetTrackCount(), 2);
    // Picked again: both targets go.
    doc->OnCmdMsg(ID_DOC_RECORD, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(doc->GetRecordTarget(0), nullptr);
    EXPECT_EQ(doc->GetRecordTarget(1), nullptr);
}

}  // namespace
