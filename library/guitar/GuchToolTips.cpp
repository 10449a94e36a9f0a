/*
 * Answers tool tip requests by finding the control's id in the caller's table and loading the
 * string listed for it.
 */
#include "library/guitar/GuchToolTips.h"

#include "platform/core/StringTable.h"
#include "platform/ui/CommonControls.h"

CString CGuchToolTips::TextOf(int control) const
{
    for (const tagGuchTip& tip : m_tips)
        if (tip.control == control) return LoadStringText(tip.text);
    return CString();
}

bool CGuchToolTips::Answer(LPARAM lParam)
{
    auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
    if (!info || info->hdr.code != TTN_NEEDTEXT) return false;
    // The tools are the controls' windows: the notification names the window, not its id.
    const HWND tool = reinterpret_cast<HWND>(info->hdr.idFrom);
    CWnd* control = ::IsWindow(tool) ? CWnd::FromHandle(tool) : nullptr;
    if (!control) return false;
    const int id = control->GetDlgCtrlID();
    bool listed = false;
    for (const tagGuchTip& tip : m_tips) listed = listed || tip.control == id;
    // An unlisted control is refused, not given an empty text, so the window can pass the request
    // on.
    if (!listed) return false;
    // The tool tip receives a pointer into m_text, valid until the next answer.
    m_text = TextOf(id);
    info->lpszText = const_cast<LPSTR>(m_text.GetString());
    return true;
}
