// The two folders the library and template files are looked up in: the user's data folder (the
// user's own copies, written by the program) and the program folder (the copies shipped with the
// program, never written).
#pragma once

#include "platform/core/AtomicFile.h"
#include "platform/core/CString.h"

#include <cstddef>
#include <optional>
#include <string>

// The user's data folder (GetUserDataFolder) unless another one was set. An empty folder means
// there are no user copies, and saving to it fails.
CString GetLibraryUserDataFolder();
// Sets another user folder (tests, a portable set-up); ResetLibraryUserDataFolder goes back.
void SetLibraryUserDataFolder(const CString& folder);
void ResetLibraryUserDataFolder();

// The folder of the shipped data files (GetProgramFolder).
CString GetLibraryProgramFolder();

// folder joined with name; empty when the folder is empty.
CString LibraryFilePath(const CString& folder, const char* name);

// The bytes of a library or template file: a regular file of at most limit bytes, read without
// waiting on a FIFO or a device; empty when the path names no such file.
std::optional<std::string> ReadLibraryFile(const CString& path, size_t limit);

