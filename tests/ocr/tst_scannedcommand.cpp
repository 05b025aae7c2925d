// Document > Convert to Scanned Pages in the real window: the copy opens as a new untitled,
// modified tab, the user is told its size, its temporary file goes with the tab, and a
// cancelled dialog opens nothing.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "ocr/imageservices.h"
#include "ocr/makescanneddialog.h"
#include "ocr/scancommands.h"
#include "pageview/docpage.h"
#include "platform/system/tempfolder.h"
#include "tabs/qdoctab.h"
#include "tests/convert/export/exportfixtures.h"
#include "tests/support/modalhelpers.h"

// Drives the conversion command in a real main window, once answered with OK and once with Cancel,
// and follows the copy from its new tab to its removal. One window serves both rows, so a row
// first closes the tabs left by the one before. The dialog is answered by a callback that has to
// be in place before the command runs, and what the callback saw is checked after the command
// returns. The saved copy is then read by qpdf and pdfimages, outside the program.
class TestScannedCommand : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Declared after dir_, so it would also be destroyed before the folder that holds the PDFs
    // opened in it.
    std::unique_ptr<MainWindow> window_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        InstallImageServices();
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), false);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        window_->resize(1000, 800);
        window_->show();
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
    }

    void convertOpensUntitledCopy_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void convertOpensUntitledCopy() {
        QFETCH(bool, accept);
        // Tabs move down as they close, so closing index 0 until the count is 0 empties the
        // window. The tab counts 1 and 2 and the index 1 checked below rely on this start.
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
        const QString source = dir_.filePath("letter.pdf");
        QVERIFY(WriteContentPdf(source, {"BT /F1 24 Tf 72 700 Td (First page) Tj ET",
                                         "BT /F1 24 Tf 72 700 Td (Second page) Tj ET"}));
        window_->OpenFile(source);
        QCOMPARE(window_->DocTab()->count(), 1);
        QPDFDocument* original = window_->CurrentDocument();
        // The private temporary folder may hold scanned-*.pdf files already, so later checks
        // compare with this list instead of expecting an empty folder.
        const QStringList copiesBefore = QDir(PrivateTempFolder()).entryList({"scanned-*.pdf"});
        QString report;
        bool sawDialog = false;
        // Registered before the command because sawDialog is tested as soon as the command
        // returns. A modal of another type leaves sawDialog false and the test fails there.
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<MakeScannedDialog*>(modal);
            if (!dialog)
                return;
            sawDialog = true;
            dialog->spinBox_dpi->setValue(100);
            dialog->checkBox_whiteGaussianNoise->setChecked(true);
            dialog->spinBox_noiseStrength->setValue(8);
            if (!accept) {
                dialog->reject();
                return;
            }
            // Set before accept(), since the size message follows the accepted dialog; its text
            // lands in report. The Cancel row never gets here, so report must stay empty there.
            AcceptNextMessageBoxOnly(&report);
            dialog->accept();
        });
        MakeLookScannedInWindow(window_.get());
        QVERIFY(sawDialog);
        // Cancel or not, the dialog's settings are kept.
        QCOMPARE(GlobalSettings::GetMakeScannedDPI(GlobalSettings::Instance()), 100);
        QVERIFY(GlobalSettings::GetMakeScannedAddNoise(GlobalSettings::Instance()));
        QVERIFY(!original->IsModified(false));
        if (!accept) {
            QCOMPARE(window_->DocTab()->count(), 1);
            QVERIFY(report.isEmpty());
            return;
        }
        QCOMPARE(window_->DocTab()->count(), 2);
        QCOMPARE(window_->DocTab()->currentIndex(), 1);
        QCOMPARE(window_->DocTab()->GetTabFilePath(1), QString());
        QCOMPARE(window_->DocTab()->GetCurrentTabText(), QStringLiteral("*untitled"));
        QVERIFY(window_->DocTab()->IsCurrentDocumentModified());
        QPDFDocument* copy = window_->CurrentDocument();
        QVERIFY(copy != original);
        QCOMPARE(copy->PageCount(), 2);
        QVERIFY(copy->GetPageText(0).simplified().isEmpty());
        QVERIFY2(report.startsWith("The 2 scanned pages at 100 dpi take "), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("(the original file %1).")
                                     .arg(QLocale().formattedDataSize(QFileInfo(source).size()))),
                 qPrintable(report));
        // Saving it asks for a name and writes a file the outside readers accept.
        const QString saved = dir_.filePath("letter-scanned.pdf");
        QVERIFY(window_->DocTab()->SaveCurrentDocument(saved, nullptr, false));
        QProcess check;
        check.start("qpdf", {"--check", saved});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 0);
        QProcess images;
        images.start("pdfimages", {"-list", saved});
        QVERIFY(images.waitForFinished(60000));
        // pdfimages -list prints two header lines first, so rows[2] is the first image.
        const QList<QByteArray> rows = images.readAllStandardOutput().split('\n');
        QVERIFY(rows.size() >= 4);
        QVERIFY2(rows[2].contains(" gray ") && rows[2].contains(" jpeg "), rows[2].constData());
        // The temporary file behind the copy goes with its tab.
        QCOMPARE(QDir(PrivateTempFolder()).entryList({"scanned-*.pdf"}).size(), copiesBefore.size() + 1);
        // Index 1 is the copy; the original stays in tab 0, and the listing must return to what it
        // was before the command.
        window_->CloseRequested(1, false);
        QCOMPARE(QDir(PrivateTempFolder()).entryList({"scanned-*.pdf"}), copiesBefore);
    }

    // window_ is still null if initTestCase stopped at its dir_ check, hence the extra condition
    // in the loop.
    void cleanupTestCase() {
        while (window_ && window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
        window_.reset();
    }
};

QTEST_MAIN(TestScannedCommand)
#include "tst_scannedcommand.moc"
