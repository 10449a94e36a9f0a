// The list of available drum patterns: the headers of every ".krd" file in the user's and the
// program's "Style" folders, in the order the pattern list shows them.
#pragma once

#include "tools/drum/DrumData.h"

#include <vector>

struct DrumPatternInfo {
    CString name;
    int beats = 0;
    int measures = 0;
    int style = 0;
};

// True when a goes before b in the sorted scan: more beats first; for equal beats the name that
// compares greater first.
bool CompareDrumPatternInfo(const DrumPatternInfo& a, const DrumPatternInfo& b);

class CDrumPatternScan {
public:
    struct Row {
        DrumPatternInfo info;
        int itemData = 0;  // insertion number
    };

    // Scans the user's folder, then the program's.
    void Scan();
    // Appends one info per "*.krd" file of the folder. The name is the file name cut at its first
    // dot; the header is read by that name (so the user's file wins). One pattern object serves the
    // whole scan, so a header that cannot be read repeats the values read before it. Files whose
    // name is no valid pattern name (CDrumData::IsValidName) are not listed.
    void ScanPatternFolder(const CString& folder);
    const std::vector<DrumPatternInfo>& GetInfos() const { return m_infos; }

    // The rows of the pattern list from top to bottom: the scan sorted with CompareDrumPatternInfo,
    // each row inserted at the top, a name skipped when a row already holds it (ignoring case).
    std::vector<Row> FillPatternList();

private:
    std::vector<DrumPatternInfo> m_infos;
    CDrumData m_pattern;
};
