/*
 * Lays recognised tables, and on request pages without any, into the sheets of one workbook that
 * is written at the end. Each table gets the shapes belonging to it, then a sheet: a new one, or
 * an earlier one whose column or row proportions are close enough to share. Cells, pictures and
 * sizes are written at offsets read from that sheet's record, and the record is then moved on for
 * the next table. The chosen sheet, placement and offsets are members that these steps share, so a
 * table must be finished before the next one starts. Save comes last and makes a file only if some
 * sheet exists.
 */
#include "convert/tables/exceldocument.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

#include "app/util/planegeometry.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapeimage.h"

// Sheet mode 1 lets tables share sheets begun on the same page, mode 2 lets them share across
// pages, and with other values each table starts a sheet.
ExcelDocument::ExcelDocument(const QString& p, const QList<int>& list, bool open, int mode, bool other)
    : TableExportJob(p, list, open),
      worksheetMode(mode),
      exportOtherContent(other),
      workbook(std::make_unique<XlsxWorkbook>()) {}

ExcelDocument::~ExcelDocument() = default;

void ExcelDocument::AddTables(const std::vector<TableRegion>& regions, const PageInfo& info) {
    if (regions.empty()) {
        // A page without a ruled table gets a sheet of its content when other content is asked
        // for, whatever the sheet mode.
        if (exportOtherContent) {
            // The template row left by the table placed before goes into this page's sheet.
            TableExcel page(&info, templateRow);
            PlaceTable(page, info.pageIndex);
        }
        return;
    }
    for (size_t i = 0; i < regions.size(); ++i) {
        // A copy for each table, since its shape list is narrowed to that table while the page's
        // own list must stay whole for the next one.
        PageInfo own = info;
        own.shapes = CollectTableShapes(regions, info, i);
        TableExcel table(regions[i], &own, exportOtherContent);
        PlaceTable(table, info.pageIndex);
    }
}

// Gives each shape to exactly one region, so that neighbouring tables never both export it. The
// first region it touches wins; a shape touching none goes to the region nearest its centre, the
// earlier one on a tie.
QList<PDFShape*> ExcelDocument::CollectTableShapes(const std::vector<TableRegion>& regions, const PageInfo& info,
                                                   size_t index) const {
    QList<PDFShape*> taken;
    std::vector<QRectF> scaled;
    // Regions are in image units and shapes in page units, so the regions are converted before
    // comparing.
    for (const TableRegion& r : regions)
        scaled.push_back(ScaleRect(r.rect, info.imageSize, info.pageSize));
    for (PDFShape* shape : info.shapes) {
        if (!shape)
            continue;
        const QRectF r = shape->GetRectF();
        int owner = -1;
        for (size_t k = 0; k < scaled.size() && owner < 0; ++k)
            if (scaled[k].intersects(r))
                owner = int(k);
        if (owner < 0) {
            double best = 0;
            for (size_t k = 0; k < scaled.size(); ++k) {
                const double d = PointToRectDistance(scaled[k], r.center());
                if (owner < 0 || d < best) {
                    best = d;
                    owner = int(k);
                }
            }
        }
        if (owner == int(index))
            taken << shape;
    }
    return taken;
}

void ExcelDocument::PlaceTable(TableExcel& table, int pageIndex) {
    // Has to be compared before SetCurrentPage below; the counter numbers the sheets begun within
    // one page.
    if (pageIndex != currentPage)
        pageSheetCounter = 1;
    SetCurrentPage(pageIndex);
    ChooseSheet(table);
    if (currentSheet < 0 || currentSheet >= sheets.size())
        return;
    columnOffset = sheets[currentSheet].nextColumnOffset;
    rowOffset = sheets[currentSheet].nextRowOffset;
    // Placement 2 stacks the table below the earlier ones from the first column; placement 1 sets
    // it to their right from the first row.
    if (placement == 2)
        columnOffset = 0;
    if (placement == 1)
        rowOffset = 0;
    WriteCells(table);
    const TableExcel::ImageGroups groups = table.GetImageGroups();
    for (auto it = groups.begin(); it != groups.end(); ++it)
        InsertCellImages(it.key().first, it.key().second, it.value(), table.GetEnginePage());
    ApplySizes(table);
    AdvanceProgress(1);
    templateRow = table.AddTemplateRow();
}

void ExcelDocument::ChooseSheet(TableExcel& table) {
    currentSheet = -1;
    placement = 0;
    rowFactors = table.GetRowFactors();
    columnFactors = table.GetColumnFactors();
    if (FindSimilarSheet())
        return;
    // The index the new sheet will have, set before the name is made because MakeSheetName counts
    // from it: the first sheet gets number 1.
    currentSheet = sheets.size();
    QString name = MakeSheetName();
    // The workbook refuses a name it holds already (a page listed twice).
    if (workbook->HasSheet(name)) {
        int n = 2;
        while (workbook->HasSheet(name + QStringLiteral("_%1").arg(n)))
            ++n;
        name += QStringLiteral("_%1").arg(n);
    }
    ExcelSheet sheet;
    sheet.name = name;
    sheet.rowFactors = rowFactors;
    sheet.columnFactors = columnFactors;
    sheet.pageIndex = currentPage;
    sheets.append(sheet);
    workbook->AddSheet(name);
    ++pageSheetCounter;
}

namespace {

// Compares two lists of proportions entry by entry; the smaller must be at least 0.7 of the
// larger. 8 against 10 passes (0.8), 6 against 10 does not (0.6). Lists of different length, or a
// pair with no positive value, never match.
bool Similar(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const double hi = std::max(a[i], b[i]);
        if (!(hi > 0) || std::min(a[i], b[i]) / hi < 0.7)
            return false;
    }
    return true;
}

}  // namespace

