// The stem's editor side: the palette tools it shows for its main item and its marks items, the
// tools it accepts, the drag of its tip, deleting its marks or the whole chord, and pasting it into
// another vertical event.
#include "res/strings/StringIds.h"
#include "render/layout/ItemBuilder.h"
#include "score/elements/DragDescriptor.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/LongTremoloChunk.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/DurationOperations.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The drag of a stem's tip link point.
constexpr int kDragStemTip = 5;

// Articulation bytes.
enum : size_t {
    kStaccato = 0,
    kAccent = 1,
    kSoftAccent = 2,
    kTurn = 3,
    kTenuto = 4,
    kMordent = 5,
    kInvertedMordent = 6,
    kTremolo = 7,
    kBowing = 8,
    kSforzato = 9,
};

// Tools of the marks, in the order the marks items report them after the staccato.
struct MarkTool {
    size_t byte;
    UINT tool;
};
constexpr MarkTool kMarkTools[] = {
    {kTenuto, 16435}, {kAccent, 16437}, {kSoftAccent, 16438}, {kMordent, 16441}, {kInvertedMordent, 16442}, {kTurn, 16548},
};
constexpr UINT kToolStaccato = 16434;
constexpr UINT kToolDownBow = 16549;
constexpr UINT kToolUpBow = 16550;
constexpr UINT kToolSforzato = 16516;
constexpr UINT kToolSforzando = 16517;
constexpr UINT kToolGraceNote = 16413;
// The beam tools: the beam's first member, a middle one, the last.
constexpr UINT kToolRightBeam = 16410;
constexpr UINT kToolMiddleBeam = 16411;
constexpr UINT kToolLeftBeam = 16412;
constexpr UINT kToolMultipleTie = 16415;
constexpr UINT kToolFirstNote = 16400;
constexpr UINT kToolLastNote = 16408;
constexpr UINT kToolCluster = 16409;
constexpr UINT kToolFirstTremolo = 16443;
constexpr UINT kToolLastTremolo = 16446;
constexpr UINT kToolFirstLongTremolo = 16564;
constexpr UINT kToolLastLongTremolo = 16567;

bool InRange(UINT tool, UINT first, UINT last) { return tool >= first && tool <= last; }

// Tools a stem takes in insert mode whatever it holds.
bool IsInsertTool(UINT tool)
{
    return InRange(tool, kToolFirstNote, kToolCluster) || InRange(tool, 16434, 16446) || InRange(tool, 16498, 16507) ||
           tool == kToolSforzato || tool == kToolSforzando || InRange(tool, 16546, 16550) || tool == 16561;
}

} // namespace

UINT CStemChunk::GetToolIdOfItem(DWORD itemFlags) const
{
    const auto& b = m_articulation.bytes;
    if (itemFlags & ITEM_FLAG_ABOVE) {
        if (b[kStaccato] < 0) return kToolStaccato;
        for (const MarkTool& m : kMarkTools)
            if (b[m.byte] < 0) return m.tool;
        if (b[kBowing] == -1) return kToolDownBow;
        if (b[kBowing] == -2) return kToolUpBow;
        if (GetFermata() < 0) return TOOL_FERMATA;
        if (b[kSforzato] == 1) return kToolSforzato;
        if (b[kSforzato] == 2) return kToolSforzando;
        return 0;
    }
    if (itemFlags & ITEM_FLAG_BELOW) {
        if (b[kStaccato] > 0) return kToolStaccato;
        for (const MarkTool& m : kMarkTools)
            if (b[m.byte] > 0) return m.tool;
        if (GetFermata() > 0) return TOOL_FERMATA;
        return 0;
    }
    return GetToolId();
}

