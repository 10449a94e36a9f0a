// Vertical events (tag 'vert'): one time slice of one measure. The event owns up to four voice
// entries (stems and rests) that start at its position, holds its lyrics (one syllable per verse),
// its grace flag, and the accidental state of its staff before and after it. Notes drawn on the
// staff above or below give the event a visiting copy (CVisitingVe, tag 'vis~') in that staff's
// measure, which carries that staff's clef and accidental state; CVeBaseChunk is what both share.
#pragma once

#include "score/elements/ArpeggioChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/StemChunk.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class CClefChunk;
class CDynaSymbolChunk;
class CTempoChunkData;
class COperationTransaction;
class CPasteAssociationsMap;
class CVisitingVe;

constexpr DWORD TAG_VISITING_VE = MakeTag("vis~");

// Where the notes of an event stand: its own staff, the one above or the one below.
constexpr DWORD kStaffKindOwn = 0x80000;
constexpr DWORD kStaffKindAbove = 0x200000;
constexpr DWORD kStaffKindBelow = 0x10000;

// One syllable of a verse.
struct tagVeLyric {
    CString text;
    char separator = ' ';   // '-' hyphen to the next syllable, '_' extender, else the word ends
    int width = 0;          // drawn width, measured by the layout; never stored
    int verse = 0;          // stored in one byte
    bool empty = true;

    tagVeLyric() = default;
    tagVeLyric(const CString& t, char sep, int v) : text(t), separator(sep), verse(v), empty(t.IsEmpty()) {}
    CString GetText() const { return text; }
};

class CVeBaseChunk : public CMeasureChunk {
public:
    CVeBaseChunk(DWORD tag, DWORD id);

    // The clef in force at the event: the last clef of the measure standing before it, else the
    // measure's start clef; null without either (callers use the default clef then).
    const CClefChunk* GetClef() const;
    CAccidentalState GetAccidentalStateBefore() const { return Expand(m_stateBefore); }
    CAccidentalState GetAccidentalStateAfter() const { return Expand(m_stateAfter); }
    // One cell of a state (octave * 7 + step name, below kAccidentalStateSize).
    int GetAlterationBefore(size_t cell) const { return Cell(m_stateBefore, cell); }
    int GetAlterationAfter(size_t cell) const { return Cell(m_stateAfter, cell); }

    // Copies the running state in as the state before the event, lets the stems write their
    // notes' accidentals into it, and keeps the result as the state after.
    virtual void ApplyAccidentals(CAccidentalState& state);
    // Runs the pass again from the state before the event (after one of its notes changed).
    void ReapplyAccidentals();
    // The ledger lines of the heads on the staff at the offset (-1 above, 0 own, +1 below).
    virtual void DrawLedgerLines(CScoreDrawer*, int) const {}

protected:
    virtual void ApplyVoiceAccidentals(CAccidentalState&) {}

private:
    // A state's cells are alterations from -2 to 2: an event keeps its two states in four bits a cell.
    // Four bits a cell (two's complement), two cells a byte, the even cell in the low half.
    using CStoredAccidentalState = std::array<unsigned char, (kAccidentalStateSize + 1) / 2>;
    static int Cell(const CStoredAccidentalState& stored, size_t cell)
    {
        const unsigned nibble = (stored[cell / 2] >> (cell % 2 * 4)) & 0xFu;
        return static_cast<int>(nibble ^ 8u) - 8;
    }
    static CAccidentalState Expand(const CStoredAccidentalState& stored);
    static void Store(const CAccidentalState& state, CStoredAccidentalState& stored);

    CStoredAccidentalState m_stateBefore{};
    CStoredAccidentalState m_stateAfter{};
};

// The keys each chord (stem or tablature stem) sounds, by chord.
using CChordKeyMap = std::unordered_map<const CDurationChunk*, std::vector<int>>;

