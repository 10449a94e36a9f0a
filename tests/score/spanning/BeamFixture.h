// A loaded score of one part whose stems are joined by beams, with a history, as the document
// holds it; and the file it loads from, written record by record.
#pragma once

#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/BeamChunk.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include "../elements/LongChunkFixture.h"
#include "../model/PartRecords.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace beam_fixture {

using namespace part_records;

constexpr int kC = 0x88000;   // bottom line
constexpr int kMiddle = 0x88004;
constexpr int kInset = 300;
// Bars one content unit per position unit: an event at position p stands at x = 300 + p.
constexpr int kBarWidth = kInset + 32768;

// A stem of one note in its own vertical event (voice 0).
struct StemDef {
    int bar;
    int position;
    int kind = 5;   // eighth
    std::vector<int> notes = {kC};
    int height = 1792;
    int staff = 0;
    int halfBeam = 1;
    bool grace = false;
    // The span ids the stem names; unset: every beam listing it.
    std::optional<std::vector<DWORD>> spans = std::nullopt;
    // The notes' accidentals, in note order (none past the list's end).
    std::vector<int> accidentals = {};
};

struct BeamDef {
    std::vector<int> members;   // stem indices, in the file's order
    int begin = 0x8801000;
    int end = 0x8801000;
    int staff = 0;   // the staff listing the record
    BYTE hidden = 0;
};

// File ids: stem i has event 2000 + i, stem 3000 + i, notes 4000 + 10 i + k; beam b has record
// 500 + b; part id 1, staves 10 + k, bars 100 + j, measure of staff k in bar j 1000 + 100 k + j.
inline DWORD StemId(int i) { return 3000 + static_cast<DWORD>(i); }
inline DWORD BeamId(int b) { return 500 + static_cast<DWORD>(b); }

inline void WriteBeamRecord(CQsnWriteStream& w, DWORD id, DWORD staff, const std::vector<DWORD>& members, int begin, int end,
                            BYTE hidden = 0)
{
    w.BeginRecord(MakeTag("bea-"), id);
    w.Write(staff, 4);
    w.Write(0, 4);
    w.Write(0, 4);
    w.Write(hidden, 1);
    w.WriteIdList(members);
    w.Write(static_cast<DWORD>(begin), 4);
    w.Write(static_cast<DWORD>(end), 4);
    w.EndRecord();
}

// beamsLast: the beam records close the file instead of following their staff's record.
inline std::vector<BYTE> PartFile(int staves, int bars, const std::vector<StemDef>& stems, const std::vector<BeamDef>& beams,
                                  bool beamsLast = false)
{
    CQsnWriteStream w;
    span_fixture::WritePartAndStaves(
        w, staves, bars,
        [&](StaffSpec& staff) {
            for (size_t b = 0; b < beams.size(); ++b)
                if (beams[b].staff == staff.index) staff.spanning.push_back(BeamId(static_cast<int>(b)));
        },
        {});
    const auto writeBeams = [&] {
        for (size_t b = 0; b < beams.size(); ++b) {
            const BeamDef& beam = beams[b];
            std::vector<DWORD> ids;
            for (int m : beam.members) ids.push_back(StemId(m));
            WriteBeamRecord(w, BeamId(static_cast<int>(b)), 10 + static_cast<DWORD>(beam.staff), ids, beam.begin, beam.end, beam.hidden);
        }
    };
    if (!beamsLast) writeBeams();
    span_fixture::WriteBars(
        w, staves, bars,
        [&](int k, int j) {
            std::vector<DWORD> events;
            for (size_t i = 0; i < stems.size(); ++i)
                if (stems[i].bar == j && stems[i].staff == k) events.push_back(2000 + static_cast<DWORD>(i));
            return events;
        },
        [&](CQsnWriteStream& out, int k, int j, DWORD measure) {
            for (size_t i = 0; i < stems.size(); ++i) {
                const StemDef& s = stems[i];
                if (s.bar != j || s.staff != k) continue;
                const DWORD event = 2000 + static_cast<DWORD>(i);
                const DWORD stem = StemId(static_cast<int>(i));
                WriteVertRecord(out, {event, measure, s.position, {stem}, s.grace});
                StemSpec stemSpec{DurationSpec{event, 0, -1, s.kind}};
                stemSpec.stemHeight = s.height;
                stemSpec.halfBeam = s.halfBeam;
                for (size_t n = 0; n < s.notes.size(); ++n) stemSpec.notes.push_back(4000 + 10 * static_cast<DWORD>(i) + static_cast<DWORD>(n));
                if (s.spans) {
                    stemSpec.spans = *s.spans;
                } else {
                    for (size_t b = 0; b < beams.size(); ++b)
                        if (std::find(beams[b].members.begin(), beams[b].members.end(), static_cast<int>(i)) != beams[b].members.end())
                            stemSpec.spans.push_back(BeamId(static_cast<int>(b)));
                }
                WriteStemRecord(out, stem, stemSpec);
                for (size_t n = 0; n < s.notes.size(); ++n) {
                    NoteSpec note{stem, s.notes[n], n < s.accidentals.size() ? s.accidentals[n] : 0};
                    WriteNoteRecord(out, 4000 + 10 * static_cast<DWORD>(i) + static_cast<DWORD>(n), note);
                }
            }
        });
    if (beamsLast) writeBeams();
    return span_fixture::WithScoreHead(w);
}

