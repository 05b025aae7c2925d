/*
 * Finds a printer's paper size in millimetres. A source, by default Qt's printer list, answers
 * with an explicit size or a form name, and GetPrinterPaperSize turns a name into a size through
 * Qt's table of standard pages.
 */
#include "platform/printing/printerpapersize.h"

#include <QPageSize>
#include <QPrinterInfo>

namespace {

class SystemPrinters : public PrinterPaperSource {
public:
    bool Lookup(const QString& printerName, PrinterPaper& paper) const override {
        if (printerName.isEmpty() || !QPrinterInfo::availablePrinterNames().contains(printerName))
            return false;
        const QPageSize size = QPrinterInfo::printerInfo(printerName).defaultPageSize();
        if (!size.isValid())
            return false;
        // A custom size has no standard name to look up later, so its measurements are passed on
        // instead.
        if (size.id() == QPageSize::Custom) {
            paper.hasSize = true;
            paper.sizeMm = size.size(QPageSize::Millimeter);
        } else {
            paper.formName = size.key();
        }
        return true;
    }
};

}  // namespace

bool GetPrinterPaperSize(const QString& printerName, double* heightMm, double* widthMm,
                         const PrinterPaperSource* source) {
    static const SystemPrinters system;
    PrinterPaper paper;
    if (!(source ? source : &system)->Lookup(printerName, paper))
        return false;
    // A default QSizeF counts as empty, so a name that matches no form ends in false below.
    QSizeF size;
    if (paper.hasSize && !paper.sizeMm.isEmpty()) {
        size = paper.sizeMm;
    } else {
        // A standard form by its name; a custom form has no size to give.
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
            const auto pageId = QPageSize::PageSizeId(id);
            // The match is exact, including case: "A4" gives 210 x 297, so height 297 and width
            // 210.
            if (pageId != QPageSize::Custom && QPageSize::key(pageId) == paper.formName) {
                size = QPageSize::size(pageId, QPageSize::Millimeter);
                break;
            }
        }
    }
    if (size.isEmpty() || !heightMm || !widthMm)
        return false;
    *heightMm = size.height();
    *widthMm = size.width();
    return true;
}
