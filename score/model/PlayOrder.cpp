/*
 * Unrolls a part's bars into the sequence in which they sound, following repeats, endings and
 * jumps. Build resets the state, scans the barlines and starts a walk over the whole part; plain
 * bars are appended directly, while repeated stretches go to WalkRepeatSection. Jumps start
 * further walks recursively, and the shared m_used flags keep a jump kind from being followed
 * twice, which is what ends the recursion. m_full stops the walks once the order reaches its
 * maximum size. The finished order answers time questions by adding up bar lengths.
 */
#include "score/model/PlayOrder.h"

#include "score/elements/BarlineChunk.h"
#include "score/model/Part.h"
#include "score/model/SyncObject.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <algorithm>
#include <climits>

namespace {

// A walk that receives this goes no further.
constexpr int kWalkEnds = INT_MAX;

bool HasJump(const CBarlineChunk* barline, int kind) { return barline && barline->HasJump(kind); }

// A double repeat is left out here and counted as a right repeat below; BeginsSection adds it
// again, since it both closes one section and opens the next.
bool IsLeftRepeat(const CBarlineChunk* barline)
{
    if (!barline) return false;
    const int kind = barline->GetKind();
    return kind == BARLINE_LEFT_REPEAT || kind == BARLINE_LEFT_REPEAT_DOUBLE_END || kind == BARLINE_LEFT_REPEAT_ENDING_END;
}

bool IsRightOrDoubleRepeat(const CBarlineChunk* barline)
{
    return barline && (barline->GetKind() == BARLINE_RIGHT_REPEAT || barline->GetKind() == BARLINE_DOUBLE_REPEAT);
}

bool BeginsSection(const CBarlineChunk* barline) { return IsLeftRepeat(barline) || (barline && barline->GetKind() == BARLINE_DOUBLE_REPEAT); }

// Number of the highest ending in a mask (1 for bit 0); 0 without one.
int HighestEnding(DWORD mask)
{
    // Mask 5, endings 1 and 3, is shifted three times before it is empty, giving 3.
    int n = 0;
    for (; mask; mask >>= 1) ++n;
    return n;
}

// A bar without a MIDI partner counts as length 0, so it keeps its entry but takes no time.
int BarLength(const CSystem* bar)
{
    const IMidiBarPartner* partner = IMidiBarPartner::Of(bar);
    return partner ? partner->GetBarPlayLength() : 0;
}

}  // namespace

IMidiBarPartner* IMidiBarPartner::Of(const CSystem* bar) { return bar ? dynamic_cast<IMidiBarPartner*>(bar->GetMidiObject()) : nullptr; }

// CPlayOrder ---------------------------------------------------------------------------------------

int CPlayOrder::FindSystem(const CSystem* bar) const
{
    // A bar played several times answers with its first entry.
    if (!bar) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].system == bar) return static_cast<int>(i);
    return -1;
}

// An exact match wins. Otherwise the search moves outwards one bar at a time, looking ahead before
// behind, so at equal distance the later bar is chosen.
int CPlayOrder::FindNearestSystem(const CSystem* bar, bool forward, bool backward) const
{
    if (!bar) return -1;
    if (const int found = FindSystem(bar); found >= 0) return found;
    const CSystem* ahead = forward ? bar : nullptr;
    const CSystem* behind = backward ? bar : nullptr;
    // A bar chain could loop only in a broken grid: never step more often than there are bars.
    const int limit = bar->GetGrid() ? bar->GetGrid()->GetSystemCount() + 1 : INT_MAX;
    // A direction that runs off the end of the chain becomes null and drops out, while the other
    // goes on.
    for (int step = 0; (ahead || behind) && step < limit; ++step) {
        if (ahead) {
            ahead = ahead->GetNextSystem();
            if (const int found = FindSystem(ahead); found >= 0) return found;
        }
        if (behind) {
            behind = behind->GetPrevSystem();
            if (const int found = FindSystem(behind); found >= 0) return found;
        }
    }
    return -1;
}

// The first entry that starts after the tick shows that the one before it is sounding. With three
// bars of length 100, tick 150 passes starts 0 and 100, stops at 200 and gives entry 1. A negative
// tick gives 0, a tick past the end the last entry, and an empty order -1.
int CPlayOrder::FindEntryAtTime(LONGLONG tick) const
{
    LONGLONG start = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (start > tick) return std::max(static_cast<int>(i) - 1, 0);
        start += BarLength(m_entries[i].system);
    }
    return GetCount() - 1;
}