UINT CStemChunk::GetExtraToolIdOfItem(int which, DWORD itemFlags) const
{
    const bool marksAbove = (itemFlags & ITEM_FLAG_ABOVE) != 0;
    switch (which) {
    case 1:
        if (marksAbove || !m_beam) return 0;
        if (m_beam->IsFirstMemberStem(this)) return kToolRightBeam;
        return m_beam->IsLastMemberStem(this) ? kToolLeftBeam : kToolMiddleBeam;
    case 2: return !marksAbove && IsGrace() ? kToolGraceNote : 0;
    case 3:
        if (marksAbove || GetDots() == 0) return 0;
        return GetDots() == 2 ? TOOL_DOUBLE_DOT : TOOL_DOT;
    case 4: return m_notes.size() == 1 ? m_notes.front()->GetExtraToolId4() : 0;
    default: return 0;
    }
}

bool CStemChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (extra & 1) return true;
    if ((flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0) return true;
    const auto& b = m_articulation.bytes;
    if (flags & TOOL_FLAG_TOOL) {
        if (IsInsertTool(toolId)) return true;
        if (toolId == kToolMultipleTie && HasTieableNote()) return true;
        if ((toolId == TOOL_DOT || toolId == TOOL_DOUBLE_DOT) && GetDots() < kMaxDots) return true;
        if (InRange(toolId, kToolFirstLongTremolo, kToolLastLongTremolo) && (HasTremolo() || FindTremoloCandidate())) return true;
    }
    if (flags & TOOL_FLAG_PALETTE) {
        if (toolId == 0 || InRange(toolId, kToolFirstNote, kToolLastNote)) return true;
        if (toolId == kToolMultipleTie && HasOutgoingTie()) return true;
        if ((toolId == TOOL_DOT || toolId == TOOL_DOUBLE_DOT) && GetDots() > 0) return true;
        if (toolId == kToolStaccato && b[kStaccato] != 0) return true;
        for (const MarkTool& m : kMarkTools)
            if (toolId == m.tool && b[m.byte] != 0) return true;
        if (toolId == TOOL_FERMATA && GetFermata() != 0) return true;
        if (InRange(toolId, kToolFirstTremolo, kToolLastTremolo) && b[kTremolo] != 0) return true;
        if ((toolId == kToolSforzato || toolId == kToolSforzando) && b[kSforzato] != 0) return true;
        if ((toolId == kToolDownBow || toolId == kToolUpBow) && b[kBowing] != 0) return true;
        if (InRange(toolId, kToolFirstLongTremolo, kToolLastLongTremolo) && HasTremolo()) return true;
    }
    return (flags & (TOOL_FLAG_ALL | 0x400)) != 0;
}

void CStemChunk::Drag(const CDragDescriptor& drag, int, DWORD value, COperationTransaction* transaction)
{
    if (drag.kind != kDragStemTip || m_notes.empty()) return;
    const long long placement = static_cast<int>(value);
    const long long bottom = PlacementOf(m_bottom);
    const long long top = PlacementOf(m_top);
    // Below the chord the stem points down from the bottom note, above it up from the top note.
    long long height = 0;
    if (placement < bottom) height = placement - bottom;
    else if (placement > top) height = placement - top;
    else return;
    ChangeStemHeight(transaction, static_cast<int>(std::clamp<long long>(height, INT_MIN + 1, INT_MAX)));
}

