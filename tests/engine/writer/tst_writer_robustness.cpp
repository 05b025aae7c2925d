// Saves every corpus file our parser opens, damaged ones included, and reads each result back
// with our own parser: no crash (the sanitizer build runs this too), the same page count and
// the same number of annotations on each page, and incremental updates that keep the original
// bytes or fail with the documented reason.
#include <QtConcurrent/QtConcurrentMap>
#include <QThreadPool>
#include <QtTest>

#include "tests/engine/writer/writer_test_util.h"
#include "tests/engine/corpusrows.h"
#include "tests/engine/cryptothreadstate.h"

namespace {

// Annotations (dictionaries in /Annots) on each page.
std::vector<int> AnnotCounts(CPDF_Document* doc) {
    std::vector<int> counts;
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        const CPDF_Array* annots = doc->GetPage(i)->GetArrayBy("Annots");
        int n = 0;
        for (int k = 0; annots && k < annots->GetCount(); ++k)
            n += annots->GetDictAt(k) ? 1 : 0;
        counts.push_back(n);
    }
    return counts;
}

struct RoundTrip {
    using result_type = QStringList;
    QStringList operator()(const QString& path) const {
        CryptoThreadStateRelease releaseCryptoState;
        QStringList problems;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return problems;
        const QByteArray raw = file.readAll();
        const std::string original(raw.constData(), raw.size());
        DocPtr doc = LoadBytes(original);
        if (!doc)
            return problems;  // load failures are the loader's test
        const int pages = doc->GetPageCount();
        const std::vector<int> annots = AnnotCounts(doc.get());
        const bool hasPageTree = pages > 0 && doc->GetRoot() && doc->GetRoot()->GetDictBy("Pages");
        for (FX_DWORD flags : {0u, FPDFCREATE_OBJECTSTREAM}) {
            CPDF_Creator::Error error = CPDF_Creator::Error::None;
            const std::string saved = SaveBytes(doc.get(), flags, 0, &error);
            if (saved.empty()) {
                problems << QString("full save (flags %1) failed: %2")
                                .arg(flags)
                                .arg(CPDF_Creator::ErrorText(error));
                continue;
            }
            DocPtr back = LoadBytes(saved);
            if (!back)
                problems << QString("full save (flags %1) does not load").arg(flags);
            // A document without pages, or whose page tree was lost so that its pages were found
            // by scanning, has no usable catalog; the reader then still scans, which says
            // nothing about the cross-reference data written.
            else if (back->GetPageCount() != pages || (hasPageTree && back->IsXRefRebuilt()))
                problems << QString("full save (flags %1): %2 pages%3 instead of %4")
                                .arg(flags)
                                .arg(back->GetPageCount())
                                .arg(back->IsXRefRebuilt() ? " (repaired)" : "")
                                .arg(pages);
            else if (AnnotCounts(back.get()) != annots)
                problems << QString("full save (flags %1) changed the annotation counts").arg(flags);
        }
        if (CPDF_Dictionary* info = doc->GetOrCreateInfo())
            info->SetAtString("Subject", CFX_ByteString("round trip"));
        CPDF_Creator::Error error = CPDF_Creator::Error::None;
        const std::string updated = SaveBytes(doc.get(), FPDFCREATE_INCREMENTAL, 0, &error);
        if (updated.empty()) {
            if (!(doc->IsXRefRebuilt() && error == CPDF_Creator::Error::IncrementalNeedsValidFile))
                problems << QString("incremental save failed: %1").arg(CPDF_Creator::ErrorText(error));
        } else if (updated.compare(0, original.size(), original) != 0) {
            problems << "incremental save does not keep the original bytes";
        } else {
            DocPtr back = LoadBytes(updated);
            if (!back || back->GetPageCount() != pages)
                problems << "incremental save does not load with the same pages";
            else if (back->GetInfo() == nullptr || back->GetInfo()->GetStringBy("Subject") != "round trip")
                problems << "incremental save lost the change";
        }
        for (QString& p : problems)
            p = QDir(PARDEEL_CORPUS_DIR).relativeFilePath(path) + ": " + p;
        return problems;
    }
};

}  // namespace

class TestWriterRobustness : public QObject {
    Q_OBJECT
private slots:
    // The pool's threads end before the process does, so the per-thread state the crypto
    // library keeps for them is freed rather than reported as leaked.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }
    void roundTripEveryCorpusFile_data() { AddCorpusRows(40); }
    void roundTripEveryCorpusFile();
};

void TestWriterRobustness::roundTripEveryCorpusFile() {
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    const QList<QStringList> results = QtConcurrent::blockingMapped<QList<QStringList>>(files, RoundTrip());
    QStringList failures;
    for (const QStringList& r : results)
        failures << r;
    QVERIFY2(failures.isEmpty(), qPrintable("\n" + failures.join("\n")));
}

QTEST_GUILESS_MAIN(TestWriterRobustness)
#include "tst_writer_robustness.moc"
