// Element edits of the editing controller: the property dialogs of the element under the mouse,
// the hide toggle and the voice change. Each dialog runs modally; its values are applied as one
// undo step only after OK, so Cancel leaves the score and the history as they were.
#include "view/ScoreEditController.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TupletChunk.h"
#include "library/guitar/GuchMainDlg.h"
#include "ui/elementdlg/ElementPropDlgs.h"
#include "ui/elementdlg/StemPropDlg.h"
#include "ui/elementdlg/TempoDlg.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/SymbolOperations.h"
#include "view/ScoreView.h"

namespace {

// Mode flags the element's tool test sees: for the dialogs and the voice change, and for the hide
// toggle (which also passes the hidden-symbols mode).
constexpr DWORD kEditToolMask = 0x30BF58;
// Differs from kEditToolMask by the single bit 0x10000, so the hide toggle lets through one mode
// flag more than the dialogs do. Both masks are ANDed with the palette's mode in AcceptingHotItem;
// a bit absent here is cleared before the element's test sees it.
constexpr DWORD kHideToolMask = 0x31BF58;

// Ornament accidental bytes of the stem's articulation record (upper, lower).
constexpr size_t kUpAccidentalByte = 13;
// Both indices are used twice, to read the record in FillArticulations and to write it back in
// EditNoteOrRest, so a change here moves both sides together.
constexpr size_t kDownAccidentalByte = 14;

CWnd* ParentOf(CKantorel4View* view) { return view; }

// Opens an action on the transaction for the lifetime of the object (nothing without one).
class CActionScope {
public:
    // Pairs Begin with End through the object's lifetime, so End also runs on an early return or
    // an exception. Callers put the scope in its own braces to close the action before they update
    // the layout.
    CActionScope(COperationTransaction* transaction, UINT label) : m_transaction(transaction)
    {
        if (m_transaction) m_transaction->Begin(label);
    }
    ~CActionScope()
    {
        if (m_transaction) m_transaction->End();
    }
    // A copy would call End a second time for a single Begin, hence no copying.
    CActionScope(const CActionScope&) = delete;
    CActionScope& operator=(const CActionScope&) = delete;

private:
    // Borrowed, not owned; it must outlive the scope because the destructor still calls End on it.
    COperationTransaction* m_transaction;
};

// The articulations the note dialog shows a tab for, and their stored bytes.
void FillArticulations(CStemPropDlg& dlg, const CDurationChunk& holder, const CStemChunk* stem)
{
    // A rest has no stem, so for it this block is skipped and just the fermata below is filled in.
    if (stem) {
        const auto& b = stem->GetArticulation().bytes;
        dlg.m_bPresent[ART_STACCATO] = b[0] != 0;
        // Two separate flags share the one accent tab: either of bytes 1 and 2 makes it present,
        // and both use the percentage in byte 12.
        dlg.m_bPresent[ART_ACCENT] = b[1] != 0 || b[2] != 0;
        dlg.m_bPresent[ART_TENUTO] = b[4] != 0;
        // The cast to BYTE turns a negative stored byte into its unsigned value, so -56 reaches
        // the dialog as 200.
        dlg.m_nBytes[ART_STACCATO] = static_cast<BYTE>(b[10]);
        dlg.m_nBytes[ART_TENUTO] = static_cast<BYTE>(b[11]);
        dlg.m_nBytes[ART_ACCENT] = static_cast<BYTE>(b[12]);
        dlg.m_nUpAccidental = static_cast<BYTE>(b[kUpAccidentalByte]);
        dlg.m_nDownAccidental = static_cast<BYTE>(b[kDownAccidentalByte]);
        // The order decides when several flags are set: byte 3 wins over 5, and 5 over 6. With
        // none set, the dialog keeps its own initial ornament.
        if (b[3] != 0)
            dlg.m_nOrnament = ORNAMENT_TURN;
        else if (b[5] != 0)
            dlg.m_nOrnament = ORNAMENT_MORDENT;
        else if (b[6] != 0)
            dlg.m_nOrnament = ORNAMENT_INVERTED_MORDENT;
    }
    // The fermata is read from the holder rather than the stem, which is why a rest can have this
    // tab as well.
    dlg.m_bPresent[ART_FERMATA] = holder.GetFermata() != 0;
    dlg.m_nBytes[ART_FERMATA] = holder.GetFermataPercent();
}

}  // namespace

