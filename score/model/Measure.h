// CMeasure: one cell of a part's grid, the stretch of one staff inside one bar. The bar owns it;
// it owns the elements placed there, in one list kept stable-sorted by position, and points to
// the clefs in force at its start and end and to the key signature in force (each of them keeps
// a back-list). It carries the staff's layout parameters in this bar, its visibility and the
// repeat-last flag, and the region of a scanned page it was recognised from.
#pragma once

#include "image/pages/RecogRect.h"
#include "score/model/ScoreObject.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class CScoreDrawer;
class CClefChunk;
class CETextStyleMgr;
class ITextMeasurer;
class CDurationChunk;
class CDynaSymbolChunk;
class CKeySignatureChunk;
class CLongChunkData;
class CMeasureChunk;
class CNoteChunk;
class CRestChunk;
class CTabulatureNoteChunk;
class CVerticalEventChunk;
class CStaff;
class CSystem;
class CSystemManager;
class CPasteAssociationsMap;
struct CPasteContext;
class COperationTransaction;
class CScreenItemPool;
class CScoreDrawer;
struct tagPlacedSystem;
class CQsnWriteStream;

class CMeasure : public CScoreObject {
public:
    // Layout parameters.
    enum Param {
        PARAM_SPACE_ABOVE = 0,
        PARAM_SPACE_BELOW = 1,
        PARAM_STAFF_SPACE = 2,
        PARAM_VERTICAL_POSITION = 3,
        PARAM_LINE_COUNT = 4,
        PARAM_FIRST_LINE = 5,
        PARAM_HIDDEN_LINES = 6,
        PARAM_COUNT = 7,
    };
    // Rows of the linked-id table.
    enum LinkRow { LINK_BAR = 0, LINK_STAFF = 1, LINK_CHUNKS = 2, LINK_KEY = 3 };

    static constexpr int kDefaultSpace = 2286;
    static constexpr int kDefaultStaffSpace = 609;
    static constexpr int kDefaultVerticalPosition = 0x87FF900;
    static constexpr int kDefaultFirstLine = 0x8000;
    static constexpr int kDefaultLineCount = 5;
    // Staff lines are kept to what the hidden-line mask can mark, so the top line position
    // (first line + 2 x count - 2) stays in range.
    static constexpr int kMaxLineCount = 32;
    static constexpr int kMaxChunks = 0xFFFF;
    // Gap answered when the content has no width (the layout then keeps elements apart by a bar).
    static constexpr int kNoContentGap = 0x8000;
    static constexpr WORD kVersionVerticalPosition = 518;
    static constexpr WORD kVersionLines = 576;
    static constexpr WORD kVersionHiddenLines = 580;

    explicit CMeasure(DWORD id);
    // Deletes the elements, leaves the clefs' back-lists and the key signature's list.
    ~CMeasure() override;

    CSystem* GetSystem() const { return m_bar; }
    CStaff* GetStaff() const { return m_staff; }
    void SetSystem(CSystem* bar, bool visible);
    void SetStaff(CStaff* staff) { m_staff = staff; }
    CSystemManager* GetSystemManager() const;
    // Puts the measure into the bar's slot of the staff's index and the staff's slot of the bar's
    // index, hidden; takes over the key signature of the staff's measure in the previous bar and
    // that measure's start clef as its start and end clef (the staff's clef pass settles them).
    // The bar takes ownership.
    static CMeasure* AttachToSystemAndStaff(std::unique_ptr<CMeasure> measure, CSystem* bar, CStaff* staff);

