/*
 * Carries the two measure elements that set a playback tempo: their values, edits, moves in time,
 * deletion, screen item, tool matching and stream records. Edits follow one pattern: a transaction
 * with a history receives an operation, otherwise the setter runs at once and tells the MIDI
 * builder, if one exists. Both classes answer in quarter notes per minute, the mark by converting
 * its own beat and the word by falling back on the score when its bpm is 0. Loading fills the
 * tempo fields directly, in exactly the order in which they were written.
 */
#include "score/elements/TempoChunk.h"
#include "score/model/MidiScoreBuilder.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "res/strings/StringIds.h"
#include "score/model/Measure.h"
#include "score/model/NoteValues.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/ElementValueOperations.h"
#include "undo/ops/SymbolOperations.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// One row per word kind, at index kind - 1. The bpm here counts only when the application setting
// is missing or negative.
struct TempoWordKind {
    UINT toolId;
    int bpmProperty;
    int defaultBpm;
    // Passed to SetWidth just as a custom text's length is, but not always the word's letter
    // count: Allegro has 7 letters and 6 here.
    int width;
};

// Kinds 1..9: Lento, Largo, Adagio, Andante, Allegro, Allegretto, Presto, Prestissimo, a tempo.
constexpr TempoWordKind kWordKinds[9] = {
    {16518, PROP_TEMPO_BPM_BASE + 1, 30, 5},  {16519, PROP_TEMPO_BPM_BASE + 2, 60, 5},
    {16520, PROP_TEMPO_BPM_BASE + 3, 90, 6},  {16521, PROP_TEMPO_BPM_BASE + 4, 120, 7},
    {16522, PROP_TEMPO_BPM_BASE + 5, 150, 6}, {16523, PROP_TEMPO_BPM_BASE + 6, 180, 8},
    {16524, PROP_TEMPO_BPM_BASE + 7, 210, 5}, {16525, PROP_TEMPO_BPM_BASE + 8, 240, 10},
    {16562, PROP_A_TEMPO_BPM, 0, 6},
};
// These repeat ids from the table and must stay in step with it. The first eight words run without
// a gap from 16518 to 16525; "a tempo" lies apart at 16562, so the range tests name it separately.
constexpr UINT kToolAllegro = 16522;
constexpr UINT kToolLento = 16518;
constexpr UINT kToolPrestissimo = 16525;
constexpr UINT kToolATempo = 16562;

const TempoWordKind* WordKind(int kind)
{
    // Kind 1 gives row 0 and kind 9 row 8; any other kind gives null, which callers must handle
    // unless they clamp first.
    return kind >= 1 && kind <= 9 ? &kWordKinds[kind - 1] : nullptr;
}

// An application setting, or its built-in default when no application runs (tools, tests).
int AppSettingOr(int id, int fallback)
{
    const IPropertiesOwner* app = GetApplicationProperties();
    if (!app || !app->GetHiddenTree()) return fallback;
    const int value = app->GetHiddenInt(id);
    // Only a negative value counts as unset. A setting of 0 is kept, and a word with bpm 0 follows
    // the score's tempo.
    return value < 0 ? fallback : value;
}

