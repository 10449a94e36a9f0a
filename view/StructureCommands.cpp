/*
 * Carries out the structural edits of a score: bars of the current line, staves, ossias, parts,
 * automatic beaming and spacing, the velocity and tempo graphs and the page header. A command
 * typically checks the pointers it needs, records its edits in the shared transaction as one step,
 * and returns flags telling the caller what to refresh. Commands that lay the score out again also
 * drop the page, line and line staff pointers. After such a command, further line or staff
 * commands on the same editor return an empty result, so a new editor is needed for the new
 * layout.
 */
#include "view/StructureCommands.h"

#include "platform/core/MessageBox.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "res/strings/StringIds.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/MeasureSimplePosChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/PartOperations.h"
#include "score/model/Score.h"
#include "score/model/ScoreOperations.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/OssiaChunk.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/LongPedalOperations.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

// The opening signatures of `from` go to the bar inserted before it: a time signature that begins
// at `from` when the new bar has none of its own, and staff by staff the key signature and the clef
// that open the measure.
void MoveStartSignatures(CSystem& from, CSystem& to, COperationTransaction& transaction)
{
    if (from.HasOwnTimeSignature() && !to.HasOwnTimeSignature()) {
        const CTimeSignatureChunk* signature = from.GetTimeSignature();
        // Both numbers are copied out first, so nothing below depends on the signature object of a
        // bar that is about to lose it.
        const int numerator = signature->GetNumerator();
        const int denominator = signature->GetDenominator();
        // The new bar's signature first, so that `from` carries it on once its own is gone.
        to.ChangeTimeSignature(&transaction, numerator, denominator);
        from.DeleteTimeSignature(&transaction);
    }
    // Measures are paired by staff index, up to the smaller count: with 3 measures in one bar and
    // 2 in the other, indexes 0 and 1 are handled and the third measure keeps its signatures.
    const int slots = std::min(from.GetMeasureCount(), to.GetMeasureCount());
    for (int s = 0; s < slots; ++s) {
        CMeasure* source = from.GetMeasure(s);
        CMeasure* target = to.GetMeasure(s);
        if (source && target) source->MoveKeyAndClefTo(&transaction, *target);
    }
}

} // namespace

// The editor owns nothing: score and transaction are held by reference and must outlive it. The
// four pointers may be null, and the commands that depend on them check them first.
CStructureEditor::CStructureEditor(CScore& score, COperationTransaction& transaction, CPart* part, CScorePage* page,
                                   CPageLine* line, CLineStaff* lineStaff)
    : m_score(score), m_transaction(transaction), m_part(part), m_page(page), m_line(line), m_lineStaff(lineStaff)
{
}

// Reorders the voices starting from the measures of the first bar, one for each staff. The changes
// go to the transaction, so call this between Begin and End. Without a part, a grid or a bar it
// does nothing.
void CStructureEditor::RefreshVoices()
{
    CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    const CSystem* first = grid ? grid->GetFirstSystem() : nullptr;
    if (!first) return;
    for (int s = 0; s < first->GetMeasureCount(); ++s)
        if (CMeasure* measure = first->GetMeasure(s)) measure->ReorderVoices(&m_transaction, false, false);
}