    // Empties the bar's and the staff's slot, then DestroyInto.
    void RemoveFromGrid(CScoreObjectList* removed);
    // Takes the measure out of its bar, leaves its clefs and its key signature (a signature left
    // without measures is destroyed and listed), lists the measure and destroys it. A measure that
    // its bar does not hold is only unlinked. Nothing may use the measure after the call.
    void DestroyInto(CScoreObjectList* removed);
    // Deletes the measure. Without an undo history a key signature that begins here goes with it
    // (the next measure falls under the key in force before), a clef change inside the measure
    // is carried to the start of the next measure, and the measure is removed from the grid and
    // destroyed. With a history a measure whose deletion can be recorded (CanRecordDeletion)
    // records the deletion of each spanning element anchored here, its settings brought to those
    // of a new measure, its elements' deletions, then COpMeasureDel; any other is left as it is.
    void Delete(COperationTransaction* transaction);
    // Whether a deletion with a history covers everything the measure holds: the elements are
    // deleted through their own recorded deletions (clefs and a key signature that begins here
    // included), spanning elements through their anchors, and segments go with their measures.
    bool CanRecordDeletion() const;
    // Before a recorded deletion: a key signature that begins here is deleted and, when the next
    // measure used it, begins again there with its values; a clef change inside the measure gives
    // the next measure a start clef of the end clef's kind.
    void HandOnKeyAndClef(COperationTransaction& transaction);
    // Deletes every element but anchors and segments through its recorded deletion; true when
    // nothing but segments is left (an element that refused stays, the others stay deleted).
    bool RecordDeleteElements(COperationTransaction& transaction);
    // The records of the spanning elements anchored here, each once, in chunk order.
    std::vector<CLongChunkData*> GetAnchoredElements() const;
    // Records the atoms that bring the measure's parameters, recognition rectangle, repeat-last
    // flag and visibility to those of a new measure in its cell (hidden), so that the undo of a
    // re-creation restores them.
    void RecordResetToNew(COperationTransaction& transaction);
    // Hands the key signature that begins here and the clef standing at position 0 to the other
    // measure, unless it has its own.
    void MoveKeyAndClefTo(COperationTransaction* transaction, CMeasure& other);

