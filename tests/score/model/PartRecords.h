// Record writers and a one-part load for the tests of parts, bars, barlines and the elements the
// grid holds: records in the file's layout, so tests can build damaged grids as well as sound ones.
#pragma once

#include "score/elements/BarlineChunk.h"
#include "score/model/PageFormat.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/System.h"
#include "score/stream/DrumMap.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace part_records {

struct BarlineSpec {
    DWORD id;
    DWORD before;
    DWORD after;
    int kind = 1;
    std::vector<DWORD> jumps = {};
};

struct BarSpec {
    DWORD id;
    DWORD start;
    DWORD end;
    int multiRest = 0;
    DWORD timeSignature = 0;
    // Measure ids of the bar's slots; empty: one slot naming id + 1000.
    std::vector<DWORD> measures = {};
};

struct StaffSpec {
    DWORD id;
    int index = 0;
    std::vector<DWORD> measures = {};
    const char* name = "";
    const char* abbreviation = "";
    DWORD grouping = 7;
    int instrumentTemplate = 0;
    int kind = 0;
    std::vector<DWORD> spanning = {};   // ids of the spanning elements' records
};

struct MeasureSpec {
    DWORD id;
    DWORD bar;
    DWORD staff;
    DWORD key = 0;
    std::vector<DWORD> chunks = {};
    int staffSpace = 609;
    int lineCount = 5;
    bool visible = true;
};

inline void WritePartRecord(CQsnWriteStream& w, DWORD id, const char* name, const std::vector<DWORD>& staves,
                     const std::vector<DWORD>& bars)
{
    w.BeginRecord(TAG_PART, id);
    w.WriteCString(CString(name), QSN_CODE_1252);
    w.Write(1, 1);
    w.Write(0, 1);
    w.Write(static_cast<DWORD>(-120), 4);
    w.Write(77, 4);
    CPageFormatList().WriteTo(w);
    w.WriteIdList(staves);
    w.WriteIdList(bars);
    CPageImageList().Write(w);
    w.EndRecord();
}

inline void WriteBarRecord(CQsnWriteStream& w, DWORD partId, const BarSpec& bar)
{
    w.BeginRecord(TAG_SYST, bar.id);
    w.Write(partId, 4);
    w.Write(bar.start, 4);
    w.Write(bar.end, 4);
    w.Write(bar.timeSignature, 4);
    w.Write(static_cast<DWORD>(bar.multiRest), 4);
    w.WriteIdList(bar.measures.empty() ? std::vector<DWORD>{bar.id + 1000} : bar.measures);
    w.Write(9000, 4);
    w.Write(12, 2);
    for (int i = 0; i < 4; ++i) w.Write(static_cast<DWORD>(i + 1), 4);
    w.Write(1, 1);
    w.EndRecord();
}

// A voice block of a new staff in the current layout.
inline void WriteDefaultVoiceBlock(CQsnWriteStream& w)
{
    w.Write(0, 4);    // port
    w.Write(0, 1);    // channel
    w.Write(0, 1);    // locked
    w.Write(100, 4);  // transposition: the template's
    w.Write(255, 1);  // program: the template's
    w.Write(0, 1);    // value flags
    w.Write(0, 1);    // mute
    w.Write(0, 1);    // solo
}

// A staff record of the current version (new-staff voice blocks and drum map).
inline void WriteStaffRecord(CQsnWriteStream& w, DWORD partId, const StaffSpec& staff)
{
    w.BeginRecord(TAG_STAF, staff.id);
    w.Write(partId, 4);
    w.Write(static_cast<DWORD>(staff.index), 4);
    w.WriteCString(CString(staff.name), QSN_CODE_1252);
    w.WriteCString(CString(staff.abbreviation), QSN_CODE_1252);
    w.Write(staff.grouping, 4);
    w.Write(static_cast<DWORD>(staff.instrumentTemplate), 4);
    w.Write(static_cast<DWORD>(staff.kind), 1);
    for (int v = 0; v < 4; ++v) WriteDefaultVoiceBlock(w);
    CDrumMap().Write(w);
    w.WriteIdList(staff.measures);
    w.WriteIdList(staff.spanning);
    w.EndRecord();
}

