// Derived time and pitch of a measure: conversions between positions and score time, start times
// of the vertical events with grace timing, the content length and rhythm check, the accidental
// state and clefs the events receive, tie runs across bars and tablature pitches; with the bar's,
// staff's and grid's passes over their measures.
#include "app/settings/PropertiesOwner.h"
#include "score/model/BarTimesDeferral.h"
#include "score/model/KindCast.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TextMeasuring.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/PitchPassHint.h"
#include "score/model/PlayOrder.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr int kPositionUnits = 0x8000;
constexpr int kNoLimit = 0x7FFFFFFF;
// Document setting "Sound grace notes:" (1 = before the beat) and "Play all measures as written".
constexpr int kPropertyGraceTiming = 8320;
constexpr int kPropertyPlayAsWritten = 8321;
constexpr int kGraceBeforeBeat = 1;
// A voice may miss the bar length by this much before the measure is flagged.
constexpr long long kRhythmTolerance = 4;


// Times compare unsigned: an unplaced grace event (-1) is later than every time.
bool ULess(int a, int b) { return static_cast<unsigned>(a) < static_cast<unsigned>(b); }
int UMax(int a, int b) { return ULess(a, b) ? b : a; }
// Sums and differences of times wrap as the unsigned words they are compared as.
int UAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
int USub(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }

int NarrowToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool IsLongRest(const CDurationChunk& entry) { return entry.GetTag() == TAG_REST && entry.GetKind() <= 3; }

CVerticalEventChunk* AsEvent(CMeasureChunk* chunk)
{
    if (!chunk || chunk->GetTag() != TAG_VERT) return nullptr;
    // The events the factory and the editor make are of this very class: the exact type is
    // compared cheaply, and only other classes carrying the tag pay for the cast.
    if (typeid(*chunk) == typeid(CVerticalEventChunk)) return static_cast<CVerticalEventChunk*>(chunk);
    return dynamic_cast<CVerticalEventChunk*>(chunk);
}

// Brings a measure's events, their voices and their notes into the cache level by level before
// the pitch pass walks them: the loads of one level do not wait for each other, so they overlap
// instead of missing the cache one after another. Only reads; a bounded number of voices.
template <class Chunks>
void PrefetchPitchInputs(const Chunks& chunks)
{
    for (const auto& chunk : chunks) __builtin_prefetch(chunk.get());
    std::array<const CDurationChunk*, 64> voices{};
    size_t count = 0;
    for (const auto& chunk : chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event) continue;
        for (int v = 0; v < CVerticalEventChunk::kVoices && count < voices.size(); ++v) {
            if (const CDurationChunk* entry = event->GetVoiceEntry(v)) {
                __builtin_prefetch(entry);
                voices[count++] = entry;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (voices[i]->GetTag() != TAG_STEM) continue;
        const auto* stem = static_cast<const CStemChunk*>(voices[i]);
        for (int n = 0; n < stem->GetNoteCount(); ++n) __builtin_prefetch(stem->GetNote(n));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Conversions

int CMeasure::PositionToTime(int position) const
{
    return NarrowToInt(static_cast<long long>(position) * GetBarLength() / kPositionUnits);
}

int CMeasure::TimeToPositionLinear(int time) const
{
    const int length = GetBarLength();
    if (length <= 0) return 0;
    return NarrowToInt(static_cast<long long>(time) * kPositionUnits / length);
}

int CMeasure::TimeToPosition(int time) const
{
    long long b = 0, c = 0;
    long long d = GetBarLength(), e = kPositionUnits;
    for (const auto& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event) continue;
        if (!ULess(event->GetStartTime(), time)) {
            d = event->GetStartTime();
            e = event->GetPosition();
            break;
        }
        b = event->GetStartTime();
        c = event->GetPosition();
    }
    if (b == d) return 0;
    // Positions and times from a file may lie far apart: the product needs more than 64 bits.
    const __int128 result = c + static_cast<__int128>(e - c) * (static_cast<long long>(time) - b) / (d - b);
    if (result < 0) return 0;
    return result > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(result);
}

int CMeasure::TimeToPositionSmooth(int time) const
{
    long long b = 0, c = 0;
    for (const auto& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event) continue;
        if (event->GetStartTime() > time) break;
        c = event->GetPosition();
        b = event->GetStartTime();
    }
    long long d = GetBarLength(), e = kPositionUnits;
    for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
        const CVerticalEventChunk* event = AsEvent(it->get());
        if (!event) continue;
        if (event->GetStartTime() < time) break;
        e = event->GetPosition();
        d = event->GetStartTime();
    }
    if (c == e) return NarrowToInt(c);
    if (d - b <= 0) return NarrowToInt((c + e) / 2);
    const double x = static_cast<double>(c) + (static_cast<double>(time) - static_cast<double>(b)) /
                                                   static_cast<double>(d - b) * static_cast<double>(e - c);
    return NarrowToInt(static_cast<long long>(std::trunc(std::clamp(x, -2147483648.0, 2147483647.0))));
}

