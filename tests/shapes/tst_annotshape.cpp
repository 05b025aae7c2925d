// Annotation shapes over small documents: type recognition, geometry, replies, properties,
// appearances and actions.
#include <QtTest>

#include "annotfixture.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"
#include "shapes/annotshape.h"

using namespace annotfixture;

namespace {

// Copies by length rather than up to the first zero byte, so binary strings compare in full.
QByteArray Bytes(const CFX_ByteString& s) {
    return QByteArray(s.c_str(), s.GetLength());
}

// Content of the normal appearance stream of an annotation dictionary.
QByteArray NormalContent(CPDF_Dictionary* dict) {
    // Returns the bytes as stored, without undoing any filter, so a test can compare them as text
    // only where the stream is written uncompressed. A null dictionary, a missing "AP" or a
    // missing "N" gives an empty result.
    CPDF_Dictionary* ap = dict ? dict->GetDictBy("AP") : nullptr;
    CPDF_Stream* stream = ap ? ap->GetStreamBy("N") : nullptr;
    if (!stream)
        return QByteArray();
    std::vector<uint8_t> raw = stream->GetRawBytes();
    return QByteArray(reinterpret_cast<const char*>(raw.data()), int(raw.size()));
}

// A null array gives an empty list, so a comparison with the expected numbers fails instead of
// crashing when the entry is absent.
QList<float> Numbers(CPDF_Array* array) {
    QList<float> out;
    for (int i = 0; array && i < array->GetCount(); ++i)
        out << array->GetNumberAt(i);
    return out;
}

// A red square 50 wide and 30 high. As the first annotation of a document it becomes object 4, the
// number that replies and field lists in the tests refer to.
const QByteArray kSquare = "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] >>";

// A form XObject for an appearance stream.
QByteArray FormStream(const QByteArray& content, const QByteArray& bbox) {
    // "Length" counts the content alone; the line break before "endstream" is not part of it.
    return "<< /Type /XObject /Subtype /Form /BBox [" + bbox + "] /Length " + QByteArray::number(content.size()) +
           " >>\nstream\n" + content + "\nendstream";
}

}  // namespace

class TestAnnotShape : public QObject {
    Q_OBJECT
private slots:
    void recognisesType_data();
    void recognisesType();
    void geometryEdits_data();
    void geometryEdits();
    void quadPointsAndRotation();
    void lineGripsAndHitPath();
    void idsAreUniqueWithoutObjectNumber();
    void replyTree();
    void reviewState();
    void commentProperties();
    void fieldProperties();
    void linkAppearance_data();
    void linkAppearance();
    void markupAndLineAppearance();
    void convertsToGray();
    void calculationOrder();
    void actionRewriting();
    void editedAnnotationsSaveCleanly();
};

// The type numbers are written out, so renumbering the types makes this test fail. Fields and
// links lie at 9 and below, everything above 9 counts as markup.
void TestAnnotShape::recognisesType_data() {
    QTest::addColumn<QByteArray>("annot");
    QTest::addColumn<QByteArray>("acroForm");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("formField");
    QTest::newRow("square") << kSquare << QByteArray() << 17 << false;
    QTest::newRow("cloud polygon")
        << QByteArray("<< /Subtype /Polygon /IT /PolygonCloud /Rect [0 0 50 50] /Vertices [0 0 50 0 50 50] >>")
        << QByteArray() << 16 << false;
    QTest::newRow("callout") << QByteArray("<< /Subtype /FreeText /IT /FreeTextCallout /Rect [0 0 50 50] >>")
                             << QByteArray() << 26 << false;
    // A link is not a field in PDF terms, yet IsFormField must say true for it.
    QTest::newRow("link") << QByteArray("<< /Subtype /Link /Rect [0 0 50 50] >>") << QByteArray() << 9 << true;
    // An unrecognised subtype gets 100, which is above 9, so it is treated as markup.
    QTest::newRow("unknown subtype") << QByteArray("<< /Subtype /Sound /Rect [0 0 50 50] >>") << QByteArray() << 100
                                     << false;
    // 33554432 is 1 << 25, the RichText flag; the field must stay an ordinary text field, type 6.
    QTest::newRow("rich-text field")
        << QByteArray("<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 33554432 /T (r) /Rect [0 0 80 20] >>")
        << QByteArray("<< /Fields [4 0 R] >>") << 6 << true;
    QTest::newRow("signature field") << QByteArray("<< /Type /Annot /Subtype /Widget /FT /Sig /T (s) /Rect [0 0 80 20] >>")
                                     << QByteArray("<< /Fields [4 0 R] >>") << 7 << true;
    // Without "Ff" neither the push-button nor the radio flag is set, which makes a button field a
    // check box.
    QTest::newRow("check box")
        << QByteArray("<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [0 0 20 20] >>")
        << QByteArray("<< /Fields [4 0 R] >>") << 2 << true;
}

void TestAnnotShape::recognisesType() {
    QFETCH(QByteArray, annot);
    QFETCH(QByteArray, acroForm);
    QFETCH(int, type);
    QFETCH(bool, formField);
    Doc doc(MakePdf({annot}, acroForm));
    QVERIFY(doc.IsOpen());
    // Has to hold before Shape(0) is used, since the checks below dereference the shape.
    QCOMPARE(doc.shapes.size(), 1);
    AnnotShape* shape = doc.Shape(0);
    QCOMPARE(shape->GetAnnotType(), type);
    QCOMPARE(shape->IsFormField(), formField);
    QCOMPARE(shape->IsMarkup(), type > 9);
    QCOMPARE(shape->IsSignatureField(), type == 7);
    QCOMPARE(shape->IsAnnotation(), true);
    QCOMPARE(shape->GetKind(), 6u);
    // Of the types in these rows only the link may have the bit 0x2000 in its mask.
    QCOMPARE(bool(shape->GetTypeMask() & 0x2000), type == 9);
}

