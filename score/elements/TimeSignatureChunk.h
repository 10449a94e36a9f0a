// Time signatures (tag 'tmsg'): the metre in force for a run of bars of a part, all staves at once.
// The signature lists the bars that use it in ascending bar order; the first of them is where it
// begins, which draws it and writes its record. A new bar joins the signature of the bar before
// it, so a signature carries forward until the next one begins. It is owned by the part's grid;
// the bars only point to it.
#pragma once

#include "score/elements/Chunk.h"

#include <utility>
#include <vector>

class COperationTransaction;
class CSystem;

constexpr DWORD TAG_TMSG = MakeTag("tmsg");

class CTimeSignatureChunk : public CChunk {
public:
    // Score time of a whole note: the bar length without a signature or for the symbol forms.
    static constexpr int kWholeNote = 172032;
    static constexpr int kMaxNumerator = 99;
    static constexpr int kMaxDenominator = 64;

    // A new signature is the common-time symbol (4 over 0) with the courtesy flag set.
    explicit CTimeSignatureChunk(DWORD id);
    // Detaches every bar still listed (their signature becomes null).
    ~CTimeSignatureChunk() override;

    // Numerator 1..99 over 0 (only 4 and 2: the common-time and cut-time symbols) or over a power of
    // two up to 64.
    static bool IsValidFraction(int numerator, int denominator);

    int GetNumerator() const { return m_numerator; }
    int GetDenominator() const { return m_denominator; }
    bool IsCourtesy() const { return m_courtesy; }
    // Stores the fraction and the courtesy flag; a fraction outside the accepted ones becomes 4/4.
    void SetFraction(int numerator, int denominator, bool courtesy);
    // With an undo history the change is recorded (COpTimeSignatureChg), else made at once.
    void ChangeFraction(COperationTransaction* transaction, int numerator, int denominator, bool courtesy);
    // With a history the step "Change chunk visibility" records it; without one it is set at once.
    void ChangeHidden(COperationTransaction* transaction, bool hidden);
    // Its bars go back to the signature in force before its first bar. With a history the step
    // "Change time signature" records its values, its visibility and the deletion, so that undo
    // restores it; without one it is destroyed at once. True when it went.
    bool Delete(COperationTransaction* transaction) override;

    // numerator x 172032 / denominator; 172032 for the symbol forms.
    int GetMeasureDuration() const;
    // 172032 / denominator; 172032 / numerator for the symbol forms.
    int GetBeatDuration() const;
    // Numerator and denominator, the denominator being the numerator for the symbol forms.
    std::pair<int, int> GetFraction() const;

    // The bar's signature becomes this one and the bar joins the list (once); with sort the list is
    // re-sorted by bar index.
    void AddSystem(CSystem* bar, bool sort);
    // The bar's signature becomes null and it leaves the list; with remove and no bar left, the
    // grid that owns this signature destroys it (nothing may use `this` after such a call).
    void RemoveSystem(CSystem* bar, bool remove);
    // Drops the bar from the list without touching the bar (the bar is going away).
    void ForgetSystem(const CSystem* bar);
    bool IsFirstSystem(const CSystem* bar) const { return !m_bars.empty() && m_bars.front() == bar; }
    CSystem* GetFirstSystem() const { return m_bars.empty() ? nullptr : m_bars.front(); }
    int GetSystemCount() const { return static_cast<int>(m_bars.size()); }
    CSystem* GetSystem(int i) const;
    void SortSystems();

    // One item x..x + 2 x unit over the staff.
    virtual void BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list);

    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    UINT GetToolId() const override;
    bool MatchesTool(DWORD flags, UINT toolId, DWORD extra) const override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;
    void AfterLoad() override { SortSystems(); }

private:
    std::vector<CSystem*> m_bars;
    bool m_courtesy = true;
    int m_numerator = 4;
    int m_denominator = 0;
};

// A new time signature with the id that begins at the bar (recorded with a history), taking over
// the bars that used the signature in force there; answers the bar's time signature.
CTimeSignatureChunk* InsertTimeSignature(COperationTransaction* transaction, CSystem* bar, DWORD id);