// An n beyond the count sums the whole order, and an n of 0 or less gives 0.
LONGLONG CPlayOrder::GetEntryStartTime(int n) const
{
    LONGLONG start = 0;
    for (int i = 0; i < n && i < GetCount(); ++i) start += BarLength(m_entries[static_cast<size_t>(i)].system);
    return start;
}

CMidiSystem* CPlayOrder::GetMidiSystem(int n) const
{
    if (n < 0 || n >= GetCount()) return nullptr;
    IMidiBarPartner* partner = IMidiBarPartner::Of(m_entries[static_cast<size_t>(n)].system);
    return partner ? partner->GetBarMidiSystem() : nullptr;
}

LONGLONG CPlayOrder::GetTotalLength() const { return GetEntryStartTime(GetCount()); }

// CPassMask ----------------------------------------------------------------------------------------

CPassMask CPassMask::FromDword(DWORD bits)
{
    // Bit 0 stands for the first pass. The 32 bits fill the lower half of a 64-bit word, so bits
    // 32 to 63 are clear.
    CPassMask mask;
    mask.m_words.push_back(bits);
    return mask;
}

// Bits past the stored words answer with the fill value, so a mask can cover any number of passes
// without storing them. Bit 70 is bit 6 of word 1.
bool CPassMask::Has(int bit) const
{
    if (bit < 0) return false;
    const size_t word = static_cast<size_t>(bit) / 64;
    if (word >= m_words.size()) return m_fill;
    return (m_words[word] >> (bit % 64)) & 1;
}

void CPassMask::Set(int bit, bool value)
{
    if (bit < 0) return;
    const size_t word = static_cast<size_t>(bit) / 64;
    // New words are filled with the fill value, so bits that were not stored until now keep their
    // answer.
    if (word >= m_words.size()) m_words.resize(word + 1, m_fill ? ~uint64_t {0} : 0);
    const uint64_t flag = uint64_t {1} << (bit % 64);
    if (value) m_words[word] |= flag;
    else m_words[word] &= ~flag;
}

// Looks at stored words alone: set bits that exist just through the fill value are not counted.
int CPassMask::HighestBit() const
{
    for (size_t w = m_words.size(); w-- > 0;)
        if (m_words[w])
            for (int b = 63; b >= 0; --b)
                if ((m_words[w] >> b) & 1) return static_cast<int>(w * 64) + b;
    return -1;
}

// CPlayOrderBuilder --------------------------------------------------------------------------------

CPlayOrderBuilder::CPlayOrderBuilder(CPart* part) : m_part(part) {}

// Indexes outside the grid give null, so the barline getters can be asked for bar -1 or for the
// bar after the last.
CSystem* CPlayOrderBuilder::Bar(int i) const { return m_grid && i >= 0 && i < m_count ? m_grid->GetSystem(i) : nullptr; }

CBarlineChunk* CPlayOrderBuilder::StartBarline(int i) const
{
    const CSystem* bar = Bar(i);
    return bar ? bar->GetStartBarline() : nullptr;
}

CBarlineChunk* CPlayOrderBuilder::EndBarline(int i) const
{
    const CSystem* bar = Bar(i);
    return bar ? bar->GetEndBarline() : nullptr;
}

// The entry receives the number of earlier plays of this bar, 0 the first time, and the count then
// rises. A full order drops the bar and sets m_full, which the walks test to unwind.
void CPlayOrderBuilder::Append(CPlayOrder& order, int i)
{
    if (order.GetCount() >= kMaxEntries) {
        m_full = true;
        return;
    }
    order.Append(tagPlayOrderEntry {i, Bar(i), m_passes[static_cast<size_t>(i)]++});
}

// Everything left from an earlier run is cleared first, so a builder can be reused. ScanJumps
// needs the grid and count, and the walk needs its findings. Without a grid the range is 0 to -1
// and the order stays empty.
void CPlayOrderBuilder::Build(CPlayOrder& order)
{
    order.Clear();
    std::fill(std::begin(m_used), std::end(m_used), false);
    std::fill(std::begin(m_present), std::end(m_present), false);
    m_codaPending = m_fineActive = m_daCapoActive = m_jumpInsideRepeat = m_full = false;
    m_grid = m_part ? m_part->GetGrid() : nullptr;
    m_count = m_grid ? m_grid->GetSystemCount() : 0;
    ScanJumps();
    m_passes.assign(static_cast<size_t>(m_count), 0);
    WalkRange(order, 0, m_count - 1);
}