void TestAnnotShape::geometryEdits_data() {
    // Each edit starts from a 50 x 30 square at (10, 10) with a quadrilateral, zoom 2, rotation 0.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QList<float>>("rect");
    QTest::addColumn<bool>("quadsKept");
    // Ten pixels at zoom 2 are five points. The screen's y runs downwards, so the bottom goes from
    // 10 to 5 while the left side goes from 10 to 15.
    QTest::newRow("screen move") << "screen" << false << QList<float>{15, 5, 65, 35} << false;
    // A screen move goes through even on a locked annotation; the page delta and the width below
    // respect the lock.
    QTest::newRow("screen move, locked") << "screen" << true << QList<float>{15, 5, 65, 35} << false;
    // The view's origin is the top left corner of a page 200 points high, so a 30-point-high
    // square there spans 170 to 200.
    QTest::newRow("view move") << "to" << false << QList<float>{0, 170, 50, 200} << false;
    // The delta (3, 4) is in page units, untouched by the zoom, but its y points down: 10 + 3 = 13
    // and 10 - 4 = 6.
    QTest::newRow("page delta") << "delta" << false << QList<float>{13, 6, 63, 36} << false;
    QTest::newRow("page delta, locked") << "delta" << true << QList<float>{10, 10, 60, 40} << true;
    // A width below the minimum is raised to 2.5, so the right side lands at 10 + 2.5 = 12.5.
    QTest::newRow("width 1") << "width" << false << QList<float>{10, 10, 12.5f, 40} << false;
    // The top edge stays at 40 and the bottom moves up to 40 - 20 = 20. Unlike the width, a new
    // height keeps the quadrilaterals.
    QTest::newRow("height 20") << "height" << false << QList<float>{10, 20, 60, 40} << true;
    QTest::newRow("width, locked") << "width" << true << QList<float>{10, 10, 60, 40} << true;
}

void TestAnnotShape::geometryEdits() {
    QFETCH(QString, edit);
    QFETCH(bool, locked);
    QFETCH(QList<float>, rect);
    QFETCH(bool, quadsKept);
    // In the annotation flags 128 is Locked and 4 is Print, so the unlocked rows also carry a flag
    // and the lock must be read from its own bit.
    const QByteArray annot = "<< /Subtype /Square /Rect [10 10 60 40] /F " + QByteArray(locked ? "128" : "4") +
                             " /QuadPoints [10 40 60 40 10 10 60 10] >>";
    Doc doc(MakePdf({annot}), 2.0);
    AnnotShape* shape = doc.Shape(0);
    QVERIFY(shape);
    QCOMPARE(shape->IsLocked(), locked);
    // MoveByScreenDelta is given the position the top left corner should reach, hence the current
    // corner plus ten pixels, while MoveByPageDelta below takes only the difference.
    if (edit == "screen")
        shape->MoveByScreenDelta(QPointF(shape->GetRect().topLeft()) + QPointF(10, 10));
    else if (edit == "to")
        shape->MoveTo(QPointF(0, 0));
    else if (edit == "delta")
        shape->MoveByPageDelta(QPointF(3, 4));
    else if (edit == "width")
        shape->SetWidth(1);
    else if (edit == "height")
        shape->SetHeight(20);
    // Read back from the dictionary rather than from the shape, so the test sees what would be
    // saved.
    CFX_FloatRect r = doc.Dict(0)->GetRectBy("Rect");
    QCOMPARE(QList<float>({r.left, r.bottom, r.right, r.top}), rect);
    QCOMPARE(doc.Dict(0)->KeyExist("QuadPoints"), quadsKept);
    // The cached bounds follow the dictionary.
    QCOMPARE(shape->GetRectF().width(), double(std::max(2.5f, r.right - r.left)));
}

void TestAnnotShape::quadPointsAndRotation() {
    // Twelve numbers make one quadrilateral; a one-point-wide annotation gets the 2.5 minimum.
    Doc doc(MakePdf({"<< /Subtype /Highlight /Rect [10 10 60 40] /QuadPoints [10 40 60 40 10 10 60 10 1 2 3 4] >>",
                     "<< /Subtype /Square /Rect [100 100 101 140] >>", "<< /Subtype /Square >>"}),
            1.5, 1);
    QCOMPARE(doc.shapes.size(), 3);
    // The four numbers after the first eight do not fill a second quadrilateral and are left out.
    // With the page origin at 0 and zoom 1.5, the expected corners are 10 x 1.5 = 15 twice, 40 x
    // 1.5 = 60 and 60 x 1.5 = 90.
    const QVector<QRect> rects = doc.Shape(0)->GetRects();
    QCOMPARE(rects.size(), 1);
    // Rotation 1: left (q5 - B) z, top (q0 - L) z, right (q1 - B) z, bottom (q2 - L) z.
    QCOMPARE(rects[0], QRect(QPoint(15, 15), QPoint(60, 90)));
    // The first point lies within 15 to 60 across and 15 to 90 down; the second has x = 100,
    // beyond the right side at 60.
    QVERIFY(doc.Shape(0)->HitTest(QPoint(30, 50)));
    QVERIFY(!doc.Shape(0)->HitTest(QPoint(100, 50)));
    QCOMPARE(doc.Shape(1)->GetRectF().height(), 2.5);  // a page-space width is a view height at rotation 1
    QCOMPARE(doc.Shape(2)->GetRectF().size(), QSizeF(2.5, 2.5));
    // Without "QuadPoints" the list holds the bounding rectangle itself, so callers need no
    // separate case for such annotations.
    QCOMPARE(doc.Shape(2)->GetRects(), QVector<QRect>{doc.Shape(2)->GetRect()});
}

