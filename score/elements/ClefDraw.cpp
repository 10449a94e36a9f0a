// Drawing a clef: its glyph, full size at a measure start and small inside a measure, or for a
// tablature clef with its own tuning the names of its strings on the staff lines.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ClefChunk.h"
#include "score/model/Measure.h"

namespace {

// The item flag of the clef in force at a measure start: drawn full size.
constexpr DWORD kItemAtMeasureStart = 0x1;

// "C", "C#", ... "B" of a MIDI pitch: the letter, then "#" for the five raised keys.
CString NoteName(int pitch)
{
    static constexpr char kLetters[12] = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
    static constexpr bool kRaised[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    const int key = ((pitch % 12) + 12) % 12;
    CString name;
    name.Format("%c%s", kLetters[key], kRaised[key] ? "#" : "");
    return name;
}

} // namespace

void CClefChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    drawer->PushElementColor(static_cast<int>(flags), -1, 0);
    const int x = item->value;
    const CMeasure* measure = GetMeasure();
    if (m_kind == CLEF_TABLATURE && !m_stringPitches.empty() && measure) {
        const int lines = measure->GetParam(CMeasure::PARAM_LINE_COUNT);
        const int first = measure->GetParam(CMeasure::PARAM_FIRST_LINE);
        for (int i = 0; i < lines; ++i) drawer->DrawHaloTextAt(x, first + 2 * i, NoteName(GetTabStringPitch(i)));
    } else {
        drawer->DrawClefAt(GlyphOfKind(m_kind), x, DrawPositionOfKind(m_kind), (item->flags & kItemAtMeasureStart) == 0);
    }
    drawer->PopElementColor(1);
}
