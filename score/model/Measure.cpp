#include "score/model/Measure.h"
#include "score/model/BarTimesDeferral.h"
#include "score/model/MidiGridPartner.h"
#include "score/model/Part.h"
#include "score/model/PitchPassHint.h"

#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Staff.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/DurationOperations.h"
#include "undo/ops/MeasureOperations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// A beam's segment in a measure: it joins stems that are in place already and changes no
// element's duration, so adding or removing one leaves the bar's times as they are.
constexpr DWORD kBeamSegmentTag = MakeTag("bea~");

// Set while a note or rest insertion without history looks for its event: a new event then gets
// an entry at once, and that addition recomputes the bar's times, so the event's own addition
// leaves them alone.
thread_local bool t_entryFollows = false;

class CEntryFollowsScope {
public:
    explicit CEntryFollowsScope(bool on) : m_was(t_entryFollows) { t_entryFollows = on; }
    ~CEntryFollowsScope() { t_entryFollows = m_was; }
    CEntryFollowsScope(const CEntryFollowsScope&) = delete;
    CEntryFollowsScope& operator=(const CEntryFollowsScope&) = delete;

private:
    bool m_was;
};

// The element tags a measure takes from the file.
const DWORD kMeasureElementTags[] = {
    MakeTag("acc["), MakeTag("acc]"), MakeTag("al8["), MakeTag("al8]"), MakeTag("bend"), MakeTag("brth"),
    MakeTag("chpr"), MakeTag("clef"), MakeTag("cre["), MakeTag("cre]"), MakeTag("ctrl"), MakeTag("dyn["),
    MakeTag("dyn]"), MakeTag("dyns"), MakeTag("expr"), MakeTag("fing"), MakeTag("guch"), MakeTag("kepr"),
    MakeTag("meta"), MakeTag("oss["), MakeTag("oss]"), MakeTag("pchg"), MakeTag("pedl"), MakeTag("ped^"),
    MakeTag("slu["), MakeTag("slu]"), MakeTag("sysx"), MakeTag("temk"), MakeTag("temp"), MakeTag("text"),
    MakeTag("tri["), MakeTag("tri]"), MakeTag("tup["), MakeTag("tup]"), MakeTag("vert"),
};

bool IsMeasureElementTag(DWORD tag)
{
    return std::find(std::begin(kMeasureElementTags), std::end(kMeasureElementTags), tag) != std::end(kMeasureElementTags);
}

constexpr UINT kStepShowHideMeasure = 44000;

