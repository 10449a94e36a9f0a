// CSystem: one bar of a part, the column of measure cells that all staves share at one place in
// time. It is bounded by a start and an end barline, each shared with the neighbouring bar and
// owned by the part's grid; it carries its width, the six bar layout parameters that a page line
// takes from its first bar, a multi-rest count, the time signature in force and the start tempo.
//
// The bar owns its measures, one slot per staff of the grid. The time signature in force is a
// pointer to a signature that the grid owns; the signature lists the bars that use it.
#pragma once

#include "score/model/ScoreObject.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

class CBarlineChunk;
class CMeasure;
class CStaff;
class CTimeSignatureChunk;
class CPart;
class IPropertiesOwner;
class CSystemManager;
class CQsnWriteStream;
class COperationTransaction;
struct CPasteContext;
class CPasteAssociationsMap;

class CSystem : public CScoreObject {
public:
    static constexpr int kDefaultWidth = 10668;
    static constexpr int kDefaultStartTempo = 120;
    static constexpr int kFavSysParamCount = 6;

    // Link slots of the linked-id table.
    enum LinkSlot { LINK_MEASURES = 0, LINK_PART = 1, LINK_BARLINES = 2, LINK_TIME_SIGNATURE = 3 };

    CSystem(DWORD id, int measureCount = 0, CSystemManager* grid = nullptr, int index = 0);
    ~CSystem() override;

    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    CSystemManager* GetGrid() const { return m_grid; }
    void SetGrid(CSystemManager* grid) { m_grid = grid; }
    CPart* GetPart() const;
    // The document settings of the score the bar belongs to; null without one.
    IPropertiesOwner* GetDocProperties() const;

    // Neighbours: through the barlines when they are there, else through the grid.
    CSystem* GetNextSystem() const;
    CSystem* GetPrevSystem() const;

    CBarlineChunk* GetStartBarline() const { return m_startBarline; }
    CBarlineChunk* GetEndBarline() const { return m_endBarline; }
    // Stores the barline of one side (the barline's AttachBar calls this); ClearBarline empties it.
    void SetBarline(bool atStart, CBarlineChunk* barline);
    void ClearBarline(bool atStart) { SetBarline(atStart, nullptr); }
    // The bar number at the start barline (0 without one).
    int GetStartNumber() const;
    // Layout break 1 at the start barline: a new page line (and page) begins here.
    bool HasLineBreakBefore() const;
    // Layout break 2 at the start barline: never break the line before this bar.
    bool IsKeptWithPrevious() const;
    // The width, plus the joined width of the bar after while the end barline keeps them together.
    int GetJoinedWidth() const;

    int GetWidth() const { return m_width; }
    // Room at the start and end of the bar that the layout reserves (clef, key, time signature).
    int GetLeftInset() const { return m_leftInset; }
    int GetRightInset() const { return m_rightInset; }
    void SetInsets(int left, int right)
    {
        m_leftInset = left;
        m_rightInset = right;
    }
    int GetJustifiedWidth() const { return m_justifiedWidth; }
    // Widths below 1 become 1; sets the justified width too.
    void SetWidth(int width);
    // Through COpSystemResize when the transaction keeps a history, else SetWidth.
    void ChangeWidth(COperationTransaction& transaction, int width);
    void SetJustifiedScale(double factor);

    // n = 0..4 the layout parameters, 5 the time-signature lock (0 or 1); 0 for other n.
    int GetFavSysParam(int n) const;
    // Parameter 0 is stored in 16 bits: it is clamped to -32768..32767 so that it reloads as set.
    void SetFavSysParam(int n, int value);
    // Through COpSystemFavSysParam when the transaction keeps a history, else SetFavSysParam.
    void ChangeFavSysParam(COperationTransaction* transaction, int n, int value);
    // Every measure's parameters (CMeasure::CopyParamsTo, for slots where both bars have one), then
    // layout parameters 0..3 to the other bar, and 4 (space above) too unless withVisibility is set.
    void CopyParamsTo(CSystem& other, COperationTransaction* transaction, bool withVisibility, bool sizesOnly) const;
    bool IsLockFlagSet() const { return m_lockedToTimeSignature; }
    // The lock flag, unless the document plays every bar as written (setting 8321 is 1).
    bool IsLockedToTimeSignature() const;
    // Hands IsLockedToTimeSignature to the bar's MIDI partner (its system), which then measures and
    // plays the bar by the time signature or by its content.
    void SyncTimeSignatureLock();
    // Every measure's time recalculation, in slot order.
    void RecalcTimes();
    // RecalcTimes, then the events of every staff arranged in time columns (CBarLayout), the bar
    // widened once when they do not fit; every move and the widening through the transaction.
    void ArrangeEvents(COperationTransaction& transaction);
    // The same pass, run where the bar's times changed.
    void RecalcTimesAndFit(COperationTransaction& transaction) { ArrangeEvents(transaction); }
    // Content length := the largest of the measures' content lengths.
    void UpdateContentLength();
    // The rhythm check's helpers: flag every measure; whether a measure in a slot above is flagged.
    void FlagAllIrregular();
    bool IsIrregularAbove(int slot) const;

