// A fingerprint of a transcribed score: the bytes it saves plus a text of what the layout derives
// and does not save (pages, lines, bar widths and insets, chunk places, stem and beam geometry),
// folded into one 64-bit hash. Two runs that must give the same score give the same value.
#pragma once

#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <string>

namespace score_fingerprint {

// FNV-1a over raw bytes: each byte is xored in before the multiplication, so the result depends on
// the order of the bytes as well as their values. The product wraps modulo 2^64, which is well
// defined for the unsigned type. A count of 0 leaves the hash as it was.
inline void Mix(std::uint64_t& hash, const void* bytes, size_t count)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        hash ^= p[i];
        hash *= 0x100000001B3ull;
    }
}

// Widens every value to long long first, so a bool, a char marker and an int all feed the same
// number of bytes. The bytes go in as they lie in memory, so hashes compare only between machines
// of the same byte order.
inline void MixInt(std::uint64_t& hash, long long value) { Mix(hash, &value, sizeof value); }

// Letter markers open each page, line, bar and measure, so a value that moves from one record to
// its neighbour changes the hash even when the plain sequence of numbers would stay the same.
inline void MixLayout(std::uint64_t& hash, CPart& part)
{
    for (int p = 0; p < part.GetPageCount(); ++p) {
        const CScorePage* page = part.GetPage(p);
        if (!page) continue;
        MixInt(hash, 'P');
        MixInt(hash, page->GetPrintableWidth());
        for (int l = 0; l < page->GetLineCount(); ++l) {
            CPageLine* line = page->GetLine(l);
            MixInt(hash, 'L');
            MixInt(hash, line->GetContentWidth());
            MixInt(hash, line->GetHeight());
            for (const tagPlacedSystem& placed : line->GetPlacedSystems()) {
                // The index stands in for the system because a pointer would differ from run to
                // run and break the comparison.
                MixInt(hash, placed.system->GetIndex());
                MixInt(hash, placed.contentStart);
                MixInt(hash, placed.rightInset);
            }
        }
    }
    CSystemManager* grid = part.GetGrid();
    for (int j = 0; j < grid->GetSystemCount(); ++j) {
        const CSystem* bar = grid->GetSystem(j);
        MixInt(hash, 'S');
        MixInt(hash, bar->GetWidth());
        MixInt(hash, bar->GetJustifiedWidth());
        MixInt(hash, bar->GetLeftInset());
        MixInt(hash, bar->GetRightInset());
        for (int s = 0; s < bar->GetMeasureCount(); ++s) {
            const CMeasure* measure = bar->GetMeasure(s);
            // An empty slot adds nothing, not even a marker.
            if (!measure) continue;
            MixInt(hash, 'M');
            MixInt(hash, measure->IsVisible());
            MixInt(hash, measure->IsShownInLine());
            for (int c = 0; c < measure->GetChunkCount(); ++c) {
                const CMeasureChunk* chunk = measure->GetChunk(c);
                MixInt(hash, chunk->GetTag());
                MixInt(hash, chunk->GetX());
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                if (event) MixInt(hash, event->GetStartTime());
                // The event test in the condition skips the loop for chunks that are not vertical
                // events; those contribute just their tag and x.
                for (int v = 0; event && v < 4; ++v) {
                    const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(v));
                    // The cast gives null for an empty voice as well as for an entry without a
                    // stem, and both add nothing.
                    if (!stem) continue;
                    MixInt(hash, stem->GetStemX());
                    MixInt(hash, stem->GetBeamHeight());
                    MixInt(hash, stem->GetUpperEnd(false));
                    MixInt(hash, stem->GetLowerEnd(false));
                }
            }
        }
    }
    for (int s = 0; s < grid->GetStaffCount(); ++s) {
        const CStaff* staff = grid->GetStaff(s);
        if (!staff) continue;
        for (int i = 0; i < staff->GetSpanningCount(); ++i) {
            const CLongChunkData* record = staff->GetLongChunkData(i);
            MixInt(hash, record->GetTag());
            for (int k = 0; k < record->GetSegmentCount(); ++k) {
                const CLongChunk* segment = record->GetSegment(k);
                MixInt(hash, segment->GetXBegin());
                MixInt(hash, segment->GetXEnd());
                MixInt(hash, segment->GetRawLengthBefore());
                MixInt(hash, segment->GetRawLengthAfter());
            }
        }
    }
}

// The saved bytes and every part's layout.
inline std::uint64_t Of(CScore& score)
{
    // The FNV-1a 64-bit start value; Mix supplies the matching prime.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    CQsnWriteStream stream;
    score.Save(stream, false);
    // The saved bytes go in before the layout of the parts, and the parts follow in score order,
    // so swapping two parts changes the value.
    Mix(hash, stream.GetData(), stream.GetLength());
    for (int p = 0; p < score.GetPartCount(); ++p) MixLayout(hash, *score.GetPart(p));
    return hash;
}

}  // namespace score_fingerprint
