// The recorder of one song: it turns MIDI input into notes, controllers, program changes, pressure
// and pitch-bend events of one or two record-target tracks, inside undo actions. Three modes: 0 MIDI
// input in real time (one action "Record midi"), 1 the computer-keyboard drum kit (one action
// "Record virtual drum kit"), 2 step input from the keypad window, where time stands still and each
// note moves the position on by the step value (one action "Record step" per step).
//
// The player creates it on first demand, starts it and ends it; the engine stamps the input and
// puts it into the record buffer; the engine's input notice makes the recorder drain that buffer.
#pragma once

#include "platform/core/Types.h"

#include <array>
#include <memory>
#include <vector>

class CMidi;
class CMidiControlEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiPlayer;
class CMidiTrack;
class COperationHistory;
class COperationTransaction;
class CMidiRecorder;

// Recording modes.
constexpr int MIDI_RECORD_MIDI = 0;
constexpr int MIDI_RECORD_DRUM_KIT = 1;
constexpr int MIDI_RECORD_STEP = 2;

// Undo labels of a take.
constexpr UINT MIDI_RECORD_LABEL_MIDI = 44167;
constexpr UINT MIDI_RECORD_LABEL_DRUM_KIT = 44168;
constexpr UINT MIDI_RECORD_LABEL_STEP = 44169;

// Keypad commands of step recording.
constexpr int MIDI_STEP_FIRST_VALUE = 310;  // 310..322 choose the step value
constexpr int MIDI_STEP_LAST_VALUE = 322;
constexpr int MIDI_STEP_TAKE_BACK = 323;
constexpr int MIDI_STEP_PREVIOUS_BEAT = 324;
constexpr int MIDI_STEP_NEXT_BEAT = 325;
constexpr int MIDI_STEP_PREVIOUS_BAR = 326;
constexpr int MIDI_STEP_NEXT_BAR = 327;

// The split key of a target without an upper limit.
constexpr int MIDI_RECORD_NO_SPLIT = 128;

// The input windows of the two keyboard modes: the virtual drum kit (mode 1) and the step keypad
// window (mode 2). The program that has them installs one object; without it those modes record
// only what reaches the record buffer.
class IRecorderInputWindows {
public:
    virtual ~IRecorderInputWindows() = default;
    // The drum kit starts (and stops) sending its keys as notes to the recording.
    virtual void EnableDrumKit(CMidiRecorder&) {}
    virtual void DisableDrumKit() {}
    // The keypad window of the recorder is created and shown, and closed.
    virtual void OpenStepKeypad(CMidiRecorder&) {}
    virtual void CloseStepKeypad(CMidiRecorder&) {}
};
void SetRecorderInputWindows(IRecorderInputWindows* windows);
IRecorderInputWindows* GetRecorderInputWindows();

class CMidiRecorder {
public:
    static constexpr int kBufferCapacity = 4096;

    explicit CMidiRecorder(CMidiPlayer* player);
    ~CMidiRecorder();
    CMidiRecorder(const CMidiRecorder&) = delete;
    CMidiRecorder& operator=(const CMidiRecorder&) = delete;

    // Clears the record buffer, allocating it when there is none.
    void ClearBuffer();
    DWORD GetRecordBuffer() const { return m_buffer; }

    // Targets: one track (split key 128), or the first n tracks with their split keys (the highest
    // key that goes to that target), n the smaller count. Each target's voice (score-linked track)
    // or channel (MIDI-only track) starts at its default.
    void SetSingleTarget(CMidiTrack* track);
    void SetTargets(const std::vector<CMidiTrack*>& tracks, const std::vector<int>& splitKeys);
    // The voice or channel of that target; nothing for a track that is not one.
    void SetTrackChannel(CMidiTrack* track, int value);
    const std::vector<CMidiTrack*>& GetTargets() const { return m_targets; }
    const std::vector<int>& GetSplitKeys() const { return m_splitKeys; }
    const std::vector<int>& GetTargetVoices() const { return m_voices; }
    // The first staff voice 0-3 of a score-linked track whose voice instrument nothing uses, else 0.
    int DefaultVoice(CMidiTrack* track) const;
    // For a song without a score the first channel 0-15 (9 skipped) that no instrument uses; else 0.
    int DefaultChannel() const;

    // Minus the lead-in bars times the first target's first bar length; 0 without lead-in (step
    // mode, synchro start), song or target.
    int GetLeadInOffset(int mode) const;
    // The drum kit's port and channel in drum-kit mode, 255 in the others.
    int GetDrumKitPort() const;
    int GetDrumKitChannel() const;

    // A take: Start (from the player's StartRecording), Drain on each input notice, End (from the
    // player once the clock stopped).
    void Start(int mode);
    void End();
    void Drain();
    // One input record: status in bits 0-7, data bytes in 8-15 and 16-23, the input device in 24-31;
    // tick in the song's score time line.
    void Process(int tick, DWORD message);
    // A keypad command (ids 310-327) during step recording.
    void OnStepCommand(int id);
    // The track goes: its target leaves, and the controller slots pointing into it are cleared;
    // when no target remains while recording, the recording stops.
    void OnTrackRemoved(CMidiTrack* track);

    bool IsActive() const { return m_active; }
    // Inside Process: the song's edits are the take's own.
    bool IsProcessing() const { return m_processing; }
    int GetMode() const { return m_mode; }
    int GetStepNumerator() const { return m_stepNumerator; }
    int GetStepDenominator() const { return m_stepDenominator; }
    // The step length in ticks of the song's division.
    int GetStepTicks() const;
    int GetStepsTaken() const { return m_stepsTaken; }
    CMidiPlayer* GetPlayer() const { return m_player; }

private:
    struct HeldNote {
        int tick;
        int velocity;
    };
    CMidi* Song() const;
    int TargetIndexFor(int key) const;
    CMidiInstrument* InstrumentFor(int target, int channel, int device, int place, CMidiMeasure* measure);
    void BeginStep();
    void EndStep();
    int CountHeldNotes() const;
    void ClearCaches();
    void MoveTo(int scoreTick);
    void TakeBack();
    void Refresh();

    CMidiPlayer* m_player;
    DWORD m_buffer = 0;
    int m_mode = MIDI_RECORD_MIDI;
    bool m_active = false;
    bool m_processing = false;
    int m_stepNumerator = 1;
    int m_stepDenominator = 1;
    bool m_noteSinceMove = true;
    bool m_stepOpen = false;
    int m_stepsTaken = 0;
    std::vector<CMidiTrack*> m_targets;
    std::vector<int> m_splitKeys;
    std::vector<int> m_voices;
    // Per input channel, indexed by input device number; grows to cover a device added later.
    std::array<std::vector<CMidiInstrument*>, 16> m_instruments;
    COperationTransaction* m_transaction = nullptr;
    std::unique_ptr<COperationTransaction> m_ownTransaction;
    std::unique_ptr<COperationHistory> m_stepHistory;
    std::array<std::vector<HeldNote>, 2048> m_held;
    // The last coarse controller of each (channel, controller 0-31), with the track it lies in and
    // its place.
    struct CoarseSlot {
        CMidiControlEvent* event = nullptr;
        CMidiTrack* track = nullptr;
        int place = 0;
    };
    std::array<CoarseSlot, 2048> m_lastCoarse {};
    // The slot's event still lies at the place in its track (pointers compared, none followed).
    static bool SlotHolds(const CoarseSlot& slot);
};
