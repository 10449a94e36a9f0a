// Note entry through the editing controller: palette tools applied by clicks, keys entering notes
// and rests at a caret.
#include "view/ScoreEditController.h"

bool CScoreEditController::ApplyEntryClick(const tagDocPoint&) { return false; }
bool CScoreEditController::OnNoteEntryKey(UINT, bool, bool) { return false; }
bool CScoreEditController::IsNoteEntryOn() const { return false; }
