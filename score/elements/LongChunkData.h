// CLongChunkData: the data record of a spanning element (slur, hairpin, octave line, ...). It
// belongs to one staff and sits in that staff's list; the anchored kinds are bounded by two
// anchors (CLongChunkEnd) in measures, and the record owns one run-time segment (CLongChunk) per
// bar it crosses. The record holds everything stored and edited; each kind derives from it and
// appends its own fields to the common body.
#pragma once

#include "platform/core/CString.h"
#include "score/model/ScoreObject.h"

#include <memory>
#include <unordered_set>
#include <vector>

class CLongChunk;
class CLongChunkEnd;
class CMeasure;
class COperationTransaction;
class CPasteAssociationsMap;
class CQsnReadStream;
class CQsnWriteStream;
class CMidiSyncObject;
class CStaff;

// Whether edits through the transaction are recorded for undo; without a history they apply at
// once.
bool Records(const COperationTransaction* transaction);

class CLongChunkData : public CScoreObject {
public:
    enum LinkRow { LINK_STAFF = 0, LINK_ANCHORS = 1, LINK_EXTRA = 2 };
    // Length of the common body: staff id, start and end anchor ids, hidden byte.
    static constexpr size_t kCommonBodySize = 13;

    CLongChunkData(DWORD tag, DWORD id);
    // Deletes the segments (each leaves its measure), clears both anchors' links to the record;
    // the anchors stay in their measures.
    ~CLongChunkData() override;

    // The anchored kinds: acc, al8, cre, dyn, oss, slu, tri, tup.
    static bool IsAnchoredTag(DWORD tag);
    // The kind letters with "[" and "]".
    DWORD GetStartAnchorTag() const { return (GetTag() & 0xFFFFFF00u) | '['; }
    DWORD GetEndAnchorTag() const { return (GetTag() & 0xFFFFFF00u) | ']'; }

    CLongChunkEnd* GetStartAnchor() const { return m_start; }
    CLongChunkEnd* GetEndAnchor() const { return m_end; }
    CStaff* GetStaff() const { return m_staff; }
    // The staff link alone; the staff's list is not touched (CStaff::AdoptLongChunkData takes a
    // record into the list and sets this link).
    void SetStaffLink(CStaff* staff) { m_staff = staff; }

    // Marks: the record passes its mark to both anchors.
    void SetMarked(BOOL on) override;
    // Marked when selected or when an anchor's measure is selected as a whole or the anchor is
    // marked; then both anchors are marked with it. A record without anchors stays unmarked.
    void MarkSelected() override;
    // Marks the record for each listed voice that is its voice, or for any listed voice when the
    // record has none (-1).
    virtual void SelectIfVoice(const int* voices, int count);

    // The file.
    void Read(CQsnReadStream& stream) override;
    // "staf" with the stored staff id; the anchored kinds take their own start and end tags with
    // the stored anchor ids. Links stay pending until ConfirmLoadedLinks.
    void ResolveLink(CLinkCandidate& candidate) override;
    virtual void InitLinks();
    // The old-format reader's setters of the pending links, each sizing the table first when it
    // has not its three rows: the staff id (row 0), the anchor ids (row 1) and member ids
    // appended to row 2, whose count is 0 while the table has fewer than three rows.
    void SetFirstLinkId(DWORD staffId);
    void SetAnchorLinkIds(DWORD startId, DWORD endId);
    void AddExtraLinkId(DWORD id);
    int GetExtraLinkCount() const;
    // Record header, WriteBody, length patch.
    virtual void Write(CQsnWriteStream& stream);
    // The common body; kinds append their own fields.
    virtual void WriteBody(CQsnWriteStream& stream);

    // After a load, for one grid: every record listed by a staff takes that staff as its staff,
    // and keeps an anchor only where both sides name each other, the anchor is held by a measure
    // of the grid, has the record's kind letters and bracket and no other record keeps it.
    // Anchors left without a record forget their pending one.
    // Kinds whose records own anchors of their own (pedal steps) keep those that are held and name
    // the record back; false (the load fails) when one held anchor is named by two records.
    static bool ConfirmLoadedLinks(const std::vector<std::pair<CLongChunkData*, CStaff*>>& records,
                                   const std::vector<CLongChunkEnd*>& heldAnchors);
    // After ConfirmLoadedLinks: the kinds bounded by notes or stems keep a member the file names
    // only when the grid holds it (held: the grid's notes and stems, compared as pointers, never
    // followed otherwise) and the rules of the kind hold.
    virtual void ConfirmLoadedMembers(const std::unordered_set<const CScoreObject*>& /*held*/) {}

