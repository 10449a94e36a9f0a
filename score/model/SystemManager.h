// CSystemManager: a part's grid of bars by staves. It owns the bars in playing order, the staves
// from top to bottom and the barlines between the bars (a grid of n bars has n + 1, bar j ending
// at the barline where bar j + 1 starts). It answers index lookups, numbers the bars and writes
// the grid's records behind the part's record.
//
// The grid owns the staves; the measure cells are owned by their bars and pointed to by their
// staves. The grid owns the time signatures; each bar points to the one in force and each
// signature lists its bars.
#pragma once

#include "score/model/PageFormat.h"
#include "score/model/ScoreObject.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

class CBarlineChunk;
class CLongChunkEnd;
class CMeasure;
class CPart;
class CScorePage;
class CStaff;
class CSystem;
class CTimeSignatureChunk;
class CQsnWriteStream;

class COperationTransaction;
class CPasteAssociationsMap;
class CProgressWorker;
class CString;
struct CPasteContext;

// A pagination pass that makes only the lines and pages may make part of them again
// (CPart::SetSystemsPerLine sizes one line at a time and needs only that line): the range of
// CSystemManager::Paginate says which part.
struct CPaginationRange {
    // The pages came from the last pagination and since then only the widths of bars from
    // this index on changed: the lines those widths cannot change (each ends, with the bar
    // after it, before that bar) stay as they are and the walk goes on from there, as a whole
    // pagination would. -1: everything is made again; the bar count: nothing changed.
    int firstChangedBar = -1;
    // The walk stops once every bar up to this one is on a placed line (the pages after are
    // not made); -1: it goes to the end.
    int lastBar = -1;
};

class CSystemManager {
public:
    static constexpr int kNotFound = 0x7FFFFFFF;
    static constexpr int kMaxStaves = 100;

    explicit CSystemManager(DWORD* idCounter = nullptr);
    virtual ~CSystemManager();
    CSystemManager(const CSystemManager&) = delete;
    CSystemManager& operator=(const CSystemManager&) = delete;

    CPart* GetPart() const { return m_part; }

    // The smallest grid: one staff, one bar with one measure, and the bar's two barlines.
    void Init(CPart* part, DWORD staffId, DWORD barId, DWORD measureId, DWORD startBarlineId, DWORD endBarlineId);
    // Empty slots for a load: staffCount staff rows and barCount bar slots.
    void Prepare(CPart* part, int staffCount, int barCount);
    void SetStaffId(int i, DWORD id);
    // Store a loaded staff or bar at i, growing the vector with empty slots when needed; each takes
    // this grid and i as its index.
    void PlaceStaff(int i, std::unique_ptr<CStaff> staff);
    void PlaceSystem(int i, std::unique_ptr<CSystem> bar);

    // After links are resolved: every bar slot must be filled, and each boundary between bars must
    // have one barline. Bar j's end barline and bar j + 1's start barline are made one (the end
    // barline wins when they differ), the grid takes ownership of the barlines in grid order and
    // their bar and part links are set from that order. Barlines left over go to `discarded`.
    // Then the staves and measures: a staff row without its record gets a new staff, every bar
    // gets one measure slot per staff, and empty cells get new hidden measures; key signatures
    // that measures took pass to their staves.
    // False when the grid cannot be repaired (an empty bar slot, no bar, a boundary without a
    // barline, or one barline at two boundaries) or breaks an ownership rule: an object listed by
    // an owner after another had taken it, an id listed twice in one list, a measure whose bar or
    // staff is not the one that holds it, a staff slot naming another cell's measure, more
    // measure slots in a bar than staves.
    bool FinishLoad(CScoreObjectOwners& discarded);
    // What the load of a whole score has the check do with each measure while it is at hand.
    struct LoadWalk {
        CScoreObjectList* measureObjects = nullptr;   // gets the measure with what its CollectObjects lists
        CScoreObjectList* emptyEvents = nullptr;      // gets its events of exactly the event class without a voice
        bool finishMeasures = false;                  // the measure takes its AfterLoad (sorts its elements)
    };
    bool FinishLoad(CScoreObjectOwners& discarded, const LoadWalk& walk);
    // Every staff relinks its key signatures and clefs; then one pitch pass over the grid.
    void RelinkKeysAndClefs();
    // Every bar's time recalculation.
    void RecalcTimes();
    // Every bar hands its time-signature lock to its MIDI partner (CSystem::SyncTimeSignatureLock).
    void SyncTimeSignatureLocks();
    // What RelinkKeysAndClefs and then RecalcTimes do, with each bar's times taken right after its
    // pitches, while its elements are at hand: the times of a bar depend on its own elements only,
    // and the pitch pass never reads a time. The dynamics of every staff are relinked in the same
    // walk (what a staff's RelinkDynamics does), so the end of a load needs no other walk.
    // At the end of a load each bar first places the voices of its events (what PlaceLoadedVoices
    // does): with kFinishStemsAndPlaceVoices its plain stems take their AfterLoad before.
    enum class LoadedEvents { kLeave, kPlaceVoices, kFinishStemsAndPlaceVoices };
    void RelinkKeysAndClefsAndRecalcTimes(LoadedEvents events = LoadedEvents::kLeave);
    // Every vertical event of every staff places its voices again.
    void UpdateVoicePlacement();

