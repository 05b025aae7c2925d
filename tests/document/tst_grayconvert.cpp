// Gray conversion of content given as text, of streams and of rich-text colours, as the
// controller's "convert to gray" does it (engine_ext/writer/colorconversion.h).
#include <QRegularExpression>
#include <QtTest>

#include "engine_ext/writer/colorconversion.h"
#include "tests/engine/corpusrows.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_textcodec.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_string.h"
#include "engine/parser/cpdf_syntax_parser.h"

namespace {

// The text must outlive the call, since the parser works on its buffer. The caller owns the object
// that comes back.
std::unique_ptr<CPDF_Object> Parse(CPDF_Document* doc, const QByteArray& text) {
    CPDF_SyntaxParser syntax(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()), doc);
    return syntax.GetObject();
}

// The QByteArray is a copy of the data, needed because the accessor and its buffer end with this
// function. A stream that cannot be loaded gives an empty array.
QByteArray StreamBytes(const CPDF_Stream* stream) {
    CPDF_StreamAcc acc;
    if (!acc.LoadAllData(stream))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

// The text with every colour operator and its numbers taken out, white-space runs made one
// space (a replacement ends with a space of its own before the one that followed).
QString WithoutColourOperators(const QString& text) {
    // The lookahead keeps longer words out: "gs" is not "g", and "rgx" is not "rg". "1 0 0 rg 10"
    // and "0.341176 g 10" both become "# 10" and so compare equal.
    static const QRegularExpression colour(
        QStringLiteral("(?:[0-9.]+\\s+)*[0-9.]+\\s+(?:rg|RG|k|K|g|G|sc|SC|scn|SCN)(?![A-Za-z])"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString s = text;
    // The mark stays in place of each operator, so one that was lost, added or moved to another
    // place still makes the two texts differ.
    s.replace(colour, QStringLiteral("#"));
    return s.replace(space, QStringLiteral(" "));
}

// The content converted to gray (toGray) or handed to a conversion with another target.
QString ConvertContentToGray(const QString& content, bool toGray, CPDF_Document* doc, CPDF_Dictionary* resources) {
    const auto target = CPDF_ColorSpace::GetStockCS(toGray ? PDFCS_DEVICEGRAY : PDFCS_DEVICERGB);
    // Latin-1 maps each byte to one character, so the content keeps its bytes in both directions;
    // the explicit length on the way back keeps any zero bytes.
    const QByteArray bytes = content.toLatin1();
    const CFX_ByteString out =
        ConvertContentColors(CFX_ByteString(bytes.constData(), bytes.size()), target.get(), doc, resources);
    return QString::fromLatin1(out.c_str(), out.GetLength());
}

// Returns the conversion's own answer: true for a stream handled with the gray target, false for
// the RGB target and for a null stream.
bool ConvertStreamToGray(CPDF_Stream* stream, bool toGray, CPDF_Document* doc) {
    const auto target = CPDF_ColorSpace::GetStockCS(toGray ? PDFCS_DEVICEGRAY : PDFCS_DEVICERGB);
    return ConvertStreamColors(stream, target.get(), doc);
}

}  // namespace

// One empty document serves the tests as the owner of parsed objects. The corpus test adds to the
// two counters batch by batch and corpusAppearancesFound reads them at the end; Qt Test runs slots
// in the order of declaration, so that slot has to stay last.
class TestGrayConvert : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void content_data();
    void content();
    void streamsAndModes();
    void richText_data();
    void richText();
    void corpusAppearancesKeepTheirBytes_data() { AddCorpusRows(40); }
    void corpusAppearancesKeepTheirBytes();
    void corpusAppearancesFound();

private:
    FPDF_DOCUMENT document_ = nullptr;
    // The engine's view of document_, valid for as long as document_ stays open.
    CPDF_Document* doc_ = nullptr;
    // Appearance streams that passed the size checks, over all batches; changed_ counts those
    // among them whose bytes differ after the conversion.
    int streams_ = 0;
    int changed_ = 0;
};

void TestGrayConvert::initTestCase() {
    FPDF_InitLibrary();
    document_ = FPDF_CreateNewDocument();
    doc_ = CPDFDocumentFromFPDFDocument(document_);
    QVERIFY(doc_);
}

void TestGrayConvert::content_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The gray is a whole step of 255: 87 / 255 = 0.341176. The rich-text rows show the same red
    // as #575757, and 0x57 is 87.
    QTest::newRow("red fill") << "1 0 0 rg 10 10 100 100 re f" << "0.341176 g 10 10 100 100 re f";
    QTest::newRow("white stroke") << "1 1 1 RG" << "1 G";
    QTest::newRow("black fill") << "0 0 0 rg" << "0 g";
    QTest::newRow("gray stays") << "0.5 g" << "0.5 g";
    // No operator has chosen a colour space yet, so the meaning of the three numbers is unknown
    // and they stay.
    QTest::newRow("sc without a space") << "0.2 0.4 0.6 sc" << "0.2 0.4 0.6 sc";
    // "rg" selected DeviceRGB: the "sc" after it is RGB too.
    QTest::newRow("sc after rg") << "1 0 0 rg 0.2 0.4 0.6 sc" << "0.341176 g 0.360784 g";
    // The resources that content() supplies define /CS1 but not /CS0, so this name cannot be
    // resolved.
    QTest::newRow("unknown named space") << "/CS0 cs 0.5 sc" << "/CS0 cs 0.5 sc";
    QTest::newRow("letter after operator") << "q 0.5 0.5 0.5 rgx" << "q 0.5 0.5 0.5 rgx";
    QTest::newRow("default appearance") << "/Helv 12 Tf 0 0 1 rg" << "/Helv 12 Tf 0.152941 g";
    // The "CS" that names the space stays where it is. The "G" written in place of "SC" selects
    // DeviceGray by itself, so the result does not depend on the space before it.
    QTest::newRow("named RGB space") << "/DeviceRGB CS 0 1 0 SC" << "/DeviceRGB CS 0.498039 G";
    QTest::newRow("gs is no g") << "/GS0 gs 1 0 0 rg" << "/GS0 gs 0.341176 g";
    // Operator-like text in strings, comments and inline images stays byte for byte.
    QTest::newRow("strings") << "BT (1 0 0 rg) Tj <20> Tj (a (1 0 0 rg) \\) 1 0 0 rg) Tj ET 0 1 0 rg"
                             << "BT (1 0 0 rg) Tj <20> Tj (a (1 0 0 rg) \\) 1 0 0 rg) Tj ET 0.498039 g";
    // The comment ends at the line break, and the operator after it is converted again.
    QTest::newRow("comment") << "% 1 0 0 rg\n0 0 1 RG" << "% 1 0 0 rg\n0.152941 G";
    QTest::newRow("inline image") << "BI /W 4 /H 1 /CS /RGB /BPC 8 ID 1 0 0 rg 1 0 0 rg\nEI 1 0 0 rg"
                                  << "BI /W 4 /H 1 /CS /RGB /BPC 8 ID 1 0 0 rg 1 0 0 rg\nEI 0.341176 g";
    // Pattern colours name their pattern: nothing to convert.
    QTest::newRow("pattern") << "/Pattern cs /P0 scn 0 0 1 rg" << "/Pattern cs /P0 scn 0.152941 g";
    // The number before the pattern's name must not be taken for a colour of its own.
    QTest::newRow("pattern with numbers") << "/Pattern CS 0.5 /P1 SCN" << "/Pattern CS 0.5 /P1 SCN";
}

