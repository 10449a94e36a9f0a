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
    w.WriteIdList({});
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

// The creators of the records above.
inline void RegisterGridCreators()
{
    RegisterQsnCreator(TAG_PART, &CPart::Create);
    RegisterQsnCreator(TAG_SYST, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CSystem>(id); });
    RegisterQsnCreator(TAG_BRLN, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CBarlineChunk>(id); });
    RegisterQsnCreator(TAG_REPE, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CJumpChunk>(id); });
}

}  // namespace part_records
