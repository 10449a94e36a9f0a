// Reads score files below version 512, the page-oriented generation of the format, into the
// objects of the current model: parts, staves, bars, barlines and measures from the pages and page
// lines, and the elements of every staff block (LegacyConvert.cpp). The objects are linked by id
// as the tag factory's objects are, and the load driver resolves the links afterwards.
//
// Every read is bounded. Damage fails the read (the load then reports "File corrupted" and frees
// every object made): a read past the end, a count larger than the bytes left, a staff-size table
// above 16 entries, a staff index not below the staff count, a size index past the table, units
// per inch of 0 and a staff space of 0.
#pragma once

#include "score/model/ScoreObject.h"
#include "score/model/legacy/LegacyRecord.h"

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CQsnReadStream;
class CScore;
class CPart;
class CStaff;
class CSystem;
class CMeasure;
class CBarlineChunk;
class CVerticalEventChunk;
class CStemChunk;
class CNoteChunk;
class CMeasureChunk;
class CLongChunkData;
class CLongChunkEnd;
class CBeamChunkData;
class CTieChunkData;
class CArpeggioChunk;
class CLongPedalChunkData;

class CLegacyScoreReader {
public:
    static constexpr int kMaxStaffSizes = 16;

    CLegacyScoreReader(CScore& score, CQsnReadStream& stream, CScoreObjectOwners& loaded, std::vector<DWORD>& partIds);

    // Reads from the stream's position after the file header; false for damaged data.
    bool Read();

    // The load driver's entry (RegisterLegacyScoreReader).
    static bool ReadScore(CScore& score, CQsnReadStream& stream, CScoreObjectOwners& loaded, std::vector<DWORD>& partIds);

private:
    struct StaffEntry {
        int staff = 0;
        int sizeIndex = 0;
        int gap = 0;
    };
    struct PedalLink {
        CLongPedalChunkData* pedal = nullptr;
        int steps = 0;
        int startX = 0;
    };

    DWORD NewId();
    // Hands the object to the load's list; the pointer stays valid while the list lives.
    template <class T> T* Keep(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        m_loaded.push_back(std::move(object));
        return raw;
    }
    bool Damaged();   // marks the read as failed; false, for return statements

    bool ReadHeader();
    void ReadTextStyles();
    bool SkipOldTable();
    bool ReadPart();
    bool ReadStaves(int count);
    bool ReadPageLine(int unitsPerInch);
    bool ReadStaffBlock(int unitsPerInch);
    bool ReadBars(int unitsPerInch);
    void MakeMeasures();
    CBarlineChunk* BarlineFor(const CLegacyRecord& record, int k);

    // Positions.
    int BarAt(int x) const;
    int BarStart(int bar) const;
    // The measure of the staff for x, and the measure position there (0..0x8000); null without bars.
    CMeasure* Place(int staff, int x, int* position) const;
    int& StartInset(CMeasure* measure) { return m_insets[measure]; }
    int StartInset(CMeasure* measure) const;

    // Elements (LegacyConvert.cpp).
    void ConvertBlock(int staff, int staffSpace);
    void ConvertRecord(const CLegacyRecord& r, int staff, int staffSpace);
    // Keeps the element and places it at x in the staff's measure; null (the element left for the
    // load to free) when the line has no bars.
    template <class T> T* PlaceChunk(std::unique_ptr<T> chunk, int staff, int x, const CLegacyRecord& r, bool hideable)
    {
        T* raw = Keep(std::move(chunk));
        return PlaceKept(raw, staff, x, r, hideable) ? raw : nullptr;
    }
    bool PlaceKept(CMeasureChunk* chunk, int staff, int x, const CLegacyRecord& r, bool hideable);
    void ConvertEvent(const CLegacyRecord& r, int staff);
    void ConvertStem(const CLegacyRecord& r, int staffSpace);
    void ConvertRest(const CLegacyRecord& r, int staffSpace);
    void ConvertNote(const CLegacyRecord& r);
    void ConvertSignature(const CLegacyRecord& r, int staff);
    void ConvertJump(const CLegacyRecord& r, int staff);
    void ConvertText(const CLegacyRecord& r, int staff, int staffSpace);
    void ConvertLyrics(CVerticalEventChunk& event, int offset);
    // The spanning elements.
    void AddSpanning(CLongChunkData* data, int staff, DWORD startTag, int startX, DWORD endTag, int endX, const CLegacyRecord& r);
    CLongChunkEnd* MakeAnchor(CLongChunkData* data, DWORD tag, int staff, int x);
    void ConvertSpanning(const CLegacyRecord& r, int staff, int staffSpace);
    void ConvertBeam(const CLegacyRecord& r, int staff, int staffSpace, bool start);
    void ConvertTie(const CLegacyRecord& r, int staff, bool start);
    void ConvertSlur(const CLegacyRecord& r, int staff, int staffSpace);
    void ConvertTuplet(const CLegacyRecord& r, int staff, int staffSpace, bool start);
    void ConvertPedal(const CLegacyRecord& r, int staff, int staffSpace);
    void ConvertPedalStep(const CLegacyRecord& r, int staff);
    void ConvertArpeggio(const CLegacyRecord& r, int staffSpace);
    // Text buffer access: the 16-bit value (least significant first) at q, false outside.
    bool TextWord(long long q, int* value) const;
    void ResetPartContext();

    CScore& m_score;
    CQsnReadStream& m_stream;
    CScoreObjectOwners& m_loaded;
    std::vector<DWORD>& m_partIds;
    int m_version = 0;
    DWORD m_ownCounter = 0;
    DWORD* m_counter = nullptr;
    bool m_failed = false;

    std::vector<std::pair<int, int>> m_staffSizes;
    CPart* m_part = nullptr;
    std::vector<CStaff*> m_staves;

    // The current page line.
    std::vector<CSystem*> m_bars;
    std::vector<int> m_widths;
    std::vector<std::vector<CMeasure*>> m_grid;   // [staff][bar of the line]
    std::map<CMeasure*, int> m_insets;
    CBarlineChunk* m_pendingBarline = nullptr;
    std::vector<CBarlineChunk*> m_startBarlines;   // per bar of the line
    std::vector<CBarlineChunk*> m_endBarlines;
    int m_left = 0;
    int m_right = 0;
    std::vector<CLegacyRecord> m_records;
    std::vector<BYTE> m_text;

    // Converter context.
    CVerticalEventChunk* m_event = nullptr;
    CMeasure* m_eventMeasure = nullptr;
    CSystem* m_eventBar = nullptr;   // the bar of the event (kept across page lines)
    int m_eventPosition = 0;
    CStemChunk* m_stem = nullptr;
    CLegacyRecord m_stemRecord;
    CNoteChunk* m_note = nullptr;
    std::map<int, CBeamChunkData*> m_beams;
    std::map<int, CTieChunkData*> m_ties;
    std::map<int, CLongChunkEnd*> m_tuplets;
    std::map<int, std::pair<CArpeggioChunk*, CSystem*>> m_arpeggios;
    std::map<int, PedalLink> m_pedals;
    std::map<CSystem*, bool> m_barHasSignature;
    std::map<DWORD, CMeasure*> m_measuresById;
};

// Installs the reader as the load driver's reader of old files (once; later calls do nothing).
void RegisterLegacyScoreReaderOnce();

// Old slurs and ties store only their end points (as points 2 and 3); this derives the control
// points and orders the four points (x0, y0 .. x3, y3) from start to end. top: the record's top y.
void LegacyOldControlPoints(std::array<int, 8>& points, int top, bool tie);
