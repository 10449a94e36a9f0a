// The play clock and its thread: ticks and deadlines, taking the play buffer's records when due,
// the notices, and the entries that start, stop and move the clock.
#include "engine/EngineCore.h"

#include "platform/sys/Clock.h"

#include <algorithm>

namespace kr5 {

// Converts between clock microseconds and song ticks around a single anchor pair, and plays the
// play buffer from that. StartClock sets the anchor and schedules a wake; OnWake has PlayDue send
// what is due, posts notices, and lets ScheduleWake choose the next deadline. The helpers that
// take an Engine rely on the caller holding its lock, which OnWake and the extern "C" entries
// acquire. Wakes carry a generation number, so one that has been superseded does nothing when it
// fires.
uint64_t NowUs() { return sys::ClockNowUs(); }

// Extrapolates from the anchor and rounds down. With division 480, tempo 500000 and speed 100/100,
// 250000 us past the anchor adds 250000 * 480 / 500000 = 240 ticks.
int64_t TickAt(const Engine& e, uint64_t now)
{
    // Elapsed time doesn't move the tick in these cases: a running clock holds at anchorTick and a
    // stopped one reports stoppedTick.
    if (!e.running || e.waitingSynchro || (e.flags & ENGINE_TIMER_EXTERNAL) || now <= e.anchorUs)
        return e.running ? e.anchorTick : e.stoppedTick;
    // The product is formed in 128 bits because 64 could overflow, and dividing earlier would lose
    // fractions of a tick.
    unsigned __int128 num = static_cast<unsigned __int128>(now - e.anchorUs) * e.division * e.speedFirst;
    unsigned __int128 den = static_cast<unsigned __int128>(e.tempo) * e.speedSecond;
    return e.anchorTick + static_cast<int64_t>(num / den);
}

// The clock time of a tick at or after the anchor (ceil, so that TickAt(DeadlineOf(t)) == t).
uint64_t DeadlineOf(const Engine& e, int64_t tick)
{
    if (tick <= e.anchorTick)
        return e.anchorUs;
    unsigned __int128 num = static_cast<unsigned __int128>(tick - e.anchorTick) * e.tempo * e.speedSecond;
    unsigned __int128 den = static_cast<unsigned __int128>(e.division) * e.speedFirst;
    // At division 480, tempo 500000 and even speed, tick 1 lies 1041.67 us after the anchor and
    // becomes 1042. Rounded down to 1041, the wake would come while TickAt still gives 0.
    return e.anchorUs + static_cast<uint64_t>((num + den - 1) / den);
}

// Call this before changing tempo, speed or division; otherwise the new rate would also be applied
// to the time already elapsed.
void Reanchor(Engine& e, int64_t tick, uint64_t now)
{
    e.anchorTick = tick;
    e.anchorUs = now;
}

// Takes one record of the play buffer at its clock time.
void Take(Engine& e, Buffer& b, const tagEngineRecord& r, uint64_t atUs)
{
    uint32_t word = b.direction >= 0 ? r.forward : r.backward;
    if (word) {
        // A command is given the record's own tick, so a tempo change handled on a late wake still
        // counts from its place in the song.
        if (IsEngineCommand(word))
            ApplyCommand(e, word, 0, atUs, true, r.time);
        else
            SendSongMessage(e, word, atUs);
    }
    // Only records with a nonzero user1 are reported. A later one overwrites an earlier one still
    // waiting, so a single notice can stand for several.
    if (r.user1) {
        b.latestTaken = r;
        b.takenWaiting = true;
    }
}

void NoticeTaken(Engine& e, Buffer& b)
{
    if (b.takenWaiting && b.armTaken) {
        b.armTaken = false;
        b.takenWaiting = false;
        // Going through uint32_t keeps a negative time from being sign-extended into a wider
        // WPARAM.
        Post(e, ENGINE_WM_TAKENEVENT, static_cast<WPARAM>(static_cast<uint32_t>(b.latestTaken.time)),
             static_cast<LPARAM>(b.latestTaken.user1));
    }
}

// The latch allows one notice per descent to half; PutEvent resets it above half, and
// ClearCircularBuffer resets it too.
static void NoticeHalf(Engine& e, Buffer& b)
{
    if (!b.halfNoticed && b.records.size() <= b.capacity / 2) {
        b.halfNoticed = true;
        Post(e, ENGINE_WM_REFILL, 0, 0);
    }
}

// Plays every record and click due at the clock's time now.
static void PlayDue(Engine& e, uint64_t now)
{
    Buffer* b = e.buffers.Get(e.playBuffer);
    // The cap of 1,048,576 passes bounds how long one wake holds the lock. Anything left over is
    // already due, so ScheduleWake brings the thread back for it.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        // Recomputed on each pass, because the record just taken may have changed the rate or
        // jumped.
        int64_t tick = TickAt(e, now);
        bool clicks = (e.flags & (ENGINE_TIMER_CLICK_PRIMARY | ENGINE_TIMER_CLICK_SECONDARY)) != 0;
        bool recordDue = b && !b->records.empty() && b->records.front().time <= tick;
        // At an equal tick the record goes first, so a time signature or click flag change on a
        // beat takes effect before that beat's click.
        bool clickDue = clicks && e.nextClickTick <= tick &&
                        (!recordDue || e.nextClickTick < b->records.front().time);
        if (clickDue) {
            Click(e, e.nextClickTick, DeadlineOf(e, e.nextClickTick));
            e.nextClickTick += BeatTicks(e);
            continue;
        }
        if (!recordDue)
            break;
        tagEngineRecord r = b->records.front();
        b->records.pop_front();
        // Stamps the event with its own deadline rather than the wake time, so a late wake doesn't
        // blur the spacing between records.
        Take(e, *b, r, std::min(now, DeadlineOf(e, r.time)));
        b = e.buffers.Get(e.playBuffer);  // a record never frees its buffer, but stay safe
    }
    if (b) {
        NoticeTaken(e, *b);
        NoticeHalf(e, *b);
    }
}

