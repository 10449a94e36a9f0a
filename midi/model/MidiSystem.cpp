/*
 * Models one time slice of a part as a row of measure slots, one per track, and derives its
 * length, start tick and tick conversions from the time signature or the linked score bar. Each
 * system stores its own copy of the metre, and a change is written forward until a later system
 * with its own time-signature event. Start ticks are a running sum over the part, so the setters
 * that change a length call UpdateStartTicks. Slot 0 belongs to the master track, whose measure
 * carries the time-signature event. Methods taking a transaction edit under undo; the plain
 * setters write directly.
 */
#include "midi/model/MidiSystem.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiOperations.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "res/strings/StringIds.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/System.h"
#include "undo/core/OperationTransaction.h"

#include <climits>
#include <utility>
#include <tuple>

CMidiSystem::CMidiSystem(LONG id, CMidiPart* part) : CMidiObject(id), m_part(part)
{
    // Starts with one empty slot per existing track; the measures are filled in later through
    // SetTrackMeasure.
    if (m_part) m_measures.assign(static_cast<size_t>(m_part->GetTrackCount()), nullptr);
    // The default signature; no event is added while the system is in no part's list.
    ApplyTimeSignature(4, 4, 120, 8);
}

// The slots are plain pointers, so the measures are not deleted with the system.
CMidiSystem::~CMidiSystem() = default;

CMidi* CMidiSystem::GetMidi() const { return m_part ? m_part->GetSong() : nullptr; }

CSystem* CMidiSystem::GetScoreSystem() const { return dynamic_cast<CSystem*>(GetScoreObject()); }

CMidiSystem* CMidiSystem::GetNext() const
{
    // Without the index check a system outside the list, at -1, would ask for index 0 and take the
    // part's first system as its successor.
    return m_part && m_index >= 0 ? m_part->GetSystemByIndex(m_index + 1) : nullptr;
}

CMidiSystem* CMidiSystem::GetPrev() const
{
    return m_part && m_index > 0 ? m_part->GetSystemByIndex(m_index - 1) : nullptr;
}

CMidiMeasure* CMidiSystem::GetTrackMeasure(const CMidiTrack* track) const
{
    // The index of another part's track would pick an unrelated slot, so such a track gets null.
    if (!track || !m_part || track->GetPart() != m_part) return nullptr;
    return GetTrackMeasureAt(track->GetIndex());
}

CMidiMeasure* CMidiSystem::GetTrackMeasureAt(int index) const
{
    return index >= 0 && index < GetSlotCount() ? m_measures[static_cast<size_t>(index)] : nullptr;
}

void CMidiSystem::ChangeKeySignature(COperationTransaction& transaction, int fifths, int minor)
{
    for (int i = 0; i < GetSlotCount(); ++i)
        if (CMidiMeasure* measure = GetTrackMeasureAt(i))
            measure->ChangeKeySignature(transaction, fifths, minor);
}

void CMidiSystem::SetTrackMeasure(int index, CMidiMeasure* measure)
{
    if (index < 0) return;
    // The row grows with empty slots as needed: index 5 in a row of 3 leaves slots 3 and 4 null. A
    // measure replaced in its slot is not deleted.
    if (index >= GetSlotCount()) m_measures.resize(static_cast<size_t>(index) + 1, nullptr);
    m_measures[static_cast<size_t>(index)] = measure;
}

void CMidiSystem::InsertTrackSlot(int index)
{
    if (index < 0) index = 0;
    // An index past the end is padded first: with 3 slots and index 5 the row grows to 5, and the
    // insertion makes it 6.
    if (index > GetSlotCount()) m_measures.resize(static_cast<size_t>(index), nullptr);
    m_measures.insert(m_measures.begin() + index, nullptr);
}

void CMidiSystem::RemoveTrackSlot(int index)
{
    // Later slots move down by one, so this has to stay in step with the part's track indices. The
    // measure that was in the slot is not deleted.
    if (index >= 0 && index < GetSlotCount()) m_measures.erase(m_measures.begin() + index);
}

