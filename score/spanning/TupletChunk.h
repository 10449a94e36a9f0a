// CTupletChunkData: a tuplet, `count` notes played in the time of `in the time of` notes (a
// triplet is 3 in the time of 2), drawn as a bracket with a label. Its members are the stems and
// rests of the covered vertical events in its voice; each member scales its own length by the
// ratio of every tuplet it belongs to. CTupletChunk is its segment in one bar.
#pragma once

#include "platform/core/CString.h"
#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

#include <memory>
#include <vector>

class CDurationChunk;
class CVerticalEventChunk;

constexpr DWORD TAG_TUPLET_DATA = MakeTag("tup-");
constexpr DWORD TAG_TUPLET_START = MakeTag("tup[");
constexpr DWORD TAG_TUPLET_END = MakeTag("tup]");
constexpr DWORD TAG_TUPLET_SEGMENT = MakeTag("tup~");

class CTupletChunkData : public CLongChunkData {
public:
    static constexpr int kDefaultPosition = 0x8801000;
    static constexpr int kMaxCount = 0xFFFF;   // counts are stored in 16 bits
    static constexpr WORD kPositionsVersion = 514;
    static constexpr WORD kVoiceVersion = 524;
    // Bracket styles (document setting).
    enum Style { STYLE_FLAT = 0, STYLE_BEAMED = 1, STYLE_ROUND = 2, STYLE_NONE = 3 };

    explicit CTupletChunkData(DWORD id);
    // Members leave; the base removes the segments and lets the anchors go.
    ~CTupletChunkData() override;

    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    bool IsValid() const override { return true; }
    void BuildSegments() override;
    // With both anchors attached the element builds its segments and takes its members.
    bool AttachAnchor(CLongChunkEnd* anchor) override;
    // The members leave with an anchor.
    void DetachAnchor(CLongChunkEnd* anchor) override;
    void UpdateSegments() override;
    int GetTotalLength() const { return m_totalLength; }

    int GetVoice() const override { return m_voice; }
    void SetVoice(int voice) override { m_voice = voice; }
    int GetCount() const { return m_count; }
    int GetInTimeOf() const { return m_inTimeOf; }
    CString GetLabel() const { return m_label; }
    // Count and in the time of are held in 1..65535 (a 0 would divide every member's length by 0).
    void SetData(int count, int inTimeOf, const CString& label);
    static int ClampCount(int count);
    // Key 0 the bracket's height at its start, 1 at its end; other keys read 0 and store nothing.
    int GetParam(int key) const;
    void SetParam(int key, int value);
    // b + b/2, b being 9/8 of the line spacing (9/16 on a tablature staff).
    int GetEndExtension(int lineSpacing) const override;
    // The document's bracket style (0 without a document).
    int GetStyle() const;
    // The bracket's height at its end as drawn: the start's for the level styles.
    int GetDrawnEndPosition() const;

    // Recording edits.
    void ChangeParam(COperationTransaction* transaction, int key, int value);
    bool ChangeData(COperationTransaction* transaction, int count, int inTimeOf, const CString& label);
    // Ratio, label and voice (the bracket's heights stay).
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;

    // Members: stems and rests. AddMember and RemoveMember are called by the entry, which keeps
    // its own list.
    void AddMember(CDurationChunk* entry);
    void RemoveMember(CDurationChunk* entry);
    void ClearMembers();
    void CollectMembers();
    void RebuildMembers() override { CollectMembers(); }
    const std::vector<CDurationChunk*>& GetMembers() const { return m_members; }
    bool StartsAtEvent(const CVerticalEventChunk* event) const;
    bool EndsAtEvent(const CVerticalEventChunk* event) const;

protected:
    UINT GetDeleteLabel() const override;
    void RecordResetAtoms(COperationTransaction* transaction) override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    std::vector<CDurationChunk*> m_members;
    int m_totalLength = 1;
    int m_count = 3;
    int m_inTimeOf = 2;
    CString m_label = "3";
    int m_voice = -1;
    int m_startPosition = kDefaultPosition;
    int m_endPosition = kDefaultPosition;
};

class CTupletChunk : public CLongChunk {
public:
    CTupletChunk(DWORD id, CTupletChunkData* data) : CLongChunk(TAG_TUPLET_SEGMENT, id, data) {}

    CTupletChunkData* GetTuplet() const { return static_cast<CTupletChunkData*>(GetData()); }
    int GetVoice() const override { return GetData() ? GetData()->GetVoice() : -1; }
    // The tool of the ratio: 16498..16502 for 2:3, 3:2, 4:3, 5:4, 6:4, 16561 for 7:2, else 16503.
    UINT GetToolId() const override;
    bool MatchesTool(DWORD mode, UINT tool, DWORD extra) const override;
    bool Delete(COperationTransaction* transaction) override { return GetData() && GetData()->Delete(transaction, 0); }
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
    // A kind-1 point at the start (no offset), a kind-2 point at the end (the end extension).
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;
    // The dragged end's height (both heights for the level styles), then the anchor.
    void DragPoint(const CLinkPoint& point, int x, int pitch, COperationTransaction* transaction) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
};
