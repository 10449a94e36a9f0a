// CLineStaff: one staff's strip through every bar of a page line. It holds that staff's measure in
// each bar of the line, the strip's vertical geometry (spaces above and below, line spacing, top and
// bottom line positions), the group flags that tell where barlines connect and brackets begin and
// end, and the lists of pooled records (screen items, link points, curve items) built on it.
// The page line owns its line staves; a line staff releases its records when it goes.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/core/Types.h"

#include <map>
#include <vector>

class CChunk;
class CMeasure;
class CMeasureChunk;
class CSystem;
class CVerticalEventChunk;
class IDrawController;
class IScoreSelection;
struct tagPlacedSystem;
class CPageLine;
class CScoreDrawer;
class CStaff;
class CScreenItemPool;
class CLinkPointPool;
class CCurveItemPool;
class COperationTransaction;

// Where the line staff was last drawn: x in score units on the page, the rows of its top and
// bottom lines in pixels.
struct tagDrawnStaffGeometry {
    int left = 0;
    int right = 0;
    int topRow = 0;
    int bottomRow = 0;
};

struct tagOssiaRange {
    int left = 0;
    int right = 0;
    int value = 0;
};

class CLineStaff {
public:
    static constexpr int kMiddleLinePosition = 0x8004;
    // Flag of the line staff's flag word: its clefs make no link points.
    static constexpr DWORD kNoClefLinkPoints = 0x1;

    CLineStaff(CStaff* staff, CPageLine* line, CScreenItemPool* items, CLinkPointPool* points,
               CCurveItemPool* velocityItems, CCurveItemPool* tempoItems);
    ~CLineStaff();
    CLineStaff(const CLineStaff&) = delete;
    CLineStaff& operator=(const CLineStaff&) = delete;

    // Appends the staff's measure of the next bar; the first one gives the strip its spaces and
    // line spacing, every one widens the range of staff lines and takes the line spacing.
    void AddMeasure(CMeasure* measure);

    // Line-wide edits, each over the line staff's measures, recorded through the transaction
    // when it keeps a history. The sizes: every measure keeps its other two sizes.
    void SetSpaceAbove(COperationTransaction* transaction, int value);
    void SetSpaceBelow(COperationTransaction* transaction, int value);
    void SetLineSpacing(COperationTransaction* transaction, int value);
    // Every measure deletes its content and is hidden.
    void ClearAndHide(COperationTransaction* transaction);
    // The voice (0..3) deleted in the staff's measures from this line's first to its last (with
    // toEnd: to the staff's last).
    void ClearVoice(COperationTransaction* transaction, int voice, bool toEnd);
    // Each measure moves its elements but free texts into the other's measure at the same index;
    // nothing unless both hold as many measures.
    void MoveContentTo(COperationTransaction* transaction, CLineStaff& other);
    // One step "Delete staff": the content goes to the nearest main line staff below (above for
    // the last), the ossia line staves right above and below are cleared and hidden, keys and
    // clefs that begin here move on to the following measure, this line staff is cleared and
    // hidden, and the first bar's measures order their voices again.
    void DeleteStaff(COperationTransaction* transaction);
    // A staff of three lines or fewer takes the height of a five-line staff.
    void NormaliseRange();
    // (top - bottom line position) x line spacing / 2.
    int GetStaffHeight() const;
    int GetStaffIndex() const;
    int GetMainIndex() const;
    bool IsOssia() const;
    bool IsTablature() const;
    // Sets the start and end bits of each group this staff belongs to, given the staves of the line
    // staves above and below it (null at the line's edges). A group mark on a staff hidden on the
    // line passes to the next shown staff of the group.
    void MarkGroupBoundaries(const CStaff* above, const CStaff* below);
    // Registers the staff frame with the drawing context (with the drawing glue).
    void RegisterFrame(CScoreDrawer& drawer) const;

    // Drawing. Draw builds the items on first use, caches where the strip lies, draws the staff of
    // every measure and, in nudge mode on the cursor's line staff, the links between link points.
    // placed: the line's placed systems; clip: device pixels or null.
    void Draw(CScoreDrawer& drawer, const IDrawController* controller, const std::vector<tagPlacedSystem>& placed,
              const CRect* clip);
    // Print-like (no controller, or print preview): 0x8 with "Print colors", else 0x80. On screen:
    // 0x8 for an active line staff, plus 0x1000 in nudge mode and 0x2000 in hidden-symbols mode.
    DWORD GetDrawFlags(const IDrawController* controller) const;
    // The item lists, each on this line staff's frame and origin.
    void DrawPlainItems(CScoreDrawer& drawer, const IDrawController* controller, const CRect* clip);
    // Drawn in colour (0x8) for a partial repaint, plain (0x80) without a clip.
    void DrawBarlineItems(CScoreDrawer& drawer, const CRect* clip);
    void DrawLyricItems(CScoreDrawer& drawer);
    // A box at every link point; each point keeps the device point it was drawn at.
    void DrawLinkPointMarks(CScoreDrawer& drawer);

