// Pictures of page views against the outside renderer at the same pixel scale, judged by the
// shared render comparison: pages 1-2 of every corpus file at zoom 1, painted into a bitmap and
// through the Qt render device; a second set (files with comments or form fields on those pages,
// rotated pages and twenty others) at the zoom of PARDEEL_PAINT_ZOOM (default 2). The second set
// also runs with QT_SCALE_FACTOR=2 and, under the xcb platform, grabbed from a real window.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/render/pngfile.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"
#include "tests/document/controllerfixtures.h"
#include "tests/support/comparesession.h"

namespace {

QString Probe() {
    return qEnvironmentVariable("PARDEEL_PDFPROBE", (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")));
}

QString CompareTool() {
    return qEnvironmentVariable("PARDEEL_COMPARE_RENDERS", (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/../tools/compare-renders.py")));
}

// Open passwords of the encrypted corpus files.
QString PasswordOf(const QString& file) {
    static const QHash<QString, QString> passwords{
        {"samples/005-libreoffice-writer-password/libreoffice-writer-password.pdf", "openpassword"},
        {"pdfjs/bug1782186.pdf", "Hello"},
        {"pdfjs/issue6010_1.pdf", "abc"},
        {"pdfjs/print_protection.pdf", "password"}};
    return passwords.value(file);
}

// Pictures that differ from the outside render for a known reason: a pattern over
// "<set>/<method>/<file base>-<page>" and the reason.
struct Exception {
    QRegularExpression pattern;
    const char* reason;
};
const QList<Exception>& Exceptions() {
    static const QList<Exception> list{
        {QRegularExpression("/open/Brotli-Prototype-FileA$"),
         "its objects sit in BrotliDecode streams, a filter outside the PDF standard: no pages (pdfprobe finds none)"},
        {QRegularExpression("/open/REDHAT-1531897-0$"),
         "the first 871 bytes of a linearized file: nothing to load (pdfprobe: not a valid PDF file)"},
        {QRegularExpression("/open/issue15893_reduced$"),
         "the trailer's Encrypt entry names an object that does not exist: the file asks for a password"},
        {QRegularExpression("/open/poppler-85140-0$"),
         "no startxref and no page tree that the repair finds (pdfprobe: 0 pages)"},
        // Pages of fractional size: the view draws them at the whole-pixel size of the zoom, the
        // reference at the exact scale; fine line patterns then beat by under a pixel. Each
        // matches pdfprobe render --whole-pixels.
        {QRegularExpression("/(bitmap|device)/(freeculture|issue19326)-1$"),
         "drawn at the whole-pixel page size: a sub-pixel shift of fine stripes"},
        // Pages of 3 x 3 and 8.5 x 11 points: the page view is one pixel narrower and shorter than
        // the page (the controller keeps that row and column as the gap between pages); on a
        // picture of a few pixels that edge is a quarter of it.
        {QRegularExpression("/(bitmap|device)/(issue11878_reduced-[12]|issue19176-1)$"),
         "a page of a few pixels: the missing last row and column outweigh the rest"},
        // Through the Qt render device the page is laid out in logical pixels at the whole-pixel
        // page size and the painter scales it: at ratio 2 the rounding moves hairlines and a
        // rotated scanned image by a device pixel.
        {QRegularExpression("^ratio2/device/(issue21068|issue5747)-1$"),
         "laid out in logical pixels: hairlines and a scanned image a device pixel off"},
    };
    return list;
}
QString ExceptionFor(const QString& key) {
    for (const Exception& e : Exceptions())
        if (e.pattern.match(key).hasMatch())
            return e.reason;
    return QString();
}

QStringList CorpusFiles() {
    QStringList files;
    QDirIterator it(PARDEEL_CORPUS_DIR, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(PARDEEL_CORPUS_DIR).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Files with comments or form fields on pages 1-2, files with rotated pages, and twenty others
// spread over the rest of the corpus.
QStringList SecondSet() {
    static const QStringList marked{
#include "pagepainting_secondset.inc"
    };
    return marked;
}

// What a reference render depends on besides its file and options: pdfprobe and the libraries
// it loads from the build.
QString ProbeIdentity() {
    static const QString identity = [] {
        QStringList parts;
        QFileInfoList files{QFileInfo(Probe())};
        files += QDir(QString::fromUtf8(PARDEEL_BINARY_DIR) + "/lib").entryInfoList({"*.so*"}, QDir::Files, QDir::Name);
        for (const QFileInfo& f : files)
            parts << f.fileName() + ":" + QString::number(f.size()) + ":" +
                         QString::number(f.lastModified().toMSecsSinceEpoch());
        return QString::fromLatin1(QCryptographicHash::hash(parts.join('|').toUtf8(), QCryptographicHash::Sha1).toHex());
    }();
    return identity;
}

// Renders pages by pdfprobe into `out` (probeArgs without --out), through a cache in the build
// tree: the sets that paint at the same resolution (zoom 2 and ratio 2; zoom 1 and the window)
// need the same reference pages, rendered once per file, options and pdfprobe build. Entries of
// other pdfprobe builds are removed when a new build makes its first one. False when pdfprobe
// does not finish.
bool RenderReference(const QString& path, const QStringList& probeArgs, const QString& out) {
    const QString root = QString::fromUtf8(PARDEEL_BINARY_DIR) + "/tests/painting-references";
    const QString builds = root + "/" + ProbeIdentity();
    static const bool cleaned = [&] {
        if (QDir(builds).exists())
            return true;
        for (const QString& other : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(root + "/" + other).removeRecursively();
        return QDir().mkpath(builds);
    }();
    Q_UNUSED(cleaned);
    const QFileInfo source(path);
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash((source.absoluteFilePath() + "|" + QString::number(source.size()) + "|" +
                                  QString::number(source.lastModified().toMSecsSinceEpoch()) + "|" + probeArgs.join('|'))
                                     .toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex());
    const QString entry = builds + "/" + key;
    QDir().mkpath(builds);
    {
        // Tests running at the same time wait for one render; a lock left by a process that
        // ended is taken over.
        QLockFile lock(entry + ".lock");
        lock.setStaleLockTime(0);
        if (!lock.lock())
            return false;
        if (!QDir(entry).exists()) {
            const QString fresh = entry + ".new";
            QDir(fresh).removeRecursively();
            QDir().mkpath(fresh);
            QProcess probe;
            probe.start(Probe(), QStringList(probeArgs) << "--out" << fresh);
            if (!probe.waitForFinished(120000)) {
                probe.kill();
                probe.waitForFinished();
                QDir(fresh).removeRecursively();
                return false;
            }
            if (!QDir().rename(fresh, entry))
                return false;
        }
    }
    // Copies: the window and ratio sets write their cut references over these names.
    for (const QString& name : QDir(entry).entryList(QDir::Files)) {
        QFile::remove(out + "/" + name);
        if (!QFile::copy(entry + "/" + name, out + "/" + name))
            return false;
    }
    return true;
}

// A picture in 32-bit pixels of which its writers take red, green and blue and drop the fourth
// byte: what the comparison reads from a PNG file that Qt writes (colours unpremultiplied, the
// alpha dropped).
QImage Rgb32Of(const QImage& picture) {
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The painted pictures are written as binary PPM: the comparison reads them once, right after,
// and compressing them costs more than drawing them. A row's pictures are removed once compared.
bool SavePicture(const QImage& picture, const QString& path) {
    const QImage rgb = Rgb32Of(picture);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray head = "P6\n" + QByteArray::number(rgb.width()) + " " + QByteArray::number(rgb.height()) + "\n255\n";
    if (file.write(head) != head.size())
        return false;
    const int width = rgb.width(), height = rgb.height();
    QByteArray row(width * 3, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        char* out = row.data();
        for (int x = 0; x < width; ++x) {
            *out++ = char(qRed(in[x]));
            *out++ = char(qGreen(in[x]));
            *out++ = char(qBlue(in[x]));
        }
        if (file.write(row) != row.size())
            return false;
    }
    return file.flush();
}

// A cut reference goes over its PNG file, by the fast writer of page renders (rows unfiltered,
// zlib's fastest level), which costs a fraction of Qt's.
bool SaveReference(const QImage& reference, const QString& path) {
    const QImage rgb = Rgb32Of(reference);
    return WriteRgb32Png(QFile::encodeName(path).toStdString(), rgb.constBits(), rgb.width(), rgb.height(),
                         int(rgb.bytesPerLine()));
}

QString BaseName(const QString& file) {
    return QFileInfo(file).completeBaseName();
}

}  // namespace

class TestPagePainting : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    CompareSession compareSession{CompareTool()};
    int compared = 0, matched = 0;
    QStringList excused;

    // The pages 1-2 of each file painted by both methods into out/<method>, the outside render
    // into ref; then the comparison of each method's pictures with the references.
    void PaintAndCompare(const QStringList& files, double zoom, const QString& set) {
        const bool window = QGuiApplication::platformName() == "xcb";
        // PARDEEL_SCREENSHOT_DIR keeps the pictures for a look.
        const QString kept = qEnvironmentVariable("PARDEEL_SCREENSHOT_DIR");
        const QString root = (kept.isEmpty() ? tmp.path() : kept) + "/" + set + "-" + QTest::currentDataTag();
        const QString ref = root + "/ref";
        QDir().mkpath(ref);
        // Pictures of large pages take hundreds of megabytes uncompressed: a row's go when it ends.
        const auto removePictures = qScopeGuard([&] {
            if (kept.isEmpty())
                QDir(root).removeRecursively();
        });
        const QStringList methods{"bitmap", "device"};
        for (const QString& m : methods)
            QDir().mkpath(root + "/" + m);
        QStringList unopened;
        for (const QString& file : files) {
            const QString path = QString(PARDEEL_CORPUS_DIR) + "/" + file;
            const QString password = PasswordOf(file);
            TestScrollArea area;
            area.resize(window ? 1200 : 900, window ? 960 : 1000);
            QPDFDocument* doc = NewControllerIn(&area);
            doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocPage(c); });
            area.show();
            if (window)
                QVERIFY(QTest::qWaitForWindowExposed(&area));
            if (doc->LoadPDF(path, password) != 0 || doc->PageCount() == 0) {
                unopened << file;
                continue;
            }
            doc->SetZoomPercent(zoom * 100);
            const double ratio = area.devicePixelRatioF();
            QStringList probeArgs{"render", path, "--dpi", QString::number(72 * zoom * ratio), "--pages", "1-2"};
            if (!password.isEmpty())
                probeArgs << "--password" << password;
            QVERIFY(RenderReference(path, probeArgs, ref));
            for (int index = 0; index < std::min(2, doc->PageCount()); ++index) {
                const QString base = BaseName(file) + "-" + QString::number(index + 1);
                const QString name = base + ".png";
                // The reference is read here only to cut it to what the picture shows.
                QImage reference;
                if (window || ratio > 1)
                    reference.load(ref + "/" + name);
                // A page widget is made when its page comes near the view.
                if (!doc->GetPageWidget(index)) {
                    doc->GoToPage(index, false);
                    QApplication::processEvents();
                }
                auto* page = qobject_cast<DocPage*>(doc->GetPageWidget(index));
                QVERIFY(page);
                // In a window the page is scrolled into view and read back from the screen; only
                // its visible part is compared, with the same part of the reference.
                QRect visible;
                if (window) {
                    doc->GoToPage(index, false);
                    QApplication::processEvents();
                    visible = page->visibleRegion().boundingRect();
                    if (!reference.isNull())
                        reference = reference.copy(QRect(visible.topLeft() * ratio, visible.size() * ratio));
                }
                QSize shown;
                for (const QString& method : methods) {
                    GlobalSettings::SetAlternativeRenderMethod(GlobalSettings::Instance(), method == "device");
                    page->ViewSettings().ReloadPreferences();
                    QImage shot;
                    if (window) {
                        page->repaint();
                        QTest::qWait(50);
                        const QPoint corner = page->mapTo(&area, visible.topLeft());
                        shot = area.screen()
                                   ->grabWindow(area.winId(), corner.x(), corner.y(), visible.width(), visible.height())
                                   .toImage();
                    } else {
                        shot = page->grab().toImage();
                    }
                    QVERIFY(!shot.isNull());
                    QVERIFY(SavePicture(shot, root + "/" + method + "/" + base + ".ppm"));
                    shown = shot.size();
                }
                // The controller sizes a page view one logical pixel short of the page (the gap
                // between pages): at a device pixel ratio above 1 the reference's extra edge is
                // cut to the picture's size.
                const int edge = int(std::ceil(ratio)) + 1;
                const QSize extra = reference.size() - shown;
                if (!window && ratio > 1 && extra.width() >= 0 && extra.width() <= edge && extra.height() >= 0 &&
                    extra.height() <= edge)
                    reference = reference.copy(QRect(QPoint(0, 0), shown));
                if ((window || ratio > 1) && !reference.isNull())
                    QVERIFY(SaveReference(reference, ref + "/" + name));
            }
        }
        GlobalSettings::SetAlternativeRenderMethod(GlobalSettings::Instance(), false);
        QStringList failures;
        for (const QString& method : methods) {
            const QString report = compareSession.Run({ref, root + "/" + method});
            const auto summary = QRegularExpression(R"(pages (\d+), matching (\d+))").match(report);
            QVERIFY2(summary.hasMatch(), qPrintable(report));
            compared += summary.captured(1).toInt();
            matched += summary.captured(2).toInt();
            for (const QString& line : report.split('\n')) {
                const auto bad = QRegularExpression(R"(^(DIFF|MISSING) ([^:]+)(.*)$)").match(line);
                if (!bad.hasMatch())
                    continue;
                const QString key = set + "/" + method + "/" + bad.captured(2);
                const QString reason = ExceptionFor(key);
                if (reason.isEmpty())
                    failures << key + bad.captured(3);
                else
                    excused << key + ": " + reason;
            }
        }
        for (const QString& file : unopened)
            if (ExceptionFor(set + "/open/" + BaseName(file)).isEmpty())
                failures << file + " does not open";
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        QVERIFY(QFile::exists(CompareTool()));
    }
    void cleanupTestCase() {
        qInfo("pages compared %d, matched %d, known exceptions %d", compared, matched, int(excused.size()));
        for (const QString& e : excused)
            qInfo("%s", qPrintable(e));
        FPDF_DestroyLibrary();
    }

    void everyFileAtZoomOne_data() {
        QTest::addColumn<QStringList>("files");
        const QStringList files = CorpusFiles();
        constexpr int kBatch = 8;
        for (int i = 0; i < files.size(); i += kBatch)
            QTest::newRow(qPrintable(BaseName(files[i]))) << QStringList(files.mid(i, kBatch));
    }
    void everyFileAtZoomOne() {
        QFETCH(QStringList, files);
        PaintAndCompare(files, 1.0, "zoom1");
    }

    // A dozen files of varied content at zoom 1 (comments with blend modes, form fields, an
    // encrypted file, a turned page with a complex script, JPEG 2000, JBIG2, nested Type 3 fonts,
    // knockout groups and soft masks, a function shading, XFA, a broken file, CMYK images): the
    // run of the sanitizer build, where the whole corpus takes too long.
    void variedFilesAtZoomOne_data() {
        QTest::addColumn<QStringList>("files");
        for (const char* file :
             {"pdfjs/highlights.pdf", "samples/010-pdflatex-forms/pdflatex-forms.pdf",
              "samples/005-libreoffice-writer-password/libreoffice-writer-password.pdf",
              "samples/015-arabic/habibi-rotated.pdf", "pdfjs/bug_jpx.pdf", "pdfjs/jbig2_file_header.pdf",
              "pdfjs/ContentStreamNoCycleType3insideType3.pdf", "pdfjs/knockout_smask.pdf",
              "pdfjs/function_based_shading.pdf", "pdfjs/xfa_filled_imm1344e.pdf", "pdfjs/poppler-85140-0.pdf",
              "samples/023-cmyk-image/cmyk-image.pdf"})
            QTest::newRow(qPrintable(BaseName(file))) << QStringList{file};
    }
    void variedFilesAtZoomOne() {
        QFETCH(QStringList, files);
        PaintAndCompare(files, 1.0, "zoom1");
    }

    void secondSet_data() {
        QTest::addColumn<QStringList>("files");
        for (const QString& file : SecondSet())
            QTest::newRow(qPrintable(BaseName(file))) << QStringList{file};
    }
    void secondSet() {
        QFETCH(QStringList, files);
        const double zoom = qEnvironmentVariableIsSet("PARDEEL_PAINT_ZOOM")
                                ? qEnvironmentVariable("PARDEEL_PAINT_ZOOM").toDouble()
                                : 2.0;
        const QString set = QGuiApplication::platformName() == "xcb"
                                ? "window"
                                : qFuzzyCompare(qApp->devicePixelRatio(), 2.0) ? "ratio2" : "zoom" + QString::number(zoom);
        PaintAndCompare(files, zoom, set);
    }
};

QTEST_MAIN(TestPagePainting)
#include "tst_pagepainting.moc"
