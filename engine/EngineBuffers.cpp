// The circular buffers behind 32-bit handles, and the entries that put, take and arm notices.
#include "engine/EngineCore.h"

using namespace kr5;

extern "C" {

// Keeps timed records in queues that callers know only by integer handle. Entries take the engine
// lock before touching a buffer, and those that look up an unknown handle do nothing or answer a
// fixed fallback. Records go in at the back and out at the front, and the clock code drains the
// play buffer from the same end under the same lock. Period, taken and input notices are one-shot:
// posting clears the arm flag, and the caller arms it again through the SetPending entries.
uint32_t AllocCircularBuffer(int32_t capacity)
{
    Engine& e = E();
    Lock lock(e.lock);
    return e.buffers.Alloc(capacity);
}

void ClearCircularBuffer(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer)) {
        b->records.clear();
        b->halfNoticed = false;
    }
}

int32_t FreeCircularBuffer(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    return e.buffers.Free(buffer) ? 1 : 0;
}

int32_t IsBufFull(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    // An unknown handle reads as full here and as empty in IsBufEmpty, so a caller that checks
    // first neither puts nor takes.
    return !b || b->records.size() >= b->capacity ? 1 : 0;
}

int32_t IsBufEmpty(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return !b || b->records.empty() ? 1 : 0;
}

int32_t PutEvent(uint32_t buffer, const tagEngineRecord* record)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    if (!b || !record || b->records.size() >= b->capacity)
        return 0;
    b->records.push_back(*record);
    // Rising above half re-arms the refill notice. With a capacity of 100, the 51st record clears
    // the flag, and NoticeHalf can post again once the count is back to 50.
    if (b->records.size() > b->capacity / 2)
        b->halfNoticed = false;
    // The new record may be due before the wake now pending, so the clock has to look again.
    if (buffer == e.playBuffer)
        ScheduleWake(e);
    return 1;
}

int32_t GetEvent(uint32_t buffer, tagEngineRecord* record)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    if (!b || !record || b->records.empty())
        return 0;
    *record = b->records.front();
    b->records.pop_front();
    return 1;
}

int32_t GetNextTime(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->records.empty() ? b->records.front().time : -1;
}

int32_t GetLastPutTime(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->records.empty() ? b->records.back().time : -1;
}

int32_t GetLastPutEvent(uint32_t buffer, tagEngineRecord* record)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    if (!b || !record || b->records.empty())
        return 0;
    *record = b->records.back();
    return 1;
}

void ChangeDir(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer))
        b->direction = -b->direction;
}

void CBufSetDir(uint32_t buffer, int32_t direction)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer))
        b->direction = direction < 0 ? -1 : 1;
}

int32_t CBufGetDir(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b ? b->direction : 0;
}

void SetPending_WM_PERIOD(uint32_t buffer, int32_t pending)
{
    Engine& e = E();
    Lock lock(e.lock);
    // The argument is inverted on storing: pending 0 means the last notice was dealt with, which
    // arms the next.
    if (Buffer* b = e.buffers.Get(buffer))
        b->armPeriod = pending == 0;
}

void SetPending_WM_TAKENEVENT(uint32_t buffer, int32_t pending)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer)) {
        b->armTaken = pending == 0;
        // A record taken while disarmed left takenWaiting set, so arming can post at once instead
        // of waiting for another record.
        NoticeTaken(e, *b);
    }
}

void SetPending_WM_INPUTEVENT(uint32_t buffer, int32_t pending)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer)) {
        b->armInput = pending == 0;
        // Input that arrived while disarmed posted nothing. Arming over a buffer that holds
        // records therefore posts immediately and uses up the arming.
        if (b->armInput && !b->records.empty()) {
            b->armInput = false;
            Post(e, ENGINE_WM_INPUTEVENT, 0, 0);
        }
    }
}

int32_t IsPending_WM_PERIOD(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->armPeriod ? 1 : 0;
}

int32_t IsPending_WM_TAKENEVENT(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->armTaken ? 1 : 0;
}

int32_t IsPending_WM_INPUTEVENT(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->armInput ? 1 : 0;
}

}  // extern "C"
