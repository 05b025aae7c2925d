// Generated form appearances: text drawn as glyph outlines (with installed faces for characters
// the field's font lacks) under an invisible text layer that other readers read, password
// substitutes, the outline routines themselves, and a fixture form with every kind whose
// appearances render alike by mutool draw, pdftoppm and our renderer.
#include <QImage>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/api/fpdfview.h"
#include "engine/font/cfx_font.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cpdf_rendercontext.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "tests/engine/forms/formfixture.h"

namespace {

// Loads a form fixture from memory, has CPDF_AppearanceGenerator make widget appearances and
// checks them as operator bytes, as text that pdftotext reads after flattening, and as pixels
// beside mutool and pdftoppm. The helpers support this: one returns the decoded N stream of a
// widget, the others reduce two images to the share of pixels that differ. The glyph outliner is
// installed once before the other slots run, and these load their own documents. Each
// CPDF_InterForm lives in an inner block, so that it is gone before its document is closed.
QByteArray NormalAppearance(CPDF_FormControl* control) {
    CPDF_Dictionary* ap = control->GetWidget()->GetDictBy("AP");
    CPDF_Stream* stream = ap ? ap->GetStreamBy("N") : nullptr;
    // A missing AP or N gives empty bytes. The callers notice, since a search in them finds
    // nothing and their checks for operators fail.
    if (!stream)
        return QByteArray();
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    // Copies the bytes, as the buffer belongs to `acc` and goes with it on return.
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

// Grey, lightly blurred image.
QVector<float> Grey(const QImage& image) {
    QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    QVector<float> out(g.width() * g.height());
    for (int y = 0; y < g.height(); ++y) {
        for (int x = 0; x < g.width(); ++x) {
            float sum = 0;
            // The mean over 3 by 3 pixels damps differences in anti-aliasing. A lone black pixel
            // on white rises from 0 to about 227, only 28 levels from its surroundings and so
            // below the 48 that Difference counts. At the border the edge pixel is repeated, which
            // keeps the divisor at 9.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += qGray(g.pixel(qBound(0, x + dx, g.width() - 1), qBound(0, y + dy, g.height() - 1)));
            out[y * g.width() + x] = sum / 9;
        }
    }
    return out;
}

// Fraction of pixels differing by more than 48 grey levels.
double Difference(const QImage& a, const QImage& b) {
    int w = qMin(a.width(), b.width()), h = qMin(a.height(), b.height());
    // Renderers may round the page size differently, so up to two pixels either way are accepted.
    // Beyond that the result is 1, as if every pixel differed, and the caller's limit fails.
    if (qAbs(a.width() - b.width()) > 2 || qAbs(a.height() - b.height()) > 2)
        return 1;
    // Both images are cut to the common size from the top left corner, so that one index means the
    // same pixel in both lists.
    QVector<float> ga = Grey(a.copy(0, 0, w, h)), gb = Grey(b.copy(0, 0, w, h));
    int differing = 0;
    for (int i = 0; i < ga.size(); ++i)
        differing += qAbs(ga[i] - gb[i]) > 48 ? 1 : 0;
    return double(differing) / ga.size();
}

}  // namespace

class TestFormAppearances : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QtGlyphOutliner::Install(); }
    void outlineRoutines();
    void textIsGlyphOutlines_data();
    void textIsGlyphOutlines();
    void passwordShowsSubstitutes();
    void flattenedValueReads_data();
    void flattenedValueReads();
    void fixtureRendersAlike();
};

