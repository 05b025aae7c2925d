// Malformed annotations stay usable: every shape operation runs over them without a crash, a
// hang or unbounded memory, and gives the documented fallback.
#include <QtTest>

#include "annotfixture.h"
#include "engine/parser/cpdf_objects.h"
#include "shapes/annotshape.h"

using namespace annotfixture;

namespace {

// Gives "0 1 2 ... 199 0 1 ..." with a space after each number, ready to stand inside a PDF array.
// The values wrap at 200 and so have at most three digits; with the space that makes four bytes,
// so count * 4 holds the result without growing.
QByteArray Numbers(int count) {
    QByteArray out;
    out.reserve(count * 4);
    for (int i = 0; i < count; ++i)
        out += QByteArray::number(i % 200) + " ";
    return out;
}

// Runs every operation that reads the dictionary's geometry, colours, names, layers, replies
// and appearance.
void Exercise(AnnotShape* shape, Doc& doc) {
    // The results are dropped, because what counts here is that each call returns. Some calls also
    // edit: MoveLinePoint, MoveByPageDelta and SetWidth change the geometry, so a check on the
    // values as first read has to run before this function.
    shape->UpdateBounds();
    shape->GetRects();
    shape->HitTest(QPoint(20, 20));
    shape->GetLinePath();
    shape->GetLinePoints();
    shape->MoveLinePoint(QPointF(3, 3), true);
    shape->GetColor();
    shape->GetFullName();
    shape->GetTypeName();
    shape->GetFontSize();
    shape->IsVisible();
    shape->IsDisplayed();
    shape->GetLayerObjNum();
    shape->GetLayerKind();
    shape->UpdateReviewState();
    // Offers the shape each annotation of the page, its own among them, so the reply tree itself
    // has to refuse whatever would close a loop.
    for (int i = 0; i < doc.view->CountAnnots(); ++i)
        shape->AdoptReply(doc.view->GetAnnot(i));
    shape->RegenerateAppearance(1);
    shape->EnsureOwnAppearance();
    shape->MoveByPageDelta(QPointF(1, 1));
    shape->SetWidth(30);
    // Passes no colour space, where convertsToGray in tst_annotshape.cpp passes the stock
    // DeviceGray one.
    shape->ConvertToGray(nullptr);
    shape->GetAppearancePaths();
}

}  // namespace

// Qt Test runs the test slot once for each row that its _data slot adds, so a failing document
// does not keep the other rows from running.
class TestAnnotBadInput : public QObject {
    Q_OBJECT
private slots:
    void malformedAnnotationsStayUsable_data();
    void malformedAnnotationsStayUsable();
};

