// The document's song commands: the console toggle, converting a song into a new score, the score
// view of a song, recording options, metronome and drum track dialogs, device changes, the page
// layout bracket, the shuttle steps of Play-Pause and quantising a take into a score.
#include "DocumentTestSupport.h"

#include "console/MidiConsole.h"

#include "app/settings/Paths.h"
#include "console/mididlg/MidiMetronomeDialog.h"
#include "console/mididlg/MidiNewTrackDialog.h"
#include "console/songdlg/Midi2ScoreDialog.h"
#include "console/songdlg/MidiPlayRangeDialog.h"
#include "midi/convert/VoiceAssignment.h"
#include "midi/views/MidiViewBase.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "tools/scrstrucbuild/ScoreStructure4.h"
#include "view/ScoreView.h"
#include "app/settings/SystemTemplates.h"
#include "midi/convert/MidiToScore.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/Resources.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreOperations.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/Measure.h"
#include "undo/core/OperationTransaction.h"
#include "midi/model/MidiIterator.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/ui/Controls.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tools/drumdlg/DrumTrackCreateDialog.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

using namespace doctest_support;

class AppSongCommands : public AppDocument {
protected:
    // A note on the first note track of a new MIDI document.
    static CMidiNote* AddNote(CKantorel4Doc& doc, int tick)
    {
        CMidiTrack* track = doc.GetMidi()->GetPart(0)->GetTrack(1);
        auto owned = std::make_unique<CMidiNote>(doc.GetMidi()->NewObjectId(), 60, 100, 0, 0);
        CMidiNote* note = owned.get();
        EXPECT_TRUE(track->PlaceEvent(std::move(owned), tick));
        track->SetNoteLength(note, 100);
        return note;
    }
    static bool Checked(CKantorel4Doc& doc, UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(&doc, TRUE);
        return ui.m_nCheck != 0;
    }
    size_t CountOf(const std::string& s) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), s)); }
};

TEST_F(AppSongCommands, UpdateHandlersFollowTheEngineAndTheData)
{
    CKantorel4Doc* score = NewDocument(0);
    CKantorel4Doc* midi = NewDocument(0x20000);
    ASSERT_NE(score, nullptr);
    ASSERT_NE(midi, nullptr);
    const struct {
        UINT id;
        bool before;                 // enabled for the song without the engine and the console
        bool scoreAfter, midiAfter;  // with them
    } cases[] = {
        {ID_DOC_MIDI_TO_SCORE, true, false, true},  // a score's own song is converted already
        {ID_DOC_EXTERNAL_TIMER, false, true, true},
        {ID_DOC_SYNCHRO_START, false, true, true},
        {ID_DOC_METRONOME, false, true, true},
        {ID_DOC_METRONOME_SETTINGS, true, true, true},
        {ID_DOC_DRUM_TRACK_SETTINGS, false, false, false},  // no percussion is used
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Enabled(*score, c.id), c.before && c.scoreAfter) << c.id;
        EXPECT_EQ(Enabled(*midi, c.id), c.before) << c.id;
    }
    // The disabled ones, arriving all the same, do nothing.
    calls.clear();
    for (const auto& c : cases)
        if (!c.before) midi->OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(App().GetHiddenBool(1430));
    UseEngine();
    for (const auto& c : cases) {
        EXPECT_EQ(Enabled(*score, c.id), c.scoreAfter) << c.id;
        EXPECT_EQ(Enabled(*midi, c.id), c.midiAfter) << c.id;
    }
    // The option commands check their application option and toggle it.
    const struct {
        UINT id;
        int option;
    } options[] = {{ID_DOC_EXTERNAL_TIMER, 1430}, {ID_DOC_SYNCHRO_START, 1440}, {ID_DOC_METRONOME, 1431}};
    for (const auto& o : options) {
        const bool before = App().GetHiddenBool(o.option);
        EXPECT_EQ(Checked(*midi, o.id), before) << o.id;
        ASSERT_TRUE(midi->OnCmdMsg(o.id, CN_COMMAND, nullptr, nullptr));
        EXPECT_EQ(App().GetHiddenBool(o.option), !before) << o.id;
        EXPECT_EQ(Checked(*score, o.id), !before) << o.id;
    }
    // The console command: enabled with a song, checked while the console shows this song.
    EXPECT_TRUE(Enabled(*score, ID_DOC_PLAYBACK_CONSOLE));
    EXPECT_TRUE(Enabled(*midi, ID_DOC_PLAYBACK_CONSOLE));
    EXPECT_FALSE(Checked(*midi, ID_DOC_PLAYBACK_CONSOLE));
    midi->OnShowConsole();
    EXPECT_TRUE(Checked(*midi, ID_DOC_PLAYBACK_CONSOLE));
    EXPECT_FALSE(Checked(*score, ID_DOC_PLAYBACK_CONSOLE));
    CloseMidiConsole();
    EXPECT_TRUE(Answer<CMidiMetronomeDialog>([&] { midi->OnMetronomeSettings(); },
                                             [](CMidiMetronomeDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL); }));
}

