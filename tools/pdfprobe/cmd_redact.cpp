// pdfprobe redact IN OUT --page N --rect X0,Y0,X1,Y1 [--rect ...] [--overlay-text T]: marks the
// areas (PDF user space of page N, 1-based) for redaction, applies them as Document ▸ Redaction ▸
// Apply Redactions does and saves OUT in full. Exit 1 with the reason when nothing was written.
#include <QApplication>
#include <QStringList>

#include <cstdio>

#include "annotations/redactionapplier.h"
#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "pageview/docpage.h"
#include "tools/pdfprobe/exportdocument.h"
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
    auto app = PdfProbeStartWidgets();
    InstallRedactionArea();
    PdfProbeDocumentView view;
    if (!view.Open(args[0]))
        return 1;
    QPDFDocument* doc = view.Document();
    auto* target = qobject_cast<DocPage*>(doc->GetPageWidget(page - 1));
    if (!target) {
        fprintf(stderr, "Page %d is not in the document (%d pages)\n", page, doc->PageCount());
        return 1;
    }
    target->LoadShapes();
    target->EnsureShapeList();
    for (const CFX_FloatRect& area : areas)
        target->CreateRedaction(area, false);
    // The overlay settings hold for this run only.
    GlobalSettings* settings = GlobalSettings::Instance();
    const bool overlayBefore = GlobalSettings::GetRedactedOverlayText(settings);
    const QString textBefore = GlobalSettings::GetRedactedText(settings);
    GlobalSettings::SetRedactedOverlayText(settings, withOverlay);
    GlobalSettings::SetRedactedText(settings, QString::fromStdString(overlay));
    QString error;
    // Redaction cuts content and may clear the values of fields under the marks.
    doc->TakeSaveGuard(true, false);
    const bool applied = doc->ApplyRedactions(&error);
    GlobalSettings::SetRedactedOverlayText(settings, overlayBefore);
    GlobalSettings::SetRedactedText(settings, textBefore);
    if (!applied) {
        fprintf(stderr, "%s\n", error.isEmpty() ? "Nothing to redact" : error.toUtf8().constData());
        return 1;
    }
    if (!doc->SaveFile(QString::fromStdString(args[1]), nullptr, false)) {
        if (!doc->LastSaveError().isEmpty())
            fprintf(stderr, "Cannot write %s: %s\n", args[1].c_str(), doc->LastSaveError().toUtf8().constData());
        else
            fprintf(stderr, "Cannot write %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}
