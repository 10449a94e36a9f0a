#include "platform/core/ObjectPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <thread>

namespace {

constexpr std::size_t kChunkHeader = 16;

// Maps a chunk aligned to its size (so that the kernel can back it with huge pages): twice the
// size is mapped and the unaligned head and tail go back.
void* MapChunk(std::size_t size)
{
    void* raw = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto* start = static_cast<char*>(raw);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    char* aligned = start + ((size - (address & (size - 1))) & (size - 1));
    if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
    char* end = start + 2 * size;
    if (aligned + size < end) munmap(aligned + size, static_cast<std::size_t>(end - (aligned + size)));
#ifdef MADV_HUGEPAGE
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
    return aligned;
}

}  // namespace

CObjectPool::~CObjectPool()
{
    for (Chunk* list : {m_chunks, m_spare}) {
        for (Chunk* chunk = list; chunk != nullptr;) {
            Chunk* next = chunk->next;
            munmap(chunk, kChunkSize);
            chunk = next;
        }
    }
}

void CObjectPool::WaitForLock() noexcept
{
    do {
        while (m_locked.load(std::memory_order_relaxed)) std::this_thread::yield();
    } while (m_locked.exchange(true, std::memory_order_acquire));
}

void* CObjectPool::RefillLocked(std::size_t bytes)
{
    void* p = Refill(bytes);
    if (p == nullptr) {
        Unlock();
        throw std::bad_alloc();
    }
    return p;
}

void* CObjectPool::Refill(std::size_t bytes)
{
    // The rest of the current chunk (less than one block of this class) stays unused. A chunk kept
    // from an earlier document is carved first: its pages are in place already.
    void* memory = m_spare;
    if (m_spare != nullptr) {
        m_spare = m_spare->next;
        --m_spareCount;
    } else {
        memory = MapChunk(kChunkSize);
        if (memory == nullptr) return nullptr;
        ++m_chunkCount;
    }
    auto* chunk = static_cast<Chunk*>(memory);
    chunk->next = m_chunks;
    m_chunks = chunk;
    m_bump = static_cast<char*>(memory) + kChunkHeader;
    m_bumpEnd = static_cast<char*>(memory) + kChunkSize;
    void* p = m_bump;
    m_bump += bytes;
    return p;
}

// Every object is gone: the newest chunk is carved afresh, up to m_keptChunks in all stay for the
// next document (as malloc keeps freed memory), and the rest go back to the system.
void CObjectPool::ReleaseSpareChunks() noexcept
{
    Chunk* keep = m_chunks;
    std::size_t kept = 1 + m_spareCount;
    for (Chunk* chunk = keep->next; chunk != nullptr;) {
        Chunk* next = chunk->next;
        if (kept < m_keptChunks) {
            chunk->next = m_spare;
            m_spare = chunk;
            ++m_spareCount;
            ++kept;
        } else {
            munmap(chunk, kChunkSize);
        }
        chunk = next;
    }
    keep->next = nullptr;
    m_chunkCount = kept;
    for (FreeBlock*& list : m_free) list = nullptr;
    m_bump = reinterpret_cast<char*>(keep) + kChunkHeader;
    m_bumpEnd = reinterpret_cast<char*>(keep) + kChunkSize;
}