void TestAnnotBadInput::malformedAnnotationsStayUsable_data() {
    // The first annotation is the one judged; later ones are there to be pointed at.
    QTest::addColumn<QList<QByteArray>>("annots");
    QTest::addColumn<QList<QByteArray>>("extra");
    // The test compares this text with the keys it knows. "usable" is not among them, so such a
    // row only has to get through Exercise. In the rows, the first annotation is object 4, further
    // ones follow it, and the extra objects come after the last annotation.
    QTest::addColumn<QString>("expect");
    QTest::newRow("no Rect") << QList<QByteArray>{"<< /Subtype /Square /C [1 0 0] >>"} << QList<QByteArray>{}
                             << "size 2.5";
    QTest::newRow("Rect of two numbers") << QList<QByteArray>{"<< /Subtype /Square /Rect [5 5] >>"}
                                         << QList<QByteArray>{} << "size 2.5";
    QTest::newRow("L of three numbers") << QList<QByteArray>{"<< /Subtype /Line /Rect [0 0 50 50] /L [1 2 3] >>"}
                                        << QList<QByteArray>{} << "no grips";
    QTest::newRow("L of names") << QList<QByteArray>{"<< /Subtype /Line /Rect [0 0 50 50] /L [/a /b /c /d] >>"}
                                << QList<QByteArray>{} << "no grips";
    // 200008 numbers are 25001 whole quadrilaterals of eight; the test expects the reader to stop
    // at 65536 numbers, which are 8192 of them.
    QTest::newRow("huge QuadPoints")
        << QList<QByteArray>{"<< /Subtype /Highlight /Rect [0 0 50 50] /QuadPoints [" + Numbers(200008) + "] >>"}
        << QList<QByteArray>{} << "bounded quads";
    // Eleven numbers: the first eight make the one expected quadrilateral and the three left over
    // are dropped.
    QTest::newRow("odd QuadPoints")
        << QList<QByteArray>{"<< /Subtype /Highlight /Rect [0 0 50 50] /QuadPoints [0 50 50 50 0 0 50 0 7 7 7] >>"}
        << QList<QByteArray>{} << "one quad";
    // 100000 numbers pair up into 50000 points, while 100001 leaves a last x without its y.
    QTest::newRow("huge InkList and Vertices")
        << QList<QByteArray>{"<< /Subtype /Ink /Rect [0 0 50 50] /InkList [[" + Numbers(100000) + "]] >>",
                             "<< /Subtype /Polygon /Rect [0 0 50 50] /Vertices [" + Numbers(100001) + "] >>"}
        << QList<QByteArray>{} << "usable";
    QTest::newRow("colour of 0 numbers") << QList<QByteArray>{"<< /Subtype /Square /Rect [0 0 50 50] /C [] >>"}
                                         << QList<QByteArray>{} << "no colour";
    QTest::newRow("colour of 2 numbers") << QList<QByteArray>{"<< /Subtype /Square /Rect [0 0 50 50] /C [1 0] >>"}
                                         << QList<QByteArray>{} << "no colour";
    QTest::newRow("colour of 5 numbers")
        << QList<QByteArray>{"<< /Subtype /Link /Rect [0 0 50 50] /C [1 0 0 0 1] /Border [0 0 1] >>"}
        << QList<QByteArray>{} << "no colour";
    QTest::newRow("IRT to itself") << QList<QByteArray>{"<< /Subtype /Text /Rect [0 0 20 20] /IRT 4 0 R >>"}
                                   << QList<QByteArray>{} << "no replies";
    // Objects 5 and 6 answer each other and object 4 stays outside, so the loop is met through the
    // shapes made for 5 and 6.
    QTest::newRow("IRT loop")
        << QList<QByteArray>{"<< /Subtype /Text /Rect [0 0 20 20] >>",
                             "<< /Subtype /Text /Rect [0 0 20 20] /IRT 6 0 R >>",
                             "<< /Subtype /Text /Rect [0 0 20 20] /IRT 5 0 R >>"}
        << QList<QByteArray>{} << "no replies";
    // Going up from the widget gives w, then a (object 5), then b (object 6), then object 5 again,
    // where the walk must end. Each parent adds its name once: b.a.w.
    QTest::newRow("Parent loop")
        << QList<QByteArray>{"<< /Type /Annot /Subtype /Widget /T (w) /Parent 5 0 R /Rect [0 0 20 20] >>"}
        << QList<QByteArray>{"<< /T (a) /Parent 6 0 R >>", "<< /T (b) /Parent 5 0 R >>"} << "name a.w";
    QTest::newRow("OCMD naming no group")
        << QList<QByteArray>{"<< /Subtype /Square /Rect [0 0 50 50] /OC 5 0 R >>"}
        << QList<QByteArray>{"<< /Type /OCMD /OCGs [] >>"} << "no layer";
    QTest::newRow("Contents of wrong type")
        << QList<QByteArray>{"<< /Subtype /FreeText /Rect [0 0 50 50] /Contents 12 /DA 5 /RC [1] /T << >> >>"}
        << QList<QByteArray>{} << "usable";
}

void TestAnnotBadInput::malformedAnnotationsStayUsable() {
    QFETCH(QList<QByteArray>, annots);
    QFETCH(QList<QByteArray>, extra);
    QFETCH(QString, expect);
    Doc doc(MakePdf(annots, QByteArray(), extra));
    QVERIFY(doc.IsOpen());
    // Every annotation gets a shape of its own here, replies included, so that loops of "IRT"
    // meet the reply tree from every side.
    std::vector<std::unique_ptr<AnnotShape>> own;
    const CFX_FloatRect box = doc.Page()->GetPageBBox();
    for (int i = 0; i < doc.view->CountAnnots(); ++i)
        own.emplace_back(CreateAnnotShape(&box, 0, 1.0, 0, doc.view->GetAnnot(i)));
    QVERIFY(!own.empty());
    AnnotShape* shape = own.front().get();

    // These checks come before Exercise, which moves and resizes the shape and would change the
    // values expected here.
    if (expect == "size 2.5")
        QCOMPARE(shape->GetRectF().size(), QSizeF(2.5, 2.5));
    else if (expect == "no grips")
        QVERIFY(shape->GetLinePoints().isEmpty() && shape->GetLinePath().isEmpty());
    else if (expect == "bounded quads")
        QCOMPARE(shape->GetRects().size(), 65536 / 8);
    else if (expect == "one quad")
        QCOMPARE(shape->GetRects().size(), 1);
    else if (expect == "no colour")
        QCOMPARE(shape->GetColor(), QColor(Qt::transparent));
    else if (expect == "name a.w")
        QCOMPARE(shape->GetFullName(), QString("b.a.w"));
    else if (expect == "no layer")
        QCOMPARE(shape->GetLayerObjNum(), FX_DWORD(0));

    for (auto& each : own)
        Exercise(each.get(), doc);

    if (expect == "no replies") {
        for (auto& each : own) {
            QVERIFY(each->GetReplyCount() <= 1);
            // The tree may be one level deep at most: in the loop 5 may hold 6, but 6 must not
            // hold 5 again below it.
            QVERIFY(!each->GetReply(0) || each->GetReply(0)->GetReplyCount() == 0);
        }
    } else if (expect == "no colour") {
        // A link without a usable colour draws no border.
        if (shape->IsLink())
            QVERIFY(!shape->GetAnnotDict()->KeyExist("AP"));
    }
}

// The class is declared in this .cpp, so the code moc generates for it has to be included here,
// after the declaration.
QTEST_MAIN(TestAnnotBadInput)
#include "tst_annotbadinput.moc"
