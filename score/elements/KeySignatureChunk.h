// Key signatures (tag 'kysg'): the sharps or flats in force for a run of measures of one staff.
// The signature lists the measures that use it in ascending bar order; the first of them is where
// it begins, which draws it and writes its record. It is owned by its staff; the measures only
// point to it. The key signatures of a staff form a chain (previous and next key) in staff order.
#pragma once

#include "score/elements/Chunk.h"

#include <array>
#include <vector>

class CClefChunk;
class CMeasure;
class COperationTransaction;

constexpr DWORD TAG_KYSG = MakeTag("kysg");

class CKeySignatureChunk : public CChunk {
public:
    static constexpr int kFlats = 32;
    static constexpr int kSharps = 128;
    static constexpr int kMaxCount = 7;
    static constexpr int kOctaves = 11;
    // The accidental state of a measure: entry octave x 7 + step (C = 0 .. B = 6).
    using AccidentalState = std::array<int, kOctaves * 7>;

    explicit CKeySignatureChunk(DWORD id);
    // Unlinks both chain neighbours and every measure (their key becomes null).
    ~CKeySignatureChunk() override;

    int GetKind() const { return m_kind; }
    int GetCount() const { return m_count; }
    bool IsCourtesy() const { return m_courtesy; }
    bool IsSharps() const { return m_kind == kSharps; }
    // Count clamped to 0..7 (the tables have seven entries), kind to one byte.
    void SetKey(int count, int kind, bool courtesy);
    // With an undo history the change is recorded (COpKeySignatureChg); without one the key is set
    // at once. Either way the staff relinks its key signatures.
    void ChangeKey(COperationTransaction* transaction, int count, int kind, bool courtesy);
    // With a history the step "Change chunk visibility" records it; without one it is set at once.
    void ChangeHidden(COperationTransaction* transaction, bool hidden);

    // The measure's key becomes this one and it joins the list (once), which is re-sorted.
    void AddMeasure(CMeasure* measure);
    // Appends without anything else (link resolution).
    void AppendMeasure(CMeasure* measure);
    // The measure's key becomes null and it leaves the list; with remove and no measure left,
    // the staff that owns this signature destroys it (nothing may use `this` after such a call).
    void RemoveMeasure(CMeasure* measure, bool remove);
    // Without an undo history the signature is destroyed and its staff relinks its key chain (the
    // measures after it fall under the key in force before); with one the step "Change key
    // signature" records its values, its visibility and the deletion, so that undo restores it.
    // True when the signature went.
    bool Delete(COperationTransaction* transaction) override;
    // Drops the measure from the list without touching it (the measure is going away).
    void ForgetMeasure(const CMeasure* measure);
    bool IsFirstMeasure(const CMeasure* measure) const { return !m_measures.empty() && m_measures.front() == measure; }
    CMeasure* GetFirstMeasure() const { return m_measures.empty() ? nullptr : m_measures.front(); }
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMeasure* GetMeasure(int i) const;
    void SortMeasures();

    CKeySignatureChunk* GetPrevKey() const { return m_prev; }
    CKeySignatureChunk* GetNextKey() const { return m_next; }
    // Links next after this one (both sides); null ends the chain here.
    void SetNextKey(CKeySignatureChunk* next);

    // Naturals that cancel the previous key: none without one; all of its accidentals when it is of
    // the other kind; the ones this key drops when of the same kind.
    int GetNaturalCount() const;
    // 0 with naturals when the previous key is the same key; else unit x (naturals + count) + unit/2.
    int GetWidth(int unit, bool withNaturals) const;
    // Each of the first count steps of the order gets +1 (sharps) or -1 (other kinds) in all
    // octaves.
    void FillAccidentalState(AccidentalState& state) const;
    // Staff position word (0x8000 + steps above the bottom line) of accidental i (0..6) of a key
    // of that kind under a clef kind; 0 where keys are not drawn (percussion, tablature) or i is
    // out of range.
    static int AccidentalPosition(int clefKind, bool sharps, int i);

    // One item x..x + width over the staff keeping the flags and the clef in force (in the item's
    // extra word); flag 1 (a line start) leaves out the cancelling naturals. No item for width 0.
    virtual void BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list, DWORD flags,
                            const CClefChunk* clef);

    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    UINT GetToolId() const override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;
    void AfterLoad() override { SortMeasures(); }

private:
    std::vector<CMeasure*> m_measures;
    int m_kind = 0;
    int m_count = 0;
    bool m_courtesy = false;
    CKeySignatureChunk* m_prev = nullptr;
    CKeySignatureChunk* m_next = nullptr;
};

// A new key signature with the id that begins at the measure (recorded with a history), taking
// over the measures that used the key in force there; answers the measure's key signature.
CKeySignatureChunk* InsertKeySignature(COperationTransaction* transaction, DWORD id, CMeasure* measure);
