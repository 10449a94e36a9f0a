#include "platform/core/ObjectPool.h"

#include "platform/core/HugePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <thread>

namespace {

constexpr std::size_t kChunkHeader = 16;

// Maps a chunk aligned to its size, so that the kernel can back it with huge pages.
void* MapChunk(std::size_t size) { return MapHugePageBlock(size, size); }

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
