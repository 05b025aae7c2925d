// The six texts of a document's information dictionary.
#pragma once

#include <QString>

struct DocInfo {
    QString title;
    QString subject;
    QString author;
    QString creator;
    QString producer;
    QString keywords;
};