// ---- helpers ----

CScreenItem* CScoreEditController::AcceptingHotItem(DWORD mask) const
{
    // Null means either that nothing is under the mouse or that the element does not match the
    // current tool; callers cannot tell the two apart. In OpenElementDialog both cases lead on to
    // the multi-rest test.
    CScreenItem* item = GetHotItem();
    if (!item || !item->element) return nullptr;
    return item->MatchesTool(m_palette->GetToolMode() & mask, m_palette->GetCurrentTool(), 0) ? item : nullptr;
}

// Recomputes times first and updates the layout second. Without a part or a grid, just the layout
// is updated. Voice, key, time signature, tuplet and barline edits end with this call.
void CScoreEditController::RecalcTimesAndLayout()
{
    if (m_part && m_part->GetGrid()) m_part->GetGrid()->RecalcTimes();
    UpdateLayout();
}

bool CScoreEditController::IsOnStaffLabel(const tagDocPoint& point)
{
    // The label zone lies strictly left of the staff's left edge; a point exactly on the edge
    // already counts as staff.
    if (!m_lineStaff || !m_line || point.units.x >= LineStaffLeft(m_lineStaff)) return false;
    // The conversion below is asked for the current staff, so the drawer has to be told which
    // staff that is first; otherwise the position would refer to whichever staff was set last.
    m_drawer->SetCurrentLineStaff(m_lineStaff);
    // Just the low 16 bits are kept as the position. A result of -1 would become 65535 and so fail
    // the upper bound below instead of passing as a low position.
    const int position = m_drawer->YToCrossStaffPosition(point.pixels.y, false, STAFF_SELECT_CURRENT) & 0xFFFF;
    const CMeasure* first = m_lineStaff->FindMeasureAt(0, nullptr, true);
    const int lines = first ? first->GetVisibleLineCount() : CMeasure::kDefaultLineCount;
    // Staff lines are two positions apart. With five lines and a bottom position of 10, the test
    // below accepts 8 to 20: the lines span 10 to 18, plus 2 on either side.
    const int bottom = m_lineStaff->GetBottomLinePosition();
    // The label stands beside the staff lines, centred on them: a step of slack above and below.
    return position >= bottom - 2 && position <= bottom + 2 * (lines - 1) + 2;
}

bool CScoreEditController::EditMultiRestAt(const tagDocPoint& point)
{
    if (!m_lineStaff) return false;
    CMeasure* measure = nullptr;
    // The measure is found by x alone; the vertical test follows separately, because a point far
    // above or below the staff can still share the measure's x range.
    if (!m_lineStaff->HitMeasure(point.units.x, &measure, nullptr, false) || !measure) return false;
    m_drawer->SetCurrentLineStaff(m_lineStaff);
    const int position = m_drawer->YToCrossStaffPosition(point.pixels.y, false, STAFF_SELECT_CURRENT) & 0xFFFF;
    const int bottom = m_lineStaff->GetBottomLinePosition();
    // This range is a little tighter below than the label's: five lines with the bottom at 10
    // accept 9 to 20. The line count comes from the measure that was hit, not from the first one
    // on the line.
    if (position < bottom - 1 || position > bottom + 2 * measure->GetVisibleLineCount()) return false;
    CSystem* system = measure->GetSystem();
    // A multi-rest value of 0 marks a system without one, so an ordinary measure ends here with no
    // dialog.
    if (!system || system->GetMultiRest() == 0) return false;
    return EditMultiRest(system);
}

// ---- dispatch ----