    // Content operations. Each walks the element list in position order; those that delete or
    // move work on a copy and pass over elements an earlier step has already taken away. With a
    // history the changes are recorded in the caller's open action, else made directly.
    // Deletes every element, clears repeat-last, and with hide hides the measure.
    void DeleteContent(COperationTransaction* transaction, bool hide);
    // Deletes the elements of the tag (0: any) whose position lies in max(from, 0)..min(to, 0x8000)
    // (with atZeroOnly only those at 0); anchors and visiting pieces of spanning elements only
    // with evenAnchors.
    void DeleteChunksInRange(COperationTransaction* transaction, DWORD tag, int from, int to, bool evenAnchors, bool atZeroOnly);
    void DeleteChunksOfTag(COperationTransaction* transaction, DWORD tag, bool evenAnchors);
    // Deletes every element whose tag is not listed, then clears repeat-last.
    void DeleteChunksExcept(COperationTransaction* transaction, const std::vector<DWORD>& keepTags);
    void DeleteVerticalEvents(COperationTransaction* transaction);
    // Deletes the vertical events that hold no voice.
    void DeleteEmptyVerticalEvents(COperationTransaction* transaction);
    // Deletes the voice's entry (0..3; other voices change nothing) in every vertical event, and
    // the events left without entries.
    void DeleteVoice(COperationTransaction* transaction, int voice);
    // Deletes the tempo marks that are not displayed; answers whether any went.
    bool DeleteUndisplayedTempoMarks(COperationTransaction* transaction);
    // A measure selected as a whole loses its content and is hidden. Any other deletes its bar's
    // time signature when that begins in the bar and is selected, the selected voices of its
    // vertical events (an event left empty goes) and its other selected elements.
    void DeleteSelection(COperationTransaction* transaction);
    // Moves every stored element but free texts into the target measure, at their positions.
    void MoveChunksTo(COperationTransaction* transaction, CMeasure& target);
    // Moves the free texts, tempo marks and tempo symbols into the target measure.
    void MoveTextsAndTempiTo(COperationTransaction* transaction, CMeasure& target);
    // Maps the positions 0..0x8000 linearly onto from..to (spanning ends stay, pedal steps move).
    void StretchPositions(int from, int to, COperationTransaction* transaction);
    // Takes the other measure's content: unless keepPositions this content is squeezed to the
    // left by the bars' width ratio and the other's to the right; repeat-last when both repeat;
    // the recognition rectangles joined when they lie on one page.
    void AbsorbMeasure(CMeasure& other, COperationTransaction* transaction, bool keepPositions);
    void MakeRepeatLast(COperationTransaction* transaction, bool flag);
    void ChangeRecogRect(COperationTransaction* transaction, const tagRecogRect& rect);
    // The smallest vertical placement of the elements of the tag; 0x7FFFFFFF when none.
    int GetMinVerticalPlacement(DWORD tag, bool selectedOnly) const;
    // Moves the vertical events' average velocities toward the middle of their range by the
    // factor (0 < factor < 1); events without notes are left out. False when nothing changed.
    bool SmoothVelocities(COperationTransaction* transaction, double factor);
    // Every vertical event with notes whose average velocity is not 85 gets 85.
    bool ResetVelocities(COperationTransaction* transaction);
    // The same smoothing over the tempo marks' quarter tempi, within 30..200.
    bool SmoothTempoMarks(COperationTransaction* transaction, double factor);
    // Beaming: a new beam over the entries (two at least).
    void BeamChunks(COperationTransaction* transaction, const std::vector<CDurationChunk*>& entries);
    // Runs of eighths and shorter without a beam, broken by quarters and longer, each beamed.
    void BeamGroups(COperationTransaction* transaction, const std::vector<CDurationChunk*>& entries);
    // The stems of one voice in time order, grouped by the beat of the bar's time signature.
    void BeamByBeat(COperationTransaction* transaction, const std::vector<CDurationChunk*>& entries);
    // Every voice of the non-grace events beamed by beats.
    void AutoBeam(COperationTransaction* transaction);
    // Deletes the beams that lie inside this measure (one segment), except those that begin on a
    // grace chord.
    void DeleteOwnBeams(COperationTransaction* transaction);
    // DeleteOwnBeams, then AutoBeam.
    void Rebeam(COperationTransaction* transaction);
    // Beams the chords of this measure as the source measure's beams group its chords: for each
    // beam beginning in the source, the chords of its voice here whose start times lie between
    // those of the beam's first and last member go to BeamGroups.
    void CopyBeamingFrom(COperationTransaction* transaction, const CMeasure& source);
    // Units of the time signature's denominator that one beam group spans.
    static int GetBeatGroupUnits(int numerator, int denominator);
    // A whole rest in voice 0 at the middle of the bar.
    CRestChunk* AddWholeMeasureRest(COperationTransaction* transaction);
    // Sets the clef kind over from..to (-1: 0; to -1 or 0x8000: to the end, the next measure's
    // start then keeps its clef), the clef in force after the range restored. Answers the clef
    // inserted at from, or null.
    CClefChunk* SetClefInRange(COperationTransaction* transaction, int kind, int from, int to);
    // Pastes this measure into the target from the offset on (an offset past the content goes on
    // in the following measures); the paste context (null: everything) filters keys and clefs.
    void PasteInto(CMeasure* target, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                   CPasteContext* context, int offset) const;
    // Whether the measure holds nothing but clefs, MIDI meta elements, spanning segments and anchors.
    bool IsEmpty() const;
    // One element operation over every element of a kind.
    void SetDynamicsVolume(COperationTransaction* transaction, int velocity, int kind);
    void SetTempoSymbolsTempo(COperationTransaction* transaction, int bpm, int kind);
    void SetArpeggioPlayLength(COperationTransaction* transaction, int length);
    // The setting of every stem (with stems) and rest (with rests) of the vertical events.
    void SetVoiceParam(COperationTransaction* transaction, int index, int value, bool stems, bool rests);
    void SwapSelectedVoicePlacements(COperationTransaction* transaction);
    void ClearSelectedArticulations(COperationTransaction* transaction);
    // The selected stems and rests moved by steps and staves; the selected stems' half-beam
    // direction toggled.
    void MoveSelectedVoices(COperationTransaction* transaction, int steps, int staves);
    void ToggleSelectedStemParams(COperationTransaction* transaction);
    void ChangeVerticalPlacements(COperationTransaction* transaction, DWORD tag, bool selectedOnly, DWORD word);
    // The stems of voices 1 and 3 flipped.
    void FlipSecondaryVoiceStems(COperationTransaction* transaction);
    // A (note, note value) pair for each note of the vertical events' stems.
    void CollectNotes(std::vector<std::pair<CNoteChunk*, int>>& notes) const;
    void DropTextStyle(COperationTransaction* transaction, int style);
    void ChangeSelectedTextStyle(COperationTransaction* transaction, int style);
    // Every text whose style stands in the map gets its text again in the mapped style.
    void RemapTextStyles(COperationTransaction* transaction, const std::map<int, int>& styleMap);
    void RefreshKeys();
    // Every vertical event converts its chords to tablature stems, or back to staff stems (with
    // the keys of the map where it has them).
    void ConvertForTablature(COperationTransaction* transaction, bool tablature,
                             const std::unordered_map<const CDurationChunk*, std::vector<int>>* keys = nullptr);
    // Adds the keys every chord of the measure sounds now to the map.
    void CollectChordKeys(std::unordered_map<const CDurationChunk*, std::vector<int>>& keys) const;
    // Selected vertical events with fewer than four voices take the selected voices of the
    // selected events that follow them.
    void MergeSelectedVerticalEvents(COperationTransaction* transaction);
    // Selected events with more than one voice spread their selected voices over new events.
    void SplitSelectedVerticalEvents(COperationTransaction* transaction);
    // Every vertical event moves to where the other measure has its start time.
    void AlignToMeasure(COperationTransaction* transaction, const CMeasure& other);
    // Every element, then the measure itself.
    void CollectChunksAndSelf(std::vector<CScoreObject*>& list);
    // Whether the element is (still) in the list.
    bool HoldsChunk(const CMeasureChunk* chunk) const;

