#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "res/strings/StringIds.h"
#include "score/model/Measure.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/SymbolOperations.h"

#include <algorithm>
#include <memory>

namespace {

// The room a mark's lists of measures and events take at their first entry.
constexpr size_t kFirstListRoom = 8;

struct DynamicsKind {
    UINT toolId;
    int defaultVelocity;
    int width;   // 0: keeps the width it has
};

// Kinds 0..15: none (0..2), ppp, pp, p, mp, mf, f, ff, fff, sf, sfz, pppp, ffff, fp.
constexpr DynamicsKind kDynamicsKinds[16] = {
    {16513, 0, 0},   {16513, 0, 0},   {16513, 0, 0},   {16508, 45, 3},  {16509, 55, 2},  {16510, 65, 1},
    {16511, 75, 3},  {16512, 85, 3},  {16513, 95, 1},  {16514, 105, 2}, {16514, 115, 2}, {16513, 110, 0},
    {16513, 110, 0}, {16554, 35, 4},  {16555, 125, 3}, {16558, 80, 2},
};
constexpr UINT kToolPpp = 16508;
constexpr UINT kToolFff = 16515;
constexpr UINT kToolPppp = 16554;
constexpr UINT kToolFfff = 16555;
constexpr UINT kToolFortepiano = 16558;
constexpr UINT kToolLastRehearsal = CRehearsalChunk::kFirstToolId + CRehearsalChunk::kLastNumber;

// An application setting, or its built-in default when no application runs (tools, tests).
int AppSettingOr(int id, int fallback)
{
    const IPropertiesOwner* app = GetApplicationProperties();
    if (!app || !app->GetHiddenTree()) return fallback;
    const int value = app->GetHiddenInt(id);
    return value < 0 ? fallback : value;
}

// What every one of the four symbols matches: a direct hit, every element, or the symbols tool.
bool MatchesAnySymbolTool(DWORD flags, UINT toolId, DWORD extra)
{
    if ((extra & 1) || (flags & TOOL_FLAG_ALL)) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

// The text of dynamics and expressions; recorded with a history.
void ChangeUncommonName(CMeasureChunk& chunk, COperationTransaction* transaction, const CString& text)
{
    ChangeMeasureChunkUncommonName(&chunk, transaction, text);
}

void BeginStep(COperationTransaction* transaction, UINT label)
{
    if (transaction) transaction->Begin(label);
}

void EndStep(COperationTransaction* transaction)
{
    if (transaction) transaction->End();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dynamics

CDynaSymbolChunk::CDynaSymbolChunk(DWORD id, int kind) : CSimpleMeasureChunk(TAG_DYNS, id, kSymbolPlacement)
{
    SetKind(static_cast<WORD>(std::clamp(kind, 0, kLastKind)));
    m_velocity = DefaultVelocityOfKind(GetKind());
    UpdateWidth();
}

CDynaSymbolChunk::~CDynaSymbolChunk()
{
    // Each measure leaves the list through RemoveUser while it drops the mark.
    while (!m_startingUsers.empty()) m_startingUsers.back()->DropDynamics(this);
    while (!m_endingUsers.empty()) m_endingUsers.back()->DropDynamics(this);
    // Each event leaves the list through RemoveGovernedEvent while it drops the mark.
    while (!m_events.empty()) m_events.back()->SetDynamics(nullptr);
}

int CDynaSymbolChunk::DefaultVelocityOfKind(int kind)
{
    const int k = std::clamp(kind, 0, kLastKind);
    return AppSettingOr(PROP_DYNAMICS_VELOCITY_FIRST + k, kDynamicsKinds[k].defaultVelocity);
}

void CDynaSymbolChunk::ChangeVolume(COperationTransaction* transaction, int velocity)
{
    BeginStep(transaction, IDS_DYNAMIC_SYMBOL_PROPERTIES);
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpDynamicsSymbolVolume>(this, velocity));
    else SetVelocity(velocity);
    EndStep(transaction);
}

void CDynaSymbolChunk::RecordOwnValues(COperationTransaction& transaction)
{
    transaction.Add(std::make_unique<COpDynamicsSymbolVolume>(this, m_velocity));
    ChangeUncommonName(*this, &transaction, CString());
}

void CDynaSymbolChunk::CopyOwnValuesTo(CSimpleMeasureChunk& copy, COperationTransaction* transaction) const
{
    auto& symbol = static_cast<CDynaSymbolChunk&>(copy);
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpDynamicsSymbolVolume>(&symbol, m_velocity));
    else symbol.SetVelocity(m_velocity);
    if (!m_text.IsEmpty()) ChangeUncommonName(symbol, transaction, m_text);
}

void CDynaSymbolChunk::SetText(const CString& text)
{
    m_text = text;
    UpdateWidth();
}

void CDynaSymbolChunk::AddUser(CMeasure* measure, bool ending)
{
    MeasureList& users = ending ? m_endingUsers : m_startingUsers;
    if (!measure || std::find(users.begin(), users.end(), measure) != users.end()) return;
    // A mark is in force over a few measures at least: room for them at the first.
    if (users.empty()) users.reserve(kFirstListRoom);
    users.push_back(measure);
}

void CDynaSymbolChunk::RemoveUser(CMeasure* measure, bool ending)
{
    MeasureList& users = ending ? m_endingUsers : m_startingUsers;
    users.erase(std::remove(users.begin(), users.end(), measure), users.end());
}

void CDynaSymbolChunk::AddGovernedEvent(CVerticalEventChunk* event)
{
    // Only CVerticalEventChunk::SetDynamics adds, and only an event that did not name this mark
    // yet: the event is not in the list, and a mark over a long staff is not searched each time.
    if (!event) return;
    if (m_events.empty()) m_events.reserve(kFirstListRoom);
    m_events.push_back(event);
}

void CDynaSymbolChunk::RemoveGovernedEvent(CVerticalEventChunk* event)
{
    // An event stands in the list at most once: the last one (the latest added) leaves without a
    // search, others at their first match.
    if (!m_events.empty() && m_events.back() == event) {
        m_events.pop_back();
        return;
    }
    const auto it = std::find(m_events.begin(), m_events.end(), event);
    if (it != m_events.end()) m_events.erase(it);
}

void CDynaSymbolChunk::RemoveGovernedEvents(std::span<CVerticalEventChunk* const> events)
{
    if (events.empty()) return;
    const auto first = std::find(m_events.begin(), m_events.end(), events.front());
    if (static_cast<size_t>(m_events.end() - first) >= events.size() && std::equal(events.begin(), events.end(), first)) {
        m_events.erase(first, first + static_cast<std::ptrdiff_t>(events.size()));
        return;
    }
    std::erase_if(m_events, [events](const CVerticalEventChunk* e) { return std::find(events.begin(), events.end(), e) != events.end(); });
}

void CDynaSymbolChunk::UpdateWidth()
{
    if (!m_text.IsEmpty()) SetWidth(m_text.GetLength());
    else if (GetKind() <= kLastKind && kDynamicsKinds[GetKind()].width > 0) SetWidth(kDynamicsKinds[GetKind()].width);
}

bool CDynaSymbolChunk::Delete(COperationTransaction* transaction)
{
    BeginStep(transaction, IDS_DELETE_SYMBOL);
    // Without a history the mark is destroyed here: nothing of it may be used below.
    const bool deleted = CSimpleMeasureChunk::Delete(transaction);
    EndStep(transaction);
    return deleted;
}

bool CDynaSymbolChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (MatchesAnySymbolTool(flags, toolId, extra) || (flags & TOOL_FLAG_ANY)) return true;
    if (!(flags & (TOOL_FLAG_PALETTE | TOOL_FLAG_TOOL))) return false;
    return toolId == 0 || (toolId >= kToolPpp && toolId <= kToolFff) || toolId == kToolPppp || toolId == kToolFfff ||
           toolId == kToolFortepiano;
}

