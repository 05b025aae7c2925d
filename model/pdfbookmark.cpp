/*
 * Streams bookmarks field by field and registers the type with Qt's metatype system. The two
 * operators must keep the same field order and integer widths, or each later value is read from
 * the wrong bytes.
 */
#include "model/pdfbookmark.h"

QDataStream& operator<<(QDataStream& out, const PDFBookmark& b) {
    out << qint32(b.actionObjNum) << qint32(b.blue) << qint32(b.outlineObjNum) << qint32(b.page) << b.left
        << b.top << b.zoom << qint32(b.fitMode) << qint32(b.green) << qint32(b.red) << qint32(b.style) << b.title
        << qint32(b.level);
    return out;
}

QDataStream& operator>>(QDataStream& in, PDFBookmark& b) {
    qint32 actionObjNum = 0, blue = 0, outlineObjNum = 0, page = 0, fitMode = 0, green = 0, red = 0, style = 0,
           level = 0;
    double left = 0, top = 0, zoom = 0;
    QString title;
    in >> actionObjNum >> blue >> outlineObjNum >> page >> left >> top >> zoom >> fitMode >> green >> red >> style >>
        title >> level;
    // Everything is read into locals first, so a short or damaged stream leaves the bookmark as it
    // was.
    if (in.status() != QDataStream::Ok)
        return in;
    b.actionObjNum = actionObjNum;
    b.blue = blue;
    b.outlineObjNum = outlineObjNum;
    b.page = page;
    b.left = left;
    b.top = top;
    b.zoom = zoom;
    b.fitMode = fitMode;
    b.green = green;
    b.red = red;
    b.style = style;
    b.title = title;
    b.level = level;
    return in;
}

int PDFBookmarkMetaTypeId() {
    // The static initialiser runs on the first call only; later calls return the stored id.
    static const int id = [] {
        const int typeId = qRegisterMetaType<PDFBookmark>("PDFBookmark");
        qRegisterMetaTypeStreamOperators<PDFBookmark>("PDFBookmark");
        return typeId;
    }();
    return id;
}
