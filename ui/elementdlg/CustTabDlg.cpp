/*
 * Edits a tablature tuning held in m_tuning, which the count field and the 20 pitch lists mirror
 * through DoDataExchange. A new count takes effect at once; a new pitch waits for a short timer
 * before the tuning is read and its matching template name looked up. Two flags keep notifications
 * caused by the dialog's own updates from being taken for user input.
 */
#include "ui/elementdlg/CustTabDlg.h"

#include "ui/elementdlg/TemplateDlgs.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "platform/ui/DataExchange.h"

#include <algorithm>
#include <cstdlib>

BEGIN_MESSAGE_MAP(CCustTabDlg, CDialog)
    ON_CONTROL(EN_CHANGE, CCustTabDlg::kCount, OnCountChange)
    ON_CONTROL_RANGE(CBN_SELCHANGE, CCustTabDlg::kFirstPitch, CCustTabDlg::kFirstPitch + tagTabTuning::kMaxStrings - 1,
                     OnPitchChange)
    ON_WM_TIMER()
    ON_BN_CLICKED(CCustTabDlg::kLoad, OnLoadTemplate)
    ON_BN_CLICKED(CCustTabDlg::kSave, OnSaveTemplate)
END_MESSAGE_MAP()

CCustTabDlg::CCustTabDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

BOOL CCustTabDlg::OnInitDialog()
{
    m_tuning.count = std::clamp(m_tuning.count, 1, tagTabTuning::kMaxStrings);
    for (int i = 0; i < tagTabTuning::kMaxStrings; ++i) {
        auto* list = Control<CComboBox>(kFirstPitch + i);
        if (!list)
            continue;
        list->ResetContent();
        // Filled before the base call below, whose transfer selects by index. Key 127 comes first,
        // so key 64 sits at position 127 - 64 = 63.
        for (int key = 127; key >= 0; --key)
            list->AddString(FormatPitchName(key));
    }
    if (auto* spin = Control<CSpinButtonCtrl>(kCountSpin))
        spin->SetRange32(1, tagTabTuning::kMaxStrings);
    m_store.LoadTabTemplates();
    CDialog::OnInitDialog();
    ShowStringRows();
    ShowTemplateName();
    m_bInitialized = true;
    return TRUE;
}

void CCustTabDlg::DoDataExchange(CDataExchange* pDX)
{
    // Setting the count text raises EN_CHANGE; without this flag OnCountChange would read the
    // pitch lists, still showing the old keys, back over a newly loaded tuning.
    m_bExchanging = true;
    if (pDX->m_bSaveAndValidate) {
        // An empty or unreadable count keeps the last one; others are held to the 20 strings.
        CString text;
        GetDlgItemText(kCount, text);
        text.Trim();
        if (!text.IsEmpty())
            m_tuning.count = std::clamp(std::atoi(text.GetString()), 1, tagTabTuning::kMaxStrings);
    } else {
        CString text;
        text.Format("%i", m_tuning.count);
        CString shown;
        GetDlgItemText(kCount, shown);
        // Rewriting equal text would move the caret while the user types.
        if (shown != text)
            SetDlgItemText(kCount, text);
    }
    for (int i = 0; i < tagTabTuning::kMaxStrings; ++i) {
        int32_t& pitch = m_tuning.pitches[static_cast<size_t>(i)];
        int position = PositionOfKey(std::clamp(pitch, 0, 127));
        DDX_CBIndex(pDX, kFirstPitch + i, position);
        // A list without a selection gives -1 and leaves the pitch as it was; position 63 gives
        // key 64. Rows beyond the count are exchanged too, so hidden strings keep their keys.
        if (pDX->m_bSaveAndValidate && position >= 0 && position <= 127)
            pitch = 127 - position;
    }
    m_bExchanging = false;
}

void CCustTabDlg::ShowStringRows()
{
    for (int i = 0; i < tagTabTuning::kMaxStrings; ++i) {
        const bool shown = i < m_tuning.count;
        elementdlg::ShowItem(this, kFirstPitch + i, shown);
        elementdlg::ShowItem(this, kFirstNumber + i, shown);
    }
    UpdateData(FALSE);
}

void CCustTabDlg::ShowTemplateName()
{
    ++m_nLookups;
    SetDlgItemText(kTemplateName, m_store.FindMatchingName(m_tuning.pitches.data(), m_tuning.count));
}

void CCustTabDlg::OnCountChange()
{
    if (!m_bInitialized || m_bExchanging)
        return;
    UpdateData(TRUE);
    ShowStringRows();
    ShowTemplateName();
}

void CCustTabDlg::OnPitchChange(UINT)
{
    // Setting a running timer again restarts its delay, so stepping quickly through a list ends in
    // one lookup.
    if (m_bInitialized)
        SetTimer(kLookupTimer, kLookupDelay);
}

void CCustTabDlg::OnTimer(UINT_PTR id)
{
    if (id != kLookupTimer)
        return;
    // Windows timers repeat until killed; one lookup is enough.
    KillTimer(kLookupTimer);
    UpdateData(TRUE);
    ShowTemplateName();
}

void CCustTabDlg::OnLoadTemplate()
{
    CCustTabLoadTemplateDlg dlg(this);
    if (dlg.DoModal() != IDOK || dlg.m_strChoice.IsEmpty())
        return;
    const tagTabTemplate* found = dlg.m_store.Find(dlg.m_strChoice);
    if (!found)
        return;
    const tagTabTemplate chosen = *found;
    m_tuning.count = std::clamp(chosen.count, 1, tagTabTuning::kMaxStrings);
    // Strings past the template's count keep their earlier keys.
    for (int i = 0; i < m_tuning.count && i < static_cast<int>(chosen.pitches.size()); ++i)
        m_tuning.pitches[static_cast<size_t>(i)] = chosen.pitches[static_cast<size_t>(i)];
    UpdateData(FALSE);
    ShowStringRows();
    ShowTemplateName();
}

void CCustTabDlg::OnSaveTemplate()
{
    UpdateData(TRUE);
    CCustTabSaveTemplateDlg dlg(this);
    if (dlg.DoModal() == IDOK) {
        // The store is read again so the new record joins what is saved now, not the list loaded
        // when the dialog opened.
        CTabTemplateStore fresh;
        fresh.LoadTabTemplates();
        tagTabTemplate record;
        record.name = CTabTemplateStore::StoredName(dlg.m_strName);
        record.count = m_tuning.count;
        record.pitches.assign(m_tuning.pitches.begin(), m_tuning.pitches.begin() + m_tuning.count);
        record.builtIn = false;
        fresh[dlg.m_strName] = record;
        fresh.SaveTabTemplates();
    }
    m_store.LoadTabTemplates();
    ShowTemplateName();
}

void CCustTabDlg::OnOK()
{
    m_bInitialized = false;
    KillTimer(kLookupTimer);
    UpdateData(TRUE);
    EndDialog(IDOK);
}

// Cancel leaves m_tuning with whatever was already read into it, so the caller has to go by the
// result.
void CCustTabDlg::OnCancel()
{
    m_bInitialized = false;
    KillTimer(kLookupTimer);
    EndDialog(IDCANCEL);
}
