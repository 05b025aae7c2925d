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
        if (o.contains(QStringLiteral("separator"))) {
            const QString separator = o.value(QStringLiteral("separator")).toString();
            options.separator = separator == QLatin1String("tab") ? QStringLiteral("\t") : separator;
        }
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
    ExportFormat excel;
    excel.id = QStringLiteral("xlsx");
    excel.name = QObject::tr("Pages to Excel");
    excel.suffixes = QStringList{QStringLiteral("xlsx")};
    excel.action = QStringLiteral("actionExportToExcel");
    excel.options = {{QStringLiteral("--mode"), QStringLiteral("mode"), QStringLiteral("N")},
                     {QStringLiteral("--other"), QStringLiteral("other"), QString()}};
    excel.dialog = Dialog(PageExportFormat::Excel);
    excel.write = Writer(PageExportFormat::Excel);
    ExportFormats::Register(excel);

    ExportFormat csv;
    csv.id = QStringLiteral("csv");
    csv.name = QObject::tr("Pages to CSV");
    csv.suffixes = QStringList{QStringLiteral("csv")};
    csv.action = QStringLiteral("actionExportToCSV");
    csv.options = {{QStringLiteral("--separator"), QStringLiteral("separator"), QStringLiteral("S")}};
    csv.dialog = Dialog(PageExportFormat::Csv);
    csv.write = Writer(PageExportFormat::Csv);
    ExportFormats::Register(csv);

    ExportFormat word;
    word.id = QStringLiteral("docx");
    word.name = QObject::tr("Pages to Word");
    word.suffixes = QStringList{QStringLiteral("docx")};
    word.action = QStringLiteral("actionExportToWord");
    word.options = {{QStringLiteral("--fill"), QStringLiteral("fill"), QString()}};
    word.dialog = Dialog(PageExportFormat::Word);
    word.write = Writer(PageExportFormat::Word);
    ExportFormats::Register(word);
}
