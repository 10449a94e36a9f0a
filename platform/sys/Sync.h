// Locks with the MFC names: critical sections and mutexes (both may be taken again by the thread
// that holds them; only the owner can release), events (auto- or manual-reset) and CSingleLock, which
// holds one of them for a scope. Time-outs are in milliseconds of real time (a virtual clock does not
// hold a lock waiting); INFINITE waits for good. Names of mutexes and events are accepted and
// ignored: every object is private to the process.
#pragma once

#include "platform/core/Types.h"

#include <condition_variable>
#include <mutex>
#include <thread>

inline constexpr DWORD INFINITE = 0xFFFFFFFF;

class CSyncObject {
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD dwTimeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

namespace sys {
// A lock that its holder may take again; released when each take was released.
class CRecursiveLock {
public:
    bool Lock(DWORD timeoutMs);
    bool Unlock();
    bool IsHeldByThisThread() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_free;
    std::thread::id m_owner;
    unsigned m_count = 0;
};
}  // namespace sys

class CCriticalSection : public CSyncObject {
public:
    BOOL Lock() { return m_lock.Lock(INFINITE) ? TRUE : FALSE; }
    BOOL Lock(DWORD dwTimeout) override { return m_lock.Lock(dwTimeout) ? TRUE : FALSE; }
    BOOL Unlock() override { return m_lock.Unlock() ? TRUE : FALSE; }

private:
    sys::CRecursiveLock m_lock;
};

class CMutex : public CSyncObject {
public:
    explicit CMutex(BOOL bInitiallyOwn = FALSE, LPCTSTR lpszName = nullptr, void* lpsaAttribute = nullptr);
    BOOL Lock(DWORD dwTimeout = INFINITE) override { return m_lock.Lock(dwTimeout) ? TRUE : FALSE; }
    BOOL Unlock() override { return m_lock.Unlock() ? TRUE : FALSE; }

private:
    sys::CRecursiveLock m_lock;
};

// Lock waits until the event is set; an auto-reset event lets one waiter through and resets itself.
class CEvent : public CSyncObject {
public:
    explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCTSTR lpszName = nullptr,
                    void* lpsaAttribute = nullptr);
    BOOL SetEvent();
    BOOL ResetEvent();
    // Lets the waiting threads through (all for a manual-reset event, one for auto-reset) and leaves
    // the event reset.
    BOOL PulseEvent();
    BOOL Lock(DWORD dwTimeout = INFINITE) override;
    BOOL Unlock() override { return TRUE; }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_manual;
    bool m_set;
    unsigned m_waiters = 0;
    unsigned m_pulses = 0;     // waiters a pulse lets through
    uint64_t m_pulseGen = 0;   // counts pulses, so that a waiter sees the one it waited for
};

class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock(DWORD dwTimeOut = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_bAcquired ? TRUE : FALSE; }

private:
    CSyncObject* m_pObject;
    bool m_bAcquired = false;
};
