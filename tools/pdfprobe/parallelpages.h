// Page commands of pdfprobe that work over many pages: the pages shared among threads.
#pragma once

#include <functional>

// The number of cores (at least 1): the default number of pages handled at once.
int PdfProbeDefaultJobs();

// Calls load(page) and then work(page, loaded) for every page of first..last, jobs pages at a
// time. load runs on this thread, page after page in order, and stays at most jobs pages ahead
// of the work; jobs threads take the loaded pages in order and do their work (this thread joins
// them once every page is loaded). Loading a page takes the document's lock, so loading them one
// after another ahead of the work keeps the threads from queueing for it. All threads share the
// one loaded document, its fonts and its glyph caches: work must serialise whatever it touches
// that is not safe on several threads. With one job, or one page, each page is loaded and worked
// in turn here. A page whose load gives null is not worked. Returns the number of pages that did
// not load or whose work failed.
int PdfProbeRunPages(int first,
                     int last,
                     int jobs,
                     const std::function<void*(int)>& load,
                     const std::function<bool(int, void*)>& work);
