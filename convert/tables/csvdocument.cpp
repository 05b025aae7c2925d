/*
 * Turns recognised tables into separated text and writes each to its own file. A TableCSV takes
 * its cells' places from the grid TableExcel builds, moves its corners to page units, and then
 * collects the page's text. AddTables keeps the finished text in memory, with the page it came
 * from at the same index of a second list. Save derives the file names from those pages and writes
 * the files, so nothing reaches the disk before it is called.
 */
#include "convert/tables/csvdocument.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <limits>
#include <map>

#include "convert/tables/tableexcel.h"
#include "shapes/pdfshape.h"

TableCSV::TableCSV(const TableRegion& region, const QSizeF& imageSize, const QSizeF& pageSize) : Table(region) {
    // The cells must become CsvCell first, since later steps fetch them with std::get, which
    // throws on another type. Rows and columns are assigned while the corners are still those of
    // the region; scaling follows.
    for (CellVariant& v : cells) {
        CsvCell c;
        static_cast<TableCell&>(c) = MakeTableCell(CellBase(v).corners);
        v = c;
    }
    AssignRowsAndColumns();
    TranslateCells();
    ScaleCells(imageSize, pageSize);
}

void TableCSV::AssignRowsAndColumns() {
    // The rows and columns are those of the workbook's grid of the same cells, so that both files
    // hold every cell in the same place.
    std::vector<ExcelCell> list;
    for (const CellVariant& v : cells)
        list.push_back(MakeExcelCell(CellBase(v).corners, QPoint(), QPoint()));
    TableExcel grid(list);
    grid.BuildGrid();
    for (CellVariant& v : cells) {
        CsvCell& cell = std::get<CsvCell>(v);
        // A cell the grid cut into pieces around nested ones takes the place of its first piece.
        int best = -1;
        // Identical corners win at once, even over a nearer candidate seen before. Otherwise the
        // piece with the closest top left corner is taken, the earlier one on a tie.
        double distance = std::numeric_limits<double>::max();
        for (size_t i = 0; i < grid.CellCount(); ++i) {
            if (SameCorners(grid.Cell(i), cell)) {
                best = int(i);
                break;
            }
            const double d = CornerDistance(grid.Cell(i).TopLeft(), cell.TopLeft());
            if (d < distance) {
                distance = d;
                best = int(i);
            }
        }
        if (best >= 0)
            cell.SetRowColumn(grid.Cell(size_t(best)).rowStart, grid.Cell(size_t(best)).columnStart);
    }
}

void TableCSV::FillCellTexts(const QList<PDFShape*>& shapes) {
    for (CellVariant& v : cells) {
        CsvCell& cell = std::get<CsvCell>(v);
        // The text is laid out as the workbook's cell lays it out: line by line from the top.
        ExcelCell layout = MakeExcelCell(cell.corners, QPoint(), QPoint());
        for (const TextPiece& piece : TextPiecesInCell(cell, shapes))
            layout.AddPiece(piece);
        layout.BuildText();
        cell.text = layout.text;
    }
}

// Writes each CSV cell's row and column at its centre, over the borders the base class draws.
void TableCSV::DrawCellBorders(QImage& target, const std::vector<CellVariant>& list) const {
    Table::DrawCellBorders(target, list);
    QPainter painter(&target);
    painter.setPen(Qt::blue);
    for (const CellVariant& v : list)
        if (const auto* c = std::get_if<CsvCell>(&v)) {
            const cv::Point2f centre = CellCentre(*c);
            painter.drawText(QPointF(centre.x, centre.y), QStringLiteral("%1,%2").arg(c->row).arg(c->column));
        }
}

CSVDocument::CSVDocument(const QString& p, const QList<int>& list, bool open, const QString& sep)
    : TableExportJob(p, list, open), separator(sep) {}

void CSVDocument::AddTables(const std::vector<TableRegion>& regions, const PageInfo& info) {
    for (const TableRegion& region : regions) {
        TableCSV table(region, info.imageSize, info.pageSize);
        table.FillCellTexts(info.shapes);
        SetCurrentPage(info.pageIndex);
        // texts and textPages must grow together, because Save pairs names and texts by index.
        texts << BuildCsvText(table, separator);
        textPages << info.pageIndex;
        AdvanceProgress(1);
    }
}

