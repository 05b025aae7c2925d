// Page commands of pdfprobe that work over many pages: the pages shared among worker
// processes.
#pragma once

#include <functional>

// The number of cores (at least 1): the default number of pages handled at once.
int PdfProbeDefaultJobs();

// Calls work(page) for every page of first..last, jobs at a time: each worker is a process
// forked from this one (sharing the loaded document as it stands, so the work of one page
// never meets another's) that takes the next page not yet taken. With one job, or one page,
// everything runs here. Returns the number of pages whose work failed, a worker that died
// counting as a failure of the pages it had not finished.
int PdfProbeRunPages(int first, int last, int jobs, const std::function<bool(int)>& work);