void CPlayOrderBuilder::ScanJumps()
{
    // Going backwards, a right or double repeat means that the bars before it are repeated, until
    // a left repeat is met. The flag is updated before the jumps are tested, so a jump on the
    // closing barline itself counts as inside.
    bool inside = false;
    for (int i = m_count - 1; i >= 0 && !m_jumpInsideRepeat; --i) {
        const CBarlineChunk* start = StartBarline(i);
        if (!start) continue;
        const int kind = start->GetKind();
        if (IsLeftRepeat(start)) inside = false;
        else if (kind == BARLINE_DOUBLE_REPEAT || kind == BARLINE_RIGHT_REPEAT) inside = true;
        if (!inside) continue;
        for (const int jump : {JUMP_DC_AL_CODA, JUMP_DS_AL_CODA, JUMP_DC_AL_FINE, JUMP_DC_AL_SEGNO, JUMP_DS_AL_FINE})
            if (start->HasJump(jump)) m_jumpInsideRepeat = true;
    }
    // The range check keeps unknown jump kinds from writing outside m_present.
    auto note = [this](const CBarlineChunk* barline) {
        for (int j = 0; barline && j < barline->GetJumpCount(); ++j) {
            const int kind = barline->GetJump(j)->GetKind();
            if (kind >= 0 && kind < kJumpKinds) m_present[kind] = true;
        }
    };
    for (int i = 0; i < m_count; ++i) note(StartBarline(i));
    note(EndBarline(m_count - 1));
}

// Detects an opening repeat that has no left barline: the first telling end barline decides. If
// bar 3 ends with a right repeat and no left repeat ends a bar before it, the section starts at
// bar 0.
bool CPlayOrderBuilder::StartsInsideRepeat() const
{
    for (int i = 0; i < m_count; ++i) {
        const CBarlineChunk* end = EndBarline(i);
        if (!end) continue;
        if (end->GetEndingMask() != 0 || IsRightOrDoubleRepeat(end)) return true;
        if (IsLeftRepeat(end)) return false;
    }
    return false;
}

// With atStart the answer is the bar to begin a walk from, otherwise the bar to end one at. A mark
// on the final barline gives m_count, from which a walk to the last bar plays nothing; -1 means no
// such mark.
int CPlayOrderBuilder::FindJumpBarline(int kind, bool atStart) const
{
    for (int i = 0; i < m_count; ++i)
        if (HasJump(atStart ? StartBarline(i) : EndBarline(i), kind)) return i;
    if (atStart && m_count > 0 && HasJump(EndBarline(m_count - 1), kind)) return m_count;
    return -1;
}

// A jump kind that does not occur counts as taken. This keeps a To Coda mark from acting the first
// time through, before the al Coda jump has happened.
bool CPlayOrderBuilder::AllAlCodaJumpsTaken() const
{
    if (m_present[JUMP_DC_AL_CODA] && !m_used[JUMP_DC_AL_CODA]) return false;
    if (m_present[JUMP_DS_AL_CODA] && !m_used[JUMP_DS_AL_CODA]) return false;
    return true;
}

