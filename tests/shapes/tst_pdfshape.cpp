// Shape base: view and screen rectangles per rotation, grips, moves, type masks, layers through
// optional content, rich text of containers and the form-object turns and scales.
#include <QtTest>

#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_reference.h"
#include "shapes/pdfshape.h"
#include "shapefixtures.h"

using namespace shapetest;

namespace {

// A path object with fixed bounds (no geometry needed for the base's arithmetic).
std::unique_ptr<CPDF_PathObject> BoxObject(float l, float b, float r, float t) {
    // Only the four bounds are set and the path keeps no points, so this object suits tests that
    // just read bounds. Tests that move, turn or clip an object parse a real page instead.
    auto path = std::make_unique<CPDF_PathObject>();
    path->m_Left = l;
    path->m_Bottom = b;
    path->m_Right = r;
    path->m_Top = t;
    return path;
}

// Page with a marked path in a group, a path under a membership dictionary without groups, a
// form XObject in a group, and a form XObject with rich text.
QByteArray LayerPdf() {
    // The stream paints five objects, which the tests address by index 0 to 4 in this order. The
    // first three get their layer from BDC marks, whose names are looked up under /Properties; the
    // two forms have no mark, so a layer can only come from their own dictionary.
    const QByteArray content =
        "/OC /g1 BDC 10 10 m 50 50 l S EMC\n"
        "/OC /m0 BDC 20 20 m 60 60 l S EMC\n"
        "/OC /m1 BDC 30 30 m 70 70 l S EMC\n"
        "q 1 0 0 1 100 100 cm /F1 Do Q\n"
        "q 1 0 0 1 20 120 cm /F2 Do Q\n";
    const QByteArray resources =
        "<< /Properties << /g1 5 0 R /m0 6 0 R /m1 7 0 R >> /XObject << /F1 8 0 R /F2 9 0 R >> >>";
    // The listed entries become objects 5, 6, 7 and so on in list order, which makes Layer A
    // object 5 and Layer B object 10. Add new entries at the end: an earlier one would shift the
    // numbers used in the resources, in /OCProperties and in the expected values.
    return OnePage(content, resources,
                   {"<< /Type /OCG /Name (Layer A) >>",
                    "<< /Type /OCMD /OCGs [] >>",
                    "<< /Type /OCMD /OCGs [10 0 R 5 0 R] >>",
                    Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /OC 10 0 R", "0 0 40 20 re f"),
                    Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /RTF (x)", "0 0 40 20 re S"),
                    "<< /Type /OCG /Name (Layer B) >>"},
                   "/OCProperties << /OCGs [5 0 R 10 0 R] /D << >> >>");
}

}  // namespace

