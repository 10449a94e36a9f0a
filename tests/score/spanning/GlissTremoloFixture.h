// A loaded score of one part whose staves hold chords joined by glissandi and two-chord tremolos,
// with a history, as the document holds it; and the file it loads from, written record by record.
#pragma once

#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/spanning/GlissChunk.h"
#include "score/spanning/LongTremoloChunk.h"

#include "../elements/LongChunkFixture.h"

#include <functional>
#include <vector>

namespace gt_fixture {

using namespace part_records;

// A chord: staff, bar, event position, note positions (lowest first), stem height (negative:
// down), voice. Chord i has event 2000 + i, stem 3000 + i and notes 4000 + 10 i + n.
struct Chord {
    int staff = 0;
    int bar = 0;
    int position = 0x1000;
    std::vector<int> notes = {0x88004};
    int height = 1792;
    int voice = 0;
    bool hidden = false;
};

constexpr DWORD EventId(size_t i) { return 2000 + static_cast<DWORD>(i); }
constexpr DWORD StemId(size_t i) { return 3000 + static_cast<DWORD>(i); }
constexpr DWORD NoteId(size_t chord, size_t n) { return 4000 + 10 * static_cast<DWORD>(chord) + static_cast<DWORD>(n); }

// Element i has record 500 + i, listed by `staff`. A glissando runs from note (chord, n) to note
// (chord, n); a tremolo joins two chords' stems. Ids of 0 stand for none; `raw` ids, when set,
// are written instead of the computed ones (for damaged files).
struct Gliss {
    size_t fromChord, fromNote, toChord, toNote;
    int staff = 0;
    BYTE hidden = 0;
};
struct Tremolo {
    size_t first, second;
    int strokes = 1;
    int staff = 0;
    BYTE hidden = 0;
};

struct Layout {
    int staves = 1;
    int bars = 2;
    std::vector<Chord> chords;
    std::vector<Gliss> glissandi;
    std::vector<Tremolo> tremolos;
    // When set, the notes name these glissando ids back instead of the computed ones:
    // (chord, note, incoming) -> id.
    struct NoteLink {
        size_t chord, note;
        bool incoming;
        DWORD id;
    };
    std::vector<NoteLink> noteLinks = {};
    bool computeNoteLinks = true;
    // Further records of staff 0 (written after its record) and their ids in its list.
    std::vector<DWORD> extraIds = {};
    std::function<void(CQsnWriteStream&)> extraRecords = {};
};

constexpr DWORD GlissId(size_t i) { return 500 + static_cast<DWORD>(i); }
inline DWORD TremoloId(const Layout& l, size_t i) { return 500 + static_cast<DWORD>(l.glissandi.size() + i); }

inline void WriteNote(CQsnWriteStream& w, DWORD id, DWORD stem, int position, DWORD glissIn, DWORD glissOut)
{
    w.BeginRecord(MakeTag("note"), id);
    w.Write(stem, 4);
    w.Write(static_cast<DWORD>(position), 4);
    w.Write(0, 1);
    w.Write(0, 1);
    w.Write(0, 1);
    w.Write(0, 1);
    w.WriteIdList({0, 0, glissIn, glissOut});
    w.Write(85, 1);
    w.Write(0, 1);
    w.Write(0xFFFF, 2);
    w.EndRecord();
}

inline void WriteGlissRecord(CQsnWriteStream& w, DWORD id, DWORD staff, DWORD startNote, DWORD endNote, BYTE hidden = 0)
{
    w.BeginRecord(TAG_GLISS_DATA, id);
    w.Write(staff, 4);
    w.Write(0, 4);
    w.Write(0, 4);
    w.Write(hidden, 1);
    w.Write(startNote, 4);
    w.Write(endNote, 4);
    w.EndRecord();
}

inline void WriteTremoloRecord(CQsnWriteStream& w, DWORD id, DWORD staff, DWORD first, DWORD second, int strokes, BYTE hidden = 0)
{
    w.BeginRecord(TAG_TREMOLO_DATA, id);
    w.Write(staff, 4);
    w.Write(0, 4);
    w.Write(0, 4);
    w.Write(hidden, 1);
    w.Write(first, 4);
    w.Write(second, 4);
    w.Write(static_cast<DWORD>(strokes), 1);
    w.EndRecord();
}

// `records` writes the spanning records of staff k (default: those of the layout).
inline std::vector<BYTE> PartFile(const Layout& l)
{
    const auto measureId = [](int k, int j) { return 1000 + 100 * static_cast<DWORD>(k) + static_cast<DWORD>(j); };
    CQsnWriteStream w;
    std::vector<DWORD> barIds, staffIds;
    for (int j = 0; j < l.bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    for (int k = 0; k < l.staves; ++k) staffIds.push_back(10 + static_cast<DWORD>(k));
    WritePartRecord(w, 1, "P", staffIds, barIds);
    for (int k = 0; k < l.staves; ++k) {
        StaffSpec staff{10 + static_cast<DWORD>(k), k};
        for (int j = 0; j < l.bars; ++j) staff.measures.push_back(measureId(k, j));
        for (size_t i = 0; i < l.glissandi.size(); ++i)
            if (l.glissandi[i].staff == k) staff.spanning.push_back(GlissId(i));
        for (size_t i = 0; i < l.tremolos.size(); ++i)
            if (l.tremolos[i].staff == k) staff.spanning.push_back(TremoloId(l, i));
        if (k == 0) staff.spanning.insert(staff.spanning.end(), l.extraIds.begin(), l.extraIds.end());
        WriteStaffRecord(w, 1, staff);
        if (k == 0 && l.extraRecords) l.extraRecords(w);
        for (size_t i = 0; i < l.glissandi.size(); ++i) {
            const Gliss& g = l.glissandi[i];
            if (g.staff == k)
                WriteGlissRecord(w, GlissId(i), 10 + static_cast<DWORD>(k), NoteId(g.fromChord, g.fromNote), NoteId(g.toChord, g.toNote),
                                 g.hidden);
        }
        for (size_t i = 0; i < l.tremolos.size(); ++i) {
            const Tremolo& t = l.tremolos[i];
            if (t.staff == k)
                WriteTremoloRecord(w, TremoloId(l, i), 10 + static_cast<DWORD>(k), StemId(t.first), StemId(t.second), t.strokes, t.hidden);
        }
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < l.bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        BarSpec spec{bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        for (int k = 0; k < l.staves; ++k) spec.measures.push_back(measureId(k, j));
        WriteBarRecord(w, 1, spec);
        for (int k = 0; k < l.staves; ++k) {
            std::vector<DWORD> chunks;
            for (size_t i = 0; i < l.chords.size(); ++i)
                if (l.chords[i].bar == j && l.chords[i].staff == k) chunks.push_back(EventId(i));
            WriteMeasureRecord(w, {measureId(k, j), bar, 10 + static_cast<DWORD>(k), 0, chunks});
            for (size_t i = 0; i < l.chords.size(); ++i) {
                const Chord& c = l.chords[i];
                if (c.bar != j || c.staff != k) continue;
                std::vector<DWORD> voices(4, 0);
                voices[static_cast<size_t>(c.voice)] = StemId(i);
                WriteVertRecord(w, {EventId(i), measureId(k, j), c.position, voices});
                StemSpec stem{{EventId(i), c.voice}};
                stem.duration.hidden = c.hidden;
                for (size_t n = 0; n < c.notes.size(); ++n) stem.notes.push_back(NoteId(i, n));
                stem.stemHeight = c.height;
                for (size_t t = 0; t < l.tremolos.size(); ++t)
                    if (l.tremolos[t].first == i || l.tremolos[t].second == i) stem.spans.push_back(TremoloId(l, t));
                WriteStemRecord(w, StemId(i), stem);
                for (size_t n = 0; n < c.notes.size(); ++n) {
                    DWORD in = 0, out = 0;
                    if (l.computeNoteLinks) {
                        for (size_t g = 0; g < l.glissandi.size(); ++g) {
                            if (l.glissandi[g].toChord == i && l.glissandi[g].toNote == n) in = GlissId(g);
                            if (l.glissandi[g].fromChord == i && l.glissandi[g].fromNote == n) out = GlissId(g);
                        }
                    }
                    for (const auto& link : l.noteLinks)
                        if (link.chord == i && link.note == n) (link.incoming ? in : out) = link.id;
                    WriteNote(w, NoteId(i, n), StemId(i), c.notes[n], in, out);
                }
            }
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < l.bars ? bar + 1 : 0});
    }
    std::vector<BYTE> bytes = span_fixture::ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Bars 6300 wide with a left inset of 300: content width 6000.
struct Document {
    explicit Document(const Layout& layout) : Document(PartFile(layout)) {}
    explicit Document(std::vector<BYTE> bytes)
    {
        RegisterGridCreators();
        loaded = LoadScore(score, doc, std::move(bytes));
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

    void Rebuild()
    {
        for (int k = 0; k < Grid()->GetStaffCount(); ++k) Grid()->GetStaff(k)->RebuildSpanningSegments();
    }
    CSystemManager* Grid() const { return score.GetPart(0)->GetGrid(); }
    CStaff* Staff(int k = 0) const { return Grid()->GetStaff(k); }
    CMeasure* Measure(int bar, int staff = 0) const { return Staff(staff)->GetMeasure(bar); }
    CStemChunk* Stem(int bar, int index = 0, int staff = 0, int voice = 0) const
    {
        const CMeasure* m = Measure(bar, staff);
        int seen = 0;
        for (int c = 0; m && c < m->GetChunkCount(); ++c) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(c));
            if (event && seen++ == index) return dynamic_cast<CStemChunk*>(event->GetVoiceEntry(voice));
        }
        return nullptr;
    }
    CLongChunkData* Record(int i = 0, int staff = 0) const { return Staff(staff)->GetLongChunkData(i); }
    CGlissChunkData* Gliss(int i = 0, int staff = 0) const { return dynamic_cast<CGlissChunkData*>(Record(i, staff)); }
    CLongTremoloChunkData* Tremolo(int i = 0, int staff = 0) const { return dynamic_cast<CLongTremoloChunkData*>(Record(i, staff)); }
    // The file as saved after the pitch pass that follows every edit, undo and redo (a re-created
    // note takes its step from its position there).
    std::vector<BYTE> Save()
    {
        for (int k = 0; k < Grid()->GetStaffCount(); ++k)
            for (int j = 0; j < Staff(k)->GetMeasureCount(); ++j) Staff(k)->GetMeasure(j)->RecalcPitches();
        return SaveScore(score);
    }

    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool loaded = false;
};

}  // namespace gt_fixture
