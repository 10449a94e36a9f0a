// The document's commands that concern its whole song or score: the voice table, the play range
// and the MIDI views.
#include "app/program/Jukebox.h"
#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/Views.h"
#include "console/songdlg/MidiPlayRangeDialog.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/views/MidiNewView.h"
#include "res/strings/StringIds.h"
#include "score/model/Score.h"
#include "score/model/ScoreOperations.h"
#include "ui/insttempldlg/InstrumentTemplatesDialog.h"
#include "undo/core/OperationTransaction.h"

// OnUpdateChooser, OnUpdateTransport, OnUpdatePlayback and OnUpdateRecordingOption each serve
// several commands, so a change to one of them reaches all of its entries. The play key shares
// OnPlayPause with the play command but has no update entry of its own.
BEGIN_MESSAGE_MAP(CKantorel4Doc, CDocument)
    ON_COMMAND(ID_DOC_MODIFY_VOICES, OnModifyVoices)
    ON_UPDATE_COMMAND_UI(ID_DOC_MODIFY_VOICES, OnUpdateModifyVoices)
    ON_COMMAND(ID_DOC_SET_PLAY_RANGE, OnSetPlayRange)
    ON_UPDATE_COMMAND_UI(ID_DOC_SET_PLAY_RANGE, OnUpdateSetPlayRange)
    ON_COMMAND(ID_DOC_MIDI_VIEW_DIALOG, OnMidiViewDialog)
    ON_UPDATE_COMMAND_UI(ID_DOC_MIDI_VIEW_DIALOG, OnUpdateChooser)
    ON_COMMAND(ID_DOC_PIANO_ROLL, OnPianoRoll)
    ON_UPDATE_COMMAND_UI(ID_DOC_PIANO_ROLL, OnUpdateChooser)
    ON_COMMAND(ID_DOC_EVENT_LIST, OnEventList)
    ON_UPDATE_COMMAND_UI(ID_DOC_EVENT_LIST, OnUpdateChooser)
    ON_COMMAND(ID_DOC_OVERVIEW, OnOverview)
    ON_UPDATE_COMMAND_UI(ID_DOC_OVERVIEW, OnUpdateTransport)
    ON_COMMAND(ID_DOC_KARAOKE_VIEW, OnKaraokeView)
    ON_UPDATE_COMMAND_UI(ID_DOC_KARAOKE_VIEW, OnUpdateTransport)
    ON_COMMAND(ID_DOC_PLAY_PAUSE, OnPlayPause)
    ON_UPDATE_COMMAND_UI(ID_DOC_PLAY_PAUSE, OnUpdatePlayback)
    ON_COMMAND(ID_DOC_PLAY_PAUSE_KEY, OnPlayPause)
    ON_COMMAND(ID_DOC_STOP, OnStop)
    ON_UPDATE_COMMAND_UI(ID_DOC_STOP, OnUpdatePlayback)
    ON_COMMAND(ID_DOC_REWIND, OnRewind)
    ON_UPDATE_COMMAND_UI(ID_DOC_REWIND, OnUpdatePlayback)
    ON_COMMAND(ID_DOC_RECORD, OnRecord)
    ON_UPDATE_COMMAND_UI(ID_DOC_RECORD, OnUpdateRecord)
    ON_COMMAND(ID_DOC_RECORD_NEW_TRACK, OnRecordNewTrack)
    ON_UPDATE_COMMAND_UI(ID_DOC_RECORD_NEW_TRACK, OnUpdateRecordNewTrack)
    ON_COMMAND(ID_DOC_RECORD_DRUM_KIT, OnRecordDrumKit)
    ON_UPDATE_COMMAND_UI(ID_DOC_RECORD_DRUM_KIT, OnUpdateRecordDrumKit)
    ON_COMMAND(ID_DOC_STEP_TIME, OnStepTime)
    ON_UPDATE_COMMAND_UI(ID_DOC_STEP_TIME, OnUpdateStepTime)
    ON_COMMAND(ID_DOC_SWING, OnSwing)
    ON_UPDATE_COMMAND_UI(ID_DOC_SWING, OnUpdateSwing)
    ON_COMMAND(ID_DOC_RANDOMIZER, OnRandomizer)
    ON_UPDATE_COMMAND_UI(ID_DOC_RANDOMIZER, OnUpdateRandomizer)
    ON_COMMAND(ID_DOC_DEFAULT_TEMPO, OnSetDefaultTempo)
    ON_UPDATE_COMMAND_UI(ID_DOC_DEFAULT_TEMPO, OnUpdateSetDefaultTempo)
    ON_COMMAND(ID_DOC_PLAYBACK_CONSOLE, OnShowConsole)
    ON_UPDATE_COMMAND_UI(ID_DOC_PLAYBACK_CONSOLE, OnUpdatePlaybackConsole)
    ON_COMMAND(ID_DOC_QSN_VIEW, OnQsnView)
    ON_COMMAND(ID_DOC_MIDI_TO_SCORE, OnMidiToScore)
    ON_UPDATE_COMMAND_UI(ID_DOC_MIDI_TO_SCORE, OnUpdateMidiToScore)
    ON_COMMAND(ID_DOC_EXTERNAL_TIMER, OnExternalTimer)
    ON_UPDATE_COMMAND_UI(ID_DOC_EXTERNAL_TIMER, OnUpdateRecordingOption)
    ON_COMMAND(ID_DOC_SYNCHRO_START, OnSynchroStart)
    ON_UPDATE_COMMAND_UI(ID_DOC_SYNCHRO_START, OnUpdateRecordingOption)
    ON_COMMAND(ID_DOC_METRONOME, OnMetronome)
    ON_UPDATE_COMMAND_UI(ID_DOC_METRONOME, OnUpdateRecordingOption)
    ON_COMMAND(ID_DOC_METRONOME_SETTINGS, OnMetronomeSettings)
    ON_COMMAND(ID_DOC_DRUM_TRACK_SETTINGS, OnCreateDrumPattern)
    ON_UPDATE_COMMAND_UI(ID_DOC_DRUM_TRACK_SETTINGS, OnUpdateCreateDrumPattern)
