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
// 500 + i and anchors 600 + 2i, 601 + 2i; the measures list their elements by position.
inline std::vector<BYTE> PartFile(int bars, const std::vector<Span>& spans)
{
    span_fixture::FileLayout layout;
    layout.bars = bars;
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        const DWORD id = 500 + static_cast<DWORD>(i);
        const DWORD start = 600 + 2 * static_cast<DWORD>(i);
        layout.records.push_back({s.tag, id, 0, span_fixture::SpanBody(10, start, start + 1, s.hidden, s.body)});
        layout.chunks.push_back(span_fixture::AnchorChunk(AnchorTag(s.tag, '['), start, 0, s.start.bar, s.start.position, id));
        layout.chunks.push_back(span_fixture::AnchorChunk(AnchorTag(s.tag, ']'), start + 1, 0, s.end.bar, s.end.position, id));
    }
    return span_fixture::WriteFile(layout);
}

constexpr DWORD kCounterStart = 9000;
constexpr int kWidth = 6300;   // each bar; content from 300, 6000 wide

struct Document : span_fixture::LoadedScore {
    Document(int bars, const std::vector<Span>& spans) : Document(PartFile(bars, spans)) {}
    explicit Document(std::vector<BYTE> file)
    {
        RegisterGridCreators();
        if (!Load(std::move(file))) return;
        SetBarWidths(kWidth, 300);
        Rebuild();
    }

    void Rebuild() { Staff()->RebuildSpanningSegments(); }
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
