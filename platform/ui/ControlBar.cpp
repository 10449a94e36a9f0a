/*
 * Gives frame windows their bars: a base that creates, docks and drags a bar, a status bar of text
 * panes and a toolbar of image buttons. CreateBar registers a bar with its frame, and OnDestroy
 * takes it out again. A drag goes from BeginDrag through OnMouseMove, which moves an outline, to
 * EndDrag, which has the frame drop the bar. On idle each kind of bar walks its items with a
 * CCmdUI object whose overrides write the state back into the items, where OnPaint finds it. Item
 * rectangles are not stored but worked out by GetItemRect at each use.
 */
#include "platform/ui/ControlBar.h"

#include "platform/core/StringTable.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/resource/ResourceSet.h"

#include <algorithm>
#include <cstdlib>

// ---- CControlBar ----

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

namespace {
// Thickness in pixels of each side of the drag outline; ShowDragOutline makes it thinner for a
// very small rectangle.
constexpr int kOutlineWidth = 3;
}  // namespace

void CControlBar::OnLButtonDown(UINT, CPoint point)
{
    // A bar without a dock style stays where it is. A press on an item is left to the item; in a
    // toolbar, separators and the margin do not count as items, so the bar can be grabbed there.
    if (!m_dwDockStyle || !GetDockingFrame() || HitsItem(point))
        return;
    CPoint screen = point;
    ClientToScreen(&screen);
    BeginDrag(screen, point);
}

// The two points use different origins: screen is the press on the screen, for measuring how far
// the mouse goes, and grab is the same press inside the bar, for placing its corner.
void CControlBar::BeginDrag(CPoint screen, CPoint grab)
{
    if (!m_dwDockStyle || !GetDockingFrame())
        return;
    m_bDragging = true;
    m_dragGrab = grab;
    m_dragStart = screen;
    // With the capture, moves and the release reach the bar even when the mouse is outside its
    // window.
    SetCapture();
}

void CControlBar::OnMouseMove(UINT, CPoint point)
{
    // Both tests are needed: m_bDragging stays set after the capture is lost, until the button
    // comes up.
    if (!m_bDragging || GetCapture() != this) {
        Default();
        return;
    }
    CPoint screen = point;
    ClientToScreen(&screen);
    // The distance is taken per axis, and reaching the threshold on one of them is enough.
    const bool moved = std::abs(screen.x - m_dragStart.x) >= kDragThreshold || std::abs(screen.y - m_dragStart.y) >= kDragThreshold;
    CFrameWnd* frame = GetDockingFrame();
    // Once an outline shows, it follows the mouse even back inside the threshold.
    if (!frame || (!moved && m_outlineRect.IsRectEmpty()))
        return;
    // With the mouse at (200,150) and the bar grabbed at (10,5), the corner handed over is
    // (190,145).
    ShowDragOutline(frame->GetDropRect(this, CPoint(screen.x - m_dragGrab.x, screen.y - m_dragGrab.y)));
}

// Only the outline goes here. m_bDragging is left for EndDrag, which sees that the capture is gone
// and drops nothing.
void CControlBar::OnCaptureChanged(CWnd* pWnd)
{
    // The drag ends without moving the bar when something else takes the mouse.
    if (pWnd != this)
        ShowDragOutline(CRect());
    Default();
}

