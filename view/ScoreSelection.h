// What the user selects in the score view. CScoreSelection is a set of picked screen items, of
// score objects and of measures, with the rubber band it was made from; CSelectionRect is that
// rubber band: anchor, current and previous corner, and what is needed to XOR-draw it while the
// view scrolls. Both only point into the laid-out score; nothing listed is owned.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/core/Types.h"
#include "render/layout/IScoreSelection.h"

#include <vector>

class CMeasure;
class CScoreObject;
class CPaletteManager;
class CScoreEditController;
class CScreenItem;
class CSystemManager;

class CSelectionRect {
public:
    // One corner: pixels, score units and a spare word.
    struct Point {
        int x = 0;
        int y = 0;
        int xUnits = 0;
        int yUnits = 0;
        int spare = 0;
    };
    // What GetFrames answers: the frame to draw, the frame to erase (when hasOld) and the client
    // rectangle moved by the scrolling since the last drawing.
    struct Frames {
        CRect newFrame{0, 0, 0, 0};
        CRect oldFrame{0, 0, 0, 0};
        bool hasOld = false;
        CRect offsetClient{0, 0, 0, 0};
    };
    static constexpr int kMoveThreshold = 40;

    CSelectionRect() = default;
    virtual ~CSelectionRect() = default;

    // Anchor, current and previous point all take the values.
    void Anchor(int x, int y, int xUnits, int yUnits);
    // The current point becomes the previous one.
    void MoveTo(int x, int y, int xUnits, int yUnits);
    const Point& GetAnchor() const { return m_anchor; }
    const Point& GetCurrent() const { return m_current; }
    const Point& GetPrevious() const { return m_previous; }
    void UpdateDirection() { m_upward = m_current.y < m_anchor.y ? 1 : 0; }
    bool IsUpward() const { return m_upward != 0; }
    // More than 40 pixels from the anchor on either axis.
    bool HasMovedBeyond() const;
    // The frames are not normalised: a band dragged up or left has left > right or top > bottom,
    // and is drawn so, so that XOR drawing it twice restores the surface. The first call after
    // construction or ResetTrail has no old frame.
    Frames GetFrames(const CRect& client, int scrollX, int scrollY);
    // The next drawing erases nothing (the trail was drawn over).
    void ResetTrail() { m_firstDrawing = 1; }
    bool IsFirstDrawing() const { return m_firstDrawing != 0; }

private:
    Point m_anchor;
    Point m_current;
    Point m_previous;
    CPoint m_scroll;
    CPoint m_previousScroll;
    BYTE m_firstDrawing = 1;
    BYTE m_upward = 0;
};

class CScoreSelection : public IScoreSelection {
public:
    CScoreSelection() = default;
    CScoreSelection(const CScoreSelection& other) { Assign(other); }
    CScoreSelection& operator=(const CScoreSelection& other)
    {
        Assign(other);
        return *this;
    }
    ~CScoreSelection() override = default;

    // Copies the three lists, the rectangle and the bounds.
    void Assign(const CScoreSelection& other);
    // Stores the rectangle; a rectangle given copies its anchor and current pixels to the bounds.
    void SetRect(const CSelectionRect* rect);
    const CSelectionRect* GetRect() const { return m_rect; }
    // Anchor x, anchor y, current x, current y in document pixels.
    const CRect& GetBounds() const { return m_bounds; }
    void SetBounds(const CRect& bounds) { m_bounds = bounds; }

    bool IsEmpty() const { return m_items.empty() && m_elements.empty() && m_measures.empty(); }
    void ClearItems() { m_items.clear(); }
    void ClearElements() { m_elements.clear(); }
    void ClearMeasures() { m_measures.clear(); }
    void AddItem(const CScreenItem* item);
    void AddObject(CScoreObject* object);
    void AppendMeasure(CMeasure* measure);

    const std::vector<const CScreenItem*>& GetItems() const { return m_items; }
    const std::vector<CScoreObject*>& GetElements() const { return m_elements; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }

    // The element list becomes the elements of the picked items that take the tool (the tool-mode
    // flags masked with the editor's mode bits), once per item.
    void ResolveElements(DWORD toolModeFlags, UINT currentTool);
    // The same with the palette manager's tool mode and current tool.
    void ResolveElements(const CPaletteManager& palette);
    // Draws every picked item and every listed measure highlighted (on) or plain through the
    // controller.
    void DrawHighlight(CScoreEditController& controller, bool on) const;
    // Every listed element and measure is marked selected.
    void Apply();
    // The measures become the whole block of bars by staves they span, staff-major, each
    // highlighted.
    void WidenToBlock(const CSystemManager& grid);
    // The items and measures of this selection that other lacks, in order; no elements, no rect.
    CScoreSelection Difference(const CScoreSelection& other) const;
    bool ContainsItem(const CScreenItem* item) const;
    bool ContainsMeasure(const CMeasure* measure) const;
    // The measure of the smallest staff index, then the smallest bar index (only of the staff
    // given unless -1); the first in list order on a tie; null when none.
    CMeasure* GetTopLeftMeasure(int staff) const;
    // Smallest and largest bar number at the start of the listed measures' bars (INT_MAX and -1
    // when none is listed).
    int GetFirstMeasureNumber() const;
    int GetLastMeasureNumber() const;

    // What the layout's drag selection reads and fills.
    bool IsDragging() const override { return m_rect != nullptr; }
    CPoint GetDragStart() const override;
    CPoint GetDragEnd() const override;
    void AddPicked(const CScreenItem& item) override { AddItem(&item); }
    void AddMeasure(CMeasure* measure) override { AppendMeasure(measure); }

    // The editor's mode bits a tool test sees.
    static constexpr DWORD kToolModeMask = 0x30BF58;

private:
    std::vector<const CScreenItem*> m_items;
    std::vector<CScoreObject*> m_elements;
    std::vector<CMeasure*> m_measures;
    const CSelectionRect* m_rect = nullptr;
    CRect m_bounds{0, 0, 0, 0};
};
