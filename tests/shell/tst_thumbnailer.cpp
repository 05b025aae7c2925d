// pardeel-thumbnailer run as a file manager runs it: sizes, likeness to a reference renderer,
// and hostile or unusable files, each leaving either one complete PNG or nothing at all.
#include <sys/stat.h>
#include <zlib.h>

#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/pdfbytes.h"
#include "tests/shell/thumbnailerrun.h"

namespace {

const QString kBinDir = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin"));
const QString kEntry = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/desktop/pardeel.thumbnailer"));
constexpr int kLimitMs = 10000;

QByteArray PagePdf(const QByteArray& mediaBox, const QByteArray& content, const QByteArray& streamDict = QByteArray()) {
    return PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R >>",
                           "<< /Length " + QByteArray::number(content.size()) + streamDict + " >>\nstream\n" + content +
                               "\nendstream"});
}

QByteArray LetterPdf() {
    return PagePdf("0 0 612 792", "0 0 0 rg 0 0 306 792 re f 1 0 0 rg 306 0 306 396 re f");
}

// Content that inflates to far more than any page needs: 64 MB of spaces, or of one drawing
// operation over and over.
QByteArray FlateBombPdf(const QByteArray& unit = " ") {
    QByteArray spaces = unit.repeated(64 * 1024 * 1024 / unit.size());
    uLongf size = compressBound(uLong(spaces.size()));
    QByteArray packed(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(spaces.constData()),
              uLong(spaces.size()), 9);
    packed.resize(int(size));
    return PagePdf("0 0 612 792", packed, " /Filter /FlateDecode");
}

// Mean colour difference per channel (0 to 255) of two pictures of one size, both reduced to a
// quarter of their sides first: how glyph edges are shaded differs from renderer to renderer,
// where ink lies on the page must not.
double MeanDifference(const QImage& a, const QImage& b) {
    const QSize reduced(std::max(1, a.width() / 4), std::max(1, a.height() / 4));
    const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

}  // namespace

class TestThumbnailer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void entry();
    void sizes_data();
    void sizes();
    void likeReference_data();
    void likeReference();
    void noThumbnail_data();
    void noThumbnail();
    void readOnlyHome();
    void limitSaysWhy();

private:
    QString WriteFixture(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
    QStringList m_command;
    int m_runs = 0;
};

void TestThumbnailer::initTestCase() {
    m_command = ThumbnailerCommand(kEntry);
    QVERIFY(!m_command.isEmpty());
    qInfo("sandbox: %s", BubblewrapWorks() ? "bubblewrap" : "clean environment, read-only home");
}

