#include "tools/pdfprobe/parallelpages.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The largest block the allocator keeps in its heaps rather than mapping it on its own (its
// upper limit).
constexpr int kKeptBlock = 32 << 20;

}  // namespace

int PdfProbeDefaultJobs() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int PdfProbeRunPages(int first, int last, int jobs, const std::function<bool(int)>& work) {
    const int pages = last - first + 1;
    if (pages <= 0)
        return 0;
    jobs = std::min(jobs, pages);
    std::atomic<int> next{first};
    std::atomic<int> failed{0};
    auto takePages = [&] {
        for (int page = next.fetch_add(1); page <= last; page = next.fetch_add(1))
            if (!work(page))
                failed.fetch_add(1);
    };
    if (jobs > 1) {
        // A page's bitmap (megabytes) is above the allocator's mapping threshold: each one would be
        // mapped afresh, faulted in page by page and unmapped again. Kept in each thread's heap
        // instead, a thread's next page reuses the memory of its last.
        mallopt(M_MMAP_THRESHOLD, kKeptBlock);
        mallopt(M_TRIM_THRESHOLD, 8 * kKeptBlock);
    }
    std::vector<std::thread> helpers;
    for (int i = 1; i < jobs; ++i) {
        // Threads the system refuses leave their pages to the others.
        try {
            helpers.emplace_back(takePages);
        } catch (const std::system_error&) {
            break;
        }
    }
    takePages();
    for (std::thread& helper : helpers)
        helper.join();
    return failed.load();
}
