/*
 * Supplies the starting options for a song and quantises the song in place, which has to happen
 * before its notes are transcribed.
 */
#include "midi/convert/MidiToScoreOptions.h"

#include "midi/convert/MidiQuantizer.h"
#include "midi/model/Midi.h"

#include <algorithm>

CMidiToScoreOptions DefaultMidiToScoreOptions(const CMidi& song)
{
    CMidiToScoreOptions options;
    // A division of 480 gives 120 ticks; divisions below 4 still give 1, not 0.
    options.startGrid = options.endGrid = std::max(1, song.GetDivision() / 4);
    options.byChannel = !song.IsArranged();
    return options;
}

void QuantizeSongForScore(CMidi& song, const CMidiToScoreOptions& options)
{
    const int startGrid = std::max(1, options.startGrid);
    const int endGrid = std::max(1, options.endGrid);
    CMidiQuantizer quantizer;
    quantizer.m_rounding = std::clamp(options.rounding, 0, 2);
    quantizer.m_interpretTuplets = options.interpretTuplets;
    // A third of the finer grid: 120 and 240 give 40 ticks.
    quantizer.m_tolerance = std::max(1, std::min(startGrid, endGrid) / 3);
    if (options.method == 0)
        quantizer.QuantizeSongEnds(&song, startGrid, endGrid);
    else
        quantizer.QuantizeSong(&song, startGrid, endGrid);
    if (options.maxVoices == 0)
        quantizer.EqualizeChordsInSong(&song, true);
}
