// The documents the print tests print: A4 pages split into four coloured quarters, the top-left
// quarter's colour telling the pages apart, with a large page number in the middle.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>

#include "tests/document/controllerfixtures.h"
#include "tests/document/layersfixtures.h"
#include "tests/support/testfiles.h"

inline QColor PageColour(int index) {
    static const QColor colours[] = {QColor(255, 0, 0),   QColor(255, 0, 255), QColor(0, 255, 255),
                                     QColor(255, 128, 0), QColor(128, 0, 128), QColor(0, 128, 0)};
    return colours[index % 6];
}

inline QByteArray Rgb(const QColor& c) {
    return QByteArray::number(c.redF()) + " " + QByteArray::number(c.greenF()) + " " + QByteArray::number(c.blueF());
}

// count pages of w x h points; rotate applies /Rotate to every page.
inline bool WriteQuarterPages(const QString& path, int count, double w = 595, double h = 842, int rotate = 0) {
    QMap<int, QByteArray> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(10 + 2 * i) + " 0 R ";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const QByteArray W = QByteArray::number(w), H = QByteArray::number(h);
    const QByteArray hw = QByteArray::number(w / 2), hh = QByteArray::number(h / 2);
    for (int i = 0; i < count; ++i) {
        const QByteArray content = Rgb(PageColour(i)) + " rg 0 " + hh + " " + hw + " " + hh + " re f\n" +
                                   "0 1 0 rg " + hw + " " + hh + " " + hw + " " + hh + " re f\n" + "0 0 1 rg 0 0 " +
                                   hw + " " + hh + " re f\n" + "1 1 0 rg " + hw + " 0 " + hw + " " + hh + " re f\n" +
                                   "0 g BT /F1 120 Tf " + QByteArray::number(w / 2 - 60) + " " +
                                   QByteArray::number(h / 2 - 40) + " Td (P" + QByteArray::number(i + 1) + ") Tj ET";
        objects[10 + 2 * i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + W + " " + H + "] /Rotate " +
                              QByteArray::number(rotate) + " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                              QByteArray::number(11 + 2 * i) + " 0 R >>";
        objects[11 + 2 * i] = StreamObject(content);
    }
    return WriteObjectsPdf(path, objects);
}

// Writes count quarter pages to path and opens them in a controller shown in area; null when
// either fails.
inline QPDFDocument* OpenQuarterPages(const QString& path, int count, TestScrollArea* area) {
    if (!WriteQuarterPages(path, count))
        return nullptr;
    QPDFDocument* doc = NewControllerIn(area);
    return doc->LoadPDF(path, QString()) == 0 ? doc : nullptr;
}

inline bool Near(const QColor& a, const QColor& b, int tolerance = 40) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The sheets of a printed PDF as images at the given resolution.
inline QList<QImage> Sheets(const QString& pdf, const QString& folder, int dpi = 20) {
    QDir().mkpath(folder);
    RunTool("pdftoppm", {"-r", QString::number(dpi), "-png", pdf, folder + "/s"});
    QList<QImage> images;
    QDir dir(folder);
    for (const QString& name : dir.entryList({"s*.png"}, QDir::Files, QDir::Name))
        images.append(QImage(dir.filePath(name)));
    return images;
}

// A colour at a point given as fractions of the image's width and height.
inline QColor At(const QImage& image, double fx, double fy) {
    return image.pixelColor(qBound(0, int(fx * image.width()), image.width() - 1),
                            qBound(0, int(fy * image.height()), image.height() - 1));
}

inline int PdfPages(const QString& pdf) {
    const QString info = RunTool("pdfinfo", {pdf});
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}
