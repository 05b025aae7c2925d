// Pasting onto the page: where pasted items land, the size of pasted images, and copied text
// and annotations from another document inserted by the page widget, saved and judged.
#include <QCursor>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "controllerfixtures.h"
#include "productpage.h"
#include "document/pagecopyrecord.h"
#include "document/pasteplacement.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "tests/support/testfiles.h"

namespace {

// Fills in nothing but the rectangle, which is all that plan() needs: it works out positions and
// never touches an object, annotation or source document.
PageCopyRecord RecordAt(const QRectF& rect) {
    PageCopyRecord r;
    r.sourceRect = rect;
    return r;
}

// xMin and yMin of the first word of the page that equals word, from pdftotext -bbox.
QPointF WordTopLeft(const QString& pdf, int page, const QString& word) {
    const QString html = RunTool("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page),
                                               pdf, "-"});
    // The word goes into the pattern as it stands, so it must hold no characters that mean
    // something in a regular expression. Coordinates come in points from the top left of the page.
    const QRegularExpression re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
    const QRegularExpressionMatch m = re.match(html);
    // A real word cannot give (-1, -1) because the pattern takes no minus sign, so a caller can
    // tell a missing word by a negative x.
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1, -1);
}

// Lists the /T of annotations that carry /FT in their own dictionary, in the order of /Annots. A
// null page or a page without /Annots gives an empty list.
QStringList FieldNames(CPDF_Page* page) {
    QStringList names;
    CPDF_Array* annots = page ? page->GetFormDict()->GetArrayBy("Annots") : nullptr;
    for (int i = 0; annots && i < annots->GetCount(); ++i)
        if (CPDF_Dictionary* a = annots->GetDictAt(i))
            if (a->KeyExist("FT"))
                names << QString::fromLatin1(a->GetStringBy("T").c_str());
    return names;
}

}  // namespace

class TestPastePlacement : public QObject {
    Q_OBJECT
    ScratchFolder dir;

private slots:
    void initTestCase() { FPDF_InitLibrary(); InstallProbedPages(); }

    void plan_data() {
        QTest::addColumn<QPointF>("mouse");
        QTest::addColumn<bool>("atMouse");
        QTest::addColumn<QPointF>("first");   // centre of the item copied at (10, 10, 40, 20)
        QTest::addColumn<QPointF>("second");  // centre of the item copied at (100, 50, 20, 20)
        // Union (10, 10)-(120, 70), centre (65, 40).
        QTest::newRow("at the mouse") << QPointF(300, 300) << true << QPointF(265, 280) << QPointF(345, 320);
        QTest::newRow("mouse outside the page: copied place")
            << QPointF(900, 300) << true << QPointF(30, 20) << QPointF(110, 60);
        // The union is 110 wide, so centred on x = 640 it spans 585 to 695 and still overlaps a
        // page 612 wide. The mouse itself is off the page, and the second item lands wholly
        // outside it; the union as a whole decides.
        QTest::newRow("union still meets the page") << QPointF(640, 300) << true << QPointF(605, 280)
                                                    << QPointF(685, 320);
        QTest::newRow("at copy position") << QPointF(300, 300) << false << QPointF(30, 20) << QPointF(110, 60);
    }
    void plan() {
        QFETCH(QPointF, mouse);
        QFETCH(bool, atMouse);
        QFETCH(QPointF, first);
        QFETCH(QPointF, second);
        const QVector<PageCopyRecord> records = {RecordAt(QRectF(10, 10, 40, 20)), RecordAt(QRectF(100, 50, 20, 20))};
        // One offset serves the whole set, which keeps the items' distances from each other. For
        // the mouse at (300, 300) the union's centre (65, 40) moves by (235, 260), so the first
        // centre goes from (30, 20) to (265, 280) and the second from (110, 60) to (345, 320).
        const PastePlan plan = PlanPaste(records, mouse, QRectF(0, 0, 612, 792), atMouse);
        QCOMPARE(PastedItemCentre(records[0], plan), first);
        QCOMPARE(PastedItemCentre(records[1], plan), second);
    }

    // Dots per metre become whole dots per inch by cutting off the fraction: 3780 * 0.0254 = 96.01
    // gives 96 and 72 / 96 = 0.75 points per pixel, while 11811 * 0.0254 = 299.9994 gives 299.
    void imageSize_data() {
        QTest::addColumn<int>("dotsPerMetre");
        QTest::addColumn<double>("pointsPerPixel");
        QTest::newRow("96 dpi") << 3780 << 0.75;
        QTest::newRow("300 dpi truncates to 299") << 11811 << 72.0 / 299;
        // 78 * 0.0254 = 1.98 is cut to 1. The expected answer is one point per pixel, not 72, so a
        // resolution of 1 counts as unknown just as 0 does.
        QTest::newRow("1 dpi") << 78 << 1.0;
        QTest::newRow("0 dpi") << 20 << 1.0;
    }
    void imageSize() {
        QFETCH(int, dotsPerMetre);
        QFETCH(double, pointsPerPixel);
        QImage image(200, 100, QImage::Format_RGB32);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        QCOMPARE(PastedImageSize(image), QSizeF(200 * pointsPerPixel, 100 * pointsPerPixel));
    }

