#include "engine/core/fx_largebuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// Blocks from this size on are mapped on their own and their pages made present at once: one
// call instead of a fault for each 4 KB page as the block is first written (a bitmap is written
// whole).
constexpr size_t kPopulatedSize = size_t(256) << 10;

size_t MappedLength(size_t size) {
    return (size + kSmallPageSize - 1) & ~(kSmallPageSize - 1);
}

// Under AddressSanitizer every block comes from the allocator, which puts guard zones around
// it: a write past a bitmap's end must be caught there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocatorChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAllocatorChecked = true;
#else
constexpr bool kAllocatorChecked = false;
#endif
#else
constexpr bool kAllocatorChecked = false;
#endif

bool MappedOnItsOwn(size_t size) {
    return !kAllocatorChecked && size >= kPopulatedSize && size <= SIZE_MAX - 2 * kHugePageSize;
}

// False when the kernel never backs memory with huge pages.
bool HugePagesUsable() {
    static const bool usable = [] {
        FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
        if (!f)
            return false;
        char text[128] = {};
        const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
        std::fclose(f);
        return n > 0 && !std::strstr(text, "[never]");
    }();
    return usable;
}

// Blocks beyond this are left to fault in as they are written: one that large may be drawn
// on in part only, and making it present would commit all of it up front.
constexpr size_t kPopulatedLimit = size_t(64) << 20;

void Populate(void* data, size_t length) {
#ifdef MADV_POPULATE_WRITE
    if (length <= kPopulatedLimit)
        madvise(data, length, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)length;
#endif
}
#endif

}  // namespace

void* FX_AllocZeroed(size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (MappedOnItsOwn(size)) {
        const size_t length = MappedLength(size);
        if (size < kHugePageSize || !HugePagesUsable()) {
            void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED)
                return nullptr;
            Populate(mapped, length);
            return mapped;
        }
        // Map a huge page more than needed, then give back what lies before the first
        // boundary and after the block.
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
        Populate(reinterpret_cast<void*>(begin), length);
        return reinterpret_cast<void*>(begin);
    }
#endif
    return std::calloc(size, 1);
}

void FX_FreeZeroed(void* data, size_t size) {
    if (!data)
        return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (MappedOnItsOwn(size)) {
        munmap(data, MappedLength(size));
        return;
    }
#endif
    std::free(data);
}
