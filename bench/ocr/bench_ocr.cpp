// Recognises 20 generated scanned pages (words drawn in DejaVu Sans into 300-dpi grey images, one
// PDF) with the program's run, and runs the tesseract command on the same page images taken out of
// the PDF with pdfimages (so the pixels are equal), as many processes at a time as the run has
// engines; the two are interleaved over the runs. Reports pages per minute of both and their
// ratio, the share of tesseract's hOCR words found by the run with the same text at an
// overlapping box, and the share of ocrmypdf's word boxes (pdftotext -bbox of its PDF) matched by
// ours at intersection over union >= 0.5.
// Usage: bench_ocr [--runs N]
// The run is the program's own, engines and threads as the program sets them; the tesseract
// processes run one inner thread each (OMP_THREAD_LIMIT=1), as many at a time as the run has
// engines, so both sides use the same cores.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

#include "app/fonts/sysfontlist.h"
#include "bench/common/bench_scroll_area.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "ocr/documentocrtarget.h"
#include "ocr/imageservices.h"
#include "ocr/ocrrun.h"
#include "ocr/scanloop.h"
#include "ocr/tesseractengine.h"
#include "pageview/docpage.h"

namespace {

struct Word {
    QString text;
    QRectF box;  // points, top-left origin
};

bool Run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

QString MakePages(const QString& folder) {
    const QStringList vocabulary = QString("the quick brown fox jumps over lazy dog invoice number total amount "
                                           "please return signed form within thirty days payment received thank you")
                                       .split(' ');
    QStringList files;
    for (int page = 0; page < 20; ++page) {
        QImage image(2550, 3300, QImage::Format_Grayscale8);
        image.fill(255);
        QPainter p(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(44);
        p.setFont(font);
        for (int line = 0; line < 30; ++line) {
            QStringList words;
            for (int w = 0; w < 8; ++w)
                words << vocabulary[(page * 31 + line * 7 + w * 3) % vocabulary.size()];
            p.drawText(250, 300 + line * 95, words.join(' '));
        }
        p.end();
        image.setDotsPerMeterX(qRound(300 / 0.0254));
        image.setDotsPerMeterY(qRound(300 / 0.0254));
        const QString file = folder + QStringLiteral("/page-%1.png").arg(page, 2, 10, QLatin1Char('0'));
        image.save(file);
        files << file;
    }
    const QString pdf = folder + QStringLiteral("/scans.pdf");
    QString error;
    return WriteImagePagesPdf(files, pdf, &error) ? pdf : QString();
}

// Recognises every page and saves; the seconds taken, -1 on failure.
double RecognizeOnce(const QString& pdf, const QString& out, QList<sys_font_list_t>* fonts, int* engines) {
    BenchScrollArea area;
    auto* document = new QPDFDocument(nullptr, false, false, 72);
    document->SetScrollArea(&area);
    area.setWidget(document);
    document->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocPage(c); });
    document->SetFontList(fonts);
    if (document->LoadPDF(pdf, QString()) != 0)
        return -1;
    QElapsedTimer timer;
    timer.start();
    OcrOptions options;
    options.languages = QStringList{QStringLiteral("eng")};
    for (int i = 1; i <= document->PageCount(); ++i)
        options.pages << i;
    document->AddDefaultFont();
    DocumentOcrTarget target(document, nullptr);
    {
        OcrRun run;
        if (!run.Init(&target, options))
            return -1;
        *engines = run.EngineInstances();
        QEventLoop loop;
        QObject::connect(&run, &OcrRun::finished, &loop, &QEventLoop::quit);
        run.Start();
        if (run.IsRunning())
            loop.exec();
    }
    const double seconds = timer.elapsed() / 1000.0;
    document->PrepareToSave(nullptr, nullptr);
    const bool saved = document->SaveFile(out, nullptr, false);
    delete document;
    return saved ? seconds : -1;
}

// tesseract on every image, `parallel` processes at a time; the seconds taken.
double TesseractOnce(const QStringList& images, int parallel, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    QList<QProcess*> running;
    int next = 0;
    while (next < images.size() || !running.isEmpty()) {
        while (next < images.size() && running.size() < parallel) {
            auto* p = new QProcess;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
            p->setProcessEnvironment(environment);
            p->setProcessChannelMode(QProcess::MergedChannels);
            const QString base = folder + QStringLiteral("/hocr-%1").arg(next);
            p->start(QStringLiteral("tesseract"), {images[next], base, QStringLiteral("-l"), QStringLiteral("eng"),
                                                   QStringLiteral("--dpi"), QStringLiteral("300"), QStringLiteral("hocr")});
            running << p;
            ++next;
        }
        running.first()->waitForFinished(600000);
        delete running.takeFirst();
    }
    return timer.elapsed() / 1000.0;
}

