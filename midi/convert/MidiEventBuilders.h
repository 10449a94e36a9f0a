// The MIDI events of single score elements: each builder turns one element into its events in
// one MIDI measure, or brings the events it is given up to date (notes with their tie chains and
// grace timing, lyrics, tempo marks, pedal and controller marks, the raw MIDI elements). One
// dispatcher picks the builder by the element's tag.
#pragma once

#include "platform/core/Types.h"

class CChunk;
class CDurationChunk;
class CMidiControlEvent;
class CMidiMeasure;
class CMidiNote;
class CMidiTempo;
class CMidiTrackEvent;
class CNoteBaseChunk;
class CVerticalEventChunk;
class IControlChange;
class ITempoChange;

// The generation switch (process-wide): while it is off the note builder, the tie links and the
// refresher do nothing.
void EnableMidiGeneration();
void DisableMidiGeneration();
bool IsMidiGenerationEnabled();

// Builds or refreshes the events of one element (a measure element or a voice entry) in the
// measure; the event built, or null when the element makes none.
CMidiTrackEvent* BuildChunkMidi(CChunk& element, CMidiMeasure& measure, CMidiTrackEvent* existing);

// The note's MIDI note in the measure: the existing one updated, or a new one added. With the
// generation switch off the existing note comes back unchanged.
CMidiNote* BuildMidiNote(CNoteBaseChunk* note, CMidiMeasure* measure, CMidiNote* existing);
// The lyric of a verse as a lyric event; an empty lyric deletes the existing event (null then).
CMidiTrackEvent* BuildMidiLyric(CVerticalEventChunk& event, int verse, CMidiMeasure& measure, CMidiTrackEvent* existing);
CMidiTempo* BuildMidiTempo(ITempoChange& mark, CMidiMeasure& measure, CMidiTempo* existing);
// The controller events of a mark: the events it owns are reused, the missing ones created and
// the extra ones deleted. Answers the last event handled.
CMidiControlEvent* BuildMidiControlEvents(IControlChange& mark, CMidiMeasure& measure, CMidiControlEvent* existing);
// Takes the controller events of a pedal or controller element out of their measures; a pedal's
// events are always deleted (they are rebuilt on attach), a controller element keeps its event
// for a later attach unless destroy says otherwise.
void RemoveControlChangeEvents(CChunk& element, bool destroy);
// Brings an event up to date from its score partner; null with the generation switch off or for
// a status that no score element makes; the event unchanged when its partner is missing.
CMidiTrackEvent* RefreshMidiEventFromScore(CMidiTrackEvent* event);

// Ties between two note elements whose MIDI notes exist: the second becomes the first's next
// piece when it goes on exactly where the first ends.
void LinkTiedMidiNotes(CNoteBaseChunk* first, CNoteBaseChunk* second);
void ClearMidiNotePrevPiece(CNoteBaseChunk* note);

bool IsTickContinuation(int endTick, const CMidiMeasure* endMeasure, int startTick, const CMidiMeasure* startMeasure);
bool IsMidiNoteContinuedBy(const CMidiNote* a, const CMidiNote* b);

// Played start and length of a voice entry in the measure (grace lead-in and tail taken off),
// held inside the measure: never below 0, never past the measure's end.
int GetDurationChunkTicks(const CDurationChunk& entry, const CMidiMeasure& measure, int& start);
int GetNotePlayedTicks(const CNoteBaseChunk& note, const CMidiMeasure& measure, int& start);
// Notated start and length from the played ones: the grace lead-in and tail given back.
void GetNoteNotatedTicks(const CNoteBaseChunk& note, const CMidiMeasure& measure, int& start, int& length);
