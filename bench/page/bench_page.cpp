// bench_page [CORPUS_DIR]: parses every page of every corpus file (content streams, forms,
// inline images; images are not decoded) and times it against "mutool draw -F stext" over the
// same files in the same run. Prints both times and their ratio.
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"

namespace {

struct FileRun {
    QString path;
    int pages = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(PARDEEL_CORPUS_DIR);
    QStringList files;
    QDirIterator it(dir, {"*.pdf", "*.PDF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    if (files.isEmpty()) {
        fprintf(stderr, "bench_page: no PDF files under %s\n", qPrintable(dir));
        return 2;
    }
    FPDF_InitLibrary();

    // Our pass: load, then parse every page.
    std::vector<FileRun> runs;
    int totalPages = 0;
    long long objects = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        FPDF_DOCUMENT handle = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
        if (!handle)
            continue;
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        FileRun run;
        run.path = file;
        run.pages = doc->GetPageCount();
        for (int i = 0; i < run.pages; ++i) {
            CPDF_Page page(doc, doc->GetPage(i));
            page.ParseContent();
            objects += page.CountObjects();
        }
        totalPages += run.pages;
        runs.push_back(run);
        FPDF_CloseDocument(handle);
    }
    qint64 ours = timer.elapsed();
    printf("ours:   %d files, %d pages, %lld top-level objects, %lld ms\n", int(runs.size()), totalPages,
           objects, ours);

    // mutool over the same files that we loaded, text output discarded.
    QString mutool = QStandardPaths::findExecutable("mutool");
    if (mutool.isEmpty()) {
        printf("mutool not found: no comparison\n");
        return 0;
    }
    int failures = 0;
    timer.restart();
    for (const FileRun& run : runs) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(mutool, {"draw", "-q", "-F", "stext", "-o", "/dev/null", run.path});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            ++failures;
        } else if (p.exitCode() != 0) {
            ++failures;
        }
    }
    qint64 theirs = timer.elapsed();
    printf("mutool: %d files, %lld ms (%d runs failed or timed out)\n", int(runs.size()), theirs, failures);
    printf("ratio ours/mutool: %.2f\n", theirs > 0 ? double(ours) / double(theirs) : 0.0);
    return 0;
}
