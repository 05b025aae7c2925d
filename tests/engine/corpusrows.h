// Corpus tests are data-driven: one QtTest row per small batch of corpus files, so that no
// test function runs long and a failure names its files. Totals over the corpus are checked by
// a slot that runs after the rows.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <QtTest>

// Every PDF file below the corpus folder, sorted.
inline QStringList CorpusFiles() {
    QStringList files;
    QDirIterator it(QString::fromUtf8(PARDEEL_CORPUS_DIR), {"*.pdf", "*.PDF"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// The column "files" (QStringList) with one row per batch of at most perRow files (every corpus
// file, or the corpus files given), named after the batch's first file. A missing or empty
// corpus gives one row without files, which the test fails with CheckCorpusBatch: a corpus test
// that finds nothing must not pass.
inline void AddCorpusRows(int perRow, const QStringList& files = CorpusFiles()) {
    QTest::addColumn<QStringList>("files");
    if (files.isEmpty()) {
        QTest::newRow("no corpus") << QStringList();
        return;
    }
    const QDir corpus(QString::fromUtf8(PARDEEL_CORPUS_DIR));
    for (int i = 0; i < files.size(); i += perRow) {
        const QStringList batch = files.mid(i, perRow);
        const QString name =
            QString("%1 %2").arg(i / perRow + 1, 3, 10, QChar('0')).arg(corpus.relativeFilePath(batch.first()));
        QTest::newRow(qPrintable(name)) << batch;
    }
}

#define CheckCorpusBatch(files) \
    QVERIFY2(!(files).isEmpty(), qPrintable((QStringLiteral("no PDF files below ") + QString::fromUtf8(PARDEEL_CORPUS_DIR))))
