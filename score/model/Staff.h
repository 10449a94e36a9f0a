// CStaff: one staff of a part through all of its bars, the row of the part's grid. It points to
// its measure in every bar (the bars own the measures), owns the key signatures that begin on it
// and the spanning elements that run along it, and keeps the staff-wide settings: kind (main
// staff or ossia above or below its main staff), instrument template, name and abbreviation,
// the grouping flags of barlines, brackets and braces, the instruments of its four voices and its
// drum map.
#pragma once

#include "platform/core/CString.h"
#include "score/model/ScoreObject.h"
#include "score/stream/DrumMap.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

class CInstrumentTemplateList;
class IScoreModelDocument;
class IVoiceInstrument;
class CKeySignatureChunk;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CSystem;
class CPart;
class CSystemManager;
class COperationTransaction;
class CQsnWriteStream;
class CProgressWorker;
class CPasteAssociationsMap;
struct CPasteContext;

class CStaff : public CScoreObject {
public:
    enum Kind { KIND_MAIN = 0, KIND_OSSIA_ABOVE = 1, KIND_OSSIA_BELOW = 2 };
    enum LinkSlot { LINK_PART = 0, LINK_MEASURES = 1, LINK_SPANNING = 2 };
    // Grouping flags: member, start and end bit of the barline, bracket and grand-staff groups.
    enum : DWORD {
        GROUP_BARLINE = 0x1, GROUP_BARLINE_START = 0x2, GROUP_BARLINE_END = 0x4,
        GROUP_BRACKET = 0x10, GROUP_BRACKET_START = 0x20, GROUP_BRACKET_END = 0x40,
        GROUP_GRAND = 0x100, GROUP_GRAND_START = 0x200, GROUP_GRAND_END = 0x400,
    };
    static constexpr DWORD kDefaultGrouping = 7;
    static constexpr int kVoices = 4;
    static constexpr WORD kVersionVoiceBlocks = 521;

    explicit CStaff(DWORD id);
    // Frees the key signatures and spanning elements; unbinds the voice instruments and frees the
    // ones no list holds. The measures belong to the bars.
    ~CStaff() override;