// Plays the bars from and to inclusive. The al Fine, Dal Segno and To Coda jumps end this walk,
// because the nested walk covers what follows; the al Segno and al Coda jumps come back and the
// walk goes on with the next bar.
void CPlayOrderBuilder::WalkRange(CPlayOrder& order, int from, int to)
{
    int p = from;
    while (p <= to && !m_full) {
        // Bar 0 is tested on each return to it, so a repeat without a left barline is also
        // recognised after a jump to the beginning.
        if ((p == 0 && StartsInsideRepeat()) || BeginsSection(StartBarline(p))) {
            p = WalkRepeatSection(order, p, to);
            if (p > to) return;
            ++p;
            continue;
        }
        if (!Bar(p)) return;
        Append(order, p);
        const CBarlineChunk* end = EndBarline(p);
        if (HasJump(end, JUMP_DC_AL_FINE) && !m_used[JUMP_DC_AL_FINE]) {
            TakeDaCapoAlFine(order);
            return;
        }
        if (HasJump(end, JUMP_DS_AL_FINE) && !m_used[JUMP_DS_AL_FINE]) {
            TakeDalSegnoAlFine(order);
            return;
        }
        // Append has already counted this play. If a jump lies inside a repeat somewhere in the
        // part, the jumps below wait until the bar is played a second time.
        if (m_passes[static_cast<size_t>(p)] > 1 || !m_jumpInsideRepeat) {
            if (HasJump(end, JUMP_DC_AL_SEGNO)) TakeDaCapoAlSegno(order);
            if (HasJump(end, JUMP_DC_AL_CODA)) (void)TakeDaCapoAlCoda(order);
            if (HasJump(end, JUMP_DS_AL_CODA)) (void)TakeDalSegnoAlCoda(order);
            if (HasJump(end, JUMP_DAL_SEGNO) && !m_used[JUMP_DAL_SEGNO]) {
                TakeDalSegno(order);
                return;
            }
            if (HasJump(end, JUMP_TO_CODA) && !m_used[JUMP_TO_CODA] && AllAlCodaJumpsTaken()) {
                TakeToCoda(order);
                return;
            }
            // No nested walk is needed: the range is cut to end at this bar and restarted. With Da
            // Capo after bar 7 and no repeats, bars 0 to 7 play twice, and the used flag stops a
            // third round.
            if (HasJump(end, JUMP_DA_CAPO) && !m_used[JUMP_DA_CAPO]) {
                m_used[JUMP_DA_CAPO] = true;
                to = p;
                p = 0;
                continue;
            }
        }
        ++p;
    }
}

