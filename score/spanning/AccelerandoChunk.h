// Tempo-change lines: an accelerando, decelerando ("decel.") or ritenuto over the vertical events
// between two anchors ("acc[" and "acc]"). CTempoChunkData keeps the member events, the line's
// position and the two tempo percentages; CAccelerandoChunkData adds the kind, the segments
// ("acc~") and a custom text shown instead of the kind's word.
#pragma once

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

#include <vector>

class CVerticalEventChunk;

class CTempoChunkData : public CLongChunkData {
public:
    // Percentages are stored in 16 bits.
    static constexpr int kMaxPercent = 0xFFFF;

    CTempoChunkData(DWORD tag, DWORD id);
    ~CTempoChunkData() override;

    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    bool HasBasePitch() const override { return true; }
    int GetBasePitch() const override { return m_basePitch; }
    void SetBasePitch(int pitch) override { m_basePitch = pitch; }
    void HighlightMembers(bool on) override;

    int GetBeginValue() const { return m_beginValue; }
    int GetEndValue() const { return m_endValue; }
    // Clamped to what the file holds (0..0xFFFF). The MIDI partner (CMidiAccelerando) regenerates
    // itself from these once the MIDI builder links one.
    void SetBeginValue(int value);
    void SetEndValue(int value);

    // Members: the vertical events from the start anchor up to the end anchor, in score order.
    CVerticalEventChunk* GetFirstVerticalEvent() const { return m_members.empty() ? nullptr : m_members.front(); }
    CVerticalEventChunk* GetLastVerticalEvent() const { return m_members.empty() ? nullptr : m_members.back(); }
    const std::vector<CVerticalEventChunk*>& GetMembers() const { return m_members; }
    void AddMember(CVerticalEventChunk* event);
    void RemoveMember(CVerticalEventChunk* event);
    void ClearMembers();
    void CollectMembers();
    void RebuildMembers() override { CollectMembers(); }

protected:
    int m_basePitch = 0x8801000;
    int m_beginValue = 100;
    int m_endValue = 150;

private:
    std::vector<CVerticalEventChunk*> m_members;
};

class CAccelerandoChunkData : public CTempoChunkData {
public:
    enum Kind { KIND_ACCELERANDO = 3, KIND_DECELERANDO = 4, KIND_RITENUTO = 9 };

    // Begin and end values from the hidden settings of the kind; any other kind becomes an
    // accelerando from 100 to 150.
    CAccelerandoChunkData(DWORD id, int kind);
    ~CAccelerandoChunkData() override;

    int GetKind() const { return m_kind; }
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    bool IsValid() const override { return true; }
    int GetCreateValue() const override { return m_kind; }
    void BuildSegments() override;
    // Line spacing x 9 / 8.
    int GetEndExtension(int lineSpacing) const override { return lineSpacing * 9 / 8; }
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    void SetUncommonName(const CString& text) override { m_name = text; }
    CString GetUncommonName() const override { return m_name; }

    // Recorded in the action "Accelerando/descelerando properties".
    void ChangeBeginEndValues(COperationTransaction* transaction, int begin, int end);

protected:
    UINT GetDeleteLabel() const override;
    void RecordResetAtoms(COperationTransaction* transaction) override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    int m_kind = KIND_ACCELERANDO;
    CString m_name;
};

class CAccelerandoChunk : public CLongChunk {
public:
    static constexpr UINT kToolAccelerando = 16527;
    static constexpr UINT kToolDecel = 16552;
    static constexpr UINT kToolRitenuto = 16526;

    CAccelerandoChunk(DWORD id, CAccelerandoChunkData* data);

    CAccelerandoChunkData* GetAccelerando() const;
    UINT GetToolId() const override;
    bool MatchesTool(DWORD mask, UINT toolId, DWORD flags) const override;
    bool Delete(COperationTransaction* transaction) override;
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
};
