// Reads arbitrary bytes as what callers and users give the file dialog: a NUL-separated filter, a
// file-name field, names against patterns, and a selection buffer. Every reader stays inside the
// bytes it is given; a selection written and read back gives the same paths.
#include "platform/ui/CommonDialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The exact bytes, with no NUL after them: a reader that runs past the bound is caught by ASan.
    std::vector<char> bytes(data, data + size);
    const char* raw = bytes.empty() ? nullptr : bytes.data();
    for (const auto& [description, patterns] : commdlg::ParseFilter(raw, bytes.size()))
        if (description.IsEmpty())
            __builtin_trap();
    commdlg::ReadSelection(raw, bytes.size());

    std::string text(bytes.begin(), bytes.end());
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    std::vector<CString> names = commdlg::SplitNames(CString(text));
    size_t half = text.size() / 2;
    commdlg::MatchesPatterns(CString(text.substr(0, half)), CString(text.substr(half)));

    std::vector<std::string> paths;
    for (const CString& name : names) {
        std::string path = commdlg::ResolveName("/base/folder", name);
        if (path.empty() || path[0] != '/' || path.find("/../") != std::string::npos || path.find("//") != std::string::npos)
            __builtin_trap();
        paths.push_back("/base/" + std::to_string(paths.size()));
    }
    if (paths.empty())
        return 0;
    std::vector<char> buffer(64);
    size_t needed = 0;
    WORD fileOffset = 0, extOffset = 0;
    bool multi = paths.size() > 1;
    if (commdlg::WriteSelection(paths, multi, buffer.data(), buffer.size(), &fileOffset, &extOffset, &needed)) {
        if (commdlg::ReadSelection(buffer.data(), buffer.size()) != (multi ? paths : std::vector<std::string>{paths.front()}))
            __builtin_trap();
    } else if (needed <= buffer.size()) {
        __builtin_trap();
    }
    return 0;
}
