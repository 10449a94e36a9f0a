// Dynamics lines: a stretch of chords that grows louder or softer. CDynamicsChunkData keeps the
// direction, the begin and end velocities, the voice it applies to (-1 all), the line's position
// and the member stems; the crescendo text line ("cre-", anchors "cre[" and "cre]", segments
// "cre~") adds a word ("crescendo"/"decrescendo") or a custom text, the hairpin its wedge.
#pragma once

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

#include <vector>

class CStemChunk;
class CVerticalEventChunk;

class CDynamicsChunkData : public CLongChunkData {
public:
    enum Kind { KIND_CRESCENDO = 1, KIND_DECRESCENDO = 2 };
    // The first version whose files carry the voice byte.
    static constexpr WORD kFirstVersionWithVoice = 524;

    // Velocities from the hidden settings of the kind; any other kind becomes a crescendo from
    // 50 to 105.
    CDynamicsChunkData(DWORD tag, DWORD id, int kind);
    ~CDynamicsChunkData() override;

    int GetKind() const { return m_kind; }
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    int GetCreateValue() const override { return m_kind; }
    bool HasBasePitch() const override { return true; }
    int GetBasePitch() const override { return m_basePitch; }
    void SetBasePitch(int pitch) override { m_basePitch = pitch; }
    int GetVoice() const override { return m_voice; }
    // -1 (all voices) or 0..3; other values become -1.
    void SetVoice(int voice) override;
    // Line spacing x 9 / 8.
    int GetEndExtension(int lineSpacing) const override { return lineSpacing * 9 / 8; }
    void RebuildMembers() override
    {
        CollectMembers();
        RebuildMidiPartner();
    }
    void HighlightMembers(bool on) override;
    void BuildSegments() override;

    int GetBeginValue() const { return m_beginVelocity; }
    int GetEndValue() const { return m_endVelocity; }
    // Velocities are stored in one byte: clamped to 0..127. The MIDI partner plays them from now on.
    void SetBeginValue(int velocity);
    void SetEndValue(int velocity);
    // Recorded in the action "Dynamics properties".
    void ChangeBeginEndVelocity(COperationTransaction* transaction, int begin, int end);

    // Members: the stems of the voice (every voice for -1) from the start anchor up to the end
    // anchor; rests are skipped.
    const std::vector<CStemChunk*>& GetMembers() const { return m_members; }
    // The vertical events of the members, each once, in member order.
    std::vector<const CVerticalEventChunk*> GetMemberEvents() const;
    void AddMember(CStemChunk* stem);
    void RemoveMember(CStemChunk* stem);
    void ClearMembers();
    void CollectMembers();
    bool IsFirstMemberIn(const CVerticalEventChunk* event) const;
    bool IsLastMemberIn(const CVerticalEventChunk* event) const;

protected:
    void RecordResetAtoms(COperationTransaction* transaction) override;
    UINT GetDeleteLabel() const override;
    // Properties copied from another dynamics line: position, voice, velocities.
    void CopyDynamicsFrom(COperationTransaction* transaction, const CDynamicsChunkData& source);

    int m_basePitch = 0x8801000;

private:
    int m_kind = KIND_CRESCENDO;
    int m_beginVelocity = 50;
    int m_endVelocity = 105;
    int m_voice = -1;
    std::vector<CStemChunk*> m_members;
};

class CCrescendoChunkData : public CDynamicsChunkData {
public:
    CCrescendoChunkData(DWORD id, int kind);
    ~CCrescendoChunkData() override;

    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    bool IsValid() const override { return true; }
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    void SetUncommonName(const CString& text) override { m_name = text; }
    CString GetUncommonName() const override { return m_name; }

protected:
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    CString m_name;
};

class CCrescendoChunk : public CLongChunk {
public:
    static constexpr UINT kToolCrescendo = 16506;
    static constexpr UINT kToolDecrescendo = 16507;

    CCrescendoChunk(DWORD id, CCrescendoChunkData* data);

    CCrescendoChunkData* GetCrescendo() const;
    int GetVoice() const override;
    UINT GetToolId() const override;
    bool MatchesTool(DWORD mask, UINT toolId, DWORD flags) const override;
    bool Delete(COperationTransaction* transaction) override;
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
};
