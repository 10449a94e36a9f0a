// The document's transport, recording and playback-style commands. The transport and the recorder
// drive the song's player; a take is quantised and, with a score, re-notated. While the engine is
// absent the transport is disabled and does nothing.
#include "app/program/Jukebox.h"
#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/Views.h"
#include "app/settings/PropertyIds.h"
#include "console/mididlg/MidiNewTrackDialog.h"
#include "midi/convert/MidiPlaybackStyles.h"
#include "midi/convert/MidiQuantizer.h"
#include "midi/convert/MidiRenotation.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Frame.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"
#include "res/strings/StringIds.h"
#include "score/model/Score.h"
#include "ui/elementdlg/TempoDlg.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <memory>

namespace {

// The engine is there and the jukebox leaves the transport to the documents.
bool PlayerFree() { return IsEngineLoaded() && !::IsJukeboxPlaying(); }

// The record track dialog over the main window: the chosen track, the right-hand track when the
// two hands are on (else none) and the split key; false for Cancel.
bool ChooseRecordTracks(CKantorel4Doc& doc, bool offerSplit, CMidiTrack*& first, CMidiTrack*& second, int& splitKey)
{
    CMidiNewTrackDialog dialog(doc.GetSong(), AfxGetMainWnd());
    dialog.m_offerTwoHands = offerSplit;
    if (dialog.DoModal() != IDOK)
        return false;
    first = dialog.m_track;
    second = dialog.m_twoHands ? dialog.m_rightTrack : nullptr;
    splitKey = dialog.m_splitKey;
    return true;
}

// The playback window's clock runs (for any song).
bool IsPlayerBusy()
{
    const CMidiPlayback* playback = GetMidiPlayback(false);
    return playback && playback->IsRunning();
}

CMidiTrack* TrackOf(CView* view)
{
    auto* midiView = dynamic_cast<CMidiPerTrackView*>(view);
    return midiView ? midiView->GetTrack() : nullptr;
}

void BringFrameToTop(CView* view)
{
    if (CFrameWnd* frame = view ? view->GetParentFrame() : nullptr)
        frame->BringWindowToTop();
}

constexpr int kStyleSwing = 20;
constexpr int kStyleRandomizer = 21;
constexpr int kNoSplit = 128;
constexpr int kConsoleRecordingCode = 13;
constexpr int kPlayCursorHint = 12;

UINT TakeLabel(int mode)
{
    switch (mode) {
    case MIDI_RECORD_DRUM_KIT: return MIDI_RECORD_LABEL_DRUM_KIT;
    case MIDI_RECORD_STEP: return MIDI_RECORD_LABEL_STEP;
    default: return MIDI_RECORD_LABEL_MIDI;
    }
}

}  // namespace

bool CKantorel4Doc::CanRecordMidi() const
{
    const CMidiPortManager* ports = FindMidiPortManager();
    return IsEngineLoaded() && ports && (ports->GetInputMask() >> 1) != 0;
}

void CKantorel4Doc::StartTake(int mode, const std::vector<CMidiTrack*>& tracks, const std::vector<int>& splitKeys)
{
    CMidiPlayer* player = CMidiPlayer::Of(*m_song);
    CMidiPlayback* window = GetMidiPlayback(true);
    if (!player || !window)
        return;
    CMidiRecorder* recorder = player->CreateRecorder();
    if (tracks.size() == 1)
        recorder->SetSingleTarget(tracks.front());
    else
        recorder->SetTargets(tracks, splitKeys);
    // A track whose armed piano roll had a voice or channel picked in its chooser records into
    // that one; the others into the recorder's first free one.
    for (CView* view : {m_pRecordTarget, m_pSecondRecordTarget})
        if (auto* roll = dynamic_cast<CMidiPianoRoll*>(view); roll && roll->GetTrack() && roll->IsVoiceChosen())
            recorder->SetTrackChannel(roll->GetTrack(), roll->GetRecordVoice());
    if (window->GetPlayer() != player) {
        window->Stop();
        window->Attach(player);
    }
    window->StartRecording(mode);
}

bool CKantorel4Doc::StartPlayback()
{
    if (!HasMidi())
        return false;
    // The jukebox plays its own list meanwhile: this song's start counts as done.
    if (::IsJukeboxPlaying())
        return true;
    return PlayerFree() && m_song->StartPlayback();
}

void CKantorel4Doc::FinishRecording()
{
    if (!HasMidi())
        return;
    // The stop ends the take; the recorder hands it to OnRecordingEnded.
    m_song->StopPlayback();
    ClearRecordingState();
}

