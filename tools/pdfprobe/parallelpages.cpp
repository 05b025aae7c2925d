#include "tools/pdfprobe/parallelpages.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Shared between the workers: the next page to take and the pages done and failed.
struct PageQueue {
    std::atomic<int> next;
    std::atomic<int> done;
    std::atomic<int> failed;
};

}  // namespace

int PdfProbeDefaultJobs() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int PdfProbeRunPages(int first, int last, int jobs, const std::function<bool(int)>& work) {
    const int pages = last - first + 1;
    if (pages <= 0)
        return 0;
    jobs = std::min(jobs, pages);
    void* shared =
        jobs > 1 ? mmap(nullptr, sizeof(PageQueue), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                 : MAP_FAILED;
    if (shared == MAP_FAILED) {
        int failures = 0;
        for (int page = first; page <= last; ++page)
            failures += work(page) ? 0 : 1;
        return failures;
    }
    auto* queue = new (shared) PageQueue{{first}, {0}, {0}};
    // Output written before the fork must not be written again by every worker.
    fflush(stdout);
    fflush(stderr);
    std::vector<pid_t> workers;
    for (int i = 0; i < jobs; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int page = queue->next.fetch_add(1); page <= last; page = queue->next.fetch_add(1)) {
                if (!work(page))
                    queue->failed.fetch_add(1);
                queue->done.fetch_add(1);
            }
            fflush(stdout);
            fflush(stderr);
            _exit(0);
        }
        if (pid > 0)
            workers.push_back(pid);
    }
    if (workers.empty()) {
        munmap(shared, sizeof(PageQueue));
        int failures = 0;
        for (int page = first; page <= last; ++page)
            failures += work(page) ? 0 : 1;
        return failures;
    }
    for (pid_t pid : workers) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Pages a dead worker took but never finished count as failed.
    const int finished = queue->done.load();
    const int failures = queue->failed.load() + (pages - finished);
    munmap(shared, sizeof(PageQueue));
    return failures;
}
