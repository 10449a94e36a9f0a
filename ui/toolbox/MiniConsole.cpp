/*
 * Builds a fixed bar of four transport buttons and a tempo slider and keeps their look in step
 * with a song. The five controls are members of their own, outside the base's m_controls, so the
 * base's layout, lookup and selection loops don't reach them and this class has its own Place,
 * OnUpdateCmdUI and GetButton. Create must make the bar window first, because the controls become
 * its children. After that, document updates flow through Refresh into the check marks, while
 * EnableControls stores the flag that UpdateCommand and the slider's update read.
 */
#include "ui/toolbox/MiniConsole.h"

#include "platform/ui/Frame.h"

IMPLEMENT_DYNAMIC(CKRMiniConsole, CKRToolBox)

CKRMiniConsole::CKRMiniConsole() = default;

CKRMiniConsole::~CKRMiniConsole()
{
    // The base destructor clears only m_controls, which doesn't hold these five, so they go here
    // while the bar's window still exists.
    m_slider.reset();
    m_toBeginning.reset();
    m_stop.reset();
    m_playPause.reset();
    m_record.reset();
}

BOOL CKRMiniConsole::Create(CFrameWnd* pParent, DWORD dwStyle, UINT nID)
{
    if (!CreateBarWindow(pParent, dwStyle, nID, "Toolbar"))
        return FALSE;
    // The image ids follow the constructor's order of normal, hover, disabled, pressed, not
    // numeric order: here 653 is normal and 652 pressed.
    m_playPause = std::make_unique<CKRToolBoxBtn>(this, ID_MINI_PLAY_PAUSE, 653, 655, 654, 652, 29, 24);
    m_stop = std::make_unique<CKRToolBoxBtn>(this, ID_MINI_STOP, 665, 667, 666, 664, 29, 24);
    m_toBeginning = std::make_unique<CKRToolBoxBtn>(this, ID_MINI_TO_BEGINNING, 661, 663, 662, 660, 31, 24);
    m_record = std::make_unique<CKRToolBoxBtn>(this, ID_MINI_RECORD, 657, 659, 658, 656, 31, 24);
    m_slider = std::make_unique<CKRTempoToolBoxSlider>(this, ID_MINI_TEMPO);
    // A failure returns at once and leaves the bar and the controls made so far to the destructor.
    for (CKRToolBoxCtrl* c : {static_cast<CKRToolBoxCtrl*>(m_playPause.get()), static_cast<CKRToolBoxCtrl*>(m_stop.get()),
                              static_cast<CKRToolBoxCtrl*>(m_toBeginning.get()), static_cast<CKRToolBoxCtrl*>(m_record.get()),
                              static_cast<CKRToolBoxCtrl*>(m_slider.get())})
        if (c->CreateControl(this, static_cast<UINT>(c->GetCommandId())))
            AddTip(c);
        else
            return FALSE;
    Place();
    return TRUE;
}

CSize CKRMiniConsole::Place()
{
    // With all buttons present they start at x = 2, 33, 62 and 91 and end at 122; the margin of 2
    // gives kWidth, 124. The slider's top is 42 - 16 = 26, just below the 24 high buttons.
    int x = 2;
    for (CKRToolBoxBtn* b : {m_toBeginning.get(), m_stop.get(), m_playPause.get(), m_record.get()}) {
        if (!b)
            continue;
        if (b->m_hWnd)
            b->SetWindowPos(nullptr, x, 2, b->GetWidth(), b->GetHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
        x += b->GetWidth();
    }
    if (m_slider && m_slider->m_hWnd)
        m_slider->SetWindowPos(nullptr, 2, 42 - m_slider->GetHeight(), m_slider->GetWidth(), m_slider->GetHeight(),
                               SWP_NOZORDER | SWP_NOACTIVATE);
    m_lastSize = CSize(kWidth, kHeight);
    return m_lastSize;
}

CSize CKRMiniConsole::CalcFixedLayout(BOOL, BOOL) { return Place(); }

CSize CKRMiniConsole::CalcDynamicLayout(int, DWORD) { return Place(); }

void CKRMiniConsole::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    for (CKRToolBoxBtn* b : {m_toBeginning.get(), m_stop.get(), m_playPause.get(), m_record.get()})
        if (b)
            UpdateControl(this, b, pTarget, bDisableIfNoHndler);
    // The slider doesn't go through UpdateControl but follows m_bEnabled directly; the comparison
    // avoids a repaint on every update pass.
    if (m_slider && m_slider->m_hWnd && (m_slider->IsWindowEnabled() != FALSE) != m_bEnabled) {
        m_slider->EnableWindow(m_bEnabled);
        m_slider->Invalidate(FALSE);
    }
    UpdateDialogControls(pTarget, bDisableIfNoHndler);
}

void CKRMiniConsole::UpdateCommand(CCmdUI* pCmdUI, bool hasScoreDocument, bool canRecord) const
{
    if (!hasScoreDocument)
        pCmdUI->Enable(FALSE);
    else if (pCmdUI->m_nID == ID_MINI_RECORD)
        pCmdUI->Enable(canRecord);
    else
        pCmdUI->Enable(m_bEnabled);
}

void CKRMiniConsole::EnableControls(bool enable)
{
    m_bEnabled = enable;
    for (CKRToolBoxCtrl* c : {static_cast<CKRToolBoxCtrl*>(m_toBeginning.get()), static_cast<CKRToolBoxCtrl*>(m_stop.get()),
                              static_cast<CKRToolBoxCtrl*>(m_playPause.get()), static_cast<CKRToolBoxCtrl*>(m_record.get()),
                              static_cast<CKRToolBoxCtrl*>(m_slider.get())})
        if (c && c->m_hWnd)
            c->EnableWindow(enable);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CKRMiniConsole::OnDocumentUpdate(const CMiniConsoleSong& song, int hint)
{
    if (song.hasMidi && hint == kMiniConsoleHint)
        Refresh(song);
}

void CKRMiniConsole::Refresh(const CMiniConsoleSong& song)
{
    if (m_playPause) {
        // SetCheck only stores the flag, hence the Invalidate. A paused song shows the button up
        // although playing is still set.
        m_playPause->SetCheck(song.playing && !song.paused);
        if (m_playPause->m_hWnd)
            m_playPause->Invalidate(FALSE);
    }
    if (m_record) {
        m_record->SetCheck(song.recording || song.recordingView);
        if (m_record->m_hWnd)
            m_record->Invalidate(FALSE);
    }
}

CKRToolBoxBtn* CKRMiniConsole::GetButton(UINT command) const
{
    switch (command) {
    case ID_MINI_TO_BEGINNING: return m_toBeginning.get();
    case ID_MINI_STOP: return m_stop.get();
    case ID_MINI_PLAY_PAUSE: return m_playPause.get();
    case ID_MINI_RECORD: return m_record.get();
    default: return nullptr;
    }
}