// The lyric syllables of an event, verse by verse: most events have none, and then the list is
// one null pointer.
class CVeLyricList {
public:
    size_t size() const { return m_lines ? m_lines->size() : 0; }
    bool empty() const { return size() == 0; }
    tagVeLyric& operator[](size_t i) { return (*m_lines)[i]; }
    const tagVeLyric& operator[](size_t i) const { return (*m_lines)[i]; }
    tagVeLyric& back() { return m_lines->back(); }
    tagVeLyric* begin() { return m_lines ? m_lines->data() : nullptr; }
    tagVeLyric* end() { return m_lines ? m_lines->data() + m_lines->size() : nullptr; }
    const tagVeLyric* begin() const { return m_lines ? m_lines->data() : nullptr; }
    const tagVeLyric* end() const { return m_lines ? m_lines->data() + m_lines->size() : nullptr; }
    void resize(size_t n)
    {
        if (n == 0) m_lines.reset();
        else Lines().resize(n);
    }
    void assign(size_t n, const tagVeLyric& value)
    {
        if (n == 0) m_lines.reset();
        else Lines().assign(n, value);
    }
    void pop_back()
    {
        m_lines->pop_back();
        if (m_lines->empty()) m_lines.reset();
    }

private:
    // The syllables and their list from the score's pool: a load makes the lists of every event
    // with lyrics.
    struct LineList : std::vector<tagVeLyric, CScorePoolAllocator<tagVeLyric>> {
        static void* operator new(std::size_t size) { return AllocateScoreBlock(size); }
        static void operator delete(void* p, std::size_t size) noexcept { FreeScoreBlock(p, size); }
    };
    LineList& Lines()
    {
        if (!m_lines) m_lines = std::make_unique<LineList>();
        return *m_lines;
    }
    std::unique_ptr<LineList> m_lines;
};

class CVerticalEventChunk : public CVeBaseChunk {
public:
    static constexpr int kVoices = 4;
    static constexpr int kMaxVerses = 255;
    // Linked-id row 2: the four voices, then the arpeggio.
    static constexpr size_t kLinkVoices = 2;
    static constexpr size_t kArpeggioSlot = 4;
    // Palette tools an event answers to.
    static constexpr UINT kToolNoteFirst = 16400;
    static constexpr UINT kToolNoteLast = 16408;
    static constexpr UINT kToolGraceNoteFirst = 16404;
    static constexpr UINT kToolGraceNoteLast = 16406;
    static constexpr UINT kToolRestFirst = 16422;
    static constexpr UINT kToolRestLast = 16430;
    static constexpr UINT kToolRitenuto = 16526;
    static constexpr UINT kToolAccelerando = 16527;
    static constexpr UINT kToolLyric = 16530;
    static constexpr UINT kToolDecel = 16552;
    // Editor flags that let every tool the event does not decide itself match.
    static constexpr DWORD kToolFlagsAnyTool = 0x1000 | 0x2000;

    explicit CVerticalEventChunk(DWORD id);
    ~CVerticalEventChunk() override;