int ClampToInt(double value)
{
    if (!(value == value)) return 0;
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace

CMeasure::CMeasure(DWORD id) : CScoreObject(TAG_MEAS, id) { InitLinks(); }

CMeasure::~CMeasure()
{
    // The events leave their marks' lists together: one by one, a mark over a long staff would be
    // searched for every event of it.
    {
        std::vector<CVerticalEventChunk*> events;
        events.reserve(m_chunks.size());
        for (const auto& chunk : m_chunks)
            if (chunk->GetTag() == TAG_VERT)
                if (auto* event = ExactCast<CVerticalEventChunk>(chunk.get()); event && event->GetDynamics()) events.push_back(event);
        CVerticalEventChunk::DropDynamicsOf(events);
    }
    // The elements go first: a clef of this measure clears the clef links that point to it.
    while (!m_chunks.empty()) {
        std::unique_ptr<CMeasureChunk> chunk = std::move(m_chunks.front());
        m_chunks.erase(m_chunks.begin());
        chunk.reset();
    }
    SetStartClef(nullptr);
    SetEndClef(nullptr);
    SetStartDynamics(nullptr);
    SetEndDynamics(nullptr);
    if (m_key) m_key->ForgetMeasure(this);
    m_key = nullptr;
    m_loadedKey.reset();
}

void CMeasure::SetStartDynamics(CDynaSymbolChunk* mark)
{
    if (mark == m_startDynamics) return;
    if (m_startDynamics) m_startDynamics->RemoveUser(this, CDynaSymbolChunk::USERS_STARTING);
    m_startDynamics = mark;
    if (mark) mark->AddUser(this, CDynaSymbolChunk::USERS_STARTING);
}

void CMeasure::SetEndDynamics(CDynaSymbolChunk* mark)
{
    if (mark == m_endDynamics) return;
    if (m_endDynamics) m_endDynamics->RemoveUser(this, CDynaSymbolChunk::USERS_ENDING);
    m_endDynamics = mark;
    if (mark) mark->AddUser(this, CDynaSymbolChunk::USERS_ENDING);
}

void CMeasure::DropDynamics(CDynaSymbolChunk* mark)
{
    if (!mark) return;
    if (m_startDynamics == mark) SetStartDynamics(nullptr);
    if (m_endDynamics == mark) SetEndDynamics(nullptr);
    // A mark that lists the measure without being its dynamics lets it go as well.
    mark->RemoveUser(this, CDynaSymbolChunk::USERS_STARTING);
    mark->RemoveUser(this, CDynaSymbolChunk::USERS_ENDING);
}

void CMeasure::UpdatePedals()
{
    // A copy made here goes to another staff's measure, so this list stays as it is.
    for (const auto& c : m_chunks) {
        if (c->GetTag() == TAG_PEDL) static_cast<CPedalChunk*>(c.get())->UpdateVisitingPedals();
        else if (auto* step = dynamic_cast<CLongPedalStepChunk*>(c.get())) step->RefreshCopies();
    }
}

void CMeasure::SetSystem(CSystem* bar, bool visible)
{
    m_bar = bar;
    m_visible = visible;
}

void CMeasure::RemoveFromGrid(CScoreObjectList* removed)
{
    if (m_staff) m_staff->TakeMeasure(m_staff->IndexOfMeasure(this), true);
    DestroyInto(removed);
}

void CMeasure::DestroyInto(CScoreObjectList* removed)
{
    // The MIDI track drops the measure's partner while the measure still knows its cell.
    if (CSystemManager* grid = GetSystemManager(); grid && GetMidiObject())
        if (IMidiGridPartner* midi = IMidiGridPartner::Of(grid->GetPart())) midi->OnMeasureRemoving(*this);
    std::unique_ptr<CMeasure> self = m_bar ? m_bar->TakeMeasure(m_bar->IndexOfMeasure(this)) : nullptr;
    SetStartClef(nullptr);
    SetEndClef(nullptr);
    if (CKeySignatureChunk* key = m_key) {
        if (removed && key->GetMeasureCount() == 1 && key->IsFirstMeasure(this)) removed->push_back(key);
        key->RemoveMeasure(this, true);
    }
    if (!self) return;
    if (removed) removed->push_back(this);
    self.reset();   // destroys this measure
}

void CMeasure::Delete(COperationTransaction* transaction)
{
    if (transaction && transaction->HasHistory()) {
        // Elements whose deletion cannot be recorded keep the measure.
        if (!CanRecordDeletion()) return;
        HandOnKeyAndClef(*transaction);
        // An element goes with its anchor; its segments go with their measures.
        for (CLongChunkData* record : GetAnchoredElements()) record->Delete(transaction, 0);
        if (!RecordDeleteElements(*transaction)) return;
        RecordResetToNew(*transaction);
        transaction->Add(std::make_unique<COpMeasureDel>(this));
        return;
    }
    CStaff* staff = m_staff;
    CSystemManager* grid = GetSystemManager();
    CMeasure* next = GetNextMeasure();
    // A key signature that begins here goes; without a history it is not handed on.
    if (OwnsKeySignature()) m_key->Delete(transaction);
    // A clef change inside the measure: the next measure starts with a clef of the end clef's kind.
    if (next && grid && m_startClef != m_endClef && m_endClef && next->GetStartClef() == m_endClef)
        next->CreateStartClef(*m_endClef, grid->NewObjectId());
    // The content goes with the measure (the MIDI partner's events once the MIDI model exists).
    RemoveFromGrid(nullptr);
    if (staff) staff->RelinkClefs();
}

void CMeasure::HandOnKeyAndClef(COperationTransaction& transaction)
{
    CMeasure* next = GetNextMeasure();
    // A key signature that begins here goes; the next measure keeps the key it had.
    if (OwnsKeySignature()) {
        const int count = m_key->GetCount();
        const int kind = m_key->GetKind();
        const bool courtesy = m_key->IsCourtesy();
        const bool nextUsedIt = next && next->m_key == m_key;
        m_key->Delete(&transaction);
        if (nextUsedIt && !next->OwnsKeySignature())
            if (CKeySignatureChunk* key = InsertKeySignature(&transaction, transaction.NewObjectId(), next); key && next->OwnsKeySignature())
                key->ChangeKey(&transaction, count, kind, courtesy);
    }
    // A clef change inside the measure: the next measure starts with a clef of the end clef's kind.
    if (next && m_startClef != m_endClef && m_endClef && next->GetStartClef() == m_endClef) {
        const int kind = m_endClef->GetKind();
        if (CClefChunk* clef = InsertClefChunk(&transaction, next, 0, transaction.NewObjectId())) clef->ChangeClef(&transaction, kind);
    }
}

bool CMeasure::CanRecordDeletion() const
{
    for (int c = 0; c < GetChunkCount(); ++c) {
        const CMeasureChunk* chunk = GetChunk(c);
        if (chunk->IsLongChunk()) continue;
        const auto* anchor = dynamic_cast<const CLongChunkEnd*>(chunk);
        if (anchor && !anchor->GetData()) return false;
    }
    return true;
}

bool CMeasure::RecordDeleteElements(COperationTransaction& transaction)
{
    // Last to first, each through its own recorded deletion; an element may take others with it.
    for (int c = GetChunkCount() - 1; c >= 0; --c) {
        if (c >= GetChunkCount()) continue;
        CMeasureChunk* chunk = GetChunk(c);
        if (chunk->IsLongChunk() || dynamic_cast<CLongChunkEnd*>(chunk)) continue;
        chunk->Delete(&transaction);
    }
    for (int c = 0; c < GetChunkCount(); ++c)
        if (!GetChunk(c)->IsLongChunk()) return false;
    return true;
}

std::vector<CLongChunkData*> CMeasure::GetAnchoredElements() const
{
    std::vector<CLongChunkData*> records;
    for (int c = 0; c < GetChunkCount(); ++c) {
        const auto* anchor = dynamic_cast<const CLongChunkEnd*>(GetChunk(c));
        CLongChunkData* record = anchor ? anchor->GetData() : nullptr;
        if (record && std::find(records.begin(), records.end(), record) == records.end()) records.push_back(record);
    }
    return records;
}

void CMeasure::RecordResetToNew(COperationTransaction& transaction)
{
    const CMeasure fresh(0);
    for (int n = 0; n < PARAM_COUNT; ++n)
        if (GetParam(n) != fresh.GetParam(n)) transaction.Add(std::make_unique<COpMeasureParam>(this, n, fresh.GetParam(n)));
    if (!(m_recogRect == fresh.m_recogRect)) transaction.Add(std::make_unique<COpMeasureRecogRect>(this, fresh.m_recogRect));
    if (m_repeatLast) transaction.Add(std::make_unique<COpMeasureMakeRepeatLast>(this, false));
    // A measure made in a cell starts hidden.
    if (m_visible) transaction.Add(std::make_unique<COpHideMeasure>(this, true));
}

void CMeasure::MoveKeyAndClefTo(COperationTransaction* transaction, CMeasure& other)
{
    CSystemManager* grid = GetSystemManager();
    if (!grid || &other == this) return;
    const bool history = transaction && transaction->HasHistory();
    const auto newId = [&] { return history ? transaction->NewObjectId() : grid->NewObjectId(); };
    if (OwnsKeySignature() && !other.OwnsKeySignature() && other.GetStaff()) {
        const int count = m_key->GetCount();
        const int kind = m_key->GetKind();
        const bool courtesy = m_key->IsCourtesy();
        const bool hidden = m_key->IsHidden();
        m_key->Delete(transaction);
        if (CKeySignatureChunk* moved = InsertKeySignature(transaction, newId(), &other); moved && other.OwnsKeySignature()) {
            moved->ChangeKey(transaction, count, kind, courtesy);
            if (hidden) moved->ChangeHidden(transaction, true);
        }
    }
    CClefChunk* clef = m_startClef;
    if (clef && clef->GetMeasure() == this && clef->GetPosition() == 0) {
        const CMeasureChunk* own = other.FindFirstChunk(TAG_CLEF);
        if (own && own->GetPosition() == 0) return;
        const int kind = clef->GetKind();
        const bool hidden = clef->IsHidden();
        std::vector<int> pitches;
        for (int string = 0; string < clef->GetTabStringCount(); ++string) pitches.push_back(clef->GetTabStringPitch(string));
        clef->Delete(transaction);
        // The clef moves whole: kind, visibility and the tuning of a tablature clef.
        if (CClefChunk* moved = InsertClefChunk(transaction, &other, 0, newId())) {
            moved->ChangeClef(transaction, kind);
            if (hidden) moved->ChangeHidden(transaction, true);
            for (size_t string = 0; string < pitches.size(); ++string)
                moved->ChangeTabStringPitch(transaction, static_cast<int>(string), pitches[string]);
            if (!history)
                if (CStaff* staff = other.GetStaff()) staff->RelinkClefs();
        }
    }
}

CSystemManager* CMeasure::GetSystemManager() const { return m_bar ? m_bar->GetGrid() : nullptr; }

CMeasure* CMeasure::AttachToSystemAndStaff(std::unique_ptr<CMeasure> measure, CSystem* bar, CStaff* staff)
{
    if (!measure || !bar || !staff) return nullptr;
    CMeasure* m = measure.get();
    m->m_bar = bar;
    m->m_staff = staff;
    m->m_visible = false;
    bar->SetMeasure(staff->GetIndex(), std::move(measure));
    staff->SetMeasure(bar->GetIndex(), m);
    if (const CMeasure* prev = m->GetPrevMeasure()) {
        if (prev->m_key) prev->m_key->AddMeasure(m);
        m->SetStartClef(prev->m_startClef);
        m->SetEndClef(prev->m_startClef);
    }
    if (IMidiGridPartner* midi = IMidiGridPartner::Of(staff->GetPart())) midi->OnMeasureAdded(*m);
    return m;
}

void CMeasure::SetStartClef(CClefChunk* clef)
{
    if (m_startClef == clef) return;
    if (m_startClef) m_startClef->RemoveMeasureRef(this, false);
    m_startClef = clef;
    if (clef) clef->AddMeasureRef(this, false);
}

void CMeasure::SetEndClef(CClefChunk* clef)
{
    if (m_endClef == clef) return;
    if (m_endClef) m_endClef->RemoveMeasureRef(this, true);
    m_endClef = clef;
    if (clef) clef->AddMeasureRef(this, true);
}

void CMeasure::DropClef(const CClefChunk* clef)
{
    if (m_startClef == clef) m_startClef = nullptr;
    if (m_endClef == clef) m_endClef = nullptr;
}

CClefChunk* CMeasure::PropagateClef(CClefChunk* fromPrevious)
{
    CClefChunk* end = LinkClefs(fromPrevious);
    RecalcPitches();
    return end;
}

CClefChunk* CMeasure::LinkClefs(CClefChunk* fromPrevious)
{
    CClefChunk* start = fromPrevious;
    CClefChunk* last = nullptr;
    for (const auto& chunk : m_chunks) {
        if (chunk->GetTag() != TAG_CLEF) continue;
        auto* clef = static_cast<CClefChunk*>(chunk.get());
        // The last of several clefs at position 0 is the one in force from the start.
        if (clef->GetPosition() == 0) start = clef;
        last = clef;
    }
    SetStartClef(start);
    SetEndClef(last ? last : start);
    return m_endClef;
}

CClefChunk* CMeasure::CreateStartClef(const CClefChunk& model, DWORD id)
{
    auto clef = std::make_unique<CClefChunk>(id);
    clef->SetKind(model.GetKind());
    clef->SetPosition(0);
    CClefChunk* placed = static_cast<CClefChunk*>(AddChunk(std::move(clef)));
    if (placed) PropagateClef(placed);
    return placed;
}

void CMeasure::SetKeySignature(CKeySignatureChunk* key)
{
    if (m_key && key && m_key != key) m_key->RemoveMeasure(this, false);
    m_key = key;
}

void CMeasure::DropKeySignature(const CKeySignatureChunk* key)
{
    if (m_key == key) m_key = nullptr;
}

bool CMeasure::OwnsKeySignature() const { return m_key && m_key->IsFirstMeasure(this); }

CKeySignatureChunk* CMeasure::ChangeKeySignature(COperationTransaction* transaction, int count, int kind, bool keepNext)
{
    count = std::clamp(count, 0, CKeySignatureChunk::kMaxCount);
    if (m_key && m_key->GetCount() == count && m_key->GetKind() == kind) return m_key;
    CSystemManager* grid = GetSystemManager();
    if (!OwnsKeySignature() && (!m_staff || !grid)) return m_key;
    int keptCount = 0;
    int keptKind = 0;
    CMeasure* next = keepNext ? GetNextMeasure() : nullptr;
    if (next && next->m_key) {
        keptCount = next->m_key->GetCount();
        keptKind = next->m_key->GetKind();
    }
    const bool history = transaction && transaction->HasHistory();
    if (history) transaction->Begin(IDS_UNDO_CHANGE_KEY_SIGNATURE);
    if (!OwnsKeySignature()) InsertKeySignature(transaction, history ? transaction->NewObjectId() : grid->NewObjectId(), this);
    if (m_key && OwnsKeySignature()) {
        m_key->ChangeKey(transaction, count, kind, true);
        if (next && next->m_key && (next->m_key->GetKind() != keptKind || next->m_key->GetCount() != keptCount))
            next->ChangeKeySignature(transaction, keptCount, keptKind, false);
    }
    if (history) transaction->End();
    return m_key;
}

int CMeasure::GetParam(int n) const
{
    switch (n) {
    case PARAM_SPACE_ABOVE: return m_spaceAbove;
    case PARAM_SPACE_BELOW: return m_spaceBelow;
    case PARAM_STAFF_SPACE: return m_staffSpace;
    case PARAM_VERTICAL_POSITION: return m_verticalPosition;
    case PARAM_LINE_COUNT: return m_lineCount;
    case PARAM_FIRST_LINE: return m_firstLine;
    case PARAM_HIDDEN_LINES: return static_cast<int>(m_hiddenLines);
    default: return 0;
    }
}

void CMeasure::SetParam(int n, int value)
{
    switch (n) {
    case PARAM_SPACE_ABOVE: m_spaceAbove = value; break;
    case PARAM_SPACE_BELOW: m_spaceBelow = value; break;
    // Saved in 16 bits and read back unsigned.
    case PARAM_STAFF_SPACE: m_staffSpace = std::clamp(value, 0, 0xFFFF); break;
    case PARAM_VERTICAL_POSITION: m_verticalPosition = value; break;
    case PARAM_LINE_COUNT: m_lineCount = std::clamp(value, 0, kMaxLineCount); break;
    case PARAM_FIRST_LINE: m_firstLine = value; break;
    case PARAM_HIDDEN_LINES: m_hiddenLines = static_cast<DWORD>(value); break;
    default: break;
    }
}

void CMeasure::ChangeParam(COperationTransaction* transaction, int n, int value)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpMeasureParam>(this, n, value));
        return;
    }
    SetParam(n, value);
}