void CKantorel4Doc::OnRecordingEnded()
{
    CMidiPlayer* player = HasMidi() ? CMidiPlayer::Of(*m_song) : nullptr;
    CMidiRecorder* recorder = player ? player->GetRecorder() : nullptr;
    if (!recorder || !m_transaction || !m_pRecordTarget)
        return;
    // With a score the take is justified and re-notated into the staves its tracks belong to; a
    // song alone is only lengthened onto the grid. The grid is the song's snap grid (the MIDI
    // views' own grids come later).
    const bool notate = HasScore();
    const int grid = std::max(1, m_song->GetSnapGrid() > 1 ? m_song->GetSnapGrid() : m_song->GetDivision());
    const int tolerance = std::max(1, grid / 3);
    const int rounding = notate ? 2 : 1;
    // With a score the recorder wrote the take through a transaction of its own that keeps no
    // history, so this action is the whole take in the document's history: it carries the take's
    // label. A song alone is called while the take's own action is still open: this one nests in
    // it, so that take and quantising are undone together.
    m_transaction->Begin(notate ? TakeLabel(recorder->GetMode()) : 0);
    // With a score the quantising, like the take, changes the song directly: the re-notation
    // records the score and, on undo, rebuilds the measures from it as its last step, which
    // quantising atoms recorded before it would then undo on top of the rebuilt measures.
    COperationTransaction direct(this, nullptr, m_song->GetIdCounter());
    COperationTransaction& quantizing = notate ? direct : *m_transaction;
    CMidiTrack* previous = nullptr;
    for (CMidiTrack* track : recorder->GetTargets()) {
        if (!track || track == previous)
            continue;
        previous = track;
        if (notate && !track->GetStaff())
            continue;
        CMidiQuantizer quantizer;
        quantizer.m_rounding = rounding;
        quantizer.m_tolerance = tolerance;
        quantizer.m_transaction = &quantizing;
        quantizer.QuantizeTrack(track, grid, grid);
        if (notate)
            UpdateScoreFromMidiTrack(*track, *m_transaction);
    }
    m_transaction->End();
    // The re-notated measures are laid out again (twice, as line breaks settle).
    if (notate) {
        m_score->Recalc();
        m_score->Recalc();
    }
    UpdateAllViews(nullptr);
}

void CKantorel4Doc::OnPlayPause()
{
    if (!HasMidi() || !PlayerFree())
        return;
    if (m_song->IsRecording()) {
        FinishRecording();
        return;
    }
    CMidiPlayer* player = CMidiPlayer::Of(*m_song);
    if (!player)
        return;
    if (player->IsPlaying()) {
        player->Pause();
        return;
    }
    if (!m_pRecordTarget) {
        // From a MIDI view, play starts where its play cursor stands (a paused song resumes).
        const CKantorel4App* app = GetKantorelApp();
        if (dynamic_cast<CMidiView*>(app ? app->GetActiveView() : nullptr) && m_song->GetPlayCursor() >= 1 &&
            !m_song->IsPaused())
            player->SeekTo(m_song->GetPlayCursor());
        StartPlayback();
        return;
    }
    // Recording starts where the shuttle left the player, with the shuttle off.
    if (CMidiViewBase::ShuttleMode()) {
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(WM_COMMAND, ID_DOC_TOGGLE_SHUTTLE, 0);
        CMidiViewBase::ShuttleMode() = false;
    }
    if (player->IsShuttleMode()) {
        m_song->SetPlayCursor(player->GetScorePosition());
        player->SetShuttleMode(false);
        UpdateAllViews(nullptr, kPlayCursorHint);
    }
    BringFrameToTop(m_pRecordTarget);
    CMidiTrack* first = TrackOf(m_pRecordTarget);
    if (!first)
        return;
    if (m_bDrumKitRecording) {
        StartTake(1, {first}, {kNoSplit});
        return;
    }
    CMidiTrack* second = nullptr;
    if (m_pSecondRecordTarget) {
        BringFrameToTop(m_pSecondRecordTarget);
        second = TrackOf(m_pSecondRecordTarget);
    }
    const int mode = m_bStepTimeRecording ? 2 : 0;
    if (second)
        StartTake(mode, {first, second}, {m_nSplitKey, kNoSplit});
    else
        StartTake(mode, {first}, {kNoSplit});
}

