/*
 * Shows a borderless-sized picture window at the screen origin and ends it after a timeout. Create
 * puts it up without blocking, OnInitDialog sizes it and starts the timer, and both the timer and
 * an outside caller finish through Close.
 */
#include "app/dialogs/Splash.h"

#include "platform/ui/Controls.h"

IMPLEMENT_DYNAMIC(CSplash, CDialog)

BEGIN_MESSAGE_MAP(CSplash, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
constexpr UINT kSplashTemplate = 288;
constexpr UINT kBitmap = 290;
constexpr int kPicture = 1000;
constexpr int kWidth = 454;
constexpr int kHeight = 548;
}  // namespace

CSplash::CSplash(CWnd* pParentWnd) : CDialog(kSplashTemplate, pParentWnd) {}

BOOL CSplash::Create() { return CDialog::Create(kSplashTemplate, m_pParentWnd); }

bool CSplash::IsOpen() const { return GetSafeHwnd() && IsWindowVisible(); }

BOOL CSplash::OnInitDialog()
{
    CDialog::OnInitDialog();
    MoveWindow(0, 0, kWidth, kHeight, FALSE);
    if (CWnd* picture = GetDlgItem(kPicture)) {
        picture->MoveWindow(0, 0, kWidth, kHeight, FALSE);
        // A bitmap loaded by an earlier Create is reused, not loaded again.
        if (m_picture.GetSafeHandle() || m_picture.LoadBitmap(kBitmap))
            picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(&m_picture));
    }
    SetTimer(kTimer, kTimeoutMs, nullptr);
    return TRUE;
}

void CSplash::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    Close();
}

void CSplash::Close()
{
    // Without a window there is no timer to stop, but OnOK still runs.
    if (GetSafeHwnd())
        KillTimer(kTimer);
    OnOK();
}
