// Scores of one part holding trills, tuplets and octave lines, loaded as the document holds them
// with a history; the record bodies written field by field.
#pragma once

#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/spanning/All8Chunk.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TupletChunk.h"

#include "../elements/LongChunkFixture.h"
#include "../model/MeasureBuilder.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ornament_fixture {

using namespace part_records;
using span_fixture::End;

inline std::vector<BYTE> TrillBody(int voice, int speed, int accidental, DWORD pitch)
{
    CQsnWriteStream w;
    w.Write(static_cast<DWORD>(voice), 1);
    w.Write(static_cast<DWORD>(speed), 2);
    w.Write(static_cast<DWORD>(accidental), 1);
    w.Write(pitch, 4);
    return w.GetBytes();
}

inline std::vector<BYTE> TupletBody(int voice, int inTimeOf, int count, const char* label, DWORD start, DWORD end)
{
    CQsnWriteStream w;
    w.Write(static_cast<DWORD>(voice), 1);
    w.Write(static_cast<DWORD>(inTimeOf), 2);
    w.Write(static_cast<DWORD>(count), 2);
    w.WriteCString(CString(label), QSN_CODE_1252);
    w.Write(start, 4);
    w.Write(end, 4);
    return w.GetBytes();
}

inline std::vector<BYTE> OctaveBody(int kind, int voice, DWORD placement)
{
    CQsnWriteStream w;
    w.Write(static_cast<DWORD>(kind), 2);
    w.Write(static_cast<DWORD>(voice), 1);
    w.Write(placement, 4);
    return w.GetBytes();
}

struct Span {
    DWORD tag;   // the record's tag
    End start;
    End end;
    std::vector<BYTE> body;
    BYTE hidden = 0;
};

inline DWORD AnchorTag(DWORD tag, char bracket) { return (tag & 0xFFFFFF00u) | static_cast<BYTE>(bracket); }

// Part 1 of one staff (10) and `bars` bars (100 + j) with measures 1000 + j. Span i has record
// 500 + i and anchors 600 + 2i, 601 + 2i.
inline std::vector<BYTE> PartFile(int bars, const std::vector<Span>& spans)
{
    CQsnWriteStream w;
    std::vector<DWORD> barIds;
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    WritePartRecord(w, 1, "P", {10}, barIds);
    StaffSpec staff{10, 0};
    for (int j = 0; j < bars; ++j) staff.measures.push_back(1000 + static_cast<DWORD>(j));
    for (size_t i = 0; i < spans.size(); ++i) staff.spanning.push_back(500 + static_cast<DWORD>(i));
    WriteStaffRecord(w, 1, staff);
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        const DWORD n = static_cast<DWORD>(i);
        w.BeginRecord(s.tag, 500 + n);
        w.Write(10, 4);
        w.Write(600 + 2 * n, 4);
        w.Write(601 + 2 * n, 4);
        w.Write(s.hidden, 1);
        w.WriteBytes(s.body.data(), s.body.size());
        w.EndRecord();
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        const DWORD measure = 1000 + static_cast<DWORD>(j);
        BarSpec spec{bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        spec.measures.push_back(measure);
        WriteBarRecord(w, 1, spec);
        // The measure lists its elements by position, as the program writes them.
        std::vector<std::pair<int, DWORD>> placed;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (spans[i].start.bar == j) placed.emplace_back(spans[i].start.position, 600 + 2 * static_cast<DWORD>(i));
            if (spans[i].end.bar == j) placed.emplace_back(spans[i].end.position, 601 + 2 * static_cast<DWORD>(i));
        }
        std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<DWORD> chunks;
        for (const auto& p : placed) chunks.push_back(p.second);
        WriteMeasureRecord(w, {measure, bar, 10, 0, chunks});
        for (const auto& [position, id] : placed) {
            const size_t i = (id - 600) / 2;
            const bool start = (id & 1) == 0;
            WriteLongChunkEndRecord(w, AnchorTag(spans[i].tag, start ? '[' : ']'), id, measure, position, 500 + static_cast<DWORD>(i));
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
    std::vector<BYTE> bytes = span_fixture::ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

constexpr DWORD kCounterStart = 9000;
constexpr int kWidth = 6300;   // each bar; content from 300, 6000 wide

struct Document {
    Document(int bars, const std::vector<Span>& spans) : Document(PartFile(bars, spans)) {}
    explicit Document(std::vector<BYTE> file)
    {
        RegisterGridCreators();
        loaded = LoadScore(score, doc, std::move(file));
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        *doc.GetIdCounter() = kCounterStart;
        if (!loaded) return;
        for (int j = 0; j < Grid()->GetSystemCount(); ++j) {
            Grid()->GetSystem(j)->SetWidth(kWidth);
            Grid()->GetSystem(j)->SetInsets(300, 0);
        }
        Rebuild();
    }

    void Rebuild() { Staff()->RebuildSpanningSegments(); }
    CSystemManager* Grid() const { return score.GetPart(0)->GetGrid(); }
    CStaff* Staff() const { return Grid()->GetStaff(0); }
    CMeasure* Measure(int bar) const { return Staff()->GetMeasure(bar); }
    CLongChunkData* Record(int i = 0) const { return Staff()->GetLongChunkData(i); }
    template <class T>
    T* As(int i = 0) const
    {
        return dynamic_cast<T*>(Record(i));
    }
    std::vector<BYTE> Save() { return SaveScore(score); }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool loaded = false;
};

}  // namespace ornament_fixture

namespace ornament_fixture {

// Where two saved files first differ, with the record tag around it, for failure messages.
inline std::string FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "same";
    std::string out = "differ at " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ":";
    for (size_t k = i >= 24 ? i - 24 : 0; k < i + 8 && k < a.size(); ++k) {
        const BYTE c = a[k];
        out += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : "\\" + std::to_string(c);
        out += " ";
    }
    out += " vs ";
    for (size_t k = i; k < i + 8 && k < b.size(); ++k) out += std::to_string(b[k]) + " ";
    return out;
}

}  // namespace ornament_fixture
