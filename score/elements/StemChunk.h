// Stems (tag 'stem'): the voice entry that sounds, a chord of note heads sharing one duration,
// one stem and one set of articulations. The stem owns its notes, keeps them sorted bottom to
// top, decides on which side of the stem line each head goes and measures the chord.
#pragma once

#include "score/elements/DurationChunk.h"
#include "score/elements/NoteChunk.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CBeamChunk;
class CBeamChunkData;
class CSlurChunkData;
class CDynamicsChunkData;
class CAll8ChunkData;
class CTrillChunkData;
class CLongTremoloChunkData;

// The accidental state of a staff: 11 octaves x 7 steps, entry octave x 7 + step.
constexpr int kAccidentalStateSize = 77;
using CAccidentalState = std::array<int, kAccidentalStateSize>;

// The stem's marks: 15 bytes (signed where a sign says above or below).
struct tagStemArticulation {
    static constexpr int kSize = 15;
    static constexpr int kDefaultStaccatoPercent = 50;
    static constexpr int kDefaultTenutoPercent = 30;
    static constexpr int kDefaultAccentPercent = 25;

    std::array<signed char, kSize> bytes{};

    // Clears the marks and takes the play percentages (bytes 10, 11, 12) from their defaults.
    void SetDefaults();
    // Any of bytes 0..6 or 8 negative, or byte 9 set.
    bool HasMarksAbove() const;
    // Any of bytes 0..6 positive.
    bool HasMarksBelow() const;
    void ClearMarksAbove();
    void ClearMarksBelow();
    bool operator==(const tagStemArticulation&) const = default;
};

// The parts of a stem line's x that the event and the stem's size give (CStemChunk::GetStemXParts).
struct tagStemXParts {
    int eventX;
    int headWidth;
};

// What a stem holds beside its notes and its beam, held out of line: the note groups that play
// its articulations and the spanning elements it belongs to.
struct CStemSpans {
    std::vector<std::unique_ptr<CMidiSyncObject>> midiArticulations;
    CCompactList<CSlurChunkData*> slurs;
    CCompactList<CDynamicsChunkData*> dynamicsLines;
    CCompactList<CAll8ChunkData*> octaveLines;
    CCompactList<CTrillChunkData*> trills;
    CLongTremoloChunkData* tremolo = nullptr;
};

class CStemChunk : public CDurationChunk {
public:
    static constexpr WORD kVersionSforzato = 513;
    static constexpr WORD kVersionOrnamentAccidentals = 517;
    static constexpr WORD kVersionHalfBeam = 519;
    static constexpr int kDefaultStemHeight = 1792;
    // Stem parameters after those of every duration entry.
    enum StemParam { PARAM_HALF_BEAM = 5, PARAM_STACCATO_PERCENT = 6, PARAM_TENUTO_PERCENT = 7, PARAM_ACCENT_PERCENT = 8 };
    // Linked-id rows.
    enum LinkRow { LINK_EVENT = 0, LINK_SPANS = 1, LINK_NOTES = 2 };

    CStemChunk(DWORD id, int kind, int dots);
    ~CStemChunk() override;

    // Notes, sorted ascending by position word (stable).
    int GetNoteCount() const { return static_cast<int>(m_notes.size()); }
    // Null outside the notes. Inline: the layout passes ask for every note of every stem.
    CNoteChunk* GetNote(int i) const
    {
        return i >= 0 && i < GetNoteCount() ? m_notes[static_cast<size_t>(i)].get() : nullptr;
    }
    CNoteChunk* GetFirstNote() const { return m_notes.empty() ? nullptr : m_notes.front().get(); }
    CNoteChunk* GetLastNote() const { return m_notes.empty() ? nullptr : m_notes.back().get(); }
    CNoteChunk* GetLowestNote() const { return GetFirstNote(); }
    CNoteChunk* GetHighestNote() const { return GetLastNote(); }
    // The first note for null, else the note after it; null at the end or for a stranger.
    CNoteChunk* GetNextNote(const CNoteChunk* note) const;
    int GetMiddlePosition() const { return static_cast<int>((static_cast<long long>(m_top) + m_bottom) / 2); }
    // Takes the note, files it in order and places the heads; answers it.
    CNoteChunk* AddNote(std::unique_ptr<CNoteChunk> note);
    // Hands the note out (detached); null when it is not the stem's.
    std::unique_ptr<CNoteChunk> RemoveNote(CNoteChunk* note);
    // A note at the position without accidental.
    CNoteChunk* NewNote(DWORD id, int position);
    void SortNotes();
    // Which side each head goes (a second or a unison next to a normally placed head goes to the
    // other side) and the extents of each side per staff.
    void PlaceNoteHeads(bool placeVoices = true);
    // Whether no other voice stands in the stem's event.
    bool IsOnlyVoiceOfEvent() const;
    void RearrangeNoteHeads()
    {
        SortNotes();
        PlaceNoteHeads();
    }
    // After a note's position or accidental changed (the layout refreshes with the layout work).
    void RefreshNotes() { RearrangeNoteHeads(); }

