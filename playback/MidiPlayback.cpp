#include "playback/MidiPlayback.h"

#include "midi/model/MidiSystem.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"
#include "playback/PlaybackSettings.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/ui/WinThread.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<CMidiPlayback> g_playback;

// The click bits of the timer flags belong to recording; playback clears them.
constexpr DWORD kClickFlags = ENGINE_TIMER_CLICK_PRIMARY | ENGINE_TIMER_CLICK_SECONDARY;
// The internal clock; the external-timer choice comes with the recording settings.
constexpr DWORD kTimerFlags = 0;

}  // namespace

BEGIN_MESSAGE_MAP(CMidiPlayback, CWnd)
    ON_MESSAGE(ENGINE_WM_PERIOD, OnPeriod)
    ON_MESSAGE(ENGINE_WM_TAKENEVENT, OnTakenEvent)
    ON_MESSAGE(ENGINE_WM_REFILL, OnRefill)
    ON_MESSAGE(ENGINE_WM_INPUTEVENT, OnInputEvent)
    ON_MESSAGE(ENGINE_WM_RESERVED1, OnIgnored)
    ON_MESSAGE(ENGINE_WM_RESERVED2, OnIgnored)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CMidiPlayback::CMidiPlayback()
{
    LPCSTR windowClass = AfxRegisterWndClass(0);
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        CreateEx(0, windowClass, "MidiPlaybackWnd", WS_CHILD, CRect(0, 0, 0, 0), main, MIDI_PLAYBACK_WINDOW_ID);
    else
        CreateEx(0, windowClass, "MidiPlaybackWnd", WS_POPUP, CRect(0, 0, 0, 0), nullptr, MIDI_PLAYBACK_WINDOW_ID);
}

CMidiPlayback::~CMidiPlayback()
{
    if (m_auditionNote) EndAuditionNote();
    if (m_running) Stop();
    m_player = nullptr;
    if (GetSafeHwnd()) DestroyWindow();
}

// ---- clock --------------------------------------------------------------------------------------

DWORD CMidiPlayback::PlayBuffer() const
{
    return m_player && m_player->GetFeeder() ? m_player->GetFeeder()->GetPlayBuffer() : 0;
}

DWORD CMidiPlayback::PrepareClock(int& barMs, int& beatMs)
{
    CMidiPortManager& ports = GetMidiPortManager();
    const DWORD mask = ports.GetOutputMask();
    EngineEnableSound(mask);
    ports.SendPortVolumes();
    ClockArguments(barMs, beatMs);
    return mask;
}

void CMidiPlayback::ClockArguments(int& barMs, int& beatMs) const
{
    barMs = beatMs = 0;
    CMidi* song = m_player ? m_player->GetSong() : nullptr;
    const CMidiSystem* bar = m_player ? m_player->GetCurrentBar() : nullptr;
    if (!song || !bar) return;
    barMs = ClampToInt(song->TicksToMilliseconds(bar->GetLength()));
    beatMs = ClampToInt(song->TicksToMilliseconds(bar->GetBeatTicks()));
}

void CMidiPlayback::Attach(CMidiPlayer* player)
{
    if (m_running) {
        EngineStopRecord();
        m_recording = false;
        StopSound();
        if (m_player) m_player->OnStopped();
    }
    m_player = player;
    if (m_player) m_player->SendSetup();
}

bool CMidiPlayback::Play()
{
    if (!m_player || !m_player->GetFeeder()) return false;
    StopAuditionNote();
    m_running = true;
    m_player->Prepare();
    // A song with nothing to play stopped while it was prepared.
    if (!m_running || !m_player) return false;
    const int start = std::max(m_player->GetPerformanceTick() - 1, 0);
    const bool started = m_player->IsShuttleMode() ? StartShuttleClock(start) : StartPlayClock(start);
    if (!started && m_player) {
        m_player->OnStopped();
        m_player->Rewind();
    }
    return started;
}

bool CMidiPlayback::StartPlayClock(int startTick)
{
    int barMs = 0;
    int beatMs = 0;
    const DWORD mask = PrepareClock(barMs, beatMs);
    m_running = EngineStartTimer(1, barMs, beatMs, -1, startTick, GetSafeHwnd(), PlayBuffer(), kTimerFlags & ~kClickFlags, mask) != 0;
    PostToListeners(WM_USER, m_running ? 1 : 0);
    if (!m_running) StopSound();
    return m_running;
}

bool CMidiPlayback::StartShuttleClock(int startTick)
{
    int barMs = 0;
    int beatMs = 0;
    const DWORD mask = PrepareClock(barMs, beatMs);
    m_running = EngineSetTimerData(1, barMs, beatMs, -1, startTick, GetSafeHwnd(), PlayBuffer(), kTimerFlags & ~kClickFlags, mask) != 0;
    if (!m_running) StopSound();
    return m_running;
}

