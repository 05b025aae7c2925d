// pdfprobe decorate IN OUT (--header TEXT | --footer TEXT | --watermark TEXT | --background FILE
// | --bates PREFIX,START,DIGITS) [--pages RANGE] [--position tl|tc|tr|bl|bc|br|center]
// [--opacity P]: applies one decoration through the controller operations the decoration
// dialogs' OK uses, with the dialogs' defaults, and saves. pdfprobe decorations FILE lists the
// decorations the program recognises (kind, pages, key) as JSON; pdfprobe undecorate IN OUT
// [--kind header|watermark|background] removes them.
#include <QApplication>
#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

#include "app/fonts/sysfontlist.h"
#include "app/util/pagerange.h"
#include "document/headerfootermacros.h"
#include "document/pagedecorations.h"
#include "document/qpdfdocument.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "tools/pdfprobe/exportdocument.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

QList<sys_font_list_t>* InstalledFonts() {
    static QList<sys_font_list_t> fonts;
    if (fonts.isEmpty()) {
        ScanFontFolders(&fonts, QCoreApplication::applicationDirPath());
        SortFontList(&fonts);
    }
    return &fonts;
}

bool Save(QPDFDocument* document, const std::string& out) {
    if (!document->SaveFile(QString::fromStdString(out), nullptr, false)) {
        if (!document->LastSaveError().isEmpty())
            fprintf(stderr, "Cannot save %s: %s\n", out.c_str(), document->LastSaveError().toUtf8().constData());
        else
            fprintf(stderr, "Cannot save %s\n", out.c_str());
        return false;
    }
    return true;
}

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
    const int kinds = int(hasHeader) + int(hasFooter) + int(hasWatermark) + int(hasBackground) + int(hasBates);
    if (args.size() != 2 || kinds != 1)
        return PdfProbeUsage("pdfprobe decorate IN OUT (--header TEXT | --footer TEXT | --watermark TEXT | "
                             "--background FILE | --bates PREFIX,START,DIGITS) [--pages RANGE] "
                             "[--position tl|tc|tr|bl|bc|br|center] [--opacity P]");
    auto app = PdfProbeStartWidgets();
    PdfProbeDocumentView view;
    if (!view.Open(args[0]))
        return 1;
    QPDFDocument* document = view.Document();
    document->SetFontList(InstalledFonts());
    QList<int> pages;
    if (hasRange) {
        bool ok = false;
        for (int page : ParsePageRange(QString::fromStdString(range), &ok, document->PageCount()))
            pages << page - 1;
        if (!ok || pages.isEmpty()) {
            fprintf(stderr, "The page range %s is not in the document (%d pages)\n", range.c_str(),
                    document->PageCount());
            return 1;
        }
    } else {
        for (int i = 0; i < document->PageCount(); ++i)
            pages << i;
    }
    const QString place = QString::fromStdString(position);
    bool applied = false;
    // The decoration adds to the pages: the saved file keeps what they hold now.
    document->TakeSaveGuard(false, true);
    if (hasHeader || hasFooter || hasBates) {
        headers_and_footers d;
        d.leftMargin = d.rightMargin = 72;
        d.topMargin = d.bottomMargin = 36;
        d.fontSize = 10;
        d.color = Qt::black;
        d.fontFamily = QStringLiteral("Liberation Sans");
        QString text = QString::fromStdString(hasHeader ? header : footer);
        if (hasBates) {
            const QStringList parts = QString::fromStdString(bates).split(QLatin1Char(','));
            text = QStringLiteral("<<") +
                   MakeBatesMacro(parts.value(2, QStringLiteral("6")).toInt(), parts.value(1, QStringLiteral("1")).toInt(),
                                  parts.value(0), QString()) +
                   QStringLiteral(">>");
        }
        // The box: left, centre or right of the header or footer band.
        const bool top = hasHeader ? !place.startsWith(QLatin1Char('b')) : place.startsWith(QLatin1Char('t'));
        const int column = place.endsWith(QLatin1Char('l')) ? 0 : place.endsWith(QLatin1Char('r')) ? 2 : 1;
        d.GetText((top ? 0 : 3) + column) = text;
        applied = document->CreateHeaderFooter(pages, d, 0, -1, nullptr);
    } else {
        DecorationOptionsBase* shared = nullptr;
        WatermarkOptions w;
        BackgroundOptions b;
        shared = hasWatermark ? static_cast<DecorationOptionsBase*>(&w) : &b;
        shared->opacity = hasOpacity ? QString::fromStdString(opacity).toInt() : (hasWatermark ? 50 : 100);
        shared->verticalAlignment = place.startsWith(QLatin1Char('t')) ? 0 : place.startsWith(QLatin1Char('b')) ? 2 : 1;
        shared->horizontalAlignment = place.endsWith(QLatin1Char('l')) ? 0 : place.endsWith(QLatin1Char('r')) ? 2 : 1;
        if (hasWatermark) {
            w.text = QString::fromStdString(watermark);
            w.fontName = QStringLiteral("Liberation Sans");
            w.fontSize = 48;
            applied = document->CreateWatermark(pages, w, -1, nullptr, nullptr);
        } else {
            const QString source = QString::fromStdString(background);
            const QColor colour(source);
            if (colour.isValid()) {
                b.color = colour;
            } else {
                b.fromFile = true;
                b.filePath = source;
            }
            b.background = true;
            applied = document->CreateBackground(pages, b, -1, nullptr, nullptr);
        }
    }
    if (!applied) {
        fprintf(stderr, "The decoration could not be applied\n");
        return 1;
    }
    return Save(document, args[1]) ? 0 : 1;
}