QString TestThumbnailer::WriteFixture(const QString& name, const QByteArray& bytes) {
    const QString path = m_dir.filePath(QStringLiteral("fixtures/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void TestThumbnailer::entry() {
    QFile file(kEntry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("[Thumbnailer Entry]\n"));
    QVERIFY(text.contains("\nTryExec=pardeel-thumbnailer\n"));
    QVERIFY(text.contains("\nExec=pardeel-thumbnailer %s %i %o\n"));
    QVERIFY(text.contains("\nMimeType=application/pdf;application/x-pdf;\n"));
}

void TestThumbnailer::sizes_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("uri");
    QTest::newRow("128") << 128 << 98 << false;
    QTest::newRow("256") << 256 << 197 << false;
    QTest::newRow("512") << 512 << 395 << false;
    QTest::newRow("1024") << 1024 << 791 << false;
    QTest::newRow("256 from a URI") << 256 << 197 << true;
}

void TestThumbnailer::sizes() {
    QFETCH(int, size);
    QFETCH(int, width);
    QFETCH(bool, uri);
    const QString input = WriteFixture(QStringLiteral("Letter page é #1.pdf"), LetterPdf());
    const ThumbnailerRun run = RunThumbnailer(m_command, kBinDir, m_dir.filePath(QString::number(++m_runs)), input,
                                              size, kLimitMs, uri);
    QVERIFY(run.started);
    QVERIFY2(!run.crashed && !run.timedOut && run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.leftInTmp, QStringList{QStringLiteral("thumbnail.png")});
    QImage image;
    QVERIFY(image.load(run.output, "PNG"));
    QCOMPARE(image.width(), width);
    QCOMPARE(image.height(), size);
    // Left half black, lower right red, upper right white paper: drawn, not blank.
    QCOMPARE(image.pixel(width / 4, size / 2), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(width * 3 / 4, size * 3 / 4), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(width * 3 / 4, size / 4), qRgb(255, 255, 255));
}

void TestThumbnailer::likeReference_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    const QString samples = (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/samples/"));
    QTest::newRow("latex with photo, 256") << samples + "003-pdflatex-image/pdflatex-image.pdf" << 256;
    QTest::newRow("line drawing, 512") << samples + "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf" << 512;
    QTest::newRow("pdfkit, 512") << samples + "022-pdfkit/pdfkit.pdf" << 512;
    QTest::newRow("PDF/A text, 256") << samples + "021-pdfa/crazyones-pdfa.pdf" << 256;
    QTest::newRow("two columns, 1024") << samples + "026-latex-multicolumn/multicolumn.pdf" << 1024;
    QTest::newRow("writer document, 128") << samples + "002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf" << 128;
    // A page whose content is only comments: a filled square and a stamp-like form.
    QTest::newRow("page of annotations only, 256")
        << WriteFixture(QStringLiteral("annotations-only.pdf"),
                        PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 6 0 R] >>",
                                        "<< /Type /Annot /Subtype /Square /Rect [50 400 560 740] /F 4 /C [0 0 1] "
                                        "/IC [0 0 0.6] /AP << /N 5 0 R >> >>",
                                        "<< /Type /XObject /Subtype /Form /BBox [0 0 510 340] /Length 29 >>\nstream\n"
                                        "0 0 0.6 rg 0 0 510 340 re f\n\nendstream",
                                        "<< /Type /Annot /Subtype /Stamp /Rect [100 60 500 300] /F 4 /AP << /N 7 0 R >> >>",
                                        "<< /Type /XObject /Subtype /Form /BBox [0 0 400 240] /Length 27 >>\nstream\n"
                                        "0.8 0 0 rg 0 0 400 240 re f\n\nendstream"}))
        << 256;
}

// Close to the reference renderer's picture of the same page at the same size: mean colour
// difference per channel (at a quarter of the size) under 4 of 255 and well below that of a blank picture. Text edges,
// image resampling and hairlines (which the reference widens to whole pixels) differ a little.
void TestThumbnailer::likeReference() {
    QFETCH(QString, file);
    QFETCH(int, size);
    if (!QFile::exists(file))
        QSKIP("sample not in the corpus");
    const ThumbnailerRun run = RunThumbnailer(m_command, kBinDir, m_dir.filePath(QString::number(++m_runs)), file,
                                              size, kLimitMs);
    QVERIFY2(run.exitCode == 0 && !run.crashed && !run.timedOut, run.errors.constData());
    QImage ours;
    QVERIFY(ours.load(run.output, "PNG"));
    QVERIFY(std::max(ours.width(), ours.height()) == size);
    const QString reference = m_dir.filePath(QStringLiteral("reference-%1").arg(m_runs));
    // The reference's own fitting rounds a side differently by a pixel at times; compared at
    // exactly our size, so text lines meet text lines.
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-singlefile"), QStringLiteral("-scale-to"),
                                               QString::number(size), QStringLiteral("-png"), file, reference});
    QVERIFY(pdftoppm.waitForFinished(120000));
    QImage fitted;
    QVERIFY(fitted.load(reference + QStringLiteral(".png")));
    QVERIFY(std::abs(fitted.width() - ours.width()) <= 2 && std::abs(fitted.height() - ours.height()) <= 2);
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-singlefile"), QStringLiteral("-scale-to-x"), QString::number(ours.width()),
                    QStringLiteral("-scale-to-y"), QString::number(ours.height()), QStringLiteral("-png"), file,
                    reference + QStringLiteral("-same")});
    QVERIFY(pdftoppm.waitForFinished(120000));
    QImage theirs;
    QVERIFY(theirs.load(reference + QStringLiteral("-same.png")));
    QCOMPARE(theirs.size(), ours.size());
    const double difference = MeanDifference(ours, theirs);
    // A blank picture would already be close to a page of small text; ours must be far closer.
    QImage blank(ours.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    const double blankDifference = MeanDifference(blank, theirs);
    qInfo("%s: mean difference %.2f (a blank picture: %.2f)", qPrintable(QFileInfo(file).fileName()), difference,
          blankDifference);
    QVERIFY2(difference < 4.0, qPrintable(QString::number(difference)));
    QVERIFY2(difference < 0.5 * blankDifference, qPrintable(QString::number(blankDifference)));
}

