// What pdfprobe tells about a job it was given: a signature that is intact but by a signer not
// trusted is told apart from one changed after signing, and a number of pages a sheet given to
// print without a mode prints that many pages a sheet (or is refused with the reason).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "tests/pdfbytes.h"

namespace {

const QString kProbe = QStringLiteral(PARDEEL_BINARY_DIR "/bin/pdfprobe");
const QString kCorpus = QStringLiteral(PARDEEL_CORPUS_DIR);

struct Run {
    int code = -1;
    QByteArray out, err;
};

Run RunProgram(const QString& program, const QStringList& args) {
    Run r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A document of `pages` pages, each saying its number.
QByteArray Pages(int pages) {
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
        const QByteArray content = "BT /F1 40 Tf 50 150 Td (Page " + QByteArray::number(i + 1) + ") Tj ET";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return PdfFromObjects(objects);
}

}  // namespace

class TestProbeVerdicts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFileInfo::exists(kProbe))
            QSKIP("pdfprobe is not built");
    }

    void verifySaysWhyASignatureIsNotValid_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("status");
        // A sound signature over its ranges by a signer outside our trust; one whose signed
        // bytes were changed.
        QTest::newRow("intact, untrusted signer") << "pdfjs/issue17069.pdf" << 0 << "intact, signer not trusted";
        QTest::newRow("changed after signing") << "pdfjs/xfa_filled_imm1344e.pdf" << -1 << "modified after signing";
    }
    void verifySaysWhyASignatureIsNotValid() {
        QFETCH(QString, file);
        QFETCH(int, result);
        QFETCH(QString, status);
        const QString path = kCorpus + "/" + file;
        if (!QFileInfo::exists(path))
            QFAIL(qPrintable("the corpus file is missing: " + path));
        const Run run = RunProgram(kProbe, {"verify", path});
        QCOMPARE(run.code, 1);
        const QJsonArray list = QJsonDocument::fromJson(run.out).array();
        QVERIFY2(!list.isEmpty(), run.out.constData());
        const QJsonObject item = list.first().toObject();
        // The fields scripts already read stay as they were.
        QCOMPARE(item.value("valid").toBool(true), false);
        QCOMPARE(item.value("result").toInt(), result);
        QVERIFY(item.contains("signer") && item.contains("wholeFile") && item.contains("changedAfterSigning"));
        QCOMPARE(item.value("status").toString(), status);
    }

    void printPagesASheetWithoutAMode_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sheets");  // of 8 pages; -1 none written
        QTest::addColumn<QString>("message");
        QTest::newRow("4 a sheet, no mode") << QStringList{"--per-sheet", "4"} << 0 << 2 << "";
        QTest::newRow("4 a sheet, mode multiple") << QStringList{"--per-sheet", "4", "--mode", "multiple"} << 0 << 2
                                                  << "";
        QTest::newRow("4 a sheet, mode size") << QStringList{"--per-sheet", "4", "--mode", "size"} << 1 << -1
                                              << "--mode size";
        QTest::newRow("no number") << QStringList{"--per-sheet", "four"} << 1 << -1 << "not four";
        QTest::newRow("no mode, no pages a sheet") << QStringList{} << 0 << 8 << "";
    }
    void printPagesASheetWithoutAMode() {
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(int, sheets);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString in = dir.filePath("eight.pdf"), out = dir.filePath("printed.pdf");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Pages(8));
        f.close();
        const Run run = RunProgram(kProbe, QStringList{"print", in, out} + options);
        QVERIFY2(run.code == code, run.err.constData());
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        if (sheets < 0) {
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        const Run info = RunProgram("pdfinfo", {out});
        const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.out));
        QVERIFY2(m.hasMatch(), info.err.constData());
        QCOMPARE(m.captured(1).toInt(), sheets);
        if (sheets == 2) {
            // Four pages on the first sheet: all four numbers in its text.
            const QString text = QString::fromUtf8(RunProgram("pdftotext", {"-f", "1", "-l", "1", out, "-"}).out);
            for (int page = 1; page <= 4; ++page)
                QVERIFY2(text.contains(QStringLiteral("Page %1").arg(page)), qPrintable(text));
        }
    }
};

QTEST_GUILESS_MAIN(TestProbeVerdicts)
#include "tst_probe_verdicts.moc"