// ---------------------------------------------------------------------------------------------
// Start times

bool CMeasure::RecalcTimes()
{
    RecalcStartTimes();
    if (m_bar) m_bar->UpdateContentLength();
    // The MIDI partner is queued for regeneration once the MIDI model is joined to the score.
    return CheckRhythm();
}

void CMeasure::RecalcStartTimes()
{
    for (const auto& chunk : m_chunks)
        if (CVerticalEventChunk* event = AsEvent(chunk.get())) event->ResetGraceLeadIns();

    const CTimeSignatureChunk* signature = m_bar ? m_bar->GetTimeSignature() : nullptr;
    // Without a signature long rests advance by their whole length.
    const int limit = signature ? signature->GetMeasureDuration() : kNoLimit;
    std::array<int, CVerticalEventChunk::kVoices> ends{};
    const CVerticalEventChunk* prev = nullptr;
    for (const auto& chunk : m_chunks) {
        CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event || event->IsGrace()) continue;
        int m = 0;
        for (int i = 0; i < CVerticalEventChunk::kVoices; ++i)
            if (event->GetVoiceEntry(i)) m = UMax(m, ends[static_cast<size_t>(i)]);
        // An event whose own voices ended earlier starts no earlier than the first voice of the
        // previous event ends.
        if (prev && !ULess(prev->GetStartTime(), m)) {
            bool found = false;
            int d = 0;
            for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
                const CDurationChunk* entry = prev->GetVoiceEntry(i);
                if (!entry) continue;
                const int end = UAdd(prev->GetStartTime(), entry->GetDuration(true));
                if (!found || ULess(end, d)) d = end;
                found = true;
            }
            if (found && ULess(m, d)) m = d;
        }
        int lastLongRest = -1;
        bool allLongRests = true;
        for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
            const CDurationChunk* entry = event->GetVoiceEntry(i);
            if (!entry) continue;
            if (IsLongRest(*entry)) lastLongRest = i;
            else allLongRests = false;
        }
        event->SetStartTime(allLongRests && lastLongRest >= 0 ? ends[static_cast<size_t>(lastLongRest)] : m);
        for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
            const CDurationChunk* entry = event->GetVoiceEntry(i);
            if (!entry) continue;
            int& end = ends[static_cast<size_t>(i)];
            const int duration = entry->GetDuration(true);
            if (IsLongRest(*entry)) end = UAdd(end, ULess(limit, duration) ? limit : duration);
            else end = UAdd(m, duration);
            // The playback velocity modulation of the entry follows with the MIDI model.
        }
        if (!allLongRests) prev = event;
    }
    int content = 0;
    for (int end : ends) content = UMax(content, end);
    m_contentLength = content;
    RecalcGraceTimes();
}

void CMeasure::RecalcGraceTimes()
{
    for (const auto& chunk : m_chunks) {
        CVerticalEventChunk* event = AsEvent(chunk.get());
        if (event && event->IsGrace()) event->SetStartTime(-1);
    }
    const IPropertiesOwner* properties = (m_bar ? m_bar->GetDocProperties() : nullptr);
    const bool beforeBeat = !properties || properties->GetInt(kPropertyGraceTiming) == kGraceBeforeBeat;
    // Each pass places only what is still unplaced: the second takes what the first left.
    if (beforeBeat) {
        TimeGracesBeforeBeat();
        TimeGracesOnBeat();
    } else {
        TimeGracesOnBeat();
        TimeGracesBeforeBeat();
    }
}

