// Long pedal lines: the bracket-style sustain pedal under a staff. The record ("ped-") ties its
// pedal steps ("ped^", measure elements of their own that it owns) together and draws the line
// between the first and the last with a hook at each end and, in kind 8, a notch at every middle
// step. The steps say which sustain messages the MIDI side sends; a step in a braced staff keeps
// an unsaved copy ("lpv~") in the same bar of every other staff of its group, so that those
// staves' instruments get the pedal too.
#pragma once

#include "score/elements/ControlChange.h"
#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/LongChunkEnd.h"

#include <vector>

class CLongPedalChunk;
class CLongPedalStepChunk;
class CLongPedalStepVisitingChunk;

constexpr DWORD TAG_LONG_PEDAL = MakeTag("ped-");
constexpr DWORD TAG_LONG_PEDAL_SEGMENT = MakeTag("ped~");
constexpr DWORD TAG_PEDAL_STEP = MakeTag("ped^");
constexpr DWORD TAG_PEDAL_STEP_COPY = MakeTag("lpv~");

class CLongPedalChunkData : public CLongChunkData {
public:
    enum Kind { KIND_BRACKET = 7, KIND_CHANGES = 8 };
    static constexpr int kDefaultBase = 0x87ff000;
    static constexpr int kDefaultHook = 2304;
    static constexpr UINT kToolChanges = 16534;
    static constexpr UINT kToolBracket = 16535;
    // Common body, kind, base, hook, step count.
    static constexpr size_t kFixedBodySize = kCommonBodySize + 12;

    CLongPedalChunkData(DWORD id, int kind);
    // Every segment and every step leaves its bar and goes.
    ~CLongPedalChunkData() override;

    int GetKind() const { return m_kind; }
    int GetStepCount() const { return static_cast<int>(m_steps.size()); }
    CLongPedalStepChunk* GetStep(int i) const;
    int GetTotalLength() const { return m_totalLength; }

    // Appends, sorts, then the step takes this record (its messages follow).
    void AddStep(CLongPedalStepChunk* step);
    // The step drops the record, then leaves the list.
    void RemoveStep(CLongPedalStepChunk* step);
    // Stable sort by bar index, then position.
    void SortSteps();
    // Each segment lists the steps of its bar.
    void DistributeSteps();

    // Selected: every step is marked, and so is the record.
    void MarkSelected() override;
    void Read(CQsnReadStream& stream) override;
    // A step the record lists becomes a pending step; other objects go to the common rule.
    void ResolveLink(CLinkCandidate& candidate) override;
    void WriteBody(CQsnWriteStream& stream) override;

    // One segment per bar from the first step's bar to the last's (none without steps).
    void BuildSegments() override;
    // Steps' x at the ends, total length, steps distributed. Segments left without steps go.
    void UpdateSegments() override;
    bool IsValid() const override { return m_steps.size() >= 2; }
    // A step leaving (its destructor) drops out of the list.
    void DetachAnchor(CLongChunkEnd* anchor) override;
    int GetCreateValue() const override { return m_kind; }
    bool HasBasePitch() const override { return true; }
    int GetBasePitch() const override { return m_base; }
    void SetBasePitch(int value) override { m_base = value; }
    int GetMainProperty() const override { return m_hook; }
    void SetMainProperty(int value) override { m_hook = value; }

    // "Delete pedal": shown first when hidden, base and hook recorded for undo, every step
    // deleted, then the record.
    bool Delete(COperationTransaction* transaction, int flag) override;
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    // A new record of the same kind with its properties and one step per step that finds its
    // target bar (a step without one is skipped).
    void PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int index,
                   int offset) override;

protected:
    UINT GetDeleteLabel() const override;
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override;
    std::vector<CLongChunkEnd*> TakePendingOwnedAnchors() override;
    void AdoptConfirmedAnchors(const std::vector<CLongChunkEnd*>& anchors) override;

private:
    std::vector<CLongPedalStepChunk*> m_steps;          // sorted; each lives in its measure
    std::vector<CLongChunkEnd*> m_pendingSteps;         // named by the file; never followed
    int m_kind;
    int m_base = kDefaultBase;
    int m_hook = kDefaultHook;
    int m_totalLength = 0;
};

// One bar's piece of the line.
class CLongPedalChunk : public CLongChunk {
public:
    CLongPedalChunk(DWORD id, CLongPedalChunkData* record);

    CLongPedalChunkData* GetRecord() const;
    const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
    void ClearSteps() { m_steps.clear(); }
    void AppendStep(CLongPedalStepChunk* step) { m_steps.push_back(step); }
    void ForgetStep(const CLongPedalStepChunk* step);
    template <class Test> void ForgetSteps(Test test) { std::erase_if(m_steps, test); }

