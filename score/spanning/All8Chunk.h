// CAll8ChunkData: an octave line, "8va" (ottava alto, kind 5) or "8vb" (ottava basso, any other
// kind) and a dashed line with a closing hook over a stretch of one staff. The chords under it in
// its voice sound one octave higher (alto) or lower (basso): each member stem counts the lines it
// belongs to. CAll8Chunk is its segment in one bar.
#pragma once

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

#include <memory>
#include <vector>

class CStemChunk;

constexpr DWORD TAG_OCTAVE_DATA = MakeTag("al8-");
constexpr DWORD TAG_OCTAVE_START = MakeTag("al8[");
constexpr DWORD TAG_OCTAVE_END = MakeTag("al8]");
constexpr DWORD TAG_OCTAVE_SEGMENT = MakeTag("al8~");

class CAll8ChunkData : public CLongChunkData {
public:
    static constexpr int kAlto = 5;
    static constexpr int kBasso = 6;
    static constexpr int kBassoPlacement = 0x87FFA00;
    static constexpr int kDefaultPlacement = 0x8801000;

    CAll8ChunkData(DWORD id, int kind);
    ~CAll8ChunkData() override;

    // The placement a new line of the kind starts with.
    static int DefaultPlacement(int kind) { return kind == kBasso ? kBassoPlacement : kDefaultPlacement; }
    bool IsAlto() const { return m_kind == kAlto; }
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }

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
    int GetCreateValue() const override { return m_kind; }

    bool HasBasePitch() const override { return true; }
    int GetBasePitch() const override { return m_placement; }
    void SetBasePitch(int pitch) override { m_placement = pitch; }
    int GetVoice() const override { return m_voice; }
    void SetVoice(int voice) override { m_voice = voice; }
    // The hook stands 9/8 of a line spacing right of the end anchor.
    int GetEndExtension(int lineSpacing) const override { return lineSpacing * 9 / 8; }
    // The voice alone (a pasted line keeps its kind's placement).
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;

    // Members: the stems under the line, which add or drop the line themselves.
    void AddMember(CStemChunk* stem);
    void RemoveMember(CStemChunk* stem);
    void ClearMembers();
    void CollectMembers();
    void RebuildMembers() override;
    void HighlightMembers(bool on) override;
    const std::vector<CStemChunk*>& GetMembers() const { return m_members; }

protected:
    UINT GetDeleteLabel() const override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    std::vector<CStemChunk*> m_members;
    int m_totalLength = 1;
    int m_voice = -1;
    int m_placement;
    int m_kind;
};

class CAll8Chunk : public CLongChunk {
public:
    static constexpr UINT kToolAlto = 16546;
    static constexpr UINT kToolBasso = 16547;

    CAll8Chunk(DWORD id, CAll8ChunkData* data) : CLongChunk(TAG_OCTAVE_SEGMENT, id, data) {}

    CAll8ChunkData* GetLine() const { return static_cast<CAll8ChunkData*>(GetData()); }
    int GetVoice() const override { return GetData() ? GetData()->GetVoice() : -1; }
    UINT GetToolId() const override { return GetLine() && GetLine()->IsAlto() ? kToolAlto : kToolBasso; }
    bool MatchesTool(DWORD mode, UINT tool, DWORD extra) const override;
    bool Delete(COperationTransaction* transaction) override { return GetData() && GetData()->Delete(transaction, 0); }
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
};
