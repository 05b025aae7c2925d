#include "engine/core/fx_cpucount.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

int FX_AllowedCoreCount() {
#if defined(__linux__)
    // The mask may be wider than cpu_set_t's 1024 processors on large machines: grow it until the
    // kernel accepts it.
    for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        if (sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            if (count > 0)
                return count;
            break;
        }
        CPU_FREE(set);
        if (errno != EINVAL)
            break;
    }
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}
