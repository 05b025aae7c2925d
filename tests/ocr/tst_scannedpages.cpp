// Convert to Scanned Pages and Optimize Scanned Pages through the real controller.
#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include "ocr/imageprocessing.h"
#include "ocr/scannedpages.h"
#include "tests/convert/export/exportfixtures.h"
#include "tests/ocr/scannedfixtures.h"

namespace {

QString PdfInfo(const QString& pdf, const QString& field, int page = 0) {
    QByteArray out;
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    if (!RunTool(QStringLiteral("pdfinfo"), args << pdf, &out))
        return QString();
    for (const QByteArray& line : out.split('\n')) {
        QString text = QString::fromUtf8(line);
        text.replace(QRegularExpression(QStringLiteral("^Page +\\d+ size")), QStringLiteral("Page size"));
        if (text.startsWith(field + ":"))
            return text.mid(field.size() + 1).trimmed();
    }
    return QString();
}

QImage RenderFirstPage(const QString& pdf, const QString& folder) {
    if (!RunTool(QStringLiteral("pdftoppm"), {"-r", "50", "-f", "1", "-l", "1", "-png", pdf, folder + "/r"}))
        return QImage();
    QDir dir(folder);
    const QStringList shots = dir.entryList({"r*.png"});
    QImage image = shots.isEmpty() ? QImage() : QImage(dir.filePath(shots.first()));
    for (const QString& s : shots)
        dir.remove(s);
    return image;
}

}  // namespace

class TestScannedPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { StartExportTests(); }

    void convertToScannedPages() {
        QTemporaryDir dir;
        const QString source = dir.filePath("two.pdf");
        QVERIFY(WriteContentPdf(source, {"BT /F1 24 Tf 72 700 Td (First page) Tj ET",
                                         "BT /F1 24 Tf 72 700 Td (Second page) Tj ET"},
                                QSizeF(595, 842)));
        ExportTestView view;
        QVERIFY(view.Open(source));
        LookScannedOptions plain;
        plain.noise = false;
        LookScannedOptions noisy;
        noisy.noiseStrength = 30;
        const QString a = dir.filePath("plain.pdf"), b = dir.filePath("noisy.pdf");
        QString error, note;
        QVERIFY(WriteLookScannedCopy(view.document, plain, a, &error, &note));
        QVERIFY(WriteLookScannedCopy(view.document, noisy, b, &error, &note));
        QVERIFY(note.isEmpty());
        QVERIFY(!view.document->IsModified(false));
        QCOMPARE(view.document->PageCount(), 2);
        for (const QString& pdf : {a, b}) {
            QVERIFY(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}));
            QCOMPARE(PdfInfo(pdf, "Pages"), QStringLiteral("2"));
            for (int page = 1; page <= 2; ++page)
                QVERIFY2(PdfInfo(pdf, "Page size", page).startsWith("595 x 842"),
                         qPrintable(PdfInfo(pdf, "Page size", page)));
            QByteArray fonts;
            QVERIFY(RunTool(QStringLiteral("pdffonts"), {pdf}, &fonts));
            QCOMPARE(fonts.split('\n').size(), 3);  // the header alone: no text is left
        }
        QVERIFY(RenderFirstPage(a, dir.path()) != RenderFirstPage(b, dir.path()));
    }

    void hugePageGetsLowerResolution() {
        QTemporaryDir dir;
        const QString source = dir.filePath("huge.pdf");
        QVERIFY(WriteContentPdf(source, {"0 0 1 rg 10 10 100 100 re f"}, QSizeF(7200, 7200)));
        ExportTestView view;
        QVERIFY(view.Open(source));
        LookScannedOptions options;
        options.resolution = 600;
        QString error, note;
        const QString out = dir.filePath("huge-scanned.pdf");
        QVERIFY(WriteLookScannedCopy(view.document, options, out, &error, &note));
        QVERIFY(!note.isEmpty());
        QVERIFY2(PdfInfo(out, "Page size", 1).startsWith("7200 x 7200"), qPrintable(PdfInfo(out, "Page size", 1)));
    }

    void optimizeStraightensPages() {
        QTemporaryDir dir;
        const QImage page = ImageProcessing::Rotate(DrawScannedPage(nullptr), 2.0);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(page.save(&buffer, "JPG", 90));
        const QString source = dir.filePath("skewed.pdf");
        QVERIFY(WriteImagePdf(source, "/Width 2550 /Height 3300 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                              jpeg, "612 0 0 792 0 0"));
        ExportTestView view;
        QVERIFY(view.Open(source));
        OptimizeScannedOptions options;
        QCOMPARE(OptimizeScannedPages(view.document, {0, 5}, options), 1);
        QVERIFY(view.document->IsModified(false));
        view.document->PrepareToSave(nullptr, nullptr);
        const QString out = dir.filePath("straight.pdf");
        QVERIFY(view.document->SaveFile(out, nullptr, false));
        QVERIFY(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}));
        QCOMPARE(PdfInfo(out, "Pages"), QStringLiteral("1"));
        QVERIFY(RunTool(QStringLiteral("pdfimages"), {"-png", out, dir.filePath("img")}));
        const QImage written(dir.filePath("img-000.png"));
        QCOMPARE(written.size(), QSize(2550, 3300));
        QVERIFY(std::abs(ImageProcessing::DetectSkew(written)) <= 0.3);
    }
};

QTEST_MAIN(TestScannedPages)
#include "tst_scannedpages.moc"
