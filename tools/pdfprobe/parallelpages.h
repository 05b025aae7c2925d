// Page commands of pdfprobe that work over many pages: the pages shared among threads.
#pragma once

#include <functional>

// The number of cores (at least 1): the default number of pages handled at once.
int PdfProbeDefaultJobs();

// Calls work(page) for every page of first..last, jobs at a time: each thread takes the next page
// not yet taken, so all of them share the one loaded document, its fonts and its glyph caches.
// work must therefore serialise whatever it touches that is not safe on several threads. With
// one job, or one page, everything runs here, in page order. Returns the number of pages whose
// work failed.
int PdfProbeRunPages(int first, int last, int jobs, const std::function<bool(int)>& work);
