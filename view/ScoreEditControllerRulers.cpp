// The editing controller's side of the rulers: their markers for the cursor, and finished drags.
// Both go through a marker editor set up on the cursor's part, page and line each time, so no
// layout pointer outlives a re-pagination.
#include "view/ScoreEditController.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "score/model/Score.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/RulerMarkers.h"
#include "view/ScoreRuler.h"
#include "view/ScoreView.h"

void CScoreEditController::PrepareRulerEditor(CRulerMarkerEditor& editor)
{
    tagRulerViewState state;
    state.fullPage = IsFullPageDisplay();
    state.toolMode = m_palette->GetToolMode();
    if (IsScanPane()) {
        state.displayMode = 2;
        state.paneIndex = 0;
    }
    const IPropertiesOwner* settings = m_score ? m_score->GetDocProperties() : nullptr;
    state.showPartNames = settings ? settings->GetInt(PROP_SHOW_PART_NAMES) : 0;
    editor.SetViewState(state);
    editor.SetValidate([this, &editor] {
        EnsureValid();
        editor.SetCurrent(m_part, m_page, m_line);
    });
    editor.SetBusyFlag(m_view ? m_view->GetDocumentBusyFlag() : nullptr);
    editor.SetProgressSink(m_rulerSink);
    EnsureValid();
    editor.SetCurrent(m_part, m_page, m_line);
}

void CScoreEditController::FillRulers(CScoreRuler& vertical, CScoreRuler& horizontal)
{
    CRulerMarkerEditor editor(m_score, m_transaction);
    PrepareRulerEditor(editor);
    editor.FillRulers(horizontal, vertical);
}

bool CScoreEditController::ApplyRulerMarker(int id, int position)
{
    CRulerMarkerEditor editor(m_score, m_transaction);
    PrepareRulerEditor(editor);
    const bool applied = editor.ApplyRulerMarker(id, position);
    // The part was laid out again: the cursor's cached layout is revalidated at the next entry.
    if (applied) ZeroSnapshot();
    return applied;
}
