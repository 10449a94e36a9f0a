#include "playback/MidiPlayer.h"

#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "playback/PlayHints.h"
#include "playback/PlaybackSettings.h"
#include "score/model/PlayOrder.h"
#include "score/model/System.h"

#include <algorithm>

namespace {

constexpr int kViewRebuild = 0;

// A bar of no length counts as one tick, so that nothing divides by it.
int BarLength(const CMidiSystem* bar) { return std::max(1, bar->GetLength()); }

std::unique_ptr<IMidiPlayer> MakePlayer(CMidi& song) { return std::make_unique<CMidiPlayer>(&song); }

}  // namespace

CMidiPlayer::CMidiPlayer(CMidi* song) : m_song(song)
{
    m_feeder = std::make_unique<CMidiFeeder>(this);
    Rewind();
    if (m_song)
        if (CMidiInstrumentList* list = m_song->GetInstrumentList()) list->ApplyChanges();
}

CMidiPlayer::~CMidiPlayer()
{
    m_recorder.reset();
    if (CMidiPlayback* window = GetMidiPlayback(false); window && window->GetPlayer() == this) window->Attach(nullptr);
}

CMidiPlayer* CMidiPlayer::Of(CMidi& song) { return dynamic_cast<CMidiPlayer*>(song.GetPlayer()); }

void CMidiPlayer::InstallFactory()
{
    SetMidiPlayerFactory(&MakePlayer);
    InstallMidiOutputs();
}

// ---- the song's play commands ----------------------------------------------------------------

CMidiPlayback* CMidiPlayer::AttachedWindow() const
{
    CMidiPlayback* window = GetMidiPlayback(false);
    return window && window->GetPlayer() == this ? window : nullptr;
}

CMidiPlayback* CMidiPlayer::AttachToWindow()
{
    CMidiPlayback* window = GetMidiPlayback(true);
    if (window && window->GetPlayer() != this) {
        window->Stop();
        window->Attach(this);
    }
    return window;
}

bool CMidiPlayer::StartPlayback()
{
    CMidiPlayback* window = AttachToWindow();
    if (!window) return false;
    m_shuttle = false;
    return window->Play();
}

bool CMidiPlayer::StartShuttlePlayback()
{
    CMidiPlayback* window = AttachToWindow();
    if (!window) return false;
    m_shuttle = true;
    return window->Play();
}

void CMidiPlayer::StopPlayback()
{
    if (CMidiPlayback* window = AttachedWindow()) window->Stop();
    Rewind();
}

void CMidiPlayer::Pause()
{
    if (CMidiPlayback* window = AttachedWindow()) window->Stop();
}

bool CMidiPlayer::IsPlaying() const
{
    CMidiPlayback* window = AttachedWindow();
    return window && window->IsRunning();
}

bool CMidiPlayer::IsRecording() const
{
    CMidiPlayback* window = AttachedWindow();
    return window && window->IsRecording();
}

void CMidiPlayer::OnSongDeleted()
{
    CMidi* song = m_song;
    if (m_feeder) m_feeder->OnSongRemoved(song);
    // Nothing reaches the song's document from now on.
    m_song = nullptr;
    if (CMidiPlayback* window = AttachedWindow()) {
        window->Stop();
        window->Attach(nullptr);
    }
    if (CMidiPortManager* ports = FindMidiPortManager(); ports && song) ports->ReleaseSong(song);
    OnAuditionSongDeleted(song);
}

void CMidiPlayer::OnTrackInserted(CMidiTrack* track)
{
    if (m_feeder) m_feeder->AddTrack(track);
}

void CMidiPlayer::OnTrackRemoved(CMidiTrack* track)
{
    if (m_feeder) m_feeder->OnTrackRemoved(track);
    if (m_recorder) m_recorder->OnTrackRemoved(track);
}

CMidiRecorder* CMidiPlayer::CreateRecorder()
{
    if (!m_recorder) m_recorder = std::make_unique<CMidiRecorder>(this);
    return m_recorder.get();
}

