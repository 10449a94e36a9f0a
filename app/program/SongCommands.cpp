// The document's commands around its song: the playback console, the score view of a song, the
// conversion of the song into a new score, the recording options, the metronome and drum track
// dialogs, the device change and the score view's page layout bracket.
#include "app/program/Jukebox.h"
#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "console/MidiConsole.h"
#include "app/program/Views.h"
#include "console/mididlg/MidiMetronomeDialog.h"
#include "console/songdlg/Midi2ScoreDialog.h"
#include "midi/convert/MidiToScore.h"
#include "midi/convert/MidiToScoreOptions.h"
#include "midi/convert/VoiceAssignment.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "platform/ui/Frame.h"
#include "playback/EngineBinding.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "score/model/Score.h"
#include "tools/drumdlg/DrumTrackCreateDialog.h"

#include <algorithm>
#include <memory>

namespace {

// The application's recording options (hidden booleans).
constexpr int kOptionExternalTimer = 1430;
constexpr int kOptionMetronome = 1431;
constexpr int kOptionSynchroStart = 1440;

int OptionOf(UINT command)
{
    switch (command) {
    case ID_DOC_EXTERNAL_TIMER: return kOptionExternalTimer;
    case ID_DOC_SYNCHRO_START: return kOptionSynchroStart;
    case ID_DOC_METRONOME: return kOptionMetronome;
    default: return -1;
    }
}

void ToggleOption(int id)
{
    CKantorel4App* app = GetKantorelApp();
    if (!app || !IsEngineLoaded())
        return;
    app->SetHiddenBool(id, !app->GetHiddenBool(id));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The playback console

void CKantorel4Doc::OnShowConsole()
{
    if (!HasMidi() || ::IsJukeboxPlaying())
        return;
    // Shown for this song: closed by the user; for another song or not at all: shown for this one.
    ToggleMidiConsole(GetSong());
}

void CKantorel4Doc::OnUpdatePlaybackConsole(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasMidi() && !::IsJukeboxPlaying());
    pCmdUI->SetCheck(HasMidi() && MidiConsoleShows(GetSong()) ? 1 : 0);
}

void CKantorel4Doc::OnConsoleClosed()
{
    if (!HasScore())
        OnMidiToScore();
}

// ---------------------------------------------------------------------------------------------
// The song as a score

CView* CKantorel4Doc::FirstScoreView() const
{
    for (CView* view : m_views)
        if (auto* scoreView = dynamic_cast<CKantorel4View*>(view); scoreView && !scoreView->IsScanPane())
            return view;
    return nullptr;
}

void CKantorel4Doc::OnQsnView()
{
    // A song without a score of its own has nothing to show there yet: it is converted.
    if (CView* view = HasScore() ? FirstScoreView() : nullptr)
        if (CFrameWnd* frame = view->GetParentFrame()) {
            frame->ActivateFrame();
            return;
        }
    OnMidiToScore();
}

void CKantorel4Doc::OnMidiToScore()
{
    CKantorel4App* app = GetKantorelApp();
    if (!HasMidi() || !app)
        return;
    if (m_song->IsRecording())
        FinishRecording();
    CMidi2ScoreDialog dlg(*m_song, AfxGetMainWnd());
    if (dlg.DoModal() == IDOK) {
        const CMidiToScoreOptions options = dlg.GetOptions();
        // The song itself is put on the grid (no undo), its chords evened out for one voice and
        // its tracks arranged for notation.
        QuantizeSongForScore(*m_song, options);
        ArrangeTracksForNotation(*m_song, options.byChannel);
        UpdateAllViews(nullptr);
        // The new document's creation runs the pending job (mode 0x2), which goes with the command.
        const auto job = std::make_unique<CMidiToScoreJob>(m_song.get());
        SetVoiceLimit(options.maxVoices);
        SetMeasuresPerSystem(options.measuresPerSystem);
        app->m_dwFlags |= APPFLAG_FROM_MIDI_CONVERSION;
        app->OnFileNew();
        // A new document that never got to its creation leaves no request for the next one.
        app->m_dwFlags &= ~APPFLAG_FROM_MIDI_CONVERSION;
    }
    UpdateAllViews(nullptr);
}

void CKantorel4Doc::OnUpdateMidiToScore(CCmdUI* pCmdUI)
{
    // A song that is its own score's partner is converted already.
    const bool ownScore = m_score && m_score->GetMidi() == static_cast<IScoreSong*>(m_song.get());
    pCmdUI->Enable(HasMidi() && !ownScore);
}

// ---------------------------------------------------------------------------------------------
// Recording options, metronome, drum track

void CKantorel4Doc::OnExternalTimer() { ToggleOption(kOptionExternalTimer); }
void CKantorel4Doc::OnSynchroStart() { ToggleOption(kOptionSynchroStart); }
void CKantorel4Doc::OnMetronome() { ToggleOption(kOptionMetronome); }

void CKantorel4Doc::OnUpdateRecordingOption(CCmdUI* pCmdUI)
{
    const CKantorel4App* app = GetKantorelApp();
    const int id = OptionOf(pCmdUI->m_nID);
    pCmdUI->Enable(app && IsEngineLoaded() && id >= 0);
    pCmdUI->SetCheck(app && id >= 0 && app->GetHiddenBool(id) ? 1 : 0);
}

// Modal without a parent; its OK stores the settings itself.
void CKantorel4Doc::OnMetronomeSettings()
{
    CMidiMetronomeDialog dialog(nullptr);
    dialog.DoModal();
}

bool CKantorel4Doc::UsesPercussion() const
{
    if (!m_instruments)
        return false;
    long uses = 0;
    for (int i = 0; i < m_instruments->GetCount(); ++i)
        if (const CMidiInstrument* instrument = m_instruments->GetAt(i); instrument && instrument->IsPercussion())
            uses += instrument->GetUseCount() + instrument->GetNoteUseCount();
    return uses > 0;
}

void CKantorel4Doc::OnCreateDrumPattern()
{
    if (!m_song || !UsesPercussion())
        return;
    CDrumTrackCreateDialog dlg(m_song.get(), AfxGetMainWnd());
    dlg.m_name = m_drumData.GetName();
    dlg.m_style = m_drumData.GetStyle();
    if (m_drumData.GetLength() != 0)
        dlg.m_length = m_drumData.GetLength();
    if (dlg.DoModal() == IDOK) {
        m_drumData.SetName(dlg.m_name);
        m_drumData.SetStyle(static_cast<BYTE>(std::clamp(dlg.m_style, 0, 255)));
    }
}

void CKantorel4Doc::OnUpdateCreateDrumPattern(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_song && UsesPercussion());
}

