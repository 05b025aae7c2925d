// Page management and document-wide operations of the controller, judged by the engine and by
// qpdf, pdfinfo, pdftotext and pdfimages on the saved files.
#include <QImage>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "model/pageimport.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/docutil/docutil.h"
#include "pageopsfixtures.h"
#include "productpage.h"
#include "tests/support/testfiles.h"

// The clean-up options belong to the scanning tools; the controller only passes them on.
#include "engine_ext/writer/optimizeoptions.h"

namespace {

// Pages count from 1 here, as pdftotext does, while the controller's indexes start at 0. The dash
// sends the text to standard output, and trimming drops the line ends and the form feed pdftotext
// puts after a page.
QString PageText(const QString& path, int page) {
    return RunTool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), path, "-"}).trimmed();
}

// The extra options go before the path. Without a page range pdfinfo describes the document as a
// whole; with -f and -l it prints one numbered line per page, which the patterns below match.
QString PdfInfo(const QString& path, const QStringList& extra = {}) {
    return RunTool("pdfinfo", extra + QStringList{path});
}

// The code starts at -1, so a run that reports no exit code counts as a failure. The output is
// searched as well, so a warning fails the check whatever the exit code says.
bool QpdfCheckClean(const QString& path) {
    int code = -1;
    const QString out = RunTool("qpdf", {"--check", path}, &code);
    return code == 0 && !out.contains("WARNING");
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The tests share only the scratch folder: each loads the fixtures into its own
// ControllerView and saves under another name, so the two source files stay as initTestCase wrote
// them.
class TestPageOperations : public QObject {
    Q_OBJECT
    ScratchFolder dir;

private slots:
    // Runs once before the other slots; if a check fails here, Qt Test runs none of them. The page
    // texts written here, "Page N alpha" and "Source N beta", are how later tests tell from a
    // saved file which page landed where.
    void initTestCase() {
        InstallProbedPages();
        FPDF_InitLibrary();
        QVERIFY(WriteFixturePdf(dir.Path("five.pdf"), NumberedPages(5)));
        QVector<FixturePage> source;
        for (int i = 0; i < 3; ++i)
            source.append({QSizeF(300, 400), QString("Source %1 beta").arg(i + 1)});
        QVERIFY(WriteFixturePdf(dir.Path("three.pdf"), source));
    }

    // ---- inserting pages of a file -----------------------------------------------------------------
    void insertPagesOfFile() {
        // Inserts twice into the same document, first the whole source at the front and then one
        // page in the middle. It compares page ids, widgets and the engine's page tree after that,
        // and the order of the texts in the saved file.
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        v.doc->GoToPage(2, false);
        const int currentId = v.doc->CurrentPageId();
        QString range;
        // An empty range with 0 as the number after the index takes the whole source. The call
        // writes the pages it took back into range, which is why range must be a variable and
        // reads "1-3" afterwards.
        CPDF_Document* source = v.doc->InsertPages(dir.Path("three.pdf"), "", range, 0, 0, false);
        QVERIFY(source);
        QCOMPARE(source->GetPageCount(), 3);
        // The returned source document is still open and the caller has to close it, so its page
        // count is read before this line.
        CloseImportSource(source);
        QCOMPARE(range, QString("1-3"));
        QCOMPARE(v.doc->PageCount(), 8);
        QCOMPARE(v.doc->GetCPDFDocument()->GetPageCount(), 8);
        QCOMPARE(v.doc->FirstInsertedPageId(), v.doc->GetPageId(0));
        // Compared by id because the index does move: three pages went in before index 2, so the
        // same page now sits at index 5.
        QCOMPARE(v.doc->CurrentPageId(), currentId);  // the current page stays the same page
        QVERIFY(v.doc->IsModifiedFlag());
        QVERIFY(v.doc->Model()->IsPageStructureChanged());
        QSet<int> ids;
        for (int i = 0; i < v.doc->PageCount(); ++i) {
            ids.insert(v.doc->GetPageId(i));
            QVERIFY(v.doc->GetRulers(i).first);
            // Compares pointers, not contents: the widget at index i must hold the very dictionary
            // the engine's page tree has at i. If the two lists fell out of step, edits would go
            // to another page than the one shown.
            QCOMPARE(v.doc->GetPageWidget(i)->GetEnginePage()->GetFormDict(), v.doc->GetCPDFDocument()->GetPage(i));
        }
        QCOMPARE(ids.size(), 8);

        // A second insertion in the middle keeps every id unique.
        range = "2";
        // The order before this call is S1 S2 S3 P1 P2 P3 P4 P5. Source page 2 at index 4 gives S1
        // S2 S3 P1 S2 P2 P3 P4 P5, so the saved file has "Source 2 beta" on page 5 and "Page 5
        // alpha" on page 9.
        source = v.doc->InsertPages(dir.Path("three.pdf"), "", range, 4, 1, false);
        QVERIFY(source);
        CloseImportSource(source);
        for (int i = 0; i < v.doc->PageCount(); ++i)
            ids.insert(v.doc->GetPageId(i));
        // The set still holds the eight ids from before. It reaches nine only if the old pages
        // kept their ids and the new page got one not used yet; a renumbering or a repeat would
        // give another size.
        QCOMPARE(ids.size(), 9);

        const QString out = dir.Path("inserted.pdf");
        QVERIFY(SaveControllerCopy(v.doc, out));
        QVERIFY(QpdfCheckClean(out));
        QVERIFY(PdfInfo(out).contains(QRegularExpression("Pages:\\s+9")));
        QCOMPARE(PageText(out, 1), QString("Source 1 beta"));
        QCOMPARE(PageText(out, 3), QString("Source 3 beta"));
        QCOMPARE(PageText(out, 4), QString("Page 1 alpha"));
        QCOMPARE(PageText(out, 5), QString("Source 2 beta"));
        QCOMPARE(PageText(out, 9), QString("Page 5 alpha"));
    }

    void insertPagesRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("index");
        QTest::newRow("missing file") << "nothing.pdf" << "" << 0;
        QTest::newRow("not a pdf") << "five.txt" << "" << 0;
        QTest::newRow("page beyond the source") << "three.pdf" << "4" << 0;
        // The target has five pages, so 5 is the last valid index and means appending, as the
        // password test does. 6 would leave a gap.
        QTest::newRow("index beyond the end") << "three.pdf" << "" << 6;
        QTest::newRow("negative index") << "three.pdf" << "" << -1;
    }
    // Each row has to be refused as a whole: a null result, five pages in both the controller and
    // the engine, and a document still unmodified.
    void insertPagesRefused() {
        QFETCH(QString, file);
        QFETCH(QString, range);
        QFETCH(int, index);
        QFile text(dir.Path("five.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("no pdf here");
        text.close();
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        // The number after the index goes with the range: 0 when the range is empty and the whole
        // file is meant, 1 when the range names pages.
        QVERIFY(!v.doc->InsertPages(dir.Path(file), "", range, index, range.isEmpty() ? 0 : 1, false));
        QCOMPARE(v.doc->PageCount(), 5);
        QCOMPARE(v.doc->GetCPDFDocument()->GetPageCount(), 5);
        QVERIFY(!v.doc->IsModifiedFlag());
    }

    // The password of an encrypted source is tried in the encodings the open road tries.
    void insertPagesWithPassword_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("password written as PDFDocEncoding") << "auto";
        QTest::newRow("password written as UTF-8 bytes") << "bytes";
    }
    void insertPagesWithPassword() {
        QFETCH(QString, mode);
        // The bytes are the UTF-8 form of two non-ASCII letters, which PDFDocEncoding writes as
        // one byte each, so the two modes give different keys. The literal is split before the "e"
        // because "e" is a hex digit and would otherwise be read as part of the \x9f escape.
        const QString password = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e");
        const QString locked = dir.Path("locked-" + mode + ".pdf");
        int code = -1;
        // The same password serves as user and owner password, so the file cannot be opened
        // without it. 128 is the key length in bits.
        RunTool("qpdf", {"--password-mode=" + mode, "--encrypt", password, password, "128", "--use-aes=y", "--",
                         dir.Path("three.pdf"), locked},
                &code);
        QCOMPARE(code, 0);
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        QString range;
        // A wrong password returns null and leaves the document usable: the next call inserts into
        // the same one and ends at 5 + 3 = 8 pages.
        QVERIFY(!v.doc->InsertPages(locked, "wrong", range, 0, 0, false));
        CPDF_Document* source = v.doc->InsertPages(locked, password, range, 5, 0, false);
        QVERIFY(source);
        CloseImportSource(source);
        QCOMPARE(v.doc->PageCount(), 8);
    }

    // ---- blank and image pages --------------------------------------------------------------------
    void blankPageWithCropBox() {
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        v.doc->InsertBlankPage(400, 500, CFX_FloatRect(10, 20, 390, 480), 1);
        // After the first insertion there are six pages, so 6 would still append and 7 is the
        // first index out of range.
        v.doc->InsertBlankPage(300, 300, CFX_FloatRect(0, 0, 300, 300), 7);  // beyond the end: ignored
        QCOMPARE(v.doc->PageCount(), 6);
        // The visible width comes from the crop box, 390 - 10 = 380, not from the 400 of the media
        // box. The saved file must still carry both boxes.
        QCOMPARE(v.doc->PageWidth(1), 380.0);  // the crop box shows
        const QString out = dir.Path("blank.pdf");
        QVERIFY(SaveControllerCopy(v.doc, out));
        QVERIFY(QpdfCheckClean(out));
        const QString boxes = PdfInfo(out, {"-box", "-f", "2", "-l", "2"});
        QVERIFY2(boxes.contains(QRegularExpression("Page\\s+2 MediaBox:\\s+0\\.00\\s+0\\.00\\s+400\\.00\\s+500\\.00")),
                 qPrintable(boxes));
        QVERIFY2(boxes.contains(QRegularExpression("Page\\s+2 CropBox:\\s+10\\.00\\s+20\\.00\\s+390\\.00\\s+480\\.00")),
                 qPrintable(boxes));
        QCOMPARE(PageText(out, 3), QString("Page 2 alpha"));
    }

    // A scanned page keeps its resolution: the page is the image's size at its dots per inch.
    void imagePage_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<int>("dotsPerMetre");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QSizeF>("pageSize");
        QTest::addColumn<int>("ppi");
        // 11811 dots per metre times 0.0254 is 300 dots per inch, so 2480 pixels become 2480 * 72
        // / 300 = 595.2 points and 3508 become 841.92, within the 0.05 allowed below.
        QTest::newRow("300 dpi A4 scan file") << QSize(2480, 3508) << 11811 << true << QSizeF(595.2, 841.9) << 300;
        // Below one dot per inch counts as no resolution (Qt keeps no zero resolution).
        QTest::newRow("image without resolution") << QSize(200, 100) << 1 << false << QSizeF(200, 100) << 72;
    }
    void imagePage() {
        QFETCH(QSize, pixels);
        QFETCH(int, dotsPerMetre);
        QFETCH(bool, fromFile);
        QFETCH(QSizeF, pageSize);
        QFETCH(int, ppi);
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < pixels.height() / 2; ++y)
            for (int x = 0; x < pixels.width() / 3; ++x)
                image.setPixel(x, y, qRgb(200, 30, 30));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        // The resolution is part of the file name, so the two rows do not overwrite each other's
        // image; the saved PDF is named the same way.
        const QString png = dir.Path(QString("scan-%1.png").arg(dotsPerMetre));
        QVERIFY(image.save(png));

        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        // An image that cannot be read adds no page, not even an empty one.
        v.doc->InsertImageAsPage(dir.Path("missing.png"), QRect(), 0);
        QCOMPARE(v.doc->PageCount(), 5);
        if (fromFile)
            v.doc->InsertImageAsPage(png, QRect(), 5);
        else
            v.doc->InsertImage(image, QRectF(), 5);
        QCOMPARE(v.doc->PageCount(), 6);
        auto* page = Probed(v.doc->GetPageWidget(5));
        // The new page counts as having changed objects until it is saved, while its neighbour at
        // index 4 stays unchanged. The save below has to clear the mark again.
        QVERIFY(page->ObjectsChanged());
        QVERIFY(!Probed(v.doc->GetPageWidget(4))->ObjectsChanged());
        const QString out = dir.Path(QString("image-%1.pdf").arg(dotsPerMetre));
        QVERIFY(SaveControllerCopy(v.doc, out));
        QVERIFY(!page->ObjectsChanged());
        QVERIFY(QpdfCheckClean(out));
        const QString info = PdfInfo(out, {"-f", "6", "-l", "6"});
        const QRegularExpressionMatch size =
            QRegularExpression("Page\\s+6 size:\\s+([0-9.]+) x ([0-9.]+)").match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY2(qAbs(size.captured(1).toDouble() - pageSize.width()) < 0.05, qPrintable(info));
        QVERIFY2(qAbs(size.captured(2).toDouble() - pageSize.height()) < 0.05, qPrintable(info));
        const QStringList rows = RunTool("pdfimages", {"-list", "-f", "6", "-l", "6", out}).split('\n');
        // pdfimages prints a heading and a dashed line before the images, so the first image is in
        // row 2, and fewer than three rows means the page has none.
        QVERIFY2(rows.size() >= 3 && !rows[2].isEmpty(), qPrintable(rows.join('\n')));
        const QStringList cols = rows[2].simplified().split(' ');
        // Columns 3 and 4 are the width and height in pixels, 12 and 13 the horizontal and
        // vertical resolution. value() gives an empty string for a missing column, which reads as
        // 0 and fails the comparison instead of running past the list.
        QCOMPARE(cols.value(3).toInt(), pixels.width());
        QCOMPARE(cols.value(4).toInt(), pixels.height());
        QCOMPARE(cols.value(12).toInt(), ppi);
        QCOMPARE(cols.value(13).toInt(), ppi);
    }

    void imagePart() {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.setDotsPerMeterX(1);
        image.setDotsPerMeterY(1);
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        // The rectangle is in fractions of the image, not in pixels: the right half of 400 and the
        // upper half of 200 leave 200 x 100 pixels, at one point each because the image has no
        // usable resolution.
        v.doc->InsertImage(image, QRectF(0.5, 0, 0.5, 0.5), 0);
        QCOMPARE(v.doc->PageCount(), 6);
        QCOMPARE(v.doc->PageWidth(0), 200.0);
        QCOMPARE(v.doc->PageHeight(0), 100.0);
        v.doc->InsertImage(image, QRectF(2, 2, 0.5, 0.5), 0);  // outside the image: nothing
        QCOMPARE(v.doc->PageCount(), 6);
    }

    // ---- deleting and moving pages ----------------------------------------------------------------
    void deleteAndMove() {
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        v.doc->GoToPage(4, false);
        QCOMPARE(v.doc->CurrentPage(), 4);
        // Called with an index alone, this deletes the page. Index 4 was both current and last, so
        // the current page has to fall back to 3 and the rulers of index 4 must go with it.
        v.doc->ReplacePages(4);  // the current last page
        QCOMPARE(v.doc->PageCount(), 4);
        QCOMPARE(v.doc->CurrentPage(), 3);
        QVERIFY(!v.doc->GetRulers(4).first);
        QVERIFY(v.doc->GetRulers(3).first);
        // Indexes outside the document are ignored, on both sides.
        v.doc->ReplacePages(9);
        v.doc->ReplacePages(-1);
        QCOMPARE(v.doc->PageCount(), 4);

        // A move to its own index changes only the flags.
        v.doc->SetModified(false);
        const QList<int> before{v.doc->GetPageId(0), v.doc->GetPageId(1), v.doc->GetPageId(2), v.doc->GetPageId(3)};
        v.doc->MovePageList(1, 1);
        QVERIFY(v.doc->IsModifiedFlag());
        QCOMPARE(v.doc->GetPageId(1), before[1]);
        v.doc->SetModified(false);
        // Here the target 7 and then the source -1 are out of range. Unlike the move to its own
        // index, such a move must not mark the document as modified.
        v.doc->MovePageList(0, 7);
        v.doc->MovePageList(-1, 0);
        QVERIFY(!v.doc->IsModifiedFlag());
        // The page is taken out and put back at index 3, so P1 P2 P3 P4 becomes P2 P3 P4 P1 and
        // the others each move up by one.
        v.doc->MovePageList(0, 3);
        QCOMPARE(v.doc->GetPageId(3), before[0]);
        QCOMPARE(v.doc->GetPageId(0), before[1]);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(v.doc->GetPageWidget(i)->GetEnginePage()->GetFormDict(), v.doc->GetCPDFDocument()->GetPage(i));

        const QString out = dir.Path("moved.pdf");
        QVERIFY(SaveControllerCopy(v.doc, out));
        QVERIFY(QpdfCheckClean(out));
        QCOMPARE(PageText(out, 1), QString("Page 2 alpha"));
        QCOMPARE(PageText(out, 4), QString("Page 1 alpha"));
        QVERIFY(PdfInfo(out).contains(QRegularExpression("Pages:\\s+4")));
    }

    // Rotation and boxes set through the forwarders are in the saved file.
    void rotationAndCropSurviveSave() {
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        v.doc->LoadPageShapes(1);
        // The second number counts quarter turns: 1 is saved as 90 degrees and 3 as 270. The first
        // is an index, so these calls appear as pages 2 and 3 in pdfinfo.
        v.doc->RotatePage(1, 1, false);
        v.doc->RotatePage(2, 3, true);
        // The box is given for a page already turned by 90 degrees and must reach the file with
        // the same four numbers, not swapped to follow the rotation.
        v.doc->SetPageBoxes(CFX_FloatRect(0, 0, 612, 792), CFX_FloatRect(50, 60, 500, 700), 1);
        const QString out = dir.Path("rotated.pdf");
        QVERIFY(SaveControllerCopy(v.doc, out));
        const QString boxes = PdfInfo(out, {"-box", "-f", "1", "-l", "3"});
        QVERIFY2(boxes.contains(QRegularExpression("Page\\s+2 rot:\\s+90")), qPrintable(boxes));
        QVERIFY2(boxes.contains(QRegularExpression("Page\\s+3 rot:\\s+270")), qPrintable(boxes));
        QVERIFY2(boxes.contains(QRegularExpression("Page\\s+1 rot:\\s+0")), qPrintable(boxes));
        QVERIFY2(boxes.contains(QRegularExpression("Page\\s+2 CropBox:\\s+50\\.00\\s+60\\.00\\s+500\\.00\\s+700\\.00")),
                 qPrintable(boxes));
    }

    // ---- selecting and deleting across pages -------------------------------------------------------
    void acrossPages() {
        ControllerView v;
        // The factory has to be set before LoadPDF, so that the pages are built by it. The
        // unchecked static_cast below relies on each page being a DocOpsRecordingPage.
        v.doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocOpsRecordingPage(c); });
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        auto page = [&](int i) { return static_cast<DocOpsRecordingPage*>(v.doc->GetPageWidget(i)); };
        QVERIFY(v.doc->GetSelectedAreas().isEmpty());
        // The areas are those of the current page model's selection.
        page(0)->Model().EnsureObjects();
        QVERIFY(!page(0)->Model().PageObjects().shapes.isEmpty());
        page(0)->Model().Select({0}, 0);
        const QList<QRectF> areas = v.doc->GetSelectedAreas();
        QCOMPARE(areas, QList<QRectF>{page(0)->Model().PageObjects().shapes[0]->GetRectF()});
        // Index 9 is beyond the five pages and is skipped. Pages 1 and 3 must each get the mask
        // unchanged, and page 2, which is not in the list, gets no call.
        v.doc->SelectObjectsInAreas({1, 3, 9}, areas, 16127);
        QCOMPARE(page(1)->calls.filter("SelectIn"), QStringList{"SelectIn 16127 1"});
        QCOMPARE(page(3)->calls.filter("SelectIn"), QStringList{"SelectIn 16127 1"});
        QVERIFY(page(2)->calls.filter("SelectIn").isEmpty());
        v.doc->DeleteSelectedOnPages({1, 3, -2}, true);
        QCOMPARE(page(1)->calls.filter("Delete"), QStringList{"Delete 1"});
        QVERIFY(page(2)->calls.filter("Delete").isEmpty());

        v.doc->GoToPage(2, false);
        // This reaches all five pages although page 2 is current, and must leave page 2 current.
        v.doc->SelectObjectsOfKind(1, false, true);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(page(i)->calls.filter("SelectKind"), QStringList{"SelectKind 1 1"});
        QCOMPARE(v.doc->CurrentPage(), 2);
        v.doc->DeleteObject(true, false);
        // Pages 1 and 3 already have a "Delete 1" from the earlier call, so the filter looks for
        // "Delete 0" to count only this one.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(page(i)->calls.filter("Delete 0"), QStringList{"Delete 0"});
    }

    // ---- redaction ----------------------------------------------------------------------------------
    void redactionLoops() {
        ControllerView v;
        v.doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocOpsRecordingPage(c); });
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        auto page = [&](int i) { return static_cast<DocOpsRecordingPage*>(v.doc->GetPageWidget(i)); };
        QList<search_st_t> hits;
        // Two hits fall on page 1, one on page 4, and index 12 does not exist and must be skipped.
        for (int p : {1, 1, 4, 12}) {
            search_st_t hit;
            hit.page = p;
            hit.rect = QRect(36, 40, 100, 12);
            hits.append(hit);
        }
        v.doc->CreateNewRedact(hits);
        QCOMPARE(page(1)->calls.filter("Redact").size(), 2);
        // Hits are measured from the top of the page and marks from the bottom. On a page 792
        // points high, top 40 and height 12 give 792 - 40 = 752 and 752 - 12 = 740; left 36 and
        // width 100 give right 136.
        QCOMPARE(page(4)->calls.filter("Redact"), QStringList{"Redact 36 740 136 752"});
        QVERIFY(page(0)->calls.filter("Redact").isEmpty());
        for (int i = 0; i < 5; ++i) {
            // Each page has its reporting switched off, is committed once and is switched on
            // again, pages without a hit included. Two marks on page 1 still make one commit.
            const QStringList c = page(i)->calls.filter(QRegularExpression("Reporting|Commit"));
            QCOMPARE(c, (QStringList{"Reporting 0", "Commit", "Reporting 1"}));
        }
        QVERIFY(v.doc->CanUndo());
        v.doc->Undo();  // one step takes the marks of both pages back
        QCOMPARE(page(1)->calls.count("HistoryStep"), 1);
        QCOMPARE(page(4)->calls.count("HistoryStep"), 1);
        QVERIFY(!v.doc->CanUndo());

        // No marks: nothing changes, nothing is pushed, saves stay free to be incremental.
        QVERIFY(!v.doc->ApplyRedactions());
        QVERIFY(!v.doc->CanUndo());
        QVERIFY(!v.doc->Model()->AreFullSavesForced());
        QCOMPARE(page(0)->calls.filter("Apply"), QStringList{"Apply none"});

        // Makes the recording page answer that applying changed something, so the loop has one
        // changed page among five.
        page(3)->redactionChanges = true;
        QVERIFY(v.doc->ApplyRedactions());
        QVERIFY(v.doc->CanUndo());
        // An incremental save appends to the old bytes, so the removed content would still be in
        // the file. Once a redaction is applied, saves must therefore write the whole document.
        QVERIFY(v.doc->Model()->AreFullSavesForced());
        v.doc->Undo();
        QCOMPARE(page(3)->calls.count("HistoryStep"), 1);
        // Undo goes only to the page that changed; page 2 reported no change and gets no history
        // step.
        QCOMPARE(page(2)->calls.count("HistoryStep"), 0);
    }

    // ---- attachments on pages ---------------------------------------------------------------------
    // The viewing page deletes an attachment comment and its pop-up; other numbers change nothing.
    void deleteAttachmentComment() {
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        CPDF_Document* doc = v.doc->GetCPDFDocument();
        CPDF_Dictionary* pageDict = doc->GetPage(2);
        auto annot = std::make_unique<CPDF_Dictionary>();
        annot->SetAtName("Type", "Annot");
        annot->SetAtName("Subtype", "FileAttachment");
        annot->SetAtRect("Rect", CFX_FloatRect(10, 10, 30, 30));
        // The document takes ownership of the dictionary, so from here on it is reached by its
        // object number. The pop-up needs that number for its Parent entry, which is what ties it
        // to the comment.
        const FX_DWORD annotNum = doc->AddIndirectObject(std::move(annot));
        auto popup = std::make_unique<CPDF_Dictionary>();
        popup->SetAtName("Subtype", "Popup");
        popup->SetAtReference("Parent", doc, annotNum);
        const FX_DWORD popupNum = doc->AddIndirectObject(std::move(popup));
        auto annots = std::make_unique<CPDF_Array>();
        annots->AddReference(doc, annotNum);
        annots->AddReference(doc, popupNum);
        pageDict->SetAt("Annots", std::move(annots));
        v.doc->LoadPageShapes(2);
        v.doc->SetModified(false);
        // The two lists hold object numbers, of annotations and of pages, not indexes. A real
        // annotation with the wrong page, and a number not in Annots with the right page, must
        // both leave the array and the flag alone.
        v.doc->DeleteAttach({int(annotNum)}, {int(doc->GetPage(1)->GetObjNum())});  // wrong page
        v.doc->DeleteAttach({int(annotNum) + 50}, {int(pageDict->GetObjNum())});
        QCOMPARE(pageDict->GetArrayBy("Annots")->GetCount(), 2);
        QVERIFY(!v.doc->IsModifiedFlag());
        v.doc->DeleteAttach({int(annotNum)}, {int(pageDict->GetObjNum())});
        // Only the comment's number was passed, yet both entries must go: the pop-up is found
        // through its parent. The objects themselves are deleted too, not just the references to
        // them.
        QCOMPARE(pageDict->GetArrayBy("Annots")->GetCount(), 0);
        QVERIFY(!doc->GetIndirectObject(annotNum));
        QVERIFY(!doc->GetIndirectObject(popupNum));
        QVERIFY(v.doc->IsModifiedFlag());
        const QString out = dir.Path("no-comment.pdf");
        QVERIFY(SaveControllerCopy(v.doc, out));
        QVERIFY(QpdfCheckClean(out));
    }

    // The field writer's widget for kind 7 becomes one signature field without an area.
    void invisibleSignatureField() {
        // The factory is static and so shared by all documents, which is why it is set back to
        // null right after use.
        QPDFDocument::SetFieldAnnotFactory([](CPDF_Document* d, const CFX_FloatRect& r, int kind, int pageIndex,
                                              int rotation, const QString& name) {
            CPDF_Dictionary* page = d->GetPage(pageIndex);
            // The writer takes left, right, bottom, top, another order than the rectangle's
            // constructor. A page that cannot be found is passed as object number 0.
            return CreateFieldAnnotDict(d, r.left, r.right, r.bottom, r.top, kind, page ? int(page->GetObjNum()) : 0,
                                        rotation, CFX_WideString::FromQString(name));
        });
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        v.doc->AddInvisibleSignature();
        QPDFDocument::SetFieldAnnotFactory(nullptr);
        QVERIFY(v.doc->IsModifiedFlag());
        const QString out = dir.Path("invisible-signature.pdf");
        QVERIFY(v.doc->SaveFile(out, nullptr, false));
        QVERIFY(QpdfCheckClean(out));

        // The file is loaded into a second controller, so the checks see what was written and not
        // what the first one holds in memory.
        ControllerView r;
        QCOMPARE(r.doc->LoadPDF(out, ""), 0);
        CPDF_Dictionary* form = r.doc->GetCPDFDocument()->GetRoot()->GetDictBy("AcroForm");
        QVERIFY(form && form->GetArrayBy("Fields"));
        CPDF_Array* fields = form->GetArrayBy("Fields");
        QCOMPARE(fields->GetCount(), 1);
        CPDF_Dictionary* field = fields->GetDictAt(0);
        QCOMPARE(QByteArray(field->GetNameBy("FT").c_str()), QByteArray("Sig"));
        const CFX_FloatRect rect = field->GetRectBy("Rect");
        QVERIFY(rect.left == 0 && rect.right == 0 && rect.bottom == 0 && rect.top == 0);
    }

    // ---- clean-up of scanned pages -----------------------------------------------------------------
    // Page 1 replaced three images: one that page 2 also shows, one inside a form XObject of
    // page 3 and one nothing refers to. Only the last goes.
    void cleanupKeepsSharedImages() {
        ControllerView v;
        v.doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocOpsRecordingPage(c); });
        QCOMPARE(v.doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        CPDF_Document* doc = v.doc->GetCPDFDocument();
        // One pixel of 8-bit grey needs exactly one byte of data, so the stream length fits the
        // dictionary. The lambda returns the object number.
        auto image = [&] {
            auto dict = std::make_unique<CPDF_Dictionary>();
            dict->SetAtName("Type", "XObject");
            dict->SetAtName("Subtype", "Image");
            dict->SetAtInteger("Width", 1);
            dict->SetAtInteger("Height", 1);
            dict->SetAtName("ColorSpace", "DeviceGray");
            dict->SetAtInteger("BitsPerComponent", 8);
            const uint8_t pixel = 0x80;
            return doc->AddIndirectObject(std::make_unique<CPDF_Stream>(&pixel, 1, std::move(dict)));
        };
        const FX_DWORD shared = image(), inForm = image(), orphan = image(), mask = image();
        // Puts the object under the given name into the holder's resources, creating these if
        // needed. They are fetched again after SetAt because the holder owns them by then. An
        // existing XObject dictionary is replaced, so a second call for the same holder would drop
        // the first name.
        auto useIn = [&](CPDF_Dictionary* holder, const char* name, FX_DWORD num) {
            CPDF_Dictionary* resources = holder->GetDictBy("Resources");
            if (!resources) {
                holder->SetAt("Resources", std::make_unique<CPDF_Dictionary>());
                resources = holder->GetDictBy("Resources");
            }
            auto xobjects = std::make_unique<CPDF_Dictionary>();
            xobjects->SetAtReference(name, doc, num);
            resources->SetAt("XObject", std::move(xobjects));
        };
        useIn(doc->GetPage(1), "Im1", shared);
        auto formDict = std::make_unique<CPDF_Dictionary>();
        formDict->SetAtName("Type", "XObject");
        formDict->SetAtName("Subtype", "Form");
        formDict->SetAtRect("BBox", CFX_FloatRect(0, 0, 1, 1));
        const char content[] = "/Im2 Do";
        auto form = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content), sizeof(content) - 1,
                                                  std::move(formDict));
        // The pointer is taken before the move, since the unique_ptr is empty afterwards and the
        // form's dictionary still has to be given its resources.
        CPDF_Stream* formRaw = form.get();
        const FX_DWORD formNum = doc->AddIndirectObject(std::move(form));
        useIn(formRaw->GetDict(), "Im2", inForm);
        // The image is two steps away: page 3 names the form, and the form's own resources name
        // the image. A search that looked only at the pages' resources would take it for unused
        // and delete it.
        useIn(doc->GetPage(2), "Fm1", formNum);

        auto page = [&](int i) { return static_cast<DocOpsRecordingPage*>(v.doc->GetPageWidget(i)); };
        page(0)->cleanupChanges = true;
        // Each pair is a replaced image and its mask, with 0 for no mask. The mask of the orphan
        // has to be deleted along with it.
        page(0)->replaced = {{int(shared), 0}, {int(inForm), 0}, {int(orphan), int(mask)}};
        v.doc->SetModified(false);
        QProgressBar bar;
        ScanCleanupOptions options;
        v.doc->OptimizeScannedPages({0, 9}, &bar, options, 3, 4);
        QCOMPARE(page(0)->calls.filter("Optimize"), QStringList{"Optimize 3 4"});
        // Both list entries count towards the progress, index 9 included although there is no such
        // page, so the bar still runs to its end.
        QCOMPARE(bar.maximum(), 2);
        QCOMPARE(bar.value(), 2);
        QVERIFY(bar.isHidden());
        QVERIFY(v.doc->IsModifiedFlag());
        QVERIFY(doc->GetIndirectObject(shared));
        QVERIFY(doc->GetIndirectObject(inForm));
        QVERIFY(!doc->GetIndirectObject(orphan));
        QVERIFY(!doc->GetIndirectObject(mask));
        const QString out = dir.Path("cleaned.pdf");
        QVERIFY(SaveControllerCopy(v.doc, out));
        QVERIFY(QpdfCheckClean(out));
    }
};

// The main function generated here creates the application object, which QProgressBar and the page
// widgets need. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestPageOperations)
#include "tst_pageoperations.moc"