// A measure record of the current version with the default layout values.
inline void WriteMeasureRecord(CQsnWriteStream& w, const MeasureSpec& m)
{
    w.BeginRecord(TAG_MEAS, m.id);
    w.Write(m.bar, 4);
    w.Write(m.staff, 4);
    w.Write(m.key, 4);
    w.Write(2286, 4);
    w.Write(2286, 4);
    w.Write(static_cast<DWORD>(m.staffSpace), 2);
    w.Write(0x87FF900, 4);
    w.Write(static_cast<DWORD>(32773 - m.lineCount), 4);
    w.Write(static_cast<DWORD>(m.lineCount), 4);
    w.Write(0, 4);
    w.Write(0xFFFF, 2);   // no recognition rectangle
    w.Write(m.visible ? 1 : 0, 1);
    w.Write(0, 1);
    w.WriteIdList(m.chunks);
    w.EndRecord();
}

inline void WriteClefRecord(CQsnWriteStream& w, DWORD id, DWORD measure, int position, int kind,
                            const std::vector<int>& pitches = {}, WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("clef"), id);
    w.Write(measure, 4);
    w.Write(static_cast<DWORD>(position), 4);
    w.Write(static_cast<DWORD>(kind), 1);
    w.Write(0, 1);
    if (version >= 585) {
        w.Write(static_cast<DWORD>(pitches.size()), 1);
        for (int p : pitches) w.Write(static_cast<DWORD>(p), 1);
    }
    w.EndRecord();
}

inline void WriteKeyRecord(CQsnWriteStream& w, DWORD id, int kind, int count, bool courtesy = true)
{
    w.BeginRecord(MakeTag("kysg"), id);
    w.Write(static_cast<DWORD>(kind), 1);
    w.Write(static_cast<DWORD>(count), 1);
    w.Write(courtesy ? 1 : 0, 1);
    w.Write(0, 1);
    w.EndRecord();
}

inline void WriteBarlineRecord(CQsnWriteStream& w, DWORD partId, const BarlineSpec& b)
{
    w.BeginRecord(TAG_BRLN, b.id);
    w.Write(static_cast<DWORD>(b.kind), 4);
    w.Write(b.before, 4);
    w.Write(b.after, 4);
    w.Write(partId, 4);
    w.WriteIdList(b.jumps);
    w.Write(0, 4);
    w.Write(0, 1);
    w.Write(3, 1);
    w.Write(0, 1);
    w.Write(0, 1);
    w.EndRecord();
}

inline void WriteJumpRecord(CQsnWriteStream& w, DWORD id, int kind, DWORD barline)
{
    w.BeginRecord(TAG_REPE, id);
    w.Write(static_cast<DWORD>(kind), 1);
    w.Write(barline, 4);
    w.Write(static_cast<DWORD>(-30), 4);
    w.Write(0x8800e00, 4);
    w.Write(1, 1);
    w.EndRecord();
}

// The block that starts every duration entry's record (rest and stem).
struct DurationSpec {
    DWORD event;
    int voice = 0;
    int permanentVoice = -1;
    int kind = 4;
    int dots = 0;
    int voiceOrder = 0;
    int fermata = 0;
    int fermataPercent = 50;
    bool hidden = false;
};

inline void WriteDurationBlock(CQsnWriteStream& w, const DurationSpec& d)
{
    w.Write(d.event, 4);
    w.Write(static_cast<DWORD>(d.voice) & 0xFF, 1);
    w.Write(static_cast<DWORD>(d.permanentVoice) & 0xFF, 1);
    w.Write(static_cast<DWORD>(d.kind), 2);
    w.Write(static_cast<DWORD>(d.dots), 1);
    w.Write(static_cast<DWORD>(d.voiceOrder), 1);
    w.Write(static_cast<DWORD>(d.fermata) & 0xFF, 1);
    w.Write(static_cast<DWORD>(d.fermataPercent), 1);
    w.Write(d.hidden ? 1 : 0, 1);
    w.Write(0xFFFF, 2);   // no recognition rectangle
}

struct LyricSpec {
    const char* text = nullptr;   // null: an empty syllable
    int verse = 0;
    char separator = ' ';
};

struct VertSpec {
    DWORD id;
    DWORD measure;
    int position;
    std::vector<DWORD> voices = {};   // up to four, slot 0 first
    bool grace = false;
    std::vector<LyricSpec> lyrics = {};
    DWORD arpeggio = 0;
};

