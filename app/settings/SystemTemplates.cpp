/*
 * Parses a text table of templates into a fixed array and copies a chosen one into a layout of 100
 * rows. Load reads the file and hands its text to Parse; GetAt and FindByName see just the first
 * m_count entries, and LoadTemplate takes its source through GetAt. Numbers stay int in the table
 * and are narrowed when copied to the layout.
 */
#include "app/settings/SystemTemplates.h"

#include "app/settings/Paths.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Path.h"

#include <sstream>

CSystemTemplates::CSystemTemplates() { Load(GetProgramFilePath("SysTempl.dat")); }

CSystemTemplates::CSystemTemplates(const CString& path) { Load(path); }

void CSystemTemplates::Load(const CString& path)
{
    // Cleared here as well as in Parse, because a failed read returns before Parse runs.
    m_templates = {};
    m_count = 0;
    // The file is small; more than a megabyte is not a template file.
    constexpr size_t kMaxSize = 1 << 20;
    const auto bytes = ReadFileBytes(ToNativePath(path), kMaxSize);
    if (!bytes) return;
    Parse(std::string(bytes->begin(), bytes->end()));
}

void CSystemTemplates::Parse(const std::string& content)
{
    m_templates = {};
    m_count = 0;
    std::istringstream in(content);
    int announced = 0;
    if (!(in >> announced)) return;
    // An announced 25 becomes 20 and -3 becomes 0, so t stays a valid index into m_templates.
    const int count = std::min(std::max(announced, 0), kMaxTemplates);
    for (int t = 0; t < count; ++t) {
        CSystemTemplate tpl;
        std::string name, secondName, tToken, pToken;
        int rowCount = 0;
        if (!(in >> name >> secondName >> tpl.scoreValue >> tpl.partValue >> rowCount >> tpl.fourthValue >> tToken >> pToken)) return;
        tpl.name = name;
        tpl.secondName = secondName;
        tpl.tFlag = tToken == "T";
        tpl.pFlag = pToken == "P";
        // Rows beyond the 32 a template holds are read and dropped.
        for (int r = 0; r < rowCount; ++r) {
            CSystemTemplateRow row;
            std::string code;
            if (!(in >> row.scoreByte >> row.partByte >> row.sharedByte >> row.scoreWord >> row.partWord >> code >> row.value1 >>
                  row.value2))
                return;
            row.code = ParseCode(code);
            if (r < CSystemTemplate::kMaxRows) tpl.rows[static_cast<size_t>(r)] = row;
        }
        // A negative row count skips the loop above and is held as 0; 40 is held as 32, matching
        // the rows kept.
        tpl.rowCount = std::min(std::max(rowCount, 0), CSystemTemplate::kMaxRows);
        m_templates[static_cast<size_t>(t)] = std::move(tpl);
        m_count = t + 1;
    }
}

const CSystemTemplate* CSystemTemplates::GetAt(int index) const
{
    // The pointer refers into the table itself, so a later Load or Parse changes what it shows.
    return index >= 0 && index < m_count ? &m_templates[static_cast<size_t>(index)] : nullptr;
}

int CSystemTemplates::FindByName(const CString& name) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_templates[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

WORD CSystemTemplates::ParseCode(const std::string& token)
{
    if (token.size() != 6) return 0;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    // "0x1A2F" gives 0x1A2F: the first two characters are not looked at, and "0x1G2F" gives
    // 0x102F.
    return static_cast<WORD>(digit(token[5]) | digit(token[4]) << 4 | digit(token[3]) << 8 | digit(token[2]) << 12);
}

bool CSystemTypeLayout::LoadTemplate(const CSystemTemplates& templates, int index, int kind)
{
    const CSystemTemplate* tpl = templates.GetAt(index);
    if (!tpl) return false;
    const bool part = kind == 1;
    m_header = static_cast<WORD>(part ? tpl->partValue : tpl->scoreValue);
    m_rowCount = static_cast<WORD>(tpl->rowCount);
    m_fourth = static_cast<WORD>(tpl->fourthValue);
    int r = 0;
    for (; r < tpl->rowCount && r < kMaxRows; ++r) {
        const CSystemTemplateRow& src = tpl->rows[static_cast<size_t>(r)];
        Row& dst = m_rows[static_cast<size_t>(r)];
        // The casts keep the low bits: a byte value of 300 is stored as 44.
        dst.first = static_cast<BYTE>(part ? src.partByte : src.scoreByte);
        dst.second = static_cast<BYTE>(src.sharedByte);
        dst.value = static_cast<WORD>(part ? src.partWord : src.scoreWord);
        dst.code = static_cast<WORD>(src.code);
        dst.value1 = static_cast<DWORD>(src.value1);
        dst.value2 = static_cast<DWORD>(src.value2);
    }
    // Continues from the r the first loop stopped at: a 5-row template fills rows 5 to 99 here,
    // replacing what an earlier, longer template left, while m_rowCount stays 5.
    for (; r < kMaxRows; ++r) {
        Row& dst = m_rows[static_cast<size_t>(r)];
        dst.first = 100;
        dst.second = part ? 1 : 0;
        dst.value = 200;
        dst.code = 0;
        dst.value1 = 1;
        dst.value2 = part ? 1 : 0;
    }
    return true;
}
