// A score of two parts, each of tracks / 2 staves and the given bars of 4/4, whose 16-bar sections
// each repeat once, built into its song. (The test parts' ids allow at most 10 staves and 100 bars
// a part.)
#pragma once

#include "score/elements/BarlineChunk.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "tests/midi/convert/SongScore.h"

#include <vector>

namespace bench_playback {

inline bool BuildRepeatedSong(song_score::SongScore& s, int tracks, int bars)
{
    for (DWORD base : {1u, 1000000u}) {
        CPart* scorePart = s.AddPart(base, std::vector<int>(tracks / 2, CStaff::KIND_MAIN), bars);
        CSystemManager* grid = scorePart->GetGrid();
        for (int b = 0; b <= bars; ++b) grid->GetBarline(b)->StoreRepeatCount(CBarlineChunk::kDefaultRepeatCount);
        for (int b = 0; b < bars; b += 16) {
            grid->GetBarline(b)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
            grid->GetBarline(b + 16)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_RIGHT_REPEAT);
        }
    }
    return s.Build() && s.midi.song.GetPartCount() == 2;
}

}  // namespace bench_playback