bool CStemChunk::DeleteItem(COperationTransaction* transaction, DWORD itemFlags)
{
    if (itemFlags & (ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW)) {
        const bool above = (itemFlags & ITEM_FLAG_ABOVE) != 0;
        if (transaction) transaction->Begin(IDS_DELETE_ARTICULATION);
        if (above ? GetFermata() < 0 : GetFermata() > 0) ChangeFermata(transaction, 0);
        tagStemArticulation marks = m_articulation;
        if (above) marks.ClearMarksAbove();
        else marks.ClearMarksBelow();
        if (!(marks == m_articulation)) ChangeArticulation(transaction, marks);
        if (transaction) transaction->End();
        return true;
    }
    CVerticalEventChunk* event = GetVerticalEvent();
    if (!event) return false;
    if (transaction) transaction->Begin(IDS_DELETE_NOTE);
    if (transaction && transaction->HasHistory()) {
        // The settings go back to those of a new stem in the same slot first, so that undo, which
        // makes a new stem under the old id, restores them after it.
        tagStemArticulation defaults;
        defaults.SetDefaults();
        if (!(defaults == m_articulation)) ChangeArticulation(transaction, defaults);
        ChangeStemHeight(transaction, m_stemHeight);
        // A new stem's partial beams hook to the right.
        if (m_halfBeam != 1) ChangeParam(transaction, PARAM_HALF_BEAM, 1);
        ResetToNewEntry(transaction);
    }
    // Every note deletes itself; one that cannot be deleted (or stays) stops the deletion.
    while (!m_notes.empty()) {
        const size_t before = m_notes.size();
        if (!m_notes.front()->Delete(transaction) || m_notes.size() >= before) {
            if (transaction) transaction->End();
            return false;
        }
    }
    // A beamed stem leaves its beam (recorded, so undo brings it back); a stem of a two-chord
    // tremolo lets the tremolo delete itself.
    if (m_beam) m_beam->DeassociateMember(transaction, this);
    // The staff drops the spanning elements this left without a member.
    if (CStaff* staff = GetMeasure() ? GetMeasure()->GetStaff() : nullptr) staff->ValidateSpanningElements(transaction);
    if (CLongTremoloChunkData* tremolo = GetTremolo()) tremolo->Delete(transaction, 0);
    bool removed = false;
    if (transaction && transaction->HasHistory()) removed = transaction->Add(std::make_unique<COpStemDel>(this));   // destroys the stem
    else removed = event->RemoveDurationChunk(this) != nullptr;                                                      // destroys the stem
    if (transaction) transaction->End();
    return removed;
}

CStemChunk* CStemChunk::PasteIntoStem(CVerticalEventChunk* event, int voice, COperationTransaction* transaction,
                                      CPasteAssociationsMap* associations, bool keepPitch) const
{
    if (!event) return nullptr;
    CStemChunk* stem = GetOrCreateVoiceStem(transaction, event, voice, GetKind());
    if (!stem) return nullptr;
    if (associations) associations->Add(GetId(), stem);
    // Taken before anything is pasted: pasting into this stem itself must not walk a growing list.
    std::vector<const CNoteChunk*> notes;
    for (const auto& n : m_notes) notes.push_back(n.get());
    const tagStemArticulation marks = m_articulation;
    const int height = GetStemLength();
    const int voiceOrder = GetVoiceOrder();
    const int fermata = GetFermata();
    const int fermataPercent = GetFermataPercent();
    const int dots = GetDots();
    stem->ChangeStemHeight(transaction, height);
    stem->ChangeVoiceOrder(transaction, voiceOrder);
    // A stem pinned to its voice stays pinned, so the paste's voice ordering leaves it there.
    if (GetPermanentVoice() >= 0) stem->ChangePermanentVoice(transaction, GetPermanentVoice());
    stem->ChangeFermata(transaction, fermata);
    stem->ChangeParam(transaction, PARAM_FERMATA_PERCENT, fermataPercent);
    stem->SetDots(transaction, dots, false);
    stem->ChangeArticulation(transaction, marks);
    if (stem != this)
        for (const CNoteChunk* note : notes) note->PasteIntoStem(stem, transaction, associations, keepPitch);
    return stem;
}

CDurationChunk* CStemChunk::PasteInto(CVerticalEventChunk* event, int voice, COperationTransaction* transaction,
                                      CPasteAssociationsMap* associations) const
{
    if (!event || !event->IsOnTablatureStaff()) return PasteIntoStem(event, voice, transaction, associations, false);
    // A tablature staff has two voices.
    if (voice < 0 || voice > 1) return nullptr;
    CTabulatureStemChunk* stem = CTabulatureStemChunk::CreateTabStem(transaction, event, voice, GetKind());
    if (!stem) return nullptr;
    if (associations) associations->Add(GetId(), stem);
    stem->SetDots(transaction, GetDots(), false);
    for (const auto& note : m_notes) note->PasteIntoTabStem(stem, transaction, associations);
    // Notes placed one by one may share a string: the chord is fingered as a whole.
    if (!m_notes.empty()) event->AssignTabStrings(transaction);
    return stem;
}
