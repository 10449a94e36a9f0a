// The small analyses of a MIDI measure's notes that transcription and the piano roll use.
#include "midi/model/MidiMeasure.h"

#include "midi/model/events/MidiChannelEvents.h"

void CMidiMeasure::CollectVoices(bool voicesUsed[4]) const
{
    for (int v = 0; v < 4; ++v) voicesUsed[v] = false;
    for (const auto& event : m_events) {
        if (event->GetStatus() != MIDI_NOTE_ON) continue;
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        const int voice = note ? note->GetVoice() : -1;
        if (voice >= 0 && voice < 4) voicesUsed[voice] = true;
    }
}

void CMidiMeasure::CollectNoteStatistics(LONGLONG& sum, int& count, BYTE table[256]) const
{
    for (const auto& event : m_events) {
        const auto* note = event->GetStatus() == MIDI_NOTE_ON ? dynamic_cast<const CMidiNote*>(event.get()) : nullptr;
        if (!note) continue;
        sum += note->GetKey();
        table[note->GetKey() & 0xFF] = 1;
        ++count;
    }
}

void CMidiMeasure::UpdateKeyRange(int& lowest, int& highest) const
{
    lowest = -1;
    highest = -1;
    for (const auto& event : m_events) {
        const auto* note = event->GetStatus() == MIDI_NOTE_ON ? dynamic_cast<const CMidiNote*>(event.get()) : nullptr;
        if (!note) continue;
        // A note of no length sounds nothing: it neither widens the range nor ends the scan.
        if (note->GetPlayedLength() <= 0) continue;
        if (lowest < 0 || note->GetKey() < lowest) lowest = note->GetKey();
        if (highest < 0 || note->GetKey() > highest) highest = note->GetKey();
    }
}

CMidiNote* CMidiMeasure::FindNote(int tick, int key) const
{
    for (const auto& event : m_events) {
        auto* note = event->GetStatus() == MIDI_NOTE_ON ? dynamic_cast<CMidiNote*>(event.get()) : nullptr;
        if (note && note->GetPlayedPosition() == tick && note->GetKey() == key) return note;
    }
    return nullptr;
}
