/*
 * Keeps editable copies of a part's staves and writes them back by position. Rows are built from
 * the part or from a page line; MergeLine joins the two, so every main staff has a row and those
 * on the line are marked placed. Until ApplyNames runs, the edits change the rows and leave the
 * staves alone. ApplyNames pairs row i with the i-th main staff, so a vector that is to be written
 * back must still hold one row per main staff, in staff order.
 */
#include "ui/linedlg/StaffRows.h"

#include "library/data/InstrumentTemplates.h"

#include <algorithm>
#include "platform/core/StringTable.h"
#include "platform/ui/Controls.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "score/model/VoiceInstrument.h"
#include "undo/core/OperationTransaction.h"

// A null part, or a part without a grid, gives an empty list. The position in the list is what
// InsertStaff takes as main index and what ApplyNames pairs with a row, so the order of the grid
// must be kept.
std::vector<CStaff*> MainStavesOf(const CPart* part)
{
    std::vector<CStaff*> mains;
    const CSystemManager* grid = part ? part->GetGrid() : nullptr;
    if (!grid) return mains;
    for (int s = 0; s < grid->GetStaffCount(); ++s)
        if (CStaff* staff = grid->GetStaff(s); staff && staff->GetKind() == CStaff::KIND_MAIN) mains.push_back(staff);
    return mains;
}

// With a null staff just the pointer changes and the copied fields keep what they held, which in a
// new row are the defaults.
void tagStaffRow::SetFromStaff(CStaff* from)
{
    staff = from;
    if (!from) return;
    name = from->GetName();
    abbreviation = from->GetAbbreviation();
    instrumentTemplate = from->GetInstrumentTemplate();
    for (int v = 0; v < 4; ++v) voicePrograms[v] = from->GetVoiceProgram(v);
}

tagStaffRow tagStaffRow::FromStaff(CStaff* from)
{
    tagStaffRow row;
    row.SetFromStaff(from);
    row.ossia = from && from->GetKind() != CStaff::KIND_MAIN;
    return row;
}

tagStaffRow tagStaffRow::FromLineStaff(CLineStaff* from)
{
    tagStaffRow row = FromStaff(from ? from->GetStaff() : nullptr);
    row.lineStaff = from;
    row.placed = true;
    return row;
}

void CStaffRowVector::Clear()
{
    m_rows.clear();
    m_part = nullptr;
}

void CStaffRowVector::FillFromPart(CPart* part)
{
    Clear();
    m_part = part;
    const std::vector<CStaff*> mains = MainStavesOf(part);
    m_rows.reserve(mains.size());
    for (CStaff* staff : mains) m_rows.push_back(tagStaffRow::FromStaff(staff));
}

void CStaffRowVector::FillFromLine(CPageLine* line)
{
    Clear();
    if (!line) return;
    m_rows.reserve(static_cast<size_t>(line->GetLineStaffCount()));
    for (int i = 0; i < line->GetLineStaffCount(); ++i) {
        CLineStaff* lineStaff = line->GetLineStaff(i);
        CStaff* staff = lineStaff ? lineStaff->GetStaff() : nullptr;
        if (!staff || staff->GetKind() != CStaff::KIND_MAIN) continue;
        m_rows.push_back(tagStaffRow::FromLineStaff(lineStaff));
    }
    if (!m_rows.empty()) m_part = m_rows.front().staff->GetPart();
}

// Starts again from the whole part, then marks the rows found on the line. With main staves 0, 1
// and 2 and a line showing 0 and 2, the result has three rows and row 1 stays unplaced with no
// line staff. The argument must be another vector, since filling clears this one first.
void CStaffRowVector::MergeLine(const CStaffRowVector& lineRows)
{
    FillFromPart(lineRows.GetPart());
    for (const tagStaffRow& line : lineRows.m_rows) {
        const int pos = FindStaff(line.staff ? line.staff->GetMainIndex() : -1);
        if (pos < 0) continue;
        m_rows[static_cast<size_t>(pos)].lineStaff = line.lineStaff;
        m_rows[static_cast<size_t>(pos)].placed = true;
    }
}

int CStaffRowVector::FindStaff(int mainIndex) const
{
    if (mainIndex < 0) return -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].staff && m_rows[i].staff->GetMainIndex() == mainIndex) return static_cast<int>(i);
    return -1;
}

// An existing row is returned as it is, so a second call adds nothing. A new row is a plain copy
// of the staff, unplaced and without a line staff, and the rows behind it move up by one position.
int CStaffRowVector::InsertStaff(int mainIndex)
{
    if (const int found = FindStaff(mainIndex); found >= 0) return found;
    const std::vector<CStaff*> mains = MainStavesOf(m_part);
    if (mainIndex < 0 || mainIndex >= static_cast<int>(mains.size())) return -1;
    // Stops at the first row whose main index is not below the wanted one: with rows 0 and 2,
    // index 1 goes in at position 1.
    size_t at = 0;
    while (at < m_rows.size() && m_rows[at].staff && m_rows[at].staff->GetMainIndex() < mainIndex) ++at;
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), tagStaffRow::FromStaff(mains[static_cast<size_t>(mainIndex)]));
    return static_cast<int>(at);
}

bool CStaffRowVector::RemoveAt(int pos)
{
    if (!GetRow(pos)) return false;
    m_rows.erase(m_rows.begin() + pos);
    return true;
}

// The pointer goes into the vector's storage and lasts until rows are added, removed or filled
// again.
const tagStaffRow* CStaffRowVector::GetRow(int pos) const
{
    return pos >= 0 && pos < GetCount() ? &m_rows[static_cast<size_t>(pos)] : nullptr;
}

tagStaffRow* CStaffRowVector::GetRow(int pos) { return pos >= 0 && pos < GetCount() ? &m_rows[static_cast<size_t>(pos)] : nullptr; }

