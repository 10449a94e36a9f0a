// The program's command line as the framework reads it: a file to open, /p <file> to print it to
// the default printer, /pt <file> <printer> [<driver> [<port>]] to print it to a named printer.
// Flags start with '-', or with '/' when the rest is one word (a full path such as /home/a.qsn is a
// file); they are read without regard to case.
#pragma once

#include "platform/core/CString.h"

#include <vector>

class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };

    virtual ~CCommandLineInfo() = default;
    // One argument: lpszParam without its '/' or '-' when bFlag; bLast for the last argument.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

private:
    void ParseParamFlag(const char* pszParam);
    void ParseParamNotFlag(const char* pszParam);
    void ParseLast(BOOL bLast);
};

// The arguments (without the program name) read into rCmdInfo.
void AfxParseCommandLine(CCommandLineInfo& rCmdInfo, const std::vector<CString>& args);
