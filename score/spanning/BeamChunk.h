// Beams: a beam record ("bea-") joins the stems of consecutive short notes by straight thick
// lines. It has no anchors: its member stems bound it, kept sorted by bar and position, and its
// two fine position words give the beam line at the first and at the last member; every member
// stem ends on that line. One segment ("bea~") per bar from the first member's bar to the last
// member's draws that bar's beams, full ones between neighbouring stems and hooks where a stem has
// more beams than its neighbours.
#pragma once

#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/model/PointerSet.h"
#include "score/spanning/SpanningKinds.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

class CBeamChunk;
class CStemChunk;
class CTabulatureStemChunk;
struct tagStemXParts;

class CBeamChunkData : public CLongChunkData {
public:
    static constexpr int kDefaultPitch = 0x8801000;
    static constexpr int kSelectorMask = 0x2F000000;
    // Common body, member count, begin and end position; 4 bytes more per member.
    static constexpr size_t kBodySize = kCommonBodySize + 2 + 4 + 4;

    explicit CBeamChunkData(DWORD id);
    // Every member forgets the beam and its segment; the segments leave their measures. Nothing is
    // rebuilt here: the measures may be going away at the same time.
    ~CBeamChunkData() override;

    // Members, in bar and position order.
    int GetMemberCount() const { return static_cast<int>(m_members.size()); }
    CStemChunk* GetMember(int i) const;
    // The first member: where the walk over the members with GetNextMember starts.
    CStemChunk* GetStartMember() const { return m_members.empty() ? nullptr : m_members.front(); }
    CStemChunk* GetNextMember(const CStemChunk* member) const;
    CStemChunk* GetPreviousMember(const CStemChunk* member) const;
    bool IsFirstMemberStem(const CScoreObject* chunk) const;
    bool IsLastMemberStem(const CScoreObject* chunk) const;
    // The stem takes this beam (a stem in another beam leaves that one); the segments are rebuilt.
    void AddMember(CStemChunk* stem);
    // The stem drops the beam and leaves the members; the segments are rebuilt.
    void RemoveMember(CStemChunk* stem);
    // While a beam gathers its stems one after another: the segments are built once, when the
    // last gathering ends, rather than once for each stem that joins.
    class GatheringScope {
    public:
        explicit GatheringScope(CBeamChunkData& beam) : m_beam(beam) { ++beam.m_gathering; }
        ~GatheringScope()
        {
            if (--m_beam.m_gathering == 0 && m_beam.m_gathered) {
                m_beam.m_gathered = false;
                m_beam.BuildSegments();
            }
        }
        GatheringScope(const GatheringScope&) = delete;
        GatheringScope& operator=(const GatheringScope&) = delete;

    private:
        CBeamChunkData& m_beam;
    };
    // The stem's destructor: the stem leaves the list, nothing is rebuilt.
    void ForgetMember(const CStemChunk* stem);
    void SortMembers();
    // The tablature stems of the beam, in the record's order: they take no part in the segments'
    // geometry (a tablature chord draws its own rhythm) but are written with the record.
    int GetTabMemberCount() const { return static_cast<int>(m_tabMembers.size()); }
    CTabulatureStemChunk* GetTabMember(int i) const
    {
        return i >= 0 && i < GetTabMemberCount() ? m_tabMembers[static_cast<size_t>(i)] : nullptr;
    }
    // The tablature stem takes this beam, placed among the tablature members by bar and position;
    // false, nothing changed, when it is in a beam already.
    bool AddTabMember(CTabulatureStemChunk* stem);
    // The tablature stem drops the beam and leaves the list; false when it is not a member.
    bool RemoveTabMember(CTabulatureStemChunk* stem);
    // The tablature stem's destructor: it leaves the list.
    void ForgetTabMember(const CTabulatureStemChunk* stem);

    int GetBeginPitch() const { return m_begin; }
    int GetEndPitch() const { return m_end; }
    // Store the position; the other end takes its staff-selector bits.
    void SetBeginPitch(int position);
    void SetEndPitch(int position);
    // Recorded with a history (one COpBeamPitchEx per end and action), else the setters.
    void ChangeBeginPitch(COperationTransaction* transaction, int position);
    void ChangeEndPitch(COperationTransaction* transaction, int position);
    int GetTotalLength() const { return m_totalLength; }
    int GetTipRise() const { return m_tipRise; }
    int GetFirstTip() const { return m_firstTip; }
    // The staff's lone-beam clean-up acts only while this is 0; new beams keep it 0.
    DWORD GetCleanupMark() const { return m_cleanupMark; }

    // Default positions: five steps clear of every same-staff note of every member.
    void ResetPitches(COperationTransaction* transaction);
    // Mirrors both ends about their chords' middles; the stems flip when both ends agree.
    void FlipSide(COperationTransaction* transaction);
    void FlipUpStems(COperationTransaction* transaction, bool firstIsUp);
    bool GetFirstStemSide() const;
    bool IsSmall() const;
    bool IsOnTablature() const;
    void SetMembersVoice(COperationTransaction* transaction, int voice);
    void SetMembersPermanentVoice(COperationTransaction* transaction, int voice);

