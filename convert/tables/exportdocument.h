// The base of every page export job (CSV, spreadsheet, Word): the output path, the chosen pages,
// the open-after flag, the page exported last and the "Loading" progress dialog that stays on
// screen for the whole export.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "convert/tables/tablemodel.h"
#include "document/exportwriters.h"
#include "document/pageexport.h"

class QProgressDialog;

class ExportDocument : public PageExportJob {
public:
    ExportDocument(const QString& path, const QList<int>& pages, bool openAfter);
    ~ExportDocument() override;

    // Writes the output; false when a file could not be written completely (FailedPath names it).
    virtual bool Save() = 0;

    QList<int> GetPages() const override { return pages; }
    void SetProgressMaximum(int count) override;
    void AdvanceProgress(int step);
    void SetCurrentPage(int index) { currentPage = index; }
    int CurrentPage() const { return currentPage; }
    QProgressDialog* Progress() const { return progress; }
    QString FailedPath() const { return failedPath; }

    // Hands a created file to the desktop's default application; warns when that fails.
    static void OpenInDefaultApplication(const QString& path);
    // The opener and the warning box, replaceable so that tests see what is handed over.
    using FileOpener = std::function<bool(const QString& path)>;
    static void SetFileOpener(FileOpener opener);
    using MessageShower = std::function<void(const QString& text)>;
    static void SetMessageShower(MessageShower shower);
    static void ShowMessage(const QString& text);

protected:
    QString path;
    QList<int> pages;
    bool openAfter = false;
    int currentPage = -1;
    QString failedPath;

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
    cv::Mat grey;
    std::vector<TableRegion> regions;
};

// Writes bytes to a file through a temporary file in its folder, renamed over the target only
// after a complete write. A read-only target is refused. False leaves an existing target as it was.
bool WriteFileSafely(const QString& path, const QByteArray& bytes);
// False when the target exists and cannot be written, or its folder is missing.
bool CanReplaceFile(const QString& path);

class QTemporaryFile;

// An output written beside its target under a temporary name and moved over the target by
// Commit, after a complete write; without Commit the temporary file is removed.
class SafeOutputFile {
public:
    explicit SafeOutputFile(const QString& target);
    ~SafeOutputFile();
    // False when the target cannot be replaced or the temporary file cannot be made.
    bool Open();
    QIODevice* Device() const;
    QString TemporaryPath() const;
    // Closes the temporary file and renames it over the target.
    bool Commit();

private:
    QString target;
    std::unique_ptr<QTemporaryFile> file;
};
