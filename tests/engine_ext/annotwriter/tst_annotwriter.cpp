// The annotation, field and image writers, checked entry by entry and byte for byte.
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cstdlib>

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_string.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine/api/fpdf_save.h"
#include "engine_ext/security/pdffilewriter.h"

namespace {

// Returns the decoded appearance stream under "AP" for the given state. A null annotation, a
// missing "AP" or a missing stream gives an empty array, so a test fails on its comparison and not
// on a null pointer.
QByteArray Content(CPDF_Dictionary* annot, const char* key = "N") {
    CPDF_Dictionary* ap = annot ? annot->GetDictBy("AP") : nullptr;
    CPDF_Stream* s = ap ? ap->GetStreamBy(key) : nullptr;
    if (!s)
        return QByteArray();
    CPDF_StreamAcc acc;
    acc.LoadAllData(s);
    // The bytes are copied here, because the accessor that holds them goes away when the function
    // returns.
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

// Reads a whole number array so that a test can compare it in one step. A null dictionary or a
// missing array gives an empty vector, which no expected value here matches, so absence shows up
// as a failed comparison.
QVector<float> Numbers(CPDF_Dictionary* dict, const char* key) {
    QVector<float> out;
    CPDF_Array* a = dict ? dict->GetArrayBy(key) : nullptr;
    for (int i = 0; a && i < a->GetCount(); ++i)
        out << a->GetNumberAt(i);
    return out;
}

// Returns the raw bytes of a string entry. The length is passed along because UTF-16BE text may
// contain zero bytes, which would otherwise cut the string short. The dictionary must not be null.
QByteArray Str(CPDF_Dictionary* dict, const char* key) {
    const CFX_ByteString s = dict->GetStringBy(key);
    return QByteArray(s.c_str(), s.GetLength());
}

// Reads an entry as decoded text, going through UTF-8 to reach a QString. Tests use Str() when the
// stored encoding matters and Text() when only the characters do.
QString Text(CPDF_Dictionary* dict, const char* key) {
    const CFX_ByteString u = dict->GetUnicodeTextBy(key).UTF8Encode();
    return QString::fromUtf8(u.c_str(), u.GetLength());
}

// A fresh document with one page at index 0, 612 by 792 units. Annotations made in a test belong
// to its document, so the Doc object has to outlive the pointers taken from it.
struct Doc {
    CPDF_Document doc;
    Doc() {
        doc.CreateNewDoc();
        PDF_CreateNewPage(&doc, 0, 612, 792);
    }
};

// Compares points within 0.01 units, enough to absorb float arithmetic and the six decimals that
// coordinates have in a content stream.
bool Near(QPointF a, QPointF b) {
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test. A slot whose
// name ends in "_data" is not a test itself but supplies the rows for the test of the same name.
class TestAnnotWriter : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, and again for every data row. The settings live in one
    // shared instance and several tests change them, so each value that a test alters has to be
    // put back here, or results would depend on the order of the tests.
    void init() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetUserName(s, QStringLiteral("Tester"));
        GlobalSettings::SetDrawingCommentsLineWidth(s, 1.0);
        GlobalSettings::SetDrawingCommentsOpacity(s, 100);
        GlobalSettings::SetDrawingCommentsColor(s, Qt::red);
        GlobalSettings::SetHighlightOpacity(s, 100);
        GlobalSettings::SetNoteType(s, 2);
        GlobalSettings::SetLinkLinestyle(s, 0);
        GlobalSettings::SetEditBoxLineStyle(s, 0);
        GlobalSettings::SetEditBoxTextColor(s, Qt::black);
    }

    // ---- Common entries ----

    void commonEntries() {
        Doc d;
        // The corners are passed as named variables and set again before the second call, so both
        // calls start from the same values whatever the first one does to them.
        float x1 = 100, x2 = 200, y1 = 100, y2 = 100;
        CPDF_Dictionary* a = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 23,
                                                     {QPointF(100, 100), QPointF(200, 100)}, 0);
        x1 = 100, x2 = 200, y1 = 100, y2 = 100;
        CPDF_Dictionary* b = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 23,
                                                     {QPointF(100, 100), QPointF(200, 100)}, 0);
        QVERIFY(a->GetObjNum() && b->GetObjNum());
        // A UUID without its braces has 36 characters: 32 hex digits and 4 hyphens. Two otherwise
        // equal annotations must still get different names.
        QCOMPARE(Str(a, "NM").size(), 36);
        QVERIFY(!Str(a, "NM").contains('{'));
        QVERIFY(Str(a, "NM") != Str(b, "NM"));
        const QByteArray date = Str(a, "CreationDate");
        // "D:" and fourteen digits make 16 characters; no time zone suffix follows the seconds.
        QCOMPARE(date.size(), 16);
        QVERIFY(QRegularExpression("^D:\\d{14}$").match(QString::fromLatin1(date)).hasMatch());
        QCOMPARE(Text(a, "T"), QStringLiteral("Tester"));
        QCOMPARE(a->GetIntegerBy("F"), 0);
        QVERIFY(!a->KeyExist("P"));

