/*
 * Builds an xlsx workbook with libxlsxwriter and returns the finished file as bytes. AddSheet or
 * SelectSheet sets the current sheet, and the writing methods act on that one. Each sheet records
 * its occupied cells, written values and merged ranges, which HasCell and Merge consult. The
 * library writes its file into a temporary folder when the workbook is closed, and Save reads it
 * back from there. Save has to be the last call, because closing also frees the library's
 * worksheets.
 */
#include "libs/xlsx/xlsxworkbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "libs/xmltext/xmltext.h"

#include <algorithm>

namespace {

// The sheet limits of the xlsx format. As rows and columns count from 1 in InSheet, both are also
// the last valid numbers.
const int kMaxRows = 1048576;
const int kMaxColumns = 16384;

// The row fills the upper 32 bits and the column the lower: row 2, column 3 gives 2 * 2^32 + 3.
// Going through quint32 keeps a negative column from spilling into the row's half.
quint64 CellKey(int row, int column) {
    return (quint64(quint32(row)) << 32) | quint32(column);
}

bool InSheet(int row, int column) {
    return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
}

// Characters XML 1.0 cannot hold are left out.
QByteArray CellText(const QString& text) {
    return XmlSafeText(text).toUtf8();
}

}  // namespace

XlsxWorkbook::XlsxWorkbook() {
    folder = std::make_unique<QTemporaryDir>();
    // Without a folder there is no place for the file, so no workbook is opened.
    if (!folder->isValid())
        return;
    // The library's own temporary files go into the same folder and so disappear with it.
    folderName = QFile::encodeName(folder->path());
    const QByteArray file = QFile::encodeName(folder->filePath(QStringLiteral("book.xlsx")));
    lxw_workbook_options options{};
    // Cells stay in memory until closing, so they can be written in any order and Merge can write
    // a cell again. Constant-memory mode would require rows in ascending order.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = folderName.data();
    options.use_zip64 = LXW_FALSE;
    workbook = workbook_new_opt(file.constData(), &options);
}

// The body runs before the members are destroyed, so the folder still exists while the library
// writes its file.
XlsxWorkbook::~XlsxWorkbook() {
    if (workbook) {
        // Closing is the only way to free the library's workbook; the file is thrown away with the folder.
        workbook_close(workbook);
    }
}

XlsxWorkbook::Sheet* XlsxWorkbook::Current() {
    return current >= 0 && current < int(sheets.size()) ? &sheets[size_t(current)] : nullptr;
}

// The library returns null for a name it rejects, such as one over 31 characters. names and sheets
// grow together only after success, so an index means the same sheet in both.
bool XlsxWorkbook::AddSheet(const QString& name) {
    if (!workbook || HasSheet(name))
        return false;
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, utf8.constData());
    if (!sheet)
        return false;
    sheets.push_back(Sheet{sheet, {}, {}});
    names << name;
    current = int(sheets.size()) - 1;
    return true;
}

// A bad index leaves the current sheet as it was.
bool XlsxWorkbook::SelectSheet(int index) {
    if (index < 0 || index >= int(sheets.size()))
        return false;
    current = index;
    return true;
}

// True for cells written, even with empty text, and for all cells of a merged range.
bool XlsxWorkbook::HasCell(int row, int column) const {
    if (current < 0 || current >= int(sheets.size()))
        return false;
    return sheets[size_t(current)].taken.contains(CellKey(row, column));
}

// Returns null, the library's default look, for an empty format. Equal formats share one library
// object, which belongs to the workbook and is not freed here.
lxw_format* XlsxWorkbook::FormatFor(const XlsxFormat& f) {
    if (f.IsEmpty() || !workbook)
        return nullptr;
    // The key must cover every property applied below; otherwise two different formats would share
    // the first one's look.
    const auto key = f.Key();
    auto it = formats.find(key);
    if (it != formats.end())
        return it->second;
    lxw_format* format = workbook_add_format(workbook);
    if (f.fontSize > 0)
        format_set_font_size(format, f.fontSize);
    // The mask removes the alpha byte that QColor puts on top: 0xFFFF8000 becomes 0xFF8000.
    if (f.fontColour.isValid())
        format_set_font_color(format, lxw_color_t(f.fontColour.rgb() & 0xFFFFFF));
    if (f.wrap)
        format_set_text_wrap(format);
    switch (f.horizontal) {
        case XlsxFormat::Left:
            format_set_align(format, LXW_ALIGN_LEFT);
            break;
        case XlsxFormat::Centre:
            format_set_align(format, LXW_ALIGN_CENTER);
            break;
        case XlsxFormat::Right:
            format_set_align(format, LXW_ALIGN_RIGHT);
            break;
        default:
            break;
    }
    // The library keeps vertical alignment apart from horizontal, so this call does not undo the
    // one above.
    switch (f.vertical) {
        case XlsxFormat::Top:
            format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
            break;
        case XlsxFormat::Middle:
            format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
            break;
        case XlsxFormat::Bottom:
            format_set_align(format, LXW_ALIGN_VERTICAL_BOTTOM);
            break;
        default:
            break;
    }
    if (f.thinBorder)
        format_set_border(format, LXW_BORDER_THIN);
    if (f.borderColour.isValid())
        format_set_border_color(format, lxw_color_t(f.borderColour.rgb() & 0xFFFFFF));
    formats[key] = format;
    return format;
}

