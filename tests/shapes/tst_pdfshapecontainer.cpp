// Form-object containers: child shapes, uniform scaling to a dragged frame, the remembered size
// of initials, decoration settings and gray conversion of the form's objects.
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapefixtures.h"
#include "shapes/pdfshapecontainer.h"

using namespace shapetest;

namespace {

// Shapes take the page box by address; at file scope it outlives the containers built in the
// tests.
const CFX_FloatRect kBox(0, 0, 400, 400);

// Form 0: 100 x 50 with a red rectangle and a text, decoration settings; form 1: no compound type.
QByteArray ContainerPage() {
    // The streams become objects 5, 6 and 7; the last one holds the settings that /DocSettings of
    // form 0 points to. Form 0 has its own font resources because its text is parsed inside the
    // form.
    return OnePage("q 1 0 0 1 50 50 cm /Fm0 Do Q q 1 0 0 1 200 200 cm /Fm1 Do Q",
                   "<< /XObject << /Fm0 5 0 R /Fm1 6 0 R >> >>",
                   {Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Font << /F0 << /Type "
                           "/Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /PieceInfo << /ADBE_CompoundType "
                           "<< /Private /Watermark /DocSettings 7 0 R >> >>",
                           "1 0 0 rg 0 0 100 50 re f BT /F0 10 Tf 0 0 1 rg 5 5 Td (mark) Tj ET"),
                    Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40] /PieceInfo << /Other << >> >>",
                           "0 0 40 40 re f"),
                    Stream("", "<HeaderFooterSettings version=\"8.0\"/>")});
}

}  // namespace

