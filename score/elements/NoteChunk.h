// Note heads. CNoteBaseChunk holds what every head has (velocity as a percentage of the governing
// dynamics, the cached MIDI key, the region of a scanned page); CNoteChunk (tag 'note') is the
// staff note: a staff position word, an accidental, a head kind, the step and alteration it was
// last spelled with, and its ties. The stem owns its notes.
#pragma once

#include "image/pages/RecogRect.h"
#include "score/elements/Chunk.h"

#include <vector>

class CClefChunk;
class COperationTransaction;
class CStemChunk;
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
    // Velocity of the dynamics mark governing the note's vertical event; -1 when none governs.
    virtual int GetGoverningVelocity() const { return -1; }

    int GetMidiKey() const { return m_midiKey; }
    // Held in 0..127.
    void SetMidiKey(int key);
    const tagRecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const tagRecogRect& rect) { m_recogRect = rect; }

protected:
    tagRecogRect m_recogRect;

private:
    int m_velocityPercent = kDefaultVelocityPercent;
    int m_midiKey = 0;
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

    CStemChunk* GetStem() const { return m_stem; }
    // Only the stem sets this, when it takes or lets go of the note.
    void SetStem(CStemChunk* stem) { m_stem = stem; }
    CVerticalEventChunk* GetVerticalEvent() const;
    int GetGoverningVelocity() const override;

    int GetPositionWord() const { return m_position; }
    // Stores the position; the stem re-sorts and re-places its heads. Unless alone, the notes
    // tied to this one take the same position.
    void SetPosition(int position, bool alone);
    int GetStepPart() const { return m_position & static_cast<int>(0xFFD0FFFF); }
    int GetStaffBits() const { return m_position & 0x2F0000; }
    int GetAccidental() const { return m_accidental; }
    void SetAccidental(int code) { m_accidental = code & 0xFF; }
    int GetSide() const { return m_side; }
    void SetSide(int side) { m_side = side; }
    int GetHeadKind() const { return m_headKind; }
    void SetHeadKind(int kind);
    int GetStep() const { return m_step; }
    int GetKeyAlteration() const { return m_keyAlteration; }
    UINT GetExtraToolId4() const override { return 16568 + static_cast<UINT>(m_headKind); }

    // Alteration of an accidental code: none -> state, natural 0, flat -1, double flat -2, sharp
    // +1, double sharp +2; other codes 0. The low two bits do not count.
    static bool AlterationOfCode(int code, int& alteration);

    int GetParam(int id) const;
    void SetParam(int id, int value);

    // The clef in force for the note's staff (null when detached).
    const CClefChunk* GetClef() const;
    // The MIDI key a position and accidental sound with the clef, accidental state and octave
    // shift in force; on a percussion staff the drum key of the note's own position.
    int ComputeKey(int position, int accidental) const;
    // With an incoming tie (and not alone) the key of the chain's first note.
    int GetKey(bool alone) const;
    void RefreshKey() { SetMidiKey(GetKey(false)); }
    void RefreshStep();
    void RefreshKeyAlteration();

    // The note of the same position word in the next entry of this note's voice (else of voices
    // 0..3) along the staff, the earliest one; null when none follows, it is tied already, or it
    // lies more than two bars on (exactly two bars on only at the same position).
    CNoteChunk* FindTieTarget() const;

    // Ties: the seam that the tie data of the spanning elements takes over. A loaded note knows
    // the ids of its ties; the load links the chains (CheckTieChains) and the walks are bounded.
    CNoteChunk* GetNextTiedNote() const { return m_nextTied; }
    CNoteChunk* GetPrevTiedNote() const { return m_prevTied; }
    // Ties this note to the next one (null unties); false when either end is already tied that
    // way or the tie would close a circle.
    bool TieTo(CNoteChunk* next);
    void Untie();
    // The first note of the chain this note belongs to.
    CNoteChunk* GetChainStart() const;
    // Validates the tie ids of the loaded notes (each tie id starts at one note and ends at one,
    // never at the note it starts from, and no chain runs in a circle) and links the chains.
    // False for a file whose ties break one of these rules.
    static bool CheckTieChains(const std::vector<CNoteChunk*>& notes);

    DWORD GetPendingStemId() const;
    UINT GetToolId() const override;
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;

private:
    CStemChunk* m_stem = nullptr;
    int m_position;
    int m_side = 1;
    int m_accidental;
    int m_accidentalOffset = 0;
    int m_step = 0;
    int m_keyAlteration = 0;
    int m_headKind = 0;
    CNoteChunk* m_prevTied = nullptr;
    CNoteChunk* m_nextTied = nullptr;
};
