// Appearances of markup annotations saved without one, and the built-in icons.
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/annot/markupappearance.h"

namespace {

// Keeps the order of the list. The caller gets ownership and normally moves the array straight
// into a dictionary or an outer array.
std::unique_ptr<CPDF_Array> Numbers(std::initializer_list<float> values) {
    auto array = std::make_unique<CPDF_Array>();
    for (float v : values)
        array->AddNumber(v);
    return array;
}

// Gives the content of the normal appearance, or an empty array when /AP or its /N stream is
// absent. The tests use that empty result to check that nothing was generated.
QByteArray Appearance(CPDF_Dictionary* annot) {
    CPDF_Dictionary* ap = annot->GetDictBy("AP");
    CPDF_Stream* n = ap ? ap->GetStreamBy("N") : nullptr;
    if (!n)
        return QByteArray();
    CPDF_StreamAcc acc;
    acc.LoadAllData(n);
    // Copies the bytes, because the accessor holding them is destroyed on return.
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

std::unique_ptr<CPDF_Dictionary> Annot(const char* subtype, std::initializer_list<float> rect) {
    auto annot = std::make_unique<CPDF_Dictionary>();
    annot->SetAtName("Type", "Annot");
    annot->SetAtName("Subtype", subtype);
    annot->SetAt("Rect", Numbers(rect));
    return annot;
}

}  // namespace

// The tests build an annotation dictionary by hand, run the generator on it and compare the
// resulting content stream, mostly byte for byte. Documents and annotations are local to each
// test, so there is no shared state.
class TestMarkupAppearance : public QObject {
    Q_OBJECT

private slots:
    void highlight() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        auto annot = Annot("Highlight", {10, 10, 100, 40});
        annot->SetAt("C", Numbers({1, 1, 0}));
        // Two quads of eight numbers, with the upper corners first and then the lower ones. The
        // first spans 10 to 100 and 30 to 40 and becomes "10 30 90 10 re"; the second becomes "10
        // 15 50 10 re".
        annot->SetAt("QuadPoints", Numbers({10, 40, 100, 40, 10, 30, 100, 30, 10, 25, 60, 25, 10, 15, 60, 15}));
        QVERIFY(GenerateMarkupAppearance(&doc, annot.get()));
        // The graphics state is set before the first q, so it holds for both quads, while the
        // colour is set again inside each q and Q pair.
        QCOMPARE(Appearance(annot.get()),
                 QByteArray("/TransGs gs q\n1 1 0 rg\n10 30 90 10 re f\nQ\nq\n1 1 0 rg\n10 15 50 10 re f\nQ\n"));
        CPDF_Dictionary* n = annot->GetDictBy("AP")->GetDictBy("N");
        CPDF_Dictionary* gs = n->GetDictBy("Resources")->GetDictBy("ExtGState")->GetDictBy("TransGs");
        // The annotation has no opacity of its own, so 0.6 is what the generator uses, for strokes
        // and fills alike.
        QCOMPARE(gs->GetNumberBy("CA"), 0.6f);
        QCOMPARE(gs->GetNumberBy("ca"), 0.6f);
        QCOMPARE(QByteArray(gs->GetNameBy("BM").c_str()), QByteArray("Multiply"));
        QCOMPARE(QByteArray(n->GetDictBy("Group")->GetNameBy("S").c_str()), QByteArray("Transparency"));
        QCOMPARE(n->GetRectBy("BBox").right, 100.0f);
    }

    // The values are stored under the key as an array. An empty expected text means that the
    // generator must return false and leave no appearance.
    void kinds_data() {
        QTest::addColumn<QByteArray>("subtype");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QVector<float>>("values");
        QTest::addColumn<QByteArray>("expected");
        // The colour is the single grey 0.5 set in kinds(): 0.5 times 255 is 127.5, cut to 127,
        // and 127 / 255 is written as 0.498039. The third /Border number is the line width, hence
        // "2 w".
        QTest::newRow("grey underline, border 2")
            << QByteArray("Underline") << QByteArray("Border") << QVector<float>{0, 0, 2}
            << QByteArray("q\n0.498039 0.498039 0.498039 RG\n2 w 10 14 m 100 14  l S\nQ\n");
        // No /Border is set in this row, so the line width falls back to 1.
        QTest::newRow("two-point ink") << QByteArray("Ink") << QByteArray("InkList") << QVector<float>{10, 20, 30, 40}
                                       << QByteArray("q\n0.498039 0.498039 0.498039 RG\n1 w 10 20 m\n 30 40 l \nS Q\n");
        // A line needs two points, that is four numbers, so three give no appearance.
        QTest::newRow("short line") << QByteArray("Line") << QByteArray("L") << QVector<float>{1, 2, 3}
                                    << QByteArray();
        QTest::newRow("line") << QByteArray("Line") << QByteArray("L") << QVector<float>{1, 2, 3, 4}
                              << QByteArray("q\n0.498039 0.498039 0.498039 RG\n1 w 1 2 m\n3 4 l S Q\n");
        // The line runs at half the height of the rectangle: (10 + 40) / 2 is 25.
        QTest::newRow("strikeout")
            << QByteArray("StrikeOut") << QByteArray("Border") << QVector<float>{0, 0, 1}
            << QByteArray("q\n0.498039 0.498039 0.498039 RG\n1 w 10 25 m 100 25  l S\nQ\n");
    }
    void kinds() {
        QFETCH(QByteArray, subtype);
        QFETCH(QByteArray, key);
        QFETCH(QVector<float>, values);
        QFETCH(QByteArray, expected);
        CPDF_Document doc;
        doc.CreateNewDoc();
        auto annot = Annot(subtype.constData(), {10, 10, 100, 40});
        // A colour array with one number is a grey level, which the generator writes as three
        // equal RGB components.
        annot->SetAt("C", Numbers({0.5f}));
        auto array = std::make_unique<CPDF_Array>();
        for (float v : values)
            array->AddNumber(v);
        // /InkList is an array of strokes, each an array of its own, so the values need one more
        // level than the other keys.
        if (subtype == "Ink") {
            auto outer = std::make_unique<CPDF_Array>();
            outer->Add(std::move(array));
            annot->SetAt(key.constData(), std::move(outer));
        } else {
            annot->SetAt(key.constData(), std::move(array));
        }
        // Ties the return value to the content: true exactly when some content is expected.
        QCOMPARE(GenerateMarkupAppearance(&doc, annot.get()), !expected.isEmpty());
        QCOMPARE(Appearance(annot.get()), expected);
    }

