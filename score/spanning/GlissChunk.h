// Glissandi ("gli-"): a straight line from one note to another, played as a slide between their
// pitches. The record has no anchors: it is bounded by a start note and an end note, each of which
// links back to it (outgoing and incoming glissando). Segments ("gli~") run one per bar from the
// start note's bar to the end note's bar; the line is drawn across them, clipped per bar.
#pragma once

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

#include <unordered_set>

class CNoteChunk;

constexpr DWORD TAG_GLISS_DATA = MakeTag("gli-");
constexpr DWORD TAG_GLISS_SEGMENT = MakeTag("gli~");

class CGlissChunkData : public CLongChunkData {
public:
    static constexpr double kNearSide = 0.3;
    static constexpr double kFarSide = 1.3;
    // Length of the body: the common body and the two note ids.
    static constexpr size_t kBodySize = kCommonBodySize + 8;

    explicit CGlissChunkData(DWORD id);
    // Lets go of the end note, then the start note; the segments go with the base.
    ~CGlissChunkData() override;

    CNoteChunk* GetStartNote() const { return m_startNote; }
    CNoteChunk* GetEndNote() const { return m_endNote; }
    // The first note becomes the start note, a later one the end note (when the start is taken);
    // the note links back. False when both ends are taken or the note has a glissando there.
    bool AttachNote(CNoteChunk* note);
    // The note leaves the end it holds; its link is cleared.
    void DetachNote(CNoteChunk* note);

    // Both notes exist and both are marked.
    BOOL IsMarked() const override;
    // Each selected note is marked, and the record with it.
    void MarkSelected() override;

    void Read(CQsnReadStream& stream) override;
    // Notes with the stored ids stay pending until ConfirmLoadedMembers.
    void ResolveLink(CLinkCandidate& candidate) override;
    void InitLinks() override;
    void WriteBody(CQsnWriteStream& stream) override;
    // A pending note is kept only when the grid holds it, its stored link names this record back
    // and no other glissando holds that end of it.
    void ConfirmLoadedMembers(const std::unordered_set<const CScoreObject*>& held) override;

    // One segment per bar from the start note's bar to the end note's; none without both notes.
    void BuildSegments() override;
    void UpdateSegments() override;
    bool IsValid() const override { return m_startNote && m_endNote; }
    bool AttachAnchor(CLongChunkEnd*) override { return false; }
    void DetachAnchor(CLongChunkEnd*) override {}

    // In the action "Delete glissando": a hidden record is shown first, then the end and the
    // start note leave, then the record goes.
    bool Delete(COperationTransaction* transaction, int flag) override;
    // Notes of two staves delete the glissando; notes of another staff move the record there.
    void ReattachToStaff(COperationTransaction* transaction) override;
    // A new empty glissando in the staff, joined to the pasted copies of its notes where the
    // paste holds them.
    void PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int index,
                   int offset) override;

    double GetStartSideRatio() const { return m_startSide; }
    double GetEndSideRatio() const { return m_endSide; }
    int GetTotalLength() const { return m_totalLength; }

protected:
    UINT GetDeleteLabel() const override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    CNoteChunk* m_startNote = nullptr;
    CNoteChunk* m_endNote = nullptr;
    // Named by the file, not yet confirmed: never followed.
    const CScoreObject* m_pendingStart = nullptr;
    const CScoreObject* m_pendingEnd = nullptr;
    double m_startSide = kNearSide;
    double m_endSide = kFarSide;
    int m_totalLength = 1;
};

class CGlissChunk : public CLongChunk {
public:
    CGlissChunk(DWORD id, CGlissChunkData* data) : CLongChunk(TAG_GLISS_SEGMENT, id, data) {}

    CGlissChunkData* GetGliss() const { return static_cast<CGlissChunkData*>(GetData()); }

    // The segment's own selection flags.
    BOOL IsSelected() const override { return CMeasureChunk::IsSelected(); }
    void Select() override { CMeasureChunk::Select(); }
    void Deselect() override { CMeasureChunk::Deselect(); }
    int GetLinkPointPitch() const override { return 0; }
    UINT GetToolId() const override { return 0; }
    // No link points: the line has no handles.
    void BuildItemLinkPoints(CLinkPointPool*, std::vector<DWORD>&, CScreenItem*) override {}
    // One item from x0 + x begin to x0 + x end over 0x801000..0x801100.
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
    // The whole line in the item's frame, from beside the start note to beside the end note, one
    // step below each, clipped to the item.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool Delete(COperationTransaction* transaction) override;
};
