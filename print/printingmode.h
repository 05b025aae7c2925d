// The layout engines of printing: one page per sheet (SizeMode), one page over several sheets
// (PosterMode) and several pages per sheet (MultipleMode). Each turns a job's page list into
// sheets on the printer and renders 72-dpi previews of a sheet for the print dialog.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPrinter>
#include <QRect>

#include <functional>
#include <memory>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "model/printpages.h"
#include "print/printerpreset.h"

class QPainter;
class QPDFDocument;

// One rendered preview sheet: the tiles of a poster, or a single sheet image. Images are in
// column-major order: index = column * rows + row.
struct PreviewSheet {
    int rows = 1;
    int columns = 1;
    QList<QImage> images;
};

// Where a poster's tiles lie: the enlarged page, its tile grid and each tile's target.
struct PosterLayout {
    QSize poster;
    int columns = 1;
    int rows = 1;
    QPoint offset;
    double zoom = 1;
    // Target of the whole enlarged page on the sheet of column c and row r.
    QRect TileTarget(int c, int r, const QRect& sheet, double overlap) const;
};

QString PrinterStateText(int state);

class PrintingMode : public QObject {
public:
    explicit PrintingMode(QPDFDocument* document);
    PrintingMode(QPDFDocument* document, std::shared_ptr<QPrinter> printer);
    // Prints the pages of a document that no view shows (the document model's); pages must
    // outlive the mode.
    PrintingMode(PrintPages* pages, std::shared_ptr<QPrinter> printer);
    ~PrintingMode() override;

    virtual int GetSheetCount() const;
    void SetPreset(const PrinterPreset& preset);
    const PrinterPreset& Preset() const { return preset_; }
    virtual QRect GetPageRect(int i);
    QRect GetCurrentRect() const { return currentRect_; }
    void Configure(const PrintJob& job);
    void SetJob(const PrintJob& job);
    virtual PreviewSheet RenderPreview(int i) = 0;
    virtual int IndexOfPage(int page) const;
    virtual int PageAt(int i) const;
    bool Print();
    std::shared_ptr<QPrinter> GetPrinter() const { return printer_; }
    const QList<int>& Pages() const { return pages_; }

    void ApplyColorMode();
    void ApplyDuplex();
    void ApplyMargins();
    void ApplyOrientation();
    void ApplyPageSize();
    void ApplyResolution();

    // The error box of printing, and its text.
    void ShowPrintError(int page, const QString& code, const QString& detail);
    QString PrintErrorText(int page, const QString& code, const QString& detail) const;
    const QString& LastError() const { return lastError_; }
    // Tests and the command-line printer take the error text instead of a message box.
    static void SetQuietErrors(bool quiet) { s_quietErrors = quiet; }

    // Pages are drawn as bitmaps of at most this many pixels at a time, in bands.
    static constexpr qint64 kMaxBandPixels = 16 * 1024 * 1024;

protected:
    virtual bool PrintAll() = 0;
    virtual bool DrawSheet(int i, QPainter* painter, bool preview) = 0;

    // The printable area in device pixels and the printer's resolution; tests stand in for them.
    virtual QRect PrinterRect() const;
    virtual int Dpi() const;
    // What the sheets go to: the printer's painter; tests record the spool documents instead.
    virtual bool BeginDocument(QPainter& painter);
    virtual bool NextSheet(QPainter& painter);
    virtual bool EndDocument(QPainter& painter);
    virtual bool PrintsToFile() const;