void CMeasure::SetSizes(COperationTransaction* transaction, int spaceAbove, int spaceBelow, int staffSpace)
{
    ChangeParam(transaction, PARAM_SPACE_ABOVE, spaceAbove);
    ChangeParam(transaction, PARAM_SPACE_BELOW, spaceBelow);
    ChangeParam(transaction, PARAM_STAFF_SPACE, staffSpace);
}

void CMeasure::ScaleSizes(COperationTransaction* transaction, int percent)
{
    for (int n = PARAM_SPACE_ABOVE; n <= PARAM_STAFF_SPACE; ++n)
        ChangeParam(transaction, n, static_cast<int>(static_cast<long long>(percent) * GetParam(n) / 100));
}

void CMeasure::CopyParamsTo(CMeasure& target, COperationTransaction* transaction, bool withVisibility, bool sizesOnly) const
{
    long long above = m_spaceAbove;
    long long below = m_spaceBelow;
    long long space = m_staffSpace;
    const bool fromOssia = IsOnOssiaStaff();
    const bool toOssia = target.IsOnOssiaStaff();
    if (toOssia && !fromOssia) {
        above /= 4;
        below /= 4;
        space = space * 3 / 4;
    } else if (!toOssia && fromOssia) {
        above *= 4;
        below *= 4;
        space = space * 4 / 3;
    }
    auto narrow = [](long long v) { return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())); };
    target.ChangeParam(transaction, PARAM_SPACE_ABOVE, narrow(above));
    target.ChangeParam(transaction, PARAM_SPACE_BELOW, narrow(below));
    target.ChangeParam(transaction, PARAM_STAFF_SPACE, narrow(space));
    target.ChangeParam(transaction, PARAM_VERTICAL_POSITION, m_verticalPosition);
    if (sizesOnly) return;
    target.ChangeParam(transaction, PARAM_LINE_COUNT, m_lineCount);
    target.ChangeParam(transaction, PARAM_FIRST_LINE, m_firstLine);
    if (!withVisibility) return;
    if (transaction) target.ChangeVisibility(*transaction, m_visible);
    else target.SetVisible(m_visible);
    if (!m_repeatLast) return;
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpMeasureMakeRepeatLast>(&target, true));
    else target.SetRepeatLast(true);
}

