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

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A part file written as the program saves one: part 1 with staves 10 + k and bars 100 + j (the
// measure of staff k in bar j is 1000 + 100 k + j); each staff record is followed by the records
// it lists, then bar by bar come the bar, its measures with their elements, and the barlines.
struct FileRecord {   // a record a staff lists; the body follows the record header
    DWORD tag;
    DWORD id;
    int staff = 0;
    std::vector<BYTE> body = {};
};

struct FileChunk {   // an element of a measure; write puts its record (or records) in the file
    int staff;
    int bar;
    int position;
    DWORD id;
    std::function<void(CQsnWriteStream&, DWORD measure)> write;
};

struct FileLayout {
    int staves = 1;
    int bars = 1;
    std::vector<DWORD> grouping = {};   // per staff; the default grouping when missing
    std::vector<int> kinds = {};        // per staff; 0 when missing
    std::vector<FileRecord> records = {};
    std::vector<FileChunk> chunks = {};
    bool byPosition = true;   // the measures list their elements by position, else as given
};

inline DWORD FileMeasureId(int staff, int bar) { return 1000 + 100 * static_cast<DWORD>(staff) + static_cast<DWORD>(bar); }

// The common body of a spanning record (staff, start and end anchor ids, hidden) and its own fields.
inline std::vector<BYTE> SpanBody(DWORD staff, DWORD start, DWORD end, BYTE hidden, const std::vector<BYTE>& fields = {})
{
    CQsnWriteStream w;
    w.Write(staff, 4);
    w.Write(start, 4);
    w.Write(end, 4);
    w.Write(hidden, 1);
    std::vector<BYTE> bytes = w.GetBytes();
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    return bytes;
}

// An anchor (or a pedal step) of a record at a place.
inline FileChunk AnchorChunk(DWORD tag, DWORD id, int staff, int bar, int position, DWORD record)
{
    return {staff, bar, position, id,
            [=](CQsnWriteStream& w, DWORD measure) { WriteLongChunkEndRecord(w, tag, id, measure, position, record); }};
}

// The part record, then each staff record (filled by `fill`: its spanning list, grouping, kind)
// followed by what `after` writes for that staff.
inline void WritePartAndStaves(CQsnWriteStream& w, int staves, int bars, const std::function<void(StaffSpec&)>& fill,
                               const std::function<void(CQsnWriteStream&, int staff)>& after)
{
    std::vector<DWORD> barIds, staffIds;
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    for (int k = 0; k < staves; ++k) staffIds.push_back(10 + static_cast<DWORD>(k));
    WritePartRecord(w, 1, "P", staffIds, barIds);
    for (int k = 0; k < staves; ++k) {
        StaffSpec staff{10 + static_cast<DWORD>(k), k};
        for (int j = 0; j < bars; ++j) staff.measures.push_back(FileMeasureId(k, j));
        if (fill) fill(staff);
        WriteStaffRecord(w, 1, staff);
        if (after) after(w, k);
    }
}

// The bars between their barlines: each bar record, then each measure listing the ids `chunks`
// gives for (staff, bar), followed by what `write` writes for them.
inline void WriteBars(CQsnWriteStream& w, int staves, int bars, const std::function<std::vector<DWORD>(int staff, int bar)>& chunks,
                      const std::function<void(CQsnWriteStream&, int staff, int bar, DWORD measure)>& write)
{
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        BarSpec spec{bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        for (int k = 0; k < staves; ++k) spec.measures.push_back(FileMeasureId(k, j));
        WriteBarRecord(w, 1, spec);
        for (int k = 0; k < staves; ++k) {
            WriteMeasureRecord(w, {FileMeasureId(k, j), bar, 10 + static_cast<DWORD>(k), 0, chunks(k, j)});
            write(w, k, j, FileMeasureId(k, j));
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
}

// The score file: the head of a saved score of one part, then the part's records.
inline std::vector<BYTE> WithScoreHead(const CQsnWriteStream& w)
{
    std::vector<BYTE> bytes = ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

inline std::vector<BYTE> WriteFile(const FileLayout& layout)
{
    CQsnWriteStream w;
    const auto fill = [&](StaffSpec& staff) {
        const int k = staff.index;
        if (static_cast<size_t>(k) < layout.grouping.size()) staff.grouping = layout.grouping[static_cast<size_t>(k)];
        if (static_cast<size_t>(k) < layout.kinds.size()) staff.kind = layout.kinds[static_cast<size_t>(k)];
        for (const FileRecord& r : layout.records)
            if (r.staff == k) staff.spanning.push_back(r.id);
    };
    const auto records = [&](CQsnWriteStream& out, int k) {
        for (const FileRecord& r : layout.records) {
            if (r.staff != k) continue;
            out.BeginRecord(r.tag, r.id);
            out.WriteBytes(r.body.data(), r.body.size());
            out.EndRecord();
        }
    };
    WritePartAndStaves(w, layout.staves, layout.bars, fill, records);
    const auto placed = [&](int k, int j) {
        std::vector<const FileChunk*> out;
        for (const FileChunk& c : layout.chunks)
            if (c.staff == k && c.bar == j) out.push_back(&c);
        if (layout.byPosition)
            std::stable_sort(out.begin(), out.end(), [](const FileChunk* a, const FileChunk* b) { return a->position < b->position; });
        return out;
    };
    WriteBars(
        w, layout.staves, layout.bars,
        [&](int k, int j) {
            std::vector<DWORD> ids;
            for (const FileChunk* c : placed(k, j)) ids.push_back(c->id);
            return ids;
        },
        [&](CQsnWriteStream& out, int k, int j, DWORD measure) {
            for (const FileChunk* c : placed(k, j)) c->write(out, measure);
        });
    return WithScoreHead(w);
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
    FileLayout layout;
    layout.staves = staves;
    layout.bars = bars;
    layout.byPosition = false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        const DWORD id = 500 + static_cast<DWORD>(i);
        const DWORD start = 600 + 2 * static_cast<DWORD>(i);
        layout.records.push_back({test_span::kDataTag, id, e.staff, SpanBody(10 + static_cast<DWORD>(e.staff), start, start + 1, e.hidden)});
        layout.chunks.push_back(AnchorChunk(test_span::kStartTag, start, e.start.staff, e.start.bar, e.start.position, id));
        layout.chunks.push_back(AnchorChunk(test_span::kEndTag, start + 1, e.end.staff, e.end.bar, e.end.position, id));
    }
    return WriteFile(layout);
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

// A loaded score of one part with its document and a history, as the document holds it. The
// kinds' creators are registered before Load.
struct LoadedScore {
    LoadedScore() = default;
    LoadedScore(const LoadedScore&) = delete;
    LoadedScore& operator=(const LoadedScore&) = delete;

    // Loads the file, links score, document and history and starts the id counter; false when
    // the load fails.
    bool Load(std::vector<BYTE> file)
    {
        loaded = LoadScore(score, doc, std::move(file));
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        *doc.GetIdCounter() = kCounterStart;
        return loaded;
    }
    // Every bar `width` wide with a left inset (6300 and 300: content width 6000).
    void SetBarWidths(int width = 6300, int inset = 300)
    {
        for (int j = 0; j < Grid()->GetSystemCount(); ++j) {
            Grid()->GetSystem(j)->SetWidth(width);
            Grid()->GetSystem(j)->SetInsets(inset, 0);
        }
    }
    void RebuildAllSegments()
    {
        for (int k = 0; k < Grid()->GetStaffCount(); ++k) Grid()->GetStaff(k)->RebuildSpanningSegments();
    }

    CSystemManager* Grid() const { return score.GetPart(0)->GetGrid(); }
    CStaff* Staff(int k = 0) const { return Grid()->GetStaff(k); }
    CMeasure* Measure(int bar, int staff = 0) const { return Staff(staff)->GetMeasure(bar); }
    CLongChunkData* Record(int i = 0, int staff = 0) const { return Staff(staff)->GetLongChunkData(i); }
    template <class T>
    T* As(int i = 0, int staff = 0) const
    {
        return dynamic_cast<T*>(Record(i, staff));
    }
    std::vector<BYTE> Save() { return SaveScore(score); }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool loaded = false;
};

// Bars 6300 wide with a left inset of 300: content width 6000.
struct Document : LoadedScore {
    Document(int staves, int bars, const std::vector<Element>& elements)
    {
        RegisterKinds();
        if (!Load(PartFile(staves, bars, elements))) return;
        SetBarWidths();
        RebuildAllSegments();
    }

    test_span::Data* Data(int i = 0, int staff = 0) const { return As<test_span::Data>(i, staff); }
};

// A seeded run of edits: each step is one action (counted when it records anything; a step
// answering false ends the run), `after` runs after each. Undoing every action gives back the
// bytes the score started with, redoing them the bytes it ended with.
template <class Doc>
void ExpectEditsUndoAndRedo(Doc& d, int steps, const std::function<bool()>& edit, const std::function<void()>& after = {})
{
    const std::vector<BYTE> original = d.Save();
    int actions = 0;
    for (int step = 0; step < steps; ++step) {
        d.t.Begin(0);
        const bool goOn = edit();
        if (d.t.End()) ++actions;
        if (after) after();
        if (!goOn) break;
    }
    const std::vector<BYTE> final = d.Save();
    while (d.history.CanUndo()) ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), original);
    while (d.history.CanRedo()) ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Save(), final);
    EXPECT_GT(actions, 0);
}

}  // namespace span_fixture