    void pastePosition() {
        // Centred on the cursor while it meets the page, else on the page's centre; pixels.
        QCOMPARE(PastePosition(QSizeF(100, 50), QPointF(200, 300), QSizeF(612, 792), 2.0), QPointF(400, 600));
        // 100 wide around x = -60 ends at -10, clear of the page, so the centre (306, 396) is
        // used, doubled by the zoom.
        QCOMPARE(PastePosition(QSizeF(100, 50), QPointF(-60, 300), QSizeF(612, 792), 2.0), QPointF(612, 792));
        // Around x = -40 the item reaches to 10, which is enough overlap to stay at the cursor.
        QCOMPARE(PastePosition(QSizeF(100, 50), QPointF(-40, 300), QSizeF(612, 792), 1.0), QPointF(-40, 300));
    }

    // Text and a form field copied from another document, pasted at their copy position onto two
    // pages by the page view: each page gets its own objects, the field a free name.
    void pasteIntoPages() {
        // The extra objects are numbered from 1000 in list order: the widget is 1000 and the form
        // dictionary that lists it is 1001, as the references in the page and the catalog expect.
        const QList<QByteArray> sourceObjects = {
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [300 600 420 620] /F 4 "
            "/DA (/Helv 10 Tf 0 g) /V (copied) >>",
            "<< /Fields [1000 0 R] >>"};
        QVector<FixturePage> sourcePages = {{QSizeF(612, 792), "Copied words", 0, "/Annots [1000 0 R]"}};
        const QString sourcePath = dir.Path("source.pdf");
        QVERIFY(WriteFixturePdf(sourcePath, sourcePages, "/AcroForm 1001 0 R", sourceObjects));
        // The target already has a field called Name.
        const QList<QByteArray> targetObjects = {
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [36 36 136 56] /F 4 /P 10 0 R >>",
            "<< /Fields [1000 0 R] >>"};
        QVector<FixturePage> targetPages = NumberedPages(2);
        targetPages[0].extra = "/Annots [1000 0 R]";
        const QString targetPath = dir.Path("target.pdf");
        QVERIFY(WriteFixturePdf(targetPath, targetPages, "/AcroForm 1001 0 R", targetObjects));

        auto* sourceArea = new TestScrollArea;
        QPDFDocument* source = NewControllerIn(sourceArea);
        QCOMPARE(source->LoadPDF(sourcePath, QString()), 0);
        CPDF_Page* sourcePage = source->GetCPDFPage(0);
        QVERIFY(sourcePage);
        // Page objects can be fetched once the content is parsed; loading the page does not
        // promise that it has been.
        if (!sourcePage->IsParsed())
            sourcePage->ParseContent();
        const CFX_FloatRect box = sourcePage->GetPageBBox();
        QVector<PageCopyRecord> records;
        CPDF_PageObject* text = sourcePage->GetObjectAt(0);
        QVERIFY(text && text->IsText());
        PageCopyRecord textRecord;
        // The record holds a clone and owns it, so the copy does not depend on the source page
        // keeping its object.
        textRecord.object = std::shared_ptr<CPDF_PageObject>(text->Clone().release());
        textRecord.sourceDocument = source->GetCPDFDocument();
        textRecord.sourceRect = PageRectToView(text->GetBBox(), 0, box);
        records << textRecord;
        CPDF_Dictionary* field = sourcePage->GetFormDict()->GetArrayBy("Annots")->GetDictAt(0);
        PageCopyRecord fieldRecord;
        fieldRecord.annotation = std::shared_ptr<CPDF_Dictionary>(field->CloneDictionary().release());
        fieldRecord.sourceDocument = source->GetCPDFDocument();
        fieldRecord.sourceRect = PageRectToView(field->GetArrayBy("Rect")->GetRect(), 0, box);
        records << fieldRecord;

        auto* area = new TestScrollArea;
        QPDFDocument* doc = NewControllerIn(area);
        QCOMPARE(doc->LoadPDF(targetPath, QString()), 0);
        // Index 7 does not exist in a two-page target. It must be passed over without spoiling the
        // paste into pages 0 and 1.
        doc->PasteObjects(records, true, {0, 1, 7}, true);
        QCOMPARE(doc->CurrentPage(), 0);
        // Names are kept unique over the whole document: Name is taken by the target's own field,
        // so page 0 gets Name_1, and page 1, which has no field yet, still gets Name_2.
        QCOMPARE(FieldNames(doc->GetCPDFPage(0)), QStringList({"Name", "Name_1"}));
        QCOMPARE(FieldNames(doc->GetCPDFPage(1)), QStringList({"Name_2"}));
        // At the copy position the text's bounds sit where they were copied from.
        for (int i : {0, 1}) {
            CPDF_Page* page = doc->GetCPDFPage(i);
            // A pasted object is added at the end of the page's list, behind the page's own text.
            CPDF_PageObject* pasted = page->GetObjectAt(page->CountObjects() - 1);
            QVERIFY(pasted && pasted->IsText());
            // Each page must hold its own clone; an object shared with the record would have two
            // owners.
            QVERIFY(pasted != records[0].pastedObject.get());
            const QRectF placed = PageRectToView(pasted->GetBBox(), 0, page->GetPageBBox());
            QVERIFY2((placed.center() - records[0].sourceRect.center()).manhattanLength() < 0.5,
                     qPrintable(QString("%1,%2").arg(placed.center().x()).arg(placed.center().y())));
        }
        // A second insertion of the same pasted annotation is refused.
        QVERIFY(!InsertPastedAnnotation(doc->GetCPDFPage(1), doc->GetCPDFDocument(), records[1], QPointF(), 0));

        delete sourceArea;  // the source closes before the target is saved
        const QString saved = dir.Path("pasted.pdf");
        QVERIFY(doc->SaveFile(saved, nullptr, false));
        int rc = 0;
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        const QPointF copied = WordTopLeft(sourcePath, 1, "Copied");
        // Without this check, a word missing from both files would give (-1, -1) twice and pass
        // the comparison below.
        QVERIFY(copied.x() > 0);
        // pdftotext counts pages from 1, so these are pages 0 and 1 of the controller.
        for (int page : {1, 2}) {
            const QPointF at = WordTopLeft(saved, page, "Copied");
            QVERIFY2((at - copied).manhattanLength() < 1, qPrintable(QString("%1,%2").arg(at.x()).arg(at.y())));
        }
        // Read back from the saved file, this shows that the new names were written and not just
        // held in memory.
        const QString fields = RunTool("qpdf", {"--json", "--json-key=acroform", saved});
        QVERIFY2(fields.contains("\"Name_1\"") && fields.contains("\"Name_2\""), qPrintable(fields));
        delete area;
    }

