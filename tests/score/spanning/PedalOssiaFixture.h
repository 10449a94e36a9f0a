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

inline void WritePedalRecord(CQsnWriteStream& w, const Pedal& p)
{
    w.BeginRecord(TAG_LONG_PEDAL, p.id);
    w.Write(StaffId(p.staff), 4);
    w.Write(0, 4);
    w.Write(0, 4);
    w.Write(p.hidden, 1);
    w.Write(static_cast<DWORD>(p.kind), 2);
    w.Write(static_cast<DWORD>(p.base), 4);
    w.Write(static_cast<DWORD>(p.hook), 4);
    w.Write(static_cast<DWORD>(p.steps.size()), 2);
    for (DWORD id : p.steps) w.Write(id, 4);
    w.EndRecord();
}

// Part 1 with staves 10 + k and bars 100 + j; the measure of staff k in bar j is 1000 + 100 k + j.
inline std::vector<BYTE> PartFile(const Layout& layout)
{
    CQsnWriteStream w;
    std::vector<DWORD> barIds, staffIds;
    for (int j = 0; j < layout.bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    for (int k = 0; k < layout.staves; ++k) staffIds.push_back(StaffId(k));
    WritePartRecord(w, 1, "P", staffIds, barIds);
    for (int k = 0; k < layout.staves; ++k) {
        StaffSpec staff{StaffId(k), k};
        if (static_cast<size_t>(k) < layout.grouping.size()) staff.grouping = layout.grouping[static_cast<size_t>(k)];
        if (static_cast<size_t>(k) < layout.kinds.size()) staff.kind = layout.kinds[static_cast<size_t>(k)];
        for (int j = 0; j < layout.bars; ++j) staff.measures.push_back(MeasureId(k, j));
        for (const Pedal& p : layout.pedals)
            if (p.staff == k) staff.spanning.push_back(p.id);
        for (const Ossia& o : layout.ossias)
            if (o.staff == k) staff.spanning.push_back(o.id);
        WriteStaffRecord(w, 1, staff);
        for (const Pedal& p : layout.pedals)
            if (p.staff == k) WritePedalRecord(w, p);
        for (const Ossia& o : layout.ossias)
            if (o.staff == k) WriteLongChunkDataRecord(w, TAG_OSSIA, o.id, StaffId(k), OssiaStart(o), OssiaEnd(o), o.hidden);
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < layout.bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        BarSpec spec{bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        for (int k = 0; k < layout.staves; ++k) spec.measures.push_back(MeasureId(k, j));
        WriteBarRecord(w, 1, spec);
        for (int k = 0; k < layout.staves; ++k) {
            // The measure's elements in position order, as the measure keeps and saves them.
            struct Entry {
                DWORD tag, id;
                int position;
                DWORD record;
            };
            std::vector<Entry> entries;
            for (const Step& s : layout.steps)
                if (s.bar == j && s.staff == k) entries.push_back({TAG_PEDAL_STEP, s.id, s.position, s.record});
            for (const Ossia& o : layout.ossias) {
                if (o.staff != k) continue;
                if (o.startBar == j) entries.push_back({TAG_OSSIA_START, OssiaStart(o), o.startPosition, o.id});
                if (o.endBar == j) entries.push_back({TAG_OSSIA_END, OssiaEnd(o), o.endPosition, o.id});
            }
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.position < b.position; });
            std::vector<DWORD> chunks;
            for (const Entry& e : entries) chunks.push_back(e.id);
            WriteMeasureRecord(w, {MeasureId(k, j), bar, StaffId(k), 0, chunks});
            for (const Entry& e : entries) WriteLongChunkEndRecord(w, e.tag, e.id, MeasureId(k, j), e.position, e.record);
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < layout.bars ? bar + 1 : 0});
    }
    std::vector<BYTE> bytes = span_fixture::ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

constexpr DWORD kCounterStart = 9000;

// Bars 6300 wide with a left inset of 300: content width 6000.
struct Document {
    explicit Document(const Layout& layout)
    {
        InitQsnFactory();
        RegisterGridCreators();
        loaded = LoadScore(score, doc, PartFile(layout));
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        *doc.GetIdCounter() = kCounterStart;
        if (!loaded) return;
        for (int j = 0; j < Grid()->GetSystemCount(); ++j) {
            Grid()->GetSystem(j)->SetWidth(6300);
            Grid()->GetSystem(j)->SetInsets(300, 0);
        }
        for (int k = 0; k < Grid()->GetStaffCount(); ++k) Grid()->GetStaff(k)->RebuildSpanningSegments();
    }

    CSystemManager* Grid() const { return score.GetPart(0)->GetGrid(); }
    CStaff* Staff(int k = 0) const { return Grid()->GetStaff(k); }
    CMeasure* Measure(int bar, int staff = 0) const { return Staff(staff)->GetMeasure(bar); }
    CLongChunkData* Record(int i = 0, int staff = 0) const { return Staff(staff)->GetLongChunkData(i); }
    CLongPedalChunkData* Pedal(int i = 0, int staff = 0) const { return dynamic_cast<CLongPedalChunkData*>(Record(i, staff)); }
    COssiaChunkData* Ossia(int i = 0, int staff = 0) const { return dynamic_cast<COssiaChunkData*>(Record(i, staff)); }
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
    std::vector<BYTE> Save() { return SaveScore(score); }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool loaded = false;
};

}  // namespace pedal_fixture