bool CMidiPlayer::StartRecording(int mode)
{
    if (!m_song || !m_recorder) return false;
    Rewind();
    int offset = ScoreToPerformance(0, m_song->GetPlayCursor());
    if (offset <= 0) offset = m_recorder->GetLeadInOffset(mode);
    m_offset = offset;
    SetPositions(offset, false);
    m_performanceTick = 0;
    std::fill(m_partEnds.begin(), m_partEnds.end(), -1);
    m_recordingMode = true;
    if (mode != MIDI_RECORD_STEP) Prepare();
    m_loop = false;
    m_recorder->Start(mode);
    return true;
}

void CMidiPlayer::OnEventRemoved(CMidiTrackEvent* event)
{
    if (m_feeder) m_feeder->OnEventRemoved(event);
}

// ---- time lines ---------------------------------------------------------------------------------

int CMidiPlayer::PerformanceToScore(int part, int performanceTick) const
{
    CMidiPart* midiPart = m_song ? m_song->GetPart(part) : nullptr;
    std::unique_ptr<CPlayOrder> order = midiPart && !IsPlainTimeLine() ? midiPart->CreatePlayOrder() : nullptr;
    if (!order) return performanceTick;
    const int entry = order->FindEntryAtTime(performanceTick);
    CMidiSystem* system = entry >= 0 ? order->GetMidiSystem(entry) : nullptr;
    if (!system) return 0;
    return ClampToInt(performanceTick - order->GetEntryStartTime(entry) + system->GetStartTick());
}

int CMidiPlayer::ScoreToPerformance(int part, int scoreTick) const
{
    if (scoreTick < 0) return 0;
    CMidiPart* midiPart = m_song ? m_song->GetPart(part) : nullptr;
    std::unique_ptr<CPlayOrder> order = midiPart && !IsPlainTimeLine() ? midiPart->CreatePlayOrder() : nullptr;
    if (!order) return scoreTick;
    CMidiSystem* system = midiPart->GetSystemAt(scoreTick, false);
    const int entry = system ? order->FindNearestSystem(system->GetScoreSystem(), true, true) : -1;
    if (entry < 0) return 0;
    return ClampToInt(order->GetEntryStartTime(entry) + scoreTick - system->GetStartTick());
}

int CMidiPlayer::PartPerformanceLength(int part) const
{
    CMidiPart* midiPart = m_song ? m_song->GetPart(part) : nullptr;
    if (!midiPart) return 0;
    std::unique_ptr<CPlayOrder> order = !IsPlainTimeLine() ? midiPart->CreatePlayOrder() : nullptr;
    return order ? ClampToInt(order->GetTotalLength()) : midiPart->GetEndTick();
}

void CMidiPlayer::SetPositions(int performanceTick, bool resetEnds)
{
    const int parts = m_song ? m_song->GetPartCount() : 0;
    m_partPositions.assign(static_cast<size_t>(parts), -1);
    if (resetEnds) m_partEnds.assign(static_cast<size_t>(parts), -1);
    m_partEnds.resize(static_cast<size_t>(parts), -1);
    for (int i = 0; i < parts; ++i) {
        m_partPositions[static_cast<size_t>(i)] = PerformanceToScore(i, performanceTick);
        if (resetEnds) m_partEnds[static_cast<size_t>(i)] = ClampToInt(static_cast<LONGLONG>(PartPerformanceLength(i)) + 1);
    }
    m_scorePosition = parts > 0 ? m_partPositions[0] : performanceTick;
    m_performanceTick = performanceTick;
}

void CMidiPlayer::SetPositionFromScore(int scoreTick, bool resetEnds)
{
    SetPositions(ScoreToPerformance(0, scoreTick), resetEnds);
}

int CMidiPlayer::MoveToRangeStart()
{
    SetPositionFromScore(m_rangeStart, false);
    return m_performanceTick;
}

