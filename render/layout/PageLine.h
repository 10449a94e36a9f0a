// CPageLine: a run of consecutive bars of a part set side by side across a page. It keeps one
// placed-system entry per bar with the offsets its layout passes compute, the line settings of its
// first bar, which staves show on it, and its line staves (one per shown staff, top to bottom).
// A page owns its lines; a line owns its line staves and holds its staff handles by index.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/core/Types.h"

#include <memory>
#include <vector>

class CBarlineChunk;
class CLineStaff;
class IDrawController;
class IScoreSelection;
class CStaff;
class CStaffHandle;
class CScoreDrawer;
class CScorePage;
class CSystem;
class CScreenItemPool;
class CLinkPointPool;
class CCurveItemPool;
class CStaffHandlePool;

// One bar on a line with its layout offsets in score units from the bar's left edge (the last four
// from the end of its content): header start, clef end, key-signature end, time-signature end,
// content start, then courtesy-time width, courtesy-key end, courtesy end, right inset.
struct tagPlacedSystem {
    explicit tagPlacedSystem(CSystem* bar) : system(bar) {}
    CSystem* system;
    int headerStart = 0;
    int clefEnd = 0;
    int keyEnd = 0;
    int timeEnd = 0;
    int contentStart = 0;
    int courtesyTime = 0;
    int courtesyKeyEnd = 0;
    int courtesyEnd = 0;
    int rightInset = 0;
};

class COperationTransaction;

class CPageLine {
public:
    explicit CPageLine(CStaffHandlePool* handles);
    ~CPageLine();
    CPageLine(const CPageLine&) = delete;
    CPageLine& operator=(const CPageLine&) = delete;

    // Appends the bar; the first bar gives the line its settings. The bar's visible measures join
    // the staves shown on the line.
    void AddSystem(CSystem* bar);
    // Makes the line staves again: one per shown staff (at least the first main staff), each
    // holding that staff's measure of every bar; measures learn whether their staff is on the line.
    void BuildLineStaves(CScreenItemPool* items, CLinkPointPool* points, CCurveItemPool* velocityItems,
                         CCurveItemPool* tempoItems);
    // Space above, the system spacing above and below, and every line staff's spaces and height;
    // cached until a bar is added or the line shrinks.
    int ComputeHeight();
    int GetHeight() { return m_height ? m_height : ComputeHeight(); }
    // Takes the excess out of the line staves' spaces, in proportion; nothing when they add up to
    // less than the excess.
    void Shrink(int excess);
    // The first bar's start barline carries layout break 1.
    bool StartsNewPage() const;
    // Registers the line's staff frames with the drawing context (with the drawing glue).
    void RegisterFrames(CScoreDrawer& drawer);
    // Draws brackets and braces, part names, the line staves and their item lists, the controller
    // curves and, for the cursor's line, the link marks of nudge mode or the staff handles of
    // properties mode. Nothing on a line without line staves.
    void Draw(CScoreDrawer& drawer, IDrawController* controller, const CRect* clip);
    // Draws every staff handle on the first line staff and keeps the rectangle each one covers.
    void UpdateStaffHandles(CScoreDrawer& drawer);

    // Line justification and the two header passes.
    void Justify(int available);
    void LayoutSystemHeaders();
    void LayoutLineEnd();
    // The two passes again; RelayoutAndRelease also returns every record of the line staves.
    void Relayout();
    void RelayoutAndRelease();
    // The two passes, then every line staff builds its items and link points again.
    void RelayoutAndRebuild();
    // Before a barline drag: the bar that follows the line (its first bar when none) copies its
    // measure sizes and layout parameters 0..4 to every bar of the line but the first.
    void CopyBarParams(COperationTransaction* transaction);
    // Every bar's width scaled so that the bars' widths add up to dx more (a drag of the line end);
    // nothing on a line without width.
    void ScaleBars(COperationTransaction& transaction, int dx);

