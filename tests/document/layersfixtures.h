// Small PDFs with layers for the layer, print and export tests, written object by object.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QString>

// Writes the objects (number -> text without "obj") with a correct cross-reference table; the
// catalog is object 1.
inline bool WriteObjectsPdf(const QString& path, const QMap<int, QByteArray>& objects) {
    QByteArray out = "%PDF-1.7\n";
    QMap<int, int> offsets;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        offsets[it.key()] = out.size();
        out += QByteArray::number(it.key()) + " 0 obj\n" + it.value() + "\nendobj\n";
    }
    const int size = objects.isEmpty() ? 1 : objects.lastKey() + 1;
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n)
        out += offsets.contains(n) ? QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n"
                                   : QByteArray("0000000000 65535 f \n");
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

inline QByteArray StreamObject(const QByteArray& content) {
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// One page with four squares, each in its own layer: red (20) top left, green (21) top middle,
// blue (22) top right, black (23) below the red one. The red layer prints OFF and exports ON,
// the green one has a print subtype and an unknown view state, the blue one is OFF in the
// default configuration and exports OFF, the black one has no usage. The order tree holds a
// nested list and a labelled one; an additional configuration is inline.
inline QMap<int, QByteArray> LayeredObjects() {
    QMap<int, QByteArray> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R /OCProperties 4 0 R >>";
    o[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    o[4] = "<< /OCGs [20 0 R 21 0 R 99 0 R (junk) 22 0 R 23 0 R] /D 30 0 R "
           "/Configs [31 0 R << /Name (Inline) /OFF [21 0 R] >>] >>";
    o[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Properties "
            "<< /oc1 20 0 R /oc2 21 0 R /oc3 22 0 R /oc4 23 0 R >> >> /Contents 11 0 R >>";
    o[11] = StreamObject("/OC /oc1 BDC 1 0 0 rg 20 180 100 100 re f EMC\n"
                         "/OC /oc2 BDC 0 1 0 rg 150 180 100 100 re f EMC\n"
                         "/OC /oc3 BDC 0 0 1 rg 280 180 100 100 re f EMC\n"
                         "/OC /oc4 BDC 0 0 0 rg 20 40 100 100 re f EMC");
    o[20] = "<< /Type /OCG /Name (Red) /Usage << /Print << /PrintState /OFF >> /Export << /ExportState /ON >> "
            "/CreatorInfo << /Creator (Maker) /Subtype /Artwork >> >> >>";
    o[21] = "<< /Type /OCG /Name (Green) /Intent /Design /Usage << /Print << /Subtype /Watermark >> "
            "/View << /ViewState /Maybe >> >> >>";
    o[22] = "<< /Type /OCG /Name <FEFF0042006C00E50020263A> /Intent [/View /Design] /Usage << /Zoom << /min 1 >> "
            "/User << /Type /Ind >> /Export << /ExportState /OFF >> >> >>";
    o[23] = "<< /Type /OCG /Name (Black) /Intent [] >>";
    o[30] = "<< /Name (Default) /BaseState /ON /OFF [22 0 R] "
            "/Order [20 0 R [21 0 R 22 0 R] 23 0 R [(Label) 21 0 R [22 0 R]]] "
            "/AS [<< /Event /Print /OCGs [20 0 R 21 0 R] /Category [/Print] >> 40 0 R] "
            "/ListMode /VisiblePages /Locked [23 0 R] >>";
    o[31] = "<< /Name (Alt) /BaseState /OFF /ON [20 0 R 20 0 R] /Intent /View "
            "/AS [<< /Event /View /OCGs [22 0 R] /Category [/View /Zoom /Bogus] >>] >>";
    o[40] = "<< /Event /View /OCGs [20 0 R] /Category [/View] >>";
    return o;
}

// Pixel probes at the centres of the four squares of the layered page, at `scale` pixels per point.
inline QColor SquareColour(const QImage& image, int square, double scale) {
    static const QPointF centres[] = {{70, 70}, {200, 70}, {330, 70}, {70, 210}};
    const QPointF c = centres[square] * scale;
    return image.pixelColor(int(c.x()), int(c.y()));
}
