// Path helpers. System code builds paths with '\' as on Windows; every helper here accepts '\' and
// '/' alike, and ToNativePath turns a path into the form the file system takes.
#pragma once

#include "platform/core/CString.h"

#include <string>

inline bool IsPathSeparator(char ch) { return ch == '\\' || ch == '/'; }

// '\' -> '/', repeated separators folded (a leading "//" kept as "/").
std::string ToNativePath(const std::string& path);
inline std::string ToNativePath(const CString& path) { return ToNativePath(path.str()); }

// Index of the last separator, -1 when none.
int FindLastSeparator(const CString& path);

// The last component ("a\b\c.qsn" -> "c.qsn"); the whole path when it has no separator.
CString PathFileName(const CString& path);

// The extension with its dot ("c.qsn" -> ".qsn"), empty when the file name has none.
CString PathExtension(const CString& path);

// Joins a folder and a name with one separator (the folder's own kind, else '/').
CString PathJoin(const CString& folder, const CString& name);

// True when the file (native form) exists and is a regular file / a folder.
bool PathFileExists(const CString& path);
bool PathIsFolder(const CString& path);