    // Clefs in force.
    CClefChunk* GetStartClef() const { return m_startClef; }
    CClefChunk* GetEndClef() const { return m_endClef; }
    // Leave the old clef's back-list, join the new one's.
    void SetStartClef(CClefChunk* clef);
    void SetEndClef(CClefChunk* clef);
    // Forgets the clef without telling it (the clef is going away).
    void DropClef(const CClefChunk* clef);
    // The start clef is a clef at position 0 of this measure, else the given clef that the previous
    // measure ends with; the end clef is the last clef of the list, else the start clef. Then the
    // pitches are recomputed. Answers the end clef.
    CClefChunk* PropagateClef(CClefChunk* fromPrevious);
    // The same links without the pitch pass (a load computes pitches once, after every link).
    CClefChunk* LinkClefs(CClefChunk* fromPrevious);
    // A new clef at position 0 with the model's kind, which this measure starts with.
    CClefChunk* CreateStartClef(const CClefChunk& model, DWORD id);

    // Key signature in force.
    CKeySignatureChunk* GetKeySignature() const { return m_key; }
    // Leaves the old signature's list (without deleting it) and stores the new one.
    void SetKeySignature(CKeySignatureChunk* key);
    void DropKeySignature(const CKeySignatureChunk* key);
    bool OwnsKeySignature() const;
    // The signature this measure took while links were resolved; its staff adopts it.
    std::unique_ptr<CKeySignatureChunk>& LoadedKeySignature() { return m_loadedKey; }
    // Sets the key from this measure on; with keepNext the next measure keeps the key it had.
    // Changing to the key in force changes nothing. Answers the key signature in force.
    CKeySignatureChunk* ChangeKeySignature(COperationTransaction* transaction, int count, int kind, bool keepNext);

