// Mouse gestures of the editing controller: tracking, rubber-band selections, zoom gestures,
// clicks that edit the element under the mouse, and the selection commands.
#include "view/ScoreEditController.h"

bool CScoreEditController::OnLeftButtonDown(const tagDocPoint&, UINT) { return true; }
void CScoreEditController::OnRightButtonDown(const tagDocPoint&, UINT) {}
bool CScoreEditController::OnMouseMove(const tagDocPoint&, UINT) { return false; }
void CScoreEditController::OnLeftButtonUp(const tagDocPoint&) {}
void CScoreEditController::OnRightButtonUp(const tagDocPoint&) {}
bool CScoreEditController::OnMouseLeave() { return false; }
void CScoreEditController::CancelGesture(bool) {}
void CScoreEditController::ResetRubberBandTrail() {}
void CScoreEditController::CommitSelection(bool, bool) {}
void CScoreEditController::RebuildSelection() {}
void CScoreEditController::SelectRange(int, int, int) {}
void CScoreEditController::SelectAllIn(int, int, int) {}
void CScoreEditController::SelectAllOnPage() {}
void CScoreEditController::SelectEntirePart() {}