inline void WriteVertRecord(CQsnWriteStream& w, const VertSpec& v)
{
    w.BeginRecord(MakeTag("vert"), v.id);
    w.Write(v.measure, 4);
    w.Write(static_cast<DWORD>(v.position), 4);
    w.Write(v.grace ? 1 : 0, 1);
    for (size_t i = 0; i < 4; ++i) w.Write(i < v.voices.size() ? v.voices[i] : 0, 4);
    w.Write(v.arpeggio, 4);
    w.Write(static_cast<DWORD>(v.lyrics.size()), 1);
    for (const LyricSpec& l : v.lyrics) {
        if (!l.text) {
            w.Write(1, 1);
            continue;
        }
        w.Write(0, 1);
        w.Write(static_cast<DWORD>(l.verse), 1);
        w.Write(static_cast<BYTE>(l.separator), 1);
        w.WriteCString(CString(l.text), QSN_CODE_1252);
    }
    w.EndRecord();
}

inline void WriteRestRecord(CQsnWriteStream& w, DWORD id, const DurationSpec& d, int position = 0x88004)
{
    w.BeginRecord(MakeTag("rest"), id);
    WriteDurationBlock(w, d);
    w.Write(static_cast<DWORD>(position), 4);
    w.EndRecord();
}

struct StemSpec {
    DurationSpec duration;
    std::vector<DWORD> notes = {};
    std::vector<BYTE> articulation = std::vector<BYTE>(15, 0);   // bytes 0..14
    int stemHeight = 1792;
    int halfBeam = 1;
    std::vector<DWORD> spans = {};
};

// A stem record in the layout of a file version (byte 9 from 513, bytes 13 and 14 from 517, the
// half-beam direction from 519).
inline void WriteStemRecord(CQsnWriteStream& w, DWORD id, const StemSpec& s, WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("stem"), id);
    WriteDurationBlock(w, s.duration);
    for (int i = 0; i < (version >= 513 ? 10 : 9); ++i) w.Write(s.articulation[static_cast<size_t>(i)], 1);
    w.Write(s.articulation[12], 1);
    w.Write(s.articulation[10], 1);
    w.Write(s.articulation[11], 1);
    if (version >= 517) {
        w.Write(s.articulation[13], 1);
        w.Write(s.articulation[14], 1);
    }
    w.Write(static_cast<DWORD>(s.stemHeight), 4);
    if (version >= 519) w.Write(static_cast<DWORD>(s.halfBeam), 1);
    w.WriteIdList(s.notes);
    w.WriteIdList(s.spans);
    w.EndRecord();
}

struct NoteSpec {
    DWORD stem;
    int position = 0x88000;
    int accidental = 0;
    int step = 0;
    int keyAlteration = 0;
    int midiKey = 0;
    DWORD tieIn = 0;
    DWORD tieOut = 0;
    int velocityPercent = 85;
    int headKind = 0;
};

// A note record in the layout of a file version (the MIDI key from 579).
inline void WriteNoteRecord(CQsnWriteStream& w, DWORD id, const NoteSpec& n, WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("note"), id);
    w.Write(n.stem, 4);
    w.Write(static_cast<DWORD>(n.position), 4);
    w.Write(static_cast<DWORD>(n.accidental), 1);
    w.Write(static_cast<DWORD>(n.step) & 0xFF, 1);
    w.Write(static_cast<DWORD>(n.keyAlteration) & 0xFF, 1);
    if (version >= 579) w.Write(static_cast<DWORD>(n.midiKey) & 0xFF, 1);
    w.WriteIdList({n.tieIn, n.tieOut, 0, 0});
    w.Write(static_cast<DWORD>(n.velocityPercent), 1);
    w.Write(static_cast<DWORD>(n.headKind), 1);
    w.Write(0xFFFF, 2);
    w.EndRecord();
}

inline void WriteTimeSignatureRecord(CQsnWriteStream& w, DWORD id, int numerator, int denominator, bool courtesy = false,
                                     bool hidden = false)
{
    w.BeginRecord(MakeTag("tmsg"), id);
    w.Write(static_cast<DWORD>(numerator), 4);
    w.Write(static_cast<DWORD>(denominator), 4);
    w.Write(courtesy ? 1 : 0, 1);
    w.Write(hidden ? 1 : 0, 1);
    w.EndRecord();
}

// The body every placed symbol starts with: measure, position, placement word and (from 582) the
// hidden byte.
struct PlacedSpec {
    DWORD measure;
    int position;
    DWORD placement = 0x08800c00;
    bool hidden = false;
};

inline void WritePlacedBody(CQsnWriteStream& w, const PlacedSpec& p, WORD version)
{
    w.Write(p.measure, 4);
    w.Write(static_cast<DWORD>(p.position), 4);
    w.Write(p.placement, 4);
    if (version >= 582) w.Write(p.hidden ? 1 : 0, 1);
}

