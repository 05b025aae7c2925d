// "PDF/A Compatible" of Save Optimized through the controller: a document made compatible is
// saved with the PDF/A-2b identification, an sRGB output intent and every font embedded (an
// installed match for a standard font), and readers open it; a document that cannot be made
// compatible is refused with the reason and left as it was. The judges are qpdf --json,
// pdffonts, pdfinfo, pdftotext and qpdf --check.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "controllerfixtures.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "productpage.h"
#include "tests/support/testfiles.h"

namespace {

// The objects of a file as qpdf's JSON gives them, streams with their data.
struct QpdfObjects {
    QJsonObject objects;
    QJsonObject Get(const QJsonValue& v) const {
        if (v.isString() && v.toString().endsWith(QLatin1String(" R"))) {
            const QJsonObject o = objects.value(QStringLiteral("obj:") + v.toString()).toObject();
            if (o.contains(QStringLiteral("stream")))
                return o.value(QStringLiteral("stream")).toObject();
            return o.value(QStringLiteral("value")).toObject();
        }
        return v.toObject();
    }
    // A stream's dictionary (a plain dictionary is its own).
    static QJsonObject Dict(const QJsonObject& o) {
        return o.contains(QStringLiteral("dict")) ? o.value(QStringLiteral("dict")).toObject() : o;
    }
    static QByteArray Data(const QJsonObject& stream) {
        return QByteArray::fromBase64(stream.value(QStringLiteral("data")).toString().toLatin1());
    }
};

QpdfObjects ReadObjects(const QString& file) {
    QpdfObjects read;
    const QString json = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"),
                                                          QStringLiteral("--json-stream-data=inline"),
                                                          QStringLiteral("--decode-level=generalized"), file});
    const QJsonArray parts = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("qpdf")).toArray();
    if (parts.size() > 1)
        read.objects = parts[1].toObject();
    return read;
}

}  // namespace

class TestPdfA : public QObject {
    Q_OBJECT
    ScratchFolder dir;
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;

private slots:
    void initTestCase() {
        InstallProbedPages();
        QVERIFY(dir.isValid());
        FPDF_InitLibrary();
    }
    // A controller of its own for each case: the PDF/A choice stays with a controller.
    void init() {
        area = new TestScrollArea;
        area->resize(800, 600);
        doc = NewControllerIn(area);
    }
    void cleanup() {
        delete area;
        area = nullptr;
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }
    void compatible_data();
    void compatible();
    void refused_data();
    void refused();
};

void TestPdfA::compatible_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    const QString fixture = dir.Path(QStringLiteral("helvetica.pdf"));
    WriteFixturePdf(fixture, NumberedPages(2));
    // Helvetica without a font program: an installed match is embedded.
    QTest::newRow("standard font, not embedded") << fixture << QStringLiteral("Page 2 alpha");
    QTest::newRow("corpus 002-trivial-libre-office-writer")
        << CorpusDir() + QStringLiteral("/samples/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf")
        << QStringLiteral("Lorem ipsum dolor sit amet");
}

