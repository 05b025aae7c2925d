// Scanned PDFs made by the tests: words drawn in DejaVu Sans into a 300-dpi page image, wrapped as
// a Group 4 TIFF by tiff2pdf, as a JPEG image, on a page turned by qpdf, or mirrored in the image
// data and mirrored back by a negative-scale placement.
#pragma once

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>

#include <zlib.h>

#include "tests/pdfbytes.h"

// A drawn word and its box in points, top-left origin, on the page as displayed.
struct DrawnWord {
    QString text;
    QRectF box;
};

constexpr int kScanDpi = 300;

// A Letter page of text at 300 dpi (8-bit grey) and the boxes of its words.
inline QImage DrawScannedPage(QList<DrawnWord>* words) {
    QImage page(2550, 3300, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(64);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics metrics(font);
    const QStringList lines = {QStringLiteral("Recognition works on scanned pages"),
                               QStringLiteral("Quarterly invoice number 4711"),
                               QStringLiteral("Please return the signed form")};
    int y = 500;
    for (const QString& line : lines) {
        int x = 300;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            p.drawText(x, y, word);
            // Across the ink, from the font's ascent to its descent, as readers box text.
            const QRect tight = metrics.tightBoundingRect(word).translated(x, y);
            const QRect ink(tight.left(), y - metrics.ascent(), tight.width(), metrics.ascent() + metrics.descent());
            if (words)
                words->append({word, QRectF(ink.left() * 72.0 / kScanDpi, ink.top() * 72.0 / kScanDpi,
                                            ink.width() * 72.0 / kScanDpi, ink.height() * 72.0 / kScanDpi)});
            x += metrics.horizontalAdvance(word + QLatin1Char(' '));
        }
        y += 200;
    }
    return page;
}

inline bool RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(args.join(' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// A one-page PDF of Letter size showing one image stream through the placement `cm`.
// text: content drawn after the image, in Helvetica as /F1.
inline bool WriteImagePdf(const QString& path, const QByteArray& imageDict, const QByteArray& stream,
                          const QByteArray& cm, const QByteArray& text = QByteArray()) {
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>",
    };
    const QByteArray content = "q " + cm + " cm /Im1 Do Q" + (text.isEmpty() ? QByteArray() : "\n" + text);
    objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    objects << "<< /Type /XObject /Subtype /Image " + imageDict + " /Length " + QByteArray::number(stream.size()) +
                   " >>\nstream\n" + stream + "\nendstream";
    const QByteArray out = PdfFromObjects(objects);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// The kinds of scanned PDF.
enum class ScanKind { Group4, Jpeg, Turned, Flipped };

// Writes the PDF of a kind into folder; words get the boxes as the page displays them.
inline QString MakeScannedPdf(const QString& folder, ScanKind kind, QList<DrawnWord>* words) {
    const QImage page = DrawScannedPage(words);
    const QString pdf = folder + QStringLiteral("/scan.pdf");
    if (kind == ScanKind::Group4 || kind == ScanKind::Turned) {
        const QString png = folder + QStringLiteral("/page.png"), tif = folder + QStringLiteral("/page.tif");
        if (!page.save(png) ||
            !RunTool(QStringLiteral("convert"), {png, QStringLiteral("-monochrome"), QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                                                 QString::number(kScanDpi), QStringLiteral("-compress"),
                                                 QStringLiteral("Group4"), tif}) ||
            !RunTool(QStringLiteral("tiff2pdf"), {QStringLiteral("-o"), pdf, tif}))
            return QString();
        if (kind == ScanKind::Group4)
            return pdf;
        const QString turned = folder + QStringLiteral("/turned.pdf");
        if (!RunTool(QStringLiteral("qpdf"), {QStringLiteral("--rotate=+90"), pdf, turned}))
            return QString();
        // Turned a quarter clockwise: the page is 792 wide, a point (x, y) shows at (792 - y, x).
        if (words)
            for (DrawnWord& w : *words)
                w.box = QRectF(792 - w.box.bottom(), w.box.left(), w.box.height(), w.box.width());
        return turned;
    }
    if (kind == ScanKind::Jpeg) {
        // A grey JPEG-compressed TIFF wrapped by tiff2pdf, which copies the JPEG data as it is
        // (its tables in a block of their own ahead of the frame).
        const QString png = folder + QStringLiteral("/page.png"), tif = folder + QStringLiteral("/page.tif");
        if (!page.save(png) ||
            !RunTool(QStringLiteral("convert"),
                     {png, QStringLiteral("-type"), QStringLiteral("Grayscale"), QStringLiteral("-units"),
                      QStringLiteral("PixelsPerInch"), QStringLiteral("-density"), QString::number(kScanDpi),
                      QStringLiteral("-compress"), QStringLiteral("JPEG"), QStringLiteral("-quality"),
                      QStringLiteral("85"), tif}) ||
            !RunTool(QStringLiteral("tiff2pdf"), {QStringLiteral("-j"), QStringLiteral("-o"), pdf, tif}))
            return QString();
        return pdf;
    }
    // Mirrored pixels, placed mirrored back.
    const QImage mirrored = page.mirrored(true, false);
    QByteArray raw;
    for (int y = 0; y < mirrored.height(); ++y)
        raw.append(reinterpret_cast<const char*>(mirrored.constScanLine(y)), mirrored.width());
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), Qt::Uninitialized);
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                 uLong(raw.size())) != Z_OK)
        return QString();
    packed.resize(int(size));
    const QByteArray dict = "/Width 2550 /Height 3300 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode";
    return WriteImagePdf(pdf, dict, packed, "-612 0 0 792 612 0") ? pdf : QString();
}

// The words pdftotext -bbox finds, boxes in points (top-left origin).
inline QList<DrawnWord> ReadWordBoxes(const QString& pdf) {
    QByteArray html;
    QList<DrawnWord> found;
    if (!RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &html))
        return found;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    auto it = word.globalMatch(QString::fromUtf8(html));
    while (it.hasNext()) {
        const auto m = it.next();
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        found.append({m.captured(5), QRectF(x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0)});
    }
    return found;
}

inline double IntersectionOverUnion(const QRectF& a, const QRectF& b) {
    const QRectF i = a.intersected(b);
    const double inter = i.width() * i.height();
    const double uni = a.width() * a.height() + b.width() * b.height() - inter;
    return uni > 0 ? inter / uni : 0;
}