    // Line-wide edits (placed systems: the line's bars; toEnd: on to the part's last bar).
    // Voices whose table entry is 0 are deleted on the line staves of staff index below 100.
    void ClearUnusedVoices(COperationTransaction* transaction, const int table[100][4], bool toEnd);
    // Shows the staff's measure in every placed system (toEnd: and in every later bar).
    void SetStaffVisible(COperationTransaction* transaction, int staffIndex, bool toEnd);
    // Clears and hides the staff and the ossia staves right above and below it.
    void ClearAndHideStaff(COperationTransaction* transaction, int staffIndex, bool toEnd);
    // Sizes of the measures of the line staff's staff.
    void SetStaffSizes(COperationTransaction* transaction, int lineStaffIndex, int above, int below, int spacing, bool toEnd);
    // Layout parameters of the bars: 0 system spacing, 1 left inset, 2 right inset, 3 name
    // offset, 4 space above.
    void SetSystemSpacing(COperationTransaction* transaction, int value, bool toEnd);
    void SetFirstSpaceAbove(COperationTransaction* transaction, int value);
    void SetNameOffset(COperationTransaction* transaction, int value);
    void SetSpaceAbove(COperationTransaction* transaction, int value);
    // Every placed system but the first takes the bar's parameters.
    void CopyParamsFrom(COperationTransaction* transaction, const CSystem& system);
    // CopyParamsFrom the bar after the line's last (at the part's end: the line's first).
    void ExtendToNextSystem(COperationTransaction* transaction);
    void SetLeftInset(COperationTransaction* transaction, int value);
    void SetRightInset(COperationTransaction* transaction, int value);
    // Each placed system's nominal width := justified width x (content width + delta) / content
    // width, within 1..INT_MAX; nothing on a line without content width.
    void ScaleWidth(COperationTransaction& transaction, int delta);
    // True when the other line has as many placed systems (and some); else message 61471 with
    // an error icon and false.
    bool CanMergeWithPrevious() const;
    bool CanMergeWithNext() const;
    // Every placed system of this line merges its music onto the system at the same place of the
    // previous (next) line and goes (CSystem::MergeInto); the line's placed systems are stale
    // afterwards, until the part is laid out again. False, changing nothing, when the other line
    // is missing or has another number of systems; false too when one merge fails (the caller
    // cancels the transaction).
    bool MergeWithPrevious(COperationTransaction& transaction);
    bool MergeWithNext(COperationTransaction& transaction);
    // The main staves of the placed systems reordered (CSystem::ReorderMainStaves). Mode 8 goes on
    // to the part's last bar, from the line's first system once.
    void ReorderStaves(COperationTransaction& transaction, const int* order, int count, int mode);
    // Prepares a split of the line at the barline (x: where on the line's content): the bar
    // after it starts with the first bar's insets and sizes; nothing unless the barline has bars
    // on both sides.
    void SplitAtBarline(COperationTransaction* transaction, const CBarlineChunk& barline, int x);
    // Shows a staff next to the line staff (below or above; kind 0 main, 1 ossia above, 2 ossia
    // below), taking a staff the line does not show or inserting one; answers it (null when the
    // line staff is not on the line).
    CStaff* ShowStaff(COperationTransaction* transaction, CLineStaff* lineStaff, bool below, int kind, int x);
    CPageLine* GetPrevLine() const;
    CPageLine* GetNextLine() const;
    // Every line staff's drag selection of items (matching the tool) and of measures.
    IScoreSelection* SelectItemsInDragRect(IScoreSelection* selection, CScoreDrawer& drawer, DWORD toolFlags, UINT toolId,
                                           DWORD toolExtra) const;
    IScoreSelection* SelectMeasuresInDragRect(IScoreSelection* selection, CScoreDrawer& drawer) const;

    // Where the line's content starts on its page, and the row of a line staff's top line.
    int GetContentTop() const;
    int GetLineStaffTop(const CLineStaff* lineStaff) const;

