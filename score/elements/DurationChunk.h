// Duration elements: what takes time in one voice of a vertical event. CDurationChunk holds what a
// voice entry needs whatever it is (duration kind and dots, voice, permanent voice, voice order,
// fermata, the region of a scanned page it was recognised from) and the duration arithmetic;
// CRestChunk (tag 'rest') is the rest. The vertical event owns its entries.
#pragma once

#include "score/elements/Chunk.h"
#include "score/elements/RecogRectSlot.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

constexpr DWORD TAG_REST = MakeTag("rest");
constexpr DWORD TAG_STEM = MakeTag("stem");
constexpr DWORD TAG_NOTE = MakeTag("note");

class CMeasure;
class CNoteBaseChunk;
class COperationTransaction;
class CPasteAssociationsMap;
class CStemChunk;
class CTupletChunkData;
class CVerticalEventChunk;

// Screen-item flags of the items an element adds beside its main one.
constexpr DWORD ITEM_FLAG_ACCIDENTAL = 0x100;
constexpr DWORD ITEM_FLAG_ABOVE = 0x200;
constexpr DWORD ITEM_FLAG_BELOW = 0x400;

// The drag of an element's link point (a rest or a note head moved up or down).
constexpr int kDragLinkPoint = 6;
// Link point kinds: a rest's or a note head's point, a stem's tip.
constexpr int kLinkKindHead = 6;
constexpr int kLinkKindStemTip = 5;

// Tool ids of the marks duration elements and notes share.
constexpr UINT TOOL_DOT = 16432;
constexpr UINT TOOL_DOUBLE_DOT = 16433;
constexpr UINT TOOL_FERMATA = 16439;

// A new object id for an element: the transaction's counter, else the grid's of the measure
// (0 when there is neither).
DWORD NewElementId(COperationTransaction* transaction, const CMeasure* measure);
// A hidden application setting of a play percentage (held in 0..255), or its registered default
// when no application is there.
int HiddenPercent(int id, int fallback);

// One tuplet an entry belongs to: `count` notes in the time of `inTimeOf` (a triplet is 3 in the
// time of 2). The tuplet data of the spanning elements hands these to the arithmetic.
// An entry that a tuplet element holds answers that tuplet's present ratio.
struct tagTupletRatio {
    int count = 1;
    int inTimeOf = 1;
    CTupletChunkData* tuplet = nullptr;
};

class CDurationChunk : public CChunk {
public:
    static constexpr int kMinKind = 1;
    static constexpr int kMaxKind = 9;
    static constexpr int kMaxDots = 6;
    static constexpr int kBreveLength = 344064;
    static constexpr int kDefaultFermataPercent = 50;
    // Element parameters.
    enum Param { PARAM_DOTS = 0, PARAM_VOICE_ORDER = 1, PARAM_KIND = 2, PARAM_FERMATA = 3, PARAM_FERMATA_PERCENT = 4 };

    CDurationChunk(DWORD tag, DWORD id, int kind, int dots);
    ~CDurationChunk() override;

    static int ClampKind(int kind);
    static int ClampDots(int dots);
    // The notated length of a kind with dots (each dot adds half of what the previous one added,
    // every term truncated), scaled by each tuplet in order (product first; counts below 1 count
    // as 1), halved in a two-stem tremolo, a third of it for a grace entry.
    static int ComputeLength(int kind, int dots, std::span<const tagTupletRatio> tuplets, bool tremolo, bool grace);
    // full: the notated length; else the sounding one (less the event's grace lead-in and this
    // entry's grace tail). A grace entry always answers its grace length.
    int GetDuration(bool full) const;

