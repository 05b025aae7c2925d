// pdfprobe pages IN OUT (--insert-blank AT,COUNT[,W,H] | --rotate RANGE,DEGREES | --move RANGE,AT |
// --extract RANGE | --delete RANGE): runs a page operation on the document model and saves the
// result to OUT, with the GUI application alone, in the model's module; --extract writes the pages
// of RANGE to OUT with their bookmarks, as the window's Extract Pages does. AT is 1-based: blank
// pages go before page AT (count + 1 for the end), moved pages behind page AT (0: before the
// first).
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "app/util/pagerange.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/pageextraction.h"
#include "model/pageoperations.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

QList<int> Pages(const QString& range, int count, bool* ok) {
    QList<int> pages;
    for (int n : ParsePageRange(range, ok, count))
        pages << n - 1;
    return pages;
}

// Degrees as clockwise quarter turns, 0-3 (negative degrees turn the other way), as the tab turns.
int QuarterTurns(int degrees) {
    return ((degrees / 90) % 4 + 4) % 4;
}

bool HasFormWidgets(CPDF_Dictionary* page) {
    CPDF_Array* annots = page ? page->GetArrayBy("Annots") : nullptr;
    for (int i = 0; annots && i < annots->GetCount(); ++i)
        if (CPDF_Dictionary* annot = annots->GetDictAt(i); annot && annot->GetNameBy("Subtype") == "Widget")
            return true;
    return false;
}

// Extracting writes pages of the document as they are, with their bookmarks, through the body
// of the window's Extract Pages.
int ExtractPages(DocumentModel& model, const PdfProbeArgs& args, const std::string& range) {
    bool ok = true;
    PageExtraction::Request request;
    request.path = QString::fromStdString(args[1]);
    request.range = QString::fromStdString(range);
    request.pages = Pages(request.range, model.Document()->GetPageCount(), &ok);
    QString failed;
    if (!ok) {
        fprintf(stderr, "The operation could not be carried out on %s\n", args[0].c_str());
        return 1;
    }
    if (!PageExtraction::WriteExtractedPages(model, request, nullptr, &failed)) {
        if (!model.LastSaveError().isEmpty())
            fprintf(stderr, "Save failed: %s: %s\n", qPrintable(failed), model.LastSaveError().toUtf8().constData());
        else
            fprintf(stderr, "Save failed: cannot write %s\n", qPrintable(failed));
        return 1;
    }
    printf("Extracted %d page(s) to %s\n", int(request.pages.size()), args[1].c_str());
    return 0;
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
    auto app = PdfProbeStartGui();
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    // The model's own pages carry the form layer the window's save groups fields through; the
    // pages with fields load as the window loads them on opening, so that fields without an
    // appearance get one.
    EnginePageSet& own = model.EnginePages();
    for (int i = 0; i < own.Count(); ++i)
        if (HasFormWidgets(model.Document()->GetPage(i)))
            own.EnginePage(i);
    if (!extract.empty())
        return ExtractPages(model, args, extract);
    const int count = model.Document()->GetPageCount();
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
            PageOperations::InsertBlankPageRun(model, at - 1, n, w, h, CFX_FloatRect(0, 0, w, h));
    } else if (!rotate.empty()) {
        ok = lastComma(rotate, head, tail);
        const QList<int> pages = Pages(head, count, &ok);
        if (ok)
            PageOperations::RotatePages(model, pages, QuarterTurns(tail.toInt()));
    } else if (!move.empty()) {
        ok = lastComma(move, head, tail);
        const QList<int> pages = Pages(head, count, &ok);
        const int at = tail.toInt();
        const QList<int> order =
            ok ? PageOperations::MovedOrderInListOrder(count, pages, std::max(0, std::max(1, at) - 1), at > 0)
               : QList<int>();
        ok = !order.isEmpty() && PageOperations::ApplyPageOrder(model, order);
    } else {
        const QList<int> pages = Pages(QString::fromStdString(remove), count, &ok);
        // The window asks about these in its boxes; here nobody can answer one, so the command
        // says why it stops and writes nothing.
        const PageDeletionCheck check = ok ? CheckPageDeletion(model.Document(), pages) : PageDeletionCheck();
        if (check.verdict == PageDeletionCheck::Refused) {
            fprintf(stderr, "%s\n", check.reason.toUtf8().constData());
            return 1;
        }
        if (check.verdict == PageDeletionCheck::BreaksSignatures) {
            fprintf(stderr, "%s\nThe pages were not deleted.\n", check.reason.toUtf8().constData());
            return 1;
        }
        ok = ok && check.verdict == PageDeletionCheck::Allowed && PageOperations::DeletePages(model, check.pages);
    }
    if (!ok) {
        fprintf(stderr, "The operation could not be carried out on %s\n", args[0].c_str());
        return 1;
    }
    if (!PdfProbeSaveModel(model, args[1], "Save failed:", "Save failed: cannot write"))
        return 1;
    printf("Saved %s (%d pages)\n", args[1].c_str(), model.Document()->GetPageCount());
    return 0;
}