// Finds the section's last bar, works out which passes play each bar, then plays the passes. It
// returns the last bar of the section, end when a stop mark finished the walk, or kWalkEnds when
// the caller must not go on.
int CPlayOrderBuilder::WalkRepeatSection(CPlayOrder& order, int start, int end)
{
    // The section runs to the first bar closed by a repeat or an ending end that has no ending
    // mask of its own: a right repeat with a mask runs on through the alternatives.
    int s = end;
    for (int i = start; i <= end; ++i) {
        // A null bar closes the section just before it; if it is the first bar, nothing is left
        // and the walk ends.
        if (!Bar(i)) {
            s = i - 1;
            break;
        }
        const CBarlineChunk* closing = EndBarline(i);
        if (closing && closing->GetEndingMask() == 0 && (closing->IsEndingEnd() || IsRightOrDoubleRepeat(closing))) {
            s = i;
            break;
        }
    }
    if (s < start) return kWalkEnds;
    const CBarlineChunk* opening = StartBarline(start);
    int passes = opening ? opening->GetRepeatCount() : CBarlineChunk::kDefaultRepeatCount;

    // Which passes play each bar, as wide as the passes need.
    std::vector<tagRepeatPassMask> records;
    records.reserve(static_cast<size_t>(s - start + 1));
    tagRepeatPassMask running;
    DWORD nested = 0;
    // An ending's mask carries over from bar to bar until replaced or reset. The reset comes
    // first, so one barline can close an ending and open the next.
    for (int i = start; i <= s; ++i) {
        const CBarlineChunk* barline = StartBarline(i);
        if (barline && barline->IsEndingEnd()) running = tagRepeatPassMask {};
        if (const DWORD mask = barline ? barline->GetEndingMask() : 0; mask != 0) {
            running.passMask = CPassMask::FromDword(mask);
            // A repeat that begins on an ending's barline is nested in this section. The first bar
            // is excluded because its repeat is the section itself.
            if (BeginsSection(barline) && i != start) {
                running.nestedMask = mask;
                running.nestedCount = barline->GetRepeatCount();
            }
            // A mask of 4, the third ending, raises a repeat count of 2 to 3 passes.
            passes = std::max(passes, HighestEnding(mask));
        }
        records.push_back(running);
        nested |= running.nestedMask;
    }
    // Each pass of the section becomes one bit, or the nested repeat's count of bits where a
    // nested repeat plays in that pass.
    int widest = passes;
    for (tagRepeatPassMask& record : records) {
        CPassMask expanded;
        int bit = 0;
        // Take two passes with a repeat of 2 nested in the first ending. A nested bar has pass
        // bits 1, 0, which expand to 1, 1, 0: its extra round comes before the second pass begins.
        const int nestedBits = std::max(record.nestedCount, 2);
        for (int pass = 0; pass < passes; ++pass) {
            const bool plays = record.passMask.Has(pass);
            // Shifting a 32-bit mask by 32 or more is undefined, hence the limit on pass.
            const bool inNested = pass < 32 && ((nested >> pass) & 1);
            expanded.Set(bit++, plays);
            if (!inNested) continue;
            const bool nestedPlays = pass < 32 && ((record.nestedMask >> pass) & 1);
            for (int k = 1; k < nestedBits; ++k) expanded.Set(bit++, nestedPlays);
        }
        record.passMask = expanded;
        widest = std::max(widest, record.passMask.HighestBit() + 1);
    }
    // From here on a pass is one expanded bit, not one round of the written repeat.
    passes = widest;

    const int last = m_count - 1;
    for (int pass = 0; pass < passes; ++pass) {
        int h = start;
        while (h >= start && h <= s) {
            const tagRepeatPassMask& record = records[static_cast<size_t>(h - start)];
            if (record.passMask.Has(pass)) {
                Append(order, h);
                if (m_full) return kWalkEnds;
                const CBarlineChunk* barEnd = EndBarline(h);
                // These marks matter just while the matching jump is under way. They cut the
                // section short even with passes left, and returning end finishes the caller's
                // range too.
                if ((m_fineActive && HasJump(barEnd, JUMP_FINE)) || (m_daCapoActive && HasJump(barEnd, JUMP_DA_CAPO)) ||
                    (m_codaPending && HasJump(barEnd, JUMP_CODA)))
                    return end;
                bool moved = false;
                if (HasJump(barEnd, JUMP_TO_CODA) && !m_used[JUMP_TO_CODA] && AllAlCodaJumpsTaken()) {
                    const int t = FindJumpBarline(JUMP_CODA, true);
                    m_used[JUMP_TO_CODA] = true;
                    // A coda outside the section, or at its last bar, is played by a walk of its
                    // own, unless an al Coda jump is pending and its caller plays on. Otherwise h
                    // is set one short, and the increment below lands on the coda within the same
                    // pass.
                    if (t < start || t >= s) {
                        if (!m_codaPending && t != -1) WalkRange(order, t, last);
                        return kWalkEnds;
                    }
                    h = t - 1;
                    moved = true;
                }
                // True in the last pass that plays this bar, so jumps wait for the repeats: a bar
                // with bits 1, 0, 1 jumps in pass 2.
                if (!moved && pass + 1 == record.passMask.HighestBit() + 1) {
                    if (HasJump(barEnd, JUMP_DC_AL_SEGNO)) TakeDaCapoAlSegno(order);
                    if (HasJump(barEnd, JUMP_DC_AL_CODA))
                        if (const int coda = TakeDaCapoAlCoda(order); coda >= 0) h = coda;
                    if (HasJump(barEnd, JUMP_DS_AL_CODA))
                        if (const int coda = TakeDalSegnoAlCoda(order); coda >= 0) h = coda;
                    if (HasJump(barEnd, JUMP_DC_AL_FINE) && !m_used[JUMP_DC_AL_FINE]) {
                        TakeDaCapoAlFine(order);
                        return kWalkEnds;
                    }
                    if (HasJump(barEnd, JUMP_DS_AL_FINE) && !m_used[JUMP_DS_AL_FINE]) {
                        TakeDalSegnoAlFine(order);
                        return kWalkEnds;
                    }
                    if (HasJump(barEnd, JUMP_DAL_SEGNO) && !m_used[JUMP_DAL_SEGNO]) {
                        const int g = FindJumpBarline(JUMP_SEGNO, true);
                        m_used[JUMP_DAL_SEGNO] = true;
                        // Handled like the coda: a segno inside the section continues this pass
                        // from there, one outside takes over the rest.
                        if (g < start || g >= s) {
                            if (g != -1) WalkRange(order, g, last);
                            return kWalkEnds;
                        }
                        h = g - 1;
                        moved = true;
                    }
                    if (!moved && HasJump(barEnd, JUMP_DA_CAPO) && !m_used[JUMP_DA_CAPO]) {
                        // The flag makes a section in the nested walk stop at this same Da Capo
                        // barline on its first pass, so its repeat is not played out again.
                        m_daCapoActive = true;
                        m_used[JUMP_DA_CAPO] = true;
                        WalkRange(order, 0, h);
                        m_daCapoActive = false;
                    }
                }
                // A nested walk may have filled the order.
                if (m_full) return kWalkEnds;
            }
            if (h == end) break;
            ++h;
        }
    }
    return s;
}