    // Dynamics marks in force at the start and at the end. Setting one leaves the old mark's list
    // (of measures starting, or ending, under it) and joins the new one's.
    CDynaSymbolChunk* GetStartDynamics() const { return m_startDynamics; }
    CDynaSymbolChunk* GetEndDynamics() const { return m_endDynamics; }
    void SetStartDynamics(CDynaSymbolChunk* mark);
    void SetEndDynamics(CDynaSymbolChunk* mark);
    // The mark is going away: the measure leaves its lists and keeps no link to it.
    void DropDynamics(CDynaSymbolChunk* mark);
    // Start dynamics := the mark, end dynamics := the last mark of the list (else the given one),
    // then AssignDynamics; answers the end dynamics for the next measure.
    CDynaSymbolChunk* PropagateDynamics(CDynaSymbolChunk* fromPrevious);
    // Every vertical event takes the mark in force at it: the start dynamics, then each mark of
    // the list from where it stands.
    void AssignDynamics();
    // Every pedal mark of the measure refreshes its copies in the other staves of its group.
    void UpdatePedals();

    // Layout parameters 0..6; other n read 0 and write nothing. Values are clamped to what the
    // record stores (staff space 0..65535).
    int GetParam(int n) const;
    void SetParam(int n, int value);
    void ChangeParam(COperationTransaction* transaction, int n, int value);
    void SetSizes(COperationTransaction* transaction, int spaceAbove, int spaceBelow, int staffSpace);
    void ScaleSizes(COperationTransaction* transaction, int percent);
    // Copies the sizes (scaled between ossia and normal staves) and the vertical position, and
    // unless sizesOnly the line count and first line, with withVisibility also the visibility and
    // repeat-last flag.
    void CopyParamsTo(CMeasure& target, COperationTransaction* transaction, bool withVisibility, bool sizesOnly) const;
    // 2 lines are three with the middle one hidden; the lines centre on staff position 32772.
    void SetLineCount(int n);
    int GetVisibleLineCount() const;

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    void ChangeVisibility(COperationTransaction& transaction, bool visible);
    bool IsRepeatLast() const { return m_repeatLast; }
    void SetRepeatLast(bool flag);
    bool IsShownInLine() const { return m_shownInLine; }
    void SetShownInLine(bool shown) { m_shownInLine = shown; }
    const tagRecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const tagRecogRect& rect) { m_recogRect = rect; }
    bool IsWholeSelected() const { return m_wholeSelected; }
    void SelectWhole() { m_wholeSelected = true; }
    void DeselectWhole() { m_wholeSelected = false; }
    bool IsWholeHighlighted() const { return m_wholeHighlighted; }
    void HighlightWhole() { m_wholeHighlighted = true; }
    void UnhighlightWhole() { m_wholeHighlighted = false; }

    // Layout values.
    int GetSystemWidth() const;
    int GetContentLeft() const;
    int GetContentWidth() const;
    void SetMinimumGap(int gap) { m_minimumGap = gap; }
    // (minimum gap x 9 / 8) / content width x 32768, truncated; kNoContentGap for no content.
    int GetMinPositionGap() const;
    // (staff space x 9 / 8) / the bar's width x 32768, truncated.
    int GetStaffSpaceInPositions() const;
    // Header widths at a line spacing (the page layout's): the start clef when it begins in this
    // measure, or at every line start unless the document shows clefs in the first system only;
    // the key signature at a line start without cancelling naturals, elsewhere with them when it
    // begins here, else 0.
    int GetStartClefWidth(int spacing) const;
    int GetKeySignatureWidth(int spacing, bool atLineStart) const;

    // Screen items on a line staff (x in score units from the line staff's first measure, unit its
    // line spacing); the indices go to the given lists. BuildItems: the start clef and key
    // signature at a line start, a key or time signature that begins here, every element, the
    // vertical events' lyric markers, and at a line end the courtesy signatures of the next bar;
    // the offsets come from the bar's placed entry (null: none). Hidden elements get items only
    // while the score shows hidden symbols.
    void BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list, std::vector<DWORD>& lyricList,
                    bool startsLine, bool endsLine, const tagPlacedSystem* placed);
    // The bar's start barline (atLineStart) or end barline: one hit item (flag 0x20, plus 0x4 with
    // lineStart, 0x8 with lastMeasure) into the barline list; on the line's first line staff its
    // jumps' items into the plain list; a line-start repeat (kinds 4, 6, 7, 8) gets a second item
    // (0x40) where it is drawn after the line's signatures.
    void BuildBarlineItems(CScreenItemPool* pool, bool atLineStart, int x, int unit, std::vector<DWORD>& list,
                           std::vector<DWORD>& barlineList, bool firstLineStaff, bool lineStart, bool lastMeasure,
                           const tagPlacedSystem* placed);
    // The lyric markers alone: stores x as the line x, then BuildLineStartMarkers.
    void BuildLyricItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& lyricList);
    // Every vertical event's lyric marker item.
    void BuildLineStartMarkers(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list);
    // x of the measure on its line when its items were last built.
    int GetLineX() const { return m_lineX; }
    // The staff lines across the bar's justified width at the drawer's x origin, the simile sign
    // when it repeats the last measure, the selection or (with the document's "Display Rhythmic
    // Errors") the error background unless flags hold 0x80, and the bar's multi-rest count.
    void DrawStaffLines(CScoreDrawer* drawer, DWORD flags, bool fill) const;

    // Elements.
    int GetChunkCount() const { return static_cast<int>(m_chunks.size()); }
    CMeasureChunk* GetChunk(int i) const;
    // Takes the element, attaches it and re-sorts: it comes after the elements at its position.
    // Refused (the element freed) beyond 65535 elements, which the record cannot hold.
    CMeasureChunk* AddChunk(std::unique_ptr<CMeasureChunk> chunk);
    // The same at a list index (where an undone removal took it from) when the element's position
    // fits there; otherwise as AddChunk.
    CMeasureChunk* InsertChunkAt(std::unique_ptr<CMeasureChunk> chunk, int index);
    // The element's index in the list, -1 when it is not in it.
    int GetChunkIndex(const CMeasureChunk* chunk) const;
    // Hands the element out of the list (detached); null when it is not in the list.
    std::unique_ptr<CMeasureChunk> RemoveChunk(CMeasureChunk* chunk);
    void SortChunks();
    CScoreObject* FindChunkById(DWORD id) const;
    // Searches in list order after (before) an element, from the start (end) with null; tag 0 is
    // any tag; null when the element is not in the list or nothing matches.
    CMeasureChunk* FindNextChunk(const CMeasureChunk* after, DWORD tag) const;
    CMeasureChunk* FindPrevChunk(const CMeasureChunk* before, DWORD tag) const;
    CMeasureChunk* FindFirstChunk(DWORD tag) const { return FindNextChunk(nullptr, tag); }
    bool HasChunkWithTag(DWORD tag) const { return FindFirstChunk(tag) != nullptr; }

    // Inserting at a fraction of the bar (0..1). The duration bits give the kind (the highest set
    // bit among 10..2: 10 breve .. 2 128th) and the dots (the set bits right below it); none
    // gives a quarter. The vertical event starting at that time is used, else one is made.
    // Voice -1 is the first free one; a voice above 3 does not exist and is refused (null), as is
    // an occupied voice of an existing event.
    // With a history every insert is recorded. A chord of the event's voice is used when it has
    // the kind and dots; the tablature variant makes tablature chords and notes.
    CNoteChunk* InsertNoteAt(COperationTransaction* transaction, int key, double fraction, int durationBits, int voice);
    CTabulatureNoteChunk* InsertTabNoteAt(COperationTransaction* transaction, int key, double fraction, int durationBits, int voice);
    CRestChunk* InsertRestAt(COperationTransaction* transaction, double fraction, int durationBits, int voice);
    static void DurationOfBits(int bits, int& kind, int& dots);
    // 172032 x numerator / denominator of the bar's time signature; a whole note without one.
    int GetBarDuration() const;

    // Navigation.
    int GetIndex() const;
    CMeasure* GetNextMeasure() const;
    CMeasure* GetPrevMeasure() const;
    // The bar's measure of the next (previous) staff; null without a bar or at the grid's edge.
    CMeasure* GetLowerMeasure(bool skip) const;
    CMeasure* GetUpperMeasure(bool skip) const;
    int CountOssiaAbove() const;
    int CountOssiaBelow() const;
    bool IsOnOssiaStaff() const;

    // The vertical event starting at the time (from the end when fromEnd), or one made at the
    // position with that start time (recorded with a history); null when the measure cannot take
    // another element.
    CVerticalEventChunk* FindOrInsertEventAt(COperationTransaction* transaction, int time, int position, bool fromEnd, bool& existed);
    // Where a note of the duration goes at the fraction: the event there (made when missing), its
    // start time, the duration's kind and dots, and the chord of that kind the voice already holds
    // there (null when none). Null when the voice is out of range, no event can be made, or the
    // voice holds something else there.
    struct ChordPlace {
        CVerticalEventChunk* event = nullptr;
        CDurationChunk* chord = nullptr;
        int time = 0;
        int kind = 4;
        int dots = 0;
    };
    bool FindChordPlace(COperationTransaction* transaction, double fraction, int durationBits, int voice, DWORD tag, ChordPlace& place);
    // The vertical event nearest to the position (direction < 0: at or before it, > 0: at or
    // after it, 0: either side; the earlier one on equal distances); null when none counts.
    CVerticalEventChunk* FindNearestVert(int position, int direction) const;
    // A new, empty vertical event at the position; null when the measure is full or the insert
    // is to be recorded (undo operations, later issue).
    CVerticalEventChunk* InsertVerticalEvent(COperationTransaction* transaction, int position);

    // Time: score time has 172032 units per whole note; positions are 1/32768 of the content.
    // The bar length of the bar's time signature (a whole note without one).
    int GetBarLength() const { return GetBarDuration(); }
    // position x bar length / 32768 and its inverse (0 for a bar length not above 0), in 64 bits.
    int PositionToTime(int position) const;
    int TimeToPositionLinear(int time) const;
    // Interpolated between the vertical events around the time; TimeToPositionSmooth in floating
    // point, to line up the events of two measures.
    int TimeToPosition(int time) const;
    int TimeToPositionSmooth(int time) const;
    // Start times of the vertical events, grace timing, content length and rhythm check; answers
    // whether the rhythm check flagged the measure.
    bool RecalcTimes();
    // The start times, grace timing and content length alone: what a bar computes for all its
    // measures before it checks their rhythm against the bar's length.
    void RecalcStartTimes();
    // Every vertical event places its voices and accidentals again.
    void UpdateVoicePlacements();
    void RecalcGraceTimes();
    void TimeGracesBeforeBeat();
    void TimeGracesOnBeat();
    // Answers true when the voices do not fill the bar (the flag is set then).
    bool CheckRhythm();
    int GetContentLength() const { return m_contentLength; }
    bool HasRhythmError() const { return m_rhythmError; }
    void SetRhythmError(bool error) { m_rhythmError = error; }
    // The nearest entry of the voice in a non-grace event before the event (null: from the end).
    CDurationChunk* FindPrevInVoice(const CVerticalEventChunk* before, int voice) const;
    // The next non-grace vertical event after the element (null: from the start).
    CVerticalEventChunk* FindNextVerticalEvent(const CMeasureChunk* after) const;

    // Pitch: the accidental state starts from the key signature and runs through the vertical
    // events in list order; every note takes its key from it.
    void RecalcPitches();
    // Every vertical event draws the ledger lines of its heads on this staff (a visiting copy those
    // of its owner's heads placed here).
    void DrawLedgerLines(CScoreDrawer* drawer) const;
    // The last clef at or before the position, else the start clef.
    CClefChunk* GetClefAt(int position) const;
    // Deletes clefs at position 0 that repeat the clef in force; the end clef follows.
    void RemoveRedundantStartClefs(COperationTransaction* transaction);
    // Tablature: fret + the open-string pitch of the string.
    int GetTabPitch(int string, int fret) const;

    // Voice order of every vertical event (graceOnly: only the grace events); without
    // noNeighbours the ordering runs on to the end of the staff and over the previous measure's
    // grace events.
    void ReorderVoices(COperationTransaction* transaction, bool graceOnly, bool noNeighbours);
    void ReorderVoicesHere(COperationTransaction* transaction) { ReorderVoices(transaction, false, true); }

    // Lyric lines: the most verses of any vertical event.
    int GetLyricLineCount() const { return m_lyricLines; }
    void UpdateLyricLineCount();
    // The lyric line count, then the blocks of the text elements and the lyrics of the vertical
    // events measured in the styles of the table (null: the default style).
    void MeasureTexts(ITextMeasurer& measurer, const CETextStyleMgr* styles);

    // Measures joined by ties: the earliest measure a tie into this one starts in, the latest one
    // a tie out of it ends in (null for none or this one); the ends of the whole run.
    CMeasure* GetTieStartMeasure() const;
    CMeasure* GetTieEndMeasure() const;
    void GetTieChain(CMeasure*& first, CMeasure*& last) const;

    // The file.
    void InitLinks();
    void Read(CQsnReadStream& stream) override;
    // The record, then the elements' records and the key signature's when this measure owns it.
    void Save(CQsnWriteStream& stream, bool markedOnly);
    void ResolveLink(CLinkCandidate& candidate) override;
    void AfterLoad() override;
    // The elements, then the key signature when owned; not the measure itself.
    void CollectObjects(CScoreObjectList& list) override;
    void SetMarked(BOOL flag) override;
    void MarkSelected() override;
    // Whether the links broke an ownership rule: an element or key signature listed here that
    // another owner had taken, or an id listed twice.
    // Vertical events answer for their voices and notes.
    bool HasLoadFault() const;

