// Score and layout dialogs of the editing controller: go to, header, empty pages, unify, format,
// page setup and staff properties; the long work runs under progress.
#include "view/ScoreEditController.h"

void CScoreEditController::RunGoToDialog() {}
bool CScoreEditController::EditHeader() { return false; }
bool CScoreEditController::AddEmptyPages() { return false; }
bool CScoreEditController::UnifySignatures() { return false; }
bool CScoreEditController::FormatScore() { return false; }
bool CScoreEditController::EditPageSetup(bool) { return true; }
bool CScoreEditController::EditStaffPropertiesAt(const tagDocPoint&) { return false; }
