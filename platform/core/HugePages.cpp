#include "platform/core/HugePages.h"

#include <algorithm>

namespace {

std::size_t WholeHugePages(std::size_t bytes) { return (bytes + kHugePageSize - 1) & ~(kHugePageSize - 1); }

}  // namespace

void* MapHugePageBlock(std::size_t bytes, std::size_t hugeBytes)
{
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePageSize) return nullptr;
    // One huge page more than the room is mapped, and the unaligned head and tail go back.
    const std::size_t room = WholeHugePages(bytes);
    void* raw = ::mmap(nullptr, room + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto* start = static_cast<char*>(raw);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    char* aligned = start + ((kHugePageSize - (address & (kHugePageSize - 1))) & (kHugePageSize - 1));
    if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    char* end = start + room + kHugePageSize;
    if (aligned + room < end) ::munmap(aligned + room, static_cast<std::size_t>(end - (aligned + room)));
#ifdef MADV_HUGEPAGE
    const std::size_t huge = std::min(hugeBytes, room) & ~(kHugePageSize - 1);
    if (huge) (void)::madvise(aligned, huge, MADV_HUGEPAGE);  // only advice
#endif
    return aligned;
}

void UnmapHugePageBlock(void* block, std::size_t bytes) noexcept
{
    if (block) ::munmap(block, WholeHugePages(bytes));
}