int CMidiPlayer::GetPartPosition(int part) const
{
    return part >= 0 && part < static_cast<int>(m_partPositions.size()) ? m_partPositions[static_cast<size_t>(part)] : -1;
}

void CMidiPlayer::SetPartPosition(int part, int scoreTick)
{
    if (part >= 0 && part < static_cast<int>(m_partPositions.size())) m_partPositions[static_cast<size_t>(part)] = scoreTick;
}

// ---- engine messages ------------------------------------------------------------------------------

void CMidiPlayer::OnPeriod(int engineTick)
{
    if (IsPlaying()) {
        const int tick = ClampToInt(static_cast<LONGLONG>(engineTick) + m_offset);
        const LONGLONG delta = static_cast<LONGLONG>(tick) - m_performanceTick;
        for (int& position : m_partPositions) {
            if (m_shuttle) {
                if (position >= -1) position = tick;
            } else if (position >= -1 || m_recordingMode) {
                position = ClampToInt(position + delta);
            }
        }
        m_scorePosition = m_shuttle ? tick : ClampToInt(m_scorePosition + delta);
        m_performanceTick = tick;
        UpdatePosition(m_scorePosition);
    }
    EngineSetPending_WM_PERIOD(m_feeder ? m_feeder->GetPlayBuffer() : 0, 0);
}

void CMidiPlayer::OnTakenEvent(int engineTick, DWORD handle)
{
    if (IsPlaying() && handle != 0 && engineTick >= 0 && m_feeder) {
        m_performanceTick = ClampToInt(static_cast<LONGLONG>(engineTick) + m_offset);
        m_feeder->OnTakenEvent(handle);
        return;
    }
    EngineSetPending_WM_TAKENEVENT(m_feeder ? m_feeder->GetPlayBuffer() : 0, 0);
}

void CMidiPlayer::OnRefill()
{
    if (!m_feeder) return;
    const bool more = m_feeder->Refill();
    if (!more && !m_recordingMode) {
        if (!m_shuttle) {
            m_atStart = true;
            if (CMidiPlayback* window = AttachedWindow()) window->Stop();
            Rewind();
        }
    } else if (more && m_shuttle) {
        if (CMidiPlayback* window = AttachedWindow()) window->GoToTime(m_feeder->GetShuttlePosition());
    }
}

void CMidiPlayer::OnInputEvent()
{
    // The recorder drains its input and re-arms the notice; without a take it is re-armed here.
    if (m_recorder && IsRecording()) m_recorder->Drain();
    else EngineSetPending_WM_INPUTEVENT(m_recorder ? m_recorder->GetRecordBuffer() : 0, 0);
}

void CMidiPlayer::UpdatePosition(int scoreTick)
{
    m_scorePosition = scoreTick;
    LocateBar(scoreTick);
    if (!m_shuttle && !m_recordingMode)
        for (size_t i = 0; i < m_partEnds.size() && i < m_partPositions.size(); ++i)
            if (m_partEnds[i] >= 0 && m_partEnds[i] < m_performanceTick) m_partPositions[i] = -2;
    SendTimeHint(true, false);
    if (m_rangeEnd >= 0 && scoreTick > m_rangeEnd) {
        m_atStart = true;
        if (CMidiPlayback* window = AttachedWindow()) window->Stop();
        Rewind();
    }
}

void CMidiPlayer::LocateBar(int scoreTick) const
{
    CMidiPart* part = m_song ? m_song->GetPart(0) : nullptr;
    if (!part) {
        m_currentBar = nullptr;
        m_barsPastEnd = 0;
        return;
    }
    // A remembered bar that an edit removed is never read: it is only compared with the song's bars.
    if (!IsCurrentBarInSong()) m_currentBar = nullptr;
    m_currentBar = part->FindSystemFrom(m_currentBar, scoreTick, false);
    m_barsPastEnd = 0;
    if (m_currentBar && m_currentBar == part->GetLastSystem()) {
        const int length = BarLength(m_currentBar);
        const LONGLONG end = static_cast<LONGLONG>(m_currentBar->GetStartTick()) + length;
        if (scoreTick >= end) m_barsPastEnd = ClampToInt((scoreTick - end) / length + 1);
    }
}