// Flags common to the tempo elements: a direct hit, every element, or the symbols tool.
bool MatchesAnyTempoTool(DWORD flags, UINT toolId, DWORD extra)
{
    if ((extra & 1) || (flags & (TOOL_FLAG_ALL | TOOL_FLAG_ANY))) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

void BeginStep(COperationTransaction* transaction, UINT label)
{
    // A null transaction is accepted. The step opens even when there is no history, so each
    // BeginStep needs its EndStep on every path.
    if (transaction) transaction->Begin(label);
}

void EndStep(COperationTransaction* transaction)
{
    if (transaction) transaction->End();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Moving in time

void ITempoChange::MoveChunkToTime(CMeasureChunk& chunk, COperationTransaction* transaction, CMidiSystem*, int time)
{
    CMeasure* measure = chunk.GetMeasure();
    if (!measure) return;
    // A MIDI bar other than the one of the measure's MIDI partner moves the element first into
    // the same staff's measure of that bar's score bar; that needs the MIDI model's bars.
    int position = measure->TimeToPosition(time);
    if (position == chunk.GetPosition()) return;
    // Starts out equal to the wanted position, so a refusal that suggests nothing else leaves the
    // target unchanged.
    int proposal = position;
    if (!chunk.CanPlaceAt(position, proposal)) position = proposal;
    chunk.ChangePosition(transaction, position);
}

// ---------------------------------------------------------------------------------------------
// Metronome mark

CTempoMarkChunk::CTempoMarkChunk(DWORD id) : CMeasureSimplePosChunk(TAG_TEMK, id, kPlacement) {}

void CTempoMarkChunk::GetTempoMark(int& noteValue, int& dots, int& bpm) const
{
    noteValue = m_noteValue;
    dots = m_dots;
    bpm = m_bpm;
}

void CTempoMarkChunk::SetTempoMark(int noteValue, int dots, int bpm, bool displayed)
{
    m_noteValue = noteValue;
    m_dots = dots;
    m_bpm = bpm;
    m_displayed = displayed;
    // Told only after all four fields are stored, so the builder never meets a half-changed mark.
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->ElementChanged(*this);
}

// The values go either into the operation or straight into the fields, never both. The current
// displayed flag is passed along so that it stays as it is.
void CTempoMarkChunk::ChangeTempoMark(COperationTransaction* transaction, int noteValue, int dots, int bpm)
{
    BeginStep(transaction, IDS_TEMPO_MARK_PROPERTIES);
    if (transaction && transaction->HasHistory())
        transaction->Add(std::make_unique<COpTempoMarkData>(this, noteValue, dots, bpm, m_displayed));
    else
        SetTempoMark(noteValue, dots, bpm, m_displayed);
    EndStep(transaction);
}

int CTempoMarkChunk::GetQuarterBpm() const { return TempoToQuarterBpm(m_noteValue, m_dots, m_bpm); }

void CTempoMarkChunk::ChangeQuarterBpm(COperationTransaction* transaction, int quarterBpm)
{
    // Note value and dots stay and only the count changes: a half-note mark asked for 100 quarters
    // per minute becomes 50.
    ChangeTempoMark(transaction, m_noteValue, m_dots, QuarterBpmToTempo(quarterBpm, m_noteValue, m_dots));
}

void CTempoMarkChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* midiBar, int time)
{
    MoveChunkToTime(*this, transaction, midiBar, time);
}

bool CTempoMarkChunk::Delete(COperationTransaction* transaction)
{
    BeginStep(transaction, IDS_REMOVE_TEMPO_MARK);
    // Passes the present values, so nothing changes, but a history gets an entry for them ahead of
    // the deletion. This call opens and closes its own step inside the one begun above.
    ChangeTempoMark(transaction, m_noteValue, m_dots, m_bpm);
    ChangeHidden(transaction, false);
    // Without a history the mark is destroyed here: nothing of it may be used below.
    const bool deleted = CMeasureSimplePosChunk::Delete(transaction);
    EndStep(transaction);
    return deleted;
}

void CTempoMarkChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    if (!pool || !m_displayed || !GetsScreenItems()) return;
    // The offset is added after the x in the measure has been truncated.
    const long long x = GetItemX(xOffset);
    const long long placement = GetPlacementHeight();
    // With x 1000 and unit 100 the item spans 950 to 1800. The sums are done in long long so that
    // eight units added to a large x cannot overflow an int.
    NewScreenItem(pool, list, x - unit / 2, placement, x + static_cast<long long>(kItemUnits) * unit, placement + kItemHeight,
                  static_cast<int>(x));
}

