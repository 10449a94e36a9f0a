/*
 * Holds a metre and the list of bars that use it, and keeps the two directions of that link in
 * step: the bar's pointer to the signature and the signature's list. AddSystem and RemoveSystem
 * change both sides, while ForgetSystem changes only the list. The first listed bar counts as the
 * start, so the list has to be sorted after bars are added or renumbered. SetFraction checks the
 * values, also those from Read, and tells the MIDI side of each listed bar. Edits with an undo
 * history become operations, the others act at once.
 */
#include "score/elements/TimeSignatureChunk.h"

#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/SignatureOperations.h"

#include <algorithm>

namespace {

// A bar's MIDI system takes the bar's metre in force.
void NotifyMidiPartner(CSystem* bar)
{
    if (CMidiSyncObject* midi = bar ? bar->GetMidiObject() : nullptr) midi->OnScoreTimeSignatureChanged();
}

// Tool ids of the time-signature tools.
constexpr UINT kToolCommonTime = 16474;
constexpr UINT kToolLastFraction = 16481;
constexpr UINT kToolOtherFraction = 16497;

struct ToolRow {
    int numerator;
    int denominator;
    UINT tool;
};
// Denominator 0 stands for the symbol forms, so 4 over 0 and 4 over 4 are separate rows with
// separate tools.
constexpr ToolRow kToolRows[] = {
    {4, 0, kToolCommonTime}, {2, 0, 16475}, {2, 2, 16476}, {2, 4, 16477},
    {3, 4, 16478}, {4, 4, 16479}, {3, 8, 16480}, {6, 8, kToolLastFraction},
};

// The ids of the table form one unbroken range, so two comparisons cover them; the tool for other
// fractions lies outside it and is tested by itself.
bool IsTimeTool(UINT tool) { return (tool >= kToolCommonTime && tool <= kToolLastFraction) || tool == kToolOtherFraction; }

} // namespace

CTimeSignatureChunk::CTimeSignatureChunk(DWORD id) : CChunk(TAG_TMSG, id) { InitLinks(); }

CTimeSignatureChunk::~CTimeSignatureChunk()
{
    for (CSystem* bar : m_bars)
        if (bar) bar->DropTimeSignature(this);
}

bool CTimeSignatureChunk::IsValidFraction(int numerator, int denominator)
{
    if (numerator < 1 || numerator > kMaxNumerator) return false;
    if (denominator == 0) return numerator == 4 || numerator == 2;
    // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 6 & 5 is 4 and
    // fails.
    return denominator >= 1 && denominator <= kMaxDenominator && (denominator & (denominator - 1)) == 0;
}

void CTimeSignatureChunk::SetFraction(int numerator, int denominator, bool courtesy)
{
    if (IsValidFraction(numerator, denominator)) {
        m_numerator = numerator;
        m_denominator = denominator;
    } else {
        m_numerator = 4;
        m_denominator = 4;
    }
    m_courtesy = courtesy;
    // The MIDI systems of the bars take the new metre.
    for (CSystem* bar : m_bars) NotifyMidiPartner(bar);
}

void CTimeSignatureChunk::ChangeFraction(COperationTransaction* transaction, int numerator, int denominator, bool courtesy)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpTimeSignatureChg>(this, numerator, denominator, courtesy));
        return;
    }
    SetFraction(numerator, denominator, courtesy);
}

void CTimeSignatureChunk::ChangeHidden(COperationTransaction* transaction, bool hidden)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Begin(IDS_CHANGE_CHUNK_VISIBILITY);
        transaction->Add(std::make_unique<COpHideTimeSignature>(this, hidden));
        transaction->End();
        return;
    }
    SetHidden(hidden);
}

bool CTimeSignatureChunk::Delete(COperationTransaction* transaction)
{
    if (!GetFirstSystem()) return false;
    if (!transaction || !transaction->HasHistory()) return DeleteTimeSignatureChunk(this);   // destroys this signature
    // The re-created signature is the shown common-time symbol: its values come back on undo.
    transaction->Begin(IDS_UNDO_CHANGE_TIME_SIGNATURE);
    // Recorded before the deletion although nothing changes: undo runs backwards, so the signature
    // is re-created first and then gets its visibility and its values.
    transaction->Add(std::make_unique<COpTimeSignatureChg>(this, m_numerator, m_denominator, m_courtesy));
    ChangeHidden(transaction, false);
    const bool removed = transaction->Add(std::make_unique<COpTimeSignatureDel>(this));
    transaction->End();
    return removed;
}

