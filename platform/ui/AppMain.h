// The program's entry: main() hands its arguments to AfxWinMain, which runs the application object
// (the one CWinApp the program defines): InitInstance, then the message loop until WM_QUIT, then
// ExitInstance. A failed InitInstance destroys the main window it may have made and ends at once.
#pragma once

#include "platform/ui/WinThread.h"

#include <vector>

// Answers the exit code: ExitInstance's, or -1 when there is no application object.
int AfxWinMain(int argc, char** argv);
// The arguments main received, without the program name.
const std::vector<CString>& AfxGetCommandLineArgs();
// Replaces them (tests that run InitInstance themselves).
void AfxSetCommandLineArgs(std::vector<CString> args);