void TestAnnotShape::lineGripsAndHitPath() {
    Doc doc(MakePdf({"<< /Subtype /Line /Rect [0 0 120 60] /L [20 30 100 30] /C [0 0 1] /BS << /W 2 >> >>",
                     "<< /Subtype /Line /Rect [0 0 20 20] /L [50 50 150 150] >>",
                     "<< /Subtype /Line /Rect [0 0 20 20] /L [1 2 3] >>"}));
    QCOMPARE(doc.shapes.size(), 3);
    AnnotShape* line = doc.Shape(0);
    QVERIFY(line->IsLine());
    QCOMPARE(line->GetLinePoints().size(), 2);
    // The grips come in the order start, end, so the centre of the second one must report index 1.
    QCOMPARE(line->HitLineGrip(line->GetLinePoints()[1].center()), 1);
    QVERIFY(!line->GetLinePath().isEmpty());
    // Dragging the end point rewrites "L" and the appearance, which grows the rectangle.
    line->MoveLinePoint(QPointF(10, -10), true);
    // The y of the drag points down, so (10, -10) takes the end from (100, 30) to (110, 40); the
    // start stays where it was.
    QCOMPARE(Numbers(doc.Dict(0)->GetArrayBy("L")), QList<float>({20, 30, 110, 40}));
    QVERIFY(NormalContent(doc.Dict(0)).contains("110.000000 40.000000 l S"));
    // At x = 60 the new line passes about y = 34.4, so (60, 35) is close enough to hit it, while y
    // = 120 is far off.
    QVERIFY(line->HitTest(line->PageToScreen(60, 35).toPoint()));
    QVERIFY(!line->HitTest(line->PageToScreen(60, 120).toPoint()));
    // End points outside the rectangle give no grips; "L" of the wrong length gives nothing.
    QVERIFY(doc.Shape(1)->GetLinePoints().isEmpty());
    QVERIFY(doc.Shape(2)->GetLinePoints().isEmpty());
    QVERIFY(doc.Shape(2)->GetLinePath().isEmpty());
    // A drag on a line with a malformed "L" must leave the array as it is, neither filling it up
    // nor replacing it.
    doc.Shape(2)->MoveLinePoint(QPointF(5, 5), false);
    QCOMPARE(doc.Dict(2)->GetArrayBy("L")->GetCount(), 3);
}

void TestAnnotShape::idsAreUniqueWithoutObjectNumber() {
    Doc doc(MakePdf({"direct:<< /Subtype /Square /Rect [0 0 10 10] >>", "direct:<< /Subtype /Circle /Rect [0 0 10 10] >>",
                     kSquare}));
    QCOMPARE(doc.shapes.size(), 3);
    // Annotations written straight into the page's list have no object number to serve as an id.
    // They get a "D:" id instead, and two of them on one page must still be told apart.
    QVERIFY(doc.Shape(0)->GetId() != doc.Shape(1)->GetId());
    QVERIFY(doc.Shape(0)->GetId().startsWith("D:"));
    // The fixture numbers by position: the third entry is object 4 + 2 = 6 although the first two
    // have no number.
    QCOMPARE(doc.Shape(2)->GetId(), QString("6"));
}

void TestAnnotShape::replyTree() {
    // 4 a comment; 5 answers 4; 6 answers 5; 7 is grouped with 4; 8 answers an object that is
    // not on the page.
    Doc doc(MakePdf({kSquare, "<< /Subtype /Text /Rect [0 0 10 10] /IRT 4 0 R /Contents (first) >>",
                     "<< /Subtype /Text /Rect [0 0 10 10] /IRT 5 0 R /Contents (second) >>",
                     "<< /Subtype /Text /Rect [0 0 10 10] /IRT 4 0 R /RT /Group >>",
                     "<< /Subtype /Text /Rect [0 0 10 10] /IRT 99 0 R >>", "<< /Subtype /Circle /Rect [0 0 5 5] >>"}));
    AnnotShape* comment = doc.Shape(0);
    // Only 5 counts: 6 hangs below 5, and 7 has the reply type Group, which makes it part of the
    // comment rather than an answer to it.
    QCOMPARE(comment->GetReplyCount(), 1);
    QCOMPARE(comment->GetReply(0)->GetReplyCount(), 1);
    // The search goes through the whole tree, so a reply to a reply is found; the grouped
    // annotation is not.
    QVERIFY(comment->ContainsAnnot(6));
    QVERIFY(!comment->ContainsAnnot(7));
    QVERIFY(!comment->GetReply(-1) && !comment->GetReply(1));
    // An object number that nothing in the tree has changes nothing.
    QCOMPARE(comment->AddReply(42, doc.view->GetAnnot(1)), 1);
    // The reply is addressed by its object number at any depth, here two levels down. A number
    // that is not in the tree gives false, as the call with 77 shows.
    QVERIFY(comment->SetReplyText("changed", 6));
    QCOMPARE(doc.Dict(0)->GetDictBy("IRT"), nullptr);
    QCOMPARE(comment->GetReply(0)->GetReply(0)->GetContents(), QString("changed"));
    QVERIFY(!comment->SetReplyText("none", 77));

    // Undo of a deletion: the copied tree comes back under a new parent.
    QList<ReplyRecord> records;
    // Each record carries the records of its own replies, so the single top record stands for 5
    // and the one inside it for 6.
    comment->CollectReplies(records);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].replies.size(), 1);
    AnnotShape* other = doc.Shape(doc.shapes.size() - 1);
    // The new replies take "other" as their "IRT" target at the top level and keep their nesting
    // below it.
    AnnotShape::AttachReplies(records, other, doc.pdf, doc.view);
    QCOMPARE(other->GetReplyCount(), 1);
    QCOMPARE(other->GetReply(0)->GetReplyCount(), 1);
    QCOMPARE(other->GetReply(0)->GetAnnotDict()->GetDictBy("IRT"), other->GetAnnotDict());
    QCOMPARE(other->GetReply(0)->GetReply(0)->GetContents(), QString("changed"));

    // The first comment still has its whole tree at this point, so attaching the records made new
    // annotations and did not move the old ones. Removing 6 leaves its parent 5 in place.
    comment->RemoveReply(6, doc.view);
    QCOMPARE(comment->GetReply(0)->GetReplyCount(), 0);
    QVERIFY(!comment->ContainsAnnot(6));
}

