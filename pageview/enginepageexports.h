// The table and Word exports over the document model's own engine pages, with no page widget:
// each page's shapes are built as the page view builds them (with the model's form layer for
// its annotations) for the time of its export and dropped after it.
#pragma once

#include <QString>
#include <QStringList>

#include "model/pageexportloops.h"

class EnginePageSet;

class EnginePageExports : public PageExportPages {
public:
    explicit EnginePageExports(EnginePageSet& pages) : pages(pages) {}
    void ExportPageTables(PageExportJob* job, int position) override;
    void ExportPageToWord(PageExportJob* job, int position, bool lastPage) override;
    // The text the page shows in reading order, its annotations' text included, as the page
    // view gives it to Pages to Text; empty for a position without a page.
    QString PageText(int position);
    // The images placed on the page, as Extract all Images writes them (WritePageShapeImages);
    // false when one could not be written.
    bool ExportPageImages(int position, const QString& base, const QString& format, QStringList* written);

private:
    EnginePageSet& pages;
};
