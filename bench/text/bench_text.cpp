// Text extraction of every corpus page: our text page against pdftotext, file by file, in the
// same run. Prints both totals and their ratio (ours / pdftotext; below 1 is faster).
// Usage: bench_text [CORPUS_DIR]
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_textpage.h"

// Runs pdftotext on a file first and our engine second, holding the pdftotext time in a local
// until both have succeeded. Both totals therefore cover the same files, and a file that fails on
// either side adds to neither.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(PARDEEL_CORPUS_DIR);
    QStringList paths;
    QDirIterator it(dir, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    FPDF_InitLibrary(nullptr);
    qint64 oursNs = 0, theirsNs = 0;
    long long pages = 0, chars = 0;
    int files = 0;
    for (const QString& path : paths) {
        // Only files both sides read are timed.
        QElapsedTimer timer;
        timer.start();
        QProcess tool;
        tool.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        // A run over 60 s or with a nonzero exit code drops the file before our side is timed.
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            continue;
        // Draining the extracted text counts towards pdftotext's time.
        tool.readAllStandardOutput();
        qint64 theirs = timer.nsecsElapsed();

        timer.restart();
        FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        if (!handle)
            continue;
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        for (int i = 0; i < doc->GetPageCount(); ++i) {
            // The page and its text page live for one iteration, so they are gone before the
            // document is closed.
            CPDF_Page page(doc, doc->GetPage(i));
            CPDF_TextPage text(&page);
            text.ParseTextPage();
            // Encoding to UTF-8 matches the output asked of pdftotext; the sum is bytes, so "é"
            // counts as 2.
            chars += text.GetPageText().UTF8Encode().GetLength();
            ++pages;
        }
        FPDF_CloseDocument(handle);
        oursNs += timer.nsecsElapsed();
        theirsNs += theirs;
        ++files;
    }
    FPDF_DestroyLibrary();
    printf("files %d, pages %lld, text bytes %lld\n", files, pages, chars);
    printf("ours      %.3f s\n", oursNs / 1e9);
    printf("pdftotext %.3f s\n", theirsNs / 1e9);
    // With no file timed this prints 0.00 instead of dividing by zero.
    printf("ratio     %.2f\n", theirsNs ? double(oursNs) / double(theirsNs) : 0.0);
    return 0;
}