    // Voices.
    CDurationChunk* GetVoiceEntry(int voice) const
    {
        return voice >= 0 && voice < kVoices ? m_voices[static_cast<size_t>(voice)].get() : nullptr;
    }
    // Takes the entry into the slot (-1: the first free one); the slot is written back. Null,
    // the entry freed, when the slot is taken or does not exist.
    CDurationChunk* AddDurationChunk(std::unique_ptr<CDurationChunk> entry, int& slot);
    // Hands the entry out of its slot (detached, voice -1); null when it is not this event's.
    std::unique_ptr<CDurationChunk> RemoveDurationChunk(CDurationChunk* entry);
    // Moves the entry of one slot to another; false when a slot does not exist, the source is
    // empty or the target taken.
    bool MoveVoice(int from, int to);
    int CountVoices(bool stemsOnly) const;
    int GetFirstFreeVoice() const;
    // The longest duration of the voices (0 with none); the shortest non-zero one.
    int GetDuration(bool full) const;
    int GetShortestDuration(bool full) const;
    // The occupied slots ascending by voice order (a later one moves forward only when strictly
    // smaller); answers the count.
    int SortVoicesByVoiceOrder(std::array<int, kVoices>& order) const;
    int GetVoiceDuration(int voice, bool full) const;
    // The first occupied slot's entry after the given one (from the start with null); null at
    // the end or when the entry is not this event's.
    CDurationChunk* GetNextVoiceChunk(const CDurationChunk* after) const;
    // New slot i takes old slot order[i]; every moved entry gets its voice. False, nothing
    // changed, unless order is a permutation of 0..3.
    bool ApplyVoiceOrder(const std::array<int, kVoices>& order);
    // The entry (one of this event's) goes to the slot; the slot's occupant moves to the other
    // slot. False, nothing changed, for a slot that does not exist, an entry of another event,
    // or an other slot that holds a third entry.
    bool PutDurationChunk(CDurationChunk* entry, int slot, int otherSlot);
    // Marks the listed voices and the event; with clearOthers the other voices are unmarked.
    void MarkVoices(const std::vector<CDurationChunk*>& voices, bool clearOthers);
    int CountNotes() const;
    // The mean absolute velocity of all notes; 0 without notes.
    int GetAverageVelocity() const;
    // Every note of the stems takes the velocity.
    void ChangeVelocity(COperationTransaction* transaction, int velocity);
    // Every note of the stems recomputes its MIDI key.
    void RefreshKeys();
    // Every selected stem gets the default articulations.
    void ClearSelectedArticulations(COperationTransaction* transaction);
    // Every selected stem or rest moves by the steps and staves (its own vertical move).
    void MoveSelectedVoices(COperationTransaction* transaction, int steps, int staves);
    // Every selected stem toggles its half-beam direction.
    void ToggleSelectedStemParam(COperationTransaction* transaction);
    int GetMaxVoiceWidth() const;
    // Layout: every stem and rest takes its horizontal offset and every note its accidental
    // column (derived values, written directly).
    void UpdateVoicePlacement();
    // Tablature: the notes of the tablature stems in voice-slot order; the smallest non-zero fret
    // among them (the largest int without one).
    void CollectTabNotes(std::vector<CNoteBaseChunk*>& notes) const;
    int GetMinTabFret() const;
    // Gives every tablature note its string and fret, starting from the previous event's hand
    // position (recorded with a history), then places the voices again.
    void AssignTabStrings(COperationTransaction* transaction);
    // Whether the event's measure lies on a tablature staff.
    bool IsOnTablatureStaff() const;
    // To tablature, the staff stems of voices 0 and 1 become tablature stems with one note per
    // key (as many as the staff has strings, then given strings and frets) and voices 2 and 3
    // go; back, the tablature stems become staff stems sounding the same keys. The keys are the
    // map's for the stems it holds (taken before the staff changed its clef), else the notes'.
    void ConvertForTablature(COperationTransaction* transaction, bool toTablature, const CChordKeyMap* keys = nullptr);
    // Adds the keys of every chord of the event (as its notes hold them now) to the map.
    void CollectChordKeys(CChordKeyMap& keys) const;
    // The widest accidental column of the stems (0 without stems).
    int GetMaxAccidentalWidth() const;

    // The arpeggio before the chord, owned by the event; setting one destroys the one held.
    CArpeggioChunk* GetArpeggio() const { return m_arpeggio.get(); }
    void SetArpeggio(std::unique_ptr<CArpeggioChunk> arpeggio);
    // Hands the arpeggio out (it forgets the event).
    std::unique_ptr<CArpeggioChunk> TakeArpeggio();
    // The neighbouring vertical event in the measure, or along the staff across measures; grace
    // events are passed over with skipGrace.
    CVerticalEventChunk* GetNextVerticalEvent(bool withinMeasure, bool skipGrace) const;
    CVerticalEventChunk* GetPrevVerticalEvent(bool withinMeasure, bool skipGrace) const;