int CMidiSystem::IndexOfMeasure(const CMidiMeasure* measure) const
{
    if (!measure) return -1;
    for (int i = 0; i < GetSlotCount(); ++i)
        if (m_measures[static_cast<size_t>(i)] == measure) return i;
    return -1;
}

CMidiMeasure* CMidiSystem::GetMeasureAbove(const CMidiMeasure* measure) const
{
    const int index = IndexOfMeasure(measure);
    return index > 0 ? GetTrackMeasureAt(index - 1) : nullptr;
}

CMidiMeasure* CMidiSystem::GetMeasureBelow(const CMidiMeasure* measure) const
{
    const int index = IndexOfMeasure(measure);
    // The check matters because an unknown measure has index -1, and -1 + 1 would answer the
    // master track's measure.
    return index >= 0 ? GetTrackMeasureAt(index + 1) : nullptr;
}

CMidiMeasure* CMidiSystem::FindMeasureById(LONG id) const
{
    for (CMidiMeasure* measure : m_measures)
        if (measure && measure->GetId() == id) return measure;
    return nullptr;
}

void CMidiSystem::SetMeasureCount(int count)
{
    m_measureCount = count < 1 ? 1 : count;
    UpdateStartTicks();
}

void CMidiSystem::SetUseTimeSignature(bool use)
{
    if (use == m_useTimeSignature) return;
    m_useTimeSignature = use;
    // With the signature switched off, GetMeasureTicks reads the bar's content length, so the bar
    // recalculates before the start ticks are summed. The measures are rebuilt last, on the new
    // ticks.
    if (CSystem* bar = GetScoreSystem()) bar->RecalcTimes();
    UpdateStartTicks();
    Regenerate();
}

int CMidiSystem::GetDivision() const
{
    const CMidi* song = GetMidi();
    return song ? song->GetDivision() : CMidi::kDefaultDivision;
}

int CMidiSystem::GetMeasureTicks() const
{
    // With the signature switched off the measure is as long as the content of its score bar; a
    // system without a bar falls through to the signature.
    if (!m_useTimeSignature) {
        if (const CSystem* bar = GetScoreSystem()) return ScoreUnitsToTicks(bar->GetContentLength());
    }
    return GetSignatureMeasureTicks();
}

int CMidiSystem::GetSignatureMeasureTicks() const
{
    // Multiplying before dividing, in 64 bits, keeps short note values exact: 6/8 at division 120
    // gives 120 * 6 * 4 / 8 = 360. The stored denominator is at least 1, as ApplyTimeSignature
    // replaces lower values.
    return ClampToInt(static_cast<LONGLONG>(GetDivision()) * m_numerator * 4 / m_denominator);
}

int CMidiSystem::GetBeatTicks() const
{
    // A system without a part has no beat length; TicksToBeats treats the 0 as a case of its own
    // instead of dividing by it.
    if (!m_part || m_denominator == 0) return 0;
    return ClampToInt(static_cast<LONGLONG>(GetDivision()) * 4 / m_denominator);
}

int CMidiSystem::GetLength() const { return ClampToInt(static_cast<LONGLONG>(GetMeasureTicks()) * m_measureCount); }

int CMidiSystem::GetLengthAtDivision(int division) const
{
    // Goes by the signature alone, even where GetLength would follow the score bar. Two measures
    // of 7/8 at division 120 give 420 * 2 = 840.
    return ClampToInt(static_cast<LONGLONG>(division) * m_numerator * 4 / m_denominator * m_measureCount);
}

int CMidiSystem::GetEndTick() const
{
    // The next system's stored start is taken as it stands, so it is right only once
    // UpdateStartTicks has run after a change of length.
    if (const CMidiSystem* next = GetNext()) return next->GetStartTick();
    return ClampToInt(static_cast<LONGLONG>(m_startTick) + GetLength());
}

int CMidiSystem::ScoreUnitsToTicks(LONGLONG units) const
{
    if (units < 0) units = 0;
    // 344064 units are two whole notes, or eight quarters, so at division 120 a quarter of 43008
    // units becomes 43008 * 120 * 8 / 344064 = 120 ticks. The result is capped at INT_MAX while
    // still unsigned, before it is turned into a signed value.
    const ULONGLONG ticks = static_cast<ULONGLONG>(units) * static_cast<ULONGLONG>(GetDivision()) * 8 / kScoreUnitsPerTwoWholes;
    return ClampToInt(static_cast<LONGLONG>(ticks > static_cast<ULONGLONG>(INT_MAX) ? INT_MAX : ticks));
}

