// Memory for MIDI events. A song holds hundreds of thousands of small events (a note and its
// note-off per played note); taking each from malloc touches a fresh heap page every few events
// and freeing a song walks malloc's lists once per event. The pool carves events from 2 MB
// chunks (huge pages where the kernel grants them) in size classes of 8 bytes with one free
// list per class, so a read touches few pages and a free is a push on a list.
//
// A spin lock guards the pool: the model has one owner thread at a time (the GUI thread, or the
// progress worker while the GUI thread waits), so the lock is never contended, but tests and
// tools may build songs on several threads. Chunks stay mapped while any event lives; when the
// last event goes (a song was closed), every chunk but one goes back to the system.
//
// Under AddressSanitizer (or any sanitizer) events use plain new and delete, so use-after-free
// and overflows of events are still caught; the pool itself is still built and tested there.
#pragma once

#include <atomic>
#include <cstddef>

class CMidiEventPool {
public:
    static constexpr std::size_t kGranularity = 8;
    static constexpr std::size_t kMaxPooledSize = 512;
    static constexpr std::size_t kChunkSize = std::size_t(2) << 20;

    constexpr CMidiEventPool() = default;
    ~CMidiEventPool();
    CMidiEventPool(const CMidiEventPool&) = delete;
    CMidiEventPool& operator=(const CMidiEventPool&) = delete;

    // Memory for an object of the size, 8-byte aligned (events hold nothing wider); sizes above
    // kMaxPooledSize come from ::operator new. Throws std::bad_alloc when the system has no memory.
    void* Allocate(std::size_t size);
    // Gives back memory from Allocate with the same size; null is ignored.
    void Free(void* p, std::size_t size) noexcept;

    std::size_t GetLiveCount() const { return m_live; }
    std::size_t GetChunkCount() const { return m_chunkCount; }

    // The pool the event classes use.
    static CMidiEventPool& Events();
    // Whether operator new of the event classes goes through the pool (off under sanitizers).
    static constexpr bool IsUsedByEvents()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KANTOREL_NO_EVENT_POOL)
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
    char* m_bump = nullptr;
    char* m_bumpEnd = nullptr;
    std::size_t m_live = 0;
    std::size_t m_chunkCount = 0;
    std::atomic<bool> m_locked{false};
};
