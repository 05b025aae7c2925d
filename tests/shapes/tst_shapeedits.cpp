// Edit, save, judge: each kind of page object is moved, resized, turned and restyled through its
// shape on fixture and corpus pages, the page is written back by the content writer, and the
// saved file is judged by qpdf, pdftotext, two outside renderers and our own render before saving.
#include <QtTest>

#include "engine/font/cpdf_docpagedata.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapefixtures.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapepath.h"
#include "shapes/pdfshapeshading.h"
#include "shapes/pdfshapetext.h"

using namespace shapetest;

namespace {

// The same resolution goes to our render, mutool and pdftoppm, so that the pictures match in size:
// a 300 point page is about 208 pixels wide.
constexpr double kDpi = 50;

// One page holding every kind: two texts, a stroked and filled path, an image, a shading and a
// form XObject. rotate gives the page a /Rotate.
QByteArray AllKindsPage(int rotate = 0) {
    // Each q and Q pair keeps its matrix, colours and clip from the objects that follow. The
    // shading needs its clip: sh paints the whole clip area, so the 100 by 60 rectangle is what
    // gives it bounds.
    const QByteArray content =
        "BT /F0 14 Tf 20 250 Td (Shapes on a page) Tj ET\n"
        "BT /F0 12 Tf 20 220 Td (second text) Tj ET\n"
        "q 0 0 1 rg 1 0 0 RG 3 w 30 100 80 60 re B Q\n"
        "q 60 0 0 40 150 150 cm /Im0 Do Q\n"
        "q 150 30 100 60 re W n /Sh0 sh Q\n"
        "q 1 0 0 1 200 220 cm /Fm0 Do Q\n";
    QByteArray pixels;
    for (int i = 0; i < 16; ++i)
        pixels += (i % 3 == 0) ? QByteArray("\xE0\x20\x20", 3) : QByteArray("\x20\x80\xE0", 3);
    // Objects are numbered by their place in the list, so the page refers to its content as 4 0 R,
    // the image as 5 and the form as 6. Inserting an entry anywhere but at the end breaks these
    // references.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Rotate " + QByteArray::number(rotate) +
            " /Resources << /Font << /F0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
            "/WinAnsiEncoding >> >> /XObject << /Im0 5 0 R /Fm0 6 0 R >> /Shading << /Sh0 << /ShadingType 2 "
            "/ColorSpace /DeviceRGB /Coords [150 0 250 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] "
            "/C1 [0 0.6 0] /N 1 >> >> >> >> /Contents 4 0 R >>",
        Stream("", content),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 70 40]", "1 0 0 rg 0 0 70 40 re f 0 0 1 RG 4 w 5 5 60 30 re S")};
    return MakePdf(objects);
}

// The nth object of a type on the page.
CPDF_PageObject* NthOf(CPDF_Page* page, int type, int n) {
    for (int i = 0; i < page->CountObjects(); ++i) {
        CPDF_PageObject* object = page->GetObjectAt(i);
        // n only counts down on objects of the wanted type, because && stops at a mismatch. For n
        // = 1 the first text lowers it to 0 and the second is returned; too few objects give null.
        if (object->GetType() == type && n-- == 0)
            return object;
    }
    return nullptr;
}

QImage Checker(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ((x / 5 + y / 5) % 2) ? qRgb(230, 200, 20) : qRgb(40, 40, 160));
    return image;
}

// Makes the text two lines: the characters after the first blank go 16 points down.
bool SplitIntoTwoLines(PdfShapeText* text) {
    text->CollectChars(nullptr, false);
    const QString s = text->GetCurrentText();
    const int split = s.indexOf(' ');
    if (split < 0)
        return false;
    QVector<CharItem> items;
    const QVector<QRectF> boxes = text->GetCharRectsCached();
    float x = 0;
    for (int i = 0; i < s.size(); ++i) {
        // The blank itself stays on the first line. In "Shapes on a page" the blank is at 6, so
        // the o at 7 restarts at x 0 and y -16.
        const bool second = i > split;
        if (i == split + 1)
            x = 0;
        items << CharItem{x, second ? -16.f : 0.f, text->GetCharCodes()[i], s[i].unicode()};
        // Each box width serves as the advance, which fits because the shape is made at scale 1.
        // value() gives an empty box past the end, so a missing one adds 0 and does not crash.
        x += float(boxes.value(i).width());
    }
    text->SetCharItems(items, true);
    text->ReflowChars(1.5);
    return text->GetText() == s;
}

}  // namespace