void CMeasure::SetLineCount(int n)
{
    if (n == 2) {
        m_hiddenLines = 2;
        m_lineCount = 3;
    } else {
        m_hiddenLines = 0;
        m_lineCount = std::clamp(n, 0, kMaxLineCount);
    }
    m_firstLine = 32773 - m_lineCount;
}

int CMeasure::GetVisibleLineCount() const
{
    const int lines = std::clamp(m_lineCount, 0, 32);
    const DWORD mask = lines >= 32 ? 0xFFFFFFFFu : ((DWORD{1} << lines) - 1);
    return m_lineCount - std::popcount(m_hiddenLines & mask);
}

void CMeasure::ChangeVisibility(COperationTransaction& transaction, bool visible)
{
    transaction.Begin(kStepShowHideMeasure);
    if (transaction.HasHistory()) transaction.Add(std::make_unique<COpHideMeasure>(this, !visible));
    else m_visible = visible;
    transaction.End();
}

void CMeasure::SetRepeatLast(bool flag)
{
    m_repeatLast = flag;
    if (CSystemManager* grid = GetSystemManager(); grid && GetMidiObject())
        if (IMidiGridPartner* midi = IMidiGridPartner::Of(grid->GetPart())) midi->OnMeasureRepeatChanged(*this);
}

int CMeasure::GetSystemWidth() const { return m_bar ? m_bar->GetJustifiedWidth() : 0; }

int CMeasure::GetContentLeft() const { return m_bar ? m_bar->GetLeftInset() : 0; }

