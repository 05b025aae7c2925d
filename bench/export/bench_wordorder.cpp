// Times the Word export of 100 corpus pages (a two-column paper, a LaTeX book, a scanned book
// with its text layer, a word-processor document and a two-column LaTeX page, put together with
// qpdf and split into files of 10 pages) against `soffice --headless --infilter=writer_pdf_import
// --convert-to docx` on the same files (one run for all of them, own profile, warmed up on one
// page), and compares the words of both Word files with pdftotext's in reading order (difflib
// ratio over each file's words in pieces of about a page for both, as the office suite's keeps no
// page breaks; ours also page by page). A file the office suite takes longer than
// --timeout seconds over (600 unless given) is reported and left out of both sides; the run goes
// on with the next file. Fails when our reading order falls behind the office suite's; prints
// the time ratio against its goal of 1.0.
// Usage: bench_wordorder [--runs N] [--timeout SECONDS]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "bench/common/bench_page_export.h"
#include "bench/common/bench_start.h"

namespace {

// Reads [[pdf, ours, office], ...] and prints one line per file, "pages ours office": the mean
// over its pages of the ratio of our sections' words against pdftotext's page, then for our words
// and the office suite's (which keeps no page breaks) the mean over pieces of about a page of the
// ratio against the same share of pdftotext's words of the file.
const char kOrder[] = R"py(
import difflib, json, subprocess, sys, docx
from docx.oxml.ns import qn
# The office suite's import sets its text in text boxes, each both as a drawing and as a fallback
# picture: the text of each paragraph is read once, the fallbacks' left out.
FALLBACK = '{http://schemas.openxmlformats.org/markup-compatibility/2006}Fallback'
def sections(path):
    texts = [[]]
    for p in docx.Document(path).element.body.iter(qn('w:p')):
        if any(a.tag == FALLBACK for a in p.iterancestors()):
            continue
        texts[-1].extend(t.text or '' for t in p.iter(qn('w:t')) if next(t.iterancestors(qn('w:p'))) is p)
        texts[-1].append(' ')
        ppr = p.find(qn('w:pPr'))
        if ppr is not None and ppr.find(qn('w:sectPr')) is not None:
            texts.append([])
    return [''.join(t).split() for t in texts]
def reference(pdf, page=None):
    args = ['pdftotext', '-q'] + (['-f', str(page), '-l', str(page)] if page else []) + [pdf, '-']
    text = subprocess.run(args, capture_output=True).stdout.decode('utf-8', 'replace')
    for ligature, letters in (('\ufb00', 'ff'), ('\ufb01', 'fi'), ('\ufb02', 'fl'), ('\ufb03', 'ffi'), ('\ufb04', 'ffl')):
        text = text.replace(ligature, letters)
    return text.split()
ratio = lambda a, b: difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()
for pdf, ours, office in json.load(open(sys.argv[1])):
    mine = sections(ours)
    count = int([l.split()[1] for l in subprocess.run(['pdfinfo', pdf], capture_output=True, text=True).stdout.splitlines() if l.startswith('Pages:')][0])
    pages = [ratio(mine[i] if i < len(mine) else [], reference(pdf, i + 1)) for i in range(count)]
    whole = reference(pdf)
    # Each piece of pdftotext's words against the same share of a Word file's, so that difflib
    # stays quick.
    def pieces(words):
        step = max(1, len(whole) // count)
        scale = len(words) / max(1, len(whole))
        parts = [ratio(words[int(k * scale):int((k + step) * scale)], whole[k:k + step]) for k in range(0, len(whole), step)]
        return sum(parts) / max(1, len(parts))
    theirs = [w for s in sections(office) for w in s]
    print(sum(pages) / len(pages), pieces([w for s in mine for w in s]), pieces(theirs))
)py";

struct OfficeFile {
    QString pdf;
    QString docx;    // where the office suite writes it
    double ms = -1;  // time taken, -1 when it gave no file
    bool timedOut = false;
};

// Converts the files in one office run, in their order, timing each by when its output is there
// (its size the same at two looks in a row); a file that takes longer than `limitMs` ends the
// run, and a new run goes on with the files after it.
void ConvertWithOffice(QList<OfficeFile>& files,
                       const QString& profile,
                       const QString& outDir,
                       double limitMs) {
    int next = 0;
    while (next < files.size()) {
        QStringList args{profile,    "--headless", "--infilter=writer_pdf_import", "--convert-to", "docx",
                         "--outdir", outDir};
        for (int k = next; k < files.size(); ++k)
            args << files[k].pdf;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        // In a session of its own, so that a run that takes too long ends with all its processes
        // (the launcher and the office process it starts).
        p.start("setsid", QStringList{"soffice"} + args);
        double last = 0, seenAt = -1;
        qint64 seenSize = -1;
        while (next < files.size()) {
            const bool finished = p.state() == QProcess::NotRunning || p.waitForFinished(200);
            const double now = t.nsecsElapsed() / 1e6;
            const QFileInfo out(files[next].docx);
            const qint64 size = out.exists() ? out.size() : -1;
            if (size > 0 && size == seenSize) {
                files[next].ms = seenAt - last;
                last = seenAt;
                ++next;
                seenSize = -1;
                continue;
            }
            if (size != seenSize) {
                seenSize = size;
                seenAt = now;
            }
            if (finished) {
                // The files the run wrote at its end; those it did not write are left without a time.
                for (; next < files.size(); ++next) {
                    if (QFileInfo(files[next].docx).size() > 0) {
                        files[next].ms = now - last;
                        last = now;
                    }
                }
                break;
            }
            if (now - last > limitMs) {
                if (p.processId() > 0)
                    ::kill(-pid_t(p.processId()), SIGKILL);
                p.waitForFinished();
                files[next].timedOut = true;
                QFile::remove(files[next].docx);
                ++next;
                break;
            }
        }
        // The run ends by itself once its files are written.
        const pid_t session = pid_t(p.processId());
        if (session > 0 && !p.waitForFinished(60000))
            ::kill(-session, SIGKILL);
        p.waitForFinished();
    }
}

// The path of `pdf`'s output in `dir` with the extension `suffix`.
QString OutputOf(const QString& dir, const QString& pdf, const QString& suffix) {
    return QDir(dir).filePath(QFileInfo(pdf).completeBaseName() + "." + suffix);
}

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int runs = RunsOption(app.arguments(), 1);
    const int t = app.arguments().indexOf("--timeout");
    const double limitMs =
        1000.0 *
        (t >= 0 && t + 1 < app.arguments().size() ? std::max(1, app.arguments()[t + 1].toInt()) : 600);
    StartExportBench();
    QTemporaryDir dir;
    const QString pages = dir.filePath("pages.pdf");
    const QString corpus = QStringLiteral(PARDEEL_CORPUS_DIR);
    if (!RunTool("qpdf", {"--empty", "--pages", corpus + "/pdfjs/tracemonkey_freetext.pdf", "1-14",
                          corpus + "/samples/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", "1-40",
                          corpus + "/pdfjs/freeculture.pdf", "1-30", corpus + "/pdfjs/pdkids.pdf", "1-10",
                          corpus + "/pdfjs/file_pdfjs_test.pdf", "1-5",
                          corpus + "/samples/026-latex-multicolumn/multicolumn.pdf", "1", "--", pages}) ||
        !QDir().mkpath(dir.filePath("parts")) || !QDir().mkpath(dir.filePath("ours")) ||
        !RunTool("qpdf", {"--split-pages=10", pages, dir.filePath("parts/part-%d.pdf")})) {
        fprintf(stderr, "bench_wordorder: qpdf could not make the excerpt\n");
        return 1;
    }
    const QStringList parts = QDir(dir.filePath("parts")).entryList({"part-*.pdf"}, QDir::Files, QDir::Name);
    const QString profile =
        "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("lo-profile")).toString();
    // Warm-up on one page, not timed: the office suite's first start sets up its profile.
    const QString one = dir.filePath("one.pdf");
    RunTool("qpdf", {"--empty", "--pages", corpus + "/samples/001-trivial/minimal-document.pdf", "1", "--", one});
    RunTool("soffice", {profile, "--headless", "--infilter=writer_pdf_import", "--convert-to", "docx", "--outdir",
                    dir.filePath("warm"), one});
    QList<OfficeFile> files;
    for (const QString& part : parts) {
        OfficeFile f;
        f.pdf = dir.filePath("parts/" + part);
        files << f;
    }
    std::vector<double> mine(files.size(), std::numeric_limits<double>::max());
    std::vector<double> theirs(files.size(), std::numeric_limits<double>::max());
    std::vector<bool> timedOut(files.size(), false);
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < files.size(); ++k) {
            const double word = TimePageExport(files[k].pdf, PageExportFormat::Word,
                                               OutputOf(dir.filePath("ours"), files[k].pdf, "docx"));
            if (word < 0) {
                fprintf(stderr, "bench_wordorder: our export of %s failed\n", qPrintable(parts[k]));
                return 1;
            }
            mine[k] = std::min(mine[k], word);
        }
        const QString outDir = dir.filePath(QString("lo%1").arg(r));
        for (OfficeFile& f : files) {
            f.docx = OutputOf(outDir, f.pdf, "docx");
            f.ms = -1;
            f.timedOut = false;
        }
        ConvertWithOffice(files, profile, outDir, limitMs);
        for (int k = 0; k < files.size(); ++k) {
            timedOut[k] = timedOut[k] || files[k].timedOut || files[k].ms < 0;
            if (files[k].ms >= 0)
                theirs[k] = std::min(theirs[k], files[k].ms);
        }
    }
    QJsonArray compared;
    for (int k = 0; k < files.size(); ++k)
        if (!timedOut[k])
            compared.append(QJsonArray{files[k].pdf, OutputOf(dir.filePath("ours"), files[k].pdf, "docx"),
                                       files[k].docx});
    QFile list(dir.filePath("compare.json"));
    if (!list.open(QIODevice::WriteOnly) || list.write(QJsonDocument(compared).toJson()) < 0) {
        fprintf(stderr, "bench_wordorder: the list of files could not be written\n");
        return 1;
    }
    list.close();
    QByteArray order;
    if (!RunTool("/usr/bin/python3", {"-c", QString::fromLatin1(kOrder), list.fileName()}, QString(),
                 &order)) {
        fprintf(stderr, "bench_wordorder: the words could not be compared\n");
        return 1;
    }
    const QList<QByteArray> lines = order.trimmed().split('\n');
    printf("best of %d runs, %d files of 10 pages, office time limit %.0f s a file\n", runs,
           int(files.size()), limitMs / 1000);
    // Reading order: ours page by page, then ours and the office suite's alike, in pieces.
    printf("%-18s %10s %10s %9s %8s %8s\n", "file", "ours ms", "soffice ms", "ours/page", "ours", "soffice");
    double oursMs = 0, officeMs = 0, oursPages = 0, oursOrder = 0, officeOrder = 0;
    int at = 0, done = 0;
    for (int k = 0; k < files.size(); ++k) {
        if (timedOut[k]) {
            printf("%-18s %10.0f %10s  (the office suite gave no file within %.0f s; left out)\n",
                   qPrintable(parts[k]), mine[k], files[k].timedOut ? "timeout" : "failed", limitMs / 1000);
            continue;
        }
        const QList<QByteArray> f = lines.value(at++).split(' ');
        const double page = f.value(0).toDouble(), a = f.value(1).toDouble(), b = f.value(2).toDouble();
        printf("%-18s %10.0f %10.0f %9.3f %8.3f %8.3f\n", qPrintable(parts[k]), mine[k], theirs[k], page, a, b);
        oursMs += mine[k];
        officeMs += theirs[k];
        oursPages += page;
        oursOrder += a;
        officeOrder += b;
        ++done;
    }
    if (done == 0) {
        fprintf(stderr, "bench_wordorder: the office suite converted none of the files\n");
        return 1;
    }
    printf("Word export %.0f ms vs soffice %.0f ms over %d files: ratio %.3f (goal <= 1.0)\n", oursMs,
           officeMs, done, oursMs / officeMs);
    printf("reading order against pdftotext: ours %.3f (%.3f page by page), soffice %.3f (goal: ours >= "
           "soffice)\n",
           oursOrder / done, oursPages / done, officeOrder / done);
    return oursOrder >= officeOrder ? 0 : 1;
}
