// Printing to a CUPS queue of a print server the test starts for itself: the queue's paper as the
// print system reports it, the print dialog's printer list and duplex entries, and the job file
// the queue writes. Skipped, saying why, when the scheduler is not installed or does not start.
#include <QComboBox>
#include <QPrinterInfo>
#include <QStandardItemModel>
#include <QtTest>

#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"
#include "platform/printing/printerpapersize.h"
#include "print/printdialog.h"
#include "print/printingmode.h"
#include "printfixtures.h"
#include "privatecups.h"

namespace {
const QString kQueue = QStringLiteral("pdftest");
}

class TestCupsQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void paperSizeFollowsTheQueue();
    void dialogListsTheQueueOneSided();
    void printedJobReachesTheQueue();

private:
    PrivateCups cups_;
    ScratchFolder dir_;
    TestScrollArea* area_ = nullptr;
    QPDFDocument* doc_ = nullptr;
};

void TestCupsQueue::initTestCase() {
    QString why;
    if (!cups_.Start(&why))
        QSKIP(qPrintable("No private print server: " + why));
    QString output;
    QVERIFY2(cups_.AddQueue(kQueue, QStringLiteral(PDF_QUEUE_PPD), {"PageSize=Letter"}, &output), qPrintable(output));
    FPDF_InitLibrary();
    InstallDocPageFactory();
    PrintingMode::SetQuietErrors(true);
    area_ = new TestScrollArea;
    doc_ = OpenQuarterPages(dir_.Path("six.pdf"), 6, area_);
    QVERIFY(doc_);
}

void TestCupsQueue::cleanupTestCase() {
    delete area_;
    cups_.Stop();
}

void TestCupsQueue::paperSizeFollowsTheQueue() {
    QVERIFY(QPrinterInfo::availablePrinterNames().contains(kQueue));
    double h = 0, w = 0;
    QVERIFY(GetPrinterPaperSize(kQueue, &h, &w));
    QVERIFY2(qAbs(h - 279.4) < 0.1 && qAbs(w - 215.9) < 0.1, qPrintable(QString("%1 x %2").arg(h).arg(w)));
    QString output;
    QVERIFY2(cups_.Admin({"-p", kQueue, "-o", "PageSize=A4"}, &output), qPrintable(output));
    QVERIFY(GetPrinterPaperSize(kQueue, &h, &w));
    QVERIFY2(qAbs(h - 297) < 0.1 && qAbs(w - 210) < 0.1, qPrintable(QString("%1 x %2").arg(h).arg(w)));
    QVERIFY2(cups_.Admin({"-p", kQueue, "-o", "PageSize=Letter"}, &output), qPrintable(output));
    QVERIFY(GetPrinterPaperSize(kQueue, &h, &w));
    QVERIFY(qAbs(h - 279.4) < 0.1);
    QVERIFY(!GetPrinterPaperSize("not-" + kQueue, &h, &w));
}

void TestCupsQueue::dialogListsTheQueueOneSided() {
    PrintDialog dialog(nullptr, doc_);
    auto* printers = dialog.findChild<QComboBox*>("printerList");
    QVERIFY(printers);
    const int index = printers->findText(kQueue);
    QVERIFY(index >= 0);
    printers->setCurrentIndex(index);
    auto* duplex = dialog.findChild<QComboBox*>("comboBox_duplex");
    auto* model = qobject_cast<QStandardItemModel*>(duplex->model());
    QVERIFY(model);
    // "None" and the manual entry stay; the queue prints on one side only.
    QVERIFY(model->item(0)->isEnabled());
    for (int i = 1; i <= 3; ++i)
        QVERIFY2(!model->item(i)->isEnabled(), qPrintable(model->item(i)->text()));
    QVERIFY(model->item(4)->isEnabled());
}

void TestCupsQueue::printedJobReachesTheQueue() {
    // A job to a file first, with the fonts the queue's job prints in: the file's text is mapped
    // again after its writer has finished, and the queue's writer maps the same fonts' text itself.
    {
        std::unique_ptr<PrintingMode> mode = CreatePrintingMode(PrinterPreset(), doc_);
        mode->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir_.Path("file.pdf");
        mode->GetPrinter()->setOutputFileName(file);
        PrintJob job;
        job.pages = {0, 1, 2, 3, 4, 5};
        mode->Configure(job);
        QVERIFY(mode->Print());
        const QString text = RunTool("pdftotext", {file, "-"});
        for (int i = 1; i <= 6; ++i)
            QVERIFY2(text.contains("P" + QString::number(i)), qPrintable(text));
    }
    QFile::remove(cups_.OutFile(kQueue));
    {
        PrintDialog dialog(nullptr, doc_);
        auto* printers = dialog.findChild<QComboBox*>("printerList");
        printers->setCurrentIndex(printers->findText(kQueue));
        dialog.print();
        QVERIFY(dialog.Mode());
        PrintJob job = dialog.GetPrintJob();
        job.documentName = QStringLiteral("six.pdf");
        QCOMPARE(job.pages.size(), 6);
        dialog.Mode()->SetJob(job);
        QVERIFY(dialog.Mode()->Print());
    }
    QVERIFY2(cups_.WaitUntilIdle(kQueue, 120000), qPrintable(cups_.ErrorLogTail()));
    QVERIFY2(cups_.CompletedJobs(kQueue).contains(kQueue), qPrintable(cups_.ErrorLogTail()));
    const QString pdf = dir_.Path("job.pdf");
    QVERIFY(QFile::copy(cups_.OutFile(kQueue), pdf));
    QCOMPARE(PdfPages(pdf), 6);
    const QString info = RunTool("pdfinfo", {pdf});
    QVERIFY2(info.contains("612 x 792 pts (letter)"), qPrintable(info));
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("sheets"));
    QCOMPARE(sheets.size(), 6);
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(Near(At(sheets[i], 0.2, 0.3), PageColour(i)), qPrintable(QString::number(i)));
        QVERIFY(Near(At(sheets[i], 0.8, 0.7), Qt::yellow));
    }
    const QString text = RunTool("pdftotext", {pdf, "-"});
    for (int i = 1; i <= 6; ++i)
        QVERIFY2(text.contains("P" + QString::number(i)), qPrintable(text));
    int code = -1;
    const QString report = RunTool("qpdf", {"--check", pdf}, &code);
    QVERIFY2(code == 0, qPrintable(report));
}

QTEST_MAIN(TestCupsQueue)
#include "tst_cupsqueue.moc"