void OnWake(uint64_t generation)
{
    Engine& e = E();
    Lock lock(e.lock);
    // A newer schedule or a cancel has replaced this wake. Leaving before wakePending is touched
    // keeps the newer wake's state intact.
    if (generation != e.wakeGeneration)
        return;
    e.wakePending = false;
    if (!e.running)
        return;
    uint64_t now = NowUs();
    PlayDue(e, now);
    if (now >= e.nextPeriodUs) {
        // Steps over missed periods: a wake three periods late posts one notice, and later ones
        // stay on the same grid.
        while (e.nextPeriodUs <= now)
            e.nextPeriodUs += kPeriodUs;
        if (Buffer* b = e.buffers.Get(e.playBuffer)) {
            if (b->armPeriod) {
                b->armPeriod = false;
                Post(e, ENGINE_WM_PERIOD, 0, static_cast<LPARAM>(TickAt(e, now)));
            }
            // An empty play buffer asks again every period, regardless of the halfNoticed latch.
            if (b->records.empty())
                Post(e, ENGINE_WM_REFILL, 0, 0);
        }
    }
    ScheduleWake(e);
}

// Schedules the clock thread's next wake: the next record, click or notice period.
void ScheduleWake(Engine& e)
{
    if (!e.thread || !e.running)
        return;
    uint64_t next = e.nextPeriodUs;
    // While the tick stands still, record and click deadlines have no meaning, so only the notice
    // period can wake the thread.
    if (!e.waitingSynchro && !(e.flags & ENGINE_TIMER_EXTERNAL)) {
        Buffer* b = e.buffers.Get(e.playBuffer);
        if (b && !b->records.empty())
            next = std::min(next, DeadlineOf(e, std::max<int64_t>(b->records.front().time, e.anchorTick)));
        if (e.flags & (ENGINE_TIMER_CLICK_PRIMARY | ENGINE_TIMER_CLICK_SECONDARY))
            next = std::min(next, DeadlineOf(e, e.nextClickTick));
    }
    if (next == UINT64_MAX) {
        CancelWakes(e);  // nothing to wait for (a synchro start before its first input)
        return;
    }
    ScheduleWakeAt(e, next);
}

void ScheduleWakeAt(Engine& e, uint64_t atUs)
{
    if (!e.thread || (e.wakePending && e.pendingWakeUs <= atUs))
        return;  // the earlier wake schedules the next one
    // An earlier deadline takes over by raising the generation; the older callback may still fire,
    // but OnWake ignores it.
    uint64_t generation = ++e.wakeGeneration;
    e.wakePending = true;
    e.pendingWakeUs = atUs;
    e.thread->Schedule(atUs, 0, [generation] { OnWake(generation); });
}

// Nothing is withdrawn from the thread: callbacks already scheduled find a newer generation and
// return.
void CancelWakes(Engine& e)
{
    ++e.wakeGeneration;
    e.wakePending = false;
}