bool CScoreEditController::OpenElementDialog(const tagDocPoint& point)
{
    // Full-page display opens no dialog, yet returns true just as an opened dialog does.
    if (IsFullPageDisplay()) return true;
    // Must come before GetHotItem, so that the element looked up belongs to the refreshed state.
    // ToggleHidden and ChangeVoice keep the same order.
    Refresh();
    CScreenItem* hot = GetHotItem();
    // The label is tested just when no item is hot, so an element reaching into the label zone
    // takes precedence over the staff dialog.
    if (!hot && IsOnStaffLabel(point)) {
        EditStaffPropertiesAt(point);
        return true;
    }
    if (CScreenItem* item = AcceptingHotItem(kEditToolMask)) {
        // The results of the Edit methods are dropped: a cancelled dialog still returns true here.
        // Expressions, guitar chords and unlisted tags break out instead, run the tempo step below
        // and return false.
        switch (item->element->GetTag()) {
        case MakeTag("acc~"): EditAccelerando(); return true;
        case MakeTag("arpg"): EditArpeggio(); return true;
        case MakeTag("brln"): EditBarline(); return true;
        case MakeTag("cre~"): EditCrescendo(); return true;
        case MakeTag("dyns"): EditDynamicSymbol(); return true;
        case MakeTag("dyn~"): EditHairpin(); return true;
        case MakeTag("expr"): EditExpression(); break;
        case MakeTag("guch"): EditGuitarChord(); break;
        case MakeTag("kysg"): EditKeySignature(); return true;
        case MakeTag("note"):
        case MakeTag("rest"): EditNoteOrRest(); return true;
        case MakeTag("slu~"): EditSlur(); return true;
        case MakeTag("temk"): EditTempoMark(); return true;
        case MakeTag("temp"): EditTempoSymbol(); return true;
        case MakeTag("tmsg"): EditTimeSignature(); return true;
        case MakeTag("tri~"): EditTrill(); return true;
        case MakeTag("tup~"): EditTuplet(); return true;
        default: break;
        }
    } else {
        // The result is ignored on purpose of the flow below: with or without a multi-rest dialog,
        // control goes on to the tempo step and the method returns false.
        EditMultiRestAt(point);
    }
    // Tempo settings carry forward from the line's first system; the tempo graph follows.
    if (m_line) {
        // The tempo is carried through the grid whether or not the graph is visible; the line is
        // rebuilt just when the graph is shown, since that is what displays the result.
        CSystem* first = m_line->GetFirstSystem();
        if (first && first->GetGrid()) first->GetGrid()->CarryTempo();
        if (m_tempoGraphShown) m_line->RelayoutAndRebuild();
    }
    return false;
}

// ---- hide toggle and voice change ----

void CScoreEditController::ToggleHidden(const tagDocPoint&)
{
    Refresh();
    if (IsFullPageDisplay()) return;
    CScreenItem* item = AcceptingHotItem(kHideToolMask);
    if (!item) return;
    CChunk* element = item->element;
    // Taken from the element that was hit, which suits the cases where that same element is
    // changed. The note case below works on the stem and so reads the state again.
    const bool hide = !element->IsHidden();
    switch (element->GetTag()) {
    case MakeTag("acc~"):
    case MakeTag("al8~"):
    case MakeTag("clef"):
    case MakeTag("cre~"):
    case MakeTag("dyns"):
    case MakeTag("dyn~"):
    case MakeTag("guch"):
    case MakeTag("pedl"):
    case MakeTag("slu~"):
    case MakeTag("temp"):
    case MakeTag("tri~"):
    case MakeTag("tup~"):
        if (auto* chunk = dynamic_cast<CMeasureChunk*>(element)) chunk->ChangeHidden(m_transaction, hide);
        break;
    case MakeTag("stem"):
    case MakeTag("rest"):
        if (auto* entry = dynamic_cast<CDurationChunk*>(element)) {
            CActionScope action(m_transaction, IDS_CHANGE_CHUNK_VISIBILITY);
            entry->ChangeHidden(m_transaction, hide);
        }
        break;
    case MakeTag("note"):
        // Hiding a note means hiding its stem, so the new state is the opposite of the stem's own
        // flag. Using the note's flag could repeat the stem's present state and change nothing. A
        // note without a stem is left as it is.
        if (auto* note = dynamic_cast<CNoteChunk*>(element); note && note->GetStem()) {
            CActionScope action(m_transaction, IDS_CHANGE_CHUNK_VISIBILITY);
            note->GetStem()->ChangeHidden(m_transaction, !note->GetStem()->IsHidden());
        }
        break;
    case MakeTag("tmsg"):
        if (auto* signature = dynamic_cast<CTimeSignatureChunk*>(element)) signature->ChangeHidden(m_transaction, hide);
        break;
    case MakeTag("kysg"):
        if (auto* key = dynamic_cast<CKeySignatureChunk*>(element)) key->ChangeHidden(m_transaction, hide);
        break;
    // An unlisted tag changes nothing, so it returns before the layout update at the end.
    default: return;
    }
    UpdateLayout();
}