// Four thin windows form the outline, one for each side. They are kept between moves and only
// shifted; an empty rectangle destroys them.
void CControlBar::ShowDragOutline(const CRect& rect)
{
    if (rect.IsRectEmpty()) {
        for (auto& edge : m_outline) {
            if (edge && edge->m_hWnd)
                edge->DestroyWindow();
            edge.reset();
        }
        // OnMouseMove takes an empty m_outlineRect as the sign that no outline has been shown yet
        // in this drag.
        m_outlineRect.SetRectEmpty();
        return;
    }
    // A rectangle only 2 pixels high gets sides 2 thick, so no side reaches past the rectangle.
    const int w = std::min({kOutlineWidth, rect.Width(), rect.Height()});
    const CRect edges[4] = {
        CRect(rect.left, rect.top, rect.right, rect.top + w), CRect(rect.left, rect.bottom - w, rect.right, rect.bottom),
        CRect(rect.left, rect.top, rect.left + w, rect.bottom), CRect(rect.right - w, rect.top, rect.right, rect.bottom)};
    // The window class must be registered before CreateEx can make a window of it.
    AfxRegisterControlClasses();
    for (size_t i = 0; i < m_outline.size(); ++i) {
        auto& edge = m_outline[i];
        if (!edge || !edge->m_hWnd) {
            edge = std::make_unique<CWnd>();
            // Popups are not clipped to the frame, so the outline can leave it, and being disabled
            // they take no mouse input away from the drag.
            if (!edge->CreateEx(0, "Static", "", WS_POPUP | WS_DISABLED | SS_GRAYRECT, edges[i], GetDockingFrame(), 0)) {
                // One side that fails is left out while the others still show; the next move tries
                // it again.
                edge.reset();
                continue;
            }
        }
        // The windows are created hidden, so this call also shows them, without taking the
        // activation from the frame.
        edge->SetWindowPos(nullptr, edges[i].left, edges[i].top, edges[i].Width(), edges[i].Height(),
                           SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    m_outlineRect = rect;
}

CRect CControlBar::GetDragOutline() const
{
    // Read back from the edge windows: the outline the screen shows.
    CRect outline;
    for (const auto& edge : m_outline) {
        if (!edge || !edge->m_hWnd || !edge->IsWindowVisible())
            continue;
        CRect r;
        edge->GetWindowRect(&r);
        CRect both;
        // An empty rectangle adds nothing to a union, so the first visible side gives the starting
        // value, and no visible side gives an empty result.
        both.UnionRect(outline, r);
        outline = both;
    }
    return outline;
}

// Returns true when the release belonged to the drag, a click without movement included. On false,
// CToolBar::OnLButtonUp goes on to look for a button.
bool CControlBar::EndDrag(CPoint point)
{
    if (!m_bDragging)
        return false;
    // Cleared before anything else, so each way out below leaves the drag ended.
    m_bDragging = false;
    ShowDragOutline(CRect());
    if (GetCapture() != this)
        return false;  // the drag was cancelled when something else took the mouse
    ::ReleaseCapture();
    CPoint screen = point;
    ClientToScreen(&screen);
    // The bar stays put when both distances are below the threshold, even if the mouse was farther
    // off in between.
    if (std::abs(screen.x - m_dragStart.x) < kDragThreshold && std::abs(screen.y - m_dragStart.y) < kDragThreshold)
        return true;  // a click, not a drag
    // The bar's top-left goes where the grabbed point's offset puts it.
    if (CFrameWnd* frame = GetDockingFrame())
        frame->DropControlBar(this, CPoint(screen.x - m_dragGrab.x, screen.y - m_dragGrab.y));
    return true;
}

void CControlBar::OnLButtonUp(UINT, CPoint point) { EndDrag(point); }

void CControlBar::OnDestroy()
{
    ShowDragOutline(CRect());
    // The frame forgets the bar before its object goes.
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RemoveControlBar(this);
    // Cleared only after the frame has been told, because GetDockingFrame reads it first.
    m_pDockSite = nullptr;
    Default();
}

// The dock site comes first, then the parent if that is a frame. The result can be null, and
// callers test for it.
CFrameWnd* CControlBar::GetDockingFrame() const
{
    return m_pDockSite ? m_pDockSite : DYNAMIC_DOWNCAST(CFrameWnd, GetParent());
}

BOOL CControlBar::CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // The alignment bits are kept in m_dwStyle and taken out of the window style, where the same
    // bits would be read as something else.
    m_dwStyle = dwStyle & CBRS_ALIGN_ANY;
    DWORD style = (dwStyle & ~CBRS_ALIGN_ANY) | WS_CHILD | WS_CLIPSIBLINGS;
    // The window starts with no size; it gets one from the layout below, which runs after the
    // frame has been given the bar.
    if (!CreateEx(0, nullptr, "", style, CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    m_pDockSite = DYNAMIC_DOWNCAST(CFrameWnd, pParentWnd);
    m_bFloating = FALSE;
    if (CFrameWnd* frame = GetDockingFrame()) {
        frame->AddControlBar(this);
        frame->RecalcLayout();
    }
    return TRUE;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    CFrameWnd* frame = GetDockingFrame();
    // A hidden bar is skipped, so its items keep their old state until an idle pass finds it
    // visible.
    if (frame && IsVisible())
        OnUpdateCmdUI(frame, static_cast<BOOL>(wParam));
    return 0;
}

// ---- CStatusBar ----

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

constexpr int kPaneGap = 2;
// Added once to the text's width. OnPaint insets the text by 3 on each side, which uses 6 of these
// 8 pixels.
constexpr int kPanePad = 8;

// Measures on a one-pixel bitmap, so it needs no window and can run before the bar is created.
int TextWidth(const CString& text)
{
    CDC dc;
    CBitmap scratch;
    scratch.CreateBitmap(1, 1);
    dc.AttachSurface(&scratch);
    return dc.GetTextExtent(text).cx;
}

}  // namespace

// Carries a handler's answer to the pane numbered m_nIndex; bar and m_nIndex must be set before an
// update is sent.
class CStatusCmdUI : public CCmdUI {
public:
    CStatusBar* bar = nullptr;
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        bar->m_panes[m_nIndex].enabled = on != FALSE;
        bar->Invalidate();
    }
    void SetText(LPCSTR text) override
    {
        CCmdUI::SetText(text);
        // SetPaneText returns early when the text is the same, so repeating it on each idle pass
        // causes no repaint.
        bar->SetPaneText(static_cast<int>(m_nIndex), text);
    }
};

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // The status bar is made visible whatever the caller's style says; CToolBar::Create passes the
    // style on unchanged.
    return CreateBar(pParentWnd, dwStyle | WS_VISIBLE, nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    // A null array is accepted only with a count of zero, which empties the bar.
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    m_panes.clear();
    for (int i = 0; i < nIDCount; ++i) {
        Pane pane;
        pane.id = lpIDArray[i];
        // A pane with id 0 loads no text, keeps its default width and is passed over by
        // OnUpdateCmdUI.
        if (pane.id != 0) {
            AfxLoadString(pane.id, pane.text);
            // The width comes from the loaded text, 40 pixels giving 48, and does not follow later
            // calls of SetPaneText.
            pane.width = TextWidth(pane.text) + kPanePad;
        }
        m_panes.push_back(pane);
    }
    Invalidate();
    return TRUE;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    CString text = lpszNewText ? lpszNewText : "";
    if (m_panes[static_cast<size_t>(nIndex)].text == text)
        return TRUE;
    m_panes[static_cast<size_t>(nIndex)].text = text;
    // With bUpdate off, the new text is stored but appears only at the next repaint.
    if (bUpdate && m_hWnd)
        Invalidate();
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].text : CString();
}

