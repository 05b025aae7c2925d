// Rows that the page view hands to the side panels (a higher layer). Each panel implements the
// interface here beside the one the controller knows it by (AttachmentsPanel, ObjectTreePanel);
// the page view reaches it through that one.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

class AnnotShape;
class CPDF_Dictionary;

// One row of the object tree.
struct object_info_t {
    int kind = 0;       // ShapeKind
    int annotType = 0;  // the shape's AnnotType
    QString typeName;
    QString text;
    QRect rect;
    int index = -1;  // the shape's index on its page
};

class ObjectTreeRows {
public:
    virtual ~ObjectTreeRows() = default;
    // The "Page N" item with one row per comment; indexes are the comments' shape indexes.
    virtual void AddPageAnnotations(int pageNumber, const QList<AnnotShape*>& comments, const QList<int>& indexes) = 0;
    // The "Page N" item with one row per object; value is handed through from the fill request.
    virtual void AddPageObjects(int pageNumber, const QList<object_info_t>& rows, int value) = 0;
};

// The attachments panel's rows of file-attachment comments.
class AttachmentRows {
public:
    virtual ~AttachmentRows() = default;
    // The row of a comment: its file specification, its object number and its page's.
    virtual void AddAnnotationRow(CPDF_Dictionary* fileSpec, int annotObjNum, int pageObjNum) = 0;
    // Drops the rows of a comment that left its page.
    virtual void RemoveRowsOfObject(int annotObjNum) = 0;
};