void TestAnnotShape::reviewState() {
    Doc doc(MakePdf({kSquare,
                     "<< /Subtype /Text /Rect [0 0 10 10] /IRT 4 0 R /StateModel (MigrationStatus) "
                     "/State (MigrationConfirmed) >>"}));
    AnnotShape* comment = doc.Shape(0);
    // The state comes from the reply and not from the comment: MigrationConfirmed in the
    // MigrationStatus model is reported as ReviewCompleted.
    QCOMPARE(comment->UpdateReviewState(), int(ReviewCompleted));
    QVERIFY(comment->GetReply(0)->HasReviewState());
    // Each call adds a state reply instead of changing the last one. The first goes to index 1,
    // because the migration reply already has index 0, and the most recent state wins.
    comment->SetReviewState(ReviewAccepted);
    QCOMPARE(comment->GetReviewState(), int(ReviewAccepted));
    comment->SetReviewState(ReviewRejected);
    QCOMPARE(comment->GetReviewState(), int(ReviewRejected));
    QCOMPARE(comment->GetReviewStateName(), QString("Rejected"));
    // The second state reply answers the first one.
    AnnotShape* first = comment->GetReply(1);
    // Has to be checked first, because the lines below go through this reply to reach the second
    // one.
    QVERIFY(first);
    QCOMPARE(first->GetContents(), QString("Accepted"));
    QCOMPARE(first->GetReplyCount(), 1);
    CPDF_Dictionary* second = first->GetReply(0)->GetAnnotDict();
    QCOMPARE(second->GetDictBy("IRT"), first->GetAnnotDict());
    // 30 is 2 + 4 + 8 + 16: Hidden, Print, NoZoom and NoRotate. The state reply is stored in the
    // file but does not show on the page.
    QCOMPARE(second->GetIntegerBy("F"), 30);
    QVERIFY(!second->KeyExist("C") && !second->KeyExist("Subj"));
    QCOMPARE(second->GetUnicodeTextBy("StateModel").ToQString(), QString("Review"));
}

void TestAnnotShape::commentProperties() {
    Doc doc(MakePdf({"<< /Subtype /Square /Rect [10 10 60 40] /CA 0 /C [0 1 0 0] /T (Ann) /Subj (Note) "
                     "/M (D:20240305140700+01'00') /Border [0 0 3] >>",
                     "<< /Subtype /FreeText /Rect [0 0 50 50] /DA (/Helv,Bold 0 Tf 1 0 0 rg) /Contents (Hi) "
                     "/RC (<p style=\"font-size:14.5pt\">Hi</p>) >>"}));
    AnnotShape* square = doc.Shape(0);
    // "CA" is 0 here, yet the shape must report full opacity and not an invisible comment.
    QCOMPARE(square->GetOpacity(), 1.0);
    // Four numbers are CMYK; full magenta alone becomes red and blue at 255 with no green.
    QCOMPARE(square->GetColor(), QColor(255, 0, 255));
    // The width is the third number of "Border", used here because there is no "BS".
    QCOMPARE(square->ReadBorderWidth(1), 3);
    // The time is shown as written, 14:07, without applying the offset of one hour.
    QCOMPARE(square->GetModifiedDateText(), QString("Mar 05 2024 14:07"));
    QCOMPARE(square->GetTypeName(), QString("Note - Ann"));
    // Without a subject the kind names the comment.
    QCOMPARE(doc.Shape(1)->GetTypeName(), QString("FreeText - "));
    // The current author leaves "T" alone; an empty subject removes "Subj".
    CPDF_Object* author = doc.Dict(0)->GetElement("T");
    // Comparing the object pointer afterwards proves that "T" was not written again; comparing the
    // text would not notice a rewrite with the same name. The Cyrillic body checks that text
    // outside Latin-1 survives.
    QVERIFY(square->SetCommentTexts(QString(), "Ann", QString::fromUtf8("Привет")));
    QCOMPARE(doc.Dict(0)->GetElement("T"), author);
    QVERIFY(!doc.Dict(0)->KeyExist("Subj"));
    QCOMPARE(square->GetContents(), QString::fromUtf8("Привет"));
    // A transparent colour means no colour at all, which the dictionary expresses by having no
    // "C".
    square->SetColor(Qt::transparent);
    QVERIFY(!doc.Dict(0)->KeyExist("C"));
    square->SetBorderWidth(5);
    QCOMPARE(doc.Dict(0)->GetArrayBy("Border")->GetIntegerAt(2), 5);
    square->SetBorderStyle(1);
    QCOMPARE(square->GetBorderStyle(), 1);
    // A mode outside the known ones falls back to "I", which is also the PDF default for
    // highlighting.
    square->SetHighlightMode(7);
    QCOMPARE(Bytes(doc.Dict(0)->GetNameBy("H")), QByteArray("I"));

    AnnotShape* text = doc.Shape(1);
    // The font is given as "Helv,Bold"; the name ends at the comma.
    QCOMPARE(text->GetFontName(), QString("Helv"));
    // The size 0 in "DA" asks for automatic sizing and tells nothing, so the size comes from the
    // "font-size" style in "RC".
    QCOMPARE(text->GetFontSize(), 14.5);
    QCOMPARE(text->GetTextColor(), QColor(Qt::red));
}