    // Voice order (defined with the voice-order finder): the order the finder gives is applied
    // (with an undo history it is recorded); false when the voices stay where they are.
    bool ReorderVoices(COperationTransaction* transaction, bool fixSpans = false);

    bool IsGrace() const { return m_grace != 0; }
    void SetGrace(bool grace) { m_grace = grace ? 1 : 0; }
    void ChangeGrace(COperationTransaction* transaction, bool grace);
    int GetStartTime() const { return m_startTime; }
    void SetStartTime(int time) { m_startTime = time; }
    // An event's time is its start time (elements between events take theirs from it).
    int GetTime() const override { return m_startTime; }
    int GetGraceLeadIn() const { return m_graceLeadIn; }
    void SetGraceLeadIn(int ticks) { m_graceLeadIn = ticks; }
    void ResetGraceLeadIns();
    // The dynamics mark that governs the event (null: none). Setting it leaves the old mark's
    // list of governed events and joins the new one's; a mark that goes away drops itself here.
    CDynaSymbolChunk* GetDynamics() const { return m_dynamics; }
    void SetDynamics(CDynaSymbolChunk* mark);
    // Drops the marks of many events (a measure's, in order, when it goes): each mark's list is
    // cut once per run of events it governs instead of searched once per event.
    static void DropDynamicsOf(std::span<CVerticalEventChunk* const> events);
    // The governing mark's velocity; -1 without one.
    int GetDynamicsVelocity() const;
    // Tempo-change lines the event belongs to; each line keeps its own member list, and an event
    // that goes away leaves the lists of its lines.
    void AddTempoLine(CTempoChunkData* line);
    void RemoveTempoLine(CTempoChunkData* line);
    int GetTempoLineCount() const { return static_cast<int>(m_tempoLines.size()); }

    // Lyrics: a verse past the end reads as an empty record.
    int GetLyricCount() const { return static_cast<int>(m_lyrics.size()); }
    tagVeLyric GetLyric(int verse) const;
    int GetLyricWidth(int verse) const;
    // The measured width of a verse's syllable (nothing else changes); verses past the end are
    // skipped.
    void SetLyricWidth(int verse, int width);
    // Stores a record at a verse (0..255; others refused: the answer is the current count).
    // An empty record past the end changes nothing; an empty one trims trailing empty records.
    int SetLyric(const tagVeLyric& lyric, int verse);
    void TrimLyrics();
    // Stores the record at the verse as one edit (an empty record clears the verse).
    void ChangeLyric(COperationTransaction* transaction, int verse, const tagVeLyric& lyric);
    // The lyric marker: an item (flag 0x10) one unit wide at the event's x + the offset + 9/16 of
    // a unit, between placements 0x87FF000 and 0x87FF500.
    void BuildLineStartMarker(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list);
    // Every verse's syllable centred on the lyric marker item, with its hyphen or extender reaching
    // toward the neighbouring events' items (null: none on the line).
    void DrawLyrics(CScoreDrawer* drawer, const CScreenItem* own, const CScreenItem* previous, const CScreenItem* next) const;

