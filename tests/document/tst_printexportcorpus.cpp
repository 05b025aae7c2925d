// Over the corpus: print renders of the controller against pdfprobe's, and layers loaded and
// saved without changes leaving the optional-content objects as they were.
#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/parser/cpdf_document.h"
#include "controllerfixtures.h"
#include "productpage.h"
#include "model/optionalcontent.h"
#include "engine/api/fpdfview.h"
#include "layersfixtures.h"
#include "tests/support/probeserver.h"

namespace {

// Built from the binary directory set at compile time, so the tool compared against belongs to the
// same build. initTestCase fails if it is not there, and no row runs.
const QString kProbe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
// Both renderers take their scale from this value: the tool as --dpi 50, the controller as zoom 50
// / 72. A page of 612 x 792 points becomes 425 x 550 pixels either way.
constexpr double kDpi = 50;

// Sorted because the directory iterator promises no order; the rows of both data functions then
// come in the same order in every run.
QStringList CorpusFiles() {
    QStringList files;
    QDirIterator it(CorpusDir(), {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// The objects of a file by "obj:N G R" key, from qpdf's JSON.
QJsonObject QpdfObjects(const QString& path, QJsonValue* trailer) {
    // Output that is missing or cannot be parsed ends as an empty object map and an undefined
    // trailer, not as an error of its own.
    QProcess p;
    p.start("qpdf", {"--json=2", "--json-key=qpdf", path});
    p.waitForFinished(120000);
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    QJsonObject objects;
    // qpdf puts its JSON into an array of parts, a header and the objects. Merging them into one
    // map allows a lookup by key alone.
    for (const QJsonValue& part : root.value("qpdf").toArray()) {
        const QJsonObject o = part.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            objects.insert(it.key(), it.value());
    }
    *trailer = objects.value("trailer").toObject().value("value");
    return objects;
}

// The value with every reference replaced by the object it names (stream dictionaries only),
// pages and cycles left as their reference.
QJsonValue Expand(const QJsonObject& objects, const QJsonValue& value, QStringList& path) {
    // In this JSON a reference is a string such as "5 0 R", while text carries a prefix and names
    // start with a slash, so the pattern takes neither for a reference.
    if (value.isString()) {
        const QString s = value.toString();
        static const QRegularExpression reference(QStringLiteral("^\\d+ \\d+ R$"));
        if (!reference.match(s).hasMatch() || path.contains(s) || path.size() > 16)
            return value;
        // The string "5 0 R" becomes the key "obj:5 0 R". Of a stream only the dictionary is
        // followed; its data takes no part in the comparison.
        QJsonObject object = objects.value("obj:" + s).toObject();
        QJsonValue target =
            object.contains("stream") ? object.value("stream").toObject().value("dict") : object.value("value");
        // A page becomes a fixed word instead of its number, which keeps page contents out and
        // lets a save renumber pages without a difference.
        if (target.toObject().value("/Type").toString() == "/Page")
            return QStringLiteral("page");
        // On the list only during the descent: an object used twice side by side is expanded both
        // times, and only one met inside itself is cut. The size check above therefore limits
        // depth, not the total.
        path << s;
        QJsonValue expanded = Expand(objects, target, path);
        path.removeLast();
        return expanded;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(Expand(objects, v, path));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), Expand(objects, it.value(), path));
        return out;
    }
    return value;
}

// Two files whose object numbers differ give the same bytes when their optional content is the
// same, because expansion replaces the numbers by content and QJsonObject keeps its keys sorted.
QByteArray OptionalContentJson(const QString& path) {
    QJsonValue trailer;
    const QJsonObject objects = QpdfObjects(path, &trailer);
    QStringList visiting;
    const QJsonValue root = Expand(objects, trailer.toObject().value("/Root"), visiting);
    return QJsonDocument(QJsonObject{{"oc", root.toObject().value("/OCProperties")}}).toJson(QJsonDocument::Compact);
}

}  // namespace

class TestPrintExportCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void renderMatchesProbe_data();
    void renderMatchesProbe();
    void layersSaveUnchanged_data();
    void layersSaveUnchanged();
    void labelsSurviveTwoFileRoundTrips();

private:
    // Holds every rendered image and saved file of the run, and removes them when the test object
    // goes.
    QTemporaryDir dir_;
};

void TestPrintExportCorpus::initTestCase() {
    InstallProbedPages();
    FPDF_InitLibrary();
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(kProbe));
}

// The row name is the path relative to the corpus, so one file can be run by its name.
void TestPrintExportCorpus::renderMatchesProbe_data() {
    QTest::addColumn<QString>("path");
    for (const QString& f : CorpusFiles())
        QTest::newRow(qPrintable(QDir(CorpusDir()).relativeFilePath(f))) << f;
}