END_MESSAGE_MAP()

void CKantorel4Doc::OnModifyVoices()
{
    if (!HasScore())
        return;
    // The dialog works on a copy of the score's list.
    CInstrumentTemplatesDialog dlg(AfxGetMainWnd());
    dlg.m_templates = m_score->GetInstrumentTemplates();
    if (dlg.DoModal() == IDOK && m_transaction) {
        // The edited list goes in as one operation between Begin and End, so the change of all
        // voices forms a single transaction.
        m_transaction->Begin(IDS_CHANGE_SCORE_VOICES);
        m_transaction->Add(std::make_unique<COpScoreVoicesChange>(m_score.get(), dlg.m_templates));
        m_transaction->End();
    }
    // Runs after a cancelled dialog too; the null sender means that no view is left out.
    UpdateAllViews(nullptr);
}

void CKantorel4Doc::OnUpdateModifyVoices(CCmdUI* pCmdUI) { pCmdUI->Enable(HasScore()); }

// Besides needing a song, these commands are greyed while the jukebox plays. In this map the
// overview and the karaoke view use it.
void CKantorel4Doc::OnUpdateTransport(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasMidi() && !::IsJukeboxPlaying());
}

// Fills the dialog from the song's stored range, writes the answer back and rewinds. Cancelling
// returns before the song is touched.
void CKantorel4Doc::OnSetPlayRange()
{
    if (!HasMidi())
        return;
    // The dialog counts measures from 1, the song from 0.
    const int count = m_song->GetMeasureCount();
    const bool whole = m_song->IsPlayingWholeSong();
    // In a song of 40 measures a stored range of 4 to 11 is offered as 5 to 12, and OK stores 4 to
    // 11 again. When the whole song plays, the stored limits are ignored and 1 to 40 is offered.
    int first = whole ? 1 : m_song->GetPlayRangeFirstMeasure() + 1;
    int last = whole ? count : m_song->GetPlayRangeLastMeasure() + 1;
    bool loop = m_song->IsLooping();
    CMidiPlayRangeDialog dlg(1, count, first, last, loop, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return;
    // With 40 measures, an answer of 1 to 40 also sets the whole-song flag, while 2 to 40 leaves
    // it clear.
    first = dlg.m_from;
    last = dlg.m_to;
    // The whole song is the range from the first measure to the last.
    m_song->SetPlayRange(first - 1, last - 1, first <= 1 && last >= count, dlg.m_loop != 0);
    // Comes after SetPlayRange, so the rewind already finds the new range in the song.
    OnRewind();
}

void CKantorel4Doc::OnUpdateSetPlayRange(CCmdUI* pCmdUI) { pCmdUI->Enable(HasMidi()); }

// Shared by the three commands that open the chooser. Unlike OnUpdateTransport it does not ask
// about the jukebox, so they stay enabled while that plays.
void CKantorel4Doc::OnUpdateChooser(CCmdUI* pCmdUI) { pCmdUI->Enable(HasMidi()); }

// The kind passed in only preselects an entry. What opens is the kind left in the dialog on OK,
// with the chosen track and no part.
void CKantorel4Doc::ChooseAndOpenMidiView(int kind)
{
    if (!HasMidi())
        return;
    CMidiNewView chooser(this, AfxGetMainWnd());
    chooser.m_nViewKind = kind;
    if (chooser.DoModal() == IDOK)
        OpenMidiView(chooser.m_nViewKind, nullptr, chooser.GetSelectedTrack());
}

// The general dialog command preselects kind 0, as the piano roll command does, so the two behave
// alike.
void CKantorel4Doc::OnMidiViewDialog() { ChooseAndOpenMidiView(0); }
void CKantorel4Doc::OnPianoRoll() { ChooseAndOpenMidiView(0); }
void CKantorel4Doc::OnEventList() { ChooseAndOpenMidiView(1); }

void CKantorel4Doc::OnOverview()
{
    // A song without parts stops here, which keeps GetPart(0) below within range.
    if (!HasMidi() || m_song->GetPartCount() == 0)
        return;
    // One part: its overview at once; more: the chooser decides.
    if (m_song->GetPartCount() == 1)
        OpenMidiView(2, m_song->GetPart(0), nullptr);
    else
        ChooseAndOpenMidiView(2);
}

// Opens kind 3 directly, without the chooser; neither a part nor a track is passed, so the view is
// not narrowed to one.
void CKantorel4Doc::OnKaraokeView()
{
    if (HasMidi())
        OpenMidiView(3, nullptr, nullptr);
}