UINT CDynaSymbolChunk::GetToolId() const
{
    return kDynamicsKinds[std::min<int>(GetKind(), kLastKind)].toolId;
}

void CDynaSymbolChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CSimpleMeasureChunk::WriteBody(stream, markedOnly);
    stream.Write(static_cast<DWORD>(m_velocity), 2);
    stream.WriteCString(m_text, QSN_CODE_1252);
}

void CDynaSymbolChunk::Read(CQsnReadStream& stream)
{
    CSimpleMeasureChunk::Read(stream);
    m_velocity = stream.ReadWord();
    m_text = stream.ReadCString(QSN_CODE_1252);
}

// ---------------------------------------------------------------------------------------------
// Expression

bool CExpressionChunk::Delete(COperationTransaction* transaction)
{
    BeginStep(transaction, IDS_DELETE_EXPRESSION);
    ChangeUncommonName(*this, transaction, CString());
    UpdateWidth();
    // Without a history the symbol is destroyed here: nothing of it may be used below.
    const bool deleted = CSimpleMeasureChunk::Delete(transaction);
    EndStep(transaction);
    return deleted;
}

bool CExpressionChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (MatchesAnySymbolTool(flags, toolId, extra) || (flags & TOOL_FLAG_ANY)) return true;
    if ((flags & TOOL_FLAG_PALETTE) && (toolId == 0 || toolId == kToolId)) return true;
    return (flags & TOOL_FLAG_TOOL) && toolId == kToolId;
}

void CExpressionChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CSimpleMeasureChunk::WriteBody(stream, markedOnly);
    stream.WriteCString(m_text, QSN_CODE_1252);
}

void CExpressionChunk::Read(CQsnReadStream& stream)
{
    CSimpleMeasureChunk::Read(stream);
    m_text = stream.ReadCString(QSN_CODE_1252);
}

void CExpressionChunk::CopyOwnValuesTo(CSimpleMeasureChunk& copy, COperationTransaction* transaction) const
{
    if (!m_text.IsEmpty()) ChangeUncommonName(copy, transaction, m_text);
    copy.UpdateWidth();
}

CExpressionChunk* InsertExpression(COperationTransaction* transaction, CMeasure* measure, int position)
{
    if (!measure) return nullptr;
    if (transaction && transaction->HasHistory()) {
        const DWORD id = transaction->NewObjectId();
        transaction->Begin(IDS_INSERT_EXPRESSION);
        const bool added = transaction->Add(std::make_unique<COpSimpleMeasureChunkIns>(measure, TAG_EXPR, 0, id, position));
        transaction->End();
        return added ? dynamic_cast<CExpressionChunk*>(measure->FindChunkById(id)) : nullptr;
    }
    CSystemManager* grid = measure->GetSystemManager();
    const DWORD id = transaction ? transaction->NewObjectId() : grid ? grid->NewObjectId() : 0;
    auto expression = std::make_unique<CExpressionChunk>(id);
    expression->SetPosition(position);
    return dynamic_cast<CExpressionChunk*>(measure->AddChunk(std::move(expression)));
}

// ---------------------------------------------------------------------------------------------
// Breath and rehearsal marks

CBreathChunk::CBreathChunk(DWORD id) : CSimpleMeasureChunk(TAG_BRTH, id, kSymbolPlacement) { SetWidth(1); }

bool CBreathChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (MatchesAnySymbolTool(flags, toolId, extra)) return true;
    return (flags & TOOL_FLAG_PALETTE) && (toolId == 0 || toolId == kToolId);
}

CRehearsalChunk::CRehearsalChunk(DWORD id, int number) : CSimpleMeasureChunk(TAG_FING, id, kSymbolPlacement)
{
    SetKind(static_cast<WORD>(std::clamp(number, 0, 0xFFFF)));
    UpdateWidth();
}

bool CRehearsalChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (MatchesAnySymbolTool(flags, toolId, extra)) return true;
    return (flags & TOOL_FLAG_PALETTE) && (toolId == 0 || (toolId >= kFirstToolId && toolId <= kToolLastRehearsal));
}

UINT CRehearsalChunk::GetToolId() const { return kFirstToolId + std::min<UINT>(GetKind(), kLastNumber); }

void CRehearsalChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CSimpleMeasureChunk::WriteBody(stream, markedOnly);
    stream.Write(IsHidden() ? 1 : 0, 1);
}

void CRehearsalChunk::Read(CQsnReadStream& stream)
{
    CSimpleMeasureChunk::Read(stream);
    SetHidden(stream.ReadByte() != 0);
}