TEST_F(AppSongCommands, TheConsoleCommandClosesItsOwnConsoleAndShowsAnyOther)
{
    // Scores: their own songs, so a user close offers no conversion.
    CKantorel4Doc* first = NewDocument(0);
    CKantorel4Doc* second = NewDocument(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const struct {
        CKantorel4Doc* command;
        CKantorel4Doc* shown;  // the document whose song the console shows afterwards, or none
    } cases[] = {
        {first, first},     // no console: made for this song
        {second, second},   // shown for another song: switched to this one
        {second, nullptr},  // shown for this song: closed
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.command->OnCmdMsg(ID_DOC_PLAYBACK_CONSOLE, CN_COMMAND, nullptr, nullptr));
        AfxPumpPending();
        CMidiConsole* console = CMidiConsole::GetCurrent();
        if (!c.shown) {
            EXPECT_EQ(console, nullptr);
            continue;
        }
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(console->GetSong(), c.shown->GetSong());
        // Its hidden view went with the song to the song's document.
        EXPECT_EQ(console->GetViewProxy()->GetDocument(), c.shown);
    }
    EXPECT_TRUE(ShownTexts().empty());
}

TEST_F(AppSongCommands, AnOpenConsoleFollowsTheDocumentOfTheFrameThatBecomesActive)
{
    CKantorel4Doc* first = NewDocument(0x20000);
    CKantorel4Doc* second = NewDocument(0x20000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(first->GetFrames().empty());
    ASSERT_FALSE(second->GetFrames().empty());
    const struct {
        bool open;                // a console shows the first song before the activation
        CKantorel4Doc* activated;
        CKantorel4Doc* shown;     // whose song the console shows afterwards, or none
    } cases[] = {
        {false, first, nullptr},  // no console: nothing opens
        {true, second, second},   // it moves to the new active song
        {false, second, second},  // the same frame again: no change
    };
    for (const auto& c : cases) {
        if (c.open && !MidiConsoleShows(first->GetSong()))
            first->OnShowConsole();
        c.activated->GetFrames().front()->ActivateFrame();
        AfxPumpPending();
        CMidiConsole* console = CMidiConsole::GetCurrent();
        EXPECT_EQ(console ? console->GetSong() : nullptr, c.shown ? c.shown->GetSong() : nullptr);
    }
    // Moved because another document became active: no conversion was offered.
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("conversion", 0) == 0; }));
}

// The conversion dialog's OK with the sixteenth grids (30 ticks at 120 per quarter), note-on and
// duration, one voice at most and the fifth measures-per-system entry; the shown grid noted.
void ConvertWithOptions(CMidi2ScoreDialog& dlg, int& shownGrid)
{
    shownGrid = dlg.GetNoteOnGridTicks();
    // Quantisation on: the grids go to sixteenths.
    dlg.CheckDlgButton(CMidi2ScoreDialog::kNone, BST_UNCHECKED);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CMidi2ScoreDialog::kNone, BN_CLICKED),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(CMidi2ScoreDialog::kNone)->GetSafeHwnd()));
    dlg.CheckRadioButton(CMidi2ScoreDialog::kNoteOff, CMidi2ScoreDialog::kNoteDuration, CMidi2ScoreDialog::kNoteDuration);
    dlg.SendDlgItemMessage(CMidi2ScoreDialog::kMaxVoices, CB_SETCURSEL, 1);
    dlg.SendDlgItemMessage(CMidi2ScoreDialog::kMeasuresPerSystem, CB_SETCURSEL, 4);
    dlg.SendMessage(WM_COMMAND, IDOK);
}

TEST_F(AppSongCommands, ConvertingASongQuantisesItAndMakesANewScoreDocument)
{
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidiNote* note = AddNote(*doc, 7);
    auto cancel = [](CMidi2ScoreDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL); };
    // Cancel: the song stays and no document is made.
    EXPECT_TRUE(Answer<CMidi2ScoreDialog>([&] { doc->OnMidiToScore(); }, cancel));
    EXPECT_EQ(note->GetAbsoluteTime(), 7);
    EXPECT_EQ(App().CountDocuments(1), 1);
    // OK: the song is put on the grid, the job takes the voice limit and the measures per system,
    // runs in the new document's creation and ends with the command.
    int grid = 0;
    EXPECT_TRUE(Answer<CMidi2ScoreDialog>([&] { ASSERT_TRUE(doc->OnCmdMsg(ID_DOC_MIDI_TO_SCORE, CN_COMMAND, nullptr, nullptr)); },
                                          [&](CMidi2ScoreDialog& dlg) { ConvertWithOptions(dlg, grid); }));
    EXPECT_EQ(grid, 30);
    EXPECT_EQ(note->GetAbsoluteTime(), 0);
    EXPECT_EQ(GetVoiceLimit(), 1);
    EXPECT_EQ(GetMeasuresPerSystem(), 4);
    EXPECT_EQ(CMidiToScoreJob::GetPending(), nullptr);
    EXPECT_EQ(App().CountDocuments(1), 2);
    auto* made = dynamic_cast<CKantorel4Doc*>(App().m_pScoreTemplate->GetDocuments().back());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->HasScore());
    EXPECT_EQ(App().m_dwFlags, 0u);
    EXPECT_EQ(App().GetHiddenInt(PROP_MIDI_CONVERSIONS_COUNTER), 1);
    // A transcription that fails (a part needing more staves than a score part holds) leaves no
    // document and no request for the next one.
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    while (part->GetTrackCount() <= CSystemManager::kMaxStaves + 2) {
        CMidiTrack* track = InsertMidiTrack(*doc->GetTransaction(), part, part->GetTrackCount(), "more");
        ASSERT_NE(track, nullptr);
        auto owned = std::make_unique<CMidiNote>(doc->GetMidi()->NewObjectId(), 60, 100, 0, 0);
        CMidiNote* added = owned.get();
        ASSERT_TRUE(track->PlaceEvent(std::move(owned), 0));
        track->SetNoteLength(added, 100);
    }
    EXPECT_TRUE(Answer<CMidi2ScoreDialog>([&] { doc->OnMidiToScore(); }, [&](CMidi2ScoreDialog& dlg) { ConvertWithOptions(dlg, grid); }));
    EXPECT_EQ(App().CountDocuments(1), 2);
    EXPECT_EQ(App().m_dwFlags, 0u);
    EXPECT_EQ(CMidiToScoreJob::GetPending(), nullptr);
    EXPECT_EQ(App().GetHiddenInt(PROP_MIDI_CONVERSIONS_COUNTER), 1);
}

