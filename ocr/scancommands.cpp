#include "ocr/scancommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QObject>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"
#include "app/util/messagebox.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "ocr/scandialogs.h"
#include "ocr/optimizescanneddialog.h"
#include "ocr/scannedpages.h"
#include "panels/pagerangewidget.h"
#include "tabs/qdoctab.h"

namespace {

QVariant Stored(const QString& key, const QVariant& fallback) {
    GlobalSettings* s = GlobalSettings::Instance();
    return s ? s->Value(key, fallback) : fallback;
}

void Store(const QString& key, const QVariant& value) {
    if (GlobalSettings* s = GlobalSettings::Instance())
        s->SetValue(key, value);
}

// A free name beside the source ("report-scanned.pdf", "report-scanned (1).pdf"), or in the
// documents folder when the source's folder cannot be written.
QString ScannedCopyPath(const QString& source) {
    QFileInfo info(source);
    QString folder = info.absolutePath();
    if (source.isEmpty() || !QFileInfo(folder).isWritable())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString base = (info.completeBaseName().isEmpty() ? QObject::tr("untitled") : info.completeBaseName()) +
                         QObject::tr("-scanned");
    QString path = QDir(folder).filePath(base + QStringLiteral(".pdf"));
    for (int i = 1; QFileInfo::exists(path); ++i)
        path = QDir(folder).filePath(base + QStringLiteral(" (%1).pdf").arg(i));
    return path;
}

}  // namespace

void ScanIntoWindow(MainWindow* window) {
    RunScanCommand(window, window->CurrentDocument(),
                   [window](const QString& path) { return window->OpenDocument(path, QString()); });
}

void OptimizeScannedInWindow(MainWindow* window) {
    QPDFDocument* document = window->CurrentDocument();
    if (!document || !window->DocTab())
        return;
    QList<int> pages;
    bool deskew = false, removeBackground = false;
    ScanCleanupOptions options;
    {
        OptimizeScannedPagesDlg dialog(window);
        dialog.Init(document->PageCount(), document->CurrentPage() + 1, nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.GetPages(pages);
        dialog.GetOptions(deskew, removeBackground, options);
    }
    options.grayMode = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->DocTab()->OptimizeScannedPages(pages, window->StatusProgressBar(), options, deskew, removeBackground);
    QApplication::restoreOverrideCursor();
}

void MakeLookScannedInWindow(MainWindow* window) {
    QPDFDocument* document = window->CurrentDocument();
    if (!document)
        return;
    QDialog dialog(window);
    dialog.setWindowTitle(QObject::tr("Convert to Scanned Pages"));
    auto* form = new QFormLayout(&dialog);
    auto* resolution = new QSpinBox(&dialog);
    resolution->setRange(36, 600);
    resolution->setSuffix(QObject::tr(" dpi"));
    resolution->setValue(Stored(QStringLiteral("LookScanned:Resolution"), 150).toInt());
    form->addRow(QObject::tr("Resolution"), resolution);
    auto* skew = new QDoubleSpinBox(&dialog);
    skew->setRange(-5, 5);
    skew->setSingleStep(0.1);
    skew->setSuffix(QStringLiteral("°"));
    skew->setValue(Stored(QStringLiteral("LookScanned:Skew"), 0.5).toDouble());
    form->addRow(QObject::tr("Skew"), skew);
    auto* noise = new QSpinBox(&dialog);
    noise->setRange(0, 100);
    noise->setValue(Stored(QStringLiteral("LookScanned:Noise"), 12).toInt());
    form->addRow(QObject::tr("Noise"), noise);
    auto* grey = new QCheckBox(QObject::tr("Grey pages"), &dialog);
    grey->setChecked(Stored(QStringLiteral("LookScanned:Grey"), false).toBool());
    form->addRow(QString(), grey);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Store(QStringLiteral("LookScanned:Resolution"), resolution->value());
    Store(QStringLiteral("LookScanned:Skew"), skew->value());
    Store(QStringLiteral("LookScanned:Noise"), noise->value());
    Store(QStringLiteral("LookScanned:Grey"), grey->isChecked());
    LookScannedOptions options;
    options.resolution = resolution->value();
    options.skew = skew->value();
    options.noise = noise->value() > 0;
    options.noiseStrength = noise->value();
    options.grey = grey->isChecked();
    const QString path = ScannedCopyPath(document->GetFilePath());
    QString error, note;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = WriteLookScannedCopy(document, options, path, &error, &note);
    QApplication::restoreOverrideCursor();
    if (!written) {
        ShowMessageBox(error);
        return;
    }
    if (!note.isEmpty())
        ShowMessageBox(note);
    window->OpenDocument(path, QString());
}