// The answer 0 is ambiguous: it stands for a bad index and also for a pane that has no id.
UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].id : 0;
}

// Searching for 0 finds the first pane without an id, unlike the toolbar's version, which finds
// nothing.
int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == nIDFind)
            return i;
    return -1;
}

BOOL CStatusBar::IsPaneEnabled(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() && m_panes[static_cast<size_t>(nIndex)].enabled;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    CRect client;
    GetClientRect(&client);
    // Pane 0 takes what the others leave; the others sit at the right end.
    int right = client.right - kPaneGap;
    // In a client area 300 wide with panes 1 and 2 being 50 and 40 wide, pane 2 spans 258 to 298,
    // pane 1 spans 206 to 256 and pane 0 gets 2 to 204. In a narrow window pane 0 shrinks to zero
    // width, not below.
    std::vector<CRect> rects(m_panes.size());
    for (int i = GetCount() - 1; i >= 1; --i) {
        int w = m_panes[static_cast<size_t>(i)].width;
        rects[static_cast<size_t>(i)] = CRect(right - w, client.top + 2, right, client.bottom - 1);
        right -= w + kPaneGap;
    }
    if (!rects.empty())
        rects[0] = CRect(client.left + kPaneGap, client.top + 2, std::max(client.left + kPaneGap, right), client.bottom - 1);
    *lpRect = nIndex >= 0 && nIndex < GetCount() ? rects[static_cast<size_t>(nIndex)] : CRect();
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) { return CSize(32767, std::max(20, m_nMinHeight)); }

