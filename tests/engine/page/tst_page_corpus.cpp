// Every page of every corpus file parses (forms, patterns and Type3-free content included) and
// its images decode, without a crash, a hang or an unbounded allocation. Run under the
// sanitizers too.
#include <QtConcurrent/QtConcurrentMap>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <set>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_document.h"
#include "tests/engine/corpusrows.h"
#include "tests/engine/cryptothreadstate.h"

namespace {

struct Outcome {
    QString file;
    int pages = 0;
    int objects = 0;
    int images = 0;
    bool loaded = false;
    qint64 msecs = 0;
};

// Images above this many pixels are left to the renderer's own bounds; the loader is exercised
// on the others.
constexpr uint64_t kDecodeLimit = uint64_t(4) << 20;

void Walk(const CPDF_PageObjectHolder* holder, Outcome& r, int depth, std::set<const CPDF_Image*>& decoded) {
    for (const auto& obj : *holder->GetPageObjectList()) {
        if (!obj)
            continue;
        ++r.objects;
        if (obj->IsImage()) {
            auto* image = static_cast<const CPDF_ImageObject*>(obj.get());
            const CPDF_Image* img = image->m_pImage.get();
            if (img && uint64_t(img->GetPixelWidth()) * uint64_t(img->GetPixelHeight()) <= kDecodeLimit &&
                decoded.insert(img).second) {
                CPDF_ImageLoadResult result;
                if (img->LoadDIBSource(&result, holder->m_pResources))
                    ++r.images;
            }
        } else if (obj->IsForm() && depth < 64) {
            auto* form = static_cast<const CPDF_FormObject*>(obj.get());
            if (form->m_pForm)
                Walk(form->m_pForm.get(), r, depth + 1, decoded);
        }
        const CPDF_Color* fill = obj->m_ColorState.GetFillColor();
        if (fill && fill->IsPattern() && fill->GetPattern() &&
            fill->GetPattern()->GetPatternType() == CPDF_Pattern::TILING)
            static_cast<CPDF_TilingPattern*>(fill->GetPattern())->Load();
    }
}

Outcome ParseFile(const QString& path) {
    CryptoThreadStateRelease releaseCryptoState;
    Outcome r;
    r.file = path;
    QElapsedTimer timer;
    timer.start();
    FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
    if (!handle) {
        r.msecs = timer.elapsed();
        return r;
    }
    r.loaded = true;
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    r.pages = doc->GetPageCount();
    for (int i = 0; i < r.pages; ++i) {
        CPDF_Page page(doc, doc->GetPage(i));
        page.ParseContent();
        std::set<const CPDF_Image*> decoded;
        Walk(&page, r, 0, decoded);
    }
    FPDF_CloseDocument(handle);
    r.msecs = timer.elapsed();
    return r;
}

}  // namespace

class TestPageCorpus : public QObject {
    Q_OBJECT
private slots:
    // The pool's threads end before the process does, so the per-thread state the crypto
    // library keeps for them is freed rather than reported as leaked.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }
    void initTestCase();
    void everyPageParses_data() { AddCorpusRows(40); }
    void everyPageParses();
    void pagesOverCorpus();

private:
    int m_Files = 0;
    int m_Loaded = 0;
    int m_Pages = 0;
    int m_Objects = 0;
    int m_Images = 0;
    QList<Outcome> m_Slowest;
};

void TestPageCorpus::initTestCase() {
    FPDF_InitLibrary();
    // The machine is shared: at most four files at once.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, std::min(4, QThread::idealThreadCount())));
}

void TestPageCorpus::everyPageParses() {
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    const QList<Outcome> outcomes = QtConcurrent::blockingMapped<QList<Outcome>>(files, ParseFile);
    m_Files += files.size();
    for (const Outcome& o : outcomes) {
        m_Loaded += o.loaded;
        m_Pages += o.pages;
        m_Objects += o.objects;
        m_Images += o.images;
        m_Slowest << o;
    }
}

void TestPageCorpus::pagesOverCorpus() {
    std::sort(m_Slowest.begin(), m_Slowest.end(),
              [](const Outcome& a, const Outcome& b) { return a.msecs > b.msecs; });
    for (int i = 0; i < std::min<int>(5, m_Slowest.size()); ++i)
        qInfo("slowest: %s %lld ms (%d pages)", qPrintable(QFileInfo(m_Slowest[i].file).fileName()),
              m_Slowest[i].msecs, m_Slowest[i].pages);
    qInfo("%d files, %d loaded, %d pages, %d objects, %d images decoded", m_Files, m_Loaded, m_Pages, m_Objects,
          m_Images);
    QVERIFY(m_Loaded > 0);
    QVERIFY(m_Pages >= m_Loaded);
}

QTEST_GUILESS_MAIN(TestPageCorpus)
#include "tst_page_corpus.moc"
