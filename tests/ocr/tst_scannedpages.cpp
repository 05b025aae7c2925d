// Convert to Scanned Pages and Optimize Scanned Pages through the real controller.
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "ocr/imageprocessing.h"
#include "ocr/imageservices.h"
#include "app/settings/globalsettings.h"
#include "ocr/optimizescanneddialog.h"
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
    void initTestCase() {
        StartExportTests();
        InstallImageServices();
    }
    // Each case starts from the dialog's stored defaults.
    void init() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue("OptimizeScannedPages::AllPages", false);
        s->SetValue("OptimizeScannedPages::Images", true);
        s->SetValue("OptimizeScannedPages::DPI", 3);
        s->SetValue("OptimizeScannedPages::ColorImages", 1);
        s->SetValue("OptimizeScannedPages::MonochromeImages", 0);
        s->SetValue("OptimizeScannedPages::Deskew", true);
        s->SetValue("OptimizeScannedPages::Background", false);
    }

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

    void sliderSteps_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("colourDpi");
        QTest::addColumn<int>("monoDpi");
        QTest::addColumn<int>("quality");
        QTest::newRow("1") << 1 << 50 << 70 << 45;
        QTest::newRow("2") << 2 << 100 << 140 << 55;
        QTest::newRow("3") << 3 << 150 << 210 << 65;
        QTest::newRow("4") << 4 << 200 << 280 << 70;
        QTest::newRow("5") << 5 << 250 << 350 << 75;
        QTest::newRow("6") << 6 << 300 << 420 << 80;
    }
    void sliderSteps() {
        QFETCH(int, step);
        QFETCH(int, colourDpi);
        QFETCH(int, monoDpi);
        QFETCH(int, quality);
        OptimizeScannedPagesDlg dialog;
        dialog.Init(5, 1);
        dialog.Slider()->setValue(step);
        dialog.MonoBox()->setCurrentIndex(2);
        bool deskew = false, background = true;
        ScanCleanupOptions options;
        dialog.GetOptions(deskew, background, options);
        QCOMPARE(options.colourDpi, colourDpi);
        QCOMPARE(options.monoDpi, monoDpi);
        QCOMPARE(options.jpegQuality, quality);
        QVERIFY(options.optimiseColour && options.optimiseMono);
        QCOMPARE(options.colourFormat, 1);
        QCOMPARE(options.monoFormat, 3);
        QVERIFY(deskew);
        QVERIFY(!background);
    }

    void pageChoice_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("range") << "2-4" << "2-4" << QList<int>{1, 2, 3};
        QTest::newRow("unsorted with a duplicate") << "4,1,4" << "4,1,4" << QList<int>{0, 3, 3};
        QTest::newRow("dots read as commas") << "1.3" << "1.3" << QList<int>{0, 2};
        QTest::newRow("open range kept") << "3-" << "3-" << QList<int>{};
        QTest::newRow("0 restores") << "0" << "2" << QList<int>{1};
        QTest::newRow("abc restores") << "abc" << "2" << QList<int>{1};
        QTest::newRow("beyond the document restores") << "2,9" << "2" << QList<int>{1};
    }
    void pageChoice() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QList<int>, pages);
        OptimizeScannedPagesDlg dialog;
        dialog.Init(5, 2);
        QCOMPARE(dialog.PagesEdit()->text(), QStringLiteral("2"));
        dialog.SelectButton()->click();
        QVERIFY(dialog.PagesEdit()->isEnabled());
        dialog.PagesEdit()->setText(typed);
        dialog.line_textEdited();
        QCOMPARE(dialog.PagesEdit()->text(), shown);
        QList<int> got;
        dialog.GetPages(got);
        QCOMPARE(got, pages);
    }

    void storedChoicesAndDefaults() {
        // OK stores the choices; "All Pages" comes back with 1- and the page count whatever the
        // current page; Restore Defaults leaves the page choice alone.
        {
            OptimizeScannedPagesDlg dialog;
            dialog.Init(7, 3);
            dialog.AllButton()->click();
            dialog.Slider()->setValue(6);
            dialog.ColourBox()->setCurrentIndex(0);
            dialog.MonoBox()->setCurrentIndex(1);
            dialog.ImagesGroup()->setChecked(false);
            dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        OptimizeScannedPagesDlg again;
        again.Init(9, 4);
        QVERIFY(again.AllButton()->isChecked());
        QCOMPARE(again.PagesEdit()->text(), QStringLiteral("1-9"));
        QVERIFY(!again.PagesEdit()->isEnabled());
        QCOMPARE(again.Slider()->value(), 6);
        QCOMPARE(again.ColourBox()->currentIndex(), 0);
        QCOMPARE(again.MonoBox()->currentIndex(), 1);
        QVERIFY(!again.ImagesGroup()->isChecked());
        again.Buttons()->button(QDialogButtonBox::RestoreDefaults)->click();
        QCOMPARE(again.Slider()->value(), 3);
        QCOMPARE(again.ColourBox()->currentIndex(), 1);
        QCOMPARE(again.MonoBox()->currentIndex(), 0);
        QVERIFY(again.ImagesGroup()->isChecked());
        QVERIFY(again.AllButton()->isChecked());
    }

    void recompresses_data() {
        QTest::addColumn<bool>("mono");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("method");  // colour 0/1 or black-and-white 0/5/3
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("width");
        // A 300-dpi page image 8.5 inches wide goes to the step's resolution.
        QTest::newRow("grey to JPEG at 50 dpi") << false << 1 << 1 << "DCTDecode" << 425;
        QTest::newRow("grey to ZIP at 150 dpi") << false << 3 << 0 << "FlateDecode" << 1275;
        QTest::newRow("1-bit to Group 4 at 210 dpi") << true << 3 << 5 << "CCITTFaxDecode" << 1785;
        QTest::newRow("1-bit to ZIP at 70 dpi") << true << 1 << 0 << "FlateDecode" << 595;
        // Without a JBIG2 encoder the JBIG2 choice keeps 1-bit images lossless.
        QTest::newRow("1-bit with JBIG2 chosen at 70 dpi") << true << 1 << 3 << "JBIG2Decode" << 595;
    }
    void recompresses() {
        QFETCH(bool, mono);
        QFETCH(int, step);
        QFETCH(int, method);
        QFETCH(QString, filter);
        QFETCH(int, width);
        QTemporaryDir dir;
        QString source;
        if (mono) {
            source = MakeScannedPdf(dir.path(), ScanKind::Group4, nullptr);
        } else {
            source = MakeScannedPdf(dir.path(), ScanKind::Flipped, nullptr);
        }
        QVERIFY(!source.isEmpty());
        ExportTestView view;
        QVERIFY(view.Open(source));
        OptimizeScannedOptions options;
        options.deskew = false;
        options.compression.optimiseColour = options.compression.optimiseMono = true;
        options.compression.colourDpi = OptimizeScannedPagesDlg::ColourDpiForStep(step);
        options.compression.monoDpi = OptimizeScannedPagesDlg::MonoDpiForStep(step);
        options.compression.jpegQuality = OptimizeScannedPagesDlg::JpegQualityForStep(step);
        options.compression.colourFormat = mono ? 1 : method;
        options.compression.monoFormat = mono ? method : 0;
        QVERIFY(OptimizeScannedPages(view.document, {0}, options));
        view.document->PrepareToSave(nullptr, nullptr);
        const QString out = dir.filePath("small.pdf");
        QVERIFY(view.document->SaveFile(out, nullptr, false));
        QVERIFY(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}));
        QByteArray list;
        QVERIFY(RunTool(QStringLiteral("pdfimages"), {"-list", out}, &list));
        const QList<QByteArray> rows = list.split('\n');
        QVERIFY2(rows.size() >= 3, list.constData());
        const QList<QByteArray> cells = rows[2].simplified().split(' ');
        QVERIFY2(std::abs(cells.value(3).toInt() - width) <= 2, list.constData());
        const QString expectedKind = filter == "DCTDecode"        ? "jpeg"
                                     : filter == "CCITTFaxDecode" ? "ccitt"
                                     : filter == "JBIG2Decode"    ? "jbig2"
                                                                  : "image";
        QCOMPARE(QString::fromLatin1(cells.value(8)), expectedKind);
        // The page still shows the words: recompression keeps the page's look.
        const QImage render = RenderFirstPage(out, dir.path());
        QVERIFY(!render.isNull());
        int dark = 0;
        for (int y = 0; y < render.height(); ++y)
            for (int x = 0; x < render.width(); ++x)
                dark += qGray(render.pixel(x, y)) < 128;
        QVERIFY(dark > 100);
        QVERIFY(dark < render.width() * render.height() / 4);  // not turned negative
    }

    void nothingChosenChangesNothing() {
        QTemporaryDir dir;
        const QString source = MakeScannedPdf(dir.path(), ScanKind::Group4, nullptr);
        ExportTestView view;
        QVERIFY(view.Open(source));
        OptimizeScannedOptions options;
        options.deskew = false;
        QVERIFY(!OptimizeScannedPages(view.document, {0}, options));
        QVERIFY(!view.document->IsModifiedFlag());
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
        QVERIFY(OptimizeScannedPages(view.document, {0, 5}, options));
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