class TestPdfShapeContainer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(); }

    void children() {
        LoadedDoc pdf(ContainerPage());
        QVERIFY(pdf.LoadPage());
        PDFShape_Container container(pdf.FirstOf(CPDF_PageObject::FORM), &kBox, 0, 1.0, 0);
        // Children are not read by the constructor: the count stays 0 until LoadChildren has run.
        QCOMPARE(container.GetChildCount(), 0);
        container.LoadChildren();
        QCOMPARE(container.GetChildCount(), 2);
        // An index outside 0 to count - 1 gives null rather than a shape, so callers must check. A
        // shape that is returned belongs to the caller.
        QVERIFY(!container.CreateChildShape(-1));
        QVERIFY(!container.CreateChildShape(2));
        std::unique_ptr<PDFShape> path(container.CreateChildShape(0));
        std::unique_ptr<PDFShape> text(container.CreateChildShape(1));
        QVERIFY(path->IsPath());
        QVERIFY(text->IsText());
        QCOMPARE(text->GetText(), QStringLiteral("mark"));
        QCOMPARE(container.GetTypeName(), QStringLiteral("Container"));
    }

    void fitToRect_data() {
        QTest::addColumn<QSizeF>("target");
        QTest::addColumn<double>("scale");
        // The target is in screen pixels. At zoom 2 the form covers 200 x 100 pixels, so the
        // widths give 300 / 200 = 1.5 and the heights only 1.0.
        QTest::newRow("wide: by widths") << QSizeF(300, 100) << 1.5;
        // Here the heights decide: 300 / 100 = 3.0 against 100 / 200 = 0.5. One factor serves both
        // axes, so the form keeps its proportions and may exceed the frame.
        QTest::newRow("tall: by heights") << QSizeF(100, 300) << 3.0;
    }
    void fitToRect() {
        QFETCH(QSizeF, target);
        QFETCH(double, scale);
        LoadedDoc pdf(ContainerPage());
        QVERIFY(pdf.LoadPage());
        PDFShape_Container container(pdf.FirstOf(CPDF_PageObject::FORM), &kBox, 0, 2.0, 0);
        const QRectF before = container.GetRectF();
        QCOMPARE(before.size(), QSizeF(100, 50));
        container.FitToRect(QRectF(QPointF(0, 0), target));
        QVERIFY(qAbs(container.GetRectF().width() - 100 * scale) < 1e-3);
        QVERIFY(qAbs(container.GetRectF().height() - 50 * scale) < 1e-3);
        // Only the size of the frame counts; its corner at (0, 0) does not move the container.
        QCOMPARE(container.GetRectF().topLeft(), before.topLeft());
    }

    void initialsRememberTheirSize() {
        GlobalSettings* settings = GlobalSettings::Instance();
        LoadedDoc pdf(ContainerPage());
        QVERIFY(pdf.LoadPage());
        PDFShape_Container plain(pdf.FirstOf(CPDF_PageObject::FORM), &kBox, 0, 1.0, 0);
        QVERIFY(!plain.IsInitials());
        plain.FitToRect(QRectF(0, 0, 150, 60));
        // Without an initials name the fit must not leave a size behind, not even under the empty
        // name.
        QVERIFY(GlobalSettings::GetInitialsSize(settings, QString()).isEmpty());

        PDFShape_Container initials(pdf.FirstOf(CPDF_PageObject::FORM), &kBox, 0, 1.0, 0);
        initials.SetInitialsName(QStringLiteral("J/D"));
        QVERIFY(initials.IsInitials());
        QCOMPARE(initials.GetTypeMask() & ShapeMaskInitials, unsigned(ShapeMaskInitials));
        initials.FitToRect(QRectF(0, 0, 300, 100));
        const QSizeF stored = GlobalSettings::GetInitialsSize(settings, QStringLiteral("J/D"));
        // The size reached is stored, not the frame: a frame of 300 x 100 gives 300 x 150, since
        // the form keeps its 2:1 shape.
        QCOMPARE(stored, initials.GetRectF().size());
        // Unlike FitToRect, this call names the final size. Going from 300 x 150 to 60 x 30 is a
        // factor of 0.2 on both axes.
        initials.ScaleToSize(QSizeF(60, 30));
        QVERIFY(qAbs(initials.GetRectF().width() - 60) < 1e-3);
        QVERIFY(qAbs(initials.GetRectF().height() - 30) < 1e-3);
    }

    void compoundSettings() {
        LoadedDoc pdf(ContainerPage());
        QVERIFY(pdf.LoadPage());
        PDFShape_Container decoration(pdf.page->GetObjectAt(0), &kBox, 0, 1.0, 0);
        QCOMPARE(decoration.GetCompoundSettings(), QStringLiteral("<HeaderFooterSettings version=\"8.0\"/>"));
        PDFShape_Container other(pdf.page->GetObjectAt(1), &kBox, 0, 1.0, 0);
        // Form 1 has a /PieceInfo too, but without the compound type entry, so the result is an
        // empty string.
        QCOMPARE(other.GetCompoundSettings(), QString());
    }

    void grayConversion() {
        LoadedDoc pdf(ContainerPage());
        QVERIFY(pdf.LoadPage());
        PDFShape_Container container(pdf.FirstOf(CPDF_PageObject::FORM), &kBox, 0, 1.0, 0);
        container.LoadChildren();
        auto* form = static_cast<CPDF_FormObject*>(container.GetPageObject());
        // With an RGB target the call changes nothing: the fill stays red and the form is not
        // marked as changed.
        container.ConvertToGray(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB).get());
        std::unique_ptr<PDFShape> path(container.CreateChildShape(0));
        QCOMPARE(path->GetFillColor(), QColor(255, 0, 0));
        QVERIFY(!form->IsFormChanged());
        container.ConvertToGray(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY).get());
        // The shape made before the conversion shows the new color, so it reads the object and
        // keeps no copy. The value is 11 * 255 / 32 = 87.66, cut to 87.
        QCOMPARE(path->GetFillColor(), QColor(87, 87, 87));
        std::unique_ptr<PDFShape> text(container.CreateChildShape(1));
        QCOMPARE(text->GetFillColor(), QColor(39, 39, 39));  // 5 * 255 / 32
        // The children belong to the form's own content, so a real conversion has to mark the form
        // as changed.
        QVERIFY(form->IsFormChanged());
    }
};

QTEST_MAIN(TestPdfShapeContainer)
#include "tst_pdfshapecontainer.moc"
