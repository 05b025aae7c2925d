// pdfprobe render refuses page ranges that select nothing, with a message and a non-zero exit,
// instead of writing nothing and reporting success.
#include <QtTest>

#include "tests/engine/parser/pdfbuilder.h"
#include "tests/rendercompare.h"

class TestProbeRender : public QObject {
    Q_OBJECT
private slots:
    void rangesThatSelectNothing_data();
    void rangesThatSelectNothing();
    void parallelPagesMatchSerial_data();
    void parallelPagesMatchSerial();
    void pagesOfARangeDrawnInStrips_data();
    void pagesOfARangeDrawnInStrips();
    void renderOverExistingFiles_data();
    void renderOverExistingFiles();
    void fineSoftMaskAtTheDrawnSize_data();
    void fineSoftMaskAtTheDrawnSize();
    void wholeDocumentText();
    void lightToolHandsOver_data();
    void lightToolHandsOver();
    void publicKeyDocumentThroughLightTool();
    void signedDocumentSavedThroughLightTool();
    void commandModules_data();
    void commandModules();
};

namespace {

// Pages that differ from one another: a shaded square and a line of text at a place of its own.
// With fields, every page also holds a filled text field without an appearance stream, so the
// form layer makes its appearance when the page is drawn.
QString WriteDrawnPages(const QTemporaryDir& dir, int count, bool fields = false) {
    PdfBuilder b;
    std::string fieldRefs;
    for (int i = 0; fields && i < count; ++i)
        fieldRefs += std::to_string(3 + 2 * count + i) + " 0 R ";
    b.Add(1, fields ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fieldRefs +
                          "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                          "/BaseFont /Helvetica >> >> >> >> >>"
                    : "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < count; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    b.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    for (int i = 0; i < count; ++i) {
        const int page = 3 + 2 * i;
        const std::string annots = fields ? " /Annots [" + std::to_string(3 + 2 * count + i) + " 0 R]" : "";
        b.Add(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                        std::to_string(page + 1) +
                        " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                        ">> >> >>" +
                        annots + " >>");
        if (fields)
            b.Add(3 + 2 * count + i, "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /T (field" + std::to_string(i) +
                                         ") /V (Value " + std::to_string(i + 1) + ") /Rect [20 150 180 176] /P " +
                                         std::to_string(page) +
                                         " 0 R /DA (/Helv 12 Tf 0 0 1 rg) /MK << /BG [1 1 0.8] /BC [0 0 1] >> >>");
        const std::string x = std::to_string(10 + 15 * i);
        b.AddStream(page + 1, "<<",
                    "0." + std::to_string(i) + " 0.3 0.6 rg " + x + " " + x + " 60 60 re f BT /F1 12 Tf 20 " +
                        x + " Td (Page " + std::to_string(i + 1) + ") Tj ET");
    }
    const QString path = dir.filePath("drawn.pdf");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray::fromStdString(b.FinishTable()));
    return path;
}

// Empty when the renders in `ours` match the reference renderer's pages of `in` (made in work),
// else what differs.
QString ReferenceMismatch(const QString& in, const QString& dpi, const QString& pages, const QString& ours,
                          const QString& work) {
    QProcess reference;
    reference.start("sh", {QFileInfo(CompareRendersTool()).dir().filePath("reference-render.sh"), in, work, dpi, pages});
    if (!reference.waitForFinished(120000))
        return QStringLiteral("the reference renderer did not finish");
    return RenderMismatch(work, ours);
}

}  // namespace

void TestProbeRender::rangesThatSelectNothing_data() {
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("written");
    QTest::newRow("outside the document") << 4 << "9-12"
                                          << "outside the document" << 0;
    QTest::newRow("reversed") << 4 << "3-2"
                              << "reversed" << 0;
    QTest::newRow("page zero") << 4 << "0"
                               << "outside the document" << 0;
    QTest::newRow("no pages") << 0 << ""
                              << "no pages" << 0;
    QTest::newRow("past the end renders what there is") << 4 << "3-9"
                                                        << "" << 2;
}

