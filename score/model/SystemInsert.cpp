// Inserting a bar into the grid: the bar, its barline and its empty measure slots.
#include "score/elements/BarlineChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <algorithm>

CSystem* CSystemManager::InsertSystemAt(DWORD barId, DWORD barlineId, int index, bool beforeBarline)
{
    // The barlines are handed over from a neighbour: a grid without bars has none to hand over.
    if (m_bars.empty() || m_barlines.size() != m_bars.size() + 1) return nullptr;
    const int count = GetSystemCount();
    const int at = std::clamp(index, 0, count);
    auto made = std::make_unique<CSystem>(barId, GetStaffCount(), this, at);
    CSystem* bar = made.get();
    m_bars.insert(m_bars.begin() + at, std::move(made));
    for (int j = at; j < GetSystemCount(); ++j) m_bars[static_cast<size_t>(j)]->SetIndex(j);
    for (const StaffRow& row : m_staves)
        if (row.staff) row.staff->InsertMeasure(at, nullptr);

    CSystem* prev = at > 0 ? GetSystem(at - 1) : nullptr;
    CSystem* next = GetSystem(at + 1);
    auto barline = std::make_unique<CBarlineChunk>(barlineId, m_part);
    CBarlineChunk* added = barline.get();
    // Barline j starts bar j: the new one goes after the new bar's start barline.
    if (prev && !beforeBarline) {
        CBarlineChunk* start = prev->GetEndBarline();
        start->AttachBar(bar, true);
        added->AttachBar(bar, false);
        if (next) added->AttachBar(next, true);
        m_barlines.insert(m_barlines.begin() + at + 1, std::move(barline));
    } else if (next) {
        CBarlineChunk* end = next->GetStartBarline();
        end->AttachBar(bar, false);
        added->AttachBar(bar, true);
        if (prev) added->AttachBar(prev, false);
        m_barlines.insert(m_barlines.begin() + at, std::move(barline));
    } else {
        // Appended before the final barline, which keeps ending the part.
        CBarlineChunk* end = prev->GetEndBarline();
        end->AttachBar(bar, false);
        added->AttachBar(bar, true);
        added->AttachBar(prev, false);
        m_barlines.insert(m_barlines.begin() + at, std::move(barline));
    }
    NumberMeasures();
    if (prev && prev->GetTimeSignature()) prev->GetTimeSignature()->AddSystem(bar, true);
    return bar;
}