void CScoreEditController::ChangeVoice(const tagDocPoint&)
{
    Refresh();
    if (IsFullPageDisplay()) return;
    CScreenItem* item = AcceptingHotItem(kEditToolMask);
    if (!item) return;
    CChunk* element = item->element;
    {
        CActionScope action(m_transaction, IDS_UNDO_CHANGE_VOICE);
        // The current voice counts from 1 while the element takes an index from 0: voice 1 is
        // passed as 0, voice 2 as 1.
        element->ChangeVoice(m_transaction, m_currentVoice - 1);
        const DWORD tag = element->GetTag();
        // Stems and rests are the entries a measure arranges by voice, so their measure is
        // reordered after the change. This stays inside the scope so that undoing takes back both
        // together.
        if (tag == MakeTag("stem") || tag == MakeTag("rest"))
            if (auto* entry = dynamic_cast<CDurationChunk*>(element); entry && entry->GetMeasure())
                entry->GetMeasure()->ReorderVoices(m_transaction, false, false);
    }
    RecalcTimesAndLayout();
}

// ---- the element dialogs ----

bool CScoreEditController::EditTrill()
{
    CScreenItem* item = GetHotItem();
    auto* segment = item ? dynamic_cast<CTrillChunk*>(item->element) : nullptr;
    // The hit item is a segment; the value lives in the trill data behind it, and that is what is
    // edited.
    CTrillChunkData* data = segment ? segment->GetTrill() : nullptr;
    if (!data) return false;
    CTrillPropDlg dlg(ParentOf(m_view));
    dlg.m_nLevel = data->GetValue();
    if (dlg.DoModal() == IDCANCEL) return false;
    // Keeps the low six bits, so the stored value lies between 0 and 63; 70 would become 6.
    const int value = dlg.m_nLevel & 0x3F;
    // Without a transaction the score-wide pass cannot run, because it takes a reference; the
    // value then goes to this one trill even if all were asked for.
    if (dlg.m_bApplyToAll && m_transaction) {
        m_score->SetAllTrillValues(*m_transaction, value);
    } else {
        CActionScope action(m_transaction, IDS_TRILL_PROPERTIES);
        data->ChangeValue(m_transaction, value);
    }
    UpdateLayout();
    return true;
}

bool CScoreEditController::EditTempoMark()
{
    CScreenItem* item = GetHotItem();
    auto* mark = item ? dynamic_cast<CTempoMarkChunk*>(item->element) : nullptr;
    // A mark that is not displayed has no dialog, even when it is the hot item.
    if (!mark || !mark->IsDisplayed()) return false;
    CTempoDlg dlg(ParentOf(m_view));
    mark->GetTempoMark(dlg.m_nNoteValue, dlg.m_nDots, dlg.m_nTempo);
    if (dlg.DoModal() == IDCANCEL) return false;
    {
        CActionScope action(m_transaction, IDS_TEMPO_MARK_PROPERTIES);
        mark->ChangeTempoMark(m_transaction, dlg.m_nNoteValue, dlg.m_nDots, dlg.m_nTempo);
    }
    UpdateLayout();
    return true;
}

bool CScoreEditController::EditArpeggio()
{
    CScreenItem* item = GetHotItem();
    auto* arpeggio = item ? dynamic_cast<CArpeggioChunk*>(item->element) : nullptr;
    if (!arpeggio) return false;
    CArpeggioPropDlg dlg(ParentOf(m_view));
    dlg.SetPlayLength(arpeggio->GetPlayLength());
    if (dlg.DoModal() == IDCANCEL) return false;
    const int length = dlg.GetPlayLength();
    {
        CActionScope action(m_transaction, IDS_ARPEGGIO_PROPERTIES);
        if (dlg.m_bApplyToAll && m_transaction)
            m_score->SetAllArpeggioLengths(*m_transaction, length);
        else
            arpeggio->ChangePlayLength(m_transaction, length);
        // The remembered default is independent of the choice above: it is stored whether one
        // arpeggio or all of them were changed, but not after Cancel.
        if (dlg.m_bKeepForFuture) elementdlg::SetSetting(CArpeggioPropDlg::kDefaultSetting, length);
    }
    UpdateLayout();
    return true;
}

