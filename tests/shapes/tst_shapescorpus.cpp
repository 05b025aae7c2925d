// Every page object of every corpus file becomes a shape: bounds, masks, layers, text and
// image decoding run on real content (also under the sanitizers).
#include <QtTest>

#include "tests/engine/corpusrows.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapefixtures.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapetext.h"

using namespace shapetest;

namespace {

constexpr int kBatch = 24;
// Images above this many pixels are left undecoded to keep the run short.
constexpr qint64 kDecodeLimit = 4 * 1000 * 1000;

// Walks a shape and, for containers, the shapes inside, counting them by kind.
void Walk(PDFShape* shape, int depth, QMap<unsigned, int>& kinds) {
    ++kinds[shape->GetKind()];
    shape->GetTypeMask();
    shape->GetLayerObjNum();
    const QRectF bounds = shape->GetRectF();
    if (!(bounds.width() >= 0 && bounds.height() >= 0))
        qWarning("negative bounds");
    if (auto* text = dynamic_cast<PdfShapeText*>(shape)) {
        text->GetText();
        text->GetCharRects(nullptr, true);
        text->GetFontDisplayName();
    } else if (auto* image = dynamic_cast<PdfShapeImage*>(shape)) {
        const QSize size = image->GetPixelSize();
        if (qint64(size.width()) * size.height() <= kDecodeLimit)
            image->GetImage(nullptr);
    } else if (auto* container = dynamic_cast<PDFShape_Container*>(shape)) {
        container->GetCompoundSettings();
        if (depth < 4) {
            container->LoadChildren();
            for (int i = 0; i < container->GetChildCount(); ++i) {
                std::unique_ptr<PDFShape> child(container->CreateChildShape(i));
                if (child)
                    Walk(child.get(), depth + 1, kinds);
            }
        }
    }
}

}  // namespace

class TestShapesCorpus : public QObject {
    Q_OBJECT

private:
    // Shapes made per kind (1 path to 5 container, children of containers included).
    QMap<unsigned, int> m_kinds;
    int m_pages = 0;

private slots:
    void initTestCase() { FPDF_InitLibrary(); }
    void cleanupTestCase() {
        QStringList parts;
        for (auto it = m_kinds.cbegin(); it != m_kinds.cend(); ++it)
            parts << QStringLiteral("kind %1: %2").arg(it.key()).arg(it.value());
        qInfo("%d pages; %s", m_pages, qPrintable(parts.join(", ")));
    }

    void everyObjectBecomesAShape_data() {
        AddCorpusRows(kBatch);
    }
    void everyObjectBecomesAShape() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        for (const QString& file : files) {
            LoadedDoc pdf(ReadFile(file));
            if (!pdf.doc())
                continue;
            const int pages = std::min(pdf.doc()->GetPageCount(), 20);
            for (int p = 0; p < pages; ++p) {
                CPDF_Page* page = pdf.LoadPage(p);
                if (!page)
                    continue;
                ++m_pages;
                const CFX_FloatRect box = page->GetPageBBox();
                for (int i = 0; i < page->CountObjects(); ++i) {
                    std::unique_ptr<PDFShape> shape(
                        CreatePageObjectShape(page->GetObjectAt(i), &box, 0, 1.5, page->GetPageRotation()));
                    QVERIFY2(shape, qPrintable(file));
                    QVERIFY(shape->GetKind() >= ShapeKindPath && shape->GetKind() <= ShapeKindContainer);
                    Walk(shape.get(), 0, m_kinds);
                }
            }
        }
    }
};

QTEST_MAIN(TestShapesCorpus)
#include "tst_shapescorpus.moc"
