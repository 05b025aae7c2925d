// Pages of the kinds that have come out blank (fonts that are not embedded, wide DCT images, an
// image with a soft mask inside a form, a page that is only an annotation, text markup comments
// saved without appearances), made here and
// drawn through the C render entry as a viewer draws them: each must put ink where mutool
// draw does.
#include <QBuffer>
#include <QPair>
#include <QPoint>
#include <algorithm>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine/text/cpdf_textpage.h"

namespace {

constexpr int kPageWidth = 200, kPageHeight = 60;

// One page (200 x 60 points) with the content, resources and extra page entries; objects
// numbered from 5.
QByteArray MakeDoc(const QByteArray& content, const QByteArray& resources, const QList<QByteArray>& objects,
                   const QByteArray& pageExtra = QByteArray()) {
    QByteArray pdf = "%PDF-1.6\n";
    QList<int> offsets;
    auto add = [&](int num, const QByteArray& body) {
        while (offsets.size() < num)
            offsets << 0;
        offsets[num - 1] = pdf.size();
        pdf += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 60] /Resources " + resources + " " + pageExtra +
               " /Contents 4 0 R >>");
    add(4, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (int i = 0; i < objects.size(); ++i)
        add(5 + i, objects[i]);
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (int off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray Stream(const QByteArray& dict, const QByteArray& data) {
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A ToUnicode CMap giving codes first..first+count-1 (two bytes) the characters from unicode.
QByteArray ToUnicode(int first, int count, int unicode) {
    auto hex = [](int v) { return QByteArray::number(v, 16).rightJustified(4, '0').toUpper(); };
    return Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                      "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <" +
                          hex(first) + "> <" + hex(first + count - 1) + "> <" + hex(unicode) +
                          "> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end");
}

// A type 0 font over a CIDFontType2 without its program.
QList<QByteArray> CidFont(const QByteArray& encoding, const QByteArray& ordering, const QByteArray& baseFont,
                          bool toUnicode) {
    QList<QByteArray> objects;
    objects << "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont + " /Encoding /" + encoding +
                   " /DescendantFonts [6 0 R]" + (toUnicode ? " /ToUnicode 8 0 R" : "") + " >>";
    objects << "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseFont +
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
                   ") /Supplement 0 >> /FontDescriptor 7 0 R /DW 600 >>";
    objects << "<< /Type /FontDescriptor /FontName /" + baseFont +
                   " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                   "/CapHeight 700 /StemV 80 >>";
    if (toUnicode)
        objects << ToUnicode(0x24, 26, 0x41);
    return objects;
}

// Big-endian fields of a font program.
void Put16(QByteArray& b, int v) {
    b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}
void Put32(QByteArray& b, quint32 v) {
    Put16(b, int(v >> 16));
    Put16(b, int(v & 0xFFFF));
}

// A simple glyph: one closed contour through the points (font units), on-curve points only.
QByteArray Glyph(const QList<QPoint>& points) {
    QByteArray g;
    int xMin = 1 << 15, yMin = 1 << 15, xMax = -(1 << 15), yMax = -(1 << 15);
    for (const QPoint& p : points) {
        xMin = std::min(xMin, p.x());
        yMin = std::min(yMin, p.y());
        xMax = std::max(xMax, p.x());
        yMax = std::max(yMax, p.y());
    }
    Put16(g, 1);
    for (int v : {xMin, yMin, xMax, yMax})
        Put16(g, v);
    Put16(g, int(points.size()) - 1);  // end point of the contour
    Put16(g, 0);                        // no instructions
    g.append(QByteArray(int(points.size()), '\x01'));
    for (int axis = 0; axis < 2; ++axis) {
        int previous = 0;
        for (const QPoint& p : points) {
            const int v = axis ? p.y() : p.x();
            Put16(g, v - previous);
            previous = v;
        }
    }
    if (g.size() % 2)
        g.append('\0');
    return g;
}

// A TrueType program of three glyphs (empty, a square, a triangle; 1000 units wide) with only
// head, hhea, hmtx, maxp, loca and glyf, as CID subsets are often embedded: no cmap, name,
// post or OS/2. shortLoca leaves out the last loca entry.
QByteArray PartialFontProgram(bool shortLoca, const QByteArray& cmap = QByteArray(), int glyphCount = 3) {
    QList<QByteArray> glyphs = {QByteArray()};
    for (int i = 1; i < glyphCount; ++i)
        glyphs << (i % 2 ? Glyph({{100, 0}, {100, 700}, {900, 700}, {900, 0}})
                         : Glyph({{50, 0}, {500, 800}, {950, 0}}));
    QByteArray glyf, loca;
    int offset = 0;
    Put16(loca, 0);
    for (const QByteArray& g : glyphs) {
        glyf += g;
        offset += g.size();
        Put16(loca, offset / 2);
    }
    if (shortLoca)
        loca.chop(2);
    QByteArray head;
    Put32(head, 0x00010000);
    Put32(head, 0x00010000);
    Put32(head, 0);           // checksum adjustment
    Put32(head, 0x5F0F3CF5);  // magic
    Put16(head, 0);
    Put16(head, 1000);  // units per em
    head.append(QByteArray(16, '\0'));  // created, modified
    for (int v : {0, 0, 1000, 1000, 0, 3, 2, 0, 0})  // box, style, lowest size, direction, short loca, glyph format
        Put16(head, v);
    QByteArray maxp;
    Put32(maxp, 0x00010000);
    Put16(maxp, int(glyphs.size()));
    for (int v : {64, 8, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})
        Put16(maxp, v);
    QByteArray hhea;
    Put32(hhea, 0x00010000);
    for (int v : {800, -200, 0, 1000, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0})
        Put16(hhea, v);
    Put16(hhea, int(glyphs.size()));
    QByteArray hmtx;
    for (int i = 0; i < glyphs.size(); ++i) {
        Put16(hmtx, 1000);
        Put16(hmtx, 0);
    }
    QList<QPair<QByteArray, QByteArray>> tables = {{"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                                   {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    if (!cmap.isEmpty())
        tables.prepend({"cmap", cmap});
    QByteArray font;
    Put32(font, 0x00010000);
    Put16(font, int(tables.size()));
    Put16(font, 0);
    Put16(font, 0);
    Put16(font, 0);
    int dataOffset = 12 + 16 * int(tables.size());
    QByteArray data;
    for (const auto& table : tables) {
        font += table.first;
        Put32(font, 0);
        Put32(font, quint32(dataOffset + data.size()));
        Put32(font, quint32(table.second.size()));
        data += table.second;
        while (data.size() % 4)
            data.append('\0');
    }
    return font + data;
}

// A cmap as symbolic subsets carry it: codes first..last (one byte) to glyphs 1.. in a (1,0)
// table, and the same at 0xF000 + code in a (3,0) table.
QByteArray SymbolicCmap(int first, int last) {
    QByteArray mac;  // format 0
    Put16(mac, 0);
    Put16(mac, 262);
    Put16(mac, 0);
    for (int c = 0; c < 256; ++c)
        mac.append(char(c >= first && c <= last ? c - first + 1 : 0));
    QByteArray ms;  // format 4, two segments: the codes and the closing 0xFFFF
    const int segments = 2;
    Put16(ms, 4);
    Put16(ms, 16 + 8 * segments);
    Put16(ms, 0);
    Put16(ms, segments * 2);
    Put16(ms, 4);  // search range
    Put16(ms, 1);  // entry selector
    Put16(ms, 0);  // range shift
    Put16(ms, 0xF000 + last);
    Put16(ms, 0xFFFF);
    Put16(ms, 0);  // reserved pad
    Put16(ms, 0xF000 + first);
    Put16(ms, 0xFFFF);
    Put16(ms, (1 - (0xF000 + first)) & 0xFFFF);
    Put16(ms, 1);
    Put16(ms, 0);
    Put16(ms, 0);
    QByteArray cmap;
    Put16(cmap, 0);
    Put16(cmap, 2);
    Put16(cmap, 1);  // (1,0)
    Put16(cmap, 0);
    Put32(cmap, 4 + 2 * 8);
    Put16(cmap, 3);  // (3,0)
    Put16(cmap, 0);
    Put32(cmap, quint32(4 + 2 * 8 + mac.size()));
    return cmap + mac + ms;
}

// A type 0 font over an embedded CIDFontType2 made of PartialFontProgram; cidToGid is a stream
// of two-byte glyph numbers, or empty for /Identity.
QList<QByteArray> EmbeddedCidFont(bool shortLoca, const QByteArray& cidToGid) {
    QList<QByteArray> objects;
    objects << "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Boxes /Encoding /Identity-H "
               "/DescendantFonts [6 0 R] >>";
    objects << "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Boxes /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /CIDToGIDMap " +
                   QByteArray(cidToGid.isEmpty() ? "/Identity" : "9 0 R") + " >>";
    objects << "<< /Type /FontDescriptor /FontName /ABCDEF+Boxes /Flags 4 /FontBBox [0 -200 1000 900] "
               "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>";
    objects << Stream("", PartialFontProgram(shortLoca));
    if (!cidToGid.isEmpty())
        objects << Stream("", cidToGid);
    return objects;
}

QByteArray Jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x / 200) % 2 ? qRgb(20, 20, 20) : qRgb(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// Page 1 at 2 pixels per point through the C render entry with annotations, on white.
QImage RenderOurs(const QByteArray& pdf) {
    QImage out;
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
    if (!doc)
        return out;
    if (FPDF_PAGE page = FPDF_LoadPage(doc, 0)) {
        const int w = kPageWidth * 2, h = kPageHeight * 2;
        FPDF_BITMAP bitmap = FPDFBitmap_Create(w, h, 0);
        FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
        FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, FPDF_ANNOT);
        out = QImage(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap)), w, h, FPDFBitmap_GetStride(bitmap),
                     QImage::Format_RGB32)
                  .copy();
        FPDFBitmap_Destroy(bitmap);
        FPDF_ClosePage(page);
    }
    FPDF_CloseDocument(doc);
    return out;
}

// Pixels clearly darker than the paper.
int Ink(const QImage& image, QRect* box) {
    int n = 0;
    *box = QRect();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                ++n;
                *box |= QRect(x, y, 1, 1);
            }
    return n;
}

}  // namespace

