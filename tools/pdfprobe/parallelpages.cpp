#include "tools/pdfprobe/parallelpages.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/fx_cpucount.h"

namespace {

// The largest block the allocator keeps in its heaps rather than mapping it on its own (its
// upper limit).
constexpr int kKeptBlock = 32 << 20;

}  // namespace

int PdfProbeDefaultJobs() {
    return FX_AllowedCoreCount();
}

int PdfProbeRunPages(int first,
                     int last,
                     int jobs,
                     const std::function<void*(int)>& load,
                     const std::function<bool(int, void*)>& work) {
    const int pages = last - first + 1;
    if (pages <= 0)
        return 0;
    jobs = std::min(jobs, pages);
    auto loadAndWork = [&](int page) {
        void* loaded = load(page);
        return loaded && work(page, loaded);
    };
    if (jobs > 1) {
        // A page's bitmap (megabytes) is above the allocator's mapping threshold: each one would be
        // mapped afresh, faulted in page by page and unmapped again. Kept in each thread's heap
        // instead, a thread's next page reuses the memory of its last.
        mallopt(M_MMAP_THRESHOLD, kKeptBlock);
        mallopt(M_TRIM_THRESHOLD, 8 * kKeptBlock);
    }
    // Pages first + i for i < loadedCount are loaded (slots[i], null when the load failed); those
    // below taken are handed out.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<void*> slots(size_t(pages), nullptr);
    int loadedCount = 0, taken = 0;
    std::atomic<int> failed{0};
    auto takePages = [&] {
        for (;;) {
            int index = 0;
            void* loaded = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return taken < loadedCount || taken == pages; });
                if (taken == pages)
                    return;
                index = taken++;
                loaded = slots[size_t(index)];
            }
            changed.notify_all();
            if (!loaded || !work(first + index, loaded))
                failed.fetch_add(1);
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < jobs; ++i) {
        // Threads the system refuses leave their pages to the others.
        try {
            helpers.emplace_back(takePages);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (helpers.empty()) {
        int failures = 0;
        for (int page = first; page <= last; ++page)
            failures += loadAndWork(page) ? 0 : 1;
        return failures;
    }
    for (int i = 0; i < pages; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return loadedCount - taken < jobs; });
        }
        void* loaded = load(first + i);
        {
            std::lock_guard<std::mutex> lock(mutex);
            slots[size_t(i)] = loaded;
            ++loadedCount;
        }
        changed.notify_all();
    }
    takePages();
    for (std::thread& helper : helpers)
        helper.join();
    return failed.load();
}
