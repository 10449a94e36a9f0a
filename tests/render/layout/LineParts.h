// Small parts for the page-layout tests: staves of given kinds, groupings, line counts and
// visibility over a number of bars, written as records and loaded as the program loads them, then
// placed into a score so that pages get the score's pools and settings.
#pragma once

#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/PartRecords.h"

#include <memory>
#include <vector>

namespace line_parts {

struct StaffRow {
    int kind = 0;
    DWORD grouping = 0;
    int lineCount = 5;
    int staffSpace = 609;
    std::vector<bool> visible = {};   // per bar; empty: visible in every bar
};

// Bars of width 9000 with line settings 12 (spacing), 1, 2, 3, 4 (see the bar record writer).
inline std::unique_ptr<CPart> MakePart(const std::vector<StaffRow>& staves, int bars)
{
    using namespace part_records;
    CQsnWriteStream w;
    std::vector<DWORD> barIds, staffIds;
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    for (size_t s = 0; s < staves.size(); ++s) staffIds.push_back(10 + static_cast<DWORD>(s));
    auto measureId = [](int j, size_t s) { return 1000 + 100 * static_cast<DWORD>(j) + static_cast<DWORD>(s); };
    WritePartRecord(w, 1, "P", staffIds, barIds);
    for (size_t s = 0; s < staves.size(); ++s) {
        StaffSpec spec{staffIds[s], static_cast<int>(s)};
        for (int j = 0; j < bars; ++j) spec.measures.push_back(measureId(j, s));
        spec.grouping = staves[s].grouping;
        spec.kind = staves[s].kind;
        WriteStaffRecord(w, 1, spec);
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = barIds[static_cast<size_t>(j)];
        std::vector<DWORD> measures;
        for (size_t s = 0; s < staves.size(); ++s) measures.push_back(measureId(j, s));
        WriteBarRecord(w, 1, {bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j), 0, 0, measures});
        for (size_t s = 0; s < staves.size(); ++s) {
            const StaffRow& row = staves[s];
            const bool visible = row.visible.empty() || row.visible[static_cast<size_t>(j)];
            WriteMeasureRecord(w, {measureId(j, s), bar, staffIds[s], 0, {}, row.staffSpace, row.lineCount, visible});
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
    RegisterGridCreators();
    return LoadPart(w);
}

// A score holding one part.
struct ScoreWithPart {
    ScoreWithPart(const std::vector<StaffRow>& staves, int bars)
    {
        auto made = MakePart(staves, bars);
        part = made.get();
        if (part) {
            part->SetScore(&score);
            score.AddPart(std::move(made));
        }
    }
    CSystemManager* Grid() const { return part->GetGrid(); }
    CScore score;
    CPart* part = nullptr;
};

// A line of the part's bars first..last, not yet on a page.
inline std::unique_ptr<CPageLine> LineOf(CPart& part, int first, int last)
{
    CScore* score = part.GetScore();
    auto line = std::make_unique<CPageLine>(score ? &score->GetStaffHandlePool() : nullptr);
    for (int j = first; j <= last; ++j) line->AddSystem(part.GetGrid()->GetSystem(j));
    return line;
}

// A page format with the given printable width and height and margins of 1000.
inline CPageFormat FormatOf(int width, int height)
{
    CPageFormat format;
    format.SetSize(width + 2000, height + 2000);
    format.SetMargins(1000, 1000, 1000, 1000);
    return format;
}

}  // namespace line_parts