CDurationChunk* CMeasure::FindPrevInVoice(const CVerticalEventChunk* before, int voice) const
{
    const CMeasureChunk* from = before;
    while (CMeasureChunk* chunk = FindPrevChunk(from, TAG_VERT)) {
        const CVerticalEventChunk* event = static_cast<const CVerticalEventChunk*>(chunk);
        if (!event->IsGrace())
            if (CDurationChunk* entry = event->GetVoiceEntry(voice)) return entry;
        from = chunk;
    }
    return nullptr;
}

CVerticalEventChunk* CMeasure::FindNextVerticalEvent(const CMeasureChunk* after) const
{
    const CMeasureChunk* from = after;
    while (CMeasureChunk* chunk = FindNextChunk(from, TAG_VERT)) {
        auto* event = static_cast<CVerticalEventChunk*>(chunk);
        if (!event->IsGrace()) return event;
        from = chunk;
    }
    return nullptr;
}

void CMeasure::TimeGracesBeforeBeat()
{
    const CVerticalEventChunk* following = nullptr;
    for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
        CVerticalEventChunk* grace = AsEvent(it->get());
        if (!grace) continue;
        if (!grace->IsGrace()) {
            following = grace;
            continue;
        }
        if (grace->GetStartTime() != -1) continue;
        std::array<CDurationChunk*, CVerticalEventChunk::kVoices> prev{};
        std::array<int, CVerticalEventChunk::kVoices> end1{}, end0{};
        int t = following ? following->GetStartTime() : m_contentLength;
        for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
            if (!grace->GetVoiceEntry(i)) continue;
            const auto k = static_cast<size_t>(i);
            prev[k] = FindPrevInVoice(grace, i);
            if (const CDurationChunk* p = prev[k]) {
                const CVerticalEventChunk* event = p->GetVerticalEvent();
                end1[k] = USub(UAdd(p->GetDuration(true), event->GetStartTime()), event->GetGraceLeadIn());
                end0[k] = UAdd(p->GetDuration(false), event->GetStartTime());
            }
            t = UMax(t, end1[k]);
        }
        const int d = grace->GetDuration(true);
        int f = t;
        for (size_t k = 0; k < prev.size(); ++k)
            if (grace->GetVoiceEntry(static_cast<int>(k)) && end1[k] == t && ULess(end0[k], f)) f = end0[k];
        // A grace before the first note of its voice in the bar has nothing to take time from.
        if (f == 0) continue;
        grace->SetStartTime(USub(f, d));
        for (size_t k = 0; k < prev.size(); ++k)
            if (prev[k] && end1[k] == t) prev[k]->SetGraceTail(UAdd(USub(end1[k], f), d));
    }
}

void CMeasure::TimeGracesOnBeat()
{
    for (const auto& chunk : m_chunks) {
        CVerticalEventChunk* grace = AsEvent(chunk.get());
        if (!grace || !grace->IsGrace() || grace->GetStartTime() != -1) continue;
        CVerticalEventChunk* next = FindNextVerticalEvent(grace);
        if (!next) continue;
        grace->SetStartTime(next->GetStartTime());
        const int d = grace->GetDuration(false);
        next->SetGraceLeadIn(UAdd(next->GetGraceLeadIn(), d));
        next->SetStartTime(UAdd(next->GetStartTime(), d));
    }
}

// ---------------------------------------------------------------------------------------------
// Rhythm check

