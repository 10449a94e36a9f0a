// Large blocks that are filled at once (a file's bytes, the tables a score load builds and drops)
// fault in 4 kB at a time, and in a fresh process those faults are a good part of the work. Memory
// advised as huge pages faults in 2 MB at a time instead (where the kernel grants huge pages).
// AdviseHugePages advises the whole 2 MB pages inside a large block before its first touch;
// CHugePageAllocator does so for the blocks of a standard container. Small blocks are left alone.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// Blocks from this size on are advised.
constexpr std::size_t kHugePageAdviceFrom = std::size_t{4} << 20;

inline void AdviseHugePages(void* block, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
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
        T* block = std::allocator<T>().allocate(n);
        AdviseHugePages(block, n * sizeof(T));
        return block;
    }
    void deallocate(T* block, std::size_t n) noexcept { std::allocator<T>().deallocate(block, n); }

    template <class U>
    bool operator==(const CHugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};