void TestAnnotShape::fieldProperties() {
    const QByteArray acroForm = "<< /Fields [7 0 R 5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) >>";
    // The annotations are objects 4 to 6 and the extra object is 7, the parent field of the first
    // widget. That widget has no "FT" of its own, so its type Tx must be inherited from 7.
    Doc doc(MakePdf({"<< /Type /Annot /Subtype /Widget /Parent 7 0 R /T (qty) /Rect [10 10 90 30] /MaxLen 5 "
                     "/MK << /BG [1 1 0] >> >>",
                     "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (pick) /Rect [10 40 90 60] "
                     "/Opt [(x) (y)] >>",
                     "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (push) /Rect [10 70 90 90] >>"},
                    acroForm, {"<< /FT /Tx /T (order) /Kids [4 0 R] >>"}));
    QCOMPARE(doc.shapes.size(), 3);
    AnnotShape* text = doc.Shape(0);
    QCOMPARE(text->GetAnnotType(), 6);
    // The name is joined from the parent down: "order" from object 7, then "qty" from the widget.
    QCOMPARE(text->GetFullName(), QString("order.qty"));
    QCOMPARE(text->GetTypeName(), QString("Text Field : order.qty"));
    QCOMPARE(text->GetBackgroundColor(), QColor(Qt::yellow));
    text->SetDA(Qt::blue, 12, "Helv");
    // The whole string is rewritten, with blue as three numbers and the rg operator.
    QCOMPARE(Bytes(doc.Dict(0)->GetStringBy("DA")), QByteArray("/Helv 12 Tf 0 0 1 rg"));
    QCOMPARE(text->GetFontSize(), 12.0);
    text->SetValue("42");
    QCOMPARE(text->GetFieldValue(), QString("42"));
    // Setting the value draws the field at once, without a call to RegenerateAppearance.
    QVERIFY(!NormalContent(doc.Dict(0)).isEmpty());
    // 2 is the Required flag. The second argument is the maximum length, and 0 means no limit, so
    // the entry is removed instead of being stored as 0.
    text->SetFieldFlags(2, 0);
    // The widget carries "T", so it is the field itself and loses its "MaxLen".
    QVERIFY(!doc.Dict(0)->KeyExist("MaxLen"));
    QVERIFY(text->IsRequired());
    QCOMPARE(text->GetMaxLen(), 0);

    AnnotShape* choice = doc.Shape(1);
    // 131072 is 1 << 17, the Combo flag, which tells a combo box, type 4, from a list box.
    QCOMPARE(choice->GetAnnotType(), 4);
    // The arguments are the selected index, the labels and the export values.
    choice->SetOptions(1, {"A", "B"}, {"a", "b"});
    CPDF_Array* opt = doc.Dict(1)->GetArrayBy("Opt");
    QCOMPARE(opt->GetCount(), 2);
    // A PDF option pair holds the export value first and the label second, the reverse of the
    // order of the arguments.
    QCOMPARE(opt->GetArrayAt(1)->GetUnicodeTextAt(0).ToQString(), QString("b"));
    QCOMPARE(opt->GetArrayAt(1)->GetUnicodeTextAt(1).ToQString(), QString("B"));
    QCOMPARE(choice->GetSelectedIndex(0), 1);
    QCOMPARE(choice->GetOptionLabels(), QStringList({"A", "B"}));

    AnnotShape* button = doc.Shape(2);
    // 65536 is 1 << 16, the push-button flag, hence type 1.
    QCOMPARE(button->GetAnnotType(), 1);
    // An icon from an image file; a file that is no image leaves the button as it was.
    QTemporaryDir dir;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(dir.filePath("icon.png")));
    // The second argument picks the icon: 0 is the normal one, 1 the one shown while the button is
    // pressed.
    button->SetButtonIcon(dir.filePath("icon.png"), 0);
    QCOMPARE(button->GetButtonIcon().isNull(), false);
    button->SetButtonIcon(dir.filePath("missing.png"), 1);
    QVERIFY(button->GetButtonIconDown().isNull());
    button->ClearButtonIcon();
    QVERIFY(button->GetButtonIcon().isNull());
    button->SetButtonCaption("Go");
    QCOMPARE(button->GetButtonCaption(), QString("Go"));
    QVERIFY(!button->IsRequired());
    button->SetButtonHighlightMode(1);
    QCOMPARE(Bytes(doc.Dict(2)->GetNameBy("H")), QByteArray("P"));
    QCOMPARE(button->GetButtonHighlightMode(), 1);
    // Widget-only setters do nothing on comments.
    Doc comments(MakePdf({kSquare}));
    // "MK" holds a widget's colours and captions, so writing it into a comment would only leave a
    // stray entry.
    comments.Shape(0)->SetBackgroundColor(Qt::red);
    QVERIFY(!comments.Dict(0)->KeyExist("MK"));
}

