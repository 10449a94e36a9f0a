/*
 * Draws and hit-tests the bars and triangles of a grid view, one block at a time. A block owns its
 * items and reports those with an event to the view when they are added and again before they are
 * deleted. Drawing moves the viewport origin to the block's corner so that items paint in their
 * own coordinates, and hit testing subtracts the same corner. A note cut at block borders is a
 * doubly linked chain of items that are highlighted together and outlined as one bar.
 */
#include "midi/views/MidiGridItems.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "midi/views/MidiViewBase.h"
#include "render/draw/GlyphDrawer.h"

#include <cstdlib>

namespace {
int Scale(LONG v, double zoom) { return static_cast<int>(v * zoom); }
}  // namespace

// The neighbours are cut loose but not joined to each other, so deleting a middle piece leaves two
// separate chains.
CMidiRect::~CMidiRect()
{
    if (m_next)
        m_next->m_prev = nullptr;
    if (m_prev)
        m_prev->m_next = nullptr;
}

void CMidiRect::LinkNext(CMidiRect* next)
{
    m_next = next;
    if (next)
        next->m_prev = this;
}

// The walk goes both ways from this item, so one call per chain is enough; a call on each of three
// pieces would count three. Highlights may overlap: on, on, off leaves 1, still highlighted.
void CMidiRect::Highlight(bool on)
{
    const auto step = [on](CMidiRect* item) {
        item->m_highlight += on ? 1 : -1;
        if (item->m_highlight < 0)
            item->m_highlight = 0;
    };
    step(this);
    for (CMidiRect* p = m_prev; p; p = p->m_prev) step(p);
    for (CMidiRect* n = m_next; n; n = n->m_next) step(n);
}

CRect CMidiRect::GetScaledRect(double zoomX, double zoomY) const
{
    return CRect(Scale(left, zoomX), Scale(top, zoomY), Scale(right, zoomX), Scale(bottom, zoomY));
}

CRect CMidiRect::GetBounds() const
{
    const auto placed = [](const CMidiRect* item) {
        CRect r(item->left, item->top, item->right, item->bottom);
        if (item->m_owner)
            r.OffsetRect(item->m_owner->left, item->m_owner->top);
        return r;
    };
    // An item at 10 to 480 in a block at 480, continued at 0 to 100 in a block at 960, gives 490
    // to 1060.
    CRect bounds = placed(this);
    const auto join = [&bounds](const CRect& r) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    };
    for (const CMidiRect* p = m_prev; p; p = p->m_prev) join(placed(p));
    for (const CMidiRect* n = m_next; n; n = n->m_next) join(placed(n));
    return bounds;
}

COLORREF CMidiRect::CurrentColour() const
{
    return m_highlight > 0 || (m_event && m_event->IsSelected()) ? m_selected : m_fill;
}

bool CMidiRect::IsEventMarked() const { return m_event && m_event->IsMarked(); }

void CMidiRect::Draw(CDC* dc, double zoomX, double zoomY, int outline)
{
    CRect r = GetScaledRect(zoomX, zoomY);
    const COLORREF colour = CurrentColour();
    // The last piece stops one pixel short; a piece that continues fills to its edge, so no gap
    // shows at the block border.
    const CRect filled(r.left, r.top, m_next ? r.right : r.right - 1, r.bottom);
    dc->FillSolidRect(&filled, colour);
    const bool marked = IsEventMarked();
    if (!outline && !marked)
        return;
    CPen pen;
    CPen* old = nullptr;
    if (marked) {
        pen.CreatePen(PS_SOLID, 2, m_outline);
        old = dc->SelectObject(&pen);
    }
    // Sides where the chain goes on stay open. An unmarked item is outlined with the pen already
    // selected in dc, which the block's Draw sets to white.
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    if (m_next)
        dc->MoveTo(r.right, r.bottom);
    else
        dc->LineTo(r.right, r.bottom);
    dc->LineTo(r.left, r.bottom);
    if (!m_prev)
        dc->LineTo(r.left, r.top);
    if (old)
        dc->SelectObject(old);
}