    int GetMultiRest() const { return m_multiRest; }
    // Stores the count and renumbers the grid's bars.
    void SetMultiRest(int count);
    // Sets the count in one step "Insert multi-measure rest symbol"; a count other than 0 first
    // deletes every vertical event of the bar.
    void ChangeMultiRest(COperationTransaction& transaction, int count);
    // A whole-bar rest in every measure; every measure of a main staff shown.
    void InsertBarRests(COperationTransaction& transaction);
    void ShowMainMeasures(COperationTransaction& transaction);
    int CountVerticalEvents() const;
    int GetStartTempo() const { return m_startTempo; }
    void SetStartTempo(int bpm) { m_startTempo = bpm; }
    int GetContentLength() const { return m_contentLength; }

    // Measure slots, one per staff index.
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMeasure* GetMeasure(int slot) const;
    // Whether any measure cell of the bar is selected as a whole.
    bool HasWholeMeasureSelected() const;
    // The measure's id; for an empty slot the id the record listed there (0 when none).
    DWORD GetMeasureId(int slot) const;
    // Appends a slot that holds only an id (readers of other record shapes).
    void AddMeasureId(DWORD id);
    // Stores the measure at the slot (growing the slots) and makes this bar its bar; a measure
    // already there is destroyed.
    CMeasure* SetMeasure(int slot, std::unique_ptr<CMeasure> measure);
    // Hands the slot's measure out; the slot stays, empty.
    std::unique_ptr<CMeasure> TakeMeasure(int slot);
    // An empty slot at the index (clamped); the slots from there move down.
    void InsertMeasureSlot(int slot);
    // Takes the slot out (the slots after it move up); its measure is destroyed.
    void RemoveMeasureSlot(int slot);
    // Sets the number of slots; measures of slots that go are destroyed.
    void ResizeMeasureSlots(int count);
    int IndexOfMeasure(const CMeasure* measure) const;
    // The bar's measure of the next (previous) staff after the measure's; null past the last
    // (first) staff or for a measure not in this bar. With skip, empty slots and measures the page
    // layout does not show on their line are passed over.
    CMeasure* GetLowerMeasure(const CMeasure* measure, bool skip) const;
    CMeasure* GetUpperMeasure(const CMeasure* measure, bool skip) const;
    // The id of the signature in force; before links are resolved, the id of the record.
    DWORD GetTimeSignatureId() const;
    void SetTimeSignatureId(DWORD id);

    CTimeSignatureChunk* GetTimeSignature() const { return m_timeSignature; }
    // Stores the signature in force; a bar that had one and gets another first leaves the old
    // one's list (which may then be destroyed). The signature's AddSystem and RemoveSystem call it.
    void SetTimeSignature(CTimeSignatureChunk* signature);
    // Forgets the signature without telling it (the signature is going away).
    void DropTimeSignature(const CTimeSignatureChunk* signature);
    // Whether the signature in force begins at this bar.
    bool HasOwnTimeSignature() const;
    // Room the layout reserves for a signature that begins here: 2 x unit, else 0.
    int GetTimeSignatureSpace(int unit) const;
    // Sets the metre from this bar on. When the signature in force already has this fraction
    // nothing changes; otherwise a signature that begins at an earlier bar (or none) gives way to
    // a new one that begins here and runs up to the next bar where another begins. Fractions
    // outside the accepted ones become 4/4. With an undo history the insertion and the change are
    // recorded as one step "Change time signature". Returns the signature in force.
    CTimeSignatureChunk* ChangeTimeSignature(COperationTransaction* transaction, int numerator, int denominator);
    CTimeSignatureChunk* ChangeTimeSignature(int numerator, int denominator) { return ChangeTimeSignature(nullptr, numerator, denominator); }

    void UnhighlightAll();

