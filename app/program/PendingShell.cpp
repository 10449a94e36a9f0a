#include "app/program/PendingShell.h"

#include "app/settings/ProfileEntries.h"

BEGIN_MESSAGE_MAP(CSplash, CWnd)
    ON_WM_TIMER()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CSplash::CSplash(CWnd* pParent) : m_pParent(pParent) {}

BOOL CSplash::Create(UINT)
{
    if (!CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 454, 548), m_pParent, 0))
        return FALSE;
    SetTimer(kTimerId, kTimeoutMs);
    return TRUE;
}

void CSplash::Close()
{
    if (!IsOpen())
        return;
    KillTimer(kTimerId);
    DestroyWindow();
}

void CSplash::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTimerId)
        Close();
}

void CSplash::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(255, 255, 255));
}

bool GetWorkArea(CRect& rect) { return SystemParametersInfoWorkArea(&rect) != FALSE; }

bool RestoreWindowRect(UINT stringId, CWnd* pWnd)
{
    CRect work;
    RECT stored;
    if (!pWnd || !GetWorkArea(work) || !GetProfileRectById(stringId, stored))
        return false;
    CRect rect(stored);
    if (CWnd* parent = pWnd->GetParent())
        parent->ScreenToClient(&rect);
    CRect result;
    if (!ClipWindowRectToWorkArea(rect, work, result))
        return false;
    pWnd->MoveWindow(&result, FALSE);
    return true;
}

bool SaveWindowRect(UINT stringId, CFrameWnd* pWnd)
{
    if (!pWnd || pWnd->IsZoomed() || pWnd->IsIconic())
        return false;
    CRect rect;
    pWnd->GetWindowRect(&rect);
    return WriteProfileRectById(stringId, rect);
}