void TestGrayConvert::content() {
    QFETCH(QString, input);
    auto resources = Parse(doc_, "<< /ColorSpace << /CS1 /DeviceRGB >> >>");
    QTEST(ConvertContentToGray(input, true, doc_, resources->AsDictionary()), "expected");
    // The same input with an RGB target comes back unchanged in every row, "rg" operators
    // included.
    QCOMPARE(ConvertContentToGray(input, false, doc_, resources->AsDictionary()), input);
}

void TestGrayConvert::streamsAndModes() {
    // CMYK: one dark gray.
    const QString cmyk = ConvertContentToGray(" 0 0 0 1 k", true, doc_, nullptr);
    // The exact gray of the CMYK black is left open and checked against a bound. The leading space
    // of the input has to survive.
    const QRegularExpressionMatch m = QRegularExpression("^ ([0-9.e-]+) g$").match(cmyk);
    QVERIFY2(m.hasMatch(), qPrintable(cmyk));
    QVERIFY(m.captured(1).toDouble() < 0.35);
    // A device space needs no document; a named one does.
    QCOMPARE(ConvertContentToGray("/DeviceRGB cs 1 0 0 sc", true, nullptr, nullptr),
             QString("/DeviceRGB cs 0.341176 g"));
    QCOMPARE(ConvertContentToGray("/CS1 cs 1 0 0 sc", true, nullptr, nullptr), QString("/CS1 cs 1 0 0 sc"));

    // A stream's content is rewritten unfiltered; a space of its Resources is found.
    auto object = Parse(doc_, "<< /Resources << /ColorSpace << /Cs1 [/CalRGB << /WhitePoint [1 1 1] >>] >> >> >>");
    // release() gives up the parsed object, and the unique_ptr passed to the stream below takes it
    // over, so it keeps exactly one owner.
    auto* dict = object.release()->AsDictionary();
    CPDF_Stream stream{std::vector<uint8_t>(), std::unique_ptr<CPDF_Dictionary>(dict)};
    const QByteArray content = "q /Cs1 cs 1 0 0 sc 0 0 10 10 re f Q";
    stream.SetData(reinterpret_cast<const uint8_t*>(content.constData()), size_t(content.size()));
    // The RGB target is tried first, while the stream still holds its original bytes: the call
    // reports false and leaves them alone.
    QVERIFY(!ConvertStreamToGray(&stream, false, doc_));
    QCOMPARE(StreamBytes(&stream), content);
    QVERIFY(ConvertStreamToGray(&stream, true, doc_));
    const QByteArray converted = StreamBytes(&stream);
    // The gray of a calibrated colour is not pinned down. The anchored pattern still fixes
    // everything around it, including the "/Cs1 cs" that stays.
    QVERIFY2(QRegularExpression("^q /Cs1 cs [0-9.]+ g 0 0 10 10 re f Q$").match(converted).hasMatch(),
             converted.constData());
    QVERIFY(!ConvertStreamToGray(nullptr, true, doc_));
}

