// Small scores for the tests of measure times, pitches and voice order: a part of one staff and a
// few empty bars loaded from records, then filled through the model (events, stems, rests, notes).
#pragma once

#include "score/elements/ClefChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

#include "PartRecords.h"

#include <initializer_list>
#include <memory>

namespace measure_builder {

using namespace part_records;

// One staff (id 10) of `bars` empty bars (100 + j) with measures 1000 + j.
inline std::unique_ptr<CPart> LoadEmptyStaff(int bars)
{
    RegisterGridCreators();
    CQsnWriteStream w;
    WriteOneStaffPart(w, std::vector<std::vector<DWORD>>(static_cast<size_t>(bars)));
    return LoadPart(w);
}

inline CMeasure* MeasureAt(const CPart& part, int bar) { return part.GetGrid()->GetSystem(bar)->GetMeasure(0); }

// Builds elements in a measure, with ids counted up from the first one.
class CMeasureFiller {
public:
    explicit CMeasureFiller(CMeasure& measure, DWORD firstId = 5000) : m_measure(&measure), m_id(firstId) {}

    CVerticalEventChunk* Event(int position, bool grace = false)
    {
        auto event = std::make_unique<CVerticalEventChunk>(m_id++);
        event->SetPosition(position);
        event->SetGrace(grace);
        return static_cast<CVerticalEventChunk*>(m_measure->AddChunk(std::move(event)));
    }
    // A stem of the kind in the voice, with a note (position word, accidental) per entry.
    CStemChunk* Stem(CVerticalEventChunk* event, int voice, int kind, std::initializer_list<std::pair<int, int>> notes = {{0x88000, 0}},
                     int stemHeight = CStemChunk::kDefaultStemHeight)
    {
        int slot = voice;
        auto* stem = static_cast<CStemChunk*>(event->AddDurationChunk(std::make_unique<CStemChunk>(m_id++, kind, 0), slot));
        if (!stem) return nullptr;
        stem->SetStemHeightDirect(stemHeight);
        for (const auto& [position, accidental] : notes) {
            auto note = std::make_unique<CNoteChunk>(m_id++, position, accidental);
            stem->AddNote(std::move(note));
        }
        return stem;
    }
    CRestChunk* Rest(CVerticalEventChunk* event, int voice, int kind)
    {
        int slot = voice;
        return static_cast<CRestChunk*>(event->AddDurationChunk(std::make_unique<CRestChunk>(m_id++, kind, 0), slot));
    }
    CClefChunk* Clef(int position, int kind)
    {
        auto clef = std::make_unique<CClefChunk>(m_id++);
        clef->SetKind(kind);
        clef->SetPosition(position);
        return static_cast<CClefChunk*>(m_measure->AddChunk(std::move(clef)));
    }

private:
    CMeasure* m_measure;
    DWORD m_id;
};

} // namespace measure_builder