void CKantorel4Doc::OnStop()
{
    if (!HasMidi() || !PlayerFree())
        return;
    if (m_song->IsRecording())
        FinishRecording();
    else
        m_song->StopPlayback();
}

void CKantorel4Doc::OnRewind()
{
    if (!HasMidi() || !PlayerFree())
        return;
    OnStop();
    m_song->SetPlayCursor(-1);
    UpdateMidiViews(nullptr, kPlayCursorHint);
}

void CKantorel4Doc::RefreshRecordingConsoles() { RefreshConsoles(kConsoleRecordingCode); }

CView* CKantorel4Doc::OpenRecordView(CMidiTrack* track)
{
    return track ? OpenMidiView(0, track->GetPart(), track) : nullptr;
}

void CKantorel4Doc::StackRecordFrames()
{
    CFrameWnd* first = m_pRecordTarget ? m_pRecordTarget->GetParentFrame() : nullptr;
    CFrameWnd* second = m_pSecondRecordTarget ? m_pSecondRecordTarget->GetParentFrame() : nullptr;
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CWnd* client = main ? CWnd::FromHandle(main->m_hWndMDIClient) : nullptr;
    if (!first || !second || !client)
        return;
    CRect area;
    client->GetClientRect(&area);
    const int half = area.Height() / 2;
    second->ShowWindow(SW_SHOWNORMAL);
    first->ShowWindow(SW_SHOWNORMAL);
    second->MoveWindow(0, 0, area.Width(), half);
    first->MoveWindow(0, half, area.Width(), half);
}

void CKantorel4Doc::OnRecord()
{
    if (m_pRecordTarget) {
        m_pRecordTarget = nullptr;
        m_pSecondRecordTarget = nullptr;
        m_bNewTrackRecording = false;
        RefreshRecordingConsoles();
        return;
    }
    if (!HasMidi() || !CanRecordMidi() || IsPlayerBusy())
        return;
    CMidiTrack* first = nullptr;
    CMidiTrack* second = nullptr;
    int splitKey = 0;
    if (ChooseRecordTracks(*this, true, first, second, splitKey)) {
        m_nSplitKey = splitKey;
        m_pRecordTarget = OpenRecordView(first);
        m_pSecondRecordTarget = m_pRecordTarget ? OpenRecordView(second) : nullptr;
        if (m_pRecordTarget && m_pSecondRecordTarget)
            StackRecordFrames();
    }
    m_bNewTrackRecording = false;
    m_bDrumKitRecording = false;
    RefreshRecordingConsoles();
}

void CKantorel4Doc::SetRecordTargets(CView* first, CView* second, bool drumKit)
{
    m_pRecordTarget = first;
    m_pSecondRecordTarget = first ? second : nullptr;
    m_bDrumKitRecording = first && drumKit;
    m_bNewTrackRecording = false;
    RefreshRecordingConsoles();
}

bool CKantorel4Doc::CanRecordDrumKit()
{
    return HasMidi() && !HasScore() && IsEngineLoaded() && GetMidiPlayback(true) != nullptr;
}

void CKantorel4Doc::OnRecordNewTrack()
{
    if (m_pRecordTarget) {
        OnRecord();
        return;
    }
    if (!HasMidi() || !CanRecordMidi() || IsPlayerBusy() || !m_transaction)
        return;
    CMidiPart* part = m_song->GetPartCount() > 0 ? m_song->GetPart(0) : nullptr;
    if (!part)
        return;
    CMidiTrack* track = InsertMidiTrack(*m_transaction, part, part->GetTrackCount(), LoadStringText(IDS_NEW_TRACK_NAME));
    UpdateAllViews(nullptr);
    m_nSplitKey = 0;
    m_pRecordTarget = OpenRecordView(track);
    m_pSecondRecordTarget = nullptr;
    m_bDrumKitRecording = false;
    m_bNewTrackRecording = true;
    RefreshRecordingConsoles();
}

void CKantorel4Doc::OnRecordDrumKit()
{
    if (!HasMidi() || !IsEngineLoaded())
        return;
    if (m_pRecordTarget) {
        m_bDrumKitRecording = !m_bDrumKitRecording;
    } else {
        CMidiTrack* first = nullptr;
        CMidiTrack* second = nullptr;
        int splitKey = 0;
        if (ChooseRecordTracks(*this, false, first, second, splitKey) && first) {
            m_pRecordTarget = OpenRecordView(first);
            m_pSecondRecordTarget = nullptr;
            m_bDrumKitRecording = m_pRecordTarget != nullptr;
        }
    }
    RefreshRecordingConsoles();
}