    CVerticalEventChunk* GetVerticalEvent() const { return m_event; }
    // Only the vertical event sets this, when it takes or lets go of the entry.
    void SetVerticalEvent(CVerticalEventChunk* event) { m_event = event; }
    CMeasure* GetMeasure() const;
    // The vertical event's position in its measure; 0 when detached.
    int GetPosition() const;
    // The event's start time less its grace lead-in; 0 when detached.
    int GetNotatedStartTime() const;
    // Moves the entry into the first free voice slot of another event (recorded as
    // COpDurationChunkChangeVe with a history); false, the entry staying, when the event has no
    // free slot.
    bool ChangeVerticalEvent(COperationTransaction* transaction, CVerticalEventChunk* event);

    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = static_cast<int8_t>(ClampKind(kind)); }
    int GetDots() const { return m_dots; }
    void SetDots(int dots) { m_dots = static_cast<int8_t>(ClampDots(dots)); }
    // With relative the count is added to the current dots; the result is held in 0..6.
    void SetDots(COperationTransaction* transaction, int count, bool relative);

    int GetVoice() const override { return m_voice; }
    // Stores the voice; a voice order still 0 becomes voice + 1.
    void SetVoiceIndex(int voice);
    int GetPermanentVoice() const { return m_permanentVoice; }
    void SetPermanentVoice(int voice) { m_permanentVoice = static_cast<int8_t>(voice); }
    int GetVoiceOrder() const { return m_voiceOrder; }
    int GetFermata() const { return m_fermata; }
    int GetFermataPercent() const { return m_fermataPercent; }
    // The note group that plays the fermata; the element owns it (null without one).
    CMidiSyncObject* GetMidiFermata() const { return m_midiFermata.get(); }
    void SetMidiFermata(std::unique_ptr<CMidiSyncObject> group);
    int GetGraceTail() const { return m_graceTail; }
    void SetGraceTail(int ticks) { m_graceTail = ticks; }
    int GetXOffset() const { return m_xOffset; }
    void SetXOffset(int offset) { m_xOffset = offset; }
    const tagRecogRect& GetRecogRect() const { return m_recogRect.Get(); }
    void SetRecogRect(const tagRecogRect& rect) { m_recogRect.Set(rect); }
    // The tuplets the entry belongs to, in the order they were added.
    const CCompactList<tagTupletRatio>& GetTuplets() const { return m_tuplets; }
    void AddTuplet(const tagTupletRatio& tuplet) { m_tuplets.push_back(tuplet); }
    // Joins (leaves) a tuplet element: the entry's list and the tuplet's member list together.
    void AddTuplet(CTupletChunkData* tuplet);
    void RemoveTuplet(CTupletChunkData* tuplet);
    // The index-th tuplet, null past the end.
    const tagTupletRatio* GetTuplet(int index) const;
    // After the entry's event moved: the start (end) anchor of each tuplet whose first (last)
    // member stands in that event goes to the event's bar, one position before (after) it, so
    // that the event stays inside the tuplet; when the start would not stay before the end,
    // neither anchor moves.
    void CarryTupletAnchors(COperationTransaction* transaction);

    // Edits. With a history each is recorded (COpStemParamChg, COpDurationChunkPermanentVoice,
    // COpHideDurationChunk, COpDurationChunkVoice) inside the caller's open action; without one
    // the model changes directly.
    void ChangeVoiceOrder(COperationTransaction* transaction, int value);
    void ChangeKind(COperationTransaction* transaction, int kind);
    void ChangeFermata(COperationTransaction* transaction, int value);
    void ChangeParam(COperationTransaction* transaction, int id, int value);
    void ChangePermanentVoice(COperationTransaction* transaction, int voice);
    void ClearPermanentVoice(COperationTransaction* transaction);
    void ChangeHidden(COperationTransaction* transaction, bool hidden);
    // Records the settings back to those of a new entry in the same slot (dots, voice order,
    // fermata, permanent voice, hidden), so that undoing a deletion, which makes a new entry under
    // the old id, restores them after it.
    void ResetToNewEntry(COperationTransaction* transaction);
    // Moves the entry to another voice slot of its event (refused when the slot is taken or does
    // not exist), fixes the event's permanent voices, then the stems tied to it backwards and
    // forwards follow (walks bounded).
    void ChangeVoice(COperationTransaction* transaction, int voice) override;
    // Moves the entry up by steps and (stems) by staves.
    virtual void MoveVertically(COperationTransaction* transaction, int steps, int staves) = 0;
    // Direction 0: the stem every incoming tie comes from; 1: the one every outgoing tie leads to.
    virtual CStemChunk* GetTiedStem(int) const { return nullptr; }
    virtual void FlipStem(COperationTransaction*, bool) {}
    // A copy of the entry in the voice of another event, the association recorded; null when the
    // slot is taken. Answers the copy.
    virtual CDurationChunk* PasteInto(CVerticalEventChunk*, int, COperationTransaction*, CPasteAssociationsMap*) const { return nullptr; }

    // Own highlight, or else the vertical event's.
    BOOL IsHighlighted() const override;
    // Unhighlights the entry (a stem its notes too).
    virtual void UnhighlightAll() { Unhighlight(); }

    // Settings by number (dots, voice order, kind, fermata, fermata percent); other ids read 0.
    virtual int GetParam(int id) const;
    virtual void SetParam(int id, int value);

    virtual bool IsSounding() const = 0;
    virtual bool IsGrace() const;
    virtual bool HasTremolo() const { return false; }
    // Staff position words of the entry's top and bottom (a rest's own position).
    virtual int GetTopPosition() const = 0;
    virtual int GetBottomPosition() const = 0;
    // Placement units (position words shifted left by 8).
    virtual int GetTopExtent(bool ownStemOnly) const = 0;
    virtual int GetBottomExtent(bool ownStemOnly) const = 0;
    // Quarter note-head widths.
    virtual int GetWidth() const = 0;
    // x of the entry for a line spacing (negative: its measure's staff space): the vertical
    // event's x (0 when detached).
    virtual int GetX(int lineSpacing) const;
    // Layout: the entry's screen items for its measure on a line staff, x origin being the
    // measure's x on the line; the entry's main item is merged into the event's bounding item
    // (an index of the pool). Every index goes to the list. A plain entry builds none.
    virtual void BuildItems(CScreenItemPool*, int /*lineSpacing*/, int /*xOrigin*/, int /*boundsItem*/, std::vector<DWORD>& /*list*/) {}
    // The ledger lines of the entry's heads on one staff (-1 above, 0 own, +1 below); none for a
    // plain entry.
    virtual void DrawLedgerLines(CScoreDrawer*, int) const {}
    // Whether the entry's measure lies on a tablature staff.
    bool IsOnTablatureStaff() const;
    // Whether a file's links broke an ownership rule inside the entry.
    virtual bool HasLoadFault() const { return false; }
    // Tablature stems answer their notes (appended) and their smallest non-zero fret; every
    // other entry has none.
    virtual void CollectTabNotes(std::vector<CNoteBaseChunk*>&) const {}
    virtual int GetMinTabFret() const { return INT_MAX; }

    // The note group that plays the element's velocity as modulation; the element owns it.
    CMidiSyncObject* GetMidiVelocityGroup() const { return m_velocityGroup.get(); }
    void SetMidiVelocityGroup(std::unique_ptr<CMidiSyncObject> group);

    // The id of the vertical event the record names (linked-id row 0).
    DWORD GetPendingEventId() const;
    void InitLinks() override;
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;