void TestGrayConvert::richText_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<QString>("expected");
    QTest::newRow("DS red") << "DS" << "font: Helvetica 12pt; color:#FF0000; " << false
                            << "font: Helvetica 12pt; color:#575757; ";
    QTest::newRow("every colour") << "DS" << "color:#0000FF;x color:#FF0000;" << false
                                  << "color:#272727;x color:#575757;";
    // "☺" lies outside PDFDocEncoding and forces UTF-16. Pure green becomes 0x7f = 127, and 127 /
    // 255 is the 0.498039 of the content rows.
    QTest::newRow("RC in UTF-16") << "RC" << QString::fromUtf8("<p style=\"color:#00FF00;\">Grün ☺</p>") << true
                                  << QString::fromUtf8("<p style=\"color:#7f7f7f;\">Grün ☺</p>");
    QTest::newRow("no colour") << "RC" << "<p>plain</p>" << false << "<p>plain</p>";
}

void TestGrayConvert::richText() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, utf16);
    auto annot = Parse(doc_, "<< /Type /Annot >>");
    CPDF_Dictionary* dict = annot->AsDictionary();
    const CFX_ByteString bytes = PDF_EncodeText(CFX_WideString(value.toStdWString()));
    // Checks the row itself before the conversion: 0xFE opens the UTF-16 byte-order mark, so the
    // text must have been encoded the way the row says.
    QCOMPARE(bytes.GetAt(0) == 0xFE, utf16);
    dict->SetAtString(key.toLatin1().constData(), bytes);
    // The string is replaced inside the dictionary, so the result is read back from there.
    ConvertRichTextColors(dict);
    const CFX_ByteString out = dict->GetStringBy(key.toLatin1().constData());
    // The encoding stays: a UTF-16 string keeps its byte-order mark.
    QCOMPARE(out.GetAt(0) == 0xFE, utf16);
    QTEST(QString::fromStdWString(PDF_DecodeText(out).str()), "expected");
    // A null dictionary must be accepted.
    ConvertRichTextColors(nullptr);
}

// Appearance streams of the corpus: outside the colour operators the bytes stay.
void TestGrayConvert::corpusAppearancesKeepTheirBytes() {
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    for (const QString& path : files) {
        // Large files, pages after the fifth and very long streams are left out, which bounds the
        // work per batch. A file that does not load is passed over and does not fail the batch.
        if (QFileInfo(path).size() > 8 * 1024 * 1024)
            continue;
        FPDF_DOCUMENT d = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        if (!d)
            continue;
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(d);
        for (int p = 0; p < std::min(doc->GetPageCount(), 5); ++p) {
            CPDF_Dictionary* page = doc->GetPage(p);
            const CPDF_Array* annots = page ? page->GetArrayBy("Annots") : nullptr;
            for (int a = 0; annots && a < annots->GetCount(); ++a) {
                const CPDF_Dictionary* annot = annots->GetDictAt(a);
                const CPDF_Dictionary* ap = annot ? annot->GetDictBy("AP") : nullptr;
                // An "N" that is not a stream, such as a dictionary of states, is skipped.
                CPDF_Stream* normal = ap ? ap->GetStreamBy("N") : nullptr;
                if (!normal)
                    continue;
                // The bytes are copied out before the conversion, which rewrites the stream in
                // place.
                const QByteArray before = StreamBytes(normal);
                if (before.isEmpty() || before.size() > 2000000)
                    continue;
                // True is required of each stream, with or without colours in it, so changed_ has
                // to be counted from the bytes.
                QVERIFY(ConvertStreamToGray(normal, true, doc));
                const QByteArray after = StreamBytes(normal);
                ++streams_;
                changed_ += before != after;
                QCOMPARE(WithoutColourOperators(QString::fromLatin1(after)),
                         WithoutColourOperators(QString::fromLatin1(before)));
            }
        }
        FPDF_CloseDocument(d);
    }
}

// Without this check the batches would pass even if they had found no stream to compare.
void TestGrayConvert::corpusAppearancesFound() {
    qInfo("%d appearance streams, %d converted", streams_, changed_);
    QVERIFY(streams_ > 0);
}

QTEST_GUILESS_MAIN(TestGrayConvert)
#include "tst_grayconvert.moc"
