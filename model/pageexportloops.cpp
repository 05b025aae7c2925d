#include "model/pageexportloops.h"

#include "model/pageexport.h"

void ExportTablesOfPages(PageExportPages& pages, PageExportJob* job) {
    if (!job)
        return;
    for (int position : job->GetPages())
        pages.ExportPageTables(job, position);
}

void ExportPagesToWord(PageExportPages& pages, PageExportJob* job) {
    if (!job)
        return;
    const QList<int> list = job->GetPages();
    job->SetProgressMaximum(list.size());
    bool last = false;
    for (int position : list) {
        // Once the last entry was met the flag stays set, also for pages listed after it.
        last = last || position == list.last();
        pages.ExportPageToWord(job, position, last);
    }
}