TEST_F(AppSongCommands, ASongWithoutItsScoreIsOfferedForConversion)
{
    CKantorel4Doc* score = NewDocument(0);
    CKantorel4Doc* other = NewDocument(0);
    CKantorel4Doc* midi = NewDocument(0x20000);
    ASSERT_NE(score, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(midi, nullptr);
    auto cancel = [](CMidi2ScoreDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL); };
    // Closing the console of a song alone opens the conversion; a score's console does not.
    EXPECT_FALSE(Answer<CMidi2ScoreDialog>([&] { score->OnConsoleClosed(); }, cancel));
    EXPECT_TRUE(Answer<CMidi2ScoreDialog>([&] { midi->OnConsoleClosed(); }, cancel));
    // QSN View: a song alone converts; a score brings its window forward.
    EXPECT_TRUE(Answer<CMidi2ScoreDialog>([&] { ASSERT_TRUE(midi->OnCmdMsg(ID_DOC_QSN_VIEW, CN_COMMAND, nullptr, nullptr)); }, cancel));
    auto* main = dynamic_cast<CMDIFrameWnd*>(App().m_pMainWnd);
    ASSERT_NE(main, nullptr);
    CView* scoreView = score->GetViews().front();
    ASSERT_NE(main->MDIGetActive(), scoreView->GetParentFrame());
    EXPECT_FALSE(Answer<CMidi2ScoreDialog>([&] { score->OnQsnView(); }, cancel));
    EXPECT_EQ(main->MDIGetActive(), scoreView->GetParentFrame());
    // A view of scanned pages (the scan pane of a split frame) is no score view.
    auto* scan = dynamic_cast<CKantorel4View*>(other->GetViews().front());
    ASSERT_NE(scan, nullptr);
    scan->SetPane(0, 2);
    EXPECT_TRUE(Answer<CMidi2ScoreDialog>([&] { other->OnQsnView(); }, cancel));
    EXPECT_EQ(main->MDIGetActive(), scoreView->GetParentFrame());
    scan->SetPane(0, 0);
}

TEST_F(AppSongCommands, DeviceChangesSendEveryInstrumentAgainAndLockForTheVstPlayer)
{
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidiInstrumentList* list = doc->GetInstrumentList();
    ASSERT_EQ(doc->GetMidi()->GetInstrumentList(), list);
    CMidiInstrument* played = list->CreateInstrument();
    CMidiInstrument* idle = list->CreateInstrument();
    played->AddNoteUse();
    for (int i = 0; i < list->GetCount(); ++i) {
        list->GetAt(i)->SetChanged(false);
        list->GetAt(i)->SetLocked(false);
    }
    for (const bool vst : {true, false}) {
        // The VST player is the output while it is the process's host.
        std::unique_ptr<CNativeSoundsPlayer> player = vst ? std::make_unique<CNativeSoundsPlayer>() : nullptr;
        doc->OnMidiDevicesChanged();
        EXPECT_EQ(doc->GetMidi()->GetInstrumentsLocked(), vst);
        EXPECT_EQ(played->IsLocked(), vst);
        EXPECT_FALSE(idle->IsLocked());
        for (int i = 0; i < list->GetCount(); ++i) EXPECT_TRUE(list->GetAt(i)->IsChanged()) << i;
        for (int i = 0; i < list->GetCount(); ++i) list->GetAt(i)->SetChanged(false);
    }
}

