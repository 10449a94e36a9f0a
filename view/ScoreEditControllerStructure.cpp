// Structure and selection commands of the editing controller, undo and redo, and the clipboard.
#include "view/ScoreEditController.h"

bool CScoreEditController::AddSystem() { return false; }
bool CScoreEditController::InsertSystem() { return false; }
bool CScoreEditController::RemoveLineSystems() { return false; }
bool CScoreEditController::RemoveStaff() { return false; }
bool CScoreEditController::InsertStaffAbove() { return false; }
bool CScoreEditController::InsertStaffBelow() { return false; }
bool CScoreEditController::InsertOssiaAt(const tagDocPoint&, bool) { return false; }
bool CScoreEditController::DeleteOssiaAt(const tagDocPoint&) { return false; }
bool CScoreEditController::RemovePart() { return false; }
bool CScoreEditController::BeamSelection() { return false; }
bool CScoreEditController::FlipSelectedStems() { return false; }
bool CScoreEditController::SplitSelectedVoices() { return false; }
bool CScoreEditController::JoinSelectedStems() { return false; }
bool CScoreEditController::SwapSelectedStems() { return false; }
bool CScoreEditController::FlipHalfBeams() { return false; }
bool CScoreEditController::DeleteSelectedArticulations() { return false; }
bool CScoreEditController::SetDefaultVoices() { return false; }
bool CScoreEditController::DeleteSelection() { return false; }
bool CScoreEditController::NudgeSelection(int, int) { return false; }
bool CScoreEditController::AlignChordSymbols() { return false; }
bool CScoreEditController::ApplyAutoBeaming() { return false; }
bool CScoreEditController::ApplyAutoSpacing() { return false; }
bool CScoreEditController::ResetVelocityGraph() { return false; }
bool CScoreEditController::ResetTempoGraph() { return false; }
bool CScoreEditController::NormalizeVelocityGraph(double) { return false; }
bool CScoreEditController::NormalizeTempoGraph(double) { return false; }
bool CScoreEditController::CanRemoveStaff() { return false; }
bool CScoreEditController::CanInsertStaff() { return true; }
bool CScoreEditController::IsOssiaStaffCurrent() { return false; }
bool CScoreEditController::CanUndo() const { return false; }
bool CScoreEditController::CanRedo() const { return false; }
bool CScoreEditController::Undo() { return false; }
bool CScoreEditController::Redo() { return false; }
bool CScoreEditController::CopyToClipboard() { return false; }
bool CScoreEditController::CutToClipboard() { return false; }
bool CScoreEditController::PasteFromClipboard() { return false; }
