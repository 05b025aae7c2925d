#include "engine/core/fx_largebuffer.h"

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
