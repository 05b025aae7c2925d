// Applying redaction marks and saving in full, against mutool run (page.applyRedactions() and
// save) on the same marks in the same run, the two interleaved.
//   bench_redaction [--rounds N] [--work DIR]    the comparison on a generated 50-page file with
//                                                three marks a page over text and an image
//   bench_redaction --child IN OUT               child: open, mark, apply, save in full
// Both sides are timed as whole processes, start-up included.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../common/bench_scroll_area.h"
#include "../common/pdf_file_writer.h"
#include "../common/time_tool.h"
#include "annotations/redactionapplier.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"

namespace {

constexpr int kPages = 50;
// The three marks of every page, PDF user space (x0, y0, x1, y1): over a word of the first line,
// across the middle of the text block and over half the image.
const float kMarks[3][4] = {{100, 700, 180, 725}, {60, 400, 300, 460}, {400, 100, 460, 300}};

// /Length counts the data alone; the newline before endstream is not part of it. An empty dict is
// fine, as the page contents use it.
QByteArray Stream(const QByteArray& dict, const QByteArray& data) {
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// An object's number is its index in the list plus one, and the references in the strings rely on
// that: 1 is the catalog, 2 the page tree, 3 the font, 4 the image. Slot 2 stays empty until the
// page numbers are known.
bool WriteInput(const QString& path) {
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pixels;
    // Three bytes a pixel, each wrapping at 256, give 64 * 64 * 3 = 12288 bytes, as the image's
    // RGB dictionary requires.
    for (int i = 0; i < 64 * 64; ++i)
        pixels += char(i * 7), pixels += char(i * 3), pixels += char(i);
    objects << Stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8",
                      pixels);
    QByteArray kids;
    for (int p = 0; p < kPages; ++p) {
        QByteArray content = "BT /F1 11 Tf 13 TL 60 710 Td\n";
        // The ' operator moves down by the 13-point leading before it shows its string, so the
        // baselines run from 697 down to 710 - 45 * 13 = 125.
        for (int line = 0; line < 45; ++line)
            content += "(Line " + QByteArray::number(line) + " of page " + QByteArray::number(p + 1) +
                       ": some words that a mark may cover, and some that stay) '\n";
        // The image fills the square from (380, 120) to (500, 240); the third mark, x 400 to 460,
        // covers 60 of its 120 points in width.
        content += "ET q 120 0 0 120 380 120 cm /Im1 Do Q\n";
        // Each page takes two numbers, itself and then its contents: the first page is 5 with
        // contents 6, the next 7 and 8. Anything added to the list between this line and the
        // append would break the reference.
        const int number = objects.size() + 1;
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                   "/XObject << /Im1 4 0 R >> >> /Contents " + QByteArray::number(number + 1) + " 0 R >>"
                << Stream("", content);
        kids += QByteArray::number(number) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kPages) + " >>";
    PdfFileWriter file(path);
    for (int i = 0; i < objects.size(); ++i)
        file.Add(i + 1, objects[i]);
    return file.IsOpen() && file.Finish();
}

// Runs as the timed process, with argv[2] as input and argv[3] as output; main checks that both
// are there. Each step that reports failure ends it with exit code 1.
int Child(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    InstallRedactionArea();
    BenchScrollArea area;
    area.resize(900, 1000);
    auto* doc = new QPDFDocument(nullptr, false, false, 72);
    doc->SetScrollArea(&area);
    area.setWidget(doc);
    // The factory is set before loading because the loop below casts each page widget to DocPage
    // and gives up if the cast fails.
    doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocPage(c); });
    if (doc->LoadPDF(QString::fromLocal8Bit(argv[2]), QString()) != 0)
        return 1;
    for (int p = 0; p < doc->PageCount(); ++p) {
        auto* page = qobject_cast<DocPage*>(doc->GetPageWidget(p));
        if (!page)
            return 1;
        page->LoadShapes();
        page->Model().EnsureObjects();
        // The marks go in unflipped, in PDF user space, whereas the mutool script has to turn them
        // over.
        for (const auto& m : kMarks)
            page->CreateRedaction(CFX_FloatRect(m[0], m[1], m[2], m[3]), false);
    }
    // All pages are marked before the single apply, and a failed apply leaves the output unsaved.
    if (!doc->ApplyRedactions() || !doc->SaveFile(QString::fromLocal8Bit(argv[3]), nullptr, false))
        return 1;
    return 0;
}

// Writes the peer's script from the same kMarks, so both sides redact the same areas. The flip
// swaps the two y values to keep the smaller first: 700 to 725 becomes 67 to 92. The 792 must
// match the MediaBox in WriteInput.
QString MutoolScript(const QString& folder) {
    QString script = QStringLiteral("var doc = new PDFDocument(scriptArgs[0]);\n"
                                    "for (var i = 0; i < doc.countPages(); ++i) {\n"
                                    "  var page = doc.loadPage(i);\n");
    // mutool's page space runs downwards from the top of the 792-point page.
    for (const auto& m : kMarks)
        script += QStringLiteral("  page.createAnnotation(\"Redact\").setRect([%1, %2, %3, %4]);\n")
                      .arg(m[0]).arg(792 - m[3]).arg(m[2]).arg(792 - m[1]);
    // Redactions are applied page by page, after the page's three marks exist; the save comes
    // once, after the loop.
    script += QStringLiteral("  page.applyRedactions();\n}\ndoc.save(scriptArgs[1]);\n");
    const QString path = folder + QStringLiteral("/redact.js");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(script.toUtf8());
    return path;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 yields 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before the application object is made, since Child creates its own QApplication and
    // a process may hold only one.
    if (argc >= 4 && QByteArray(argv[1]) == "--child")
        return Child(argc, argv);
    QCoreApplication app(argc, argv);
    int rounds = 5;
    QString work;
    // The bound i + 1 < argc guarantees a value after each option. A round count that is not a
    // number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, atoi(argv[++i]));
        else if (QByteArray(argv[i]) == "--work")
            work = QString::fromLocal8Bit(argv[++i]);
    }
    // The temporary folder goes away at exit with its files; --work keeps the input, script and
    // outputs for inspection.
    QTemporaryDir temp;
    if (work.isEmpty())
        work = temp.path();
    QDir().mkpath(work);
    const QString input = work + QStringLiteral("/input.pdf");
    if (!WriteInput(input)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(input));
        return 1;
    }
    const QString script = MutoolScript(work);
    // The benchmark starts its own executable again for each of our runs, so start-up counts as it
    // does for mutool.
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> ours, peer;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(TimeTool(self, {QStringLiteral("--child"), input, work + QStringLiteral("/ours.pdf")}));
        peer.push_back(TimeTool(QStringLiteral("mutool"), {QStringLiteral("run"), script, input,
                                                            work + QStringLiteral("/mutool.pdf")}));
    }
    const double a = Median(ours), b = Median(peer);
    // Each round writes to the same two paths, so the sizes are those of the files left after the
    // last round.
    const qint64 ourSize = QFileInfo(work + QStringLiteral("/ours.pdf")).size();
    const qint64 peerSize = QFileInfo(work + QStringLiteral("/mutool.pdf")).size();
    printf("bench_redaction: %d pages, 3 marks a page, %d rounds: ours %.3f s, mutool %.3f s, ratio %.2fx "
           "(goal at most 1.0x); files ours %lld bytes, mutool %lld bytes\n",
           kPages, rounds, a, b, b > 0 ? a / b : 0.0, static_cast<long long>(ourSize),
           static_cast<long long>(peerSize));
    return 0;
}
