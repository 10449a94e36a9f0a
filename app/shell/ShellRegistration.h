// Registration of the score file type under HKEY_CLASSES_ROOT (the type key with its name, icon
// and open command, and the extension key), written at every start. Failures are silent.
#pragma once

#include "platform/core/CString.h"

// The document string's parts are separated by '\n': 4 the filter extension (".qsn"), 5 the type
// id ("qsnfile"), 6 the type name. Start-up passes string 129, icon 1 and no ShellNew name.
void RegisterShellFileType(UINT documentStringId, int iconIndex, const char* shellNewName);
// The same with the document string and the program's path given.
void RegisterShellFileTypeFromDocString(const CString& documentString, const CString& executablePath, int iconIndex,
                                        const char* shellNewName);

// Part n (0-based) of a '\n'-separated document string; empty when it has fewer parts.
CString GetDocStringPart(const CString& documentString, int index);
