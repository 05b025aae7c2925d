// Pages rendered for printing and export, layers switched for them, and pages exported as
// image files, judged by the outside readers.
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "controllerfixtures.h"
#include "model/pageimageexport.h"
#include "productpage.h"
#include "tests/rendercompare.h"
#include "convert/tiff/bmptotiff.h"
#include "convert/tiff/multipagetiff.h"
#include "model/optionalcontent.h"
#include "engine/api/fpdfview.h"
#include "layersfixtures.h"
#include "tests/support/testfiles.h"

namespace {

// The command-line renderer from the build's bin folder, used as a reference for images and page
// text. initTestCase fails early when it has not been built.
const QString kProbe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));

// tiffinfo prints one such heading for each image in the file, so the count is the number of pages
// in a multipage TIFF.
int CountDirectories(const QString& tiff) {
    return RunTool("tiffinfo", {tiff}).count("TIFF Directory");
}

// Answers the next message box with OK and keeps its text.
void AnswerNextMessageBox(QString* text) {
    // Has to be called before the action that opens the box. The timer fires once events are
    // processed, which is inside the box's own modal loop, while the caller is still blocked
    // there. It then polls 200 times at 10 ms, about two seconds. If no box appears the text stays
    // empty and the caller's comparison fails. The string must outlive the timer.
    QTimer::singleShot(0, [text] {
        for (int tries = 0; tries < 200; ++tries) {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *text = box->windowTitle() + "|" + box->text();
                box->accept();
                return;
            }
            QTest::qWait(10);
        }
    });
}

}  // namespace

class TestPrintExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void renderRangeAndCaches();
    void currentViewIsWhiteOutside();
    void layerModes();
    void switchedOffGroupSavedMatchesReaders();
    void printToPdfPrinter();
    void pageText();
    void exportNames_data();
    void exportNames();
    void tiffCompression_data();
    void tiffCompression();
    void unwritableFolder();
    void allImagesIntoUnwritableFolder();
    void pagesAsImagesMatchTheRender();

private:
    QPDFDocument* Open(const QString& path);
    // One folder for the whole class: initTestCase writes the shared input files here and the
    // cases add their output beside them.
    ScratchFolder dir_;
    TestScrollArea* area_ = nullptr;
    QPDFDocument* doc_ = nullptr;
};