int CMidiSystem::TicksToScoreUnits(LONGLONG ticks) const
{
    // The division drops the fraction, so a round trip can lose a tick: at division 120 one tick
    // is 358 units, and 358 units convert back to 0 ticks. Negative ticks stay negative, whereas
    // ScoreUnitsToTicks raises negative units to 0.
    return ClampToInt(ticks * kScoreUnitsPerTwoWholes / (static_cast<LONGLONG>(GetDivision()) * 8));
}

void CMidiSystem::TicksToBeats(int ticks, int& beats, int& remainder) const
{
    const int beat = GetBeatTicks();
    if (beat <= 0) {
        beats = 0;
        remainder = ticks;
        return;
    }
    beats = ticks / beat;
    remainder = ticks % beat;
}

bool CMidiSystem::HasSameSignature(const CMidiSystem& other) const
{
    // The number of measures and the use of the signature are not compared, so systems that differ
    // only in these count as the same run in the position conversions.
    return m_numerator == other.m_numerator && m_denominator == other.m_denominator && m_clocks == other.m_clocks &&
           m_thirtySeconds == other.m_thirtySeconds;
}

// With three 4/4 systems at division 120, each 480 ticks long, 1100 ticks pass two systems and
// leave 140, which is beat 1 and tick 20. Negative ticks count as 0.
void CMidiSystem::TicksToPosition(int ticks, int& systems, int& beat, int& tick) const
{
    const CMidiSystem* system = this;
    LONGLONG runLength = GetLength();
    LONGLONG rest = ticks < 0 ? 0 : ticks;
    LONGLONG units = 0;
    // A length of 0, as an empty score bar can give, must not enter the loop: rest would never
    // shrink and the division below would fail.
    while (runLength > 0 && rest >= runLength) {
        const CMidiSystem* next = system->GetNext();
        if (!next) {
            // Past the last system the remaining whole lengths are counted in one division, as if
            // that system repeated without end.
            units += rest / runLength;
            rest %= runLength;
            break;
        }
        ++units;
        rest -= runLength;
        // The length is read again only where the signature changes, so a run keeps the length of
        // its first system. PositionToTicks has to follow the same rule to stay the inverse.
        if (!next->HasSameSignature(*system)) runLength = next->GetLength();
        system = next;
    }
    systems = ClampToInt(units);
    system->TicksToBeats(static_cast<int>(rest), beat, tick);
}

// Reverses TicksToPosition: in a run of 4/4 systems at division 120, (2, 1, 20) gives 960 + 120 +
// 20 = 1100. A negative system count is taken as 0.
int CMidiSystem::PositionToTicks(int systems, int beat, int tick) const
{
    const CMidiSystem* system = this;
    LONGLONG runLength = GetLength();
    LONGLONG sum = 0;
    for (LONGLONG left = systems < 0 ? 0 : systems; left > 0; --left) {
        const CMidiSystem* next = system->GetNext();
        if (!next) {
            // No system is left to step to, so all remaining counts take the last run's length at
            // once.
            sum += runLength * left;
            break;
        }
        sum += runLength;
        if (!next->HasSameSignature(*system)) runLength = next->GetLength();
        system = next;
    }
    // Beat and tick are not limited to the system reached, so beat 5 in 4/4 simply runs on past
    // its end.
    return ClampToInt(sum + static_cast<LONGLONG>(beat) * system->GetBeatTicks() + tick);
}

void CMidiSystem::UpdateStartTicks()
{
    if (!m_part) return;
    // The song is stopped before the first start tick moves.
    m_part->StopSongForEdit();
    for (CMidiSystem* system = this; system; system = system->GetNext()) {
        const CMidiSystem* prev = system->GetPrev();
        // Each start builds on the one just written before it, so the walk must go front to back,
        // and the systems ahead of this one must already be right. Three systems of 480 ticks
        // start at 0, 480 and 960.
        system->m_startTick = prev ? ClampToInt(static_cast<LONGLONG>(prev->m_startTick) + prev->GetLength()) : 0;
    }
    // The automatic drum track is refilled from here once drum patterns play (score-linked only).
}