// The pattern capture opens with the document's pattern name, style and length; Cancel keeps them,
// a capture stores the name and the chosen style back and writes the pattern file.
TEST_F(AppSongCommands, DrumPatternCaptureNeedsUsedPercussionAndKeepsNameAndStyle)
{
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidiInstrument* drums = doc->GetInstrumentList()->CreateInstrument();
    drums->SetPercussion(true);
    EXPECT_FALSE(Enabled(*doc, ID_DOC_DRUM_TRACK_SETTINGS));
    doc->OnCreateDrumPattern();  // does nothing: no dialog opens to hang the test
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    ASSERT_NE(part, nullptr);
    if (part->GetTrackCount() < 2) part->AppendTrack(std::make_unique<CMidiTrack>(doc->GetMidi()->NewObjectId(), part, false));
    while (part->GetSystemCount() < 2) part->AppendSystem(true);
    ASSERT_NE(InsertNote(*doc->GetTransaction(), part->GetSystemByIndex(0)->GetTrackMeasure(part->GetTrack(1)), drums, 120, 60, 38, 90), nullptr);
    EXPECT_TRUE(Enabled(*doc, ID_DOC_DRUM_TRACK_SETTINGS));

    const fs::path folder = fs::path(::testing::TempDir()) / "drum-capture-app";
    fs::remove_all(folder);
    CDrumData::SetPatternFolders(CString(folder.string().c_str()), CString());
    doc->GetDrumData().SetName("Pop");
    doc->GetDrumData().SetStyle(1);
    doc->GetDrumData().RaiseLength(2);
    dialogtest::CScriptWnd script;
    ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    const struct {
        bool ok;
        const char* name;
        int style;
    } cases[] = {{false, "Pop", 1}, {true, "Rock", 3}};
    for (const auto& c : cases) {
        bool seen = false;
        script.RunWhenUp([&] {
            auto* dlg = dynamic_cast<CDrumTrackCreateDialog*>(CWnd::GetActiveWindow());
            ASSERT_NE(dlg, nullptr);
            CString text;
            dlg->GetDlgItemText(CDrumTrackCreateDialog::kName, text);
            CComboBox* styles = &dlg->m_styleList;
            seen = text == "Pop" && styles->GetItemData(styles->GetCurSel()) == 1 &&
                   dlg->GetDlgItemInt(CDrumTrackCreateDialog::kLength) == 2;
            if (!c.ok) {
                dlg->SendMessage(WM_COMMAND, IDCANCEL);
                return;
            }
            dlg->SetDlgItemText(CDrumTrackCreateDialog::kName, "Rock");
            for (int i = 0; i < styles->GetCount(); ++i)
                if (styles->GetItemData(i) == 3) styles->SetCurSel(i);
            dlg->SendMessage(WM_COMMAND, IDOK);
        });
        ASSERT_TRUE(doc->OnCmdMsg(ID_DOC_DRUM_TRACK_SETTINGS, CN_COMMAND, nullptr, nullptr));
        EXPECT_TRUE(seen);
        EXPECT_STREQ(doc->GetDrumData().GetName().GetString(), c.name);
        EXPECT_EQ(doc->GetDrumData().GetStyle(), c.style);
        EXPECT_EQ(fs::exists(folder / "Rock.krd"), c.ok);
    }
    script.DestroyWindow();
    CDrumData::SetPatternFolders(CString(), CString());
    fs::remove_all(folder);
}

// A pattern assigned from the third bar plays there and not in the gap before it.
TEST_F(AppSongCommands, TheAutomaticDrumTrackPlaysItsPatternInTheAssignedBars)
{
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    const fs::path folder = fs::path(::testing::TempDir()) / "drum-track-play";
    fs::remove_all(folder);
    CDrumData::SetPatternFolders(CString(folder.string().c_str()), CString());
    CDrumData rock;
    rock.SetName("Rock");
    for (const CDrumEvent& e : {CDrumEvent{0, 0, 0, 36, 500, 100}, CDrumEvent{0, 2, 0, 38, 500, 100}}) rock.AddEvent(e);
    ASSERT_TRUE(rock.Save());
    CMidiPart* midiPart = doc->GetMidi()->GetPart(0);
    ASSERT_NE(midiPart, nullptr);
    const int bars = midiPart->GetSystemCount();
    ASSERT_GE(bars, 3);
    CDrumTrackSettings settings;
    settings.SetPatternFrom("Rock", 2);
    doc->GetTransaction()->Begin(IDS_CHANGE_DRUM_TRACK_PATTERN);
    doc->GetTransaction()->Add(std::make_unique<COpScoreDrumTrack>(doc->GetScore(), settings, doc->GetScore()->GetPart(0)));
    doc->GetTransaction()->End();
    CMidiTrack* drums = midiPart->GetDrumTrack();
    ASSERT_NE(drums, nullptr);
    std::vector<int> notesPerBar(static_cast<size_t>(bars), 0);
    CMidiFlatIterator walk(true, doc->GetMidi(), false);
    walk.Seek(0, 0);
    while (walk.Next()) {
        CMidiTrackEvent* event = walk.GetPosition().event;
        if (event && event->GetTrack() == drums && dynamic_cast<CMidiNote*>(event))
            ++notesPerBar[static_cast<size_t>(event->GetMeasure()->GetSystem()->GetIndex())];
    }
    for (int bar = 0; bar < bars; ++bar) EXPECT_EQ(notesPerBar[static_cast<size_t>(bar)], bar < 2 ? 0 : 2) << bar;
    CDrumData::SetPatternFolders(CString(), CString());
    fs::remove_all(folder);
}

TEST_F(AppSongCommands, PageLayoutEditingDropsTheRedoTailOnlyWhenTheHistoryMoved)
{
    CKantorel4Doc* doc = NewDocument(0);
    CKantorel4Doc* midi = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(midi, nullptr);
    EXPECT_FALSE(midi->BeginPrintLayout());
    COperationHistory& history = doc->GetHistory();
    for (int bpm : {70, 80, 90}) doc->GetScore()->ChangeDefaultTempo(*doc->GetTransaction(), 4, 0, bpm);
    ASSERT_EQ(history.GetCount(), 3u);
    ASSERT_TRUE(history.Undo());
    ASSERT_TRUE(history.Undo());
    // Nothing changed meanwhile: the redo tail stays.
    EXPECT_TRUE(doc->BeginPrintLayout());
    doc->EndPrintLayout();
    EXPECT_EQ(history.GetCount(), 3u);
    // Redone in the preview: what lies after it goes.
    EXPECT_TRUE(doc->BeginPrintLayout(doc->GetViews().front()));
    ASSERT_TRUE(history.Redo());
    doc->EndPrintLayout();
    EXPECT_EQ(history.GetCount(), 2u);
    EXPECT_EQ(history.GetCurrentIndex(), 1);
    // An end without a beginning changes nothing.
    ASSERT_TRUE(history.Undo());
    doc->EndPrintLayout();
    EXPECT_EQ(history.GetCount(), 2u);
    // Only scanned pages (the scan pane of a split frame): no view to edit in.
    auto* scan = dynamic_cast<CKantorel4View*>(doc->GetViews().front());
    ASSERT_NE(scan, nullptr);
    scan->SetPane(0, 2);
    EXPECT_FALSE(doc->BeginPrintLayout());
    scan->SetPane(0, 0);
}