bool CScoreEditController::EditNoteOrRest()
{
    CScreenItem* item = GetHotItem();
    if (!item || !item->element) return false;
    CNoteChunk* note = nullptr;
    CStemChunk* stem = nullptr;
    CDurationChunk* holder = nullptr;
    if (item->element->GetTag() == MakeTag("note")) {
        note = dynamic_cast<CNoteChunk*>(item->element);
        stem = note ? note->GetStem() : nullptr;
        // For a note, kind, dots and fermata belong to the stem, so the stem is the holder. A rest
        // is its own holder and leaves both note and stem null, which later steps test for.
        holder = stem;
    } else if (item->element->GetTag() == MakeTag("rest")) {
        holder = dynamic_cast<CDurationChunk*>(item->element);
    }
    if (!holder || (note && !stem)) return false;

    CStemPropDlg dlg(ParentOf(m_view));
    // A breve's or whole note's head is not edited (the dialog withholds the note below kind 3).
    dlg.SetElements(holder, stem, note, holder->GetKind());
    dlg.m_nDots = holder->GetDots();
    // Depends on SetElements having run, since that call gives the dialog the note and the
    // duration kind.
    if (dlg.EditsHead()) {
        dlg.m_nHeadKind = note->GetHeadKind();
        dlg.m_bNoteSelected = note->IsSelected() != 0;
    }
    if (stem) dlg.m_nBeamDirection = stem->GetHalfBeamDirection() ? 1 : 0;
    FillArticulations(dlg, *holder, stem);
    if (dlg.DoModal() == IDCANCEL) return false;

    CMeasure* measure = holder->GetMeasure();
    {
        CActionScope action(m_transaction, IDS_PROPERTIES);
        if (dlg.EditsHead()) {
            CStaff* staff = measure ? measure->GetStaff() : nullptr;
            // Runs before ChangeKind below, so the holder's kind is still the old one: if a
            // quarter is turned into a half in the same dialog, the notes that get the new head
            // are those with the quarter's kind.
            if (dlg.m_bAllSimilar && staff && m_transaction)
                staff->SetHeadKindForValue(*m_transaction, holder->GetKind(), dlg.m_nHeadKind);
            else if (note->GetHeadKind() != dlg.m_nHeadKind)
                note->ChangeHeadKind(m_transaction, dlg.m_nHeadKind);
            CSystemManager* grid = staff ? staff->GetGrid() : nullptr;
            if (dlg.m_bSelectedNotes && grid && m_transaction) grid->SetHeadKindOfSelected(*m_transaction, dlg.m_nHeadKind);
        }
        // This and the next two settings are written just when they differ from the stored ones,
        // so pressing OK on an untouched dialog adds no such change.
        if (stem && stem->GetParam(CStemChunk::PARAM_HALF_BEAM) != dlg.m_nBeamDirection)
            stem->ChangeParam(m_transaction, CStemChunk::PARAM_HALF_BEAM, dlg.m_nBeamDirection);
        if (holder->GetKind() != dlg.m_nDurationKind) holder->ChangeKind(m_transaction, dlg.m_nDurationKind);
        if (holder->GetDots() != dlg.m_nDots) holder->SetDots(m_transaction, dlg.m_nDots, false);
        // Beaming and spacing depend on kind and dots, so they follow those changes, and they stay
        // within the action so that one undo covers them too.
        if (m_palette->IsMode(TOOLMODE_AUTO_BEAMING) && measure) measure->Rebeam(m_transaction);
        if (m_palette->IsMode(TOOLMODE_AUTO_SPACING) && measure && measure->GetSystem() && m_transaction)
            measure->GetSystem()->ArrangeEvents(*m_transaction);
        // The articulation tabs (the dialog itself stores the remembered defaults).
        const auto apply = [&](int kind, int param, bool rests) {
            // Applies one tab. An absent tab or articulation is skipped; otherwise the value goes
            // to the whole score or, if different, to one target. The rests flag picks that
            // target: the holder, which may be a rest, or the stem.
            const tagArticulationTab* tab = dlg.TabOf(kind);
            if (!tab || !dlg.m_bPresent[kind]) return;
            CDurationChunk* target = rests ? holder : stem;
            const int value = dlg.m_nResult[kind];
            if (tab->applyToAll && m_transaction)
                m_score->SetAllDurationParams(*m_transaction, param, value, true, rests);
            else if (target && target->GetParam(param) != value)
                target->ChangeParam(m_transaction, param, value);
        };
        // Stands outside the stem test because a rest can carry a fermata too.
        apply(ART_FERMATA, CDurationChunk::PARAM_FERMATA_PERCENT, true);
        if (stem) {
            apply(ART_ACCENT, CStemChunk::PARAM_ACCENT_PERCENT, false);
            apply(ART_STACCATO, CStemChunk::PARAM_STACCATO_PERCENT, false);
            apply(ART_TENUTO, CStemChunk::PARAM_TENUTO_PERCENT, false);
            // The record is fetched after the tabs have been applied, so this copy differs from
            // the stored one in the two accidental bytes at most, and an unchanged copy is not
            // written.
            tagStemArticulation marks = stem->GetArticulation();
            marks.bytes[kUpAccidentalByte] = static_cast<signed char>(dlg.m_nUpAccidental);
            marks.bytes[kDownAccidentalByte] = static_cast<signed char>(dlg.m_nDownAccidental);
            if (!(marks == stem->GetArticulation())) stem->ChangeArticulation(m_transaction, marks);
        }
    }
    UpdateLayout();
    return true;
}