    // The entry of the voice when it is a stem (a rest there is deleted first), else a new stem of
    // the kind in the voice (-1: the first free one); null when the slot cannot take it.
    static CStemChunk* GetOrCreateVoiceStem(COperationTransaction* transaction, CVerticalEventChunk* event, int voice, int kind);
    // A chord of an even number of notes becomes two voices: this stem up with the upper half,
    // a stem of the same kind and dots in the first free voice, pointing down, with the lower half.
    // Nothing for an odd count or a full event.
    void SplitVoices(COperationTransaction* transaction);
    // The stem height negated (a beamed stem flips with its beam, spanning elements).
    void FlipStem(COperationTransaction* transaction, bool force) override;
    void ChangeStemHeight(COperationTransaction* transaction, int height);
    void ChangeArticulation(COperationTransaction* transaction, const tagStemArticulation& articulation);
    void ToggleHalfBeamDirection(COperationTransaction* transaction);
    // Every note moves by the steps and staves (a note whose incoming chain holds a selected note
    // moves with that note).
    void MoveVertically(COperationTransaction* transaction, int steps, int staves) override;
    // Without a model every note takes the head kind; with one only the notes of the same
    // position, accidental and key, and only when this stem has the model stem's kind, dots and
    // beaming.
    void ChangeHeadKindOfMatchingNotes(COperationTransaction* transaction, const CNoteChunk* model, int kind);
    CStemChunk* GetTiedStem(int direction) const override;

    // Two stems pointing opposite ways whose compared notes can each share one head.
    bool CanShareHeadsWith(const CStemChunk& other) const;
    bool HasTieableNote() const;
    bool HasOutgoingTie() const;
    CNoteChunk* FindNoteByKey(int key) const;
    // The entry of this voice in the next event of the measure that has one, when it is a stem
    // that can make a two-stem tremolo with this one: neither a grace stem, same kind and dots,
    // and for eighths and shorter neither beamed. Stems already in a tremolo come with tremolos.
    CStemChunk* FindTremoloCandidate() const;
    // Every note recomputes its MIDI key.
    void RefreshKeys();
    void CollectKeys(std::vector<int>& keys) const;
    void CollectNotes(std::vector<std::pair<CNoteChunk*, int>>& notes) const;
    // The largest accidental width less its offset over the notes with an accidental, at least 0.
    int GetAccidentalWidth() const;
    // Vertical range of the flag (placement units); 0 for kinds 1..4.
    int GetFlagTop() const;
    int GetFlagBottom() const;
    // Over the notes recognised from a page: smallest left and top, largest right and bottom
    // (INT_MAX, 0, INT_MAX, 0 when none).
    int GetRecogLeft() const;
    int GetRecogRight() const;
    int GetRecogTop() const;
    int GetRecogBottom() const;

    // Spanning elements the stem belongs to, in joining order. The spans keep their member lists
    // themselves (spanning elements).
    void AddSlur(CSlurChunkData* slur) { AddSpan(EditSpans().slurs, slur); }
    void RemoveSlur(CSlurChunkData* slur)
    {
        if (m_spans) RemoveSpan(m_spans->slurs, slur);
    }
    CSlurChunkData* GetSlur(int index) const { return SpanAt(Spans().slurs, index); }
    void AddDynamicsLine(CDynamicsChunkData* line) { AddSpan(EditSpans().dynamicsLines, line); }
    void RemoveDynamicsLine(CDynamicsChunkData* line)
    {
        if (m_spans) RemoveSpan(m_spans->dynamicsLines, line);
    }
    // Octave lines and trills: the stem's list and the line's member list change together.
    void AddOctaveLine(CAll8ChunkData* line);
    void RemoveOctaveLine(CAll8ChunkData* line);
    // +1 for each ottava alto holding the stem, -1 for each other octave line.
    int GetOctaveShift() const;
    void AddTrill(CTrillChunkData* trill);
    void RemoveTrill(CTrillChunkData* trill);
    CTrillChunkData* GetTrill(int index) const { return SpanAt(Spans().trills, index); }
    int GetSlurCount() const { return static_cast<int>(Spans().slurs.size()); }
    int GetDynamicsLineCount() const { return static_cast<int>(Spans().dynamicsLines.size()); }
    int GetOctaveLineCount() const { return static_cast<int>(Spans().octaveLines.size()); }
    int GetTrillCount() const { return static_cast<int>(Spans().trills.size()); }