TEST_F(AppSongCommands, PlayFromAMidiViewSeeksToItsCursorAndRecordingLeavesTheShuttle)
{
    UseEngine();
    AllowRecording();
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidi* song = doc->GetMidi();
    PlaceNotes(*song, 240, 3840);
    CMidiPlayer* player = PlayerOf(*doc);
    ASSERT_NE(player, nullptr);
    // A score view is active: play starts without a seek.
    song->SetPlayCursor(480);
    calls.clear();
    doc->OnPlayPause();
    EXPECT_EQ(CallsButConsoles(), (std::vector<std::string> {"clock start"}));
    EXPECT_TRUE(song->IsPlaying());
    EXPECT_LT(player->GetScorePosition(), 480);
    song->StopPlayback();
    ASSERT_NE(doc->OpenMidiView(1, song->GetPart(0), nullptr), nullptr);
    // From a MIDI view play starts at its cursor, unless the song is paused (at 240 here).
    const struct {
        int cursor;
        bool paused;
        int position;  // where the player plays from
    } cases[] = {
        {480, false, 480},
        {0, false, 0},
        {480, true, 240},
    };
    for (const auto& c : cases) {
        song->StopPlayback();
        if (c.paused) {
            player->SeekTo(240);
            ASSERT_TRUE(song->StartPlayback());
            player->Pause();
            ASSERT_TRUE(song->IsPaused());
        }
        song->SetPlayCursor(c.cursor);
        calls.clear();
        doc->OnPlayPause();
        EXPECT_EQ(CallsButConsoles(), (std::vector<std::string> {"clock start"})) << c.cursor << " " << c.paused;
        EXPECT_TRUE(song->IsPlaying()) << c.cursor << " " << c.paused;
        EXPECT_EQ(std::max(player->GetScorePosition(), 0), c.position) << c.cursor << " " << c.paused;
    }
    // Armed while the player shuttles: the cursor takes the player's place, then recording starts.
    song->StopPlayback();
    doc->OnRecordNewTrack();
    ASSERT_TRUE(doc->HasRecordTarget());
    player->SetShuttleMode(true);
    player->SeekTo(960);
    ASSERT_EQ(player->GetScorePosition(), 960);
    CMidiViewBase::ShuttleMode() = true;
    calls.clear();
    doc->OnPlayPause();
    EXPECT_EQ(CallsButConsoles(), (std::vector<std::string> {"shuttle clock start", "record start"}));
    EXPECT_TRUE(song->IsRecording());
    ASSERT_NE(RecorderOf(*doc), nullptr);
    EXPECT_EQ(RecorderOf(*doc)->GetMode(), MIDI_RECORD_MIDI);
    EXPECT_EQ(RecorderOf(*doc)->GetTargets().size(), 1u);
    // The take starts from the cursor.
    EXPECT_EQ(player->GetOffset(), 960);
    EXPECT_FALSE(player->IsShuttleMode());
    EXPECT_FALSE(CMidiViewBase::ShuttleMode());
    EXPECT_EQ(song->GetPlayCursor(), 960);
}