bool CScoreEditController::EditKeySignature()
{
    CScreenItem* item = GetHotItem();
    auto* key = item ? dynamic_cast<CKeySignatureChunk*>(item->element) : nullptr;
    if (!key) return false;
    CKeySignaturePropertiesDlg dlg(ParentOf(m_view));
    dlg.m_nIndex = CKeySignaturePropertiesDlg::IndexOfKey(key->GetCount(), key->GetKind());
    // The dialog asks whether to hide the courtesy signature while the element stores whether to
    // show it, so the flag is inverted here and again when it is written back.
    dlg.m_bHideCourtesy = key->IsCourtesy() ? 0 : 1;
    if (dlg.DoModal() == IDCANCEL) return false;
    int count = 0;
    int kind = 0;
    CKeySignaturePropertiesDlg::KeyOfIndex(dlg.m_nIndex, count, kind);
    {
        CActionScope action(m_transaction, IDS_PROPERTIES);
        key->ChangeKey(m_transaction, count, kind, dlg.m_bHideCourtesy == 0);
    }
    RecalcTimesAndLayout();
    return true;
}

bool CScoreEditController::EditTimeSignature()
{
    CScreenItem* item = GetHotItem();
    auto* signature = item ? dynamic_cast<CTimeSignatureChunk*>(item->element) : nullptr;
    if (!signature) return false;
    CTimeSignaturePropertiesDlg dlg(ParentOf(m_view));
    dlg.m_nNumerator = signature->GetNumerator();
    dlg.m_nDenominator = signature->GetDenominator();
    dlg.m_bHideCourtesy = signature->IsCourtesy() ? 0 : 1;
    if (dlg.DoModal() == IDCANCEL) return false;
    {
        CActionScope action(m_transaction, IDS_PROPERTIES);
        signature->ChangeFraction(m_transaction, dlg.m_nNumerator, dlg.m_nDenominator, dlg.m_bHideCourtesy == 0);
    }
    RecalcTimesAndLayout();
    return true;
}

bool CScoreEditController::EditTuplet()
{
    CScreenItem* item = GetHotItem();
    auto* segment = item ? dynamic_cast<CTupletChunk*>(item->element) : nullptr;
    CTupletChunkData* data = segment ? segment->GetTuplet() : nullptr;
    if (!data) return false;
    CTupletPropertiesDlg dlg(ParentOf(m_view));
    dlg.m_nDivision = data->GetCount();
    dlg.m_nValue = data->GetInTimeOf();
    // The label itself tells whether the second number is shown: "3:2" contains a colon and leaves
    // the box clear, while "3" ticks it.
    dlg.m_bHideValue = data->GetLabel().Find(':') < 0 ? 1 : 0;
    dlg.m_bHideSymbol = data->IsHidden() ? 1 : 0;
    if (dlg.DoModal() != IDOK) return false;
    const int division = dlg.GetDivision();
    const int value = dlg.GetValue();
    const CString label = dlg.GetLabel();
    const bool hidden = dlg.m_bHideSymbol != 0;
    {
        CActionScope action(m_transaction, IDS_PROPERTIES);
        data->ChangeData(m_transaction, division, value, label);
        // Visibility is compared first, so a tuplet whose box was not touched gets no visibility
        // change. The comparison uses the state after ChangeData.
        if (static_cast<bool>(data->IsHidden()) != hidden) data->ChangeHidden(m_transaction, hidden);
        CStaff* staff = m_lineStaff ? m_lineStaff->GetStaff() : nullptr;
        // "All subsequent symbols": the later tuplets of the same ratio follow this one.
        if (dlg.m_nSymbolScope == 1 && staff && m_transaction)
            staff->ChangeTupletHidden(*m_transaction, division, value, data, hidden);
        // The text scope reaches the whole score, unlike the symbol scope above, which stays
        // within the staff under the mouse.
        if (dlg.m_nTextScope == 1 && m_transaction) m_score->SetAllTupletLabels(*m_transaction, division, value, label);
    }
    UpdateLayout();
    RecalcTimesAndLayout();
    return true;
}