bool CMidiRect::HitTest(int x, int y, double zoomX, double zoomY) const
{
    const CRect r = GetScaledRect(zoomX, zoomY);
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

void CMidiPChRect::Draw(CDC* dc, double zoomX, double zoomY, int)
{
    const int x = Scale(left, zoomX);
    const int y1 = Scale(top, zoomY);
    const int y2 = Scale(bottom, zoomY);
    const int half = (y2 - y1) / 2;
    // The width follows from the height, not from right: top 0 and bottom 12 give corners at x -
    // 6, x and x + 6.
    const POINT points[3] = {{x - half, y1}, {x, y2}, {x + half, y1}};
    CBrush brush(CurrentColour());
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen pen;
    CPen* oldPen = nullptr;
    if (IsEventMarked()) {
        pen.CreatePen(PS_SOLID, 2, m_outline);
        oldPen = dc->SelectObject(&pen);
    }
    dc->Polygon(points, 3);
    if (oldPen)
        dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

bool CMidiPChRect::HitTest(int lx, int ly, double zoomX, double zoomY) const
{
    const int h = static_cast<int>((bottom - top) * zoomY);
    const int half = h / 2;
    const int cx = Scale(left, zoomX);
    const int y1 = Scale(top, zoomY);
    const int y2 = Scale(bottom, zoomY);
    // The sides close in by one pixel for every two rows: 3 pixels beside the centre, a hit must
    // lie at least 6 rows above the tip.
    return lx >= cx - half && lx <= cx + half && ly >= y1 && ly <= y2 - 2 * std::abs(cx - lx);
}

CRect CMidiPChRect::GetPixelBounds(double zoomX, double zoomY) const
{
    const int h = static_cast<int>((bottom - top) * zoomY);
    const int half = h / 2;
    const int cx = Scale(left, zoomX);
    CRect r(cx - half, Scale(top, zoomY), cx + half, Scale(bottom, zoomY));
    // Block and item are scaled separately, as in drawing: 3 and 3 at zoom 0.5 give 1 + 1 = 2, not
    // 3.
    if (const CMidiMeasureRect* block = GetOwner())
        r.OffsetRect(Scale(block->left, zoomX), Scale(block->top, zoomY));
    return r;
}

CMidiMeasureRect::~CMidiMeasureRect() { ClearItems(); }

CMidiRect* CMidiMeasureRect::AddItem(std::unique_ptr<CMidiRect> item)
{
    item->SetOwner(this);
    if (m_view && item->GetEvent())
        m_view->SetViewItem(item->GetEvent(), item.get());
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

void CMidiMeasureRect::ClearItems()
{
    // The view is called for each item with an event, so it has to outlive the block's items.
    for (auto& item : m_items) {
        if (m_view && item->GetEvent())
            m_view->RemoveViewItem(item->GetEvent(), item.get());
        item.reset();
    }
    m_items.clear();
}

CRect CMidiMeasureRect::GetScaledRect(double zoomX, double zoomY) const
{
    return CRect(Scale(left, zoomX), Scale(top, zoomY), Scale(right, zoomX), Scale(bottom, zoomY));
}

void CMidiMeasureRect::Draw(CDC* dc, double zoomX, double zoomY)
{
    CPen white(PS_SOLID, 0, RGB(255, 255, 255));
    CPen* old = dc->SelectObject(&white);
    const auto* measure = dynamic_cast<const CMidiMeasure*>(m_object);
    // An object that is not a CMidiMeasure gives null here and has its items drawn.
    if (measure && measure->IsRepeatingPrevious()) {
        DrawRepeatSymbol(dc, zoomX, zoomY);
    } else {
        const int dx = Scale(left, zoomX);
        const int dy = Scale(top, zoomY);
        dc->OffsetViewportOrg(dx, dy);
        for (auto& item : m_items) item->Draw(dc, zoomX, zoomY, m_outline);
        dc->OffsetViewportOrg(-dx, -dy);
    }
    dc->SelectObject(old);
}

void CMidiMeasureRect::DrawRepeatSymbol(CDC* dc, double zoomX, double zoomY)
{
    // No viewport offset is active here, so the block's absolute rectangle is the right one.
    const CRect r = GetScaledRect(zoomX, zoomY);
    const int size = (r.bottom - r.top) / 16;
    CGlyphDrawer glyphs;
    glyphs.SelectFontScale(dc, size, size, 100.0);
    glyphs.GetFont(0);
    const UINT oldAlign = dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    const char symbol[2] = {static_cast<char>(0x8B), 0};
    dc->TextOut((r.left + r.right) / 2, (r.top + r.bottom) / 2, symbol, 1);
    dc->SetTextAlign(oldAlign);
}

bool CMidiMeasureRect::HitTest(int x, int y, double zoomX, double zoomY) const
{
    const CRect r = GetScaledRect(zoomX, zoomY);
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

CMidiRect* CMidiMeasureRect::HitTestItems(int x, int y, double zoomX, double zoomY) const
{
    const int lx = x - Scale(left, zoomX);
    const int ly = y - Scale(top, zoomY);
    // The earliest added item wins where items overlap or share an edge.
    for (const auto& item : m_items)
        if (item->HitTest(lx, ly, zoomX, zoomY))
            return item.get();
    return nullptr;
}
