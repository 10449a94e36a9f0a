#include "score/elements/ClefChunk.h"

#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/stream/QsnStream.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/ClefOperations.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr UINT kToolTreble = 16447;
constexpr UINT kToolLastClef = 16455;
constexpr UINT kToolPercussion = 16553;

struct ClefRow {
    UINT tool;
    int glyph;
    int drawnAt;
    int middleC;
};
// Kinds 1 to 11.
constexpr ClefRow kClefRows[] = {
    {kToolTreble, 1, 0x8002, 0x7FFE}, {16448, 2, 0x8006, 0x800A}, {16449, 4, 0x8002, 0x8002},
    {16450, 4, 0x8004, 0x8004},       {16451, 4, 0x8006, 0x8006}, {16452, 6, 0x8002, 0x7FF7},
    {16453, 7, 0x8002, 0x8005},       {16454, 8, 0x8006, 0x8003}, {kToolLastClef, 9, 0x8006, 0x8011},
    {kToolPercussion, 10, 0x8004, 0}, {kToolTreble, 11, 0x8006, 0},
};

const ClefRow* RowOfKind(int kind)
{
    return kind >= 1 && kind <= CLEF_TABLATURE ? &kClefRows[kind - 1] : nullptr;
}

bool IsClefTool(UINT tool) { return tool >= kToolTreble && tool <= kToolLastClef; }

int BarIndexOf(const CMeasure* measure)
{
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    return bar ? bar->GetIndex() : -1;
}

} // namespace

CClefChunk::CClefChunk(DWORD id) : CMeasureChunk(TAG_CLEF, id) {}

CClefChunk::~CClefChunk()
{
    // Swap the lists out first: the measures' setters must not edit them while they are walked.
    std::vector<CMeasure*> starting;
    std::vector<CMeasure*> ending;
    starting.swap(m_starting);
    ending.swap(m_ending);
    for (CMeasure* m : starting) m->DropClef(this);
    for (CMeasure* m : ending) m->DropClef(this);
    // Vertical events that point to the clef forget it too once they exist.
}

bool CClefChunk::Delete(COperationTransaction* transaction)
{
    if (!GetMeasure()) return false;
    if (!transaction || !transaction->HasHistory()) return DeleteClefChunk(this);   // destroys this clef
    // The re-created clef is a shown default clef without pitches: undo brings back its kind,
    // visibility and tuning.
    transaction->Begin(IDS_DELETE_CLEF);
    transaction->Add(std::make_unique<COpClefChg>(this, CLEF_TREBLE));
    ChangeHidden(transaction, false);
    for (int string = 0; string < GetTabStringCount(); ++string)
        transaction->Add(std::make_unique<COpClefTabStringPitch>(this, string, m_stringPitches[static_cast<size_t>(string)]));
    const bool removed = transaction->Add(std::make_unique<COpClefDel>(this));
    transaction->End();
    return removed;
}

void CClefChunk::SetKind(int kind) { m_kind = std::clamp(kind, 0, 255); }

void CClefChunk::ChangeClef(COperationTransaction* transaction, int kind)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpClefChg>(this, kind));
        return;
    }
    SetKind(kind);
}

UINT CClefChunk::ToolIdOfKind(int kind)
{
    const ClefRow* row = RowOfKind(kind);
    return row ? row->tool : kToolTreble;
}

int CClefChunk::GlyphOfKind(int kind)
{
    const ClefRow* row = RowOfKind(kind);
    return row ? row->glyph : kClefRows[0].glyph;
}

int CClefChunk::DrawPositionOfKind(int kind)
{
    const ClefRow* row = RowOfKind(kind);
    return row ? row->drawnAt : kClefRows[0].drawnAt;
}

int CClefChunk::MiddleCOfKind(int kind)
{
    const ClefRow* row = RowOfKind(kind);
    return row ? row->middleC : 0;
}

int CClefChunk::PositionToDiatonic(int position) const
{
    // A position word from a file may lie anywhere: the step is formed without overflow.
    const long long step = static_cast<long long>(position) - MiddleCOfKind(m_kind) + kMiddleC;
    return static_cast<int>(std::clamp<long long>(step, INT32_MIN, INT32_MAX));
}

int CClefChunk::DiatonicToPosition(int diatonic, int octave) const
{
    return MiddleCOfKind(m_kind) + diatonic % 7 + 7 * octave - kMiddleC;
}

int CClefChunk::GetTabStringPitch(int string) const
{
    if (string >= 0 && string < GetTabStringCount()) return m_stringPitches[static_cast<size_t>(string)];
    const CMeasure* measure = GetMeasure();
    return GetDefaultTabStringPitch(measure ? measure->GetParam(CMeasure::PARAM_LINE_COUNT) : 6, string);
}

void CClefChunk::SetTabStringPitch(int string, int pitch)
{
    if (string < 0 || string >= kMaxStrings) return;
    if (string >= GetTabStringCount()) m_stringPitches.resize(static_cast<size_t>(string) + 1, 0);
    m_stringPitches[static_cast<size_t>(string)] = std::clamp(pitch, 0, 255);
}

void CClefChunk::TrimTabStrings(int count)
{
    if (count >= 0 && count < GetTabStringCount()) m_stringPitches.resize(static_cast<size_t>(count));
}

