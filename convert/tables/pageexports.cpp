/*
 * Runs a page export from the user's choice to the written files. The dialog runner collects path,
 * pages and options; ExportPages turns them into a job, lets a document or a plain page source
 * feed it, and has it save. Both overloads of ExportPages share RunPageExport and differ in the
 * callback that feeds the job and in where a failure text may go. Feeding has to come before Save,
 * which works on what the pages handed over.
 */
#include "convert/tables/pageexports.h"

#include <functional>
#include <memory>

#include "convert/docx/wordexportjob.h"
#include "convert/tables/csvdocument.h"
#include "convert/tables/exceldocument.h"
#include "convert/tables/exportdialogs.h"
#include "convert/tables/tablekit.h"
#include "document/qpdfdocument.h"
#include "model/pageexportloops.h"

// Each job takes only the options of its own format; the others are ignored. A format outside the
// enum yields null, which RunPageExport turns into a plain false.
std::unique_ptr<ExportDocument> MakePageExportJob(PageExportFormat format, const QString& path,
                                                  const QList<int>& pages, const PageExportOptions& o) {
    switch (format) {
        case PageExportFormat::Csv:
            return std::make_unique<CSVDocument>(path, pages, o.openAfter, o.separator);
        case PageExportFormat::Excel:
            return std::make_unique<ExcelDocument>(path, pages, o.openAfter, o.worksheetMode, o.exportOtherContent);
        case PageExportFormat::Word:
            return std::make_unique<WordExportJob>(path, pages, o.openAfter, o.fillEmptyLines);
    }
    return nullptr;
}

// A null document or job fails before any page is touched, and the job then carries no failed
// path.
bool RunPageExportJob(PageExportFormat format, QPDFDocument* document, ExportDocument* job) {
    if (!document || !job)
        return false;
    if (format == PageExportFormat::Word)
        document->ExportToWord(job);
    else
        document->ExportTables(job);
    return job->Save();
}

bool RunPageExportJob(PageExportFormat format, PageExportPages& pages, ExportDocument* job) {
    if (!job)
        return false;
    if (format == PageExportFormat::Word)
        ExportPagesToWord(pages, job);
    else
        ExportTablesOfPages(pages, job);
    return job->Save();
}

QString ExportFailureText(const QString& file, const QString& reason) {
    QString text = ExportBaseDialog::CantSaveText(file);
    // Without a reason the text is the can't-save line alone; with one, the reason follows on a
    // line of its own.
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    return text;
}

namespace {

bool RunPageExport(PageExportFormat format, const QString& path, const QList<int>& pages,
                   const PageExportOptions& options, QStringList* written,
                   const std::function<bool(ExportDocument*)>& run, QString* failure = nullptr) {
    // One place decides between the caller's string and a shown message, so a caller that passes a
    // string gets the errors reported here without a box.
    auto show = [failure](const QString& text) {
        if (failure)
            *failure = text;
        else
            ExportDocument::ShowMessage(text);
    };
    // The table search's image work is a module loaded now; without it no table could be found.
    if (format != PageExportFormat::Word && !TableKit()) {
        show(TableKitFailure());
        return false;
    }
    QString failed, reason;
    {
        // The job's progress dialog closes before the message shows.
        std::unique_ptr<ExportDocument> job = MakePageExportJob(format, path, pages, options);
        if (!job)
            return false;
        const bool ok = run(job.get());
        // Copied before the result is judged, so the caller also learns of files written ahead of
        // a failure.
        if (written)
            *written = job->WrittenFiles();
        // A save that wrote nothing can still count as a success, so the empty file list is what
        // tells this case apart. Word is left out of the test.
        if (ok && job->WrittenFiles().isEmpty() && format != PageExportFormat::Word) {
            show(QObject::tr("No table was found on the pages: no file was written."));
            return false;
        }
        if (ok)
            return true;
        // A run that failed without noting a path, as with a null document, is reported against
        // the path the user chose.
        failed = job->FailedPath().isEmpty() ? path : job->FailedPath();
        reason = job->FailedReason();
    }
    show(ExportFailureText(failed, reason));
    return false;
}

}  // namespace

bool ExportPages(PageExportFormat format, QPDFDocument* document, const QString& path, const QList<int>& pages,
                 const PageExportOptions& options, QStringList* written) {
    return RunPageExport(format, path, pages, options, written,
                         [&](ExportDocument* job) { return RunPageExportJob(format, document, job); });
}

bool ExportPages(PageExportFormat format, PageExportPages& source, const QString& path, const QList<int>& pages,
                 const PageExportOptions& options, QStringList* written, QString* failure) {
    return RunPageExport(
        format, path, pages, options, written, [&](ExportDocument* job) { return RunPageExportJob(format, source, job); },
        failure);
}

void DialogPageExportRunner::Run(PageExportFormat format, QWidget* parent, QPDFDocument* document, int currentPage,
                                 const QString& baseName) {
    if (!document)
        return;
    std::unique_ptr<ExportBaseDialog> dialog;
    // Typed views of the dialog that the unique_ptr owns; at most one is set, and it later tells
    // which options to read.
    ExportCSVDialog* csv = nullptr;
    ExportExcelDialog* excel = nullptr;
    ExportWordDialog* word = nullptr;
    const int pageCount = document->PageCount();
    switch (format) {
        case PageExportFormat::Csv:
            dialog.reset(csv = new ExportCSVDialog(currentPage, pageCount, baseName, parent));
            break;
        case PageExportFormat::Excel:
            dialog.reset(excel = new ExportExcelDialog(currentPage, pageCount, baseName, parent));
            break;
        case PageExportFormat::Word:
            dialog.reset(word = new ExportWordDialog(currentPage, pageCount, baseName, parent));
            break;
    }
    if (dialog->exec() != QDialog::Accepted)
        return;
    QString path;
    QList<int> pages;
    dialog->GetFileAndPages(path, pages);
    PageExportOptions options;
    options.openAfter = dialog->IsOpenCreatedFile();
    if (csv)
        options.separator = csv->GetSeparator();
    if (excel) {
        options.worksheetMode = excel->GetWorksheetMode();
        options.exportOtherContent = excel->IsExportOtherContent();
    }
    if (word)
        options.fillEmptyLines = word->IsFillEmptyLines();
    // Everything needed has been copied out by now. The dialog goes before the long export starts,
    // and the three typed pointers must not be used after this.
    dialog.reset();
    ExportPages(format, document, path, pages, options);
}
