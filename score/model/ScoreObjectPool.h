// Memory for score objects. A loaded score holds hundreds of thousands of small objects (stems,
// their vertical events, notes, beams); taking each from malloc touches a fresh 4 kB heap page every
// few objects, and those first touches are about half of a load in a fresh process. The pool carves
// objects from 2 MB chunks (huge pages where the kernel grants them, so a chunk is one page fault)
// in size classes of 8 bytes with one free list per class.
//
// A spin lock guards the pool: a score has one owner thread at a time (the GUI thread, or the
// progress worker while the GUI thread waits), so it is never contended, but tests and tools may
// build scores on several threads. Chunks stay mapped while any object lives; when the last object
// goes (every score was closed), all but kKeptChunks go back to the system.
//
// Under AddressSanitizer (or any sanitizer) score objects use plain new and delete, so
// use-after-free and overflows are still caught; the pool itself is still built and tested there.
#pragma once

#include <atomic>
#include <cstddef>

class CScoreObjectPool {
public:
    static constexpr std::size_t kGranularity = 8;
    static constexpr std::size_t kMaxPooledSize = 512;
    static constexpr std::size_t kChunkSize = std::size_t(2) << 20;
    // Chunks (the one being carved included) kept mapped when the last object goes: a score of up
    // to that size opened next finds its pages in place.
    static constexpr std::size_t kKeptChunks = 16;

    constexpr CScoreObjectPool() = default;
    ~CScoreObjectPool();
    CScoreObjectPool(const CScoreObjectPool&) = delete;
    CScoreObjectPool& operator=(const CScoreObjectPool&) = delete;

    // Memory for an object of the size, 8-byte aligned; sizes above kMaxPooledSize come from
    // ::operator new. Throws std::bad_alloc when the system has no memory.
    void* Allocate(std::size_t size);
    // Gives back memory from Allocate with the same size; null is ignored.
    void Free(void* p, std::size_t size) noexcept;

    std::size_t GetLiveCount() const { return m_live; }
    // The bytes the live objects take (each rounded up to its size class), whose memory malloc's
    // statistics do not see.
    std::size_t GetLiveBytes() const { return m_liveBytes; }
    // The chunks mapped, those kept for reuse included.
    std::size_t GetChunkCount() const { return m_chunkCount; }

    // The pool CScoreObject's operator new uses.
    static CScoreObjectPool& Objects();
    // Whether score objects come from the pool (off under sanitizers).
    static constexpr bool IsUsedByObjects()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KANTOREL_NO_SCORE_POOL)
        return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        return false;
#else
        return true;
#endif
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
    void ReleaseSpareChunks() noexcept;
    void Lock() noexcept;
    void Unlock() noexcept;

    FreeBlock* m_free[kClassCount] = {};
    Chunk* m_chunks = nullptr;  // newest first; the bump area is in the newest
    Chunk* m_spare = nullptr;   // kept from earlier scores, not carved yet
    std::size_t m_spareCount = 0;
    char* m_bump = nullptr;
    char* m_bumpEnd = nullptr;
    std::size_t m_live = 0;
    std::size_t m_liveBytes = 0;
    std::size_t m_chunkCount = 0;
    std::atomic<bool> m_locked{false};
};
