#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "res/strings/StringIds.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "undo/core/OperationTransaction.h"

void CMidiNote::ChangeNote(COperationTransaction& transaction, int key, int velocity)
{
    if (key == m_key && velocity == m_velocity) return;
    if (GetNoteChunk()) {
        // A score-made note is derived: the score note (with its tie chain) takes the key and the
        // velocity, and the measure is queued to be rebuilt from it.
        auto* chunk = dynamic_cast<CNoteChunk*>(GetNoteChunk());
        if (!chunk) return;
        transaction.Begin(0);
        if (key != m_key) chunk->SetKey(key, &transaction);
        if (velocity != m_velocity) chunk->ChangeVelocity(&transaction, velocity);
        transaction.End();
        if (CMidiMeasure* measure = GetMeasure()) measure->Invalidate(false);
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiNoteChg>(this, key, velocity));
    transaction.End();
}

namespace {
// Makes sure that the track has a measure at the tick, creating systems under the transaction.
void PrepareMeasureAt(COperationTransaction& transaction, CMidiTrack* track, int tick)
{
    if (track && track->GetPart()) track->GetPart()->EnsureSystemAt(transaction, tick, true);
}
}  // namespace

void CMidiNote::ChangeLength(COperationTransaction& transaction, int length)
{
    if (length == GetFullLength(0)) return;
    transaction.Begin(0);
    PrepareMeasureAt(transaction, GetTrack(), GetAbsoluteTime() + length);
    transaction.Add(std::make_unique<COpMidiEventDurationChg>(this, length));
    // The note-off may now lie behind the end of track.
    if (CMidiTrack* track = GetTrack()) track->UpdateEndOfTrack(transaction, false);
    transaction.End();
}

void CMidiNote::ChangeTimeAndLength(COperationTransaction& transaction, int absoluteTick, int length)
{
    if (absoluteTick == GetAbsoluteTime() && length == GetFullLength(0)) return;
    transaction.Begin(0);
    PrepareMeasureAt(transaction, GetTrack(), GetAbsoluteTime() + length);
    transaction.Add(std::make_unique<COpMidiEventTimeDurationChg>(this, absoluteTick, length));
    if (CMidiTrack* track = GetTrack()) track->UpdateEndOfTrack(transaction, false);
    transaction.End();
}

void CMidiNote::Delete(COperationTransaction& transaction)
{
    if (auto* chunk = dynamic_cast<CChunk*>(GetNoteChunk())) {
        // Resetting key and velocity first would change the score note: it is deleted instead, and
        // the MIDI note, left without a partner, leaves the measure that is queued for rebuilding.
        CMidiMeasure* measure = GetMeasure();
        transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
        const bool deleted = chunk->Delete(&transaction);
        transaction.End();
        if (!deleted || GetNoteChunk() || !measure) return;
        measure->Invalidate(false);
        std::unique_ptr<CMidiTrackEvent> gone = DetachFromMeasure();
        return;   // this note is destroyed with `gone`
    }
    transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
    if (transaction.HasHistory()) {
        if (GetFullLength(0) != 0) transaction.Add(std::make_unique<COpMidiEventDurationChg>(this, 0));
        // Only this note: its tied notes keep their key.
        if (m_key != 0 || m_velocity != 0) transaction.Add(std::make_unique<COpMidiNoteChg>(this, 0, 0, false));
    }
    CMidiEvent::Delete(transaction);
    transaction.End();
}

void CMidiNote::ChangeVoice(COperationTransaction& transaction, int voice)
{
    auto* note = dynamic_cast<CNoteChunk*>(GetNoteChunk());
    CStemChunk* stem = note ? note->GetStem() : nullptr;
    CVerticalEventChunk* event = stem ? stem->GetVerticalEvent() : nullptr;
    CMeasure* scoreMeasure = event ? event->GetMeasure() : nullptr;
    if (!scoreMeasure || voice < 0 || voice > 3 || voice == note->GetVoice()) return;
    transaction.Begin(0);
    auto* target = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(voice));
    if (!target && stem->GetNoteCount() < 2) {
        // A lone note: its stem goes to the voice as a whole.
        stem->ChangeVoice(&transaction, voice);
        stem->ChangePermanentVoice(&transaction, voice);
    } else {
        if (!target) target = CStemChunk::GetOrCreateVoiceStem(&transaction, event, voice, stem->GetKind());
        if (target) {
            note->ChangeStem(&transaction, target);
            if (stem->GetNoteCount() == 0) stem->Delete(&transaction);
        }
    }
    scoreMeasure->ReorderVoicesHere(&transaction);
    transaction.End();
    if (CMidiMeasure* measure = GetMeasure()) measure->Invalidate(false);
}

CMidiNote* CMidiNote::InsertCopyAt(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int length) const
{
    CMidiNote* copy = InsertNote(transaction, measure, GetInstrument(), tick, length, m_key, m_velocity);
    if (copy) copy->SetVoice(m_voice);
    return copy;
}

CMidiNote* InsertNote(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int length, int key, int velocity)
{
    if (!measure) return nullptr;
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    auto* note = dynamic_cast<CMidiNote*>(InsertMidiEventWithUndo(transaction, measure, tick, MIDI_NOTE_ON, 0));
    if (note) {
        if (instrument) transaction.Add(std::make_unique<COpMidiEventInstrChg>(note, instrument));
        note->ChangeLength(transaction, length);
        note->ChangeNote(transaction, key, velocity);
    }
    transaction.End();
    return note;
}
