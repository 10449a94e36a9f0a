// Slurs ("slu-", anchors "slu[" and "slu]", segments "slu~"): an arc from the start anchor to the
// end anchor with four draggable handles, a voice filter, the stems it covers and the percentage
// by which the notes under it are lengthened when played.
#pragma once

#include "score/spanning/ArcChunk.h"

#include <vector>

class CLinkPoint;
class CStemChunk;
class CVerticalEventChunk;

class CSlurChunkData : public CArcChunkData {
public:
    static constexpr DWORD kTag = MakeTag("slu-");
    static constexpr DWORD kSegmentTag = MakeTag("slu~");
    // The arc body and three bytes: voice, extension, reserved flag.
    static constexpr size_t kBodySize = kArcBodySize + 3;
    static constexpr int kDefaultHandleX = 600;
    static constexpr int kDefaultHandleY = 375;
    // Own staff, two steps above the top line of a five-line staff.
    static constexpr int kDefaultEndPosition = 0x8800A00;
    // Application setting holding the default lengthening percentage, and its built-in value.
    static constexpr int kExtensionSetting = 1027;
    static constexpr int kDefaultExtension = 25;
    static constexpr int kExtensionOff = 0x80;
    static constexpr UINT kToolId = 16436;

    explicit CSlurChunkData(DWORD id);
    // Lets every member stem forget the slur first.
    ~CSlurChunkData() override;

    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    bool IsValid() const override { return GetStartAnchor() && GetEndAnchor(); }
    void BuildSegments() override;
    void UpdateSegments() override;
    int GetVoice() const override { return m_voice; }
    void SetVoice(int voice) override { m_voice = voice >= 0 && voice <= 3 ? voice : -1; }
    int GetStartExtension(int lineSpacing) const override;
    int GetEndExtension(int lineSpacing) const override;
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* other) override;
    void RebuildMembers() override;
    void HighlightMembers(bool on) override;
    bool Delete(COperationTransaction* transaction, int flag) override;
    void PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int index,
                   int offset) override;

    // The percentage without the switch bit; bit 7 (1: lengthening off).
    int GetExtendDuration() const { return m_extension & 0x7F; }
    int GetExtendDurationBit() const { return (m_extension & kExtensionOff) ? 1 : 0; }
    void SetExtendDuration(int value, bool on);
    bool GetReservedFlag() const { return m_reserved != 0; }
    void SetReservedFlag(bool on) { m_reserved = on ? 1 : 0; }
    // In one action "Slur properties" (recorded with a history, else set directly).
    void ChangeExtendDurationValue(COperationTransaction* transaction, int value, bool on);

    // Members: stems join and leave through these (the stem keeps its own list of slurs).
    void AddMember(CStemChunk* stem);
    void RemoveMember(CStemChunk* stem);
    void ClearMembers();
    void CollectMembers();
    int GetMemberCount() const { return static_cast<int>(m_members.size()); }
    const std::vector<CStemChunk*>& GetMembers() const { return m_members; }
    CStemChunk* GetFirstMember() const { return m_members.empty() ? nullptr : m_members.front(); }
    CStemChunk* GetLastMember() const { return m_members.empty() ? nullptr : m_members.back(); }
    bool StartsAt(const CVerticalEventChunk* event) const;
    bool EndsAt(const CVerticalEventChunk* event) const;

protected:
    UINT GetDeleteLabel() const override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    std::vector<CStemChunk*> m_members;
    int m_voice = -1;
    BYTE m_extension = kDefaultExtension;
    BYTE m_reserved = 0;
};

class CSlurChunk : public CArcChunk {
public:
    CSlurChunk(DWORD id, CSlurChunkData* data) : CArcChunk(CSlurChunkData::kSegmentTag, id, data) {}

    CSlurChunkData* GetSlur() const { return static_cast<CSlurChunkData*>(GetData()); }
    UINT GetToolId() const override { return CSlurChunkData::kToolId; }
    int GetVoice() const override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    // One item from the drawn start (the start extension right of the anchor) to the drawn end.
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
    // The four points of the whole curve in the frame of the item's line.
    std::array<POINT, 4> ComputeCurve(const CScreenItem& item) const;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    // The ends (kinds 0, 3) and handles (kinds 1, 2), layer 3, partners by pairs.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;
    // A handle or end dragged to x (on the point's line staff) and the fine position y.
    void DragPoint(const CLinkPoint& point, int x, int y, COperationTransaction* transaction) override;
};

