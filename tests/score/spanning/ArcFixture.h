// Scores of one part and one staff holding slurs and ties, written record by record, loaded with
// a document and a history as the program holds them.
#pragma once

#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/SpanningKinds.h"
#include "score/spanning/TieChunk.h"

#include "../elements/LongChunkFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace arc_fixture {

using namespace part_records;

using Points = std::array<POINT, 4>;

struct Slur {
    int startBar;
    int startPosition;
    int endBar;
    int endPosition;
    Points points = {POINT{0, 0x8800A00}, POINT{600, 375}, POINT{600, 375}, POINT{0, 0x8800A00}};
    int voice = -1;
    BYTE extension = 25;
    BYTE reserved = 0;
    BYTE hidden = 0;
};

// A tie between the notes of event e of two bars (note id 4000 + 10 bar + e); the notes name it
// back unless told otherwise.
struct Tie {
    int fromBar;
    int fromEvent;
    int toBar;
    int toEvent;
    BYTE below = 1;
    BYTE hidden = 0;
    bool startNamesBack = true;
    bool endNamesBack = true;
    DWORD startNote = 0;   // 0: the note of (fromBar, fromEvent)
    DWORD endNote = 0;
};

constexpr DWORD NoteId(int bar, int event) { return 4000 + 10 * static_cast<DWORD>(bar) + static_cast<DWORD>(event); }
constexpr DWORD SlurId(size_t i) { return 500 + static_cast<DWORD>(i); }
constexpr DWORD TieId(size_t i) { return 700 + static_cast<DWORD>(i); }
constexpr int kEvents = 2;
constexpr DWORD kClefId = 900;

inline void WriteArcBody(CQsnWriteStream& w, DWORD staff, DWORD start, DWORD end, BYTE hidden, const Points& points)
{
    w.Write(staff, 4);
    w.Write(start, 4);
    w.Write(end, 4);
    w.Write(hidden, 1);
    for (const POINT& p : points) {
        w.Write(static_cast<DWORD>(p.x), 4);
        w.Write(static_cast<DWORD>(p.y), 4);
    }
}

inline void WriteSlurRecord(CQsnWriteStream& w, DWORD id, DWORD staff, DWORD start, DWORD end, const Slur& s)
{
    w.BeginRecord(CSlurChunkData::kTag, id);
    WriteArcBody(w, staff, start, end, s.hidden, s.points);
    w.Write(static_cast<DWORD>(s.voice) & 0xFF, 1);
    w.Write(s.extension, 1);
    w.Write(s.reserved, 1);
    w.EndRecord();
}

inline void WriteTieRecord(CQsnWriteStream& w, DWORD id, DWORD staff, DWORD from, DWORD to, BYTE below, BYTE hidden)
{
    w.BeginRecord(CTieChunkData::kTag, id);
    WriteArcBody(w, staff, 0, 0, hidden, {POINT{0, 0}, POINT{1200, -256}, POINT{1200, -256}, POINT{0, 0}});
    w.Write(from, 4);
    w.Write(to, 4);
    w.Write(below, 1);
    w.EndRecord();
}

