// Reading and writing the print settings, and moving them to and from a printer.
#include "print/printerpreset.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>

#include <cmath>

#include "app/settings/globalsettings.h"
#include "app/log/logger.h"
#include "platform/printing/printerpapersize.h"

namespace {

// Moves the print settings between three holders: the settings store, the PrinterPreset record and
// a QPrinter. Reading starts from a default-constructed record and hands each field's own default
// to the readers as the fallback, so a missing or unconvertible entry changes nothing. Reading and
// writing share their keys as plain strings, so a key has to change in both functions at once or
// the stored value is lost. Between record and printer, the name from PrintToFileName() stands for
// PDF output in both directions: applying a preset turns it into an output format, and reading a
// printer turns the format back into that name.
template <typename T>
T Read(GlobalSettings* s, const char* key, const T& fallback) {
    const QVariant v = s->Value(QLatin1String(key));
    if (!v.isValid() || !v.canConvert<T>())
        return fallback;
    return v.value<T>();
}

// A missing key comes back as an invalid QVariant, whose toInt clears ok, so it needs no test of
// its own. Text such as "12" is converted, while "abc" gives the fallback.
int ReadInt(GlobalSettings* s, const char* key, int fallback) {
    bool ok = false;
    const int v = s->Value(QLatin1String(key)).toInt(&ok);
    return ok ? v : fallback;
}

double ReadDouble(GlobalSettings* s, const char* key, double fallback) {
    bool ok = false;
    const double v = s->Value(QLatin1String(key)).toDouble(&ok);
    // Qt parses the texts "inf" and "nan" as numbers and reports success, so ok alone would let
    // them through into margins and spacings.
    return ok && std::isfinite(v) ? v : fallback;
}

bool ReadBool(GlobalSettings* s, const char* key, bool fallback) {
    const QVariant v = s->Value(QLatin1String(key));
    if (!v.isValid())
        return fallback;
    // The value is compared as text because QVariant::toBool takes nearly every non-empty string
    // for true. A stored bool turns into "true" or "false" and an int into "1" or "0", so these
    // forms read alike; a text such as "yes" gives the fallback.
    const QString text = v.toString().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

}  // namespace

// The preset's margins are in inches, and a value within 1e-12 of zero counts as none, so rounding
// dust doesn't switch a borderless print to one with margins. PrintingMode::ApplyMargins picks the
// page mode by this answer.
bool PrinterPreset::HasMargins() const {
    for (double m : {MarginsLeft, MarginsTop, MarginsRight, MarginsBottom})
        if (std::fabs(m) > 1e-12)
            return true;
    return false;
}

PrinterPreset ReadPrintPreset(GlobalSettings* s) {
    PrinterPreset p;
    p.Name = Read<QString>(s, "Name", p.Name);
    p.Printmode = Read<QString>(s, "Printmode", p.Printmode);
    p.PrintWhat = ReadInt(s, "PrintWhat", p.PrintWhat);
    p.PrinterName = Read<QString>(s, "PrinterName", p.PrinterName);
    p.AspectRatioMode = ReadInt(s, "AspectRatioMode", p.AspectRatioMode);
    p.CurrentPage = ReadBool(s, "CurrentPage", p.CurrentPage);
    p.CurrentView = ReadBool(s, "CurrentView", p.CurrentView);
    p.AllPages = ReadBool(s, "AllPages", p.AllPages);
    p.CurrentSelection = ReadBool(s, "CurrentSelection", p.CurrentSelection);
    p.IsCenter = ReadBool(s, "IsCenter", p.IsCenter);
    p.IsActualSize = ReadBool(s, "IsActualSize", p.IsActualSize);
    p.IsShrinkArea = ReadBool(s, "IsShrinkArea", p.IsShrinkArea);
    p.IsScale = ReadBool(s, "IsScale", p.IsScale);
    p.Scale = ReadInt(s, "Scale", p.Scale);
    p.ScalePoster = ReadInt(s, "ScalePoster", p.ScalePoster);
    p.CenterPoster = ReadBool(s, "CenterPoster", p.CenterPoster);
    p.IsGrayscale = ReadBool(s, "IsGrayscale", p.IsGrayscale);
    p.Duplex = ReadInt(s, "Duplex", p.Duplex);
    p.Resolution = ReadInt(s, "Resolution", p.Resolution);
    // Only 0 is replaced here. A negative value stays in the record and becomes 300 when it is
    // applied to a printer.
    if (p.Resolution == 0)
        p.Resolution = 300;
    const QVariant size = s->Value(QStringLiteral("PageSizeMM"));
    // A missing key cannot be converted to QSizeF, so the default size stays in place.
    if (size.canConvert<QSizeF>())
        p.PageSizeMM = size.toSizeF();
    // A size is empty as soon as one side is zero or less, so 0 x 297 is replaced as a whole, not
    // just in its bad side.
    if (p.PageSizeMM.isEmpty())
        p.PageSizeMM = QSizeF(210, 297);
    p.PaperSource = ReadInt(s, "PaperSource", p.PaperSource);
    p.Orientation = ReadInt(s, "Orientation", p.Orientation);
    p.MarginsLeft = ReadDouble(s, "MarginsLeft", p.MarginsLeft);
    p.MarginsTop = ReadDouble(s, "MarginsTop", p.MarginsTop);
    p.MarginsRight = ReadDouble(s, "MarginsRight", p.MarginsRight);
    p.MarginsBottom = ReadDouble(s, "MarginsBottom", p.MarginsBottom);
    p.Print_as_Image = ReadBool(s, "Print_as_Image", p.Print_as_Image);
    p.Print_Laser_Engraving = ReadBool(s, "Print_Laser_Engraving", p.Print_Laser_Engraving);
    p.Print_Subset_Pages = ReadBool(s, "Print_Subset_Pages", p.Print_Subset_Pages);
    p.Print_Subset_Pages_Value = ReadInt(s, "Print_Subset_Pages_Value", p.Print_Subset_Pages_Value);
    p.OverlayPoster = ReadDouble(s, "OverlayPoster", p.OverlayPoster);
    p.MultipleX = ReadInt(s, "MultipleX", p.MultipleX);
    p.MultipleY = ReadInt(s, "MultipleY", p.MultipleY);
    p.MultipleSpacing = ReadDouble(s, "MultipleSpacing", p.MultipleSpacing);
    p.MultipleCenter = ReadBool(s, "MultipleCenter", p.MultipleCenter);
    p.MultipleOrder = ReadInt(s, "MultipleOrder", p.MultipleOrder);
    p.reversePages = ReadBool(s, "reversePages", p.reversePages);
    return p;
}

void WritePrintPreset(const PrinterPreset& p, GlobalSettings* s) {
    // Each field enters the store as a QVariant of its own type. PageSizeMM therefore goes in as a
    // QSizeF, which is the type ReadPrintPreset asks for.
    auto set = [s](const char* key, const QVariant& value) { s->SetValue(QLatin1String(key), value); };
    set("Name", p.Name);
    set("Printmode", p.Printmode);
    set("PrintWhat", p.PrintWhat);
    set("PrinterName", p.PrinterName);
    set("AspectRatioMode", p.AspectRatioMode);
    set("CurrentPage", p.CurrentPage);
    set("CurrentView", p.CurrentView);
    set("AllPages", p.AllPages);
    set("CurrentSelection", p.CurrentSelection);
    set("IsCenter", p.IsCenter);
    set("IsActualSize", p.IsActualSize);
    set("IsShrinkArea", p.IsShrinkArea);
    set("IsScale", p.IsScale);
    set("Scale", p.Scale);
    set("ScalePoster", p.ScalePoster);
    set("CenterPoster", p.CenterPoster);
    set("IsGrayscale", p.IsGrayscale);
    set("Duplex", p.Duplex);
    set("Resolution", p.Resolution);
    set("PageSizeMM", p.PageSizeMM);
    set("Orientation", p.Orientation);
    set("MarginsLeft", p.MarginsLeft);
    set("MarginsTop", p.MarginsTop);
    set("MarginsRight", p.MarginsRight);
    set("MarginsBottom", p.MarginsBottom);
    set("Print_as_Image", p.Print_as_Image);
    set("Print_Laser_Engraving", p.Print_Laser_Engraving);
    set("Print_Subset_Pages", p.Print_Subset_Pages);
    set("Print_Subset_Pages_Value", p.Print_Subset_Pages_Value);
    set("OverlayPoster", p.OverlayPoster);
    set("MultipleX", p.MultipleX);
    set("MultipleY", p.MultipleY);
    set("MultipleSpacing", p.MultipleSpacing);
    set("MultipleCenter", p.MultipleCenter);
    set("MultipleOrder", p.MultipleOrder);
    set("reversePages", p.reversePages);
}

// Manual duplex, stored as 4, ends in the default branch together with 0 and unknown values, so
// the printer itself is not asked to turn the sheets.
QPrinter::DuplexMode DuplexModeFor(int value) {
    switch (value) {
    case 1:
        return QPrinter::DuplexAuto;
    case 2:
        return QPrinter::DuplexLongSide;
    case 3:
        return QPrinter::DuplexShortSide;
    default:
        return QPrinter::DuplexNone;
    }
}

// The text depends on the installed translation, so code that wants to know whether a printer name
// means PDF output has to compare with this function's result, not with a literal.
QString PrintToFileName() {
    return QCoreApplication::translate("PrintDialog", "Print to File (PDF)");
}

// The handle is taken by reference so that a printer created here reaches the caller. The preset's
// Orientation is not applied, because PrintingMode sets it page by page.
void ApplyPresetToPrinter(const PrinterPreset& p, std::shared_ptr<QPrinter>& printer) {
    if (!printer)
        printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setResolution(p.Resolution > 0 ? p.Resolution : 300);
    if (p.PrinterName.isEmpty() || p.PrinterName == PrintToFileName()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setPrinterName(p.PrinterName);
    }
    // In full-page mode the page rectangle is the whole paper. The margins are still recorded in
    // the page layout, from where ReadPrinterIntoPreset can fetch them again in inches.
    printer->setFullPage(true);
    printer->setPageMargins(QMarginsF(p.MarginsLeft, p.MarginsTop, p.MarginsRight, p.MarginsBottom), QPageLayout::Inch);
    printer->setColorMode(p.IsGrayscale ? QPrinter::GrayScale : QPrinter::Color);
    printer->setDuplex(DuplexModeFor(p.Duplex));
    // The fuzzy match turns a size a fraction of a millimetre off a standard one, such as 210.1 x
    // 297, into that standard size, here A4.
    printer->setPageSize(QPageSize(p.PageSizeMM, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
}

void ReadPrinterIntoPreset(PrinterPreset& p, QPrinter& printer, bool askPlatformForPaper) {
    p.Resolution = printer.resolution();
    // PDF output is recorded under the list entry's name, which ApplyPresetToPrinter later
    // recognises.
    p.PrinterName = printer.outputFormat() == QPrinter::PdfFormat ? PrintToFileName() : printer.printerName();
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Inch);
    p.MarginsLeft = margins.left();
    p.MarginsTop = margins.top();
    p.MarginsRight = margins.right();
    p.MarginsBottom = margins.bottom();
    p.IsGrayscale = printer.colorMode() == QPrinter::GrayScale;
    QSizeF size;
    double height = 0, width = 0;
    // The platform is asked only for a real print queue. When it isn't asked or gives no answer,
    // size keeps its empty initial value and the page layout is tried next.
    if (askPlatformForPaper && printer.outputFormat() == QPrinter::NativeFormat &&
        GetPrinterPaperSize(printer.printerName(), &height, &width))
        size = QSizeF(width, height);
    if (size.isEmpty())
        size = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    if (size.isEmpty()) {
        size = QSizeF(210, 297);
        // The fallback is given to the printer too, so that record and printer name the same
        // paper.
        printer.setPageSize(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    }
    p.PageSizeMM = size;
}

void PrintingLog(const QString& text) {
    // The setting is looked up for every line, so a change takes effect from the next call on.
    if (GlobalSettings::GetPrintingLogs(GlobalSettings::Instance()))
        Logger::Instance()->Log(QStringLiteral("Printing"), text);
}