bool CMidiPlayer::IsCurrentBarInSong() const
{
    if (!m_currentBar) return false;
    for (int i = 0; m_song && i < m_song->GetPartCount(); ++i)
        if (const CMidiPart* part = m_song->GetPart(i))
            for (int s = 0; s < part->GetSystemCount(); ++s)
                if (part->GetSystemByIndex(s) == m_currentBar) return true;
    return false;
}

CMidiSystem* CMidiPlayer::GetCurrentBar() const
{
    if (m_currentBar && !IsCurrentBarInSong()) LocateBar(m_scorePosition);
    return m_currentBar;
}

int CMidiPlayer::GetBarsPastEnd() const
{
    if (m_currentBar && !IsCurrentBarInSong()) LocateBar(m_scorePosition);
    return m_barsPastEnd;
}

void CMidiPlayer::Rewind()
{
    if (m_song) {
        const int start = m_song->GetPlayRangeStart();
        m_rangeStart = start > 0 ? start : -1;
        m_rangeEnd = m_song->GetPlayRangeEnd();
        if (m_song->IsPlayingWholeSong()) {
            m_rangeEnd = -1;
            m_rangeEndPerformance = -1;
        } else {
            m_rangeEndPerformance = ScoreToPerformance(0, m_rangeEnd);
        }
        m_rangeStart = std::max(m_rangeStart, FirstSelectedBarTick());
    } else {
        m_rangeStart = m_rangeEnd = m_rangeEndPerformance = -1;
    }
    SetPositions(ScoreToPerformance(0, m_rangeStart), true);
    if (m_feeder) m_feeder->Reset();
    if (m_recorder) m_recorder->ClearBuffer();
    m_currentBar = nullptr;
    for (int i = 0; m_song && i < m_song->GetPartCount() && !m_currentBar; ++i)
        if (CMidiPart* part = m_song->GetPart(i)) m_currentBar = part->GetFirstSystem();
    m_barsPastEnd = 0;
    m_atStart = true;
    Refresh(MIDI_HINT_PLAY_REFRESH, true);
}

int CMidiPlayer::FirstSelectedBarTick() const
{
    if (!m_song || !m_song->GetScore()) return -1;
    int first = -1;
    for (int i = 0; i < m_song->GetPartCount(); ++i) {
        CMidiPart* part = m_song->GetPart(i);
        if (!part || !part->IsScoreLinked()) continue;
        for (CMidiSystem* bar = part->GetFirstSystem(); bar; bar = bar->GetNext()) {
            const CSystem* scoreBar = bar->GetScoreSystem();
            if (scoreBar && scoreBar->HasWholeMeasureSelected()) {
                if (first < 0 || bar->GetStartTick() < first) first = bar->GetStartTick();
                break;
            }
        }
    }
    return first;
}

void CMidiPlayer::Prepare()
{
    SendSetup();
    m_atStart = false;
    m_loop = m_song && m_song->IsLooping();
    if (!m_recordingMode) m_offset = 0;
    SetPositions(m_performanceTick, true);
    if (m_feeder) m_feeder->Prepare();
    if (m_song)
        if (IMidiDocument* document = m_song->GetDocument()) document->UpdateAllViewsWithHint(kViewRebuild, nullptr);
    Refresh(MIDI_HINT_PLAY_REFRESH, false);
}

void CMidiPlayer::OnStopped()
{
    if (m_feeder) m_feeder->Reset();
    if (m_recordingMode && m_recorder) m_recorder->End();
    m_recordingMode = false;
    if (CMidiPortManager* ports = FindMidiPortManager(); ports && m_song) ports->ReleaseSong(m_song);
    SendTimeHint(false, true);
    Refresh(MIDI_HINT_PLAY_REFRESH, false);
}