bool CStaffRowVector::SetPlaced(int pos, bool placed)
{
    tagStaffRow* row = GetRow(pos);
    if (!row) return false;
    row->placed = placed;
    return true;
}

CString CStaffRowVector::GetName(int pos) const
{
    const tagStaffRow* row = GetRow(pos);
    return row ? row->name : CString();
}

CString CStaffRowVector::GetAbbreviation(int pos) const
{
    const tagStaffRow* row = GetRow(pos);
    return row ? row->abbreviation : CString();
}

// The abbreviation comes before the name in the parameters; both are CString, so swapped arguments
// would still compile.
bool CStaffRowVector::SetNames(int pos, const CString& abbreviation, const CString& name)
{
    tagStaffRow* row = GetRow(pos);
    if (!row) return false;
    row->abbreviation = abbreviation;
    row->name = name;
    return true;
}

bool CStaffRowVector::SetAbbreviation(int pos, const CString& abbreviation)
{
    tagStaffRow* row = GetRow(pos);
    if (!row) return false;
    row->abbreviation = abbreviation;
    return true;
}

int CStaffRowVector::GetVoiceProgram(int pos, int voice) const
{
    const tagStaffRow* row = GetRow(pos);
    return row && voice >= 0 && voice < 4 ? row->voicePrograms[voice] : -1;
}

bool CStaffRowVector::SetVoiceProgram(int pos, int voice, int program)
{
    tagStaffRow* row = GetRow(pos);
    if (!row || voice < 0 || voice >= 4) return false;
    row->voicePrograms[voice] = program;
    return true;
}

CStaff* CStaffRowVector::GetStaff(int pos) const
{
    const tagStaffRow* row = GetRow(pos);
    return row ? row->staff : nullptr;
}

bool CStaffRowVector::HasVisibleMeasure(int pos) const
{
    const CStaff* staff = GetStaff(pos);
    return staff && staff->HasVisibleMeasure();
}

bool CStaffRowVector::CanAddStaff() const { return m_part && m_part->GetGrid() && m_part->GetGrid()->CanAddStaff(); }

bool CStaffRowVector::CanDeleteStaff() const { return m_part && m_part->GetGrid() && m_part->GetGrid()->CanDeleteStaff(); }

// Entry 0 is the one for adding a part, so a search for a name has to start at 1. Template names
// are appended without the check for repeats, so one that equals a row's name is listed again.
std::vector<CString> CStaffRowVector::NameList(const CInstrumentTemplateList& templates) const
{
    std::vector<CString> names;
    names.push_back(LoadStringText(kAddNewPart));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        bool seen = false;
        for (size_t k = 0; k < i && !seen; ++k) seen = m_rows[k].name.CompareNoCase(m_rows[i].name) == 0;
        if (!seen) names.push_back(m_rows[i].name);
    }
    for (int t = 0; t < templates.GetCount(); ++t) names.push_back(templates.GetName(t));
    return names;
}

void CStaffRowVector::FillNameList(CComboBox& combo, int pos, const CInstrumentTemplateList& templates) const
{
    combo.ResetContent();
    combo.SetWindowText(GetName(pos));
    for (const CString& name : NameList(templates)) combo.AddString(name);
}

// Rows are tried before templates, and the first hit wins. The copied name keeps the spelling of
// its source, not that of the typed text.
bool CStaffRowVector::MatchStaffName(int pos, const CString& text, const CInstrumentTemplateList& templates)
{
    tagStaffRow* row = GetRow(pos);
    if (!row) return false;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].name.CompareNoCase(text) != 0) continue;
        // When the row itself is the first to bear the name, nothing is copied, so its own
        // abbreviation and programs survive.
        if (static_cast<int>(i) != pos) {
            const tagStaffRow& from = m_rows[i];
            row->name = from.name;
            row->abbreviation = from.abbreviation;
            row->instrumentTemplate = from.instrumentTemplate;
            for (int v = 0; v < 4; ++v) row->voicePrograms[v] = from.voicePrograms[v];
        }
        return true;
    }
    for (int t = 0; t < templates.GetCount(); ++t) {
        const tagInstrumentTemplate* found = templates.GetAt(t);
        if (!found || templates.GetName(t).CompareNoCase(text) != 0) continue;
        row->name = templates.GetName(t);
        row->abbreviation = templates.GetAbbreviation(t);
        row->instrumentTemplate = t;
        // A template has one program, which all four voices take.
        for (int& program : row->voicePrograms) program = found->program;
        return true;
    }
    return false;
}

// Has to run before staves are deleted or inserted, because rows and staves are paired by position
// alone. The name is written after the template, so the row's text is what the staff ends with.
void CStaffRowVector::ApplyNames(COperationTransaction& transaction, bool names, bool programs, CPart* target) const
{
    const std::vector<CStaff*> mains = MainStavesOf(target ? target : m_part);
    const size_t count = std::min(mains.size(), m_rows.size());
    if (names)
        for (size_t i = 0; i < count; ++i) {
            CStaff* staff = mains[i];
            const tagStaffRow& row = m_rows[i];
            staff->ChangeInstrumentTemplate(&transaction, row.instrumentTemplate);
            for (int v = 0; v < 4; ++v)
                if (IVoiceInstrument* instrument = staff->GetVoiceInstrument(v)) instrument->SetTransposition(VOICE_TEMPLATE_TRANSPOSITION);
            staff->ChangeNameAndAbbreviation(&transaction, row.name, row.abbreviation);
        }
    if (programs)
        for (size_t i = 0; i < count; ++i)
            for (int v = 0; v < 4; ++v) mains[i]->ChangeVoiceInstrument(&transaction, v, m_rows[i].voicePrograms[v]);
}
