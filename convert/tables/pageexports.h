// The page exports as the document tab and the command-line tool start them: the job of a format
// made from its options, run over the document's pages and saved.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "tabs/pageexportrunner.h"

class ExportDocument;
class PageExportPages;
class QPDFDocument;

struct PageExportOptions {
    QString separator = QStringLiteral(";");
    int worksheetMode = 0;
    bool exportOtherContent = false;
    bool fillEmptyLines = false;
    bool openAfter = false;
};

std::unique_ptr<ExportDocument> MakePageExportJob(PageExportFormat format, const QString& path,
                                                  const QList<int>& pages, const PageExportOptions& options);
// Hands the job's pages to the document's page views and saves; false when the output could not be
// written (the job's FailedPath names the file, FailedReason says why).
bool RunPageExportJob(PageExportFormat format, QPDFDocument* document, ExportDocument* job);
// The same over a source of pages without a view (the document model's own engine pages).
bool RunPageExportJob(PageExportFormat format, PageExportPages& pages, ExportDocument* job);
// Makes the job, runs it and closes its progress dialog; a failed write shows "Can't save to the
// file:" with the file and the reason, and nothing is opened. A table export that found nothing to
// write says so and returns false.
bool ExportPages(PageExportFormat format, QPDFDocument* document, const QString& path, const QList<int>& pages,
                 const PageExportOptions& options, QStringList* written = nullptr);
// With `failure`, the message of a failed export goes there instead of being shown.
bool ExportPages(PageExportFormat format, PageExportPages& pages, const QString& path, const QList<int>& pageList,
                 const PageExportOptions& options, QStringList* written = nullptr, QString* failure = nullptr);
// The message of a failed write of `file`.
QString ExportFailureText(const QString& file, const QString& reason);

// The runner the program installs for the document tabs: the format's dialog, then ExportPages.
class DialogPageExportRunner : public PageExportRunner {
public:
    void Run(PageExportFormat format, QWidget* parent, QPDFDocument* document, int currentPage,
             const QString& baseName) override;
};
