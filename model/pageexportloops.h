// The page loops of the table and Word exports: the job's pages handed one by one to a source of
// pages, which the view answers with its page widgets and the model with shapes built over its
// own engine pages.
#pragma once

class PageExportJob;

class PageExportPages {
public:
    virtual ~PageExportPages() = default;
    // One page's part of a table export (its tables found and handed to the job); a position
    // without a page is passed over.
    virtual void ExportPageTables(PageExportJob* job, int position) = 0;
    // One page's part of a Word export; lastPage: no section follows it.
    virtual void ExportPageToWord(PageExportJob* job, int position, bool lastPage) = 0;
};

// The job's pages, in its order, each through the page's table export.
void ExportTablesOfPages(PageExportPages& pages, PageExportJob* job);
// The job's pages, in its order, each through the page's Word export; the progress maximum is
// the page count.
void ExportPagesToWord(PageExportPages& pages, PageExportJob* job);
