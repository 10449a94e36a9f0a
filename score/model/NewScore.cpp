// New scores and new parts from the new-score setup: the template score or the custom layout, the
// part's bars and staves, and the staves' sizes, clefs and keys.
#include "app/settings/NewScoreSettings.h"
#include "app/settings/Paths.h"
#include "app/settings/SystemTemplates.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/PartOperations.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/StaffOperations.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The first line's indent and the name column of a new part's bars, in score units.
constexpr int kFirstLineIndent = 6705;
constexpr int kNameOffset = -4572;
constexpr int kPianoSystem = 1;
// The dialog's ranges of lines per page and bars per line.
constexpr int kMaxLines = 32;
constexpr int kMaxBarsPerLine = 16;

int LayoutStaffCount(const CSystemTypeLayout& layout)
{
    return std::clamp(static_cast<int>(layout.m_rowCount), 1, std::min(CSystemTypeLayout::kMaxRows, CSystemManager::kMaxStaves));
}

const CSystemTypeLayout::Row& LayoutRow(const CSystemTypeLayout& layout, int staff)
{
    return layout.m_rows[static_cast<size_t>(std::clamp(staff, 0, CSystemTypeLayout::kMaxRows - 1))];
}

// The template a staff count stands for when the system type names none.
const char* TemplateNameForStaves(int staves)
{
    switch (staves) {
    case 1: return "IDR_ST_SYSTEM_SOLO_PART";
    case 2: return "IDR_ST_SYSTEM_PIANO";
    case 3: return "IDR_ST_SYSTEM_VOCAL_PIANO";
    case 4: return "IDR_ST_SYSTEM_QUARTET";
    default: return "IDR_ST_SYSTEM_ORCHESTRA";
    }
}

// A measure with a new id in the staff's empty slot of the bar.
void FillEmptySlot(CSystemManager& grid, CSystem* bar, CStaff* staff)
{
    if (!bar->GetMeasure(staff->GetIndex()))
        CMeasure::AttachToSystemAndStaff(std::make_unique<CMeasure>(grid.NewObjectId()), bar, staff);
}

} // namespace

CPart* CScore::CreatePart(COperationTransaction& transaction, int index, const CPageFormatList& formats,
                          const CNewScoreSettings& settings, const CSystemTypeLayout& layout, const CPageFormat& format)
{
    CPartSkeletonIds ids;
    ids.part = transaction.NewObjectId();
    transaction.Begin(IDS_INSERT_PART);
    // Five more ids, the last taken going to the staff.
    ids.endBarline = transaction.NewObjectId();
    ids.startBarline = transaction.NewObjectId();
    ids.measure = transaction.NewObjectId();
    ids.system = transaction.NewObjectId();
    ids.staff = transaction.NewObjectId();
    if (transaction.HasHistory())
        transaction.Add(std::make_unique<COpPartIns>(index, ids));
    else
        InsertPartAt(index, ids.part, ids.staff, ids.system, ids.measure, ids.startBarline, ids.endBarline);
    CPart* part = FindPart(ids.part);
    if (part) part->ApplyScoreSetup(*this, transaction, format, settings, layout, formats);
    transaction.End();
    Recalc(nullptr);
    return part;
}