    // Time signatures.
    int GetTimeSignatureCount() const { return static_cast<int>(m_timeSignatures.size()); }
    CTimeSignatureChunk* GetTimeSignature(int i) const;
    // A new signature with the id that begins at the bar and governs it and the bars after it up
    // to the next bar where another signature begins; null, nothing changed, when one begins there.
    CTimeSignatureChunk* InsertTimeSignature(CSystem* bar, DWORD id);
    // Destroys a signature this grid owns (its bars are detached first); others are left alone.
    void DestroyTimeSignature(CTimeSignatureChunk* signature);
    // Carries signatures forward: walking the bars in order, a bar without one joins the signature
    // in force in the bar before. A signature that would come back after another one began gives
    // way to the one in force, so each signature governs one run of bars.
    void LinkTimeSignatures();
    // Each bar hands the next one its start tempo: the quarter tempo of its latest tempo mark or
    // word (staves in order, elements in measure order; of equal times the first found), else its
    // own start tempo. The first bar's start tempo stays.
    void CarryTempo();
    // A new object id from the document's counter; without one, one above every id of the grid.
    DWORD NewObjectId();
    // The document's id counter; null without a document.
    DWORD* GetIdCounter() const { return m_idCounter; }

    int GetSystemCount() const { return static_cast<int>(m_bars.size()); }
    CSystem* GetSystem(int i) const;
    CSystem* GetFirstSystem() const { return GetSystem(0); }
    CSystem* GetLastSystem() const { return GetSystem(GetSystemCount() - 1); }
    int IndexOfSystem(const CSystem* bar) const;
    CSystem* FindSystemById(DWORD id) const;