void TestAnnotShape::linkAppearance_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QByteArray>("content");
    // The width 2 comes from "Border", because "BS" gives only the style. The whole stream is
    // compared byte by byte, so the two spaces before the dash array count.
    QTest::newRow("dashed blue")
        << QByteArray("/C [0 0 1] /Border [0 0 2] /BS << /S /D >>")
        << QByteArray("q 2 w 0 0 1 RG  [3 3] 0 d 0 0 100 20 re s Q \n");
    QTest::newRow("solid blue") << QByteArray("/C [0 0 1] /Border [0 0 1]")
                                << QByteArray("q 1 w 0 0 1 RG 0 0 100 20 re s Q \n");
    // A zero width or a missing colour leaves nothing to draw, and the expected content is empty.
    QTest::newRow("no border") << QByteArray("/C [0 0 1] /Border [0 0 0]") << QByteArray();
    QTest::newRow("no colour") << QByteArray("/Border [0 0 1]") << QByteArray();
}

void TestAnnotShape::linkAppearance() {
    QFETCH(QByteArray, entries);
    QFETCH(QByteArray, content);
    // The link starts with an appearance in object 5, so the rows without a border check that an
    // old one is taken away. The rectangle is 100 by 20, and the stream draws it from its own
    // origin, 0 0.
    Doc doc(MakePdf({"<< /Subtype /Link /Rect [10 10 110 30] " + entries +
                     " /AP << /N 5 0 R >> >>"},
                    QByteArray(), {"<< /Length 0 >>\nstream\n\nendstream"}));
    doc.Shape(0)->RegenerateAppearance(0);
    QCOMPARE(NormalContent(doc.Dict(0)), content);
    // An empty content must remove the "AP" entry, not leave an empty stream behind; the old
    // stream object has to go as well.
    QCOMPARE(doc.Dict(0)->KeyExist("AP"), !content.isEmpty());
    if (content.isEmpty())
        QVERIFY(!doc.pdf->GetIndirectObject(5));
}

void TestAnnotShape::markupAndLineAppearance() {
    // The square is drawn with width 1 by its appearance.
    Doc doc(MakePdf({"<< /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] /BS << /W 1 >> /AP << /N 7 0 R >> >>",
                     "<< /Subtype /Highlight /Rect [10 50 60 70] /C [1 1 0] /QuadPoints [10 70 60 70 10 50 60 50] >>",
                     "<< /Subtype /Line /Rect [0 0 100 1] /L [0 0 100 0] /BS << /W 1 >> /LE [/OpenArrow /None] >>"},
                    QByteArray(), {FormStream("1 w 0.5 0.5 49 29 re S", "0 0 50 30")}));
    QCOMPARE(doc.Shape(0)->GetBorderWidth(), 1.0);
    AnnotShape* square = doc.Shape(0);
    // The border goes from 1 to 3, and the rectangle grows by that difference of 2 on each side:
    // 10 becomes 8 and 60 becomes 62. The thicker line then does not eat into the figure.
    square->RebuildMarkupAppearance(3, -1);
    CFX_FloatRect r = doc.Dict(0)->GetRectBy("Rect");
    QCOMPARE(QList<float>({r.left, r.bottom, r.right, r.top}), QList<float>({8, 8, 62, 42}));
    QCOMPARE(doc.Dict(0)->GetDictBy("BS")->GetIntegerBy("W"), 3);
    CPDF_Dictionary* n = doc.Dict(0)->GetDictBy("AP")->GetStreamBy("N")->GetDict();
    CPDF_Dictionary* gs = n->GetDictBy("Resources")->GetDictBy("ExtGState")->GetDictBy("TransGs");
    // The default passed is true, so a missing "AIS" would read as true; the entry must be there
    // and be false.
    QVERIFY(gs->KeyExist("AIS") && !gs->GetBooleanBy("AIS", true));
    QVERIFY(NormalContent(doc.Dict(0)).startsWith("/TransGs gs 1.000000 0.000000 0.000000 RG\n3.000000 w\n"));
    QVERIFY(NormalContent(doc.Dict(0)).endsWith(" re\nS"));

    doc.Shape(1)->RebuildMarkupAppearance(0, -1);
    n = doc.Dict(1)->GetDictBy("AP")->GetStreamBy("N")->GetDict();
    // Multiply lets the text under a highlight show through; with normal blending the fill would
    // cover it.
    QCOMPARE(Bytes(n->GetDictBy("Resources")->GetDictBy("ExtGState")->GetDictBy("TransGs")->GetNameBy("BM")),
             QByteArray("Multiply"));
    QCOMPARE(Bytes(n->GetDictBy("Group")->GetNameBy("S")), QByteArray("Transparency"));

    doc.Shape(2)->RebuildLineAppearance();
    r = doc.Dict(2)->GetRectBy("Rect");
    // The rectangle reaches 10 points beyond the line on every side, which leaves room for the
    // arrowhead. "BBox" is the same rectangle, so the stream can draw in page coordinates, as the
    // first m and l below do.
    QCOMPARE(QList<float>({r.left, r.bottom, r.right, r.top}), QList<float>({-10, -10, 110, 10}));
    QCOMPARE(Numbers(doc.Dict(2)->GetDictBy("AP")->GetStreamBy("N")->GetDict()->GetArrayBy("BBox")),
             QList<float>({-10, -10, 110, 10}));
    const QByteArray line = NormalContent(doc.Dict(2));
    QVERIFY(line.startsWith("/R0 gs\n0.000000 0.000000 0.000000 RG 1.000000 w\n0.000000 0.000000 m\n100.000000 0.000000 l S\n"));
    QCOMPARE(line.count("S\n"), 2);  // the line and one open arrow
}