void CKantorel4Doc::OnStepTime()
{
    if (!HasMidi() || !CanRecordMidi())
        return;
    m_bStepTimeRecording = !m_bStepTimeRecording;
    if (m_bStepTimeRecording)
        OnRecord();
}

// The song's styles ------------------------------------------------------------------------------

void CKantorel4Doc::ApplyPlaybackStyles()
{
    if (!HasMidi())
        return;
    CMidi& song = *m_song;
    const bool swing = GetBool(PROP_SWING);
    const bool hasSwing = song.GetStyles().FindStyle(kStyleSwing) != nullptr;
    if (swing && !hasSwing)
        song.AddStyle(std::make_unique<CStyleSwing>().release());
    else if (!swing && hasSwing)
        song.RemoveStyle(kStyleSwing);
    const bool randomizer = GetBool(PROP_RANDOMIZE);
    const int start = GetInt(PROP_RANDOM_START_TIME);
    const int velocity = GetInt(PROP_RANDOM_VELOCITY);
    auto* random = song.GetStyles().FindStyle(kStyleRandomizer);
    if (randomizer && random) {
        if (auto* ranges = dynamic_cast<CMidiRandomStyle*>(random)) {
            ranges->SetRanges(start, velocity);
            song.RefreshStyles();
        }
    } else if (randomizer) {
        song.AddStyle(std::make_unique<CMidiRandomStyle>(start, velocity).release());
    } else if (random) {
        song.RemoveStyle(kStyleRandomizer);
    }
}

void CKantorel4Doc::OnSwing()
{
    if (!HasMidi())
        return;
    SetBool(PROP_SWING, !GetBool(PROP_SWING));
    ApplyPlaybackStyles();
    UpdateAllViews(nullptr);
}

void CKantorel4Doc::OnRandomizer()
{
    if (!HasMidi())
        return;
    SetBool(PROP_RANDOMIZE, !GetBool(PROP_RANDOMIZE));
    ApplyPlaybackStyles();
    UpdateAllViews(nullptr);
}

void CKantorel4Doc::OnSetDefaultTempo()
{
    if (!HasScore() || !m_transaction)
        return;
    // The tempo dialog over the main window on the score's default tempo.
    int beatUnit = 0;
    int dots = 0;
    int bpm = 0;
    m_score->GetDefaultTempo(beatUnit, dots, bpm);
    CTempoDlg dlg(AfxGetMainWnd());
    dlg.m_nNoteValue = beatUnit;
    dlg.m_nDots = dots;
    dlg.m_nTempo = bpm;
    if (dlg.DoModal() == IDOK)
        m_score->ChangeDefaultTempo(*m_transaction, dlg.m_nNoteValue, dlg.m_nDots, dlg.m_nTempo);
}

void CKantorel4Doc::OnUpdatePlayback(CCmdUI* pCmdUI) { pCmdUI->Enable(HasMidi() && PlayerFree()); }

// Armed, Record disarms; unarmed it takes its tracks from the record track dialog.
void CKantorel4Doc::OnUpdateRecord(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasMidi() && (m_pRecordTarget || CanRecordMidi()));
}

void CKantorel4Doc::OnUpdateRecordNewTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasMidi() && CanRecordMidi());
    pCmdUI->SetCheck(m_pRecordTarget && m_bNewTrackRecording ? 1 : 0);
}

// Unarmed, the drum kit and step time take their track from the new-track dialog.
void CKantorel4Doc::OnUpdateRecordDrumKit(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasMidi() && !HasScore() && IsEngineLoaded());
    pCmdUI->SetCheck(m_pRecordTarget && m_bDrumKitRecording ? 1 : 0);
}

void CKantorel4Doc::OnUpdateStepTime(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasMidi() && CanRecordMidi() && !m_bDrumKitRecording);
    pCmdUI->SetCheck(m_pRecordTarget && m_bStepTimeRecording ? 1 : 0);
}

void CKantorel4Doc::OnUpdateSwing(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasScore() && HasMidi());
    pCmdUI->SetCheck(HasMidi() && GetBool(PROP_SWING) ? 1 : 0);
}

void CKantorel4Doc::OnUpdateRandomizer(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasScore() && HasMidi());
    pCmdUI->SetCheck(HasMidi() && GetBool(PROP_RANDOMIZE) ? 1 : 0);
}

void CKantorel4Doc::OnUpdateSetDefaultTempo(CCmdUI* pCmdUI) { pCmdUI->Enable(HasScore()); }
