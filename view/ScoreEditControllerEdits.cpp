// Element edits of the editing controller: the property dialogs of the element under the mouse,
// the hide toggle and the voice change.
#include "view/ScoreEditController.h"

bool CScoreEditController::OpenElementDialog(const tagDocPoint&) { return false; }
void CScoreEditController::ToggleHidden(const tagDocPoint&) {}
void CScoreEditController::ChangeVoice(const tagDocPoint&) {}
bool CScoreEditController::EditTrill() { return false; }
bool CScoreEditController::EditTempoMark() { return false; }
bool CScoreEditController::EditArpeggio() { return false; }
bool CScoreEditController::EditNoteOrRest() { return false; }
bool CScoreEditController::EditKeySignature() { return false; }
bool CScoreEditController::EditTimeSignature() { return false; }
bool CScoreEditController::EditTuplet() { return false; }
bool CScoreEditController::EditBarline() { return false; }
bool CScoreEditController::EditExpression() { return false; }
bool CScoreEditController::EditGuitarChord() { return false; }
bool CScoreEditController::EditMultiRest(CSystem*) { return false; }
