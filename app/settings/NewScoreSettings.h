// The settings a new score or a new part is built from: what the new-score dialog collects, with
// one clef and one key value per staff (64 staves).
#pragma once

#include "platform/core/CString.h"

#include <array>

// Sets the 64 flags to 1 and the 64 values to 0.
void InitStaffFlagTables(std::array<int, 64>& flags, std::array<int, 64>& values);

class CNewScoreSettings {
public:
    static constexpr int kStaves = 64;
    // The system type whose staves the user types in; every other type names a template.
    static constexpr int kCustomSystem = 17;
    static constexpr int kSystemTypes = 18;

    // Title "Untitled", the options on, system type 0, tempo a quarter at 120.
    CNewScoreSettings();

    // Every clef entry 1 (treble), every key entry 0 (C major).
    void ResetClefsAndKeys();
    bool IsCustom() const { return m_systemType == kCustomSystem; }
    // The staff's clef kind or key value; 1 or 0 for a staff outside the tables.
    int GetClef(int staff) const;
    int GetKey(int staff) const;

    CString m_title;
    CString m_composer;
    int m_systemType = 0;
    int m_customOption = 1;
    int m_firstRowSize = 100;
    CString m_partName;
    int m_showTitle = 1;
    int m_showComposer = 1;
    int m_stavesPerLine = 1;
    int m_linesPerPage = 1;
    int m_barsPerLine = 3;
    int m_staffDistance = 200;      // below each staff, 1/144 inch
    int m_lastStaffDistance = 200;  // below the last staff, 1/144 inch
    int m_reserved = 0;
    int m_tempoBeatUnit = 4;
    int m_tempoDots = 0;
    int m_tempoBpm = 120;
    std::array<int, kStaves> m_clefs{};
    std::array<int, kStaves> m_keys{};
};
