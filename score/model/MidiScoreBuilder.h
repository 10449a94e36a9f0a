// What score elements tell the song's builder when they change: an element joined or left a
// measure, a note joined or left a stem, an element's MIDI-relevant values changed, a tie was made
// or removed. The conversion of the MIDI side registers the builder; without one (or while the
// element's measure has no MIDI partner) nothing happens.
#pragma once

#include <memory>

class CChunk;
class CLongChunkData;
class CMeasureChunk;
class CMidiSyncObject;
class CNoteBaseChunk;
class CNoteChunk;
class CStemChunk;

class IMidiScoreBuilder {
public:
    virtual ~IMidiScoreBuilder() = default;
    // The element is in its measure now: its events are built there.
    virtual void ElementAttached(CMeasureChunk& element) = 0;
    // The element is about to leave its measure: its events go.
    virtual void ElementDetached(CMeasureChunk& element) = 0;
    // A note joined a stem that stands in a measure, or is about to leave it.
    virtual void NoteAttached(CNoteChunk& note) = 0;
    virtual void NoteDetached(CNoteChunk& note) = 0;
    // The element's values changed (lyric of verse 0, tempo): its events are refreshed.
    virtual void ElementChanged(CChunk& element) = 0;
    // A tie from first to second was made; the tie into second was removed.
    virtual void TieMade(CNoteChunk& first, CNoteChunk& second) = 0;
    virtual void TieRemoved(CNoteChunk& second) = 0;
    // The stem's articulation record changed: its note groups are made anew and its measure
    // regenerated.
    virtual void ArticulationChanged(CStemChunk&) {}
    // A value of the note that playback uses (its velocity) changed: its measure is regenerated.
    virtual void NoteChanged(CNoteBaseChunk&) {}
    // A spanning element's members or played values changed: its note group is refilled and its
    // measures regenerated.
    virtual void SpanningChanged(CLongChunkData&) {}
    // A note group that a score element owned is let go: the measures it acted on are regenerated
    // once it is deleted.
    virtual void ReleaseGroup(std::unique_ptr<CMidiSyncObject> group) { group.reset(); }
};

void SetMidiScoreBuilder(IMidiScoreBuilder* builder);
IMidiScoreBuilder* GetMidiScoreBuilder();

// Deletes a note group a score element owned, through the builder when there is one.
void ReleaseMidiGroup(std::unique_ptr<CMidiSyncObject> group);
