// Path of a corpus file for the form tests.
#pragma once

#include <QDir>
#include <QString>

inline QString Corpus(const char* rel) {
    // From a worktree beside the main checkout the corpus is one folder further up.
    QString dir = PARDEEL_CORPUS_DIR;
    if (!QDir(dir).exists())
        dir = QString(PARDEEL_SOURCE_DIR) + "/../../shared/corpus";
    return dir + "/" + rel;
}