bool CTempoMarkChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (MatchesAnyTempoTool(flags, toolId, extra)) return true;
    // The range ends at the mark's own tool 16528, so the tempo word tools select marks too. The
    // reverse does not hold: the word's range stops at 16525.
    return (flags & TOOL_FLAG_PALETTE) && (toolId == 0 || (toolId >= kToolLento && toolId <= kToolId) || toolId == kToolATempo);
}

void CTempoMarkChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureSimplePosChunk::WriteBody(stream, markedOnly);
    // Six bytes follow the base body: 1, 1, 2, 1 and 1. Read takes them in the same order, and the
    // two-byte bpm holds at most 65535.
    stream.Write(static_cast<DWORD>(m_noteValue), 1);
    stream.Write(static_cast<DWORD>(m_dots), 1);
    stream.Write(static_cast<DWORD>(m_bpm), 2);
    stream.Write(IsHidden() ? 1 : 0, 1);
    stream.Write(m_displayed ? 1 : 0, 1);
}

void CTempoMarkChunk::Read(CQsnReadStream& stream)
{
    CMeasureSimplePosChunk::Read(stream);
    m_noteValue = stream.ReadByte();
    m_dots = stream.ReadByte();
    m_bpm = stream.ReadWord();
    // Repeats the hidden flag of the base body; being read last, it is the one that counts.
    SetHidden(stream.ReadByte() != 0);
    // Older records have no such byte. Reading one anyway would take the first byte of whatever
    // comes next, so those marks simply count as displayed.
    m_displayed = stream.GetVersion() >= kVersionDisplayed ? stream.ReadByte() != 0 : true;
}

CTempoMarkChunk* InsertTempoMark(COperationTransaction* transaction, CMeasure* measure, int position, DWORD id)
{
    if (!measure) return nullptr;
    if (transaction && transaction->HasHistory()) {
        if (!transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, TAG_TEMK, position, id, 0))) return nullptr;
        // The operation creates the mark, so it is looked up by its id afterwards; the result is
        // null if the measure does not hold it at this point.
        return dynamic_cast<CTempoMarkChunk*>(measure->FindChunkById(id));
    }
    auto mark = std::make_unique<CTempoMarkChunk>(id);
    // Set before the measure takes ownership, so the mark arrives already in place. A null from
    // AddChunk passes through the cast as null.
    mark->SetPosition(position);
    return dynamic_cast<CTempoMarkChunk*>(measure->AddChunk(std::move(mark)));
}

// ---------------------------------------------------------------------------------------------
// Tempo word

CTempoSymbolChunk::CTempoSymbolChunk(DWORD id, int kind) : CSimpleMeasureChunk(TAG_TEMP, id, kPlacement)
{
    // Kind 0 becomes 1 and kind 12 becomes 9. This must come first, since the default bpm and the
    // width below are both taken from the kind.
    SetKind(static_cast<WORD>(std::clamp(kind, kFirstKind, kATempo)));
    m_bpm = DefaultBpmOfKind(GetKind());
    UpdateWidth();
}

int CTempoSymbolChunk::DefaultBpmOfKind(int kind)
{
    // The clamp guarantees a row, which is why the pointer is used without a null test.
    const TempoWordKind* k = WordKind(std::clamp(kind, kFirstKind, kATempo));
    return AppSettingOr(k->bpmProperty, k->defaultBpm);
}

void CTempoSymbolChunk::SetBpm(int bpm)
{
    m_bpm = bpm;
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->ElementChanged(*this);
}

bool CTempoSymbolChunk::ChangeTempo(COperationTransaction* transaction, int bpm)
{
    // The step is opened only with a history, and a refused operation is reported as false. The
    // direct path cannot fail.
    if (transaction && transaction->HasHistory()) {
        transaction->Begin(IDS_TEMPO_PROPERTIES);
        const bool added = transaction->Add(std::make_unique<COpChangeTempo>(this, bpm));
        transaction->End();
        return added;
    }
    SetBpm(bpm);
    return true;
}