    // Measures on main staves (staff kind 0): the n-th of them (null past the last) and how many
    // of them are visible.
    CMeasure* GetMainMeasure(int n) const;
    int CountVisibleMainMeasures() const;
    // Whether a measure at the slot or after it is visible; whether every measure is hidden.
    bool HasVisibleMeasureFrom(int slot) const;
    bool AreAllMeasuresHidden() const;
    void ClearWholeSelection();

    // Removal (SystemEdits.cpp). Delete hands the time signature, key signatures and opening clefs
    // to the next bar, deletes the measures and the bar's settings and removes the bar with its
    // start barline, its end barline passing to the previous bar. With a history every step is
    // recorded and ends in COpSystemDel; a bar holding what no recorded step removes yet (a time
    // signature that begins here, measures whose deletion cannot be recorded) is left whole. False
    // when nothing was removed (also for the only bar).
    bool Delete(COperationTransaction& transaction);
    // Records the width and the barline settings so that the undo of a removal restores them, and
    // deletes the measures' contents without hiding them (with a history, what can be recorded).
    void ClearForDeletion(COperationTransaction& transaction);
    // The doing step of COpSystemDel: the grid takes the bar out (CSystemManager::RemoveSystem),
    // which destroys it. Nothing may use the bar after a true answer.
    bool RemoveFromGrid(bool dropStartBarline, CScoreObjectList* removed);
    // Whether Delete can record everything the bar holds.
    bool CanRecordDeletion() const;
    // Removes the time signature that begins at this bar; the one in force before carries on
    // over it; recorded with a history. True when the signature went.
    bool DeleteTimeSignature(COperationTransaction* transaction);

    // Edits over the bar's measures (SystemEdits.cpp).
    // Every measure deletes its selected content (CMeasure::DeleteSelection).
    void DeleteSelection(COperationTransaction& transaction);
    // Every measure takes the key of the bar's first visible measure (nothing without one); the
    // measures of the next bar keep theirs.
    void UnifyKeySignatures(COperationTransaction& transaction);
    // The selected vertical events of all the bar's measures.
    int CountSelectedVerticalEvents() const;
    // The main-staff measures selected as a whole are beamed anew (CMeasure::Rebeam); true when
    // any was.
    bool RebeamWholeSelected(COperationTransaction& transaction);
    // A time signature that begins here is deleted and, when the next bar used it, begins again
    // there with its values (recorded with a history).
    void HandOnTimeSignature(COperationTransaction& transaction, CSystem& next);

    // Restructuring (SystemRestructure.cpp).
    // Permutes the measures of the visible main staves: entry j names the main staff whose measure
    // the j-th visible main measure's staff takes. Only a permutation of 0..count - 1 whose count
    // is the number of visible main measures is taken; otherwise nothing changes. Each exchange is
    // recorded as COpSwapMeasures, and the ossia staves of the two staves follow. Mode 8 repeats
    // it on every later bar.
    void ReorderMainStaves(const int* permutation, int count, COperationTransaction& transaction, int mode);
    // "Relink parts": the music of the k-th visible main staff goes to the k-th listed main staff
    // (main indexes, ascending), the measures of the other main staves filling the rest in order;
    // each exchange is recorded as COpSwapMeasures and the ossia staves follow. Only a bar with as
    // many visible main measures as the list is long changes; scope 8 goes on with each following
    // bar until one has another count. Nothing for a list out of order or out of range.
    void RelinkStaves(const int* mainIndexes, int count, COperationTransaction& transaction, int scope);
    // This bar's measures take over the other bar's content slot by slot (CMeasure::AbsorbMeasure);
    // the larger multi-rest count of the two stays when the bar then holds no vertical event.
    void AppendContentOf(CSystem& other, COperationTransaction& transaction, bool keepPositions);
    // A staff for another bar's measure: the first of the trailing run of hidden measures, else a
    // new main staff at the end of the part (answer true). Null staff when neither is possible.
    bool TakeFreeStaff(COperationTransaction& transaction, CStaff*& staff);
    // Moves this bar's visible music onto free staves of the target bar, then deletes this bar.
    // False when the target could not provide a staff (the caller cancels).
    bool MergeInto(CSystem& target, COperationTransaction& transaction);
    // The other bar's music merged into this one.
    bool AbsorbBar(CSystem& other, COperationTransaction& transaction) { return other.MergeInto(*this, transaction); }