private:
    std::unique_ptr<CMidiSyncObject> m_velocityGroup;
    CVerticalEventChunk* m_event = nullptr;
    std::unique_ptr<CMidiSyncObject> m_midiFermata;
    CCompactList<tagTupletRatio> m_tuplets;
    CRecogRectSlot m_recogRect;
    int m_graceTail = 0;
    int m_xOffset = 0;
    // The settings the record keeps in one byte each (the kind in two, held in 1..9) take a byte
    // here too: every stem and rest of a score carries them.
    int8_t m_kind;
    int8_t m_dots;
    int8_t m_voice = -1;
    int8_t m_permanentVoice = -1;
    uint8_t m_voiceOrder = 0;
    int8_t m_fermata = 0;
    uint8_t m_fermataPercent = kDefaultFermataPercent;

    // Moves this entry alone; false when nothing moved.
    bool MoveToVoice(COperationTransaction* transaction, int voice);
};

class CRestChunk : public CDurationChunk {
public:
    static constexpr int kDefaultPosition = 0x88004;

    CRestChunk(DWORD id, int kind, int dots);

    int GetBasePitch() const { return m_position; }
    // Stores the position word; the vertical event places its voices again.
    void SetBasePitch(int position);
    // With a history this is COpRestBasePitch.
    void ChangeBasePitch(COperationTransaction* transaction, int position);
    // The position moves by the steps; the staff count does not apply to rests.
    void MoveVertically(COperationTransaction* transaction, int steps, int staves) override;

    // Steps above and below the position and the width (quarter head widths) of a rest kind.
    static int TopStepsOfKind(int kind);
    static int BottomStepsOfKind(int kind);
    static int WidthOfKind(int kind);
    static UINT ToolIdOfKind(int kind);

    bool IsSounding() const override { return false; }
    int GetTopPosition() const override { return m_position; }
    int GetBottomPosition() const override { return m_position; }
    int GetTopExtent(bool ownStemOnly) const override;
    int GetBottomExtent(bool ownStemOnly) const override;
    int GetWidth() const override { return WidthOfKind(GetKind()) + GetXOffset(); }
    bool IsOnUpperStaff() const { return (m_position & 0x2F0000) == 0x200000; }
    bool IsOnLowerStaff() const { return (m_position & 0x2F0000) == 0x10000; }
    bool IsOnOwnStaff() const { return (m_position & 0x2F0000) == 0x80000; }

    // One item over the rest's extents (on a tablature staff over the staff, reaching 5 steps
    // above it for voice 0 and below it for the others), merged into the bounding item; fermata
    // items above or below.
    void BuildItems(CScreenItemPool* pool, int lineSpacing, int xOrigin, int boundsItem, std::vector<DWORD>& list) override;
    // One point (kind 6) at the main item's middle and the rest's position; none on tablature.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;

    // The rest sign, its dots and its fermata (the fermata items draw nothing); without an item
    // through the main item.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    UINT GetToolId() const override { return ToolIdOfKind(GetKind()); }
    // The fermata tool on the item above (below) when the fermata is there, else 0; the rest's own
    // tool on the main item.
    UINT GetToolIdOfItem(DWORD itemFlags) const;
    UINT GetExtraToolId1() const override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    // A drag of the link point moves the rest to the dragged placement's step.
    void Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction) override;
    // Deletes the rest (detached from its event and destroyed: nothing may use it afterwards).
    bool Delete(COperationTransaction* transaction) override;
    // On the fermata items only the fermata goes; else the rest.
    bool DeleteItem(COperationTransaction* transaction, DWORD itemFlags);
    CDurationChunk* PasteInto(CVerticalEventChunk* event, int voice, COperationTransaction* transaction,
                              CPasteAssociationsMap* associations) const override;
    void Read(CQsnReadStream& stream) override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;

private:
    int m_position = kDefaultPosition;
};

// Every stem and rest of a score carries these bytes: keep them from creeping back.
static_assert(sizeof(CDurationChunk) <= 128, "a duration entry takes at most 128 bytes");
static_assert(sizeof(CRestChunk) <= 136, "a rest takes at most 136 bytes");