int CMeasure::GetContentWidth() const
{
    if (!m_bar) return 0;
    const long long width = static_cast<long long>(m_bar->GetJustifiedWidth()) - m_bar->GetRightInset() - m_bar->GetLeftInset();
    return static_cast<int>(std::clamp<long long>(width, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int CMeasure::GetMinPositionGap() const
{
    const int width = GetContentWidth();
    if (width <= 0) return kNoContentGap;
    const long long gap = static_cast<long long>(m_minimumGap) * 9 / 8;
    return ClampToInt(static_cast<double>(gap) / width * 32768.0);
}

int CMeasure::GetStaffSpaceInPositions() const
{
    const int width = m_bar ? m_bar->GetWidth() : 0;
    if (width <= 0) return kNoContentGap;
    const long long space = static_cast<long long>(m_staffSpace) * 9 / 8;
    return ClampToInt(static_cast<double>(space) / width * 32768.0);
}

CMeasureChunk* CMeasure::GetChunk(int i) const
{
    return i >= 0 && i < GetChunkCount() ? m_chunks[static_cast<size_t>(i)].get() : nullptr;
}

CMeasureChunk* CMeasure::AddChunk(std::unique_ptr<CMeasureChunk> chunk)
{
    if (!chunk || GetChunkCount() >= kMaxChunks) return nullptr;
    CMeasureChunk* placed = chunk.get();
    placed->AttachToMeasure(this);
    m_chunks.push_back(std::move(chunk));
    SortChunks();
    if (placed->GetTag() == TAG_VERT) UpdateLyricLineCount();
    const bool followed = t_entryFollows && placed->GetTag() == TAG_VERT;
    if (m_bar && !followed && placed->GetTag() != kBeamSegmentTag) m_bar->RecalcTimes();
    return placed;
}

CMeasureChunk* CMeasure::InsertChunkAt(std::unique_ptr<CMeasureChunk> chunk, int index)
{
    if (!chunk || GetChunkCount() >= kMaxChunks) return nullptr;
    const int count = GetChunkCount();
    const int position = chunk->GetPosition();
    const bool fits = index >= 0 && index <= count && (index == 0 || GetChunk(index - 1)->GetPosition() <= position) &&
                      (index == count || position <= GetChunk(index)->GetPosition());
    if (!fits) return AddChunk(std::move(chunk));
    CMeasureChunk* placed = chunk.get();
    placed->AttachToMeasure(this);
    m_chunks.insert(m_chunks.begin() + index, std::move(chunk));
    if (placed->GetTag() == TAG_VERT) UpdateLyricLineCount();
    const bool followed = t_entryFollows && placed->GetTag() == TAG_VERT;
    if (m_bar && !followed && placed->GetTag() != kBeamSegmentTag) m_bar->RecalcTimes();
    return placed;
}

int CMeasure::GetChunkIndex(const CMeasureChunk* chunk) const
{
    const auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [chunk](const auto& c) { return c.get() == chunk; });
    return it == m_chunks.end() ? -1 : static_cast<int>(it - m_chunks.begin());
}

std::unique_ptr<CMeasureChunk> CMeasure::RemoveChunk(CMeasureChunk* chunk)
{
    const auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [chunk](const auto& c) { return c.get() == chunk; });
    if (it == m_chunks.end()) return nullptr;
    std::unique_ptr<CMeasureChunk> taken = std::move(*it);
    m_chunks.erase(it);
    taken->DetachFromMeasure(this);
    if (taken->GetTag() == TAG_CLEF && m_staff) m_staff->RelinkClefs();
    if (taken->GetTag() == TAG_VERT) UpdateLyricLineCount();
    if (m_bar && taken->GetTag() != kBeamSegmentTag) m_bar->RecalcTimes();
    return taken;
}

void CMeasure::SortChunks()
{
    const auto byPosition = [](const auto& a, const auto& b) { return a->GetPosition() < b->GetPosition(); };
    // A loaded list is nearly always in order already; the sort takes a buffer only when it is not.
    if (!std::is_sorted(m_chunks.begin(), m_chunks.end(), byPosition))
        std::stable_sort(m_chunks.begin(), m_chunks.end(), byPosition);
}

CScoreObject* CMeasure::FindChunkById(DWORD id) const
{
    if (m_key && m_key->GetId() == id) return m_key;
    for (const auto& c : m_chunks)
        if (c->GetId() == id) return c.get();
    return nullptr;
}

CMeasureChunk* CMeasure::FindNextChunk(const CMeasureChunk* after, DWORD tag) const
{
    size_t i = 0;
    if (after) {
        const auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [after](const auto& c) { return c.get() == after; });
        if (it == m_chunks.end()) return nullptr;
        i = static_cast<size_t>(it - m_chunks.begin()) + 1;
    }
    for (; i < m_chunks.size(); ++i)
        if (tag == 0 || m_chunks[i]->GetTag() == tag) return m_chunks[i].get();
    return nullptr;
}

CMeasureChunk* CMeasure::FindPrevChunk(const CMeasureChunk* before, DWORD tag) const
{
    size_t i = m_chunks.size();
    if (before) {
        const auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [before](const auto& c) { return c.get() == before; });
        if (it == m_chunks.end()) return nullptr;
        i = static_cast<size_t>(it - m_chunks.begin());
    }
    while (i > 0) {
        --i;
        if (tag == 0 || m_chunks[i]->GetTag() == tag) return m_chunks[i].get();
    }
    return nullptr;
}

int CMeasure::GetIndex() const
{
    if (m_staff) return m_staff->IndexOfMeasure(this);
    return m_bar ? m_bar->IndexOfMeasure(this) : -1;
}

namespace {
int SlotOf(const CMeasure& m)
{
    if (m.GetStaff()) return m.GetStaff()->GetIndex();
    return m.GetSystem() ? m.GetSystem()->IndexOfMeasure(&m) : -1;
}
} // namespace

CMeasure* CMeasure::GetNextMeasure() const
{
    const int slot = SlotOf(*this);
    const CSystem* next = m_bar && slot >= 0 ? m_bar->GetNextSystem() : nullptr;
    return next ? next->GetMeasure(slot) : nullptr;
}

CMeasure* CMeasure::GetLowerMeasure(bool skip) const { return m_bar ? m_bar->GetLowerMeasure(this, skip) : nullptr; }

CMeasure* CMeasure::GetUpperMeasure(bool skip) const { return m_bar ? m_bar->GetUpperMeasure(this, skip) : nullptr; }