namespace {

QString QuoteField(const QString& field, const QString& separator) {
    // An empty separator is tested apart because QString::contains finds an empty string in any
    // field, which would quote them all. With a semicolon, a;b becomes "a;b" and 5" becomes "5""".
    const bool needs = (!separator.isEmpty() && field.contains(separator)) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'));
    if (!needs)
        return field;
    QString quoted = field;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString CSVDocument::BuildCsvText(const TableCSV& table, const QString& separator) {
    // Only cells with text set the size, so empty rows and columns at the end are cut while inner
    // ones stay. With a at 0,0 and b at 2,1 and a semicolon, the lines are "a;", ";" and ";b". If
    // two texts share a place, the later one stays.
    int rows = 0, columns = 0;
    for (size_t i = 0; i < table.CellCount(); ++i) {
        const CsvCell& c = table.Cell(i);
        if (c.text.isEmpty())
            continue;
        rows = std::max(rows, c.row);
        columns = std::max(columns, c.column);
    }
    std::vector<QStringList> grid(size_t(rows) + 1, QStringList());
    for (QStringList& row : grid)
        for (int c = 0; c <= columns; ++c)
            row << QString();
    for (size_t i = 0; i < table.CellCount(); ++i) {
        const CsvCell& c = table.Cell(i);
        if (!c.text.isEmpty())
            grid[size_t(c.row)][c.column] = c.text;
    }
    QString text;
    for (size_t r = 0; r < grid.size(); ++r) {
        for (int c = 0; c < grid[r].size(); ++c) {
            if (c > 0)
                text += separator;
            text += QuoteField(grid[r][c], separator);
        }
        if (r + 1 < grid.size())
            text += QLatin1String("\r\n");
    }
    return text;
}

QStringList CSVDocument::FileNames(const QString& chosen, int selectedPages, const QList<int>& tablePages) {
    QStringList names;
    const QFileInfo info(chosen);
    const QString name = info.fileName();
    const int firstDot = name.indexOf(QLatin1Char('.'));
    const QString base = firstDot < 0 ? name : name.left(firstDot);
    const QString extension = name.contains(QLatin1Char('.')) ? QLatin1Char('.') + info.suffix() : QString();
    const QString stem = QDir::toNativeSeparators(info.absolutePath() + QLatin1Char('/') + base);
    const int n = tablePages.size();
    if (n == 1 && selectedPages == 1)
        return {chosen};
    // Checks the disk and the names already given in this call, since those files do not exist
    // yet. If out_3.csv is there, the next try is "out_3 (1).csv".
    auto unique = [&names](const QString& candidate, const QString& ext) {
        QString result = candidate + ext;
        for (int k = 1; QFileInfo::exists(result) || names.contains(result); ++k)
            result = candidate + QStringLiteral(" (%1)").arg(k) + ext;
        return result;
    };
    for (int i = 0; i < n; ++i) {
        const int page = tablePages[i] + 1;
        if (n == 1) {
            names << unique(stem + QStringLiteral("_%1").arg(page), extension);
            continue;
        }
        // Tables of one page count down to 1 within that page.
        int later = 0;
        // For tables on page indexes 0, 0 and 1 the names end in _1_2, _1_1 and _2_1.
        for (int j = i + 1; j < n; ++j)
            if (tablePages[j] == tablePages[i])
                ++later;
        names << unique(stem + QStringLiteral("_%1_%2").arg(page).arg(later + 1), extension);
    }
    return names;
}

bool CSVDocument::Save() {
    // Clears an earlier failure. An export that found no table succeeds without a file.
    NoteFailure(QString(), QString());
    if (texts.isEmpty())
        return true;
    // All names are settled before the first write, so that files written here cannot alter later
    // names. The first failed write ends the export, and files are opened only once all are
    // written.
    const QStringList names = FileNames(path, pages.size(), textPages);
    for (int i = 0; i < texts.size(); ++i)
        if (!WriteOutput(names[i], texts[i].toUtf8()))
            return false;
    if (openAfter)
        for (const QString& name : names)
            OpenInDefaultApplication(name);
    return true;
}
