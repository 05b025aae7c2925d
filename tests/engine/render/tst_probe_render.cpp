// pdfprobe render refuses page ranges that select nothing, with a message and a non-zero exit,
// instead of writing nothing and reporting success.
#include <QtTest>

#include "tests/engine/parser/pdfbuilder.h"

class TestProbeRender : public QObject {
    Q_OBJECT
private slots:
    void rangesThatSelectNothing_data();
    void rangesThatSelectNothing();
};

void TestProbeRender::rangesThatSelectNothing_data() {
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("written");
    QTest::newRow("outside the document") << 4 << "9-12" << "outside the document" << 0;
    QTest::newRow("reversed") << 4 << "3-2" << "reversed" << 0;
    QTest::newRow("page zero") << 4 << "0" << "outside the document" << 0;
    QTest::newRow("no pages") << 0 << "" << "no pages" << 0;
    QTest::newRow("past the end renders what there is") << 4 << "3-9" << "" << 2;
}

void TestProbeRender::rangesThatSelectNothing() {
    QFETCH(int, pages);
    QFETCH(QString, range);
    QFETCH(QString, message);
    QFETCH(int, written);
    const QString probe = PARDEEL_BINARY_DIR "/bin/pdfprobe";
    if (!QFileInfo::exists(probe))
        QSKIP("pdfprobe is not built");
    QTemporaryDir dir;
    PdfBuilder b;
    AddSimplePages(b, pages);
    if (pages == 0) {
        b = PdfBuilder();
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    }
    const QString in = dir.filePath("in.pdf");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(b.FinishTable()));
    f.close();
    QStringList args{"render", in, "--dpi", "10", "--out", dir.filePath("out")};
    if (!range.isEmpty())
        args << "--pages" << range;
    QDir(dir.path()).mkdir("out");
    QProcess p;
    p.start(probe, args);
    QVERIFY(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files).size(), written);
    if (message.isEmpty()) {
        QCOMPARE(p.exitCode(), 0);
    } else {
        QVERIFY(p.exitCode() != 0);
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
    }
}

QTEST_GUILESS_MAIN(TestProbeRender)
#include "tst_probe_render.moc"