    // The two-chord tremolo the stem is one of; only the tremolo sets it.
    CLongTremoloChunkData* GetTremolo() const { return m_spans ? m_spans->tremolo : nullptr; }
    void SetLongTremolo(CLongTremoloChunkData* tremolo)
    {
        if (tremolo || m_spans) EditSpans().tremolo = tremolo;
    }
    bool HasTremolo() const override { return GetTremolo() != nullptr; }
    // Whether the stem is its tremolo's first stem; the tremolo's other stem.
    bool IsTremoloStart() const;
    CStemChunk* GetTremoloPartner() const;

    int GetStemHeight() const { return m_stemHeight; }
    void SetStemHeightDirect(int height);
    // 0 for kinds 1 and 2; the beam's height when beamed; else the stem height.
    int GetEffectiveStemHeight() const;
    bool IsStemDown() const;
    int GetStemLength() const { return GetKind() <= 2 ? 0 : m_stemHeight; }
    int GetStemTip() const;
    int GetHalfBeamDirection() const { return m_halfBeam; }
    // The beam: not stored with the stem (the stem's span ids name it); set while linking and by
    // the beam's member edits. False when it already was that beam; else a beam the stem was in
    // lets it go and the new one takes it as a member.
    bool SetBeam(CBeamChunkData* beam);
    CBeamChunkData* GetBeam() const { return m_beam; }
    // After the chord moved (voice, vertical event, position): the beam re-sorts its members and
    // gives its segments their stems again; then the vertical event refreshes its pitches.
    void RefreshBeam();
    bool HasBeam() const { return m_beam != nullptr; }
    // The stem is its beam's first member.
    bool IsBeamStart() const;
    // In a beam of more than one member (such stems draw no flags).
    bool IsInMultiMemberBeam() const;
    CBeamChunk* GetBeamSegment() const { return m_beamSegment; }
    void SetBeamSegment(CBeamChunk* segment) { m_beamSegment = segment; }
    // The beam link alone, while a load confirms the beam's members.
    void SetLoadedBeam(CBeamChunkData* beam) { m_beam = beam; }
    // Links dropped without telling the beam (the beam is going away).
    void ClearBeamLinks();
    // The beam line's placement at this stem: the beamed height from the end note the stem grows
    // from; a stem pointing against the beam's first stem reaches across the beams.
    void SetBeamedEnd(int placement);
    int GetBeamHeight() const { return m_beamHeight; }
    // The stem line in its measure at the measure's line spacing.
    int GetStemX() const { return GetX(-1); }
    // That x in two parts: what the event and the stem's size give (the event's x and the head
    // width), which moving the heads or the stem leaves as it is, and the line from them at the
    // heads' sides and the x offset as they stand: StemXFrom(GetStemXParts()) == GetStemX().
    tagStemXParts GetStemXParts() const;
    int StemXFrom(const tagStemXParts& parts) const
    {
        return parts.eventX + (HasLeftHeads() ? parts.headWidth : 0) + parts.headWidth * GetXOffset() / 4;
    }
    // The tip of the stem's own height, whatever the beam imposes.
    int GetNaturalTip() const;
    // The highest (lowest) note's placement plus the stem's own length (ownLength), else plus the
    // effective length.
    int GetUpperEnd(bool ownLength) const;
    int GetLowerEnd(bool ownLength) const;
    int GetHighestNotePosition() const { return m_top; }
    int GetLowestNotePosition() const { return m_bottom; }