// Staff 10, bars 100 + j with measures 1000 + j; every bar two quarter chords (events 2000 + 10 j
// + e at positions 0 and 0x4000, stems 3000 + 10 j + e) of one note at `pitch`. Slur i: record
// 500 + i, anchors 600 + 2 i and 601 + 2 i. Tie i: record 700 + i. A clef kind other than 0 puts
// that clef (record 900) at the start of the first bar.
inline std::vector<BYTE> ArcFile(int bars, const std::vector<Slur>& slurs, const std::vector<Tie>& ties, int pitch = 0x88004,
                                 int clef = 0)
{
    CQsnWriteStream w;
    std::vector<DWORD> barIds;
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    WritePartRecord(w, 1, "P", {10}, barIds);
    StaffSpec staff{10, 0};
    for (int j = 0; j < bars; ++j) staff.measures.push_back(1000 + static_cast<DWORD>(j));
    for (size_t i = 0; i < slurs.size(); ++i) staff.spanning.push_back(SlurId(i));
    for (size_t i = 0; i < ties.size(); ++i) staff.spanning.push_back(TieId(i));
    WriteStaffRecord(w, 1, staff);
    for (size_t i = 0; i < slurs.size(); ++i)
        WriteSlurRecord(w, SlurId(i), 10, 600 + 2 * static_cast<DWORD>(i), 601 + 2 * static_cast<DWORD>(i), slurs[i]);
    for (size_t i = 0; i < ties.size(); ++i) {
        const Tie& t = ties[i];
        WriteTieRecord(w, TieId(i), 10, t.startNote ? t.startNote : NoteId(t.fromBar, t.fromEvent),
                       t.endNote ? t.endNote : NoteId(t.toBar, t.toEvent), t.below, t.hidden);
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        const DWORD measure = 1000 + static_cast<DWORD>(j);
        WriteBarRecord(w, 1, {bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j), 0, 0, {measure}});
        // The measure lists its elements by position, as a saved file does.
        std::vector<std::pair<int, DWORD>> placed;
        if (clef != 0 && j == 0) placed.emplace_back(0, kClefId);
        for (int e = 0; e < kEvents; ++e) placed.emplace_back(e * 0x4000, 2000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(e));
        for (size_t i = 0; i < slurs.size(); ++i) {
            if (slurs[i].startBar == j) placed.emplace_back(slurs[i].startPosition, 600 + 2 * static_cast<DWORD>(i));
            if (slurs[i].endBar == j) placed.emplace_back(slurs[i].endPosition, 601 + 2 * static_cast<DWORD>(i));
        }
        std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<DWORD> chunks;
        for (const auto& p : placed) chunks.push_back(p.second);
        WriteMeasureRecord(w, {measure, bar, 10, 0, chunks});
        // The records in the measure's order, as a saved file has them.
        for (const auto& p : placed) {
            const DWORD chunk = p.second;
            if (chunk == kClefId) {
                WriteClefRecord(w, kClefId, measure, 0, clef, {40, 45, 50, 55, 59, 64});
                continue;
            }
            if (chunk >= 2000) {
                const int e = static_cast<int>(chunk - 2000 - 10 * static_cast<DWORD>(j));
                const DWORD stem = 3000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(e);
                WriteVertRecord(w, {chunk, measure, e * 0x4000, {stem}});
                WriteStemRecord(w, stem, {{chunk}, {NoteId(j, e)}});
                NoteSpec note{stem, pitch};
                for (size_t i = 0; i < ties.size(); ++i) {
                    const Tie& t = ties[i];
                    if (t.fromBar == j && t.fromEvent == e && t.startNamesBack) note.tieOut = TieId(i);
                    if (t.toBar == j && t.toEvent == e && t.endNamesBack) note.tieIn = TieId(i);
                }
                WriteNoteRecord(w, NoteId(j, e), note);
                continue;
            }
            const size_t i = (chunk - 600) / 2;
            if (chunk % 2 == 0) WriteLongChunkEndRecord(w, MakeTag("slu["), chunk, measure, slurs[i].startPosition, SlurId(i));
            else WriteLongChunkEndRecord(w, MakeTag("slu]"), chunk, measure, slurs[i].endPosition, SlurId(i));
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
    std::vector<BYTE> bytes = span_fixture::ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The real slur and tie kinds, whatever another test of the program registered under their tags.
inline void RegisterArcRecords()
{
    RegisterGridCreators();
    QsnCreatorMap creators;
    RegisterArcKinds(creators);
    for (const auto& [tag, creator] : creators) RegisterQsnCreator(tag, creator);
}

// Body length of the record as written.
inline int RecordBodyLength(CLongChunkData& record)
{
    CQsnWriteStream w;
    record.Write(w);
    return static_cast<int>(w.GetBytes().size()) - 10;
}

constexpr DWORD kCounterStart = 9000;

struct Document;
// What a loaded score saves loads and saves the same. (A record dropped while loading still took
// an id when the load numbered the objects, so only the second save is compared.)
inline ::testing::AssertionResult SavesStably(const std::vector<BYTE>& saved);

// Bars 6300 wide with a left inset of 300 (content 6000), staff space 609.
struct Document {
    Document(int bars, const std::vector<Slur>& slurs, const std::vector<Tie>& ties = {}, int pitch = 0x88004, int clef = 0)
        : Document(ArcFile(bars, slurs, ties, pitch, clef))
    {
    }
    explicit Document(const std::vector<BYTE>& file)
    {
        RegisterArcRecords();
        loaded = LoadScore(score, doc, file);
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        *doc.GetIdCounter() = kCounterStart;
        if (!loaded) return;
        for (int j = 0; j < Grid()->GetSystemCount(); ++j) {
            Grid()->GetSystem(j)->SetWidth(6300);
            Grid()->GetSystem(j)->SetInsets(300, 0);
        }
        Staff()->RebuildSpanningSegments();
    }

    CSystemManager* Grid() const { return score.GetPart(0)->GetGrid(); }
    CStaff* Staff() const { return Grid()->GetStaff(0); }
    CMeasure* Measure(int bar) const { return Staff()->GetMeasure(bar); }
    CLongChunkData* Record(int i) const { return Staff()->GetLongChunkData(i); }
    CSlurChunkData* Slur(int i = 0) const { return dynamic_cast<CSlurChunkData*>(Record(i)); }
    CTieChunkData* Tie(int i = 0) const { return dynamic_cast<CTieChunkData*>(Record(i)); }
    CStemChunk* Stem(int bar, int event) const
    {
        auto* e = dynamic_cast<CVerticalEventChunk*>(Measure(bar)->FindNextChunk(nullptr, TAG_VERT));
        for (int k = 0; e && k < event; ++k) e = dynamic_cast<CVerticalEventChunk*>(Measure(bar)->FindNextChunk(e, TAG_VERT));
        return e ? dynamic_cast<CStemChunk*>(e->GetVoiceEntry(0)) : nullptr;
    }
    CNoteChunk* Note(int bar, int event) const
    {
        CStemChunk* stem = Stem(bar, event);
        return stem ? stem->GetNote(0) : nullptr;
    }
    std::vector<BYTE> Save() { return SaveScore(score); }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool loaded = false;
};

inline ::testing::AssertionResult SavesStably(const std::vector<BYTE>& saved)
{
    Document second(saved);
    if (!second.loaded) return ::testing::AssertionFailure() << "the saved score does not load";
    const std::vector<BYTE> bytes = second.Save();
    Document third(bytes);
    if (!third.loaded) return ::testing::AssertionFailure() << "the score saved again does not load";
    if (third.Save() != bytes) return ::testing::AssertionFailure() << "saving again changes the bytes";
    return ::testing::AssertionSuccess();
}

}  // namespace arc_fixture
