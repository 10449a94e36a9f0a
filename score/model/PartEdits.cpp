// Part-wide edits of CPart: the editing commands applied to every staff or bar of the part, the
// layout edits (spacing, indents, bars per line, scaling) and the clean-ups of "Unify Score".
#include "score/model/Part.h"

#include "app/bracketing/PartBracketing.h"
#include "render/layout/PageLine.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/PartOperations.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/StaffOperations.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// FavSys parameters: 0 bar spacing, 1 first indent, 2 line indent; 0..4 scale with the part.
constexpr int kFavSpacing = 0;
constexpr int kFavFirstIndent = 1;
constexpr int kFavLineIndent = 2;
constexpr int kFavScaled = 5;

// The product is formed in 64 bits, so a large size times the percent cannot overflow before the
// division, and the clamp brings the result back into int range. The division drops the fraction
// towards zero: 15 at 50 percent gives 7, and -15 gives -7. Scaling back therefore need not
// restore a value: that 7 at 200 percent is 14.
int ScaledValue(int value, int percent)
{
    const long long scaled = static_cast<long long>(value) * percent / 100;
    return static_cast<int>(std::clamp<long long>(scaled, INT32_MIN, INT32_MAX));
}

// The staves of a part as the bracketing rules see them.
class CStaffBracketingView : public IBracketingStaff {
public:
    explicit CStaffBracketingView(CStaff* staff) : m_staff(staff) {}
    DWORD GetGroupFlags() const override { return m_staff->GetGroupingFlags(); }
    CString GetName() const override { return m_staff->GetName(); }
    int GetStaffNumber() const override { return m_staff->GetIndex(); }
    // Every kind other than KIND_MAIN counts as an ossia for the bracketing rules.
    bool IsOssia() const override { return m_staff->GetKind() != CStaff::KIND_MAIN; }
    void ChangeBracketing(DWORD flags, COperationTransaction& transaction) override { m_staff->ChangeBracketing(&transaction, flags); }
    const CStaff* GetStaff() const { return m_staff; }

private:
    // Not owned: the staff must outlive the view, which holds only for the length of one edit
    // here.
    CStaff* m_staff;
};

// The list of staves is copied when the view is built, so a staff that joins the grid later is
// unknown here until Add is called for it. The flags are not copied: each view reads them from its
// staff when asked.
class CPartBracketingView : public IBracketingPart {
public:
    explicit CPartBracketingView(const CSystemManager& grid)
    {
        for (int s = 0; s < grid.GetStaffCount(); ++s)
            if (CStaff* staff = grid.GetStaff(s)) Add(staff);
    }
    // The new view goes to the end whatever the staff's index in the part. The returned pointer
    // stays good when the vector grows, because the views are held through unique_ptr and only the
    // pointers to them move.
    CStaffBracketingView* Add(CStaff* staff)
    {
        m_staves.push_back(std::make_unique<CStaffBracketingView>(staff));
        return m_staves.back().get();
    }
    // Compares staff addresses; a staff that was not added, or null, gives null.
    CStaffBracketingView* Find(const CStaff* staff) const
    {
        for (const auto& view : m_staves)
            if (view->GetStaff() == staff) return view.get();
        return nullptr;
    }
    int GetStaffCount() const override { return static_cast<int>(m_staves.size()); }
    IBracketingStaff* GetStaff(int index) const override
    {
        return index >= 0 && index < GetStaffCount() ? m_staves[static_cast<size_t>(index)].get() : nullptr;
    }
    // The cast only takes off the const that GetStaff puts on; the view was built from a non-const
    // staff.
    void RefreshGroupData() override
    {
        for (const auto& view : m_staves) const_cast<CStaff*>(view->GetStaff())->RelinkPedals();
    }

private:
    std::vector<std::unique_ptr<CStaffBracketingView>> m_staves;
};

} // namespace