class TestRenderBlankClasses : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FPDF_InitLibrary(); }
    void inkWhereTheReferenceHasIt_data();
    void inkWhereTheReferenceHasIt();
    void cidFontTextIsItsLetters();
};

void TestRenderBlankClasses::inkWhereTheReferenceHasIt_data() {
    QTest::addColumn<QByteArray>("pdf");
    const QByteArray text = "BT /F1 28 Tf 10 20 Td <0024002500260027002800290030> Tj ET";
    QTest::newRow("CIDFontType2 not embedded, Identity-H with ToUnicode")
        << MakeDoc(text, "<< /Font << /F1 5 0 R >> >>", CidFont("Identity-H", "Identity", "Arial", true));
    // No road from CID to character: the CIDs are glyph numbers of the font the producer had,
    // right when that font is installed, a stand-in's glyphs otherwise (as other readers draw).
    QTest::newRow("CIDFontType2 not embedded, Identity-H, no ToUnicode, font installed")
        << MakeDoc(text, "<< /Font << /F1 5 0 R >> >>", CidFont("Identity-H", "Identity", "DejaVuSans", false));
    QTest::newRow("CIDFontType2 not embedded, Identity-H, no ToUnicode, stand-in")
        << MakeDoc(text, "<< /Font << /F1 5 0 R >> >>", CidFont("Identity-H", "Identity", "Arial", false));
    // Latin letters under a Japanese collection: the CJK substitute lacks them.
    QTest::newRow("CIDFontType2 not embedded, predefined Unicode CMap")
        << MakeDoc("BT /F1 28 Tf 10 20 Td <00480065006C006C006F> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   CidFont("UniJIS-UCS2-H", "Japan1", "MS-Mincho", false));
    // Hangul in a Korean font that is not embedded: drawn by the installed Korean face.
    QTest::newRow("CIDFontType2 not embedded, Korean")
        << MakeDoc("BT /F1 28 Tf 10 20 Td <D55CAE00D55CAE00> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   CidFont("UniKS-UCS2-H", "Korea1", "Batang", false));
    QTest::newRow("CIDFontType2 embedded without cmap, name, post and OS/2")
        << MakeDoc("BT /F1 28 Tf 10 20 Td <0001000200010002> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   EmbeddedCidFont(false, QByteArray()));
    // CID 1 maps to the triangle; CID 2 lies past the end of the map and is glyph 2.
    QTest::newRow("CIDFontType2 embedded, CIDToGIDMap shorter than the CIDs")
        << MakeDoc("BT /F1 28 Tf 10 20 Td <0001000200020002> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   EmbeddedCidFont(false, QByteArray("\0\0\0\2", 4)));
    QTest::newRow("CIDFontType2 embedded, loca one entry short")
        << MakeDoc("BT /F1 28 Tf 10 20 Td <0001000200010002> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   EmbeddedCidFont(true, QByteArray()));
    QTest::newRow("Type1 not embedded")
        << MakeDoc("BT /F1 28 Tf 10 20 Td (Blowfish) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"});
    QTest::newRow("TrueType not embedded, WinAnsi")
        << MakeDoc("BT /F1 28 Tf 10 20 Td (Blowfish) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /WinAnsiEncoding "
                    "/FirstChar 32 /LastChar 126 /FontDescriptor 6 0 R >>",
                    "<< /Type /FontDescriptor /FontName /Arial,Bold /Flags 32 /FontBBox [0 -200 1000 900] "
                    "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 120 >>"});
    QTest::newRow("DCT image 7300 pixels wide")
        << MakeDoc("q 180 0 0 40 10 10 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
                   {Stream("/Type /XObject /Subtype /Image /Width 7300 /Height 30 /ColorSpace /DeviceRGB "
                           "/BitsPerComponent 8 /Filter /DCTDecode",
                           Jpeg(7300, 30))});
    QTest::newRow("image with a soft mask inside a form")
        << MakeDoc("q /Fm1 Do Q", "<< /XObject << /Fm1 5 0 R >> >>",
                   {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 60] /Resources << /XObject << /Im1 6 0 R "
                           ">> >>",
                           "q 180 0 0 40 10 10 cm /Im1 Do Q"),
                    Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 /SMask 7 0 R",
                           QByteArray("\x10\x40\x40\x10", 4)),
                    Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8",
                           QByteArray("\xFF\xFF\xFF\xFF", 4))});
    // The mask is set where the page has been moved right by its width; the form, drawn there,
    // moves its image back. Taking the mask's space twice put the mask off the page.
    QTest::newRow("image drawn through a form under a soft mask")
        << MakeDoc("q 1 0 0 1 200 0 cm /GS1 gs /Fm1 Do Q",
                   "<< /XObject << /Fm1 5 0 R >> /ExtGState << /GS1 << /SMask << /Type /Mask /S /Luminosity "
                   "/G 7 0 R >> >> >> >>",
                   {Stream("/Type /XObject /Subtype /Form /BBox [-200 0 0 60] /Resources << /XObject << /Im1 6 0 R "
                           ">> >>",
                           "q 180 0 0 40 -190 10 cm /Im1 Do Q"),
                    Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8",
                           QByteArray("\x10\x40\x40\x10", 4)),
                    Stream("/Type /XObject /Subtype /Form /BBox [-200 0 0 60] /Group << /S /Transparency /CS "
                           "/DeviceGray >>",
                           "1 g -200 0 200 60 re f")});
    QTest::newRow("page that is only an annotation")
        << MakeDoc("", "<< >>",
                   {"<< /Type /Annot /Subtype /Square /Rect [20 10 180 50] /F 4 /C [0 0 1] /IC [0 0 0.5] "
                    "/AP << /N 6 0 R >> >>",
                    Stream("/Type /XObject /Subtype /Form /BBox [0 0 160 40]", "0 0 0.5 rg 0 0 160 40 re f")},
                   "/Annots [5 0 R]");
    // The cmap covers 0x21-0x27 (and 0xF021-0xF027); the text also holds 0x20, which it lacks.
    QTest::newRow("symbolic subset TrueType, code outside its cmap")
        << MakeDoc("BT /F1 28 Tf 10 20 Td ( !\"# $%&) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Symbols /FirstChar 32 /LastChar 39 "
                    "/Widths [1000 1000 1000 1000 1000 1000 1000 1000] /FontDescriptor 6 0 R >>",
                    "<< /Type /FontDescriptor /FontName /ABCDEF+Symbols /Flags 4 /FontBBox [0 -200 1000 900] "
                    "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                    Stream("", PartialFontProgram(false, SymbolicCmap(0x21, 0x27), 8))});
    QTest::newRow("text markup without appearances")
        << MakeDoc("", "<< >>",
                   {"<< /Type /Annot /Subtype /Highlight /Rect [10 30 190 50] /F 4 /C [0.1 0.1 0.5] "
                    "/QuadPoints [10 50 190 50 10 30 190 30] >>",
                    "<< /Type /Annot /Subtype /StrikeOut /Rect [10 5 190 25] /F 4 /C [0 0 0] "
                    "/QuadPoints [10 25 190 25 10 5 190 5] >>"},
                   "/Annots [5 0 R 6 0 R]");
    QTest::newRow("text comment with a zero-size rectangle and no appearance")
        << MakeDoc("", "<< >>",
                   {"<< /Type /Annot /Subtype /Text /Rect [90 45 90 45] /F 4 /C [1 0.9 0] /Contents (x) >>"},
                   "/Annots [5 0 R]");
}

