// Convert to Scanned Pages (its dialog and the copy) and Optimize Scanned Pages through the real
// controller.
#include <QBuffer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QCheckBox>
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
#include "ocr/makescanneddialog.h"
#include "ocr/optimizescanneddialog.h"
#include "ocr/scannedpages.h"
#include "tests/convert/export/exportfixtures.h"
#include "tests/ocr/scannedfixtures.h"

namespace {

// Tests two ways of working on scanned pages, making a copy that looks scanned and shrinking or
// straightening real scans, together with the dialogs that fill their options. The file tests
// write a small PDF into a temporary folder, open it in an ExportTestView, run the operation and
// read the result back with command-line tools, whose output the helpers here turn into values and
// pixel counts. The dialog tests drive the widgets directly and look at the options and stored
// settings that come out. Those settings are shared between tests, so init() resets one dialog's
// keys and scannedLookDialog removes the other's itself.
QString PdfInfo(const QString& pdf, const QString& field, int page = 0) {
    QByteArray out;
    QStringList args;
    // Page 0 stands for the whole document; a positive page sets -f and -l to the same number,
    // which limits pdfinfo to that page.
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    if (!RunTool(QStringLiteral("pdfinfo"), args << pdf, &out))
        return QString();
    for (const QByteArray& line : out.split('\n')) {
        QString text = QString::fromUtf8(line);
        // With a page range pdfinfo puts the page number inside the label. "Page    1 size: 595 x
        // 842 pts" becomes "Page size: 595 x 842 pts", so callers ask for "Page size" either way
        // and mid(10) leaves "595 x 842 pts" after trimming.
        text.replace(QRegularExpression(QStringLiteral("^Page +\\d+ size")), QStringLiteral("Page size"));
        if (text.startsWith(field + ":"))
            return text.mid(field.size() + 1).trimmed();
    }
    return QString();
}

// Draws page 1 at 50 dpi with pdftoppm into the folder and loads the PNG; a null image means the
// tool failed or wrote nothing readable. The output is searched for by pattern because pdftoppm
// adds a page number whose width depends on the page count.
QImage RenderFirstPage(const QString& pdf, const QString& folder) {
    if (!RunTool(QStringLiteral("pdftoppm"), {"-r", "50", "-f", "1", "-l", "1", "-png", pdf, folder + "/r"}))
        return QImage();
    QDir dir(folder);
    const QStringList shots = dir.entryList({"r*.png"});
    QImage image = shots.isEmpty() ? QImage() : QImage(dir.filePath(shots.first()));
    // The image is already in memory, so the PNGs can go. A leftover r*.png could be picked up by
    // the next call on the same folder, and skewTurnsPages makes two such calls.
    for (const QString& s : shots)
        dir.remove(s);
    return image;
}

// Counts pixels whose grey value is strictly under the limit, each comparison adding 0 or 1. A
// null image has no size and gives 0.
int DarkPixels(const QImage& image, int below) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < below;
    return dark;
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
        // Qt Test calls this before each data row as well as each plain test, so what one case
        // stores under these keys cannot leak into the next. The values agree with what
        // storedChoicesAndDefaults finds after Restore Defaults: step 3, colour index 1,
        // black-and-white index 0, images on.
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue("OptimizeScannedPages::AllPages", false);
        s->SetValue("OptimizeScannedPages::Images", true);
        s->SetValue("OptimizeScannedPages::DPI", 3);
        s->SetValue("OptimizeScannedPages::ColorImages", 1);
        s->SetValue("OptimizeScannedPages::MonochromeImages", 0);
        s->SetValue("OptimizeScannedPages::Deskew", true);
        s->SetValue("OptimizeScannedPages::Background", false);
    }

    // The copy's pages are JPEG images at the chosen resolution, greyscale for pages without
    // colour, each the size of its source page; the source document stays as it was.
    void convertToScannedPages_data() {
        QTest::addColumn<bool>("roughen");
        QTest::addColumn<bool>("colour");
        QTest::newRow("plain grey pages") << false << false;
        QTest::newRow("noise, contrast and brightness") << true << false;
        QTest::newRow("a colour page") << false << true;
    }
    void convertToScannedPages() {
        QFETCH(bool, roughen);
        QFETCH(bool, colour);
        QTemporaryDir dir;
        const QString source = dir.filePath("two.pdf");
        // The colour row puts a red rectangle in front of the first page's text, and "0 g" turns
        // the fill black again; the second page has no colour in any row.
        QVERIFY(WriteContentPdf(source, {QByteArray(colour ? "1 0 0 rg 72 600 200 50 re f " : "") +
                                             "0 g BT /F1 24 Tf 72 700 Td (First page) Tj ET",
                                         "BT /F1 24 Tf 72 700 Td (Second page) Tj ET"},
                                QSizeF(595, 842)));
        ExportTestView view;
        QVERIFY(view.Open(source));
        MakeScannedOptions options;
        options.resolution = 150;
        options.noise = options.contrast = options.brightness = roughen;
        options.noiseStrength = 30;
        options.contrastFactor = 1.1;
        options.brightnessAmount = -10;
        const QString out = dir.filePath("scanned.pdf");
        QString error, note;
        QVERIFY2(WriteLookScannedCopy(view.document, options, out, &error, &note), qPrintable(error));
        QVERIFY(note.isEmpty());
        QVERIFY(!view.document->IsModified(false));
        QCOMPARE(view.document->PageCount(), 2);
        QVERIFY(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}));
        QCOMPARE(PdfInfo(out, "Pages"), QStringLiteral("2"));
        for (int page = 1; page <= 2; ++page)
            QVERIFY2(PdfInfo(out, "Page size", page).startsWith("595 x 842"), qPrintable(PdfInfo(out, "Page size", page)));
        QByteArray fonts;
        QVERIFY(RunTool(QStringLiteral("pdffonts"), {out}, &fonts));
        // Two header lines plus the empty piece after the last line break make 3; a font would add
        // a fourth.
        QCOMPARE(fonts.split('\n').size(), 3);  // the header alone: no text is left
        QByteArray list;
        QVERIFY(RunTool(QStringLiteral("pdfimages"), {"-list", out}, &list));
        const QList<QByteArray> rows = list.split('\n');
        QVERIFY2(rows.size() >= 4, list.constData());
        // Rows 0 and 1 are the table header, so rows 2 and 3 are the images of pages 1 and 2.
        // After simplified() the cells count from 0: 3 is the width, 5 the colour, 8 the encoding
        // and 12 the horizontal ppi.
        for (int row = 2; row < 4; ++row) {
            const QList<QByteArray> cells = rows[row].simplified().split(' ');
            QCOMPARE(cells.value(3).toInt(), 1240);  // 595 points at 150 dpi
            // Greyscale is chosen page by page: in the colour row page 1 is rgb while page 2 stays
            // gray.
            QCOMPARE(QString::fromLatin1(cells.value(5)), QString(colour && row == 2 ? "rgb" : "gray"));
            QCOMPARE(QString::fromLatin1(cells.value(8)), QStringLiteral("jpeg"));
            QCOMPARE(cells.value(12).toInt(), 150);  // x-ppi
        }
        // Two A4 pages at 150 dpi stay far below the megabytes a raw colour copy takes (some 10 MB
        // with this noise).
        QVERIFY2(QFileInfo(out).size() < (roughen ? 2000 : 400) * 1024, qPrintable(QString::number(QFileInfo(out).size())));
        const QImage render = RenderFirstPage(out, dir.path());
        QVERIFY(!render.isNull());
        QVERIFY(DarkPixels(render, 100) > 20);
    }

    // Skew turns the page image; without it the page is upright and matches the plain copy.
    void skewTurnsPages() {
        QTemporaryDir dir;
        const QString source = dir.filePath("bar.pdf");
        QVERIFY(WriteContentPdf(source, {"0 g 100 400 400 20 re f"}, QSizeF(600, 800)));
        ExportTestView view;
        QVERIFY(view.Open(source));
        // Writes a copy with the given options, renders it and counts the pixel rows with at least
        // one pixel darker than 128. A failed copy gives -1, which the checks below reject. Both
        // calls reuse skew.pdf.
        auto darkRows = [&](const MakeScannedOptions& options) {
            const QString out = dir.filePath("skew.pdf");
            QString error, note;
            if (!WriteLookScannedCopy(view.document, options, out, &error, &note))
                return -1;
            const QImage render = RenderFirstPage(out, dir.path());
            int rows = 0;
            for (int y = 0; y < render.height(); ++y) {
                bool dark = false;
                for (int x = 0; x < render.width() && !dark; ++x)
                    dark = qGray(render.pixel(x, y)) < 128;
                rows += dark;
            }
            return rows;
        };
        MakeScannedOptions options;
        options.resolution = 72;
        // The angle is set for both runs and the skew flag alone changes between them, so a
        // difference in rows comes from the flag.
        options.skewAngle = 10;
        const int upright = darkRows(options);
        options.skew = true;
        // At 50 dpi the level bar is 20 points or about 14 rows high. Turned, it spans 400 * sin
        // 10 + 20 * cos 10 degrees, about 89 points or 62 rows, well above the 14 + 30 asked for.
        const int turned = darkRows(options);
        // Also rejects -1 and an empty render, which would make the next check too easy to pass.
        QVERIFY(upright > 0);
        // 400 points turned by 10 degrees rise by about 70 points.
        QVERIFY2(turned > upright + 30, qPrintable(QString("%1 %2").arg(upright).arg(turned)));
    }

    // At the requested 600 dpi this 100-inch page would need 60000 x 60000 pixels, 3.6 billion.
    // The copy still has to succeed, with a note to tell the user and the page size unchanged.
    void hugePageGetsLowerResolution() {
        QTemporaryDir dir;
        const QString source = dir.filePath("huge.pdf");
        QVERIFY(WriteContentPdf(source, {"0 0 1 rg 10 10 100 100 re f"}, QSizeF(7200, 7200)));
        ExportTestView view;
        QVERIFY(view.Open(source));
        MakeScannedOptions options;
        options.resolution = 600;
        QString error, note;
        const QString out = dir.filePath("huge-scanned.pdf");
        QVERIFY(WriteLookScannedCopy(view.document, options, out, &error, &note));
        QVERIFY(!note.isEmpty());
        QVERIFY2(PdfInfo(out, "Page size", 1).startsWith("7200 x 7200"), qPrintable(PdfInfo(out, "Page size", 1)));
    }

    // The dialog shows the stored settings with its ranges, fills the options (brightness in
    // percent), Restore Defaults resets without closing, and the settings are stored when it
    // goes, also after Cancel.
    void scannedLookDialog() {
        GlobalSettings* s = GlobalSettings::Instance();
        // Clears this dialog's keys, which init() does not touch, so the first dialog shows the
        // built-in defaults.
        for (const char* key : {"MakeScannedSkew", "MakeScannedSkewAngle", "MakeScannedAddNoise",
                                "MakeScannedNoiseStrength", "MakeScannedChangeContrast", "MakeScannedContrastFactor",
                                "MakeScannedChangeBrightness", "MakeScannedBrightnessFactor", "MakeScannedDPI"})
            s->Remove(QLatin1String(key));
        {
            // The inner scope ends the dialog's life before the stored values are read, because
            // storing is expected by the time the dialog is gone.
            MakeScannedDialog dialog;
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Convert to Scanned Pages"));
            QCOMPARE(dialog.doubleSpinBox_angle->value(), 0.5);
            QCOMPARE(dialog.spinBox_noiseStrength->value(), 40);
            QCOMPARE(dialog.doubleSpinBox_contrast->value(), 1.2);
            QCOMPARE(dialog.doubleSpinBox_brightness->value(), 0.2);
            QCOMPARE(dialog.spinBox_dpi->value(), 300);
            QVERIFY(!dialog.checkBox_skew->isChecked() && !dialog.doubleSpinBox_angle->isEnabled());
            QCOMPARE(dialog.doubleSpinBox_angle->minimum(), -30.0);
            QCOMPARE(dialog.doubleSpinBox_angle->maximum(), 30.0);
            QCOMPARE(dialog.spinBox_noiseStrength->maximum(), 256);
            QCOMPARE(dialog.doubleSpinBox_contrast->maximum(), 5.0);
            QCOMPARE(dialog.doubleSpinBox_brightness->minimum(), -1.0);
            QCOMPARE(dialog.spinBox_dpi->minimum(), 72);
            QCOMPARE(dialog.spinBox_dpi->maximum(), 600);
            QVERIFY(dialog.label_storage->text().contains("JPEG"));
            QVERIFY(dialog.label_storage->text().contains("300 dpi"));
            dialog.checkBox_brightness->setChecked(true);
            QVERIFY(dialog.doubleSpinBox_brightness->isEnabled());
            // The box holds a factor and the options want percent, so -1 has to arrive as -100
            // below, while the stored setting keeps -1.
            dialog.doubleSpinBox_brightness->setValue(-1);
            dialog.checkBox_skew->setChecked(true);
            dialog.doubleSpinBox_angle->setValue(-2.5);
            dialog.spinBox_dpi->setValue(96);
            QVERIFY(dialog.label_storage->text().contains("96 dpi"));
            MakeScannedOptions options;
            dialog.GetOptions(options);
            QVERIFY(options.brightness && options.skew && !options.noise && !options.contrast);
            QCOMPARE(options.brightnessAmount, -100.0);
            QCOMPARE(options.skewAngle, -2.5);
            QCOMPARE(options.noiseMean, 0.0);
            QCOMPARE(options.resolution, 96);
            // A button other than Restore Defaults changes nothing here.
            dialog.ResetToDefaults(dialog.buttonBox->button(QDialogButtonBox::Ok));
            QVERIFY(dialog.checkBox_skew->isChecked());
            dialog.show();
            dialog.reject();
        }
        QCOMPARE(GlobalSettings::GetMakeScannedBrightnessFactor(s), -1.0);
        QVERIFY(GlobalSettings::GetMakeScannedChangeBrightness(s));
        QCOMPARE(GlobalSettings::GetMakeScannedSkewAngle(s), -2.5);
        QCOMPARE(GlobalSettings::GetMakeScannedDPI(s), 96);
        {
            MakeScannedDialog dialog;
            QCOMPARE(dialog.spinBox_dpi->value(), 96);
            QVERIFY(dialog.checkBox_skew->isChecked() && dialog.doubleSpinBox_angle->isEnabled());
            dialog.show();
            // Restore Defaults has the reset role in QDialogButtonBox, which neither accepts nor
            // rejects, so the dialog must still be visible afterwards.
            dialog.buttonBox->button(QDialogButtonBox::RestoreDefaults)->click();
            QVERIFY(dialog.isVisible());
            QVERIFY(!dialog.checkBox_skew->isChecked() && !dialog.checkBox_brightness->isChecked());
            QVERIFY(!dialog.doubleSpinBox_brightness->isEnabled());
            QCOMPARE(dialog.doubleSpinBox_angle->value(), 0.5);
            QCOMPARE(dialog.doubleSpinBox_brightness->value(), 0.2);
            QCOMPARE(dialog.spinBox_dpi->value(), 300);
            if (!qEnvironmentVariableIsEmpty("PARDEEL_SCREENSHOT"))
                dialog.grab().save(qEnvironmentVariable("PARDEEL_SCREENSHOT"));
        }
        // This dialog was neither accepted nor rejected, just destroyed, and its reset values must
        // be stored all the same.
        QCOMPARE(GlobalSettings::GetMakeScannedDPI(s), 300);
        QVERIFY(!GlobalSettings::GetMakeScannedSkew(s));
    }

    // Colour resolution grows by 50 dpi a step and black-and-white by 70, for example 4 * 50 = 200
    // and 4 * 70 = 280. JPEG quality does not grow evenly: it gains 10 for each of the first two
    // moves and 5 for each later one.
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
        // The list index is not the format number: index 2 must give monoFormat 3, the JBIG2 value
        // in recompresses_data.
        dialog.MonoBox()->setCurrentIndex(2);
        // Both start as the opposite of the stored choice, so the checks fail unless GetOptions
        // writes them.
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

    // Typed pages count from 1 and the result from 0, sorted but with duplicates kept: 4,1,4 gives
    // 0, 3, 3. Text that cannot be used is replaced by the current page, 2, which gives 1.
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
        // The document has 5 pages, so the 9 rejects the entry as a whole and the current page
        // comes back, which here is also 2.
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
        // setText() does not emit textEdited, so the slot that normally follows typing is called
        // by hand.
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
            // The slider, list and group values set here differ from the ones init() stored, so
            // finding them in the second dialog proves they were saved.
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
        // Both kinds are switched on in each row; which settings apply depends on whether the page
        // image is grey or 1-bit, and the format not under test gets a fixed value.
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
        // pdfimages uses its own names for the PDF filters, and Flate images are listed as plain
        // "image".
        const QString expectedKind = filter == "DCTDecode"        ? "jpeg"
                                     : filter == "CCITTFaxDecode" ? "ccitt"
                                     : filter == "JBIG2Decode"    ? "jbig2"
                                                                  : "image";
        QCOMPARE(QString::fromLatin1(cells.value(8)), expectedKind);
        // The page still shows the words: recompression keeps the page's look.
        const QImage render = RenderFirstPage(out, dir.path());
        QVERIFY(!render.isNull());
        const int dark = DarkPixels(render, 128);
        // Too few dark pixels would mean lost words; a page with black and white swapped would be
        // mostly dark and exceed a quarter of its area.
        QVERIFY(dark > 100);
        QVERIFY(dark < render.width() * render.height() / 4);  // not turned negative
    }

    void nothingChosenChangesNothing() {
        QTemporaryDir dir;
        const QString source = MakeScannedPdf(dir.path(), ScanKind::Group4, nullptr);
        ExportTestView view;
        QVERIFY(view.Open(source));
        OptimizeScannedOptions options;
        // Straightening is switched off by hand while both compression flags keep their defaults,
        // so this also pins those defaults as off. The call then has to return false and leave the
        // modified flag alone.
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
        // The dictionary has to match the JPEG data, here 2550 x 3300 pixels. The matrix stretches
        // the image over 612 x 792 points, 8.5 x 11 inches, which is 300 dpi.
        QVERIFY(WriteImagePdf(source, "/Width 2550 /Height 3300 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                              jpeg, "612 0 0 792 0 0"));
        ExportTestView view;
        QVERIFY(view.Open(source));
        // The defaults are used unchanged, so this test depends on deskew being on by default.
        OptimizeScannedOptions options;
        // Page index 5 does not exist in this one-page file; the call must cope with it and still
        // report the change made to page 0.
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
        // What is left of the 2 degree tilt may be at most 0.3 degrees in either direction.
        QVERIFY(std::abs(ImageProcessing::DetectSkew(written)) <= 0.3);
    }
};

QTEST_MAIN(TestScannedPages)
#include "tst_scannedpages.moc"
