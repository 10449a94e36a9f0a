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
    bool record = true;    // false: the notes name the tie, but the file holds no tie record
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

inline void WriteSlurBody(CQsnWriteStream& w, DWORD staff, DWORD start, DWORD end, const Slur& s)
{
    WriteArcBody(w, staff, start, end, s.hidden, s.points);
    w.Write(static_cast<DWORD>(s.voice) & 0xFF, 1);
    w.Write(s.extension, 1);
    w.Write(s.reserved, 1);
}

inline void WriteSlurRecord(CQsnWriteStream& w, DWORD id, DWORD staff, DWORD start, DWORD end, const Slur& s)
{
    w.BeginRecord(CSlurChunkData::kTag, id);
    WriteSlurBody(w, staff, start, end, s);
    w.EndRecord();
}

inline void WriteTieBody(CQsnWriteStream& w, DWORD staff, DWORD from, DWORD to, BYTE below, BYTE hidden)
{
    WriteArcBody(w, staff, 0, 0, hidden, {POINT{0, 0}, POINT{1200, -256}, POINT{1200, -256}, POINT{0, 0}});
    w.Write(from, 4);
    w.Write(to, 4);
    w.Write(below, 1);
}

inline void WriteTieRecord(CQsnWriteStream& w, DWORD id, DWORD staff, DWORD from, DWORD to, BYTE below, BYTE hidden)
{
    w.BeginRecord(CTieChunkData::kTag, id);
    WriteTieBody(w, staff, from, to, below, hidden);
    w.EndRecord();
}

// Staff 10, bars 100 + j with measures 1000 + j; every bar two quarter chords (events 2000 + 10 j
// + e at positions 0 and 0x4000, stems 3000 + 10 j + e) of one note at `pitch`. Slur i: record
// 500 + i, anchors 600 + 2 i and 601 + 2 i. Tie i: record 700 + i. A clef kind other than 0 puts
// that clef (record 900) at the start of the first bar. The measures list their elements by
// position, as a saved file does.
inline std::vector<BYTE> ArcFile(int bars, const std::vector<Slur>& slurs, const std::vector<Tie>& ties, int pitch = 0x88004,
                                 int clef = 0)
{
    span_fixture::FileLayout layout;
    layout.bars = bars;
    for (size_t i = 0; i < slurs.size(); ++i) {
        CQsnWriteStream body;
        WriteSlurBody(body, 10, 600 + 2 * static_cast<DWORD>(i), 601 + 2 * static_cast<DWORD>(i), slurs[i]);
        layout.records.push_back({CSlurChunkData::kTag, SlurId(i), 0, body.GetBytes()});
    }
    for (size_t i = 0; i < ties.size(); ++i) {
        const Tie& t = ties[i];
        if (!t.record) continue;
        CQsnWriteStream body;
        WriteTieBody(body, 10, t.startNote ? t.startNote : NoteId(t.fromBar, t.fromEvent), t.endNote ? t.endNote : NoteId(t.toBar, t.toEvent),
                     t.below, t.hidden);
        layout.records.push_back({CTieChunkData::kTag, TieId(i), 0, body.GetBytes()});
    }
    for (int j = 0; j < bars; ++j) {
        if (clef != 0 && j == 0)
            layout.chunks.push_back({0, 0, 0, kClefId, [clef](CQsnWriteStream& w, DWORD measure) {
                                         WriteClefRecord(w, kClefId, measure, 0, clef, {40, 45, 50, 55, 59, 64});
                                     }});
        for (int e = 0; e < kEvents; ++e) {
            const DWORD event = 2000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(e);
            layout.chunks.push_back({0, j, e * 0x4000, event, [=, &ties](CQsnWriteStream& w, DWORD measure) {
                                         const DWORD stem = 3000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(e);
                                         WriteVertRecord(w, {event, measure, e * 0x4000, {stem}});
                                         WriteStemRecord(w, stem, {{event}, {NoteId(j, e)}});
                                         NoteSpec note{stem, pitch};
                                         for (size_t i = 0; i < ties.size(); ++i) {
                                             const Tie& t = ties[i];
                                             if (t.fromBar == j && t.fromEvent == e && t.startNamesBack) note.tieOut = TieId(i);
                                             if (t.toBar == j && t.toEvent == e && t.endNamesBack) note.tieIn = TieId(i);
                                         }
                                         WriteNoteRecord(w, NoteId(j, e), note);
                                     }});
        }
        for (size_t i = 0; i < slurs.size(); ++i) {
            const DWORD start = 600 + 2 * static_cast<DWORD>(i);
            if (slurs[i].startBar == j)
                layout.chunks.push_back(span_fixture::AnchorChunk(MakeTag("slu["), start, 0, j, slurs[i].startPosition, SlurId(i)));
            if (slurs[i].endBar == j)
                layout.chunks.push_back(span_fixture::AnchorChunk(MakeTag("slu]"), start + 1, 0, j, slurs[i].endPosition, SlurId(i)));
        }
    }
    return span_fixture::WriteFile(layout);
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
struct Document : span_fixture::LoadedScore {
    Document(int bars, const std::vector<Slur>& slurs, const std::vector<Tie>& ties = {}, int pitch = 0x88004, int clef = 0)
        : Document(ArcFile(bars, slurs, ties, pitch, clef))
    {
    }
    explicit Document(const std::vector<BYTE>& file)
    {
        RegisterArcRecords();
        if (!Load(file)) return;
        SetBarWidths();
        Staff()->RebuildSpanningSegments();
    }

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
