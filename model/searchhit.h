// One hit of a text search.
#pragma once

#include <QMetaType>
#include <QRect>
#include <QString>

struct search_st_t {
    int page = -1;  // page index of the hit
    // Comment hit: the comment's text. Hit of a whole-document search: the line of text with the
    // match wrapped in <b> and </b>, every other character escaped for rich text.
    QString line;
    QString text;    // the searched text
    int index = -1;  // engine character position (text hit) or shape index (comment hit)
    bool isText = true;
    int top = 0;  // top of the hit rectangle
    QRect rect;   // page widget pixels at zoom 1 (top-down)
    bool matchCase = false;
    bool wholeWord = false;
};

Q_DECLARE_METATYPE(search_st_t)
