// The music of a staff written as text, for the note entry tests to compare.
#pragma once

#include "score/elements/DurationChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace staff_music {

// The music of the staff: per bar, each event's time and its voice-0 entry ("r4" a quarter rest,
// "4.:67,74" a dotted quarter chord with its keys).
inline std::string Music(const CSystemManager& grid)
{
    std::string out;
    for (int j = 0; j < grid.GetSystemCount(); ++j) {
        out += "|";
        const CMeasure& m = *grid.GetSystem(j)->GetMeasure(0);
        for (CMeasureChunk* c = m.FindFirstChunk(TAG_VERT); c; c = m.FindNextChunk(c, TAG_VERT)) {
            const auto* event = static_cast<const CVerticalEventChunk*>(c);
            out += " " + std::to_string(event->GetStartTime()) + "=";
            const CDurationChunk* entry = event->GetVoiceEntry(0);
            if (!entry) continue;
            out += (dynamic_cast<const CRestChunk*>(entry) ? "r" : "") + std::to_string(entry->GetKind()) +
                   std::string(entry->GetDots(), '.');
            if (const auto* stem = dynamic_cast<const CStemChunk*>(entry)) {
                std::vector<int> keys;
                for (int i = 0; i < stem->GetNoteCount(); ++i) keys.push_back(stem->GetNote(i)->GetMidiKey());
                std::sort(keys.begin(), keys.end());
                for (size_t i = 0; i < keys.size(); ++i) out += (i ? "," : ":") + std::to_string(keys[i]);
            }
        }
    }
    return out;
}

}  // namespace staff_music
