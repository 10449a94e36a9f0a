/*
 * Builds the two playback hints, resolving in the constructor what a receiver needs, so that the
 * getters hand out stored results.
 */
#include "playback/PlayHints.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/NoteChunk.h"

CPlayHighlight::CPlayHighlight(const tagMidiPosition& position, bool on)
    : CMidiHint(MIDI_HINT_PLAY_HIGHLIGHT), m_position(position), m_on(on)
{
    m_event = position.event;
    // An end event is replaced by its owner, so the on and off hints of one note name the same
    // event; an end without an owner stays itself.
    if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(m_event); end && end->GetOwner())
        m_event = end->GetOwner();
    if (auto* note = dynamic_cast<CMidiNote*>(m_event)) {
        CMidiNote* first = note->GetFirstPiece();
        // A first piece whose status is not note-on (0x9n) yields no score note.
        if (first && (first->GetStatus() & 0xF0) == 0x90)
            m_scoreNote = dynamic_cast<CNoteBaseChunk*>(first->GetNoteChunk());
    }
}

CPlayTimeHint::CPlayTimeHint(CMidi* song, const std::vector<int>& partTimes, int performanceTick, bool playing, bool shuttle,
                             bool forward)
    : CMidiHint(MIDI_HINT_PLAY_TIME), m_song(song), m_partTimes(partTimes), m_performanceTick(performanceTick),
      m_playing(playing), m_shuttle(shuttle), m_forward(forward)
{
}

int CPlayTimeHint::GetPartTime(int part) const
{
    return part >= 0 && part < static_cast<int>(m_partTimes.size()) ? m_partTimes[static_cast<size_t>(part)] : -1;
}