TEST_F(AppSongCommands, ATakeIntoAScoreIsJustifiedAndRenotatedStaffByStaff)
{
    UseEngine();
    AllowRecording();
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    CMidi* song = doc->GetMidi();
    ASSERT_GT(song->GetPartCount(), 0);
    CMidiPart* part = song->GetPart(0);
    CMidiTrack* linked = nullptr;
    CMidiTrack* loose = nullptr;
    for (int i = 0; i < part->GetTrackCount(); ++i)
        if (CMidiTrack* t = part->GetTrack(i)) (t->GetStaff() ? linked : loose) = t;
    ASSERT_NE(linked, nullptr);
    ASSERT_NE(loose, nullptr);
    ASSERT_TRUE(Answer<CMidiNewTrackDialog>([&] { doc->OnRecord(); }, [&](CMidiNewTrackDialog& dlg) {
        PickTrack(dlg, 2089, linked);
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    ASSERT_TRUE(doc->HasRecordTarget());
    doc->StartTake(0, {linked, linked, loose, linked}, {40, 50, 60, 128});
    ASSERT_TRUE(song->IsRecording());
    // A key a little off the grid for each track: 64 goes to the linked track, 55 to the loose one.
    CMidiRecorder* recorder = RecorderOf(*doc);
    ASSERT_NE(recorder, nullptr);
    for (const DWORD key : {64u, 55u}) {
        recorder->Process(243, 0x90 | key << 8 | 100u << 16);
        recorder->Process(300, 0x80 | key << 8);
    }
    calls.clear();
    doc->OnPlayPause();
    // The player stops first; the linked track is justified onto the song's snap grid and written
    // into its staff's measure; the track of no staff is left alone.
    EXPECT_EQ(CallsButConsoles(), (std::vector<std::string> {"clock stop"}));
    auto starts = [](const CMidiTrack& track) {
        std::vector<int> found;
        for (int m = 0; m < track.GetMeasureCount(); ++m)
            for (int i = 0; i < track.GetMeasureByIndex(m)->GetEventCount(); ++i)
                if (const auto* n = dynamic_cast<const CMidiNote*>(track.GetMeasureByIndex(m)->GetEvent(i));
                    n && n->GetStatus() == MIDI_NOTE_ON && !n->GetPreviousPiece())
                    found.push_back(n->GetKey() * 10000 + n->GetAbsoluteTime());
        return found;
    };
    EXPECT_EQ(starts(*linked), (std::vector<int> {640240}));
    EXPECT_EQ(starts(*loose), (std::vector<int> {550243}));
    const auto* written = dynamic_cast<const CMeasure*>(linked->GetMeasureByIndex(0)->GetScoreMeasure());
    ASSERT_NE(written, nullptr);
    bool keyWritten = false;
    for (int i = 0; i < written->GetChunkCount(); ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(written->GetChunk(i)))
            for (int v = 0; v < 4; ++v)
                if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(v)))
                    for (int n = 0; n < stem->GetNoteCount(); ++n) keyWritten = keyWritten || stem->GetNote(n)->GetMidiKey() == 64;
    EXPECT_TRUE(keyWritten);
    EXPECT_FALSE(song->IsPlaying());
    EXPECT_FALSE(doc->HasRecordTarget());
}

TEST_F(AppSongCommands, ThePlayRangeDialogStartsFromTheStoredRangeAndRewinds)
{
    UseEngine();
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    part->AppendSystem(true);
    part->AppendSystem(true);
    ASSERT_EQ(doc->GetMidi()->GetMeasureCount(), 3);
    PlaceNotes(*doc->GetMidi(), doc->GetMidi()->GetDivision(), 12 * doc->GetMidi()->GetDivision());
    const struct {
        int first, last;   // chosen
        const char* next;  // what the dialog shows the next time
    } cases[] = {{2, 3, "2..3"}, {1, 3, "1..3"}, {1, 2, "1..2"}};
    // Runs the command with the dialog choosing first..last; answers what it showed.
    auto choose = [&](int first, int last) {
        std::string shown;
        EXPECT_TRUE(Answer<CMidiPlayRangeDialog>([&] { doc->OnSetPlayRange(); }, [&](CMidiPlayRangeDialog& dlg) {
            shown = std::to_string(dlg.GetDlgItemInt(CMidiPlayRangeDialog::kFrom)) + ".." +
                    std::to_string(dlg.GetDlgItemInt(CMidiPlayRangeDialog::kTo));
            dlg.SetDlgItemInt(CMidiPlayRangeDialog::kFrom, static_cast<UINT>(first));
            dlg.SetDlgItemInt(CMidiPlayRangeDialog::kTo, static_cast<UINT>(last));
            Click(dlg, IDOK);
        }));
        return shown;
    };
    EXPECT_EQ(choose(1, 3), "1..3");
    for (const auto& c : cases) {
        doc->GetMidi()->SetPlayCursor(240);
        ASSERT_TRUE(doc->GetMidi()->StartPlayback());
        calls.clear();
        choose(c.first, c.last);
        EXPECT_EQ(CallsButConsoles().back(), "clock stop");  // then rewound
        EXPECT_FALSE(doc->GetMidi()->IsPlaying());
        EXPECT_TRUE(PlayerOf(*doc)->IsAtStart());
        EXPECT_EQ(doc->GetMidi()->GetPlayCursor(), -1);
        EXPECT_EQ(choose(c.first, c.last), c.next);
    }
}

TEST_F(AppSongCommands, AScoreFromTheStructureEditorIsBuiltWithItsViewReadyToMeasure)
{
    // A build in progress whose step notes whether the new document's view could draw.
    bool viewDC = false;
    const CScoreStructure4 build({}, [&](CDocument* d) -> CScore* {
        auto* k = dynamic_cast<CKantorel4Doc*>(d);
        viewDC = k && k->GetFirstViewDC() != nullptr;
        return k ? k->GetScore() : nullptr;
    });
    CKantorel4Doc* doc = NewDocument(0x2000);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(viewDC);
    EXPECT_TRUE(doc->HasScore());
    EXPECT_EQ(doc->GetMidi()->GetScore(), doc->GetScore());
}

TEST_F(AppSongCommands, WithoutTheDrumSystemTemplateTheDrumScoreGetsNoTemplate)
{
    // A resource folder like the program's whose system template list lacks the drum template.
    const fs::path real = GetResourceDir();
    const fs::path res = m_dir / "res";
    fs::create_directories(res);
    for (const auto& entry : fs::directory_iterator(real))
        if (entry.path().filename() != "SysTempl.dat") fs::create_directory_symlink(entry.path(), res / entry.path().filename());
    std::ifstream in(real / "SysTempl.dat");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = content.find("IDR_ST_SYSTEM_DRUM ");
    ASSERT_NE(at, std::string::npos);
    content.replace(at, 18, "IDR_ST_SYSTEM_DRUX");
    std::ofstream(res / "SysTempl.dat") << content;
    struct ResourceFolder {
        std::string old = Env("KANTOREL_RES_DIR");
        explicit ResourceFolder(const fs::path& folder) { setenv("KANTOREL_RES_DIR", folder.c_str(), 1); }
        ~ResourceFolder() { Restore("KANTOREL_RES_DIR", old); }
    } folder(res);
    ASSERT_EQ(CSystemTemplates().FindByName("IDR_ST_SYSTEM_DRUM"), -1);
    // Index -1 names no template: no score, no document, and the request is used up.
    EXPECT_EQ(NewDocument(0x100000), nullptr);
    EXPECT_EQ(App().m_dwFlags, 0u);
    EXPECT_EQ(App().CountDocuments(0x1F), 0);
    // A plain new score still comes from its template.
    EXPECT_NE(NewDocument(0), nullptr);
}

}  // namespace

