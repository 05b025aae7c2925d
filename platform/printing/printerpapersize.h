// The paper a printer is set to: its default media as the print system reports it.
#pragma once

#include <QSizeF>
#include <QString>

// What the print system tells about a printer's paper: an explicit size, or the name of a
// standard form.
struct PrinterPaper {
    bool hasSize = false;
    QSizeF sizeMm;  // width x height
    QString formName;
};

class PrinterPaperSource {
public:
    virtual ~PrinterPaperSource() = default;
    // False when the printer is unknown.
    virtual bool Lookup(const QString& printerName, PrinterPaper& paper) const = 0;
};

// True with the height and width in millimetres when the printer's paper is known: an explicit
// size as given, a standard form by its size; an unknown printer or form, or a custom form
// without a size, gives false and leaves the outputs untouched. The print system's printer list
// stands in when no source is given.
bool GetPrinterPaperSize(const QString& printerName, double* heightMm, double* widthMm,
                         const PrinterPaperSource* source = nullptr);