void CMidiSystem::Regenerate()
{
    // All measures are queued before the single flush, so they are rebuilt together and not one by
    // one.
    for (CMidiMeasure* measure : m_measures)
        if (measure) measure->Invalidate(false);
    if (m_part) m_part->FlushUpdates(true);
}

void CMidiSystem::SetTimeSignature(int numerator, int denominator, int clocks, int thirtySeconds)
{
    ApplyTimeSignature(numerator, denominator, clocks, thirtySeconds);
}

void CMidiSystem::ApplyTimeSignature(int numerator, int denominator, int clocks, int thirtySeconds)
{
    numerator = SaneSignatureValue(numerator);
    denominator = SaneSignatureValue(denominator);
    for (CMidiSystem* system = this; system; system = system->GetNext()) {
        // A later system with its own event begins its own metre, so the change ends in front of
        // it. This system's own event does not stop the loop.
        if (system != this && system->GetTimeSignatureEvent()) break;
        system->m_numerator = numerator;
        system->m_denominator = denominator;
        system->m_clocks = clocks;
        system->m_thirtySeconds = thirtySeconds;
        if (m_index < 0) break;  // not in a part's list yet
    }
    // The lengths may have changed even where no event has to be added, so the start ticks are
    // renewed before the early returns.
    UpdateStartTicks();
    CMidiMeasure* master = GetFirstMeasure();
    if (!master || GetTimeSignatureEvent()) return;
    const CMidiSystem* prev = GetPrev();
    // An event is written only where the metre differs from the previous system's: after a 4/4
    // system, setting 3/4 adds one and setting 4/4 does not. The first system has no predecessor
    // and gets its event in either case.
    if (prev && prev->m_numerator == m_numerator && prev->m_denominator == m_denominator && prev->m_clocks == m_clocks &&
        prev->m_thirtySeconds == m_thirtySeconds)
        return;
    master->AddEvent(std::make_unique<CMidiTimeSignature>(m_part ? m_part->NewObjectId() : 0));
}

CMidiTimeSignature* CMidiSystem::GetTimeSignatureEvent() const
{
    const CMidiMeasure* master = GetFirstMeasure();
    if (!master) return nullptr;
    // The cast is unchecked and relies on events of this kind being CMidiTimeSignature objects.
    return static_cast<CMidiTimeSignature*>(master->FindNextEventOfKind(nullptr, MIDI_META, MIDI_META_TIME_SIGNATURE));
}

CMidiTimeSignature* CMidiSystem::ChangeTimeSignature(COperationTransaction& transaction, int numerator, int denominator, int clocks, int thirtySeconds)
{
    // Equal values alone do not end the call: a system without its own event still goes through
    // the edit.
    if (numerator == m_numerator && denominator == m_denominator && clocks == m_clocks && thirtySeconds == m_thirtySeconds &&
        GetTimeSignatureEvent())
        return GetTimeSignatureEvent();
    if (CSystem* bar = GetScoreSystem()) {
        // The score bar changes its signature (recorded under an undo history) and the systems
        // from here on take their bars'.
        bar->ChangeTimeSignature(&transaction, numerator, denominator);
        for (CMidiSystem* system = this; system; system = system->GetNext()) system->TakeScoreTimeSignature();
        return GetTimeSignatureEvent();
    }
    transaction.Begin(IDS_UNDO_CHANGE_TIME_SIGNATURE);
    transaction.Add(std::make_unique<COpMidiTimeSignatureChg>(this, numerator, denominator, clocks, thirtySeconds));
    transaction.End();
    return GetTimeSignatureEvent();
}

