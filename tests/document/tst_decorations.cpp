// Headers, footers, Bates numbers, watermarks and backgrounds applied through the controller,
// saved and judged by outside readers; the document fonts; pasting copied objects.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "app/fonts/sysfontlist.h"
#include "engine/font/cfx_font.h"
#include "app/settings/globalsettings.h"
#include "controllerfixtures.h"
#include "productpage.h"
#include "tests/pdfbytes.h"
#include "tests/rendercompare.h"
#include "tests/engine/corpusrows.h"
#include "model/decorationobjects.h"
#include "model/headerfooter.h"
#include "model/pagedecorations.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/writer/pagecontentwriter.h"
#include "tests/support/testfiles.h"

namespace {

// Applies decorations to small generated PDFs through one shared controller and checks them twice:
// as page objects in the engine, and in the saved file through qpdf, pdftotext, pdffonts and
// rendered images. A typical test goes from Fixture to Load, a Create call and SaveAs, then loads
// the result again and inspects Decorations(). Controller, font list and scratch folder live for
// the whole run, so each test loads its own document, and one that changes the font list, default
// font or widget factory puts it back. The engine must be started before the controller exists and
// shut down after its scroll area is gone.
const char* const kFontDir = "/usr/share/fonts/truetype/liberation2/";

// The order matters: Liberation Sans comes first, and defaultFontAndReuse takes the serif face by
// index 1.
QList<sys_font_list_t> TestFonts() {
    QList<sys_font_list_t> list;
    const QPair<const char*, const char*> faces[] = {{"LiberationSans-Regular.ttf", "Liberation Sans"},
                                                    {"LiberationSerif-Regular.ttf", "Liberation Serif"},
                                                    {"LiberationMono-Regular.ttf", "Liberation Mono"}};
    for (const auto& face : faces) {
        sys_font_list_t r;
        r.filePath = QString(kFontDir) + face.first;
        r.family = r.displayName = face.second;
        r.objectNumber = -1;
        list << r;
    }
    return list;
}

// The pages measure 612 x 792 points. Positions checked further down, such as the centre at (306,
// 396) or a top edge at 792 - 100, depend on this size. The texts count from 1, so index 0 carries
// "Body 1".
QVector<FixturePage> BodyPages(int count, int rotate = 0) {
    QVector<FixturePage> pages;
    for (int i = 0; i < count; ++i)
        pages.append({QSizeF(612, 792), QString("Body %1").arg(i + 1), rotate});
    return pages;
}

// The page number counts from 1, as pdftotext wants it, while the controller's page calls take an
// index from 0.
QString PageText(const QString& pdf, int page) {
    return RunTool("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// Collects the form objects that carry a decoration kind above 0; ordinary forms have none and are
// passed over. The page is parsed on demand, and a null page gives an empty list. The pointers
// belong to the page, so they are good only until its decorations are deleted or another document
// is loaded.
QList<CPDF_FormObject*> Decorations(CPDF_Page* page) {
    QList<CPDF_FormObject*> list;
    if (!page)
        return list;
    if (!page->IsParsed())
        page->ParseContent();
    for (const auto& object : *page->GetPageObjectList())
        if (object->IsForm() && static_cast<CPDF_FormObject*>(object.get())->GetDecorationKind() > 0)
            list << static_cast<CPDF_FormObject*>(object.get());
    return list;
}

// Our own render of one page as <out>/<base>-<page>.png, the name the reference renderer uses.
bool RenderOwn(const QString& pdf, int pageIndex, int dpi, const QString& outDir) {
    // Opens the file by a handle of its own, so the image shows what is on disk and not the state
    // the controller holds in memory.
    FPDF_DOCUMENT handle = FPDF_LoadDocument(pdf.toUtf8().constData(), "");
    if (!handle)
        return false;
    bool ok = false;
    if (FPDF_PAGE page = FPDF_LoadPage(handle, pageIndex)) {
        CPDF_Page* engine = CPDFPageFromFPDFPage(page);
        // A point is 1/72 inch, so at 72 dpi a 612 x 792 page gives 612 x 792 pixels and pixel
        // positions can be read as points, with y counted from the top.
        const int w = qRound(engine->GetPageWidth() * dpi / 72.0), h = qRound(engine->GetPageHeight() * dpi / 72.0);
        FPDF_BITMAP bitmap = FPDFBitmap_Create(w, h, 0);
        // The page paints only its own marks, so the paper has to be filled in white first.
        FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
        FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, 0);
        // The image uses the bitmap's memory without owning it. It must be saved before
        // FPDFBitmap_Destroy, and the stride is passed because rows may be longer than their
        // pixels.
        QImage image(static_cast<uchar*>(FPDFBitmap_GetBuffer(bitmap)), w, h, FPDFBitmap_GetStride(bitmap),
                     QImage::Format_RGB32);
        ok = image.copy().save(QString("%1/%2-%3.png").arg(outDir, QFileInfo(pdf).completeBaseName()).arg(pageIndex + 1));
        FPDFBitmap_Destroy(bitmap);
        FPDF_ClosePage(page);
    }
    FPDF_CloseDocument(handle);
    return ok;
}

QString SharedTools() {
    return (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/../tools"));
}

// Our render against the reference renderer's; the output of the comparison when they differ.
QString CompareWithReference(const QString& pdf, int pages, const QString& work) {
    // An empty result means both renders agree. A renderer that fails returns a message instead,
    // so a caller that checks for an empty string cannot take a failed run for a match. Both sides
    // draw at 72 dpi to get images of equal size.
    const QString ref = work + "/ref", out = work + "/out";
    QDir().mkpath(ref);
    QDir().mkpath(out);
    int rc = 0;
    const QString refLog = RunTool("/bin/sh", {SharedTools() + "/reference-render.sh", pdf, ref, "72"}, &rc);
    if (rc != 0)
        return "reference render failed: " + refLog;
    for (int i = 0; i < pages; ++i)
        if (!RenderOwn(pdf, i, 72, out))
            return "own render failed";
    return RenderMismatch(ref, out);
}

// Counts the font rows of type CID TrueType with two neighbouring "yes" columns, as an embedded
// subset has. Callers expect 1 however many pages or boxes use the font, which shows that they
// share one subset.
int CountEmbeddedSubsets(const QString& pdf) {
    // pdffonts: name type encoding emb sub uni object id
    int count = 0;
    const QStringList lines = RunTool("pdffonts", {pdf}).split('\n');
    for (const QString& line : lines)
        if (line.contains("CID TrueType") && QRegularExpression("\\byes\\s+yes\\b").match(line).hasMatch())
            ++count;
    return count;
}

// A one-page file of 200 x 100 points drawn by its annotations only (no content stream), as a
// logo made as a stamp is: `annots` are the annotation dictionaries, each with an appearance
// that fills its box red.
bool WriteAnnotationOnlyPdf(const QString& path, const QList<QByteArray>& annots) {
    // References are written out by number, so the order of this list is fixed: 1 catalog, 2 page
    // tree, 3 page, annotations from 4, the appearance last. With two annotations they are 4 and 5
    // and the appearance is 6, that is 4 + 2.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
    QByteArray refs;
    for (int i = 0; i < annots.size(); ++i)
        refs += QByteArray::number(4 + i) + " 0 R ";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + refs + "] >>";
    // The appearance is 80 x 30 and is scaled to each annotation's Rect: [20 20 180 80] is 160 x
    // 60, so the red box doubles in size and fills it.
    const QByteArray fill = "1 0 0 rg 0 0 80 30 re f";
    for (int i = 0; i < annots.size(); ++i)
        objects << "<< /Type /Annot " + annots[i] + " /AP << /N " + QByteArray::number(4 + annots.size()) +
                       " 0 R >> >>";
    // Length counts the drawing commands only, not the line feeds that set them off from the
    // stream keywords.
    objects << "<< /Type /XObject /Subtype /Form /BBox [0 0 80 30] /Length " + QByteArray::number(fill.size()) +
                   " >>\nstream\n" + fill + "\nendstream";
    return WriteFile(path, PdfFromObjects(objects));
}

int CountKind(CPDF_Page* page, int kind) {
    int count = 0;
    for (CPDF_FormObject* form : Decorations(page))
        count += form->GetDecorationKind() == kind ? 1 : 0;
    return count;
}

// A page widget that writes pasted objects into its page at once, as the page view would on
// its next save.
class PastingPageWidget : public ProbedPage {
public:
    explicit PastingPageWidget(PageWidgetContext& c) : ProbedPage(c) {}
    int pastes = 0;
    QList<std::shared_ptr<CPDF_PageObject>> received;
    // Appends a copy of each pasted object to the page and rewrites its content, so the paste
    // reaches the next save without a page view. Annotation records have no pasted object and are
    // skipped. The call counter and the received objects let the test check that each target page
    // was served once and with objects of its own.
    void PasteObjectsAt(QVector<PageCopyRecord>& records, bool) override {
        ++pastes;
        CPDF_Page* page = GetEnginePage();
        if (!page)
            return;
        if (!page->IsParsed())
            page->ParseContent();
        for (PageCopyRecord& r : records) {
            if (!r.pastedObject)
                continue;
            // Holding the shared pointer keeps the object alive, so addresses compared later
            // cannot belong to a freed object whose memory was used again.
            received << r.pastedObject;
            // The page takes ownership of what is appended, so it gets a clone and the record
            // keeps its own object. The clone alone is moved, 100 points right and 400 up.
            std::unique_ptr<CPDF_PageObject> copy = r.pastedObject->Clone();
            copy->Transform(CFX_Matrix(1, 0, 0, 1, 100, 400));
            page->GetPageObjectList()->Append(std::move(copy));
        }
        FontSubsetHash subsets;
        PageContentWriter writer(page, &subsets);
        writer.GenerateContent();
    }
};

}  // namespace

class TestDecorations : public QObject {
    Q_OBJECT
    ScratchFolder dir;
    // The controller gets the address of this list, not a fresh list each time. emptyAndRepeated
    // counts on that when it clears the list and expects the next font lookup to fail, so the list
    // must outlive the controller's use of it.
    QList<sys_font_list_t> fonts = TestFonts();
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;

    QString Fixture(const QString& name, const QVector<FixturePage>& pages) {
        const QString p = dir.Path(name);
        WriteFixturePdf(p, pages);
        return p;
    }
    // Starts a test from known settings: the widget factory that pasteAcrossDocuments installs is
    // taken out before the load, and the shared font list is set again in case another one was in
    // place. False means that the document did not open.
    bool Load(const QString& path) {
        doc->SetPageWidgetFactory(nullptr);
        if (doc->LoadPDF(path, QString()) != 0)
            return false;
        doc->SetFontList(&fonts);
        return true;
    }
    // Saves in full, not incrementally. A failed save gives an empty string, which then makes the
    // outside readers fail.
    QString SaveAs(const QString& name) {
        const QString p = dir.Path(name);
        return doc->SaveFile(p, nullptr, false) ? p : QString();
    }
    static QList<int> Range(int n) {
        QList<int> list;
        for (int i = 0; i < n; ++i)
            list << i;
        return list;
    }
    // The boxes are left empty, so a test fills in just those it needs. The top margin of 36 is
    // where the 36.5 limits on text positions come from, with half a point of tolerance.
    static headers_and_footers Definition() {
        headers_and_footers d;
        d.leftMargin = d.rightMargin = 72;
        d.topMargin = 36;
        d.bottomMargin = 36;
        d.fontSize = 10;
        d.color = Qt::black;
        d.fontFamily = "Liberation Sans";
        return d;
    }

private slots:
    void initTestCase() {
        InstallProbedPages();
        QVERIFY(dir.isValid());
        // Set before the controller exists, so code that asks for the home folder from here on
        // gets the scratch folder and not the user's own.
        qputenv("HOME", dir.path().toLocal8Bit());
        FPDF_InitLibrary();
        area = new TestScrollArea;
        area->resize(800, 600);
        doc = NewControllerIn(area);
    }
    void cleanupTestCase() {
        // The controller still holds engine objects, so its scroll area goes first and the engine
        // last.
        delete area;
        FPDF_DestroyLibrary();
    }

    void textBlockSize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<double>("height");
        // At size 10 a line step is 12.5. One line gives 22.5, an underline adds 2, and the blank
        // line adds two steps: 22.5 + 25 = 47.5. Line feeds at the end add no height.
        QTest::newRow("one glyph") << "A" << false << 22.5;
        QTest::newRow("underlined") << "A" << true << 24.5;
        QTest::newRow("blank line between") << "A\n\nB" << false << 47.5;
        QTest::newRow("trailing line feeds") << "A\n\n" << false << 22.5;
    }
    void textBlockSize() {
        QFETCH(QString, text);
        QFETCH(bool, underline);
        QVERIFY(Load(Fixture("block.pdf", BodyPages(1))));
        CPDF_Font* font = doc->GetFont("Liberation Sans", false);
        QVERIFY(font);
        QFontSubset subset(font->GetFace(), font->GetFontDictObjNum(), font);
        QByteArray content;
        const QPair<float, float> size = WriteDecorationText(content, font, &subset, 10, Qt::red, text, underline);
        QTEST(double(size.second), "height");
        // Glyph widths are in thousandths of the font size, hence the 10 / 1000. The block is as
        // wide as one A in each row, because more lines must not make it wider.
        const float advance = font->GetCharWidthF(font->CharCodeFromUnicode(L'A')) * 10 / 1000.0f;
        QCOMPARE(size.first, advance);
        QVERIFY(content.startsWith("q q BT  /DeviceRGB cs 1 0 0 scn /DeviceRGB CS 1 0 0 SCN /Fm1 10 Tf\n0 -12.5 Td <"));
        QCOMPARE(content.contains(" RG 1 w\n"), underline);
        if (text.startsWith("A\n\nB"))
            QVERIFY2(content.contains("Tj\n0 -25 Td <"), content);
    }

    // A header and a Bates footer on ten pages, saved: the readers see the numbers where they
    // belong, the fonts embedded once, the settings read back, and the Bates boxes go by key.
    void headerAndBates() {
        QVERIFY(Load(Fixture("ten.pdf", BodyPages(10))));
        headers_and_footers d = Definition();
        d.headerCenter = "<<Page 1 of n>>";
        d.footerRight = "<<Bates Number#6#1#ABC>>";
        // The -1 applies the definition to the whole page list; a page index there limits it to
        // that page, as batesCounting shows.
        QVERIFY(doc->CreateHeaderFooter(Range(10), d, 0, -1, nullptr));
        QVERIFY(doc->HasPageDecorations(1, {}));
        const QString saved = SaveAs("ten-out.pdf");
        QVERIFY(!saved.isEmpty());
        int rc = 0;
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        QVERIFY(PageText(saved, 1).contains("Page 1 of 10"));
        QVERIFY(PageText(saved, 7).contains("Page 7 of 10"));
        QVERIFY(PageText(saved, 1).contains("ABC000001"));
        QVERIFY(PageText(saved, 10).contains("ABC000010"));
        // Twenty boxes on ten pages share the font, and it still has to be embedded just once.
        QCOMPARE(CountEmbeddedSubsets(saved), 1);
        // The header lies inside the top margin.
        const QString bbox = RunTool("pdftotext", {"-bbox", "-f", "2", "-l", "2", saved, "-"});
        const QRegularExpression word("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">Page</word>");
        const QRegularExpressionMatch m = word.match(bbox);
        QVERIFY2(m.hasMatch(), qPrintable(bbox));
        // pdftotext measures y downwards from the top edge, so the lower edge of the word must not
        // exceed the margin of 36, give or take half a point.
        QVERIFY(m.captured(1).toDouble() >= 0 && m.captured(2).toDouble() <= 36.5);

        QVERIFY(Load(saved));
        QList<CPDF_FormObject*> boxes = Decorations(doc->GetCPDFPage(3));
        QCOMPARE(boxes.size(), 2);
        QString batesKey;
        for (CPDF_FormObject* box : boxes) {
            // Kind 6 is the box with the Bates number, kind 1 the plain header.
            QVERIFY(box->GetDecorationKind() == 1 || box->GetDecorationKind() == 6);
            headers_and_footers back;
            ReadHeaderFooterXml(back, QString::fromUtf8(DecorationSettings(box)));
            // Each box carries the whole definition and not just its own text, so either one is
            // enough to read all the settings back.
            QVERIFY(back == d);
            if (box->GetDecorationKind() == 6)
                batesKey = DecorationLastModified(box) + "6";
        }
        QVERIFY(!batesKey.isEmpty());
        QVERIFY(doc->DeleteDecorations(-1, -1, batesKey, nullptr, 1));
        QCOMPARE(Decorations(doc->GetCPDFPage(3)).size(), 1);
        QCOMPARE(Decorations(doc->GetCPDFPage(3)).front()->GetDecorationKind(), 1);
        // The same key finds nothing the second time, and the call reports that by returning
        // false.
        QVERIFY(!doc->DeleteDecorations(-1, -1, batesKey, nullptr, 1));
        // An empty key with a page index clears that page. Page index 5 keeps one box, the header,
        // which also shows that the deletion by key reached beyond the page inspected above.
        QVERIFY(doc->DeleteDecorations(4, -1, QString(), nullptr, 1));
        QVERIFY(Decorations(doc->GetCPDFPage(4)).isEmpty());
        QCOMPARE(Decorations(doc->GetCPDFPage(5)).size(), 1);
    }

    void batesCounting_data() {
        QTest::addColumn<int>("singlePage");
        QTest::addColumn<QStringList>("expected");  // text on pages 3, 6, 10 (1-based)
        // The list {5, 2, 2, 9} is handled in page order with the repeat dropped, so indexes 2, 5
        // and 9 get counters 0, 1 and 2, and start 100 gives B100, B101 and B102. A preview of
        // index 5 must show B101, the number it has in the full run, not B100.
        QTest::newRow("all pages") << -1 << QStringList{"B100", "B101", "B102"};
        QTest::newRow("preview of page 6") << 5 << QStringList{"", "B101", ""};
    }
    void batesCounting() {
        QFETCH(int, singlePage);
        QFETCH(QStringList, expected);
        QVERIFY(Load(Fixture("bates.pdf", BodyPages(10))));
        headers_and_footers d = Definition();
        d.footerLeft = "<<Bates Number#2#100#B>>";
        QVERIFY(doc->CreateHeaderFooter({5, 2, 2, 9}, d, 0, singlePage, nullptr));
        const QString saved = SaveAs("bates-out.pdf");
        const int pages[] = {3, 6, 10};
        for (int i = 0; i < 3; ++i) {
            const QString text = PageText(saved, pages[i]);
            if (expected[i].isEmpty())
                QVERIFY2(!text.contains("B10"), qPrintable(text));
            else
                QVERIFY2(text.contains(expected[i]), qPrintable(text));
        }
        // Index 2 is listed twice but gets one box; in the preview of another page it gets none.
        QCOMPARE(Decorations(doc->GetCPDFPage(2)).size(), singlePage < 0 ? 1 : 0);
    }

    void emptyAndRepeated() {
        QVERIFY(Load(Fixture("empty.pdf", BodyPages(4))));
        // A definition without text succeeds and adds nothing, so the deletion that follows has
        // nothing to remove and returns false.
        QVERIFY(doc->CreateHeaderFooter(Range(4), Definition(), 0, -1, nullptr));
        QVERIFY(!doc->HasPageDecorations(1, {}));
        QVERIFY(!doc->DeleteDecorations(0, -1, QString(), nullptr, 2));
        WatermarkOptions w;
        w.text = "\n\nDRAFT";
        w.fontName = "Liberation Sans";
        // A repeated index is not dropped for watermarks: page index 3 gets two from this one
        // call. Replacement concerns those left by earlier calls.
        QVERIFY(doc->CreateWatermark({3, 1, 3}, w, -1, nullptr, nullptr));
        QCOMPARE(Decorations(doc->GetCPDFPage(3)).size(), 2);
        QCOMPARE(Decorations(doc->GetCPDFPage(1)).size(), 1);
        // Re-applied to one page, the decoration of the kind there is replaced.
        QVERIFY(doc->CreateWatermark({1}, w, 1, nullptr, nullptr));
        QCOMPARE(Decorations(doc->GetCPDFPage(1)).size(), 1);
        w.text.clear();
        QVERIFY(!doc->CreateWatermark({1}, w, -1, nullptr, nullptr));
        w.fromFile = true;
        w.filePath = dir.Path("missing.pdf");
        // With a single page given, the page has no watermark left after the failed call. With -1
        // a failed call keeps the old ones, which reapplyingReplaces checks.
        QVERIFY(!doc->CreateWatermark({1}, w, 1, nullptr, nullptr));
        QVERIFY(Decorations(doc->GetCPDFPage(1)).isEmpty());
        w.fromFile = false;
        w.text = "X";
        w.fontName = "No Such Font";
        // With an empty list and an unknown family there is no font to write with, so the call
        // must fail. The list is refilled at once because the other tests share it.
        fonts.clear();
        QVERIFY(!doc->CreateWatermark({0}, w, -1, nullptr, nullptr));
        fonts = TestFonts();
    }

    // Watermarks and backgrounds saved and drawn by the reference renderer and by ours.
    void renderedDecorations() {
        // A source page turned a quarter and an image source.
        const QString turned = Fixture("turned.pdf", {{QSizeF(300, 200), "Turned source", 90}});
        // The colours are uneven, blue on the left half and green at the lower right only, so an
        // image drawn mirrored or turned differs from the reference.
        QImage picture(120, 60, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished before the image is
            // saved.
            QPainter p(&picture);
            p.fillRect(0, 0, 60, 60, Qt::blue);
            p.fillRect(60, 30, 60, 30, Qt::darkGreen);
        }
        const QString imagePath = dir.Path("stamp.png");
        QVERIFY(picture.save(imagePath));
        QCOMPARE(GetFilePageCount(imagePath), 1);
        QCOMPARE(GetFilePageCount(turned), 1);
        QCOMPARE(GetFilePageCount(Fixture("twelve.pdf", BodyPages(12))), 12);
        QFile notes(dir.Path("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("plain words\n") > 0);
        notes.close();
        // A file that is neither a PDF nor an image counts 0 pages, while an image counts as one
        // page.
        QCOMPARE(GetFilePageCount(notes.fileName()), 0);

        QVERIFY(Load(Fixture("marks.pdf", BodyPages(4))));
        // Each page gets one decoration of a different sort: turned text, a colour background, a
        // turned PDF page and an image. A difference in the render can thus be traced to its sort
        // by page number.
        WatermarkOptions text;
        text.text = "CONFIDENTIAL";
        text.fontName = "Liberation Sans";
        text.fontSize = 48;
        text.fontColor = Qt::red;
        text.opacity = 50;
        text.rotation = 45;
        QVERIFY(doc->CreateWatermark({0}, text, -1, nullptr, nullptr));
        BackgroundOptions background;
        background.color = QColor(255, 240, 160);
        background.background = true;
        QVERIFY(doc->CreateBackground({1}, background, -1, nullptr, nullptr));
        WatermarkOptions fromPage;
        fromPage.fromFile = true;
        fromPage.filePath = turned;
        fromPage.filePageNumber = 1;
        // Alignment 0 measures the distance from the top, so the upper edge has to lie at 792 -
        // 100 = 692, which the last check confirms.
        fromPage.verticalAlignment = 0;
        fromPage.verticalDistance = 100;
        QVERIFY(doc->CreateWatermark({2}, fromPage, -1, nullptr, nullptr));
        WatermarkOptions fromImage = fromPage;
        fromImage.filePath = imagePath;
        fromImage.opacity = 60;
        QVERIFY(doc->CreateWatermark({3}, fromImage, -1, nullptr, nullptr));
        const QString saved = SaveAs("marks-out.pdf");
        int rc = 0;
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        QCOMPARE(CountEmbeddedSubsets(saved), 1);
        const QString differences = CompareWithReference(saved, 4, dir.Path("render"));
        QVERIFY2(differences.isEmpty(), qPrintable(differences));

        QVERIFY(Load(saved));
        // Kind 2 is a watermark, whether made from text, a PDF page or an image; kind 3 is a
        // background.
        const int kinds[] = {2, 3, 2, 2};
        for (int i = 0; i < 4; ++i) {
            const QList<CPDF_FormObject*> found = Decorations(doc->GetCPDFPage(i));
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.front()->GetDecorationKind(), kinds[i]);
        }
        // The background went behind the body text.
        CPDF_Page* page = doc->GetCPDFPage(1);
        // Objects are painted in list order, so the form at index 0 lies beneath everything else.
        QVERIFY(page->GetObjectAt(0)->IsForm());
        // Turned a quarter: the source's 200 x 300 shape as shown, near the top.
        CPDF_FormObject* turnedForm = Decorations(doc->GetCPDFPage(2)).front();
        // The BBox is in the form's own coordinates. The form matrix takes it to the page, where y
        // grows upwards and `top` is the higher edge.
        const CFX_FloatRect box = turnedForm->m_FormMatrix.TransformRect(
            turnedForm->m_pForm->GetFormStream()->GetDict()->GetRectBy("BBox"));
        QVERIFY2(qAbs(box.Width() - 200) < 1 && qAbs(box.Height() - 300) < 1,
                 qPrintable(QString("%1 x %2").arg(box.Width()).arg(box.Height())));
        QVERIFY(qAbs(box.top - (792 - 100)) < 1);
    }

    void reapplyingReplaces() {
        // A second watermark or background replaces the first on the pages it goes on; a page
        // left out keeps the first; header and footer definitions add up.
        QVERIFY(Load(Fixture("again.pdf", BodyPages(3))));
        // After the three watermark calls, page 1 has the second text, page 2 the image, and page
        // 3 still the first text. The text checks follow from this: page 2 must contain no "MARK"
        // at all.
        WatermarkOptions first;
        first.text = "FIRSTMARK";
        first.fontName = "Liberation Sans";
        first.fontSize = 30;
        QVERIFY(doc->CreateWatermark(Range(3), first, -1, nullptr, nullptr));
        WatermarkOptions second = first;
        second.text = "SECONDMARK";
        QVERIFY(doc->CreateWatermark({0, 1}, second, -1, nullptr, nullptr));
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const QString imagePath = dir.Path("again.png");
        QVERIFY(picture.save(imagePath));
        WatermarkOptions fromImage;
        fromImage.fromFile = true;
        fromImage.filePath = imagePath;
        QVERIFY(doc->CreateWatermark({1}, fromImage, -1, nullptr, nullptr));
        BackgroundOptions yellow;
        yellow.color = Qt::yellow;
        yellow.background = true;
        QVERIFY(doc->CreateBackground(Range(3), yellow, -1, nullptr, nullptr));
        BackgroundOptions blue = yellow;
        blue.color = QColor(200, 220, 255);
        QVERIFY(doc->CreateBackground({0, 2}, blue, -1, nullptr, nullptr));
        headers_and_footers d = Definition();
        d.headerLeft = "Header one";
        QVERIFY(doc->CreateHeaderFooter(Range(3), d, 0, -1, nullptr));
        // Cleared so that the second definition brings only its footer; left in place, each page
        // would get the first header twice.
        d.headerLeft.clear();
        d.footerRight = "Footer two";
        QVERIFY(doc->CreateHeaderFooter(Range(3), d, 0, -1, nullptr));
        // A failed application leaves the watermark there.
        WatermarkOptions missing;
        missing.fromFile = true;
        missing.filePath = dir.Path("no-such-logo.pdf");
        QVERIFY(!doc->CreateWatermark(Range(3), missing, -1, nullptr, nullptr));

        const QString saved = SaveAs("again-out.pdf");
        int rc = 0;
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        QVERIFY(PageText(saved, 1).contains("SECONDMARK"));
        QVERIFY(!PageText(saved, 1).contains("FIRSTMARK"));
        QVERIFY(!PageText(saved, 2).contains("MARK"));
        QVERIFY(PageText(saved, 3).contains("FIRSTMARK"));
        QVERIFY(!PageText(saved, 3).contains("SECONDMARK"));
        QVERIFY(Load(saved));
        for (int i = 0; i < 3; ++i) {
            CPDF_Page* page = doc->GetCPDFPage(i);
            QCOMPARE(CountKind(page, CPDF_FormObject::kWatermark), 1);
            QCOMPARE(CountKind(page, CPDF_FormObject::kBackground), 1);
            // The footer is counted under the header kind too, so one header and one footer make
            // 2.
            QCOMPARE(CountKind(page, CPDF_FormObject::kHeader), 2);
        }
        // RenderOwn does not create its output folder, and saving the image would fail without it.
        QDir().mkpath(dir.Path("again-render"));
        QVERIFY(RenderOwn(saved, 0, 72, dir.Path("again-render")) && RenderOwn(saved, 1, 72, dir.Path("again-render")));
        // Page 1 lies on the blue background, page 2 on the yellow one.
        QCOMPARE(QImage(dir.Path("again-render/again-out-1.png")).pixelColor(20, 400), QColor(200, 220, 255));
        QCOMPARE(QImage(dir.Path("again-render/again-out-2.png")).pixelColor(20, 400), QColor(Qt::yellow));
    }

    void watermarkFromAnnotationPage() {
        // A logo file whose page is drawn by a stamp annotation only is taken as it shows.
        const QString logo = dir.Path("logo.pdf");
        // Flag value 2 marks an annotation as hidden. The square is there to show that hidden ones
        // are left out of the watermark.
        QVERIFY(WriteAnnotationOnlyPdf(logo, {"/Subtype /Stamp /Rect [20 20 180 80]",
                                              "/Subtype /Square /Rect [0 0 10 10] /F 2"}));
        QCOMPARE(GetFilePageCount(logo), 1);
        QVERIFY(Load(Fixture("logo-target.pdf", BodyPages(1))));
        WatermarkOptions options;
        options.fromFile = true;
        options.filePath = logo;
        QVERIFY(doc->CreateWatermark({0}, options, -1, nullptr, nullptr));
        const QString saved = SaveAs("logo-out.pdf");
        int rc = 0;
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        QDir().mkpath(dir.Path("logo-render"));
        QVERIFY(RenderOwn(saved, 0, 72, dir.Path("logo-render")));
        const QImage page(dir.Path("logo-render/logo-out-1.png"));
        // The 200 x 100 logo page is centred on the 612 x 792 page; the stamp's box in it is
        // (20, 20)-(180, 80), so red at the centre; the hidden square left of it is not drawn.
        QCOMPARE(page.pixelColor(306, 396), QColor(Qt::red));
        QCOMPARE(page.pixelColor(230, 380), QColor(Qt::red));
        QCOMPARE(page.pixelColor(211, 441), QColor(Qt::white));
        QCOMPARE(page.pixelColor(306, 350), QColor(Qt::white));

        // A page that nothing draws (only a hidden annotation) is refused.
        const QString blank = dir.Path("blank-logo.pdf");
        QVERIFY(WriteAnnotationOnlyPdf(blank, {"/Subtype /Stamp /Rect [20 20 180 80] /F 2"}));
        options.filePath = blank;
        QVERIFY(!doc->CreateWatermark({0}, options, -1, nullptr, nullptr));
    }

    void placementOnRotatedPage() {
        // The page is turned by 90 degrees, and margins and box positions count as the reader sees
        // it: position 0 is the top left box, and the text starts at x 72 with its lower edge
        // within the top margin.
        QVERIFY(Load(Fixture("rotated.pdf", BodyPages(1, 90))));
        headers_and_footers d = Definition();
        d.headerLeft = "Top left";
        QVERIFY(doc->CreateHeaderFooter({0}, d, 0, -1, nullptr));
        CPDF_Page* page = doc->GetCPDFPage(0);
        const QList<CPDF_FormObject*> found = Decorations(page);
        QCOMPARE(found.size(), 1);
        QCOMPARE(DecorationBoxPosition(page, found.front()), 0);
        const QString saved = SaveAs("rotated-out.pdf");
        const QString bbox = RunTool("pdftotext", {"-bbox", saved, "-"});
        const QRegularExpressionMatch m =
            QRegularExpression("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">Top</word>")
                .match(bbox);
        QVERIFY2(m.hasMatch(), qPrintable(bbox));
        QVERIFY(qAbs(m.captured(1).toDouble() - 72) < 2);
        QVERIFY(m.captured(3).toDouble() <= 36.5);
    }

    void defaultFontAndReuse() {
        QVERIFY(Load(Fixture("fonts.pdf", BodyPages(1))));
        CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(doc->GetCPDFDocument());
        // Counts the fonts that will be subset on saving and are listed under this name, which
        // shows whether a call added a font or found one.
        auto added = [&](const QByteArray& name) {
            int n = 0;
            for (CPDF_Font* f : data->GetFonts())
                n += f->IsSubsetOnSave() && f->GetLookupName() == CFX_ByteString(name.constData()) ? 1 : 0;
            return n;
        };
        const QByteArray key = doc->AddDefaultFont();
        QCOMPARE(key, QByteArray("Liberation Sans"));
        QCOMPARE(doc->AddDefaultFont(), key);
        QCOMPARE(added(key), 1);
        CPDF_Font* a = doc->GetFont("Liberation Serif", false);
        CPDF_Font* b = doc->GetFont("Liberation Serif", false);
        // With false each call makes a new font object; with true the first one that fits is
        // handed out again, here `a`.
        QVERIFY(a && b && a != b);
        QCOMPARE(doc->GetFont("Liberation Serif", true), a);
        QVERIFY(!doc->GetFont("Not Installed", true));
        // The default font missing: the first installed candidate takes its place and is kept.
        GlobalSettings::SetDefaultFont(GlobalSettings::Instance(), "Nowhere Sans");
        // The controller now points to a local list, so the shared one has to be set again before
        // this method ends.
        QList<sys_font_list_t> serifOnly{fonts[1]};
        doc->SetFontList(&serifOnly);
        // The GetFont calls above already used this family, so only the increase by one is
        // checked.
        const int serifBefore = added("Liberation Serif");
        const QByteArray fallback = doc->AddDefaultFont();
        QCOMPARE(fallback, QByteArray("Liberation Serif"));
        QCOMPARE(added(fallback), serifBefore + 1);
        // The fallback is also stored in the settings, which outlast this document, so the default
        // is set back for the tests that follow.
        QCOMPARE(GlobalSettings::GetDefaultFont(GlobalSettings::Instance()), QString::fromLatin1(fallback));
        GlobalSettings::SetDefaultFont(GlobalSettings::Instance(), "Liberation Sans");
        doc->SetFontList(&fonts);
    }

    // The recognition font is the one named: "Helvetica" (no such file here) and an unknown serif
    // family get installed faces of their class, whatever the font list holds first.
    void ocrFontIsTheNamedOne() {
        QVERIFY(Load(Fixture("ocr-font.pdf", BodyPages(1))));
        // A request without a name counts as Helvetica, so it must get a sans face, and Georgia a
        // serif one.
        const QPair<QString, QString> cases[] = {{QString(), "Sans"}, {"Georgia", "Serif"}};
        for (const auto& c : cases) {
            OcrFontRequest request;
            request.name = c.first;
            CPDF_Font* font = doc->GetOcrFont(request);
            QVERIFY(font && font->GetFont());
            const QString face = QString::fromLatin1(font->GetFont()->GetFaceName().c_str());
            // Mono is ruled out separately because the name of a fixed-width face can contain
            // "Sans" as well.
            QVERIFY2(face.contains(c.second) && !face.contains("Mono"), qPrintable(c.first + ": " + face));
        }
    }

    // Recognised words from eight threads: each font name is embedded once.
    void ocrFromThreads() {
        QVERIFY(Load(Fixture("ocr.pdf", BodyPages(2))));
        const QStringList names{"Arial", "Times New Roman,Bold", "Courier New", "Liberation Mono", ""};
        QList<QThread*> threads;
        for (int t = 0; t < 8; ++t) {
            threads << QThread::create([this, t, names] {
                for (int i = 0; i < 200; ++i) {
                    OcrFontRequest request;
                    // Each thread starts one name further on, so the threads ask for different
                    // names at the same moment and for each name 40 times in 200 rounds. That is
                    // when an unguarded lookup would add a font twice.
                    request.name = names[(t + i) % names.size()];
                    doc->AddOcrText(i % 2, 0, request, nullptr, "word", QRectF(10, 10, 40, 12), QRect(), 0);
                }
            });
            threads.back()->start();
        }
        for (QThread* t : threads) {
            QVERIFY(t->wait(60000));
            delete t;
        }
        // Events the threads posted to objects of the main thread are handled here, before the
        // fonts are counted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(doc->GetCPDFDocument());
        for (const QString& name : names) {
            // Fonts are listed under the name asked for, style part included, and a request
            // without a name under Helvetica.
            const QByteArray key = name.isEmpty() ? QByteArray("Helvetica") : name.toLatin1();
            int n = 0;
            for (CPDF_Font* f : data->GetFonts())
                n += f->IsSubsetOnSave() && f->GetLookupName() == CFX_ByteString(key.constData());
            QVERIFY2(n == 1, qPrintable(name));
        }
    }

    // After every page of a corpus file is drawn, the listed fonts are the ones pdffonts sees.
    void documentFontsAgainstReader_data() {
        QTest::addColumn<QString>("file");
        const QStringList files = CorpusFiles();
        // A spread of the corpus, every fortieth file.
        for (int i = 0; i < files.size(); i += 40)
            QTest::newRow(qPrintable(QFileInfo(files[i]).fileName())) << files[i];
    }
    void documentFontsAgainstReader() {
        QFETCH(QString, file);
        if (doc->LoadPDF(file, QString()) != 0)
            QSKIP("does not open without a password");
        for (int i = 0; i < doc->PageCount(); ++i) {
            if (CPDF_Page* page = doc->GetCPDFPage(i))
                page->ParseContent();
        }
        const QString listing = RunTool("pdffonts", {file});
        for (const DocumentFontInfo& f : doc->GetDocumentFonts()) {
            // Object number 0 belongs to no numbered object, so there is no row in the listing to
            // look up. Type 3 fonts are left out of the comparison.
            if (f.objectNumber == 0 || f.fontType == 3)
                continue;
            // Matches one row by its object number and generation 0. The type column is matched
            // lazily because types such as "CID TrueType" contain a blank; encoding and the three
            // yes/no columns follow.
            const QRegularExpression line(
                QString("^(\\S+)\\s+(.+?)\\s+\\S+\\s+(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+%1\\s+0\\s*$")
                                              .arg(f.objectNumber),
                                          QRegularExpression::MultilineOption);
            const QRegularExpressionMatch m = line.match(listing);
            if (!m.hasMatch())
                continue;  // pdffonts lists only fonts that pages reach
            QCOMPARE(m.captured(1), f.name);
            QCOMPARE(m.captured(3) == "yes", f.embedded);
            const QString type = m.captured(2);
            // "Type 1" as a prefix also accepts "Type 1C". Kinds other than 1 and 2 must be CID
            // fonts, since type 3 was skipped above.
            const bool typeAgrees = f.fontType == 1   ? type.startsWith("Type 1")
                                    : f.fontType == 2 ? type.startsWith("TrueType")
                                                      : type.startsWith("CID");
            QVERIFY2(typeAgrees, qPrintable(QString("%1: %2 against %3").arg(f.name, type).arg(f.fontType)));
        }
    }

    // Copied text from another document keeps its font; pasted back it reuses the source font.
    void pasteAcrossDocuments() {
        // The source: a header in an embedded font, saved and reopened.
        auto* sourceArea = new TestScrollArea;
        // The source has a controller and scroll area of its own, so that it can be closed while
        // the target stays open.
        QPDFDocument* source = NewControllerIn(sourceArea);
        QVERIFY(source->LoadPDF(Fixture("paste-src.pdf", BodyPages(1)), QString()) == 0);
        source->SetFontList(&fonts);
        headers_and_footers d = Definition();
        d.headerCenter = "Pasted words";
        QVERIFY(source->CreateHeaderFooter({0}, d, 0, -1, nullptr));
        const QString sourceSaved = dir.Path("paste-src-out.pdf");
        QVERIFY(source->SaveFile(sourceSaved, nullptr, false));
        // Loaded again from disk so that the font is the embedded one of a finished file and not
        // one still waiting to be subset.
        QVERIFY(source->LoadPDF(sourceSaved, QString()) == 0);
        CPDF_FormObject* box = Decorations(source->GetCPDFPage(0)).value(0);
        QVERIFY(box && box->m_pForm);
        // The box draws one text object a glyph: all of them are copied.
        QVector<PageCopyRecord> records;
        for (const auto& o : *box->m_pForm->GetPageObjectList()) {
            if (!o->IsText())
                continue;
            PageCopyRecord r;
            r.object = std::shared_ptr<CPDF_PageObject>(o->Clone().release());
            r.sourceDocument = source->GetCPDFDocument();
            records << r;
        }
        // "Pasted words" has 12 characters, and the blank is a text object too.
        QCOMPARE(records.size(), 12);
        CPDF_Font* sourceFont = records[0].object->m_TextState.GetFont();
        QVERIFY(sourceFont && sourceFont->IsEmbedded());
        auto annotation = std::make_shared<CPDF_Dictionary>();
        annotation->SetAtName("Type", "Annot");
        annotation->SetAtName("Subtype", "Square");
        annotation->SetAtRect("Rect", CFX_FloatRect(10, 10, 50, 50));
        // This record has an annotation and no page object, so the paste has to cope with both
        // sorts in one list.
        PageCopyRecord annotationRecord;
        annotationRecord.annotation = annotation;
        annotationRecord.sourceDocument = source->GetCPDFDocument();
        records << annotationRecord;

        // Pasted back into the source, the font object is the source's own.
        source->Model()->ImportCopiedObjects(records);
        QCOMPARE(records[0].pastedObject->m_TextState.GetFont(), sourceFont);

        // Installed before the load so that the target's pages get this widget; the casts below
        // rely on it.
        doc->SetPageWidgetFactory([](PageWidgetContext& c) -> PageWidget* { return new PastingPageWidget(c); });
        QCOMPARE(doc->LoadPDF(Fixture("paste-dst.pdf", BodyPages(4)), QString()), 0);
        doc->GoToPage(1, false);
        // Index 9 lies beyond the four pages and is passed over. The current page, 1, is not among
        // the targets and must stay current.
        doc->PasteObjects(records, true, {0, 2, 3, 9}, false);
        QCOMPARE(doc->CurrentPage(), 1);
        QSet<CPDF_PageObject*> distinct;
        for (int i : {0, 2, 3}) {
            auto* widget = static_cast<PastingPageWidget*>(doc->GetPageWidget(i));
            QCOMPARE(widget->pastes, 1);
            distinct.insert(widget->received.value(0).get());
        }
        // Three different addresses mean that no two pages share an object, so a change on one
        // page cannot show up on another.
        QCOMPARE(distinct.size(), 3);
        QVERIFY(records[0].pastedObject->m_TextState.GetFont() != sourceFont);
        // The paste replaced the pasted objects in the records: the font now belongs to the target
        // document, which is why the source can be deleted before saving.
        QCOMPARE(records[0].pastedObject->m_TextState.GetFont()->GetDocument(), doc->GetCPDFDocument());
        QVERIFY(records.back().pastedAnnotation);
        QCOMPARE(QByteArray(records.back().pastedAnnotation->GetStringBy("T").c_str()), QByteArray("name"));

        delete sourceArea;  // the source closes before the target is saved
        const QString saved = SaveAs("paste-out.pdf");
        QVERIFY(!saved.isEmpty());
        int rc = 0;
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        const QString pasted = PageText(saved, 1);
        QVERIFY2(pasted.contains("Pasted words"), qPrintable(pasted));
        QVERIFY(RunTool("pdffonts", {saved}).contains("CID TrueType"));
        // The controller serves the whole run, so the next test must not get pasting widgets.
        doc->SetPageWidgetFactory(nullptr);
    }
};

// The controller works in a scroll area, so the run needs a full application object and not just a
// core one.
QTEST_MAIN(TestDecorations)
#include "tst_decorations.moc"