    int GetStaffCount() const { return static_cast<int>(m_staves.size()); }
    DWORD GetStaffId(int i) const;
    CStaff* GetStaff(int i) const;
    int IndexOfStaff(const CStaff* staff) const;
    CStaff* FindStaffById(DWORD id) const;
    bool CanAddStaff() const { return GetStaffCount() < kMaxStaves; }
    bool CanDeleteStaff() const { return GetStaffCount() >= 2; }
    // Takes the staff out of the grid: every bar drops the staff's measure slot, the staves after
    // it are renumbered, and the staff is destroyed. Nothing for a staff of another grid.
    void RemoveStaff(CStaff* staff);
    // A new staff of the kind with the id (a new id when 0) at the index (clamped to the staves),
    // with a measure in every bar. measureIds names the measures' ids in bar order; entries that
    // are missing or 0 get new ids, which are written back, so a second creation repeats the first.
    // Null when the grid is full.
    CStaff* CreateStaff(int index, DWORD id, int kind, std::vector<DWORD>& measureIds);
    // Grid edits (GridEdits.cpp). The ones without a transaction are the doing steps of the
    // recorded operations.
    // A new bar with the ids at the index (appended past the last), with one empty measure slot per
    // staff in it and in every staff. Without beforeBarline (and index > 0) the barline that ended
    // the previous bar stays after it and the new barline ends the new bar; with it (or at index 0)
    // the new barline starts the new bar and the old one ends it, so appending with the flag keeps
    // the final barline last. Null when the grid has no bar yet or an id is 0 or already used.
    CSystem* InsertSystemAt(DWORD barId, DWORD barlineId, int index, bool beforeBarline);
    // A bar with new ids at the index, not recorded: a measure in every cell, the width, and a new
    // barline of the kind after it (before it at index 0). In a grid without bars it is the first
    // bar, between two new barlines of the kind. Null when the grid has no staff.
    CSystem* InsertSystemWithMeasures(int index, int width, int barlineKind);
    // InsertSystemAt through COpSystemIns (directly without a history), then a measure for every
    // staff (COpMeasureCreate). Null when the bar could not be made.
    CSystem* InsertSystem(COperationTransaction& transaction, int index, bool beforeBarline);
    // Takes the bar out of the grid. With handEndToPrevious the bar's start barline goes and its
    // end barline ends the previous bar; without it the end barline goes and the start barline
    // starts the next bar. Measures still in the bar go with it; removed objects are listed when a
    // list is given. False for a bar of another grid and for the only bar.
    bool RemoveSystem(CSystem* bar, bool handEndToPrevious, CScoreObjectList* removed);
    // A measure with a new id in the empty cell (COpMeasureCreate with a history, directly
    // without); null when the cell is not empty or out of range.
    CMeasure* CreateMeasure(int barIndex, int staffIndex, COperationTransaction& transaction);
    // CreateMeasure for every bar whose cell of the staff is empty.
    void CreateMissingMeasures(int staffIndex, COperationTransaction& transaction);
    // A new staff of the kind at the index (clamped) through COpStaffIns, which needs an open
    // action; null when it was refused.
    CStaff* InsertStaffAt(COperationTransaction& transaction, int kind, int index);
    // Measures for the staff with the id wherever it lacks one; with a model staff every measure
    // takes the layout parameters and visibility of the model's measure in the same bar. Answers
    // the staff (null when the id is unknown).
    CStaff* CreateStaffMeasures(COperationTransaction& transaction, DWORD staffId, const CStaff* model);
    // Reduces the grid to one staff by one bar: spanning elements, bar contents, then the staves and
    // bars after the first. Only what can be deleted through the transaction goes (see CSystem::Delete).
    void ClearAll(COperationTransaction& transaction);

    // "Delete selection": every bar deletes its selected content and, when all its measures are
    // then hidden, itself; a grid of one bar is cleared instead (ClearAll). The first bar then
    // reorders its voices.
    void DeleteSelection(COperationTransaction& transaction);
    // When every measure is selected as a whole (Select All): each loses its music but its clefs,
    // and the bars stay with their signatures and barlines, unselected. False, and nothing
    // changed, otherwise.
    bool EmptyIfWhollySelected(COperationTransaction& transaction);
    // "Relink parts": every ossia staff shows the measures an ossia range reaches, empties and
    // hides the others, and is deleted when it reaches none.
    void DeleteEmptyOssiaStaves(COperationTransaction& transaction);
    // After bars first..last were pasted: on each staff the first pasted measure drops an opening
    // clef that repeats the clef in force before it, and the measure after the last one gets the
    // clef in force before the paste when the pasted range ended in another clef. Clef edits are
    // not recorded, so with a history nothing changes.
    void FixClefsAfterPaste(int firstBar, int lastBar, COperationTransaction& transaction);
    // Pastes every bar of this grid into the target grid from the bar index on (CSystem::PasteInto),
    // then, when the filter pastes clefs, repairs the clefs around the pasted bars; every staff the
    // association map knows then pastes its spanning elements and voice settings into its mapped
    // staff, and the target part refreshes its bracketing. Answers the first pasted bar (null when
    // nothing was pasted).
    CSystem* PasteInto(CSystemManager& target, COperationTransaction& transaction, CPasteAssociationsMap* associations,
                       CPasteContext* filter, int firstBar);
    // The first staff; with visibleOnly the first staff that has a visible measure (null when none).
    CStaff* GetFirstStaff(bool visibleOnly) const;
    // Every bar with a multi-rest count of 2 to CPart::kMaxExpandedRests gets count - 1 new bars
    // after it and its count reset; larger counts stay as they are.
    void ExpandMultiRests(COperationTransaction& transaction);
    // The texts of every measure take the mapped style (styles the map lacks stay).
    void RemapTextStyles(COperationTransaction* transaction, const std::map<int, int>& styleMap);

