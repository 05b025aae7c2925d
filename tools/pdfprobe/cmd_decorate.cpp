// pdfprobe decorate IN OUT (--header TEXT | --footer TEXT | --watermark TEXT | --background FILE
// | --bates PREFIX,START,DIGITS) [--pages RANGE] [--position tl|tc|tr|bl|bc|br|center]
// [--opacity P]: applies one decoration through the controller operations the decoration
// dialogs' OK uses, with the dialogs' defaults, and saves. pdfprobe decorations FILE lists the
// decorations the program recognises (kind, pages, key) as JSON; pdfprobe undecorate IN OUT
// [--kind header|watermark|background] removes them.
#include <QColor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

#include "app/fonts/sysfontlist.h"
#include "app/util/pagerange.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "model/enginepageset.h"
#include "model/documentdecorations.h"
#include "model/documentmodel.h"
#include "model/headerfootermacros.h"
#include "model/pagedecorations.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// Carries three commands that add, list and remove page decorations. Adding and removing follow
// one path: options are taken out of a copy of the arguments until two file names are left, the
// GUI application starts, the model opens the input, its decorations object makes the change, and
// the result is saved under the second name. Listing changes nothing: it walks the page objects
// itself and groups the form objects that carry a decoration kind by their key. The exit code is 1
// when opening, applying or saving fails.
const char* KindName(int kind) {
    switch (kind) {
        case CPDF_FormObject::kHeader: return "header";
        case CPDF_FormObject::kWatermark: return "watermark";
        case CPDF_FormObject::kBackground: return "background";
        case CPDF_FormObject::kBatesN: return "bates";
        default: return "other";
    }
}

}  // namespace

int PdfProbe_decorate(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    std::string header, footer, watermark, background, bates, range, position, opacity;
    const bool hasHeader = PdfProbeTakeOption(args, "--header", &header);
    const bool hasFooter = PdfProbeTakeOption(args, "--footer", &footer);
    const bool hasWatermark = PdfProbeTakeOption(args, "--watermark", &watermark);
    const bool hasBackground = PdfProbeTakeOption(args, "--background", &background);
    const bool hasBates = PdfProbeTakeOption(args, "--bates", &bates);
    const bool hasRange = PdfProbeTakeOption(args, "--pages", &range);
    PdfProbeTakeOption(args, "--position", &position);
    const bool hasOpacity = PdfProbeTakeOption(args, "--opacity", &opacity);
    // Exactly one kind may be given: --header together with --footer makes 2 and, like none at
    // all, ends in the usage text.
    const int kinds = int(hasHeader) + int(hasFooter) + int(hasWatermark) + int(hasBackground) + int(hasBates);
    if (args.size() != 2 || kinds != 1)
        return PdfProbeUsage("pdfprobe decorate IN OUT (--header TEXT | --footer TEXT | --watermark TEXT | "
                             "--background FILE | --bates PREFIX,START,DIGITS) [--pages RANGE] "
                             "[--position tl|tc|tr|bl|bc|br|center] [--opacity P]");
    // Declared before the model and therefore destroyed after it, so the application outlives what
    // was built on it.
    auto app = PdfProbeStartGui();
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    model.SetFontList(PdfProbeInstalledFonts());
    const int pageCount = model.EnginePages().Count();
    QList<int> pages;
    if (hasRange) {
        bool ok = false;
        // The command line counts pages from 1 and the model from 0, so 2-3 becomes 1 and 2.
        for (int page : ParsePageRange(QString::fromStdString(range), &ok, pageCount))
            pages << page - 1;
        // An empty list is refused as well; it would otherwise go on as a decoration for no page.
        if (!ok || pages.isEmpty()) {
            fprintf(stderr, "The page range %s is not in the document (%d pages)\n", range.c_str(),
                    pageCount);
            return 1;
        }
    } else {
        for (int i = 0; i < pageCount; ++i)
            pages << i;
    }
    const QString place = QString::fromStdString(position);
    bool applied = false;
    // The decoration adds to the pages: the saved file keeps what they hold now.
    model.TakeSaveGuard(false, true);
    if (hasHeader || hasFooter || hasBates) {
        headers_and_footers d;
        d.leftMargin = d.rightMargin = 72;
        d.topMargin = d.bottomMargin = 36;
        d.fontSize = 10;
        d.color = Qt::black;
        d.fontFamily = QStringLiteral("Liberation Sans");
        QString text = QString::fromStdString(hasHeader ? header : footer);
        if (hasBates) {
            // ABC,100,5 gives prefix ABC, start 100 and 5 digits. Parts left out take their
            // defaults, so ABC alone starts at 1 with 6 digits, while a part that is present but
            // not a number becomes 0. The prefix itself cannot hold a comma.
            const QStringList parts = QString::fromStdString(bates).split(QLatin1Char(','));
            text = QStringLiteral("<<") +
                   MakeBatesMacro(parts.value(2, QStringLiteral("6")).toInt(), parts.value(1, QStringLiteral("1")).toInt(),
                                  parts.value(0), QString()) +
                   QStringLiteral(">>");
        }
        // The box: left, centre or right of the header or footer band.
        const bool top = hasHeader ? !place.startsWith(QLatin1Char('b')) : place.startsWith(QLatin1Char('t'));
        const int column = place.endsWith(QLatin1Char('l')) ? 0 : place.endsWith(QLatin1Char('r')) ? 2 : 1;
        // Boxes 0 to 2 form the header band and 3 to 5 the footer band. Without a position a
        // header goes to box 1 and a footer to box 4; bl means box 3 even with --header.
        d.GetText((top ? 0 : 3) + column) = text;
        applied = model.Decorations().CreateHeaderFooter(pages, d, 0, -1);
    } else {
        DecorationOptionsBase* shared = nullptr;
        WatermarkOptions w;
        BackgroundOptions b;
        // What is written through shared lands in w or b, whichever is passed on below. The cast
        // is needed because the two pointer types have no common type for the conditional
        // operator.
        shared = hasWatermark ? static_cast<DecorationOptionsBase*>(&w) : &b;
        // Without --opacity a watermark gets 50 and a background 100; text that is not a number
        // becomes 0.
        shared->opacity = hasOpacity ? QString::fromStdString(opacity).toInt() : (hasWatermark ? 50 : 100);
        shared->verticalAlignment = place.startsWith(QLatin1Char('t')) ? 0 : place.startsWith(QLatin1Char('b')) ? 2 : 1;
        shared->horizontalAlignment = place.endsWith(QLatin1Char('l')) ? 0 : place.endsWith(QLatin1Char('r')) ? 2 : 1;
        if (hasWatermark) {
            w.text = QString::fromStdString(watermark);
            w.fontName = QStringLiteral("Liberation Sans");
            w.fontSize = 48;
            applied = model.Decorations().CreateWatermark(pages, w, -1, nullptr);
        } else {
            const QString source = QString::fromStdString(background);
            // Names such as red and notations such as #ffcc00 make a valid colour; anything else
            // is taken as a file path. A file whose bare name is also a colour name counts as the
            // colour.
            const QColor colour(source);
            if (colour.isValid()) {
                b.color = colour;
            } else {
                b.fromFile = true;
                b.filePath = source;
            }
            b.background = true;
            applied = model.Decorations().CreateBackground(pages, b, -1, nullptr);
        }
    }
    // Returning here skips the save, so no output is written for a decoration that failed.
    if (!applied) {
        fprintf(stderr, "The decoration could not be applied\n");
        return 1;
    }
    return PdfProbeSaveModel(model, args[1]) ? 0 : 1;
}