CMeasure* CMeasure::GetPrevMeasure() const
{
    const int slot = SlotOf(*this);
    const CSystem* prev = m_bar && slot >= 0 ? m_bar->GetPrevSystem() : nullptr;
    return prev ? prev->GetMeasure(slot) : nullptr;
}

int CMeasure::CountOssiaAbove() const { return m_staff ? m_staff->CountOssiaAbove() : 0; }

int CMeasure::CountOssiaBelow() const { return m_staff ? m_staff->CountOssiaBelow() : 0; }

bool CMeasure::IsOnOssiaStaff() const { return m_staff && m_staff->GetKind() != CStaff::KIND_MAIN; }

void CMeasure::InitLinks()
{
    auto& ids = LinkedIds();
    // A new measure's rows in one block, with room for a few elements' ids: the read of the
    // element list then moves the key's id along instead of moving the table to a larger block.
    if (ids.empty()) {
        ids.LayOut({1, 1, 0, 1}, 8);
        return;
    }
    if (ids.size() < 4) ids.resize(4);
    ids[LINK_BAR].resize(1, 0);
    ids[LINK_STAFF].resize(1, 0);
    ids[LINK_KEY].resize(1, 0);
}

void CMeasure::Read(CQsnReadStream& stream)
{
    InitLinks();
    auto& ids = LinkedIds();
    const WORD version = stream.GetVersion();
    ids[LINK_BAR][0] = stream.ReadDword();
    ids[LINK_STAFF][0] = stream.ReadDword();
    ids[LINK_KEY][0] = stream.ReadDword();
    m_spaceAbove = static_cast<int32_t>(stream.ReadDword());
    m_spaceBelow = static_cast<int32_t>(stream.ReadDword());
    m_staffSpace = stream.ReadWord();
    if (version >= kVersionVerticalPosition) m_verticalPosition = static_cast<int32_t>(stream.ReadDword());
    if (version >= kVersionLines) {
        m_firstLine = static_cast<int32_t>(stream.ReadDword());
        m_lineCount = std::clamp(static_cast<int32_t>(stream.ReadDword()), 0, kMaxLineCount);
    }
    if (version >= kVersionHiddenLines) m_hiddenLines = stream.ReadDword();
    m_recogRect.Read(stream);
    m_visible = stream.ReadByte() != 0;
    m_repeatLast = stream.ReadByte() != 0;
    stream.ReadIdList(ids[LINK_CHUNKS]);
    m_chunkIndex.Clear();
    if (HasRepeatedId(ids[LINK_CHUNKS])) m_loadFault = true;
}

void CMeasure::Save(CQsnWriteStream& stream, bool markedOnly)
{
    // The elements written, in list order (marked only: the start clef standing here first).
    std::vector<CMeasureChunk*> written;
    CMeasureChunk* ownClef = m_startClef && m_startClef->GetMeasure() == this ? m_startClef : nullptr;
    if (markedOnly && ownClef) written.push_back(ownClef);
    // The elements lie apart in memory and a save is mostly waiting for them: each is asked for
    // a few elements ahead.
    constexpr size_t kAhead = 6;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (i + kAhead < m_chunks.size()) __builtin_prefetch(m_chunks[i + kAhead].get());
        const auto& c = m_chunks[i];
        if (!c->IsStored()) continue;
        if (!markedOnly) written.push_back(c.get());
        else if (c.get() != ownClef && c->IsMarked() && c->GetTag() != TAG_META) written.push_back(c.get());
    }
    std::vector<DWORD> ids;
    ids.reserve(written.size());
    for (const CMeasureChunk* c : written) ids.push_back(c->GetId());
    const bool ownsKey = OwnsKeySignature();

    stream.BeginRecord(TAG_MEAS, GetId());
    stream.Write(m_bar ? m_bar->GetId() : 0, 4);
    stream.Write(m_staff ? m_staff->GetId() : 0, 4);
    stream.Write(ownsKey ? m_key->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_spaceAbove), 4);
    stream.Write(static_cast<DWORD>(m_spaceBelow), 4);
    stream.Write(static_cast<DWORD>(m_staffSpace), 2);
    stream.Write(static_cast<DWORD>(m_verticalPosition), 4);
    stream.Write(static_cast<DWORD>(m_firstLine), 4);
    stream.Write(static_cast<DWORD>(m_lineCount), 4);
    stream.Write(m_hiddenLines, 4);
    m_recogRect.Write(stream);
    stream.Write(m_visible ? 1 : 0, 1);
    stream.Write(m_repeatLast ? 1 : 0, 1);
    stream.WriteIdList(ids);
    stream.EndRecord();
    // A whole save writes the list in order: each element's write is handed the clef-tagged
    // element before it, as the pitch pass does, so that the notes' keys need not search the list
    // for their clef.
    size_t at = 0;
    CMeasureChunk* clef = nullptr;
    for (CMeasureChunk* c : written) {
        if (!markedOnly) {
            for (; at < m_chunks.size() && m_chunks[at].get() != c; ++at)
                if (m_chunks[at]->GetTag() == TAG_CLEF) clef = m_chunks[at].get();
            if (at < m_chunks.size()) g_pitchPassHint = {c, clef};
        }
        c->Write(stream, markedOnly);
        g_pitchPassHint = {};
    }
    if (ownsKey && (!markedOnly || m_key->IsMarked())) m_key->Write(stream, markedOnly);
}