constexpr DWORD kCounterStart = 9000;

// Loading renumbers every object: stems are found again by staff, bar and position.
struct Document : span_fixture::LoadedScore {
    Document(int staves, int bars, const std::vector<StemDef>& stems, const std::vector<BeamDef>& beams)
        : Document(PartFile(staves, bars, stems, beams), stems)
    {
    }
    explicit Document(std::vector<BYTE> file, std::vector<StemDef> stems = {}) : defs(std::move(stems))
    {
        RegisterGridCreators();
        if (!Load(std::move(file))) return;
        Layout();
    }
    // Every bar 300 + 32768 wide with a left inset of 300; segments and geometry again.
    void Layout()
    {
        SetBarWidths(kBarWidth, kInset);
        RebuildAllSegments();
    }

    CBeamChunkData* Beam(int i = 0, int staff = 0) const { return dynamic_cast<CBeamChunkData*>(Staff(staff)->GetLongChunkData(i)); }
    // Stem i of the file: the voice-0 entry of the event at its position.
    CStemChunk* Stem(int i) const
    {
        if (i < 0 || i >= static_cast<int>(defs.size())) return nullptr;
        const StemDef& def = defs[static_cast<size_t>(i)];
        const CMeasure* m = Measure(def.bar, def.staff);
        for (int c = 0; m && c < m->GetChunkCount(); ++c)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(c)); event && event->GetPosition() == def.position)
                return dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0));
        return nullptr;
    }
    std::vector<CStemChunk*> Stems(const std::vector<int>& indices) const
    {
        std::vector<CStemChunk*> out;
        for (int i : indices) out.push_back(Stem(i));
        return out;
    }

    std::vector<StemDef> defs;
};

// The members of a beam, walked from the first one.
inline std::vector<CStemChunk*> Members(const CBeamChunkData& beam)
{
    std::vector<CStemChunk*> out;
    for (CStemChunk* s = beam.GetStartMember(); s; s = beam.GetNextMember(s)) out.push_back(s);
    return out;
}

// How many records of the tag saved bytes hold.
inline int CountRecords(const std::vector<BYTE>& file, DWORD tag)
{
    int n = 0;
    for (size_t pos = 0; pos + 4 <= file.size(); ++pos)
        if (((DWORD{file[pos]} << 24) | (DWORD{file[pos + 1]} << 16) | (DWORD{file[pos + 2]} << 8) | file[pos + 3]) == tag) ++n;
    return n;
}

}  // namespace beam_fixture
