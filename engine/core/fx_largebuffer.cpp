#include "engine/core/fx_largebuffer.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

void FX_AdviseLargeBuffer(void* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kHugePage = size_t(2) << 20;
    constexpr uintptr_t kPage = 4096;
    if (!data || size < kHugePage)
        return;
    // The advice applies to whole pages inside the buffer; the allocator's bookkeeping before
    // it and whatever follows it stay as they are.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr size_t kHugePageSize = size_t(2) << 20;
constexpr size_t kSmallPageSize = 4096;

size_t MappedLength(size_t size) {
    return (size + kSmallPageSize - 1) & ~(kSmallPageSize - 1);
}
#endif

}  // namespace

void* FX_AllocZeroed(size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size >= kHugePageSize && size <= SIZE_MAX - 2 * kHugePageSize) {
        // Map a huge page more than needed, then give back what lies before the first
        // boundary and after the block.
        const size_t length = MappedLength(size);
        const size_t span = length + kHugePageSize;
        void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        const uintptr_t base = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t begin = (base + kHugePageSize - 1) & ~uintptr_t(kHugePageSize - 1);
        if (begin > base)
            munmap(mapped, begin - base);
        const uintptr_t end = begin + length;
        if (base + span > end)
            munmap(reinterpret_cast<void*>(end), base + span - end);
        madvise(reinterpret_cast<void*>(begin), length, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(begin);
    }
#endif
    return std::calloc(size, 1);
}

void FX_FreeZeroed(void* data, size_t size) {
    if (!data)
        return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size >= kHugePageSize && size <= SIZE_MAX - 2 * kHugePageSize) {
        munmap(data, MappedLength(size));
        return;
    }
#endif
    std::free(data);
}