void TestFormAppearances::outlineRoutines() {
    QtGlyphOutliner outliner;
    QPainterPath path;
    path.moveTo(1, 2);
    path.lineTo(3.5, 4);
    path.cubicTo(5, 6, 7, 8, 9, 10);
    // The three points of a cubic become one `c` line. No fill operator follows here;
    // GlyphOutline, tested below, ends its own output with `f`.
    QCOMPARE(outliner.PathOperators(path).str(), std::string("1 2 m\n3.5 4 l\n5 6 7 8 9 10 c\n"));

    CFX_Font font;
    QVERIFY(font.LoadSubst("Helvetica", false, PDFFONT_NONSYMBOLIC, 400, 0, FXFONT_ANSI_CHARSET, false));
    // A FreeType face has one current glyph slot. Holding the lock to the end of the slot keeps
    // another user of the face from loading a glyph between these calls.
    std::lock_guard<std::recursive_mutex> lock(font.GetFaceLock());
    // A negative start value shows whether the call below wrote an advance at all.
    double advance = -1;
    CFX_ByteString ell = outliner.GlyphOutline(font.GetFace(), font.GlyphFromUnicode('l'), 12, 10, 20, &advance);
    QString ops = QString::fromLatin1(ell.c_str());
    QVERIFY(ops.endsWith("f\n"));
    QVERIFY(QRegularExpression("^[-0-9.]+ [-0-9.]+ m\n").match(ops).hasMatch());
    // PDF has no operator for quadratic curves, so outlines with such curves must arrive as cubic
    // `c` segments. Any other line ending means that an unexpected operator was written.
    for (const QString& line : ops.split('\n', Qt::SkipEmptyParts))
        QVERIFY2(line == "f" || line.endsWith(" m") || line.endsWith(" l") || line.endsWith(" c"), qPrintable(line));
    QVERIFY(advance > 0 && advance < 12);
    // The glyph sits at the pen position.
    double first = ops.section(' ', 0, 0).toDouble();
    // The first number is the x of the opening move. With the pen at 10 and a size of 12 it must
    // lie from 10 up to 22; an outline without the pen offset would start near 0.
    QVERIFY(first >= 10 && first < 10 + 12);
    advance = -1;
    QVERIFY(outliner.GlyphOutline(font.GetFace(), font.GlyphFromUnicode(' '), 12, 0, 0, &advance).IsEmpty());
    // A glyph without contours gives an empty string and leaves the advance as it was, so a caller
    // cannot take the width of a space from this call.
    QCOMPARE(advance, -1.0);
}

void TestFormAppearances::textIsGlyphOutlines_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("latin") << QString::fromUtf8("Grüße 123");
    QTest::newRow("cyrillic") << QString::fromUtf8("Привет");
    QTest::newRow("greek") << QString::fromUtf8("Γειά σου");
    QTest::newRow("cjk") << QString::fromUtf8("你好世界");
}

void TestFormAppearances::textIsGlyphOutlines() {
    QFETCH(QString, value);
    // The document reads from this buffer without copying it, so the bytes must outlive the
    // handle.
    QByteArray bytes = FormFixture();
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), nullptr);
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    {
        CPDF_InterForm form(doc);
        CPDF_FormField* field = form.GetField(0, L"name");
        QVERIFY(field->SetValue(CFX_WideString::FromQString(value)));
        QVERIFY(CPDF_AppearanceGenerator::GenerateField(field));
        QByteArray content = NormalAppearance(field->GetControl(0));
        // What is drawn is outlines: text operators only in the invisible layer, whose font is
        // the appearance's one resource.
        const int layer = content.indexOf("BT\n3 Tr\n");
        // Strictly greater than zero: the visible drawing has to come before the invisible layer.
        // A missing layer gives -1 and fails here too.
        QVERIFY(layer > 0);
        const int layerEnd = content.indexOf("ET\n", layer);
        QVERIFY(layerEnd > layer);
        // Cuts the layer out, from its BT to the end of its closing line; the 3 is the length of
        // ET and the newline. What remains must draw without text operators.
        const QByteArray drawn = content.left(layer) + content.mid(layerEnd + 3);
        for (const char* textOp : {"BT", "Tj", "TJ", "Tf", "ET", "Tr"})
            QVERIFY2(!drawn.contains(QByteArray(" ") + textOp + "\n") && !drawn.contains(QByteArray(textOp) + "\n"),
                     textOp);
        CPDF_Stream* stream = field->GetControl(0)->GetWidget()->GetDictBy("AP")->GetStreamBy("N");
        CPDF_Dictionary* resources = stream->GetDict()->GetDictBy("Resources");
        QVERIFY(resources && resources->GetCount() == 1 && resources->GetDictBy("Font")->GetCount() == 1);
        // The layer's codes mean nothing to a reader without this map to Unicode, and copying or
        // searching the field would fail.
        QVERIFY(resources->GetDictBy("Font")->GetDictBy("PardeelText")->GetStreamBy("ToUnicode"));
        // Every character of the value drew something: one filled outline per glyph at least.
        int glyphs = content.count("f\n") - content.count(" re\nf\n");
        // Spaces draw nothing and are left out: the Greek value has eight characters, seven of
        // them visible.
        int visible = value.count(QRegularExpression("\\S"));
        // At least as many, not exactly as many, since fills other than rectangles may add to the
        // count.
        QVERIFY2(glyphs >= visible, qPrintable(QString("%1 outlines for %2 characters").arg(glyphs).arg(visible)));
    }
    FPDF_CloseDocument(handle);
}