// The staff is created by one recorded step, then hidden bar by bar, then fitted into the bracket
// groups, all between one Begin and one End. Null comes back when the part has no grid, the grid
// takes no more staves, or the step fails.
CStaff* CPart::InsertStaff(COperationTransaction& transaction, int index, int kind, const CStaff* model)
{
    if (!m_grid || !m_grid->CanAddStaff()) return nullptr;
    // With three staves an index of 9 becomes 3, which appends, and -1 becomes 0.
    index = std::clamp(index, 0, m_grid->GetStaffCount());
    // A model from another part has no view here and no groups to join, so it is treated as no
    // model.
    if (model && m_grid->IndexOfStaff(model) == CSystemManager::kNotFound) model = nullptr;
    transaction.Begin(IDS_CREATE_STAFF);
    // The flags are captured before the staff exists: it joins the list at its index.
    CPartBracketingView view(*m_grid);
    CPartBracketing bracketing(view);
    // The id is drawn before the step is made, because the step does not hand back the staff: it
    // is looked up by this id afterwards.
    const DWORD staffId = m_grid->NewObjectId();
    CStaff* staff = nullptr;
    if (transaction.Add(std::make_unique<COpStaffIns>(this, index, staffId, kind))) staff = m_grid->FindStaffById(staffId);
    if (staff) {
        for (int j = 0; j < staff->GetMeasureCount(); ++j)
            if (CMeasure* m = staff->GetMeasure(j)) m->ChangeVisibility(transaction, false);
        // The view of the new staff sits last in the list, so its real position is passed
        // separately as the index. Add and Find may run in either order, since adding leaves the
        // existing views in place.
        bracketing.InsertStaff(index, view.Add(staff), model ? view.Find(model) : nullptr);
        bracketing.Apply(transaction);
    }
    // Reached on failure too, so that the action opened above is closed on every path that returns
    // from here.
    transaction.End();
    return staff;
}

void CPart::RefreshBracketing(COperationTransaction& transaction)
{
    if (!m_grid) return;
    CPartBracketingView view(*m_grid);
    CPartBracketing bracketing(view);
    // Normalise is given no transaction; the corrected flags reach the staves through Apply.
    bracketing.Normalise();
    bracketing.Apply(transaction);
}

// The editor must hold a callable, as calling an empty std::function throws. When it answers
// false, Apply is not run; otherwise the result is Apply's answer, so an accepted edit can still
// answer false.
bool CPart::EditBracketing(COperationTransaction& transaction, const std::function<bool(CPartBracketing&)>& editor)
{
    if (!m_grid) return false;
    CPartBracketingView view(*m_grid);
    CPartBracketing bracketing(view);
    if (!editor(bracketing)) return false;
    return bracketing.Apply(transaction);
}

// With a score, the score picks the page mode; a part on its own uses mode 0. SetSystemsPerLine
// steers the pass through member fields set just before this call, since no arguments carry them.
void CPart::Repaginate()
{
    if (m_score) m_score->Recalc(this);
    else Paginate(0);
}

// ---------------------------------------------------------------------------------------------
// Editing commands forwarded to every staff

bool CPart::FlipSelectedStems(COperationTransaction& transaction)
{
    if (!m_grid || !m_grid->FlipSelectedStems(transaction)) return false;
    m_grid->DeselectAll();
    return true;
}

void CPart::BeamSelection(COperationTransaction& transaction)
{
    if (!m_grid) return;
    m_grid->BeamSelection(transaction);
    // Deselecting has to come last: the edit before it finds its targets by the selection. The
    // same order holds in the edits below.
    m_grid->DeselectAll();
}

void CPart::SplitVoices(COperationTransaction& transaction)
{
    if (!m_grid) return;
    m_grid->SplitVoices(transaction);
    m_grid->DeselectAll();
}

void CPart::SetDefaultVoices(COperationTransaction& transaction)
{
    if (!m_grid) return;
    m_grid->SetDefaultVoices(transaction);
    m_grid->DeselectAll();
}

void CPart::SwapStems(COperationTransaction& transaction)
{
    if (!m_grid) return;
    m_grid->SwapStems(transaction);
    m_grid->DeselectAll();
}

void CPart::FlipHalfBeams(COperationTransaction& transaction)
{
    if (!m_grid) return;
    m_grid->FlipHalfBeams(transaction);
    m_grid->DeselectAll();
}

void CPart::DeleteSelectedArticulations(COperationTransaction& transaction)
{
    if (m_grid) m_grid->DeleteSelectedArticulations(transaction);
}

void CPart::MoveSelection(COperationTransaction& transaction, int dx, int dy)
{
    if (m_grid) m_grid->MoveSelection(transaction, dx, dy);
}

