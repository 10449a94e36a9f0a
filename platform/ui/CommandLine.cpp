#include "platform/ui/CommandLine.h"

#include "platform/core/StringTable.h"
#include "platform/ui/AppMain.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Printing.h"
#include "res/strings/StringIds.h"

#include <cstring>
#include <strings.h>

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag)
        ParseParamFlag(pszParam);
    else
        ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(const char* pszParam)
{
    // A later print form replaces an earlier one, with the printer the earlier one was given.
    const auto printForm = [this](int command) {
        m_nShellCommand = command;
        m_strPrinterName.Empty();
        m_strDriverName.Empty();
        m_strPortName.Empty();
    };
    if (strcasecmp(pszParam, "pt") == 0)
        printForm(FilePrintTo);
    else if (strcasecmp(pszParam, "p") == 0)
        printForm(FilePrint);
    else if (strcasecmp(pszParam, "dde") == 0)
        printForm(FileDDE);
    else if (strcasecmp(pszParam, "embedding") == 0)
        m_bRunEmbedded = TRUE;
    else if (strcasecmp(pszParam, "automation") == 0)
        m_bRunAutomated = TRUE;
    // Other flags are the program's own; its ParseParam reads them.
}

void CCommandLineInfo::ParseParamNotFlag(const char* pszParam)
{
    // /pt takes the file, then the printer, the driver and the port.
    if (m_strFileName.IsEmpty())
        m_strFileName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast)
{
    if (!bLast)
        return;
    if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

namespace {

// "-x" is a flag; "/x" only when it is one word ("/p", "/pt"), since a full path starts with '/' too.
bool IsFlag(const char* arg)
{
    if (arg[0] == '-')
        return arg[1] != '\0';
    return arg[0] == '/' && arg[1] != '\0' && !std::strpbrk(arg + 1, "/.");
}

}  // namespace

void AfxParseCommandLine(CCommandLineInfo& rCmdInfo, const std::vector<CString>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const char* arg = args[i].GetString();
        const bool flag = IsFlag(arg);
        rCmdInfo.ParseParam(flag ? arg + 1 : arg, flag, i + 1 == args.size());
    }
}