void TestFormAppearances::passwordShowsSubstitutes() {
    QByteArray bytes = FormFixture();
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), nullptr);
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    {
        CPDF_InterForm form(doc);
        CPDF_FormField* pass = form.GetField(0, L"pass");
        QVERIFY(pass->SetValue(L"abc"));
        QVERIFY(CPDF_AppearanceGenerator::GenerateField(pass));
        QByteArray first = NormalAppearance(pass->GetControl(0));
        QVERIFY(pass->SetValue(L"xyz"));
        QVERIFY(CPDF_AppearanceGenerator::GenerateField(pass));
        // Both values have three characters, so the appearances must match byte for byte. A
        // difference would mean that the password itself shows in the drawing or in the text
        // layer.
        QCOMPARE(NormalAppearance(pass->GetControl(0)), first);
        // Rules out that the comparison above passed on two empty streams.
        QVERIFY(first.contains("f\n"));
    }
    FPDF_CloseDocument(handle);
}

// A field of each kind, its appearance made anew and flattened into the page: pdftotext reads
// within the widget's rectangle what the outlines show, in their order (a password field its
// substitutes only).
void TestFormAppearances::flattenedValueReads_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");  // set before the appearance is made; empty: as in the file
    QTest::addColumn<QString>("reads");
    QTest::newRow("text") << "name" << QString::fromUtf8("Grüße an alle 123") << QString::fromUtf8("Grüße an alle 123");
    QTest::newRow("other scripts") << "addr.city" << QString::fromUtf8("Zürich Привет 你好") << QString::fromUtf8("Zürich Привет 你好");
    // One asterisk for each of the six characters; the value itself must not be readable.
    QTest::newRow("password") << "pass" << "secret" << "******";
    // Comb cells lie far apart: readers split them into words, the characters stay in order.
    QTest::newRow("comb") << "comb" << "12345" << "1 2 3 4 5";
    QTest::newRow("multi-line, turned") << "notes" << QString()
                                        << "One line and a longer second line of text that wraps";
    QTest::newRow("list box") << "colors" << QString() << "Red Green Blue";
    QTest::newRow("combo box") << "size" << "L" << "L";
    QTest::newRow("push button") << "go" << QString() << "Go";
    // The symbol of a check box or radio button is its ZapfDingbats code, as readers read it.
    QTest::newRow("check box") << "agree" << QString() << QString::fromUtf8("✘");
    QTest::newRow("radio button") << "choice" << QString() << QString::fromUtf8("◆");
}

void TestFormAppearances::flattenedValueReads() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, reads);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext reads the flattened page");
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath("flat.pdf");
    QByteArray bytes = FormFixture();
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), nullptr);
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    CFX_FloatRect rect;
    {
        CPDF_InterForm form(doc);
        CPDF_FormField* f = form.GetField(0, CFX_WideString::FromQString(field));
        QVERIFY(f);
        if (!value.isEmpty())
            QVERIFY(f->SetValue(CFX_WideString::FromQString(value)));
        QVERIFY(CPDF_AppearanceGenerator::GenerateField(f));
        // The widget that shows the value: the one checked of a radio group.
        int shown = 0;
        for (int i = 0; i < f->CountControls(); ++i)
            shown = f->GetControl(i)->IsChecked() ? i : shown;
        // Kept by value and read before flattening, because pdftotext needs the rectangle after
        // the form and the document are gone.
        rect = f->GetControl(shown)->GetRect();
        // Has to run before the file is written; a result of zero would mean that no widget was
        // drawn into the page.
        QVERIFY(form.FlattenPage(doc->GetPage(0)) > 0);
        CFX_SafeFileWrite out(pdfPath.toStdString());
        CPDF_Creator creator(doc);
        // Commit runs only if Create succeeded, and both come before pdftotext opens the file.
        QVERIFY(creator.Create(&out, 0) && out.Commit());
    }
    FPDF_CloseDocument(handle);
    // The widget's rectangle, from the top of the 500-point page.
    QProcess p;
    // Without a resolution argument pdftotext counts 72 pixels to the inch, so its units are
    // points, measured from the top. A top edge at 460 becomes y 40. The conversion to int cuts
    // fractions off, and the extra 1 in width and height makes up for that.
    p.start("pdftotext", {"-x", QString::number(int(rect.left)), "-y", QString::number(int(500 - rect.top)), "-W",
                          QString::number(int(rect.Width() + 1)), "-H", QString::number(int(rect.Height() + 1)),
                          pdfPath, "-"});
    QVERIFY(p.waitForFinished(60000));
    // simplified() turns line breaks and the form feed at the end of the page into single blanks
    // or drops them, so wrapped text and list rows compare as one line.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).simplified(), reads);
}

