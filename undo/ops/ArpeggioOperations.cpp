/*
 * Changes, links, creates and deletes arpeggios as undoable steps. An atom records ids on the way
 * from the measure through the vertical event to the arpeggio, and the target is looked up again
 * before Apply runs. Insertion and deletion are each other's inverse and differ in path depth,
 * while linking carries a second path for the lower piece. For linking and deletion, an arpeggio
 * counts as found only while its event still keeps that same object.
 */
#include "undo/ops/ArpeggioOperations.h"

#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"

namespace {

// The arpeggio at the child level of a path, when the event at the element level keeps it.
CArpeggioChunk* KeptArpeggio(const CScorePath& path)
{
    auto* event = dynamic_cast<CVerticalEventChunk*>(path.objects[SCORE_PATH_ELEMENT]);
    auto* arpeggio = dynamic_cast<CArpeggioChunk*>(path.objects[SCORE_PATH_CHILD]);
    // Comparing the pointers matters because an event may by now keep a different arpeggio, or
    // none.
    return event && arpeggio && event->GetArpeggio() == arpeggio ? arpeggio : nullptr;
}

} // namespace

// Without an arpeggio the old range is 0 to 0 and the captured path has no target.
COpArpeggioChangePitches::COpArpeggioChangePitches(CArpeggioChunk* arpeggio, int top, int bottom)
    : CArpeggioValueOperation(arpeggio,
                              arpeggio ? CArpeggioRange{arpeggio->GetTopPosition(), arpeggio->GetBottomPosition()} : CArpeggioRange{},
                              CArpeggioRange{top, bottom})
{
}

void COpArpeggioChangePitches::WriteValue(const CArpeggioRange& range) { Arpeggio()->SetPitchRange(range.top, range.bottom); }

COpArpeggioProperty::COpArpeggioProperty(CArpeggioChunk* arpeggio, int playLength)
    : CArpeggioValueOperation(arpeggio, arpeggio ? arpeggio->GetPlayLength() : 0, playLength)
{
}

// The mask keeps the low byte, so 300 (0x12C) is passed on as 44 (0x2C).
void COpArpeggioProperty::WriteValue(const int& playLength) { Arpeggio()->SetPlayLength(playLength & 0xFF); }

// ---------------------------------------------------------------------------------------------

COpArpeggioConnect::COpArpeggioConnect(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect) : m_connect(connect)
{
    // The upper piece takes the atom's common path, and the lower one goes into m_lower, which
    // this class has to resolve and copy itself.
    CaptureEvent(upper ? upper->GetVerticalEvent() : nullptr);
    SetPathLevel(SCORE_PATH_CHILD, upper);
    SetDepth(2);
    CaptureEvent(lower ? lower->GetVerticalEvent() : nullptr, &m_lower);
    SetPathLevel(m_lower, SCORE_PATH_CHILD, lower);
}

std::unique_ptr<COperation> COpArpeggioConnect::CreateInverse() const
{
    std::unique_ptr<COpArpeggioConnect> inverse(new COpArpeggioConnect());
    inverse->InitInverseOf(*this);
    // InitInverseOf knows nothing of m_lower. Its ids are enough here, since ResolveSecondPath
    // finds the objects again.
    inverse->m_lower.CopyIdsFrom(m_lower);
    inverse->m_connect = !m_connect;
    return inverse;
}

bool COpArpeggioConnect::ResolveSecondPath() { return ResolvePath(GetScore(), m_lower) && KeptArpeggio(m_lower); }

bool COpArpeggioConnect::HasTarget() const { return KeptArpeggio(GetPath()) != nullptr; }

bool COpArpeggioConnect::Apply()
{
    const CScorePath& upperPath = GetPath();
    // Only the pieces of one bar of one part form a chain.
    if (upperPath.objects[SCORE_PATH_PART] != m_lower.objects[SCORE_PATH_PART] ||
        upperPath.objects[SCORE_PATH_SYSTEM] != m_lower.objects[SCORE_PATH_SYSTEM])
        return false;
    CArpeggioChunk* upper = KeptArpeggio(upperPath);
    CArpeggioChunk* lower = KeptArpeggio(m_lower);
    // A piece linked to itself would turn the chain into a loop.
    if (!upper || !lower || upper == lower) return false;
    // Unlinking passes null, so the lower piece then serves just for the checks above. The result
    // of SetNext decides whether the atom succeeds.
    return upper->SetNext(m_connect ? lower : nullptr);
}

// ---------------------------------------------------------------------------------------------

COpArpeggioIns::COpArpeggioIns(CVerticalEventChunk* event, DWORD id, int style) : m_style(style)
{
    CaptureEvent(event);
    // The arpeggio does not exist yet, so its id is stored without an object; Apply reads it from
    // here.
    SetPathEntry(SCORE_PATH_CHILD, id, nullptr);
}

std::unique_ptr<COperation> COpArpeggioIns::CreateInverse() const
{
    std::unique_ptr<COpArpeggioDel> inverse(new COpArpeggioDel());
    inverse->InitInverseOf(*this);
    // Deletion has to reach the arpeggio itself, one level below the event at which the insertion
    // stops.
    inverse->SetDepth(2);
    inverse->m_style = m_style;
    return inverse;
}

bool COpArpeggioIns::HasTarget() const { return GetEvent() != nullptr; }

bool COpArpeggioIns::Apply()
{
    CVerticalEventChunk* event = GetEvent();
    const DWORD id = GetPathId(SCORE_PATH_CHILD);
    // An event keeps one arpeggio, and a second object with the id would make lookups ambiguous.
    if (!event || id == 0 || event->GetArpeggio() || event->FindChild(id)) return false;
    event->SetArpeggio(std::make_unique<CArpeggioChunk>(id, m_style));
    return true;
}

// The style is read now because the object is gone once the atom has run, and the inverse needs it
// to build a new arpeggio under the old id.
COpArpeggioDel::COpArpeggioDel(CArpeggioChunk* arpeggio) : m_style(arpeggio ? arpeggio->GetStyle() : 0)
{
    CaptureEvent(arpeggio ? arpeggio->GetVerticalEvent() : nullptr);
    SetPathLevel(SCORE_PATH_CHILD, arpeggio);
    SetDepth(2);
}

std::unique_ptr<COperation> COpArpeggioDel::CreateInverse() const
{
    std::unique_ptr<COpArpeggioIns> inverse(new COpArpeggioIns());
    inverse->InitInverseOf(*this);
    // Back to the event's level: the arpeggio at the child level is missing when this inverse
    // runs, so resolving it would fail.
    inverse->SetDepth(1);
    inverse->m_style = m_style;
    return inverse;
}

bool COpArpeggioDel::HasTarget() const { return KeptArpeggio(GetPath()) != nullptr; }

bool COpArpeggioDel::Apply()
{
    CVerticalEventChunk* event = GetEvent();
    if (!event || !KeptArpeggio(GetPath())) return false;
    std::unique_ptr<CArpeggioChunk> owned = event->TakeArpeggio();
    return owned != nullptr;   // destroyed here: the neighbours lose their links
}