void CClefChunk::ChangeTabStringPitch(COperationTransaction* transaction, int string, int pitch)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpClefTabStringPitch>(this, string, pitch));
        return;
    }
    SetTabStringPitch(string, pitch);
}

int CClefChunk::GetDefaultTabStringPitch(int lineCount, int string)
{
    static constexpr int kGuitar[] = {52, 57, 62, 67, 71, 76};
    if (string < 0 || string >= 6) return 0;
    return kGuitar[string] - (lineCount == 6 ? 0 : 12);
}

void CClefChunk::AddMeasureRef(CMeasure* measure, bool ending)
{
    if (!measure) return;
    std::vector<CMeasure*>& list = ending ? m_ending : m_starting;
    // Every measure that points at the clef is listed, two of one bar too (a measure that moved to
    // another staff may still point here until its staff is relinked): the clef clears each of
    // them when it goes, so none keeps a pointer to a freed clef. The list is in bar order, so a
    // measure already listed (it is listed once, whatever the order of calls) stands among those
    // of its bar, right before where it would go: a staff's relink adds its measures in bar order,
    // each at the end after a look at the last few, not at the whole list.
    const int index = BarIndexOf(measure);
    const auto at = list.empty() || index >= BarIndexOf(list.back())
                        ? list.end()
                        : std::upper_bound(list.begin(), list.end(), index, [](int i, const CMeasure* m) { return i < BarIndexOf(m); });
    for (auto it = at; it != list.begin() && BarIndexOf(*(it - 1)) == index;)
        if (*--it == measure) return;
    list.insert(at, measure);
}

void CClefChunk::RemoveMeasureRef(const CMeasure* measure, bool ending)
{
    std::vector<CMeasure*>& list = ending ? m_ending : m_starting;
    // A measure is listed once. A staff's relink clears its measures from the last one back, so
    // the one asked for is mostly the last: taken without a walk (nor a look at any measure,
    // which may be going away).
    if (!list.empty() && list.back() == measure) {
        list.pop_back();
        return;
    }
    list.erase(std::remove(list.begin(), list.end(), measure), list.end());
}

bool CClefChunk::CanPlaceAt(int position, int& proposal) const
{
    const CMeasure* measure = GetMeasure();
    proposal = position;
    if (!measure) return true;
    const int gap = measure->GetMinPositionGap();
    const int g = gap + gap / 4;
    const int own = GetPosition();
    auto* self = const_cast<CClefChunk*>(this);
    if (position > own) {
        for (DWORD tag : {TAG_VERT, TAG_CLEF}) {
            if (const CMeasureChunk* next = measure->FindNextChunk(self, tag)) {
                if (next->GetPosition() - g < position) {
                    proposal = next->GetPosition() - g;
                    return false;
                }
            }
        }
    } else if (position < own) {
        for (DWORD tag : {TAG_VERT, TAG_CLEF}) {
            if (const CMeasureChunk* prev = measure->FindPrevChunk(self, tag)) {
                if (prev->GetPosition() + g > position) {
                    proposal = prev->GetPosition() + g;
                    return false;
                }
            }
        }
    }
    return true;
}

void CClefChunk::ChangePosition(COperationTransaction* transaction, int position)
{
    if (GetPosition() != 0 && position <= 0) position = 1;
    CMeasureChunk::ChangePosition(transaction, position);
}

bool CClefChunk::AttachToMeasure(CMeasure* measure)
{
    m_starting.clear();
    m_ending.clear();
    return CMeasureChunk::AttachToMeasure(measure);
}

bool CClefChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (m_kind == CLEF_PERCUSSION || m_kind == CLEF_TABLATURE) return false;
    if (extra & 1) return true;
    if ((flags & TOOL_FLAG_TOOL) && IsClefTool(toolId)) return true;
    if ((flags & TOOL_FLAG_PALETTE) && (toolId == 0 || IsClefTool(toolId))) return true;
    if (flags & TOOL_FLAG_ALL) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

void CClefChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureChunk::WriteBody(stream, markedOnly);
    stream.Write(static_cast<DWORD>(m_kind), 1);
    stream.Write(IsHidden() ? 1 : 0, 1);
    stream.Write(static_cast<DWORD>(m_stringPitches.size()), 1);
    for (int pitch : m_stringPitches) stream.Write(static_cast<DWORD>(pitch), 1);
}

void CClefChunk::Read(CQsnReadStream& stream)
{
    CMeasureChunk::Read(stream);
    m_kind = stream.ReadByte();
    SetHidden(stream.ReadByte() != 0);
    m_stringPitches.clear();
    if (stream.GetVersion() >= kVersionStringPitches) {
        const int count = stream.ReadByte();
        if (!stream.FitsCount(static_cast<size_t>(count), 1)) {
            stream.SetOverrun();
            return;
        }
        m_stringPitches.resize(static_cast<size_t>(count));
        for (int& pitch : m_stringPitches) pitch = stream.ReadByte();
    }
}

CClefChunk* InsertClefChunk(COperationTransaction* transaction, CMeasure* measure, int position, DWORD id)
{
    if (!measure) return nullptr;
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpClefIns>(measure, position, id));
    else CreateClefChunk(measure, position, id);
    return dynamic_cast<CClefChunk*>(measure->FindChunkById(id));
}