TEST_F(AppSongCommands, ConvertingASongWritesItsNotesIntoTheNewScore)
{
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    AddNote(*doc, 0);
    // The sixteenth grids, three voices at most, the first measures-per-system entry.
    EXPECT_TRUE(Answer<CMidi2ScoreDialog>([&] { ASSERT_TRUE(doc->OnCmdMsg(ID_DOC_MIDI_TO_SCORE, CN_COMMAND, nullptr, nullptr)); },
                                          [](CMidi2ScoreDialog& dlg) {
                                              EXPECT_EQ(dlg.GetNoteOnGridTicks(), 30);
                                              dlg.SendDlgItemMessage(CMidi2ScoreDialog::kMaxVoices, CB_SETCURSEL, 3);
                                              dlg.SendDlgItemMessage(CMidi2ScoreDialog::kMeasuresPerSystem, CB_SETCURSEL, 0);
                                              dlg.SendMessage(WM_COMMAND, IDOK);
                                          }));
    ASSERT_EQ(App().CountDocuments(1), 2);
    auto* made = dynamic_cast<CKantorel4Doc*>(App().m_pScoreTemplate->GetDocuments().back());
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->HasScore());
    EXPECT_EQ(CMidiToScoreJob::GetPending(), nullptr);
    // The song's one note is the first chord of the new score's first bar.
    CPart* part = made->GetScore()->GetPart(0);
    ASSERT_NE(part, nullptr);
    CMeasure* first = part->GetGrid()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(first, nullptr);
    CStemChunk* stem = nullptr;
    for (int i = 0; i < first->GetChunkCount() && !stem; ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(first->GetChunk(i)))
            stem = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0));
    ASSERT_NE(stem, nullptr);
    ASSERT_GT(stem->GetNoteCount(), 0);
    EXPECT_EQ(stem->GetNote(0)->GetMidiKey(), 60);
}

namespace {

struct TakeNote {
    int tick, key;
    bool operator==(const TakeNote&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TakeNote& n) { return out << n.key << "@" << n.tick; }

std::vector<TakeNote> NotesOfTrack(const CMidiTrack& track)
{
    std::vector<TakeNote> notes;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasureByIndex(m);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i));
                note && note->GetStatus() == MIDI_NOTE_ON && !note->GetPreviousPiece())
                notes.push_back({note->GetAbsoluteTime(), note->GetKey()});
    }
    return notes;
}

// What a score measure holds, one entry per voice entry of its vertical events: its time, its
// voice and its keys (none for a rest).
struct Written {
    int time, voice;
    std::vector<int> keys;
    bool operator==(const Written&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Written& w)
{
    out << w.time << "/" << w.voice << ":";
    for (int key : w.keys) out << " " << key;
    return out;
}

std::vector<Written> WrittenIn(const CMeasure& measure)
{
    std::vector<Written> written;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (!event) continue;
        for (int v = 0; v < 4; ++v) {
            CDurationChunk* entry = event->GetVoiceEntry(v);
            if (!entry) continue;
            Written w {event->GetStartTime(), v, {}};
            if (auto* stem = dynamic_cast<CStemChunk*>(entry))
                for (int n = 0; n < stem->GetNoteCount(); ++n) w.keys.push_back(stem->GetNote(n)->GetMidiKey());
            written.push_back(w);
        }
    }
    return written;
}

DWORD KeyMessage(int status, int key, int velocity)
{
    return static_cast<DWORD>(status) | static_cast<DWORD>(key) << 8 | static_cast<DWORD>(velocity) << 16;
}

}  // namespace

// A document whose first track with notes takes recorded keys through the real quantiser (and,
// for a score, re-notation), on the stand-in engine, with the song's snap grid an eighth.
class AppTake : public AppSongCommands {
protected:
    struct Played {
        int on, off, key;
    };
    // A new document of the flags with its first staff's track (first note track for a song
    // alone), which the record track dialog arms.
    void Open(DWORD flags)
    {
        UseEngine();
        AllowRecording();
        doc = NewDocument(flags);
        ASSERT_NE(doc, nullptr);
        song = doc->GetMidi();
        ASSERT_EQ(song->GetDivision(), 120);
        song->SetSnapCommand(22404);  // an eighth
        ASSERT_EQ(song->GetSnapGrid(), 60);
        CMidiPart* part = song->GetPart(0);
        ASSERT_NE(part, nullptr);
        if (doc->HasScore()) {
            for (int i = 0; i < part->GetTrackCount() && !track; ++i)
                if (CMidiTrack* t = part->GetTrack(i); t && t->GetStaff()) track = t;
        } else {
            track = part->GetTrack(1);
        }
        ASSERT_NE(track, nullptr);
    }
    // Arms the target track, plays the keys into the running take and stops it.
    void Record(const std::vector<Played>& played)
    {
        ASSERT_TRUE(Answer<CMidiNewTrackDialog>([&] { doc->OnRecord(); }, [&](CMidiNewTrackDialog& dlg) {
            PickTrack(dlg, 2089, track);
            dlg.SendMessage(WM_COMMAND, IDOK);
        }));
        ASSERT_TRUE(doc->HasRecordTarget());
        doc->OnPlayPause();
        ASSERT_TRUE(song->IsRecording());
        CMidiRecorder* recorder = RecorderOf(*doc);
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(recorder->GetMode(), MIDI_RECORD_MIDI);
        for (const Played& p : played) {
            recorder->Process(p.on, KeyMessage(0x90, p.key, 100));
            recorder->Process(p.off, KeyMessage(0x80, p.key, 0));
        }
        doc->OnStop();
        ASSERT_FALSE(song->IsRecording());
        EXPECT_FALSE(doc->HasRecordTarget());
    }
    // Played a little off the eighths: 3, 118 and 244, each held about an eighth.
    const std::vector<Played> m_offGrid {{3, 62, 60}, {118, 178, 64}, {244, 301, 67}};
    const std::vector<TakeNote> m_onGrid {{0, 60}, {120, 64}, {240, 67}};