void CMeasure::ResolveLink(CLinkCandidate& candidate)
{
    const DWORD tag = candidate->GetTag();
    const DWORD id = candidate->GetId();
    const auto& ids = LinkedIds();
    if (tag == TAG_SYST && id == ids[LINK_BAR][0]) {
        m_bar = ExactCast<CSystem>(candidate.Get());
    } else if (tag == TAG_STAF && id == ids[LINK_STAFF][0]) {
        m_staff = ExactCast<CStaff>(candidate.Get());
    } else if (tag == TAG_KYSG && id != 0 && id == ids[LINK_KEY][0]) {
        auto* key = dynamic_cast<CKeySignatureChunk*>(candidate.Get());
        if (!key || m_loadedKey.get() == key) return;
        // The measure that begins a signature owns it until its staff adopts it: one owner only.
        m_loadedKey = candidate.TakeAs<CKeySignatureChunk>();
        if (!m_loadedKey) {
            m_loadFault = true;
            return;
        }
        m_key = key;
        key->AppendMeasure(this);
    } else if (tag == TAG_VERT || IsMeasureElementTag(tag)) {   // events first: most of what a measure holds
        if (m_chunkIndex.Find(ids[LINK_CHUNKS], id) < 0) return;
        auto* chunk = KindCast<CMeasureChunk, CVerticalEventChunk>(candidate.Get());
        if (!chunk || (chunk->GetMeasure() != this && chunk->GetPendingMeasureId() != GetId())) return;
        if (!candidate.Take().release()) {
            m_loadFault = true;   // another owner holds it
            return;
        }
        std::unique_ptr<CMeasureChunk> owned(chunk);   // cast above: held as its class at once
        owned->AttachToMeasure(this);
        // The record lists the elements: room for all of them at the first one taken.
        if (m_chunks.empty()) m_chunks.reserve(ids[LINK_CHUNKS].size());
        m_chunks.push_back(std::move(owned));
    }
}

bool CMeasure::HasLoadFault() const
{
    if (m_loadFault) return true;
    // The elements lie apart on the heap: all are fetched first, so that their misses overlap.
    for (const auto& c : m_chunks) __builtin_prefetch(c.get());
    for (const auto& c : m_chunks) {
        if (c->GetTag() != TAG_VERT) continue;
        const auto* event = ExactCast<const CVerticalEventChunk>(c.get());
        if (event && event->HasLoadFault()) return true;
    }
    return false;
}

void CMeasure::AfterLoad()
{
    // The elements were taken in the order of the record's id list, which is the saved list order:
    // the stable sort keeps that order among equal positions.
    SortChunks();
    m_chunkIndex.Clear();
    // Times follow in the load's one time pass, once every measure is sorted and pruned.
}

void CMeasure::CollectObjects(CScoreObjectList& list)
{
    for (const auto& c : m_chunks) c->CollectObjects(list);
    if (OwnsKeySignature()) m_key->CollectObjects(list);
}

void CMeasure::SetMarked(BOOL flag)
{
    CScoreObject::SetMarked(flag);
    for (const auto& c : m_chunks) c->SetMarked(c->GetTag() == TAG_META ? FALSE : flag);
    if (m_key) m_key->SetMarked(flag);
}