// Each row takes one edit through the whole path: write or copy the source, load it, edit one
// object through its shape, render, save, then compare the saved file with that render and with
// two outside ones.
class TestShapeEdits : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        QVERIFY(m_dir.isValid());
    }

    void editSaveJudge_data() {
        QTest::addColumn<QString>("source");  // "fixture", "fixture-rotated" or a corpus path
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("edit");
        // False only for the turned text, whose words pdftotext may read in another way or order
        // once the line stands upright.
        QTest::addColumn<bool>("keepsText");
        const int T = CPDF_PageObject::TEXT, P = CPDF_PageObject::PATH, I = CPDF_PageObject::IMAGE,
                  S = CPDF_PageObject::SHADING, F = CPDF_PageObject::FORM;
        const QString fx = QStringLiteral("fixture");
        struct Row {
            const char* name;
            QString source;
            int type;
            int nth;
            const char* edit;
            bool keepsText;
        } rows[] = {
            {"move path", fx, P, 0, "move", true},
            {"move image", fx, I, 0, "move", true},
            {"move text", fx, T, 0, "move", true},
            {"move shading", fx, S, 0, "move", true},
            {"move container", fx, F, 0, "move", true},
            {"resize path", fx, P, 0, "resize", true},
            {"resize image", fx, I, 0, "resize", true},
            {"resize text", fx, T, 1, "resize", true},
            {"resize shading", fx, S, 0, "resize", true},
            {"resize container", fx, F, 0, "scale", true},
            {"rotate path", fx, P, 0, "rotate", true},
            {"rotate image", fx, I, 0, "rotate", true},
            {"rotate text", fx, T, 1, "rotate", false},
            {"rotate shading", fx, S, 0, "rotate", true},
            {"rotate container", fx, F, 0, "rotate", true},
            {"recolour path", fx, P, 0, "recolour", true},
            {"recolour text", fx, T, 0, "recolour", true},
            {"opacity and line width", fx, P, 0, "opacity", true},
            {"text font", fx, T, 0, "font", true},
            {"text size", fx, T, 1, "size", true},
            {"text spacing", fx, T, 1, "spacing", true},
            {"re-lay two-line text", fx, T, 0, "two lines", true},
            {"replace image", fx, I, 0, "replace", true},
            {"delete path node", fx, P, 0, "delete node", true},
            {"container to gray", fx, F, 0, "gray", true},
            {"rotated page: move path", "fixture-rotated", P, 0, "move", true},
            {"rotated page: resize image", "fixture-rotated", I, 0, "resize", true},
            {"corpus: move text", "samples/001-trivial/minimal-document.pdf", T, 0, "nudge", true},
            {"corpus: optimise image", "samples/003-pdflatex-image/pdflatex-image.pdf", I, 0, "optimise", true},
            {"corpus: rotate image", "samples/003-pdflatex-image/pdflatex-image.pdf", I, 0, "rotate", true},
        };
        for (const Row& r : rows)
            QTest::newRow(r.name) << r.source << r.type << r.nth << QString(r.edit) << r.keepsText;
    }

    void editSaveJudge() {
        QFETCH(QString, source);
        QFETCH(int, type);
        QFETCH(int, nth);
        QFETCH(QString, edit);
        QFETCH(bool, keepsText);
        // Runs of other characters become one dash, so "rotated page: move path" gives
        // rotated-page-move-path. The tag starts every file name of the row, so two rows whose
        // tags came out equal would share files in m_dir.
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "-");
        const QString original = m_dir.filePath(tag + "-original.pdf");
        if (source.startsWith("fixture")) {
            // f lives only in this block; leaving it closes the file, so the bytes are on disk
            // before ReadFile opens it again.
            QFile f(original);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(AllKindsPage(source.endsWith("rotated") ? 90 : 0));
        } else {
            const QString path = (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/")) + source;
            if (!QFile::exists(path))
                QSKIP("corpus file missing");
            // QFile::copy does not overwrite, so a leftover from an earlier run of the row has to
            // go first.
            QFile::remove(original);
            QVERIFY(QFile::copy(path, original));
        }
        LoadedDoc pdf(ReadFile(original));
        CPDF_Page* page = pdf.LoadPage(0);
        QVERIFY(page);
        CPDF_PageObject* object = NthOf(page, type, nth);
        QVERIFY2(object, "no such object on the page");
        // The shape gets this box by address, and box is declared before it, so the shape is
        // destroyed first. pdf, declared earlier still, outlives both, along with the page object
        // being edited.
        const CFX_FloatRect box = page->GetPageBBox();
        std::unique_ptr<PDFShape> shape(CreatePageObjectShape(object, &box, 0, 1.0, page->GetPageRotation()));
        QVERIFY(shape);
        const QRectF before = shape->GetRectF();

        if (edit == "move" || edit == "nudge") {
            // Fixture objects stand alone; a corpus line only moves a little, keeping its neighbours.
            const QPointF delta = edit == "move" ? QPointF(15, 10) : QPointF(2, 1);
            // The move is given in page space as shown, so on the fixture turned by 90 degrees the
            // top left corner must shift by the same (15, 10) as on the upright one.
            shape->MoveByPageDelta(delta);
            QVERIFY(QLineF(shape->GetRectF().topLeft(), before.topLeft() + delta).length() < 1e-3);
        } else if (edit == "resize") {
            shape->SetWidth(before.width() * 1.4);
            QVERIFY(qAbs(shape->GetRectF().width() - before.width() * 1.4) < 0.5);
            QVERIFY(qAbs(shape->GetRectF().left() - before.left()) < 0.01);
        } else if (edit == "scale") {
            shape->Scale(1.5, 1.5);
            QVERIFY(qAbs(shape->GetRectF().width() - before.width() * 1.5) < 0.01);
        } else if (edit == "rotate") {
            shape->Rotate(90);
            QVERIFY(qAbs(shape->GetRectF().width() - before.height()) < 0.6);
        } else if (edit == "recolour") {
            // Both setters are called whatever the kind, and the check accepts either fill: a path
            // should end up green and a text red.
            shape->SetPathColors(QColor(0, 160, 0), QColor(120, 0, 120));
            shape->SetTextColors(QColor(200, 0, 0), QColor(0, 0, 0));
            QVERIFY(shape->GetFillColor() == QColor(0, 160, 0) || shape->GetFillColor() == QColor(200, 0, 0));
        } else if (edit == "opacity") {
            shape->SetOpacity(0.4);
            shape->SetLineWidth(8);
            QCOMPARE(shape->GetLineWidth(), 8.0);
        } else if (edit == "font") {
            auto* text = static_cast<PdfShapeText*>(shape.get());
            // The cast is unchecked and relies on the table pairing this edit with a TEXT row; the
            // image, path and container casts below rely on their rows in the same way.
            CPDF_Font* times = CPDF_DocPageData::FromDocument(pdf.doc())->AddStandardFont("Times-Roman", false);
            QString reason;
            QVERIFY2(text->SetFont(times, &reason), qPrintable(reason));
        } else if (edit == "size") {
            shape->SetFontSize(18);
        } else if (edit == "spacing") {
            shape->SetTextSpacing(6, 1.5);
        } else if (edit == "two lines") {
            QVERIFY(SplitIntoTwoLines(static_cast<PdfShapeText*>(shape.get())));
        } else if (edit == "replace") {
            QVERIFY(static_cast<PdfShapeImage*>(shape.get())->SetImage(Checker(40, 40), false, false, pdf.doc()));
        } else if (edit == "optimise") {
            OptimizeOptions options;
            options.optimiseColour = true;
            // Low enough that the picture is resampled: a JPEG kept at its size is left alone.
            options.colourDpi = 24;
            options.colourFormat = 1;
            options.jpegQuality = 85;
            QVERIFY(static_cast<PdfShapeImage*>(shape.get())->OptimizeImage(options, pdf.doc(), QImage(), false));
        } else if (edit == "delete node") {
            auto* path = static_cast<PdfShapePath*>(shape.get());
            const int count = path->GetPointCount();
            const QList<QRect> nodes = path->GetNodeRects(nullptr);
            QVERIFY(nodes.size() > 2);
            // HitNode grabs the node that DeleteGrabbedNode then removes, so the order is fixed.
            // The hit point is the centre of the second node's own box, and the size check above
            // makes sure that it exists.
            QVERIFY(path->HitNode(nodes[1].center(), true));
            QVERIFY(path->DeleteGrabbedNode());
            QCOMPARE(path->GetPointCount(), count - 1);
        } else if (edit == "gray") {
            auto* container = static_cast<PDFShape_Container*>(shape.get());
            // Children must be loaded before they can be counted or converted. With none, the
            // conversion would change nothing and the row would prove nothing.
            container->LoadChildren();
            QVERIFY(container->GetChildCount() > 0);
            container->ConvertToGray(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY).get());
            container->SetFormChanged();
        } else {
            // A misspelt edit must fail here, or the row would save an unedited page and pass.
            QFAIL("unknown edit");
        }

        // Our render of the edited page, then the page written back and saved.
        const QString edited = m_dir.filePath(tag + "-edited");
        const QString reopened = m_dir.filePath(tag + "-reopened");
        const QString mutool = m_dir.filePath(tag + "-mutool");
        const QString poppler = m_dir.filePath(tag + "-pdftoppm");
        for (const QString& d : {edited, reopened, mutool, poppler})
            QDir().mkpath(d);
        // Drawn before SavePage, so this picture shows the edit in memory, and a loss in writing
        // shows up as a difference from the reopened file.
        QVERIFY(RenderPage(page, kDpi).save(edited + "/page.png"));
        const QString out = m_dir.filePath(tag + ".pdf");
        QVERIFY(pdf.SavePage(out));

        QString report;
        QVERIFY2(QpdfClean(out, &report), qPrintable(report));
        // The edits work on the loaded document and are saved under another name, so the original
        // on disk still gives the words from before the edit.
        if (keepsText)
            QCOMPARE(Words(PdfToText(out, 1)), Words(PdfToText(original, 1)));
        QVERIFY(RenderFilePage(out, 0, kDpi).save(reopened + "/page.png"));
        // The same engine draws both pictures, so the limit is tight. The outside renderers below
        // draw edges and fonts differently and get ten times as much, 0.01.
        report = RenderMismatch(edited, reopened, "0.001");
        QVERIFY2(report.isEmpty(), qPrintable(report));
        Run("mutool", {"draw", "-q", "-r", QString::number(kDpi), "-o", mutool + "/page.png", out, "1"});
        // -cropbox makes pdftoppm draw the crop box instead of the media box, and -singlefile
        // keeps the page number out of the name, giving page.png.
        Run("pdftoppm", {"-cropbox", "-r", QString::number(kDpi), "-png", "-f", "1", "-l", "1", "-singlefile", out,
                         poppler + "/page"});
        for (const QString& reference : {mutool, poppler}) {
            report = RenderMismatch(reference, reopened, "0.01");
            QVERIFY2(report.isEmpty(), qPrintable(report));
        }
    }
};

QTEST_MAIN(TestShapeEdits)
#include "tst_shapeedits.moc"
