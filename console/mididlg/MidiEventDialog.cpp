/*
 * Builds a dialog for one MIDI event out of the event's own columns. For each column with a slot,
 * the event creates a parameter object, which in turn creates an editor window in the place of a
 * template frame. The two vectors run in parallel by column and may hold nulls. OK hands both to
 * ApplyMidiEventParams inside a transaction, then takes the editors down before the transaction
 * ends. Cancel and the destructor use the same teardown.
 */
#include "console/mididlg/MidiEventDialog.h"

#include "midi/model/Midi.h"
#include "midi/model/events/MidiParam.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "midi/views/MidiEventListBox.h"
#include "midi/views/MidiParamEditors.h"
#include "midi/views/MidiViewDialogs.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

namespace {

// Control ids of one column's caption and of the frame whose rectangle its editor takes over; a
// frame of 0 means that the column gets no editor.
struct EventSlot {
    int label;
    int frame;
};
// Column 0 (the kind) has no slot.
constexpr EventSlot kEventSlots[CMidiEventDialog::kSlots] = {
    {0, 0},         {20883, 20960}, {20962, 20961}, {20881, 20963}, {20886, 20964},
    {20965, 20966}, {20967, 20968}, {20969, 20970}, {20971, 20972}, {20973, 20974},
};
constexpr int kEventSecondRowFrame = 20964;
constexpr UINT kEventChangeLabel = 44149;

}  // namespace

BEGIN_MESSAGE_MAP(CMidiEventDialog, CDialog)
    ON_BN_CLICKED(CMidiEventDialog::kDelete, OnDelete)
END_MESSAGE_MAP()

CMidiEventDialog::CMidiEventDialog(CMidiTrackEvent* event, CWnd* parent, bool allowDelete)
    : CDialog(IDD, parent), m_event(event), m_allowDelete(allowDelete)
{
    RegisterMidiParamEditors();
}

// Left to the members' own destruction, m_params would go before m_editors because it is declared
// later; DropEditors destroys the editors first.
CMidiEventDialog::~CMidiEventDialog() { DropEditors(); }

CWnd* CMidiEventDialog::GetEditor(int column) const
{
    return column >= 0 && column < static_cast<int>(m_editors.size()) ? m_editors[static_cast<size_t>(column)].get() : nullptr;
}

BOOL CMidiEventDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_editors.clear();
    m_params.clear();
    m_editors.resize(kSlots);
    m_params.resize(kSlots);
    if (m_event) SetWindowText(m_event->GetColumnText(0, m_timeMode));
    CRect window, client, frame;
    GetWindowRect(&window);
    GetClientRect(&client);
    if (CWnd* second = GetDlgItem(kEventSecondRowFrame)) {
        second->GetWindowRect(&frame);
        ScreenToClient(&frame);
    }
    // The allowance is the window's non-client height plus one row frame: a window of 300 with a
    // client area of 270 and a frame of 20 gives 50. With the lowest slot ending at 100, the
    // dialog becomes 150 high.
    const int allowance = window.Height() - client.Height() + frame.Height();
    int bottom = frame.bottom;
    const int columns = m_event ? std::min(m_event->GetColumnCount(), kSlots) : 0;
    for (int i = 0; i < columns; ++i) {
        const EventSlot& slot = kEventSlots[i];
        CWnd* placeholder = slot.frame ? GetDlgItem(slot.frame) : nullptr;
        if (!placeholder) continue;
        CRect rect;
        placeholder->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // Taken before the parameter is created, so a column with a placeholder counts towards the
        // height even if it ends up without an editor.
        bottom = std::max(bottom, static_cast<int>(rect.bottom));
        std::unique_ptr<CMidiParam> param = m_event->CreateParam(i);
        if (!param) continue;
        param->SetTimeMode(m_timeMode);
        param->Reload();
        // Adding 3 keeps the editor ids clear of IDOK (1) and IDCANCEL (2); column 1 gets id 4.
        std::unique_ptr<CWnd> editor = param->CreateEditor(rect, this, static_cast<UINT>(i + 3));
        // The parameter is kept even if its editor fails, so OnOK can meet a parameter with a null
        // editor.
        m_params[static_cast<size_t>(i)] = std::move(param);
        if (!editor || !editor->GetSafeHwnd()) continue;
        if (CWnd* label = GetDlgItem(slot.label)) label->SetWindowText(m_event->GetColumnHeader(i));
        editor->ShowWindow(SW_SHOW);
        m_editors[static_cast<size_t>(i)] = std::move(editor);
    }
    SetWindowPos(nullptr, 0, 0, window.Width(), allowance + bottom, SWP_NOMOVE | SWP_NOZORDER);
    if (CWnd* del = GetDlgItem(kDelete)) del->ShowWindow(m_allowDelete ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CMidiEventDialog::DropEditors()
{
    for (std::unique_ptr<CWnd>& editor : m_editors) {
        // The editor is told that it is closing before its window goes, since destroying a window
        // can still send it messages such as a loss of focus.
        if (auto* link = dynamic_cast<CMidiParamEditorLink*>(editor.get())) link->SetClosing();
        if (editor && editor->GetSafeHwnd()) editor->DestroyWindow();
        editor.reset();
    }
    m_editors.clear();
    m_params.clear();
}

void CMidiEventDialog::OnOK()
{
    CMidi* song = m_event ? m_event->GetMidi() : nullptr;
    COperationTransaction* transaction = song ? song->GetTransaction() : nullptr;
    // Without an event, a song or a transaction nothing can be applied, and the dialog stays open.
    if (!transaction) return;
    CMidiParam* params[MIDI_EVENT_LIST_COLUMNS] = {};
    CWnd* editors[MIDI_EVENT_LIST_COLUMNS] = {};
    for (size_t i = 0; i < m_params.size() && i < static_cast<size_t>(MIDI_EVENT_LIST_COLUMNS); ++i) {
        params[i] = m_params[i].get();
        editors[i] = m_editors[i].get();
    }
    transaction->Begin(kEventChangeLabel);
    // The editors must still exist here, as the new values are taken with their help; only then
    // may DropEditors run.
    const bool changed = ApplyMidiEventParams(m_event, params, editors);
    DropEditors();
    transaction->End();
    // Views are refreshed after the transaction has ended, and only if a value changed; the dialog
    // closes with IDOK either way.
    if (changed)
        if (IMidiDocument* doc = song->GetDocument()) doc->UpdateAllViewsWithHint(0, nullptr);
    EndDialog(IDOK);
}

void CMidiEventDialog::OnCancel()
{
    DropEditors();
    EndDialog(IDCANCEL);
}

// Values typed into the editors are not applied on this path; the destructor takes the editors
// down.
void CMidiEventDialog::OnDelete() { EndDialog(kDelete); }

EMidiEventDialogResult RunMidiEventDialog(CMidiTrackEvent& event, CWnd* parent, bool allowDelete, int timeMode)
{
    CMidiEventDialog dialog(&event, parent, allowDelete);
    dialog.m_timeMode = timeMode;
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK) return MIDI_EVENT_DIALOG_OK;
    if (result == CMidiEventDialog::kDelete) return MIDI_EVENT_DIALOG_DELETE;
    // Every other result counts as a cancel, including a dialog that could not be opened.
    return MIDI_EVENT_DIALOG_CANCEL;
}