bool CScore::CreateFromTemplate(IScoreModelDocument* document, const CPageFormat& format, CNewScoreSettings settings,
                                const CSystemTypeLayout& layout, const CPageFormatList& formats,
                                const CSystemTemplates& templates)
{
    m_document = document;
    const bool custom = settings.IsCustom();
    int index = settings.m_systemType;
    if (index >= templates.GetCount() - 1) index = templates.FindByName(CString(TemplateNameForStaves(LayoutStaffCount(layout))));
    const CSystemTemplate* chosen = templates.GetAt(index);
    if (!chosen) return false;

    if (!custom) {
        CQsnReadStream reader(GetProgramFilePath(CString("Templates\\") + chosen->secondName), document);
        // A template that cannot be read fails the new score instead of loading from no data.
        if (!reader.ReadFile()) return false;
        if (!Load(document, reader)) return false;
    }
    if (!m_templates.LoadUserTemplates()) m_templates.LoadDefaultTemplates();

    if (custom) {
        // The custom layout stays as the user typed it; the template gives only the clef and key
        // of the staves it has rows for.
        settings.ResetClefsAndKeys();
        const int rows = std::min({chosen->rowCount, LayoutStaffCount(layout), CNewScoreSettings::kStaves});
        for (int r = 0; r < rows; ++r) {
            settings.m_clefs[static_cast<size_t>(r)] = chosen->rows[static_cast<size_t>(r)].value1;
            settings.m_keys[static_cast<size_t>(r)] = chosen->rows[static_cast<size_t>(r)].value2;
        }
    }
    m_title = settings.m_title;
    m_composer = settings.m_composer;

    if (custom) {
        COperationTransaction transaction(document ? document->GetUndoDocument() : nullptr, nullptr, GetIdCounter());
        transaction.Begin(0);
        CreatePart(transaction, 0, formats, settings, layout, format);
        transaction.End();
    }
    SetDefaultTempo(settings.m_tempoBeatUnit, settings.m_tempoDots, settings.m_tempoBpm);
    RenumberParts();
    Recalc(nullptr);
    if (!custom) {
        COperationTransaction transaction(document ? document->GetUndoDocument() : nullptr, nullptr, GetIdCounter());
        transaction.Begin(0);
        ApplyPageFormats(transaction, formats, true, nullptr);
        transaction.End();
        Recalc(nullptr);
    }
    return true;
}

void CPart::ApplyScoreSetup(CScore& score, COperationTransaction& transaction, const CPageFormat& format,
                            const CNewScoreSettings& settings, const CSystemTypeLayout& layout,
                            const CPageFormatList& formats)
{
    (void)format;  // the page of the layout: the page formats of the list lay the part out
    CSystemManager* grid = GetGrid();
    if (!grid || grid->GetSystemCount() != 1 || grid->GetStaffCount() != 1) return;
    transaction.Begin(IDS_INSERT_PART);
    // Header flags and name, recorded with a history.
    if (transaction.HasHistory()) {
        transaction.Add(std::make_unique<COpPartParam>(this, 0, settings.m_showTitle ? 1 : 0));
        transaction.Add(std::make_unique<COpPartParam>(this, 1, settings.m_showComposer ? 1 : 0));
        transaction.Add(std::make_unique<COpPartName>(this, settings.m_partName));
    } else {
        SetPartParam(this, 0, settings.m_showTitle ? 1 : 0);
        SetPartParam(this, 1, settings.m_showComposer ? 1 : 0);
        SetPartName(this, settings.m_partName);
    }

    // Bars: lines x bars per line, each inserted at index 1 before the final barline.
    const int lines = std::clamp(static_cast<int>(layout.m_header), 1, kMaxLines);
    const int barsPerLine = std::clamp(static_cast<int>(layout.m_fourth), 1, kMaxBarsPerLine);
    const int staves = LayoutStaffCount(layout);
    const long long staffDistance = LayoutRow(layout, 0).value;
    const long long lastDistance = LayoutRow(layout, staves - 1).value;
    const int lineSpacing = static_cast<int>((lastDistance - staffDistance) * 127 / 2);
    for (int i = 0; i < lines * barsPerLine; ++i) {
        CSystem* bar = grid->GetSystem(0);
        if (i > 0 && transaction.HasHistory()) {
            // Recorded with its measures, so that a redo of the insertion builds the bars again.
            bar = grid->InsertSystem(transaction, 1, true);
            if (!bar) break;
        } else if (i > 0) {
            const DWORD barId = transaction.NewObjectId();
            const DWORD barlineId = transaction.NewObjectId();
            bar = grid->InsertSystemAt(barId, barlineId, 1, true);
            if (!bar) break;
            for (int s = 0; s < grid->GetStaffCount(); ++s) FillEmptySlot(*grid, bar, grid->GetStaff(s));
        }
        bar->ChangeFavSysParam(&transaction, 1, i == 0 ? kFirstLineIndent : 0);
        bar->ChangeFavSysParam(&transaction, 3, kNameOffset);
        bar->ChangeFavSysParam(&transaction, 0, lineSpacing);
    }

    // Staves: one per layout row, shown, with the row's bracket flags and instrument template.
    for (int i = 0; i < staves; ++i) {
        CStaff* staff = grid->GetStaff(i);
        if (i > 0) {
            if (!grid->CanAddStaff()) break;
            const DWORD id = transaction.NewObjectId();
            transaction.Add(std::make_unique<COpStaffIns>(this, grid->GetStaffCount(), id, CStaff::KIND_MAIN));
            staff = grid->FindStaffById(id);
            if (!staff) break;
        }
        for (int j = 0; j < grid->GetSystemCount(); ++j) {
            if (transaction.HasHistory()) grid->CreateMeasure(j, staff->GetIndex(), transaction);
            else FillEmptySlot(*grid, grid->GetSystem(j), staff);
            if (CMeasure* m = staff->GetMeasure(j)) m->ChangeVisibility(transaction, true);
        }
        const CSystemTypeLayout::Row& row = LayoutRow(layout, i);
        staff->ChangeBracketing(&transaction, row.code);
        staff->ChangeInstrumentTemplate(&transaction, row.second);
    }

    // A common-time signature from the first bar on.
    if (CTimeSignatureChunk* signature = InsertTimeSignature(&transaction, grid->GetSystem(0), transaction.NewObjectId()))
        signature->ChangeFraction(&transaction, 4, 0, true);
    grid->LinkTimeSignatures();

    ApplyStaffSetup(transaction, settings, layout, true);

    transaction.Add(std::make_unique<COpPartPageTemplates>(this, formats));
    score.Recalc(this);
    SetSystemsPerLine(transaction, 0, 0x7FFFFFFF, barsPerLine);

    // A piano layout: the upper staff sounds right of centre, the lower left.
    if (settings.m_systemType == kPianoSystem) {
        std::vector<CStaff*> main;
        for (int i = 0; i < grid->GetStaffCount(); ++i)
            if (grid->GetStaff(i)->GetKind() == CStaff::KIND_MAIN) main.push_back(grid->GetStaff(i));
        // Pan controllers in the first measure of each voice; the grid's pass needs the MIDI
        // model's element maker, registered by the MIDI side.
        if (main.size() == 2) grid->SetPianoPan(transaction, main[1], main[0]);
    }
    transaction.End();
}