bool CMeasure::CheckRhythm()
{
    m_rhythmError = false;
    if (!m_staff || IsOnOssiaStaff() || !m_bar || m_repeatLast || m_bar->GetMultiRest() != 0) return false;
    const CTimeSignatureChunk* signature = m_bar->GetTimeSignature();
    const bool locked = m_bar->IsLockedToTimeSignature() && signature;
    long long expected = 0;
    if (locked) {
        expected = signature->GetMeasureDuration();
    } else if (m_bar->IsIrregularAbove(m_bar->IndexOfMeasure(this))) {
        m_rhythmError = true;
        return true;
    } else {
        expected = m_bar->GetContentLength();
    }

    constexpr long long kUnset = -1;
    std::array<long long, CVerticalEventChunk::kVoices> t{kUnset, kUnset, kUnset, kUnset};
    long long lastT = kUnset;
    int events = 0;
    bool sawWholeRest = false;
    for (const auto& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event || event->IsGrace()) continue;
        ++events;
        const int voices = event->CountVoices(false);
        const long long s = static_cast<long long>(event->GetStartTime()) - event->GetGraceLeadIn();
        for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
            const CDurationChunk* entry = event->GetVoiceEntry(i);
            if (!entry) continue;
            const auto k = static_cast<size_t>(i);
            const long long duration = entry->GetDuration(true);
            const bool rest = entry->GetTag() == TAG_REST;
            if (t[k] == kUnset && rest && entry->GetKind() == 2) {
                t[k] = duration;
                sawWholeRest = true;
            } else if (IsLongRest(*entry)) {
                t[k] = std::max(t[k], 0LL) + duration;
            } else if (i == 0 && rest && voices == 1 &&
                       std::all_of(t.begin() + 1, t.end(), [lastT](long long v) { return v == kUnset || v == lastT; })) {
                // A lone rest in voice 0 brings all voices along.
                lastT = s + duration;
                t[0] = lastT;
                for (size_t j = 1; j < t.size(); ++j)
                    if (t[j] != kUnset) t[j] = lastT;
            } else if (t[k] != kUnset && t[k] != s) {
                m_rhythmError = true;   // the voice does not go on where it left off
                return true;
            } else {
                t[k] = s + duration;
            }
            lastT = t[0];
        }
    }
    if (events == 1 && sawWholeRest) return false;
    if (expected == kUnset) return false;
    for (long long v : t) {
        if (v == kUnset || std::llabs(v - expected) <= kRhythmTolerance) continue;
        if (locked) {
            m_rhythmError = true;
            return true;
        }
        m_bar->FlagAllIrregular();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Pitches

void CMeasure::RecalcPitches()
{
    // The clef of each event is read from the list when asked (CVeBaseChunk::GetClef), which is
    // the clef this pass would give it; a visiting copy ('vis~') gives the notes its owner places
    // on this staff this staff's clef and accidentals. An event may make a copy in a neighbouring
    // measure here, whose pass may make one in this measure: the list is walked by index, so an
    // element added meanwhile never invalidates the walk.
    CKeySignatureChunk::AccidentalState state{};
    if (m_key) m_key->FillAccidentalState(state);
    PrefetchPitchInputs(m_chunks);
    CMeasureChunk* prevClef = nullptr;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        CMeasureChunk* chunk = m_chunks[i].get();
        const DWORD tag = chunk->GetTag();
        if (tag == TAG_CLEF) {
            prevClef = chunk;
            continue;
        }
        CVeBaseChunk* event = AsEvent(chunk);
        if (!event && tag == TAG_VISITING_VE) event = dynamic_cast<CVisitingVe*>(chunk);
        if (!event) continue;
        g_pitchPassHint = {event, prevClef};
        event->ApplyAccidentals(state);
        g_pitchPassHint = {};
    }
    // The MIDI partner (and for cross-staff events that of the neighbouring staff) is queued once
    // the MIDI model is joined to the score.
}

CClefChunk* CMeasure::GetClefAt(int position) const
{
    CClefChunk* found = m_startClef;
    for (const auto& chunk : m_chunks) {
        if (chunk->GetTag() != TAG_CLEF) continue;
        if (chunk->GetPosition() > position) break;
        found = static_cast<CClefChunk*>(chunk.get());
    }
    return found;
}

