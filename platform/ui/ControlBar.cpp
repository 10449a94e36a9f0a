#include "platform/ui/ControlBar.h"

#include "platform/core/StringTable.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Frame.h"

#include <algorithm>

// ---- CControlBar ----

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CControlBar::OnDestroy()
{
    // The frame forgets the bar before its object goes.
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RemoveControlBar(this);
    Default();
}

CFrameWnd* CControlBar::GetDockingFrame() const { return DYNAMIC_DOWNCAST(CFrameWnd, GetParent()); }

BOOL CControlBar::CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    m_dwStyle = dwStyle & CBRS_ALIGN_ANY;
    DWORD style = (dwStyle & ~CBRS_ALIGN_ANY) | WS_CHILD | WS_CLIPSIBLINGS;
    if (!CreateEx(0, nullptr, "", style, CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    if (CFrameWnd* frame = GetDockingFrame()) {
        frame->AddControlBar(this);
        frame->RecalcLayout();
    }
    return TRUE;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    CFrameWnd* frame = GetDockingFrame();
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
constexpr int kPanePad = 8;

int TextWidth(const CString& text)
{
    CDC dc;
    CBitmap scratch;
    scratch.CreateBitmap(1, 1);
    dc.AttachSurface(&scratch);
    return dc.GetTextExtent(text).cx;
}

}  // namespace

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
        bar->SetPaneText(static_cast<int>(m_nIndex), text);
    }
};

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateBar(pParentWnd, dwStyle | WS_VISIBLE, nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    m_panes.clear();
    for (int i = 0; i < nIDCount; ++i) {
        Pane pane;
        pane.id = lpIDArray[i];
        if (pane.id != 0) {
            AfxLoadString(pane.id, pane.text);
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
    if (bUpdate && m_hWnd)
        Invalidate();
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].text : CString();
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].id : 0;
}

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

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) { return CSize(32767, 20); }

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    CStatusCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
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
        dc.FillSolidRect(r.left, r.top, r.Width(), 1, GetSysColor(COLOR_BTNSHADOW));
        dc.FillSolidRect(r.left, r.top, 1, r.Height(), GetSysColor(COLOR_BTNSHADOW));
        dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(), GetSysColor(COLOR_BTNHIGHLIGHT));
        const Pane& pane = m_panes[static_cast<size_t>(i)];
        if (!pane.enabled)
            continue;  // a disabled indicator shows nothing
        dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
        CRect text = r;
        text.DeflateRect(3, 0);
        dc.DrawText(pane.text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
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
        b.id = lpIDArray[i];
        m_buttons.push_back(b);
    }
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
    return TRUE;
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[static_cast<size_t>(i)].id == nIDFind && nIDFind != 0)
            return i;
    return -1;
}

UINT CToolBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].id : 0;
}

bool CToolBar::Horizontal() const { return m_nDockBarID != AFX_IDW_DOCKBAR_LEFT && m_nDockBarID != AFX_IDW_DOCKBAR_RIGHT; }

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    int at = 2;
    bool horz = Horizontal();
    for (int i = 0; i < GetCount(); ++i) {
        int size = m_buttons[static_cast<size_t>(i)].id ? kButtonSize : kSeparatorSize;
        if (i == nIndex) {
            *lpRect = horz ? CRect(at, 2, at + size, 2 + kButtonSize) : CRect(2, at, 2 + kButtonSize, at + size);
            return;
        }
        at += size;
    }
    *lpRect = CRect();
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

CSize CToolBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    int length = 4;
    for (const Button& b : m_buttons)
        length += b.id ? kButtonSize : kSeparatorSize;
    int thickness = kButtonSize + 4;
    return bHorz ? CSize(length, thickness) : CSize(thickness, length);
}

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
        if (!b.id) {
            dc.FillSolidRect(r.left + r.Width() / 2, r.top + 2, 1, r.Height() - 4, GetSysColor(COLOR_BTNSHADOW));
            continue;
        }
        dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, GetSysColor(COLOR_BTNSHADOW));
        dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(), GetSysColor(COLOR_BTNSHADOW));
        if (b.check)
            dc.FillSolidRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, GetSysColor(COLOR_BTNHIGHLIGHT));
        // A plain glyph: a square, dim when the button is disabled.
        CRect glyph(r.left + 6, r.top + 6, r.right - 7, r.bottom - 7);
        dc.FillSolidRect(&glyph, GetSysColor(b.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        const Button& b = m_buttons[static_cast<size_t>(i)];
        if (b.id && b.enabled && r.PtInRect(point)) {
            if (CWnd* owner = GetOwner())
                owner->SendMessage(WM_COMMAND, MAKEWPARAM(b.id, BN_CLICKED), 0);
            return;
        }
    }
}