private:
    CSystem* m_bar = nullptr;
    CStaff* m_staff = nullptr;
    CClefChunk* m_startClef = nullptr;
    CClefChunk* m_endClef = nullptr;
    CKeySignatureChunk* m_key = nullptr;
    CDynaSymbolChunk* m_startDynamics = nullptr;
    CDynaSymbolChunk* m_endDynamics = nullptr;
    int m_spaceAbove = kDefaultSpace;
    int m_spaceBelow = kDefaultSpace;
    int m_staffSpace = kDefaultStaffSpace;
    int m_minimumGap = kDefaultStaffSpace;
    int m_verticalPosition = kDefaultVerticalPosition;
    int m_lineCount = kDefaultLineCount;
    int m_firstLine = kDefaultFirstLine;
    DWORD m_hiddenLines = 0;
    bool m_visible = true;
    bool m_shownInLine = true;
    bool m_repeatLast = false;
    bool m_wholeSelected = false;
    bool m_wholeHighlighted = false;
    // From the score's pool: a load makes the list of every measure.
    using ChunkList = std::vector<std::unique_ptr<CMeasureChunk>, CScorePoolAllocator<std::unique_ptr<CMeasureChunk>>>;
    ChunkList m_chunks;
    tagRecogRect m_recogRect;
    std::unique_ptr<CKeySignatureChunk> m_loadedKey;
    CIdIndex m_chunkIndex;   // the element ids of the record, while links are resolved
    bool m_loadFault = false;
    int m_contentLength = 0;
    int m_lyricLines = 0;
    bool m_rhythmError = false;
    int m_lineX = 0;
};
