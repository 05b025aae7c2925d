/*
 * Builds one table entry per page format, each holding two closures bound to the same
 * PageExportFormat. The dialog closure works from a tab's document and current page, while the
 * writer closure turns a request's option map into PageExportOptions and calls ExportPages on the
 * model's pages. RegisterTableExports only stores the closures; the work happens when they are
 * called.
 */
#include "convert/tables/tableexportformats.h"

#include <QFileInfo>
#include <QObject>

#include "convert/tables/pageexports.h"
#include "document/qpdfdocument.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/exportformats.h"
#include "pageview/enginepageexports.h"
#include "tabs/qtabpage.h"

namespace {

std::function<void(QWidget*)> Dialog(PageExportFormat format) {
    return [format](QWidget* widget) {
        auto* tab = qobject_cast<QTabPage*>(widget);
        QPDFDocument* document = tab ? tab->Document() : nullptr;
        // A null widget, one that is no QTabPage, or a tab without a document ends here without a
        // dialog.
        if (!document)
            return;
        DialogPageExportRunner().Run(format, tab, document, document->CurrentPage(),
                                     QFileInfo(tab->GetFilePath()).completeBaseName());
    };
}

std::function<ExportResult(DocumentModel&, const ExportRequest&)> Writer(PageExportFormat format) {
    return [format](DocumentModel& model, const ExportRequest& request) {
        PageExportOptions options;
        const QVariantMap& o = request.options;
        // Without this key the default in PageExportOptions stays. The word "tab" becomes a tab
        // character; other text, such as ";", passes unchanged.
        if (o.contains(QStringLiteral("separator"))) {
            const QString separator = o.value(QStringLiteral("separator")).toString();
            options.separator = separator == QLatin1String("tab") ? QStringLiteral("\t") : separator;
        }
        // A missing key reads as 0 here and as false for the flags below.
        options.worksheetMode = o.value(QStringLiteral("mode")).toInt();
        options.exportOtherContent = o.value(QStringLiteral("other")).toBool();
        options.fillEmptyLines = o.value(QStringLiteral("fill")).toBool();
        ExportResult result;
        EnginePageExports source(model.EnginePages());
        result.ok =
            ExportPages(format, source, request.path, request.pages, options, &result.written, &result.error);
        return result;
    };
}

}  // namespace

void RegisterTableExports() {
    const auto entry = [](const char* id, const QString& name, const char* action,
                          const QList<ExportOption>& options, PageExportFormat format) {
        ExportFormats::Register({QLatin1String(id), name, QStringList{QLatin1String(id)},
                                 QLatin1String(action), options, Dialog(format), Writer(format)});
    };
    // The middle strings, here "mode" and "other", are the keys Writer looks up, so change both
    // together.
    entry("xlsx", QObject::tr("Pages to Excel"), "actionExportToExcel",
          {{QStringLiteral("--mode"), QStringLiteral("mode"), QStringLiteral("N")},
           {QStringLiteral("--other"), QStringLiteral("other"), QString()}},
          PageExportFormat::Excel);
    entry("csv", QObject::tr("Pages to CSV"), "actionExportToCSV",
          {{QStringLiteral("--separator"), QStringLiteral("separator"), QStringLiteral("S")}},
          PageExportFormat::Csv);
    entry("docx", QObject::tr("Pages to Word"), "actionExportToWord",
          {{QStringLiteral("--fill"), QStringLiteral("fill"), QString()}}, PageExportFormat::Word);
}