    CSystem* GetFirstSystem() const;
    CSystem* GetLastSystem() const;
    CSystem* GetSystemAt(int i) const;
    CLineStaff* GetFirstLineStaff() const;
    CLineStaff* GetLastLineStaff() const;
    // The line staff showing the staff; null when the staff is hidden on the line.
    CLineStaff* FindLineStaffOfStaff(const CStaff* staff) const;
    // The n-th line staff of a non-ossia staff, and the first one; null when none.
    CLineStaff* GetMainLineStaff(int n) const;
    CLineStaff* GetFirstMainLineStaff() const { return GetMainLineStaff(0); }
    int CountNonOssiaStaves() const;
    bool IsFirstOnPage() const;
    bool IsLastOnPage() const;
    // The first line of the part's first page.
    bool IsFirstOfPart() const;
    int GetTop() const;
    // Clears the table, then per line staff of a staff index below 100 marks the voices 0..3 used.
    void CollectVoiceUsage(int table[100][4]) const;

    // Hit tests on the geometry of the last draw (point x in score units, y in pixels). The first
    // line staff spanning the x whose own staff lines (bottom to top line) lie at the y.
    CLineStaff* HitLineStaff(const CPoint& point, CScoreDrawer& drawer) const;
    // Squared distance (score units) from the point to the nearest line staff's rectangle, 0 inside;
    // the first on ties; INT_MAX when the line has no line staff.
    int FindNearestLineStaff(const CPoint& point, const CScoreDrawer& drawer, CLineStaff** out) const;

    // Staff handles: one per non-ossia staff of the part, in staff order, anchored at the staff's
    // vertical centre from the first line staff's top line; staves hidden on the line lie between
    // their neighbours. Built when the line registers its frames.
    void BuildStaffHandles();
    void ReleaseStaffHandles();
    // The handle of the staff, and the handle whose device rectangle holds the point; null when none.
    CStaffHandle* FindStaffHandle(const CStaff* staff) const;
    CStaffHandle* HitStaffHandle(const CPoint& point) const;
    CLineStaff* GetFirstShownLineStaff() const;
    int GetLineStaffCount() const { return static_cast<int>(m_lineStaves.size()); }
    CLineStaff* GetLineStaff(int i) const;
    int IndexOfLineStaff(const CLineStaff* lineStaff) const;
    const std::vector<tagPlacedSystem>& GetPlacedSystems() const { return m_placed; }
    int GetSystemCount() const { return static_cast<int>(m_placed.size()); }
    CScorePage* GetPage() const { return m_page; }
    void SetPage(CScorePage* page) { m_page = page; }
    CStaffHandlePool* GetHandlePool() const { return m_handlePool; }
    const std::vector<int>& GetStaffHandles() const { return m_staffHandles; }
    // The bars' nominal widths, and with the line's two insets (what pagination measures).
    long long GetWidthSum() const { return m_widthSum; }
    long long GetWidth() const { return m_widthSum + m_leftInset + m_rightInset; }
    int GetContentWidth() const { return m_contentWidth; }
    int GetLeftInset() const { return m_leftInset; }
    int GetRightInset() const { return m_rightInset; }
    int GetNameOffset() const { return m_nameOffset; }
    int GetSystemSpacing() const { return m_systemSpacing; }
    int GetSpaceAbove() const { return m_spaceAbove; }
    const std::vector<bool>& GetStaffMask() const { return m_staffMask; }

private:
    // u: the largest line spacing of the line staves; tablature counts a third unless in full.
    int HeaderUnit(bool tablatureInFull) const;

    std::vector<std::unique_ptr<CLineStaff>> m_lineStaves;
    std::vector<tagPlacedSystem> m_placed;
    CScorePage* m_page = nullptr;
    CStaffHandlePool* m_handlePool;
    std::vector<int> m_staffHandles;
    int m_height = 0;
    long long m_widthSum = 0;
    int m_contentWidth = 0;
    int m_leftInset = 0;
    int m_rightInset = 0;
    int m_nameOffset = -100;
    int m_systemSpacing = 0;
    int m_spaceAbove = 0;
    std::vector<bool> m_staffMask;
};