// Takes the first sheet that fits. Its factors remain those of the table that began it, so later
// tables are compared with that one and not with each other.
bool ExcelDocument::FindSimilarSheet() {
    for (int i = 0; i < sheets.size(); ++i) {
        const ExcelSheet& s = sheets[i];
        const bool candidate = worksheetMode == 2 || (worksheetMode == 1 && s.pageIndex == currentPage);
        if (!candidate)
            continue;
        // Columns are tried first, so a table matching in both directions goes below.
        if (Similar(s.columnFactors, columnFactors))
            placement = 2;
        else if (Similar(s.rowFactors, rowFactors))
            placement = 1;
        else
            continue;
        currentSheet = i;
        // The same index serves both lists, as ChooseSheet appends to sheets and to the workbook
        // together.
        workbook->SelectSheet(i);
        return true;
    }
    return false;
}

QString ExcelDocument::MakeSheetName() {
    switch (worksheetMode) {
        case 1: {
            QString name = QObject::tr("Page") + QString::number(currentPage + 1);
            // The first sheet of the third page is Page3, the next one Page3_2.
            if (pageSheetCounter > 1)
                name += QStringLiteral("_%1").arg(pageSheetCounter);
            return name;
        }
        case 2:
            return QObject::tr("Sheet") + QString::number(currentSheet + 1);
        default:
            return QObject::tr("Table") + QString::number(currentSheet + 1);
    }
}

void ExcelDocument::WriteCells(TableExcel& table) {
    for (size_t i = 0; i < table.CellCount(); ++i) {
        const ExcelCell& c = table.Cell(i);
        const int row = rowOffset + c.rowStart, column = columnOffset + c.columnStart;
        // A position filled by an earlier table keeps its content.
        if (workbook->HasCell(row, column))
            continue;
        // The end indices are exclusive: with offset 6, rowStart 1 and rowEnd 3 cover rows 7 and
        // 8.
        const int lastRow = rowOffset + c.rowEnd - 1, lastColumn = columnOffset + c.columnEnd - 1;
        if (lastRow < row || lastColumn < column)
            continue;
        workbook->Write(row, column, c.text, c.format);
        workbook->Merge(row, column, lastRow, lastColumn, c.format);
    }
}

// Merges the pictures of one cell into a single PNG, keeping their relative positions on a white
// ground. Shapes that are not images still widen the area but draw nothing.
void ExcelDocument::InsertCellImages(int column, int row, const QList<PDFShape*>& images, CPDF_Page*) {
    QRectF united;
    QList<QRectF> scaled;
    for (PDFShape* image : images) {
        const QRectF r = image->GetRectF();
        const QRectF s(r.topLeft() * 1.7, r.bottomRight() * 1.7);
        scaled << s;
        united = united.isNull() ? s : united.united(s);
    }
    if (!(united.width() >= 1 && united.height() >= 1))
        return;
    // A picture larger than 10,000 pixels a side is drawn smaller, its parts in proportion.
    const double limit = 10000.0;
    // An area of 20,000 by 5,000 gives 0.5 and so a picture of 10,000 by 2,500.
    const double shrink = std::min({1.0, limit / united.width(), limit / united.height()});
    QImage picture(int(united.width() * shrink), int(united.height() * shrink), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return;
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is encoded.
        QPainter painter(&picture);
        for (int i = 0; i < images.size(); ++i) {
            auto* object = dynamic_cast<PdfShapeImage*>(images[i]);
            if (!object)
                continue;
            bool isMask = false;
            const QImage decoded = object->GetImage(&isMask);
            if (decoded.isNull())
                continue;
            const QRectF r = scaled[i];
            const QSize size(int(r.width() * shrink), int(r.height() * shrink));
            if (size.width() <= 0 || size.height() <= 0)
                continue;
            painter.drawImage((r.topLeft() - united.topLeft()) * shrink,
                              decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return;
    workbook->InsertPicture(rowOffset + row - 1, columnOffset + column - 1, png);
}

void ExcelDocument::ApplySizes(TableExcel& table) {
    const std::vector<double> rows = table.GetRowFactors(), columns = table.GetColumnFactors();
    for (size_t i = 0; i < rows.size(); ++i)
        workbook->SetRowHeight(rowOffset + int(i) + 1, rows[i] * baseRowHeight);
    for (size_t j = 0; j < columns.size(); ++j)
        workbook->SetColumnWidth(columnOffset + int(j) + 1, columns[j] * baseColumnWidth);
    const int gap = exportOtherContent ? 0 : 1;
    // A new sheet moves on in both directions, a shared one only in the direction it grew. A first
    // table of 5 rows and 3 columns with gap 1 leaves the next row offset at 6 and the next column
    // offset at 4.
    if (placement == 0 || placement == 1)
        sheets[currentSheet].nextColumnOffset += table.GetColumnCount() + gap;
    if (placement == 0 || placement == 2)
        sheets[currentSheet].nextRowOffset += table.GetRowCount() + gap;
}

bool ExcelDocument::Save() {
    NoteFailure(QString(), QString());
    // Nothing was found to lay into a sheet: no workbook is written, as no CSV file is.
    if (sheets.isEmpty())
        return true;
    // Tested only once there is something to write, so an export that found nothing succeeds
    // without the library too.
    if (!XlsxWorkbook::Available()) {
        NoteFailure(path, QObject::tr("The spreadsheet writer library (%1) could not be loaded.")
                              .arg(XlsxWorkbook::LibraryName()));
        return false;
    }
    QByteArray bytes;
    if (!workbook->Save(bytes)) {
        NoteFailure(path, QObject::tr("The workbook could not be made."));
        return false;
    }
    if (!WriteOutput(path, bytes))
        return false;
    if (openAfter)
        OpenInDefaultApplication(path);
    return true;
}