// The placed body followed by the symbol's kind (2 bytes).
inline void WriteSimpleBody(CQsnWriteStream& w, const PlacedSpec& p, int kind, WORD version)
{
    WritePlacedBody(w, p, version);
    w.Write(static_cast<DWORD>(kind), 2);
}

// A metronome mark; the displayed byte from 522. The trailing hidden byte repeats the body's.
inline void WriteTempoMarkRecord(CQsnWriteStream& w, DWORD id, const PlacedSpec& p, int noteValue, int dots, int bpm,
                                 bool displayed = true, WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("temk"), id);
    WritePlacedBody(w, p, version);
    w.Write(static_cast<DWORD>(noteValue), 1);
    w.Write(static_cast<DWORD>(dots), 1);
    w.Write(static_cast<DWORD>(bpm), 2);
    w.Write(p.hidden ? 1 : 0, 1);
    if (version >= 522) w.Write(displayed ? 1 : 0, 1);
    w.EndRecord();
}

inline void WriteTempoWordRecord(CQsnWriteStream& w, DWORD id, const PlacedSpec& p, int kind, int bpm, const char* text,
                                 WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("temp"), id);
    WriteSimpleBody(w, p, kind, version);
    w.Write(static_cast<DWORD>(bpm), 2);
    w.WriteCString(CString(text), QSN_CODE_1252);
    w.Write(p.hidden ? 1 : 0, 1);
    w.EndRecord();
}

inline void WriteDynamicsRecord(CQsnWriteStream& w, DWORD id, const PlacedSpec& p, int kind, int velocity, const char* text,
                                WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("dyns"), id);
    WriteSimpleBody(w, p, kind, version);
    w.Write(static_cast<DWORD>(velocity), 2);
    w.WriteCString(CString(text), QSN_CODE_1252);
    w.EndRecord();
}

inline void WriteExpressionRecord(CQsnWriteStream& w, DWORD id, const PlacedSpec& p, int kind, const char* text,
                                  WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("expr"), id);
    WriteSimpleBody(w, p, kind, version);
    w.WriteCString(CString(text), QSN_CODE_1252);
    w.EndRecord();
}

// Breath and pedal marks: the simple body only.
inline void WriteSimpleSymbolRecord(CQsnWriteStream& w, DWORD tag, DWORD id, const PlacedSpec& p, int kind,
                                    WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(tag, id);
    WriteSimpleBody(w, p, kind, version);
    w.EndRecord();
}

// A rehearsal mark: the simple body, then a hidden byte that is read last.
inline void WriteRehearsalRecord(CQsnWriteStream& w, DWORD id, const PlacedSpec& p, int kind,
                                 WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("fing"), id);
    WriteSimpleBody(w, p, kind, version);
    w.Write(p.hidden ? 1 : 0, 1);
    w.EndRecord();
}

struct ChordSpec {
    int root = 0;
    int bass = 0;
    const char* quality = "";
    const char* extension1 = "";
    const char* extension2 = "";
    int diagramSize = 0x65;
    int firstFret = 1;
    std::vector<WORD> strings = {};   // (diagram size >> 4) words are written
    int displayMode = 0;
    const char* trailing = "";        // what each text buffer holds after its terminator
};

// A fixed-size text buffer as the format stores it: code 1 (no code byte before 583), the count
// of the whole buffer, then the text, its terminator, the trailing bytes where they fit and zeros.
inline void WriteWholeTextBuffer(CQsnWriteStream& w, const char* text, size_t size, const char* trailing,
                                 WORD version = QSN_CURRENT_VERSION)
{
    std::vector<char> buffer(size, '\0');
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer.data(), text, length);
    for (size_t i = 0; trailing[i] != '\0' && length + 1 + i < size; ++i) buffer[length + 1 + i] = trailing[i];
    if (version >= 583) w.Write(QSN_CODE_1252, 1);
    w.Write(static_cast<DWORD>(size), 2);
    w.WriteBytes(buffer.data(), size);
}

