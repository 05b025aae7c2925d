// A small XLSX workbook writer over libxlsxwriter: worksheets made current by index, values with
// formats, merged ranges, row heights, column widths and pictures, with positions 1-based as the
// sheet shows them. The library only writes, so the workbook keeps which cells are taken itself.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
class QTemporaryDir;
struct XlsxApi;

// The cell format the table export sets; an unset field is left to the spreadsheet's default.
struct XlsxFormat {
    enum Horizontal { HorizontalNone, Left, Centre, Right };
    enum Vertical { VerticalNone, Top, Middle, Bottom };
    int fontSize = 0;
    QColor fontColour;
    bool wrap = false;
    Horizontal horizontal = HorizontalNone;
    Vertical vertical = VerticalNone;
    bool thinBorder = false;
    QColor borderColour;

    bool IsEmpty() const {
        return fontSize == 0 && !fontColour.isValid() && !wrap && horizontal == HorizontalNone &&
               vertical == VerticalNone && !thinBorder && !borderColour.isValid();
    }
    auto Key() const {
        return std::make_tuple(fontSize, fontColour.isValid() ? int(fontColour.rgb() & 0xFFFFFF) : -1, wrap,
                               int(horizontal), int(vertical), thinBorder,
                               borderColour.isValid() ? int(borderColour.rgb() & 0xFFFFFF) : -1);
    }
};

class XlsxWorkbook {
public:
    // The writer library is opened with the first workbook; without it (not installed, or an
    // older one lacking a function) every workbook refuses its sheets and cannot be saved.
    static bool Available();
    static QString LibraryName();

    XlsxWorkbook();
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    // Adds a worksheet and makes it current; false when the name is taken or not allowed.
    bool AddSheet(const QString& name);
    bool HasSheet(const QString& name) const { return names.contains(name, Qt::CaseInsensitive); }
    bool SelectSheet(int index);
    int SheetCount() const { return int(sheets.size()); }
    QStringList SheetNames() const { return names; }

    // Whether a value or a merged range covers the cell (1-based) on the current sheet.
    bool HasCell(int row, int column) const;
    // Writes a text; XML-invalid characters are dropped.
    bool Write(int row, int column, const QString& text, const XlsxFormat& format);
    // Merges a range (1-based, inclusive) with a format; a one-cell range is a plain cell. A range
    // overlapping one merged before is refused.
    bool Merge(int firstRow, int firstColumn, int lastRow, int lastColumn, const XlsxFormat& format);
    bool SetRowHeight(int row, double points);
    bool SetColumnWidth(int column, double characters);
    // A PNG picture anchored at a 0-based row and column.
    bool InsertPicture(int row, int column, const QByteArray& png);
    // Writes the workbook in its private folder and gives the file's bytes; the workbook cannot be
    // changed afterwards.
    bool Save(QByteArray& bytes);

private:
    struct Sheet {
        lxw_worksheet* worksheet = nullptr;
        QSet<quint64> taken;
        QHash<quint64, QByteArray> values;
        std::vector<std::tuple<int, int, int, int>> merges;
    };
    lxw_format* FormatFor(const XlsxFormat& format);
    Sheet* Current();

    const XlsxApi* api = nullptr;
    std::unique_ptr<QTemporaryDir> folder;
    QByteArray folderName;
    lxw_workbook* workbook = nullptr;
    std::vector<Sheet> sheets;
    QStringList names;
    int current = -1;
    std::map<decltype(XlsxFormat().Key()), lxw_format*> formats;
    std::vector<QByteArray> pictures;
};