// ---- seeking --------------------------------------------------------------------------------------

void CMidiPlayer::SeekPerformance(int performanceTick)
{
    // Step recording goes on at the new place: time stands still there.
    if (m_recordingMode && m_recorder && m_recorder->IsActive() && m_recorder->GetMode() == MIDI_RECORD_STEP) {
        SetPositions(std::max(performanceTick, 0), false);
        UpdatePosition(m_scorePosition);
        return;
    }
    const bool wasPlaying = IsPlaying();
    const bool wasRecording = wasPlaying && m_recordingMode && m_recorder;
    const int recordMode = m_recorder ? m_recorder->GetMode() : 0;
    const int tempo = m_tempo;
    const bool tempoOverride = m_tempoOverride;
    if (wasPlaying) {
        if (CMidiPlayback* window = AttachedWindow()) window->Stop();
        Rewind();
    }
    SetPositions(std::max(performanceTick, 0), true);
    UpdatePosition(m_scorePosition);
    if (wasPlaying) {
        m_tempo = tempo;
        m_tempoOverride = tempoOverride;
        if (CMidiPlayback* window = AttachedWindow()) {
            if (wasRecording) window->StartRecording(recordMode);
            else window->Play();
        }
    }
}

void CMidiPlayer::SeekTo(int scoreTick) { SeekPerformance(ScoreToPerformance(0, std::max(scoreTick, m_rangeStart))); }

bool CMidiPlayer::MoveByBars(int count)
{
    CMidiPart* part = m_song ? m_song->GetPart(0) : nullptr;
    if (!part || count == 0) return false;
    if (std::unique_ptr<CPlayOrder> order = !IsPlainTimeLine() ? part->CreatePlayOrder() : nullptr; order && !order->IsEmpty()) {
        const int from = order->FindEntryAtTime(m_performanceTick);
        if (from < 0) return false;
        const int to = static_cast<int>(std::clamp<LONGLONG>(static_cast<LONGLONG>(from) + count, 0, order->GetCount() - 1));
        if (to == from) return false;
        SeekPerformance(ClampToInt(order->GetEntryStartTime(to)));
        return true;
    }
    CMidiSystem* bar = GetCurrentBar() ? GetCurrentBar() : part->GetFirstSystem();
    int past = GetBarsPastEnd();
    if (!bar) return false;
    int steps = 0;
    for (int i = 0; i < count; ++i, ++steps) {
        if (past == 0 && bar->GetNext()) bar = bar->GetNext();
        else if (past < INT_MAX) ++past;
        else break;
    }
    for (int i = 0; i > count; --i, ++steps) {
        if (past > 0) --past;
        else if (bar->GetPrev()) bar = bar->GetPrev();
        else break;
    }
    if (steps == 0) return false;
    SeekPerformance(ClampToInt(bar->GetStartTick() + static_cast<LONGLONG>(past) * BarLength(bar)));
    return true;
}

void CMidiPlayer::ShuttleMove(int tick)
{
    if (!IsPlaying() || !m_shuttle || !m_feeder) return;
    m_feeder->ShuttleTo(std::max(tick, 0));
    if (CMidiPlayback* window = AttachedWindow()) window->GoToTime(tick);
}

void CMidiPlayer::GoToTime(int tick)
{
    if (CMidiPlayback* window = AttachedWindow()) window->GoToTime(tick);
}

// ---- tempo and set-up -----------------------------------------------------------------------------