    const tagStemArticulation& GetArticulation() const { return m_articulation; }
    // The unrecorded setter; the MIDI articulation groups follow.
    void SetArticulation(const tagStemArticulation& articulation);
    // The note groups that play the articulation record; the stem owns them.
    const std::vector<std::unique_ptr<CMidiSyncObject>>& GetMidiArticulations() const { return Spans().midiArticulations; }
    void AddMidiArticulation(std::unique_ptr<CMidiSyncObject> group);
    void ClearMidiArticulations();
    // Hands the groups over (the stem holds none afterwards), for a rebuild that keeps some.
    std::vector<std::unique_ptr<CMidiSyncObject>> TakeMidiArticulations()
    {
        return m_spans ? std::move(m_spans->midiArticulations) : std::vector<std::unique_ptr<CMidiSyncObject>>();
    }

    // Side extents (step parts) for staff index 0 above, 1 own, 2 below; highest 0 and lowest
    // INT_MAX when no head lies on that side.
    int GetLeftHighest(int staff) const { return m_leftHighest[Index(staff)]; }
    int GetLeftLowest(int staff) const { return m_leftLowest[Index(staff)]; }
    int GetRightHighest(int staff) const { return m_rightHighest[Index(staff)]; }
    int GetRightLowest(int staff) const { return m_rightLowest[Index(staff)]; }
    // Inline: the stem's x asks at every call.
    bool HasLeftHeads() const
    {
        return std::any_of(m_notes.begin(), m_notes.end(), [](const auto& n) { return n->GetSide() == 1; });
    }
    bool HasRightHeads() const
    {
        return std::any_of(m_notes.begin(), m_notes.end(), [](const auto& n) { return n->GetSide() == 0; });
    }

    // Writes the alterations of the notes on that staff into the state (steps outside the table
    // are skipped).
    void ApplyAccidentals(CAccidentalState& state, int staffBits) const;
    void RefreshSteps(int staffBits);

    int GetParam(int id) const override;
    void SetParam(int id, int value) override;

    bool IsSounding() const override { return true; }
    // A stem of a grace event is a grace stem.
    bool IsGrace() const override;
    int GetTopPosition() const override { return m_top; }
    int GetBottomPosition() const override { return m_bottom; }
    int GetTopExtent(bool ownStemOnly) const override;
    int GetBottomExtent(bool ownStemOnly) const override;
    int GetWidth() const override;
    bool HasLoadFault() const override { return m_loadFault; }
    // Whether a note of the stem may name a tie by id, which only the load's tie check reads: a
    // note taken while loading counts when its record names a tie, one added any other way always.
    bool MayHoldTiedNotes() const { return m_mayHoldTiedNotes; }
    // A note-head width for a line spacing (half of it for a grace stem).
    int GetHeadWidth(int lineSpacing) const;
    // The stem line: the event's x, one head width further with heads left of it, plus the
    // stem's x offset (quarter head widths).
    int GetX(int lineSpacing) const override;
    // The main item over the heads, flag and stem (merged into the bounding item), the notes'
    // items, then the marks-above and marks-below items when there are marks there.
    void BuildItems(CScreenItemPool* pool, int lineSpacing, int xOrigin, int boundsItem, std::vector<DWORD>& list) override;
    // The stem-tip point (kind 5) of the main item; none for beamed stems and kinds 1 and 2.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;

    // Drawing: the stem, flags and strokes, the marks, the notes (withNotes), the dots and the voice
    // lines of a cross-staff chord; the marks items draw nothing. Without an item the stem draws
    // through its main item.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD withNotes) override;
    // The ledger lines of the heads on one staff: -1 above, 0 own, +1 below.
    void DrawLedgerLines(CScoreDrawer* drawer, int staff) const override;

