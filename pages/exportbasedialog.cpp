/*
 * Provides the common part of an export dialog: a file name with a browse button, a page range and
 * a choice to open the result. The constructor suggests a name in the remembered folder. The
 * Export button runs pb_ok, which checks the range, name, open documents and write access in turn,
 * and only then remembers the folder and accepts. Nothing is exported here; the caller reads the
 * choices through GetFileAndPages and IsOpenCreatedFile.
 */
#include "pages/exportbasedialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "panels/pagerangewidget.h"
#include "platform/system/openfiles.h"

namespace {

ExportBaseDialog::MessageShower& Shower() {
    // One function shared by all dialogs of this kind, created on first use. While it is empty,
    // ShowMessage falls back to a message box.
    static ExportBaseDialog::MessageShower shower;
    return shower;
}

}  // namespace

ExportBaseDialog::ExportBaseDialog(int currentPage, int pageCount, const QString& baseName, const QString& ext,
                                   const QString& key, QWidget* parent)
    : QDialog(parent),
      currentPageText(QString::number(currentPage)),
      pageCountText(QString::number(pageCount)),
      settingsKey(key),
      extension(ext) {
    setObjectName(QStringLiteral("ExportBaseDialog"));
    resize(770, 510);
    setMinimumSize(770, 510);
    gridLayout_3 = new QGridLayout(this);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    groupBox_filename = new QGroupBox(tr("File Name"), this);
    groupBox_filename->setObjectName(QStringLiteral("groupBox_filename"));
    groupBox_filename->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    groupBox_filename->setMinimumHeight(121);
    auto* fileGrid = new QGridLayout(groupBox_filename);
    fileGrid->setObjectName(QStringLiteral("gridLayout_2"));
    lineEdit_fileName = new QLineEdit(groupBox_filename);
    lineEdit_fileName->setObjectName(QStringLiteral("lineEdit_fileName"));
    fileGrid->addWidget(lineEdit_fileName, 0, 0, 1, 2);
    fileGrid->addItem(new QSpacerItem(337, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    pb_Browse = new QPushButton(tr("Browse"), groupBox_filename);
    pb_Browse->setObjectName(QStringLiteral("pb_Browse"));
    pb_Browse->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    fileGrid->addWidget(pb_Browse, 1, 1);
    gridLayout_3->addWidget(groupBox_filename, 0, 0);
    gridLayout_pageRange = new QGridLayout();
    gridLayout_pageRange->setObjectName(QStringLiteral("gridLayout_pageRange"));
    gridLayout_pageRange->setSizeConstraint(QLayout::SetMinimumSize);
    gridLayout_3->addLayout(gridLayout_pageRange, 1, 0);
    // Nothing is put into this grid here; row 2 is held free for further settings between the page
    // range and the check box.
    gridLayout_settings = new QGridLayout();
    gridLayout_settings->setObjectName(QStringLiteral("gridLayout_settings"));
    gridLayout_settings->setSizeConstraint(QLayout::SetMinimumSize);
    gridLayout_3->addLayout(gridLayout_settings, 2, 0);
    checkBox_openCreatedFile = new QCheckBox(tr("Open the created file in the default application"), this);
    checkBox_openCreatedFile->setObjectName(QStringLiteral("checkBox_openCreatedFile"));
    checkBox_openCreatedFile->setChecked(true);
    gridLayout_3->addWidget(checkBox_openCreatedFile, 3, 0);
    gridLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0);
    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel);
    gridLayout_3->addWidget(buttonBox, 6, 0);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    folder = GlobalSettings::Instance()->GetStringValue(settingsKey);
    // A remembered folder that was removed since is not suggested: the export could not be
    // written there.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = DocumentsFolder() + QDir::separator();
    pageRange = new PageRangeWidget(this, pageCount, currentPage, 0);
    gridLayout_pageRange->addWidget(pageRange, 0, 0);
    // The name is appended directly, so the folder must end in a separator. The fallback above
    // adds one, and pb_ok stores the folder with one.
    const QString base = folder + (baseName.isEmpty() ? tr("untitled") : baseName);
    const QString suffix = QLatin1Char('.') + extension;
    folder = QDir::toNativeSeparators(folder);
    // The suffix is handed over for the search for a free name, but the result comes back without
    // it and gets it added here.
    lineEdit_fileName->setText(QDir::toNativeSeparators(MakeUniqueFilePath(base, suffix) + suffix));

    QPushButton* exportButton = buttonBox->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    exportButton->setObjectName(QStringLiteral("pb_export"));
    // Export goes to pb_ok and not straight to accept, so the checks run before the dialog closes.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &ExportBaseDialog::pb_ok);
    connect(pb_Browse, &QPushButton::clicked, this, &ExportBaseDialog::pb_browse);

    const int dpi = logicalDpiX();
    // Enlarges the minimum size in step with the screen: at 96 dpi, 770 x 510 becomes 812 x 538.
    // Multiplying before dividing keeps the precision of the whole numbers.
    if (dpi > 91)
        setMinimumSize(dpi * width() / 91, dpi * height() / 91);
}

