// The score view's print and PDF commands and its start-up timer: their ids and the hook through
// which the view closes the task window. The handlers are members of CKantorel4View
// (ScoreViewCommands.cpp).
#pragma once

#include "platform/core/Types.h"

// The framework's print command and the view's "save as PDF" command.
constexpr UINT ID_SCORE_PRINT = 57607;
constexpr UINT ID_SCORE_EXPORT_PDF = 34106;
// Started at window creation: closes the task window, waits for the document to be ready, then
// offers crash recovery once.
constexpr UINT_PTR TIMER_SCORE_STARTUP = 5;
constexpr UINT kScoreStartupPeriod = 1000;

// Closes the task window when it is open; the palettes install it, the view only calls it.
using TaskWindowCloser = void (*)();
void SetTaskWindowCloser(TaskWindowCloser closer);
