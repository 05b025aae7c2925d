// The spreadsheet export: the tables of the chosen pages go into one workbook, a sheet per table,
// per page or for the whole document, tables of similar structure sharing a sheet; cells carry
// their texts, fonts, colours, alignment and borders, rows and columns the tables' proportions.
#pragma once

#include <memory>

#include "convert/tables/exportdocument.h"
#include "convert/tables/tableexcel.h"

struct ExcelSheet {
    QString name;
    std::vector<double> rowFactors;
    std::vector<double> columnFactors;
    int nextColumnOffset = 0;
    int nextRowOffset = 0;
    int pageIndex = -1;
};

class ExcelDocument : public TableExportJob {
public:
    ExcelDocument(const QString& path, const QList<int>& pages, bool openAfter, int worksheetMode,
                  bool exportOtherContent);
    ~ExcelDocument() override;

    using TableExportJob::AddTables;
    void AddTables(const std::vector<TableRegion>& regions, const PageInfo& info) override;
    bool Save() override;

    QList<PDFShape*> CollectTableShapes(const std::vector<TableRegion>& regions, const PageInfo& info,
                                        size_t index) const;
    void PlaceTable(TableExcel& table, int pageIndex);
    void ChooseSheet(TableExcel& table);
    bool FindSimilarSheet();
    QString MakeSheetName();
    void WriteCells(TableExcel& table);
    void InsertCellImages(int column, int row, const QList<PDFShape*>& images, CPDF_Page* page);
    void ApplySizes(TableExcel& table);

    const QList<ExcelSheet>& Sheets() const { return sheets; }
    XlsxWorkbook& Workbook() { return *workbook; }

private:
    int worksheetMode = 0;
    bool exportOtherContent = false;
    double baseRowHeight = 15.0;
    double baseColumnWidth = 8.43;
    QList<ExcelSheet> sheets;
    int currentSheet = -1;
    int columnOffset = 0, rowOffset = 0;
    int pageSheetCounter = 1;
    std::vector<double> rowFactors, columnFactors;
    int placement = 0;
    std::unique_ptr<XlsxWorkbook> workbook;
    QList<ExcelCell> templateRow;
};
