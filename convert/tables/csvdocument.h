// The CSV export: every ruled table of the chosen pages goes to a text file of its own, one table
// row per line, the cells of a row joined by the chosen separator.
#pragma once

#include <QStringList>

#include "convert/tables/exportdocument.h"

// A recognised table laid out in rows and columns, its corners in page units, its cells holding the
// texts of the page's text objects centred in them.
class TableCSV : public Table {
public:
    TableCSV(const TableRegion& region, const QSizeF& imageSize, const QSizeF& pageSize);
    void AssignRowsAndColumns();
    void FillCellTexts(const QList<PDFShape*>& shapes);
    void DrawCellBorders(QImage& image, const std::vector<CellVariant>& cells) const override;
    const CsvCell& Cell(size_t i) const { return std::get<CsvCell>(cells[i]); }
    size_t CellCount() const { return cells.size(); }
};

class CSVDocument : public TableExportJob {
public:
    CSVDocument(const QString& path, const QList<int>& pages, bool openAfter, const QString& separator);

    using TableExportJob::AddTables;
    void AddTables(const std::vector<TableRegion>& regions, const PageInfo& info) override;
    bool Save() override;

    // Rows joined by CR LF, cells by the separator; a field holding the separator, a quote or a line
    // break is quoted with its quotes doubled.
    static QString BuildCsvText(const TableCSV& table, const QString& separator);
    // The file of each table: the chosen path for a lone table of a one-page export, else the stem
    // with the table's page and, with several tables, a count down within that page; a derived name
    // that exists already gets " (n)".
    static QStringList FileNames(const QString& path, int selectedPages, const QList<int>& tablePages);
    QStringList Texts() const { return texts; }

private:
    QString separator;
    QStringList texts;
    QList<int> textPages;
};
