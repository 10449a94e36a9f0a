// Ties ("tie-", segments "tie~"): an arc from a start note to an end note of the same pitch, on a
// fixed side of the notes (below or above), shaped from the notes and the length it covers. A tie
// has no anchors; the notes keep links to the ties they start and end.
#pragma once

#include "score/spanning/ArcChunk.h"

class CNoteChunk;

class CTieChunkData : public CArcChunkData {
public:
    static constexpr DWORD kTag = MakeTag("tie-");
    static constexpr DWORD kSegmentTag = MakeTag("tie~");
    // The arc body, two note ids and the below flag.
    static constexpr size_t kBodySize = kArcBodySize + 9;
    static constexpr int PROPERTY_BELOW = 1;
    // How far the ends lie from the notes (fine units).
    static constexpr int kEndDistance = 288;

    explicit CTieChunkData(DWORD id);
    // Detaches both notes.
    ~CTieChunkData() override;

    CNoteChunk* GetStartNote() const { return m_startNote; }
    CNoteChunk* GetEndNote() const { return m_endNote; }
    bool IsBelow() const { return m_below != 0; }
    double GetStartInset() const { return m_startInset; }
    double GetEndInset() const { return m_endInset; }

    // The first note attached becomes the start note, the next the end note; each note keeps its
    // side of the link, and the two notes are tied.
    void AttachNote(CNoteChunk* note);
    void DetachNote(CNoteChunk* note);
    // Whether the note is on the chain of tied notes through this tie: -1 looks back, 1 ahead, 0
    // both ways. The walk is bounded.
    bool IsInTieChain(const CNoteChunk* note, int direction) const;
    bool IsSamePitch() const;

    BOOL IsMarked() const override;
    void MarkSelected() override;
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream) override;
    void InitLinks() override;
    void ResolveLink(CLinkCandidate& candidate) override;
    void ConfirmLoadedMembers(const std::unordered_set<const CScoreObject*>& held) override;
    bool PruneIfEmpty(CScoreObjectList* list) override;
    BOOL IsHidden() const override;
    void BuildSegments() override;
    void UpdateSegments() override;
    bool IsValid() const override { return m_startNote && m_endNote; }
    bool AttachAnchor(CLongChunkEnd*) override { return false; }
    void DetachAnchor(CLongChunkEnd*) override {}
    int GetProperty(int key) const override;
    void SetProperty(int key, int value) override;
    int GetVoice() const override;
    bool Delete(COperationTransaction* transaction, int flag) override;
    void ReattachToStaff(COperationTransaction* transaction) override;
    void PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int index,
                   int offset) override;

    // Height of the arc for the line spacing s and length L (negative below).
    int ArcHeight(int lineSpacing, int length) const;
    static int ArcInset(int length) { return length / 3; }
    // The stored shape from the notes: insets, handles and end positions.
    void RecomputeShape();

protected:
    UINT GetDeleteLabel() const override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    CNoteChunk* m_startNote = nullptr;
    CNoteChunk* m_endNote = nullptr;
    // Named by the file; compared, never followed, until confirmed.
    const CScoreObject* m_pendingStart = nullptr;
    const CScoreObject* m_pendingEnd = nullptr;
    BYTE m_below = 1;
    double m_startInset = 0.2;
    double m_endInset = 0.2;
};

class CTieChunk : public CArcChunk {
public:
    CTieChunk(DWORD id, CTieChunkData* data) : CArcChunk(CTieChunkData::kSegmentTag, id, data) {}

    CTieChunkData* GetTie() const { return static_cast<CTieChunkData*>(GetData()); }
    UINT GetToolId() const override { return 0; }
    int GetVoice() const override { return GetData() ? GetData()->GetVoice() : -1; }
    // No handles.
    void BuildItemLinkPoints(CLinkPointPool*, std::vector<DWORD>&, CScreenItem*) override {}
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
    // The four points drawn for the item: the part of the tie on the item's line, as a whole arc.
    std::array<POINT, 4> ComputeCurve(CScreenItem& item) const;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;

private:
    // The widths of the tie's items on the same line before (aux1) and after (aux2) each segment.
    void FillLineOffsets() const;
};