int PdfProbe_decorations(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    if (args.size() != 1)
        return PdfProbeUsage("pdfprobe decorations FILE");
    auto app = PdfProbeStartWidgets();
    PdfProbeDocumentView view;
    if (!view.Open(args[0]))
        return 1;
    QPDFDocument* document = view.Document();
    // key -> (kind, pages), in key order.
    QMap<QString, QPair<int, QJsonArray>> found;
    for (int i = 0; i < document->PageCount(); ++i) {
        PageWidget* widget = document->GetPageWidget(i);
        if (widget)
            widget->LoadShapes();
        CPDF_Page* page = widget ? widget->GetEnginePage() : nullptr;
        if (!page)
            continue;
        if (!page->IsParsed())
            page->ParseContent();
        for (const auto& object : *page->GetPageObjectList()) {
            if (!object || !object->IsForm())
                continue;
            const auto* form = static_cast<const CPDF_FormObject*>(object.get());
            if (form->GetDecorationKind() <= 0)
                continue;
            QPair<int, QJsonArray>& row = found[DecorationKey(form)];
            row.first = form->GetDecorationKind();
            if (row.second.isEmpty() || row.second.last().toInt() != i + 1)
                row.second.append(i + 1);
        }
    }
    QJsonArray list;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        list.append(QJsonObject{{"kind", KindName(it->first)}, {"pages", it->second}, {"key", it.key()}});
    printf("%s\n", QJsonDocument(list).toJson(QJsonDocument::Indented).constData());
    return 0;
}

int PdfProbe_undecorate(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    std::string kindText;
    const bool hasKind = PdfProbeTakeOption(args, "--kind", &kindText);
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe undecorate IN OUT [--kind header|watermark|background]");
    auto app = PdfProbeStartWidgets();
    PdfProbeDocumentView view;
    if (!view.Open(args[0]))
        return 1;
    QPDFDocument* document = view.Document();
    QList<int> kinds = {CPDF_FormObject::kHeader, CPDF_FormObject::kWatermark, CPDF_FormObject::kBackground};
    if (hasKind) {
        const int kind = kindText == "header" ? 1 : kindText == "watermark" ? 2 : kindText == "background" ? 3 : 0;
        if (!kind)
            return PdfProbeUsage("pdfprobe undecorate IN OUT [--kind header|watermark|background]");
        kinds = {kind};
    }
    document->TakeSaveGuard(true, true);
    for (int kind : kinds)
        document->DeleteDecorations(-1, -1, QString(), nullptr, kind);
    return Save(document, args[1]) ? 0 : 1;
}
