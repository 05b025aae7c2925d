// Rows that the page view hands to the side panels (a higher layer). Each panel implements the
// interface here beside the one the controller knows it by (AttachmentsPanel, ObjectTreePanel);
// the page view reaches it through that one.
#pragma once

#include <QList>
#include <QString>

class AnnotShape;
class CPDF_Dictionary;

// One object a page view hands to the object tree.
struct object_row_t {
    int kind = 0;        // ShapeKind
    int annotType = -1;  // the shape's AnnotType; -1 for objects that are no annotation
    QString typeName;
    QString text;    // the object's own text; empty when it has none
    int index = -1;  // the shape's index in the page view's list
};

class ObjectTreeRows {
public:
    virtual ~ObjectTreeRows() = default;
    // The "Page N" item with one row per comment; indexes are the comments' shape indexes.
    virtual void AddPageAnnotations(int pageNumber, const QList<AnnotShape*>& comments, const QList<int>& indexes) = 0;
    // One row per object, under a "Page N" row when asked for one.
    virtual void AddPageObjects(int pageNumber, const QList<object_row_t>& rows, bool withPageRow) = 0;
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