void CMidiSystem::ChangeTempo(COperationTransaction& transaction, int microseconds)
{
    CMidi* song = GetMidi();
    // Without a song there is no tempo to look up, and a tempo of 0 or less is ignored.
    if (!song || microseconds <= 0) return;
    // The tempo in force at the start may lie in an earlier system.
    if (auto* tempo = dynamic_cast<CMidiTempo*>(song->FindTempoEventAt(m_startTick + 1))) {
        // When the event lies in an earlier system it is changed there, so the systems in between
        // take the new tempo too.
        tempo->ChangeTempo(transaction, microseconds);
        return;
    }
    InsertTempoEvent(transaction, GetFirstMeasure(), 0, microseconds);
}

void CMidiSystem::TakeScoreTimeSignature()
{
    const CSystem* bar = GetScoreSystem();
    const CTimeSignatureChunk* signature = bar ? bar->GetTimeSignature() : nullptr;
    const CMidiSystem* previous = GetPrev();
    // These are fallbacks: the previous system's metre, or 4/4 for the first system, holds unless
    // the bar supplies a signature.
    int numerator = previous ? previous->GetNumerator() : 4;
    int denominator = previous ? previous->GetDenominator() : 4;
    if (signature) std::tie(numerator, denominator) = signature->GetFraction();
    // A bar that goes on with the previous bar's signature (an inserted signature undone) keeps no
    // event of its own, so that the following systems take the earlier metre again.
    if (bar && previous && !bar->HasOwnTimeSignature())
        if (CMidiTimeSignature* own = GetTimeSignatureEvent()) (void)own->DetachFromMeasure();
    // Comes after the detach above, so that ApplyTimeSignature finds no event of this system's own
    // and adds one only if the values differ from the previous system's.
    SetTimeSignature(numerator, denominator, m_clocks, m_thirtySeconds);
}

void CMidiSystem::OnScoreTimeSignatureChanged()
{
    // The new metre runs on into the following systems: each one whose metre changed regenerates.
    std::vector<std::pair<int, int>> before;
    // The metres are noted first because the call below also overwrites those of following
    // systems. If the third of three systems has its own event, a change in the first regenerates
    // at most the first two.
    for (const CMidiSystem* system = this; system; system = system->GetNext()) before.emplace_back(system->m_numerator, system->m_denominator);
    TakeScoreTimeSignature();
    size_t i = 0;
    for (CMidiSystem* system = this; system && i < before.size(); system = system->GetNext(), ++i)
        if (before[i] != std::make_pair(system->m_numerator, system->m_denominator)) system->Regenerate();
}

CMidiTimeSignature* CMidiSystem::ChangeTimeSignature(COperationTransaction& transaction, int numerator, int denominator)
{
    return ChangeTimeSignature(transaction, numerator, denominator, m_clocks, m_thirtySeconds);
}

CMidiMetaKeySignature* CMidiSystem::GetKeySignatureEvent(int trackIndex) const
{
    const CMidiTrack* track = m_part ? m_part->GetTrack(trackIndex) : nullptr;
    // The search runs up to the end tick, so it can answer an event of an earlier system. Callers
    // that change or delete the event must check which system it lies in.
    CMidiTrackEvent* event = track ? track->FindEventBefore(GetEndTick(), MIDI_META, MIDI_META_KEY_SIGNATURE) : nullptr;
    if (!event) {
        const CMidiMeasure* measure = GetTrackMeasureAt(trackIndex);
        event = measure ? measure->FindNextEventOfKind(nullptr, MIDI_META, MIDI_META_KEY_SIGNATURE) : nullptr;
    }
    return dynamic_cast<CMidiMetaKeySignature*>(event);
}

CMidiMetaKeySignature* CMidiSystem::GetFirstKeySignatureEvent() const
{
    const int tracks = m_part ? m_part->GetTrackCount() : 0;
    for (int t = 0; t < tracks; ++t)
        if (CMidiMetaKeySignature* event = GetKeySignatureEvent(t)) return event;
    return nullptr;
}

