// Optimize Scanned Pages (deskew on) over every corpus file that holds images: each result saves
// and passes qpdf --check with its page count.
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include "ocr/optimizescanneddialog.h"
#include "ocr/scannedpages.h"
#include "tests/convert/export/exportfixtures.h"
#include "tests/ocr/scannedfixtures.h"

class TestOptimizeCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { StartExportTests(); }

    void corpus() {
        QStringList files;
        QDirIterator it(QString::fromUtf8(PARDEEL_CORPUS_DIR), {QStringLiteral("*.pdf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        if (files.isEmpty())
            QSKIP("No corpus");
        QTemporaryDir dir;
        int tried = 0;
        // Deskew and adaptive compression on, with the dialog's defaults (middle step: 150 dpi
        // colour as JPEG at quality 65, 210 dpi black and white as ZIP).
        OptimizeScannedOptions options;
        options.deskew = true;
        options.compression.optimiseColour = options.compression.optimiseMono = true;
        options.compression.colourDpi = OptimizeScannedPagesDlg::ColourDpiForStep(3);
        options.compression.monoDpi = OptimizeScannedPagesDlg::MonoDpiForStep(3);
        options.compression.jpegQuality = OptimizeScannedPagesDlg::JpegQualityForStep(3);
        options.compression.colourFormat = 1;
        options.compression.monoFormat = 0;
        for (const QString& file : files) {
            QByteArray list;
            if (!RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}, &list) ||
                list.count('\n') <= 2)
                continue;  // no image, or not readable by the checker
            ExportTestView view;
            if (!view.Open(file) || view.document->PageCount() == 0)
                continue;
            const int pages = view.document->PageCount();
            QList<int> all;
            for (int i = 0; i < std::min(pages, 20); ++i)
                all << i;
            OptimizeScannedPages(view.document, all, options);
            view.document->PrepareToSave(nullptr, nullptr);
            const QString out = dir.filePath(QStringLiteral("out.pdf"));
            QFile::remove(out);
            QVERIFY2(view.document->SaveFile(out, nullptr, false), qPrintable(file));
            QVERIFY2(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}) ||
                         !RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}),
                     qPrintable(file));
            QByteArray count;
            QVERIFY2(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), out}, &count), qPrintable(file));
            QCOMPARE(count.trimmed().toInt(), pages);
            ++tried;
        }
        qInfo("%d corpus files with images optimised", tried);
    }
};

QTEST_MAIN(TestOptimizeCorpus)
#include "tst_optimizecorpus.moc"