// A chord symbol; the display mode from 515.
inline void WriteChordRecord(CQsnWriteStream& w, DWORD id, const PlacedSpec& p, const ChordSpec& c,
                             WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("guch"), id);
    WritePlacedBody(w, p, version);
    w.Write(static_cast<DWORD>(c.root), 1);
    w.Write(static_cast<DWORD>(c.bass), 1);
    WriteWholeTextBuffer(w, c.quality, 4, c.trailing, version);
    WriteWholeTextBuffer(w, c.extension1, 6, c.trailing, version);
    WriteWholeTextBuffer(w, c.extension2, 10, c.trailing, version);
    w.Write(static_cast<DWORD>(c.diagramSize), 1);
    w.Write(static_cast<DWORD>(c.firstFret), 1);
    for (size_t i = 0; i < static_cast<size_t>(c.diagramSize >> 4); ++i) w.Write(i < c.strings.size() ? c.strings[i] : 0, 2);
    if (version >= 515) w.Write(static_cast<DWORD>(c.displayMode), 1);
    w.EndRecord();
}

struct ArpeggioSpec {
    DWORD event;
    DWORD above = 0;
    DWORD below = 0;
    int style = 0;
    int top = 0x7FFFFFFF;
    int bottom = 0;
    int playLength = 64;
};

inline void WriteArpeggioRecord(CQsnWriteStream& w, DWORD id, const ArpeggioSpec& a)
{
    w.BeginRecord(MakeTag("arpg"), id);
    w.Write(a.event, 4);
    w.Write(a.above, 4);
    w.Write(a.below, 4);
    w.Write(static_cast<DWORD>(a.style), 1);
    w.Write(static_cast<DWORD>(a.top), 4);
    w.Write(static_cast<DWORD>(a.bottom), 4);
    w.Write(static_cast<DWORD>(a.playLength), 1);
    w.EndRecord();
}

inline void WriteTextRecord(CQsnWriteStream& w, DWORD id, const PlacedSpec& p, int style, const std::vector<const char*>& lines,
                            WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(MakeTag("text"), id);
    WritePlacedBody(w, p, version);
    w.Write(static_cast<DWORD>(style), 2);
    w.Write(static_cast<DWORD>(lines.size()), 2);
    for (const char* line : lines) w.WriteCString(CString(line), QSN_CODE_1252);
    w.EndRecord();
}

// A part (id 1) of one staff (10) and chunks.size() bars (100 + j, measures 1000 + j, barlines
// 200 + j); measure j lists the element ids of chunks[j].
inline void WriteOneStaffPart(CQsnWriteStream& w, const std::vector<std::vector<DWORD>>& chunks, const std::vector<DWORD>& spanning = {})
{
    const int bars = static_cast<int>(chunks.size());
    std::vector<DWORD> barIds;
    StaffSpec staff{10, 0};
    staff.spanning = spanning;
    for (int j = 0; j < bars; ++j) {
        barIds.push_back(100 + static_cast<DWORD>(j));
        staff.measures.push_back(1000 + static_cast<DWORD>(j));
    }
    WritePartRecord(w, 1, "P", {10}, barIds);
    WriteStaffRecord(w, 1, staff);
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        WriteBarRecord(w, 1, {bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j), 0, 0, {1000 + static_cast<DWORD>(j)}});
        WriteMeasureRecord(w, {1000 + static_cast<DWORD>(j), bar, 10, 0, chunks[static_cast<size_t>(j)]});
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
}