void TestThumbnailer::noThumbnail_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("mayDraw");
    QTest::newRow("encrypted") << "encrypted" << 256 << false;
    QTest::newRow("truncated") << "truncated" << 256 << true;
    QTest::newRow("not a PDF") << "garbage" << 256 << false;
    QTest::newRow("empty file") << "empty" << 256 << false;
    QTest::newRow("a folder") << "folder" << 256 << false;
    QTest::newRow("missing file") << "missing" << 256 << false;
    QTest::newRow("no pages") << "nopages" << 256 << false;
    QTest::newRow("size 0") << "letter" << 0 << false;
    QTest::newRow("size far too large") << "letter" << 100000 << false;
    QTest::newRow("sliver page") << "sliver" << 1024 << true;
    QTest::newRow("huge page") << "hugepage" << 1024 << true;
    QTest::newRow("inflating content") << "bomb" << 256 << true;
    QTest::newRow("inflating drawing content") << "drawingbomb" << 256 << true;
    QTest::newRow("endless page tree") << "looptree" << 256 << false;
    QTest::newRow("a named pipe") << "fifo" << 256 << false;
}

// A file that cannot give a thumbnail gives a non-zero exit and no output; one that can gives
// a complete PNG within the size. Either way nothing else is left behind, in bounded time.
void TestThumbnailer::noThumbnail() {
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(bool, mayDraw);
    QString input;
    if (kind == QLatin1String("encrypted")) {
        const QString plain = WriteFixture(QStringLiteral("plain.pdf"), LetterPdf());
        input = m_dir.filePath(QStringLiteral("fixtures/locked.pdf"));
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {"--encrypt", "user", "owner", "256", "--", plain, input});
        QVERIFY(qpdf.waitForFinished(60000));
        QCOMPARE(qpdf.exitCode(), 0);
    } else if (kind == QLatin1String("truncated")) {
        input = WriteFixture(QStringLiteral("truncated.pdf"), LetterPdf().left(200));
    } else if (kind == QLatin1String("garbage")) {
        QByteArray bytes(5000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 2654435761u) >> 13);
        input = WriteFixture(QStringLiteral("garbage.pdf"), bytes);
    } else if (kind == QLatin1String("empty")) {
        input = WriteFixture(QStringLiteral("empty.pdf"), QByteArray());
    } else if (kind == QLatin1String("folder")) {
        input = m_dir.filePath(QStringLiteral("fixtures/folder.pdf"));
        QDir().mkpath(input);
    } else if (kind == QLatin1String("missing")) {
        input = m_dir.filePath(QStringLiteral("fixtures/missing.pdf"));
    } else if (kind == QLatin1String("nopages")) {
        input = WriteFixture(QStringLiteral("nopages.pdf"), PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                            "<< /Type /Pages /Kids [] /Count 0 >>"}));
    } else if (kind == QLatin1String("letter")) {
        input = WriteFixture(QStringLiteral("letter.pdf"), LetterPdf());
    } else if (kind == QLatin1String("sliver")) {
        input = WriteFixture(QStringLiteral("sliver.pdf"), PagePdf("0 0 14400 1", "0 0 0 rg 0 0 7200 1 re f"));
    } else if (kind == QLatin1String("hugepage")) {
        input = WriteFixture(QStringLiteral("huge.pdf"), PagePdf("0 0 1000000 1000000", "0 0 0 rg 0 0 500000 1000000 re f"));
    } else if (kind == QLatin1String("bomb")) {
        input = WriteFixture(QStringLiteral("bomb.pdf"), FlateBombPdf());
    } else if (kind == QLatin1String("drawingbomb")) {
        input = WriteFixture(QStringLiteral("drawingbomb.pdf"), FlateBombPdf("0 0 m 1 1 l S\n"));
    } else if (kind == QLatin1String("fifo")) {
        input = m_dir.filePath(QStringLiteral("fifo.pdf"));
        QCOMPARE(mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    } else if (kind == QLatin1String("looptree")) {
        input = WriteFixture(QStringLiteral("looptree.pdf"),
                             PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}));
    }
    const ThumbnailerRun run = RunThumbnailer(m_command, kBinDir, m_dir.filePath(QString::number(++m_runs)), input,
                                              size, kLimitMs);
    QVERIFY(run.started);
    QVERIFY2(!run.crashed, run.errors.constData());
    QVERIFY(!run.timedOut);
    // No thumbnail is never without the reason.
    QVERIFY2(run.exitCode == 0 || !run.errors.trimmed().isEmpty(), qPrintable(QString("exit %1 and no reason").arg(run.exitCode)));
    // Content that inflates beyond what a thumbnail needs is cut short, not run into the limits.
    if (kind.endsWith(QLatin1String("bomb")))
        QVERIFY2(run.exitCode == 0, run.errors.constData());
    if (run.exitCode == 0) {
        QVERIFY2(mayDraw, "a thumbnail was made where none can be");
        QCOMPARE(run.leftInTmp, QStringList{QStringLiteral("thumbnail.png")});
        QImage image;
        QVERIFY(image.load(run.output, "PNG"));
        QVERIFY(image.width() <= size && image.height() <= size);
        QVERIFY(image.width() >= 1 && image.height() >= 1);
    } else {
        QCOMPARE(run.leftInTmp, QStringList());
    }
}