void TestPdfA::compatible() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    QCOMPARE(doc->LoadPDF(file, QString()), 0);
    QCOMPARE(doc->MakePdfACompatible(), QString());
    doc->SetPackStreams(true);
    const QString out = dir.Path(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                 QStringLiteral("-pdfa.pdf"));
    QVERIFY(doc->SaveFile(out, nullptr, false));

    int code = -1;
    const QString check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}, &code);
    QVERIFY2(code == 0, qPrintable(check));
    QVERIFY(RunTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).contains(text));
    // The header's version covers the cross-reference stream the file is written with.
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("%PDF-1."));
    // The header line is followed by a comment of four bytes above 127.
    const QByteArray second = bytes.mid(bytes.indexOf('\n') + 1, 5);
    QCOMPARE(second.at(0), '%');
    for (int i = 1; i < 5; ++i)
        QVERIFY(uchar(second.at(i)) > 127);
    if (bytes.contains("/XRef"))
        QVERIFY2(bytes.at(7) >= '5' && bytes.at(7) <= '7', bytes.left(8).constData());

    const QpdfObjects objects = ReadObjects(out);
    const QJsonObject trailer = objects.objects.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")).toObject();
    QVERIFY2(trailer.contains(QStringLiteral("/ID")), "the trailer has no file identifier");
    QVERIFY(!trailer.contains(QStringLiteral("/Encrypt")));
    const QJsonObject catalog = objects.Get(trailer.value(QStringLiteral("/Root")));
    // The identification packet, unfiltered, agreeing with the information dictionary.
    const QJsonObject metadata = objects.Get(catalog.value(QStringLiteral("/Metadata")));
    QVERIFY(!QpdfObjects::Dict(metadata).contains(QStringLiteral("/Filter")));
    const QByteArray packet = QpdfObjects::Data(metadata);
    QVERIFY2(packet.contains("<pdfaid:part>2</pdfaid:part>"), packet.constData());
    QVERIFY(packet.contains("<pdfaid:conformance>B</pdfaid:conformance>"));
    const QJsonObject info = objects.Get(trailer.value(QStringLiteral("/Info")));
    if (info.contains(QStringLiteral("/Producer")))
        QVERIFY(packet.contains("<pdf:Producer>" + info.value(QStringLiteral("/Producer")).toString().mid(2).toUtf8()));
    QVERIFY(packet.contains("<xmp:ModifyDate>"));
    // The output intent with an embedded RGB display profile.
    const QJsonArray intents = catalog.value(QStringLiteral("/OutputIntents")).toArray();
    QCOMPARE(intents.size(), 1);
    const QJsonObject intent = objects.Get(intents[0]);
    QCOMPARE(intent.value(QStringLiteral("/S")).toString(), QStringLiteral("/GTS_PDFA1"));
    const QJsonObject profile = objects.Get(intent.value(QStringLiteral("/DestOutputProfile")));
    QCOMPARE(QpdfObjects::Dict(profile).value(QStringLiteral("/N")).toInt(), 3);
    const QByteArray icc = QpdfObjects::Data(profile);
    QVERIFY(icc.size() > 128);
    QCOMPARE(int(quint32(uchar(icc[0])) << 24 | quint32(uchar(icc[1])) << 16 | quint32(uchar(icc[2])) << 8 | uchar(icc[3])),
             int(icc.size()));
    QCOMPARE(icc.mid(12, 4), QByteArray("mntr"));
    QCOMPARE(icc.mid(16, 4), QByteArray("RGB "));
    QCOMPARE(icc.mid(36, 4), QByteArray("acsp"));
    // Every font embedded.
    const QStringList fonts =
        RunTool(QStringLiteral("pdffonts"), {out}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY(!fonts.isEmpty());
    for (const QString& line : fonts)
        QVERIFY2(line.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"))),
                 qPrintable(line));
}

void TestPdfA::refused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QString>("reason");
    // Symbol and ZapfDingbats: symbolic standard fonts without a program and no stand-in.
    QTest::newRow("corpus standard_fonts.pdf, symbolic fonts")
        << CorpusDir() + QStringLiteral("/pdfjs/standard_fonts.pdf") << false << QStringLiteral("Symbol");
    const QString fixture = dir.Path(QStringLiteral("secured.pdf"));
    WriteFixturePdf(fixture, NumberedPages(1));
    QTest::newRow("password security") << fixture << true << QStringLiteral("encrypted");
}

void TestPdfA::refused() {
    QFETCH(QString, file);
    QFETCH(bool, encrypt);
    QFETCH(QString, reason);
    QCOMPARE(doc->LoadPDF(file, QString()), 0);
    if (encrypt) {
        DocSecurityInfo security = doc->GetSecurity();
        security.userPassword = QStringLiteral("open");
        security.ownerPassword = QStringLiteral("owner");
        security.fullAccess = false;
        security.changed = true;
        doc->SetSecurity(security);
    }
    const QString why = doc->MakePdfACompatible();
    QVERIFY2(why.contains(reason), qPrintable(why));
    // Nothing changed: no output intent, no packet on the next save.
    CPDF_Dictionary* root = doc->GetCPDFDocument()->GetRoot();
    QVERIFY(!root->KeyExist("OutputIntents"));
    QVERIFY(!doc->Model()->HasPdfAMetadata());
}

QTEST_MAIN(TestPdfA)
#include "tst_pdfa.moc"
