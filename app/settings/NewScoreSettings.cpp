/*
 * Fills the defaults for a new score and reads clef and key per staff, falling back to those same
 * defaults outside the tables.
 */
#include "app/settings/NewScoreSettings.h"

#include "platform/core/StringTable.h"

namespace {
constexpr UINT kUntitledText = 24613;
}

void InitStaffFlagTables(std::array<int, 64>& flags, std::array<int, 64>& values)
{
    flags.fill(1);
    values.fill(0);
}

CNewScoreSettings::CNewScoreSettings() : m_title(LoadStringText(kUntitledText)) { ResetClefsAndKeys(); }

void CNewScoreSettings::ResetClefsAndKeys() { InitStaffFlagTables(m_clefs, m_keys); }

int CNewScoreSettings::GetClef(int staff) const
{
    // The range test comes before the cast, which would turn -1 into a huge index.
    return staff >= 0 && staff < kStaves ? m_clefs[static_cast<size_t>(staff)] : 1;
}

int CNewScoreSettings::GetKey(int staff) const
{
    return staff >= 0 && staff < kStaves ? m_keys[static_cast<size_t>(staff)] : 0;
}