void EnsureThread(Engine& e)
{
    if (!e.thread)
        e.thread = std::make_unique<sys::CClockThread>("kr5Timer clock", true);
}

void StartClock(Engine& e, int64_t startTick, uint64_t now)
{
    EnsureThread(e);
    // Records timed before the start are sent now, except notes (they would sound out of time).
    if (Buffer* b = e.buffers.Get(e.playBuffer)) {
        while (!b->records.empty() && b->records.front().time < startTick) {
            tagEngineRecord r = b->records.front();
            b->records.pop_front();
            uint32_t word = b->direction >= 0 ? r.forward : r.backward;
            // Blanking both words silences the note, yet Take still sees user1 and can report the
            // record as taken.
            if (!IsEngineCommand(word) && (IsNoteOn(word) || IsNoteOff(word)))
                r.forward = r.backward = 0;
            Take(e, *b, r, now);
        }
    }
    e.running = true;
    e.waitingSynchro = false;
    // Must follow the early records, since commands among them move the anchor to their own ticks.
    Reanchor(e, startTick, now);
    e.nextPeriodUs = now + kPeriodUs;
    e.nextClickTick = FirstBeatFrom(e, startTick);
    // Records due at the start play now, on the clock thread.
    ScheduleWake(e);
}

static int32_t SetUp(Engine& e, int32_t startTick, HWND__* window, uint32_t playBuffer, uint32_t flags, uint32_t outputMask)
{
    if (window)
        e.window = window;
    e.playBuffer = playBuffer;
    e.flags = flags & 7;
    e.stoppedTick = startTick;
    e.barOriginTick = 0;
    // Reads barOriginTick, so the origin has to be reset first.
    e.nextClickTick = FirstBeatFrom(e, startTick);
    e.externalRemainder = 0;
    if (outputMask)
        EnableSound(outputMask);
    return 1;
}

}  // namespace kr5

using namespace kr5;

extern "C" {

// Prepares position, buffer and flags but leaves the clock stopped; the four unnamed arguments are
// ignored, as in StartTimer.
int32_t SetTimerData(int32_t, int32_t, int32_t, int32_t, int32_t startTick, HWND__* window, uint32_t playBuffer,
                     uint32_t timerFlags, uint32_t outputMask)
{
    Engine& e = E();
    Lock lock(e.lock);
    e.running = false;
    return SetUp(e, startTick, window, playBuffer, timerFlags, outputMask);
}

int32_t StartTimer(int32_t, int32_t, int32_t, int32_t, int32_t startTick, HWND__* window, uint32_t playBuffer,
                   uint32_t timerFlags, uint32_t outputMask)
{
    Engine& e = E();
    Lock lock(e.lock);
    SetUp(e, startTick, window, playBuffer, timerFlags, outputMask);
    StartClock(e, startTick, NowUs());
    return 1;
}

void StopTimer(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    // Has to be read while running is still true, as TickAt would otherwise return the old
    // stoppedTick.
    if (e.running)
        e.stoppedTick = TickAt(e, NowUs());
    e.running = false;
    e.waitingSynchro = false;
    CancelWakes(e);
    EndSoundingNotes(e, NowUs());
    for (int port = 0; port < kPorts; ++port)
        if (e.ports[static_cast<size_t>(port)].customOpen && e.procs.reset)
            e.procs.reset(e.ports[static_cast<size_t>(port)].custom);
}

int32_t GoToTime(int32_t tick, HWND__* window, uint32_t playBuffer, int32_t)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (window)
        e.window = window;
    e.playBuffer = playBuffer;
    Buffer* b = e.buffers.Get(playBuffer);
    if (!b)
        return 0;
    uint64_t now = NowUs();
    while (!b->records.empty()) {
        const tagEngineRecord& front = b->records.front();
        // Running backward, records at or after the target are due: going to 960, those at 1200
        // and 1000 are taken and one at 900 stays.
        bool due = b->direction >= 0 ? front.time <= tick : front.time >= tick;
        if (!due)
            break;
        // A copy is needed because front refers into the queue and dies with pop_front.
        tagEngineRecord r = front;
        b->records.pop_front();
        Take(e, *b, r, now);
    }
    NoticeTaken(e, *b);
    // A stopped clock needs no anchor here; TickAt answers from stoppedTick and StartClock anchors
    // later.
    if (e.running)
        Reanchor(e, tick, now);
    e.stoppedTick = tick;
    e.nextClickTick = FirstBeatFrom(e, tick);
    ScheduleWake(e);
    return 1;
}

}  // extern "C"
