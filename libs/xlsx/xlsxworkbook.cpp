/*
 * Builds an xlsx workbook in a temporary folder through a writer library found at run time, and
 * hands the finished file back as bytes. Library calls go through one table of function pointers,
 * which the constructor fetches before it creates the workbook. AddSheet or SelectSheet sets the
 * current sheet, and the cell, merge, size and picture methods act on that sheet. Per sheet, the
 * class remembers taken cells, written values and merged ranges, because Merge and HasCell need
 * them later. Save closes the workbook and reads the file, so it comes last.
 */
#include "libs/xlsx/xlsxworkbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <dlfcn.h>

#include "libs/xmltext/xmltext.h"

#include <algorithm>

// The writer library is opened on the first workbook: the window and every other export never map
// it or the zip library behind it. Its functions are declared by its own header, so the types of
// the table cannot drift.
#define XLSX_FUNCTIONS(X)                                                                                   \
    X(workbook_new_opt)                                                                                     \
    X(workbook_close)                                                                                       \
    X(workbook_add_worksheet)                                                                               \
    X(workbook_add_format) X(format_set_font_size) X(format_set_font_color) X(format_set_text_wrap)         \
        X(format_set_align) X(format_set_border) X(format_set_border_color) X(worksheet_write_blank)        \
            X(worksheet_write_string) X(worksheet_merge_range) X(worksheet_set_row) X(worksheet_set_column) \
                X(worksheet_insert_image_buffer)

// The function list expands twice: here into null pointers, in Xlsx() into symbol lookups. A
// function added to the list thus gets both its slot and its lookup, while decltype takes its type
// without linking to it.
struct XlsxApi {
#define XLSX_DECLARE(name) decltype(&::name) name = nullptr;
    XLSX_FUNCTIONS(XLSX_DECLARE)
#undef XLSX_DECLARE
};

