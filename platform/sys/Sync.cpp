/*
 * Builds re-entrant locks and events, each from a mutex and a condition variable. The internal
 * mutex guards the state only; a thread waiting inside WaitFor gives it up, so others can still
 * change what it waits for. A lock is held by virtue of the owner's thread id and a count, and
 * CSingleLock reaches any of these objects through CSyncObject's virtual Lock and Unlock.
 */
#include "platform/sys/Sync.h"

#include <chrono>

namespace {

// Waits on cv until ready() or the time-out; true when ready.
template <class Ready>
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD timeoutMs, Ready ready)
{
    if (timeoutMs == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace

namespace sys {

bool CRecursiveLock::Lock(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto self = std::this_thread::get_id();
    // The owner must pass before the wait below, or it would wait for a count of 0 that only its
    // own Unlock can bring. Two Locks give a count of 2, so the second Unlock frees it.
    if (m_count > 0 && m_owner == self) {
        ++m_count;
        return true;
    }
    if (!WaitFor(lock, m_free, timeoutMs, [&] { return m_count == 0; }))
        return false;
    m_owner = self;
    m_count = 1;
    return true;
}

bool CRecursiveLock::Unlock()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count == 0 || m_owner != std::this_thread::get_id())
        return false;
    if (--m_count == 0) {
        m_owner = {};
        m_free.notify_one();
    }
    return true;
}

bool CRecursiveLock::IsHeldByThisThread() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count > 0 && m_owner == std::this_thread::get_id();
}

}  // namespace sys

CMutex::CMutex(BOOL bInitiallyOwn, LPCTSTR, void*)
{
    if (bInitiallyOwn)
        m_lock.Lock(INFINITE);
}

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCTSTR, void*)
    : m_manual(bManualReset != FALSE), m_set(bInitiallyOwn != FALSE)
{
}

BOOL CEvent::SetEvent()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_set = true;
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
    return TRUE;
}

BOOL CEvent::ResetEvent()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_set = false;
    return TRUE;
}

BOOL CEvent::PulseEvent()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_set = false;
    // With no waiter the pulse is lost. With three, a manual-reset event grants 3 passes and an
    // auto-reset one grants 1, taken by the first waiter to run.
    if (m_waiters > 0) {
        ++m_pulseGen;
        m_pulses = m_manual ? m_waiters : 1;
        m_cv.notify_all();
    }
    return TRUE;
}

BOOL CEvent::Lock(DWORD dwTimeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Noted before waiting, so a thread arriving after a pulse sees no new generation and cannot
    // take a pass meant for earlier waiters.
    uint64_t gen = m_pulseGen;
    ++m_waiters;
    bool pulsed = false;
    bool ok = WaitFor(lock, m_cv, dwTimeout, [&] {
        if (m_set)
            return true;
        if (m_pulseGen != gen && m_pulses > 0) {
            --m_pulses;
            pulsed = true;
            return true;
        }
        return false;
    });
    --m_waiters;
    if (ok && !pulsed && !m_manual)
        m_set = false;
    return ok ? TRUE : FALSE;
}

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject)
{
    if (bInitialLock)
        Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD dwTimeOut)
{
    // Locking again while acquired does not take the object a second time, so one Unlock is
    // enough.
    if (!m_pObject || m_bAcquired)
        return m_bAcquired ? TRUE : FALSE;
    m_bAcquired = m_pObject->Lock(dwTimeOut) != FALSE;
    return m_bAcquired ? TRUE : FALSE;
}

BOOL CSingleLock::Unlock()
{
    if (!m_pObject || !m_bAcquired)
        return TRUE;
    m_bAcquired = false;
    return m_pObject->Unlock();
}