    // Pooled records. Adopting puts the index into its list and sets the record's line staff;
    // Remove drops an index from the lists (the record's own release calls it).
    void AdoptScreenItem(int index);
    void AdoptLinkPoint(int index);
    void AdoptCurveItem(bool tempo, int index);
    void RemoveScreenItem(int index);
    void RemoveLinkPoint(int index);
    void RemoveCurveItem(const CCurveItemPool* pool, int index);
    // Releases every screen item, link point and curve item back to its pool; the caches are
    // marked stale.
    void ReleaseRecords();

    // Item lists. BuildScreenItems asks the measures, left to right, for their items (with the
    // start barline before the first and each measure's end barline after it), sorts the plain
    // items by area, smallest first (stable), adopts every item and, on an ossia staff, keeps only
    // what overlaps its ossia segments. Lyrics only rebuilds the lyric markers alone, when the
    // document shows lyrics. The placed systems are the line's (none: the line staff's page line).
    void BuildScreenItems(bool lyricsOnly);
    void BuildScreenItems(const std::vector<tagPlacedSystem>& placed, bool lyricsOnly);
    void ReleaseScreenItems(bool lyricsOnly);
    // Link points of the plain and barline items and the lyric line start, all adopted.
    void BuildLinkPoints();
    void ClearLinkPoints();
    // Ossia: the (left, right, ossia id) of each ossia segment item; the release of every other
    // plain item that overlaps no range; the id of the first range holding x (0 when none).
    void CollectOssiaRanges();
    void DropItemsOutsideOssia();
    DWORD GetOssiaIdAt(int x) const;
    // The first plain item of the vertical event; -1 when none.
    int FindVerticalEventItem(const CChunk* event) const;
    // The first plain, then barline, item holding the point (x in score units on the page, a
    // position word) whose element matches the tool; edges count.
    bool HitItem(int x, int positionWord, DWORD toolFlags, UINT toolId, DWORD toolExtra, int* outItem) const;
    // The plain items matching the tool, and the measures, that the selection's drag rectangle
    // meets; nothing without a selection or a drag.
    IScoreSelection* SelectItemsInDragRect(IScoreSelection* selection, CScoreDrawer& drawer, DWORD toolFlags, UINT toolId,
                                           DWORD toolExtra) const;
    IScoreSelection* SelectMeasuresInDragRect(IScoreSelection* selection, CScoreDrawer& drawer) const;
    // The measure whose span s <= x < s + width holds x (x from the first measure's left edge);
    // the offset is x - s. Before the first measure or past the last: with clamp the first (offset
    // x) or the last (offset x + its width - total width), else none.
    CMeasure* FindMeasureAt(int x, int* offset, bool clamp) const;
    // The same with x on the page (the line staff's left x is subtracted first).
    bool HitMeasure(int x, CMeasure** outMeasure, int* offset, bool clamp) const;
    // x on the page less the left x and the widths of the measures before the measure; false when
    // the measure is not on the line staff.
    bool GetOffsetInMeasure(const CMeasure* measure, int x, int* offset) const;

    // Controller curves. The velocity items: one per vertical event with notes, a bar just left
    // of its item. The tempo items: points in ascending x at the tempo marks of every line staff
    // of the page line. Drawing builds the lists it needs first; nothing on an ossia staff.
    void BuildVelocityItems();
    void ReleaseVelocityItems();
    void BuildTempoItems();
    void ReleaseTempoItems();
    void DrawVelocityCurve(CScoreDrawer& drawer);
    // placed: the line's placed systems; first: the line's first system (null: tempo 120).
    void DrawTempoCurve(CScoreDrawer& drawer, const std::vector<tagPlacedSystem>& placed, const CSystem* first);
    // The events of a crescendo or hairpin, in order: those with a plain item here and the default
    // velocity 85 take the ramp from a to b by their time (map: plain item index -> fine position).
    void ApplyVelocityRamp(const std::vector<const CVerticalEventChunk*>& events, int a, int b,
                           std::map<int, int>& positions) const;
    // The first event's time in its bar and the last one's plus the lengths of the bars passed.
    static void GetRampTimes(const std::vector<const CVerticalEventChunk*>& events, long long* start, long long* end);

