// The editing controller's range dialogs: velocities of hairpins and crescendo words, values of
// accelerandos, slur extensions, dynamic symbol volumes and tempo symbol tempos.
#include "view/ScoreEditController.h"

bool CScoreEditController::EditHairpin() { return false; }
bool CScoreEditController::EditCrescendo() { return false; }
bool CScoreEditController::EditAccelerando() { return false; }
bool CScoreEditController::EditSlur() { return false; }
bool CScoreEditController::EditDynamicSymbol() { return false; }
bool CScoreEditController::EditTempoSymbol() { return false; }
