// Every corpus file either opens or fails with a load code, quickly and without crashing; files
// that open get every object loaded, every stream decoded (bounded) and every page visited.
#include <QtTest>


#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_streamacc.h"
#include "tests/engine/corpusrows.h"

namespace {

// Per-file limit before the watchdog stops the run (generous for sanitizer builds).
constexpr int kFileLimitSeconds = 60;
// The shift gives 67,108,864 bytes, the limit handed to LoadAllData for a single stream. It bounds
// what a small file with a hugely inflating stream can cost, with up to four files decoding at
// once.
constexpr size_t kStreamLimit = size_t(64) << 20;

// The result of one file, written by a worker and judged later on the test thread. A code left at
// 0 means the file opened; pages and objects stay 0 when it did not.
struct Outcome {
    QString path;
    unsigned long code = 0;
    int pages = 0;
    int objects = 0;
    double seconds = 0;
};

Outcome Exercise(const QString& path) {
    Outcome out;
    out.path = path;
    auto start = std::chrono::steady_clock::now();
    QByteArray utf8 = path.toUtf8();
    FPDF_DOCUMENT handle = FPDF_LoadDocument(utf8.constData(), nullptr);
    if (!handle) {
        // The error is kept per thread, so it has to be read here on the loading thread, before
        // this worker starts its next file.
        out.code = FPDF_GetLastError();
    } else {
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        out.pages = FPDF_GetPageCount(handle);
        // The values found are dropped. The calls are there to run the page lookup and the search
        // up the parent chain on whatever the file holds.
        for (int i = 0; i < out.pages; ++i) {
            CPDF_Dictionary* page = doc->GetPage(i);
            CPDF_Document::GetInheritedAttribute(page, "MediaBox");
            CPDF_Document::GetInheritedAttribute(page, "Resources");
        }
        for (FX_DWORD num : doc->GetLiveObjNums()) {
            CPDF_Object* obj = doc->GetIndirectObject(num);
            // A number listed as live may still give no object. That is tolerated: it is not
            // counted, and the file still ranks as opened.
            if (!obj)
                continue;
            ++out.objects;
            if (CPDF_Stream* stream = obj->AsStream()) {
                CPDF_StreamAcc acc;
                acc.LoadAllData(stream, false, kStreamLimit);
            } else if (CPDF_Dictionary* dict = obj->AsDictionary()) {
                // Resolves the direct entries one level deep. Nested containers are not descended
                // into.
                for (const auto& entry : *dict)
                    entry.second->GetDirect();
            }
        }
        FPDF_CloseDocument(handle);
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

}  // namespace

// Qt Test runs the slots in declaration order on one object, so mostFilesOpen judges the totals
// left by the batches before it. Run alone, it finds m_Files at 0 and fails.
class TestCorpusOpen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(nullptr); }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }
    void everyFileOpensOrFailsCleanly_data() { AddCorpusRows(40); }
    void everyFileOpensOrFailsCleanly();
    void mostFilesOpen();

private:
    // Totals over all batches. They are changed on the test thread after the workers are joined,
    // so they need no lock.
    int m_Files = 0;
    int m_Opened = 0;
    double m_Slowest = 0;
    QString m_SlowestFile;
    QMap<unsigned long, int> m_Codes;
};

void TestCorpusOpen::everyFileOpensOrFailsCleanly() {
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);

    // 16 cores give 4 workers, 2 cores give 2, and there is at least one.
    const int threads = qBound(1, QThread::idealThreadCount(), 4);
    std::atomic<int> next{0};
    // Sized before the threads start, so no slot moves, and each index goes to one worker, so the
    // writes need no lock.
    std::vector<Outcome> outcomes(files.size());
    // What each worker is on, for the watchdog.
    std::vector<std::atomic<int>> current(threads);
    std::vector<std::atomic<int64_t>> startedMs(threads);
    std::atomic<bool> done{false};
    auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (int t = 0; t < threads; ++t)
        current[t] = -1;

    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int t = 0; t < threads; ++t) {
                int file = current[t];
                if (file >= 0 && nowMs() - startedMs[t] > kFileLimitSeconds * 1000) {
                    fprintf(stderr, "FAIL: %s took more than %d s (hang?)\n", qPrintable(files.at(file)),
                            kFileLimitSeconds);
                    fflush(stderr);
                    // A hung worker cannot be joined, so the process ends here without
                    // destructors. That is why stderr is flushed by hand first.
                    std::_Exit(3);
                }
            }
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = next++; i < files.size(); i = next++) {
                // The start time goes in before the index. The other way round, the watchdog could
                // pair the new file with the previous file's start and report a hang that never
                // happened.
                startedMs[t] = nowMs();
                current[t] = i;
                outcomes[i] = Exercise(files.at(i));
                current[t] = -1;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // Set after the workers are joined, so the last files are watched too. The watchdog may need
    // one more 200 ms sleep to notice.
    done = true;
    watchdog.join();

    m_Files += files.size();
    for (const Outcome& o : outcomes) {
        if (o.code == FPDF_ERR_SUCCESS)
            ++m_Opened;
        else
            m_Codes[o.code]++;
        // A failure returns from the slot at once: the whole batch is already in m_Files, but the
        // outcomes after this one are not tallied.
        QVERIFY2(o.code == FPDF_ERR_SUCCESS || o.code == FPDF_ERR_FILE || o.code == FPDF_ERR_FORMAT ||
                     o.code == FPDF_ERR_PASSWORD || o.code == FPDF_ERR_SECURITY,
                 qPrintable(QString("%1: unexpected load code %2").arg(o.path).arg(o.code)));
        if (o.seconds > m_Slowest) {
            m_Slowest = o.seconds;
            m_SlowestFile = o.path;
        }
    }
}

void TestCorpusOpen::mostFilesOpen() {
    QStringList codes;
    // Each entry reads count, x, code: three files failing with code 4 give "3x4".
    for (auto it = m_Codes.begin(); it != m_Codes.end(); ++it)
        codes << QString("%1x%2").arg(it.value()).arg(it.key());
    qInfo("%d files, %d opened; failures by code: %s; slowest %.2f s (%s)", m_Files, m_Opened,
          qPrintable(codes.join(", ")), m_Slowest, qPrintable(m_SlowestFile));
    // Without this check an empty corpus would pass the next one, since 0 >= 0. There, 90 of 100
    // files give 900 >= 900 and pass, while 89 give 890 and fail.
    QVERIFY(m_Files > 0);
    // Nearly the whole corpus is readable; a collapse here means the parser regressed.
    QVERIFY2(m_Opened * 10 >= m_Files * 9, "fewer than 90% of the corpus files opened");
}

QTEST_GUILESS_MAIN(TestCorpusOpen)
#include "tst_corpus_open.moc"
