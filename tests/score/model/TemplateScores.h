// The template scores of the predefined system types: one part built from a system template's rows
// (its staves, instrument templates, brackets, clefs and keys; C major, common time, empty bars)
// through the model's own new-part edit. The generator writes them into res/Templates; the tests
// build them again and compare. Both register the MIDI model's element kinds first, as the program
// does: staff names and a piano layout's pans are MIDI elements of the measures.
#pragma once

#include "app/settings/NewScoreSettings.h"
#include "app/settings/SystemTemplates.h"
#include "score/elements/ClefChunk.h"
#include "score/model/Measure.h"
#include "score/model/PageFormat.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <vector>

namespace template_scores {

// The paper type of the Letter page (the new-score dialog always lays templates out on it).
constexpr int kLetterPaper = 4;

// The bytes of the template score of table entry index; empty when the entry does not exist.
inline std::vector<BYTE> BuildTemplateScore(const CSystemTemplates& table, int index)
{
    const CSystemTemplate* tpl = table.GetAt(index);
    if (!tpl) return {};
    CScoreModelDocumentData document;
    CScore score;
    score.SetDocument(&document);
    score.GetInstrumentTemplates().LoadDefaultTemplates();
    CSystemTypeLayout layout;
    layout.LoadTemplate(table, index, kLetterPaper);
    CNewScoreSettings settings;
    settings.m_title = "";
    settings.m_systemType = index;
    settings.ResetClefsAndKeys();
    for (int r = 0; r < std::min(tpl->rowCount, CNewScoreSettings::kStaves); ++r) {
        settings.m_clefs[static_cast<size_t>(r)] = tpl->rows[static_cast<size_t>(r)].value1;
        settings.m_keys[static_cast<size_t>(r)] = tpl->rows[static_cast<size_t>(r)].value2;
    }
    const CPageFormatList formats;
    const CPageFormat format;
    COperationTransaction transaction(&document, nullptr, document.GetIdCounter());
    transaction.Begin(0);
    score.CreatePart(transaction, 0, formats, settings, layout, format);
    transaction.End();
    score.SetDefaultTempo(settings.m_tempoBeatUnit, settings.m_tempoDots, settings.m_tempoBpm);
    CQsnWriteStream writer;
    score.Save(writer, false);
    return writer.GetBytes();
}

// The clef kind at the start of each staff of the part (0 where there is none).
inline std::vector<int> StartClefs(const CPart& part)
{
    std::vector<int> clefs;
    const CSystemManager* grid = part.GetGrid();
    for (int s = 0; s < grid->GetStaffCount(); ++s) {
        const CClefChunk* clef = grid->GetStaff(s)->GetMeasure(0)->GetStartClef();
        clefs.push_back(clef ? clef->GetKind() : 0);
    }
    return clefs;
}

// Every predefined type: all entries but the last, the custom type, which has no score file.
inline int PredefinedCount(const CSystemTemplates& table) { return std::max(table.GetCount() - 1, 0); }

}  // namespace template_scores