void TestPrintExport::initTestCase() {
    InstallProbedPages();
    FPDF_InitLibrary();
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(kProbe));
    // TIFF export goes through these four functions, so they have to be registered before a case
    // exports to tif.
    SetPageImageTiffWriter({ConvertBmpToTiff, OpenMultipageTiff, AppendTiffToMultipage, CloseMultipageTiff});
    QVector<FixturePage> pages = NumberedPages(3, QSizeF(300, 400));
    QVERIFY(WriteFixturePdf(dir_.Path("three.pdf"), pages));
    QVERIFY(WriteObjectsPdf(dir_.Path("layers.pdf"), LayeredObjects()));
    // A page painted black all over, for the current-view render.
    QMap<int, QByteArray> black;
    // Both pages use the same black content stream. The second page gives the view enough length
    // to scroll the first one half out.
    black[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    black[2] = "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>";
    black[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R >>";
    black[4] = StreamObject("0 g 0 0 400 400 re f");
    black[5] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R >>";
    QVERIFY(WriteObjectsPdf(dir_.Path("black.pdf"), black));
}

void TestPrintExport::init() {
    area_ = new TestScrollArea;
    // Lower than the 400 point pages at zoom 1, so that a page can be partly scrolled out of view.
    area_->resize(500, 300);
}

void TestPrintExport::cleanup() {
    delete area_;
    area_ = nullptr;
    // The controller goes with its area, so the pointer must not be kept for the next case.
    doc_ = nullptr;
}

// Gives null when the file does not load, so callers wrap it in QVERIFY. Showing the area and
// processing events lets the layout settle before a case asks for positions or the current page. A
// case may call it again; doc_ then refers to the newest controller.
QPDFDocument* TestPrintExport::Open(const QString& path) {
    doc_ = NewControllerIn(area_);
    if (doc_->LoadPDF(path, QString()) != 0)
        return nullptr;
    area_->show();
    QApplication::processEvents();
    return doc_;
}

void TestPrintExport::renderRangeAndCaches() {
    QVERIFY(Open(dir_.Path("three.pdf")));
    QImage image(7, 7, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The pages are 0 to 2, so these are the nearest numbers outside on either side.
    for (int page : {-1, 3}) {
        QVERIFY(!doc_->RenderPageToImage(image, page, 1.0, false, true, 0));
        QVERIFY(!doc_->PaintPage(nullptr, QRect(), 1.0, page, false, true, 0));
        int p = page;
        QVERIFY(!doc_->PrintPageToDevice(nullptr, p, QRect(), false, true));
        QCOMPARE(doc_->GetPageText(page), QString());
    }
    // A zoom that would make a side longer than a bitmap can be, or no pixel at all, renders
    // nothing and leaves the image alone.
    for (double zoom : {0.0, -1.0, 0.001, 110.0})
        QVERIFY2(!doc_->RenderPageToImage(image, 0, zoom, false, true, 0), qPrintable(QString::number(zoom)));
    // At 0.001 the 400 point side comes to 0.4 pixels, which rounds to none, and at 110 it comes
    // to 44000. The size and the red fill show that the caller's image was neither replaced nor
    // painted on.
    QCOMPARE(image.size(), QSize(7, 7));
    QCOMPARE(image.pixelColor(3, 3), QColor(Qt::red));

    // The size is the page at the zoom, rounded.
    QVERIFY(doc_->RenderPageToImage(image, 0, 1.5, false, true, 0));
    // 300 * 1.5 = 450 and 400 * 1.5 = 600.
    QCOMPARE(image.size(), QSize(450, 600));
    QCOMPARE(doc_->CurrentPage(), 0);
    auto* current = Probed(doc_->GetPageWidget(0));
    auto* other = Probed(doc_->GetPageWidget(2));
    QVERIFY(current && other);
    // The current page keeps its parsed content; another page lets it go.
    QVERIFY(current->HasParsedContent());
    QVERIFY(doc_->RenderPageToImage(image, 2, 1.0, true, true, 0));
    QVERIFY(!other->HasParsedContent());
    QVERIFY(current->HasParsedContent());
}

void TestPrintExport::currentViewIsWhiteOutside() {
    QVERIFY(Open(dir_.Path("black.pdf")));
    // Half the first page scrolled out at the top.
    const int top = doc_->GetPageWidget(0)->y();
    // Scrolling 200 beyond the top of the page hides the upper half of its 400 pixels.
    area_->verticalScrollBar()->setValue(top + 200);
    QApplication::processEvents();
    QCOMPARE(doc_->CurrentPage(), 0);
    const QRect visible = doc_->GetCurrentPageRect();
    // The range allows ten pixels either way for margins and rounding in the layout.
    QVERIFY2(visible.top() >= 190 && visible.top() <= 210, qPrintable(QString::number(visible.top())));
    QImage image;
    QVERIFY(doc_->RenderCurrentPageToImage(image, 1.0, false, true, 0));
    // The image keeps the size of the whole page even though half of it is out of view. Row 100
    // lies in the hidden half and stays white; row 300 lies in the visible half and is black.
    QCOMPARE(image.size(), QSize(400, 400));
    QCOMPARE(image.pixelColor(200, 100), QColor(Qt::white));
    QCOMPARE(image.pixelColor(200, 300), QColor(Qt::black));
    // The painter variant puts the visible part at the target's corner.
    QImage painted(400, 200, QImage::Format_RGB32);
    // Red is neither the page's colour nor the blank colour, so a black pixel afterwards must have
    // been painted.
    painted.fill(Qt::red);
    QPainter painter(&painted);
    // The target is as high as the visible half. Its row 100 therefore shows about row 300 of the
    // page, which is black.
    QVERIFY(doc_->PaintCurrentPage(&painter, painted.rect(), 1.0, false, true, 0));
    painter.end();
    QCOMPARE(painted.pixelColor(200, 100), QColor(Qt::black));
}

void TestPrintExport::layerModes() {
    QVERIFY(Open(dir_.Path("layers.pdf")));
    QImage view, print, exported;
    // The last argument picks the layer states: 0 as in the view, 1 for export, 2 for print. The
    // same page is rendered under each, and the second argument of SquareColour picks the square:
    // 0 red, 1 green, 2 blue, 3 black.
    QVERIFY(doc_->RenderPageToImage(view, 0, 1.0, false, true, 0));
    QVERIFY(doc_->RenderPageToImage(print, 0, 1.0, false, true, 2));
    QVERIFY(doc_->RenderPageToImage(exported, 0, 1.0, false, true, 1));
    // Red prints OFF, blue is OFF in the view and exports OFF, the rest stays.
    QCOMPARE(SquareColour(view, 0, 1), QColor(Qt::red));
    QCOMPARE(SquareColour(view, 2, 1), QColor(Qt::white));
    QCOMPARE(SquareColour(print, 0, 1), QColor(Qt::white));
    QCOMPARE(SquareColour(print, 1, 1), QColor(Qt::green));
    QCOMPARE(SquareColour(print, 3, 1), QColor(Qt::black));
    QCOMPARE(SquareColour(exported, 0, 1), QColor(Qt::red));
    QCOMPARE(SquareColour(exported, 2, 1), QColor(Qt::white));
    // pdfprobe renders the same with the same layer flags.
    const QList<QPair<QString, QImage*>> modes = {{"print", &print}, {"export", &exported}};
    for (const auto& mode : modes) {
        const QString out = dir_.Path("probe-" + mode.first);
        QDir().mkpath(out);
        RunTool(kProbe, {"render", dir_.Path("layers.pdf"), "--dpi", "72", "--print", "--layers", mode.first, "--out", out});
        const QImage probe(out + "/layers-1.png");
        // Both sides are brought to one format first, so that a difference in how the images are
        // stored does not count as a difference in the picture.
        QCOMPARE(probe.convertToFormat(QImage::Format_RGB32), mode.second->convertToFormat(QImage::Format_RGB32));
    }
    int usage = 0;
    // A layer choice without --print is expected to be refused with a non-zero exit code.
    RunTool(kProbe, {"render", dir_.Path("layers.pdf"), "--dpi", "72", "--layers", "print", "--out", dir_.Path("x")}, &usage);
    QVERIFY(usage != 0);
    // The view shows the red layer again afterwards.
    QVERIFY(doc_->RenderPageToImage(view, 0, 1.0, false, true, 0));
    QCOMPARE(SquareColour(view, 0, 1), QColor(Qt::red));
    // The widget is drawn at the view's own zoom, so the position of the square has to be scaled
    // by it rather than by 1.
    QImage screen = doc_->GetPageWidget(0)->grab().toImage();
    QCOMPARE(SquareColour(screen, 0, doc_->GetPageWidget(0)->GetZoom()), QColor(Qt::red));

    // Mode 2 equals what a reader shows of a copy saved with the red group OFF. The reader is
    // pdftoppm: mutool draw does not show this file's groups by its default configuration (it
    // draws the red square alone, where the saved configuration turns red and blue OFF and
    // leaves green and black ON), so it cannot judge the layer states.
    OptionalContentProperties props(doc_->GetCPDFDocument());
    // 20 is the object number of the red group. Save has to come before SaveFile, as it carries
    // the changed configuration into the document that is then written.
    props.GetDefaultConfiguration().SetGroupsOff({20});
    props.Save();
    QVERIFY(doc_->SaveFile(dir_.Path("red-off.pdf"), nullptr, false));
    QDir().mkpath(dir_.Path("mode2/ref"));
    QDir().mkpath(dir_.Path("mode2/ours"));
    // pdftoppm adds a hyphen and the page number to its prefix, so this name gives both folders a
    // file called red-off-1.png to be compared.
    QVERIFY(print.save(dir_.Path("mode2/ours/red-off-1.png")));
    RunTool("pdftoppm", {"-r", "72", "-png", dir_.Path("red-off.pdf"), dir_.Path("mode2/ref/red-off")});
    const QString report = RenderMismatch(dir_.Path("mode2/ref"), dir_.Path("mode2/ours"));
    QVERIFY2(report.isEmpty(), qPrintable(report));

    // A group the view hides, exports show and prints leave out: the exported image shows it,
    // the print renders (to an image, to a painter) do not.
    QMap<int, QByteArray> exportOnly;
    // The default configuration turns the group OFF, which the view follows, while its /Usage asks
    // for ON in exports and OFF in prints. The three answers differ from what any single state
    // would give: white in the view, red in the export, white in print.
    exportOnly[1] = "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [20 0 R] /D << /OFF [20 0 R] >> >> >>";
    exportOnly[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    exportOnly[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Properties "
                     "<< /oc1 20 0 R >> >> /Contents 11 0 R >>";
    // The square lies where SquareColour looks for index 0, so the same helper works for this
    // file.
    exportOnly[11] = StreamObject("/OC /oc1 BDC 1 0 0 rg 20 180 100 100 re f EMC");
    exportOnly[20] = "<< /Type /OCG /Name (Export only) /Usage << /Export << /ExportState /ON >> "
                     "/Print << /PrintState /OFF >> >> >>";
    QVERIFY(WriteObjectsPdf(dir_.Path("export-only.pdf"), exportOnly));
    QVERIFY(Open(dir_.Path("export-only.pdf")));
    QVERIFY(doc_->RenderPageToImage(view, 0, 1.0, false, true, 0));
    QCOMPARE(SquareColour(view, 0, 1), QColor(Qt::white));
    QVERIFY(doc_->RenderPageToImage(print, 0, 1.0, false, true, 2));
    QCOMPARE(SquareColour(print, 0, 1), QColor(Qt::white));
    QImage painted(400, 300, QImage::Format_RGB32);
    {
        // The painter lives in a block of its own because it has to finish before the image is
        // read.
        QPainter painter(&painted);
        QVERIFY(doc_->PaintPage(&painter, QRect(0, 0, 400, 300), 1.0, 0, false, true, 2));
    }
    QCOMPARE(SquareColour(painted, 0, 1), QColor(Qt::white));
    GlobalSettings::SetExportImageImageFormat(GlobalSettings::Instance(), "png");
    GlobalSettings::SetExportImageMultipage(GlobalSettings::Instance(), false);
    QTemporaryDir out;
    // 72 dpi is one pixel per point, which is why the square is looked up with a scale of 1 below.
    // A single page gets no number in its file name.
    doc_->ExportToImages({0}, out.filePath("export-only"), 72, true);
    const QImage exportedFile(out.filePath("export-only.png"));
    QVERIFY(!exportedFile.isNull());
    QCOMPARE(SquareColour(exportedFile, 0, 1), QColor(Qt::red));
    // The view is as it was.
    QVERIFY(doc_->RenderPageToImage(view, 0, 1.0, false, true, 0));
    QCOMPARE(SquareColour(view, 0, 1), QColor(Qt::white));
}

void TestPrintExport::switchedOffGroupSavedMatchesReaders() {
    // Green switched off by the configuration and saved.
    QVERIFY(Open(dir_.Path("layers.pdf")));
    QImage original;
    {
        // Green is first switched off in the running context alone, to get a reference image. The
        // earlier states are put back before the configuration is edited, so the file gets its OFF
        // state from the configuration and from nothing else.
        OptionalContentProperties props(doc_->GetCPDFDocument());
        CPDF_OCContext* context = SharedOptionalContentContext(doc_->GetFormHandle());
        const QMap<int, bool> saved = props.GetStates(context);
        QMap<int, bool> states = saved;
        // 21 is the object number of the green group.
        states[21] = false;
        props.ApplyStates(context, states);
        QVERIFY(doc_->RenderPageToImage(original, 0, 1.0, false, true, 0));
        props.ApplyStates(context, saved);
        props.GetDefaultConfiguration().SetGroupsOff({21});
        props.Save();
    }
    QVERIFY(doc_->SaveFile(dir_.Path("green-off.pdf"), nullptr, false));
    QCOMPARE(RunTool("qpdf", {"--check", dir_.Path("green-off.pdf")}).contains("No syntax or stream encoding errors"),
             true);
    // Makes sure that the reference itself lacks the green square; otherwise two equally wrong
    // images would pass the comparison below.
    QCOMPARE(SquareColour(original, 1, 1), QColor(Qt::white));

    QVERIFY(Open(dir_.Path("green-off.pdf")));
    QImage reopened;
    QVERIFY(doc_->RenderPageToImage(reopened, 0, 1.0, false, true, 0));
    // Same renderer and same zoom, so the images must be exactly equal. The other reader is
    // compared through RenderMismatch instead.
    QCOMPARE(reopened, original);
    // pdftoppm is the reader here: mutool draw does not show this file's groups by its default
    // configuration (it draws the red square alone; the saved configuration leaves black ON too).
    const QString base = dir_.Path("green");
    QDir().mkpath(base + "/ours");
    QDir().mkpath(base + "/poppler");
    QVERIFY(reopened.save(base + "/ours/green-off-1.png"));
    RunTool("pdftoppm", {"-r", "72", "-png", dir_.Path("green-off.pdf"), base + "/poppler/green-off"});
    const QString report = RenderMismatch(base + "/poppler", base + "/ours");
    QVERIFY2(report.isEmpty(), qPrintable(report));
}

void TestPrintExport::printToPdfPrinter() {
    QVERIFY(Open(dir_.Path("layers.pdf")));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.Path("printed.pdf"));
    // The sheet is 400 by 300 points like the page itself, with no margins. The printout can then
    // be laid over a direct render at 72 dpi without scaling or shifting.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(400, 300), QPageSize::Point));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPainter painter(&printer);
    int page = 0;
    QVERIFY(doc_->PrintPageToDevice(&painter, page, QRect(QPoint(0, 0), printer.pageRect().size()), false, true));
    // Ending the painter completes the PDF file; pdftoppm could not read it before that.
    painter.end();
    QDir().mkpath(dir_.Path("print/poppler"));
    QDir().mkpath(dir_.Path("print/probe"));
    RunTool("pdftoppm", {"-r", "72", "-png", dir_.Path("printed.pdf"), dir_.Path("print/poppler/layers")});
    // No layer flags here: PrintPageToDevice is not given a layer mode either, so the printout is
    // held to the probe's default render. The prefix "layers" above matches the name that the
    // probe derives from its input file.
    RunTool(kProbe, {"render", dir_.Path("layers.pdf"), "--dpi", "72", "--out", dir_.Path("print/probe")});
    const QString report = RenderMismatch(dir_.Path("print/probe"), dir_.Path("print/poppler"));
    QVERIFY2(report.isEmpty(), qPrintable(report));
}

void TestPrintExport::pageText() {
    QVERIFY(Open(dir_.Path("three.pdf")));
    for (int page = 0; page < 3; ++page) {
        const QString probe =
            RunTool(kProbe, {"text", dir_.Path("three.pdf"), "--page", QString::number(page + 1)}).trimmed();
        QCOMPARE(doc_->GetPageText(page).trimmed(), probe);
        // Guards against both texts being empty, which the comparison above would accept.
        QVERIFY(probe.contains(QString("Page %1 alpha").arg(page + 1)));
    }
}

void TestPrintExport::exportNames_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("multipage");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("multipagePages");
    QTest::newRow("one png") << "png" << true << "doc" << QList<int>{0} << QStringList{"doc.png"} << 0;
    // The number is that of the page, counted from 1, and not the position in the list: pages 0
    // and 2 give _1 and _3. The multipage choice has no effect on formats other than tif.
    QTest::newRow("two jpg") << "jpg" << true << "doc" << QList<int>{0, 2} << QStringList{"doc_1.jpg", "doc_3.jpg"}
                             << 0;
    QTest::newRow("bmp") << "bmp" << true << "doc" << QList<int>{1} << QStringList{"doc.bmp"} << 0;
    // A page listed twice is written twice, so the list 0, 1, 0 gives three images in one file.
    // The multipage file ends in .tiff, while single pages end in .tif.
    QTest::newRow("multipage 0 1 0") << "tif" << true << "doc" << QList<int>{0, 1, 0} << QStringList{"doc.tiff"}
                                     << 3;
    // A base name that already has a suffix is used as it is: "doc.v2" gets no .tiff added.
    QTest::newRow("multipage with suffix") << "tif" << true << "doc.v2" << QList<int>{0, 1} << QStringList{"doc.v2"}
                                           << 2;
    // With multipage off, tif is named like the other formats, one numbered file for each page.
    QTest::newRow("multipage off") << "tif" << false << "doc" << QList<int>{0, 1, 2}
                                   << QStringList{"doc_1.tif", "doc_2.tif", "doc_3.tif"} << 0;
    QTest::newRow("nothing") << "png" << true << "doc" << QList<int>{} << QStringList{} << 0;
}

void TestPrintExport::exportNames() {
    QFETCH(QString, format);
    QFETCH(QString, base);
    QFETCH(QList<int>, pages);
    QFETCH(QStringList, files);
    QFETCH(int, multipagePages);
    QFETCH(bool, multipage);
    QVERIFY(Open(dir_.Path("three.pdf")));
    GlobalSettings* settings = GlobalSettings::Instance();
    GlobalSettings::SetExportImageImageFormat(settings, format);
    GlobalSettings::SetExportImageTiffFormat(settings, 0);
    GlobalSettings::SetExportImageMultipage(settings, multipage);
    QTemporaryDir out;
    doc_->ExportToImages(pages, out.filePath(base), 300, true);
    // Listing the whole folder also catches leftovers, such as page files that were meant to be
    // merged into the multipage TIFF.
    QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(written, files);
    // Zero in this column means that no multipage file is expected.
    if (multipagePages)
        QCOMPARE(CountDirectories(out.filePath(files.first())), multipagePages);
    if (format == "png" || format == "jpg") {
        // 300 dpi is 11811 dots per metre.
        for (const QString& f : files) {
            QImage image(out.filePath(f));
            QCOMPARE(image.dotsPerMeterX(), 11811);
            // A second reader confirms the resolution: 11811 dots per metre is 118.11 per
            // centimetre.
            const QString units = RunTool("identify", {"-units", "PixelsPerCentimeter", "-format", "%x", out.filePath(f)});
            QVERIFY2(qAbs(units.toDouble() - 118.11) < 1e-3, qPrintable(units));
        }
    }
}

void TestPrintExport::tiffCompression_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("bits");
    // The first value is the number that the TIFF setting stores; the other two are what tiffinfo
    // must report for it. The CCITT schemes code black and white alone, hence one bit per sample
    // instead of eight.
    QTest::newRow("LZW") << 0 << "LZW" << 8;
    QTest::newRow("ZIP") << 1 << "Deflate" << 8;
    QTest::newRow("CCITT 3") << 2 << "CCITT Group 3" << 1;
    QTest::newRow("CCITT 4") << 3 << "CCITT Group 4" << 1;
    QTest::newRow("JPEG") << 4 << "JPEG" << 8;
}

void TestPrintExport::tiffCompression() {
    QFETCH(int, choice);
    QFETCH(QString, scheme);
    QFETCH(int, bits);
    QVERIFY(Open(dir_.Path("three.pdf")));
    GlobalSettings* settings = GlobalSettings::Instance();
    GlobalSettings::SetExportImageImageFormat(settings, "tif");
    GlobalSettings::SetExportImageTiffFormat(settings, choice);
    GlobalSettings::SetExportImageMultipage(settings, true);
    QTemporaryDir out;
    doc_->ExportToImages({0, 1, 0}, out.filePath("doc"), 300, true);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"doc.tiff"});
    // tiffinfo describes each image in the file, so one run gives the page count, the scheme, the
    // depth and the resolution.
    const QString info = RunTool("tiffinfo", {out.filePath("doc.tiff")});
    QCOMPARE(info.count("TIFF Directory"), 3);
    QVERIFY2(info.contains("Compression Scheme: " + scheme), qPrintable(info));
    QVERIFY2(info.contains(QString("Bits/Sample: %1").arg(bits)), qPrintable(info));
    QVERIFY2(info.contains("Resolution: 300, 300 pixels/inch"), qPrintable(info));
}