    CStaff* GetStaff() const { return m_staff; }
    CPageLine* GetPageLine() const { return m_line; }
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    // The measure in the line's i-th bar; null out of range.
    CMeasure* GetMeasure(int i) const;
    int IndexOfMeasure(const CMeasure* measure) const;
    // One of the measures uses voice v (0..3).
    bool HasVoice(int voice) const;
    // The next element with the tag (0: any) after the given one (null: from the start), through
    // the measures in order; null when none or the element is not on the line staff.
    CMeasureChunk* FindNextChunk(const CMeasureChunk* after, DWORD tag) const;
    // Layout parameter 3 of the first measure (0 without one).
    int GetLyricPosition() const;
    bool HasLyrics() const;
    // Filled by the drawing of the line staff.
    const tagDrawnStaffGeometry& GetDrawnGeometry() const { return m_drawn; }
    void SetDrawnGeometry(const tagDrawnStaffGeometry& geometry) { m_drawn = geometry; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    int GetSpaceAbove() const { return m_spaceAbove; }
    int GetSpaceBelow() const { return m_spaceBelow; }
    void SetSpaces(int above, int below)
    {
        m_spaceAbove = above;
        m_spaceBelow = below;
    }
    int GetLineSpacing() const { return m_lineSpacing; }
    int GetTopLinePosition() const { return m_topLine; }
    int GetBottomLinePosition() const { return m_bottomLine; }
    DWORD GetGroupFlags() const { return m_groupFlags; }
    DWORD GetFlags() const { return m_flags; }
    void SetFlags(DWORD flags) { m_flags = flags; }
    std::vector<tagOssiaRange>& GetOssiaRanges() { return m_ossiaRanges; }
    const std::vector<tagOssiaRange>& GetOssiaRanges() const { return m_ossiaRanges; }
    const std::vector<int>& GetPlainItems() const { return m_plainItems; }
    const std::vector<int>& GetBarlineItems() const { return m_barlineItems; }
    const std::vector<int>& GetLyricItems() const { return m_lyricItems; }
    const std::vector<int>& GetLinkPoints() const { return m_linkPoints; }
    const std::vector<int>& GetVelocityItems() const { return m_velocityItems; }
    const std::vector<int>& GetTempoItems() const { return m_tempoItems; }
    CScreenItemPool* GetItemPool() const { return m_itemPool; }
    CLinkPointPool* GetLinkPool() const { return m_linkPool; }
    bool AreItemsBuilt() const { return m_itemsBuilt; }
    bool AreLinkPointsBuilt() const { return m_linkPointsBuilt; }
    bool IsTempoBuilt() const { return m_tempoBuilt; }
    bool IsVelocityBuilt() const { return m_velocityBuilt; }
    // Bar indices of the last accelerando the tempo curve examined; -1 when none.
    int GetAccelerandoCache(int i) const { return i == 0 || i == 1 ? m_accelerandoCache[i] : -1; }

private:
    std::vector<CMeasure*> m_measures;
    std::vector<tagOssiaRange> m_ossiaRanges;
    CScreenItemPool* m_itemPool;
    CLinkPointPool* m_linkPool;
    CCurveItemPool* m_velocityPool;
    CCurveItemPool* m_tempoPool;
    CStaff* m_staff;
    int m_spaceAbove = 0;
    int m_spaceBelow = 0;
    int m_lineSpacing = 0;
    int m_topLine = kMiddleLinePosition;
    int m_bottomLine = kMiddleLinePosition;
    CPageLine* m_line;
    DWORD m_groupFlags;   // the staff's grouping bits (CStaff::GROUP_*) with the barline member bit
    DWORD m_flags = 0;    // kNoClefLinkPoints; 0 at construction
    std::vector<int> m_velocityItems;
    std::vector<int> m_tempoItems;
    std::vector<int> m_plainItems;
    std::vector<int> m_barlineItems;
    std::vector<int> m_lyricItems;
    bool m_itemsBuilt = false;
    bool m_linkPointsBuilt = false;
    bool m_tempoBuilt = false;
    bool m_velocityBuilt = false;
    std::vector<int> m_linkPoints;
    int m_accelerandoCache[2] = {-1, -1};
    tagDrawnStaffGeometry m_drawn;

    // A tempo point at x (kept in ascending x).
    void InsertTempoItem(int x, int tempo, CChunk* element);
    // A tempo point at a curve position with its own value.
    void InsertTempoPoint(int x, int position, int value, CChunk* element);
    // The ramp of an accelerando segment on one of the line's staves (first scan of BuildTempoItems).
    void AddAccelerandoRamp(const CLineStaff& staff, CChunk* segment);
    // The line x of a tempo mark standing on another line staff, carried over here by its time.
    int CarryOverByTime(const CLineStaff& own, int bar, int x) const;
};