bool CMidiPlayback::StartRecording(int mode)
{
    CMidiRecorder* recorder = m_player ? m_player->GetRecorder() : nullptr;
    if (!recorder) return false;
    m_recording = true;
    m_running = true;
    m_player->StartRecording(mode);
    SendMetronomeSetup();
    SendEngineFlags(1, GetRecordTimerFlags());
    SendDrumKitChannel(static_cast<DWORD>(recorder->GetDrumKitPort()), static_cast<DWORD>(recorder->GetDrumKitChannel()));
    const bool started = StartRecordClock(std::max(m_player->GetPerformanceTick() - 1, 0), m_player->GetRangeEnd(), GetSynchroStart(), mode);
    if (!started && m_player) {
        m_player->OnStopped();
        m_player->Rewind();
    }
    return started;
}

bool CMidiPlayback::StartRecordClock(int startTick, int endTick, bool synchroStart, int mode)
{
    int barMs = 0;
    int beatMs = 0;
    const DWORD mask = PrepareClock(barMs, beatMs);
    const int timed = mode != MIDI_RECORD_STEP ? 1 : 0;
    DWORD flags = GetRecordTimerFlags();
    if (mode == MIDI_RECORD_STEP) flags &= ~kClickFlags;
    EngineSetTimerData(timed, barMs, beatMs, -1, startTick, GetSafeHwnd(), PlayBuffer(), flags, mask);
    const DWORD inputs = GetInputMask();
    if (mode != MIDI_RECORD_DRUM_KIT && (inputs >> 1) == 0) {
        m_running = m_recording = false;
        StopSound();
        return false;
    }
    CMidiRecorder* recorder = m_player ? m_player->GetRecorder() : nullptr;
    const int result = EngineStartRecord(timed, GetSafeHwnd(), PlayBuffer(), recorder ? recorder->GetRecordBuffer() : 0, startTick, endTick,
                                         synchroStart ? 1 : 0, mode == MIDI_RECORD_DRUM_KIT ? 0 : inputs >> 1);
    m_running = m_recording = result != 0;
    if (!result) {
        EngineStopRecord();
        m_recording = false;
    }
    PostToListeners(WM_USER, m_running ? 1 : 0);
    if (!m_running) StopSound();
    return m_recording;
}

void CMidiPlayback::Stop()
{
    if (!m_running) return;
    EngineStopRecord();
    m_recording = false;
    StopSound();
    if (m_player) m_player->OnStopped();
}

void CMidiPlayback::StopSound()
{
    EngineStopTimer();
    EngineAllNotesOff();
    m_running = false;
    PostToListeners(WM_USER + 1, 0);
}

void CMidiPlayback::GoToTime(int tick)
{
    if (m_running) EngineGoToTime(tick, GetSafeHwnd(), PlayBuffer(), 0);
}

DWORD CMidiPlayback::GetInputMask() const
{
    const CMidiPortManager* ports = FindMidiPortManager();
    return ports ? ports->GetInputMask() : 0;
}

// ---- audition --------------------------------------------------------------------------------------

void CMidiPlayback::StartAuditionNote(CMidiNote* note, int length, bool keep)
{
    if (m_auditionNote && m_auditionNote != note) EndAuditionNote();
    m_auditionNote = note;
    if (!note) return;
    if (!keep) {
        CMidi* song = m_player ? m_player->GetSong() : nullptr;
        const LONGLONG ms = song ? song->TicksToMilliseconds(length) : static_cast<LONGLONG>(length) * CMidiPlayer::kDefaultTempo / 120 / 1000;
        SetTimer(MIDI_PLAYBACK_AUDITION_TIMER, static_cast<UINT>(std::clamp<LONGLONG>(ms, 0, INT_MAX)));
    }
    SendEventMessages(*note, 1, 1, 0);
}

void CMidiPlayback::EndAuditionNote()
{
    if (GetSafeHwnd()) KillTimer(MIDI_PLAYBACK_AUDITION_TIMER);
    CMidiNote* note = m_auditionNote;
    if (!note) return;
    if (const CMidiDurationEndEvent* end = note->GetEndEvent()) SendEventMessages(*end, 1, 1, 0);
    else SendEventMessages(*note, -1, -1, 0);
    OnAuditionNoteEnded(note);
    m_auditionNote = nullptr;
}

// ---- listeners and words ----------------------------------------------------------------------------

void CMidiPlayback::AddListener(HWND window) { m_listeners.push_back(window); }

