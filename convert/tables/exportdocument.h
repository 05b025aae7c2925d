// The base of every page export job (CSV, spreadsheet, Word): the output path, the chosen pages,
// the open-after flag, the page exported last and the "Loading" progress dialog that stays on
// screen for the whole export.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "convert/tables/tablemodel.h"
#include "document/exportwriters.h"
#include "model/pageexport.h"

class QProgressDialog;

class ExportDocument : public PageExportJob {
public:
    ExportDocument(const QString& path, const QList<int>& pages, bool openAfter);
    ~ExportDocument() override;

    // Writes the output; false when a file could not be written completely (FailedPath names it,
    // FailedReason says why).
    virtual bool Save() = 0;

    QList<int> GetPages() const override { return pages; }
    void SetProgressMaximum(int count) override;
    void AdvanceProgress(int step);
    void SetCurrentPage(int index) { currentPage = index; }
    int CurrentPage() const { return currentPage; }
    // Null without the widget application.
    QProgressDialog* Progress() const { return progress; }
    QString FailedPath() const { return failedPath; }
    QString FailedReason() const { return failedReason; }
    // The files Save wrote, in order (none when a table export found no table).
    QStringList WrittenFiles() const { return written; }

    // Hands a created file to the desktop's default application; warns when that fails.
    static void OpenInDefaultApplication(const QString& path);
    // The opener and the warning box, replaceable so that tests see what is handed over.
    using FileOpener = std::function<bool(const QString& path)>;
    static void SetFileOpener(FileOpener opener);
    using MessageShower = std::function<void(const QString& text)>;
    static void SetMessageShower(MessageShower shower);
    // Through the shower when one is set, else in a warning box (without the widget application,
    // in the log).
    static void ShowMessage(const QString& text);

protected:
    // Writes one output file in place of the target; on failure notes the file and the reason.
    bool WriteOutput(const QString& file, const QByteArray& bytes);
    void NoteFailure(const QString& file, const QString& reason);

    QString path;
    QList<int> pages;
    bool openAfter = false;
    int currentPage = -1;
    QString failedPath;
    QString failedReason;
    QStringList written;

private:
    QProgressDialog* progress = nullptr;
};

// A table job as the page view sees it: the page image is searched for ruled tables, and the
// regions found are kept until the same page hands its tables over.
class TableExportJob : public ExportDocument, public TableDocument {
public:
    using ExportDocument::ExportDocument;

    QList<PageTable> DetectTables(const QImage& image, const QSize& imageSize, const QSizeF& pageSize,
                                  const QList<PDFShape*>& shapes) override;
    void AddTables(const QList<PageTable>& tables, const QSize& imageSize, const QSizeF& pageSize,
                   const QList<PDFShape*>& shapes, int pageIndex, CPDF_Page* page) override;
    // The regions of one page, in the detector's order, with what goes with them.
    virtual void AddTables(const std::vector<TableRegion>& regions, const PageInfo& info) = 0;

private:
    std::vector<TableRegion> regions;
};

// False when the target exists and cannot be written (also a file marked read-only that this
// process could write anyway) or its folder is missing; `reason` then says which.
bool CanReplaceFile(const QString& path, QString* reason = nullptr);

class SafeFile;
class QFile;

// An output that a writer streams into a device of its own (the zip writer needs a file it can
// seek in): the temporary file of a SafeFile beside the target, put in place by Commit after a
// complete write. Without Commit the temporary file is removed and the target stays as it was.
class SafeOutputFile {
public:
    explicit SafeOutputFile(const QString& target);
    ~SafeOutputFile();
    // False when the target cannot be replaced or the temporary file cannot be made.
    bool Open();
    QIODevice* Device() const;
    QString TemporaryPath() const;
    // Closes the temporary file and puts it in place of the target.
    bool Commit();
    // Why Open or Commit failed.
    QString ErrorString() const { return reason; }

private:
    QString target;
    QString reason;
    std::unique_ptr<SafeFile> safe;
    std::unique_ptr<QFile> file;
};