// ---------------------------------------------------------------------------------------------
// Devices and printing

void CKantorel4Doc::OnMidiDevicesChanged()
{
    if (m_instruments)
        m_instruments->MarkAllChanged();
    if (m_song)
        m_song->SetAllInstrumentsLocked(CNativeSoundsPlayer::GetPlayer() != nullptr);
}

BOOL CKantorel4Doc::BeginPrintLayout(CView* view)
{
    // Pages are laid out for a score only.
    if (!view && HasScore())
        view = FirstScoreView();
    if (!view || !HasScore())
        return FALSE;
    m_pPrintLayoutAction = m_history.GetCurrentAction();
    m_nPrintLayoutIndex = m_history.GetCurrentIndex();
    m_bInPrintLayout = true;
    // The view runs the page setup over its print preview, accepting "Center on Page".
    auto* scoreView = dynamic_cast<CKantorel4View*>(view);
    return scoreView && scoreView->EditPagesInPreview(true) ? TRUE : FALSE;
}

void CKantorel4Doc::EndPrintLayout()
{
    if (!m_bInPrintLayout)
        return;
    m_bInPrintLayout = false;
    // Edits made in the preview leave no redo tail behind them.
    if (m_history.GetCurrentAction() != m_pPrintLayoutAction || m_history.GetCurrentIndex() != m_nPrintLayoutIndex)
        m_history.TruncateAfterCurrent();
    m_pPrintLayoutAction = nullptr;
}
