/*
 * Checks ownership, timeouts and wake-ups of the lock and event classes with real threads, because
 * these rules show only between threads. Each test makes its objects as locals and joins its
 * threads before they go out of scope, so the lambdas' references stay valid. Atomic flags and
 * counters carry progress between threads, while plain results are read after a join.
 */
#include "platform/sys/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Answers what another thread gets from Lock(timeout) on the object.
BOOL LockFromOtherThread(CSyncObject& object, DWORD timeout, bool unlock = true)
{
    BOOL got = FALSE;
    // A second thread is needed because a recursive lock grants another Lock to its holder. It
    // also unlocks what it took, before it ends.
    std::thread([&] {
        got = object.Lock(timeout);
        if (got && unlock)
            object.Unlock();
    }).join();
    return got;
}

TEST(SyncTest, CriticalSectionAndMutexAreRecursiveAndOwnedByOneThread)
{
    CCriticalSection section;
    CMutex mutex;
    CSyncObject* objects[] = {&section, &mutex};
    for (CSyncObject* object : objects) {
        EXPECT_FALSE(object->Unlock()) << "not held";
        ASSERT_TRUE(object->Lock());
        ASSERT_TRUE(object->Lock(0));  // again, by the holder
        EXPECT_FALSE(LockFromOtherThread(*object, 20));
        // Starts as TRUE, so FALSE can only come from the failed Unlock.
        BOOL foreignUnlock = TRUE;
        std::thread([&] { foreignUnlock = object->Unlock(); }).join();
        EXPECT_FALSE(foreignUnlock);
        EXPECT_TRUE(object->Unlock());
        EXPECT_FALSE(LockFromOtherThread(*object, 0)) << "still held once";
        EXPECT_TRUE(object->Unlock());
        EXPECT_TRUE(LockFromOtherThread(*object, 0));
    }
    CMutex owned(TRUE);
    EXPECT_FALSE(LockFromOtherThread(owned, 0));
    EXPECT_TRUE(owned.Unlock());
}

TEST(SyncTest, LockTimesOutThenSucceedsWhenReleased)
{
    CMutex mutex;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        mutex.Lock();
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mutex.Unlock();
    });
    // Waits until the holder owns the mutex; otherwise Lock(30) below could win it.
    while (!held)
        std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mutex.Lock(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // Must come before the endless Lock, or both threads would wait for each other.
    release = true;
    EXPECT_TRUE(mutex.Lock(INFINITE));
    EXPECT_TRUE(mutex.Unlock());
    holder.join();
}

TEST(SyncTest, AutoResetEventLetsOneWaiterThroughManualResetEveryOne)
{
    for (BOOL manual : {FALSE, TRUE}) {
        CEvent event(FALSE, manual);
        EXPECT_FALSE(event.Lock(0));
        std::atomic<int> through{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                // The limit lets the two waiters that an auto-reset event leaves behind finish, so
                // the joins return.
                if (event.Lock(300))
                    ++through;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        event.SetEvent();
        for (auto& w : waiters)
            w.join();
        EXPECT_EQ(through, manual ? 3 : 1) << "manual " << manual;
        // A manual-reset event stays set, an auto-reset one was consumed.
        EXPECT_EQ(event.Lock(0), manual);
        event.ResetEvent();
        EXPECT_FALSE(event.Lock(0));
    }
    CEvent initiallySet(TRUE);
    EXPECT_TRUE(initiallySet.Lock(0));
    EXPECT_FALSE(initiallySet.Lock(0));
}

TEST(SyncTest, PulseReleasesWaitersAndLeavesTheEventReset)
{
    CEvent event(FALSE, TRUE);
    std::atomic<int> through{0};
    std::thread waiter([&] {
        if (event.Lock(2000))
            ++through;
    });
    // A pulse reaches only threads already waiting, so it is repeated until the waiter has counted
    // itself.
    while (through == 0) {
        event.PulseEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waiter.join();
    EXPECT_FALSE(event.Lock(0));
}

TEST(SyncTest, SingleLockReleasesAtScopeEnd)
{
    CCriticalSection section;
    {
        CSingleLock lock(&section, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(LockFromOtherThread(section, 0));
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
        // Locked again so that the end of the scope has something to release.
        EXPECT_TRUE(lock.Lock(0));
    }
    EXPECT_TRUE(LockFromOtherThread(section, 0));
    CSingleLock none(nullptr);
    EXPECT_FALSE(none.Lock());
}

}  // namespace