void TestPrintExport::unwritableFolder() {
    QVERIFY(Open(dir_.Path("three.pdf")));
    GlobalSettings* settings = GlobalSettings::Instance();
    for (const QString& format : {QStringLiteral("png"), QStringLiteral("tif")}) {
        GlobalSettings::SetExportImageImageFormat(settings, format);
        const QString base = dir_.Path("missing-folder/doc");
        QString shown;
        // Armed before the export because the box blocks the call. It answers one box, so with two
        // pages in the list the export has to give up after the first failure; a second box would
        // be left waiting for an answer.
        AnswerNextMessageBox(&shown);
        doc_->ExportToImages({0, 1}, base, 72, true);
        // The message names the file of the first page, and the check after it shows that the
        // missing folder was not created on the way.
        QCOMPARE(shown, "Save failed|Can't save to the file:" + base + "_1." + format);
        QVERIFY(!QFile::exists(dir_.Path("missing-folder")));
    }
}

// Extract all Images answers whether every image reached its file: a folder that cannot be
// written fails the command instead of ending as if the images were saved.
void TestPrintExport::allImagesIntoUnwritableFolder() {
    QMap<int, QByteArray> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 5 0 R >> >> "
                 "/Contents 4 0 R >>";
    objects[4] = StreamObject("q 100 0 0 100 50 50 cm /Im1 Do Q");
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end. Four pixels of three bytes make the 12 that /Length states.
    const QByteArray pixels("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
    objects[5] = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                 "/Length 12 >>\nstream\n" + pixels + "\nendstream";
    QVERIFY(WriteObjectsPdf(dir_.Path("image.pdf"), objects));
    QVERIFY(Open(dir_.Path("image.pdf")));
    // The failing folder comes first and the same document is then extracted to a good one, so the
    // refusal cannot be blamed on the image.
    QVERIFY(!doc_->ExportAllImages(dir_.Path("no-such-folder/img"), QStringLiteral("PNG Images (*.png)")));
    QVERIFY(!QFile::exists(dir_.Path("no-such-folder")));
    QVERIFY(doc_->ExportAllImages(dir_.Path("img"), QStringLiteral("PNG Images (*.png)")));
    const QStringList written = QDir(dir_.path()).entryList({QStringLiteral("img_*.png")});
    QCOMPARE(written.size(), 1);
    // The page draws the image 100 points wide, but extraction gives its own 2 by 2 pixels.
    QCOMPARE(QImage(dir_.Path(written.first())).size(), QSize(2, 2));
}

// Pages to Images draws pages side by side off the GUI thread, and a page with form fields on it;
// every file is the page as the single-page render draws it for export, opaque unless
// transparency is asked for.
void TestPrintExport::pagesAsImagesMatchTheRender() {
    QMap<int, QByteArray> objects;
    QByteArray kids;
    // Enough pages to be drawn side by side. Page i is object 10 + 2i and its content 11 + 2i, so
    // the last pair is 26 and 27 and the field objects 40 and 41 stay clear of them.
    const int pageCount = 9;
    for (int i = 0; i < pageCount; ++i)
        kids += QByteArray::number(10 + 2 * i) + " 0 R ";
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [40 0 R] >> >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>";
    for (int i = 0; i < pageCount; ++i) {
        // Index 4 is page object 18, which the widget's /P names in return.
        const QByteArray annots = i == 4 ? " /Annots [40 0 R]" : "";
        objects[10 + 2 * i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /ExtGState "
                              "<< /half << /ca 0.5 >> >> >>" + annots + " /Contents " + QByteArray::number(11 + 2 * i) +
                              " 0 R >>";
        // A square that moves from page to page, and a half-transparent band over it.
        objects[11 + 2 * i] = StreamObject(QByteArray::number(0.1 * i) + " 0.2 0.8 rg " + QByteArray::number(10 + 25 * i) +
                                           " 60 60 60 re f /half gs 0 0 1 rg 0 80 300 30 re f");
    }
    objects[40] = "<< /FT /Tx /T (name) /V (field) /Type /Annot /Subtype /Widget /Rect [150 20 290 50] /P 18 0 R "
                  "/F 4 /AP << /N 41 0 R >> >>";
    objects[41] = "<< /Type /XObject /Subtype /Form /BBox [0 0 140 30] /Length 26 >>\nstream\n"
                  "1 0 0 rg 0 0 140 30 re f\nendstream";
    QVERIFY(WriteObjectsPdf(dir_.Path("boxes.pdf"), objects));
    QVERIFY(Open(dir_.Path("boxes.pdf")));
    GlobalSettings* settings = GlobalSettings::Instance();
    GlobalSettings::SetExportImageImageFormat(settings, "png");
    // The store's default: transparency only when asked for.
    settings->Remove("export_image_transparent");
    QVERIFY(!GlobalSettings::GetExportImageTransparent(settings));
    QTemporaryDir out;
    QList<int> all;
    for (int i = 0; i < pageCount; ++i)
        all << i;
    doc_->ExportToImages(all, out.filePath("boxes"), 144, true);
    for (int i = 0; i < pageCount; ++i) {
        const QImage file(out.filePath(QStringLiteral("boxes_%1.png").arg(i + 1)));
        QVERIFY2(!file.isNull(), qPrintable(QString::number(i)));
        QVERIFY2(!file.hasAlphaChannel(), qPrintable(QString::number(i)));
        // 144 / 0.0254 = 5669.3, stored as a whole number.
        QCOMPARE(file.dotsPerMeterX(), 5669);
        QImage rendered;
        // 144 dpi is twice 72, hence zoom 2, and 1 is the export layer mode that the files are
        // drawn with.
        QVERIFY(doc_->RenderPageToImage(rendered, i, 2.0, false, true, 1));
        QCOMPARE(file.convertToFormat(QImage::Format_RGB32), rendered.convertToFormat(QImage::Format_RGB32));
    }
    // The field's red shows on its page.
    const QImage withField(out.filePath("boxes_5.png"));
    // The field covers x 150 to 290 and y 20 to 50 from the bottom of a page 200 high, which is
    // 150 to 180 from the top. Its centre (220, 165) is at (440, 330) at zoom 2.
    QCOMPARE(withField.pixelColor(440, 330), QColor(Qt::red));
    // Asked for, the page comes on a transparent background.
    GlobalSettings::SetExportImageTransparent(settings, true);
    QTemporaryDir clear;
    doc_->ExportToImages({0, 4}, clear.filePath("boxes"), 72, true);
    // Opaque where the square (page 1) or the field (page 5) is drawn.
    const QList<QPair<QString, QPoint>> drawn = {{"boxes_1.png", QPoint(40, 120)}, {"boxes_5.png", QPoint(220, 165)}};
    for (const auto& page : drawn) {
        const QImage file(clear.filePath(page.first));
        QVERIFY2(file.hasAlphaChannel(), qPrintable(page.first));
        // Nothing is drawn in the top right corner of either page, so the background shows there.
        QCOMPARE(qAlpha(file.pixel(290, 5)), 0);
        QCOMPARE(qAlpha(file.pixel(page.second)), 255);
    }
    // The settings store is shared by the whole process, so the choice is taken out again.
    settings->Remove("export_image_transparent");
}

QTEST_MAIN(TestPrintExport)
#include "tst_printexport.moc"
