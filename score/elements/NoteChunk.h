// Note heads. CNoteBaseChunk holds what every head has (velocity as a percentage of the governing
// dynamics, the cached MIDI key, the region of a scanned page); CNoteChunk (tag 'note') is the
// staff note: a staff position word, an accidental, a head kind, the step and alteration it was
// last spelled with, and its ties. The stem owns its notes.
#pragma once

#include "score/elements/RecogRectSlot.h"
#include "score/elements/Chunk.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <vector>

class CClefChunk;
class CDurationChunk;
class CGlissChunkData;
class COperationTransaction;
class CPasteAssociationsMap;
class CStemChunk;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;
class CTieChunkData;
class CVerticalEventChunk;

// Accidental codes (the low two bits do not count; +4 marks a parenthesised one).
enum : int {
    ACC_NONE = 0,
    ACC_NATURAL = 8,
    ACC_FLAT = 32,
    ACC_DOUBLE_FLAT = 48,
    ACC_SHARP = 128,
    ACC_DOUBLE_SHARP = 192,
    ACC_PARENTHESIS = 4,
};

class CNoteBaseChunk : public CChunk {
public:
    static constexpr int kDefaultVelocityPercent = 85;
    static constexpr int kMaxVelocityPercent = 255;   // the record keeps one byte
    static constexpr int kMaxKey = 127;

    CNoteBaseChunk(DWORD tag, DWORD id) : CChunk(tag, id) {}

    int GetVelocityPercent() const { return m_velocityPercent; }
    // Held in 0..255, what the record stores.
    void SetVelocityPercent(int percent);
    // The governing dynamics' velocity x percent / 100, or the percent itself without one.
    int GetVelocity() const;
    // The percent that gives the velocity (under a dynamics of velocity 0: velocity x 100).
    void ChangeVelocity(COperationTransaction* transaction, int velocity);
    void ChangeVelocityPercent(COperationTransaction* transaction, int percent);
    // Settings by number; the base knows the velocity percent (3) only.
    virtual int GetParam(int id) const { return id == 3 ? m_velocityPercent : 0; }
    virtual void SetParam(int id, int value)
    {
        if (id == 3) SetVelocityPercent(value);
    }
    // Recorded as COpNoteParam with a history; set directly without one.
    void ChangeParam(COperationTransaction* transaction, int id, int value);
    // The duration entry (stem) that holds the note; null while detached. Recorded edits find the
    // note through it.
    virtual CDurationChunk* GetOwnerEntry() const { return nullptr; }
    // Gives the note the key (the base ignores it).
    virtual void SetKey(int, COperationTransaction*) {}
    // Velocity of the dynamics mark governing the note's vertical event; -1 when none governs.
    virtual int GetGoverningVelocity() const { return -1; }

    int GetMidiKey() const { return m_midiKey; }
    // Held in 0..127.
    void SetMidiKey(int key);
    const tagRecogRect& GetRecogRect() const { return m_recogRect.Get(); }
    void SetRecogRect(const tagRecogRect& rect) { m_recogRect.Set(rect); }

protected:
    CRecogRectSlot m_recogRect;

private:
    // One byte each, as in the record; a note's own fields pack behind them.
    uint8_t m_velocityPercent = kDefaultVelocityPercent;
    int8_t m_midiKey = 0;
};

class CNoteChunk;

// The notes a note is tied to and the ties and glissandi it holds.
struct CNoteLinks {
    CNoteChunk* prevTied = nullptr;
    CNoteChunk* nextTied = nullptr;
    CTieChunkData* tieIn = nullptr;
    CTieChunkData* tieOut = nullptr;
    CGlissChunkData* glissIn = nullptr;
    CGlissChunkData* glissOut = nullptr;
};

class CNoteChunk : public CNoteBaseChunk {
public:
    static constexpr WORD kVersionMidiKey = 579;
    static constexpr int kMaxHeadKind = 5;
    // Every walk along a tie chain stops after this many steps.
    static constexpr int kMaxTieWalk = 1 << 16;
    // Parameters.
    enum Param { PARAM_ACCIDENTAL = 0, PARAM_POSITION_CHAIN = 1, PARAM_POSITION = 2, PARAM_VELOCITY = 3, PARAM_HEAD_KIND = 4 };
    // Linked-id row 1: incoming tie, outgoing tie, incoming glissando, outgoing glissando.
    enum TieSlot { LINK_TIE_IN = 0, LINK_TIE_OUT = 1, LINK_GLISS_IN = 2, LINK_GLISS_OUT = 3 };