    // An image pasted with the cursor away from the page goes to the page's centre, at its size
    // by its resolution.
    void pasteImage() {
        const QString path = dir.Path("image-target.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(1)));
        auto* area = new TestScrollArea;
        QPDFDocument* doc = NewControllerIn(area);
        QCOMPARE(doc->LoadPDF(path, QString()), 0);
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        QCursor::setPos(-20000, -20000);
        // The expected place depends on the cursor being off the page, so the test has no meaning
        // on a platform that ignores setPos.
        if (QCursor::pos() != QPoint(-20000, -20000))
            QSKIP("the platform does not move the cursor");
        doc->PasteImage(image, false, {});
        CPDF_Page* page = doc->GetCPDFPage(0);
        CPDF_PageObject* pasted = page->GetObjectAt(page->CountObjects() - 1);
        QVERIFY(pasted && pasted->IsImage());
        const CFX_FloatRect bbox = pasted->GetBBox();
        // 3780 dots per metre is 96 dpi, so 200 by 100 pixels become 150 by 75 points.
        QVERIFY(std::abs(bbox.Width() - 150) < 0.01 && std::abs(bbox.Height() - 75) < 0.01);
        QVERIFY(std::abs((bbox.left + bbox.right) / 2 - 306) < 0.01 && std::abs((bbox.bottom + bbox.top) / 2 - 396) < 0.01);
        const QString saved = dir.Path("image-pasted.pdf");
        QVERIFY(doc->SaveFile(saved, nullptr, false));
        int rc = 0;
        RunTool("qpdf", {"--check", saved}, &rc);
        QCOMPARE(rc, 0);
        // The width and height columns of pdfimages show that the image is stored with its own 200
        // by 100 pixels, whatever its size on the page.
        QVERIFY(QRegularExpression("\\b200\\s+100\\b").match(RunTool("pdfimages", {"-list", saved})).hasMatch());
        delete area;
    }
};

QTEST_MAIN(TestPastePlacement)
#include "tst_pasteplacement.moc"