    // Exchanges the measure of staff 1 in bar 1 with the measure of staff 2 in bar 2 (both slots
    // of the bars and of the staves), then both staves relink their keys and clefs. False when a
    // staff is not of this grid or a bar index is out of range.
    bool SwapMeasures(CStaff* staff1, int bar1, CStaff* staff2, int bar2);

    // Every bar's times, then its events arranged in time columns and the bar widened when they do
    // not fit ("Format score").
    void FormatBars(COperationTransaction& transaction);
    // The same for every bar that holds a wholly selected measure ("Apply auto space"); true when
    // any bar did.
    bool FitWholeSelectedBars(COperationTransaction& transaction);
    // "Align symbols": every element of the tag in every measure of every staff (only the selected
    // ones when asked) takes the lowest height found among them, keeping its own staff bits. False
    // when there is none.
    bool AlignSymbols(COperationTransaction& transaction, DWORD tag, bool selectedOnly);

    // Staff passes of the editing commands (GridPasses.cpp): each staff in order; the answers are
    // true when any staff answered true.
    bool FlipSelectedStems(COperationTransaction& transaction);
    // "Beam notes": on every staff with a selected chord, the selected chords leave their beams;
    // unless they all had formed one beam, new beams join them voice by voice (normal chords,
    // then grace chords). Beams left with one member are dropped, empty ones deleted.
    void BeamSelection(COperationTransaction& transaction);
    void SplitVoices(COperationTransaction& transaction);
    void SetDefaultVoices(COperationTransaction& transaction);
    void ChangeHairpinVelocities(COperationTransaction& transaction, int begin, int end, int kind);
    void ChangeCrescendoVelocities(COperationTransaction& transaction, int begin, int end, int kind);
    void ChangeSlurDurations(COperationTransaction& transaction, int value, int off);
    void ChangeTrillValues(COperationTransaction& transaction, int value);
    void ChangeAccelerandoValues(COperationTransaction& transaction, int begin, int end, int kind);
    void ChangeTuplets(COperationTransaction& transaction, int key1, int key2, const CString& text);
    // Every selected note of the part takes the head kind.
    void SetHeadKindOfSelected(COperationTransaction& transaction, int headKind);
    // Every staff: its key signatures (clefs) replaced by one at its first measure with the key
    // (clef) of its first visible measure.
    void UnifyKeySignatures(COperationTransaction& transaction);
    void UnifyClefs(COperationTransaction& transaction);
    // Every bar: each measure takes the key of the bar's first visible measure.
    void UnifyBarKeySignatures(COperationTransaction& transaction);
    // Every staff, measure by measure: two selected voices swap their placements ("Swap stems"),
    // the selected stems toggle their half-beam direction, lose their articulations, and the
    // selected stems and rests move by steps and staves.
    void SwapStems(COperationTransaction& transaction);
    void FlipHalfBeams(COperationTransaction& transaction);
    void DeleteSelectedArticulations(COperationTransaction& transaction);
    void MoveSelection(COperationTransaction& transaction, int steps, int staves);
    // "Vertical alignment": with one selected vertical event in the grid, every measure spreads
    // the selected voices of its selected events over new events; with more, every measure merges
    // its selected events that follow each other; then each staff's first measure reorders its
    // voices. Nothing without a selected event.
    void AlignVertically(COperationTransaction& transaction);
    // The lower staff gets pan 14, the upper pan 114 (CStaff::SetPanAllVoices); a staff of
    // another grid, or none, is passed over.
    void SetPianoPan(COperationTransaction& transaction, CStaff* lower, CStaff* upper);
    // "Apply auto beams": every bar beams its wholly selected main-staff measures anew; true when
    // any bar did.
    bool RebeamWholeSelected(COperationTransaction& transaction);
    // One row of four voices per staff for the first kMaxStaves staves: 1 where the voice holds
    // something (GetVoiceUsage, zeroed first); DeleteVoices deletes every voice whose entry is 0.
    static constexpr int kVoiceColumns = 4;
    using VoiceTable = std::array<int, kMaxStaves * kVoiceColumns>;
    void GetVoiceUsage(VoiceTable& table) const;
    void DeleteVoices(COperationTransaction& transaction, const VoiceTable& table);
    // Every bar present: FavSys parameter 0 := value.
    void SetBarSpacing(COperationTransaction& transaction, int value);
    // Every bar's measures and time signature leave the selection; answers the bar count.
    int DeselectAll();

