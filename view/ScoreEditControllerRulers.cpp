// The editing controller's side of the rulers: their markers for the cursor, and finished drags.
#include "view/ScoreEditController.h"

void CScoreEditController::FillRulers(CScoreRuler&, CScoreRuler&) {}
bool CScoreEditController::ApplyRulerMarker(int, int) { return false; }