// The disabled bit lives in pane.enabled, which command updates also change, and is put back into
// the style only for the answer.
UINT CStatusBar::GetPaneStyle(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return 0;
    const Pane& pane = m_panes[static_cast<size_t>(nIndex)];
    return pane.style | (pane.enabled ? 0 : SBPS_DISABLED);
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<size_t>(nIndex)];
    // Left in the stored style, the bit would still be reported after a handler had enabled the
    // pane.
    pane.style = nStyle & ~SBPS_DISABLED;
    pane.enabled = (nStyle & SBPS_DISABLED) == 0;
    if (m_hWnd)
        Invalidate();
}

void CStatusBar::SetPaneWidth(int nIndex, int cxWidth)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    // Pane 0's width is stored too, but GetItemRect gives that pane the remaining space instead.
    m_panes[static_cast<size_t>(nIndex)].width = std::max(0, cxWidth);
    if (m_hWnd)
        Invalidate();
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    CStatusCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    // The loop counts in the object's own m_nIndex because the overrides use it to find the pane.
    // The count is taken once, so a handler must not shorten the list.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_panes[state.m_nIndex].id;
        // Indicators keep their state unless a handler says otherwise.
        if (state.m_nID != 0)
            state.DoUpdate(pTarget, FALSE);
    }
}

void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        const Pane& pane = m_panes[static_cast<size_t>(i)];
        // Shadow on top and left with highlight at the bottom and right makes the pane look
        // sunken.
        if (!(pane.style & SBPS_NOBORDERS)) {
            dc.FillSolidRect(r.left, r.top, r.Width(), 1, GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(r.left, r.top, 1, r.Height(), GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, GetSysColor(COLOR_BTNHIGHLIGHT));
            dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(), GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        if (pane.enabled) {  // a disabled indicator shows no text
            dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
            CRect text = r;
            text.DeflateRect(3, 0);
            dc.DrawText(pane.text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // Called last and for disabled panes too, so whatever it draws lies over the border and
        // text.
        DrawPaneExtra(dc, i, r);
    }
}

// ---- CToolBar ----

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
    ON_WM_PAINT()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class CToolCmdUI : public CCmdUI {
public:
    CToolBar* bar = nullptr;
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        auto& b = bar->m_buttons[m_nIndex];
        // Updates run on each idle pass; repainting only on a change keeps an unchanged bar still.
        if (b.enabled != (on != FALSE)) {
            b.enabled = on != FALSE;
            bar->Invalidate();
        }
    }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        auto& b = bar->m_buttons[m_nIndex];
        if (b.check != check) {
            b.check = check;
            bar->Invalidate();
        }
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
};

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) { return CreateBar(pParentWnd, dwStyle, nID); }

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    m_buttons.clear();
    for (int i = 0; i < nIDCount; ++i) {
        Button b;
        // An id of 0 makes a separator, which has no image and no command.
        b.id = lpIDArray[i];
        m_buttons.push_back(b);
    }
    // The bar's length depends on its buttons, so the frame has to lay it out again.
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    const CToolBarTemplate* t = CResourceSet::Instance().FindToolBar(nIDResource);
    if (!t)
        return FALSE;
    // Seven pixels is the smallest margin SetSizes accepts: an image of 16 by 15 gives a button of
    // 23 by 22.
    SetSizes(CSize(t->imageSize.cx + 7, t->imageSize.cy + 7), t->imageSize);
    if (!SetButtons(t->buttons.data(), static_cast<int>(t->buttons.size())))
        return FALSE;
    // The buttons are already in place if this fails; with no strip held, OnPaint draws a plain
    // square on each.
    return LoadBitmap(nIDResource);
}

