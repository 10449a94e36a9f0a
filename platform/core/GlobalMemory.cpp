/*
 * Keeps zero-filled memory blocks in one process-wide table, keyed by handle, with a lock count
 * for each. Every public call takes the same mutex and looks the handle up before touching the
 * block, so an unknown handle is answered rather than dereferenced. A block can be freed only once
 * its locks have been matched by unlocks.
 */
#include "platform/core/GlobalMemory.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Block {
    std::vector<BYTE> bytes;
    int locks = 0;
};

constexpr size_t kMaxBytes = size_t{256} << 20;

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

// Live blocks by handle; the handle is the block's own address, looked up before each use.
std::unordered_map<HGLOBAL, std::unique_ptr<Block>>& Blocks()
{
    static std::unordered_map<HGLOBAL, std::unique_ptr<Block>> blocks;
    return blocks;
}

// The caller must already hold the mutex from Lock().
Block* Find(HGLOBAL h)
{
    auto it = Blocks().find(h);
    return it == Blocks().end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t dwBytes)
{
    if (dwBytes == 0 || dwBytes > kMaxBytes)
        return nullptr;
    auto block = std::make_unique<Block>();
    block->bytes.assign(dwBytes, 0);
    // Taken before the move empties the pointer; moving ownership into the table leaves the block
    // at the same address.
    auto h = reinterpret_cast<HGLOBAL>(block.get());
    std::lock_guard<std::mutex> guard(Lock());
    Blocks().emplace(h, std::move(block));
    return h;
}

void* GlobalLock(HGLOBAL hMem)
{
    std::lock_guard<std::mutex> guard(Lock());
    Block* b = Find(hMem);
    if (!b)
        return nullptr;
    ++b->locks;
    return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    std::lock_guard<std::mutex> guard(Lock());
    Block* b = Find(hMem);
    if (!b || b->locks == 0)
        return FALSE;
    return --b->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL hMem)
{
    std::lock_guard<std::mutex> guard(Lock());
    Block* b = Find(hMem);
    return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    std::lock_guard<std::mutex> guard(Lock());
    Block* b = Find(hMem);
    if (!b || b->locks > 0)
        return hMem;
    Blocks().erase(hMem);
    return nullptr;
}