void TestAnnotShape::convertsToGray() {
    Doc doc(MakePdf({"<< /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] /AP << /N 7 0 R >> "
                     "/RC (<p style=\"color:#ff0000;\">x</p>) >>",
                     "<< /Type /Annot /Subtype /Widget /FT /Tx /T (g) /Rect [10 50 90 70] /DA (/Helv 10 Tf 0 0 1 rg) "
                     "/MK << /BG [0 1 0] /BC [0 0 1] >> >>",
                     "<< /Subtype /Link /Rect [0 0 20 20] /C [1 0] >>"},
                    "<< /Fields [5 0 R] >>",
                    {FormStream("0 0 1 RG 1 0 0 rg (a) Tj 0 0 0 1 k 0.5 0.5 49 29 re B", "0 0 50 30")}));
    // The third annotation has an unusable colour on purpose and goes through the same loop as the
    // others.
    std::shared_ptr<CPDF_ColorSpace> gray = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY);
    for (AnnotShape* shape : doc.shapes)
        shape->ConvertToGray(gray.get());
    // Red is (11 x 255) / 32 = 87 of 255.
    QCOMPARE(doc.Shape(0)->GetColor(), QColor(87, 87, 87));
    QCOMPARE(doc.pdf->GetIndirectObject(7)->GetDict()->GetIntegerBy("Length") > 0, true);
    // Reads the stream through its filters, unlike NormalContent, so the check holds whether or
    // not the rewritten stream is compressed.
    CPDF_StreamAcc acc;
    acc.LoadAllData(doc.pdf->GetIndirectObject(7)->AsStream());
    const QByteArray content(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
    // Blue becomes 39 / 255 = 0.152941, red 87 / 255 = 0.341176, and the CMYK black turns into 0
    // g. Text, path and paint operators must come through unchanged and in order.
    QCOMPARE(content, QByteArray("0.152941 G 0.341176 g (a) Tj 0 g 0.5 0.5 49 29 re B"));
    // 87 is 57 in hexadecimal, so the rich text gets the same gray as the annotation's own colour.
    QCOMPARE(doc.Dict(0)->GetUnicodeTextBy("RC").ToQString(), QString("<p style=\"color:#575757;\">x</p>"));
    QCOMPARE(Bytes(doc.Dict(1)->GetStringBy("DA")), QByteArray("/Helv 10 Tf 0.152941 g"));
    // Green counts 16 of 32 parts: 16 x 255 / 32 = 127.5, cut to 127.
    QCOMPARE(doc.Shape(1)->GetBackgroundColor(), QColor(127, 127, 127));
    // A colour of two numbers is left alone rather than turned black.
    QCOMPARE(doc.Dict(2)->GetArrayBy("C")->GetCount(), 2);
}

void TestAnnotShape::calculationOrder() {
    Doc doc(MakePdf({"<< /Type /Annot /Subtype /Widget /FT /Tx /T (sum) /Rect [10 10 90 30] >>"},
                    "<< /Fields [4 0 R] >>"));
    AnnotShape* field = doc.Shape(0);
    CPDF_Dictionary* acroForm = doc.pdf->GetRoot()->GetDictBy("AcroForm");
    // "CO" lists the fields to be calculated, in order. Setting a second script replaces the first
    // and must not enter the field twice.
    field->SetCalculateScript("event.value = 1;");
    field->SetCalculateScript("event.value = 2;");
    QCOMPARE(acroForm->GetArrayBy("CO")->GetCount(), 1);
    CPDF_Dictionary* calc = doc.Dict(0)->GetDictBy("AA")->GetDictBy("C");
    QCOMPARE(calc->GetUnicodeTextBy("JS").ToQString(), QString("event.value = 2;"));
    // Without a script the field leaves the calculation order; the array itself stays, now empty.
    field->SetCalculateScript(QString());
    QCOMPARE(acroForm->GetArrayBy("CO")->GetCount(), 0);
    // Scripts are kept by trigger in "AA": C for calculating, K for keystrokes.
    field->SetKeystrokeScript("AFNumber_Keystroke(2);");
    QCOMPARE(doc.Dict(0)->GetDictBy("AA")->GetDictBy("K")->GetUnicodeTextBy("JS").ToQString(),
             QString("AFNumber_Keystroke(2);"));
}

void TestAnnotShape::actionRewriting() {
    // 4 a button with U and K actions; 5 a link whose chain holds only a Movie action;
    // 6 a link with a chain of three; 7 a link with a destination.
    Doc doc(MakePdf({"<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (b) /Rect [0 0 20 20] "
                     "/AA << /U 8 0 R /K 9 0 R >> >>",
                     "<< /Subtype /Link /Rect [0 0 20 20] /A << /S /Movie >> >>",
                     "<< /Subtype /Link /Rect [0 0 20 20] /A 10 0 R >>",
                     "<< /Subtype /Link /Rect [0 0 20 20] /Dest [3 0 R /Fit] >>"},
                    "<< /Fields [4 0 R] >>",
                    {"<< /S /JavaScript /JS (up) >>", "<< /S /JavaScript /JS (key) >>",
                     "<< /S /URI /URI (http://one.example/) /Next 11 0 R >>",
                     "<< /S /URI /URI (http://two.example/) /Next 12 0 R >>",
                     "<< /S /URI /URI (http://three.example/) >>"}));
    // The annotations are objects 4 to 7 and the actions 8 to 12, in the order in which they are
    // listed above.
    AnnotShape* button = doc.Shape(0);
    button->RewriteActions();
    CPDF_Dictionary* aa = doc.Dict(0)->GetDictBy("AA");
    QVERIFY(!aa->KeyExist("U"));
    QVERIFY(aa->GetDictBy("K"));
    // The kept action is a new object with the same script, so editing it cannot change another
    // widget that still points at object 9.
    QVERIFY(aa->GetDictBy("K")->GetObjNum() != 9);
    QCOMPARE(aa->GetDictBy("K")->GetUnicodeTextBy("JS").ToQString(), QString("key"));
    QVERIFY(doc.pdf->GetIndirectObject(9));  // the original stays for the widget it was copied from

    // With its only action gone the chain is empty, so the "A" entry has to go too.
    doc.Shape(1)->RewriteActions();
    QVERIFY(!doc.Dict(1)->KeyExist("A"));

    // -1 stands for the link's own "A" entry and 0 for the first action after its head. Object 11
    // drops out, and the head, object 10, is joined to object 12.
    doc.Shape(2)->RemoveChainedAction(-1, 0);
    CPDF_Dictionary* first = doc.Dict(2)->GetDictBy("A");
    QCOMPARE(Bytes(first->GetStringBy("URI")), QByteArray("http://one.example/"));
    CPDF_Dictionary* next = first->GetDictBy("Next");
    QVERIFY(next);
    QCOMPARE(Bytes(next->GetStringBy("URI")), QByteArray("http://three.example/"));
    QVERIFY(!next->KeyExist("Next"));

    AnnotShape* link = doc.Shape(3);
    QVERIFY(link->GetDestination(doc.pdf));
    // Puts object 11 into "A", so taking it out of the other link's chain must not have deleted
    // it. "Dest" has to go because a link may have either a destination or an action, not both.
    link->SetTriggerAction(11, -1);
    QVERIFY(!doc.Dict(3)->KeyExist("Dest"));
    QCOMPARE(doc.Dict(3)->GetDictBy("A")->GetObjNum(), 11u);
    QVERIFY(!link->GetDestination(doc.pdf));
}