// A part (id 1) of grouping.size() staves (10 + k, grouping flags from the list) and
// chunks.size() bars (100 + j, barlines 200 + j); the measure of staff k in bar j is
// 1000 + 100 k + j and lists the ids chunks[j][k]; `records` writes the elements.
inline void WriteGridPart(CQsnWriteStream& w, const std::vector<DWORD>& grouping, const std::vector<std::vector<std::vector<DWORD>>>& chunks,
               const std::function<void(CQsnWriteStream&)>& records)
{
    const int bars = static_cast<int>(chunks.size());
    const int staves = static_cast<int>(grouping.size());
    auto measureId = [](int k, int j) { return 1000 + 100 * static_cast<DWORD>(k) + static_cast<DWORD>(j); };
    std::vector<DWORD> barIds, staffIds;
    for (int j = 0; j < bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    for (int k = 0; k < staves; ++k) staffIds.push_back(10 + static_cast<DWORD>(k));
    WritePartRecord(w, 1, "P", staffIds, barIds);
    for (int k = 0; k < staves; ++k) {
        StaffSpec staff{10 + static_cast<DWORD>(k), k};
        staff.grouping = grouping[static_cast<size_t>(k)];
        for (int j = 0; j < bars; ++j) staff.measures.push_back(measureId(k, j));
        WriteStaffRecord(w, 1, staff);
    }
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        BarSpec spec{bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        for (int k = 0; k < staves; ++k) spec.measures.push_back(measureId(k, j));
        WriteBarRecord(w, 1, spec);
        for (int k = 0; k < staves; ++k) {
            const auto& listed = chunks[static_cast<size_t>(j)];
            WriteMeasureRecord(w, {measureId(k, j), bar, 10 + static_cast<DWORD>(k), 0,
                                   k < static_cast<int>(listed.size()) ? listed[static_cast<size_t>(k)] : std::vector<DWORD>{}});
        }
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
    records(w);
}

// What the load driver does for one part: records to objects, the part placed first, links
// resolved, the grid checked. Null when the grid is corrupted.
inline std::unique_ptr<CPart> LoadPart(const CQsnWriteStream& w, WORD version = QSN_CURRENT_VERSION)
{
    CQsnReadStream r(w, nullptr);
    r.SetVersion(version);
    CScoreObjectOwners loaded;
    if (!QsnChunkFactory(r, loaded)) return nullptr;
    CScoreObjectList objects;   // every object, also once an owner has taken it
    for (const auto& o : loaded) objects.push_back(o.get());
    std::unique_ptr<CPart> part;
    for (auto& o : loaded)
        if (!part && o && o->GetTag() == TAG_PART) part = OwnerAs<CPart>(std::move(o));
    if (!part) return nullptr;
    part->PrepareForLoad(nullptr);
    CScoreIdMap map;
    BuildIdMap(loaded, map);
    map.insert_or_assign(part->GetId(), CLinkCandidate(static_cast<CScoreObject*>(part.get())));
    for (CScoreObject* o : objects) o->LinkChildren(map);
    CScoreObjectOwners dropped;
    if (!part->FinishLinks(dropped)) return nullptr;
    CScoreObjectList reached;
    part->CollectObjects(reached);
    for (CScoreObject* o : reached) o->AfterLoad();
    PlaceLoadedVoices(reached);
    part->RelinkKeysAndClefs();
    part->RecalcTimes();
    return part;
}

// Tags of the records in a stream, in order.
inline std::vector<DWORD> RecordTags(const CQsnWriteStream& w)
{
    std::vector<DWORD> tags;
    const BYTE* d = w.GetData();
    size_t pos = 0;
    while (pos + 10 <= w.GetLength()) {
        tags.push_back((DWORD{d[pos]} << 24) | (DWORD{d[pos + 1]} << 16) | (DWORD{d[pos + 2]} << 8) | d[pos + 3]);
        const size_t length = (size_t{d[pos + 4]} << 8) | d[pos + 5];
        if (length < 10) break;
        pos += length;
    }
    return tags;
}

// A whole score saved, and loaded from saved bytes as the program loads a file.
inline std::vector<BYTE> SaveScore(CScore& score)
{
    CQsnWriteStream w;
    score.Save(w, false);
    return w.GetBytes();
}

inline bool LoadScore(CScore& score, CScoreModelDocumentData& document, std::vector<BYTE> bytes)
{
    CQsnReadStream r(CString("C:\\Scores\\grid.qsn"), &document);
    r.SetData(std::move(bytes));
    return score.Load(&document, r);
}

// The common body of a spanning element's record: staff, start and end anchor, hidden byte.
inline void WriteLongChunkDataRecord(CQsnWriteStream& w, DWORD tag, DWORD id, DWORD staff, DWORD start, DWORD end,
                                     BYTE hidden = 0)
{
    w.BeginRecord(tag, id);
    w.Write(staff, 4);
    w.Write(start, 4);
    w.Write(end, 4);
    w.Write(hidden, 1);
    w.EndRecord();
}

// An anchor: measure, position, record id.
inline void WriteLongChunkEndRecord(CQsnWriteStream& w, DWORD tag, DWORD id, DWORD measure, int position, DWORD data)
{
    w.BeginRecord(tag, id);
    w.Write(measure, 4);
    w.Write(static_cast<DWORD>(position), 4);
    w.Write(data, 4);
    w.EndRecord();
}

// The creators of the records above.
inline void RegisterGridCreators()
{
    RegisterQsnCreator(TAG_PART, &CPart::Create);
    RegisterQsnCreator(TAG_SYST, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CSystem>(id); });
    RegisterQsnCreator(TAG_BRLN, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CBarlineChunk>(id); });
    RegisterQsnCreator(TAG_REPE, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CJumpChunk>(id); });
}

}  // namespace part_records
