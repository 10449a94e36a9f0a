/*
 * Fills one page with lines from top to bottom and tells where each line starts. A line is
 * justified and given its line staves before the fit test, because its height comes from those
 * staves; only an accepted line gets its page and its header and end layout. The used height and
 * the heights recorded before each line change together with the list of lines.
 */
#include "render/layout/ScorePage.h"

#include "render/layout/PageLine.h"
#include "score/model/Part.h"
#include "score/model/Score.h"

#include <algorithm>
#include <climits>

CScorePage::CScorePage(const CPageFormat& format, int pageIndex, CPart* part)
    : m_format(format), m_pageIndex(pageIndex), m_part(part)
{
    m_lines.reserve(10);
}

// Defaulted here because the header only forward-declares CPageLine, and destroying the owned
// lines needs the full type.
CScorePage::~CScorePage() = default;

bool CScorePage::AddLine(std::unique_ptr<CPageLine>& line)
{
    if (!line) return false;
    line->Justify(GetPrintableWidth());
    CScore* score = m_part ? m_part->GetScore() : nullptr;
    if (score)
        line->BuildLineStaves(&score->GetScreenItemPool(), &score->GetLinkPointPool(), &score->GetVelocityItemPool(),
                              &score->GetTempoItemPool());
    else
        line->BuildLineStaves(nullptr, nullptr, nullptr, nullptr);
    const long long printable = GetPrintableHeight();
    // An empty page skips this test and takes even a line that starts a new page, so a refused
    // line fits on a fresh one.
    if (!m_lines.empty()) {
        const long long needed =
            static_cast<long long>(m_composerReserve) + m_titleReserve + m_usedHeight + line->GetHeight();
        if (needed > printable || line->StartsNewPage()) return false;
    }
    const long long excess = static_cast<long long>(line->GetHeight()) - printable;
    if (excess > 0) line->Shrink(static_cast<int>(std::min<long long>(excess, INT_MAX)));
    m_usedBefore.push_back(m_usedHeight);
    m_usedHeight = static_cast<int>(std::clamp<long long>(static_cast<long long>(m_usedHeight) + line->GetHeight(), INT_MIN, INT_MAX));
    line->SetPage(this);
    // The move below leaves line null, so the layout calls go through this pointer.
    CPageLine* placed = line.get();
    m_lines.push_back(std::move(line));
    placed->LayoutSystemHeaders();
    placed->LayoutLineEnd();
    return true;
}

// Lines of heights 300, 200 and 250 record 0, 300 and 500; count 1 restores 300 and keeps the
// first line. A count outside the list changes nothing.
void CScorePage::TruncateLines(int count)
{
    if (count < 0 || count >= GetLineCount()) return;
    m_usedHeight = m_usedBefore[static_cast<size_t>(count)];
    m_usedBefore.resize(static_cast<size_t>(count));
    m_lines.resize(static_cast<size_t>(count));
}

void CScorePage::FitHeightToFirstLine()
{
    if (m_lines.empty()) return;
    const long long height = static_cast<long long>(m_composerReserve) + m_titleReserve + m_format.GetBottomMargin() +
                             m_format.GetTopMargin() + m_lines.front()->GetHeight();
    m_format.SetSize(m_format.GetWidth(), static_cast<int>(std::clamp<long long>(height, INT_MIN, INT_MAX)));
}

int CScorePage::GetLineTop(const CPageLine* line) const
{
    long long top = static_cast<long long>(m_format.GetTopMargin()) + m_titleReserve + m_composerReserve;
    for (const auto& held : m_lines) {
        if (held.get() == line) return static_cast<int>(std::clamp<long long>(top, INT_MIN, INT_MAX));
        top += held->GetHeight();
    }
    return 0;
}

void CScorePage::RelayoutLines()
{
    for (const auto& line : m_lines) line->RelayoutAndRelease();
}

CPageLine* CScorePage::GetLine(int i) const
{
    return i >= 0 && i < GetLineCount() ? m_lines[static_cast<size_t>(i)].get() : nullptr;
}
