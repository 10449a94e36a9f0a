// Element edits of the editing controller: the property dialogs of the element under the mouse,
// the hide toggle and the voice change.
#include "view/ScoreEditController.h"

bool CScoreEditController::OpenElementDialog(const tagDocPoint&) { return false; }
void CScoreEditController::ToggleHidden(const tagDocPoint&) {}
void CScoreEditController::ChangeVoice(const tagDocPoint&) {}
