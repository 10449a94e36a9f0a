// The process-wide hidden window that owns the engine's clock: it starts and stops playback and
// shuttle playback for the one player attached to it, takes the engine's messages (0x506 to 0x509)
// and hands them to that player, and tells its listener windows when playback starts (WM_USER,
// wParam 1, or 0 when the start failed) and stops (WM_USER+1). Application start-up makes it before
// the engine loads, so that the engine posts to it.
#pragma once

#include "midi/model/MidiInstrument.h"
#include "platform/ui/Wnd.h"

#include <vector>

class CMidiPlayer;
class CMidiNote;
class CMidiTrackEvent;

constexpr UINT MIDI_PLAYBACK_WINDOW_ID = 307;
constexpr UINT MIDI_PLAYBACK_AUDITION_TIMER = 22;

class CMidiPlayback : public CWnd, public IMidiOutputs {
public:
    // Creates the window: a child of the main window when there is one, else a hidden popup.
    CMidiPlayback();
    ~CMidiPlayback() override;

    bool IsRunning() const { return m_running; }
    bool IsRecording() const { return m_recording; }
    CMidiPlayer* GetPlayer() const { return m_player; }

    // Stops a running clock (the old player hears OnStopped), then attaches the player (null
    // detaches) and lets it send its set-up words.
    void Attach(CMidiPlayer* player);
    // Prepares the attached player and starts the clock at its position (shuttle mode: the clock is
    // set up and driven by GoToTime); false without a player or when the clock did not start.
    bool Play();
    bool StartPlayClock(int startTick);
    bool StartShuttleClock(int startTick);
    // Records with the attached player's recorder in the mode (0 MIDI, 1 drum kit, 2 step): the
    // player starts recording, the metronome set-up, the record timer flags and the drum kit's
    // channel word go out, then the clock starts recording. False without a player or recorder,
    // without an input device (modes 0 and 2) or when the clock did not start.
    bool StartRecording(int mode);
    bool StartRecordClock(int startTick, int endTick, bool synchroStart, int mode);
    void Stop();
    void StopSound();
    void GoToTime(int tick);
    // The audition note: sounds its messages (ending one that sounds), with timer 22 set to its
    // length in milliseconds unless kept; EndAuditionNote sends its end and forgets it.
    void StartAuditionNote(CMidiNote* note, int length, bool keep);
    void EndAuditionNote();
    CMidiNote* GetAuditionNote() const { return m_auditionNote; }
    DWORD GetInputMask() const;

    void AddListener(HWND window);
    void RemoveListener(HWND window);
    const std::vector<HWND>& GetListeners() const { return m_listeners; }

    // IMidiOutputs: a word to every selected output (through the port manager's engine), a
    // command word with its own parameter, and short messages first, first + step, ... of the
    // event up to last (0 or less: its message count; first 0 starts at step; nothing when last
    // is below |first|).
    void SendToOutputs(DWORD word) override;
    void SendCommandWord(DWORD word, int param) override;
    void SendEventMessages(const CMidiTrackEvent& event, int step, int first, int last) override;

    // The engine's messages, before dispatch; TRUE when taken.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // One engine message; false for a message that is not the engine's.
    bool HandleEngineMessage(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    LRESULT OnPeriod(WPARAM wParam, LPARAM lParam);
    LRESULT OnTakenEvent(WPARAM wParam, LPARAM lParam);
    LRESULT OnRefill(WPARAM wParam, LPARAM lParam);
    LRESULT OnInputEvent(WPARAM wParam, LPARAM lParam);
    LRESULT OnIgnored(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void PostToListeners(UINT message, WPARAM wParam);
    DWORD PlayBuffer() const;
    void ClockArguments(int& barMs, int& beatMs) const;
    // Opens the output ports, sends their volumes and gives the bar and beat lengths; answers the mask.
    DWORD PrepareClock(int& barMs, int& beatMs);

    bool m_running = false;
    bool m_recording = false;
    CMidiPlayer* m_player = nullptr;
    CMidiNote* m_auditionNote = nullptr;
    std::vector<HWND> m_listeners;
};

// The process-wide playback window: made when missing only with create; null otherwise.
CMidiPlayback* GetMidiPlayback(bool create);
// Exit: the window goes (detaching its player).
void DeleteMidiPlayback();
// Silences every output: the sustain pedal lifted on every channel of every selected output port,
// then the engine's all-notes-off. Nothing when no engine is loaded.
void SendAllNotesOff();
// The MIDI model's instruments send through the playback window, made when missing
// (InstallMidiOutputs), or send nothing (RemoveMidiOutputs, before the window goes at exit).
void InstallMidiOutputs();
void RemoveMidiOutputs();