    QSize PageSizeOf(int page) const;
    bool IsValidPage(int page) const;
    bool PrintsAsBitmap() const;
    // Draws a page into target at zoom (pixels per point), as a bitmap or through the vector
    // route; a bitmap covers only the part of target inside visible, in bounded bands. The
    // watermarks that keep their print position are drawn at keptWatermarkScale pixels per point
    // (0 scales them with the page).
    bool DrawPage(QPainter* painter, int page, const QRect& target, double zoom, bool bitmap, const QRect& visible,
                  double keptWatermarkScale = 0);
    // Subset queueing: ends the spool document and starts the next; only for printer queues.
    bool SubsetsApply() const;
    bool RestartDocument(QPainter& painter);
    // The print loop over the job's positions, step at a time, each a sheet (or a poster's
    // sheets); prepareSheet sets the orientation before a sheet starts.
    bool PrintPositions(int step, bool queueing, const std::function<void(int)>& prepareSheet);
    bool BeginOrReport(QPainter& painter);
    void SetOrientationFor(int page);
    // Runs f with the printer at 72 dpi, as every preview is computed.
    template <typename F>
    auto AtPreviewResolution(F f) -> decltype(f());

    // The pages printed: the view's (owned here) or the model's.
    std::unique_ptr<PrintPages> viewPages_;
    PrintPages* document_ = nullptr;
    std::shared_ptr<QPrinter> printer_;
    PrinterPreset preset_;
    QList<int> pages_;
    QString documentName_;
    int pageCount_ = -1;
    int copies_ = 1;
    bool collate_ = false;
    bool manualDuplex_ = false;
    bool configured_ = false;
    bool sharedPrinter_ = false;
    bool previewing_ = false;
    QRect currentRect_;
    double shrinkPercent_ = 96.0;
    QString lastError_;
    static bool s_quietErrors;
};

class SizeMode : public PrintingMode {
public:
    using PrintingMode::PrintingMode;
    PreviewSheet RenderPreview(int i) override;
    // The page's target on the sheet R at dpi, and the zoom it is drawn at.
    QRect TargetFor(int page, const QRect& R, double& zoom) const;

protected:
    bool PrintAll() override;
    bool DrawSheet(int i, QPainter* painter, bool preview) override;
    QRect printableRect_;

private:
    // Laser engraving: coloured hairlines of the page are kept out of the page's drawing and
    // stroked afterwards one device pixel wide, on whole pixels.
    bool LaserEngravingApplies(bool preview) const;
    bool DrawLaserSheet(int page, const QRect& target, QPainter* painter);
    bool PrintLaserSheets();
};

// An engine path through the matrix on whole device pixels (rounded half away from zero), a
// segment of no length made one pixel long, for a one-pixel stroke.
QPainterPath LaserStrokePath(const CFX_PathData& path, const CFX_Matrix& matrix);

class PosterMode : public PrintingMode {
public:
    using PrintingMode::PrintingMode;
    PreviewSheet RenderPreview(int i) override;
    PosterLayout LayoutFor(int page, const QRect& R) const;

protected:
    bool PrintAll() override;
    bool DrawSheet(int i, QPainter* painter, bool preview) override;
    bool DrawTile(int page, QPainter* painter, const PosterLayout& layout, int c, int r, const QRect& R);
};

class MultipleMode : public PrintingMode {
public:
    using PrintingMode::PrintingMode;
    int GetSheetCount() const override;
    QRect GetPageRect(int i) override;
    PreviewSheet RenderPreview(int i) override;
    int IndexOfPage(int page) const override;
    int PageAt(int i) const override;
    // The cells of the sheet starting at position first, in visiting order: (position, target).
    QList<QPair<int, QRect>> CellsFor(int first, const QRect& R) const;

protected:
    bool PrintAll() override;
    bool DrawSheet(int first, QPainter* painter, bool preview) override;
    int PerSheet() const;
};

// "poster" gives a PosterMode, "multiple" a MultipleMode, anything else a SizeMode.
std::unique_ptr<PrintingMode> CreatePrintingMode(const PrinterPreset& preset, QPDFDocument* document,
                                                 std::shared_ptr<QPrinter> printer = nullptr);
std::unique_ptr<PrintingMode> CreatePrintingMode(const PrinterPreset& preset, PrintPages* pages,
                                                 std::shared_ptr<QPrinter> printer = nullptr);
