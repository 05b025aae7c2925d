// pdfprobe tables IN --page N: the ruled tables the table exports find on page N (1-based) of its
// 300-dpi rendering, as JSON: each table's box and its cells' corners in image pixels.
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include "convert/tables/exportdocument.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "pageview/enginepageexports.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// Lists the tables of the pages handed over instead of writing them.
class TableListing : public TableExportJob {
public:
    // The base class gets an empty output path because the listing writes no file; pages holds
    // zero-based indexes.
    TableListing(const QList<int>& pages) : TableExportJob(QString(), pages, false) {}
    using TableExportJob::AddTables;
    // Each call replaces result instead of adding to it, which is enough because the command hands
    // over a single page.
    void AddTables(const std::vector<TableRegion>& regions, const PageInfo& info) override {
        QJsonArray list;
        for (const TableRegion& region : regions) {
            Table table(region);
            table.TranslateCells();
            QJsonArray cells;
            for (const CellVariant& v : table.Cells()) {
                QJsonArray corners;
                // Corners are rounded to a tenth of a pixel: 12.34 becomes qRound(123.4) / 10.0,
                // which is 12.3.
                for (const cv::Point2f& p : CellBase(v).corners)
                    corners.append(QJsonArray{qRound(p.x * 10) / 10.0, qRound(p.y * 10) / 10.0});
                cells.append(corners);
            }
            // Unlike the corners, the box is given unrounded.
            const QRectF& r = region.rect;
            list.append(QJsonObject{{"rect", QJsonArray{r.x(), r.y(), r.width(), r.height()}},
                                    {"cellCount", int(cells.size())},
                                    {"cells", cells}});
        }
        result = QJsonObject{{"page", info.pageIndex + 1},
                             {"imageSize", QJsonArray{info.imageSize.width(), info.imageSize.height()}},
                             {"tables", list}};
    }
    // Reports success with nothing written, since the outcome is read from result.
    bool Save() override { return true; }
    // Stays an empty object if AddTables is not called, and the command then prints that.
    QJsonObject result;
};

}  // namespace

int PdfProbe_tables(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    // Takes the option and its value out of args, leaving just the file; a missing or non-numeric
    // page gives 0, which the check below refuses.
    const int page = PdfProbeTakePageNumber(args);
    if (args.size() != 1 || page < 1)
        return PdfProbeUsage("pdfprobe tables IN --page N");
    // Declared before the model, so it is destroyed after it.
    auto app = PdfProbeStartGui();
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    if (page > model.EnginePages().Count()) {
        fprintf(stderr, "Page %d is not in the document (%d pages)\n", page, model.EnginePages().Count());
        return 1;
    }
    QJsonObject result;
    {
        // Page 3 on the command line is index 2 here; AddTables adds the 1 back for the output.
        TableListing listing({page - 1});
        EnginePageExports pages(model.EnginePages());
        ExportTablesOfPages(pages, &listing);
        // Copied out because the listing ends with this block.
        result = listing.result;
    }
    printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Indented).constData());
    return 0;
}
