// Every annotation of every corpus file becomes a shape; the run counts them per type and lists
// the subtypes that no type stands for.
#include <QHash>
#include <QtTest>

#include <map>

#include "annotfixture.h"
#include "tests/engine/corpusrows.h"
#include "tests/rendercompare.h"
#include "shapes/annotshape.h"

using namespace annotfixture;

namespace {

// Both totals are global because they add up over all rows of everyAnnotationBecomesAShape and are
// printed once, in cleanupTestCase.
std::map<int, int> g_counts;
QMap<QString, int> g_unknown;

// The environment variable replaces the default directory, which is the parent of the corpus; the
// tool is looked for in "tools" below either one.
QString SharedTool(const QString& name) {
    return qEnvironmentVariable("PARDEEL_SHARED_DIR", (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/.."))) + "/tools/" + name;
}

QString ReferenceRenderTool() {
    return SharedTool("reference-render.sh");
}

// Files whose first page pdftoppm draws unlike mutool draw and us before any edit, and why; for
// these mutool draw alone judges the edited render.
QString PdftoppmDiffers(const QString& file) {
    // The keys must be spelled exactly like the rows of editsSaveCleanly_data. For any other file
    // value() gives an empty string, which the caller reads as "compare with pdftoppm too".
    static const QHash<QString, QString> known{
        {"samples/024-annotations/annotated_pdf.pdf",
         "the unedited page already differs by 0.39%: pdftoppm places the text about a pixel off and draws "
         "the box around \"Not highlighted\" darker"},
        {"samples/012-libreoffice-form/libreoffice-form.pdf",
         "the form asks for NeedAppearances, so pdftoppm draws every field by its own rules instead of the "
         "appearance streams (1.41% on the unedited page)"}};
    return known.value(file);
}

}  // namespace

class TestAnnotCorpus : public QObject {
    Q_OBJECT
private slots:
    void everyAnnotationBecomesAShape_data();
    void everyAnnotationBecomesAShape();
    void editsSaveCleanly_data();
    void editsSaveCleanly();
    void cleanupTestCase();
};

void TestAnnotCorpus::everyAnnotationBecomesAShape_data() {
    QTest::addColumn<QString>("path");
    // The row is named by the path relative to the corpus, so test output does not depend on where
    // the corpus lies, while the value keeps the path to open.
    for (const QString& file : CorpusFiles())
        QTest::newRow(qPrintable(QDir(QString::fromUtf8(PARDEEL_CORPUS_DIR)).relativeFilePath(file))) << file;
}

void TestAnnotCorpus::everyAnnotationBecomesAShape() {
    QFETCH(QString, path);
    FPDF_InitLibrary();
    FPDF_DOCUMENT handle = FPDF_LoadDocument(QFile::encodeName(path).constData(), nullptr);
    if (!handle)
        QSKIP("not opened without a password, or not a PDF");
    CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(handle);
    FPDF_FORMFILLINFO info;
    // Zeroing leaves every callback null, so version has to be set afterwards. PDFium keeps using
    // this structure until the form environment is closed, which is why it lives as long as the
    // function.
    std::memset(&info, 0, sizeof(info));
    info.version = 1;
    FPDF_FORMHANDLE form = FPDFDOC_InitFormFillEnvironment(handle, &info);
    CPDFSDK_Document* sdk = form ? reinterpret_cast<CPDFDoc_Environment*>(form)->GetSDKDocument() : nullptr;
    QVERIFY(sdk);
    // Only the first 50 pages are visited, which bounds the run on long documents; the printed
    // totals therefore leave out later pages.
    const int pages = std::min(pdf->GetPageCount(), 50);
    for (int p = 0; p < pages; ++p) {
        CPDF_Dictionary* pageDict = pdf->GetPage(p);
        if (!pageDict)
            continue;
        auto page = std::make_unique<CPDF_Page>(pdf, pageDict);
        CPDFSDK_PageView* view = sdk->GetPageView(page.get(), true);
        QVERIFY(view);
        const CFX_FloatRect box = page->GetPageBBox();
        const int rotation = page->GetPageRotation();
        std::vector<std::unique_ptr<AnnotShape>> shapes;
        for (int i = 0; i < view->CountAnnots(); ++i) {
            CPDFSDK_Annot* annot = view->GetAnnot(i);
            // Popups get no shape and are not counted, but the adoption loop below still offers
            // them to every shape.
            if (annot->GetSubType() == "Popup")
                continue;
            shapes.emplace_back(CreateAnnotShape(&box, 0, 1.5, rotation, annot));
            AnnotShape* shape = shapes.back().get();
            ++g_counts[shape->GetAnnotType()];
            if (shape->GetAnnotType() == AnnotUnknown)
                ++g_unknown[shape->GetSubtypeName()];
            shape->GetRects();
            shape->GetTypeName();
            shape->GetFullName();
            // A QRect is valid only if it is at least one pixel wide and high, so an annotation
            // with an empty or missing rectangle must still come out with a size.
            QVERIFY(shape->GetRect().isValid());
        }
        // A second pass, because the review state is read from the replies: every annotation of
        // the page is offered first, then the state is worked out.
        for (auto& shape : shapes) {
            for (int i = 0; i < view->CountAnnots(); ++i)
                shape->AdoptReply(view->GetAnnot(i));
            shape->UpdateReviewState();
        }
        // Taking down runs backwards: the shapes hold annotations of the view, so they go before
        // the view, and the view is removed by its page pointer while the page still exists.
        shapes.clear();
        sdk->RemovePageView(page.get());
    }
    // PDFium needs the form environment closed while its document is still open.
    FPDFDOC_ExitFormFillEnvironment(form);
    FPDF_CloseDocument(handle);
}

void TestAnnotCorpus::editsSaveCleanly_data() {
    QTest::addColumn<QString>("file");
    for (const char* file : {"samples/024-annotations/annotated_pdf.pdf", "samples/010-pdflatex-forms/pdflatex-forms.pdf",
                             "samples/012-libreoffice-form/libreoffice-form.pdf", "pdfjs/annotation-square-circle.pdf",
                             "pdfjs/annotation-highlight-without-appearance.pdf", "pdfjs/annotation-line-without-appearance.pdf",
                             "pdfjs/annotation-choice-widget.pdf", "pdfjs/annotation-tx2.pdf", "pdfjs/annotation-stamp.pdf"})
        QTest::newRow(file) << QString(file);
}

void TestAnnotCorpus::editsSaveCleanly() {
    // Colour, opacity, border, texts, review state, note icon, and the colours, captions, values,
    // options and default appearance of form fields: every annotation on the
    // first page, each followed by its appearance rebuild; the saved file must satisfy qpdf, and
    // mutool draw and pdftoppm must render its first page as we do.
    QFETCH(QString, file);
    const QString path = Corpus(file);
    if (!QFile::exists(path))
        QSKIP("not in the corpus");
    QTemporaryDir dir;
    const QString out = dir.filePath("edited.pdf");
    int edited = 0;
    {
        // The inner block ends the document's life before the outside tools and the second Doc
        // read the saved file.
        Doc doc(path);
        QVERIFY(doc.IsOpen());
        for (AnnotShape* shape : doc.shapes) {
            if (shape->IsWidget()) {
                shape->SetBackgroundColor(QColor(230, 240, 255));
                shape->SetBorderColor(Qt::darkBlue);
                if (shape->GetAnnotType() == AnnotTextField) {
                    shape->SetDA(Qt::darkRed, 11, "Helv");
                    shape->SetValue("edited");
                } else if (shape->GetAnnotType() == AnnotComboBox || shape->GetAnnotType() == AnnotListBox) {
                    // The first argument is the selected index, counted from 0, so "Second" with
                    // the export value "2" is chosen.
                    shape->SetOptions(1, {"First", "Second", "Third"}, {"1", "2", "3"});
                } else if (shape->GetAnnotType() == AnnotButton) {
                    shape->SetButtonCaption("Edited");
                }
            } else if (shape->IsLink()) {
                shape->SetColor(Qt::red);
                shape->SetBorderStyle(1);
            } else if (shape->IsLine()) {
                shape->SetCommentProperties(Qt::magenta, 0.6, 2, -1);
            } else {
                // Only a Text annotation has a note icon; the others pass -1 in its place.
                shape->SetCommentProperties(Qt::darkGreen, 0.7, 2, shape->GetAnnotType() == AnnotText ? 12 : -1);
                shape->SetCommentTexts("Edited", "Reviewer", "changed text");
                shape->SetReviewState(ReviewAccepted);
            }
            shape->RegenerateAppearance(1);
            ++edited;
        }
        QVERIFY(doc.Save(out, false));
    }
    int code = 0;
    const QString check = RunTool("qpdf", {"--check", out}, &code);
    if (code == -1)
        QSKIP("qpdf is not installed");
    // qpdf exits with 0 when it finds nothing and with 3 when it has only warnings. Warnings pass
    // because a corpus file may bring its own.
    QVERIFY2(code == 0 || code == 3, qPrintable(check));
    // Kept for the closing message, since each later RunTool call overwrites code.
    const int qpdfCode = code;
    const QString ours = dir.filePath("ours"), mutool = dir.filePath("mutool"), poppler = dir.filePath("pdftoppm");
    for (const QString& d : {ours, mutool, poppler})
        QDir().mkpath(d);
    const QString dpi = "50";
    RunTool((QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")),
            {"render", out, "--dpi", dpi, "--pages", "1-1", "--out", ours}, &code);
    QCOMPARE(code, 0);
    RunTool("/bin/sh", {ReferenceRenderTool(), out, mutool, dpi, "1-1"}, &code);
    QCOMPARE(code, 0);
    // With -singlefile pdftoppm adds no page number, so the name is given in full and the result
    // is edited-1.png. -cropbox renders the crop box instead of the media box.
    RunTool("pdftoppm", {"-cropbox", "-r", dpi, "-png", "-f", "1", "-l", "1", "-singlefile", out,
                         poppler + "/edited-1"},
            &code);
    QCOMPARE(code, 0);
    // The annotations are small against the page: at most 0.2% of the pixels may differ.
    const QString pdftoppmDiffers = PdftoppmDiffers(file);
    // mutool draw is always a reference. The two listed files differ from pdftoppm by 0.39% and
    // 1.41% before any edit, which already exceeds the 0.2% allowed, so a comparison there would
    // say nothing about the edits.
    QStringList references = {mutool};
    if (pdftoppmDiffers.isEmpty())
        references << poppler;
    else
        qInfo().noquote() << file << ": not compared with pdftoppm:" << pdftoppmDiffers;
    for (const QString& reference : references) {
        const QString mismatch = RenderMismatch(reference, ours, "0.002");
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
    // SetReviewState adds reply annotations to the file, so equal counts also mean that those
    // replies do not come back as shapes of their own.
    Doc reopened(out);
    QCOMPARE(reopened.shapes.size(), edited);
    qInfo().noquote() << file << ": " << edited << " annotations edited, qpdf exit" << qpdfCode
                      << ", renders match" << (pdftoppmDiffers.isEmpty() ? "mutool draw and pdftoppm" : "mutool draw");
}

void TestAnnotCorpus::cleanupTestCase() {
    // Qt Test calls this slot once after the last row. Rows that were skipped or not selected add
    // nothing, so the totals describe this run and not the whole corpus.
    QStringList lines;
    for (const auto& entry : g_counts)
        lines << QString("annotType %1: %2").arg(entry.first).arg(entry.second);
    for (auto it = g_unknown.cbegin(); it != g_unknown.cend(); ++it)
        lines << QString("unrecognised subtype %1: %2").arg(it.key()).arg(it.value());
    qInfo().noquote() << lines.join("\n");
}

QTEST_MAIN(TestAnnotCorpus)
#include "tst_annotcorpus.moc"
