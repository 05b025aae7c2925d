/*
 * Carries an export job from the page loop to the disk. A job's constructor puts up a progress
 * dialog that its destructor takes down; in between, DetectTables keeps the regions found on a
 * page image and AddTables passes them on with that page's data. Finished bytes go out through
 * WriteOutput, or through SafeOutputFile when a writer needs a device of its own, and both ask
 * CanReplaceFile first. Write failures are noted on the job, while messages and files to open go
 * through two replaceable process-wide hooks.
 */
#include "convert/tables/exportdocument.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/constants.h"
#include "app/util/desktopopener.h"
#include "convert/tables/tablerecognition.h"
#include "platform/system/openfiles.h"
#include "platform/system/safefile.h"

namespace {

ExportDocument::FileOpener& Opener() {
    static ExportDocument::FileOpener opener;
    return opener;
}

ExportDocument::MessageShower& Shower() {
    static ExportDocument::MessageShower shower;
    return shower;
}

}  // namespace

ExportDocument::ExportDocument(const QString& p, const QList<int>& list, bool open)
    : path(p), pages(list), openAfter(open) {
    // Without the widget application (the command-line tool on the document model) there is no
    // dialog to show: the export runs without one.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Each page counts for 100 steps, so three pages make a range of 0 to 300 until
    // SetProgressMaximum changes it.
    progress = new QProgressDialog(QObject::tr("Loading"), QString(), 0, int(pages.size()) * 100, nullptr,
                                   Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    progress->setWindowTitle(QString::fromLatin1(Pardeel::kProductName));
    progress->setCancelButton(nullptr);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // The dialog would otherwise reset and hide itself on reaching its maximum; it has to stay up
    // until the destructor, through Save as well.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setValue(0);
    QApplication::processEvents();
    progress->show();
    QApplication::processEvents();
}

ExportDocument::~ExportDocument() {
    if (!progress)
        return;
    progress->setValue(progress->maximum());
    QApplication::processEvents();
    delete progress;
}

void ExportDocument::SetProgressMaximum(int count) {
    // A range of 0 to 0 would turn the bar into a busy indicator, so counts below 2 become 1.
    if (progress)
        progress->setMaximum(count < 2 ? 1 : count);
}

void ExportDocument::AdvanceProgress(int step) {
    if (!progress)
        return;
    progress->setValue(progress->value() + step);
    QApplication::processEvents();
}

void ExportDocument::SetFileOpener(FileOpener opener) {
    Opener() = std::move(opener);
}

void ExportDocument::SetMessageShower(MessageShower shower) {
    Shower() = std::move(shower);
}

void ExportDocument::ShowMessage(const QString& text) {
    if (Shower()) {
        Shower()(text);
        return;
    }
    // No box can open without the widget application: the text goes to the log.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("%s", qUtf8Printable(text));
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(Pardeel::kProductName), text, QMessageBox::Ok);
    box.exec();
}

void ExportDocument::OpenInDefaultApplication(const QString& file) {
    if (Opener()) {
        if (!Opener()(file))
            ShowMessage(DesktopOpener::FailedMessage(false));
        return;
    }
    const QFileInfo info(file);
    if (!DesktopOpener::Open(info.absoluteFilePath(), info.fileName(), [](const QString& text) { ShowMessage(text); }))
        ShowMessage(DesktopOpener::FailedMessage(false));
}

QList<PageTable> TableExportJob::DetectTables(const QImage& image, const QSize& imageSize, const QSizeF& pageSize,
                                              const QList<PDFShape*>& shapes) {
    // Regions of an earlier page must not survive, even when this image is null and the search is
    // skipped.
    regions.clear();
    QList<PageTable> result;
    if (image.isNull())
        return result;
    // The search runs on a grey copy; the regions keep copies of their parts.
    QImage grey = image;
    regions = ::DetectTables(grey, imageSize, pageSize, shapes);
    for (TableRegion& region : regions) {
        PageTable table;
        table.area = region.rect.toRect();
        Table found(region);
        auto cells = std::make_shared<std::vector<TableCell>>();
        for (const CellVariant& v : found.Cells())
            cells->push_back(CellBase(v));
        region.found = cells;
        QList<int> xs, ys;
        for (const CellVariant& v : found.Cells())
            for (const cv::Point2f& p : CellBase(v).corners) {
                // Corners are relative to the region, so a corner at 20.4 in a region whose left
                // edge is at 100 gives the column edge 120. Rounding comes before the duplicate
                // test, which lets corners shared by neighbouring cells collapse into one edge.
                const int x = qRound(region.rect.left() + p.x), y = qRound(region.rect.top() + p.y);
                if (!xs.contains(x))
                    xs << x;
                if (!ys.contains(y))
                    ys << y;
            }
        std::sort(xs.begin(), xs.end());
        std::sort(ys.begin(), ys.end());
        table.columns = xs;
        table.rows = ys;
        result << table;
    }
    return result;
}