    // A staff the grid creates: grid, index, barCount empty measure slots and four new voice
    // instruments bound to it.
    void Init(CSystemManager* grid, int index, int barCount);
    CSystemManager* GetGrid() const { return m_grid; }
    void SetGrid(CSystemManager* grid) { m_grid = grid; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    CPart* GetPart() const;

    // Measure slots, one per bar.
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMeasure* GetMeasure(int bar) const;
    // Stores the measure at the bar's slot (growing the vector) and makes this its staff.
    void SetMeasure(int bar, CMeasure* measure);
    void InsertMeasure(int position, CMeasure* measure);
    // Takes the slot out; the slots after it move up.
    void RemoveMeasureSlot(int bar);
    // Empties the slot; without keepSlot every empty slot is then removed.
    CMeasure* TakeMeasure(int bar, bool keepSlot);
    int IndexOfMeasure(const CMeasure* measure) const;
    CMeasure* FindMeasureById(DWORD id) const;
    CMeasure* GetFirstVisibleMeasure() const;
    bool HasVisibleMeasure() const { return GetFirstVisibleMeasure() != nullptr; }

    CStaff* GetNextStaff() const;
    CStaff* GetPrevStaff() const;
    // Index among the main staves; -1 for an ossia staff.
    int GetMainIndex() const;
    // The start clef of the first measure is a percussion (tablature) clef.
    bool IsPercussion() const;
    bool IsTablature() const;

    int GetKind() const { return m_kind; }
    // Stored in one byte: clamped to 0..255.
    void SetKind(int kind);
    // -1 for an ossia staff; else the consecutive ossia staves above (below) it.
    int CountOssiaAbove() const;
    int CountOssiaBelow() const;
    // i = 0 is the topmost above and the nearest below; null out of range or on an ossia staff.
    CStaff* GetOssiaAbove(int i) const;
    CStaff* GetOssiaBelow(int i) const;

    // The i-th ossia staff above (below); when i is the count, a new one is inserted through the
    // transaction next to the others, its measures taking the sizes of the model's first measure.
    // Null on an ossia staff and for i past the count.
    CStaff* GetOrCreateOssiaAbove(COperationTransaction& transaction, int i, const CStaff* model);
    CStaff* GetOrCreateOssiaBelow(COperationTransaction& transaction, int i, const CStaff* model);
    // Records COpSwapMeasures for the two cells; false when it was refused.
    static bool SwapMeasures(COperationTransaction& transaction, CStaff* staffA, CSystem* barA, CStaff* staffB, CSystem* barB);
    // For an ossia staff: a measure an ossia range reaches ('oss~') is shown; any other visible
    // measure loses its elements but clefs and is hidden. True when some measure is reached, and
    // always for a main staff.
    bool SyncOssiaVisibility(COperationTransaction& transaction);
    // Names: ossia staves are named by their kind; else the own text, or the template's.
    CString GetName() const;
    CString GetAbbreviation() const;
    const CString& GetOwnName() const { return m_name; }
    const CString& GetOwnAbbreviation() const { return m_abbreviation; }
    void SetName(const CString& name) { m_name = name; }
    void SetAbbreviation(const CString& abbreviation) { m_abbreviation = abbreviation; }
    // Texts equal to the template's are stored empty.
    void ChangeNameAndAbbreviation(COperationTransaction* transaction, const CString& name, const CString& abbreviation);
    int GetInstrumentTemplate() const { return m_template; }
    void SetInstrumentTemplate(int index) { m_template = index; }
    // Recorded as COpStaffTemplate with a history, else set directly.
    void ChangeInstrumentTemplate(COperationTransaction* transaction, int index);
    // Brings the first track-name MIDI element of the measures in line with the display name: an
    // ossia staff keeps none; a main staff's is renamed, or inserted into the first measure (with
    // a transaction, or directly with an id from the document's counter).
    void UpdateTrackNameElement(COperationTransaction* transaction);
    // Under the label "Change controller value": a pan controller element (controller 10, the
    // 7-bit pan in the upper bits of the 14-bit value) per voice at the start of the first measure.
    void SetPan(COperationTransaction* transaction, int pan);
    // The score's template list; null without a score.
    const CInstrumentTemplateList* GetInstrumentTemplates() const;

    DWORD GetGroupingFlags() const { return m_grouping; }
    void SetGroupingFlags(DWORD flags) { m_grouping = flags; }
    void ChangeBracketing(COperationTransaction* transaction, DWORD flags);
    // Both staves lie in one grand-staff group.
    bool IsGroupedWith(const CStaff* other) const;
    // Every measure refreshes the copies of its pedal marks (after the grouping changed).
    void RelinkPedals();

    // Voice instruments. The document is the one given, else the one reached through grid, part
    // and score. A percussion staff plays every voice through the document's percussion
    // instrument (null without a document), which is not stored in the voice's slot; otherwise
    // the slot's instrument, created and bound on first use. Null for a voice outside 0..3.
    IVoiceInstrument* GetVoiceInstrument(int voice, IScoreModelDocument* document = nullptr);
    // A new instrument of the document's list; without a list a free-standing one the staff owns.
    IVoiceInstrument* NewVoiceInstrument(IScoreModelDocument* document = nullptr);
    // Puts the instrument into the voice's slot and binds it to (this staff, voice).
    void LinkVoiceInstrument(IVoiceInstrument* instrument, int voice);
    // Hands the free-standing voice instruments to the document's list, which plays them from now.
    void RegisterVoiceInstruments();
    // The own program of the voice's instrument, else the template's, else 0.
    int GetVoiceProgram(int voice);
    bool UsesTemplateProgram(int voice);
    // Stores the program as it is (255: the template's).
    void SetVoiceProgram(int voice, int program);
    CString GetVoiceInstrumentName(int voice);
    // The template's own program is stored as 255, so the voice follows later template changes.
    void ChangeVoiceInstrument(COperationTransaction* transaction, int voice, int program);
    // The document reached through grid, part and score; null when there is none.
    IScoreModelDocument* GetModelDocument() const;

    const CDrumMap& GetDrumMap() const { return m_drumMap; }
    void SetDrumMap(const CDrumMap& map) { m_drumMap = map; }
    // One action "Change Drum Set" holding COpStaffDrumSet with a history, else set directly.
    void ChangeDrumMap(COperationTransaction* transaction, const CDrumMap& map);

    // Staff-wide edits (StaffEdits.cpp), each through the transaction.
    // Spanning elements of one kind, in list order. Hairpins and crescendo lines of another kind
    // than 1 or 2 change nothing; tuplets match on their count and "in the time of".
    void ChangeHairpinVelocities(COperationTransaction& transaction, int begin, int end, int kind);
    void ChangeCrescendoVelocities(COperationTransaction& transaction, int begin, int end, int kind);
    void ChangeSlurDurations(COperationTransaction& transaction, int value, int off);
    void ChangeTrillValues(COperationTransaction& transaction, int value);
    void ChangeAccelerandoValues(COperationTransaction& transaction, int begin, int end, int kind);
    void ChangeTupletData(COperationTransaction& transaction, int key1, int key2, const CString& text);
    // The matching tuplets that start after the given one, while each lies in the measure of the
    // last match or the one after it; the given tuplet itself is left to the caller.
    void ChangeTupletHidden(COperationTransaction& transaction, int key1, int key2, const CLongChunkData* tuplet,
                            bool hidden);
    // Every note of a chord of the duration kind takes the head kind (the note dialog's "apply to
    // all similar note values").
    void SetHeadKindForValue(COperationTransaction& transaction, int durationKind, int headKind);

    // Beams of the selection. BeamSelection makes one beam of the selected chords shorter than a
    // quarter of the voice with the grace flag. UnbeamSelection takes the selected chords out of
    // their beams and answers whether all had one and the same beam (true for none selected).
    // DropLoneBeams takes every chord out of a beam left with fewer than two members (unless the
    // beam is marked for clean-up).
    void BeamSelection(COperationTransaction& transaction, int voice, bool grace);
    bool UnbeamSelection(COperationTransaction& transaction);
    void DropLoneBeams(COperationTransaction& transaction);
    bool HasSelectedChord() const;

    // Selection edits over the staff's chords and rests.
    // Every selected chord flips; when any did, the first measure reorders its voices.
    bool FlipSelectedStems(COperationTransaction& transaction);
    void SplitSelectedStems(COperationTransaction& transaction);
    void SetDefaultVoices(COperationTransaction& transaction);
    // Measure by measure: the placements of two selected voices swapped, the selected stems'
    // half-beam direction toggled, their articulations reset, the selected stems and rests moved
    // by steps and staves.
    void SwapSelectedVoices(COperationTransaction& transaction);
    void FlipHalfBeams(COperationTransaction& transaction);
    void DeleteSelectedArticulations(COperationTransaction& transaction);
    void MoveSelection(COperationTransaction& transaction, int steps, int staves);
    // One action "Change controller value": a pan controller (10, value (pan & 0x7F) x 128) for
    // each voice at the start of the first measure. Answers how many were made (the controller
    // elements come with the MIDI model).
    int SetPanAllVoices(COperationTransaction& transaction, int pan);

    // Voices: whether a vertical event of the staff holds something in the voice, and deleting
    // the voice's chords and rests in the measures from..to (both included; null: the first and
    // the last measure). A voice outside 0..3, or a measure of another staff, changes nothing.
    bool HasVoiceContent(int voice) const;
    void DeleteVoiceInRange(COperationTransaction& transaction, const CMeasure* from, const CMeasure* to, int voice);

    // Layout parameters of the measures. The first three store directly.
    void SetMeasuresSpaceAbove(int value);
    void SetMeasuresSpaceBelow(int value);
    void SetMeasuresLineSpacing(int value);
    void ChangeMeasureSizes(COperationTransaction& transaction, int above, int below, int staffSpace);
    // Every measure takes the sizes of the first visible one; without one nothing changes.
    void UnifySizes(COperationTransaction& transaction);
    // Bars from..to, both included, to clamped to the last bar; empty slots are skipped.
    void ChangeLineSpacingInRange(COperationTransaction& transaction, int value, int from, int to);
    void ChangeLinesInRange(COperationTransaction& transaction, int from, int to, int lineCount,
                            int firstLinePosition, int hiddenLines);
    void ShowMeasuresInRange(COperationTransaction& transaction, int from, int to);
    void ShowAllMeasures(COperationTransaction& transaction);
    void HideAllMeasures(COperationTransaction& transaction);
    // The hidden measures before the first visible one take its sizes (not when its staff space
    // is -1).
    void CopySizesToLeadingHidden(COperationTransaction& transaction);

    // Clefs and keys.
    void RemoveRedundantClefs(COperationTransaction& transaction);
    void DeleteClefs(COperationTransaction& transaction);
    // The key signatures that begin at a measure of the staff.
    void DeleteKeySignatures(COperationTransaction& transaction);
    // One key signature (one clef) at the first measure, with the key (clef) of the first visible
    // measure; kind 128 count 0 (treble) when it has none.
    void ResetKeySignature(COperationTransaction& transaction);
    void ResetClef(COperationTransaction& transaction);
    // Deletes each key signature equal in count and kind to the one in force before it.
    void RemoveRedundantKeySignatures(COperationTransaction& transaction);
    // When the first measure is hidden and a later one is visible, the clef and the key the first
    // visible measure starts with move back to the first measure: it starts with them, and that
    // measure's own clef or key signature, now repeating what is in force, goes. Nothing else
    // changes; nothing at all when the first measure is visible or none is.
    void RestoreOpening(COperationTransaction& transaction);

    // Conversions. The staff keeps its height: the staff space scales with the line count.
    // Strings outside 2..32 change nothing; tunings (null: none) hold strings pitches, highest
    // string first.
    static constexpr int kMinStrings = 2;
    static constexpr int kMaxStrings = 32;
    void MakeTablature(COperationTransaction& transaction, int strings, const int* tunings, bool reconvert,
                       CProgressWorker* progress);
    void ConvertToNormal(COperationTransaction& transaction, CProgressWorker* progress);
    void MakePercussion(COperationTransaction& transaction, CProgressWorker* progress);

    // Walks over the measures of the staff (null at the end).
    CMeasure* NextMeasure(const CMeasure* measure) const;
    CMeasure* PrevMeasure(const CMeasure* measure) const;
    // The next (previous) element of the tag after (before) the element, continuing into the
    // following (preceding) measures; from the first (last) measure with null.
    CMeasureChunk* FindNextChunk(const CMeasureChunk* chunk, DWORD tag) const;
    CMeasureChunk* FindPrevChunk(const CMeasureChunk* chunk, DWORD tag) const;

    // Spanning elements along the staff (owned).
    int GetSpanningCount() const { return static_cast<int>(m_spanning.size()); }
    CLongChunkData* GetLongChunkData(int i) const;
    // The first listed record of the id (null when none), in constant time.
    CLongChunkData* FindLongChunkData(DWORD id) const;
    // Whether the list holds the (live) record.
    bool ListsLongChunkData(const CLongChunkData* element) const;
    // A spanning element's id changed: every staff looks its ids up afresh.
    static void SpanningIdChanged();
    // Hands the record out of the list; null when it is not listed.
    std::unique_ptr<CLongChunkData> RemoveLongChunkData(const CLongChunkData* element);
    // Takes the record at the end of the list (at index when it is one of the list's places) and
    // makes this its staff.
    CLongChunkData* AdoptLongChunkData(std::unique_ptr<CLongChunkData> element, int index = -1);
    // -1 when the record is not listed.
    int IndexOfLongChunkData(const CLongChunkData* element) const;
    // Every record builds its segments and their geometry, in list order; then the MIDI track
    // regenerates its queued measures.
    void RebuildSpanningSegments();
    // The MIDI track regenerates its queued measures.
    void FlushMidiUpdates();
    // Over a copy of the list every record builds its segments and, when it is no longer valid,
    // deletes itself through the transaction; then the MIDI track regenerates its queued measures.
    void ValidateSpanningElements(COperationTransaction* transaction);
    // Deletes the records through the transaction, first to last, and with them every element
    // that has an anchor in one of the staff's measures; false when one refused to go (the
    // others stay deleted).
    bool DeleteSpanningElements(COperationTransaction* transaction);
    // The document's id counter through grid; null without one.
    DWORD* GetIdCounter() const;

    // Key signatures that begin on the staff (owned).
    int GetKeySignatureCount() const { return static_cast<int>(m_keys.size()); }
    CKeySignatureChunk* GetKeySignatureAt(int i) const;
    CKeySignatureChunk* AdoptKeySignature(std::unique_ptr<CKeySignatureChunk> key);
    void DestroyKeySignature(CKeySignatureChunk* key);
    // Gives up ownership of one of the staff's signatures (null when it owns no such one).
    std::unique_ptr<CKeySignatureChunk> ReleaseKeySignature(const CKeySignatureChunk* key);
    // A new signature that begins at the measure and covers it and the measures after it that
    // carried what was in force there.
    CKeySignatureChunk* InsertKeySignature(CMeasure* measure, DWORD id);
    // Chains the signatures that begin at their measures in staff order and hands each on to the
    // measures after its first, up to the next one.
    void RelinkKeySignatures();
    // The same links without the pitch pass.
    void LinkKeySignatures();
    // Every measure's time or pitch recalculation, in bar order.
    void RecalcTimes();
    void RecalcPitches();
    void UpdateVoicePlacement();

    // Clef links of the measures.
    void ClearClefLinks();
    void PropagateClefs();
    void RelinkClefs();
    // Deletes the voice (0..3) in the measures from..to, both included (null: the staff's first,
    // last measure); nothing when either is not on this staff or they stand in reverse order.
    void DeleteVoiceInRange(COperationTransaction* transaction, CMeasure* from, CMeasure* to, int voice);
    // The clef links alone, without the pitch pass.
    void LinkClefs();
    void EnableClefRelinking();
    void DisableClefRelinking() { m_relinkClefs = false; }
    bool IsClefRelinking() const { return m_relinkClefs; }

    // Dynamics links of the measures: each measure starts under the mark the previous one ends
    // with, and its vertical events take the mark in force at them.
    void ClearDynamicsLinks();
    void PropagateDynamics();
    void RelinkDynamics();

    // Delete takes a main staff's ossia staves with it, then its spanning elements and measures
    // (each measure's Delete, last to first), and takes the staff out of the grid, which destroys
    // it. With a history it opens the action "Delete staff": the deletions of its spanning
    // elements (and of those anchored in its measures) are recorded, each measure's deletion is
    // recorded, the staff's settings are brought to those of a new staff, then COpStaffDel; undo
    // re-creates the staff with its id, index, kind and measure ids, then its elements. A staff
    // holding what no recorded deletion covers yet (key signatures, clefs) is left as it is with a
    // history; the measures' elements are deleted through their own recorded deletions.
    // Nothing may use the staff after either call.
    void Delete(COperationTransaction* transaction);
    void DeleteAllMeasures(COperationTransaction* transaction);
    // Every measure and spanning element is listed (when a list is given) and destroyed, then the
    // staff itself is listed and the grid takes it out.
    void RemoveFromGrid(CScoreObjectList* removed);
    // Pastes this staff into the target staff from the bar firstBar on (a bar is inserted where the
    // target grid has none): unless contentOnly, the first start barline and every measure with its
    // bar's width, line indents, time signature and end barline (a bar the paste inserts also takes
    // the source bar's multi-rest count); then every spanning element
    // (offset by extra), the voice instruments and, unless contentOnly, the grouping, instrument
    // template and names. The association map learns the target staff.
    void PasteInto(CStaff* target, COperationTransaction& transaction, CPasteAssociationsMap* associations,
                   CPasteContext* filter, CProgressWorker* progress, int firstBar, int extra, bool contentOnly) const;

    // Empty slots take the bar's measure of this staff, or get a new hidden measure; slots past
    // the last bar go.
    void FillMissingMeasures();

    // The file.
    void PrepareLinkTable();
    // Appends a measure id to the staff's list, as a record lists it (readers that build objects).
    void AddMeasureId(DWORD id);
    // Appends the id of a spanning element's record to the staff's list, as a record lists it.
    void AddSpanningId(DWORD id);
    void Read(CQsnReadStream& stream) override;
    void Save(CQsnWriteStream& stream, bool markedOnly);
    void ResolveLink(CLinkCandidate& candidate) override;
    void AfterLoad() override;
    // AfterLoad without linking the key signatures, clefs and dynamics: for a staff whose grid
    // links them in its walk over the bars at the end of the load (once the measures' elements
    // are sorted).
    void AfterLoadWithoutLinks();
    // The spanning elements, then the staff.
    void CollectObjects(CScoreObjectList& list) override;
    void SetMarked(BOOL flag) override;
    void MarkSelected() override;
    // Whether the links broke an ownership rule: an id listed twice, or a spanning element that
    // another owner had taken.
    bool HasLoadFault() const { return m_loadFault; }

private:
    int TemplateProgram() const;
    // The id index follows a record that joins the list at index (-1: at its end), or leaves it.
    void IndexAdopted(CLongChunkData* element, int index);
    void IndexRemoved(const CLongChunkData* element);
    void ClearSpanning();

    bool m_relinkClefs = true;
    CSystemManager* m_grid = nullptr;
    int m_index = 0;
    std::vector<CMeasure*> m_measures;
    std::vector<std::unique_ptr<CLongChunkData>> m_spanning;
    std::vector<std::unique_ptr<CKeySignatureChunk>> m_keys;
    int m_kind = KIND_MAIN;
    int m_template = 0;
    CString m_name;
    CString m_abbreviation;
    DWORD m_grouping = kDefaultGrouping;
    std::array<IVoiceInstrument*, kVoices> m_voices{};
    // The free-standing instruments: the staff's own until a list takes them.
    std::vector<std::unique_ptr<IVoiceInstrument>> m_ownVoices;
    CDrumMap m_drumMap;
    CIdIndex m_measureIndex;    // the measure ids of the record, while links are resolved
    CIdIndex m_spanningIndex;   // the spanning element ids of the record
    // The first listed record of each id, kept in step with the list by the staff's own changes;
    // built on first use, and again after any spanning element's id changed (the ids' epoch moved).
    mutable std::unordered_map<DWORD, CLongChunkData*> m_spanningById;
    mutable unsigned long long m_spanningByIdEpoch = 0;   // 0: not built
    mutable bool m_spanningRepeats = false;               // the list names an id twice
    bool m_loadFault = false;
};