    CNoteChunk(DWORD id, int position, int accidental);
    ~CNoteChunk() override;

    // A note holds no objects of its own: final, so that a stem lists its notes without fetching
    // each of them from memory.
    void CollectObjects(CScoreObjectList& list) final { list.push_back(this); }
    // A note takes nothing when linked: its stem and its ties and glissandi take it. Final, so
    // that a load passes its table by (the constructor says so) without looking up its ids.
    void ResolveLink(CLinkCandidate&) final {}

    CStemChunk* GetStem() const { return m_stem; }
    CDurationChunk* GetOwnerEntry() const override;
    // Only the stem sets this, when it takes or lets go of the note.
    void SetStem(CStemChunk* stem) { m_stem = stem; }
    CVerticalEventChunk* GetVerticalEvent() const;
    int GetGoverningVelocity() const override;
    // Own highlight, or else the stem's; hidden and voice are the stem's.
    BOOL IsHighlighted() const override;
    bool IsHidden() const override;
    int GetVoice() const override;

    int GetPositionWord() const { return m_position; }
    // Stores the position; the stem re-sorts and re-places its heads. Unless alone, the notes
    // tied to this one take the same position.
    void SetPosition(int position, bool alone);
    int GetStepPart() const { return m_position & static_cast<int>(0xFFD0FFFF); }
    int GetStaffBits() const { return m_position & 0x2F0000; }
    int GetAccidental() const { return m_accidental; }
    void SetAccidental(int code) { m_accidental = static_cast<uint8_t>(code & 0xFF); }
    int GetSide() const { return m_side; }
    void SetSide(int side) { m_side = static_cast<int8_t>(side); }
    int GetHeadKind() const { return m_headKind; }
    void SetHeadKind(int kind);
    int GetStep() const { return m_step; }
    int GetKeyAlteration() const { return m_keyAlteration; }
    UINT GetExtraToolId4() const override { return GetExtraToolIdOfItem(4, 0); }

    // Alteration of an accidental code: none -> state, natural 0, flat -1, double flat -2, sharp
    // +1, double sharp +2; other codes 0. The low two bits do not count.
    static bool AlterationOfCode(int code, int& alteration);

    int GetParam(int id) const override;
    void SetParam(int id, int value) override;
    int GetAccidentalOffset() const { return m_accidentalOffset; }
    void SetAccidentalOffset(int offset) { m_accidentalOffset = static_cast<int16_t>(offset); }
    // Steps above and below the note and width (quarter head widths) of an accidental code; all 0
    // for a code without accidental.
    static void GetAccidentalMetrics(int code, int& up, int& down, int& width);
    // The stem's x offset, + 4 for a head right of the stem line in a stem with heads left of it.
    int GetHeadColumn() const;
    // One head may stand for both notes: same position, both stems of kind 3..9, a half note only
    // with a half note, and the document lets notes overlap.
    bool CanShareHead(const CNoteChunk& other) const;
    bool IsGrace() const;
    // Layout (called by the stem): the head item beside the stem line x and, with an accidental,
    // the accidental item (flag 0x100) at its column from the event's x; x origin is the
    // measure's x on the line. Every index goes to the list.
    void BuildItems(CScreenItemPool* pool, int lineSpacing, int stemX, int xOrigin, std::vector<DWORD>& list);
    // One point (kind 6, flag 1) at the middle of each item but the accidental item.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;