// Outside a sandbox the engine may keep its font-substitute answers in the user's cache folder;
// a home it cannot write to is no error, and nothing but the output is written.
void TestThumbnailer::readOnlyHome() {
    const QString home = m_dir.filePath(QStringLiteral("readonly-home"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QFile::setPermissions(home, QFile::ReadOwner | QFile::ExeOwner));
    const QString input = WriteFixture(QStringLiteral("text page.pdf"),
                                       PagePdf("0 0 612 792", "BT /F1 24 Tf 72 700 Td (Hello) Tj ET"));
    const QString output = m_dir.filePath(QStringLiteral("home-run.png"));
    QProcess process;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(env);
    process.start(kBinDir + QStringLiteral("/pardeel-thumbnailer"), {QStringLiteral("256"), input, output});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QImage(output).width() == 197);
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A page that takes longer to draw than the thumbnailer allows ends it with the bound named
// (here the processor time, held to two seconds: one less than the hard bound it is given).
void TestThumbnailer::limitSaysWhy() {
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        QSKIP("prlimit is not installed");
    const QString input = WriteFixture(QStringLiteral("slowpage.pdf"), FlateBombPdf("0 0 m 612 792 l S\n"));
    const QString output = m_dir.filePath(QStringLiteral("slowpage.png"));
    QProcess process;
    process.start(prlimit, {QStringLiteral("--cpu=3"), kBinDir + QStringLiteral("/pardeel-thumbnailer"),
                            QStringLiteral("256"), input, output});
    QVERIFY(process.waitForFinished(kLimitMs * 3));
    const QByteArray errors = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 3);
    QVERIFY2(errors.contains("stopped: drawing the first page needed more processor time than allowed"),
             errors.constData());
    QVERIFY(!QFile::exists(output));
}

QTEST_GUILESS_MAIN(TestThumbnailer)
#include "tst_thumbnailer.moc"
