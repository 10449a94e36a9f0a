// Writing one MIDI measure into one score measure: the key signature, each voice's notes as
// chords of plain or dotted values (tied where a length needs several), the rests around them and
// the lyrics; and the step that ties notes across bar lines once a track's measures are written.
//
// Units: positions and lengths are both counted in 1/512 of a whole note (a whole 512, a quarter
// 128, a 128th 4), so that the pieces of a split note sit where their lengths put them in every
// metre. A score time is 336 times such a unit (172032 per whole note).
#pragma once

#include "score/elements/StemChunk.h"

#include <map>
#include <vector>

class CMeasure;
class CMidiMeasure;
class CMidiNote;
class CMidiTrack;
class CNoteChunk;
class COperationTransaction;
class CPart;

// What an old note element carried, for the notes written again in its place.
struct tagNoteModel {
    bool hasStem = false;
    int stemKind = 4;
    int stemHeight = 0;
    tagStemArticulation articulation;
    int params[3] = {};  // stem parameters 1, 3 (fermata) and 4 (fermata percentage)
    int headKind = 0;
};

// Two MIDI notes whose written notes are to be tied across a bar line.
struct tagTiePair {
    CMidiNote* first = nullptr;
    CMidiNote* second = nullptr;
};

// The first and last score note written for each MIDI note (reset when the note is written again).
struct tagWrittenNotes {
    CNoteChunk* first = nullptr;
    CNoteChunk* last = nullptr;
};

// What the measures of one track share while they are written: the tie pairs and the written notes.
// What a search for the key signature before a tick has learnt of one track: the measures after
// `below` up to `top` hold no key-signature event (below null: none down to the first measure).
// Valid while the track's meta events stay as they are.
struct tagKeySearchMemo {
    const CMidiTrack* track = nullptr;
    const CMidiMeasure* top = nullptr;
    const CMidiMeasure* below = nullptr;
};

struct tagTranscriptionState {
    std::vector<tagTiePair> ties;
    // Set by the conversion, which adds no MIDI events while it writes: the key-signature searches
    // of its measures then skip the runs of measures already found without one.
    bool rememberKeySearches = false;
    tagKeySearchMemo keySearches[2];
    std::map<const CMidiNote*, tagWrittenNotes> written;
    // Re-notation: what the element each MIDI note was written as before carried.
    std::map<const CMidiNote*, tagNoteModel> models;
    const tagWrittenNotes* FindWritten(const CMidiNote* note) const;
};

// Pass flags of TranscribeMeasure: byte 1 voice reordering, byte 2 stem flipping of the second and
// fourth voice, byte 3 beaming by beat groups (byte 0 is not read).
struct tagPassFlags {
    bool reorderVoices = true;
    bool flipStems = true;
    bool beamByBeats = true;
};

// Whether the set bits form one run (a plain or dotted value); 0 counts.
bool IsBitRun(int value);
// Start and end with every bit below the (power-of-two) grid cleared.
void TruncateToGrid(int position, int length, int grid, int& start, int& end);
// The value when it is on the grid, else the next grid line above it.
int RoundUpToGrid(int value, int grid);
// A key-signature value folded into -7..7: the sign kept, the magnitude taken modulo 8 when above 7.
int FoldKeySignature(int value);

// Ticks of the measure (relative to its system) in 1/512 of a whole note, rounded down, 64-bit.
int TicksToUnits(const CMidiMeasure& measure, long long ticks);

// The whole measure: key signature, voices, rests, lyrics, then the passes, visibility, and the
// MIDI events back in play order. Transposition (halftones) is subtracted from every key.
void TranscribeMeasure(CMidiMeasure& midiMeasure, CMeasure& measure, COperationTransaction& transaction,
                       const tagPassFlags& passes, int transposition, tagTranscriptionState& state);
// The new notes written for the MIDI note (its first one and those its ties lead to, up to its
// last) take the stem height, articulation, fermata and head kind of its model element and the MIDI
// note's velocity; nothing without a model.
void CopyNotePropertiesToChunks(const CMidiNote& note, COperationTransaction& transaction, const tagTranscriptionState& state);
void ApplyMeasureKeySignature(CMidiMeasure& midiMeasure, CMeasure& measure, COperationTransaction& transaction,
                              tagTranscriptionState* state = nullptr);
// Ties the written notes of every pair: the end of the first note's tie chain to the second's first
// note. A note not written in this run stands for the element it is linked to; a pair with a side
// that has no note is skipped. The part is the one being written (kept for callers' symmetry).
void TieAcrossMeasures(COperationTransaction& transaction, const std::vector<tagTiePair>& pairs, CPart* part,
                       const tagTranscriptionState& state);
