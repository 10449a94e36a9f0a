// The choices of a MIDI-to-score conversion and the song preparation they drive, shared by the
// document's conversion command and the MIDI-to-pages benchmark.
#pragma once

class CMidi;

// What the MIDI-to-score dialog hands to the conversion: the two grids in ticks, the quantising
// method (0 note ends, 1 note durations), the rounding (0 shorten, 1 lengthen, 2 justify), the
// tuplet and channel options and the two list indices ("Maximum voices", "Measures per System").
struct CMidiToScoreOptions {
    int startGrid = 0;
    int endGrid = 0;
    int method = 0;
    int rounding = 2;
    bool interpretTuplets = false;
    bool byChannel = true;
    int maxVoices = 0;
    int measuresPerSystem = 3;
};

// The options the dialog opens with for a song: both grids a sixteenth, tracks split by channel
// unless the song is arranged already.
CMidiToScoreOptions DefaultMidiToScoreOptions(const CMidi& song);

// Puts the song on the options' grids (no undo) and, for one voice, evens its chords out.
void QuantizeSongForScore(CMidi& song, const CMidiToScoreOptions& options);