void CMeasure::MarkSelected()
{
    m_marked = m_wholeSelected ? 1 : 0;
    for (const auto& c : m_chunks) {
        if (c->GetTag() == TAG_META) {
            c->SetMarked(FALSE);
        } else if (m_wholeSelected) {
            c->SetMarked(TRUE);
        } else {
            c->MarkSelected();
            // A clef marks itself always (it goes with its measure) but answers its selection.
            if (c->GetTag() == TAG_CLEF ? c->IsSelected() : c->IsMarked()) m_marked = 1;
        }
    }
    if (m_key) {
        if (m_wholeSelected) {
            m_key->SetMarked(TRUE);
        } else {
            m_key->MarkSelected();
            if (m_key->IsMarked()) m_marked = 1;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Inserting notes and rests at a fraction of the bar

void CMeasure::DurationOfBits(int bits, int& kind, int& dots)
{
    kind = 4;
    dots = 0;
    for (int bit = 10; bit >= 2; --bit) {
        if (!(bits & (1 << bit))) continue;
        kind = 11 - bit;
        for (int below = bit - 1; below >= 0 && (bits & (1 << below)); --below) ++dots;
        dots = CDurationChunk::ClampDots(dots);
        return;
    }
}

int CMeasure::GetBarDuration() const
{
    const CTimeSignatureChunk* signature = m_bar ? m_bar->GetTimeSignature() : nullptr;
    return signature ? signature->GetMeasureDuration() : 172032;
}

namespace {

// Puts the event at the asked time; a time other than the computed one is noted for the bar's
// next time pass.
void SetAskedTime(CVerticalEventChunk& event, int time)
{
    if (event.GetStartTime() != time) {
        const CMeasure* measure = event.GetMeasure();
        CBarTimesByMeasure::NoteForcedTime(measure ? measure->GetSystem() : nullptr, measure);
    }
    event.SetStartTime(time);
}

} // namespace

CVerticalEventChunk* CMeasure::FindOrInsertEventAt(COperationTransaction* transaction, int time, int position, bool fromEnd, bool& existed)
{
    existed = false;
    const int count = GetChunkCount();
    for (int k = 0; k < count; ++k) {
        const int i = fromEnd ? count - 1 - k : k;
        auto* event = dynamic_cast<CVerticalEventChunk*>(m_chunks[static_cast<size_t>(i)].get());
        if (event && event->GetStartTime() == time) {
            existed = true;
            return event;
        }
    }
    CVerticalEventChunk* placed = nullptr;
    if (transaction && transaction->HasHistory()) {
        placed = InsertVerticalEvent(transaction, position);
    } else {
        CSystemManager* grid = GetSystemManager();
        auto event = std::make_unique<CVerticalEventChunk>(grid ? grid->NewObjectId() : 0);
        event->SetPosition(position);
        placed = static_cast<CVerticalEventChunk*>(AddChunk(std::move(event)));
    }
    const bool follows = t_entryFollows;
    t_entryFollows = false;   // only the first event found or made is the one that gets the entry
    // The start time is set directly once the bar's time pass after the insert has run (when the
    // entry follows, its pass and the caller set it again).
    if (placed && !follows) SetAskedTime(*placed, time);
    else if (placed) placed->SetStartTime(time);
    return placed;
}

namespace {

// The entry of the voice when it is a chord of the tag, kind and dots; otherwise null, with
// refused set when the voice is taken by anything else.
CDurationChunk* MatchingChord(const CVerticalEventChunk& event, int voice, DWORD tag, int kind, int dots, bool& refused)
{
    refused = false;
    CDurationChunk* entry = voice >= 0 ? event.GetVoiceEntry(voice) : nullptr;
    if (entry && entry->GetTag() == tag && entry->GetKind() == kind && entry->GetDots() == dots) return entry;
    refused = entry != nullptr;
    return nullptr;
}

} // namespace

bool CMeasure::FindChordPlace(COperationTransaction* transaction, double fraction, int durationBits, int voice, DWORD tag, ChordPlace& place)
{
    if (voice > 3 || voice < -1) return false;
    DurationOfBits(durationBits, place.kind, place.dots);
    place.time = ClampToInt(std::ceil(GetBarDuration() * fraction));
    bool existed = false;
    place.event = FindOrInsertEventAt(transaction, place.time, ClampToInt(fraction * 32768.0), true, existed);
    if (!place.event) return false;
    if (existed) {
        bool refused = false;
        place.chord = MatchingChord(*place.event, voice, tag, place.kind, place.dots, refused);
        if (refused) return false;
    }
    return true;
}

CNoteChunk* CMeasure::InsertNoteAt(COperationTransaction* transaction, int key, double fraction, int durationBits, int voice)
{
    ChordPlace place;
    {
        // Without history a new event gets its stem below (the slot is valid and free).
        const CEntryFollowsScope follows(!(transaction && transaction->HasHistory()));
        if (!FindChordPlace(transaction, fraction, durationBits, voice, TAG_STEM, place)) return nullptr;
    }
    CVerticalEventChunk* event = place.event;
    const int kind = place.kind, dots = place.dots, time = place.time;
    auto* stem = static_cast<CStemChunk*>(place.chord);
    CSystemManager* grid = GetSystemManager();
    const bool recorded = transaction && transaction->HasHistory();
    if (!stem) {
        if (recorded) {
            // Recorded: the stem's insert and its dots, then the note's insert and key.
            const int slot = voice >= 0 ? voice : event->GetFirstFreeVoice();
            if (slot < 0) return nullptr;
            stem = CStemChunk::GetOrCreateVoiceStem(transaction, event, slot, kind);
            if (!stem) return nullptr;
            if (dots > 0) stem->SetDots(transaction, dots, false);
        } else {
            int slot = voice;
            stem = static_cast<CStemChunk*>(event->AddDurationChunk(std::make_unique<CStemChunk>(grid ? grid->NewObjectId() : 0, kind, dots), slot));
            if (!stem) return nullptr;
        }
        // The new entry's time pass may move the event: it stands at the time it was asked for.
        SetAskedTime(*event, time);
    }
    CNoteChunk* note = recorded ? CNoteChunk::CreateInStem(transaction, stem, 0x88000) : stem->NewNote(grid ? grid->NewObjectId() : 0, 0x88000);
    if (!note) return nullptr;
    // The note is spelled against the accidental state in force before its event, so the pass
    // runs first; the key change then carries its accidental on to the later events.
    RecalcPitches();
    note->SetKey(key, transaction);
    RecalcPitches();
    return note;
}

CTabulatureNoteChunk* CMeasure::InsertTabNoteAt(COperationTransaction* transaction, int key, double fraction, int durationBits, int voice)
{
    ChordPlace place;
    if (!FindChordPlace(transaction, fraction, durationBits, voice, TAG_TSTM, place)) return nullptr;
    CVerticalEventChunk* event = place.event;
    const int kind = place.kind, dots = place.dots, time = place.time;
    auto* stem = dynamic_cast<CTabulatureStemChunk*>(place.chord);
    if (!stem) {
        const int slot = voice >= 0 ? voice : event->GetFirstFreeVoice();
        if (slot < 0) return nullptr;
        stem = CTabulatureStemChunk::CreateTabStem(transaction, event, slot, kind);
        if (!stem) return nullptr;
        if (dots > 0) stem->SetDots(transaction, dots, false);
        SetAskedTime(*event, time);
    }
    CTabulatureNoteChunk* note = CTabulatureStemChunk::CreateTabNote(transaction, stem, 0);
    if (note) note->SetKey(key, transaction);
    return note;
}

CRestChunk* CMeasure::InsertRestAt(COperationTransaction* transaction, double fraction, int durationBits, int voice)
{
    if (voice > 3 || voice < -1) return nullptr;
    int kind = 4, dots = 0;
    DurationOfBits(durationBits, kind, dots);
    const int time = ClampToInt(std::ceil(GetBarDuration() * fraction));
    const int position = ClampToInt(fraction * 32768.0);
    bool existed = false;
    CVerticalEventChunk* event = nullptr;
    {
        // Without history a new event gets its rest below (the slot is valid and free).
        const CEntryFollowsScope follows(!(transaction && transaction->HasHistory()));
        event = FindOrInsertEventAt(transaction, time, position, false, existed);
    }
    if (!event) return nullptr;
    if (existed && voice >= 0 && event->GetVoiceEntry(voice)) return nullptr;
    if (transaction && transaction->HasHistory()) {
        // Recorded: the rest's insert and its dots.
        const int slot = voice >= 0 ? voice : event->GetFirstFreeVoice();
        if (slot < 0) return nullptr;
        const DWORD id = transaction->NewObjectId();
        if (!transaction->Add(std::make_unique<COpStemIns>(event, slot, TAG_REST, kind, id))) return nullptr;
        auto* rest = dynamic_cast<CRestChunk*>(event->FindChild(id));
        if (rest && dots > 0) rest->SetDots(transaction, dots, false);
        return rest;
    }
    CSystemManager* grid = GetSystemManager();
    int slot = voice;
    auto* rest = static_cast<CRestChunk*>(event->AddDurationChunk(std::make_unique<CRestChunk>(grid ? grid->NewObjectId() : 0, kind, dots), slot));
    // The new entry's time pass may move the event: it stands at the time it was asked for.
    if (rest) SetAskedTime(*event, time);
    return rest;
}