void TestRenderBlankClasses::inkWhereTheReferenceHasIt() {
    QFETCH(QByteArray, pdf);
    const QImage ours = RenderOurs(pdf);
    QVERIFY(!ours.isNull());
    QRect oursBox;
    const int oursInk = Ink(ours, &oursBox);
    QVERIFY2(oursInk > 200, qPrintable(QString("ink pixels: %1").arg(oursInk)));
    if (QStandardPaths::findExecutable("mutool").isEmpty())
        return;
    QTemporaryDir dir;
    const QString in = dir.filePath("in.pdf"), out = dir.filePath("ref.png");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    QProcess p;
    p.start("mutool", {"draw", "-q", "-r", "144", "-o", out, in, "1"});
    QVERIFY(p.waitForFinished(60000));
    const QImage reference(out);
    QVERIFY(!reference.isNull());
    QRect refBox;
    const int refInk = Ink(reference, &refBox);
    // Substitute faces differ between readers: the same amount of ink, in the same place.
    QVERIFY2(oursInk > refInk / 2 && oursInk < refInk * 2,
             qPrintable(QString("ink pixels: ours %1, reference %2").arg(oursInk).arg(refInk)));
    const QRect common = oursBox & refBox;
    QVERIFY2(common.width() * common.height() > refBox.width() * refBox.height() / 2,
             qPrintable(QString("ink boxes apart: ours %1,%2 %3x%4, reference %5,%6 %7x%8")
                            .arg(oursBox.x()).arg(oursBox.y()).arg(oursBox.width()).arg(oursBox.height())
                            .arg(refBox.x()).arg(refBox.y()).arg(refBox.width()).arg(refBox.height())));
}

// The page text of a CIDFontType2 with a ToUnicode map is its letters, not blanks.
void TestRenderBlankClasses::cidFontTextIsItsLetters() {
    const QByteArray pdf = MakeDoc("BT /F1 28 Tf 10 20 Td <0024002500260027002800290030> Tj ET",
                                   "<< /Font << /F1 5 0 R >> >>", CidFont("Identity-H", "Identity", "Arial", true));
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
    QVERIFY(handle);
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    QString text;
    {
        CPDF_Page page(doc, doc->GetPage(0));
        CPDF_TextPage textPage(&page);
        textPage.ParseTextPage();
        text = QString::fromStdWString(textPage.GetPageText().str());
    }
    FPDF_CloseDocument(handle);
    QCOMPARE(text, QString("ABCDEFM"));
}

QTEST_MAIN(TestRenderBlankClasses)
#include "tst_render_blankclasses.moc"