    // Edits (direct: with an undo history they become recorded operations, which come later and
    // until then change nothing).
    // Moves the event; its voices go with it.
    void ChangePosition(COperationTransaction* transaction, int position) override;
    // Removes the event and what it owns from its measure; false while detached.
    bool Delete(COperationTransaction* transaction) override;
    // Deletes the selected voices; answers the first slot still occupied, or deletes the event
    // (nothing may use it then) and answers -1.
    int DeleteSelectedParts(COperationTransaction* transaction);
    // Moves the voices into the target while it has a free slot; of two voices with the same
    // voice order, one gets voice order + 4.
    void MergeVoicesInto(COperationTransaction* transaction, CVerticalEventChunk& target);
    // The same for the selected voices only, each deselected and given voice order + 4.
    void MoveSelectedVoicesTo(COperationTransaction* transaction, CVerticalEventChunk& target);
    // Spreads the selected voices over new events between the neighbours: the k-th of e entries
    // in voice order goes to f + (d - f) x k / e, f and d a third of the way from this event to
    // the previous and the next one.
    void SplitSelectedVoices(COperationTransaction* transaction);
    // Pastes a copy of the event into the measure at its own position + offset (carried on into
    // the following measures past 0x8000); a copy landing on an event of the same kind nearer
    // than the measure's minimum gap is merged into it unless beams or ties hold its voices.
    // Answers the event that took the copy; null when the offset runs past the staff's end or
    // the measure is full.
    CVerticalEventChunk* PasteInto(CMeasure* measure, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                                   DWORD filter, int offset) const;
    // Voice order, permanent voice and the placement of two selected voices.
    void FixPermanentVoices(COperationTransaction* transaction, int voice);
    void SwapSelectedVoicePlacement(COperationTransaction* transaction);
    // Legacy records name the voices (0..3) and the arpeggio (4) one by one.
    void SetPendingVoiceId(DWORD id, int slot);

    // A vertical event may not come nearer to the vertical events and clefs around it than the
    // measure's minimum position gap and a quarter, nor stand at 0: the answer is false with the
    // nearest position allowed.
    bool CanPlaceAt(int position, int& proposal) const override;
    // The same rules without asking the arpeggio (it asks each event it joins this way).
    bool CanPlaceOwn(int position, int& proposal) const;
    // Moves the event alone (an arpeggio moves each event it joins this way); its copies follow.
    void MoveOwnPosition(COperationTransaction* transaction, int position);
    // Stores the position; the visiting copies follow.
    void SetPosition(int position) override;

    // The base's pass, then every note of the stems takes its step, alteration and key. Notes on
    // a neighbouring staff first get the event's visiting copy there.
    void ApplyAccidentals(CAccidentalState& state) override;

    // Visiting copies. Kind own answers null; above or below the copy held, else with create a new
    // one in the bar's measure of that staff (null while detached or without that staff). The
    // copy belongs to that measure's list; the event only points to it.
    CVisitingVe* GetVisitingVe(DWORD staffKind, bool create);
    CVisitingVe* GetVisitingVe(DWORD staffKind) const;
    // The event or its copy for the staff kind (the event when no copy exists).
    const CVeBaseChunk& GetBaseFor(DWORD staffKind) const;
    CVeBaseChunk& GetBaseFor(DWORD staffKind);
    const CClefChunk* GetClefFor(DWORD staffKind) const { return GetBaseFor(staffKind).GetClef(); }
    CAccidentalState GetAccidentalStateFor(DWORD staffKind) const { return GetBaseFor(staffKind).GetAccidentalStateAfter(); }
    // The pitch pass of the event's measure and of the measures of its copies.
    void RefreshPitches();
    // A copy that goes tells its owner.
    void ForgetVisiting(const CVisitingVe* copy);
    // The copies leave their measures (destroyed) before the event leaves its own.
    bool DetachFromMeasure(CMeasure* measure) override;

    // Layout: a hairline item through every staff of the line at the event's x, the items of the
    // voices (hidden ones only while the score shows hidden symbols) and of the arpeggio; the
    // hairline then holds the voices' main items, one unit more on every side and at least a
    // head width wide (half of it for a grace event).
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    // Two partner points (kind 1, layer 2) at the x of the event's item.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;

    bool HasLoadFault() const;
    bool HasContent() const override { return CountVoices(false) > 0; }
    CScoreObject* FindChild(DWORD id) override;
    UINT GetToolId() const override { return 0; }
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    // With the low byte of extra set the voices draw themselves whole; the event's own item
    // shows nothing.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;

