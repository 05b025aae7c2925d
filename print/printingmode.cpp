// The three printing modes: page layout on the sheet, the print loop with its subsets, previews.
#include "print/printingmode.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>

#include <QFile>
#include <QTemporaryFile>

#include <cmath>
#include <memory>

#include "model/printpages.h"
#include "print/viewprintpages.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_page.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine_ext/render/qtprintfonts.h"
#include "platform/system/safefile.h"

namespace {

// Each group's print state decides what is printed.
constexpr int kPrintLayers = 2;

// Exact halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Page sizes in
// pixels go through here, so 595 points at 300 dpi, 2479.17, become 2479.
int RoundHalfAway(double v) {
    return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

QString Tr(const char* text) {
    return QCoreApplication::translate("PrintingMode", text);
}

}  // namespace

// The result is the rectangle of the whole poster, moved left and up until tile (c, r) lies over
// the sheet. With no offset, a sheet 1000 wide and an overlap of 50, column 1 gets dx = 950, so
// the poster starts at x = -950 and the sheet repeats the last 50 pixels of column 0. Row and
// column 0 have no neighbour before them and are not shifted.
QRect PosterLayout::TileTarget(int c, int r, const QRect& sheet, double overlap) const {
    double dx = double(c) * sheet.width();
    double dy = double(r) * sheet.height();
    if (dx > 0 && overlap > 0)
        dx = std::trunc(dx - overlap);
    if (dy > 0 && overlap > 0)
        dy = std::trunc(dy - overlap);
    return QRect(QPoint(offset.x() - int(dx), offset.y() - int(dy)), poster);
}

// The adapter made here is owned by viewPages_, and document_ only borrows it. Members are
// initialised in the order of their declaration, so viewPages_ has to be declared before
// document_.
PrintingMode::PrintingMode(QPDFDocument* document)
    : viewPages_(std::make_unique<ViewPrintPages>(document)),
      document_(viewPages_.get()),
      printer_(std::make_shared<QPrinter>(QPrinter::HighResolution)) {}

// The cast selects the constructor for PrintPages. A delegating constructor cannot initialise
// members itself, so the adapter is created in the body and document_ is null until then.
PrintingMode::PrintingMode(QPDFDocument* document, std::shared_ptr<QPrinter> printer)
    : PrintingMode(static_cast<PrintPages*>(nullptr), std::move(printer)) {
    viewPages_ = std::make_unique<ViewPrintPages>(document);
    document_ = viewPages_.get();
}

// The pages are borrowed and have to outlive the mode. A printer passed in is marked as shared,
// which makes Configure leave its settings alone; without one, the mode creates its own and
// applies the preset to it.
PrintingMode::PrintingMode(PrintPages* pages, std::shared_ptr<QPrinter> printer)
    : document_(pages), printer_(std::move(printer)), sharedPrinter_(true) {
    if (!printer_) {
        printer_ = std::make_shared<QPrinter>(QPrinter::HighResolution);
        sharedPrinter_ = false;
    }
}

// Defaulted here, where ViewPrintPages is a complete type, as the unique_ptr needs in order to
// delete it.
PrintingMode::~PrintingMode() = default;

int PrintingMode::GetSheetCount() const {
    return qMax(0, pageCount_);
}

void PrintingMode::SetPreset(const PrinterPreset& preset) {
    preset_ = preset;
}

// A copy count of zero or less becomes 1, which later tests such as copies_ > 1 and copies_ == 1
// rely on. The document name is set on a shared printer as well.
void PrintingMode::SetJob(const PrintJob& job) {
    pages_ = job.pages;
    documentName_ = job.documentName;
    copies_ = qMax(1, job.copies);
    collate_ = job.collate;
    manualDuplex_ = job.manualDuplex;
    pageCount_ = pages_.size();
    printer_->setDocName(documentName_);
}

// Has to run before Print, which refuses to start until configured_ is set, and after SetPreset,
// because the settings applied here come from preset_. A shared printer keeps what its owner has
// set.
void PrintingMode::Configure(const PrintJob& job) {
    SetJob(job);
    configured_ = true;
    if (sharedPrinter_)
        return;
    // The queue is selected before the settings that follow, so that they are made on the printer
    // that will be used. The PDF entry is no queue name and is not passed on; the caller chooses
    // that format.
    if (!preset_.PrinterName.isEmpty() && preset_.PrinterName != PrintToFileName())
        printer_->setPrinterName(preset_.PrinterName);
    ApplyColorMode();
    // The page size goes before the margins, since outside full-page mode Qt checks margins
    // against the current page and rejects those that don't fit.
    ApplyPageSize();
    ApplyMargins();
    ApplyDuplex();
    ApplyResolution();
    ApplyOrientation();
}

void PrintingMode::ApplyColorMode() {
    // Set the opposite first so that the printer always takes the new value.
    printer_->setColorMode(preset_.IsGrayscale ? QPrinter::Color : QPrinter::GrayScale);
    printer_->setColorMode(preset_.IsGrayscale ? QPrinter::GrayScale : QPrinter::Color);
}

void PrintingMode::ApplyDuplex() {
    const QPrinter::DuplexMode mode = DuplexModeFor(preset_.Duplex);
    printer_->setDuplex(mode);
    PrintingLog(QStringLiteral("Sizemode, duplex loaded: ") + QString::number(int(mode)));
    // The printer is asked again because a device may not take the requested mode. The two log
    // lines then show different numbers.
    PrintingLog(QStringLiteral("Sizemode, duplex initialized: ") + QString::number(int(printer_->duplex())));
}

// Without margins the page rectangle becomes the whole paper. With margins it is the area inside
// them, which is the area that PrinterRect reports and the modes lay their pages out in.
void PrintingMode::ApplyMargins() {
    if (!preset_.HasMargins()) {
        printer_->setFullPage(true);
        printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    } else {
        printer_->setFullPage(false);
        printer_->setPageMargins(
            QMarginsF(preset_.MarginsLeft, preset_.MarginsTop, preset_.MarginsRight, preset_.MarginsBottom),
            QPageLayout::Inch);
    }
}

// Automatic orientation is left open here, because it depends on the page; SetOrientationFor
// decides it before each sheet.
void PrintingMode::ApplyOrientation() {
    if (preset_.Orientation == 1)
        printer_->setPageOrientation(QPageLayout::Portrait);
    else if (preset_.Orientation == 2)
        printer_->setPageOrientation(QPageLayout::Landscape);
}

void PrintingMode::ApplyPageSize() {
    if (!preset_.PageSizeMM.isEmpty())
        printer_->setPageSize(QPageSize(preset_.PageSizeMM, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
}

void PrintingMode::ApplyResolution() {
    printer_->setResolution(preset_.Resolution > 0 ? preset_.Resolution : 300);
}

// Runs a configured job: will-print script, drawing through the mode's PrintAll, did-print script
// and, for a PDF file, the finishing of its text, the check and the move to the target. It gives
// true only when each of these steps that can fail has succeeded, so a caller may take true to
// mean that the target exists.
bool PrintingMode::Print() {
    if (!configured_)
        return false;
    if (copies_ > 1) {
        // This changes the mode's own copy of the preset, so subsets stay off for later calls on
        // the same object too.
        preset_.Print_Subset_Pages = false;
        printer_->setCopyCount(copies_);
    }
    if (collate_)
        printer_->setCollateCopies(true);
    // The document's will-print script may change what the pages show; did-print follows the job.
    if (document_)
        document_->RunDocumentAction(FPDFDOC_AACTION_WP);
    // A PDF file is printed beside its target and put in place only when the write guard finds
    // every sheet in it; otherwise the target stays as it was.
    const QString target = printer_->outputFormat() == QPrinter::PdfFormat ? printer_->outputFileName() : QString();
    std::unique_ptr<QTemporaryFile> temporary;
    if (!target.isEmpty()) {
        // The temporary file lies in the target's directory, so the final move is a rename within
        // one file system. Until auto-removal is switched off, each way out of this method deletes
        // it.
        temporary = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX"));
        if (!temporary->open()) {
            lastError_ = QCoreApplication::translate("PrintingMode", "The file %1 cannot be written.").arg(target);
            return false;
        }
        // Closing lets the PDF writer open the file by its name. QTemporaryFile keeps the name and
        // the file until it is destroyed.
        temporary->close();
        printer_->setOutputFileName(temporary->fileName());
    }
    // A file's text is mapped to the characters it shows after the writer has finished.
    const QPaintEngine* engine = temporary ? printer_->paintEngine() : nullptr;
    if (engine)
        BeginPrintedText(engine);
    bool printed = PrintAll();
    if (document_)
        document_->RunDocumentAction(FPDFDOC_AACTION_DP);
    if (temporary) {
        // The name is put back before the steps that can fail, so that a printer shared with the
        // caller doesn't keep the name of a temporary file.
        printer_->setOutputFileName(target);
        if (printed && !FinishPrintedText(engine, temporary->fileName())) {
            lastError_ = QCoreApplication::translate("PrintingMode", "The file %1 cannot be written.").arg(target);
            printed = false;
        }
        // Called after failed prints as well, where FinishPrintedText was skipped, so nothing
        // stays recorded for this engine.
        ForgetPrintedText(engine);
        if (printed) {
            CPDF_OutputCheck guard;
            // The file must open and hold sheets; how many a mode lays out (posters, copies)
            // is its own business.
            guard.AddNewPages(qMin(1, GetSheetCount()));
            // One sheet is required for a job with pages and none for an empty job. More are
            // allowed because GetSheetCount does not count poster tiles or drawn copies: one page
            // printed as four tiles has a count of 1 but fills four sheets.
            guard.AllowMorePages(true);
            const std::string refused = guard.CheckFile(QFile::encodeName(temporary->fileName()).toStdString(), {});
            QString error;
            // An empty string means that the check accepted the file; otherwise the text is the
            // reason, passed on as the error.
            if (!refused.empty()) {
                lastError_ = QString::fromStdString(refused);
                printed = false;
            } else if (!RenameFile(temporary->fileName(), target, &error)) {
                lastError_ = error;
                printed = false;
            } else {
                // The file now belongs to the target name, so the destructor must not try to
                // remove it.
                temporary->setAutoRemove(false);
            }
        }
    }
    return printed;
}

// With one page per sheet, the position in the job is also the sheet index; MultipleMode has its
// own version. A page listed twice gives its first position and an absent page gives -1.
int PrintingMode::IndexOfPage(int page) const {
    return pages_.indexOf(page);
}

int PrintingMode::PageAt(int i) const {
    return i >= 0 && i < pages_.size() ? pages_[i] : -1;
}

QRect PrintingMode::PrinterRect() const {
    QRect r = printer_->pageRect(QPrinter::DevicePixel).toRect();
    // Some printers report no page rectangle. The size then comes from the paper in points: A4,
    // 595 x 842, at 300 dpi gives 2479 x 3508 pixels.
    if (r.isEmpty()) {
        const QSize points = printer_->pageLayout().pageSize().sizePoints();
        r.setSize(QSize(int(points.width() * Dpi() / 72.0), int(points.height() * Dpi() / 72.0)));
    }
    return r;
}

int PrintingMode::Dpi() const {
    return printer_->resolution();
}

// A fixed orientation in the preset wins. Otherwise the page's shape decides, and a square page
// counts as landscape, because portrait requires the width to be smaller than the height.
void PrintingMode::SetOrientationFor(int page) {
    bool portrait = true;
    if (preset_.Orientation == 2) {
        portrait = false;
    } else if (preset_.Orientation != 1) {
        const QSize size = PageSizeOf(page);
        portrait = size.width() < size.height();
    }
    printer_->setPageOrientation(portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
}

// Asking for the rectangle also turns the printer to the orientation of that page, and some
// callers use it for this effect alone. The order matters, since the rectangle is measured after
// the turn. A position outside the job gives an empty rectangle and leaves the printer as it was.
QRect PrintingMode::GetPageRect(int i) {
    if (i < 0 || i >= pages_.size())
        return QRect(0, 0, 0, 0);
    SetOrientationFor(pages_[i]);
    return PrinterRect();
}

QSize PrintingMode::PageSizeOf(int page) const {
    // When the current view is printed, its size takes the place of the page's, so orientation and
    // scaling follow what the user sees. An empty view falls back to the page. Sizes are cut to
    // whole points: 595.28 becomes 595.
    if (preset_.CurrentView) {
        const QRect r = document_->CurrentPageRect();
        if (!r.isEmpty())
            return r.size();
    }
    return QSize(int(document_->PageWidth(page)), int(document_->PageHeight(page)));
}

bool PrintingMode::IsValidPage(int page) const {
    return page >= 0 && page < document_->PageCount();
}

bool PrintingMode::PrintsAsBitmap() const {
    return document_->IsDynamicXFA() || preset_.Print_as_Image;
}

// Draws one page, or the current view, into target, which is the rectangle of the whole page in
// sheet pixels and may reach beyond the sheet. Without bitmap the page is painted straight to the
// painter. Otherwise it is rendered in strips, and visible limits the work to the part that can
// appear.
bool PrintingMode::DrawPage(QPainter* painter, int page, const QRect& target, double zoom, bool bitmap,
                            const QRect& visible, double keptWatermarkScale) {
    const bool grey = preset_.IsGrayscale, annotations = preset_.PrintWhat > 0;
    auto paint = [&](QPainter* p, const QRect& where) {
        return preset_.CurrentView ? document_->PaintCurrentPage(p, where, zoom, grey, annotations, kPrintLayers)
                                   : document_->PaintPage(p, where, zoom, page, grey, annotations, kPrintLayers,
                                                          keptWatermarkScale);
    };
    if (!bitmap) {
        if (!paint(painter, target)) {
            ShowPrintError(page, QStringLiteral("22"), QString());
            return false;
        }
        return true;
    }
    // Only the part that lands on the sheet is rendered, in bands of bounded size, so a large
    // page at a high resolution never needs one huge bitmap.
    const QRect area = target.intersected(visible);
    // A page that lies wholly outside the sheet needs no drawing and is not an error.
    if (area.isEmpty())
        return true;
    // The height is the number of full rows that fit the pixel limit, at least one and at most the
    // whole area. With a limit of 1,000,000 pixels, an area 2500 wide would be cut into strips of
    // 400 rows.
    const int bandHeight = int(qBound<qint64>(1, kMaxBandPixels / qMax(1, area.width()), area.height()));
    for (int y = area.top(); y <= area.bottom(); y += bandHeight) {
        // QRect::bottom() is the last row inside the rectangle, hence the <= above and the + 1
        // here. An area 1000 high in strips of 400 gives 400, 400 and 200.
        const QRect band(area.left(), y, area.width(), qMin(bandHeight, area.bottom() - y + 1));
        QImage image(band.size(), QImage::Format_ARGB32_Premultiplied);
        // QImage comes out null when its memory cannot be allocated.
        if (image.isNull()) {
            ShowPrintError(page, QStringLiteral("02"), QString());
            return false;
        }
        image.fill(Qt::white);
        QPainter bandPainter(&image);
        // The page is placed in the band's own pixels: the engine clips to the bitmap it draws
        // on, so a target left in sheet pixels under a shifted painter loses what lies beyond
        // the band's size (text and all of a cell away from the sheet's corner). The current
        // view is drawn from the painter's origin.
        bool ok = false;
        if (preset_.CurrentView) {
            bandPainter.translate(-band.topLeft());
            ok = paint(&bandPainter, target);
        } else {
            ok = paint(&bandPainter, target.translated(-band.topLeft()));
        }
        // The painter has to let go of the image before the conversion below replaces it.
        bandPainter.end();
        if (!ok) {
            ShowPrintError(page, QStringLiteral("02"), QString());
            return false;
        }
        if (grey)
            image = image.convertToFormat(QImage::Format_Grayscale8);
        painter->drawImage(band.topLeft(), image);
    }
    return true;
}

bool PrintingMode::SubsetsApply() const {
    // Ending the painter on a file starts the file anew, so only printer queues take subsets.
    return preset_.Print_Subset_Pages && preset_.Print_Subset_Pages_Value >= 1 && !PrintsToFile();
}

// A native printer with an output file name counts as a file too, so the format alone doesn't
// settle the question.
bool PrintingMode::PrintsToFile() const {
    return printer_->outputFormat() != QPrinter::NativeFormat || !printer_->outputFileName().isEmpty();
}

bool PrintingMode::BeginDocument(QPainter& painter) {
    return painter.begin(printer_.get());
}

bool PrintingMode::NextSheet(QPainter&) {
    return printer_->newPage();
}

bool PrintingMode::EndDocument(QPainter& painter) {
    if (!painter.isActive())
        return false;
    bool ended;
    {
        // The engine is fetched while the painter is still active, since it has none after end().
        // The inner block keeps this object alive exactly through the call to end().
        const PrintedTextEnding ending(painter.paintEngine());
        ended = painter.end();
    }
    // The painter can end properly although the spooler has failed or the job was cancelled, so
    // the printer's state is checked as well.
    if (!ended || printer_->printerState() == QPrinter::Error ||
        printer_->printerState() == QPrinter::Aborted) {
        ShowPrintError(-1, QStringLiteral("33"), PrinterStateText(printer_->printerState()));
        return false;
    }
    return true;
}

bool PrintingMode::BeginOrReport(QPainter& painter) {
    if (BeginDocument(painter))
        return true;
    ShowPrintError(-1, preset_.Print_as_Image ? QStringLiteral("01") : QStringLiteral("11"), QString());
    return false;
}

// Ending and beginning again on the same printer closes one job in the queue and opens the next.
// That is how a long print is split into subsets.
bool PrintingMode::RestartDocument(QPainter& painter) {
    if (!EndDocument(painter))
        return false;
    return BeginOrReport(painter);
}

// Shared print loop of the modes. A sheet is named by the position in pages_ of its first page: 10
// pages in steps of 4 give the sheets 0, 4 and 8. prepareSheet runs before a sheet is started so
// that the mode can set its orientation, and queueing says whether the run may be split into
// subsets.
bool PrintingMode::PrintPositions(int step, bool queueing, const std::function<void(int)>& prepareSheet) {
    printer_->setDocName(documentName_);
    // The sheets in order; a device that cannot make copies itself (a PDF file) gets each copy
    // drawn: the whole run again when collated, else every sheet several times in a row.
    QList<int> sheets;
    for (int i = 0; i < pages_.size(); i += step)
        if (IsValidPage(pages_[i]))
            sheets << i;
    if (copies_ > 1 && PrintsToFile() && !printer_->supportsMultipleCopies()) {
        QList<int> copies;
        // For the sheets 0 and 1 in two copies, collated printing gives 0, 1, 0, 1, and the loop
        // after this one gives 0, 0, 1, 1 when not collated. collate_ in the conditions lets just
        // one of them run.
        for (int c = 0; c < copies_ && collate_; ++c)
            copies += sheets;
        for (int i = 0; i < sheets.size() && !collate_; ++i)
            for (int c = 0; c < copies_; ++c)
                copies << sheets[i];
        sheets = copies;
    }
    // Beginning the painter opens the first sheet, so its orientation has to be set beforehand.
    prepareSheet(sheets.isEmpty() ? 0 : sheets.first());
    QPainter painter;
    if (!BeginOrReport(painter))
        return false;
    bool restarted = false;
    for (int n = 0; n < sheets.size(); ++n) {
        const int i = sheets[n];
        if (n > 0) {
            prepareSheet(i);
            // A restarted document already stands on a fresh sheet; another page break would leave
            // a blank one.
            if (!restarted)
                NextSheet(painter);
        }
        restarted = false;
        DrawSheet(i, &painter, false);
        // With a subset value of 5, a run of 12 sheets restarts after sheets 5 and 10. The last
        // condition stops a restart after the final sheet, which would open a job with nothing in
        // it.
        if (queueing && SubsetsApply() && (n + 1) % preset_.Print_Subset_Pages_Value == 0 && n + 1 < sheets.size()) {
            if (!RestartDocument(painter))
                return false;
            restarted = true;
        }
    }
    return EndDocument(painter);
}

// Runs f with the printer at 72 dpi, where one pixel is one point, so the layout code for printing
// also yields screen-sized previews. previewing_ tells SizeMode::TargetFor to keep the paper's
// origin. The resolution is put back afterwards, but an orientation set by f stays.
template <typename F>
auto PrintingMode::AtPreviewResolution(F f) -> decltype(f()) {
    const int resolution = printer_->resolution();
    printer_->setResolution(72);
    previewing_ = true;
    auto result = f();
    previewing_ = false;
    printer_->setResolution(resolution);
    return result;
}

QString PrinterStateText(int state) {
    switch (state) {
    case QPrinter::Idle:
        return QStringLiteral("Idle");
    case QPrinter::Active:
        return QStringLiteral("Active");
    case QPrinter::Aborted:
        return QStringLiteral("Aborted");
    default:
        return QStringLiteral("Error");
    }
}

// One switch for all modes in the program. PrintToFile turns it on, so that errors reach the
// caller through LastError() without a message box.
bool PrintingMode::s_quietErrors = false;

QString PrintingMode::PrintErrorText(int page, const QString& code, const QString& detail) const {
    QString text = Tr("There was an error printing the document") + "!<br/><br/>Error code : " + code + "<br/><br/>";
    text += "Printer: " + printer_->printerName() + "<br/>";
    text += "DPI: " + QString::number(printer_->resolution()) + "<br/>";
    const QRectF rect = printer_->pageRect(QPrinter::DevicePixel);
    text += "Printer Rect: " + QString::number(rect.width(), 'g', 6) + "/" + QString::number(rect.height(), 'g', 6) +
            "<br/>";
    text += "Printer State: " + PrinterStateText(printer_->printerState()) + "<br/>";
    text += QString("Printer Valid: ") + (printer_->isValid() ? "Yes" : "No") + "<br/>";
    // Pages count from 0 in the code and from 1 in the text. Callers pass -1 when the failure
    // belongs to the whole job, and the page lines are left out.
    if (page >= 0) {
        text += "Page No: " + QString::number(page + 1) + "<br/>";
        text += "Page Rect: " + QString::number(document_->PageWidth(page), 'g', 6) + "/" +
                QString::number(document_->PageHeight(page), 'g', 6) + "<br/>";
    }
    if (!detail.isEmpty())
        text += "<br/>" + detail;
    return text;
}

void PrintingMode::ShowPrintError(int page, const QString& code, const QString& detail) {
    // The text is stored before the quiet test, so LastError() has it in both cases.
    lastError_ = PrintErrorText(page, code, detail);
    if (s_quietErrors)
        return;
    QMessageBox box;
    box.setWindowTitle(Tr("Error"));
    box.setTextFormat(Qt::RichText);
    box.setInformativeText(lastError_);
    box.exec();
}

// ---- one page per sheet ----

QRect SizeMode::TargetFor(int page, const QRect& R, double& zoom) const {
    const QSize ps = PageSizeOf(page);
    // At least 1, since both are divisors below.
    const double pw = qMax(1, ps.width()), ph = qMax(1, ps.height());
    const double byHeight = R.height() / ph, byWidth = R.width() / pw;
    // The smaller ratio lets the whole page fit. A page of 600 x 800 points in an area of 2400 x
    // 3000 pixels has the ratios 4 and 3.75, so it is fitted by its height.
    const double fit = byHeight <= byWidth ? byHeight : byWidth;
    zoom = preset_.IsActualSize || preset_.IsScale ? Dpi() / 72.0 : fit;
    QSize S(RoundHalfAway(pw * zoom), RoundHalfAway(ph * zoom));
    // The options have a fixed order of precedence: actual size, then shrinking to a part of the
    // area, then a percentage, then the aspect ratio mode. Wherever the size is changed by a
    // percentage, zoom changes by the same one, so that the content keeps pace with its rectangle.
    if (!preset_.IsActualSize) {
        if (preset_.IsShrinkArea) {
            const QSizeF A = QSizeF(R.size()) * (shrinkPercent_ / 100.0);
            S = S.scaled(QSize(qRound(A.width()), qRound(A.height())), Qt::KeepAspectRatio);
            zoom = zoom / 100.0 * shrinkPercent_;
        } else if (preset_.IsScale) {
            S = S.scaled(QSize(int(S.width() / 100.0 * preset_.Scale), int(S.height() / 100.0 * preset_.Scale)),
                         Qt::KeepAspectRatio);
            zoom = zoom / 100.0 * preset_.Scale;
        } else {
            // The stored number is used directly as Qt's enum, whose values run from 0 (ignore)
            // over 1 (keep) to 2 (keep by expanding), so it is limited to that range first.
            const int mode = qBound(0, preset_.AspectRatioMode, 2);
            S = S.scaled(R.size(), Qt::AspectRatioMode(mode));
        }
    }
    QPoint origin = R.topLeft();
    if (!previewing_) {
        // The printer's painter starts at the printable area.
        const QMargins m = printer_->pageLayout().marginsPixels(printer_->resolution());
        // With a left margin of 300 pixels the printable area begins at x = 300 on the paper, but
        // at 0 for the painter, so the margin is taken off again. A preview draws on an image of
        // the whole paper and keeps the 300.
        if (!m.isNull())
            origin -= QPoint(m.left(), m.top());
    }
    // A page of 2000 in an area of 2400 moves by 200. For a page larger than the area the shift is
    // negative, so both sides lose the same amount.
    if (preset_.IsCenter)
        origin += QPoint((R.width() - S.width()) / 2, (R.height() - S.height()) / 2);
    return QRect(origin, S);
}

// Relies on printableRect_, which the caller has to set from GetPageRect for this sheet
// beforehand, as PrintAll, PrintLaserSheets and RenderPreview do.
bool SizeMode::DrawSheet(int i, QPainter* painter, bool preview) {
    if (i < 0 || i >= pages_.size())
        return false;
    const int page = pages_[i];
    double zoom = 1;
    const QRect T = TargetFor(page, printableRect_, zoom);
    if (LaserEngravingApplies(preview)) {
        currentRect_ = T;
        return DrawLaserSheet(page, T, painter);
    }
    const QRect sheet(QPoint(0, 0), preview ? printer_->paperRect(QPrinter::DevicePixel).size().toSize()
                                            : printableRect_.size());
    // A page scaled to its paper leaves the watermarks that keep their print position at their
    // own size on the sheet.
    const bool ok = DrawPage(painter, page, T, zoom, preview || PrintsAsBitmap(), sheet, Dpi() / 72.0);
    currentRect_ = T;
    return ok;
}

bool SizeMode::PrintAll() {
    if (LaserEngravingApplies(false))
        return PrintLaserSheets();
    // Collated runs are not split into subsets.
    return PrintPositions(1, !collate_, [this](int i) { printableRect_ = GetPageRect(i); });
}

// Engraving needs real strokes on the device, so it gives way to printing as an image, and
// previews show the page drawn the normal way.
bool SizeMode::LaserEngravingApplies(bool preview) const {
    return preset_.Print_Laser_Engraving && !preset_.Print_as_Image && !preview;
}

// Prints the page without its coloured hairlines and then strokes those itself, one device pixel
// wide, on top of the result.
bool SizeMode::DrawLaserSheet(int page, const QRect& target, QPainter* painter) {
    document_->HideColouredHairlines(page);
    const bool drawn = document_->PrintPageToDevice(painter, page, target, preset_.IsGrayscale, preset_.PrintWhat > 0);
    // The hidden lines are fetched before the result is examined, so they are taken back from the
    // document even when drawing failed.
    const QList<PrintHairline> hairlines = document_->TakeColouredHairlines(page);
    if (!drawn) {
        ShowPrintError(page, QStringLiteral("32"), QString());
        return false;
    }
    CPDF_Page* engine = document_->EnginePage(page);
    // The engine's page supplies the matrix that places the lines. Without it none can be drawn,
    // and the sheet counts as printed.
    if (!engine)
        return true;
    CFX_Matrix display;
    engine->GetDisplayMatrix(display, target.left() - 1, target.top() + 1, target.width(), target.height(), 0);
    painter->save();
    // The matrix below already leads to device pixels; a transformation left on the painter would
    // be applied on top of it.
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const PrintHairline& line : hairlines) {
        QColor colour = line.colour;
        if (!colour.isValid())
            colour = Qt::red;
        QPen pen(colour);
        // A cosmetic pen keeps its width of one pixel under every transformation.
        pen.setCosmetic(true);
        pen.setWidth(1);
        CFX_Matrix matrix = line.matrix;
        // The line's own matrix is applied first, then the one from page to device. It works on a
        // copy, because the list is read-only here.
        matrix.Concat(display);
        painter->strokePath(LaserStrokePath(line.path->m_Path, matrix), pen);
    }
    painter->restore();
    return true;
}

// Every sheet through one painter: "30" without a usable printer, "31" when the painter does not
// begin, "33" when the printer reports a failure at the end. The first sheet's printable area
// holds for the whole run.
bool SizeMode::PrintLaserSheets() {
    if (!printer_->isValid()) {
        ShowPrintError(-1, QStringLiteral("30"), QString());
        return false;
    }
    printer_->setDocName(documentName_);
    printableRect_ = GetPageRect(0);
    QPainter painter;
    if (!BeginDocument(painter)) {
        ShowPrintError(-1, QStringLiteral("31"), QString());
        return false;
    }
    bool first = true;
    for (int i = 0; i < pages_.size(); ++i) {
        if (!IsValidPage(pages_[i]))
            continue;
        // A flag is used in place of i > 0 because invalid pages are skipped: if the first entry
        // is invalid, the second one still goes on the sheet that begin() opened.
        if (!first)
            NextSheet(painter);
        first = false;
        DrawSheet(i, &painter, false);
    }
    return EndDocument(painter);
}

// Builds the path in whole device pixels: each point is transformed and then rounded, so strokes
// start and end exactly on the pixel grid.
QPainterPath LaserStrokePath(const CFX_PathData& path, const CFX_Matrix& matrix) {
    QPainterPath out;
    auto device = [&matrix](int i, const CFX_PathData& p) {
        float x = p.GetPointX(i), y = p.GetPointY(i);
        matrix.TransformPoint(x, y);
        return QPoint(int(std::round(x)), int(std::round(y)));
    };
    QPoint previous;
    const int n = path.GetPointCount();
    for (int i = 0; i < n; ++i) {
        const int flag = path.GetFlag(i);
        QPoint at = device(i, path);
        int last = i;
        switch (flag & FXPT_TYPE) {
            case FXPT_MOVETO: out.moveTo(at); break;
            case FXPT_LINETO:
                // A short line can shrink to a single point through rounding. It is made one pixel
                // long, from (10, 20) to (11, 20), so that there is something to stroke.
                if (at == previous)
                    at.rx() += 1;
                out.lineTo(at);
                break;
            case FXPT_BEZIERTO:
                // A curve takes three consecutive points: two control points and the end. The
                // extra 2 added to i, with the loop's own step, moves past them. If the path stops
                // short of three, a straight line to the point at hand takes the curve's place.
                if (i + 2 < n) {
                    const QPoint c2 = device(i + 1, path), end = device(i + 2, path);
                    out.cubicTo(at, c2, end);
                    at = end;
                    last = i + 2;
                    i += 2;
                } else {
                    out.lineTo(at);
                }
                break;
            default: break;
        }
        previous = at;
        // For a curve the closing flag is read from its end point, which is why last is tracked
        // separately from the point where the segment began.
        if (path.GetFlag(last) & FXPT_CLOSEFIGURE)
            out.closeSubpath();
    }
    return out;
}

PreviewSheet SizeMode::RenderPreview(int i) {
    return AtPreviewResolution([this, i] {
        PreviewSheet sheet;
        // This goes first because it turns the printer, and the paper size read on the next line
        // depends on the orientation.
        printableRect_ = GetPageRect(i);
        QImage image(printer_->paperRect(QPrinter::DevicePixel).size().toSize(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return sheet;
        image.fill(Qt::white);
        QPainter painter(&image);
        const bool ok = DrawSheet(i, &painter, true);
        painter.end();
        if (ok)
            sheet.images.append(image);
        return sheet;
    });
}

// ---- posters ----

PosterLayout PosterMode::LayoutFor(int page, const QRect& R) const {
    PosterLayout layout;
    const QSize ps = PageSizeOf(page);
    const double dpi = Dpi();
    QSize P(RoundHalfAway(ps.width() * dpi / 72.0), RoundHalfAway(ps.height() * dpi / 72.0));
    // Limits the enlargement to 1 to 500 percent, which also keeps a stored 0 from producing an
    // empty poster.
    const int scale = qBound(1, preset_.ScalePoster, 500);
    P = P.scaled(QSize(int(P.width() / 100.0 * scale), int(P.height() / 100.0 * scale)), Qt::KeepAspectRatio);
    layout.poster = P;
    layout.zoom = dpi / 72.0 / 100.0 * scale;
    // An empty printable area would mean a division by zero; rows and columns then keep the
    // initial values of PosterLayout.
    if (R.width() > 0 && R.height() > 0) {
        // Started sheets count as whole ones: a poster 4958 pixels wide on an area of 2000 needs
        // 2.48, so 3 columns. When centred, the spare 6000 - 4958 = 1042 pixels are split, which
        // gives an offset of 521.
        layout.columns = qMax(1, int(std::ceil(double(P.width()) / R.width())));
        layout.rows = qMax(1, int(std::ceil(double(P.height()) / R.height())));
    }
    if (preset_.CenterPoster)
        layout.offset = QPoint((layout.columns * R.width() - P.width()) / 2, (layout.rows * R.height() - P.height()) / 2);
    return layout;
}

bool PosterMode::DrawTile(int page, QPainter* painter, const PosterLayout& layout, int c, int r, const QRect& R) {
    // The overlap is stored in points: 36 points at 300 dpi are 150 pixels.
    const double overlap = preset_.OverlayPoster * Dpi() / 72.0;
    const QRect target = layout.TileTarget(c, r, R, overlap);
    return DrawPage(painter, page, target, layout.zoom, PrintsAsBitmap(), QRect(QPoint(0, 0), R.size()));
}

bool PosterMode::DrawSheet(int i, QPainter* painter, bool) {
    if (i < 0 || i >= pages_.size())
        return false;
    const QRect R = GetPageRect(i);
    const int page = pages_[i];
    const PosterLayout layout = LayoutFor(page, R);
    bool ok = false;
    bool first = true;
    for (int c = 0; c < layout.columns; ++c) {
        for (int r = 0; r < layout.rows; ++r) {
            // The print loop has already opened the sheet for the first tile, so a page break
            // comes only between tiles. They go down each column before moving to the next.
            if (!first)
                NextSheet(*painter);
            first = false;
            ok = DrawTile(page, painter, layout, c, r, R);
        }
    }
    return ok;
}

bool PosterMode::PrintAll() {
    // The orientation is set before each page's first sheet starts.
    return PrintPositions(1, !collate_, [this](int i) { GetPageRect(i); });
}

PreviewSheet PosterMode::RenderPreview(int i) {
    return AtPreviewResolution([this, i] {
        PreviewSheet sheet;
        // Checked here because pages_[i] is read below without the guard that GetPageRect has.
        if (i < 0 || i >= pages_.size())
            return sheet;
        const QRect R = GetPageRect(i);
        const PosterLayout layout = LayoutFor(pages_[i], R);
        const QSize paper = printer_->paperRect(QPrinter::DevicePixel).size().toSize();
        // The viewer needs the grid to arrange the images, which are stored column by column. With
        // 2 columns and 3 rows all drawn, the top tile of the second column is image 3.
        sheet.columns = layout.columns;
        sheet.rows = layout.rows;
        for (int c = 0; c < layout.columns; ++c) {
            for (int r = 0; r < layout.rows; ++r) {
                QImage image(paper, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                QPainter painter(&image);
                // Each tile as it prints, on the paper where the printable area lies.
                painter.translate(R.topLeft());
                const bool ok = DrawTile(pages_[i], &painter, layout, c, r, R);
                painter.end();
                if (ok)
                    sheet.images.append(image);
            }
        }
        return sheet;
    });
}

// ---- several pages per sheet ----

int MultipleMode::PerSheet() const {
    // A stored 0 counts as 1, so the result is at least 1 and can be used as a divisor and as the
    // step of the print loop.
    return qMax(1, preset_.MultipleX) * qMax(1, preset_.MultipleY);
}

int MultipleMode::GetSheetCount() const {
    const int k = PerSheet();
    // Rounds up: 10 pages at 4 per sheet give (10 + 3) / 4 = 3 sheets.
    return (qMax(0, pageCount_) + k - 1) / k;
}

// The index is a position in the job here, not a sheet number. Callers pass a sheet's first page,
// whose shape then decides the orientation for the others on it.
QRect MultipleMode::GetPageRect(int i) {
    return PrintingMode::GetPageRect(i);
}

int MultipleMode::IndexOfPage(int page) const {
    const int position = pages_.indexOf(page);
    // At 4 per sheet, the page at position 5 is on sheet 1. PageAt goes the other way and gives
    // the first page of a sheet.
    return position < 0 ? -1 : position / PerSheet();
}

int MultipleMode::PageAt(int i) const {
    if (i < 0 || i >= GetSheetCount())
        return -1;
    return pages_.value(i * PerSheet(), -1);
}

// Lays out one sheet and returns pairs of a position in pages_ and the rectangle of that page,
// relative to the corner of the printable area. first is the position of the sheet's first page.
QList<QPair<int, QRect>> MultipleMode::CellsFor(int first, const QRect& R) const {
    QList<QPair<int, QRect>> cells;
    const int X = qMax(1, preset_.MultipleX), Y = qMax(1, preset_.MultipleY);
    const QSize cell(R.width() / X, R.height() / Y);
    const int spacing = int(preset_.MultipleSpacing * Dpi() / 72.0);
    // The whole spacing comes off each cell, so a centred page has half of it on either side: a
    // cell of 600 with a spacing of 20 leaves 580. The minimum of 1 keeps a large spacing from
    // making the size negative.
    const QSize inner(qMax(1, cell.width() - spacing), qMax(1, cell.height() - spacing));
    QList<QPoint> order;  // (column, row)
    // On a 2 x 2 sheet, as (column, row): 0 fills (0,0), (1,0), (0,1), (1,1); 1 fills (1,0),
    // (0,0), (1,1), (0,1); 2 fills (0,0), (0,1), (1,0), (1,1); and 3 fills (0,1), (0,0), (1,1),
    // (1,0).
    switch (preset_.MultipleOrder) {
    case 0:
        for (int r = 0; r < Y; ++r)
            for (int c = 0; c < X; ++c)
                order.append(QPoint(c, r));
        break;
    case 1:
        for (int r = 0; r < Y; ++r)
            for (int c = X - 1; c >= 0; --c)
                order.append(QPoint(c, r));
        break;
    case 2:
        for (int c = 0; c < X; ++c)
            for (int r = 0; r < Y; ++r)
                order.append(QPoint(c, r));
        break;
    case 3:
        for (int c = 0; c < X; ++c)
            for (int r = Y - 1; r >= 0; --r)
                order.append(QPoint(c, r));
        break;
    default:
        break;
    }
    int n = first;
    const double dpi = Dpi();
    for (const QPoint& cr : order) {
        // The last sheet may have more cells than pages left; the rest stay blank.
        if (n >= pages_.size())
            break;
        const QSize ps = PageSizeOf(pages_[n]);
        QSize S(RoundHalfAway(ps.width() * dpi / 72.0), RoundHalfAway(ps.height() * dpi / 72.0));
        // Small pages are enlarged as well, until one side reaches the edge of the cell's inner
        // area.
        S = S.scaled(inner, Qt::KeepAspectRatio);
        QPoint offset;
        if (preset_.MultipleCenter)
            offset = QPoint((cell.width() - S.width()) / 2, (cell.height() - S.height()) / 2);
        cells.append({n, QRect(offset + QPoint(cr.x() * cell.width(), cr.y() * cell.height()), S)});
        ++n;
    }
    return cells;
}

bool MultipleMode::DrawSheet(int first, QPainter* painter, bool preview) {
    if (first < 0 || first >= pages_.size())
        return false;
    const QRect R = GetPageRect(first);
    // The preview draws on the whole paper, the printer's painter starts at the printable area:
    // the preview's painter is moved there, and both draw the same cells the same way.
    const QRect sheet(QPoint(0, 0), R.size());
    if (preview) {
        painter->save();
        painter->translate(R.topLeft());
    }
    bool ok = false;
    for (const auto& cell : CellsFor(first, R)) {
        const int page = pages_[cell.first];
        // The cells have been handed out already, so an invalid page leaves its place blank and
        // the others don't move up.
        if (!IsValidPage(page))
            continue;
        const QSize ps = PageSizeOf(page);
        // The page is scaled into its cell.
        const double zoom = qMin(cell.second.width() / double(qMax(1, ps.width())),
                                 cell.second.height() / double(qMax(1, ps.height())));
        ok = DrawPage(painter, page, cell.second, zoom, preview || PrintsAsBitmap(), sheet);
    }
    if (preview)
        painter->restore();
    return ok;
}

bool MultipleMode::PrintAll() {
    // Subsets are counted in sheets, and only for a single copy.
    return PrintPositions(PerSheet(), copies_ == 1, [this](int i) { GetPageRect(i); });
}

PreviewSheet MultipleMode::RenderPreview(int i) {
    return AtPreviewResolution([this, i] {
        PreviewSheet sheet;
        if (i < 0 || i >= GetSheetCount())
            return sheet;
        QImage image(printer_->paperRect(QPrinter::DevicePixel).size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The preview counts sheets while DrawSheet wants the position of the first page: sheet 2
        // at 4 per sheet starts at position 8.
        const bool ok = DrawSheet(i * PerSheet(), &painter, true);
        painter.end();
        if (ok)
            sheet.images.append(image);
        return sheet;
    });
}

namespace {

// A template, so that one choice of mode serves both page sources. An unknown or empty Printmode
// gives SizeMode. The result holds the preset but still needs Configure with a job before it can
// print.
template <typename Source>
std::unique_ptr<PrintingMode> MakePrintingMode(const PrinterPreset& preset, Source* document,
                                               std::shared_ptr<QPrinter> printer) {
    std::unique_ptr<PrintingMode> mode;
    if (preset.Printmode == QLatin1String("poster"))
        mode = std::make_unique<PosterMode>(document, printer);
    else if (preset.Printmode == QLatin1String("multiple"))
        mode = std::make_unique<MultipleMode>(document, printer);
    else
        mode = std::make_unique<SizeMode>(document, printer);
    mode->SetPreset(preset);
    return mode;
}

}  // namespace

// For a viewer document the mode creates and owns the adapter that supplies the pages. In the
// overload below the pages belong to the caller and must outlive the mode.
std::unique_ptr<PrintingMode> CreatePrintingMode(const PrinterPreset& preset, QPDFDocument* document,
                                                 std::shared_ptr<QPrinter> printer) {
    return MakePrintingMode(preset, document, std::move(printer));
}

std::unique_ptr<PrintingMode> CreatePrintingMode(const PrinterPreset& preset, PrintPages* pages,
                                                 std::shared_ptr<QPrinter> printer) {
    return MakePrintingMode(preset, pages, std::move(printer));
}