void CMidiPlayback::RemoveListener(HWND window) { std::erase(m_listeners, window); }

void CMidiPlayback::PostToListeners(UINT message, WPARAM wParam)
{
    const std::vector<HWND> listeners = m_listeners;
    for (HWND window : listeners) ::PostMessage(window, message, wParam, 0);
}

void CMidiPlayback::SendToOutputs(DWORD word)
{
    const CMidiPortManager* ports = FindMidiPortManager();
    SendCommandWord(word, static_cast<int>(ports ? ports->GetOutputMask() : 0));
}

void CMidiPlayback::SendCommandWord(DWORD word, int param) { GetMidiDeviceEnvironment().SendEngineMessage(word, param); }

void CMidiPlayback::SendEventMessages(const CMidiTrackEvent& event, int step, int first, int last)
{
    if (last <= 0) last = event.GetMessageCount();
    if (first == 0) first = step;
    const int from = std::abs(first);
    if (last < from) return;
    for (LONGLONG k = 0, index = first; k <= last - from; ++k, index += step)
        SendToOutputs(event.GetShortMessage(ClampToInt(index)));
}

// ---- messages ---------------------------------------------------------------------------------------

bool CMidiPlayback::HandleEngineMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case ENGINE_WM_PERIOD:
        if (m_player) m_player->OnPeriod(static_cast<int>(lParam));
        return true;
    case ENGINE_WM_TAKENEVENT:
        if (m_player) m_player->OnTakenEvent(static_cast<int>(wParam), static_cast<DWORD>(lParam));
        return true;
    case ENGINE_WM_REFILL:
        if (m_player) {
            m_player->OnRefill();
        } else if (m_running) {
            EngineStopRecord();
            m_recording = false;
            StopSound();
        }
        return true;
    case ENGINE_WM_INPUTEVENT:
        if (m_player) m_player->OnInputEvent();
        return true;
    case ENGINE_WM_RESERVED2:
        return true;
    default:
        return false;
    }
}

BOOL CMidiPlayback::PreTranslateMessage(MSG* pMsg)
{
    return pMsg && HandleEngineMessage(pMsg->message, pMsg->wParam, pMsg->lParam) ? TRUE : FALSE;
}

LRESULT CMidiPlayback::OnPeriod(WPARAM wParam, LPARAM lParam) { return HandleEngineMessage(ENGINE_WM_PERIOD, wParam, lParam); }
LRESULT CMidiPlayback::OnTakenEvent(WPARAM wParam, LPARAM lParam) { return HandleEngineMessage(ENGINE_WM_TAKENEVENT, wParam, lParam); }
LRESULT CMidiPlayback::OnRefill(WPARAM wParam, LPARAM lParam) { return HandleEngineMessage(ENGINE_WM_REFILL, wParam, lParam); }
LRESULT CMidiPlayback::OnInputEvent(WPARAM wParam, LPARAM lParam) { return HandleEngineMessage(ENGINE_WM_INPUTEVENT, wParam, lParam); }
LRESULT CMidiPlayback::OnIgnored(WPARAM, LPARAM) { return 0; }

void CMidiPlayback::OnTimer(UINT_PTR id)
{
    if (id == MIDI_PLAYBACK_AUDITION_TIMER) EndAuditionNote();
    else Default();
}

// ---- the process-wide window ------------------------------------------------------------------------

CMidiPlayback* GetMidiPlayback(bool create)
{
    if (!g_playback && create) {
        auto window = std::make_unique<CMidiPlayback>();
        if (window->GetSafeHwnd()) g_playback = std::move(window);
    }
    return g_playback.get();
}

void SendAllNotesOff()
{
    if (!IsEngineLoaded()) return;
    // All-notes-off leaves notes held by a pressed pedal sounding: the pedal goes up first.
    const CMidiPortManager* ports = FindMidiPortManager();
    const DWORD mask = ports ? ports->GetOutputMask() : 0;
    for (DWORD port = 0; port < 32; ++port) {
        if (!(mask >> port & 1)) continue;
        for (DWORD channel = 0; channel < 16; ++channel)
            GetMidiDeviceEnvironment().SendEngineMessage(PackShortMessage(port, MIDI_CONTROL_CHANGE | channel, 64, 0), 0);
    }
    EngineAllNotesOff();
}

void DeleteMidiPlayback()
{
    std::unique_ptr<CMidiPlayback> window = std::move(g_playback);
    window.reset();
}

void InstallMidiOutputs()
{
    SetMidiOutputsProvider([]() -> IMidiOutputs* { return GetMidiPlayback(true); });
}

void RemoveMidiOutputs() { SetMidiOutputsProvider(nullptr); }