BOOL CToolBar::LoadBitmap(UINT nIDResource)
{
    const CImageResource* image = CResourceSet::Instance().FindImage(ImageKind::Bitmap, nIDResource);
    CBitmap bitmap;
    if (!image || image->path.empty() || !bitmap.LoadPng(image->path))
        return FALSE;
    // The pixels are copied because the bitmap ends with this method. A failed load returns
    // earlier and leaves the old strip as it was.
    m_strip = bitmap.CopyBits();
    m_stripSize = bitmap.GetSize();
    m_stripStride = bitmap.GetStride();
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

BOOL CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    if (sizeImage.cx <= 0 || sizeImage.cy <= 0 || sizeButton.cx < sizeImage.cx + 7 || sizeButton.cy < sizeImage.cy + 7)
        return FALSE;
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
    if (CFrameWnd* frame = m_hWnd ? GetDockingFrame() : nullptr)
        frame->RecalcLayout();
    return TRUE;
}

// Separators share id 0, so a search for 0 gives -1 instead of the first separator.
int CToolBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[static_cast<size_t>(i)].id == nIDFind && nIDFind != 0)
            return i;
    return -1;
}

bool CToolBar::Horizontal() const
{
    // Floating, the bar lies as its alignment style says.
    if (m_bFloating)
        return (m_dwStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) == 0;
    // Every other id, including that of a bar in no side dock, counts as horizontal.
    return m_nDockBarID != AFX_IDW_DOCKBAR_LEFT && m_nDockBarID != AFX_IDW_DOCKBAR_RIGHT;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    // The margin before the first item. Two buttons 23 wide lie at 2 to 25 and 25 to 48, and
    // CalcFixedLayout makes the bar 50 long, with 2 more at the end.
    int at = 2;
    bool horz = Horizontal();
    for (int i = 0; i < GetCount(); ++i) {
        bool separator = m_buttons[static_cast<size_t>(i)].id == 0;
        int along = separator ? kSeparatorSize : horz ? m_sizeButton.cx : m_sizeButton.cy;
        if (i == nIndex) {
            *lpRect = horz ? CRect(at, 2, at + along, 2 + m_sizeButton.cy) : CRect(2, at, 2 + m_sizeButton.cx, at + along);
            return;
        }
        at += along;
    }
    *lpRect = CRect();
}

int CToolBar::ImageIndex(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount() || m_buttons[static_cast<size_t>(nIndex)].id == 0)
        return -1;
    // The strip holds no picture for a separator. With button, separator, button, the last has
    // index 2 but image 1.
    int image = 0;
    for (int i = 0; i < nIndex; ++i)
        image += m_buttons[static_cast<size_t>(i)].id != 0 ? 1 : 0;
    return image;
}

BOOL CToolBar::IsButtonEnabled(UINT nID) const
{
    int i = CommandToIndex(nID);
    return i >= 0 && m_buttons[static_cast<size_t>(i)].enabled;
}

BOOL CToolBar::IsButtonChecked(UINT nID) const
{
    int i = CommandToIndex(nID);
    return i >= 0 && m_buttons[static_cast<size_t>(i)].check != 0;
}

// Goes by bHorz and not by Horizontal(), so a caller can ask for the size in a direction the bar
// does not have now.
CSize CToolBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    int length = 4;
    for (const Button& b : m_buttons)
        length += b.id ? (bHorz ? m_sizeButton.cx : m_sizeButton.cy) : kSeparatorSize;
    return bHorz ? CSize(length, m_sizeButton.cy + 4) : CSize(m_sizeButton.cx + 4, length);
}

// The flag is passed through here, where the status bar passes FALSE, so the caller decides
// whether a button without a handler is disabled.
void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    CToolCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_buttons[state.m_nIndex].id;
        if (state.m_nID != 0)
            state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// Draws image number image of the strip with its top-left at at. Pixels less than half opaque are
