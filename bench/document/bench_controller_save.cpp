// Saving through the document controller against outside peers measured in the same run.
//   bench_controller_save [--corpus DIR] [--big MB] [--sizes 10,100,500] [--runs N]
// (1) Full save (LoadPDF, SaveFile) of the five largest corpus files and of one assembled file
//     of --big MB, against `qpdf IN OUT` and `qpdf --object-streams=generate IN OUT`: time and
//     output-size ratios.
// (2) Incremental save of a one-field change (an Info entry) on files of the listed sizes in MB
//     (made at run time, removed after), against `cp` of the same file: save time minus copy
//     time should stay flat as size grows. The save makes its file durable (fsync) before it
//     replaces the target, which `cp` does not; the same copy followed by `sync FILE` is the
//     durable peer and is reported beside it.
// Load time is not counted in either.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "../common/bench_scroll_area.h"
#include "../common/pdf_file_writer.h"
#include "../common/time_tool.h"
#include "document/documentservices.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

namespace {

// A PDF of about `megabytes` MB: one page per megabyte, each showing a 1024 x 1024 grey image of
// noise (Flate, so it stays that size), made regular by qpdf.
bool AssembleFile(const QString& path, int megabytes) {
    const QString raw = path + ".raw";
    PdfFileWriter pdf(raw);
    if (!pdf.IsOpen())
        return false;
    const int n = std::max(1, megabytes);
    QByteArray kids;
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(10 + 3 * i) + " 0 R ";
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    quint32 x = 88172645u;
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    const QByteArray content = "q 500 0 0 500 50 150 cm /Im0 Do Q";
    for (int i = 0; i < n; ++i) {
        const int page = 10 + 3 * i;
        pdf.Add(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 " +
                      QByteArray::number(page + 2) + " 0 R >> >> /Contents " + QByteArray::number(page + 1) +
                      " 0 R >>");
        pdf.Add(page + 1,
                "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
        for (int k = 0; k < noise.size(); ++k) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            noise[k] = char(x >> 3);
        }
        const QByteArray packed = qCompress(noise, 1).mid(4);
        pdf.Add(page + 2, "<< /Type /XObject /Subtype /Image /Width 1024 /Height 1024 /BitsPerComponent 8 /ColorSpace "
                      "/DeviceGray /Filter /FlateDecode /Length " +
                          QByteArray::number(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    }
    pdf.Finish();
    QProcess p;
    p.start("qpdf", {raw, path});
    p.waitForFinished(-1);
    QFile::remove(raw);
    return QFileInfo::exists(path);
}

struct SaveRun {
    double seconds = -1;
    qint64 size = 0;
};

SaveRun ControllerSave(QPDFDocument* doc, const QString& in, const QString& out, bool incremental) {
    SaveRun run;
    if (doc->LoadPDF(in, QString()) != 0)
        return run;
    if (incremental) {
        doc->GetCPDFDocument()->GetOrCreateInfo()->SetAtString("Title", CFX_WideString(L"bench"));
        doc->SetModified(true);
    }
    QElapsedTimer t;
    t.start();
    const bool ok = doc->SaveFile(out, nullptr, incremental);
    const double s = t.nsecsElapsed() / 1e9;
    if (ok) {
        run.seconds = s;
        run.size = QFileInfo(out).size();
    }
    doc->Clear();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallDocPageFactory();
    QString corpus = QStringLiteral(PARDEEL_CORPUS_DIR);
    int big = 300;
    QList<int> sizes = {10, 100, 500};
    int runs = 2;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--corpus")
            corpus = args[++i];
        else if (args[i] == "--big")
            big = args[++i].toInt();
        else if (args[i] == "--runs")
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--sizes") {
            sizes.clear();
            for (const QString& s : args[++i].split(','))
                sizes << s.toInt();
        }
    }
    QTemporaryDir work;
    FPDF_InitLibrary();
    BenchScrollArea area;
    auto* doc = new QPDFDocument(nullptr, false, false, 72);
    doc->SetScrollArea(&area);
    area.setWidget(doc);

    // (1) full saves
    QFileInfoList files;
    QDirIterator it(corpus, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next());
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) { return a.size() > b.size(); });
    QStringList inputs;
    for (int i = 0; i < files.size() && inputs.size() < 5; ++i)
        inputs << files[i].filePath();
    const QString assembled = work.filePath(QString("assembled-%1MB.pdf").arg(big));
    if (AssembleFile(assembled, big))
        inputs << assembled;
    std::printf("Full save (best of %d)\n%-40s %10s %10s %10s %8s %8s %8s\n", runs, "file", "ours s", "qpdf s",
                "qpdf-os s", "t/qpdf", "sz/qpdf", "sz/os");
    for (const QString& in : inputs) {
        const QString ours = work.filePath("ours.pdf"), plain = work.filePath("qpdf.pdf"),
                      streams = work.filePath("os.pdf");
        double best = 1e9, bestQ = 1e9, bestOs = 1e9;
        qint64 size = 0;
        for (int r = 0; r < runs; ++r) {
            const SaveRun run = ControllerSave(doc, in, ours, false);
            if (run.seconds >= 0)
                best = std::min(best, run.seconds), size = run.size;
            bestQ = std::min(bestQ, TimeTool("qpdf", {in, plain}));
            bestOs = std::min(bestOs, TimeTool("qpdf", {"--object-streams=generate", in, streams}));
        }
        const double qSize = QFileInfo(plain).size(), osSize = QFileInfo(streams).size();
        std::printf("%-40s %10.3f %10.3f %10.3f %8.2f %8.2f %8.2f\n", qPrintable(QFileInfo(in).fileName().left(40)),
                    best, bestQ, bestOs, best / bestQ, size / std::max(1.0, qSize), size / std::max(1.0, osSize));
    }
    QFile::remove(assembled);

    // (2) incremental one-field saves against a copy of the same file
    std::printf("\nIncremental one-field save (best of %d)\n%-8s %9s %9s %9s %10s %10s %8s %8s\n", runs, "size MB",
                "save s", "cp s", "cp+sync s", "save-cp", "save-cpsync", "save/cp", "/cpsync");
    for (int mb : sizes) {
        const QString in = work.filePath(QString("inc-%1.pdf").arg(mb));
        if (!AssembleFile(in, mb))
            continue;
        const QString copy = work.filePath("cp-out.pdf");
        double best = 1e9, bestCp = 1e9, bestDurable = 1e9;
        // Each contender starts with nothing waiting to be written, so that none pays for the
        // write-back of what the one before it (or the generation of the file) left behind.
        auto settle = [] { TimeTool("sync", {}); };
        for (int r = 0; r < runs; ++r) {
            settle();
            const SaveRun run = ControllerSave(doc, in, work.filePath("inc-out.pdf"), true);
            if (run.seconds >= 0)
                best = std::min(best, run.seconds);
            QFile::remove(copy);
            settle();
            bestCp = std::min(bestCp, TimeTool("cp", {in, copy}));
            QFile::remove(copy);
            settle();
            bestDurable = std::min(bestDurable, TimeTool("cp", {in, copy}) + TimeTool("sync", {copy}));
        }
        std::printf("%-8d %9.3f %9.3f %9.3f %10.3f %10.3f %8.2f %8.2f\n", mb, best, bestCp, bestDurable,
                    best - bestCp, best - bestDurable, best / bestCp, best / bestDurable);
        std::fflush(stdout);
        QFile::remove(in);
        QFile::remove(work.filePath("inc-out.pdf"));
        QFile::remove(copy);
    }
    delete doc;
    FPDF_DestroyLibrary();
    return 0;
}
