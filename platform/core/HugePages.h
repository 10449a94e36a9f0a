// Large blocks that are filled at once (a file's bytes, the tables a score load builds and drops)
// fault in 4 kB at a time, and in a fresh process those faults are a good part of the work. Memory
// advised as huge pages faults in 2 MB at a time instead (where the kernel grants huge pages).
// AdviseHugePages advises the whole 2 MB pages inside a large block before its first touch;
// MapHugePageBlock maps a block of its own, aligned to 2 MB, so that all of it can be huge pages;
// CHugePageAllocator gives the large blocks of a standard container such a mapping. Small blocks
// are left alone.
#pragma once

#include "platform/core/SanitizerBuild.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
// Blocks from this size on are advised (AdviseHugePages).
constexpr std::size_t kHugePageAdviceFrom = std::size_t{4} << 20;
// A container's blocks from this size on are mapped on their own (CHugePageAllocator): a huge
// page costs one fault where half a megabyte of small pages costs 128, and the most a block takes
// beyond its size is the rest of its last huge page.
constexpr std::size_t kHugePageBlockFrom = std::size_t{512} << 10;

inline void AdviseHugePages(void* block, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = kHugePageSize;
    if (!block || bytes < kHugePageAdviceFrom) return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    // Only advice: where the kernel refuses, the pages fault in as before.
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// Maps bytes (rounded up to whole 2 MB pages) of memory aligned to 2 MB, the first hugeBytes of
// them (rounded down to whole 2 MB pages) advised as huge pages; null when the system has no room.
// The memory is not cleared: it may be a block given back earlier. UnmapHugePageBlock gives it
// back with the same byte count.
//
// While a CHugePageBlockReuse lives, a block given back is kept (up to kHugePageBlocksKept bytes
// in all) for the next blocks to carve: a fresh huge page costs the kernel 2 MB of clearing, and a
// load maps and drops its tables one after the other. When the last one ends, the kept blocks go
// back to the system. A block whose pages were partly given back already (advised away) is not
// worth keeping: its owner passes reusable false.
void* MapHugePageBlock(std::size_t bytes, std::size_t hugeBytes);
void UnmapHugePageBlock(void* block, std::size_t bytes, bool reusable = true) noexcept;
constexpr std::size_t kHugePageBlocksKept = std::size_t{16} << 20;

class CHugePageBlockReuse {
public:
    CHugePageBlockReuse() noexcept;
    ~CHugePageBlockReuse();
    CHugePageBlockReuse(const CHugePageBlockReuse&) = delete;
    CHugePageBlockReuse& operator=(const CHugePageBlockReuse&) = delete;
};

// Whether CHugePageAllocator maps its large blocks itself. Not under a sanitizer: the leak
// checker does not look for pointers in memory mapped by the program, and the address checker
// watches malloc's blocks only.
constexpr bool HugePageBlocksMapped()
{
#if defined(KANTOREL_SANITIZED_MEMORY)
    return false;
#else
    return true;
#endif
}

template <class T>
struct CHugePageAllocator {
    using value_type = T;

    CHugePageAllocator() = default;
    template <class U>
    CHugePageAllocator(const CHugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (!IsMapped(n)) {
            T* block = std::allocator<T>().allocate(n);
            AdviseHugePages(block, n * sizeof(T));
            return block;
        }
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        void* block = MapHugePageBlock(bytes, std::numeric_limits<std::size_t>::max());
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t n) noexcept
    {
        if (IsMapped(n)) UnmapHugePageBlock(block, n * sizeof(T));
        else std::allocator<T>().deallocate(block, n);
    }

    template <class U>
    bool operator==(const CHugePageAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static constexpr bool IsMapped(std::size_t n) { return HugePageBlocksMapped() && n >= kHugePageBlockFrom / sizeof(T); }
};