    // Editor. The marks items stand for the marks above (below) the chord, every other item for
    // the stem; the plain slots answer for the main item.
    UINT GetToolId() const override;
    UINT GetToolIdOfItem(DWORD itemFlags) const;
    // which: 1..4, the extra tool slots.
    UINT GetExtraToolIdOfItem(int which, DWORD itemFlags) const;
    UINT GetExtraToolId1() const override { return GetExtraToolIdOfItem(1, 0); }
    UINT GetExtraToolId2() const override { return GetExtraToolIdOfItem(2, 0); }
    UINT GetExtraToolId3() const override { return GetExtraToolIdOfItem(3, 0); }
    UINT GetExtraToolId4() const override { return GetExtraToolIdOfItem(4, 0); }
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    // A drag of the tip (drag kind 5) sets the stem height from the end note the placement lies
    // beyond; inside the chord nothing happens.
    void Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction) override;
    // On a marks item only those marks (and the fermata on that side) go; else the stem with its
    // notes (destroyed on success: nothing may use it afterwards). A note that cannot be deleted
    // stops the deletion: false, the action closed.
    bool DeleteItem(COperationTransaction* transaction, DWORD itemFlags);
    bool Delete(COperationTransaction* transaction) override { return DeleteItem(transaction, 0); }
    // A copy in the voice of the event (a stem there is reused, a rest replaced) with this stem's
    // height, settings, marks and notes; keepPitch: the notes keep their sounding pitch.
    CStemChunk* PasteIntoStem(CVerticalEventChunk* event, int voice, COperationTransaction* transaction,
                              CPasteAssociationsMap* associations, bool keepPitch) const;
    // Into a tablature staff's event voices 0 and 1 take a tablature stem of the kind with the
    // dots and a tablature note per note (2 and 3 are not pasted); else PasteIntoStem.
    CDurationChunk* PasteInto(CVerticalEventChunk* event, int voice, COperationTransaction* transaction,
                              CPasteAssociationsMap* associations) const override;
    bool HasContent() const override { return !m_notes.empty(); }
    CScoreObject* FindChild(DWORD id) override;
    void UnhighlightAll() override;
    void Select() override;
    void Deselect() override;
    void SetMarked(BOOL flag) override;
    // A marked stem takes its notes along.
    void MarkSelected() override;
    void CollectObjects(CScoreObjectList& list) override;
    // The voices of the event are placed once, after every object loaded (PlaceLoadedVoices).
    void AfterLoad() override;
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void WriteChildren(CQsnWriteStream& stream, bool markedOnly) override;

private:
    static const CStemSpans kNoSpans;
    const CStemSpans& Spans() const { return m_spans ? *m_spans : kNoSpans; }
    // The spans, made on first use.
    CStemSpans& EditSpans()
    {
        if (!m_spans) m_spans = std::make_unique<CStemSpans>();
        return *m_spans;
    }
    // Leaves every octave line and trill (the destructor).
    void LeaveOrnamentLines();
    template <class T>
    static void AddSpan(CCompactList<T*>& list, T* span)
    {
        if (span && std::find(list.begin(), list.end(), span) == list.end()) list.push_back(span);
    }
    template <class T>
    static void RemoveSpan(CCompactList<T*>& list, T* span)
    {
        list.erase(std::remove(list.begin(), list.end(), span), list.end());
    }
    template <class T>
    static T* SpanAt(const CCompactList<T*>& list, int index)
    {
        return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
    }
    void DrawVoiceLines(CScoreDrawer& drawer, const CScreenItem& item, DWORD flags) const;
    static size_t Index(int staff) { return static_cast<size_t>(staff < 0 ? 0 : staff > 2 ? 2 : staff); }

    // Ordered to pack: the half-beam byte fills the entry's last spare byte, then pointers, ints
    // and bytes.
    int8_t m_halfBeam = 1;
    // From the score objects' pool: a load gives every stem its list.
    std::vector<std::unique_ptr<CNoteChunk>, CScorePoolAllocator<std::unique_ptr<CNoteChunk>>> m_notes;
    // The note groups and spanning elements other than the beam: none for most stems.
    std::unique_ptr<CStemSpans> m_spans;
    CBeamChunkData* m_beam = nullptr;
    CBeamChunk* m_beamSegment = nullptr;
    CIdIndex m_noteIndex;   // the note ids of the record, while links are resolved
    int m_top = 0;
    int m_bottom = 0;
    int m_stemHeight;
    int m_beamHeight = INT_MAX;
    std::array<int, 3> m_leftHighest{};
    std::array<int, 3> m_leftLowest{INT_MAX, INT_MAX, INT_MAX};
    std::array<int, 3> m_rightHighest{};
    std::array<int, 3> m_rightLowest{INT_MAX, INT_MAX, INT_MAX};
    tagStemArticulation m_articulation;
    bool m_loadFault : 1 = false;
    bool m_mayHoldTiedNotes : 1 = false;
};

static_assert(sizeof(CStemChunk) <= 264, "a stem takes at most 264 bytes");
