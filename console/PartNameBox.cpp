// The strip's part-name box, shown for songs with a score: an editable list of the score's staff
// names and instrument template names; a chosen or typed name renames the track's staff.
#include "console/TrackPanel.h"

#include "library/data/InstrumentTemplates.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiTrack.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "score/model/VoiceInstrument.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

using namespace strip_columns;

// Ties the list of names to the track's staff. One pass builds m_partNames and fills the box in
// the same order; since the box is created without CBS_SORT, a position in it is also an index
// into m_partNames, and the selecting and typing code depends on that. A finished edit that
// differs from the name label goes to ApplyPartName, which changes staff and track within one
// transaction, and the strips are refreshed afterwards. m_bSettingPartName is raised while the
// code itself changes the box, so that the typing and edit handlers ignore those changes.
bool CTrPlStrip::CreatePartNameBox(const CRect& rect, CWnd* parent, UINT id)
{
    return m_partName.Create(CBS_DROPDOWN | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, rect, parent, id);
}

void CTrPlStrip::FillPartNameList()
{
    CMidi* song = GetSong();
    CScore* score = song ? song->GetScore() : nullptr;
    // Cleared before the score is tested, so a song without a score ends with an empty list and
    // box.
    m_partNames.clear();
    if (score) {
        for (int p = 0; p < score->GetPartCount(); ++p) {
            CPart* part = score->GetPart(p);
            CSystemManager* grid = part ? part->GetGrid() : nullptr;
            for (int i = 0; grid && i < grid->GetStaffCount(); ++i) {
                CStaff* staff = grid->GetStaff(i);
                // A staff without a name of its own adds no entry; for the others the entry is
                // GetName, the same value ApplyPartName later compares with.
                if (!staff || staff->GetOwnName().IsEmpty())
                    continue;
                const CString name = staff->GetName();
                const bool known = std::any_of(m_partNames.begin(), m_partNames.end(),
                                               [&](const CString& n) { return n.CompareNoCase(name) == 0; });
                if (!known)
                    m_partNames.push_back(name);
            }
        }
        const CInstrumentTemplateList& templates = score->GetInstrumentTemplates();
        // Template names are not checked for duplicates, so one that equals a staff name is listed
        // twice; searches stop at the first, the staff's entry.
        for (int i = 0; i < templates.GetCount(); ++i)
            m_partNames.push_back(templates.GetName(i));
    }
    m_bSettingPartName = true;
    m_partName.ResetContent();
    for (const CString& name : m_partNames)
        m_partName.AddString(name);
    m_bSettingPartName = false;
}

// Case is ignored, and a name that is not in the list gives -1, which clears the selection.
void CTrPlStrip::SelectPartName()
{
    const CString name = m_pTrack ? m_pTrack->GetName() : CString();
    int found = -1;
    for (int i = 0; i < static_cast<int>(m_partNames.size()) && found < 0; ++i)
        if (m_partNames[static_cast<size_t>(i)].CompareNoCase(name) == 0)
            found = i;
    m_bSettingPartName = true;
    m_partName.SetCurSel(found);
    m_bSettingPartName = false;
}

void CTrPlStrip::OnPartNameTyped()
{
    CEdit* edit = m_partName.GetEdit();
    if (m_bSettingPartName || !edit)
        return;
    CString typed;
    edit->GetWindowText(typed);
    int found = -1;
    // Finds the first entry that begins with the typed text: "vi" in Flute, Violin, Viola gives 1.
    // Empty text is excluded because it would match every entry.
    for (int i = 0; i < static_cast<int>(m_partNames.size()) && found < 0 && !typed.IsEmpty(); ++i)
        if (m_partNames[static_cast<size_t>(i)].Left(typed.GetLength()).CompareNoCase(typed) == 0)
            found = i;
    if (found < 0)
        return;
    // The entry is selected in the list; the text stays as typed.
    m_bSettingPartName = true;
    // SetCurSel overwrites the edit text, so the typed text and the caret at its end are put back
    // afterwards.
    m_partName.SetCurSel(found);
    edit->SetWindowText(typed);
    edit->SetSel(typed.GetLength(), typed.GetLength());
    m_bSettingPartName = false;
}

void CTrPlStrip::OnPartNameEdited()
{
    if (m_bSettingPartName)
        return;
    CString typed;
    if (CEdit* edit = m_partName.GetEdit())
        edit->GetWindowText(typed);
    const int sel = m_partName.GetCurSel();
    // The selected entry counts only when the edit field is missing or empty; otherwise the typed
    // text wins.
    if (sel >= 0 && sel < static_cast<int>(m_partNames.size()) && (!m_partName.GetEdit() || typed.IsEmpty()))
        typed = m_partNames[static_cast<size_t>(sel)];
    CString shown;
    m_nameLabel.GetWindowText(shown);
    // This comparison respects case, so changing only capitals still counts as a rename, while an
    // unchanged name opens no transaction.
    if (typed == shown)
        return;
    ApplyPartName(typed);
    RefreshTrPlStrips(nullptr, kColNameLabel, kColProgram);
    UpdateViews();
}

void CTrPlStrip::ApplyPartName(const CString& typed)
{
    CMidi* song = GetSong();
    CScore* score = song ? song->GetScore() : nullptr;
    CStaff* staff = m_pTrack ? m_pTrack->GetStaff() : nullptr;
    COperationTransaction* transaction = song ? song->GetTransaction() : nullptr;
    if (!score || !staff || !transaction)
        return;
    CString name = typed;
    const CInstrumentTemplateList& templates = score->GetInstrumentTemplates();
    int matched = -1;
    for (int i = 0; i < templates.GetCount() && matched < 0; ++i)
        if (templates.GetName(i).CompareNoCase(name) == 0)
            matched = i;
    // Begun only after the checks above, so no early return can leave it open.
    transaction->Begin(IDS_UNDO_CHANGE_STAFF_NAME);
    if (matched >= 0) {
        // The template's spelling replaces the typed one: "violin" becomes "Violin".
        name = templates.GetName(matched);
        staff->ChangeInstrumentTemplate(transaction, matched);
        const tagInstrumentTemplate* chosen = templates.GetAt(matched);
        const int program = chosen ? chosen->program : 0;
        for (int voice = 0; voice < 4; ++voice) {
            staff->ChangeVoiceInstrument(transaction, voice, program);
            if (auto* inst = dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(voice))) {
                inst->SetTransposition(VOICE_TEMPLATE_TRANSPOSITION);
                inst->UpdateProgramFromTrack(m_pTrack, 0);
            }
        }
    } else {
        // Without a matching template, the first staff of that name lends its voice programs and
        // transpositions; if there is none, only the name changes.
        CStaff* other = nullptr;
        for (int p = 0; p < score->GetPartCount() && !other; ++p) {
            CPart* part = score->GetPart(p);
            CSystemManager* grid = part ? part->GetGrid() : nullptr;
            for (int i = 0; grid && i < grid->GetStaffCount() && !other; ++i)
                if (CStaff* s = grid->GetStaff(i); s && s->GetName().CompareNoCase(name) == 0)
                    other = s;
        }
        for (int voice = 0; other && voice < 4; ++voice) {
            staff->ChangeVoiceInstrument(transaction, voice, other->GetVoiceProgram(voice));
            auto* mine = dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(voice));
            auto* theirs = dynamic_cast<CMidiInstrument*>(other->GetVoiceInstrument(voice));
            if (mine && theirs)
                mine->SetTransposition(theirs->GetTransposition());
        }
    }
    m_pTrack->ChangeName(*transaction, name);
    transaction->End();
}
