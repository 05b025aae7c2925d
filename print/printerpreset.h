// The records of printing: every setting of a print run (PrinterPreset, also the named presets the
// print dialog keeps) and what one run prints (PrintJob).
#pragma once

#include <QList>
#include <QPrinter>
#include <QSizeF>
#include <QString>

#include <memory>

class GlobalSettings;

struct PrinterPreset {
    QString Name;
    QString Printmode;  // "size", "poster" or "multiple"; anything else means "size"
    int PrintWhat = 1;  // 0 the document, 1 the document and its annotations
    QString PrinterName;
    int AspectRatioMode = 1;
    bool CurrentPage = false;
    bool CurrentView = false;
    bool AllPages = false;
    bool CurrentSelection = false;
    bool IsCenter = true;
    bool IsActualSize = false;
    bool IsShrinkArea = false;
    bool IsScale = false;
    int Scale = 100;
    int ScalePoster = 100;
    bool CenterPoster = true;
    bool IsGrayscale = false;
    int Duplex = 0;  // 0 none, 1 automatic, 2 long side, 3 short side, 4 by hand
    int Resolution = 300;
    QSizeF PageSizeMM = QSizeF(210, 297);
    int PaperSource = 0;
    int Orientation = 0;  // 0 automatic, 1 portrait, 2 landscape
    double MarginsLeft = 0;
    double MarginsTop = 0;
    double MarginsRight = 0;
    double MarginsBottom = 0;
    bool Print_as_Image = false;
    bool Print_Laser_Engraving = false;
    bool Print_Subset_Pages = false;
    int Print_Subset_Pages_Value = 5;
    double OverlayPoster = 0;  // points
    int MultipleX = 2;
    int MultipleY = 2;
    double MultipleSpacing = 0;  // points
    bool MultipleCenter = true;
    int MultipleOrder = 0;  // 0 horizontal, 1 horizontal reversed, 2 vertical, 3 vertical reversed
    bool reversePages = false;

    bool HasMargins() const;
};

struct PrintJob {
    QList<int> pages;  // 0-based, in print order
    QString documentName;
    int copies = 1;
    bool collate = false;
    bool manualDuplex = false;
};

// Reads every field from the handle's current group or array element; missing keys give the
// defaults above, a stored resolution of 0 reads as 300 and an empty paper size as A4.
PrinterPreset ReadPrintPreset(GlobalSettings* settings);
// Writes every field but PaperSource, which is only ever read.
void WritePrintPreset(const PrinterPreset& preset, GlobalSettings* settings);

QPrinter::DuplexMode DuplexModeFor(int value);
// Creates the printer when the handle is empty, then gives it the preset's resolution, name,
// margins, colour mode, duplex and paper.
void ApplyPresetToPrinter(const PrinterPreset& preset, std::shared_ptr<QPrinter>& printer);
// Copies the printer's resolution, name, margins, colour mode and paper into the record.
void ReadPrinterIntoPreset(PrinterPreset& preset, QPrinter& printer, bool askPlatformForPaper);

// The name of the printer list's last entry: a PDF file chosen at print time.
QString PrintToFileName();
// With the setting "printing-logs" on, one line of text under "Printing" in the program's log.
void PrintingLog(const QString& text);