    void inkStrokesAreSeparate() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        auto annot = Annot("Ink", {0, 0, 50, 50});
        auto list = std::make_unique<CPDF_Array>();
        list->Add(Numbers({1, 1, 2, 2}));
        list->Add(Numbers({10, 10, 20, 20, 30, 10}));
        annot->SetAt("InkList", std::move(list));
        QVERIFY(GenerateMarkupAppearance(&doc, annot.get()));
        // Each stroke starts with its own m, so no line joins (2, 2) to (10, 10), and one S at the
        // end paints both. Without /C the colour is black.
        QCOMPARE(Appearance(annot.get()), QByteArray("q\n0 0 0 RG\n1 w 1 1 m\n 2 2 l \n10 10 m\n 20 20 l \n 30 10 l \nS Q\n"));
    }

    void textIconsAndFlags() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        auto note = Annot("Text", {0, 0, 20, 20});
        note->SetAt("C", Numbers({1, 0, 0}));
        QVERIFY(GenerateMarkupAppearance(&doc, note.get()));
        const QByteArray content = Appearance(note.get());
        // The outline is black whatever /C says; the annotation's red is used as the fill colour.
        QVERIFY(content.startsWith("0 0 0 RG\n1 0 0 rg\n"));
        QVERIFY(content.endsWith("B*\n"));
        for (int type = 0; type < kAnnotIconCount; ++type) {
            const CFX_ByteString icon =
                GetIconAppearanceStream(type, CFX_FloatRect(0, 0, 24, 24), AnnotRgb{255, 255, 0}, AnnotRgb());
            // All icons must close their path with h before B* fills and strokes it by the
            // even-odd rule.
            QVERIFY2(QByteArray(icon.c_str()).endsWith("h\nB*\n"), qPrintable(QString::number(type)));
        }
        // There is no icon for type 19, and the result is an empty string.
        QVERIFY(GetIconAppearanceStream(19, CFX_FloatRect(0, 0, 1, 1), AnnotRgb(), AnnotRgb()).IsEmpty());
        auto popup = Annot("Popup", {0, 0, 1, 1});
        QVERIFY(!GenerateMarkupAppearance(&doc, popup.get()));
        auto readOnly = Annot("Text", {0, 0, 1, 1});
        // 64 is the read-only bit of the annotation flags. The value 4 tested below is the print
        // bit, which must not hide the annotation.
        readOnly->SetAtInteger("F", 64);
        QVERIFY(IsHiddenWithoutAppearance(readOnly.get()));
        readOnly->SetAtInteger("F", 4);
        QVERIFY(!IsHiddenWithoutAppearance(readOnly.get()));
    }

    void freeText() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        auto annot = Annot("FreeText", {0, 0, 50, 20});
        annot->SetAtString("Contents", CFX_ByteString(""));
        QVERIFY(GenerateMarkupAppearance(&doc, annot.get()));
        // Without /C no background is filled, leaving just the border in its default width of 1.
        QCOMPARE(Appearance(annot.get()), QByteArray("q\n0 0 0 RG\n1 w 0 0 50 20 re S\nQ\n"));
        annot->SetAt("C", Numbers({1, 1, 1}));
        annot->SetAtString("DA", CFX_ByteString("/Helv 12 Tf 0 0 1 rg"));
        // Run again on the same annotation: the earlier appearance has to be replaced, not kept or
        // extended. Now /C fills the background, and the fill colour in /DA becomes the stroke
        // colour of the border.
        QVERIFY(GenerateMarkupAppearance(&doc, annot.get()));
        QCOMPARE(Appearance(annot.get()),
                 QByteArray("q\n1 1 1 rg\n0 0 50 20 re f\nQ\nq\n0 0 1 RG\n1 w 0 0 50 20 re S\nQ\n"));
    }

    // The text of Contents is drawn as glyph outlines in the DA colour, centred in the
    // rectangle both ways, and wrapped onto lines inside it.
    void freeTextText() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        auto annot = Annot("FreeText", {100, 200, 220, 260});
        annot->SetAtString("Contents", CFX_ByteString("Hello world, this wraps"));
        annot->SetAtString("DA", CFX_ByteString("/Helv 12 Tf 0 0 1 rg"));
        // A zero width removes the border, so its path cannot distort the bounds measured below.
        annot->SetAt("Border", Numbers({0, 0, 0}));
        QVERIFY(GenerateMarkupAppearance(&doc, annot.get()));
        const QByteArray content = Appearance(annot.get());
        const QByteArray head = "/Tx BMC\nq\n\n0 0 1 rg\n";
        QVERIFY2(content.startsWith(head) && content.endsWith("Q\nEMC\n"), content.left(80).constData());
        // The bounds start inverted, so the first point replaces them all. If no outline were
        // found, both centres would come out as 0 and the centring checks would fail.
        float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
        for (const QByteArray& line : content.mid(head.size()).split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            // Only lines ending in a path operator m, l or c carry points. Colour settings and
            // text operators are skipped.
            if (parts.size() < 3 || (parts.last() != "m" && parts.last() != "l" && parts.last() != "c"))
                continue;
            // Takes the numbers in x, y pairs and stops before the operator: three pairs for c,
            // one for m or l. Control points count as well, and a curve stays within the hull of
            // its points, so the bounds can be too wide but not too narrow.
            for (int i = 0; i + 1 < parts.size() - 1; i += 2) {
                left = std::min(left, parts[i].toFloat());
                right = std::max(right, parts[i].toFloat());
                bottom = std::min(bottom, parts[i + 1].toFloat());
                top = std::max(top, parts[i + 1].toFloat());
            }
        }
        QVERIFY(left >= 100 && right <= 220 && bottom >= 200 && top <= 260);
        // The rectangle runs from 100 to 220, so its middle is 160; vertically, 200 to 260 gives
        // 230. The tolerance is needed because glyph outlines do not fill their lines evenly.
        QVERIFY2(std::abs((left + right) / 2 - 160) < 4, qPrintable(QString::number((left + right) / 2)));
        QVERIFY2(std::abs((bottom + top) / 2 - 230) < 4, qPrintable(QString::number((bottom + top) / 2)));
        // Two lines: taller than one line of 12-point text.
        QVERIFY2(top - bottom > 14, qPrintable(QString::number(top - bottom)));

        // Over the outlines, invisible text that other readers read: its codes, through the
        // font's ToUnicode map, spell the contents.
        QVERIFY(content.contains("BT\n3 Tr\n"));
        CPDF_Dictionary* resources = annot->GetDictBy("AP")->GetStreamBy("N")->GetDict()->GetDictBy("Resources");
        QVERIFY(resources && resources->GetDictBy("Font"));
        CPDF_Dictionary* font = resources->GetDictBy("Font")->GetDictBy("PardeelText");
        QVERIFY(font);
        CPDF_Stream* toUnicode = font->GetStreamBy("ToUnicode");
        QVERIFY(toUnicode);
        CPDF_StreamAcc acc;
        acc.LoadAllData(toUnicode);
        const QString cmap = QString::fromLatin1(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
        QHash<QString, QChar> map;
        // Matches a one-byte code followed by a four-digit UTF-16 value. A range such as <00> <FF>
        // does not match, since its second part has only two digits.
        QRegularExpressionMatchIterator pairs = QRegularExpression("<([0-9A-F]{2})> <([0-9A-F]{4})>").globalMatch(cmap);
        while (pairs.hasNext()) {
            const QRegularExpressionMatch m = pairs.next();
            map.insert(m.captured(1), QChar(m.captured(2).toUShort(nullptr, 16)));
        }
        QString spelled;
        // Expects one code per Tj. A string with several codes would not match, and its letters
        // would be missing from the result.
        QRegularExpressionMatchIterator shown = QRegularExpression("<([0-9A-F]{2})> Tj").globalMatch(QString::fromLatin1(content));
        while (shown.hasNext())
            spelled += map.value(shown.next().captured(1), QLatin1Char('?'));
        // Blanks are removed before comparing, because a wrapped line need not show the blank at
        // its break. A code without a mapping shows up as a question mark and fails here.
        QCOMPARE(spelled.remove(QLatin1Char(' ')), QString("Helloworld,thiswraps"));
        // /Widths holds LastChar - FirstChar + 1 entries, so a count equal to LastChar means that
        // the codes start at 1.
        QCOMPARE(font->GetArrayBy("Widths")->GetCount(), font->GetIntegerBy("LastChar"));
    }
};

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestMarkupAppearance)
#include "tst_markupappearance.moc"
