#include "tools/drum/DrumPatternScan.h"

#include "platform/core/CodePage.h"
#include "platform/core/Path.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

bool CompareDrumPatternInfo(const DrumPatternInfo& a, const DrumPatternInfo& b)
{
    if (a.beats != b.beats) return a.beats > b.beats;
    return a.name.Compare(b.name) > 0;
}

void CDrumPatternScan::Scan()
{
    m_infos.clear();
    for (bool user : {true, false}) {
        const CString folder = CDrumData::GetPatternFolder(user);
        if (!folder.IsEmpty()) ScanPatternFolder(folder);
    }
}

void CDrumPatternScan::ScanPatternFolder(const CString& folder)
{
    std::error_code ec;
    std::vector<std::string> files;
    for (fs::directory_iterator it(ToNativePath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() < 4) continue;
        CString ext(file.substr(file.size() - 4));
        if (ext.CompareNoCase(".krd") != 0) continue;
        files.push_back(file);
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        // File names are UTF-8 on disk; pattern names are Windows-1252 text.
        m_pattern.SetNameFromFileName(CString(Utf8ToCp1252(file)));
        if (m_pattern.GetName().IsEmpty()) continue;  // ".krd", ".hidden.krd": no pattern name
        // A name that cannot be loaded or saved by name ("a:b.krd", characters outside
        // Windows-1252) would be listed with the header of the file before it: not listed.
        if (!CDrumData::IsValidName(m_pattern.GetName())) continue;
        m_pattern.Load(false);
        DrumPatternInfo info;
        info.name = m_pattern.GetName();
        info.beats = m_pattern.GetBeats();
        info.measures = m_pattern.GetLength();
        info.style = m_pattern.GetStyle();
        m_infos.push_back(info);
    }
}

std::vector<CDrumPatternScan::Row> CDrumPatternScan::FillPatternList()
{
    std::vector<DrumPatternInfo> sorted = m_infos;
    std::stable_sort(sorted.begin(), sorted.end(), CompareDrumPatternInfo);
    std::vector<Row> rows;
    int inserted = 0;
    for (const DrumPatternInfo& info : sorted) {
        // The user's pattern hides the program's of the same name ("Rock" stays beside "Rock2").
        const bool shadowed = std::any_of(rows.begin(), rows.end(),
                                          [&info](const Row& row) { return row.info.name.CompareNoCase(info.name) == 0; });
        if (shadowed) continue;
        rows.insert(rows.begin(), Row{info, inserted++});
    }
    return rows;
}