void CPart::AlignVertically(COperationTransaction& transaction)
{
    if (!m_grid) return;
    m_grid->AlignVertically(transaction);
    m_grid->DeselectAll();
}

bool CPart::ApplyAutoBeams(COperationTransaction& transaction)
{
    return m_grid && m_grid->RebeamWholeSelected(transaction);
}

void CPart::DeselectAll()
{
    if (m_grid) m_grid->DeselectAll();
}

void CPart::DeleteSelection(COperationTransaction& transaction)
{
    if (!m_grid) return;
    m_grid->DeleteSelection(transaction);
    DeselectAll();
}

// The grid takes the kind last, after begin and end. All of them are ints, so the compiler would
// not notice a mix-up; the crescendo and accelerando edits reorder them the same way.
void CPart::ChangeHairpinVelocities(COperationTransaction& transaction, int kind, int begin, int end)
{
    if (m_grid) m_grid->ChangeHairpinVelocities(transaction, begin, end, kind);
}

void CPart::ChangeCrescendoVelocities(COperationTransaction& transaction, int kind, int begin, int end)
{
    if (m_grid) m_grid->ChangeCrescendoVelocities(transaction, begin, end, kind);
}

void CPart::ChangeSlurDurations(COperationTransaction& transaction, int value1, int value2)
{
    if (m_grid) m_grid->ChangeSlurDurations(transaction, value1, value2);
}

void CPart::ChangeTrillValues(COperationTransaction& transaction, int value)
{
    if (m_grid) m_grid->ChangeTrillValues(transaction, value);
}

void CPart::ChangeAccelerandoValues(COperationTransaction& transaction, int kind, int begin, int end)
{
    if (m_grid) m_grid->ChangeAccelerandoValues(transaction, begin, end, kind);
}

void CPart::ChangeTupletData(COperationTransaction& transaction, int value1, int value2, const CString& label)
{
    if (m_grid) m_grid->ChangeTuplets(transaction, value1, value2, label);
}

// ---------------------------------------------------------------------------------------------
// "Unify Score"

void CPart::NormaliseStaves(COperationTransaction& transaction, CProgressWorker* worker)
{
    if (!m_grid) return;
    if (worker) worker->BeginStage(m_grid->GetStaffCount());
    for (int s = 0; s < m_grid->GetStaffCount(); ++s) {
        if (CStaff* staff = m_grid->GetStaff(s)) staff->RemoveRedundantClefs(transaction);
        // Steps for an empty staff slot too, so that the number of steps matches the staff count
        // announced to BeginStage.
        if (worker) worker->Step();
    }
    if (worker) worker->EndStage();
}

void CPart::RemoveRedundantKeySignatures(COperationTransaction& transaction, CProgressWorker* worker)
{
    if (!m_grid) return;
    if (worker) worker->BeginStage(m_grid->GetStaffCount());
    for (int s = 0; s < m_grid->GetStaffCount(); ++s) {
        if (CStaff* staff = m_grid->GetStaff(s)) staff->RemoveRedundantKeySignatures(transaction);
        if (worker) worker->Step();
    }
    if (worker) worker->EndStage();
}

void CPart::UnifyKeySignatures(COperationTransaction& transaction)
{
    if (m_grid) m_grid->UnifyKeySignatures(transaction);
}

void CPart::UnifyClefs(COperationTransaction& transaction)
{
    if (m_grid) m_grid->UnifyClefs(transaction);
}

void CPart::UnifyBarKeySignatures(COperationTransaction& transaction)
{
    if (m_grid) m_grid->UnifyBarKeySignatures(transaction);
}

void CPart::UnifyTimeSignatures(COperationTransaction& transaction)
{
    if (!m_grid) return;
    CSystem* first = m_grid->GetFirstSystem();
    for (int j = 1; j < m_grid->GetSystemCount(); ++j) {
        CSystem* bar = m_grid->GetSystem(j);
        if (!bar) continue;
        bar->DeleteTimeSignature(&transaction);
        // A signature still found after the deletion means the bar is covered and nothing is
        // inserted; only a bar left without one makes the first bar receive a signature.
        if (bar->GetTimeSignature() || !first) continue;
        if (CTimeSignatureChunk* signature = InsertTimeSignature(&transaction, first, transaction.NewObjectId()))
            signature->ChangeFraction(&transaction, 4, 0, true);
    }
    // The recorded steps relink and retime the bars themselves; the direct ones leave it to us.
    if (!transaction.HasHistory()) {
        // Done once after the loop rather than for each bar.
        m_grid->LinkTimeSignatures();
        m_grid->RecalcTimes();
    }
}