// Rows and columns count from 1 here and from 0 in the library, so 1, 1 is passed on as 0, 0.
bool XlsxWorkbook::Write(int row, int column, const QString& text, const XlsxFormat& format) {
    Sheet* sheet = Current();
    if (!sheet || !InSheet(row, column))
        return false;
    const QByteArray utf8 = CellText(text);
    lxw_format* f = FormatFor(format);
    lxw_error error;
    // A blank cell can still carry a format, such as a border. Without a format the library
    // ignores it, yet the cell is recorded as taken.
    if (utf8.isEmpty())
        error = worksheet_write_blank(sheet->worksheet, lxw_row_t(row - 1), lxw_col_t(column - 1), f);
    else
        error = worksheet_write_string(sheet->worksheet, lxw_row_t(row - 1), lxw_col_t(column - 1), utf8.constData(),
                                       f);
    if (error != LXW_NO_ERROR)
        return false;
    // Recorded only after success. The value is kept because Merge has to write it again.
    sheet->taken.insert(CellKey(row, column));
    sheet->values[CellKey(row, column)] = utf8;
    return true;
}

// Both corners belong to the range. Ranges 1,1 to 2,2 and 2,2 to 3,3 share a cell, so the second
// is refused; 1,1 to 1,2 and 2,1 to 2,2 only touch and are both accepted.
bool XlsxWorkbook::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn, const XlsxFormat& format) {
    Sheet* sheet = Current();
    if (!sheet || !InSheet(firstRow, firstColumn) || !InSheet(lastRow, lastColumn) || lastRow < firstRow ||
        lastColumn < firstColumn)
        return false;
    // The library rejects a range of one cell, so it only counts as taken here; its content stays
    // and the format is not applied.
    if (firstRow == lastRow && firstColumn == lastColumn) {
        sheet->taken.insert(CellKey(firstRow, firstColumn));
        return true;
    }
    // Overlapping merged ranges make a workbook the spreadsheet programs refuse.
    for (const auto& [r0, c0, r1, c1] : sheet->merges)
        if (firstRow <= r1 && r0 <= lastRow && firstColumn <= c1 && c0 <= lastColumn)
            return false;
    // The library writes the range's first cell anew: it gets the value written there before.
    const QByteArray value = sheet->values.value(CellKey(firstRow, firstColumn));
    const lxw_error error =
        worksheet_merge_range(sheet->worksheet, lxw_row_t(firstRow - 1), lxw_col_t(firstColumn - 1),
                              lxw_row_t(lastRow - 1), lxw_col_t(lastColumn - 1), value.constData(), FormatFor(format));
    if (error != LXW_NO_ERROR)
        return false;
    sheet->merges.emplace_back(firstRow, firstColumn, lastRow, lastColumn);
    // Covered cells count as taken too, so HasCell reports them although only the first shows a
    // value.
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c)
            sheet->taken.insert(CellKey(r, c));
    return true;
}

bool XlsxWorkbook::SetRowHeight(int row, double points) {
    Sheet* sheet = Current();
    if (!sheet || row < 1 || row > kMaxRows)
        return false;
    return worksheet_set_row(sheet->worksheet, lxw_row_t(row - 1), points, nullptr) == LXW_NO_ERROR;
}

bool XlsxWorkbook::SetColumnWidth(int column, double characters) {
    Sheet* sheet = Current();
    if (!sheet || column < 1 || column > kMaxColumns)
        return false;
    // The library takes a range of columns; the same number twice sets just one.
    return worksheet_set_column(sheet->worksheet, lxw_col_t(column - 1), lxw_col_t(column - 1), characters,
                                nullptr) == LXW_NO_ERROR;
}

// Row and column count from 0 here, unlike in Write: 0, 0 is the cell Write calls 1, 1. The cell
// is not marked as taken.
bool XlsxWorkbook::InsertPicture(int row, int column, const QByteArray& png) {
    Sheet* sheet = Current();
    if (!sheet || png.isEmpty() || row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns)
        return false;
    // The bytes are held in pictures, so the pointer given to the library does not depend on the
    // caller's array.
    pictures.push_back(png);
    const QByteArray& kept = pictures.back();
    return worksheet_insert_image_buffer(sheet->worksheet, lxw_row_t(row), lxw_col_t(column),
                                         reinterpret_cast<const unsigned char*>(kept.constData()),
                                         size_t(kept.size())) == LXW_NO_ERROR;
}

bool XlsxWorkbook::Save(QByteArray& bytes) {
    if (!workbook)
        return false;
    // Closing writes the file and frees the workbook even on error. The pointer is therefore
    // cleared at once, which keeps the destructor from closing it again and makes a second Save
    // return false.
    const lxw_error error = workbook_close(workbook);
    workbook = nullptr;
    if (error != LXW_NO_ERROR)
        return false;
    QFile file(folder->filePath(QStringLiteral("book.xlsx")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The caller's array stays unchanged if an earlier step failed.
    bytes = file.readAll();
    return !bytes.isEmpty();
}