    void DrawLedgerLines(CScoreDrawer* drawer, int staffOffset) const override;
    bool HasSelectedPart(DWORD tag) const override;
    bool IsSelectedForOperation() const override { return HasSelectedPart(0); }
    void UnhighlightAll() override;
    // Without voices the event leaves its measure and is destroyed (true).
    bool PruneIfEmpty(CScoreObjectList* list) override;
    // The stems re-sort their notes and place the heads again.
    void RearrangeNotes() override;
    void Deselect() override;
    void SetMarked(BOOL flag) override;
    void MarkSelected() override;
    // The voices' objects, the arpeggio, then the event (the arpeggio is listed so that a load
    // gives it a fresh id with everything else).
    void CollectObjects(CScoreObjectList& list) override;
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void WriteChildren(CQsnWriteStream& stream, bool markedOnly) override;

protected:
    void ApplyVoiceAccidentals(CAccidentalState& state) override;
    // Pastes one voice into the target's slot: each kind of entry pastes itself (rests, stems
    // with their notes).
    virtual void PasteVoice(const CDurationChunk& voice, CVerticalEventChunk& target, int slot, COperationTransaction* transaction,
                            CPasteAssociationsMap* associations, DWORD filter) const;

private:
    // Copies on the staves above and below a note of which stands there.
    void EnsureVisitingCopies();
    void DropVisitingCopies();
    // AddDurationChunk without the bar's time pass (a load computes the times after linking).
    CDurationChunk* PlaceDurationChunk(std::unique_ptr<CDurationChunk> entry, int& slot);

    // Ordered to pack: the bytes and the start time fill the base's spare bytes.
    BYTE m_grace = 0;
    bool m_loadFault = false;
    int m_startTime = 0;
    std::array<std::unique_ptr<CDurationChunk>, kVoices> m_voices;
    CVisitingVe* m_visitingAbove = nullptr;
    CVisitingVe* m_visitingBelow = nullptr;
    std::unique_ptr<CArpeggioChunk> m_arpeggio;
    CDynaSymbolChunk* m_dynamics = nullptr;
    CCompactList<CTempoChunkData*> m_tempoLines;
    CVeLyricList m_lyrics;
    int m_graceLeadIn = 0;
};

// The copy of a vertical event on the staff above (kind 0x200000) or below (0x10000) its own: it
// stands in that staff's measure at the owner's position, so that the owner's notes placed there
// take that staff's clef and accidentals. Never written, never drawn.
class CVisitingVe : public CVeBaseChunk {
public:
    CVisitingVe(DWORD id, CVerticalEventChunk* owner, DWORD staffKind) : CVeBaseChunk(TAG_VISITING_VE, id), m_owner(owner), m_staffKind(staffKind) {}
    // Leaves the owner.
    ~CVisitingVe() override;

    CVerticalEventChunk* GetOwner() const { return m_owner; }
    void ClearOwner() { m_owner = nullptr; }
    DWORD GetStaffKind() const { return m_staffKind; }

    // The base's pass with the owner's notes of this staff, which then take their steps and keys.
    void ApplyAccidentals(CAccidentalState& state) override;
    // Stores the position, re-sorts the measure and recomputes its pitches and the bar's times.
    void ChangePosition(COperationTransaction* transaction, int position) override;
    // Leaves its measure, destroyed.
    bool Delete(COperationTransaction* transaction) override;
    bool IsStored() const override { return false; }
    void Read(CQsnReadStream&) override {}
    void Write(CQsnWriteStream&, bool) override {}
    UINT GetToolId() const override { return 0; }
    // The owner's ledger lines on this copy's staff.
    void DrawLedgerLines(CScoreDrawer* drawer, int staffOffset) const override;

protected:
    void ApplyVoiceAccidentals(CAccidentalState& state) override;

private:
    CVerticalEventChunk* m_owner;
    DWORD m_staffKind;
};

static_assert(sizeof(CVerticalEventChunk) <= 256, "a vertical event takes at most 256 bytes");