void CTempoSymbolChunk::RecordOwnValues(COperationTransaction& transaction)
{
    // Adds to the transaction without testing for a history, so the caller must have done that.
    // The bpm is recorded unchanged, the text as empty.
    transaction.Add(std::make_unique<COpChangeTempo>(this, m_bpm));
    transaction.Add(std::make_unique<COpMeasureChunkSetUncommonName>(this, CString()));
}

void CTempoSymbolChunk::CopyOwnValuesTo(CSimpleMeasureChunk& copy, COperationTransaction* transaction) const
{
    // The cast is unchecked: the caller must pass a tempo word.
    auto& word = static_cast<CTempoSymbolChunk&>(copy);
    const bool recorded = transaction && transaction->HasHistory();
    if (recorded) transaction->Add(std::make_unique<COpChangeTempo>(&word, m_bpm));
    else word.SetBpm(m_bpm);
    // Without a custom text the copy keeps its own text and width.
    if (m_text.IsEmpty()) return;
    if (recorded) transaction->Add(std::make_unique<COpMeasureChunkSetUncommonName>(&word, m_text));
    else word.SetText(m_text);
    // SetText does not touch the width, so it is refreshed once the text is in place.
    word.UpdateWidth();
}

int CTempoSymbolChunk::GetQuarterBpm() const
{
    // 0 is not a tempo but a reference to the score's default, looked up through measure, system
    // and part at each call. A gap anywhere in that chain gives 120.
    if (m_bpm != 0) return m_bpm;
    const CMeasure* measure = GetMeasure();
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    const CPart* part = bar ? bar->GetPart() : nullptr;
    const CScore* score = part ? part->GetScore() : nullptr;
    return score ? score->GetQuarterTempo() : kDefaultQuarterTempo;
}

void CTempoSymbolChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* midiBar, int time)
{
    MoveChunkToTime(*this, transaction, midiBar, time);
}

void CTempoSymbolChunk::UpdateWidth()
{
    // A custom text takes precedence over the kind: an Allegro reading "Tempo I" gets 7, without
    // the text 6.
    if (HasText()) SetWidth(m_text.GetLength());
    else if (const TempoWordKind* k = WordKind(GetKind())) SetWidth(k->width);
}

bool CTempoSymbolChunk::Delete(COperationTransaction* transaction)
{
    BeginStep(transaction, IDS_DELETE_SYMBOL);
    // Without a history the word is destroyed here: nothing of it may be used below.
    const bool deleted = CSimpleMeasureChunk::Delete(transaction);
    EndStep(transaction);
    return deleted;
}

bool CTempoSymbolChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (MatchesAnyTempoTool(flags, toolId, extra)) return true;
    return (flags & TOOL_FLAG_PALETTE) && (toolId == 0 || (toolId >= kToolLento && toolId <= kToolPrestissimo) || toolId == kToolATempo);
}

UINT CTempoSymbolChunk::GetToolId() const
{
    const TempoWordKind* k = WordKind(GetKind());
    return k ? k->toolId : kToolAllegro;
}

void CTempoSymbolChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CSimpleMeasureChunk::WriteBody(stream, markedOnly);
    // A bpm of 0 is written as it is, not resolved, so the word still follows the score's tempo
    // after loading.
    stream.Write(static_cast<DWORD>(m_bpm), 2);
    stream.WriteCString(m_text, QSN_CODE_1252);
    stream.Write(IsHidden() ? 1 : 0, 1);
}

void CTempoSymbolChunk::Read(CQsnReadStream& stream)
{
    CSimpleMeasureChunk::Read(stream);
    m_bpm = stream.ReadWord();
    m_text = stream.ReadCString(QSN_CODE_1252);
    // Comes after the text, whose length varies, so the text must be read first for this byte to
    // be found.
    SetHidden(stream.ReadByte() != 0);
}