void TableExportJob::AddTables(const QList<PageTable>& tables, const QSize& imageSize, const QSizeF& pageSize,
                               const QList<PDFShape*>& shapes, int pageIndex, CPDF_Page* page) {
    PageInfo info{QSizeF(imageSize), pageSize, shapes, pageIndex, page};
    // Only the regions found on this page's image belong to these tables.
    std::vector<TableRegion> mine;
    // An equal count is the only check that ties the tables to the kept regions: with three
    // regions kept and two tables handed over, the job gets an empty list. It is still called, so
    // it learns of the page.
    if (int(regions.size()) == tables.size())
        mine.swap(regions);
    AddTables(mine, info);
    regions.clear();
}

bool ExportDocument::WriteOutput(const QString& file, const QByteArray& bytes) {
    QString reason;
    // The write is attempted only after the check has passed, so the reason comes from the first
    // step that failed.
    if (CanReplaceFile(file, &reason) && WriteFileSafely(file, bytes, &reason)) {
        written << file;
        return true;
    }
    NoteFailure(file, reason);
    return false;
}

void ExportDocument::NoteFailure(const QString& file, const QString& reason) {
    failedPath = file;
    failedReason = reason;
}

namespace {

bool Refuse(QString* reason, int error) {
    // strerror answers in the encoding of the locale, hence the local 8-bit conversion.
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

}  // namespace

bool CanReplaceFile(const QString& file, QString* reason) {
    // The file of an open tab changes only through that tab's save.
    const QString refusal = OpenFiles::RefusalText(file);
    if (!refusal.isEmpty()) {
        if (reason)
            *reason = refusal;
        return false;
    }
    const QFileInfo info(file);
    if (!info.absoluteDir().exists())
        return Refuse(reason, ENOENT);
    if (info.exists() && !info.isFile())
        return Refuse(reason, EISDIR);
    // A file marked read-only is refused even where the process could write it anyway.
    const QFileDevice::Permissions write =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // One write bit for anyone is enough here; a file with mode 0444 is refused even for root, who
    // could write it all the same.
    if (info.exists() && (!info.isWritable() || !(info.permissions() & write)))
        return Refuse(reason, EACCES);
    return true;
}

SafeOutputFile::SafeOutputFile(const QString& t) : target(t) {}

SafeOutputFile::~SafeOutputFile() {
    // Closed first so that this object has no handle open on the temporary file when Cancel runs.
    // After a Commit both pointers are null and nothing is left to undo.
    file.reset();
    if (safe)
        safe->Cancel();
}

bool SafeOutputFile::Open() {
    if (!CanReplaceFile(target, &reason))
        return false;
    safe = std::make_unique<SafeFile>(target);
    if (!safe->open(QIODevice::WriteOnly)) {
        reason = safe->errorString();
        safe.reset();
        return false;
    }
    // The temporary file is written in place through a device that can seek; SafeFile keeps its
    // name, permissions and the final sync and rename.
    file = std::make_unique<QFile>(safe->TemporaryPath());
    if (!file->open(QIODevice::WriteOnly)) {
        reason = file->errorString();
        file.reset();
        safe.reset();
        return false;
    }
    return true;
}

// Null before Open and after Commit. The object keeps ownership, so a writer must be done with the
// device before Commit destroys it.
QIODevice* SafeOutputFile::Device() const {
    return file.get();
}

QString SafeOutputFile::TemporaryPath() const {
    return safe ? safe->TemporaryPath() : QString();
}

bool SafeOutputFile::Commit() {
    if (!safe || !file)
        return false;
    // flush pushes out what the device still buffers, so a full disk can show up here and not
    // after the target has been replaced.
    const bool written = file->flush() && file->error() == QFileDevice::NoError;
    if (!written)
        reason = file->errorString();
    // The reason had to be read before this, as the device goes away. A failed write also skips
    // the second target check below, which keeps that reason from being overwritten.
    file->close();
    file.reset();
    // The target may have been made read-only or lost its folder while the output was written.
    if (!written || !CanReplaceFile(target, &reason)) {
        safe->Cancel();
        safe.reset();
        return false;
    }
    const bool ok = safe->Commit();
    if (!ok)
        reason = safe->errorString();
    safe.reset();
    return ok;
}
