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
    CQsnWriteStream w;
    span_fixture::WritePartAndStaves(
        w, l.staves, l.bars,
        [&](StaffSpec& staff) {
            const int k = staff.index;
            for (size_t i = 0; i < l.glissandi.size(); ++i)
                if (l.glissandi[i].staff == k) staff.spanning.push_back(GlissId(i));
            for (size_t i = 0; i < l.tremolos.size(); ++i)
                if (l.tremolos[i].staff == k) staff.spanning.push_back(TremoloId(l, i));
            if (k == 0) staff.spanning.insert(staff.spanning.end(), l.extraIds.begin(), l.extraIds.end());
        },
        [&](CQsnWriteStream& out, int k) {
            if (k == 0 && l.extraRecords) l.extraRecords(out);
            for (size_t i = 0; i < l.glissandi.size(); ++i) {
                const Gliss& g = l.glissandi[i];
                if (g.staff == k)
                    WriteGlissRecord(out, GlissId(i), 10 + static_cast<DWORD>(k), NoteId(g.fromChord, g.fromNote),
                                     NoteId(g.toChord, g.toNote), g.hidden);
            }
            for (size_t i = 0; i < l.tremolos.size(); ++i) {
                const Tremolo& t = l.tremolos[i];
                if (t.staff == k)
                    WriteTremoloRecord(out, TremoloId(l, i), 10 + static_cast<DWORD>(k), StemId(t.first), StemId(t.second), t.strokes,
                                       t.hidden);
            }
        });
    span_fixture::WriteBars(
        w, l.staves, l.bars,
        [&](int k, int j) {
            std::vector<DWORD> chunks;
            for (size_t i = 0; i < l.chords.size(); ++i)
                if (l.chords[i].bar == j && l.chords[i].staff == k) chunks.push_back(EventId(i));
            return chunks;
        },
        [&](CQsnWriteStream& out, int k, int j, DWORD measure) {
            for (size_t i = 0; i < l.chords.size(); ++i) {
                const Chord& c = l.chords[i];
                if (c.bar != j || c.staff != k) continue;
                std::vector<DWORD> voices(4, 0);
                voices[static_cast<size_t>(c.voice)] = StemId(i);
                WriteVertRecord(out, {EventId(i), measure, c.position, voices});
                StemSpec stem{{EventId(i), c.voice}};
                stem.duration.hidden = c.hidden;
                for (size_t n = 0; n < c.notes.size(); ++n) stem.notes.push_back(NoteId(i, n));
                stem.stemHeight = c.height;
                for (size_t t = 0; t < l.tremolos.size(); ++t)
                    if (l.tremolos[t].first == i || l.tremolos[t].second == i) stem.spans.push_back(TremoloId(l, t));
                WriteStemRecord(out, StemId(i), stem);
                for (size_t n = 0; n < c.notes.size(); ++n) {
                    DWORD in = 0, outgoing = 0;
                    if (l.computeNoteLinks) {
                        for (size_t g = 0; g < l.glissandi.size(); ++g) {
                            if (l.glissandi[g].toChord == i && l.glissandi[g].toNote == n) in = GlissId(g);
                            if (l.glissandi[g].fromChord == i && l.glissandi[g].fromNote == n) outgoing = GlissId(g);
                        }
                    }
                    for (const auto& link : l.noteLinks)
                        if (link.chord == i && link.note == n) (link.incoming ? in : outgoing) = link.id;
                    WriteNote(out, NoteId(i, n), StemId(i), c.notes[n], in, outgoing);
                }
            }
        });
    return span_fixture::WithScoreHead(w);
}

// Bars 6300 wide with a left inset of 300: content width 6000.
struct Document : span_fixture::LoadedScore {
    explicit Document(const Layout& layout) : Document(PartFile(layout)) {}
    explicit Document(std::vector<BYTE> bytes)
    {
        RegisterGridCreators();
        if (!Load(std::move(bytes))) return;
        SetBarWidths();
        Rebuild();
    }

    void Rebuild() { RebuildAllSegments(); }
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
};

}  // namespace gt_fixture