void TestAnnotShape::editedAnnotationsSaveCleanly() {
    // Annotation edits of every kind, regenerated, saved and judged by outside readers.
    QTemporaryDir dir;
    const QString out = dir.filePath("edited.pdf");
    {
        // The annotations are objects 4 to 8, so the field in "Fields" is 8 and the square's
        // appearance stream is 9. The block closes the document before other programs read the
        // file.
        Doc doc(MakePdf({"<< /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] /AP << /N 9 0 R >> >>",
                         "<< /Subtype /Text /Rect [100 100 120 120] /C [1 1 0] /Contents (note) >>",
                         "<< /Subtype /Line /Rect [0 0 120 60] /L [20 150 100 180] /C [0 0 1] >>",
                         "<< /Subtype /Link /Rect [10 160 110 180] /C [0 0 1] /Border [0 0 1] >>",
                         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [120 10 190 30] /DA (/Helv 10 Tf 0 g) >>"},
                        "<< /Fields [8 0 R] /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
                        {FormStream("1 w 0.5 0.5 49 29 re S", "0 0 50 30")}));
        QVERIFY(doc.IsOpen());
        doc.Shape(0)->SetCommentProperties(Qt::green, 0.5, 3, -1);
        doc.Shape(0)->SetCommentTexts("Subject", "Someone", "Body");
        // The icon number 12 must be written as the name Star, which the next line reads back.
        doc.Shape(1)->SetCommentProperties(Qt::red, -1, -1, 12);
        QCOMPARE(Bytes(doc.Dict(1)->GetNameBy("Name")), QByteArray("Star"));
        doc.Shape(2)->SetCommentProperties(Qt::red, 0.8, 2, -1);
        doc.Shape(3)->SetBorderStyle(1);
        doc.Shape(4)->SetBackgroundColor(Qt::cyan);
        doc.Shape(4)->SetValue("typed");
        doc.Shape(4)->SetTextColor(Qt::blue);
        // Runs after all edits, so that each appearance is drawn from the final colours, widths
        // and texts.
        for (AnnotShape* shape : doc.shapes)
            shape->RegenerateAppearance(1);
        QVERIFY(doc.Save(out, false));
    }
    int code = 0;
    const QString check = RunTool("qpdf", {"--check", out}, &code);
    if (code == -1)
        QSKIP("qpdf is not installed");
    // Warnings, exit code 3, fail here, unlike in the corpus test: this document is built by the
    // fixture, so a complaint can only come from what was written.
    QVERIFY2(code == 0, qPrintable(check));
    Doc reopened(out);
    QCOMPARE(reopened.shapes.size(), 5);
    QCOMPARE(reopened.Shape(0)->GetContents(), QString("Body"));
    QCOMPARE(reopened.Shape(0)->GetOpacity(), 0.5);
    QCOMPARE(reopened.Shape(4)->GetFieldValue(), QString("typed"));
    // Every appearance draws in another renderer: the page is not blank where the comments are.
    const QString png = dir.filePath("page");
    // At 36 dpi a point is half a pixel, so the 200-point page becomes an image of 100 by 100
    // pixels.
    RunTool("pdftoppm", {"-r", "36", "-png", "-singlefile", out, png}, &code);
    // Without pdftoppm only this last check is left out; the test itself does not count as
    // skipped.
    if (code != -1) {
        QImage image(png + ".png");
        QVERIFY(!image.isNull());
        // The green square's border at (10..60, 10..40) in a 200-point page.
        bool coloured = false;
        // Image rows run downwards. The square's y from 10 to 40 lies 5 to 20 pixels above the
        // bottom edge and its x covers 5 to 30 pixels; the scan takes about two pixels more around
        // it for the thicker border.
        for (int y = image.height() - 22; y < image.height() - 3 && !coloured; ++y) {
            for (int x = 3; x < 32 && !coloured; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Green at half opacity on white gives about (127, 255, 127), which passes. White
                // fails on red and blue, black fails on green, so neither blank paper nor dark
                // lines count.
                coloured = c.green() > 100 && c.red() < 200 && c.blue() < 200;
            }
        }
        QVERIFY(coloured);
    }
}

QTEST_MAIN(TestAnnotShape)
#include "tst_annotshape.moc"
