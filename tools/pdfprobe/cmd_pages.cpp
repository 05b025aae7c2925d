// pdfprobe pages IN OUT (--insert-blank AT,COUNT[,W,H] | --rotate RANGE,DEGREES | --move RANGE,AT |
// --extract RANGE | --delete RANGE): runs a page operation through the document tab's roads and
// saves the result to OUT (for --extract, OUT is the extracted file). AT is 1-based: blank pages
// go before page AT (count + 1 for the end), moved pages behind page AT (0: before the first).
#include <QApplication>
#include <QFileInfo>
#include <QSet>
#include <QString>

#include <cstdio>

#include "app/util/pagerange.h"
#include "document/qpdfdocument.h"
#include "pages/pageorganisation.h"
#include "panels/documentpanels.h"
#include "tabs/qtabpage.h"
#include "tools/pdfprobe/exportdocument.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

QList<int> Pages(const QString& range, int count, bool* ok) {
    QList<int> pages;
    for (int n : ParsePageRange(range, ok, count))
        pages << n - 1;
    return pages;
}

}  // namespace

int PdfProbe_pages(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    std::string blank, rotate, move, extract, remove;
    PdfProbeTakeOption(args, "--insert-blank", &blank);
    PdfProbeTakeOption(args, "--rotate", &rotate);
    PdfProbeTakeOption(args, "--move", &move);
    PdfProbeTakeOption(args, "--extract", &extract);
    PdfProbeTakeOption(args, "--delete", &remove);
    const int given = !blank.empty() + !rotate.empty() + !move.empty() + !extract.empty() + !remove.empty();
    if (args.size() != 2 || given != 1)
        return PdfProbeUsage("pdfprobe pages IN OUT (--insert-blank AT,COUNT[,W,H] | --rotate RANGE,DEGREES | "
                             "--move RANGE,AT | --extract RANGE | --delete RANGE)");
    auto app = PdfProbeStartWidgets();
    QTabPage tab(nullptr, false, false, 72);
    if (tab.OpenFile(QString::fromStdString(args[0]), QString()) != 0) {
        fprintf(stderr, "Cannot open %s\n", args[0].c_str());
        return 1;
    }
    // Extracting writes pages of the document as they are: the tab's panels (thumbnails,
    // bookmarks) take no part, and building them costs more than the extraction itself.
    DocumentPanels* panels = extract.empty() ? DocumentPanels::ForTab(&tab) : nullptr;
    if (panels)
        panels->Reload();
    QPDFDocument* document = tab.Document();
    const int count = document->PageCount();
    const QString out = QString::fromStdString(args[1]);
    bool ok = true;
    auto lastComma = [](const std::string& text, QString& head, QString& tail) {
        const QString all = QString::fromStdString(text);
        const int comma = all.lastIndexOf(QLatin1Char(','));
        head = all.left(comma);
        tail = all.mid(comma + 1);
        return comma > 0;
    };
    QString head, tail;
    if (!blank.empty()) {
        const QStringList parts = QString::fromStdString(blank).split(QLatin1Char(','));
        const int at = parts.value(0).toInt();
        const int n = parts.value(1).toInt();
        const float w = parts.size() >= 4 ? parts[2].toFloat() : 612;
        const float h = parts.size() >= 4 ? parts[3].toFloat() : 792;
        ok = at >= 1 && at <= count + 1 && n >= 1;
        if (ok)
            PageOrganisation::InsertBlankPageRun(&tab, at - 1, n, w, h, CFX_FloatRect(0, 0, w, h));
    } else if (!rotate.empty()) {
        ok = lastComma(rotate, head, tail);
        const QList<int> pages = Pages(head, count, &ok);
        if (ok)
            PageOrganisation::RotatePageList(&tab, pages, QTabPage::NormalisedQuarterTurns(tail.toInt()));
    } else if (!move.empty()) {
        ok = lastComma(move, head, tail);
        const QList<int> pages = Pages(head, count, &ok);
        const int at = tail.toInt();
        if (ok)
            ok = PageOrganisation::MovePageList(&tab, pages, std::max(1, at), at > 0);
    } else if (!extract.empty()) {
        PageOrganisation::ExtractRequest request;
        request.path = out;
        request.range = QString::fromStdString(extract);
        request.pages = Pages(request.range, count, &ok);
        QString failed;
        if (ok && !PageOrganisation::WriteExtractedPages(document, request, nullptr, &failed)) {
            if (!document->LastSaveError().isEmpty())
                fprintf(stderr, "Save failed: %s: %s\n", qPrintable(failed), document->LastSaveError().toUtf8().constData());
            else
                fprintf(stderr, "Save failed: cannot write %s\n", qPrintable(failed));
            return 1;
        }
        if (ok)
            printf("Extracted %d page(s) to %s\n", int(request.pages.size()), args[1].c_str());
    } else {
        const QList<int> pages = Pages(QString::fromStdString(remove), count, &ok);
        // The window asks about these two with a message box; here nobody can answer one, so the
        // command says why it stops instead.
        if (ok && QSet<int>(pages.begin(), pages.end()).size() >= count) {
            fprintf(stderr, "%s\n", DocumentPanels::tr("All pages of a document cannot be deleted.").toUtf8().constData());
            return 1;
        }
        // Removed pages are written only by a full save, which breaks the document's signatures.
        const QString signatures = ok ? document->InvalidatedSignaturesText() : QString();
        if (!signatures.isEmpty()) {
            fprintf(stderr, "%s\nThe pages were not deleted.\n", signatures.toUtf8().constData());
            return 1;
        }
        ok = ok && panels && panels->DeletePageList(pages);
    }
    if (!ok) {
        fprintf(stderr, "The operation could not be carried out on %s\n", args[0].c_str());
        return 1;
    }
    if (!extract.empty())
        return 0;
    if (!tab.Save(out, nullptr, false)) {
        if (!document->LastSaveError().isEmpty())
            fprintf(stderr, "Save failed: %s: %s\n", args[1].c_str(), document->LastSaveError().toUtf8().constData());
        else
            fprintf(stderr, "Save failed: cannot write %s\n", args[1].c_str());
        return 1;
    }
    printf("Saved %s (%d pages)\n", args[1].c_str(), document->PageCount());
    return 0;
}
