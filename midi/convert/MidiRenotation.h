// Re-notation of edited MIDI measures: after MIDI events of a score-linked track changed, the score
// measures of those MIDI measures are written again from them (NotesToScore) inside the caller's
// transaction, keeping what the old notes carried (voices, stem heights, articulations, fermatas,
// head kinds), the horizontal places and the beams of the old measures, and the ties into and out
// of the rewritten range; then the MIDI measures are rebuilt from the new score measures.
#pragma once

#include "midi/convert/NotesToScore.h"

#include <vector>

class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;

// Nothing for an empty list; measures without a score partner are skipped.
void UpdateScoreFromMidiMeasures(const std::vector<CMidiMeasure*>& measures, COperationTransaction& transaction);
void UpdateScoreFromMidiTrack(CMidiTrack& track, COperationTransaction& transaction);
void UpdateScoreFromMidiPart(CMidiPart& part, COperationTransaction& transaction);
// Adds the measures of the note's whole piece and tie chain to the list, in system order.
void CollectNoteMeasures(const CMidiNote& note, std::vector<CMidiMeasure*>& measures);
// Tie pairs for pieces of a note split at the bar line: to a next piece that was written now, and
// from a previous piece that was not rewritten (its old element stays).
void CollectSplitNoteTies(const CMidiMeasure& measure, tagTranscriptionState& state);
