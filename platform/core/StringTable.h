// The string table: texts addressed by numeric id, loaded from res/strings/*.str.
//
// File format, UTF-8, one entry a line:   <id> <NAME> "<text>"
// NAME is a C identifier; the build turns every entry into `constexpr UINT NAME = id;` in the generated
// header "res/strings/StringIds.h", which code uses instead of bare numbers. The table still reads lines
// without a name (`<id> "<text>"`); the shipped files name every entry. The text takes the escapes \n \t \\ \" and \xHH (a Windows-1252 byte); blank lines and lines
// starting with # are ignored. Texts are held as Windows-1252, like every model text.
#pragma once

#include "platform/core/CString.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class CStringTable {
public:
    // The process-wide table, loaded from the resource folder on first use.
    static CStringTable& Instance();

    const CString* Find(UINT id) const;
    // The id of a name, or nullptr when no entry has that name.
    const UINT* FindId(const std::string& name) const;
    size_t Size() const { return m_texts.size(); }

    // Parses one table file's content into this table. An id or a name defined twice keeps the first
    // entry; the later line is listed in Duplicates() ("file:line: id" or "file:line: NAME") and adds
    // nothing. Lines that do not parse are listed in Errors() ("file:line").
    void Parse(const std::string& content, const std::string& sourceName);
    bool LoadFolder(const std::string& folder);
    const std::vector<std::string>& Duplicates() const { return m_duplicates; }
    const std::vector<std::string>& Errors() const { return m_errors; }

private:
    std::map<UINT, CString> m_texts;
    std::map<std::string, UINT> m_ids;
    std::vector<std::string> m_duplicates;
    std::vector<std::string> m_errors;
};

// The text of a string-table id (empty when missing).
CString LoadStringText(UINT id);
BOOL AfxLoadString(UINT id, CString& out);
