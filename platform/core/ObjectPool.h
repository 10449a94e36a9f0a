// Memory for the model's many small objects. A song or a score holds hundreds of thousands of them
// (events, stems, notes); taking each from malloc touches a fresh heap page every few objects, and
// freeing a whole document walks malloc's lists once per object. The pool carves objects from 2 MB
// chunks (huge pages where the kernel grants them, so a chunk is one page fault) in size classes of
// 8 bytes with one free list per class, so a load touches few pages and a free is a push on a list.
//
// A spin lock guards the pool: the model has one owner thread at a time (the GUI thread, or the
// progress worker while the GUI thread waits), so the lock is never contended, but tests and tools
// may build documents on several threads. Chunks stay mapped while any object lives; when the last
// object goes (a document was closed), all but the pool's kept chunks go back to the system, so the
// next document of up to that size finds its pages in place.
//
// Under a sanitizer the model's classes use plain new and delete (IsEnabled), so use-after-free and
// overflows are still caught; the pool itself is still built and tested there.
#pragma once

#include "platform/core/SanitizerBuild.h"

#include <atomic>
#include <cstddef>
#include <new>

class CObjectPool {
public:
    static constexpr std::size_t kGranularity = 8;
    static constexpr std::size_t kMaxPooledSize = 512;
    static constexpr std::size_t kChunkSize = std::size_t(2) << 20;

    // keptChunks: chunks (the one being carved included) that stay mapped when the last object goes.
    explicit constexpr CObjectPool(std::size_t keptChunks = 1) : m_keptChunks(keptChunks < 1 ? 1 : keptChunks) {}
    ~CObjectPool();
    CObjectPool(const CObjectPool&) = delete;
    CObjectPool& operator=(const CObjectPool&) = delete;

    // Memory for an object of the size, 8-byte aligned (the model's objects hold nothing wider);
    // sizes above kMaxPooledSize come from ::operator new. Throws std::bad_alloc when the system
    // has no memory. Inline: a song or score takes and gives back hundreds of thousands of blocks,
    // and the common case (a block from a free list or the current chunk) is a few instructions.
    void* Allocate(std::size_t size)
    {
        if (size == 0) size = 1;
        if (size > kMaxPooledSize) return ::operator new(size);
        const std::size_t cls = (size - 1) / kGranularity;
        const std::size_t bytes = (cls + 1) * kGranularity;
        Lock();
        void* p;
        if (FreeBlock* block = m_free[cls]) {
            m_free[cls] = block->next;
            p = block;
        } else if (static_cast<std::size_t>(m_bumpEnd - m_bump) >= bytes) {
            p = m_bump;
            m_bump += bytes;
        } else {
            p = RefillLocked(bytes);  // unlocks and throws when the system has no memory
        }
        ++m_live;
        m_liveBytes += bytes;
        Unlock();
        return p;
    }
    // Gives back memory from Allocate with the same size; null is ignored.
    void Free(void* p, std::size_t size) noexcept
    {
        if (p == nullptr) return;
        if (size == 0) size = 1;
        if (size > kMaxPooledSize) {
            ::operator delete(p);
            return;
        }
        const std::size_t cls = (size - 1) / kGranularity;
        Lock();
        m_liveBytes -= (cls + 1) * kGranularity;
        auto* block = static_cast<FreeBlock*>(p);
        block->next = m_free[cls];
        m_free[cls] = block;
        // Only when more than one chunk was carved is there anything to give back or keep.
        if (--m_live == 0 && m_chunks->next != nullptr) ReleaseSpareChunks();
        Unlock();
    }

    std::size_t GetLiveCount() const { return m_live; }
    // The bytes the live objects take (each rounded up to its size class), whose memory malloc's
    // statistics do not see.
    std::size_t GetLiveBytes() const { return m_liveBytes; }
    // The chunks mapped, those kept for reuse included.
    std::size_t GetChunkCount() const { return m_chunkCount; }
    std::size_t GetKeptChunks() const { return m_keptChunks; }

    // Whether the model's classes take their memory from pools (off under sanitizers).
    static constexpr bool IsEnabled()
    {
#if defined(KANTOREL_SANITIZED_MEMORY) || defined(KANTOREL_NO_OBJECT_POOL)
        return false;
#else
        return true;
#endif
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        Chunk* next;
    };
    static constexpr std::size_t kClassCount = kMaxPooledSize / kGranularity;

    void* Refill(std::size_t bytes);
    // Refill under the lock: on failure the lock is let go and std::bad_alloc thrown.
    void* RefillLocked(std::size_t bytes);
    void ReleaseSpareChunks() noexcept;
    void Lock() noexcept
    {
        if (m_locked.exchange(true, std::memory_order_acquire)) WaitForLock();
    }
    void WaitForLock() noexcept;
    void Unlock() noexcept { m_locked.store(false, std::memory_order_release); }

    FreeBlock* m_free[kClassCount] = {};
    Chunk* m_chunks = nullptr;  // newest first; the bump area is in the newest
    Chunk* m_spare = nullptr;   // kept from earlier documents, not carved yet
    std::size_t m_spareCount = 0;
    char* m_bump = nullptr;
    char* m_bumpEnd = nullptr;
    std::size_t m_live = 0;
    std::size_t m_liveBytes = 0;
    std::size_t m_chunkCount = 0;
    std::size_t m_keptChunks;
    std::atomic<bool> m_locked{false};
};

// Holds a pool for a whole kind of objects without ever destroying it: objects held by static
// objects may be freed after static destructors ran. Declare it constinit at namespace scope.
class CLastingObjectPool {
public:
    explicit constexpr CLastingObjectPool(std::size_t keptChunks) : m_pool(keptChunks) {}
    ~CLastingObjectPool() {}
    CLastingObjectPool(const CLastingObjectPool&) = delete;
    CLastingObjectPool& operator=(const CLastingObjectPool&) = delete;
    CObjectPool& Get() { return m_pool; }

private:
    union {
        CObjectPool m_pool;
    };
};