int PdfProbe_decorations(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    if (args.size() != 1)
        return PdfProbeUsage("pdfprobe decorations FILE");
    auto app = PdfProbeStartGui();
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    EnginePageSet& pages = model.EnginePages();
    // key -> (kind, pages), in key order.
    QMap<QString, QPair<int, QJsonArray>> found;
    for (int i = 0; i < pages.Count(); ++i) {
        CPDF_Page* page = pages.EnginePage(i);
        if (!page)
            continue;
        // The object list is filled by parsing; an unparsed page would look as if it had no
        // decorations.
        if (!page->IsParsed())
            page->ParseContent();
        for (const auto& object : *page->GetPageObjectList()) {
            if (!object || !object->IsForm())
                continue;
            const auto* form = static_cast<const CPDF_FormObject*>(object.get());
            if (form->GetDecorationKind() <= 0)
                continue;
            // Objects with the same key share a row, also across pages. The first one creates it
            // with an empty page list.
            QPair<int, QJsonArray>& row = found[DecorationKey(form)];
            row.first = form->GetDecorationKind();
            // Pages are visited in rising order, so looking at the last entry is enough to list
            // each page once: two objects on page 1 and one on page 3 give [1, 3].
            if (row.second.isEmpty() || row.second.last().toInt() != i + 1)
                row.second.append(i + 1);
        }
    }
    QJsonArray list;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        list.append(QJsonObject{{"kind", KindName(it->first)}, {"pages", it->second}, {"key", it.key()}});
    // The temporary byte array lives until printf returns, so the pointer stays valid. A document
    // without decorations prints an empty array.
    printf("%s\n", QJsonDocument(list).toJson(QJsonDocument::Indented).constData());
    return 0;
}

int PdfProbe_undecorate(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    std::string kindText;
    const bool hasKind = PdfProbeTakeOption(args, "--kind", &kindText);
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe undecorate IN OUT [--kind header|watermark|background]");
    auto app = PdfProbeStartGui();
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    QList<int> kinds = {CPDF_FormObject::kHeader, CPDF_FormObject::kWatermark, CPDF_FormObject::kBackground};
    if (hasKind) {
        // 0 stands for an unknown word and leads to the usage text before anything is removed or
        // saved.
        const int kind = kindText == "header" ? 1 : kindText == "watermark" ? 2 : kindText == "background" ? 3 : 0;
        if (!kind)
            return PdfProbeUsage("pdfprobe undecorate IN OUT [--kind header|watermark|background]");
        kinds = {kind};
    }
    model.TakeSaveGuard(true, true);
    // Each kind is removed by its own call and no result is looked at, so a document that had
    // nothing to remove is still saved under the second name.
    for (int kind : kinds)
        model.Decorations().DeleteDecorations(-1, -1, QString(), kind);
    return PdfProbeSaveModel(model, args[1]) ? 0 : 1;
}
