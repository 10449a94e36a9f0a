// Pedal marks: a symbol under the staff that presses ("Ped") or releases ("*") the sustain pedal.
// Through IControlChange it tells the MIDI builder which controller events to make. When its staff
// is in a grand-staff group, the mark keeps an invisible copy ('pdv~') in the same bar of every
// other staff of the group, so that those staves' instruments get the pedal too. The copies stand
// in their measures' element lists (the measures own them); the mark lists them, and a copy leaves
// the list when it goes. Copies are never saved: they are made again after a load.
#pragma once

#include "score/elements/ControlChange.h"
#include "score/elements/SimpleMeasureChunk.h"

#include <vector>

constexpr DWORD TAG_PEDL = MakeTag("pedl");
constexpr DWORD TAG_PDV = MakeTag("pdv~");

class CStaff;
class CVisitingPedalChunk;

class CPedalBaseChunk : public CSimpleMeasureChunk, public IControlChange {
public:
    static constexpr DWORD kPlacement = 0x87ff900;
    enum Kind { KIND_RELEASE = 0, KIND_DOWN = 1 };
    static constexpr int kSustainController = 64;
    static constexpr UINT kToolDown = 16532;
    static constexpr UINT kToolRelease = 16533;

    CPedalBaseChunk(DWORD id, DWORD tag, int kind);

    // A "Ped" sends, for each voice 0..3 in turn, 0 then 127 (release, then press again); any
    // other kind sends 0 to each voice.
    int GetControlCount() const override { return GetKind() == KIND_DOWN ? 8 : 4; }
    int GetControlVoice(int i) const override { return GetKind() == KIND_DOWN ? (i / 2) % 4 : i % 4; }
    int GetControlNumber(int) const override { return kSustainController; }
    int GetControlValue(int i) const override { return GetKind() == KIND_DOWN && i % 2 == 1 ? 127 : 0; }
    void ChangeControlValue(COperationTransaction*, int, int) override {}
    int GetControlTime(int) const override { return GetTime(); }
    // The mark moves to the position of the time (as a tempo mark moves).
    void FollowEventMove(COperationTransaction* transaction, CMidiMeasure* measure, int i, int time) override;

    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    UINT GetToolId() const override { return GetKind() == KIND_DOWN ? kToolDown : kToolRelease; }
    // Release 2, "Ped" 3, other kinds keep theirs.
    void UpdateWidth() override;
};

class CPedalChunk : public CPedalBaseChunk {
public:
    CPedalChunk(DWORD id, int kind) : CPedalBaseChunk(id, TAG_PEDL, kind) {}
    // Every copy is taken out of its measure and destroyed.
    ~CPedalChunk() override;

    // After joining a measure the copies follow (not while a load resolves its links: the grid is
    // complete only after it, when AfterLoad makes them).
    bool AttachToMeasure(CMeasure* measure) override;
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    // The copies move with the mark.
    void SetPosition(int position) override;
    void ChangePosition(COperationTransaction* transaction, int position) override;
    void Read(CQsnReadStream& stream) override;
    void AfterLoad() override;

    // Prune, then sync, then ensure the copies; without a measure only the sync acts.
    void UpdateVisitingPedals();
    // Destroys the copies outside the mark's staff group or outside the mark's bar.
    void PruneVisitingPedals();
    // Gives every copy the mark's position and kind.
    void SyncVisitingPedals();
    // Gives every other staff of the group its copy: upwards while the staves are members, up to
    // the group's first staff, then downwards up to its last.
    void EnsureVisitingPedals();
    CVisitingPedalChunk* FindVisitingPedal(const CStaff* staff) const;
    // A new copy in the staff's measure of the mark's bar; null (nothing made) when the staff has
    // no measure there or the measure takes no more elements.
    CVisitingPedalChunk* CreateVisitingPedal(CStaff* staff);

    int GetVisitingCount() const { return static_cast<int>(m_visiting.size()); }
    CVisitingPedalChunk* GetVisiting(int i) const;
    // A copy that goes leaves the list.
    void ForgetVisiting(CVisitingPedalChunk* copy);

private:
    std::vector<CVisitingPedalChunk*> m_visiting;
    bool m_awaitingLoad = false;
};

class CVisitingPedalChunk : public CPedalBaseChunk {
public:
    CVisitingPedalChunk(DWORD id, int kind, CPedalChunk* owner) : CPedalBaseChunk(id, TAG_PDV, kind), m_owner(owner) {}
    // Leaves the owner's list.
    ~CVisitingPedalChunk() override;

    CPedalChunk* GetOwner() const { return m_owner; }
    void ClearOwner() { m_owner = nullptr; }

    // Passed to the owner.
    void FollowEventMove(COperationTransaction* transaction, CMidiMeasure* measure, int i, int time) override;
    // Never stored, never shown (no screen items), no tool.
    void Read(CQsnReadStream&) override {}
    void Write(CQsnWriteStream&, bool) override {}
    bool IsStored() const override { return false; }
    void UpdateWidth() override {}
    void BuildMeasureItems(CScreenItemPool*, int, int, std::vector<DWORD>&, DWORD) override {}
    UINT GetToolId() const override { return 0; }

private:
    CPedalChunk* m_owner;
};