void TestFormAppearances::fixtureRendersAlike() {
    bool mutool = !QStandardPaths::findExecutable("mutool").isEmpty();
    bool pdftoppm = !QStandardPaths::findExecutable("pdftoppm").isEmpty();
    // One tool is enough to run the test; the comparison with the absent one is then left out.
    if (!mutool && !pdftoppm)
        QSKIP("neither mutool nor pdftoppm is installed");
    QTemporaryDir dir;
    QString pdfPath = dir.filePath("fixture.pdf");
    QByteArray bytes = FormFixture();
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), nullptr);
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    {
        CPDF_InterForm form(doc);
        QVERIFY(form.GetField(0, L"size")->SetValue(L"L"));
        QVERIFY(form.GetField(0, L"addr.city")->SetValue(L"Zürich Привет"));
        for (int i = 0; i < form.CountFields(); ++i)
            CPDF_AppearanceGenerator::GenerateField(form.GetField(i));
        CFX_SafeFileWrite out(pdfPath.toStdString());
        CPDF_Creator creator(doc);
        QVERIFY(creator.Create(&out, 0) && out.Commit());
    }
    // Ours: the page with its annotations, widgets included, as a viewer without the form-fill
    // layer shows it.
    auto pagePtr = std::make_unique<CPDF_Page>(doc, doc->GetPage(0));
    CPDF_Page& page = *pagePtr;
    page.ParseContent();
    // One pixel per point, the same scale as the 72 dpi asked of both tools below.
    int w = int(page.GetPageWidth()), h = int(page.GetPageHeight());
    QImage ours(w, h, QImage::Format_RGB32);
    // The page paints no paper of its own. Without the white ground, untouched pixels would be
    // undefined and differ from the white of the other renderers.
    ours.fill(Qt::white);
    {
        auto docData = std::make_shared<CPDF_DocRenderData>(doc);
        CPDF_RenderContext context(&page, docData);
        CFX_DIBitmap bitmap;
        // The bitmap is laid over the pixels of `ours` with the image's own line length, so
        // rendering fills the image directly and `ours` must outlive the bitmap.
        bitmap.Create(w, h, FXDIB_Rgb32, ours.bits(), ours.bytesPerLine());
        CFX_FxgeDevice device;
        QVERIFY(device.Attach(&bitmap));
        CPDF_RenderOptions options;
        options.SetFromCallerFlags(FPDF_ANNOT);
        CFX_Matrix matrix;
        page.GetDisplayMatrix(matrix, 0, 0, w, h, 0);
        context.AppendLayer(&page, matrix);
        // Added after the page layer, so that the widgets are drawn over the page content.
        context.AppendAnnotLayers(&page, matrix, &options, true);
        CPDF_ProgressiveRenderer renderer(&context, &device, &options);
        // No pause object is given and no later call continues the work, so this one call has to
        // render everything.
        renderer.Start(nullptr);
    }
    // The page was built on the document and must go before it is closed.
    pagePtr.reset();
    FPDF_CloseDocument(handle);

    // The temporary folder vanishes at the end of the test; this variable names a folder that
    // keeps our render and the PDF for a look by eye.
    if (!qEnvironmentVariableIsEmpty("FORMS_KEEP_RENDERS"))
    {
        ours.save(qEnvironmentVariable("FORMS_KEEP_RENDERS") + "/ours.png");
        QFile::copy(pdfPath, qEnvironmentVariable("FORMS_KEEP_RENDERS") + "/fixture.pdf");
    }
    if (mutool) {
        QProcess p;
        p.start("mutool", {"draw", "-q", "-r", "72", "-o", dir.filePath("mutool.png"), pdfPath, "1"});
        QVERIFY(p.waitForFinished(60000));
        QImage ref(dir.filePath("mutool.png"));
        QVERIFY(!ref.isNull());
        double diff = Difference(ours, ref);
        QVERIFY2(diff < 0.01, qPrintable(QString("mutool: %1 of the pixels differ").arg(diff)));
    }
    if (pdftoppm) {
        QProcess p;
        // pdftoppm takes a root name and adds the extension itself; -singlefile leaves out the
        // page number, which gives the poppler.png read below.
        p.start("pdftoppm", {"-r", "72", "-png", "-singlefile", pdfPath, dir.filePath("poppler")});
        QVERIFY(p.waitForFinished(60000));
        QImage ref(dir.filePath("poppler.png"));
        QVERIFY(!ref.isNull());
        double diff = Difference(ours, ref);
        QVERIFY2(diff < 0.01, qPrintable(QString("pdftoppm: %1 of the pixels differ").arg(diff)));
    }
}

QTEST_MAIN(TestFormAppearances)
#include "tst_form_appearances.moc"