// the ground. A disabled button's image is embossed: its darker pixels in the shadow colour over
// the same shape in the highlight colour one pixel down and right; its light pixels are left out.
void CToolBar::DrawImage(CDC& dc, int image, CPoint at, bool enabled) const
{
    const int x0 = image * m_sizeImage.cx;
    // Also turns away the -1 that ImageIndex gives for a separator, and an image that would run
    // past the strip's right end.
    if (image < 0 || m_strip.empty() || x0 + m_sizeImage.cx > m_stripSize.cx)
        return;
    const int height = std::min<int>(m_sizeImage.cy, m_stripSize.cy);
    // An enabled image takes the second pass alone. A disabled one takes both, highlight first, so
    // that the shadow pixels land on top.
    for (int pass = enabled ? 1 : 0; pass < 2; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < m_sizeImage.cx; ++x) {
                // Four bytes make a pixel, in the order blue, green, red, alpha; rows are
                // m_stripStride bytes apart.
                const BYTE* p = &m_strip[static_cast<size_t>(y) * static_cast<size_t>(m_stripStride) +
                                         static_cast<size_t>(x0 + x) * 4];
                const int alpha = p[3];
                // This also keeps the divisions below from meeting a zero alpha. A byte of 64 at
                // alpha 128 comes out as 64 * 255 / 128 = 127.
                if (alpha < 128)
                    continue;
                // Unpremultiplied colour.
                const int b = p[0] * 255 / alpha, g = p[1] * 255 / alpha, r = p[2] * 255 / alpha;
                if (enabled) {
                    dc.SetPixel(at.x + x, at.y + y, RGB(r, g, b));
                    continue;
                }
                // The weights add up to 100, so brightness runs from 0 to 255. White gives 255 and
                // is left out; pure red gives 76 and is drawn.
                if ((r * 30 + g * 59 + b * 11) / 100 >= 192)
                    continue;
                if (pass == 0)
                    dc.SetPixel(at.x + x + 1, at.y + y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
                else
                    dc.SetPixel(at.x + x, at.y + y, GetSysColor(COLOR_BTNSHADOW));
            }
        }
    }
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        CRect r;
        GetItemRect(i, &r);
        // A separator shows as one thin line across the bar's direction, in the middle of its
        // space.
        if (!b.id) {
            if (Horizontal())
                dc.FillSolidRect(r.left + r.Width() / 2, r.top + 2, 1, r.Height() - 4, GetSysColor(COLOR_BTNSHADOW));
            else
                dc.FillSolidRect(r.left + 2, r.top + r.Height() / 2, r.Width() - 4, 1, GetSysColor(COLOR_BTNSHADOW));
            continue;
        }
        int shift = 0;
        if (b.check) {
            // Checked: a lighter ground inside a sunken edge, the image one pixel down and right.
            dc.FillSolidRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, GetSysColor(COLOR_BTNHIGHLIGHT));
            dc.FillSolidRect(r.left, r.top, r.Width(), 1, GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(r.left, r.top, 1, r.Height(), GetSysColor(COLOR_BTNSHADOW));
            shift = 1;
        } else {
            dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(), GetSysColor(COLOR_BTNSHADOW));
        }
        const int image = ImageIndex(i);
        if (!m_strip.empty()) {
            // Centres the image: 16 pixels in a button 23 wide start 3 from its left edge, or 4
            // when checked.
            CPoint at(r.left + (r.Width() - m_sizeImage.cx) / 2 + shift, r.top + (r.Height() - m_sizeImage.cy) / 2 + shift);
            DrawImage(dc, image, at, b.enabled);
            continue;
        }
        // No strip: a plain glyph, a square, dim when the button is disabled.
        CRect glyph(r.left + 6 + shift, r.top + 6 + shift, r.right - 7 + shift, r.bottom - 7 + shift);
        dc.FillSolidRect(&glyph, GetSysColor(b.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
}

bool CToolBar::HitsItem(CPoint point) const
{
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        // A disabled button counts as a hit, so no drag starts from it. PtInRect leaves out the
        // right and bottom edges, so a point on a shared border belongs to one button only.
        if (m_buttons[static_cast<size_t>(i)].id && r.PtInRect(point))
            return true;
    }
    return false;
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    // The drag is asked first: a release that ends one must not also press a button.
    if (EndDrag(point))
        return;
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        const Button& b = m_buttons[static_cast<size_t>(i)];
        if (b.id && b.enabled && r.PtInRect(point)) {
            if (CWnd* owner = GetOwner())
                owner->SendMessage(WM_COMMAND, MAKEWPARAM(b.id, BN_CLICKED), 0);
            // Leaves at once, since the command's handler may have replaced the buttons and b
            // would then refer to one that is gone.
            return;
        }
    }
}
