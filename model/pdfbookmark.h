#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QString>

// One outline (bookmark) entry as carried between the bookmarks panel, its dialog and the tab.
struct PDFBookmark {
    int parentIndex;  // index of the parent in the panel's flat list; -1 at top level
    int index;        // own index in that flat list
    int level = -1;   // depth in the tree, 0 at top level; -1 until computed
    QString title;
    int red = 0;
    int green = 0;
    int blue = 0;
    int style = 0;  // 0 plain, 1 italic, 2 bold, 3 bold italic
    int page = -1;  // destination page; -1 when none
    double top = 0.0;
    double left = 0.0;
    double zoom = 1.0;
    int fitMode = 0;          // DestFitMode: 0 XYZ ... 7 FitBV
    int actionObjNum = 0;     // first action dictionary; 0 when none
    int outlineObjNum = 0;    // outline item dictionary; 0 for an entry not yet written

    PDFBookmark() = default;  // parentIndex and index are left unset on purpose
    PDFBookmark(const PDFBookmark&) = default;
    PDFBookmark& operator=(const PDFBookmark&) = default;
};

// Stream form: actionObjNum, blue, outlineObjNum, page, left, top, zoom, fitMode, green, red,
// style, title, level. parentIndex and index are not streamed; reading leaves them alone.
QDataStream& operator<<(QDataStream& out, const PDFBookmark& bookmark);
QDataStream& operator>>(QDataStream& in, PDFBookmark& bookmark);

// Registers the metatype "PDFBookmark" with its stream operators once; returns its id.
int PDFBookmarkMetaTypeId();

Q_DECLARE_METATYPE(PDFBookmark)
