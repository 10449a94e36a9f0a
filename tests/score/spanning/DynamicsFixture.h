// A loaded score of one part holding tempo-change lines, crescendo lines and hairpins, with a
// history as the document holds it; and the record bodies of these kinds, written field by field.
#pragma once

#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/HairpinChunk.h"

#include "../elements/LongChunkFixture.h"
#include "../model/MeasureBuilder.h"

#include <string>

namespace dyn_fixture {

using namespace part_records;

constexpr DWORD kAcc = MakeTag("acc-");
constexpr DWORD kCre = MakeTag("cre-");
constexpr DWORD kDyn = MakeTag("dyn-");

// The kind's own fields after the common body.
inline std::vector<BYTE> AccelerandoFields(int pitch, int kind, int begin, int end, const std::string& text = "")
{
    CQsnWriteStream w;
    w.Write(static_cast<DWORD>(pitch), 4);
    w.Write(static_cast<DWORD>(kind), 2);
    w.Write(static_cast<DWORD>(begin), 2);
    w.Write(static_cast<DWORD>(end), 2);
    w.WriteCString(CString(text.c_str()), QSN_CODE_1252);
    return w.GetBytes();
}

inline std::vector<BYTE> DynamicsFields(int voice, int kind, int pitch, int begin, int end)
{
    CQsnWriteStream w;
    w.Write(static_cast<DWORD>(voice) & 0xFF, 1);
    w.Write(static_cast<DWORD>(kind), 4);
    w.Write(static_cast<DWORD>(pitch), 4);
    w.Write(static_cast<DWORD>(begin), 1);
    w.Write(static_cast<DWORD>(end), 1);
    return w.GetBytes();
}

inline std::vector<BYTE> CrescendoFields(int voice, int kind, int pitch, int begin, int end, const std::string& text = "")
{
    std::vector<BYTE> bytes = DynamicsFields(voice, kind, pitch, begin, end);
    CQsnWriteStream w;
    w.WriteCString(CString(text.c_str()), QSN_CODE_1252);
    const std::vector<BYTE> tail = w.GetBytes();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

inline std::vector<BYTE> HairpinFields(int voice, int kind, int pitch, int begin, int end, int opening)
{
    std::vector<BYTE> bytes = DynamicsFields(voice, kind, pitch, begin, end);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<BYTE>(static_cast<DWORD>(opening) >> shift));
    return bytes;
}

// One element: its tag and own fields, its anchors (bar, position) in staff 0.
struct Element {
    DWORD tag;
    std::vector<BYTE> fields;
    int startBar = 0;
    int startPosition = 0;
    int endBar = 0;
    int endPosition = 0x8000;
};

// Part 1 of one staff (10) and `bars` bars (100 + j, measures 1000 + j). Element i has record
// 500 + i and anchors 600 + 2i, 601 + 2i.
inline std::vector<BYTE> PartFile(int bars, const std::vector<Element>& elements)
{
    span_fixture::FileLayout layout;
    layout.bars = bars;
    layout.byPosition = false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        const DWORD id = 500 + static_cast<DWORD>(i);
        const DWORD start = 600 + 2 * static_cast<DWORD>(i);
        const DWORD anchorTag = e.tag & 0xFFFFFF00u;
        layout.records.push_back({e.tag, id, 0, span_fixture::SpanBody(10, start, start + 1, 0, e.fields)});
        layout.chunks.push_back(span_fixture::AnchorChunk(anchorTag | '[', start, 0, e.startBar, e.startPosition, id));
        layout.chunks.push_back(span_fixture::AnchorChunk(anchorTag | ']', start + 1, 0, e.endBar, e.endPosition, id));
    }
    return span_fixture::WriteFile(layout);
}

// The body of the first record of the tag in saved bytes (after its 10-byte header); empty when
// there is none.
inline std::vector<BYTE> RecordBody(const std::vector<BYTE>& bytes, DWORD tag)
{
    for (size_t pos = 0; pos + 10 <= bytes.size(); ++pos) {
        const DWORD at = (DWORD{bytes[pos]} << 24) | (DWORD{bytes[pos + 1]} << 16) | (DWORD{bytes[pos + 2]} << 8) | bytes[pos + 3];
        if (at != tag) continue;
        const size_t length = (size_t{bytes[pos + 4]} << 8) | bytes[pos + 5];
        if (length < 10 || pos + length > bytes.size()) continue;
        return std::vector<BYTE>(bytes.begin() + static_cast<long>(pos) + 10, bytes.begin() + static_cast<long>(pos + length));
    }
    return {};
}

// Bars 6300 wide with a left inset of 300: content width 6000.
struct Document : span_fixture::LoadedScore {
    Document(int bars, const std::vector<Element>& elements) : Document(PartFile(bars, elements)) {}
    explicit Document(std::vector<BYTE> file)
    {
        RegisterGridCreators();
        if (!Load(std::move(file))) return;
        SetBarWidths();
        Rebuild();
    }

    void Rebuild() { Staff()->RebuildSpanningSegments(); }
};

}  // namespace dyn_fixture