namespace {

// The soname of the library the header comes from.
const char kXlsxLibrary[] = "libxlsxwriter.so." LXW_SOVERSION;

// The table, loaded once for the process (a static's initialisation is thread-safe); null when the
// library or one of its functions is missing. The library is never closed.
const XlsxApi* Xlsx() {
    // A null result is kept as well: after one failed load the process does not try again.
    static const XlsxApi* const api = []() -> const XlsxApi* {
        // RTLD_NOW makes a library with unresolved symbols fail here, not in the middle of an
        // export; RTLD_LOCAL keeps its symbols from libraries loaded later.
        void* library = dlopen(kXlsxLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static XlsxApi table;
        // One missing function rejects the whole table, so callers test a single pointer and not
        // each function.
        bool complete = true;
#define XLSX_RESOLVE(name)                                                   \
    table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && table.name;
        XLSX_FUNCTIONS(XLSX_RESOLVE)
#undef XLSX_RESOLVE
        return complete ? &table : nullptr;
    }();
    return api;
}

// Limits as counts: the last row is 1048576 counted from 1, but 1048575 counted from 0.
const int kMaxRows = 1048576;
const int kMaxColumns = 16384;

// Row in the high half, column in the low: (2, 3) gives 2 * 2^32 + 3 = 8589934595. The casts to
// quint32 keep a negative column from spreading its sign bits into the row half.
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

bool XlsxWorkbook::Available() {
    return Xlsx() != nullptr;
}

QString XlsxWorkbook::LibraryName() {
    return QString::fromLatin1(kXlsxLibrary);
}

// The early returns end before a workbook is made; AddSheet, FormatFor and Save check the pointer
// for that case.
XlsxWorkbook::XlsxWorkbook() {
    api = Xlsx();
    if (!api)
        return;
    folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return;
    folderName = QFile::encodeName(folder->path());
    const QByteArray file = QFile::encodeName(folder->filePath(QStringLiteral("book.xlsx")));
    lxw_workbook_options options{};
    // Constant memory mode would write out each row once a later one starts; without it cells may
    // come in any order, and Merge can rewrite an earlier one.
    options.constant_memory = LXW_FALSE;
    // The library's own temporary files go into the same folder and vanish with it. The name is a
    // member, so the pointer outlives this constructor.
    options.tmpdir = folderName.data();
    options.use_zip64 = LXW_FALSE;
    workbook = api->workbook_new_opt(file.constData(), &options);
}

XlsxWorkbook::~XlsxWorkbook() {
    // Null after Save, so the workbook is not closed twice. The folder is a member and is removed
    // only after this body has run.
    if (workbook) {
        // Closing is the only way to free the library's workbook; the file is thrown away with the folder.
        api->workbook_close(workbook);
    }
}

// The pointer leads into the sheet list: fetch it again after AddSheet, which may move the
// entries.
XlsxWorkbook::Sheet* XlsxWorkbook::Current() {
    return current >= 0 && current < int(sheets.size()) ? &sheets[size_t(current)] : nullptr;
}

bool XlsxWorkbook::AddSheet(const QString& name) {
    if (!workbook || HasSheet(name))
        return false;
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet* sheet = api->workbook_add_worksheet(workbook, utf8.constData());
    if (!sheet)
        return false;
    // Sheets and names grow together, so one index serves both.
    sheets.push_back(Sheet{sheet, {}, {}});
    names << name;
    current = int(sheets.size()) - 1;
    return true;
}

bool XlsxWorkbook::SelectSheet(int index) {
    if (index < 0 || index >= int(sheets.size()))
        return false;
    current = index;
    return true;
}

bool XlsxWorkbook::HasCell(int row, int column) const {
    if (current < 0 || current >= int(sheets.size()))
        return false;
    return sheets[size_t(current)].taken.contains(CellKey(row, column));
}

// Returns null for an empty format, which the library takes as the default look. Requests with
// equal keys share one format. The library's workbook owns the formats, so the workbook check
// comes before the cache lookup.
lxw_format* XlsxWorkbook::FormatFor(const XlsxFormat& f) {
    if (f.IsEmpty() || !workbook)
        return nullptr;
    const auto key = f.Key();
    auto it = formats.find(key);
    if (it != formats.end())
        return it->second;
    lxw_format* format = api->workbook_add_format(workbook);
    if (f.fontSize > 0)
        api->format_set_font_size(format, f.fontSize);
    // The mask drops the alpha byte: opaque red 0xFFFF0000 becomes 0xFF0000.
    if (f.fontColour.isValid())
        api->format_set_font_color(format, lxw_color_t(f.fontColour.rgb() & 0xFFFFFF));
    if (f.wrap)
        api->format_set_text_wrap(format);
    switch (f.horizontal) {
        case XlsxFormat::Left:
            api->format_set_align(format, LXW_ALIGN_LEFT);
            break;
        case XlsxFormat::Centre:
            api->format_set_align(format, LXW_ALIGN_CENTER);
            break;
        case XlsxFormat::Right:
            api->format_set_align(format, LXW_ALIGN_RIGHT);
            break;
        default:
            break;
    }
    // The same call sets both alignments; the library stores them separately, so this one does not
    // undo the horizontal one.
    switch (f.vertical) {
        case XlsxFormat::Top:
            api->format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
            break;
        case XlsxFormat::Middle:
            api->format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
            break;
        case XlsxFormat::Bottom:
            api->format_set_align(format, LXW_ALIGN_VERTICAL_BOTTOM);
            break;
        default:
            break;
    }
    if (f.thinBorder)
        api->format_set_border(format, LXW_BORDER_THIN);
    if (f.borderColour.isValid())
        api->format_set_border_color(format, lxw_color_t(f.borderColour.rgb() & 0xFFFFFF));
    formats[key] = format;
    return format;
}

// Rows and columns count from 1 here and from 0 in the library: (1, 1) is passed on as (0, 0),
// cell A1.
bool XlsxWorkbook::Write(int row, int column, const QString& text, const XlsxFormat& format) {
    Sheet* sheet = Current();
    if (!sheet || !InSheet(row, column))
        return false;
    const QByteArray utf8 = CellText(text);
    lxw_format* f = FormatFor(format);
    lxw_error error;
    // Tested after filtering, so text made up solely of characters XML cannot hold also becomes a
    // blank cell.
    if (utf8.isEmpty())
        error = api->worksheet_write_blank(sheet->worksheet, lxw_row_t(row - 1), lxw_col_t(column - 1), f);
    else
        error = api->worksheet_write_string(sheet->worksheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                                            utf8.constData(), f);
    if (error != LXW_NO_ERROR)
        return false;
    // Recorded only once the library has accepted the cell; Merge reads the value back from here.
    sheet->taken.insert(CellKey(row, column));
    sheet->values[CellKey(row, column)] = utf8;
    return true;
}

// Write the first cell before merging: its text is kept, but it takes the format given here.
// Ranges sharing even one cell are refused: after (1,1)-(2,2), a merge of (2,2)-(3,3) fails, while
// (1,3)-(2,4) passes.
bool XlsxWorkbook::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn, const XlsxFormat& format) {
    Sheet* sheet = Current();
    if (!sheet || !InSheet(firstRow, firstColumn) || !InSheet(lastRow, lastColumn) || lastRow < firstRow ||
        lastColumn < firstColumn)
        return false;
    // The library rejects a merge of one cell, so this just marks it taken and leaves the format
    // unused.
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
    const lxw_error error = api->worksheet_merge_range(
        sheet->worksheet, lxw_row_t(firstRow - 1), lxw_col_t(firstColumn - 1), lxw_row_t(lastRow - 1),
        lxw_col_t(lastColumn - 1), value.constData(), FormatFor(format));
    if (error != LXW_NO_ERROR)
        return false;
    sheet->merges.emplace_back(firstRow, firstColumn, lastRow, lastColumn);
    // Covered cells count as taken too, so HasCell reports the whole range and not just its first
    // cell.
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c)
            sheet->taken.insert(CellKey(r, c));
    return true;
}

