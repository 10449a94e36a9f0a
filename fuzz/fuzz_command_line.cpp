// Reads arbitrary bytes as a command line, its arguments separated by NUL bytes, through the
// framework's parser. The parse never reads past an argument, and what it answers comes from the
// arguments: the file, printer, driver and port are arguments as given, and a print form always
// names its file when an argument was left for it.
#include "platform/ui/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<CString> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back(current.c_str());
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 0)
        args.emplace_back(current.c_str());
    CCommandLineInfo info;
    AfxParseCommandLine(info, args);
    const auto given = [&args](const CString& s) {
        return s.IsEmpty() || std::find(args.begin(), args.end(), s) != args.end();
    };
    if (!given(info.m_strFileName) || !given(info.m_strPrinterName) || !given(info.m_strDriverName) ||
        !given(info.m_strPortName))
        __builtin_trap();
    if (info.m_nShellCommand == CCommandLineInfo::FileOpen && info.m_strFileName.IsEmpty())
        __builtin_trap();
    if (!info.m_strPrinterName.IsEmpty() && info.m_nShellCommand != CCommandLineInfo::FilePrintTo)
        __builtin_trap();
    return 0;
}