// Pages 1-2 from the controller equal pdfprobe render --print pixel for pixel over the common
// area (the sizes may differ by a pixel: rounding against rounding up).
void TestPrintExportCorpus::renderMatchesProbe() {
    QFETCH(QString, path);
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    // Any load code but 0 skips the row, a damaged file as well as one that needs a password.
    if (doc->LoadPDF(path, QString()) != 0)
        QSKIP("not opened without a password");
    // A folder per full path: two corpus files with the same name in different folders would
    // otherwise overwrite each other's images.
    const QString out = dir_.filePath(QString::number(qHash(path)));
    QDir().mkpath(out);
    // Through the tool's server: a process of its own for each file, without the start-up.
    static ProbeServers probe(kProbe);
    probe.Run({"render", path, "--dpi", QString::number(kDpi), "--pages", "1-2", "--print", "--jobs", "1", "--out", out},
              120000);
    const QString base = QFileInfo(path).completeBaseName();
    for (int page = 0; page < std::min(2, doc->PageCount()); ++page) {
        QImage ours;
        const bool rendered = doc->RenderPageToImage(ours, page, kDpi / 72, false, true, 0);
        const QImage probe(out + QString("/%1-%2.png").arg(base).arg(page + 1));
        // A page that neither side renders counts as agreement; if only one side fails, the
        // comparison fails the row.
        if (!rendered || probe.isNull()) {
            QCOMPARE(rendered, !probe.isNull());
            continue;
        }
        QVERIFY(qAbs(ours.width() - probe.width()) <= 1 && qAbs(ours.height() - probe.height()) <= 1);
        // The same format without alpha on both sides, so that pixel() compares colour alone.
        const QImage a = ours.convertToFormat(QImage::Format_RGB32);
        const QImage b = probe.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        QVERIFY2(differing == 0, qPrintable(QString("page %1: %2 pixels differ").arg(page + 1).arg(differing)));
    }
}

void TestPrintExportCorpus::layersSaveUnchanged_data() {
    QTest::addColumn<QString>("path");
    for (const QString& f : CorpusFiles()) {
        // Searches the raw bytes, so a row needs the name to stand uncompressed somewhere in the
        // file. A hit that is not the catalog's is sorted out by the skip in the test.
        QFile file(f);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("OCProperties"))
            QTest::newRow(qPrintable(QDir(CorpusDir()).relativeFilePath(f))) << f;
    }
}

void TestPrintExportCorpus::layersSaveUnchanged() {
    QFETCH(QString, path);
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    if (doc->LoadPDF(path, QString()) != 0)
        QSKIP("not opened without a password");
    // Built from the loaded document and saved at once: whatever differs afterwards comes from
    // reading and writing back, not from an edit.
    OptionalContentProperties props(doc->GetCPDFDocument());
    props.Save();
    const QString saved = dir_.filePath("saved-" + QFileInfo(path).fileName());
    // A document our reader finds no page in is not written: the file would open nowhere.
    if (doc->GetCPDFDocument()->GetPageCount() == 0) {
        QVERIFY(!doc->SaveFile(saved, nullptr, false) && !doc->LastSaveError().isEmpty());
        QVERIFY(!QFileInfo::exists(saved));
        return;
    }
    QVERIFY(doc->SaveFile(saved, nullptr, false));
    const QByteArray original = OptionalContentJson(path);
    if (!original.contains("/OCGs"))
        QSKIP("the catalog names no optional-content groups");
    QCOMPARE(OptionalContentJson(saved), original);
}

// Each round opens what the round before wrote: labels-0 gives labels-1, and labels-1 gives
// labels-2. Equal JSON from both shows that saving settles instead of adding or losing something
// each time.
void TestPrintExportCorpus::labelsSurviveTwoFileRoundTrips() {
    QString path = dir_.filePath("labels-0.pdf");
    QVERIFY(WriteObjectsPdf(path, LayeredObjects()));
    QByteArray firstJson;
    for (int round = 1; round <= 2; ++round) {
        TestScrollArea area;
        QPDFDocument* doc = NewControllerIn(&area);
        QCOMPARE(doc->LoadPDF(path, QString()), 0);
        OptionalContentProperties props(doc->GetCPDFDocument());
        QCOMPARE(props.GetDefaultConfiguration().GetOrder().size(), 3);
        const OptionalContentOrderItem label = props.GetDefaultConfiguration().GetOrder().last();
        // A label is an entry of the order with a name but no group object, hence object number 0.
        QCOMPARE(label.objNum, 0);
        QCOMPARE(label.name, QString("Label"));
        QCOMPARE(label.children.size(), 1);
        QCOMPARE(label.children[0].children.size(), 1);
        // Sets the order to the value just read, so that the order array is written through the
        // setter too.
        props.GetDefaultConfiguration().SetOrder(props.GetDefaultConfiguration().GetOrder());
        props.Save();
        path = dir_.filePath(QString("labels-%1.pdf").arg(round));
        QVERIFY(doc->SaveFile(path, nullptr, false));
        const QByteArray json = OptionalContentJson(path);
        QVERIFY(json.contains("\"u:Label\""));
        if (round == 1)
            firstJson = json;
        else
            QCOMPARE(json, firstJson);
    }
}

QTEST_MAIN(TestPrintExportCorpus)
#include "tst_printexportcorpus.moc"