bool CScoreEditController::EditBarline()
{
    CScreenItem* item = GetHotItem();
    auto* barline = item ? dynamic_cast<CBarlineChunk*>(item->element) : nullptr;
    if (!barline) return false;
    // The measure before the barline is preferred and the one after it is the fallback, as at a
    // barline with nothing before it. Both may be missing, so system is tested before use.
    CSystem* system = barline->GetBarBefore() ? barline->GetBarBefore() : barline->GetBarAfter();
    const IPropertiesOwner* document = m_score ? m_score->GetDocProperties() : nullptr;
    CBarlinePropertiesDlg dlg(ParentOf(m_view));
    // Playback choice 0 means locked to the time signature and 1 means not locked; the write after
    // OK inverts it again, turning 0 into 1 for the parameter.
    dlg.m_nPlayback = system && !system->IsLockedToTimeSignature() ? 1 : 0;
    dlg.m_bPlaybackAllowed = !(document && document->GetInt(PROP_PLAY_AS_WRITTEN) == 1);
    // A barline at the start or end of a line cannot be split; the flags are those of the screen
    // item, so the answer concerns this drawn position.
    dlg.m_bSplitAllowed = (item->flags & (ITEM_LINE_START_BARLINE | ITEM_LINE_END_BARLINE)) == 0;
    const int kind = barline->GetKind();
    dlg.m_bRepeatAllowed = kind == 4 || kind == 6 || kind == 7 || kind == 8;
    dlg.m_nRepeatIndex = CBarlinePropertiesDlg::IndexOfRepeatCount(barline->GetRepeatCount());
    const int layout = barline->GetLayoutBreak();
    // Just 1 and 2 are passed on as layout choices; any other stored value is shown as 0.
    dlg.m_nLayout = layout == 1 || layout == 2 ? layout : 0;
    dlg.m_bInvisible = barline->IsHidden() ? 1 : 0;
    // The split position and the line are copied before the dialog runs, so the screen item is not
    // read again after it.
    const int splitX = item->value;
    CPageLine* line = item->lineStaff ? item->lineStaff->GetPageLine() : m_line;
    if (dlg.DoModal() == IDCANCEL) return false;
    {
        CActionScope action(m_transaction, IDS_PROPERTIES);
        if (system && dlg.m_bPlaybackAllowed) system->ChangeFavSysParam(m_transaction, 5, dlg.m_nPlayback == 0 ? 1 : 0);
        barline->ChangeParam(m_transaction, CBarlineChunk::PARAM_LAYOUT_BREAK, dlg.m_nLayout);
        barline->ChangeParam(m_transaction, CBarlineChunk::PARAM_HIDDEN, dlg.m_bInvisible);
        barline->ChangeParam(m_transaction, CBarlineChunk::PARAM_REPEAT_COUNT,
                             CBarlinePropertiesDlg::RepeatCountOfIndex(dlg.m_nRepeatIndex));
        // The split comes last, once the barline has its new settings, and is checked against
        // m_bSplitAllowed again rather than relying on the dialog's flag alone.
        if (dlg.m_bSplit && dlg.m_bSplitAllowed && line) line->SplitAtBarline(m_transaction, *barline, splitX);
    }
    RecalcTimesAndLayout();
    return true;
}

