// CMidiSystem: one time slice of a MIDI part, one or more measures of one time signature, holding
// one measure slot per track. Measure and beat lengths and tick conversions are computed here.
#pragma once

#include "midi/model/MidiObject.h"
#include "score/model/PlayOrder.h"

#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiMetaKeySignature;
class CMidiPart;
class CMidiTimeSignature;
class CMidiTrack;
class CSystem;

class CMidiSystem : public CMidiObject, public IMidiBarPartner {
public:
    static constexpr int kScoreUnitsPerTwoWholes = 344064;

    CMidiSystem(LONG id, CMidiPart* part);
    ~CMidiSystem() override;

    // Systems come from the events' pool (plain heap under sanitizers).
    static void* operator new(std::size_t size) { return AllocateMidiBlock(size); }
    static void operator delete(void* p, std::size_t size) noexcept { FreeMidiBlock(p, size); }

    CMidiPart* GetPart() const { return m_part; }
    CMidi* GetMidi() const;
    CSystem* GetScoreSystem() const;
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    CMidiSystem* GetNext() const;
    CMidiSystem* GetPrev() const;

    // Measure slots, one per track of the part.
    int GetSlotCount() const { return static_cast<int>(m_measures.size()); }
    CMidiMeasure* GetTrackMeasure(const CMidiTrack* track) const;
    CMidiMeasure* GetTrackMeasureAt(int index) const;
    void SetTrackMeasure(int index, CMidiMeasure* measure);
    void InsertTrackSlot(int index);
    void RemoveTrackSlot(int index);
    CMidiMeasure* GetFirstMeasure() const { return GetTrackMeasureAt(0); }
    int IndexOfMeasure(const CMidiMeasure* measure) const;
    CMidiMeasure* GetMeasureAbove(const CMidiMeasure* measure) const;
    CMidiMeasure* GetMeasureBelow(const CMidiMeasure* measure) const;
    CMidiMeasure* FindMeasureById(LONG id) const;

    int GetStartTick() const { return m_startTick; }
    int GetNumerator() const { return m_numerator; }
    int GetDenominator() const { return m_denominator; }
    int GetClocksPerClick() const { return m_clocks; }
    int GetThirtySecondsPerQuarter() const { return m_thirtySeconds; }
    int GetMeasureCount() const { return m_measureCount; }
    // Stores max(count, 1) and recomputes the start ticks from this system on.
    void SetMeasureCount(int count);
    bool GetUseTimeSignature() const { return m_useTimeSignature; }
    void SetUseTimeSignature(bool use);

    // The song's ticks per quarter (120 without a song).
    int GetDivision() const;
    int GetMeasureTicks() const;
    int GetSignatureMeasureTicks() const;
    int GetBeatTicks() const;
    int GetLength() const;
    int GetLengthAtDivision(int division) const;
    int GetEndTick() const;
    // The play order's view of the system: itself and its length.
    CMidiSystem* GetBarMidiSystem() override { return this; }
    int GetBarPlayLength() const override { return GetLength(); }
    void SetBarUsesTimeSignature(bool use) override { SetUseTimeSignature(use); }
    int ScoreUnitsToTicks(LONGLONG units) const;
    int TicksToScoreUnits(LONGLONG ticks) const;
    // Beats and the tick remainder; with no beat length 0 beats and the whole value.
    void TicksToBeats(int ticks, int& beats, int& remainder) const;

    // Ticks from this system's start as (systems, beat, tick): following systems of the same four
    // signature values form a run of the run's first length; a different signature starts a new
    // run; past the last system its run goes on.
    void TicksToPosition(int ticks, int& systems, int& beat, int& tick) const;
    int PositionToTicks(int systems, int beat, int tick) const;
    bool HasSameSignature(const CMidiSystem& other) const;

    // Start ticks of this system and every following one.
    void UpdateStartTicks();
    // Queues every measure and flushes the part's queue with note groups.
    void Regenerate();

    // Values below 1 become 4.
    void SetTimeSignature(int numerator, int denominator, int clocks, int thirtySeconds);
    void ApplyTimeSignature(int numerator, int denominator, int clocks, int thirtySeconds);
    CMidiTimeSignature* GetTimeSignatureEvent() const;
    // Under undo; answers the system's time-signature event afterwards.
    CMidiTimeSignature* ChangeTimeSignature(COperationTransaction& transaction, int numerator, int denominator, int clocks, int thirtySeconds);
    CMidiTimeSignature* ChangeTimeSignature(COperationTransaction& transaction, int numerator, int denominator);
    // The tempo in force at the start takes the microseconds per quarter under undo; without one a
    // tempo event is inserted at the start of the master track's measure.
    void ChangeTempo(COperationTransaction& transaction, int microseconds);
    // Every measure of the bar takes the key signature under undo (CMidiMeasure::ChangeKeySignature).
    void ChangeKeySignature(COperationTransaction& transaction, int fifths, int minor);
    // Takes the score bar's signature in force (without one the previous system's, 4/4 first); a
    // bar without a signature of its own leaves no time-signature event in a later system.
    void TakeScoreTimeSignature();
    // The bar's metre changed (an edit, its undo or redo): takes it and regenerates when it differs.
    void OnScoreTimeSignatureChanged() override;

    // The track's key-signature event in effect at the end of this system: the last one before
    // the end tick, else the first one in this system's measure of the track.
    CMidiMetaKeySignature* GetKeySignatureEvent(int trackIndex) const;
    CMidiMetaKeySignature* GetFirstKeySignatureEvent() const;
    void SetKeySignature(int trackIndex, int key, bool minor);
    // Deletes the track's key-signature event in effect when it lies in this system.
    void RemoveKeySignature(int trackIndex);

    // Whether a measure holds a committed event; the lowest and highest such track from 1 up.
    bool GetCommittedTrackRange(int* first = nullptr, int* last = nullptr) const;
    // Moves the events of the master-track measure into the other system's.
    void MoveMasterEventsTo(CMidiSystem* other);

private:
    friend class CMidiPart;
    CMidiPart* m_part;
    std::vector<CMidiMeasure*> m_measures;
    int m_startTick = 0;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_clocks = 120;
    int m_thirtySeconds = 8;
    int m_measureCount = 1;
    bool m_useTimeSignature = true;
    int m_index = -1;
};

// Inserts a MIDI-only system under undo (label 44174): it copies the previous system's time
// signature and every track gets its measure. A score-linked part inserts through the score.
CMidiSystem* InsertMidiSystem(COperationTransaction& transaction, CMidiPart* part, int index);

// A time-signature value as stored: below 1 becomes 4.
inline int SaneSignatureValue(int value) { return value < 1 ? 4 : value; }
