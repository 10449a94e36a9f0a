// The drawn items of the grid views: CMidiRect (a bar per note or note piece), CMidiPChRect (a
// program-change triangle) and the measure block CMidiMeasureRect that holds a cell's items.
// Item rectangles are in units relative to their block (ticks across, row units down); blocks are
// in absolute units. Content pixels are units times the zooms, truncated toward zero.
#pragma once

#include "platform/core/Types.h"
#include "platform/gdi/CDC.h"

#include <memory>
#include <vector>

class CMidiMeasureRect;
class CMidiObject;
class CMidiSystem;
class CMidiTrackEvent;
class CMidiViewBase;

constexpr COLORREF MIDI_ITEM_FILL = RGB(255, 0, 0);
constexpr COLORREF MIDI_ITEM_SELECTED = RGB(0, 255, 0);
constexpr COLORREF MIDI_ITEM_OUTLINE = RGB(255, 0, 0);

class CMidiRect : public CRect {
public:
    explicit CMidiRect(CMidiTrackEvent* event) : m_event(event) {}
    virtual ~CMidiRect();
    CMidiRect(const CMidiRect&) = delete;
    CMidiRect& operator=(const CMidiRect&) = delete;

    CMidiTrackEvent* GetEvent() const { return m_event; }
    CMidiMeasureRect* GetOwner() const { return m_owner; }
    void SetOwner(CMidiMeasureRect* owner) { m_owner = owner; }

    // The neighbouring items that draw the same note in the previous and next block.
    CMidiRect* GetPrevPiece() const { return m_prev; }
    CMidiRect* GetNextPiece() const { return m_next; }
    // Links this item before the next piece (both sides).
    void LinkNext(CMidiRect* next);

    // +1 or -1 on this item and every piece of its chain; never below 0.
    void Highlight(bool on);
    int GetHighlightCount() const { return m_highlight; }

    CRect GetScaledRect(double zoomX, double zoomY) const;
    // The union of the chain's rectangles, each offset by its block: absolute units.
    CRect GetBounds() const;
    virtual void Draw(CDC* dc, double zoomX, double zoomY, int outline);
    // Whether the content point (relative to the block) lies on the item.
    virtual bool HitTest(int x, int y, double zoomX, double zoomY) const;

    COLORREF m_fill = MIDI_ITEM_FILL;
    COLORREF m_selected = MIDI_ITEM_SELECTED;
    COLORREF m_outline = MIDI_ITEM_OUTLINE;

protected:
    COLORREF CurrentColour() const;
    bool IsEventMarked() const;

private:
    CMidiTrackEvent* m_event;
    CMidiMeasureRect* m_owner = nullptr;
    CMidiRect* m_prev = nullptr;
    CMidiRect* m_next = nullptr;
    int m_highlight = 0;
};

// A program-change mark: a triangle pointing down, its point at the event's time.
class CMidiPChRect : public CMidiRect {
public:
    using CMidiRect::CMidiRect;
    void Draw(CDC* dc, double zoomX, double zoomY, int outline) override;
    bool HitTest(int x, int y, double zoomX, double zoomY) const override;
    // The triangle's box in content pixels (absolute).
    CRect GetPixelBounds(double zoomX, double zoomY) const;
};

class CMidiMeasureRect : public CRect {
public:
    CMidiMeasureRect(CMidiObject* object, CMidiViewBase* view) : m_object(object), m_view(view) {}
    virtual ~CMidiMeasureRect();
    CMidiMeasureRect(const CMidiMeasureRect&) = delete;
    CMidiMeasureRect& operator=(const CMidiMeasureRect&) = delete;

    CMidiObject* GetObject() const { return m_object; }
    CMidiViewBase* GetView() const { return m_view; }
    const std::vector<std::unique_ptr<CMidiRect>>& GetItems() const { return m_items; }

    // Adopts the item and registers it with its event for the view.
    CMidiRect* AddItem(std::unique_ptr<CMidiRect> item);
    void ClearItems();

    virtual void Draw(CDC* dc, double zoomX, double zoomY);
    bool HitTest(int x, int y, double zoomX, double zoomY) const;
    // The first item under the content point; null when none.
    CMidiRect* HitTestItems(int x, int y, double zoomX, double zoomY) const;
    CRect GetScaledRect(double zoomX, double zoomY) const;

    int m_outline = 0;
    // The bar the block belongs to (set by the view's layout).
    CMidiSystem* m_system = nullptr;

private:
    void DrawRepeatSymbol(CDC* dc, double zoomX, double zoomY);

    CMidiObject* m_object;
    CMidiViewBase* m_view;
    std::vector<std::unique_ptr<CMidiRect>> m_items;
};
