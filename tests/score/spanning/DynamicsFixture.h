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
    CQsnWriteStream w;
    std::vector<DWORD> barIds;
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    WritePartRecord(w, 1, "P", {10}, barIds);
    StaffSpec staff{10, 0};
    for (int j = 0; j < bars; ++j) staff.measures.push_back(1000 + static_cast<DWORD>(j));
    for (size_t i = 0; i < elements.size(); ++i) staff.spanning.push_back(500 + static_cast<DWORD>(i));
    WriteStaffRecord(w, 1, staff);
    for (size_t i = 0; i < elements.size(); ++i) {
        const DWORD n = static_cast<DWORD>(i);
        w.BeginRecord(elements[i].tag, 500 + n);
        w.Write(10, 4);
        w.Write(600 + 2 * n, 4);
        w.Write(601 + 2 * n, 4);
        w.Write(0, 1);
        w.WriteBytes(elements[i].fields.data(), elements[i].fields.size());
        w.EndRecord();
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        const DWORD measure = 1000 + static_cast<DWORD>(j);
        BarSpec spec{bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        spec.measures.push_back(measure);
        WriteBarRecord(w, 1, spec);
        std::vector<DWORD> chunks;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].startBar == j) chunks.push_back(600 + 2 * static_cast<DWORD>(i));
            if (elements[i].endBar == j) chunks.push_back(601 + 2 * static_cast<DWORD>(i));
        }
        WriteMeasureRecord(w, {measure, bar, 10, 0, chunks});
        for (size_t i = 0; i < elements.size(); ++i) {
            const DWORD n = static_cast<DWORD>(i);
            const DWORD anchorTag = elements[i].tag & 0xFFFFFF00u;
            if (elements[i].startBar == j) WriteLongChunkEndRecord(w, anchorTag | '[', 600 + 2 * n, measure, elements[i].startPosition, 500 + n);
            if (elements[i].endBar == j) WriteLongChunkEndRecord(w, anchorTag | ']', 601 + 2 * n, measure, elements[i].endPosition, 500 + n);
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
    std::vector<BYTE> bytes = span_fixture::ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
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
struct Document {
    Document(int bars, const std::vector<Element>& elements) : Document(PartFile(bars, elements)) {}
    explicit Document(std::vector<BYTE> file)
    {
        RegisterGridCreators();
        loaded = LoadScore(score, doc, std::move(file));
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        *doc.GetIdCounter() = span_fixture::kCounterStart;
        if (!loaded) return;
        for (int j = 0; j < Grid()->GetSystemCount(); ++j) {
            Grid()->GetSystem(j)->SetWidth(6300);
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

}  // namespace dyn_fixture
