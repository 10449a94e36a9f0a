/*
 * Path text is handled byte by byte with no regard to the platform, and a backslash always counts
 * as a separator. FindLastSeparator is the base of PathFileName, and PathExtension builds on that;
 * only the two disk tests go through ToNativePath before asking the file system.
 */
#include "platform/core/Path.h"

#include <filesystem>
#include <system_error>

std::string ToNativePath(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        const char n = c == '\\' ? '/' : c;
        if (n == '/' && !out.empty() && out.back() == '/') continue;
        out += n;
    }
    return out;
}

int FindLastSeparator(const CString& path)
{
    for (int i = path.GetLength() - 1; i >= 0; --i)
        if (IsPathSeparator(path[i])) return i;
    return -1;
}

CString PathFileName(const CString& path)
{
    const int i = FindLastSeparator(path);
    return i < 0 ? path : path.Mid(i + 1);
}

CString PathExtension(const CString& path)
{
    // Cutting to the file name first keeps a dot in a folder, as in "a.b\c", from counting.
    const CString name = PathFileName(path);
    const int dot = name.ReverseFind('.');
    // A leading dot starts a name, not an extension: ".cfg" gives empty, "a.b.c" gives ".c".
    return dot <= 0 ? CString() : name.Mid(dot);
}

CString PathJoin(const CString& folder, const CString& name)
{
    if (folder.IsEmpty()) return name;
    CString result = folder;
    const char last = folder[folder.GetLength() - 1];
    int skip = 0;
    while (skip < name.GetLength() && IsPathSeparator(name[skip])) ++skip;
    if (!IsPathSeparator(last)) result += (folder.Find('\\') >= 0 && folder.Find('/') < 0) ? '\\' : '/';
    result += name.Mid(skip);
    return result;
}

bool PathFileExists(const CString& path)
{
    // With an error code, a failed lookup answers false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(ToNativePath(path), ec);
}

bool PathIsFolder(const CString& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(ToNativePath(path), ec);
}
