// pdfprobe redact IN OUT --page N --rect X0,Y0,X1,Y1 [--rect ...] [--overlay-text T]: marks the
// areas (PDF user space of page N, 1-based) for redaction, applies them as Document ▸ Redaction ▸
// Apply Redactions does and saves OUT in full. Exit 1 with the reason when nothing was written.
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

#include "annotations/redactionapplier.h"
#include "app/settings/globalsettings.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "pageview/engineredactions.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_redact(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    const char usage[] = "pdfprobe redact IN OUT --page N --rect X0,Y0,X1,Y1 [--rect ...] [--overlay-text T]";
    const int page = PdfProbeTakePageNumber(args);
    std::vector<CFX_FloatRect> areas;
    std::string value;
    while (PdfProbeTakeOption(args, "--rect", &value)) {
        const QStringList parts = QString::fromStdString(value).split(QLatin1Char(','));
        bool ok = parts.size() == 4;
        float v[4] = {};
        for (int i = 0; ok && i < 4; ++i)
            v[i] = parts[i].toFloat(&ok);
        if (!ok)
            return PdfProbeUsage(usage);
        CFX_FloatRect area(v[0], v[1], v[2], v[3]);
        area.Normalize();
        areas.push_back(area);
    }
    std::string overlay;
    const bool withOverlay = PdfProbeTakeOption(args, "--overlay-text", &overlay);
    if (args.size() != 2 || page < 1 || areas.empty())
        return PdfProbeUsage(usage);
    // The document model's own pages, with the GUI application alone: the overlay text is laid
    // out with Qt's fonts, and no page view is made.
    auto app = PdfProbeStartGui();
    InstallRedactionArea();
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    EnginePageSet& pages = model.EnginePages();
    if (page > pages.Count()) {
        fprintf(stderr, "Page %d is not in the document (%d pages)\n", page, pages.Count());
        return 1;
    }
    EnginePageRedactions redactions(pages, model.Document());
    for (const CFX_FloatRect& area : areas)
        redactions.Mark(page - 1, area);
    // The overlay settings hold for this run only.
    GlobalSettings* settings = GlobalSettings::Instance();
    const bool overlayBefore = GlobalSettings::GetRedactedOverlayText(settings);
    const QString textBefore = GlobalSettings::GetRedactedText(settings);
    GlobalSettings::SetRedactedOverlayText(settings, withOverlay);
    GlobalSettings::SetRedactedText(settings, QString::fromStdString(overlay));
    QString error;
    // Redaction cuts content and may clear the values of fields under the marks.
    model.TakeSaveGuard(true, false);
    const bool applied = redactions.Apply(nullptr, &error);
    GlobalSettings::SetRedactedOverlayText(settings, overlayBefore);
    GlobalSettings::SetRedactedText(settings, textBefore);
    if (!applied) {
        fprintf(stderr, "%s\n", error.isEmpty() ? "Nothing to redact" : error.toUtf8().constData());
        return 1;
    }
    return PdfProbeSaveModel(model, args[1], "Cannot write") ? 0 : 1;
}