    // Segments.
    CBeamChunk* GetBeamSegment(int i) const;
    bool IsFirstSegment(const CLongChunk* segment) const { return segment && GetFirstSegment() == segment; }
    bool IsLastSegment(const CLongChunk* segment) const { return segment && GetLastSegment() == segment; }
    // Fills every segment's stem list from the members.
    void AssignStems();
    CStemChunk* GetStemBefore(const CBeamChunk* segment) const;
    CStemChunk* GetStemAfter(const CBeamChunk* segment) const;
    void BuildBeamCounts();
    // The member stems' ends on the beam line.
    void SetStemEnds();

    // The record.
    BOOL IsMarked() const override;
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;
    void WriteBody(CQsnWriteStream& stream) override;
    // After a load, for one grid: each beam keeps the stems offered while linking that the grid
    // holds (held), that name the beam back and that no other beam took, each once (the stems
    // write their beam's id from the link, not the ids they read).
    static void ConfirmLoadedBeams(const std::vector<std::pair<CLongChunkData*, CStaff*>>& records,
                                   const CPointerSet<CScoreObject>& held);
    void AfterLoad() override;
    // A loaded beam left without members goes away.
    bool PruneIfEmpty(CScoreObjectList* list) override;
    BOOL IsHidden() const override;
    void BuildSegments() override;
    void UpdateSegments() override;
    bool IsValid() const override { return !m_members.empty() || !m_tabMembers.empty() || GetSegmentCount() > 0; }
    bool AttachAnchor(CLongChunkEnd*) override { return false; }
    void DetachAnchor(CLongChunkEnd*) override {}
    int GetVoice() const override;
    bool Delete(COperationTransaction* transaction, int flag) override;
    void ReattachToStaff(COperationTransaction* transaction) override;
    void PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int index,
                   int offset) override;

protected:
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;

private:
    // The two steps of UpdateSegments with the fixed parts of the segments' stem lines, in the
    // order of the segments and their stems.
    void SetStemEnds(const tagStemXParts* parts);
    void BuildBeamCounts(const tagStemXParts* parts);
    void ConfirmLoadedStems(const CPointerSet<CScoreObject>& held);

    // From the score objects' pool: every beam of a load makes one.
    std::vector<CStemChunk*, CScorePoolAllocator<CStemChunk*>> m_members;
    int m_gathering = 0;      // open gathering scopes
    bool m_gathered = false;  // stems joined while gathering: the segments are due
    // Offered while linking; never followed before confirmed. From the score objects' pool: every
    // beam of a load makes one.
    using PendingStems = std::vector<CStemChunk*, CScorePoolAllocator<CStemChunk*>>;
    PendingStems m_pending;
    std::vector<CTabulatureStemChunk*> m_tabMembers;
    std::vector<CTabulatureStemChunk*> m_tabPending;
    int m_totalLength = -1;
    int m_tipRise = 0;
    int m_firstTip = 0;
    int m_begin = kDefaultPitch;
    int m_end = kDefaultPitch;
    DWORD m_cleanupMark = 0;
};

// One bar's piece of a beam.
class CBeamChunk : public CLongChunk {
public:
    struct Count {
        int x = 0;
        int left = 0;
        int right = 0;
        int count = 0;
        bool hookLeft = false;
    };
    // Link point kinds of the two ends.
    enum { POINT_BEGIN = 0, POINT_END = 1 };

    CBeamChunk(DWORD id, CBeamChunkData* data);
    ~CBeamChunk() override;

    CBeamChunkData* GetBeam() const { return m_beam; }
    void AddStem(CStemChunk* stem);
    void RemoveStem(CStemChunk* stem);
    void ClearStems();
    void ReserveStems(size_t count) { m_stems.reserve(count); }
    int GetStemCount() const { return static_cast<int>(m_stems.size()); }
    CStemChunk* GetStem(int i) const;
    CStemChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
    CStemChunk* GetLastStem() const { return m_stems.empty() ? nullptr : m_stems.back(); }
    void BuildBeamCounts(const CStemChunk* before, const CStemChunk* after);
    // The same with the fixed parts of the stems' lines, one per stem (CStemChunk::StemXFrom).
    void BuildBeamCounts(const CStemChunk* before, const CStemChunk* after, const tagStemXParts* parts);
    using CountList = std::vector<Count, CScorePoolAllocator<Count>>;
    const CountList& GetCounts() const { return m_counts; }
    void ForgetBeam() { m_beam = nullptr; }

    UINT GetToolId() const override { return 0; }
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;
    // Layer 1: kind 0 at the begin position where the beam starts, kind 1 at the end position
    // where it ends; none on tablature.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    // Kind 0 moves the begin position to the placement, kind 1 the end position.
    void DragEnd(const CLinkPoint& point, int position, COperationTransaction* transaction);

private:
    friend class CBeamChunkData;
    CBeamChunkData* m_beam;
    // From the score objects' pool: every beam segment of a load makes both lists.
    std::vector<CStemChunk*, CScorePoolAllocator<CStemChunk*>> m_stems;
    CountList m_counts;
};

// A new empty beam in the staff: recorded with a history, else made at once; null when it could
// not be made.
CBeamChunkData* CreateBeamData(COperationTransaction* transaction, CStaff* staff);
