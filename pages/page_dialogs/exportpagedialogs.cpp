/*
 * Builds the dialogs for extracting pages to PDF and for exporting text on top of
 * ExportBaseDialog, which brings the file field, the page range and the settings grid. The extract
 * dialog has its own pb_ok: it completes the typed name, works out the target files, and accepts
 * only after the open-tab, overwrite and write checks have passed for all of them. The text dialog
 * adds its single-file choice and keeps the confirmation of the base class.
 */
#include "pages/page_dialogs/exportpagedialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "model/pageextraction.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "panels/pagerangewidget.h"

namespace {

// The row count is one past the last row of the grid, so each call puts its box below those
// already there.
QCheckBox* AddCheck(QWidget* parent, QGridLayout* grid, const QString& text, const char* name, bool on) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    grid->addWidget(box, grid->rowCount(), 0);
    return box;
}

}  // namespace

// The base class takes the page count before the name, the reverse of this constructor. The page
// numbers are kept here as well because AutomaticName needs them in pb_ok.
ExportPageDialog::ExportPageDialog(int currentPage, const QString& baseName, int pageCount, QWidget* parent)
    : ExportBaseDialog(currentPage, pageCount, baseName, QStringLiteral("pdf"), QStringLiteral("ExportPagesPath"),
                       parent),
      currentPage_(currentPage),
      pageCount_(pageCount) {
    setObjectName(QStringLiteral("ExportPageDialog"));
    setWindowTitle(tr("Extract Pages"));
    singleFile_ = AddCheck(this, gridLayout_settings, tr("Extract pages as a single file"), "checkBox_singleFile", true);
    bookmarks_ = AddCheck(this, gridLayout_settings, tr("Export bookmarks"), "checkBox_bookmarks", true);
    deletePages_ =
        AddCheck(this, gridLayout_settings, tr("Delete pages after extracting"), "checkBox_deletePages", false);
    namedBookmark_ = AddCheck(this, gridLayout_settings, tr("Create a bookmark with the name of imported document"),
                              "checkBox_namedBookmark", false);
    checkBox_openCreatedFile->hide();
}

bool ExportPageDialog::IsFilePerPage() const {
    return !singleFile_->isChecked();
}

bool ExportPageDialog::IsExportBookmarks() const {
    return bookmarks_->isChecked();
}

bool ExportPageDialog::IsDeleteAfterExtracting() const {
    return deletePages_->isChecked();
}

bool ExportPageDialog::IsCreateBookmarkWithName() const {
    return namedBookmark_->isChecked();
}

void ExportPageDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Extract Pages"));
    ExportBaseDialog::changeEvent(event);
}

// Acts only when the part of the file name before its first dot is empty, as in "/out/.pdf". With
// currentPage 4, mode 0 turns that into "/out/5.pdf"; a single file of all 12 pages becomes
// "/out/1-12.pdf".
QString ExportPageDialog::AutomaticName(const QString& path, bool singleFile, int rangeMode, int currentPage,
                                        int pageCount, const QList<int>& pages) {
    const QFileInfo info(path);
    if (!info.baseName().isEmpty())
        return path;
    // Typed pages in a single file are named by the first and last list entries alone: {2, 3, 7}
    // gives "3-8".
    QString name;
    if (rangeMode == 0)
        name = QString::number(currentPage + 1);
    else if (singleFile && rangeMode == 1)
        name = QStringLiteral("1-") + QString::number(pageCount);
    else if (rangeMode == 2 && pages.size() == 1)
        name = QString::number(pages.first() + 1);
    else if (singleFile && rangeMode == 2 && !pages.isEmpty())
        name = QString::number(pages.first() + 1) + QLatin1Char('-') + QString::number(pages.last() + 1);
    // No name is made in mode 1 or for several typed pages when each page gets its own file, nor
    // for an empty typed list.
    if (name.isEmpty())
        return path;
    // Without a separator both searches give -1, so left(0) is empty and the name goes to the very
    // front.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator()));
    return path.left(slash + 1) + name + path.mid(slash + 1);
}

QStringList ExportPageDialog::PerPageFiles(const QString& path, const QList<int>& pages, int pageCount) {
    return PageExtraction::PerPageFiles(path, pages, pageCount);
}

// Each early return leaves the dialog open with no setting stored, so the user can correct the
// input and try again.
void ExportPageDialog::pb_ok() {
    QString path;
    if (!CheckRangeAndName(path))
        return;
    QList<int> pages;
    pageRange->GetPages(pages, 3);
    if (pages.isEmpty()) {
        PageDialogMessages::Show(this, UiText::NoPagesSelected());
        return;
    }
    path = AutomaticName(path, singleFile_->isChecked(), pageRange->GetRangeMode(), currentPage_, pageCount_, pages);
    path = WithExtension(path);
    // GetFileAndPages reports the path of the file field, so the completed name has to be written
    // back there.
    lineEdit_fileName->setText(path);
    // Every file about to be replaced is asked about once, before any is written.
    const QStringList targets = singleFile_->isChecked() ? QStringList{path} : PerPageFiles(path, pages, pageCount_);
    // Comes before the overwrite question, so the user is not asked to confirm a file that would
    // be refused anyway.
    if (RefuseOpenTabFiles(targets))
        return;
    // The question lists names without folder and last extension: "/out/a.b.pdf" appears as "a.b".
    QStringList existing;
    for (const QString& target : targets)
        if (QFileInfo::exists(target))
            existing << QFileInfo(target).completeBaseName();
    if (!existing.isEmpty()) {
        const QString text = tr("The file \"") + existing.join(QStringLiteral("\", \"")) +
                             tr("\" already exists. Do you wish to overwrite it?");
        if (!PageDialogMessages::Ask(this, QStringLiteral("Overwrite File?"), text, QStringLiteral("Overwrite"),
                                     QStringLiteral("Cancel")))
            return;
    }
    // All targets are tried before accepting, so one unwritable file stops the export before any
    // page is written.
    for (const QString& target : targets) {
        if (!CanWrite(target)) {
            ShowMessage(CantSaveText(target));
            return;
        }
    }
    // Reached only when all checks have passed, so a refused or cancelled try does not change the
    // remembered folder.
    folder = QFileInfo(path).absolutePath() + QDir::separator();
    GlobalSettings::Instance()->SetStringValue(settingsKey, folder);
    accept();
}

ExportTextDialog::ExportTextDialog(int currentPage, int pageCount, const QString& baseName, QWidget* parent)
    : ExportBaseDialog(currentPage, pageCount, baseName, QStringLiteral("txt"), QStringLiteral("export_text_path"),
                       parent) {
    setObjectName(QStringLiteral("ExportTextDialog"));
    setWindowTitle(tr("Export to text"));
    singleFile_ = AddCheck(this, gridLayout_settings, tr("Extract pages as a single file"), "checkBox_singleFile", true);
    checkBox_openCreatedFile->hide();
}

bool ExportTextDialog::IsSingleFile() const {
    return singleFile_->isChecked();
}

// The ending is cut off in any case and put back in lower case: "/out/a.TXT" with pages {0, 4}
// gives "/out/a_0.txt" and "/out/a_4.txt".
QStringList ExportTextDialog::PerPageFiles(const QString& path, const QList<int>& pages) {
    QString stem = path;
    if (stem.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        stem.chop(4);
    QStringList files;
    for (int p : pages)
        files << stem + QLatin1Char('_') + QString::number(p) + QStringLiteral(".txt");
    return files;
}