CTimeSignatureChunk* InsertTimeSignature(COperationTransaction* transaction, CSystem* bar, DWORD id)
{
    if (!bar) return nullptr;
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpTimeSignatureIns>(bar, id));
    else InsertTimeSignatureChunk(bar, id);
    return bar->GetTimeSignature();
}

int CTimeSignatureChunk::GetMeasureDuration() const
{
    // Both symbols last a whole note, so 2 over 0 gives 172032 just as 4 over 0 does.
    if (m_denominator == 0) return kWholeNote;
    // 7/8 gives 7 * 172032 / 8 = 150528. 172032 divides evenly by each accepted denominator up to
    // 64, so nothing is rounded away.
    return static_cast<int>(static_cast<long long>(m_numerator) * kWholeNote / m_denominator);
}

int CTimeSignatureChunk::GetBeatDuration() const
{
    if (m_denominator != 0) return kWholeNote / m_denominator;
    // The symbol's numerator counts the beats in the whole note: 4 gives 43008 and 2 gives 86016.
    return m_numerator != 0 ? kWholeNote / m_numerator : kWholeNote;
}

std::pair<int, int> CTimeSignatureChunk::GetFraction() const
{
    return {m_numerator, m_denominator == 0 ? m_numerator : m_denominator};
}

void CTimeSignatureChunk::AddSystem(CSystem* bar, bool sort)
{
    if (!bar) return;
    bar->SetTimeSignature(this);
    if (std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) m_bars.push_back(bar);
    if (sort) SortSystems();
    NotifyMidiPartner(bar);
}

void CTimeSignatureChunk::RemoveSystem(CSystem* bar, bool remove)
{
    if (!bar) return;
    // A bar that already points to another signature keeps that pointer; only its entry in this
    // list goes.
    if (bar->GetTimeSignature() == this) bar->SetTimeSignature(nullptr);
    ForgetSystem(bar);
    SortSystems();
    // This has to stay the last step, since the grid destroys this object in the call.
    if (remove && m_bars.empty())
        if (CSystemManager* grid = bar->GetGrid()) grid->DestroyTimeSignature(this);
}

void CTimeSignatureChunk::ForgetSystem(const CSystem* bar)
{
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
}

CSystem* CTimeSignatureChunk::GetSystem(int i) const
{
    return i >= 0 && i < GetSystemCount() ? m_bars[static_cast<size_t>(i)] : nullptr;
}

void CTimeSignatureChunk::SortSystems()
{
    // The comparison reads every bar, so the list may not hold null; AddSystem refuses null for
    // that reason too.
    std::stable_sort(m_bars.begin(), m_bars.end(), [](const CSystem* a, const CSystem* b) { return a->GetIndex() < b->GetIndex(); });
}

UINT CTimeSignatureChunk::GetToolId() const
{
    for (const ToolRow& row : kToolRows)
        if (row.numerator == m_numerator && row.denominator == m_denominator) return row.tool;
    // A fraction without a row, such as 5/4, belongs to the general fraction tool.
    return kToolOtherFraction;
}

bool CTimeSignatureChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (extra & 1) return true;
    if ((flags & TOOL_FLAG_TOOL) && IsTimeTool(toolId)) return true;
    if ((flags & TOOL_FLAG_PALETTE) && (toolId == 0 || IsTimeTool(toolId))) return true;
    if (flags & (TOOL_FLAG_ALL | TOOL_FLAG_ANY)) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

void CTimeSignatureChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    stream.Write(static_cast<DWORD>(m_numerator), 4);
    stream.Write(static_cast<DWORD>(m_denominator), 4);
    stream.Write(m_courtesy ? 1 : 0, 1);
    stream.Write(IsHidden() ? 1 : 0, 1);
}

void CTimeSignatureChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);
    const int numerator = static_cast<int>(stream.ReadDword());
    const int denominator = static_cast<int>(stream.ReadDword());
    const bool courtesy = stream.ReadByte() != 0;
    SetHidden(stream.ReadByte() != 0);
    // Set last, after all four fields are read, so the fraction passes the same check as an edit
    // and a bad one becomes 4/4.
    SetFraction(numerator, denominator, courtesy);
}