ExportBaseDialog::~ExportBaseDialog() = default;

void ExportBaseDialog::SetMessageShower(MessageShower shower) {
    // Replaces the function for every dialog of this kind, those already open included. An empty
    // one brings the message box back.
    Shower() = std::move(shower);
}

void ExportBaseDialog::ShowMessage(const QString& text) {
    if (Shower()) {
        Shower()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.exec();
}

QString ExportBaseDialog::CantSaveText(const QString& path) {
    return tr("Can't save to the file:") + path + tr("\nThe file may be read-only or used by another application.");
}

QString ExportBaseDialog::WithExtension(const QString& path) const {
    const QString suffix = QLatin1Char('.') + extension;
    // Case is ignored, so with the extension pdf "a.PDF" stays as it is, while "a.txt" becomes
    // "a.txt.pdf".
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

QString ExportBaseDialog::GetFileAndPages(QString& path, QList<int>& pages) {
    // The path is the text of the field as it stands. After pb_ok has accepted, that includes the
    // extension, which pb_ok writes back.
    path = lineEdit_fileName->text();
    return pageRange->GetPages(pages, 3);
}

bool ExportBaseDialog::IsOpenCreatedFile() const {
    return checkBox_openCreatedFile->isChecked();
}

void ExportBaseDialog::pb_browse() {
    const QString upper = extension.toUpper();
    QString chosen = QFileDialog::getSaveFileName(this, tr("Export to ") + upper, lineEdit_fileName->text(),
                                                  upper + tr(" files (*.") + extension + QLatin1Char(')'), nullptr,
                                                  QFileDialog::DontResolveSymlinks);
    // A cancelled dialog gives an empty string, and a bare drive such as "C:\" has three
    // characters; neither names a file, so the old name stays.
    if (chosen.size() <= 3)
        return;
    chosen = WithExtension(QDir::toNativeSeparators(chosen));
    lineEdit_fileName->setText(chosen);
    // Changes only the member. The setting is written in pb_ok, so cancelling the export leaves
    // the remembered folder alone.
    folder = QFileInfo(chosen).absolutePath() + QDir::separator();
}

bool ExportBaseDialog::CanWrite(const QString& path) {
    // Opened without truncating; a file the check created is removed again.
    const QFileInfo info(path);
    // Asked before opening, because opening for reading and writing creates a missing file, and
    // afterwards the two cases could not be told apart.
    const bool existed = info.exists();
    const QFileDevice::Permissions write =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QFile file(path);
    // An existing file with no write bit at all is turned down without being opened. One bit for
    // owner, group or others is enough to go on, and the open itself then decides.
    const bool writable = (!existed || (info.permissions() & write)) && file.open(QIODevice::ReadWrite);
    if (writable)
        file.close();
    if (writable && !existed)
        file.remove();
    return writable;
}

// True means the export must stop. The message for the first refused target is shown and the rest
// are not looked at; an empty list refuses nothing.
bool ExportBaseDialog::RefuseOpenTabFiles(const QStringList& targets) {
    for (const QString& target : targets) {
        const QString refusal = OpenFiles::RefusalText(target);
        if (!refusal.isEmpty()) {
            ShowMessage(refusal);
            return true;
        }
    }
    return false;
}

bool ExportBaseDialog::CheckRangeAndName(QString& path) {
    // On a bad range the method stops before path is set and shows no message itself.
    if (!pageRange->CheckPageRange())
        return false;
    path = lineEdit_fileName->text();
    // A name ending in a separator is a folder. It has to be caught here, since adding the
    // extension would turn "out/" into "out/.pdf".
    if (path.isEmpty() || path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'))) {
        ShowMessage(CantSaveText(path));
        return false;
    }
    return true;
}

void ExportBaseDialog::pb_ok() {
    QString path;
    if (!CheckRangeAndName(path))
        return;
    // The extension comes first so that the checks below look at the very file the export will
    // write, and the user sees that name in the field.
    path = WithExtension(path);
    lineEdit_fileName->setText(path);
    // Asked before CanWrite, so a document open in the program gets its own explanation instead of
    // the general one about saving.
    if (RefuseOpenTabFiles({path}))
        return;
    if (!CanWrite(path)) {
        ShowMessage(CantSaveText(path));
        return;
    }
    // Remembered only once the checks have passed. The separator at the end is what the
    // constructor counts on.
    folder = QFileInfo(path).absolutePath() + QDir::separator();
    GlobalSettings::Instance()->SetStringValue(settingsKey, folder);
    accept();
}

void ExportBaseDialog::done(int result) {
    // Accepting passes through here too, so a dialog accepted without pb_ok still cannot close
    // with a bad range. Returning without the base call keeps it open; cancelling is not checked.
    if (result == QDialog::Accepted && !pageRange->CheckPageRange())
        return;
    QDialog::done(result);
}
