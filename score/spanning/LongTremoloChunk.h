// Two-chord tremolos ("tre-"): one or more beam-like strokes between the stems of two chords of one
// voice, played as a rapid alternation of the two. The record holds the two stems in place of
// anchors; each stem links back to it. Segments ("tre~") run one per bar from the first stem's bar
// to the second's and draw the strokes between the two stem tips.
#pragma once

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"

#include <unordered_set>
#include <vector>

class CNoteChunk;
class CStemChunk;

constexpr DWORD TAG_TREMOLO_DATA = MakeTag("tre-");
constexpr DWORD TAG_TREMOLO_SEGMENT = MakeTag("tre~");

class CLongTremoloChunkData : public CLongChunkData {
public:
    // Property key of the stroke count.
    static constexpr int kPropStrokes = 2;
    static constexpr int kDefaultStrokes = 1;
    // Length of the body: the common body, the two stem ids and the stroke count.
    static constexpr size_t kBodySize = kCommonBodySize + 9;

    explicit CLongTremoloChunkData(DWORD id);
    // Lets go of the second stem, then the first; the segments go with the base.
    ~CLongTremoloChunkData() override;

    CStemChunk* GetFirstStem() const { return m_first; }
    CStemChunk* GetSecondStem() const { return m_second; }
    // The stem becomes the first stem when there is none, else the second (a second stem held
    // before lets go); it links back. False for a stem already in another tremolo.
    bool AttachStem(CStemChunk* stem);
    // The stem leaves the record; its link is cleared.
    void DetachStem(CStemChunk* stem);
    // The second stem for the first, else the first.
    CStemChunk* GetOtherStem(const CStemChunk* stem) const { return stem == m_first ? m_second : m_first; }
    // The first stem's direction, else the second's; false without stems.
    bool IsFirstStemDown() const;
    int GetStrokes() const { return m_strokes; }
    int GetTotalLength() const { return m_totalLength; }
    int GetFirstTip() const { return m_firstTip; }
    int GetSecondTip() const { return m_secondTip; }
    // The notes the MIDI note group alternates: the last note of each stem (a chord gives one).
    std::vector<CNoteChunk*> GetPartnerNotes() const;
    bool IsFirstSegment(const CLongChunk* segment) const { return segment && GetFirstSegment() == segment; }
    bool IsLastSegment(const CLongChunk* segment) const { return segment && GetLastSegment() == segment; }

    // Both stems exist and both are marked.
    BOOL IsMarked() const override;
    // Hidden when a stem is missing or hidden, or by its own flag.
    BOOL IsHidden() const override;
    // The first stem's voice, else the second's, else -1.
    int GetVoice() const override;
    int GetProperty(int key) const override;
    void SetProperty(int key, int value) override;

    void Read(CQsnReadStream& stream) override;
    // Stems with the stored ids stay pending until ConfirmLoadedMembers (first match wins).
    void ResolveLink(CLinkCandidate& candidate) override;
    void InitLinks() override;
    // 0 for a missing stem.
    void WriteBody(CQsnWriteStream& stream) override;
    // A pending stem is kept only when the grid holds it and no other tremolo holds it.
    void ConfirmLoadedMembers(const std::unordered_set<const CScoreObject*>& held) override;

    // One segment per bar from the first stem's bar to the second's; none without both stems.
    void BuildSegments() override;
    void UpdateSegments() override;
    bool IsValid() const override { return m_first && m_second; }
    bool AttachAnchor(CLongChunkEnd*) override { return false; }
    void DetachAnchor(CLongChunkEnd*) override {}

    // Inside the caller's action: the stroke count back to 1 and a hidden record shown, then the
    // stems it has leave (second, then first), then the record goes.
    bool Delete(COperationTransaction* transaction, int flag) override;
    // Stems of two staves delete the tremolo; stems of another staff move the record there.
    void ReattachToStaff(COperationTransaction* transaction) override;
    // A new tremolo in the staff with the stroke count, joined to the pasted copies of its stems
    // where the paste holds them.
    void PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int index,
                   int offset) override;

protected:
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    CStemChunk* m_first = nullptr;
    CStemChunk* m_second = nullptr;
    // Named by the file, not yet confirmed: never followed.
    const CScoreObject* m_pendingFirst = nullptr;
    const CScoreObject* m_pendingSecond = nullptr;
    int m_strokes = kDefaultStrokes;
    int m_totalLength = 1;
    int m_firstTip = 0;
    int m_secondTip = 0;
};

class CLongTremoloChunk : public CLongChunk {
public:
    CLongTremoloChunk(DWORD id, CLongTremoloChunkData* data) : CLongChunk(TAG_TREMOLO_SEGMENT, id, data) {}

    CLongTremoloChunkData* GetTremolo() const { return static_cast<CLongTremoloChunkData*>(GetData()); }

    // The segment's own selection flags.
    BOOL IsSelected() const override { return CMeasureChunk::IsSelected(); }
    void Select() override { CMeasureChunk::Select(); }
    void Deselect() override { CMeasureChunk::Deselect(); }
    int GetLinkPointPitch() const override { return 0; }
    UINT GetToolId() const override { return 0; }
    void BuildItemLinkPoints(CLinkPointPool*, std::vector<DWORD>&, CScreenItem*) override {}
    // One item from x0 + x begin to x0 + x end over 0x800f00..0x801000.
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
    // The strokes from the first tip over the whole length, clipped to the item.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool Delete(COperationTransaction* transaction) override;
};