// Qt Test runs the private slots in declaration order, initTestCase first, and repeats a slot for
// each row of its _data sibling. Tests that edit a document load their own, so no edit reaches
// another test.
class TestPdfShape : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The engine must be ready before the first page is parsed, and the meta types before the
        // last test looks one up by name. Doing both here also covers a run of one selected test.
        FPDF_InitLibrary();
        RegisterShapeMetaTypes();
    }

    void viewBoundsPerRotation_data() {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QRectF>("expected");
        // Object (20, 30)-(50, 90) on the page box (0, 0)-(200, 300).
        QTest::newRow("0") << 0 << QRectF(QPointF(20, 210), QPointF(50, 270));
        // Rotation 0 only flips y, so the top is 300 - 90 = 210. Rotation 1 swaps the axes
        // instead: view x is page y and view y is page x, without a flip.
        QTest::newRow("1") << 1 << QRectF(QPointF(30, 20), QPointF(90, 50));
        // Rotation 2 mirrors x only: the left edge is 200 - 50 = 150 and the right edge 200 - 20 =
        // 180, while y stays 30 to 90.
        QTest::newRow("2") << 2 << QRectF(QPointF(150, 30), QPointF(180, 90));
        // Rotation 3 swaps the axes and mirrors both: x starts at 300 - 90 = 210 and y at 200 - 50
        // = 150. The page box is not square, so a mix-up of width and height shows here.
        QTest::newRow("3") << 3 << QRectF(QPointF(210, 150), QPointF(270, 180));
    }
    void viewBoundsPerRotation() {
        QFETCH(int, rotation);
        QFETCH(QRectF, expected);
        const CFX_FloatRect box(0, 0, 200, 300);
        auto object = BoxObject(20, 30, 50, 90);
        PDFShape shape(object.get(), &box, 0, 2.0, rotation);
        QCOMPARE(shape.GetKind(), unsigned(ShapeKindPath));
        QCOMPARE(shape.GetRectF(), expected);
        // Screen rectangle: bounds times zoom, then the grip margin.
        QCOMPARE(shape.GetRect().left(), int(expected.left() * 2) - 4);
        // The margin is in pixels and does not grow with the zoom: for rotation 0 the top is 210 *
        // 2 - 4 = 416.
        QCOMPARE(shape.GetRect().top(), int(expected.top() * 2) - 4);
        // The view point of the object's corner maps back onto it.
        const QPointF corner = shape.ViewToPage(shape.PageToView(20, 30).x(), shape.PageToView(20, 30).y());
        QCOMPARE(corner, QPointF(20, 30));
    }

    void screenRectAtZoom() {
        // View bounds (10.4, 20.6)-(30.9, 40.2) at zoom 1.5 give 15, 30, 46, 60 before the margin.
        const CFX_FloatRect box(0, 0, 200, 100);
        // Page y points up and view y down, so the bottom is written as 100 minus the view's lower
        // edge, and the top as 100 minus its upper edge.
        auto object = BoxObject(10.4f, 100 - 40.2f, 30.9f, 100 - 20.6f);
        PDFShape shape(object.get(), &box, 0, 1.5, 0);
        // Scaled edges are cut to whole pixels, not rounded: 10.4 * 1.5 = 15.6 gives 15 and 20.6 *
        // 1.5 = 30.9 gives 30. A QRect made from two points includes both corners.
        QCOMPARE(shape.GetRect(), QRect(QPoint(15 - 4, 30 - 4), QPoint(46 + 4, 60 + 4)));
        // The third argument selects the grip size. With 1 the grips are 8 pixels, and since the
        // margin equals the grip size, the same bounds now give (7, 22)-(54, 68).
        PDFShape large(object.get(), &box, 1, 1.5, 0);
        QCOMPARE(large.GetGripSize(), 8);
        QCOMPARE(large.GetRect(), QRect(QPoint(15 - 8, 30 - 8), QPoint(46 + 8, 60 + 8)));
    }

    void thinObjectsGetTwoPoints() {
        const CFX_FloatRect box(0, 0, 200, 200);
        // Left and right are equal, so the raw width is 0 and the shape would be nearly impossible
        // to see or hit without a minimum.
        auto line = BoxObject(50, 20, 50, 120);
        PDFShape shape(line.get(), &box, 0, 3.0, 0);
        QCOMPARE(shape.GetRectF().width(), 2.0);
        QCOMPARE(shape.GetRectF().height(), 100.0);
        // That is 15 pixels: 2 points at zoom 3, a margin of 4 on both sides, and 1 because QRect
        // counts its last pixel.
        QCOMPARE(shape.GetRect().width(), 2 * 3 + 2 * 4 + 1);
    }

    void zoomAndRotationOnlyRecomputeWhenChanged() {
        const CFX_FloatRect box(0, 0, 200, 200);
        auto object = BoxObject(10, 10, 20, 20);
        PDFShape shape(object.get(), &box, 0, 1.0, 0);
        const QRectF before = shape.GetRectF();
        // The object changes without the shape being told. Setting the zoom and rotation it
        // already has returns the old bounds, so such calls cannot serve as a refresh after an
        // edit.
        object->m_Right = 90;
        shape.SetZoom(1.0);
        shape.SetRotation(0);
        QCOMPARE(shape.GetRectF(), before);
        // A zoom that differs rereads the object: the width becomes 90 - 10 = 80 points, and the
        // screen left edge 10 * 2 - 4 = 16.
        shape.SetZoom(2.0);
        QCOMPARE(shape.GetRectF().width(), 80.0);
        QCOMPARE(shape.GetRect().left(), 20 - 4);
    }

    void grips() {
        const CFX_FloatRect box(0, 0, 200, 200);
        auto object = BoxObject(10, 150, 50, 190);  // view (10, 10)-(50, 50)
        PDFShape shape(object.get(), &box, 0, 1.0, 0);
        const QRect r = shape.GetRect();
        QCOMPARE(r, QRect(QPoint(6, 6), QPoint(54, 54)));
        // A grip spans 6 to 10 with both ends included, so it is 5 pixels wide although the grip
        // size is 4. Corner grips sit flush with the corners of the screen rectangle.
        QCOMPARE(shape.GetGripRectTopLeft(), QRect(QPoint(6, 6), QPoint(10, 10)));
        QCOMPARE(shape.GetGripRectBottomRight(), QRect(QPoint(50, 50), QPoint(54, 54)));
        // Middle grips are centred on the side: the middle of 6 and 54 is 30, so this one runs
        // from 28 to 32.
        QCOMPARE(shape.GetGripRectTop(), QRect(QPoint(30 + 2 - 4, 6), QPoint(30 + 2, 10)));
        QCOMPARE(shape.GetGripRectLeft(), QRect(QPoint(6, 30 - 2), QPoint(10, 30 + 4 - 2)));
        QCOMPARE(shape.GetGripRectRight(), QRect(QPoint(50, 30 + 2 - 4), QPoint(54, 30 + 2)));
        // Every grip lies inside the screen rectangle and hits there.
        for (const QRect& g : {shape.GetGripRectTopRight(), shape.GetGripRectBottom(), shape.GetGripRectBottomLeft()}) {
            QVERIFY(r.contains(g));
            QVERIFY(shape.HitTest(g.center()));
        }
        QVERIFY(shape.HitTest(r.bottomRight()));
        // QRect's bottomRight is its last pixel inside, here (54, 54), so one pixel further right
        // must already miss.
        QVERIFY(!shape.HitTest(r.bottomRight() + QPoint(1, 0)));
        QCOMPARE(shape.GetRects(), QVector<QRect>{r});
    }

    void movesFollowTheView_data() {
        QTest::addColumn<int>("rotation");
        for (int r = 0; r < 4; ++r)
            QTest::newRow(qPrintable(QString::number(r))) << r;
    }
    void movesFollowTheView() {
        QFETCH(int, rotation);
        const CFX_FloatRect box(0, 0, 200, 300);
        LoadedDoc pdf(OnePage("q 20 30 30 60 re f Q", "<< >>"));
        QVERIFY(pdf.LoadPage());
        CPDF_PageObject* object = pdf.FirstOf(CPDF_PageObject::PATH);
        QVERIFY(object);
        PDFShape shape(object, &box, 0, 2.0, rotation);
        const QRectF start = shape.GetRectF();
        // The delta follows the view axes, not those of the unrotated page: in all four rotations
        // the view rectangle shifts by exactly (10, 5).
        shape.MoveByPageDelta(QPointF(10, 5));
        QCOMPARE(shape.GetRectF(), start.translated(10, 5));
        shape.MoveTo(QPointF(40, 40));
        QCOMPARE(shape.GetRectF().topLeft(), QPointF(40, 40));
        // The screen delta of 20 pixels at zoom 2 is 10 points.
        shape.MoveByScreenDelta(QPointF(shape.GetRect().topLeft()) + QPointF(20, 0));
        // The call above is given the target position of the screen rectangle's corner, margin
        // included. At (40, 40) and zoom 2 that corner is at 40 * 2 - 4 = 76; a target of 96 gives
        // (96 + 4) / 2 = 50.
        QCOMPARE(shape.GetRectF().topLeft(), QPointF(50, 40));
        // Offsets inside the shape in page axes: the same physical point for every rotation.
        const QPointF inside = shape.PageToShapeOffset(shape.GetRectF().topLeft() + QPointF(3, 4));
        // Only the length is compared, because a rotation may swap or negate the two components. A
        // step of (3, 4) keeps its length of 5 either way.
        QCOMPARE(QLineF(QPointF(), inside).length(), 5.0);
    }

    void typeMasks_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("type");
        QTest::addColumn<unsigned>("mask");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("path") << QByteArray("0 0 10 10 re f") << int(CPDF_PageObject::PATH) << 0x30u << "Object";
        QTest::newRow("text") << QByteArray("BT /F0 12 Tf 10 10 Td (a) Tj ET") << int(CPDF_PageObject::TEXT) << 0x80u
                              << "Object";
        QTest::newRow("image") << QByteArray("q 10 0 0 10 0 0 cm /Im0 Do Q") << int(CPDF_PageObject::IMAGE) << 0x8u
                               << "Object";
        // The clip set by W n bounds the shading, since the sh operator paints the whole current
        // clip region and has no outline of its own.
        QTest::newRow("shading") << QByteArray("q 0 0 50 50 re W n /Sh0 sh Q") << int(CPDF_PageObject::SHADING)
                                 << 0x60u << "Object";
        QTest::newRow("container") << QByteArray("/Fm0 Do") << int(CPDF_PageObject::FORM) << 0x100u << "Container";
        // Fm1 differs from Fm0 only by its /RTF entry. The container bit 0x100 stays and 0x800 is
        // added, so code that tests for containers still matches.
        QTest::newRow("rich text") << QByteArray("/Fm1 Do") << int(CPDF_PageObject::FORM) << 0x900u << "Container";
    }
    void typeMasks() {
        QFETCH(QByteArray, content);
        QFETCH(int, type);
        QFETCH(unsigned, mask);
        QFETCH(QString, typeName);
        const QByteArray resources =
            "<< /Font << /F0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
            "/XObject << /Im0 5 0 R /Fm0 6 0 R /Fm1 7 0 R >> "
            "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 50 0] "
            "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> >>";
        // The streams become objects 5, 6 and 7, as the resources expect. The image is one pixel
        // of 8-bit gray, so a single data byte fills it completely.
        LoadedDoc pdf(OnePage(content, resources,
                              {Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8",
                                      "\x80"),
                               Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f"),
                               Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /RTF (r)", "0 0 10 10 re f")}));
        QVERIFY(pdf.LoadPage());
        CPDF_PageObject* object = pdf.FirstOf(type);
        QVERIFY(object);
        const CFX_FloatRect box(0, 0, 200, 200);
        PDFShape shape(object, &box, 0, 1.0, 0);
        QCOMPARE(shape.GetTypeMask(), mask);
        QCOMPARE(shape.GetTypeName(), typeName);
        // The masked value is some bit, not 1, so it is turned into a bool before it is compared
        // with the method's result.
        QCOMPARE(shape.IsPathOrShading(), bool(mask & ShapeMaskPathOrShading));
        QCOMPARE(shape.IsRichTextContainer(), bool(mask & ShapeMaskRichTextContainer));
        // Base slots that only kinds override.
        QCOMPARE(shape.GetOpacity(), 1.0);
        QCOMPARE(shape.GetLineWidth(), 1.0);
        // An invalid color means that no fill is reported, even for the path row, which does paint
        // a fill: the base class does not read the object's color.
        QVERIFY(!shape.GetFillColor().isValid());
        QCOMPARE(shape.GetAnnotType(), -1);
    }

    void annotationShapeStartsEmpty() {
        const CFX_FloatRect box(0, 0, 200, 200);
        // A null page object is legal and makes the shape an annotation. It has no bounds yet, and
        // its mask equals that of a plain container, so the two are told apart by kind.
        PDFShape shape(nullptr, &box, 0, 1.0, 0);
        QCOMPARE(shape.GetKind(), unsigned(ShapeKindAnnotation));
        QVERIFY(shape.GetRectF().isNull());
        QCOMPARE(shape.GetTypeMask(), 0x100u);
        QCOMPARE(shape.GetOCDict(), static_cast<CPDF_Dictionary*>(nullptr));
        shape.SetMatrix(2, 0, 0, 2, 0, 0);  // nothing to transform
        // This passes if neither call touches the missing object or stops the test; there is no
        // result to compare.
        shape.Rotate(90);
    }

    void layers() {
        LoadedDoc pdf(LayerPdf());
        QVERIFY(pdf.LoadPage());
        CPDF_Page* page = pdf.page.get();
        const CFX_FloatRect box(0, 0, 200, 200);
        // The indexes below rely on one page object per painted path or form, in the order of the
        // content stream.
        QCOMPARE(page->CountObjects(), 5);
        PDFShape group(page->GetObjectAt(0), &box, 0, 1.0, 0);
        PDFShape emptyMembership(page->GetObjectAt(1), &box, 0, 1.0, 0);
        PDFShape membership(page->GetObjectAt(2), &box, 0, 1.0, 0);
        PDFShape form(page->GetObjectAt(3), &box, 0, 1.0, 0);
        PDFShape plain(page->GetObjectAt(4), &box, 0, 1.0, 0);
        QCOMPARE(group.GetLayerKind(), 1);
        QCOMPARE(group.GetLayerObjNum(), 5u);
        // Kind 2 stands for a membership dictionary that names no group, so the object number is
        // 0. Kind 1 is a group found, and kind 0 no layer at all.
        QCOMPARE(emptyMembership.GetLayerKind(), 2);
        QCOMPARE(emptyMembership.GetLayerObjNum(), 0u);
        // With several groups in /OCGs the first one counts: the array is [10 0 R 5 0 R], so 10 is
        // reported and not 5.
        QCOMPARE(membership.GetLayerObjNum(), 10u);
        QCOMPARE(form.GetLayerKind(), 1);
        QCOMPARE(form.GetLayerObjNum(), 10u);
        QCOMPARE(plain.GetLayerKind(), 0);
        QCOMPARE(plain.GetLayerObjNum(), 0u);

        // Moving an object to another group replaces its mark; the group is held, not copied.
        group.SetLayer(std::make_unique<CPDF_Reference>(pdf.doc(), 10));
        QCOMPARE(group.GetLayerObjNum(), 10u);
        // The pointers are compared, so a dictionary with equal content would not pass.
        QCOMPARE(group.GetOCDict(), pdf.doc()->GetIndirectObject(10)->GetDict());
        plain.SetLayer(std::make_unique<CPDF_Reference>(pdf.doc(), 5));
        QCOMPARE(plain.GetLayerObjNum(), 5u);
        // A null reference takes the form out of its layer, which came from the /OC entry of the
        // form itself.
        form.SetLayer(nullptr);
        QCOMPARE(form.GetLayerObjNum(), 0u);
        // Object number 0 never names a usable PDF object, so a reference to it clears the mark
        // instead of writing a dangling one.
        membership.SetLayer(std::make_unique<CPDF_Reference>(pdf.doc(), 0));
        QCOMPARE(membership.GetLayerKind(), 0);

        // The new marks reach the saved content: the objects land in the groups given.
        QTemporaryDir dir;
        const QString out = dir.filePath("layers.pdf");
        QVERIFY(pdf.SavePage(out));
        QString report;
        QVERIFY2(QpdfClean(out, &report), qPrintable(report));
        LoadedDoc again(ReadFile(out));
        // Reading the saved bytes back shows that the marks were written, not just changed in
        // memory. The comparison also needs objects 5 and 10 to keep their numbers in the saved
        // file.
        QVERIFY(again.LoadPage());
        QVector<FX_DWORD> layers;
        for (int i = 0; i < again.page->CountObjects(); ++i)
            layers << PDFShape(again.page->GetObjectAt(i), &box, 0, 1.0, 0).GetLayerObjNum();
        // In page order: moved to 10, empty membership left as it was, mark cleared, form layer
        // removed, and the plain form put into 5.
        QCOMPARE(layers, (QVector<FX_DWORD>{10, 0, 0, 0, 5}));
    }

    void richText() {
        LoadedDoc pdf(LayerPdf());
        QVERIFY(pdf.LoadPage());
        const CFX_FloatRect box(0, 0, 200, 200);
        PDFShape rich(pdf.page->GetObjectAt(4), &box, 0, 1.0, 0);
        QCOMPARE(rich.GetRichText(), QString("x"));
        // Cyrillic and Chinese letters do not fit together into a one-byte encoding, so this text
        // is lost if it is stored as plain Latin bytes.
        const QString text = QString::fromUtf8("--block--Привет, 世界");
        rich.SetRichText(text);
        QCOMPARE(rich.GetRichText(), text);
        PDFShape path(pdf.page->GetObjectAt(0), &box, 0, 1.0, 0);
        QCOMPARE(path.GetRichText(), QString());
    }

    void formTurnsAndScalesInPlace_data() {
        QTest::addColumn<int>("rotation");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
    }
    void formTurnsAndScalesInPlace() {
        QFETCH(int, rotation);
        LoadedDoc pdf(LayerPdf());
        QVERIFY(pdf.LoadPage());
        const CFX_FloatRect box(0, 0, 200, 200);
        PDFShape form(pdf.page->GetObjectAt(3), &box, 0, 1.0, rotation);
        const QRectF start = form.GetRectF();
        // The engine computes with floats, so results are compared within a thousandth of a point.
        auto near = [](const QPointF& a, const QPointF& b) { return QLineF(a, b).length() < 1e-3; };
        form.Rotate(90);
        QVERIFY(near(form.GetRectF().topLeft(), start.topLeft()));
        // The turn swaps the sides but keeps the view's top left corner. For rotation 0 the form
        // goes from 40 x 20 to 20 x 40.
        QVERIFY(qAbs(form.GetRectF().width() - start.height()) < 1e-3);
        QVERIFY(qAbs(form.GetRectF().height() - start.width()) < 1e-3);
        form.Scale(2, 1);
        QVERIFY(near(form.GetRectF().topLeft(), start.topLeft()));
        // The factors act along the view axes after the turn. For rotation 1 the form starts as 20
        // x 40, turns to 40 x 20 and is then stretched to 80 x 20.
        QVERIFY(qAbs(form.GetRectF().width() - start.height() * 2) < 1e-3);
        QVERIFY(qAbs(form.GetRectF().height() - start.width()) < 1e-3);
        // Paths do not turn in the base; their Scale goes through SetWidth and SetHeight.
        PDFShape path(pdf.page->GetObjectAt(0), &box, 0, 1.0, rotation);
        const QRectF pathStart = path.GetRectF();
        path.Rotate(90);
        path.Scale(2, 2);
        QCOMPARE(path.GetRectF(), pathStart);
    }

    void clipPaths() {
        // The rectangle ends with W n and is not painted, so it becomes the clip of the stroked
        // line, the only path object on the page.
        LoadedDoc pdf(OnePage("q 10 10 100 100 re W n 20 20 m 80 80 l S Q", "<< >>"));
        QVERIFY(pdf.LoadPage());
        const CFX_FloatRect box(0, 0, 200, 200);
        PDFShape shape(pdf.FirstOf(CPDF_PageObject::PATH), &box, 0, 1.0, 0);
        QVERIFY(shape.HasClipPath());
        // Scaling comes first, about the page origin, then the offset: 10 * 2 + 5 = 25 and 110 * 2
        // + 5 = 225. Adding the offset first would give 30 and 230.
        shape.ScaleClipPath(2, 1, 5, 0);
        const CFX_FloatRect clip = shape.GetPageObject()->m_ClipPath.GetClipBox();
        QCOMPARE(clip.left, 25.f);
        QCOMPARE(clip.right, 225.f);
        shape.RemoveClipPath();
        QVERIFY(!shape.HasClipPath());
    }

    void optionsChangeIsAMetaType() {
        // The lookup goes by the exact string, so it finds the type only after its registration in
        // initTestCase.
        const int id = QMetaType::type("PDFShape::OptionsChange");
        QVERIFY(id != QMetaType::UnknownType);
        const QVariant v = QVariant::fromValue(PDFShape::OptionsLayer);
        QCOMPARE(v.value<PDFShape::OptionsChange>(), PDFShape::OptionsLayer);
        // The number itself is pinned: inserting or reordering enum values before this one fails
        // here.
        QCOMPARE(int(PDFShape::AlignHeight), 3);
    }
};

// The class with Q_OBJECT lives in a source file, so the moc output has to be included below it
// for the program to link.
QTEST_MAIN(TestPdfShape)
#include "tst_pdfshape.moc"
