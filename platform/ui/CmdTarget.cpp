/*
 * Finds and runs the handlers that message maps declare, and works out the state of user-interface
 * items. Lookups go through a class's own entries first, then its base's, until CCmdTarget's empty
 * map ends the chain. CCmdUI::DoUpdate uses OnCmdMsg twice: first to run an update handler, then,
 * if none settled the enabled state, to ask whether the command has a handler.
 */
#include "platform/ui/CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // Only the end marker: with the null base function below, it stops each walk up the chain.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* map, UINT message, int code, UINT id)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage != 0; ++e) {
            if (e->nMessage != message || e->nCode != code)
                continue;
            // Ids count only for these two messages: a range of 100 to 109 takes 104 and leaves
            // 110.
            if ((message == WM_COMMAND || message == WM_NOTIFY) && (id < e->nID || id > e->nLastID))
                continue;
            return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Walk the chain entry by entry: an ON_COMMAND_EX handler that answers FALSE lets a later
    // entry (or a base class's) have the command.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage != 0; ++e) {
            if (e->nMessage != WM_COMMAND || e->nCode != nCode || nID < e->nID || nID > e->nLastID)
                continue;
            // A query returns before the handler runs, so an ON_COMMAND_EX handler counts even if
            // it would answer FALSE.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            AfxMsgCall call;
            call.message = WM_COMMAND;
            call.nID = nID;
            call.nCode = nCode;
            call.pExtra = pExtra;
            if (nCode == CN_UPDATE_COMMAND_UI) {
                auto* ui = static_cast<CCmdUI*>(pExtra);
                ui->m_bContinueRouting = FALSE;
                e->pfn(this, call);
                // The first matching update handler ends the search in this target; after
                // ContinueRouting the answer is FALSE, so the caller can try another target.
                return !ui->m_bContinueRouting;
            }
            if (e->pfn(this, call))
                return TRUE;
        }
    }
    return FALSE;
}

void CCmdUI::Enable(BOOL on)
{
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) { m_nCheck = check; }

void CCmdUI::SetRadio(BOOL on) { m_nCheck = on ? 1 : 0; }

void CCmdUI::SetText(LPCSTR text)
{
    m_strText = text ? text : "";
    m_bTextChanged = TRUE;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (m_nID == 0 || !target)
        return TRUE;
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // A handler that called Enable and then ContinueRouting leaves handled FALSE, but its choice
    // stands because m_bEnableChanged is set.
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        // Passing info makes this a query, so updating an item never runs its command.
        BOOL hasHandler = target->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(hasHandler);
    }
    return handled;
}
