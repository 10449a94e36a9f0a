// The shell's "open" verb: a file or web address handed to the desktop's opener (xdg-open). The
// opener is started with an argument vector, never through a shell, so the target's characters
// (";", "$(...)", quotes, spaces) reach it as one argument; a background waiter reaps the child.
#pragma once

#include "platform/core/CString.h"

#include <chrono>
#include <string>

// The program started for the verb; "xdg-open" (looked up on PATH) unless a test sets another.
void SetShellOpenProgram(const std::string& program);

// Starts the opener with the target as its only argument. False when the target is empty or the
// program could not be started.
bool ShellOpen(const CString& target);

// The same, waiting up to `wait` for the opener's verdict: false also when it ends within that
// time with a failure (no program to open the target with, or the program failed to start).
bool ShellOpenChecked(const CString& target, std::chrono::milliseconds wait);

// Waits until every opener started so far has ended and been reaped (tests and shutdown).
void WaitForShellOpeners();
