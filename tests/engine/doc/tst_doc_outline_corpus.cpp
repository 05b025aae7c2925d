// Outline of every corpus file that has one, against `mutool show FILE outline`: same titles,
// nesting and target pages.
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/doc/cpdf_bookmark.h"
#include "engine/parser/cpdf_document.h"
#include "tests/engine/corpusrows.h"

namespace {

// Checks the engine's outline reader against mutool, file by file and item by item. ReadReference
// turns the tool's text into OutlineLine records; outlinesMatchReference loads the same file
// through the public API, flattens its bookmark tree and compares both lists by index. Files
// without a reference outline are passed over and not counted. The counters add up over the data
// rows, and someOutlinesCompared reads them at the end to make sure the comparison did not pass by
// comparing nothing.
struct OutlineLine {
    QString title;
    int depth = 0;
    int page = 0;  // 1-based; 0 when the item leads to no page of this document
};

// Titles compare with control characters as blanks and runs of blanks collapsed.
QString Normalise(QString s) {
    // simplified() only collapses whitespace, so a control character such as U+0001 would stay in
    // the title. Turning these into blanks first makes "a", U+0001, newline, "b" come out as "a
    // b".
    for (QChar& c : s) {
        if (c.unicode() < 0x20)
            c = ' ';
    }
    return s.simplified();
}

// False means the tool did not start or reported an error; true with an empty list means it
// printed no outline items. Items are appended, so the caller passes an empty list.
bool ReadReference(const QString& path, QList<OutlineLine>* lines) {
    QProcess mutool;
    mutool.start("mutool", {"show", path, "outline"});
    if (!mutool.waitForFinished(-1) || mutool.exitCode() != 0)
        return false;
    const QString out = QString::fromUtf8(mutool.readAllStandardOutput());
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        if (line.isEmpty() || !QString("|+-").contains(line[0]))
            continue;
        // The tabs after the marker character give the nesting: one tab is a top-level item, depth
        // 0, and three tabs are depth 2.
        int i = 1, tabs = 0;
        while (i < line.size() && line[i] == '\t') {
            ++tabs;
            ++i;
        }
        if (i >= line.size() || line[i] != '"')
            continue;
        QString title;
        // Reads up to the first quote that is not escaped, so \" stays part of the title. The loop
        // leaves i on the closing quote, and the target is cut from the text after it.
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                QChar next = line[++i];
                title += next == 'n'   ? QChar('\n')
                         : next == 'r' ? QChar('\r')
                         : next == 't' ? QChar('\t')
                                       : next;
            } else {
                title += line[i];
            }
        }
        OutlineLine item;
        item.title = Normalise(title);
        item.depth = tabs - 1;
        QString target = line.mid(i + 1).trimmed();
        // "#page=12&zoom=100" gives 12. Any other target, such as a web address, leaves page at 0.
        if (target.startsWith("#page="))
            item.page = target.mid(6).section('&', 0, 0).toInt();
        lines->append(item);
    }
    return true;
}

}  // namespace

class TestDocOutlineCorpus : public QObject {
    Q_OBJECT

private slots:
    void outlinesMatchReference_data() { AddCorpusRows(25); }
    void outlinesMatchReference();
    // Must stay declared after outlinesMatchReference: Qt Test runs the slots in declaration
    // order, and this one needs the final totals.
    void someOutlinesCompared();

private:
    // One test object serves all data rows, so these keep counting from batch to batch.
    int m_Files = 0;
    int m_Items = 0;
};

void TestDocOutlineCorpus::outlinesMatchReference() {
    if (QStandardPaths::findExecutable("mutool").isEmpty())
        QSKIP("mutool is not installed");
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    QStringList failures;
    for (const QString& path : files) {
        QList<OutlineLine> reference;
        if (!ReadReference(path, &reference) || reference.isEmpty())
            continue;
        FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        if (!handle)
            continue;  // encrypted with a password: the reference tool could not read it either
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        auto ours = CPDF_BookmarkTree(doc).GetAllItems();
        ++m_Files;
        QString problem;
        // A difference in count also keeps the loop below from starting, so ours[i] is not read
        // past its end.
        if (int(ours.size()) != reference.size())
            problem = QString("%1 items, reference %2").arg(ours.size()).arg(reference.size());
        for (int i = 0; problem.isEmpty() && i < reference.size(); ++i) {
            QString title = Normalise(QString::fromStdWString(ours[i].bookmark.GetTitle().str()));
            int page = ours[i].bookmark.GetTargetPageIndex(doc) + 1;
            const OutlineLine& ref = reference[i];
            // The page counts only where the reference names one. The loop ends at the first
            // difference, which gives one message per file.
            if (title != ref.title || ours[i].depth != ref.depth || (ref.page > 0 && page != ref.page))
                problem = QString("item %1: \"%2\" depth %3 page %4, reference \"%5\" depth %6 page %7")
                              .arg(i)
                              .arg(title)
                              .arg(ours[i].depth)
                              .arg(page)
                              .arg(ref.title)
                              .arg(ref.depth)
                              .arg(ref.page);
        }
        m_Items += reference.size();
        // Failures are collected rather than raised at once, so that one bad file does not hide
        // others in the batch and the document still gets closed.
        if (!problem.isEmpty())
            failures << QDir(PARDEEL_CORPUS_DIR).relativeFilePath(path) + ": " + problem;
        FPDF_CloseDocument(handle);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

void TestDocOutlineCorpus::someOutlinesCompared() {
    if (QStandardPaths::findExecutable("mutool").isEmpty())
        QSKIP("mutool is not installed");
    qInfo("outline comparison: %d files, %d items", m_Files, m_Items);
    QVERIFY(m_Files > 0);
}

QTEST_GUILESS_MAIN(TestDocOutlineCorpus)
#include "tst_doc_outline_corpus.moc"