    virtual BOOL IsHidden() const { return m_hidden; }
    virtual void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
    // The stored flag, whatever a kind's IsHidden answers from its members.
    bool GetStoredHidden() const { return m_hidden != 0; }

    // Segments: one per bar from the start anchor's measure to the end anchor's (the common
    // shape; kinds without anchors replace it), then their geometry.
    virtual void BuildSegments();
    virtual void UpdateSegments();
    virtual bool IsValid() const = 0;
    // The anchored kinds take the anchor as start or end by its tag; false when it fits neither.
    virtual bool AttachAnchor(CLongChunkEnd* anchor);
    // Forgets the anchor where it is the start or end.
    virtual void DetachAnchor(CLongChunkEnd* anchor);
    virtual int GetCreateValue() const { return 0; }
    virtual int GetAccidental() const { return 0; }
    virtual void CollectSegments(std::vector<CLongChunk*>& list) const;
    CLongChunk* GetFirstSegment() const { return m_segments.empty() ? nullptr : m_segments.front(); }
    CLongChunk* GetLastSegment() const { return m_segments.empty() ? nullptr : m_segments.back(); }
    int GetSegmentCount() const { return static_cast<int>(m_segments.size()); }
    CLongChunk* GetSegment(int i) const;
    // A segment leaves the list (its destructor calls this).
    void ForgetSegment(const CLongChunk* segment);

    virtual void AfterAnchorMoved(COperationTransaction*) {}
    virtual bool HasBasePitch() const { return false; }
    virtual int GetBasePitch() const { return 0; }
    virtual void SetBasePitch(int) {}
    virtual int GetProperty(int key) const { return key == 0 ? GetMainProperty() : 0; }
    virtual void SetProperty(int key, int value)
    {
        if (key == 0) SetMainProperty(value);
    }
    virtual int GetMainProperty() const { return 0; }
    virtual void SetMainProperty(int) {}
    virtual int GetVoice() const { return -1; }
    virtual void SetVoice(int) {}
    virtual int GetStartExtension(int /*lineSpacing*/) const { return 0; }
    virtual int GetEndExtension(int /*lineSpacing*/) const { return 0; }
    virtual void CopyPropertiesFrom(COperationTransaction*, const CLongChunkData*) {}
    virtual void RebuildMembers() {}
    // The MIDI note group of the element is refilled from its members and regenerated (through
    // the song's builder; nothing without one).
    virtual void RebuildMidiPartner();
    // The element owns its MIDI note group, which is also its MIDI partner.
    void AdoptMidiGroup(std::unique_ptr<CMidiSyncObject> group);
    // Whether the element's staff lists it (an element removed for undo keeps its staff link).
    bool IsListedByStaff() const;
    virtual void HighlightMembers(bool) {}
    virtual void SetUncommonName(const CString&) {}
    virtual CString GetUncommonName() const { return CString(); }
    bool HasUncommonName() const { return !GetUncommonName().IsEmpty(); }

    // Recording edits: with a history each adds its atom to the transaction; without one the
    // plain setter runs. ChangeHidden opens its own action "Change chunk visibility".
    void ChangeHidden(COperationTransaction* transaction, bool hidden);
    void ChangeVoice(COperationTransaction* transaction, int voice);
    virtual void ChangeBasePitch(COperationTransaction* transaction, int pitch);
    // What the transaction's Add answers (true without a history).
    bool ChangeProperty(COperationTransaction* transaction, int key, int value);
    void ChangeMainProperty(COperationTransaction* transaction, int value) { ChangeProperty(transaction, 0, value); }
    void ChangeUncommonName(COperationTransaction* transaction, const CString& name);
    // A member (note, stem, vertical event or pedal step) joins or leaves the record: recorded
    // with a history, else directly; false when the record's kind takes no such member.
    bool AssociateMember(COperationTransaction* transaction, CScoreObject* member);
    bool DeassociateMember(COperationTransaction* transaction, CScoreObject* member);
    // Always through the transaction; what its Add answers (false without a transaction).
    bool ChangeAssociateMember(COperationTransaction* transaction, CScoreObject* member);
    bool ChangeDeassociateMember(COperationTransaction* transaction, CScoreObject* member);

