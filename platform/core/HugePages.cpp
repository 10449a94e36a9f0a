#include "platform/core/HugePages.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

std::size_t WholeHugePages(std::size_t bytes) { return (bytes + kHugePageSize - 1) & ~(kHugePageSize - 1); }

// Blocks given back and kept for reuse: runs of whole 2 MB pages, aligned to 2 MB.
struct KeptRun {
    char* start = nullptr;
    std::size_t bytes = 0;
};

struct KeptBlocks {
    std::mutex lock;
    std::array<KeptRun, 16> runs{};
    std::size_t count = 0;
    std::size_t bytes = 0;
    int reusers = 0;   // CHugePageBlockReuse objects alive
};

KeptBlocks& Kept()
{
    static auto* kept = new KeptBlocks;   // never destroyed: blocks may go back during exit
    return *kept;
}

void ReleaseLocked(KeptBlocks& kept) noexcept
{
    for (std::size_t i = 0; i < kept.count; ++i) ::munmap(kept.runs[i].start, kept.runs[i].bytes);
    kept.count = 0;
    kept.bytes = 0;
}

// The head of the smallest kept run that holds room bytes, or null.
char* TakeKept(std::size_t room)
{
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    KeptRun* best = nullptr;
    for (std::size_t i = 0; i < kept.count; ++i) {
        KeptRun& run = kept.runs[i];
        if (run.bytes >= room && (!best || run.bytes < best->bytes)) best = &run;
    }
    if (!best) return nullptr;
    char* block = best->start;
    best->start += room;
    best->bytes -= room;
    kept.bytes -= room;
    if (best->bytes == 0) *best = kept.runs[--kept.count];
    return block;
}

// Keeps a block given back, joined to a kept run it adjoins; false when there is no room.
bool Keep(char* block, std::size_t room)
{
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.reusers == 0 || kept.bytes + room > kHugePageBlocksKept) return false;
    for (std::size_t i = 0; i < kept.count; ++i) {
        KeptRun& run = kept.runs[i];
        if (run.start + run.bytes == block) {
            run.bytes += room;
            kept.bytes += room;
            return true;
        }
        if (block + room == run.start) {
            run.start = block;
            run.bytes += room;
            kept.bytes += room;
            return true;
        }
    }
    if (kept.count == kept.runs.size()) return false;
    kept.runs[kept.count++] = KeptRun{block, room};
    kept.bytes += room;
    return true;
}

// Maps room bytes aligned to 2 MB: one huge page more than the room is mapped, and the unaligned
// head and tail go back. Null when the system has no room.
char* MapAligned(std::size_t room)
{
    void* raw = ::mmap(nullptr, room + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto* start = static_cast<char*>(raw);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    char* aligned = start + ((kHugePageSize - (address & (kHugePageSize - 1))) & (kHugePageSize - 1));
    if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    char* end = start + room + kHugePageSize;
    if (aligned + room < end) ::munmap(aligned + room, static_cast<std::size_t>(end - (aligned + room)));
    return aligned;
}

}  // namespace

void* MapHugePageBlock(std::size_t bytes, std::size_t hugeBytes)
{
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePageSize) return nullptr;
    const std::size_t room = WholeHugePages(bytes);
    char* block = TakeKept(room);
    if (!block) block = MapAligned(room);
    if (!block) return nullptr;
#ifdef MADV_HUGEPAGE
    const std::size_t huge = std::min(hugeBytes, room) & ~(kHugePageSize - 1);
    if (huge) (void)::madvise(block, huge, MADV_HUGEPAGE);  // only advice
#endif
    return block;
}

void UnmapHugePageBlock(void* block, std::size_t bytes, bool reusable) noexcept
{
    if (!block) return;
    const std::size_t room = WholeHugePages(bytes);
    if (!reusable || !Keep(static_cast<char*>(block), room)) ::munmap(block, room);
}

CHugePageBlockReuse::CHugePageBlockReuse() noexcept
{
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    ++kept.reusers;
}

CHugePageBlockReuse::~CHugePageBlockReuse()
{
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (--kept.reusers == 0) ReleaseLocked(kept);
}