// Returns the bar that ends with the coda mark, or -1 if nothing was replayed. With that mark
// after bar 3 and the jump after bar 7 of ten bars, WalkRange gives 0 to 7, 0 to 3, then 8 and 9.
int CPlayOrderBuilder::TakeDaCapoAlCoda(CPlayOrder& order)
{
    if (m_used[JUMP_DC_AL_CODA]) return -1;
    // Marked before the walk, which may meet this same jump again and would otherwise recurse
    // without end.
    m_used[JUMP_DC_AL_CODA] = true;
    const int coda = FindJumpBarline(JUMP_CODA, false);
    if (coda < 0) return -1;
    // While pending, a To Coda mark just ends the replay instead of playing the coda, which the
    // caller reaches by going on.
    m_codaPending = true;
    WalkRange(order, 0, coda);
    m_codaPending = false;
    return coda;
}

int CPlayOrderBuilder::TakeDalSegnoAlCoda(CPlayOrder& order)
{
    if (m_used[JUMP_DS_AL_CODA]) return -1;
    m_used[JUMP_DS_AL_CODA] = true;
    const int coda = FindJumpBarline(JUMP_CODA, false);
    const int segno = FindJumpBarline(JUMP_SEGNO, true);
    // Both marks are needed; if one is absent the jump is spent without a replay.
    if (coda < 0 || segno < 0) return -1;
    m_codaPending = true;
    WalkRange(order, segno, coda);
    m_codaPending = false;
    return coda;
}

void CPlayOrderBuilder::TakeDaCapoAlSegno(CPlayOrder& order)
{
    if (m_used[JUMP_DC_AL_SEGNO]) return;
    m_used[JUMP_DC_AL_SEGNO] = true;
    // The replay ends with the bar whose end barline carries the segno, so the mark is a stopping
    // point here, not a start.
    const int segno = FindJumpBarline(JUMP_SEGNO, false);
    if (segno >= 0) WalkRange(order, 0, segno);
}

void CPlayOrderBuilder::TakeDaCapoAlFine(CPlayOrder& order)
{
    if (m_used[JUMP_DC_AL_FINE]) return;
    m_used[JUMP_DC_AL_FINE] = true;
    const int fine = FindJumpBarline(JUMP_FINE, false);
    // Without a Fine mark nothing is replayed, but the jump is spent and the calling walk still
    // ends.
    if (fine < 0) return;
    // Stays set until the next Build, so repeat sections met during the replay stop at the Fine
    // mark.
    m_fineActive = true;
    WalkRange(order, 0, fine);
}

void CPlayOrderBuilder::TakeDalSegnoAlFine(CPlayOrder& order)
{
    if (m_used[JUMP_DS_AL_FINE]) return;
    m_used[JUMP_DS_AL_FINE] = true;
    const int segno = FindJumpBarline(JUMP_SEGNO, true);
    if (segno < 0) return;
    const int fine = FindJumpBarline(JUMP_FINE, false);
    if (fine < 0) return;
    m_fineActive = true;
    // Repeats between the two marks are played again, up to the Fine mark.
    WalkRange(order, segno, fine);
}

void CPlayOrderBuilder::TakeDalSegno(CPlayOrder& order)
{
    if (m_used[JUMP_DAL_SEGNO]) return;
    m_used[JUMP_DAL_SEGNO] = true;
    const int segno = FindJumpBarline(JUMP_SEGNO, true);
    // No stop mark applies, so the walk aims for the last bar.
    if (segno >= 0) WalkRange(order, segno, m_count - 1);
}

void CPlayOrderBuilder::TakeToCoda(CPlayOrder& order)
{
    if (!AllAlCodaJumpsTaken() || m_used[JUMP_TO_CODA]) return;
    m_used[JUMP_TO_CODA] = true;
    const int coda = FindJumpBarline(JUMP_CODA, true);
    // With an al Coda jump pending nothing is played here; the calling walk ends and the jump's
    // caller carries on.
    if (!m_codaPending && coda != -1) WalkRange(order, coda, m_count - 1);
}