bool XlsxWorkbook::SetRowHeight(int row, double points) {
    Sheet* sheet = Current();
    if (!sheet || row < 1 || row > kMaxRows)
        return false;
    return api->worksheet_set_row(sheet->worksheet, lxw_row_t(row - 1), points, nullptr) == LXW_NO_ERROR;
}

bool XlsxWorkbook::SetColumnWidth(int column, double characters) {
    Sheet* sheet = Current();
    if (!sheet || column < 1 || column > kMaxColumns)
        return false;
    return api->worksheet_set_column(sheet->worksheet, lxw_col_t(column - 1), lxw_col_t(column - 1),
                                     characters, nullptr) == LXW_NO_ERROR;
}

// Unlike Write, this counts rows and columns from 0, hence the different range test: (0, 0) is
// cell A1.
bool XlsxWorkbook::InsertPicture(int row, int column, const QByteArray& png) {
    Sheet* sheet = Current();
    if (!sheet || png.isEmpty() || row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns)
        return false;
    // The library gets a pointer into this kept copy, not into the caller's array.
    pictures.push_back(png);
    const QByteArray& kept = pictures.back();
    return api->worksheet_insert_image_buffer(sheet->worksheet, lxw_row_t(row), lxw_col_t(column),
                                              reinterpret_cast<const unsigned char*>(kept.constData()),
                                              size_t(kept.size())) == LXW_NO_ERROR;
}

bool XlsxWorkbook::Save(QByteArray& bytes) {
    if (!workbook)
        return false;
    const lxw_error error = api->workbook_close(workbook);
    // Closing frees the workbook with its sheets and formats even when it fails, so the pointer is
    // cleared before the error is looked at. A second Save then returns false and leaves the
    // caller's bytes alone.
    workbook = nullptr;
    if (error != LXW_NO_ERROR)
        return false;
    QFile file(folder->filePath(QStringLiteral("book.xlsx")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return !bytes.isEmpty();
}