void TestProbeRender::rangesThatSelectNothing() {
    QFETCH(int, pages);
    QFETCH(QString, range);
    QFETCH(QString, message);
    QFETCH(int, written);
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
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

void TestProbeRender::parallelPagesMatchSerial_data() {
    QTest::addColumn<QString>("corpusFile");  // empty: pages made here
    QTest::addColumn<bool>("fields");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("drawn pages") << QString() << false << QStringList();
    QTest::newRow("a field on every page") << QString() << true << QStringList();
    QTest::newRow("fields, print road") << QString() << true << QStringList{"--print"};
    QTest::newRow("fields, Qt device") << QString() << true << QStringList{"--qt-device"};
    QTest::newRow("text with free-text comments") << "pdfjs/tracemonkey_freetext.pdf" << false << QStringList();
    QTest::newRow("comments") << "pdfjs/comments.pdf" << false << QStringList();
    QTest::newRow("Type 3 glyphs sharing a text font") << "pdfjs/pr4922.pdf" << false << QStringList();
}

void TestProbeRender::parallelPagesMatchSerial() {
    // Pages rendered on several threads at once are the serial pages, byte for byte.
    QFETCH(QString, corpusFile);
    QFETCH(bool, fields);
    QFETCH(QStringList, options);
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    if (!QFileInfo::exists(probe))
        QSKIP("pdfprobe is not built");
    QTemporaryDir dir;
    QString in;
    int count = 7;
    if (corpusFile.isEmpty()) {
        in = WriteDrawnPages(dir, count, fields);
    } else {
        in = QDir(PARDEEL_CORPUS_DIR).filePath(corpusFile);
        if (!QFileInfo::exists(in))
            QSKIP("corpus file missing");
        count = -1;
    }
    QHash<QString, QByteArray> serial;
    for (const QString& jobs : {"1", "4", "8"}) {
        const QString out = dir.filePath("out" + jobs);
        QDir(dir.path()).mkdir("out" + jobs);
        QProcess p;
        p.start(probe, QStringList{"render", in, "--dpi", "72", "--out", out, "--jobs", jobs} + options);
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
        const QStringList files = QDir(out).entryList(QDir::Files);
        if (count < 0)
            count = files.size();
        QVERIFY(count > 1);
        QCOMPARE(files.size(), count);
        for (const QString& name : files) {
            QFile f(QDir(out).filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            if (jobs == QLatin1String("1"))
                serial[name] = f.readAll();
            else
                QVERIFY2(f.readAll() == serial.value(name), qPrintable(jobs + " jobs: " + name));
        }
    }
    // Pages differ, so a thread that rendered the wrong page would show.
    const QStringList names = serial.keys();
    QVERIFY(serial.value(names[0]) != serial.value(names[1]));
}

void TestProbeRender::pagesOfARangeDrawnInStrips_data() {
    QTest::addColumn<QString>("corpusFile");  // empty: pages made here, with a field on each
    QTest::addColumn<QString>("dpi");
    QTest::addColumn<QString>("jobs");
    // Drawn pages at 600 dpi are cut into four strips, the field and the text across their edges.
    QTest::newRow("shapes, text and fields") << QString() << "600" << "3";
    QTest::newRow("text with free-text comments") << "pdfjs/tracemonkey_freetext.pdf" << "150" << "2";
    QTest::newRow("transparency groups, one job") << "pdfjs/knockout_groups_test.pdf" << "150" << "1";
}

void TestProbeRender::pagesOfARangeDrawnInStrips() {
    // The pages of a range, drawn strip by strip, are the pages drawn whole one at a time and the
    // reference renderer's pages.
    QFETCH(QString, corpusFile);
    QFETCH(QString, dpi);
    QFETCH(QString, jobs);
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    if (!QFileInfo::exists(probe))
        QSKIP("pdfprobe is not built");
    if (QStandardPaths::findExecutable("mutool").isEmpty())
        QSKIP("mutool is not installed");
    QTemporaryDir dir;
    const QString in = corpusFile.isEmpty() ? WriteDrawnPages(dir, 2, true) : QDir(PARDEEL_CORPUS_DIR).filePath(corpusFile);
    if (!QFileInfo::exists(in))
        QSKIP("corpus file missing");
    auto render = [&](const QString& pages, const QString& out) {
        QDir().mkpath(out);
        QProcess p;
        p.start(probe, {"render", in, "--dpi", dpi, "--pages", pages, "--out", out, "--jobs", jobs});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QVERIFY(render("1-2", dir.filePath("strips")));
    QVERIFY(render("1", dir.filePath("whole")));
    QVERIFY(render("2", dir.filePath("whole")));
    QCOMPARE(QDir(dir.filePath("strips")).entryList(QDir::Files).size(), 2);
    QString mismatch = RenderMismatch(dir.filePath("whole"), dir.filePath("strips"));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    mismatch = ReferenceMismatch(in, dpi, "1-2", dir.filePath("strips"), dir.filePath("reference"));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestProbeRender::renderOverExistingFiles_data() {
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("existing");  // what the page files are before the render
    // One page is written whole, the pages of a range strip by strip.
    for (const char* pages : {"1", "1-2"}) {
        for (const char* existing : {"longer file", "shorter file", "link"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(pages, existing))) << pages << existing;
    }
}

void TestProbeRender::renderOverExistingFiles() {
    // A page file written over an older one holds exactly the bytes of a fresh render, whether the
    // old file was longer or shorter; a link stays a link and its target takes the page, and the
    // file keeps its permissions.
    QFETCH(QString, pages);
    QFETCH(QString, existing);
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    if (!QFileInfo::exists(probe))
        QSKIP("pdfprobe is not built");
    QTemporaryDir dir;
    const QString in = WriteDrawnPages(dir, 2);
    auto render = [&](const QString& out) {
        QDir().mkpath(out);
        QProcess p;
        p.start(probe, {"render", in, "--dpi", "150", "--pages", pages, "--out", out});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QVERIFY(render(dir.filePath("fresh")));
    const QStringList names = QDir(dir.filePath("fresh")).entryList(QDir::Files);
    QCOMPARE(names.size(), pages == "1" ? 1 : 2);
    QDir().mkpath(dir.filePath("over"));
    for (const QString& name : names) {
        const QString path = dir.filePath("over/" + name);
        const qint64 freshSize = QFileInfo(dir.filePath("fresh/" + name)).size();
        QFile old(existing == "link" ? dir.filePath("target-" + name) : path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(existing == "shorter file" ? 10 : int(freshSize) * 3, 'x'));
        old.close();
        QVERIFY(
            old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        if (existing == "link")
            QVERIFY(QFile::link(old.fileName(), path));
    }
    QVERIFY(render(dir.filePath("over")));
    for (const QString& name : names) {
        const QString path = dir.filePath("over/" + name);
        QFile fresh(dir.filePath("fresh/" + name)), over(path);
        QVERIFY(fresh.open(QIODevice::ReadOnly) && over.open(QIODevice::ReadOnly));
        QVERIFY2(fresh.readAll() == over.readAll(), qPrintable(name));
        QCOMPARE(QFileInfo(path).isSymLink(), existing == "link");
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }
}

void TestProbeRender::fineSoftMaskAtTheDrawnSize_data() {
    QTest::addColumn<QString>("dpi");
    QTest::newRow("72 dpi") << "72";
    QTest::newRow("300 dpi") << "300";
}

void TestProbeRender::fineSoftMaskAtTheDrawnSize() {
    // A two-pixel image shaped by a 34862 x 4332 soft mask, drawn forty times a few hundred
    // pixels wide: the image is raised to the mask's detail at twice its drawn size, and the
    // page still shows what the reference renderer shows.
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    if (!QFileInfo::exists(probe))
        QSKIP("pdfprobe is not built");
    if (QStandardPaths::findExecutable("mutool").isEmpty())
        QSKIP("mutool is not installed");
    QFETCH(QString, dpi);
    const QString in = QDir(PARDEEL_CORPUS_DIR).filePath("pdfjs/issue16263.pdf");
    if (!QFileInfo::exists(in))
        QSKIP("corpus file missing");
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("ours"));
    QProcess p;
    p.start(probe, {"render", in, "--dpi", dpi, "--pages", "1", "--out", dir.filePath("ours")});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    const QString mismatch = ReferenceMismatch(in, dpi, "1-1", dir.filePath("ours"), dir.filePath("reference"));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestProbeRender::wholeDocumentText() {
    // Without --page, text prints every page in order, each ended by a form feed.
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    if (!QFileInfo::exists(probe))
        QSKIP("pdfprobe is not built");
    QTemporaryDir dir;
    const QString in = WriteDrawnPages(dir, 3);
    QProcess p;
    p.start(probe, {"text", in});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList pages = text.split('\f');
    QCOMPARE(pages.size(), 4);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(pages[i].trimmed() == QString("Page %1").arg(i + 1), qPrintable(pages[i]));
    QVERIFY(pages[3].isEmpty());
    QProcess one;
    one.start(probe, {"text", in, "--page", "2"});
    QVERIFY(one.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(one.readAllStandardOutput()).trimmed(), QString("Page 2"));
}

void TestProbeRender::lightToolHandsOver_data() {
    QTest::addColumn<QStringList>("args");  // FILE stands for the test document, OUT for a folder
    QTest::addColumn<bool>("alone");        // the light tool copied where no full tool lies
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");    // expected in standard output or error
    QTest::newRow("a command of the full tool") << QStringList{"fonts", "FILE"} << false << 0 << "Helvetica";
    QTest::newRow("an option of the full tool")
        << QStringList{"render", "FILE", "--dpi", "20", "--pages", "1", "--out", "OUT", "--qt-device"} << false << 0
        << "";
    QTest::newRow("unknown command") << QStringList{"nonesuch"} << false << 2 << "unknown command \"nonesuch\"";
    QTest::newRow("no command") << QStringList{} << false << 2 << "usage: pdfprobe COMMAND";
    QTest::newRow("engine command without the full tool") << QStringList{"info", "FILE"} << true << 0 << "Pages: 2";
    QTest::newRow("print render without the full tool")
        << QStringList{"render", "FILE", "--dpi", "20", "--pages", "1", "--print", "--out", "OUT"} << true << 0 << "";
    QTest::newRow("print layer states need the full tool")
        << QStringList{"render", "FILE", "--dpi", "20", "--pages", "1", "--print", "--layers", "print", "--out", "OUT"}
        << true << 127 << "cannot run";
    QTest::newRow("full tool missing") << QStringList{"fonts", "FILE"} << true << 127 << "cannot run";
}

// The light pdfprobe runs info, render and text itself and hands every other command, and the
// options it cannot serve, to pdfprobe-full beside it with the same arguments.
void TestProbeRender::lightToolHandsOver() {
    QFETCH(QStringList, args);
    QFETCH(bool, alone);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    if (!QFileInfo::exists(probe) || !QFileInfo::exists((QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe-full"))))
        QSKIP("pdfprobe is not built");
    QTemporaryDir dir;
    const QString in = WriteDrawnPages(dir, 2);
    QDir(dir.path()).mkdir("out");
    if (alone) {
        QDir(dir.path()).mkdir("alone");
        QVERIFY(QFile::copy(probe, dir.filePath("alone/pdfprobe")));
        // The light tool's drawing commands come from the module beside it.
        QVERIFY(QFile::copy(probe + "-render.so", dir.filePath("alone/pdfprobe-render.so")));
        probe = dir.filePath("alone/pdfprobe");
    }
    for (QString& a : args)
        a = a == "FILE" ? in : a == "OUT" ? dir.filePath("out") : a;
    QProcess p;
    p.start(probe, args);
    QVERIFY(p.waitForFinished(60000));
    const QByteArray all = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY2(p.exitCode() == exitCode, all.constData());
    QVERIFY2(all.contains(output.toUtf8()), all.constData());
    if (args.contains("--out"))
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files).size(), exitCode == 0 ? 1 : 0);
}

// A document encrypted for a certificate opens through the light tool with the identity's
// file: the signature code that reads identities lives in the full tool.
void TestProbeRender::publicKeyDocumentThroughLightTool() {
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    if (!QFileInfo::exists(probe) || !QFileInfo::exists((QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe-full"))))
        QSKIP("pdfprobe is not built");
    QTemporaryDir dir;
    auto run = [&](const QString& program, const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (out)
            *out = p.readAllStandardOutput() + p.readAllStandardError();
        return ok;
    };
    QVERIFY(run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=probe", "-days", "2",
                            "-keyout", "key.pem", "-out", "cert.pem"}));
    QVERIFY(run("openssl", {"pkcs12", "-export", "-inkey", "key.pem", "-in", "cert.pem", "-out", "id.p12", "-passout",
                            "pass:secret"}));
    const QString in = WriteDrawnPages(dir, 1);
    QVERIFY(run(probe, {"encrypt", in, dir.filePath("locked.pdf"), "--recipient", dir.filePath("cert.pem")}));
    QByteArray out;
    QVERIFY2(run(probe, {"info", dir.filePath("locked.pdf"), "--identity", dir.filePath("id.p12"), "--password", "secret"},
                 &out),
             out.constData());
    QVERIFY2(out.contains("Encrypted: yes (public-key handler"), out.constData());
    QVERIFY2(out.contains("Pages: 1"), out.constData());
}

// The light tool holds no signature code: the save of a signed document runs in its module
// beside it, which writes an update that keeps the signature; one document without fields is
// saved by the tool itself.
void TestProbeRender::signedDocumentSavedThroughLightTool() {
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    if (!QFileInfo::exists(probe) || !QFileInfo::exists((QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe-full"))))
        QSKIP("pdfprobe is not built");
    QTemporaryDir dir;
    auto run = [&](const QStringList& args, QByteArray* out) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(args.first() == "openssl" ? QStringLiteral("openssl") : probe, args.first() == "openssl" ? QStringList(args.mid(1)) : args);
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *out = p.readAllStandardOutput() + p.readAllStandardError();
        return ok;
    };
    QByteArray out;
    QVERIFY(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=probe", "-days", "2", "-keyout",
                 "key.pem", "-out", "cert.pem"},
                &out));
    QVERIFY(run({"openssl", "pkcs12", "-export", "-inkey", "key.pem", "-in", "cert.pem", "-out", "id.p12", "-passout",
                 "pass:secret"},
                &out));
    const QString in = WriteDrawnPages(dir, 1);
    QVERIFY2(run({"save", in, dir.filePath("plain.pdf")}, &out), out.constData());
    QVERIFY2(out.contains("(full save)"), out.constData());
    QVERIFY2(run({"sign", in, dir.filePath("signed.pdf"), "--identity", dir.filePath("id.p12"), "--password", "secret"}, &out),
             out.constData());
    QVERIFY2(run({"save", dir.filePath("signed.pdf"), dir.filePath("saved.pdf")}, &out), out.constData());
    QVERIFY2(out.contains("(incremental update, which keeps the signatures)"), out.constData());
    QFile signedFile(dir.filePath("signed.pdf")), saved(dir.filePath("saved.pdf"));
    QVERIFY(signedFile.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
    const QByteArray signedBytes = signedFile.readAll();
    QVERIFY(saved.readAll().startsWith(signedBytes));

    // The light tool saves a signed file itself: beside it only the signature module, neither the
    // drawing module nor the full tool. A signature whose bytes are not where its ranges say is
    // judged broken from the file alone, without that module either, and the file gets a full save.
    const QString bin = QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/");
    QVERIFY(QDir(dir.path()).mkpath("alone"));
    QVERIFY(QFile::copy(bin + "pdfprobe", dir.filePath("alone/pdfprobe")));
    QVERIFY(QFile::copy(bin + "pdfprobe-signature.so", dir.filePath("alone/pdfprobe-signature.so")));
    auto runAlone = [&](const QStringList& args, QByteArray* out) {
        QProcess p;
        p.start(dir.filePath("alone/pdfprobe"), args);
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *out = p.readAllStandardOutput() + p.readAllStandardError();
        return ok;
    };
    QVERIFY2(runAlone({"save", dir.filePath("signed.pdf"), dir.filePath("alone.pdf")}, &out), out.constData());
    QVERIFY2(out.contains("(incremental update, which keeps the signatures)"), out.constData());
    QVERIFY(QFile::remove(dir.filePath("alone/pdfprobe-signature.so")));
    QVERIFY2(!runAlone({"save", dir.filePath("signed.pdf"), dir.filePath("unchecked.pdf")}, &out), out.constData());
    QVERIFY2(out.contains("pdfprobe-signature.so cannot be loaded"), out.constData());
    QVERIFY(!QFileInfo::exists(dir.filePath("unchecked.pdf")));
    // The end of the first range moved by one byte: the signature's bytes no longer follow it.
    QByteArray broken = signedBytes;
    const QRegularExpressionMatch range =
        QRegularExpression(QStringLiteral("/ByteRange\\s*\\[\\s*0\\s+(\\d+)")).match(QString::fromLatin1(broken));
    QVERIFY(range.hasMatch());
    const int at = range.capturedEnd(1) - 1;
    broken[at] = broken.at(at) == '0' ? '1' : char(broken.at(at) - 1);
    QFile brokenFile(dir.filePath("broken.pdf"));
    QVERIFY(brokenFile.open(QIODevice::WriteOnly) && brokenFile.write(broken) == broken.size());
    brokenFile.close();
    QVERIFY2(runAlone({"save", dir.filePath("broken.pdf"), dir.filePath("full.pdf")}, &out), out.constData());
    QVERIFY2(out.contains("(full save)"), out.constData());
    // A signed byte changed (the header's version digit, so the file still reads): the module
    // finds that the signature no longer matches, and the file gets a full save.
    QVERIFY(QFile::copy(bin + "pdfprobe-signature.so", dir.filePath("alone/pdfprobe-signature.so")));
    QByteArray tampered = signedBytes;
    QVERIFY(tampered.startsWith("%PDF-1."));
    tampered[7] = tampered.at(7) == '4' ? '5' : '4';
    QFile tamperedFile(dir.filePath("tampered.pdf"));
    QVERIFY(tamperedFile.open(QIODevice::WriteOnly) && tamperedFile.write(tampered) == tampered.size());
    tamperedFile.close();
    QVERIFY2(runAlone({"save", dir.filePath("tampered.pdf"), dir.filePath("tampered-full.pdf")}, &out),
             out.constData());
    QVERIFY2(out.contains("(full save)"), out.constData());
    // The module judges with the cryptography library alone: it loads no Qt library (where the
    // project's libraries are linked into it, not shared as in the test builds).
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {"-d", bin + "pdfprobe-signature.so"});
    QVERIFY(readelf.waitForFinished(60000));
    const QByteArray dynamic = readelf.readAllStandardOutput();
    if (!dynamic.contains("libpardeel_"))
        QVERIFY2(dynamic.contains("libcrypto") && !dynamic.contains("libQt5"), dynamic.constData());
}

void TestProbeRender::commandModules_data() {
    QTest::addColumn<QStringList>("args");  // FILE stands for a two-page input, OUT for an output file
    QTest::addColumn<QString>("module");
    QTest::newRow("ocr") << QStringList{"ocr", "FILE", "OUT"} << "pdfprobe-ocr.so";
    QTest::newRow("combine") << QStringList{"combine", "OUT", "FILE", "FILE"} << "pdfprobe-model.so";
    QTest::newRow("pages") << QStringList{"pages", "FILE", "OUT", "--rotate", "1,90"} << "pdfprobe-model.so";
    QTest::newRow("pages extract") << QStringList{"pages", "FILE", "OUT", "--extract", "1"} << "pdfprobe-model.so";
    QTest::newRow("print") << QStringList{"print", "FILE", "OUT"} << "pdfprobe-print.so";
    QTest::newRow("redact") << QStringList{"redact", "FILE", "OUT", "--page", "1", "--rect", "0,0,300,300"}
                            << "pdfprobe-redact.so";
    QTest::newRow("export-images")
        << QStringList{"export-images", "FILE", "OUT", "--format", "png", "--dpi", "10"} << "pdfprobe-convert.so";
}

// The commands that alone need text recognition or the conversions run in modules beside the full
// tool, which loads them from its own folder when one of them runs: through the light tool they
// work as before, and a full tool without its module says which module it misses, exits with the
// hand-over code and writes nothing.
void TestProbeRender::commandModules() {
    QFETCH(QStringList, args);
    QFETCH(QString, module);
    const QString bin = QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/");
    if (!QFileInfo::exists(bin + "pdfprobe-full") || !QFileInfo::exists(bin + module))
        QSKIP("pdfprobe is not built");
    QTemporaryDir dir;
    const QString in = WriteDrawnPages(dir, 2);
    QDir(dir.path()).mkdir("alone");
    QVERIFY(QFile::copy(bin + "pdfprobe-full", dir.filePath("alone/pdfprobe-full")));
    const QString out = dir.filePath("out");
    for (QString& a : args)
        a = a == "FILE" ? in : a == "OUT" ? out : a;
    if (args.first() == "export-images")
        QVERIFY(QDir(dir.path()).mkdir("out"));
    QProcess p;
    p.start(dir.filePath("alone/pdfprobe-full"), args);
    QVERIFY(p.waitForFinished(60000));
    QByteArray all = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY2(p.exitCode() == 127, all.constData());
    QVERIFY2(all.contains("needs the module " + dir.filePath("alone/" + module).toUtf8() + ", which cannot be loaded"),
             all.constData());
    QVERIFY(!QFileInfo(out).isFile() && QDir(out).entryList(QDir::Files).isEmpty());
    // The module beside the tool: the same command does its work.
    if (args.first() == "ocr")
        return;  // recognition itself is the OCR tests'
    p.start(bin + "pdfprobe", args);
    QVERIFY(p.waitForFinished(120000));
    all = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, all.constData());
    QVERIFY(QFileInfo(out).isFile() || !QDir(out).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestProbeRender)
#include "tst_probe_render.moc"
