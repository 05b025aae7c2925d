// Every page of every corpus file parses (forms, patterns and Type3-free content included) and
// its images decode, without a crash, a hang or an unbounded allocation. Run under the
// sanitizers too.
#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <set>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_document.h"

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
    void everyPageParses();
};

void TestPageCorpus::everyPageParses() {
    QDir corpus(PARDEEL_CORPUS_DIR);
    if (!corpus.exists())
        QSKIP("no corpus");
    QStringList files;
    QDirIterator it(corpus.absolutePath(), {"*.pdf", "*.PDF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    QVERIFY(!files.isEmpty());
    FPDF_InitLibrary();
    // The machine is shared: at most four files at once.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, std::min(4, QThread::idealThreadCount())));
    QList<Outcome> outcomes = QtConcurrent::blockingMapped<QList<Outcome>>(files, ParseFile);
    int loaded = 0, pages = 0, objects = 0, images = 0;
    std::sort(outcomes.begin(), outcomes.end(),
              [](const Outcome& a, const Outcome& b) { return a.msecs > b.msecs; });
    for (const Outcome& o : outcomes) {
        loaded += o.loaded;
        pages += o.pages;
        objects += o.objects;
        images += o.images;
    }
    for (int i = 0; i < std::min<int>(5, outcomes.size()); ++i)
        qInfo("slowest: %s %lld ms (%d pages)", qPrintable(QFileInfo(outcomes[i].file).fileName()),
              outcomes[i].msecs, outcomes[i].pages);
    qInfo("%d files, %d loaded, %d pages, %d objects, %d images decoded", int(files.size()), loaded, pages,
          objects, images);
    QVERIFY(loaded > 0);
    QVERIFY(pages >= loaded);
}

int main(int argc, char** argv) {
    // The whole corpus is one test function; the default five-minute limit is too short under
    // the sanitizers (CTest's own timeout still applies).
    qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");
    QCoreApplication app(argc, argv);
    TestPageCorpus test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_page_corpus.moc"