    // The pedal's link points are its steps'.
    void BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool Delete(COperationTransaction* transaction) override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override;
    // From (bar x + x begin, base) to (bar x + x end, base + hook), value bar x + x begin.
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD flags) override;

    // The x offsets from the item's left edge of the segment's steps that are neither the
    // record's first nor its last, in list order.
    std::vector<int> MiddleStepOffsets(const CScreenItem& item) const;

private:
    std::vector<CLongPedalStepChunk*> m_steps;   // not owned
};

// A point of a long pedal: first (down), middle (change) or last (up).
class CLongPedalStepChunk : public CLongChunkEnd, public IControlChange {
public:
    static constexpr int kSustainController = 64;

    explicit CLongPedalStepChunk(DWORD id);
    // Copies first (out of their measures), then the record drops the step.
    ~CLongPedalStepChunk() override;

    CLongPedalChunkData* GetRecord() const;
    // The record link; the MIDI events follow.
    void SetRecord(CLongPedalChunkData* record);
    bool IsFirstStep() const;
    bool IsLastStep() const;

    // Down: per voice 0 then 127; change: 0, 0, 127; up: 0. No record: none.
    int GetControlCount() const override;
    int GetControlVoice(int i) const override;
    int GetControlNumber(int) const override { return kSustainController; }
    int GetControlValue(int i) const override;
    void ChangeControlValue(COperationTransaction*, int, int) override {}
    int GetControlTime(int) const override { return GetTime(); }
    // The step moves to the position of the time in its bar.
    void FollowEventMove(COperationTransaction* transaction, CMidiMeasure* measure, int i, int time) override;

    bool AttachToMeasure(CMeasure* measure) override;
    void SetPosition(int position) override;
    void ChangePosition(COperationTransaction* transaction, int position) override;
    void Read(CQsnReadStream& stream) override;
    void AfterLoad() override;
    // Leaves its record (recorded), then the element's deletion.
    bool Delete(COperationTransaction* transaction) override;
    int GetVoice() const override { return -1; }

    // First or last step: (x, base) kind 3 and (x, base + hook) kind 5, layer 3; a middle step
    // (x, base + hook / 2) kind 1, layer 2; x from the bar's x on the line.
    void BuildStepLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, int barX);
    // Drag bits: 2 the line height, 4 the hook length, 1 the step's place.
    void DragStepPoint(const CLinkPoint& point, int x, int y, COperationTransaction* transaction);

    // Stale copies go, the others follow the position, missing ones are made.
    void RefreshCopies();
    void RemoveStaleCopies();
    void SyncCopyPositions();
    void EnsureCopies();
    CLongPedalStepVisitingChunk* FindCopy(const CStaff* staff) const;
    // Null (nothing made) when the staff has no measure at the step's bar index.
    CLongPedalStepVisitingChunk* CreateCopy(CStaff* staff);
    int GetCopyCount() const { return static_cast<int>(m_copies.size()); }
    CLongPedalStepVisitingChunk* GetCopy(int i) const;
    void ForgetCopy(const CLongPedalStepVisitingChunk* copy);

private:
    std::vector<CLongPedalStepVisitingChunk*> m_copies;   // each lives in its measure
    bool m_awaitingLoad = false;
};

// The unsaved copy of a step in another staff of its group: every message query goes to the step.
class CLongPedalStepVisitingChunk : public CMeasureChunk, public IControlChange {
public:
    CLongPedalStepVisitingChunk(DWORD id, CLongPedalStepChunk* owner) : CMeasureChunk(TAG_PEDAL_STEP_COPY, id), m_owner(owner) {}
    ~CLongPedalStepVisitingChunk() override;

    CLongPedalStepChunk* GetOwner() const { return m_owner; }
    void ClearOwner() { m_owner = nullptr; }

    int GetControlCount() const override { return m_owner ? m_owner->GetControlCount() : 0; }
    int GetControlVoice(int i) const override { return m_owner ? m_owner->GetControlVoice(i) : 0; }
    int GetControlNumber(int i) const override { return m_owner ? m_owner->GetControlNumber(i) : 0; }
    int GetControlValue(int i) const override { return m_owner ? m_owner->GetControlValue(i) : 0; }
    void ChangeControlValue(COperationTransaction* transaction, int i, int value) override
    {
        if (m_owner) m_owner->ChangeControlValue(transaction, i, value);
    }
    int GetControlTime(int i) const override { return m_owner ? m_owner->GetControlTime(i) : 0; }
    void FollowEventMove(COperationTransaction* transaction, CMidiMeasure* measure, int i, int time) override
    {
        if (m_owner) m_owner->FollowEventMove(transaction, measure, i, time);
    }

    void Read(CQsnReadStream&) override {}
    void Write(CQsnWriteStream&, bool) override {}
    bool IsStored() const override { return false; }
    void BuildMeasureItems(CScreenItemPool*, int, int, std::vector<DWORD>&, DWORD) override {}
    UINT GetToolId() const override { return 0; }

private:
    CLongPedalStepChunk* m_owner;
};
