// The small analyses of a MIDI measure's notes that transcription and the piano roll use.
#include "midi/model/MidiMeasure.h"

#include "midi/model/KaraokeLyric.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "score/model/Measure.h"

#include <algorithm>

// Read-only passes over the measure's events that keep no state between calls. The note passes
// test the status byte before the dynamic_cast, so other events are dismissed cheaply, and hand
// results back through the caller's variables or as a pointer to a note the measure still owns.
// Lyrics come from the score measure when there is one, and from the lyric events otherwise.
void CMidiMeasure::CollectVoices(bool voicesUsed[4]) const
{
    for (int v = 0; v < 4; ++v) voicesUsed[v] = false;
    for (const auto& event : Events()) {
        if (event->GetStatus() != MIDI_NOTE_ON) continue;
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        const int voice = note ? note->GetVoice() : -1;
        if (voice >= 0 && voice < 4) voicesUsed[voice] = true;
    }
}

void CMidiMeasure::CollectNoteStatistics(LONGLONG& sum, int& count, BYTE table[256]) const
{
    for (const auto& event : Events()) {
        const auto* note = event->GetStatus() == MIDI_NOTE_ON ? dynamic_cast<const CMidiNote*>(event.get()) : nullptr;
        if (!note) continue;
        sum += note->GetKey();
        // The mask keeps the index inside the 256 entries, while the sum takes the key unmasked.
        // Keys 60, 60 and 64 add 184 to the sum and 3 to the count but set just two entries.
        table[note->GetKey() & 0xFF] = 1;
        ++count;
    }
}

void CMidiMeasure::UpdateKeyRange(int& lowest, int& highest) const
{
    lowest = -1;
    highest = -1;
    for (const auto& event : Events()) {
        const auto* note = event->GetStatus() == MIDI_NOTE_ON ? dynamic_cast<const CMidiNote*>(event.get()) : nullptr;
        if (!note) continue;
        // A note of no length sounds nothing: it neither widens the range nor ends the scan.
        if (note->GetPlayedLength() <= 0) continue;
        // -1 stands for "no note yet", so the first sounding note sets both ends; keys 64, 60, 67
        // end as 60 and 67.
        if (lowest < 0 || note->GetKey() < lowest) lowest = note->GetKey();
        if (highest < 0 || note->GetKey() > highest) highest = note->GetKey();
    }
}

CMidiNote* CMidiMeasure::FindNote(int tick, int key) const
{
    for (const auto& event : Events()) {
        auto* note = event->GetStatus() == MIDI_NOTE_ON ? dynamic_cast<CMidiNote*>(event.get()) : nullptr;
        // Both must match exactly; of several matches the earliest in the list wins.
        if (note && note->GetPlayedPosition() == tick && note->GetKey() == key) return note;
    }
    return nullptr;
}

std::vector<KaraokeLyricGroup> CMidiMeasure::CollectLyrics() const
{
    std::vector<KaraokeLyricGroup> groups;
    const int end = GetLength();
    if (const auto* cell = dynamic_cast<const CMeasure*>(GetScoreMeasure())) {
        for (const CMeasureChunk* chunk = cell->FindFirstChunk(TAG_VERT); chunk; chunk = cell->FindNextChunk(chunk, TAG_VERT)) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            if (!event) continue;
            const int start = ScoreUnitsToTicks(event->GetTime());
            if (start >= end) continue;
            // The start lies before the measure end here, so the cut leaves at least one tick:
            // with end 1920, start 1440 and duration 960 the length is 480.
            const int length = std::min(ScoreUnitsToTicks(event->GetShortestDuration(true)), end - start);
            if (event->GetLyricCount() == 0 || length <= 0) continue;
            KaraokeLyricGroup group;
            for (int verse = 0; verse < event->GetLyricCount(); ++verse) group.push_back({event->GetLyric(verse), start, length});
            groups.push_back(std::move(group));
        }
        // Returns even when no group was found, so a score-linked measure never falls back to its
        // lyric events.
        return groups;
    }
    for (const auto& event : Events()) {
        if (event->GetStatus() != MIDI_META || event->GetKind() != MIDI_META_LYRIC || event->GetPlayedPosition() >= end) continue;
        const auto* lyric = dynamic_cast<const CMidiLyricText*>(event.get());
        if (!lyric) continue;
        tagKaraokeLyric syllable;
        lyric->GetKaraokeLyric(syllable.lyric.text, syllable.lyric.separator, syllable.length);
        // Must follow the call above, which fills the text.
        syllable.lyric.empty = syllable.lyric.text.IsEmpty();
        syllable.position = event->GetPlayedPosition();
        groups.push_back({syllable});
    }
    return groups;
}
