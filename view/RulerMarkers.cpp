/*
 * Places the drag markers of the current page on two rulers and turns the position of a finished
 * drag back into a change of the score. Filling adds offsets to margins and layout positions, and
 * the setters take the same bases off again. ApplyRulerMarker is the way in for a drag: it checks
 * the remaining width, opens a transaction, runs one setter, recalculates the part, evens out the
 * bars of each line and closes the transaction. The current page and line are held as indices and
 * looked up when needed, because validation may move the cursor.
 */
#include "view/RulerMarkers.h"

#include "res/strings/StringIds.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Measure.h"
#include "score/model/PageFormat.h"
#include "score/model/Part.h"
#include "score/model/PartOperations.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationTransaction.h"
#include "view/BusyFlagScope.h"
#include "view/ScoreRuler.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Set on both line positions before SetStaffBottom subtracts them, so that it cancels out even if
// just one of them carries it already: positions 8 and 0 give 0x80008 - 0x80000 = 8.
constexpr int kLinePositionBit = 0x80000;

enum { kEdgeTop, kEdgeBottom, kEdgeLeft, kEdgeRight };

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647, not a negative position.
int ClampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// The range of staff-line positions the line staff's measures have themselves, before the layout
// widens a one-line staff to a nominal range; 0 for one line, below 0 for none.
long long OwnLineRange(const CLineStaff& staff)
{
    // The start values also tell whether a measure was seen: with an empty list, or one of null
    // entries, top is still LLONG_MIN at the end and the answer is -1.
    long long top = LLONG_MIN;
    long long bottom = LLONG_MAX;
    for (const CMeasure* measure : staff.GetMeasures()) {
        if (!measure) continue;
        const long long first = measure->GetParam(CMeasure::PARAM_FIRST_LINE);
        top = std::max(top, first + 2LL * measure->GetParam(CMeasure::PARAM_LINE_COUNT) - 2);
        bottom = std::min(bottom, first);
    }
    return top == LLONG_MIN ? -1 : top - bottom;
}

}  // namespace

CRulerMarkerEditor::CRulerMarkerEditor(CScore* score, COperationTransaction* transaction)
    : m_score(score), m_transaction(transaction)
{
}

void CRulerMarkerEditor::SetCurrent(CPart* part, CScorePage* page, CPageLine* line)
{
    m_part = part;
    // The index counts within the part, so that of another part's page would name the wrong page
    // here; it is stored as -1 instead.
    m_pageIndex = page && page->GetPart() == part ? page->GetPageIndex() : -1;
    m_lineIndex = page && line ? page->IndexOfLine(line) : -1;
}

CScorePage* CRulerMarkerEditor::GetPage() const { return m_part ? m_part->GetPage(m_pageIndex) : nullptr; }

CPageLine* CRulerMarkerEditor::GetLine() const
{
    CScorePage* page = GetPage();
    return page ? page->GetLine(m_lineIndex) : nullptr;
}

// The callback may call SetCurrent, so a page or line fetched before this call must be fetched
// again after it. The public methods that use the cursor therefore validate first and look up
// second.
void CRulerMarkerEditor::Validate()
{
    if (m_validate) m_validate();
}

// ---------------------------------------------------------------------------------------------
// Filling

