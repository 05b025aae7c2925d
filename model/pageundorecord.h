// One step of a page's undo and redo stacks: the shapes it concerns by index, a copy of
// each shape's engine object taken before the change, and what bringing them back means.
#pragma once

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "shapes/annotshape.h"

struct PageUndoEntry {
    int index = -1;
    int kind = 0;  // 0 page object, 1 annotation
    std::unique_ptr<CPDF_PageObject> object;
    // Page objects only: the initials file a container showed, so that the container brought
    // back keeps its single grip and remembers its size again.
    QString initialsName;
    std::unique_ptr<CPDF_Dictionary> dict;
    // Annotations only: the "M" date at snapshot time and the replies that hung under it.
    QByteArray modified;
    QList<ReplyRecord> replies;
};

struct PageUndoRecord {
    enum Operation {
        GroupHeader = -1,
        Reinsert = 0,    // put the saved objects back at their indexes
        Remove = 1,      // delete the listed shapes
        Restore = 2,     // bring the listed shapes back to the saved copies
        PaintOrder = 3,  // move a page object back in paint order
    };
    std::vector<PageUndoEntry> entries;
    int value = -1;
    int operation = Restore;
    int groupCount = 1;
    // A change of the page's boxes that came with the step (a page-size change that scaled the
    // content): bringing the step back gives the page these boxes again first.
    bool restoresBoxes = false;
    CFX_FloatRect mediaBox, pageBox;

    bool IsEmpty() const { return entries.empty(); }
};