QList<Word> PdfWords(const QString& pdf, int page) {
    QByteArray html;
    QList<Word> words;
    if (!Run(QStringLiteral("pdftotext"), {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"},
             &html))
        return words;
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    auto it = re.globalMatch(QString::fromUtf8(html));
    while (it.hasNext()) {
        const auto m = it.next();
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        words.append({m.captured(5), QRectF(x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0)});
    }
    return words;
}

QList<Word> HocrWords(const QString& file) {
    QFile f(file);
    QList<Word> words;
    if (!f.open(QIODevice::ReadOnly))
        return words;
    static const QRegularExpression re(
        QStringLiteral("class='ocrx_word'[^>]*title='bbox (\\d+) (\\d+) (\\d+) (\\d+);[^>]*>([^<]*)<"));
    auto it = re.globalMatch(QString::fromUtf8(f.readAll()));
    const double k = 72.0 / 300.0;
    while (it.hasNext()) {
        const auto m = it.next();
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        words.append({m.captured(5).toHtmlEscaped() == m.captured(5) ? m.captured(5) : m.captured(5),
                      QRectF(x0 * k, y0 * k, (m.captured(3).toDouble() - x0) * k, (m.captured(4).toDouble() - y0) * k)});
    }
    return words;
}

double Iou(const QRectF& a, const QRectF& b) {
    const QRectF i = a.intersected(b);
    const double inter = i.width() * i.height();
    const double uni = a.width() * a.height() + b.width() * b.height() - inter;
    return uni > 0 ? inter / uni : 0;
}

// The share of the reference words that ours has with the same text and a box of at least
// `minimum` intersection over union (any overlap when minimum is 0).
double Matched(const QList<Word>& reference, const QList<Word>& ours, double minimum, bool sameText) {
    if (reference.isEmpty())
        return 0;
    int found = 0;
    for (const Word& r : reference)
        for (const Word& o : ours)
            if ((!sameText || o.text == r.text) &&
                (minimum > 0 ? Iou(r.box, o.box) >= minimum : r.box.intersects(o.box))) {
                ++found;
                break;
            }
    return double(found) / reference.size();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLatin1(argv[i]) == QLatin1String("--runs"))
            runs = std::max(1, QString::fromLatin1(argv[i + 1]).toInt());
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    InstallImageServices();
    QList<sys_font_list_t> fonts;
    ScanFontFolders(&fonts, QCoreApplication::applicationDirPath());
    SortFontList(&fonts);
    QTemporaryDir dir;
    const QString pdf = MakePages(dir.path());
    if (pdf.isEmpty() || !Run(QStringLiteral("pdfimages"), {"-png", pdf, dir.filePath("img")})) {
        fprintf(stderr, "the scanned pages could not be made\n");
        return 1;
    }
    QStringList images;
    for (const QString& name : QDir(dir.path()).entryList({"img-*.png"}, QDir::Files, QDir::Name))
        images << dir.filePath(name);
    const QString ours = dir.filePath("ours.pdf");
    double bestOurs = 1e9, bestPeer = 1e9;
    int engines = 1;
    for (int r = 0; r < runs; ++r) {
        const double a = RecognizeOnce(pdf, ours, &fonts, &engines);
        const double b = TesseractOnce(images, engines, dir.path());
        if (a < 0) {
            fprintf(stderr, "the run failed\n");
            return 1;
        }
        bestOurs = std::min(bestOurs, a);
        bestPeer = std::min(bestPeer, b);
    }
    const double oursPpm = 20 * 60.0 / bestOurs, peerPpm = 20 * 60.0 / bestPeer;
    printf("pages: 20, engines: %d, runs: %d\n", engines, runs);
    printf("run: %.1f pages/min; tesseract command x%d: %.1f pages/min; ratio %.2f (goal >= 1.0)\n", oursPpm, engines,
           peerPpm, oursPpm / peerPpm);
    QList<Word> hocr, mine, peer;
    const QString theirs = dir.filePath("ocrmypdf.pdf");
    const bool ocrmypdf = Run(QStringLiteral("ocrmypdf"), {"-q", "-l", "eng", "--output-type", "pdf", pdf, theirs});
    for (int page = 1; page <= 20; ++page) {
        mine << PdfWords(ours, page);
        hocr << HocrWords(dir.filePath(QStringLiteral("hocr-%1.hocr").arg(page - 1)));
        if (ocrmypdf)
            peer << PdfWords(theirs, page);
    }
    printf("words: tesseract hOCR %d, ours %d; found with the same text at an overlapping box: %.1f %% (goal 99 %%)\n",
           int(hocr.size()), int(mine.size()), 100 * Matched(hocr, mine, 0, true));
    if (ocrmypdf)
        printf("ocrmypdf word boxes matched at IoU >= 0.5: %.1f %% of %d (goal 95 %%)\n",
               100 * Matched(peer, mine, 0.5, false), int(peer.size()));
    else
        printf("ocrmypdf did not run\n");
    return 0;
}
