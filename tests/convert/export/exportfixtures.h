// Small documents and stand-ins for the page-export tests: PDF pages drawn from content streams,
// shapes with a given kind, bounds and text, and a controller with page views to run the jobs.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeF>

#include "document/documentservices.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_coordinates.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"
#include "shapes/pdfshape.h"

// A shape of a given kind with fixed bounds and text, standing in for the page's objects.
class StandInShape : public PDFShape {
public:
    StandInShape(unsigned shapeKind, const QRectF& bounds, const QString& shown = QString())
        : PDFShape(nullptr, &Box(), 0, 1.0, 0), shownText(shown) {
        kind = shapeKind;
        boundsF = bounds;
    }
    QString GetText() override { return shownText; }
    static const CFX_FloatRect& Box() {
        static const CFX_FloatRect box(0, 0, 612, 792);
        return box;
    }

private:
    QString shownText;
};

// An annotation of a fixture page: its dictionary's entries besides /Type and /AP (/Subtype,
// /Rect, /F ...), and its normal appearance: a form of the box given (/BBox and more) drawing
// `appearance`, with the page's fonts.
struct FixtureAnnot {
    QByteArray entries;
    QByteArray box;
    QByteArray appearance;
};
Q_DECLARE_METATYPE(FixtureAnnot)

// A PDF of pages of the given size, one content stream each, with the fonts F1 Helvetica, F2
// Helvetica-Bold, F3 Helvetica-Oblique, F4 Times-Roman whose codes 1 to 5 draw the ligatures fi,
// fl, ff, ffi and ffl, and the 2 x 2 RGB image Im1 as resources. `rotate` is the pages' /Rotate in
// degrees; `annots` are the first page's annotations.
inline bool WriteContentPdf(const QString& path,
                            const QList<QByteArray>& contents,
                            QSizeF size = {612, 792},
                            int rotate = 0,
                            const QList<FixtureAnnot>& annots = {}) {
    QByteArray out = "%PDF-1.7\n";
    QList<QPair<int, int>> offsets;
    auto add = [&](int num, const QByteArray& body) {
        offsets.append({num, int(out.size())});
        out += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int i = 0; i < contents.size(); ++i)
        kids += QByteArray::number(10 + 2 * i) + " 0 R ";
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(contents.size()) + " >>");
    add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    add(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique /Encoding /WinAnsiEncoding >>");
    add(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding /BaseEncoding "
           "/WinAnsiEncoding /Differences [1 /fi /fl /ff /ffi /ffl] >> >>");
    const QByteArray pixels("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12);
    add(6, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
           "/Length 12 >>\nstream\n" + pixels + "\nendstream");
    const QByteArray fonts = "/Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R /F4 7 0 R >>";
    QByteArray annotRefs;
    for (int k = 0; k < annots.size(); ++k) {
        const int num = 500 + 2 * k;
        annotRefs += QByteArray::number(num) + " 0 R ";
        add(num, "<< /Type /Annot " + annots[k].entries + " /AP << /N " + QByteArray::number(num + 1) +
                     " 0 R >> >>");
        add(num + 1, "<< /Type /XObject /Subtype /Form " + annots[k].box + " /Resources << " + fonts +
                         " >> /Length " + QByteArray::number(annots[k].appearance.size()) + " >>\nstream\n" +
                         annots[k].appearance + "\nendstream");
    }
    for (int i = 0; i < contents.size(); ++i) {
        add(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) +
                            " " + QByteArray::number(size.height()) + "] /Rotate " +
                            QByteArray::number(rotate) + " /Resources << " + fonts +
                            " /XObject << /Im1 6 0 R >> >> "
                            "/Contents " +
                            QByteArray::number(11 + 2 * i) + " 0 R" +
                            (i == 0 && !annotRefs.isEmpty() ? " /Annots [" + annotRefs + "]" : QByteArray()) +
                            " >>");
        add(11 + 2 * i, "<< /Length " + QByteArray::number(contents[i].size()) + " >>\nstream\n" + contents[i] +
                            "\nendstream");
    }
    int maxNum = 0;
    for (auto& o : offsets)
        maxNum = std::max(maxNum, o.first);
    const int xref = int(out.size());
    out += "xref\n0 " + QByteArray::number(maxNum + 1) + "\n0000000000 65535 f \n";
    for (int num = 1; num <= maxNum; ++num) {
        int offset = -1;
        for (auto& o : offsets)
            if (o.first == num)
                offset = o.second;
        out += offset < 0 ? QByteArray("0000000000 65535 f \n")
                          : QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(maxNum + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// A ruled grid of rows x columns cells from (x, y) (PDF user space, y up from the bottom) with
// cells w x h, lines 1 point wide, and texts[r][c] (when given) in each cell in Helvetica 10.
inline QByteArray GridContent(double x, double top, int rows, int columns, double w, double h,
                              const QList<QStringList>& texts = {}) {
    QByteArray c = "0 0 0 RG 1 w\n";
    for (int r = 0; r <= rows; ++r)
        c += QByteArray::number(x) + " " + QByteArray::number(top - r * h) + " m " + QByteArray::number(x + columns * w) +
             " " + QByteArray::number(top - r * h) + " l S\n";
    for (int k = 0; k <= columns; ++k)
        c += QByteArray::number(x + k * w) + " " + QByteArray::number(top) + " m " + QByteArray::number(x + k * w) +
             " " + QByteArray::number(top - rows * h) + " l S\n";
    for (int r = 0; r < texts.size() && r < rows; ++r)
        for (int k = 0; k < texts[r].size() && k < columns; ++k)
            if (!texts[r][k].isEmpty())
                c += "BT /F1 10 Tf " + QByteArray::number(x + k * w + 4) + " " +
                     QByteArray::number(top - r * h - h + 6) + " Td (" + texts[r][k].toLatin1() + ") Tj ET\n";
    return c;
}

// A scroll area for the controller of a test.
class ExportTestArea : public QScrollArea, public DocumentScrollArea {
public:
    ExportTestArea() { setWidgetResizable(false); }
    QScrollArea* ScrollWidget() override { return this; }
    void BlockWheelEvent() override {}
    int GetVerticalScrollValue() override { return verticalScrollBar()->value(); }
    bool IsZoomKeyHeld() override { return false; }
    void SyncScrollBars() override {}
};

// A controller with page views showing one document.
struct ExportTestView {
    ExportTestArea area;
    QPDFDocument* document = nullptr;
    ExportTestView() {
        area.resize(900, 1000);
        document = new QPDFDocument(nullptr, false, false, 72);
        document->SetScrollArea(&area);
        area.setWidget(document);
        document->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocPage(c); });
    }
    bool Open(const QString& path) { return document->LoadPDF(path, QString()) == 0; }
};

inline void StartExportTests() {
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
}

// Runs python3 with a script and arguments; the standard output, or a null array on failure.
inline QByteArray RunPython(const QString& script, const QStringList& args = {}) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

// Converts a file with LibreOffice, with its own profile in `folder`, into folder/lo; the path of
// the converted file (which is missing when LibreOffice could not load the input).
inline QString ConvertWithOffice(const QString& folder, const QString& file, const QString& format) {
    const QString profile = QUrl::fromLocalFile(folder + QStringLiteral("/lo-profile")).toString();
    QProcess lo;
    lo.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                         QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"),
                                         folder + QStringLiteral("/lo"), file});
    lo.waitForFinished(600000);
    return folder + QStringLiteral("/lo/") + QFileInfo(file).completeBaseName() + QLatin1Char('.') + format;
}