    // Edits (recorded as COpNoteParam with a history).
    void ChangeAccidental(COperationTransaction* transaction, int code);
    // The position (with the tie chain unless alone). A beam keeps its end at the chord with the
    // spanning elements; the MIDI note follows with the MIDI model.
    void ChangePitch(COperationTransaction* transaction, int position, bool alone);
    void ChangeHeadKind(COperationTransaction* transaction, int kind);
    // Moves the note to another stem (recorded as COpNoteHeadChgStem with a history).
    void ChangeStem(COperationTransaction* transaction, CStemChunk* stem);
    // A drag of the head's link point: an unselected note takes the dragged step (with its tie
    // chain); moving all selected notes together is the layout's.
    void Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction) override;
    // A new note in the stem at the position, under a new object id; null when there is no stem.
    static CNoteChunk* CreateInStem(COperationTransaction* transaction, CStemChunk* stem, int position);
    // The stem lets go of the note and it is destroyed (nothing may use it afterwards).
    void DetachAndDelete();

    // Spelling. RespellToKey writes the note so that it sounds the key: on a percussion staff the
    // position whose drum key it is; else the letter and accidental of the key speller under the
    // measure's key signature, the accidental left out where the state before the event already
    // gives it and a natural added where the state alters the plain letter.
    void RespellToKey(int key, COperationTransaction* transaction);
    // The key applies to the whole tie chain: every note of it that does not sound the key is
    // respelled.
    void SetKey(int key, COperationTransaction* transaction) override;
    // The key stored in the note (step and key alteration), whatever clef and key are in force.
    void SetKeyFromStep(COperationTransaction* transaction);
    void SetStepAndAlteration(int step, int alteration)
    {
        m_step = step;
        m_keyAlteration = alteration;
    }

    // Ties this note to the target (hidden and below belong to the tie's data, which comes with the
    // spanning elements); null when the target is missing, this note ties forward already, the
    // target is tied into, or the tie would close a circle. Answers the target.
    CNoteChunk* CreateTie(COperationTransaction* transaction, CNoteChunk* target, bool hidden, bool below);
    // Below for notes on or under the middle line.
    CNoteChunk* CreateTieTo(COperationTransaction* transaction, CNoteChunk* target, bool hidden);
    bool CanTie() const { return !Links().nextTied && FindTieTarget(); }
    // The note of the same index (from the lowest) in the next entry of the stem's voice along the
    // staff, when that entry is a stem.
    CNoteChunk* FindGlissTarget() const;
    bool HasOutgoingGliss() const { return Links().glissOut != nullptr; }
    // The glissando ending at the note (incoming) or starting at it; only the glissando sets them.
    CGlissChunkData* GetGliss(bool incoming) const { return incoming ? Links().glissIn : Links().glissOut; }
    void SetGliss(CGlissChunkData* gliss, bool incoming) { SetNoteLink(incoming ? &CNoteLinks::glissIn : &CNoteLinks::glissOut, gliss); }
    bool CanGliss() const { return !HasOutgoingGliss() && FindGlissTarget(); }

    // Editor: the accidental item (ITEM_FLAG_ACCIDENTAL) stands for the accidental, every other
    // item for the note and its stem.
    // The head (small for a grace note) and the accidental at its item; the accidental item
    // draws nothing itself.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    UINT GetToolIdOfItem(DWORD itemFlags) const;
    UINT GetExtraToolId1OfItem(DWORD itemFlags) const;
    UINT GetExtraToolId1() const override { return GetExtraToolId1OfItem(0); }
    // which: 2..4 (1 as above); the accidental item shows none of them, the head item the stem's
    // grace and dot tools and the head kind's tool.
    UINT GetExtraToolIdOfItem(int which, DWORD itemFlags) const;
    UINT GetExtraToolId2() const override { return GetExtraToolIdOfItem(2, 0); }
    UINT GetExtraToolId3() const override { return GetExtraToolIdOfItem(3, 0); }
    bool MatchesToolOnItem(DWORD itemFlags, DWORD flags, UINT toolId, DWORD extra) const;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override { return MatchesToolOnItem(0, flags, toolId, extra); }
    // On the accidental item only the accidental goes; else the note (destroyed).
    bool DeleteItem(COperationTransaction* transaction, DWORD itemFlags);
    bool Delete(COperationTransaction* transaction) override { return DeleteItem(transaction, 0); }
    bool IsSelectedForOperation() const override { return false; }
    // A copy of the note in the stem (a note of a neighbouring staff comes to the own staff when the
    // target measure has no visible neighbour there), the association recorded; with keepPitch it
    // takes this note's step and alteration and sounds the key they give. Answers the copy.
    CNoteChunk* PasteIntoStem(CStemChunk* stem, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                              bool keepPitch) const;

    // A tablature note in the tablature stem with this note's velocity percent, sounding its key.
    CTabulatureNoteChunk* PasteIntoTabStem(CTabulatureStemChunk* stem, COperationTransaction* transaction,
                                           CPasteAssociationsMap* associations) const;

    // The clef in force for the note's staff (null when detached).
    const CClefChunk* GetClef() const;
    // The MIDI key a position and accidental sound with the clef, accidental state and octave
    // shift in force; on a percussion staff the drum key of the note's own position.
    int ComputeKey(int position, int accidental) const;
    // The same with the note's clef and event at hand.
    int ComputeKeyWith(const CClefChunk* clef, const CVerticalEventChunk* event, int position, int accidental) const;
    // Octaves the stem's octave lines move the note by (0 without a stem).
    int OctaveShift() const;
    // With an incoming tie (and not alone) the key of the chain's first note.
    int GetKey(bool alone) const;
    void RefreshKey() { SetMidiKey(GetKey(false)); }
    void RefreshStep();
    void RefreshKeyAlteration();
    // RefreshStep, RefreshKeyAlteration and RefreshKey in turn, the event and the clef found once
    // (a pitch pass asks this of every note).
    void RefreshPitch();

    // The note of the same position word in the next entry of this note's voice (else of voices
    // 0..3) along the staff, the earliest one; null when none follows, it is tied already, or it
    // lies more than two bars on (exactly two bars on only at the same position).
    CNoteChunk* FindTieTarget() const;

    // Ties: the seam that the tie data of the spanning elements takes over. A loaded note knows
    // the ids of its ties; the load links the chains (CheckTieChains) and the walks are bounded.
    CNoteChunk* GetNextTiedNote() const { return Links().nextTied; }
    CNoteChunk* GetPrevTiedNote() const { return Links().prevTied; }
    // Ties this note to the next one (null unties); false when either end is already tied that
    // way or the tie would close a circle.
    bool TieTo(CNoteChunk* next);
    void Untie();
    // Breaks only the link to the next note.
    void UntieNext();
    // The tie records this note ends (in) and starts (out); setting one also stores its id (0 for
    // none) among the note's tie ids. Kept by the tie's AttachNote and DetachNote.
    CTieChunkData* GetTieIn() const { return Links().tieIn; }
    CTieChunkData* GetTieOut() const { return Links().tieOut; }
    void SetTieLink(bool out, CTieChunkData* tie);
    // The first note of the chain this note belongs to.
    CNoteChunk* GetChainStart() const;
    // Validates the tie ids of the loaded notes (each tie id starts at one note and ends at one,
    // never at the note it starts from, and no chain runs in a circle) and links the chains.
    // False for a file whose ties break one of these rules.
    static bool CheckTieChains(const std::vector<CNoteChunk*>& notes);
    // Clears the tie ids that name none of the given tie records, before CheckTieChains.
    void DropTieIdsNotIn(const std::unordered_set<DWORD>& tieIds);
    // Whether the record names a tie in or out: the ids CheckTieChains pairs.
    bool NamesTie() const;

    DWORD GetPendingStemId() const;
    UINT GetToolId() const override;
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;

private:
    static constexpr CNoteLinks kNoLinks{};
    const CNoteLinks& Links() const { return m_links ? *m_links : kNoLinks; }
    // Sets one link; the links' block is made when the first one is set.
    template <class T>
    void SetNoteLink(T* CNoteLinks::*field, std::type_identity_t<T>* value)
    {
        if (!m_links) {
            if (!value) return;
            m_links = std::make_unique<CNoteLinks>();
        }
        (*m_links).*field = value;
    }

    // Ordered to pack: the byte fields first, beside the base's, then the rest by size.
    int8_t m_side = 1;          // 0 left of the stem line, 1 right
    uint8_t m_accidental;       // the record's accidental code byte
    int m_position;
    CStemChunk* m_stem = nullptr;
    int m_step = 0;
    int16_t m_accidentalOffset = 0;   // quarter head widths, set by the layout
    int8_t m_keyAlteration = 0;       // -8..7, a stored accidental state cell
    int8_t m_headKind = 0;            // 0..kMaxHeadKind
    // The ties and glissandi, held out of line: most notes have none.
    std::unique_ptr<CNoteLinks> m_links;
};

static_assert(sizeof(CNoteChunk) <= 112, "a note takes at most 112 bytes");