bool CScoreEditController::EditGuitarChord()
{
    CScreenItem* item = GetHotItem();
    auto* symbol = item ? dynamic_cast<CGuitarChordChunk*>(item->element) : nullptr;
    if (!symbol) return false;
    CGuchMainDlg dlg(ParentOf(m_view));
    // The dialog edits its own copy of the chord, so the symbol in the score stays as it is until
    // OK.
    CopyChordElement(dlg.m_chord, *symbol);
    ClearLastGuitarChordMarker();
    const bool hidden = IsHiddenSymbolsMode();
    const INT_PTR result = dlg.DoModal();
    // The chord scale is a document setting, changed at once and also on Cancel.
    if (dlg.IsScaleChanged() && m_view && m_view->GetDocument()) m_view->GetDocument()->SetModifiedFlag(TRUE);
    if (result != IDOK) return false;
    {
        CActionScope action(m_transaction, IDS_INSERT_GUITAR_CHORD);
        // The chord's visibility follows the hidden-symbols mode read before the dialog opened,
        // not its former state: editing a hidden chord outside that mode shows it again.
        symbol->ChangeHidden(m_transaction, hidden);
        symbol->ChangeChord(m_transaction, dlg.m_chord.GetChord(), dlg.m_chord.GetDisplayMode());
    }
    UpdateLayout();
    InvalidateView();
    return true;
}

bool CScoreEditController::InsertGuitarChordAt(const tagDocPoint& point)
{
    // Unlike the edits of existing elements, inserting needs a transaction, which supplies the new
    // object's id and carries out the operation.
    if (!m_lineStaff || !m_transaction) return false;
    // The time under the click: a note's or a rest's own time, else the time column under x.
    CMeasure* measure = nullptr;
    int time = 0;
    const CScreenItem* hot = GetHotItem();
    const CChunk* element = hot ? hot->element : nullptr;
    // A note has no time of its own here, so its stem stands in for it; a stem or rest that was
    // hit passes unchanged to the next test.
    if (auto* note = dynamic_cast<const CNoteChunk*>(element)) element = note->GetStem();
    if (auto* entry = dynamic_cast<const CDurationChunk*>(element); entry && entry->GetVerticalEvent() && entry->GetMeasure()) {
        measure = entry->GetMeasure();
        time = entry->GetVerticalEvent()->GetStartTime();
    } else {
        measure = EntryMeasureAt(point, 0, &time);
    }
    if (!measure) return false;
    // Keeps the position within the non-negative range of a signed 16-bit number: -5 becomes 0 and
    // 40000 becomes 32767.
    const int position = std::clamp(measure->TimeToPosition(time), 0, 32767);
    // The dialog starts from the chord used last; the symbol is made only after OK, so Cancel
    // leaves nothing behind.
    CGuchMainDlg dlg(ParentOf(m_view));
    if (!IsLastGuitarChordUndefined()) CopyChordElement(dlg.m_chord, LastGuitarChord());
    dlg.m_chord.SetPropertiesOwner(m_score ? m_score->GetDocProperties() : nullptr);
    const INT_PTR result = dlg.DoModal();
    if (dlg.IsScaleChanged() && m_view && m_view->GetDocument()) m_view->GetDocument()->SetModifiedFlag(TRUE);
    // The click is used whatever the dialog's end.
    if (result != IDOK) return true;
    {
        CActionScope action(m_transaction, IDS_INSERT_GUITAR_CHORD);
        // The id is drawn first because the operation is handed over to the transaction; the id is
        // then the way to find the new symbol in the measure. If Add fails, no chord is set.
        const DWORD id = m_transaction->NewObjectId();
        if (m_transaction->Add(std::make_unique<COpGuitarChordChunkIns>(measure, id, position)))
            if (auto* symbol = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id)))
                symbol->ChangeChord(m_transaction, dlg.m_chord.GetChord(), dlg.m_chord.GetDisplayMode());
    }
    FinishEntryEdit();
    return true;
}

bool CScoreEditController::EditMultiRest(CSystem* system)
{
    if (!system) return false;
    CPalCustomRestDlg dlg(ParentOf(m_view));
    dlg.m_nValue = system->GetMultiRest();
    // The transaction is required here because ChangeMultiRest takes it by reference; without one
    // nothing is changed and false is returned, as after Cancel.
    if (dlg.DoModal() != IDOK || !m_transaction) return false;
    {
        CActionScope action(m_transaction, IDS_PROPERTIES);
        system->ChangeMultiRest(*m_transaction, dlg.m_nValue);
    }
    UpdateLayout();
    return true;
}