void CRulerMarkerEditor::FillRulers(CScoreRuler& horizontal, CScoreRuler& vertical)
{
    Validate();
    // The scan pane leaves before the clearing, so its rulers keep the markers they already have.
    if (m_view.displayMode == 2 && m_view.paneIndex == 0) return;
    horizontal.ClearMarkers();
    vertical.ClearMarkers();
    CScorePage* page = GetPage();
    if (!page) return;
    const CPageFormat& format = page->GetFormat();
    const int left = format.GetLeftMargin();
    const int top = format.GetTopMargin();
    CPageLine* line = GetLine();

    // Full-page display, or either of the two tool flags alone, is enough to skip the indent,
    // header and staff markers.
    if (!m_view.fullPage && !(m_view.toolMode & (kToolHand | kToolZoom))) {
        if (line) {
            horizontal.AddStandardMarker(ClampToInt(static_cast<long long>(left) + line->GetLeftInset()), kLeftIndent,
                                         true, false);
            // The right indent counts inwards from the paper's right edge: width 2100, right
            // margin 150 and inset 50 put the marker at 1900.
            horizontal.AddStandardMarker(ClampToInt(static_cast<long long>(format.GetWidth()) -
                                                    format.GetRightMargin() - line->GetRightInset()),
                                         kRightIndent, true, false);
            const int names = m_view.showPartNames;
            // Settings 0, 2 and 4 give the name column a marker on whichever line is current, 1
            // and 3 just on the first line of the part; another value gives none.
            if (names == 0 || names == 2 || names == 4 || ((names == 1 || names == 3) && line->IsFirstOfPart()))
                horizontal.AddStandardMarker(ClampToInt(static_cast<long long>(left) + line->GetNameOffset()),
                                             kNameColumn, false, false);
        }
        const int title = page->GetTitleReserve();
        const int composer = page->GetComposerReserve();
        // A header without a reserve gets no marker. The second one stands below both reserves:
        // with top margin 100, title 80, composer 40 and both part parameters at 0, the markers
        // are at 180 and 220.
        if (title != 0)
            vertical.AddStandardMarker(ClampToInt(static_cast<long long>(top) + title + m_part->GetParam(2)),
                                       kHeaderOffset1, false, true);
        if (composer != 0)
            vertical.AddStandardMarker(
                ClampToInt(static_cast<long long>(top) + title + composer + m_part->GetParam(3)), kHeaderOffset2, false,
                true);
        if (line) {
            vertical.AddStandardMarker(line->GetContentTop(), kLineTop, true, true);
            const int count = line->GetLineStaffCount();
            for (int i = 0; i < count; ++i) {
                const CLineStaff* staff = line->GetLineStaff(i);
                const long long staffTop = line->GetLineStaffTop(staff);
                const long long bottom = staffTop + staff->GetStaffHeight();
                // The staff index goes into the low byte of the id, where ApplyRulerMarker finds
                // it again: staff 2 gives 1280 + 2 = 1282. An index above 255 would run into the
                // kind.
                vertical.AddMarker(ClampToInt(staffTop), kStaffTop + i, true, false, kTopFill, kTopShadow,
                                   kTopHighlight);
                vertical.AddMarker(ClampToInt(bottom), kStaffBottom + i, false, false, kBottomFill, kBottomShadow,
                                   kBottomHighlight);
                // The space below has a marker on the last staff alone; between two staves the gap
                // is changed by dragging the top of the lower one.
                if (i == count - 1)
                    vertical.AddMarker(ClampToInt(bottom + staff->GetSpaceBelow()), kLastSpaceBelow + i, true, false,
                                       kTopFill, kTopShadow, kTopHighlight);
            }
        }
    }
    // Margin markers need full-page display and so never share the rulers with the markers added
    // above.
    if (m_view.fullPage && m_part && m_part->GetPageFormats().GetLayoutMode() == PAGE_LAYOUT_CENTER_ON_PAGE) {
        vertical.AddStandardMarker(top, kTopMargin, true, false);
        vertical.AddStandardMarker(format.GetHeight() - format.GetBottomMargin(), kBottomMargin, true, false);
        horizontal.AddStandardMarker(left, kLeftMargin, true, false);
        horizontal.AddStandardMarker(format.GetWidth() - format.GetRightMargin(), kRightMargin, true, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Applying

bool CRulerMarkerEditor::KeepsPositiveWidth(long long leftIndent, long long rightIndent, long long marginGrowth) const
{
    // Growth is how far a margin moves into the page. With a printable width of 1000 and indents
    // of 100 and 50, a growth of 849 leaves 1 and passes, while 850 leaves 0 and is refused.
    const CScorePage* page = GetPage();
    if (!page) return false;
    return static_cast<long long>(page->GetPrintableWidth()) - marginGrowth - leftIndent - rightIndent > 0;
}

// False is returned before the transaction begins, so a refused drag leaves no undo step. Once it
// has begun the answer is true, even for an unknown kind or a setter that changed nothing.
bool CRulerMarkerEditor::ApplyRulerMarker(int id, int position)
{
    Validate();
    CScorePage* page = GetPage();
    CPageLine* line = GetLine();
    if (!m_transaction || !m_score || !m_part || !page || !line) return false;
    // The id 1282 splits into kind 1280, a staff top, and line staff 2.
    const int kind = id & 0xFF00;
    const int lineStaff = id & 0xFF;
    const CPageFormat& format = page->GetFormat();

    // Indents and margins dragged past each other would leave the line no width to lay bars out in.
    const long long left = line->GetLeftInset();
    const long long right = line->GetRightInset();
    const long long p = position;
    bool keeps = true;
    // The four kinds that can narrow the line are tested with the values their setters will
    // compute. A right margin marker dragged to 1900 on a page 2100 wide with a margin of 150
    // means 2100 - 150 - 1900 = 50 of growth. Other kinds pass untested.
    if (kind == kLeftIndent) keeps = KeepsPositiveWidth(p - format.GetLeftMargin(), right, 0);
    else if (kind == kRightIndent)
        keeps = KeepsPositiveWidth(left, static_cast<long long>(format.GetWidth()) - format.GetRightMargin() - p, 0);
    else if (kind == kLeftMargin) keeps = KeepsPositiveWidth(left, right, p - format.GetLeftMargin());
    else if (kind == kRightMargin)
        keeps = KeepsPositiveWidth(left, right, static_cast<long long>(format.GetWidth()) - format.GetRightMargin() - p);
    if (!keeps) return false;

    m_transaction->Begin(IDS_CHANGE_POSITION);
    bool changed = false;
    switch (kind) {
    case kLeftIndent: changed = SetLineLeftIndent(position); break;
    case kRightIndent: changed = SetLineRightIndent(position); break;
    case kNameColumn: changed = SetNameColumnEdge(position); break;
    case kLineTop: changed = SetLineTop(position); break;
    case kStaffTop: changed = SetStaffTop(position, lineStaff); break;
    case kStaffBottom: changed = SetStaffBottom(position, lineStaff); break;
    case kLastSpaceBelow: changed = SetLastStaffSpaceBelow(position, lineStaff); break;
    case kTopMargin: changed = SetTopMargin(position); break;
    case kBottomMargin: changed = SetBottomMargin(position); break;
    case kHeaderOffset1: changed = SetHeaderOffset1(position); break;
    case kHeaderOffset2: changed = SetHeaderOffset2(position); break;
    case kLeftMargin: changed = SetLeftMargin(position); break;
    case kRightMargin: changed = SetRightMargin(position); break;
    default: break;
    }
    // An unknown kind, or a change that found nothing to change, leaves the score as it was.
    const bool keepsPristine = kind == kNameColumn || kind == kHeaderOffset1 || kind == kHeaderOffset2;
    // The reset goes through the open transaction, so it belongs to the same undo step as the
    // drag. The three kinds named above leave the parameter as it is.
    if (changed && !keepsPristine && m_score->GetParam(0)) m_score->ChangeParam(*m_transaction, 0, 0);
    // Recalculation and validation come before the propagation, which then walks the pages and
    // lines as they stand after the change.
    m_score->Recalc(m_part);
    Validate();
    if (changed) PropagateLineParams();
    m_transaction->End();
    return true;
}

void CRulerMarkerEditor::RunIndentWork(int32_t (*work)(CProgressWorker*, void*))
{
    // The work functions receive nothing but the editor, so the setter must have put the new
    // indent into m_workValue before this call. The scope object holds the busy flag until Run has
    // returned.
    CBusyFlagScope busy(m_busy);
    CProgressWorker worker(work, this);
    if (m_sink) worker.SetSink(m_sink);
    worker.Run();
}

int32_t CRulerMarkerEditor::LineLeftIndentWork(CProgressWorker* worker, void* data)
{
    // The data pointer is the editor that RunIndentWork passed in. The line is looked up here by
    // its index, and the two single steps add up to the stage of 2.
    auto* self = static_cast<CRulerMarkerEditor*>(data);
    worker->BeginStage(2);
    worker->Step(1);
    if (CPageLine* line = self->GetLine()) line->SetLeftInset(self->m_transaction, self->m_workValue);
    worker->Step(1);
    worker->EndStage();
    return 0;
}

int32_t CRulerMarkerEditor::LineRightIndentWork(CProgressWorker* worker, void* data)
{
    auto* self = static_cast<CRulerMarkerEditor*>(data);
    worker->BeginStage(2);
    worker->Step(1);
    if (CPageLine* line = self->GetLine()) line->SetRightInset(self->m_transaction, self->m_workValue);
    worker->Step(1);
    worker->EndStage();
    return 0;
}

bool CRulerMarkerEditor::SetLineLeftIndent(int position)
{
    Validate();
    const CScorePage* page = GetPage();
    if (!page || !GetLine()) return false;
    // Inverse of the left indent marker: position 250 with a left margin of 100 gives an inset of
    // 150.
    m_workValue = ClampToInt(static_cast<long long>(position) - page->GetFormat().GetLeftMargin());
    RunIndentWork(&LineLeftIndentWork);
    return true;
}

bool CRulerMarkerEditor::SetLineRightIndent(int position)
{
    Validate();
    const CScorePage* page = GetPage();
    if (!page || !GetLine()) return false;
    const CPageFormat& format = page->GetFormat();
    // The sign turns on this side, since the inset grows as the marker moves left: 2100 - 150 -
    // 1900 = 50.
    m_workValue = ClampToInt(static_cast<long long>(format.GetWidth()) - format.GetRightMargin() - position);
    RunIndentWork(&LineRightIndentWork);
    return true;
}

bool CRulerMarkerEditor::SetNameColumnEdge(int position)
{
    Validate();
    const CScorePage* page = GetPage();
    CPageLine* line = GetLine();
    if (!page || !line) return false;
    // The name offset counts from the left margin, not from the line's left inset, and is set
    // directly without a progress worker.
    line->SetNameOffset(m_transaction, ClampToInt(static_cast<long long>(position) - page->GetFormat().GetLeftMargin()));
    return true;
}

bool CRulerMarkerEditor::SetLineTop(int position)
{
    Validate();
    const CScorePage* page = GetPage();
    CPageLine* line = GetLine();
    if (!page || !line) return false;
    // The space above is measured from the top the page reports for this line, not from the top
    // margin.
    line->SetSpaceAbove(m_transaction, ClampToInt(static_cast<long long>(position) - page->GetLineTop(line)));
    return true;
}

bool CRulerMarkerEditor::SetStaffTop(int position, int lineStaff)
{
    Validate();
    CPageLine* line = GetLine();
    CLineStaff* staff = line ? line->GetLineStaff(lineStaff) : nullptr;
    if (!staff) return false;
    CLineStaff* above = line->GetLineStaff(lineStaff - 1);
    // The present gap plus the marker's travel. A staff at 500 with 40 above it, under a staff
    // with 20 below, dragged to 530 gives 530 + 40 - 500 + 20 = 90. Dragging beyond the gap gives
    // a negative sum, which becomes 0.
    long long space = static_cast<long long>(position) + staff->GetSpaceAbove() - line->GetLineStaffTop(staff);
    if (above) space += above->GetSpaceBelow();
    const int s = ClampToInt(std::max(space, 0LL));
    // Both neighbours get an equal half, whatever their shares were before; an odd sum loses a
    // unit, as 91 gives 45 and 45. Without a staff above, this one takes the whole space.
    if (above) {
        staff->SetSpaceAbove(m_transaction, s / 2);
        above->SetSpaceBelow(m_transaction, s / 2);
    } else {
        staff->SetSpaceAbove(m_transaction, s);
    }
    return true;
}

bool CRulerMarkerEditor::SetStaffBottom(int position, int lineStaff)
{
    Validate();
    CPageLine* line = GetLine();
    CLineStaff* staff = line ? line->GetLineStaff(lineStaff) : nullptr;
    if (!staff) return false;
    const long long lines = static_cast<long long>(staff->GetTopLinePosition() | kLinePositionBit) -
                            (staff->GetBottomLinePosition() | kLinePositionBit);
    // A one-line staff has no height to scale (the layout only shows it with a nominal range): it
    // keeps its line spacing.
    if (lines == 0 || OwnLineRange(*staff) <= 0) return false;
    // Two positions make one line spacing, hence the factor 2: a height of 80 over 8 positions
    // gives 80 * 2 / 8 = 20. A marker dragged above the staff's top gives a negative value, and
    // the floor of 2 catches it.
    const long long spacing = (static_cast<long long>(position) - line->GetLineStaffTop(staff)) * 2 / lines;
    staff->SetLineSpacing(m_transaction, ClampToInt(std::max(spacing, 2LL)));
    return true;
}

bool CRulerMarkerEditor::SetLastStaffSpaceBelow(int position, int lineStaff)
{
    Validate();
    CPageLine* line = GetLine();
    CLineStaff* staff = line ? line->GetLineStaff(lineStaff) : nullptr;
    if (!staff) return false;
    // Measured from the staff's bottom edge, where its bottom marker stands. A marker dragged
    // above that edge stores 0.
    const long long below =
        static_cast<long long>(position) - line->GetLineStaffTop(staff) - staff->GetStaffHeight();
    staff->SetSpaceBelow(m_transaction, ClampToInt(std::max(below, 0LL)));
    return true;
}

bool CRulerMarkerEditor::MoveMarginEdge(int edge, int delta)
{
    const CScorePage* page = GetPage();
    if (!page || !m_part) return false;
    // The edge is moved in a copy, so that the part's own list changes through the transaction
    // alone and the two can be compared first.
    CPageFormatList formats = m_part->GetPageFormats();
    const int index = page->GetPageIndex();
    switch (edge) {
    case kEdgeTop: formats.MoveTopEdge(index, delta); break;
    case kEdgeBottom: formats.MoveBottomEdge(index, delta); break;
    case kEdgeLeft: formats.MoveLeftEdge(index, delta); break;
    default: formats.MoveRightEdge(index, delta); break;
    }
    // An empty recognised-page list takes no change: nothing to record.
    if (formats.HasSameContent(m_part->GetPageFormats())) return false;
    // A transaction must be set here; ApplyRulerMarker makes sure of it before it calls a setter.
    m_part->ChangePageFormats(*m_transaction, formats, false, nullptr);
    return true;
}

bool CRulerMarkerEditor::SetTopMargin(int position)
{
    Validate();
    if (const CScorePage* page = GetPage())
        return MoveMarginEdge(kEdgeTop, ClampToInt(static_cast<long long>(position) - page->GetFormat().GetTopMargin()));
    return false;
}

bool CRulerMarkerEditor::SetBottomMargin(int position)
{
    Validate();
    if (const CScorePage* page = GetPage()) {
        const CPageFormat& format = page->GetFormat();
        // A positive delta moves the edge into the page on each side, so the far edges subtract
        // the position: height 2970, bottom margin 100 and position 2800 give 70.
        return MoveMarginEdge(kEdgeBottom,
                       ClampToInt(static_cast<long long>(format.GetHeight()) - format.GetBottomMargin() - position));
    }
    return false;
}

bool CRulerMarkerEditor::SetLeftMargin(int position)
{
    Validate();
    if (const CScorePage* page = GetPage())
        return MoveMarginEdge(kEdgeLeft, ClampToInt(static_cast<long long>(position) - page->GetFormat().GetLeftMargin()));
    return false;
}

bool CRulerMarkerEditor::SetRightMargin(int position)
{
    Validate();
    if (const CScorePage* page = GetPage()) {
        const CPageFormat& format = page->GetFormat();
        // The same value that ApplyRulerMarker tested as margin growth; the two must stay in step.
        return MoveMarginEdge(kEdgeRight,
                       ClampToInt(static_cast<long long>(format.GetWidth()) - format.GetRightMargin() - position));
    }
    return false;
}

bool CRulerMarkerEditor::SetHeaderOffset1(int position)
{
    Validate();
    const CScorePage* page = GetPage();
    if (!page || !m_part) return false;
    // Takes off what FillRulers added, leaving part parameter 2: position 195 with top margin 100
    // and title reserve 80 gives 15. A negative result is stored as it is.
    const long long value =
        static_cast<long long>(position) - page->GetTitleReserve() - page->GetFormat().GetTopMargin();
    m_transaction->Add(std::make_unique<COpPartParam>(m_part, 2, ClampToInt(value)));
    return true;
}

bool CRulerMarkerEditor::SetHeaderOffset2(int position)
{
    Validate();
    const CScorePage* page = GetPage();
    if (!page || !m_part) return false;
    // The second header stands below both reserves, so both come off: position 230 with margin
    // 100, title 80 and composer 40 leaves 10 for part parameter 3.
    const long long value = static_cast<long long>(position) - page->GetComposerReserve() - page->GetTitleReserve() -
                            page->GetFormat().GetTopMargin();
    m_transaction->Add(std::make_unique<COpPartParam>(m_part, 3, ClampToInt(value)));
    return true;
}

void CRulerMarkerEditor::PropagateLineParams()
{
    if (!m_part) return;
    // The whole part is walked, not just the dragged line. A null page is passed over by the inner
    // loop's condition, and a line without a first system is left alone.
    for (int p = 0; p < m_part->GetPageCount(); ++p) {
        const CScorePage* page = m_part->GetPage(p);
        for (int i = 0; page && i < page->GetLineCount(); ++i) {
            CPageLine* line = page->GetLine(i);
            // The first bar is the one whose settings the line shows: its later bars follow it, so
            // the staff sizes a drag gave the whole line stay with every bar.
            if (const CSystem* first = line->GetFirstSystem()) line->CopyParamsFrom(m_transaction, *first);
        }
    }
}
