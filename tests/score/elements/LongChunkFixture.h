// A loaded score of one part holding spanning elements of the test kind, with a history, as the
// document holds it; and the file it loads from, written record by record.
#pragma once

#include "score/elements/LongChunkEnd.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/LongChunkOperations.h"

#include "../model/PartRecords.h"
#include "TestLongChunkKind.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace span_fixture {

using namespace part_records;

// The bytes of a score file up to its part record, from a score of one part (id 1).
inline std::vector<BYTE> ScoreHead()
{
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    if (!original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201)) return {};
    std::vector<BYTE> head = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(head.begin(), head.end(), std::begin(partHead), std::end(partHead));
    while (at != head.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, head.end(), std::begin(partHead), std::end(partHead));
    if (at == head.end()) return {};
    head.erase(at, head.end());
    return head;
}

// One anchor of an element: bar, position and staff (0 or 1).
struct End {
    int bar;
    int position;
    int staff = 0;
};

struct Element {
    End start;
    End end;
    BYTE hidden = 0;
    int staff = 0;   // the staff listing the record
};

// Part 1 of `staves` staves (10, 11) and `bars` bars (100 + j); the measure of staff k in bar j
// is 1000 + 100 k + j. Element i has record 500 + i and anchors 600 + 2i, 601 + 2i.
inline std::vector<BYTE> PartFile(int staves, int bars, const std::vector<Element>& elements)
{
    const auto measureId = [](int k, int j) { return 1000 + 100 * static_cast<DWORD>(k) + static_cast<DWORD>(j); };
    CQsnWriteStream w;
    std::vector<DWORD> barIds, staffIds;
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    for (int k = 0; k < staves; ++k) staffIds.push_back(10 + static_cast<DWORD>(k));
    WritePartRecord(w, 1, "P", staffIds, barIds);
    for (int k = 0; k < staves; ++k) {
        StaffSpec staff{10 + static_cast<DWORD>(k), k};
        for (int j = 0; j < bars; ++j) staff.measures.push_back(measureId(k, j));
        for (size_t i = 0; i < elements.size(); ++i)
            if (elements[i].staff == k) staff.spanning.push_back(500 + static_cast<DWORD>(i));
        WriteStaffRecord(w, 1, staff);
        for (size_t i = 0; i < elements.size(); ++i) {
            const Element& e = elements[i];
            if (e.staff != k) continue;
            const DWORD id = 500 + static_cast<DWORD>(i);
            WriteLongChunkDataRecord(w, test_span::kDataTag, id, 10 + static_cast<DWORD>(k), 600 + 2 * static_cast<DWORD>(i),
                                     601 + 2 * static_cast<DWORD>(i), e.hidden);
        }
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        BarSpec spec{bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        for (int k = 0; k < staves; ++k) spec.measures.push_back(measureId(k, j));
        WriteBarRecord(w, 1, spec);
        for (int k = 0; k < staves; ++k) {
            std::vector<DWORD> chunks;
            for (size_t i = 0; i < elements.size(); ++i) {
                const Element& e = elements[i];
                if (e.start.bar == j && e.start.staff == k) chunks.push_back(600 + 2 * static_cast<DWORD>(i));
                if (e.end.bar == j && e.end.staff == k) chunks.push_back(601 + 2 * static_cast<DWORD>(i));
            }
            WriteMeasureRecord(w, {measureId(k, j), bar, 10 + static_cast<DWORD>(k), 0, chunks});
            for (size_t i = 0; i < elements.size(); ++i) {
                const Element& e = elements[i];
                const DWORD record = 500 + static_cast<DWORD>(i);
                if (e.start.bar == j && e.start.staff == k)
                    WriteLongChunkEndRecord(w, test_span::kStartTag, 600 + 2 * static_cast<DWORD>(i), measureId(k, j), e.start.position, record);
                if (e.end.bar == j && e.end.staff == k)
                    WriteLongChunkEndRecord(w, test_span::kEndTag, 601 + 2 * static_cast<DWORD>(i), measureId(k, j), e.end.position, record);
            }
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
    std::vector<BYTE> bytes = ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

inline void RegisterKinds()
{
    RegisterGridCreators();
    test_span::RegisterCreator();
    RegisterLongChunkDataMaker(test_span::kDataTag, [](DWORD id, int) -> std::unique_ptr<CLongChunkData> {
        return std::make_unique<test_span::Data>(id);
    });
}

constexpr DWORD kCounterStart = 9000;

// Bars 6300 wide with a left inset of 300: content width 6000.
struct Document {
    Document(int staves, int bars, const std::vector<Element>& elements)
    {
        RegisterKinds();
        loaded = LoadScore(score, doc, PartFile(staves, bars, elements));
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
    test_span::Data* Data(int i = 0, int staff = 0) const { return dynamic_cast<test_span::Data*>(Record(i, staff)); }
    std::vector<BYTE> Save() { return SaveScore(score); }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool loaded = false;
};

}  // namespace span_fixture
