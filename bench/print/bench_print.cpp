// Prints two 100-page documents to PDF files through the one-page-per-sheet mode at 300 dpi
// (vector route), interleaved with `pdftocairo -pdf` of the same files, round after round:
//  - a paper in Type 1 fonts: tracemonkey_annotation_on_page_8.pdf of the corpus, 14 pages,
//    repeated to 100 pages with qpdf;
//  - mixed corpus pages: page 1 of every fourth file of the corpus's pdfjs folder that qpdf
//    reads, up to 100.
// Reports per set the median time of each and their ratio (goal: at most 1.0), the output sizes
// and their ratio (goal: at most 1.5), and how many of the original's words (pdftotext) each
// printed file gives back.
// Usage: bench_print [--runs N] (default 5) [--set paper|mixed] (default both) [--each] [--file PDF]
// With --file, the one file given is printed in place of the sets. With --each, every page of the sets is also printed alone, interleaved the same way, and the
// pages where ours trails most are listed (each page's job has its fixed costs: a guide to where
// the time goes, not a figure to compare).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "bench/common/bench_start.h"
#include "bench/common/bench_scroll_area.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"
#include "print/printingmode.h"

namespace {

int Run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

double Timed(const std::function<bool()>& f) {
    QElapsedTimer t;
    t.start();
    return f() ? t.nsecsElapsed() / 1e6 : -1;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool PrintOurs(const QString& pdf, const QString& out) {
    BenchScrollArea area;
    auto* document = new QPDFDocument(nullptr, false, false, 72);
    document->SetScrollArea(&area);
    area.setWidget(document);
    if (document->LoadPDF(pdf, QString()) != 0)
        return false;
    PrinterPreset preset;
    std::unique_ptr<PrintingMode> mode = CreatePrintingMode(preset, document);
    mode->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
    mode->GetPrinter()->setOutputFileName(out);
    PrintJob job;
    for (int i = 0; i < document->PageCount(); ++i)
        job.pages << i;
    mode->Configure(job);
    return mode->Print();
}

std::map<QString, int> Words(const QString& pdf) {
    QByteArray text;
    Run("pdftotext", {pdf, "-"}, &text);
    std::map<QString, int> words;
    for (const QString& w : QString::fromUtf8(text).split(QRegExp("\\s+"), Qt::SkipEmptyParts))
        ++words[w];
    return words;
}

// The share of the original's words (counted with their repeats) that the copy gives back.
double WordsKept(const std::map<QString, int>& original, const std::map<QString, int>& copy) {
    qint64 all = 0, kept = 0;
    for (const auto& w : original) {
        all += w.second;
        auto found = copy.find(w.first);
        if (found != copy.end())
            kept += std::min(w.second, found->second);
    }
    return all ? 100.0 * kept / all : 100;
}

bool MakePaper(const QString& out) {
    const QString paper = QStringLiteral(PARDEEL_CORPUS_DIR "/pdfjs/tracemonkey_annotation_on_page_8.pdf");
    QStringList args = {"--empty", "--pages"};
    for (int i = 0; i < 8; ++i)
        args << paper;
    args << "--" << out + ".all";
    return Run("qpdf", args) == 0 && Run("qpdf", {"--empty", "--pages", out + ".all", "1-100", "--", out}) == 0;
}

bool MakeMixed(const QString& out, QTemporaryDir& dir) {
    const QStringList files =
        QDir(QStringLiteral(PARDEEL_CORPUS_DIR "/pdfjs")).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    QStringList args = {"--empty", "--pages"};
    int pages = 0;
    for (int i = 0; i < files.size() && pages < 100; i += 4) {
        const QString one = dir.filePath(QString("one%1.pdf").arg(i));
        // 0: read cleanly, 3: read with warnings.
        const int code = Run("qpdf", {"--empty", "--pages", QStringLiteral(PARDEEL_CORPUS_DIR "/pdfjs/") + files[i],
                                      "1", "--", one});
        if (code == 0 || code == 3) {
            args << one << "1";
            ++pages;
        }
    }
    args << "--" << out;
    const int code = Run("qpdf", args);
    return code == 0 || code == 3;
}

// Prints each page of the set alone, ours and pdftocairo in turn, and lists the pages where
// ours takes the most time beyond pdftocairo's.
void EachPage(const QString& set, int pages, int runs, QTemporaryDir& dir) {
    struct Page {
        int number;
        double ours, cairo;
    };
    std::vector<Page> all;
    const QString one = dir.filePath("page.pdf"), ours = dir.filePath("page-ours.pdf"),
                  cairo = dir.filePath("page-cairo.pdf");
    for (int i = 1; i <= pages; ++i) {
        const int code = Run("qpdf", {"--empty", "--pages", set, QString::number(i), "--", one});
        if (code != 0 && code != 3)
            continue;
        std::vector<double> t[2];
        for (int run = 0; run < runs; ++run) {
            t[0].push_back(Timed([&] { return PrintOurs(one, ours); }));
            t[1].push_back(Timed([&] { return Run("pdftocairo", {"-pdf", one, cairo}) == 0; }));
        }
        all.push_back({i, Median(t[0]), Median(t[1])});
    }
    std::sort(all.begin(), all.end(), [](const Page& a, const Page& b) { return a.ours - a.cairo > b.ours - b.cairo; });
    double oursTotal = 0, cairoTotal = 0;
    for (const Page& p : all) {
        oursTotal += p.ours;
        cairoTotal += p.cairo;
    }
    printf("  each page alone: ours %.0f ms, pdftocairo %.0f ms in all; trailing most:\n", oursTotal, cairoTotal);
    for (size_t i = 0; i < all.size() && i < 15; ++i)
        printf("    page %3d: ours %6.1f ms, pdftocairo %6.1f ms\n", all[i].number, all[i].ours, all[i].cairo);
}

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int runs = RunsOption(app.arguments(), 5);
    const int setAt = app.arguments().indexOf("--set");
    const QString only = setAt >= 0 && setAt + 1 < app.arguments().size() ? app.arguments()[setAt + 1] : QString();
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    InstallDocPageFactory();
    PrintingMode::SetQuietErrors(true);
    QTemporaryDir dir;
    const QString paper = dir.filePath("paper.pdf"), mixed = dir.filePath("mixed.pdf");
    if (!MakePaper(paper) || !MakeMixed(mixed, dir)) {
        fprintf(stderr, "bench_print: qpdf could not make the documents\n");
        return 1;
    }
    bool met = true;
    const int fileAt = app.arguments().indexOf("--file");
    std::vector<std::pair<QString, QString>> sets = {{"paper in Type 1 fonts", paper}, {"mixed corpus pages", mixed}};
    if (fileAt >= 0 && fileAt + 1 < app.arguments().size())
        sets = {{QFileInfo(app.arguments()[fileAt + 1]).fileName(), app.arguments()[fileAt + 1]}};
    for (const auto& set : sets) {
        if (!only.isEmpty() && !set.first.startsWith(only))
            continue;
        const QString ours = dir.filePath("ours.pdf"), cairo = dir.filePath("cairo.pdf");
        std::vector<double> t[2];
        for (int run = 0; run < runs; ++run) {
            const double a = Timed([&] { return PrintOurs(set.second, ours); });
            const double b = Timed([&] { return Run("pdftocairo", {"-pdf", set.second, cairo}) == 0; });
            if (a >= 0)
                t[0].push_back(a);
            if (b >= 0)
                t[1].push_back(b);
        }
        const double timeRatio = Median(t[0]) / Median(t[1]);
        const double sizeRatio = double(QFileInfo(ours).size()) / QFileInfo(cairo).size();
        const auto original = Words(set.second);
        printf("%s, 100 pages to PDF, median of %d: ours %.0f ms, pdftocairo %.0f ms, ratio %.2f (goal <= 1.0)\n",
               qPrintable(set.first), runs, Median(t[0]), Median(t[1]), timeRatio);
        printf("  output: ours %lld bytes, pdftocairo %lld bytes, ratio %.2f (goal <= 1.5)\n", QFileInfo(ours).size(),
               QFileInfo(cairo).size(), sizeRatio);
        printf("  words of the original given back: ours %.1f %%, pdftocairo %.1f %%\n",
               WordsKept(original, Words(ours)), WordsKept(original, Words(cairo)));
        met = met && timeRatio <= 1.0 && sizeRatio <= 1.5;
        if (app.arguments().contains("--each"))
            EachPage(set.second, 100, runs, dir);
    }
    printf("%s\n", met ? "goals met" : "goals not met");
    return 0;
}