void CMidiPlayer::SendSetup()
{
    CMidiPlayback* window = GetMidiPlayback(true);
    // The engine sends nothing to an output it has not enabled: the instruments' states below
    // would be lost before the first start of the clock.
    EngineEnableSound(GetMidiPortManager().GetOutputMask());
    auto toOutputs = [window](DWORD word) {
        if (window) window->SendToOutputs(word);
        else EngineMidiMessage(word, 0);
    };
    toOutputs(PackCommand24(ENGINE_CMD_RESET, 0));
    toOutputs(ENGINE_CMD_DIVISION << 24 | (static_cast<DWORD>(m_song ? m_song->GetDivision() : CMidi::kDefaultDivision) & 0x3FFF) << 10);
    if (!m_tempoOverride) LoadTempoFromSong();
    SendTempo();
    toOutputs(PackCommand12x12(ENGINE_CMD_TRANSPOSE, 0xFFF, static_cast<DWORD>(m_song ? m_song->GetTransposition() : 0)));
    if (!m_song) return;
    CMidiPortManager& ports = GetMidiPortManager();
    CMidiInstrumentList* list = m_song->GetInstrumentList();
    if (!list) {
        ports.RegisterSong(m_song);
        return;
    }
    // The instruments take their channels first, then the program, bank, pan, volume and
    // controllers the song's events leave there at the position (a pan or volume the user set
    // stays), so that playing from the middle sounds as it did there. Registering sends each
    // instrument's state; one that was held already (an audition) sends it here.
    list->ApplyChanges();
    list->RefreshFromEvents(m_scorePosition, true);
    std::vector<CMidiInstrument*> held;
    for (int i = 0; i < list->GetCount(); ++i)
        if (CMidiInstrument* instrument = list->GetAt(i); instrument->GetUseCount() > 0 && ports.IsRegistered(instrument)) held.push_back(instrument);
    ports.RegisterSong(m_song);
    for (CMidiInstrument* instrument : held) instrument->SendState();
}

void CMidiPlayer::SendTempo()
{
    EngineMidiMessage(PackCommand24(ENGINE_CMD_TEMPO, static_cast<DWORD>(m_tempo)), m_tempoOverride ? -1 : std::max(m_performanceTick, 0));
    Refresh(MIDI_HINT_PLAY_TEMPO, false);
}

void CMidiPlayer::SetTempoBpm(int bpm)
{
    if (bpm <= 0) return;
    m_tempo = ConvertBpmMicroseconds(bpm);
    m_tempoOverride = true;
    if (IsPlaying()) SendTempo();
}

void CMidiPlayer::LoadTempoFromSong()
{
    const CMidiTempo* tempo = m_song ? dynamic_cast<const CMidiTempo*>(m_song->FindTempoEventAt(m_scorePosition)) : nullptr;
    if (!tempo && m_song) tempo = m_song->GetDefaultTempo();
    m_tempo = tempo ? tempo->GetMicroseconds() : kDefaultTempo;
    m_tempoOverride = false;
    if (IsPlaying()) SendTempo();
}

void CMidiPlayer::SetTempoCopy(int microseconds)
{
    if (microseconds > 0) m_tempo = microseconds;
}

// ---- hints ----------------------------------------------------------------------------------------

void CMidiPlayer::SendHighlight(const tagMidiPosition& position, bool on)
{
    IMidiDocument* document = m_song ? m_song->GetDocument() : nullptr;
    if (!document) return;
    const CPlayHighlight hint(position, on);
    document->UpdateAllViewsWithHint(MIDI_HINT_PLAY_HIGHLIGHT, &hint);
}

void CMidiPlayer::Refresh(int code, bool allViews)
{
    IMidiDocument* document = m_song ? m_song->GetDocument() : nullptr;
    if (!document) return;
    document->RefreshConsoles(code);
    if (allViews) document->UpdateAllViewsWithHint(code, nullptr);
}

void CMidiPlayer::SendTimeHint(bool playing, bool allViews)
{
    IMidiDocument* document = m_song ? m_song->GetDocument() : nullptr;
    if (!document) return;
    const CPlayTimeHint hint(m_song, m_partPositions, m_performanceTick, playing, m_shuttle,
                             m_feeder ? m_feeder->IsForward() : true);
    if (allViews) document->UpdateAllViewsWithHint(MIDI_HINT_PLAY_TIME, &hint);
    else document->UpdateMidiViews(MIDI_HINT_PLAY_TIME, &hint);
}
