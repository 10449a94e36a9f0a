// A syllable as the karaoke view shows it: the verse's lyric record with its place in ticks.
#pragma once

#include "score/elements/VerticalEventChunk.h"

#include <vector>

struct tagKaraokeLyric {
    tagVeLyric lyric;
    int position = 0;  // ticks from the system start
    int length = 0;    // ticks
};

// The syllables sung together (one per verse).
using KaraokeLyricGroup = std::vector<tagKaraokeLyric>;
