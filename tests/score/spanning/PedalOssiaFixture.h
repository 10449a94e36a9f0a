// A loaded score of one part with long pedals (and their steps) and ossia ranges, written record
// by record, with a history as the document holds it.
#pragma once

#include "score/elements/LongChunkEnd.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/OssiaChunk.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include "../elements/LongChunkFixture.h"
#include "../model/PartRecords.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace pedal_fixture {

using namespace part_records;

struct Step {
    DWORD id;
    int bar;
    int position;
    DWORD record;   // the record the step names
    int staff = 0;
};

struct Pedal {
    DWORD id;
    std::vector<DWORD> steps;   // the step ids the record lists
    int kind = 8;
    int base = 0x87ff000;
    int hook = 2304;
    BYTE hidden = 0;
    int staff = 0;
};

struct Ossia {
    DWORD id;
    int startBar, startPosition, endBar, endPosition;
    BYTE hidden = 0;
    int staff = 0;
};

struct Layout {
    int staves = 1;
    int bars = 2;
    std::vector<DWORD> grouping = {};   // per staff; the default grouping when missing
    std::vector<int> kinds = {};        // per staff; 0 when missing (1: an ossia staff above)
    std::vector<Pedal> pedals = {};
    std::vector<Step> steps = {};
    std::vector<Ossia> ossias = {};
};

inline DWORD MeasureId(int staff, int bar) { return 1000 + 100 * static_cast<DWORD>(staff) + static_cast<DWORD>(bar); }
inline DWORD StaffId(int staff) { return 10 + static_cast<DWORD>(staff); }
inline DWORD OssiaStart(const Ossia& o) { return o.id + 1; }
inline DWORD OssiaEnd(const Ossia& o) { return o.id + 2; }

// The pedal's record body: the common part (no anchors), kind, line, hook and its step ids.
inline std::vector<BYTE> PedalBody(const Pedal& p)
{
    CQsnWriteStream w;
    w.Write(static_cast<DWORD>(p.kind), 2);
    w.Write(static_cast<DWORD>(p.base), 4);
    w.Write(static_cast<DWORD>(p.hook), 4);
    w.Write(static_cast<DWORD>(p.steps.size()), 2);
    for (DWORD id : p.steps) w.Write(id, 4);
    return span_fixture::SpanBody(StaffId(p.staff), 0, 0, p.hidden, w.GetBytes());
}

inline void WritePedalRecord(CQsnWriteStream& w, const Pedal& p)
{
    const std::vector<BYTE> body = PedalBody(p);
    w.BeginRecord(TAG_LONG_PEDAL, p.id);
    w.WriteBytes(body.data(), body.size());
    w.EndRecord();
}

// Part 1 with staves 10 + k and bars 100 + j; the measure of staff k in bar j is 1000 + 100 k + j.
// Each staff lists its pedals, then its ossias; the measures list their elements by position.
inline std::vector<BYTE> PartFile(const Layout& layout)
{
    span_fixture::FileLayout file;
    file.staves = layout.staves;
    file.bars = layout.bars;
    file.grouping = layout.grouping;
    file.kinds = layout.kinds;
    for (const Pedal& p : layout.pedals) file.records.push_back({TAG_LONG_PEDAL, p.id, p.staff, PedalBody(p)});
    for (const Ossia& o : layout.ossias)
        file.records.push_back({TAG_OSSIA, o.id, o.staff, span_fixture::SpanBody(StaffId(o.staff), OssiaStart(o), OssiaEnd(o), o.hidden)});
    for (const Step& s : layout.steps) file.chunks.push_back(span_fixture::AnchorChunk(TAG_PEDAL_STEP, s.id, s.staff, s.bar, s.position, s.record));
    for (const Ossia& o : layout.ossias) {
        file.chunks.push_back(span_fixture::AnchorChunk(TAG_OSSIA_START, OssiaStart(o), o.staff, o.startBar, o.startPosition, o.id));
        file.chunks.push_back(span_fixture::AnchorChunk(TAG_OSSIA_END, OssiaEnd(o), o.staff, o.endBar, o.endPosition, o.id));
    }
    return span_fixture::WriteFile(file);
}

constexpr DWORD kCounterStart = 9000;

// Bars 6300 wide with a left inset of 300: content width 6000.
struct Document : span_fixture::LoadedScore {
    explicit Document(const Layout& layout)
    {
        InitQsnFactory();
        RegisterGridCreators();
        if (!Load(PartFile(layout))) return;
        SetBarWidths();
        RebuildAllSegments();
    }

    CLongPedalChunkData* Pedal(int i = 0, int staff = 0) const { return As<CLongPedalChunkData>(i, staff); }
    COssiaChunkData* Ossia(int i = 0, int staff = 0) const { return As<COssiaChunkData>(i, staff); }
    // Loading gives every object a new id: steps are found by their place.
    std::vector<CLongPedalStepChunk*> StepsAt(int bar, int position, int staff = 0) const
    {
        std::vector<CLongPedalStepChunk*> steps;
        const CMeasure* m = Measure(bar, staff);
        for (int c = 0; c < m->GetChunkCount(); ++c)
            if (auto* step = dynamic_cast<CLongPedalStepChunk*>(m->GetChunk(c)); step && step->GetPosition() == position)
                steps.push_back(step);
        return steps;
    }
    CLongPedalStepChunk* StepAt(int bar, int position, int staff = 0) const
    {
        const auto steps = StepsAt(bar, position, staff);
        return steps.empty() ? nullptr : steps.front();
    }
};

}  // namespace pedal_fixture