    CKantorel4Doc* doc = nullptr;
    CMidi* song = nullptr;
    CMidiTrack* track = nullptr;
};

// A score document: the take goes into its first staff's track and is written into the score.
class AppScoreTake : public AppTake {
protected:
    void SetUp() override
    {
        AppSongCommands::SetUp();
        Open(0);
        ASSERT_TRUE(doc->HasScore());
        ASSERT_GT(track->GetMeasureCount(), 0);
        measure = dynamic_cast<CMeasure*>(track->GetMeasureByIndex(0)->GetScoreMeasure());
        ASSERT_NE(measure, nullptr);
        eighth = measure->GetBarDuration() / 8;
    }
    std::vector<Written> OnGridWritten() const
    {
        return {{0, 0, {60}}, {eighth, 0, {}}, {2 * eighth, 0, {64}}, {3 * eighth, 0, {}}, {4 * eighth, 0, {67}}, {5 * eighth, 0, {}}};
    }

    CMeasure* measure = nullptr;
    int eighth = 0;
};

TEST_F(AppScoreTake, LandsOnTheGridInItsMeasureAndUndoesAsOneAction)
{
    const std::vector<Written> before = WrittenIn(*measure);
    const int chunksBefore = measure->GetChunkCount();
    const std::vector<TakeNote> songBefore = NotesOfTrack(*track);
    const size_t actionsBefore = doc->GetHistory().GetCount();
    Record(m_offGrid);
    // The song's notes stand on the grid; the measure holds them as eighths, each followed by a
    // rest, the last rest filling the bar.
    EXPECT_EQ(NotesOfTrack(*track), m_onGrid);
    EXPECT_EQ(WrittenIn(*measure), OnGridWritten());
    // One action, labelled as a take.
    ASSERT_EQ(doc->GetHistory().GetCount(), actionsBefore + 1);
    EXPECT_EQ(doc->GetHistory().GetUndoLabelId(), MIDI_RECORD_LABEL_MIDI);

    ASSERT_TRUE(doc->GetHistory().Undo());
    EXPECT_EQ(WrittenIn(*measure), before);
    EXPECT_EQ(measure->GetChunkCount(), chunksBefore);
    EXPECT_EQ(NotesOfTrack(*track), songBefore);
    // Redone, the take is back in both.
    ASSERT_TRUE(doc->GetHistory().Redo());
    EXPECT_EQ(WrittenIn(*measure), OnGridWritten());
    EXPECT_EQ(NotesOfTrack(*track), m_onGrid);
}

// Undoing the second take rebuilds the MIDI measure from the restored score: the take's raw note
// comes back for a moment and must go with everything else, though removing the first take's
// last note takes the instrument's program change in front of it out of the list.
TEST_F(AppScoreTake, ASecondTakeJoinsTheWrittenMeasureAndItsUndoRestoresTheFirst)
{
    Record(m_offGrid);
    const std::vector<Written> first = WrittenIn(*measure);
    ASSERT_EQ(first, OnGridWritten());
    const int chunksFirst = measure->GetChunkCount();
    const size_t actions = doc->GetHistory().GetCount();
    // The second take goes into the next free voice, a rest up to its note.
    Record({{362, 415, 72}});
    EXPECT_EQ(NotesOfTrack(*track), (std::vector<TakeNote> {{0, 60}, {120, 64}, {240, 67}, {360, 72}}));
    std::vector<Written> joined = first;
    joined.insert(joined.begin() + 1, {0, 1, {}});
    joined.push_back({6 * eighth, 1, {72}});
    joined.push_back({7 * eighth, 1, {}});
    EXPECT_EQ(WrittenIn(*measure), joined);
    ASSERT_EQ(doc->GetHistory().GetCount(), actions + 1);
    EXPECT_EQ(doc->GetHistory().GetUndoLabelId(), MIDI_RECORD_LABEL_MIDI);
    ASSERT_TRUE(doc->GetHistory().Undo());
    EXPECT_EQ(WrittenIn(*measure), first);
    EXPECT_EQ(measure->GetChunkCount(), chunksFirst);
    EXPECT_EQ(NotesOfTrack(*track), m_onGrid);
}

// A song without a score: the take and its quantising make one action, labelled as the take, and
// undo takes back both.
TEST_F(AppTake, OffTheGridIntoASongAloneIsOneActionOfTheTake)
{
    Open(0x20000);
    ASSERT_FALSE(doc->HasScore());
    const std::vector<TakeNote> before = NotesOfTrack(*track);
    const size_t actions = doc->GetHistory().GetCount();
    Record(m_offGrid);
    EXPECT_EQ(NotesOfTrack(*track), m_onGrid);
    ASSERT_EQ(doc->GetHistory().GetCount(), actions + 1);
    EXPECT_EQ(doc->GetHistory().GetUndoLabelId(), MIDI_RECORD_LABEL_MIDI);
    ASSERT_TRUE(doc->GetHistory().Undo());
    EXPECT_EQ(NotesOfTrack(*track), before);
    ASSERT_TRUE(doc->GetHistory().Redo());
    EXPECT_EQ(NotesOfTrack(*track), m_onGrid);
}
