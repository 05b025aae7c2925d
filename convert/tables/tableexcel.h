// A recognised table, or a whole page without tables, laid out as a spreadsheet grid: cells with
// whole-number column and row spans, their texts, fonts, alignment and borders, the page content
// outside the table laid into the grown grid, and one height factor per row and width factor per
// column.
#pragma once

#include <QHash>
#include <QPair>

#include <optional>

#include "convert/tables/tablemodel.h"

class TableExcel : public Table {
public:
    // A recognised table; info's shapes are the ones that belong to it.
    TableExcel(const TableRegion& region, const PageInfo* info, bool exportOtherContent);
    // A page without tables, started from the template row of the table placed before (or one
    // small cell at the page's top-left).
    TableExcel(const PageInfo* info, const QList<ExcelCell>& templateRow);
    // Cells given directly, for building the grid from them.
    explicit TableExcel(const std::vector<ExcelCell>& cells, const PageInfo* info = nullptr);

    int GetRowCount() const { return rowCount; }
    int GetColumnCount() const { return columnCount; }
    std::vector<double> GetRowFactors() const { return rowFactors; }
    std::vector<double> GetColumnFactors() const { return columnFactors; }
    using ImageGroups = QHash<QPair<int, int>, QList<PDFShape*>>;
    ImageGroups GetImageGroups() const { return imageGroups; }
    CPDF_Page* GetEnginePage() const { return info ? info->enginePage : nullptr; }
    bool IsFromRecognisedTable() const { return fromRecognisedTable; }
    QList<ExcelCell> AddTemplateRow();
    void DrawCellBorders(QImage& image, const std::vector<CellVariant>& cells) const override;

    ExcelCell& Cell(size_t i) { return std::get<ExcelCell>(cells[i]); }
    const ExcelCell& Cell(size_t i) const { return std::get<ExcelCell>(cells[i]); }
    size_t CellCount() const { return cells.size(); }

    // The grid steps, in the order the constructors run them.
    void BuildGrid();
    void SplitNestedCells();
    // Columns and rows are the rules the cells' edges stand on: each cell spans from the rule at
    // its start to the rule at its end, so cells merge only where a rule is missing.
    void AssignGridFromRules();
    void UpdateCounts();
    void ShiftIndices(int axis);
    static double MinCellExtent(int dimension, const std::vector<ExcelCell>& cells);
    void AddLine(int axis, int side);
    bool NextSpan(int axis, int& start, int& end) const;
    static std::optional<ExcelCell> PickOutermost(const std::vector<ExcelCell>& cells, int axis, int side);
    void AddDefaultCell(const QSizeF& pageSize);
    void LayOutTemplateRow(const QList<ExcelCell>& templateRow);
    void ComputeSizeFactors();
    void PrepareCells();
    void AssignTextObjects();
    void AddOtherContent();
    // The content outside the table laid into the grid grown around it (see the definition).
    void LayOutOtherContent(const QList<PDFShape*>& shapes);
    void AddToImageGroup(const QPair<int, int>& key, PDFShape* image);

private:
    std::vector<ExcelCell> AllCells() const;
    QRectF CellsUnion() const;

    int rowCount = -1;
    int columnCount = -1;
    std::vector<double> rowFactors;
    std::vector<double> columnFactors;
    QList<PDFShape*> shapes;
    const PageInfo* info = nullptr;
    bool fromRecognisedTable = false;
    ImageGroups imageGroups;
};

bool SameExcelCell(const ExcelCell& a, const ExcelCell& b);