    // The measure of the target bar that receives a measure of the source staff: the n-th measure
    // whose staff has the mapped template index, n being that index's count in the paste context,
    // which advances. When the bar has none, a main staff is appended that takes the source
    // staff's template, names and grouping. Null when no staff could be added.
    static CMeasure* FindPasteTarget(CSystem& target, const CStaff& source, COperationTransaction& transaction,
                                     CPasteContext& context);
    // Pastes this bar into the target grid at the bar index: a new bar there (filter byte 1, or no
    // bar at the index), else the bar at the index; every measure (hidden ones only with filter byte 2
    // or 4) into the measure FindPasteTarget picks, cleared first with byte 6; without a filter,
    // with byte 4, or with bytes 1 and 3 the time signature and the line indents; then the barline
    // (start with byte 0, else end, unless byte 4) and the multi-rest count. Answers the target bar,
    // null when none could be made.
    CSystem* PasteInto(CSystemManager& targetGrid, int barIndex, COperationTransaction& transaction,
                       CPasteAssociationsMap* associations, CPasteContext* filter) const;
    // Whether every measure is empty (CMeasure::IsEmpty) and no time signature begins here.
    bool IsEmpty() const;
    // Each measure whose end clef is a change of its own (or that opens the part) and that has a
    // next measure without a clef at its start gives that measure a new clef of the same kind at
    // position 0, so that the change survives this bar's removal.
    void CarryClefChangesToNext();
    // An empty bar (IsEmpty) carries its clef changes on and leaves the grid, dropping its start
    // barline (dropStartBarline) or its end barline (see RemoveFromGrid). False when the bar is not
    // empty or is the grid's only bar; nothing may use the bar after a true answer.
    bool RemoveIfEmpty(bool dropStartBarline, CScoreObjectList* removed);

    // Link slots for loading: measures, part, the two barlines, the time signature.
    void PrepareLinkTable();
    // Barlines this bar took while links were resolved; the grid adopts them after the load.
    std::vector<std::unique_ptr<CBarlineChunk>>& LoadedBarlines() { return m_loadedBarlines; }
    // The time signature this bar took while links were resolved; the grid adopts it.
    std::unique_ptr<CTimeSignatureChunk>& LoadedTimeSignature() { return m_loadedTimeSignature; }

    // Whether the links broke an ownership rule: a measure listed here that another bar had taken,
    // or an id listed twice.
    bool HasLoadFault() const { return m_loadFault; }

    // The bar's record, then its measures' records, then the time
    // signature's record when it begins here (when only marked objects are written: and is marked).
    void Save(CQsnWriteStream& stream, bool markedOnly);
    void Read(CQsnReadStream& stream) override;
    void ResolveLink(CLinkCandidate& candidate) override;
    // The time signature when it begins here, the measures with their contents, then the bar.
    void CollectObjects(CScoreObjectList& list) override;
    // The bar's marked flag and the time signature's in force (also one that begins earlier).
    void SetMarked(BOOL flag) override;
    // The bar's flag follows its selection; the signature in force marks itself by its own
    // selection, and a marked signature marks the bar.
    void MarkSelected() override;

private:

    int m_multiRest = 0;
    int m_index = 0;
    int m_startTempo = kDefaultStartTempo;
    CSystemManager* m_grid = nullptr;
    int m_width = kDefaultWidth;
    int m_justifiedWidth = kDefaultWidth;
    int m_favSys0 = 0;   // line spacing above and below
    int m_favSys4 = 0;   // extra space above the line
    bool m_lockedToTimeSignature = true;
    int m_contentLength = 0;
    int m_favSys1 = 0;   // left indent
    int m_favSys2 = 0;   // right indent
    int m_favSys3 = 0;   // staff names position
    CBarlineChunk* m_startBarline = nullptr;
    CBarlineChunk* m_endBarline = nullptr;
    std::vector<std::unique_ptr<CBarlineChunk>> m_loadedBarlines;
    CTimeSignatureChunk* m_timeSignature = nullptr;
    std::unique_ptr<CTimeSignatureChunk> m_loadedTimeSignature;
    std::vector<std::unique_ptr<CMeasure>> m_measures;
    int m_leftInset = 0;
    int m_rightInset = 0;
    CIdIndex m_measureIndex;   // the measure ids of the record, while links are resolved
    bool m_loadFault = false;
};

// Exchanges the measures of the ossia staves of two main staves in the two bars, the i-th above
// (below) with the i-th above (below), creating on either side the ossia staves it lacks. True
// when any exchange was recorded.
bool SwapOssiaMeasures(COperationTransaction& transaction, CStaff* staffA, CSystem* barA, CStaff* staffB, CSystem* barB);