void CMeasure::RemoveRedundantStartClefs(COperationTransaction* transaction)
{
    const CMeasure* prev = GetPrevMeasure();
    CClefChunk* in = prev ? prev->GetEndClef() : nullptr;
    // Each pass of the loop either deletes a clef or moves on: it ends after at most twice the
    // list's length steps.
    size_t i = 0;
    while (i < m_chunks.size()) {
        CMeasureChunk* chunk = m_chunks[i].get();
        if (chunk->GetTag() != TAG_CLEF) {
            ++i;
            continue;
        }
        auto* clef = static_cast<CClefChunk*>(chunk);
        if (in && clef != in && clef->GetPosition() == 0 && clef->GetKind() == in->GetKind()) {
            const size_t before = m_chunks.size();
            // Without a history the clef goes at once; with one its deletion is recorded.
            if (clef->Delete(transaction) && m_chunks.size() < before) continue;
        } else {
            in = clef;
        }
        ++i;
    }
    SetEndClef(in);
}

int CMeasure::GetTabPitch(int string, int fret) const
{
    int open = 0;
    if (m_startClef && m_startClef->GetKind() == CLEF_TABLATURE) open = m_startClef->GetTabStringPitch(string);
    else open = CClefChunk::GetDefaultTabStringPitch(m_lineCount, string);
    return NarrowToInt(static_cast<long long>(open) + fret);
}

void CMeasure::UpdateLyricLineCount()
{
    int lines = 0;
    for (const auto& chunk : m_chunks)
        if (const CVerticalEventChunk* event = AsEvent(chunk.get())) lines = std::max(lines, event->GetLyricCount());
    m_lyricLines = lines;
}

void CMeasure::MeasureTexts(ITextMeasurer& measurer, const CETextStyleMgr* styles)
{
    UpdateLyricLineCount();
    MeasureTextsOf(*this, measurer, styles);
}

// ---------------------------------------------------------------------------------------------
// Dynamics in force

CDynaSymbolChunk* CMeasure::PropagateDynamics(CDynaSymbolChunk* fromPrevious)
{
    SetStartDynamics(fromPrevious);
    CDynaSymbolChunk* last = fromPrevious;
    for (const auto& chunk : m_chunks)
        if (chunk->GetTag() == TAG_DYNS)
            if (auto* mark = ExactCast<CDynaSymbolChunk>(chunk.get())) last = mark;
    SetEndDynamics(last);
    AssignDynamics();
    return last;
}

void CMeasure::AssignDynamics()
{
    const auto markOf = [](CMeasureChunk* chunk) { return chunk->GetTag() == TAG_DYNS ? ExactCast<CDynaSymbolChunk>(chunk) : nullptr; };
    CDynaSymbolChunk* current = m_startDynamics;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (CDynaSymbolChunk* mark = markOf(m_chunks[i].get())) {
            current = mark;
        } else if (CVerticalEventChunk* event = AsEvent(m_chunks[i].get())) {
            // A mark at the event's own position stands under its notes and governs them, though
            // the list holds it after the event (it was added later).
            for (size_t j = i + 1; j < m_chunks.size() && m_chunks[j]->GetPosition() == event->GetPosition(); ++j)
                if (CDynaSymbolChunk* under = markOf(m_chunks[j].get())) current = under;
            event->SetDynamics(current);
        }
    }
    // The MIDI measure is queued for regeneration by the score-to-MIDI builder.
}

// ---------------------------------------------------------------------------------------------
// Measures joined by ties. Ties are links between notes until the spanning tie elements take
// them over; a tie joins the bars of its two notes.

namespace {

template <class Chunks, class Visit>
void ForEachNote(const Chunks& chunks, Visit visit)
{
    for (const auto& chunk : chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk.get());
        if (!event) continue;
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            const CDurationChunk* entry = event->GetVoiceEntry(v);
            if (!entry || entry->GetTag() != TAG_STEM) continue;
            const auto* stem = static_cast<const CStemChunk*>(entry);
            for (int n = 0; n < stem->GetNoteCount(); ++n) visit(*stem->GetNote(n));
        }
    }
}

int BarIndexOf(const CNoteChunk* note)
{
    const CVerticalEventChunk* event = note ? note->GetVerticalEvent() : nullptr;
    const CMeasure* measure = event ? event->GetMeasure() : nullptr;
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    return bar ? bar->GetIndex() : -1;
}

} // namespace