void CMidiSystem::SetKeySignature(int trackIndex, int key, bool minor)
{
    CMidiMetaKeySignature* current = GetKeySignatureEvent(trackIndex);
    if (current && current->GetKey() == key && current->IsMinor() == minor) return;
    const CMidiSystem* prev = GetPrev();
    const CMidiMetaKeySignature* before = prev ? prev->GetKeySignatureEvent(trackIndex) : nullptr;
    // An event that differs from the one in effect in the previous system is not inherited from
    // there. If the previous system has key 2 and this one its own key 0, setting key 2 in the
    // same mode removes this system's event.
    if (current && before && before != current && before->GetKey() == key && before->IsMinor() == minor) {
        // The previous key goes on: this system's own change is deleted.
        (void)current->DetachFromMeasure();
        return;
    }
    // Only an event in this system is edited in place; changing an inherited one would alter the
    // key of earlier systems as well.
    if (current && current->GetMeasure() && current->GetMeasure()->GetSystem() == this) {
        current->SetKey(key);
        current->SetMode(minor ? 1 : 0);
        return;
    }
    // The key in effect is inherited or there is none, so this system needs a new event. Without a
    // measure for the track nothing is set.
    CMidiMeasure* measure = GetTrackMeasureAt(trackIndex);
    if (!measure) return;
    auto event = std::make_unique<CMidiMetaKeySignature>(m_part ? m_part->NewObjectId() : 0);
    event->SetKey(key);
    event->SetMode(minor ? 1 : 0);
    measure->AddEvent(std::move(event));
}

void CMidiSystem::RemoveKeySignature(int trackIndex)
{
    CMidiMetaKeySignature* current = GetKeySignatureEvent(trackIndex);
    // An inherited key is left alone, since deleting its event would take the key from the earlier
    // systems too.
    if (current && current->GetMeasure() && current->GetMeasure()->GetSystem() == this) (void)current->DetachFromMeasure();
}

bool CMidiSystem::GetCommittedTrackRange(int* first, int* last) const
{
    bool any = false;
    int low = 0;
    int high = 0;
    for (int i = 0; i < GetSlotCount(); ++i) {
        const CMidiMeasure* measure = m_measures[static_cast<size_t>(i)];
        if (!measure || !measure->IsAnyCommitted()) continue;
        any = true;
        // The master track counts for the result but not for the range, so true with a range of 0
        // to 0 means that only the master track has committed events.
        if (i == 0) continue;
        // 0 can stand for "none yet" because track 0 never gets here. Committed slots 0, 2 and 5
        // give the range 2 to 5.
        if (low == 0) low = i;
        high = i;
    }
    if (first) *first = low;
    if (last) *last = high;
    return any;
}

void CMidiSystem::MoveMasterEventsTo(CMidiSystem* other)
{
    if (!other || other == this) return;
    CMidiMeasure* from = GetFirstMeasure();
    CMidiMeasure* to = other->GetFirstMeasure();
    // Both measures must exist before anything is taken out, otherwise the events would have no
    // new owner.
    if (!from || !to) return;
    for (auto& event : from->TakeAllEvents()) to->AddEvent(std::move(event));
}

CMidiSystem* InsertMidiSystem(COperationTransaction& transaction, CMidiPart* part, int index)
{
    if (!part) return nullptr;
    // A score-linked part inserts a bar through the score's grid; its system is the bar's partner.
    if (part->IsScoreLinked()) return part->InsertScoreBar(transaction, index);
    transaction.Begin(IDS_UNDO_ADD_MIDI_SYSTEM);
    // The id is drawn before the operation is built, so that the new system can be found by it
    // afterwards.
    const LONG id = static_cast<LONG>(transaction.NewObjectId());
    transaction.Add(std::make_unique<COpMidiSystemIns>(part, id, index));
    CMidiSystem* system = part->FindSystemById(id);
    if (system) {
        // The previous signature is copied before the measures are inserted. With no previous
        // system this step is skipped.
        if (const CMidiSystem* prev = system->GetPrev())
            system->ChangeTimeSignature(transaction, prev->GetNumerator(), prev->GetDenominator(), prev->GetClocksPerClick(),
                                        prev->GetThirtySecondsPerQuarter());
        for (int t = 0; t < part->GetTrackCount(); ++t) InsertMidiMeasure(transaction, part->GetTrack(t), system);
    }
    // Reached also when no system was found, so that each Begin has its End.
    transaction.End();
    return system;
}