void CPart::ApplyStaffSetup(COperationTransaction& transaction, const CNewScoreSettings& settings,
                            const CSystemTypeLayout& layout, bool clefsAndKeys)
{
    CSystemManager* grid = GetGrid();
    if (!grid) return;
    for (int i = 0; i < grid->GetStaffCount(); ++i) {
        CStaff* staff = grid->GetStaff(i);
        const CSystemTypeLayout::Row& row = LayoutRow(layout, i);
        // Half the row's distance above and below the staff, and a staff space of 609 at size 100.
        const double s1 = 5.0 * row.value;
        const double s2 = 0.48 * row.first;
        const int space = static_cast<int>(s1 * 0.5 / 10 * 127);
        const int staffSpace = static_cast<int>(s2 / 10 * 127);
        for (int j = 0; j < staff->GetMeasureCount(); ++j) {
            CMeasure* m = staff->GetMeasure(j);
            if (!m) continue;
            // Recorded, so that undo gives the measures their sizes back.
            m->SetSizes(&transaction, space, space, staffSpace);
        }
        CMeasure* first = staff->GetMeasure(0);
        if (clefsAndKeys && first) {
            int kind = settings.GetClef(i);
            if (kind < CLEF_TREBLE || kind > CLEF_TABLATURE) kind = CLEF_TREBLE;
            const bool history = transaction.HasHistory();
            if (CClefChunk* clef = InsertClefChunk(&transaction, first, 0, history ? transaction.NewObjectId() : grid->NewObjectId()))
                clef->ChangeClef(&transaction, kind);
            const int key = std::clamp(settings.GetKey(i), -CKeySignatureChunk::kMaxCount, CKeySignatureChunk::kMaxCount);
            if (CKeySignatureChunk* signature = InsertKeySignature(&transaction, history ? transaction.NewObjectId() : grid->NewObjectId(), first);
                signature && first->OwnsKeySignature())
                signature->ChangeKey(&transaction, std::abs(key), key < 1 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps, false);
        }
        staff->AfterLoad();
        staff->RelinkKeySignatures();
        staff->RelinkClefs();
    }
}