CMeasure* CMeasure::GetTieStartMeasure() const
{
    const int own = m_bar ? m_bar->GetIndex() : -1;
    int first = own;
    ForEachNote(m_chunks, [&](const CNoteChunk& note) {
        if (note.GetPrevTiedNote()) first = std::min(first, BarIndexOf(note.GetPrevTiedNote()));
    });
    if (first == own || first < 0 || !m_staff) return nullptr;
    return m_staff->GetMeasure(first);
}

CMeasure* CMeasure::GetTieEndMeasure() const
{
    const int own = m_bar ? m_bar->GetIndex() : -1;
    int last = own;
    ForEachNote(m_chunks, [&](const CNoteChunk& note) {
        if (note.GetNextTiedNote()) last = std::max(last, BarIndexOf(note.GetNextTiedNote()));
    });
    if (last == own || last < 0 || !m_staff) return nullptr;
    return m_staff->GetMeasure(last);
}

void CMeasure::GetTieChain(CMeasure*& first, CMeasure*& last) const
{
    // Each step moves to another bar; the walks are bounded by the staff's length.
    const int limit = m_staff ? m_staff->GetMeasureCount() : 0;
    first = const_cast<CMeasure*>(this);
    for (int steps = 0; steps < limit; ++steps) {
        CMeasure* next = first->GetTieStartMeasure();
        if (!next) break;
        first = next;
    }
    last = const_cast<CMeasure*>(this);
    for (int steps = 0; steps < limit; ++steps) {
        CMeasure* next = last->GetTieEndMeasure();
        if (!next) break;
        last = next;
    }
}

// ---------------------------------------------------------------------------------------------
// The bar's, staff's and grid's passes

bool CSystem::IsLockedToTimeSignature() const
{
    const IPropertiesOwner* properties = GetDocProperties();
    if (properties && properties->GetInt(kPropertyPlayAsWritten) == 1) return false;
    return m_lockedToTimeSignature;
}

void CSystem::SyncTimeSignatureLock()
{
    if (IMidiBarPartner* partner = IMidiBarPartner::Of(this)) partner->SetBarUsesTimeSignature(IsLockedToTimeSignature());
}

void CSystemManager::SyncTimeSignatureLocks()
{
    for (int i = 0; i < GetSystemCount(); ++i)
        if (CSystem* bar = GetSystem(i)) bar->SyncTimeSignatureLock();
}

namespace {
thread_local int t_barTimesDeferred = 0;
} // namespace

CBarTimesDeferral::CBarTimesDeferral() { ++t_barTimesDeferred; }
CBarTimesDeferral::~CBarTimesDeferral() { --t_barTimesDeferred; }
bool CBarTimesDeferral::IsActive() { return t_barTimesDeferred > 0; }

namespace {
thread_local int t_loadVoicePlacementDeferred = 0;
} // namespace

CLoadVoicePlacementDeferral::CLoadVoicePlacementDeferral() { ++t_loadVoicePlacementDeferred; }
CLoadVoicePlacementDeferral::~CLoadVoicePlacementDeferral() { --t_loadVoicePlacementDeferred; }
bool CLoadVoicePlacementDeferral::IsActive() { return t_loadVoicePlacementDeferred > 0; }

namespace {
thread_local int t_barTimesByMeasure = 0;
// Bars whose whole pass ran inside the scope: their measures hold what a whole pass gives.
thread_local std::unordered_set<const CSystem*> t_passedBars;
// Measures holding an asked start time that differs from the computed one, with their bars.
thread_local std::vector<std::pair<const CSystem*, const CMeasure*>> t_forcedTimes;

void ForgetForcedTimes(const CSystem* bar)
{
    if (!t_forcedTimes.empty()) std::erase_if(t_forcedTimes, [bar](const auto& entry) { return entry.first == bar; });
}
} // namespace