    // Deletes the element in one action with the kind's label: with a history the atoms that bring
    // the stored values to a new record's (the kind's own first, then voice -1, shown, no label),
    // the anchors' deletions and the record's; without one the anchors and the record go at once.
    // True when the record went away; nothing may use it then. The flag is unused by the base.
    virtual bool Delete(COperationTransaction* transaction, int flag);
    // Anchors in two staves delete the element; anchors in another staff than the record's put a
    // new record with the same tag, anchors and properties there and delete this one.
    virtual void ReattachToStaff(COperationTransaction* transaction);
    // The common paste of the anchored kinds: a new record in the staff and, when both anchors
    // find their target measures (positions shifted by offset, carried over bar ends), its two
    // anchors; then the properties. Nothing is created when an anchor has no target measure.
    virtual void PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations,
                           int index, int offset);

    // When the staff has a MIDI track, the track regenerates its queued measures with their note
    // groups; kinds call it after a change of a value that playback uses.
    void FlushMidiUpdates();

    // Appends the segments (when a list is given), leaves the staff's list, appends the record and
    // deletes it; false (nothing deleted) when no staff lists the record.
    bool DetachAndDelete(CScoreObjectList* removalList);
    // The last step of a deletion: with a history COpLongChunkDel (undo re-creates the record),
    // else the record leaves its staff and is destroyed. Nothing of it may be touched after.
    bool RemoveRecord(COperationTransaction* transaction);

protected:
    // After a load: the owned anchors the file named (pointers only, never followed), handed over
    // once; then the confirmed ones, in the same order.
    virtual std::vector<CLongChunkEnd*> TakePendingOwnedAnchors() { return {}; }
    virtual void AdoptConfirmedAnchors(const std::vector<CLongChunkEnd*>&) {}
    // For kinds bounded by two members: members on two staves delete the element; on another
    // staff than the record's, the record moves there (recorded with a history).
    void FollowMemberStaves(COperationTransaction* transaction, CStaff* first, CStaff* second);
    // String id of the kind's deletion action (0: none).
    virtual UINT GetDeleteLabel() const { return 0; }
    // With a history, before the deletion: atoms that bring the kind's own values to those of a
    // new record, each keeping the present value as its old one.
    virtual void RecordResetAtoms(COperationTransaction*) {}
    // The segments in bar order. From the score objects' pool: every beam of a load makes a list.
    using SegmentList = std::vector<CLongChunk*, CScorePoolAllocator<CLongChunk*>>;
    // Kinds that build their own segments (no anchors) hand in the new list, in bar order.
    void ReplaceSegments(SegmentList segments) { m_segments = std::move(segments); }
    // The kind's segment for a bar (attached by the caller).
    virtual std::unique_ptr<CLongChunk> CreateSegment(DWORD id) = 0;
    // The segments of the bars from first to last along first's staff (to the staff's end when
    // last is never reached): segments already in those bars stay, the others go; without both
    // measures no segment remains.
    void BuildSegmentsOver(CMeasure* first, CMeasure* last);
    // The common geometry: bar widths, the first segment starting at startX and the last ending at
    // endX where given, then the lengths before and after; answers the sum of all widths.
    long long LayOutSegments(const int* startX, const int* endX);
    // The staves' id indexes look the ids up afresh.
    void IdChanged() override;

private:
    void ReleaseOwnedMidiGroup();

    friend class CLongChunkEnd;

    CLongChunkEnd* m_start = nullptr;
    CLongChunkEnd* m_end = nullptr;
    // Anchors named by the file, not yet confirmed from both sides: never followed.
    CLongChunkEnd* m_pendingStart = nullptr;
    CLongChunkEnd* m_pendingEnd = nullptr;
    CStaff* m_staff = nullptr;
    BYTE m_hidden = 0;
    SegmentList m_segments;   // in bar order; each lives in its measure's list
    std::unique_ptr<CMidiSyncObject> m_midiGroup;
};
