// Times the Word export of 100 corpus pages (a two-column paper, a LaTeX book, a scanned book
// with its text layer, a word-processor document and a two-column LaTeX page, put together with
// qpdf) against `soffice --headless --infilter=writer_pdf_import --convert-to docx` on the same
// file (own profile, warmed up on one page), and compares the words of both Word files with
// pdftotext's in reading order (difflib ratio over each source page's words for ours, over the
// whole document for the office suite's, which keeps no page breaks). Fails when our reading
// order falls behind the office suite's; prints the time ratio against its goal of 1.0.
// Usage: bench_wordorder [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "bench/common/bench_page_export.h"
#include "bench/common/bench_start.h"

namespace {

// Prints "ours office": the mean over the pages of the ratio of our sections' words against
// pdftotext's page, and the ratio of all the office suite's words against pdftotext's document.
const char kOrder[] = R"py(
import difflib, subprocess, sys, docx
from docx.oxml.ns import qn
pdf, ours, office = sys.argv[1:4]
def sections(path):
    texts = [[]]
    for p in docx.Document(path).element.body.iter(qn('w:p')):
        for run in p.iter(qn('w:r')):
            texts[-1].append(''.join(x.text or '' for x in run.iter(qn('w:t'))))
        texts[-1].append(' ')
        ppr = p.find(qn('w:pPr'))
        if ppr is not None and ppr.find(qn('w:sectPr')) is not None:
            texts.append([])
    return [''.join(t).split() for t in texts]
def reference(page=None):
    args = ['pdftotext', '-q'] + (['-f', str(page), '-l', str(page)] if page else []) + [pdf, '-']
    text = subprocess.run(args, capture_output=True).stdout.decode('utf-8', 'replace')
    for ligature, letters in (('\ufb00', 'ff'), ('\ufb01', 'fi'), ('\ufb02', 'fl'), ('\ufb03', 'ffi'), ('\ufb04', 'ffl')):
        text = text.replace(ligature, letters)
    return text.split()
ratio = lambda a, b: difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()
mine = sections(ours)
count = int([l.split()[1] for l in subprocess.run(['pdfinfo', pdf], capture_output=True, text=True).stdout.splitlines() if l.startswith('Pages:')][0])
pages = [ratio(mine[i] if i < len(mine) else [], reference(i + 1)) for i in range(count)]
theirs = [w for s in sections(office) for w in s]
whole = reference()
# The office suite's words against the whole document, in pieces of about a page so that difflib
# stays quick: each piece of pdftotext's words against the same share of the office suite's.
step = max(1, len(whole) // count)
scale = len(theirs) / max(1, len(whole))
pieces = [ratio(theirs[int(k * scale):int((k + step) * scale)], whole[k:k + step]) for k in range(0, len(whole), step)]
print(sum(pages) / len(pages), sum(pieces) / len(pieces))
)py";

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int runs = RunsOption(app.arguments(), 3);
    StartExportBench();
    QTemporaryDir dir;
    const QString pages = dir.filePath("pages.pdf");
    const QString corpus = QStringLiteral(PARDEEL_CORPUS_DIR);
    if (!RunTool("qpdf", {"--empty", "--pages", corpus + "/pdfjs/tracemonkey_freetext.pdf", "1-14",
                      corpus + "/samples/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", "1-40",
                      corpus + "/pdfjs/freeculture.pdf", "1-30", corpus + "/pdfjs/pdkids.pdf", "1-10",
                      corpus + "/pdfjs/file_pdfjs_test.pdf", "1-5",
                      corpus + "/samples/026-latex-multicolumn/multicolumn.pdf", "1", "--", pages})) {
        fprintf(stderr, "bench_wordorder: qpdf could not make the excerpt\n");
        return 1;
    }
    const QString profile = "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("lo-profile")).toString();
    const QString office = dir.filePath("lo/pages.docx"), ours = dir.filePath("ours.docx");
    auto soffice = [&]() {
        return RunTool("soffice", {profile, "--headless", "--infilter=writer_pdf_import", "--convert-to", "docx", "--outdir",
                               dir.filePath("lo"), pages});
    };
    // Warm-up on one page, not timed: the office suite's first start sets up its profile.
    const QString one = dir.filePath("one.pdf");
    RunTool("qpdf", {"--empty", "--pages", corpus + "/samples/001-trivial/minimal-document.pdf", "1", "--", one});
    RunTool("soffice", {profile, "--headless", "--infilter=writer_pdf_import", "--convert-to", "docx", "--outdir",
                    dir.filePath("warm"), one});
    double best = std::numeric_limits<double>::max(), bestOffice = best;
    for (int r = 0; r < runs; ++r) {
        const double word = TimePageExport(pages, PageExportFormat::Word, ours);
        QElapsedTimer t;
        t.start();
        const bool ok = soffice();
        const double officeMs = t.nsecsElapsed() / 1e6;
        if (word < 0 || !ok) {
            fprintf(stderr, "bench_wordorder: a run failed (word %.0f ms, soffice %d)\n", word, ok);
            return 1;
        }
        best = std::min(best, word);
        bestOffice = std::min(bestOffice, officeMs);
    }
    QByteArray order;
    if (!RunTool("/usr/bin/python3", {"-c", QString::fromLatin1(kOrder), pages, ours, office}, QString(), &order)) {
        fprintf(stderr, "bench_wordorder: the words could not be compared\n");
        return 1;
    }
    const QList<QByteArray> figures = order.trimmed().split(' ');
    const double mine = figures.value(0).toDouble(), theirs = figures.value(1).toDouble();
    printf("best of %d interleaved runs, 100 pages\n", runs);
    printf("Word export %.0f ms vs soffice %.0f ms: ratio %.3f (goal <= 1.0)\n", best, bestOffice, best / bestOffice);
    printf("reading order against pdftotext: ours %.3f, soffice %.3f (goal: ours >= soffice)\n", mine, theirs);
    return mine >= theirs ? 0 : 1;
}