// The common ending of edits that alter the layout; call it once the step is closed. It reports a
// change unconditionally, so a command that may have done nothing has to overwrite that flag
// afterwards. Without a part the layout is skipped but the flags are still set.
StructureResult CStructureEditor::Repaginated()
{
    StructureResult result;
    result.changed = true;
    if (m_part) m_score.Recalc(m_part);
    // The pages went with the pagination.
    m_page = nullptr;
    m_line = nullptr;
    m_lineStaff = nullptr;
    result.repaginated = true;
    result.validate = true;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Bars of the current page line

StructureResult CStructureEditor::AddSystem()
{
    CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    CSystem* last = m_line ? m_line->GetLastSystem() : nullptr;
    if (!grid || !last || !m_page) return {};
    m_transaction.Begin(IDS_INSERT_SYSTEM);
    // Inserting one past the last bar of the line places the new bar directly behind it: if that
    // bar has index 7, the new one gets 8 and is then found as its successor.
    grid->InsertSystem(m_transaction, last->GetIndex() + 1, false);
    if (CSystem* added = last->GetNextSystem()) {
        last->CopyParamsTo(*added, &m_transaction, true, false);
        // The width is set after the parameters are copied, so that the copy cannot replace it.
        added->ChangeWidth(m_transaction, m_page->GetPrintableWidth());
    }
    RefreshVoices();
    m_transaction.End();
    StructureResult result;
    result.changed = true;
    return result;
}

StructureResult CStructureEditor::InsertSystem()
{
    CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    CSystem* first = m_line ? m_line->GetFirstSystem() : nullptr;
    if (!grid || !first || !m_page) return {};
    m_transaction.Begin(IDS_INSERT_SYSTEM_BEFORE);
    // The new bar takes the index of the line's first bar: if that was 4, the new bar is 4 and the
    // old one moves to 5. That is why it is looked up as the predecessor.
    grid->InsertSystem(m_transaction, first->GetIndex(), true);
    if (CSystem* added = first->GetPrevSystem()) {
        first->CopyParamsTo(*added, &m_transaction, true, false);
        // Without this the signatures would stay on the old first bar and take effect one bar too
        // late.
        MoveStartSignatures(*first, *added, m_transaction);
        added->ChangeWidth(m_transaction, m_page->GetPrintableWidth());
    }
    RefreshVoices();
    m_transaction.End();
    StructureResult result;
    result.changed = true;
    return result;
}

StructureResult CStructureEditor::RemoveLineSystems()
{
    CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    CSystem* first = m_line ? m_line->GetFirstSystem() : nullptr;
    CSystem* last = m_line ? m_line->GetLastSystem() : nullptr;
    if (!grid || !first || !last) return {};
    m_transaction.Begin(IDS_DELETE_SYSTEM);
    // Deletes from the first to the last bar of the line, checking the part's bar count on each
    // pass. If the line holds all 3 bars of a part, the counts seen are 3, 2 and 1: two bars are
    // deleted and the third is only emptied.
    for (CSystem* bar = first; bar;) {
        // The successor is fetched before the deletion, because `bar` must not be used afterwards.
        CSystem* next = bar->GetNextSystem();
        if (grid->GetSystemCount() == 1) {
            // A part keeps one bar: the last one is emptied instead.
            for (int s = 0; s < bar->GetMeasureCount(); ++s)
                if (CMeasure* measure = bar->GetMeasure(s)) measure->DeleteContent(&m_transaction, false);
            break;
        }
        if (grid->GetSystemCount() < 2) break;
        // Compared while `bar` is still valid; it ends the loop at the line's end even though the
        // part may have further bars.
        const bool wasLast = bar == last;
        // A time signature that begins here goes on with the next bar, so that the bar can go.
        if (next) bar->HandOnTimeSignature(m_transaction, *next);
        bar->Delete(m_transaction);
        if (wasLast) break;
        bar = next;
    }
    RefreshVoices();
    m_transaction.End();
    return Repaginated();
}

// ---------------------------------------------------------------------------------------------
// Staves

StructureResult CStructureEditor::RemoveStaff()
{
    if (!m_lineStaff) return {};
    // The line staff opens and ends its own step.
    m_lineStaff->DeleteStaff(&m_transaction);
    return Repaginated();
}

StructureResult CStructureEditor::InsertStaff(bool below)
{
    if (!m_line || !m_lineStaff) return {};
    m_transaction.Begin(below ? IDS_INSERT_STAFF_BELOW : IDS_INSERT_STAFF_ABOVE);
    // A main staff is not placed at a clicked position, so INT_MAX is passed where InsertOssiaAt
    // gives an x.
    m_line->ShowStaff(&m_transaction, m_lineStaff, below, CStaff::KIND_MAIN, INT_MAX);
    RefreshVoices();
    m_transaction.End();
    return Repaginated();
}

// Adds an ossia staff next to the current one and gives it a range over the bar under `lineX`. If
// no bar is hit, it returns before a step is opened.
StructureResult CStructureEditor::InsertOssiaAt(int lineX, bool above)
{
    if (!m_line || !m_lineStaff) return {};
    CMeasure* hit = nullptr;
    if (!m_lineStaff->HitMeasure(lineX, &hit, nullptr, false) || !hit || !hit->GetSystem()) return {};
    // The hit measure belongs to the existing staff; its bar index is what finds the matching
    // measure in the new staff.
    const int barIndex = hit->GetSystem()->GetIndex();
    const bool below = !above;
    // Next to an ossia the new staff takes over that ossia's kind, whichever side was asked for.
    // Only next to another staff does `above` choose the kind.
    const int kind = m_lineStaff->IsOssia() ? m_lineStaff->GetStaff()->GetKind()
                                            : (above ? CStaff::KIND_OSSIA_ABOVE : CStaff::KIND_OSSIA_BELOW);
    m_transaction.Begin(below ? IDS_INSERT_OSSIA_BELOW : IDS_INSERT_OSSIA_ABOVE);
    // ShowStaff gets the position relative to the drawn left edge of the staff: a `lineX` of 350
    // with the edge at 50 gives 300.
    const int x = lineX - m_lineStaff->GetDrawnGeometry().left;
    if (CStaff* staff = m_line->ShowStaff(&m_transaction, m_lineStaff, below, kind, x)) {
        if (CMeasure* measure = staff->GetMeasure(barIndex)) {
            // The range's segments give the line staff its shown stretch.
            if (COssiaChunkData* range = CreateOssia(&m_transaction, measure, 0, measure, COssiaChunkData::kBarEnd))
                range->BuildSegments();
            // Changed only when hidden, so that a measure already visible adds nothing to the
            // step.
            if (!measure->IsVisible()) measure->ChangeVisibility(m_transaction, true);
        }
    }
    m_transaction.End();
    return Repaginated();
}

StructureResult CStructureEditor::DeleteOssiaAt(int lineX)
{
    if (!m_lineStaff || !m_lineStaff->IsOssia()) return {};
    CStaff* staff = m_lineStaff->GetStaff();
    // An id of 0 means there is no ossia at this position. That case, and an id without a record,
    // return before Begin, so no empty step is left behind.
    const DWORD id = m_lineStaff->GetOssiaIdAt(lineX - m_lineStaff->GetDrawnGeometry().left);
    CLongChunkData* record = id != 0 && staff ? staff->FindLongChunkData(id) : nullptr;
    if (!record) return {};
    m_transaction.Begin(IDS_DELETE_OSSIA);
    record->Delete(&m_transaction, 0);
    // Measures no range reaches any more are emptied and hidden; a staff without a range goes.
    if (!staff->SyncOssiaVisibility(m_transaction)) staff->Delete(&m_transaction);
    m_transaction.End();
    return Repaginated();
}

// ---------------------------------------------------------------------------------------------
// Parts

StructureResult CStructureEditor::RemovePart()
{
    // The index is read before the deletion, while the part is still in the score. The last
    // remaining part is never deleted.
    const int index = m_score.IndexOfPart(m_part);
    if (m_score.GetPartCount() < 2 || index < 0) return {};
    // The score opens the step "Delete part", the part's deletion ends it; then everything is laid
    // out again.
    m_score.DeletePart(m_part, m_transaction);
    // The part is gone from the score, so the pointer is cleared along with those into its layout.
    m_part = nullptr;
    m_page = nullptr;
    m_line = nullptr;
    m_lineStaff = nullptr;
    StructureResult result;
    result.changed = true;
    result.repaginated = true;
    result.validate = true;
    result.moveCursor = true;
    // The cursor goes to the preceding part: after deleting index 2 it is 1. After deleting index
    // 0 the maximum keeps it at 0, now the part that followed.
    result.partIndex = std::max(0, index - 1);
    result.resetSnapshot = true;
    result.scrollToLine = true;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Selection commands

StructureResult CStructureEditor::AutoMeasures(UINT label, bool beaming)
{
    m_transaction.Begin(label);
    const bool any = beaming ? m_score.ApplyAutoBeams(m_transaction) : m_score.ApplyAutoSpacing(m_transaction);
    StructureResult result;
    if (!any) {
        AfxMessageBox(IDS_SELECT_ALL_THEN_APPLY, MB_OK);
        result.messageId = IDS_SELECT_ALL_THEN_APPLY;
    }
    m_transaction.End();
    // Null instead of a part, because the edit may have touched any of them. For beams the second
    // pass is needed to place them on the layout that the first one changed.
    m_score.Recalc(nullptr);
    m_score.Recalc(nullptr);
    m_page = nullptr;
    m_line = nullptr;
    m_lineStaff = nullptr;
    // The layout was rebuilt in either case, so only this flag depends on whether something was
    // applied.
    result.changed = any;
    result.repaginated = true;
    result.validate = true;
    return result;
}

StructureResult CStructureEditor::AlignChordSymbols()
{
    m_transaction.Begin(IDS_ALIGN_SYMBOLS);
    // Part by part the selected symbols; when no part has one selected, every symbol.
    bool any = m_score.AlignSymbols(m_transaction, static_cast<int>(TAG_GUCH), 1);
    if (!any) any = m_score.AlignSymbols(m_transaction, static_cast<int>(TAG_GUCH), 0);
    m_transaction.End();
    StructureResult result = Repaginated();
    // Overwrites the change that Repaginated reports, since there may have been no symbol to
    // align.
    result.changed = any;
    return result;
}

StructureResult CStructureEditor::ApplyAutoBeaming() { return AutoMeasures(IDS_APPLY_AUTO_BEAMS, true); }

StructureResult CStructureEditor::ApplyAutoSpacing() { return AutoMeasures(IDS_APPLY_AUTO_SPACE, false); }

// ---------------------------------------------------------------------------------------------
// Graphs

void CStructureEditor::RebuildPageItems()
{
    if (!m_page) return;
    for (int i = 0; i < m_page->GetLineCount(); ++i)
        if (CPageLine* line = m_page->GetLine(i)) line->RelayoutAndRebuild();
}

StructureResult CStructureEditor::ResetVelocityGraph()
{
    StructureResult result;
    // Velocities need no rebuilding of the page items, unlike tempo marks; the views are updated
    // only if a value changed.
    result.changed = m_score.ResetVelocities(m_transaction);
    result.updateViews = result.changed;
    return result;
}

StructureResult CStructureEditor::ResetTempoGraph()
{
    StructureResult result;
    result.changed = m_score.CleanUpTempoMarks(m_transaction);
    if (result.changed) {
        RebuildPageItems();
        result.updateViews = true;
        // The rebuild released the page's items: the hot item and the selection must not keep
        // them, so the next entry point validates the cursor.
        result.resetSnapshot = true;
    }
    return result;
}

StructureResult CStructureEditor::NormalizeVelocityGraph(double factor)
{
    StructureResult result;
    // The factor is passed on as given; no range is checked here.
    result.changed = m_score.CompressVelocities(m_transaction, factor);
    result.updateViews = result.changed;
    return result;
}

StructureResult CStructureEditor::NormalizeTempoGraph(double factor)
{
    StructureResult result;
    result.changed = m_score.CompressTempos(m_transaction, factor);
    // As in ResetTempoGraph, the page items are rebuilt only after a real change, and the snapshot
    // is reset because it could refer to released items.
    if (result.changed) {
        RebuildPageItems();
        result.updateViews = true;
        result.resetSnapshot = true;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Header

bool CStructureEditor::FillHeader(HeaderValues& values) const
{
    const CETextStyleMgr& styles = m_score.GetTextStyles();
    // The composer style has the highest index used here. At index 3 the list must hold at least 4
    // styles, otherwise `values` is left untouched and false is returned.
    if (!m_part || styles.GetCount() <= kComposerStyle) return false;
    values.title = m_score.GetTitle();
    values.composer = m_score.GetComposer();
    values.partName = m_part->GetName();
    values.showTitle = m_part->GetParam(0);
    values.showComposer = m_part->GetParam(1);
    values.titleFont = styles.GetAt(kTitleStyle).font;
    values.titleColor = styles.GetAt(kTitleStyle).color;
    values.composerFont = styles.GetAt(kComposerStyle).font;
    values.composerColor = styles.GetAt(kComposerStyle).color;
    return true;
}

StructureResult CStructureEditor::EditHeader(const HeaderValues& values)
{
    StructureResult result;
    if (!m_part) return result;
    // Checked before Begin, so that a refusal leaves no step behind.
    if (m_score.GetTextStyles().GetCount() <= kComposerStyle) {
        // The dialog edits styles 2 and 3; without them there is nothing to edit them in.
        AfxMessageBox(IDS_HEADER_STYLES_MISSING, MB_OK | MB_ICONEXCLAMATION);
        result.messageId = IDS_HEADER_STYLES_MISSING;
        return result;
    }
    m_transaction.Begin(IDS_CHANGE_HEADER);
    m_transaction.Add(std::make_unique<COpScoreTitleComposer>(&m_score, values.title, values.composer));
    m_transaction.Add(std::make_unique<COpPartName>(m_part, values.partName));
    // Parameter 1 shows the composer and 0 the title, the same numbers FillHeader reads.
    m_transaction.Add(std::make_unique<COpPartParam>(m_part, 1, values.showComposer));
    m_transaction.Add(std::make_unique<COpPartParam>(m_part, 0, values.showTitle));
    // A copy is edited and handed to the operation, so the score's own styles change only through
    // the step. The styles other than title and composer go along unaltered.
    CETextStyleMgr styles = m_score.GetTextStyles();
    styles.ElementAt(kTitleStyle).font = values.titleFont;
    styles.ElementAt(kTitleStyle).color = values.titleColor;
    styles.ElementAt(kComposerStyle).font = values.composerFont;
    styles.ElementAt(kComposerStyle).color = values.composerColor;
    m_transaction.Add(std::make_unique<COpScoreTextStylesChange>(&m_score, styles));
    m_transaction.End();
    // This replaces the whole result, so further flags have to be set after it.
    result = Repaginated();
    // The views measure the score's texts again.
    result.updateViews = true;
    return result;
}