CBarTimesByMeasure::CBarTimesByMeasure() { ++t_barTimesByMeasure; }
CBarTimesByMeasure::~CBarTimesByMeasure()
{
    if (--t_barTimesByMeasure > 0) return;
    t_passedBars.clear();
    t_forcedTimes.clear();
}
bool CBarTimesByMeasure::IsActive() { return t_barTimesByMeasure > 0; }

void CBarTimesByMeasure::NoteForcedTime(const CSystem* bar, const CMeasure* measure)
{
    if (IsActive() && bar) t_forcedTimes.emplace_back(bar, measure);
}

void CBarTimesByMeasure::RecalcAfterChangeIn(CSystem& bar, CMeasure& measure)
{
    if (CBarTimesDeferral::IsActive()) return;
    const int slot = bar.IndexOfMeasure(&measure);
    // Another measure of the bar holding an asked time would be recomputed by the whole pass.
    const bool othersAsComputed = std::none_of(t_forcedTimes.begin(), t_forcedTimes.end(), [&](const auto& entry) {
        return entry.first == &bar && entry.second != &measure;
    });
    if (!IsActive() || slot < 0 || !othersAsComputed || !t_passedBars.contains(&bar)) {
        bar.RecalcTimes();
        return;
    }
    ForgetForcedTimes(&bar);
    // The other measures' times depend on their own elements only: this one's pass is theirs too.
    const int length = bar.GetContentLength();
    const bool irregular = measure.HasRhythmError();
    measure.RecalcStartTimes();
    bar.UpdateContentLength();
    // Each check reads the bar's length and the checks above it.
    if (bar.GetContentLength() != length) {
        for (int i = 0; i < bar.GetMeasureCount(); ++i)
            if (CMeasure* m = bar.GetMeasure(i)) m->CheckRhythm();
        return;
    }
    measure.CheckRhythm();
    if (measure.HasRhythmError() == irregular) return;
    for (int i = slot + 1; i < bar.GetMeasureCount(); ++i)
        if (CMeasure* m = bar.GetMeasure(i)) m->CheckRhythm();
}

void CSystem::RecalcTimes()
{
    if (CBarTimesDeferral::IsActive()) return;
    if (CBarTimesByMeasure::IsActive()) {
        ForgetForcedTimes(this);
        t_passedBars.insert(this);
    }
    // Every measure's times first, so that each rhythm check sees the whole bar's length.
    for (const auto& m : m_measures)
        if (m) m->RecalcStartTimes();
    UpdateContentLength();
    for (const auto& m : m_measures)
        if (m) m->CheckRhythm();
}

void CSystem::UpdateContentLength()
{
    int length = 0;
    for (const auto& m : m_measures)
        if (m) length = std::max(length, m->GetContentLength());
    m_contentLength = length;
}

void CSystem::FlagAllIrregular()
{
    for (const auto& m : m_measures)
        if (m) m->SetRhythmError(true);
}

bool CSystem::IsIrregularAbove(int slot) const
{
    const int end = std::min(slot, GetMeasureCount());
    for (int i = 0; i < end; ++i)
        if (const CMeasure* m = GetMeasure(i); m && m->HasRhythmError()) return true;
    return false;
}

void CStaff::RecalcTimes()
{
    for (CMeasure* m : m_measures)
        if (m) m->RecalcTimes();
}

void CStaff::RecalcPitches()
{
    for (CMeasure* m : m_measures)
        if (m) m->RecalcPitches();
}

void CSystemManager::RecalcTimes()
{
    for (int i = 0; i < GetSystemCount(); ++i)
        if (CSystem* bar = GetSystem(i)) bar->RecalcTimes();
}

void CMeasure::UpdateVoicePlacements()
{
    for (const auto& chunk : m_chunks)
        if (CVerticalEventChunk* event = AsEvent(chunk.get())) event->UpdateVoicePlacement();
}

void CStaff::UpdateVoicePlacement()
{
    for (CMeasure* m : m_measures)
        if (m) m->UpdateVoicePlacements();
}

void CSystemManager::UpdateVoicePlacement()
{
    for (int i = 0; i < GetStaffCount(); ++i)
        if (CStaff* staff = GetStaff(i)) staff->UpdateVoicePlacement();
}