    // The barlines in grid order: barline j starts bar j.
    int GetBarlineCount() const { return static_cast<int>(m_barlines.size()); }
    CBarlineChunk* GetBarline(int i) const;

    // Numbers the barlines from the document's starting number (0 without a score): a multi-rest
    // of k >= 2 bars takes k numbers; every bar takes its index.
    void NumberMeasures();
    // The bar whose number is n, or the multi-rest bar that covers n; null when none.
    CSystem* FindBarByNumber(int n) const;
    int GetFirstMeasureNumber() const;
    int GetLastMeasureNumber() const;
    // The width of one line holding every bar, with the first bar's indents.
    long long GetTotalWidth() const;

    // Deletes the pages and makes them again: bars go onto page lines as many as fit across the
    // usable width of the page's format (a bar whose start barline has layout break 1 begins a new
    // line and page, one with break 2 stays with the bar before), and each finished line is offered
    // to the current page, then to a new page with the next format (the list's cursor starts
    // again). In one-line mode every bar goes onto one line of one page as wide as the line and as
    // high as its content. Every line is laid out again at the end.
    // Without layOut only the lines and pages are made (what a caller needs to find a bar's line
    // and width); LayOutPages then does the rest on the pages as they are. Such a pass may make
    // only part of them again (CPaginationRange); a pass that lays out makes them all.
    void Paginate(std::vector<std::unique_ptr<CScorePage>>& pages, CPageFormatList& formats, bool oneLine,
                  bool showTitle, bool showComposer, bool layOut = true, CPaginationRange range = {});
    // The spanning elements rebuild their segments on the justified bars and every line is laid
    // out again.
    void LayOutPages(const std::vector<std::unique_ptr<CScorePage>>& pages);

    void WriteStaffIds(CQsnWriteStream& stream) const;
    void WriteSystemIds(CQsnWriteStream& stream) const;
    void SaveStaves(CQsnWriteStream& stream, bool markedOnly);
    // The first bar's start barline, then each bar followed by its end barline.
    void SaveSystems(CQsnWriteStream& stream, bool markedOnly);

    virtual void SetMarked(BOOL flag);
    virtual bool MarkSelected();
    virtual void CollectObjects(CScoreObjectList& list);
    // What CollectObjects lists but the measures and their contents: the bars with their own time
    // signatures, the barlines and the staves (a bar of a derived class lists itself whole).
    void CollectObjectsAboveMeasures(CScoreObjectList& list);
    void UnhighlightAll();

private:
    // For Paginate with firstChangedBar: drops the lines and pages from the first line the change
    // can reach and answers the walk's state where that line began (its first bar, the usable
    // width, the next page's index, the formats' cursor); false when all must be made again.
    bool KeepUnchangedLines(std::vector<std::unique_ptr<CScorePage>>& pages, CPageFormatList& formats, int firstChangedBar,
                            size_t& first, long long& usable, int& nextIndex) const;
    bool FinishStaves(const LoadWalk& walk);
    // Every staff links its key signatures and clefs; the number of bars of the longest staff.
    int LinkKeysAndClefsOfStaves();
    // The pitch pass of every measure of bar j, staff by staff.
    void RecalcPitchesOfBar(int j);
    // Records and anchors keep only the links both sides name (see CLongChunkData); anchors are
    // the spanning-element anchors of the grid's measures, in any order.
    bool ConfirmSpanningLinks(const std::vector<CLongChunkEnd*>& anchors);

    struct StaffRow {
        DWORD id = 0;
        std::unique_ptr<CStaff> staff;
    };

    CPart* m_part = nullptr;
    std::vector<std::unique_ptr<CSystem>> m_bars;
    std::vector<StaffRow> m_staves;
    std::vector<std::unique_ptr<CBarlineChunk>> m_barlines;
    std::vector<std::unique_ptr<CTimeSignatureChunk>> m_timeSignatures;
    DWORD* m_idCounter;
};