void CPart::CopyBarSpacing(COperationTransaction& transaction, const CSystem* model)
{
    if (!m_grid || !model || m_grid->IndexOfSystem(model) == CSystemManager::kNotFound) return;
    const int spacing = model->GetFavSysParam(kFavSpacing);
    for (int j = 0; j < m_grid->GetSystemCount(); ++j) {
        CSystem* bar = m_grid->GetSystem(j);
        if (!bar || bar == model) continue;
        bar->ChangeFavSysParam(&transaction, kFavSpacing, spacing);
        // Bars may differ in their number of measures: with 5 here and 3 in the model, the first 3
        // are changed and the other 2 stay.
        const int slots = std::min(bar->GetMeasureCount(), model->GetMeasureCount());
        for (int s = 0; s < slots; ++s) {
            const CMeasure* source = model->GetMeasure(s);
            CMeasure* target = bar->GetMeasure(s);
            // Only the model's visibility is asked; a hidden target measure takes the values as
            // well.
            if (!source || !target || !source->IsVisible()) continue;
            // Relies on the parameter numbers running without a gap between these two names.
            for (int n = CMeasure::PARAM_SPACE_ABOVE; n <= CMeasure::PARAM_VERTICAL_POSITION; ++n)
                target->ChangeParam(&transaction, n, source->GetParam(n));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Layout edits

void CPart::SetSpacing(COperationTransaction& transaction, int barSpacing, int param0, int param1)
{
    if (!m_grid) return;
    for (int j = 0; j < m_grid->GetSystemCount(); ++j) {
        CSystem* bar = m_grid->GetSystem(j);
        if (!bar) continue;
        bar->ChangeFavSysParam(&transaction, kFavSpacing, barSpacing);
        // SetSizes sets three sizes at once, so the one to be kept is read from the same measure
        // and handed back. SetMeasureParam2 does the reverse: it keeps both spaces and replaces
        // the staff space.
        for (int s = 0; s < bar->GetMeasureCount(); ++s)
            if (CMeasure* m = bar->GetMeasure(s))
                m->SetSizes(&transaction, param0, param1, m->GetParam(CMeasure::PARAM_STAFF_SPACE));
    }
}

void CPart::SetMeasureParam2(COperationTransaction& transaction, int value)
{
    if (!m_grid) return;
    for (int j = 0; j < m_grid->GetSystemCount(); ++j) {
        CSystem* bar = m_grid->GetSystem(j);
        if (!bar) continue;
        for (int s = 0; s < bar->GetMeasureCount(); ++s)
            if (CMeasure* m = bar->GetMeasure(s))
                m->SetSizes(&transaction, m->GetParam(CMeasure::PARAM_SPACE_ABOVE), m->GetParam(CMeasure::PARAM_SPACE_BELOW),
                            value);
    }
}

void CPart::ResetLineIndents(COperationTransaction& transaction, int firstIndent)
{
    if (!m_grid) return;
    for (int j = 0; j < m_grid->GetSystemCount(); ++j) {
        CSystem* bar = m_grid->GetSystem(j);
        if (!bar) continue;
        bar->ChangeFavSysParam(&transaction, kFavFirstIndent, j == 0 ? firstIndent : 0);
        bar->ChangeFavSysParam(&transaction, kFavLineIndent, 0);
    }
}

// Both line arguments are bar indexes, not line numbers. Each round finds the line holding bar k,
// gives its first n bars an equal width and paginates again, so that the next round finds its line
// in up-to-date pages.
void CPart::SetSystemsPerLine(COperationTransaction& transaction, int firstLine, int lastLine, int n)
{
    if (!m_grid || m_grid->GetSystemCount() == 0) return;
    // Also protects the division by n below and keeps the loop moving forward.
    n = std::max(n, 1);
    lastLine = std::min(lastLine, m_grid->GetSystemCount() - 1);
    // k stays at most the bar count plus n, far from overflowing. After the first pass only the
    // widths of the line just sized changed: a pass keeps the lines before it and makes the
    // lines up to the next line to size, and only the last pass makes the rest (a whole
    // pagination per line would grow with the square of the bars).
    bool paginated = false;
    bool whole = true;   // the pages hold every bar
    // With bars 0 to 7 and n = 4, the round for k = 0 paginates through bar 4; the round for k = 4
    // has next = 8, past lastLine, and so paginates to the end.
    for (long long k = std::max(firstLine, 0); k <= lastLine; k += n) {
        const CPageLine* line = FindPageLineOfSystem(m_grid->GetSystem(static_cast<int>(k)));
        if (!line) break;
        // Rounding down keeps the sum within the line: a width of 1000 for 3 bars gives 333 each,
        // 999 in all.
        const int width = line->GetContentWidth() / n;
        // Sizing starts at the line's first bar, which is not bar k when firstLine lies in the
        // middle of a line.
        CSystem* bar = line->GetFirstSystem();
        const int changed = bar ? bar->GetIndex() : -1;
        for (int i = 0; i < n && bar; ++i, bar = bar->GetNextSystem()) bar->ChangeWidth(transaction, width);
        // The next line's bars and width need only the line breaks: segments and line layouts,
        // which nothing here reads, are made once after the last pass.
        const long long next = k + n;
        m_linesOnly = true;
        // The first pass keeps no earlier line, as nothing has been paginated in this call yet.
        m_widthsChangedFrom = paginated ? changed : -1;
        m_paginateThrough = next <= lastLine ? static_cast<int>(next) : -1;
        Repaginate();
        // Must be read before the next line resets the limit.
        whole = m_paginateThrough < 0;
        m_widthsChangedFrom = m_paginateThrough = -1;
        m_linesOnly = false;
        paginated = true;
    }
    if (!whole) {
        // The walk stopped early and no line came after: it goes on to the end.
        m_linesOnly = true;
        // One past the last bar: no width has changed since the last pass, so the lines already
        // made can stay. The limit is -1 again by now, so this pass runs to the end.
        m_widthsChangedFrom = m_grid->GetSystemCount();
        Repaginate();
        m_widthsChangedFrom = -1;
        m_linesOnly = false;
    }
    if (m_layoutPending && m_grid) m_grid->LayOutPages(m_pages);
    m_layoutPending = false;
}

// Each size is scaled from its current value, so repeated calls add up. Nothing here lays the part
// out again.
void CPart::Scale(COperationTransaction& transaction, int percent)
{
    if (m_grid) {
        for (int j = 0; j < m_grid->GetSystemCount(); ++j) {
            CSystem* bar = m_grid->GetSystem(j);
            if (!bar) continue;
            for (int n = 0; n < kFavScaled; ++n)
                bar->ChangeFavSysParam(&transaction, n, ScaledValue(bar->GetFavSysParam(n), percent));
            bar->ChangeWidth(transaction, ScaledValue(bar->GetWidth(), percent));
            for (int s = 0; s < bar->GetMeasureCount(); ++s)
                if (CMeasure* m = bar->GetMeasure(s)) m->ScaleSizes(&transaction, percent);
        }
    }
    // Scaled on a copy, so that with a history the part still holds its old formats when the step
    // is created.
    CPageFormatList formats = m_pageFormats;
    formats.Scale(percent);
    // Without a history the formats change directly, as the bars did.
    if (transaction.HasHistory()) transaction.Add(std::make_unique<COpPartPageTemplates>(this, formats));
    else m_pageFormats = formats;
}

// Part.h only declares CSystemManager and has to spell out the table size itself; the build stops
// here if the two sizes drift apart.
static_assert(std::tuple_size_v<CSystemManager::VoiceTable> == 400);

// A mask of 0 deletes, so a table left zero-filled removes every voice of the staves it covers.
// Voice 1 of staff 2 is entry 2 * 4 + 1 = 9.
void CPart::DeleteVoices(COperationTransaction& transaction, const std::array<int, 400>& masks)
{
    if (!m_grid) return;
    m_grid->DeleteVoices(transaction, masks);
    Repaginate();
}
