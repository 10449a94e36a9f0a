// The shell's "open" verb: a file or web address handed to the desktop's opener (xdg-open). The
// opener is started with an argument vector, never through a shell, so the target's characters
// (";", "$(...)", quotes, spaces) reach it as one argument; a background waiter reaps the child.
#pragma once

#include "platform/core/CString.h"

#include <string>

// The program started for the verb; "xdg-open" (looked up on PATH) unless a test sets another.
void SetShellOpenProgram(const std::string& program);

// Starts the opener with the target as its only argument. False when the target is empty or the
// program could not be started.
bool ShellOpen(const CString& target);

// Waits until every opener started so far has ended and been reaped (tests and shutdown).
void WaitForShellOpeners();