        // A Cyrillic author is stored as UTF-16BE with a byte-order mark.
        GlobalSettings::SetUserName(GlobalSettings::Instance(), QString::fromUtf8("Иван"));
        // The user name is read when an annotation is created, so the setting has to change before
        // this call.
        CPDF_Dictionary* c = CreateFreeTextAnnot(&d.doc, 10, 10, false);
        QVERIFY(Str(c, "T").startsWith("\xFE\xFF"));
        QCOMPARE(Text(c, "T"), QString::fromUtf8("Иван"));
    }

    // At full opacity the drawing stays plain. Anything lower needs a graphics state named
    // "TransGs", selected at the start of the content, and a transparency group on the form.
    void opacityGroup() {
        Doc d;
        float x1 = 100, x2 = 200, y1 = 100, y2 = 100;
        CPDF_Dictionary* opaque = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 23,
                                                          {QPointF(100, 100), QPointF(200, 100)}, 0);
        QCOMPARE(opaque->GetNumberBy("CA"), 1.0f);
        // "N" is a stream, and asking for it as a dictionary gives the stream's own dictionary,
        // where "Group", "Resources" and "BBox" are kept.
        QVERIFY(!opaque->GetDictBy("AP")->GetDictBy("N")->KeyExist("Group"));
        QVERIFY(!Content(opaque).startsWith("/TransGs"));

        // 99 is the integer setting closest to opaque, so it pins the boundary: 100 writes no
        // group, while 99 writes one with 0.99 in both the annotation and the graphics state.
        GlobalSettings::SetDrawingCommentsOpacity(GlobalSettings::Instance(), 99);
        x1 = 100, x2 = 200, y1 = 100, y2 = 100;
        CPDF_Dictionary* faint = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 23,
                                                         {QPointF(100, 100), QPointF(200, 100)}, 0);
        QCOMPARE(faint->GetNumberBy("CA"), 0.99f);
        CPDF_Dictionary* n = faint->GetDictBy("AP")->GetDictBy("N");
        QVERIFY(Content(faint).startsWith("/TransGs gs "));
        CPDF_Dictionary* gs = n->GetDictBy("Resources")->GetDictBy("ExtGState")->GetDictBy("TransGs");
        QCOMPARE(gs->GetNumberBy("CA"), 0.99f);
        // "CA" governs stroking and "ca" filling. Both are set, so outline and interior fade
        // alike.
        QCOMPARE(gs->GetNumberBy("ca"), 0.99f);
        QCOMPARE(Str(gs, "BM"), QByteArray("Multiply"));
        QCOMPARE(Str(n->GetDictBy("Group"), "S"), QByteArray("Transparency"));
    }

    void numbersIgnoreTheLocale() {
        // A locale with a decimal comma, built for the test when the system lacks one.
        QTemporaryDir dir;
        // The C library looks for compiled locales in the directory that LOCPATH names, so the
        // variable has to be set before setlocale() is called.
        const QByteArray locpath = QFile::encodeName(dir.path());
        const int built = QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
        const char* previous = std::getenv("LOCPATH");
        if (built == 0)
            qputenv("LOCPATH", locpath);
        // Only the numeric category changes, since that is the one that decides the decimal
        // separator.
        const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        if (!set) {
            if (previous)
                qputenv("LOCPATH", previous);
            QSKIP("no locale with a decimal comma can be made here");
        }
        char probe[16];
        // The probe shows that the comma locale was really in force: plain snprintf() must give
        // "1,5". Without that check the test would also pass under a locale that uses a point.
        snprintf(probe, sizeof(probe), "%.1f", 1.5);
        CFX_ByteTextBuf buf;
        AppendFormat(buf, "%f", 12.5);
        // The locale goes back to "C" before the first comparison, because a failing QCOMPARE
        // returns from the function at once and would leave the comma locale on for later tests.
        std::setlocale(LC_NUMERIC, "C");
        QCOMPARE(QByteArray(probe), QByteArray("1,5"));
        QCOMPARE(QByteArray(buf.str().c_str()), QByteArray("12.500000"));
    }

    // The text is far longer than any likely fixed formatting buffer. The expected size is 20000
    // characters plus a space and the eight characters of "1.000000", hence the 9.
    void appendFormatNeverTruncates() {
        CFX_ByteTextBuf buf;
        const QByteArray longText(20000, 'x');
        AppendFormat(buf, "%s %f", longText.constData(), 1.0);
        QCOMPARE(int(buf.GetSize()), 20000 + 9);
    }

    // ---- Drawn comments ----

    void line() {
        // The simplest drawn comment, whose bytes are checked in full. Its points run from (100,
        // 100) to (200, 100) with width 1, and the rectangle grows by that width on each side, to
        // 99, 99, 201, 101.
        Doc d;
        float x1 = 100, x2 = 200, y1 = 100, y2 = 100;
        CPDF_Dictionary* a = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 23,
                                                     {QPointF(100, 100), QPointF(200, 100)}, 0);
        QCOMPARE(Numbers(a, "Rect"), (QVector<float>{99, 99, 201, 101}));
        QCOMPARE(Numbers(a->GetDictBy("AP")->GetDictBy("N"), "BBox"), (QVector<float>{99, 99, 201, 101}));
        QCOMPARE(Content(a), QByteArray("1.000000 0.000000 0.000000 RG 1.000000 w\n100.000000 100.000000 m\n"
                                        "200.000000 100.000000 l S\n"));
        // "L" keeps the end points as given; only "Rect" and "BBox" are grown.
        QCOMPARE(Numbers(a, "L"), (QVector<float>{100, 100, 200, 100}));
        QCOMPARE(Str(a, "Subj"), QByteArray("Line"));
        // The default passed is true, so a missing "Cap" would fail too: the entry has to be there
        // and be false.
        QVERIFY(!a->GetBooleanBy("Cap", true));
        QCOMPARE(Numbers(a, "C"), (QVector<float>{1, 0, 0}));
    }

    void arrowHead() {
        Doc d;
        float x1 = 100, x2 = 200, y1 = 100, y2 = 100;
        CPDF_Dictionary* a = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 24,
                                                     {QPointF(100, 100), QPointF(200, 100)}, 0);
        // Grown by 10 for the head and 1 for the width.
        QCOMPARE(Numbers(a, "Rect"), (QVector<float>{89, 89, 211, 111}));
        // The plain line and the arrow share the drawing of the shaft; the intent and subject tell
        // them apart.
        QCOMPARE(Str(a, "IT"), QByteArray("LineArrow"));
        QCOMPARE(Str(a, "Subj"), QByteArray("Arrow"));
        const QList<QByteArray> lines = Content(a).split('\n');
        QCOMPARE(lines.size(), 7);
        const QList<QByteArray> m = lines[3].split(' ');
        const QList<QByteArray> l = lines[5].split(' ');
        const QPointF p1(m[0].toDouble(), m[1].toDouble()), p2(l[0].toDouble(), l[1].toDouble());
        // The tip is the second point of the line, so the head sits at the end of the stroke and
        // not at its start.
        QCOMPARE(lines[4], QByteArray("200.000000 100.000000 l"));
        // Two 10-unit segments at 32 degrees either side of the line back towards the start.
        QVERIFY(Near(p1, QPointF(200 - 10 * std::cos(32 * M_PI / 180), 100 - 10 * std::sin(32 * M_PI / 180))) ||
                Near(p1, QPointF(200 - 10 * std::cos(32 * M_PI / 180), 100 + 10 * std::sin(32 * M_PI / 180))));
        // Reflecting in y = 100 turns y into 200 - y. With barbs at about (191.52, 94.70) and
        // (191.52, 105.30), each is the mirror image of the other, whichever comes first.
        QVERIFY(Near(QPointF(p1.x(), 200 - p1.y()), p2));
        QVERIFY(lines[5].endsWith(" l S"));
        QCOMPARE(Str(a->GetArrayBy("LE")->GetDictAt(0) ? nullptr : a, "IT"), QByteArray("LineArrow"));
    }

    void thinLineWritesWidthZero() {
        // The width is read during creation, so it has to be set before the annotation is made.
        GlobalSettings::SetDrawingCommentsLineWidth(GlobalSettings::Instance(), 0.5);
        Doc d;
        float x1 = 10, x2 = 60, y1 = 60, y2 = 10;
        CPDF_Dictionary* a = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 25, {}, 0);
        // "W" holds a whole number, so 0.5 becomes 0 there, while the content stream still strokes
        // at 0.500000. What is drawn therefore follows the stream and not this entry.
        QCOMPARE(a->GetDictBy("BS")->GetIntegerBy("W"), 0);
        QVERIFY(Content(a).startsWith("1.000000 0.000000 0.000000 RG 0.500000 w\n"));
        // The box is written from its first corner with signed extents: 60 - 10 = 50 across and 10
        // - 60 = -50 down. The negative height is expected, because y1 is the upper edge here.
        QVERIFY(Content(a).contains("10.000000 60.000000 50.000000 -50.000000 re S\n"));
        QCOMPARE(Str(a, "Subtype"), QByteArray("Square"));
    }

    // Only the given points are joined. The path gets no closing operator and no line back to the
    // first vertex, so the third point is followed directly by the stroke.
    void polygonIsOpen() {
        Doc d;
        float x1 = 10, x2 = 100, y1 = 10, y2 = 100;
        const QList<QPointF> pts{QPointF(10, 10), QPointF(100, 10), QPointF(50, 100)};
        CPDF_Dictionary* a = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 37, pts, 0);
        QCOMPARE(Numbers(a, "Vertices"), (QVector<float>{10, 10, 100, 10, 50, 100}));
        QVERIFY(!Content(a).contains(" h"));
        QVERIFY(Content(a).endsWith("50.000000 100.000000 l\n S\n"));
        // The points span 10 to 100 both ways, and the width of 1 is added on every side.
        QCOMPARE(Numbers(a, "Rect"), (QVector<float>{9, 9, 101, 101}));
    }

    void ellipse() {
        Doc d;
        float x1 = 10, x2 = 110, y1 = 60, y2 = 10;
        CPDF_Dictionary* a = CreateDrawnCommentAnnot(&d.doc, nullptr, x1, x2, y1, y2, 26, {}, 0);
        const QByteArray c = Content(a);
        // One Bézier curve is written for each quarter of the ellipse, and "h" closes the outline
        // before it is stroked.
        QCOMPARE(c.count(" c\n"), 4);
        QVERIFY(c.endsWith("h S\n"));
        QCOMPARE(Str(a, "Subtype"), QByteArray("Circle"));
    }

    void inkStrokePerSubPath() {
        // Two strokes, the second ending in a curve: one InkList array each, every point on
        // the stroke kept (the last too), the curve's control points left out.
        Doc d;
        // Ink takes its geometry from a path object, so the point list passed further down is
        // empty.
        CPDF_PathObject path;
        path.DefaultStates();
        path.m_Path.AppendPoint(1, 2, FXPT_MOVETO);
        path.m_Path.AppendPoint(3, 4, FXPT_LINETO);
        path.m_Path.AppendPoint(5, 6, FXPT_LINETO);
        path.m_Path.AppendPoint(10, 10, FXPT_MOVETO);
        // Six curve points after the move make two Bézier segments. In each group of three the
        // first two are control points and the third lies on the stroke, so (15, 16) and (21, 22)
        // are the ones to keep.
        path.m_Path.AppendPoint(11, 12, FXPT_BEZIERTO);
        path.m_Path.AppendPoint(13, 14, FXPT_BEZIERTO);
        path.m_Path.AppendPoint(15, 16, FXPT_BEZIERTO);
        path.m_Path.AppendPoint(17, 18, FXPT_BEZIERTO);
        path.m_Path.AppendPoint(19, 20, FXPT_BEZIERTO);
        path.m_Path.AppendPoint(21, 22, FXPT_BEZIERTO);
        float x1 = 1, x2 = 21, y1 = 22, y2 = 2;
        CPDF_Dictionary* a = CreateDrawnCommentAnnot(&d.doc, &path, x1, x2, y1, y2, 27, {}, 0);
        CPDF_Array* list = a->GetArrayBy("InkList");
        // Checked by itself because the lines below use the array at once; QVERIFY leaves the test
        // when it fails.
        QVERIFY(list);
        QCOMPARE(list->GetCount(), 2);
        // Numbers() looks an array up by key, but the strokes are nested inside an array, so they
        // need a reader of their own. A null stroke gives an empty vector.
        auto numbers = [](CPDF_Array* stroke) {
            QVector<float> v;
            for (int i = 0; stroke && i < stroke->GetCount(); ++i)
                v << stroke->GetNumberAt(i);
            return v;
        };
        QCOMPARE(numbers(list->GetArrayAt(0)), (QVector<float>{1, 2, 3, 4, 5, 6}));
        // The start point and the two curve ends remain. (11, 12), (13, 14), (17, 18) and (19, 20)
        // are control points and must not appear.
        QCOMPARE(numbers(list->GetArrayAt(1)), (QVector<float>{10, 10, 15, 16, 21, 22}));
    }

    void inkKeepsSignsAndFill() {
        Doc d;
        CPDF_PathObject path;
        path.DefaultStates();
        // The negative fractions, -5.5 and -7.25, have exact binary forms, so they can be compared
        // without a tolerance after passing through floats.
        path.m_Path.AppendPoint(-5.5f, 10, 6);
        path.m_Path.AppendPoint(20, -7.25f, 2);
        path.m_Path.AppendPoint(30, 40, 2);
        float x1 = -6, x2 = 31, y1 = 41, y2 = -8;
        CPDF_Dictionary* a = CreateDrawnCommentAnnot(&d.doc, &path, x1, x2, y1, y2, 27, {}, 0);
        CPDF_Array* ink = a->GetArrayBy("InkList")->GetArrayAt(0);
        QVERIFY(ink);
        // The count is checked before index 3 is read. Coordinates are stored as x, y pairs, so
        // index 0 is the first x and index 3 the second y.
        QVERIFY(ink->GetCount() >= 4);
        QCOMPARE(ink->GetNumberAt(0), -5.5f);
        QCOMPARE(ink->GetNumberAt(3), -7.25f);
        QVERIFY(Content(a).endsWith(" S\n"));

        // A filled stroke is filled and stroked, with the fill colour as "C".
        CPDF_PathObject filled;
        filled.DefaultStates();
        filled.m_Path.AppendPoint(0, 0, 6);
        filled.m_Path.AppendPoint(10, 0, 2);
        filled.m_Path.AppendPoint(10, 10, 3);
        // The fill type makes the difference: a path without one ends in "S", and this one in
        // "B*", which fills by the even-odd rule and strokes in one operator.
        filled.m_FillType = 1;
        float fv[3] = {0, 0, 1};
        filled.m_ColorState.GetModify()->m_FillColor.SetValue(fv, 3);
        filled.m_ColorState.GetModify()->m_FillRGB = 0x0000FF;
        x1 = 0, x2 = 10, y1 = 10, y2 = 0;
        CPDF_Dictionary* b = CreateDrawnCommentAnnot(&d.doc, &filled, x1, x2, y1, y2, 29, {}, 0);
        QVERIFY(Content(b).endsWith(" B*\n"));
        // The line colour setting is red, so blue in "C" shows that the fill colour of the path
        // takes precedence over it.
        QCOMPARE(Numbers(b, "C"), (QVector<float>{0, 0, 1}));
        QCOMPARE(Str(b, "Subj"), QByteArray("Brush"));
    }

    // ---- Measurements ----

    void distance() {
        // A horizontal line of 200 units, which is 200 / 72 = 2.78 inches. The label is handed
        // over ready-made, and its Cyrillic unit tests both the stored text and the drawn one.
        Doc d;
        float x1 = 100, x2 = 300, y1 = 500, y2 = 500;
        CPDF_Dictionary* a = CreateMeasurementAnnot(&d.doc, QString::fromUtf8("2,78 дюйма"), x1, x2, y1, y2, 20,
                                                    {QPointF(100, 500), QPointF(300, 500)}, 0);
        // The line and its heads take 4 * w + 6 around the points; the label above the line grows
        // the top.
        const QVector<float> rect = Numbers(a, "Rect");
        // With width 1 the margin is 4 * 1 + 6 = 10, so the left edge is 100 - 10, the bottom 500
        // - 10 and the right 300 + 10.
        QCOMPARE(rect.mid(0, 3), (QVector<float>{90, 490, 310}));
        // The margin alone would put the top at 510. A value above 515 shows that room was made
        // for the label, without tying the test to exact font metrics.
        QVERIFY2(rect[3] > 515, qPrintable(QString::number(rect[3])));
        QCOMPARE(Numbers(a, "L"), (QVector<float>{100, 500, 300, 500}));
        // 4 is the print flag. Measurements carry it, whereas the plain drawn comments checked in
        // commonEntries() have 0.
        QCOMPARE(a->GetIntegerBy("F"), 4);
        QVERIFY(Str(a, "Contents").startsWith("\xFE\xFF"));
        const QByteArray c = Content(a);
        QVERIFY(c.startsWith("1.000000 0.000000 0.000000 RG 1.000000 w\n100.000000 500.000000 m\n"
                             "300.000000 500.000000 l S\n"));
        // Heads at both ends: 10 units at 32 degrees.
        const double dx = 10 * std::cos(32 * M_PI / 180), dy = 10 * std::sin(32 * M_PI / 180);
        // This is the head at the start, whose barbs lie at about (108.48, 505.30) and (108.48,
        // 494.70). Either may come first, so both orders are accepted.
        QVERIFY(c.contains(QString::asprintf("%f %f m\n100.000000 500.000000 l\n", 100 + dx, 500 + dy).toLatin1()) ||
                c.contains(QString::asprintf("%f %f m\n100.000000 500.000000 l\n", 100 + dx, 500 - dy).toLatin1()));
        QVERIFY(c.contains(" l S\n"));
        // Three subpaths are expected: the line itself and one for each of the two heads.
        QCOMPARE(c.count(" m\n"), 3);
        // The label drawn upright above the middle in the standard font, what it cannot show as
        // "?"; the stream names that font.
        QVERIFY(c.contains("BT\n/Helv 10.000000 Tf\n1.000000 0.000000 0.000000 1.000000 "));
        // The unit has five letters and gives five question marks. The replacement goes by
        // character and not by byte, as the same letters take ten bytes in UTF-8.
        QVERIFY(c.contains("(2,78 " + QByteArray(5, '?') + ") Tj\n"));
        CPDF_Stream* ap = a->GetDictBy("AP")->GetStreamBy("N");
        CPDF_Dictionary* helv = ap->GetDict()->GetDictBy("Resources")->GetDictBy("Font")->GetDictBy("Helv");
        QVERIFY(helv);
        QCOMPARE(QByteArray(helv->GetNameBy("BaseFont").c_str()), QByteArray("Helvetica"));
        // Form box and annotation rectangle must stay equal. A viewer maps one onto the other, so
        // a difference would shift or scale the drawing.
        QCOMPARE(Numbers(ap->GetDict(), "BBox"), rect);
    }

    // On a page turned a quarter, the label reads upright as the page shows it and stands beside
    // a line that runs up the view; the rectangle holds it.
    void measurementLabelOnATurnedPage() {
        Doc d;
        float x1 = 100, x2 = 200, y1 = 100, y2 = 300;
        const QList<QPointF> pts{QPointF(100, 300), QPointF(100, 100), QPointF(200, 100)};
        CPDF_Dictionary* a = CreateMeasurementAnnot(&d.doc, "Perimeter 3.00 in", x1, x2, y1, y2, 21, pts, 1);
        const QByteArray c = Content(a);
        QVERIFY(c.contains("(Perimeter 3.00 in) Tj"));
        // The first four numbers of the text matrix describe a quarter turn counter-clockwise,
        // where the unturned page in distance() has 1, 0, 0, 1.
        QVERIFY(c.contains("0.000000 1.000000 -1.000000 0.000000 "));
        // The middle segment runs from (100, 300) to (100, 100): across the turned view.
        const int tm = c.indexOf(" Tm\n");
        // The operands of "Tm" stand on the same line before it, so the last line of the text in
        // front of the operator splits into the six matrix numbers. Items 4 and 5 are the label's
        // origin.
        const QList<QByteArray> numbers = c.left(tm).split('\n').last().split(' ');
        QCOMPARE(numbers.size(), 6);
        const QVector<float> r = Numbers(a, "Rect");
        QCOMPARE(r.size(), 4);
        // The smaller and larger of each pair are worked out here, so the check holds whichever
        // corner the rectangle names first.
        QVERIFY(numbers[4].toFloat() >= std::min(r[0], r[2]) && numbers[4].toFloat() <= std::max(r[0], r[2]));
        QVERIFY(numbers[5].toFloat() >= std::min(r[1], r[3]) && numbers[5].toFloat() <= std::max(r[1], r[3]));
        // Without a label nothing is drawn but the outline.
        float u1 = 100, u2 = 200, v1 = 100, v2 = 300;
        // This call has its own corner variables, so nothing the first call did to x1 to y2 can
        // reach it. Text is drawn only between "BT" and "ET", so the absence of "BT" proves that
        // no label was written.
        QVERIFY(!Content(CreateMeasurementAnnot(&d.doc, QString(), u1, u2, v1, v2, 21, pts, 1)).contains("BT"));
    }

    void area() {
        Doc d;
        float x1 = 100, x2 = 200, y1 = 100, y2 = 200;
        const QList<QPointF> pts{QPointF(100, 100), QPointF(200, 100), QPointF(200, 200), QPointF(100, 200)};
        CPDF_Dictionary* a = CreateMeasurementAnnot(&d.doc, "1 sq in", x1, x2, y1, y2, 22, pts, 0);
        // Four corners with two coordinates each; the first corner is not repeated at the end.
        QCOMPARE(Numbers(a, "Vertices").size(), 8);
        // The margin is 10 on every side, as for a distance, but here the label lies inside the
        // shape and adds nothing to the top.
        QCOMPARE(Numbers(a, "Rect"), (QVector<float>{90, 90, 210, 210}));
        QCOMPARE(Str(a, "IT"), QByteArray("PolygonDimension"));
        // A single move means one outline and no arrow heads. The content also ends at the fourth
        // corner without drawing the edge back to the first.
        QCOMPARE(Content(a).count(" m\n"), 1);
        QVERIFY(Content(a).contains("100.000000 200.000000 l\n S\n"));
        // The label stands in the middle of the area, inside its rectangle.
        QVERIFY(Content(a).contains("(1 sq in) Tj"));
    }

    // ---- Text markup ----

    void highlightMerging_data() {
        // The two rows sit on either side of the limit: for these rectangles, 12 units high, a gap
        // of 10 still joins the neighbours, while 11 starts a new shape.
        QTest::addColumn<float>("gap");
        QTest::addColumn<int>("lines");
        QTest::newRow("gap 10") << 10.0f << 1;
        QTest::newRow("gap 11") << 11.0f << 2;
    }
    void highlightMerging() {
        QFETCH(float, gap);
        QFETCH(int, lines);
        Doc d;
        // Three rectangles of one line: the first two touch, the third lies `gap` further right.
        QList<MarkupRect> rects{{100, 150, 720, 708}, {150, 200, 720, 708}, {200 + gap, 260 + gap, 720, 708}};
        CPDF_Dictionary* a = CreateTextMarkupAnnot(&d.doc, 100, 271, 708, 720, 0, rects, 0);
        // Each filled shape ends in this sequence, so its count is the number of merged runs. The
        // touching pair always forms one, and the third rectangle joins it or makes a second.
        QCOMPARE(Content(a).count("l f*\n"), lines);
        // Merging affects only the drawing. "QuadPoints" keeps one quadrilateral for each input
        // rectangle: 3 * 8 = 24 numbers in both rows.
        QCOMPARE(Numbers(a, "QuadPoints").size(), 24);
        // Coordinates are relative to the lower left corner of the annotation, so its top at 720
        // becomes 720 - 708 = 12 and its left edge becomes 0.
        QVERIFY(Content(a).startsWith("/TransGs gs 1.000000 1.000000 0.000000 rg 0.000000 12.000000 m\n"));
        // Opacity 100 still gets its transparency group.
        CPDF_Dictionary* n = a->GetDictBy("AP")->GetDictBy("N");
        QCOMPARE(n->GetDictBy("Resources")->GetDictBy("ExtGState")->GetDictBy("TransGs")->GetNumberBy("CA"), 1.0f);
        QVERIFY(!n->KeyExist("Matrix"));
        // The box starts at the origin and is 271 - 100 = 171 wide and 720 - 708 = 12 high, which
        // is why the form needs no matrix.
        QCOMPARE(Numbers(n, "BBox"), (QVector<float>{0, 0, 171, 12}));
    }

    void underlineNearTheBottom() {
        Doc d;
        QList<MarkupRect> rects{{100, 150, 712, 700.3f}};
        CPDF_Dictionary* a = CreateTextMarkupAnnot(&d.doc, 100, 150, 700, 712, 1, rects, 0);
        // The line is therefore drawn at 0.5, half its width above the edge, and not at 0.3. It
        // runs from right to left, and its width is 150 - 100 = 50.
        QCOMPARE(Content(a), QByteArray("0.000000 1.000000 0.000000 RG 1.000000 w 50.000000 0.500000 m "
                                        "0.000000 0.500000 l S "));
        // An underline at full opacity has no transparency group, unlike the highlight, which gets
        // one even then.
        QVERIFY(!a->GetDictBy("AP")->GetDictBy("N")->KeyExist("Group"));
        QCOMPARE(Str(a, "Subtype"), QByteArray("Underline"));
    }

    void redaction() {
        Doc d;
        QList<MarkupRect> rects{{100, 200, 720, 700}};
        CPDF_Dictionary* a = CreateRedactAnnot(&d.doc, 100, 200, 700, 720, rects, 0);
        // The normal appearance only marks the area. Three frames, red, black and red, lie inside
        // one another, each moved in by 1: the left edge goes from 100 to 101 to 102, and the
        // width from 100 to 98 to 96.
        QCOMPARE(Content(a), QByteArray(" 1 0 0 RG 1 w\n100.000000 720.000000 100.000000 -20.000000 re S\n"
                                        "0 0 0 RG 1 w\n101.000000 719.000000 98.000000 -18.000000 re S\n"
                                        " 1 0 0 RG 1 w\n102.000000 718.000000 96.000000 -16.000000 re S\n"));
        // The rollover appearance previews the result by filling the full rectangle with black,
        // with no inset.
        QCOMPARE(Content(a, "R"), QByteArray(" 0 0 0 rg\n100.000000 720.000000 100.000000 -20.000000 re f*\n"));
        QCOMPARE(a->GetIntegerBy("F"), 4);
        QVERIFY(a->GetStreamBy("DO"));
        QVERIFY(!a->KeyExist("CA"));
    }

    // ---- Notes, stamps, free text, attachments ----

    void noteTypes_data() {
        // The rows cover three cases: a type with a name, a type that has a drawing but no name,
        // and a number outside the known types.
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("comment") << 2 << QByteArray("Comment");
        QTest::newRow("8") << 8 << QByteArray();
        QTest::newRow("99") << 99 << QByteArray();
    }
    void noteTypes() {
        QFETCH(int, type);
        QFETCH(QByteArray, name);
        GlobalSettings::SetNoteType(GlobalSettings::Instance(), type);
        Doc d;
        CPDF_Dictionary* a = CreateNoteAnnot(&d.doc, 100, 700, nullptr);
        // An unnamed type must leave "Name" out altogether. Comparing the strings alone would not
        // tell a missing entry from an empty one.
        QCOMPARE(a->KeyExist("Name"), !name.isEmpty());
        QCOMPARE(Str(a, "Name"), name);
        // The point passed in is the upper left corner of the note. The icon is 25 units square
        // and hangs below it, from 700 down to 675.
        QCOMPARE(Numbers(a, "Rect"), (QVector<float>{100, 675, 125, 700}));
        QCOMPARE(Str(a, "Subj"), QByteArray("Sticky Note"));
        const QByteArray c = Content(a);
        // An unknown type writes the stroke and fill colours and then no shape. The other two rows
        // must contain a real drawing, which is always longer than that prefix.
        if (type == 99)
            QCOMPARE(c, QByteArray("0 0 0 RG\n1 1 0 rg\n"));
        else
            QVERIFY(c.size() > 40);
    }

    void iconNames() {
        // Name and number must map back to each other. Indexes without a name give an empty
        // string, and looking that up gives -1, so gaps in the table are allowed.
        for (int i = 0; i < 19; ++i) {
            const QString n = GetIconName(i);
            QCOMPARE(GetIconType(CFX_ByteString(n.toLatin1().constData())), n.isEmpty() ? -1 : i);
        }
        QCOMPARE(GetIconType("Check"), 0);
        QCOMPARE(GetIconType("CrossHairs"), 3);
        // The lookup is case-sensitive: the lower-case spelling is not found, although "Comment"
        // is a valid name.
        QCOMPARE(GetIconType("comment"), -1);
        // 19 is the first index past the table; it gives an empty string.
        QCOMPARE(GetIconName(19), QString());
        QVERIFY(BuildCommentIconContent(Qt::yellow).startsWith("1.000000 1.000000 0.000000 rg\n5.55 22.5 m"));
        QVERIFY(BuildCommentIconContent(Qt::yellow).endsWith("6.85 14.7 l\nS"));
    }

    void freeTextExtendsLeft() {
        Doc d;
        CPDF_Dictionary* a = CreateFreeTextAnnot(&d.doc, 300, 400, true);
        // With the flag set, the 25-unit box ends at the given x and starts at 300 - 25 = 275. The
        // given y is the bottom edge here, whereas for notes it is the top.
        QCOMPARE(Numbers(a, "Rect"), (QVector<float>{275, 400, 300, 425}));
        QCOMPARE(Str(a, "DA"), QByteArray("0 0 0 rg /Arial 12 Tf"));
        QCOMPARE(a->GetIntegerBy("W"), 0);
        QCOMPARE(Str(a, "M").size(), 16);
        // No appearance is written at creation, so the text settings in "DA" are all there is to
        // draw from.
        QVERIFY(!a->KeyExist("AP") && !a->KeyExist("C") && !a->KeyExist("CA"));
        QCOMPARE(Numbers(CreateFreeTextAnnot(&d.doc, 300, 400, false), "Rect"), (QVector<float>{300, 400, 325, 425}));
    }

    void attachment() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a\\b.bin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is explicit because the payload begins with a zero byte and would otherwise
        // be taken as empty. Nine bytes are the two escapes and the seven letters.
        f.write(QByteArray("\x00\x01payload", 9));
        f.close();
        Doc d;
        CPDF_Dictionary* a = CreateFileAttachmentAnnot(&d.doc, 50, 700, path);
        QVERIFY(a);
        // A backslash is part of the file name here.
        QCOMPARE(Text(a, "Contents"), QStringLiteral("a\\b.bin"));
        CPDF_Dictionary* fs = a->GetDictBy("FS");
        QCOMPARE(Text(fs, "UF"), QStringLiteral("a\\b.bin"));
        CPDF_StreamAcc acc;
        // The embedded file is reached through the file specification: "EF" holds the streams, and
        // "F" is the one with the contents.
        acc.LoadAllData(fs->GetDictBy("EF")->GetStreamBy("F"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize())),
                 QByteArray("\x00\x01payload", 9));
        QCOMPARE(Str(a, "Name"), QByteArray("PushPin"));

        // A file that can't be read gives no annotation.
        QVERIFY(!CreateFileAttachmentAnnot(&d.doc, 50, 700, dir.filePath("missing.bin")));
        // A directory exists but cannot be read as a file, so it has to be refused in the same way
        // as a missing path.
        QVERIFY(!CreateFileAttachmentAnnot(&d.doc, 50, 700, dir.path()));
    }

    void stampWithoutBBox() {
        Doc d;
        // Builds a form object around a small stream, with or without "BBox". The stream is added
        // to the document first, so it has an object number that an annotation can refer to.
        auto make = [&](bool withBox) {
            auto dict = std::make_unique<CPDF_Dictionary>();
            dict->SetAtName("Type", "XObject");
            dict->SetAtName("Subtype", "Form");
            if (withBox) {
                auto box = std::make_unique<CPDF_Array>();
                // The corners are deliberately out of order, with the right edge before the left,
                // so the stamp has to sort them into 0, 10, 200, 60.
                for (float v : {200.f, 10.f, 0.f, 60.f})
                    box->AddNumber(v);
                dict->SetAt("BBox", std::move(box));
            }
            auto* stream = new CPDF_Stream(reinterpret_cast<const uint8_t*>("0 0 m"), 5, std::move(dict));
            d.doc.AddIndirectObject(stream);
            auto form = std::make_unique<CPDF_FormObject>();
            form->m_pForm = std::make_shared<CPDF_Form>(&d.doc, nullptr, stream);
            return form;
        };
        auto boxed = make(true);
        std::unique_ptr<CPDF_Dictionary> a = CreateStampAnnot(&d.doc, boxed.get(), QStringLiteral("Approved"));
        // The stamp comes back as a direct object with number 0, held by the caller. The other
        // annotations are already numbered objects of the document when they are returned.
        QVERIFY(a && !a->GetObjNum());
        QCOMPARE(Numbers(a.get(), "Rect"), (QVector<float>{0, 10, 200, 60}));
        QCOMPARE(Text(a.get(), "Subj"), QStringLiteral("Approved"));
        // The pointers are compared: the appearance must be the very stream of the form and not a
        // copy of it.
        QCOMPARE(a->GetDictBy("AP")->GetStreamBy("N"), boxed->m_pForm->GetFormStream());
        auto bare = make(false);
        // Without a box there is nothing to derive the rectangle from, so the entry is left out
        // and no zero rectangle is written. The stamp itself is still made.
        QVERIFY(!CreateStampAnnot(&d.doc, bare.get(), QStringLiteral("X"))->KeyExist("Rect"));
    }

    void dynamicStamp() {
        // A one-page stamp file with the two fields a dynamic stamp fills.
        QTemporaryDir dir;
        const QString path = dir.filePath("dynamic.pdf");
        {
            // The document and writer live in this inner block, so both are gone before the file
            // is opened again for rendering.
            CPDF_Document doc;
            doc.CreateNewDoc();
            CPDF_Dictionary* page = PDF_CreateNewPage(&doc, 0, 200, 80);
            auto fields = std::make_unique<CPDF_Array>();
            auto annots = std::make_unique<CPDF_Array>();
            for (const char* name : {"Text Field File_Name", "Text Field User_Name_and_Date"}) {
                // The first field goes into the upper half, from 45 to 75, and the second into the
                // lower half, from 5 to 35. The pixel checks further down rely on the two not
                // overlapping.
                const float bottom = fields->GetCount() == 0 ? 45 : 5;
                CPDF_Dictionary* w = CreateFieldAnnotDict(&doc, 5, 195, bottom, bottom + 30, 6, int(page->GetObjNum()), 0,
                                                          CFX_WideString::FromUTF8(name));
                w->SetAtString("DA", CFX_ByteString("/Helvetica 14 Tf 0 g"));
                // Only the second field starts with a value, so the lower half may hold text even
                // before the stamp is filled in.
                if (fields->GetCount() == 1)
                    w->SetAtString("V", CFX_WideString::FromUTF8("17.12.2026"));
                // Each widget is listed twice, in the form's fields and in the page's annotations,
                // so it counts both as a form field and as something on the page.
                fields->AddReference(&doc, w->GetObjNum());
                annots->AddReference(&doc, w->GetObjNum());
            }
            // "AcroForm" is fetched after the fields are made, because creating a field ensures
            // that the dictionary exists.
            doc.GetRoot()->GetDictBy("AcroForm")->SetAt("Fields", std::move(fields));
            page->SetAt("Annots", std::move(annots));
            PDFFileWriter writer;
            QVERIFY(writer.Open(path));
            QVERIFY(SaveDocumentAs(&doc, &writer, 0, 0, false));
        }
        // Counts the dark pixels in a band of rows, with the bottom row excluded. This detects
        // text without depending on the exact shapes of the glyphs.
        auto inked = [](const QImage& image, int top, int bottom) {
            int dark = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < image.width(); ++x)
                    dark += qGray(image.pixel(x, y)) < 128;
            return dark;
        };
        const QImage blank = RenderStampPage(path, 2.0, 0, QString(), QString());
        // The page of 200 by 80 units at scale 2 gives 400 by 160 pixels. Image rows count from
        // the top, so the first field covers rows 10 to 70 and the second rows 90 to 150.
        QCOMPARE(blank.size(), QSize(400, 160));
        QCOMPARE(inked(blank, 0, 60), 0);
        const QImage filled = RenderStampPage(path, 2.0, 0, QStringLiteral("report.pdf"), QStringLiteral("Ann"));
        QCOMPARE(filled.size(), QSize(400, 160));
        QVERIFY(inked(filled, 0, 60) > 50);
        // The lower field already had a value, so the check is for more ink than before and not
        // for ink at all.
        QVERIFY(inked(filled, 100, 160) > inked(blank, 100, 160));
        QVERIFY(RenderStampPage(dir.filePath("missing.pdf"), 1.0, 0, QString(), QString()).isNull());
        // The file has one page, so page index 3 gives a null image, just as a missing file does.
        QVERIFY(RenderStampPage(path, 1.0, 3, QString(), QString()).isNull());
    }

    // ---- Links and widgets ----

    void fieldNames() {
        Doc d;
        // With no fields in the document the wanted name is free and comes back without a suffix.
        QCOMPARE(QByteArray(MakeUniqueFieldName(&d.doc, "Text Field", 0).c_str()), QByteArray("Text Field"));
        // Creates a field with no name given and then lists it in the form. The listing matters:
        // the next default name is chosen by looking at the names already in use, which is how _1
        // and _2 come about.
        auto add = [&](int kind) {
            CPDF_Dictionary* f = CreateFieldAnnotDict(&d.doc, 10, 100, 10, 30, kind, 3, 0, CFX_WideString());
            CPDF_Dictionary* acro = d.doc.GetRoot()->GetDictBy("AcroForm");
            if (!acro->GetArrayBy("Fields"))
                acro->SetAt("Fields", std::make_unique<CPDF_Array>());
            acro->GetArrayBy("Fields")->AddReference(&d.doc, f->GetObjNum());
            return f;
        };
        QCOMPARE(Text(add(6), "T"), QStringLiteral("Text Field"));
        QCOMPARE(Text(add(6), "T"), QStringLiteral("Text Field_1"));
        QCOMPARE(Text(add(6), "T"), QStringLiteral("Text Field_2"));

        Doc other;
        // Only the suffixed name is taken here, so the plain one must still be offered. The search
        // starts at the bare name and does not continue from the highest suffix.
        CPDF_Dictionary* only = CreateFieldAnnotDict(&other.doc, 0, 1, 0, 1, 6, 3, 0, CFX_WideString::FromUTF8("Text Field_1"));
        auto fields = std::make_unique<CPDF_Array>();
        fields->AddReference(&other.doc, only->GetObjNum());
        other.doc.GetRoot()->GetDictBy("AcroForm")->SetAt("Fields", std::move(fields));
        QCOMPARE(QByteArray(MakeUniqueFieldName(&other.doc, "Text Field", 0).c_str()), QByteArray("Text Field"));
        // The excluded field does not count.
        QCOMPARE(QByteArray(MakeUniqueFieldName(&other.doc, "Text Field_1", int(only->GetObjNum())).c_str()),
                 QByteArray("Text Field_1"));

        // A widget that only the page's "Annots" lists is a field of the form's name list too;
        // push buttons count for unique names and are left out of the list unless asked.
        Doc pages;
        CPDF_Dictionary* page = pages.doc.GetPage(0);
        auto annots = std::make_unique<CPDF_Array>();
        CPDF_Dictionary* orphan = CreateFieldAnnotDict(&pages.doc, 0, 1, 0, 1, 6, 3, 0, CFX_WideString::FromUTF8("Name"));
        CPDF_Dictionary* button = CreateFieldAnnotDict(&pages.doc, 0, 1, 2, 3, 1, 3, 0, CFX_WideString::FromUTF8("Go"));
        // These two widgets are deliberately not added to the form's "Fields"; they can be found
        // only by walking the pages.
        annots->AddReference(&pages.doc, orphan->GetObjNum());
        annots->AddReference(&pages.doc, button->GetObjNum());
        page->SetAt("Annots", std::move(annots));
        QCOMPARE(GetFormFieldNames(&pages.doc, false, 0), QStringList{"Name"});
        // "Go" comes before "Name" although it was listed second, so the result does not follow
        // the order on the page.
        QCOMPARE(GetFormFieldNames(&pages.doc, true, 0), (QStringList{"Go", "Name"}));
        QCOMPARE(QByteArray(MakeUniqueFieldName(&pages.doc, "Name", 0).c_str()), QByteArray("Name_1"));
        // A push button never appears in the list without being asked for, yet its name is taken
        // all the same, so a new field gets the suffix.
        QCOMPARE(QByteArray(MakeUniqueFieldName(&pages.doc, "Go", 0).c_str()), QByteArray("Go_1"));
    }

    void widgetKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("ft");
        // The value -1 stands for an absent entry, which must be told apart from a flags entry
        // that is written as 0, as the text field has it.
        QTest::addColumn<int>("ff");  // -1: no "Ff"
        QTest::addColumn<bool>("hasP");
        QTest::addColumn<QByteArray>("da");
        QTest::newRow("button") << 1 << QByteArray("Btn") << 65536 << false << QByteArray("/Helvetica 0 Tf 0 g");
        QTest::newRow("check box") << 2 << QByteArray("Btn") << 4 << false << QByteArray("/ZapfDingbats 0 Tf 0 g");
        // 49152 is 32768 + 16384: the radio flag together with the one that keeps a chosen button
        // from being switched off by a second click.
        QTest::newRow("radio") << 3 << QByteArray("Btn") << 49152 << false << QByteArray("/ZapfDingbats 0 Tf 0 g");
        QTest::newRow("combo") << 4 << QByteArray("Ch") << 131072 << true << QByteArray("/Helvetica 0 Tf 0 g");
        QTest::newRow("list") << 5 << QByteArray("Ch") << -1 << false << QByteArray("/Helvetica 0 Tf 0 g");
        QTest::newRow("text") << 6 << QByteArray("Tx") << 0 << true << QByteArray("/Helvetica 0 Tf 0 g");
        QTest::newRow("signature") << 7 << QByteArray("Sig") << -1 << true << QByteArray("/Helvetica 0 Tf 0 g");
    }
    void widgetKinds() {
        QFETCH(int, kind);
        QFETCH(QByteArray, ft);
        QFETCH(int, ff);
        QFETCH(bool, hasP);
        QFETCH(QByteArray, da);
        Doc d;
        // The arguments go left, right, bottom, top, whereas "Rect" is stored as left, bottom,
        // right, top. The 90 is the rotation, which ends up in "MK".
        CPDF_Dictionary* w = CreateFieldAnnotDict(&d.doc, 10, 110, 20, 40, kind, 3, 90, CFX_WideString());
        QVERIFY(w->GetObjNum());
        QCOMPARE(Str(w, "Subtype"), QByteArray("Widget"));
        QCOMPARE(Str(w, "FT"), ft);
        QCOMPARE(w->KeyExist("Ff") ? w->GetIntegerBy("Ff") : -1, ff);
        QCOMPARE(w->KeyExist("P"), hasP);
        QCOMPARE(Str(w, "DA"), da);
        QCOMPARE(Numbers(w, "Rect"), (QVector<float>{10, 20, 110, 40}));
        QCOMPARE(w->GetDictBy("MK")->GetIntegerBy("R"), 90);
        QCOMPARE(w->GetDictBy("BS")->GetIntegerBy("W"), 1);
        QCOMPARE(Str(w->GetDictBy("BS"), "S"), QByteArray("S"));
        // Creating the field also sets up the form's default resources, with exactly one font for
        // the first field whatever its kind.
        QVERIFY(d.doc.GetRoot()->GetDictBy("AcroForm")->GetDictBy("DR")->GetDictBy("Font")->GetCount() == 1);
        if (kind == 2 || kind == 3) {
            // The caption is a character of the ZapfDingbats font, where "4" is a check mark and
            // "l" a filled circle.
            QCOMPARE(Text(w->GetDictBy("MK"), "CA"), kind == 2 ? QStringLiteral("4") : QStringLiteral("l"));
            // State and value both start as "Off" and have to agree, since one selects the
            // appearance and the other is the value of the field.
            QCOMPARE(Str(w, "AS"), QByteArray("Off"));
            QCOMPARE(Str(w, "V"), QByteArray("Off"));
        }
        if (kind == 7) {
            // An unsigned signature has an appearance dictionary that is present but empty.
            QVERIFY(w->GetDictBy("AP") && w->GetDictBy("AP")->GetCount() == 0);
            CPDF_Object* t = w->GetElementValue("T");
            // The object itself is fetched because whether a string is written in hex is a
            // property of the object and is lost once only its text is read. The cast requires "T"
            // to be a string.
            QVERIFY(static_cast<CPDF_String*>(t)->IsHex());
        }
    }

    void borderStyles() {
        GlobalSettings* s = GlobalSettings::Instance();
        // Links and fields have separate line style settings, and the same number means different
        // things: 2 gives an underline for a link but a bevelled border for a field.
        GlobalSettings::SetLinkLinestyle(s, 2);
        GlobalSettings::SetEditBoxLineStyle(s, 2);
        Doc d;
        CPDF_Dictionary* link = CreateFieldAnnotDict(&d.doc, 0, 50, 0, 20, 9, 3, 0, CFX_WideString());
        CPDF_Dictionary* field = CreateFieldAnnotDict(&d.doc, 0, 50, 0, 20, 6, 3, 0, CFX_WideString());
        QCOMPARE(Str(link->GetDictBy("BS"), "S"), QByteArray("U"));
        QCOMPARE(Str(field->GetDictBy("BS"), "S"), QByteArray("B"));
        QVERIFY(!link->KeyExist("C"));
        // The link's border has width 0, where widgetKinds() finds 1 for the fields.
        QCOMPARE(link->GetDictBy("BS")->GetIntegerBy("W"), 0);
        QCOMPARE(Str(link, "H"), QByteArray("I"));
        QVERIFY(!link->KeyExist("F") && !link->KeyExist("P") && !link->KeyExist("AP"));

        GlobalSettings::SetEditBoxTextColor(s, Qt::red);
        CPDF_Dictionary* red = CreateFieldAnnotDict(&d.doc, 0, 50, 0, 20, 6, 3, 0, CFX_WideString());
        // Black is written with the short grey operator, "0 g", as widgetKinds() shows; a real
        // colour needs three components and "rg".
        QVERIFY(Str(red, "DA").endsWith(" Tf 1 0 0 rg"));
        QVERIFY(IsStandardFontName("Times-Roman"));
        // The name has to match exactly, including case.
        QVERIFY(!IsStandardFontName("times-roman"));
        QVERIFY(!IsStandardFontName("Arial"));
    }

    // ---- Images and tables ----

    void imagePlacement() {
        Doc d;
        QImage image(100, 50, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The rectangle has no size, so the image is placed at one unit per pixel. Its y is the
        // top edge, and the matrix needs the bottom one: 720 - 50 = 670.
        auto object = CreateImageObject(image, &d.doc, QRectF(72, 720, 0, 0));
        QVERIFY(object);
        const CFX_Matrix& m = object->m_Matrix;
        QCOMPARE(QVector<float>({m.a, m.b, m.c, m.d, m.e, m.f}), (QVector<float>{100, 0, 0, 50, 72, 670}));
        // The image stream must be a numbered object of the document, since a stream cannot be
        // stored directly inside another object.
        QVERIFY(object->m_pImage->GetStream()->GetObjNum());
        QCOMPARE(object->m_pImage->GetPixelWidth(), 100);

        // A 16-bit image arrives as its real colours.
        QImage rgb16(8, 8, QImage::Format_RGB16);
        rgb16.fill(Qt::red);
        auto o16 = CreateImageObject(rgb16, &d.doc, QRectF(0, 100, 0, 0));
        QVERIFY(o16);
        // A 16-bit pixel packs its colours into 5, 6 and 5 bits. Eight bits per component show
        // that they were expanded before being stored.
        QCOMPARE(o16->m_pImage->GetDict()->GetIntegerBy("BitsPerComponent"), 8);
        QCOMPARE(o16->m_pImage->GetPixelWidth(), 8);
    }

    void imageFiles() {
        QTemporaryDir dir;
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::green);
        // A resolution of 0 leaves the JPEG without one of its own. The PNG copy below gets 11811
        // dots per metre, which is 11811 / 39.37 = 300 dpi.
        image.setDotsPerMeterX(0);
        QVERIFY(image.save(dir.filePath("a.JPG"), "JPEG"));
        QImage png = image;
        png.setDotsPerMeterX(11811);  // 300 dpi
        QVERIFY(png.save(dir.filePath("b.png"), "PNG"));
        Doc d;
        double dpi = 0;
        auto jpeg = CreateImageObjectFromFile(dir.filePath("a.JPG"), &d.doc, QRectF(10, 500, 0, 0), &dpi);
        QVERIFY(jpeg);
        // Qt reports its default resolution for a file that names none.
        QCOMPARE(dpi, QImage(dir.filePath("a.JPG")).dotsPerMeterX() / 39.37007874015748);
        QFile f(dir.filePath("a.JPG"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        CPDF_Stream* s = jpeg->m_pImage->GetStream();
        // The raw stream must equal the file byte for byte: a JPEG is embedded as it is and not
        // compressed a second time. The upper-case extension shows that the file type is
        // recognised in any case.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(s->GetRawData()), int(s->GetRawSize())), f.readAll());
        // The given y of 500 is again the top edge, and the image is 20 pixels high.
        QCOMPARE(jpeg->m_Matrix.f, 480.0f);
        auto p = CreateImageObjectFromFile(dir.filePath("b.png"), &d.doc, QRectF(10, 500, 0, 0), &dpi);
        QVERIFY(p);
        // PNG stores whole dots per metre, so the result is very slightly below 300 and needs a
        // tolerance.
        QVERIFY(std::abs(dpi - 300) < 0.1);
        QVERIFY(!CreateImageObjectFromFile(dir.filePath("none.png"), &d.doc, QRectF(), &dpi));
    }

    void tables() {
        QCOMPARE(QtKeyToEngineKey(Qt::Key_PageUp), QtKeyToEngineKey(Qt::Key_Up));
        QCOMPARE(QtKeyToEngineKey(Qt::Key_Backspace), 7);
        QCOMPARE(QtKeyToEngineKey(Qt::Key_Enter), 13);
        QCOMPARE(QtKeyToEngineKey(Qt::Key_ScrollLock), 145);
        // A key without an entry of its own passes through unchanged.
        QCOMPARE(QtKeyToEngineKey(Qt::Key_A), int(Qt::Key_A));
        QCOMPARE(GetTriggerName(0), QStringLiteral("Mouse Enter"));
        QCOMPARE(GetTriggerName(20), QStringLiteral("Document Printed"));
        // Index 20 is the last trigger; the first one past it gives an empty string.
        QCOMPARE(GetTriggerName(21), QString());
        QCOMPARE(GetActionTypeName(3), QStringLiteral("Goto a Page View"));
        QCOMPARE(GetActionTypeName(10), QStringLiteral("Named"));
        QCOMPARE(GetActionTypeName(19), QString());
    }

    void formXObjectImage() {
        Doc d;
        auto dict = std::make_unique<CPDF_Dictionary>();
        dict->SetAtName("Subtype", "Form");
        auto box = std::make_unique<CPDF_Array>();
        // The box runs from 10 to 60 and from 10 to 40, so the image is 50 by 30 pixels at one
        // pixel per unit, with its left edge at x = 10.
        for (float v : {10.f, 10.f, 60.f, 40.f})
            box->AddNumber(v);
        dict->SetAt("BBox", std::move(box));
        const char* content = "1 0 0 rg 10 10 25 30 re f 0 0 1 rg 35 10 25 30 re f";
        auto* stream = new CPDF_Stream(reinterpret_cast<const uint8_t*>(content), strlen(content), std::move(dict));
        d.doc.AddIndirectObject(stream);
        const QImage image = RenderFormXObjectToImage(stream);
        QCOMPARE(image.size(), QSize(50, 30));
        // Pixel 10 lies at x = 20, inside the red half that ends at 35, and pixel 40 lies at x =
        // 50, inside the blue one. Both are well away from the shared edge, where smoothing could
        // mix the colours.
        QCOMPARE(QColor(image.pixel(10, 15)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(40, 15)), QColor(Qt::blue));
        QVERIFY(RenderFormXObjectToImage(nullptr).isNull());
    }

    void bitmapCopy() {
        CFX_DIBitmap bitmap;
        QVERIFY(bitmap.Create(4, 3, FXDIB_Argb));
        // Rows are a pitch apart, which may be more than the width in bytes, so the second row is
        // found through the pitch.
        uint8_t* row = bitmap.GetBuffer() + bitmap.GetPitch();
        // At four bytes a pixel, offset 4 is the second column.
        row[4] = 0x10, row[5] = 0x20, row[6] = 0x30, row[7] = 0x40;  // pixel (1, 1): B G R A
        // The crop is given as left, top, right, bottom with the last two excluded, so 1 to 3
        // gives two columns and two rows, and bitmap pixel (1, 1) lands at (0, 0).
        const QImage alpha = BitmapToQImage(&bitmap, 4, 3, 1, 1, 3, 3, true);
        QCOMPARE(alpha.size(), QSize(2, 2));
        // The value reads as alpha, red, green, blue, so the bytes 10, 20, 30, 40 appear in
        // reverse order.
        QCOMPARE(alpha.pixel(0, 0), 0x40302010u);
        // Without the alpha flag the stored 0x40 is ignored and the pixel becomes fully opaque.
        QCOMPARE(BitmapToQImage(&bitmap, 4, 3, 1, 1, 3, 3, false).pixel(0, 0), 0xFF302010u);
        // Left and right are equal, so the crop is empty and the whole bitmap is returned instead.
        QCOMPARE(BitmapToQImage(&bitmap, 4, 3, 2, 2, 2, 3, false).size(), QSize(4, 3));
        // Columns off the bitmap on either side stay transparent.
        const QImage wide = BitmapToQImage(&bitmap, 4, 3, -1, 1, 5, 2, false);
        // Columns -1 to 4 make six. Output column 0 is bitmap column -1, so bitmap column 1
        // appears at 2, bitmap column 3 at 4, and column 5 is already past the right edge.
        QCOMPARE(wide.size(), QSize(6, 1));
        QCOMPARE(wide.pixel(0, 0), 0u);
        QCOMPARE(wide.pixel(2, 0), 0xFF302010u);
        // A column inside the bitmap that was never painted comes out opaque black, in contrast to
        // the transparent columns outside.
        QCOMPARE(wide.pixel(4, 0), 0xFF000000u);
        QCOMPARE(wide.pixel(5, 0), 0u);
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the generated
// meta-object code has to be included at the end, after the class definition.
QTEST_MAIN(TestAnnotWriter)
#include "tst_annotwriter.moc"
