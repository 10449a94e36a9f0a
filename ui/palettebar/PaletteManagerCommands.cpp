// The tool-mode toggles that the score view's commands use.
#include "ui/palettebar/PaletteManager.h"

void CPaletteManager::ToggleGroupMode(DWORD bit)
{
    if (m_mode & bit) {
        SetToolMode(TOOLMODE_GROUP, m_toggleRememberedMode & TOOLMODE_GROUP);
        // A restore that leaves the bit set would keep the toggle on, so insert mode is the
        // fallback.
        if (m_mode & bit)
            SetToolMode(TOOLMODE_GROUP, TOOLMODE_INSERT);
    } else {
        m_toggleRememberedMode = m_mode & TOOLMODE_GROUP;
        SetToolMode(TOOLMODE_GROUP, bit);
    }
}

bool CPaletteManager::SwapInsertDeleteMode()
{
    constexpr DWORD kBoth = TOOLMODE_INSERT | TOOLMODE_DELETE;
    const DWORD current = m_mode & kBoth;
    if (!current)
        return false;
    // With both bits set, insert is tested first and only delete remains; bits outside the pair
    // are kept.
    m_mode = (m_mode & ~kBoth) | ((current & TOOLMODE_INSERT) ? TOOLMODE_DELETE : TOOLMODE_INSERT);
    return true;
}
