/*
 * Recognizes the text of selected pages on a thread pool with a limited set of engines and hands
 * the words to the target. Init creates the engines, Start queues the pages, and PrepareMore turns
 * pages into image jobs as room appears. Each job borrows an engine, reports progress, may ask
 * about a word and then posts JobDone, which calls PrepareMore again until nothing is left. Queue,
 * page states and job counts have no lock and belong to the object's own thread; free engines and
 * progress values are shared with the pool, each under its own lock.
 */
#include "ocr/ocrrun.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/tesseractdatapath.h"
#include "engine/core/fx_cpucount.h"
#include "ocr/tesseractengine.h"

namespace {

// Zero means that no count is forced and the number of allowed cores is used.
std::atomic<int> g_idealForTesting{0};
// Jobs kept waiting beyond the running ones: pages are prepared only as the engines need them,
// so a long document never holds all its page images at once.
constexpr int kQueuedJobsPerEngine = 2;

}  // namespace

// One image of a page on its way through the pool; the id is its key in jobProgress_.
struct OcrRun::Job {
    int id = 0;
    OcrPageImage image;
};

OcrRun::OcrRun(QObject* parent) : QObject(parent), engineFree_(new QWaitCondition) {}

OcrRun::~OcrRun() {
    cancelled_ = true;
    {
        // Waking under the lock means that a job which has just seen cancelled_ as false is
        // already waiting and cannot miss the signal. The condition is deleted only after
        // waitForDone, since jobs may still use it until then.
        QMutexLocker locker(&engineLock_);
        engineFree_->wakeAll();
    }
    pool_.waitForDone();
    delete engineFree_;
}

int OcrRun::IdealThreadCount() {
    const int forced = g_idealForTesting;
    return forced > 0 ? forced : FX_AllowedCoreCount();
}

void OcrRun::SetIdealThreadCountForTesting(int count) {
    g_idealForTesting = count;
}

// More engines than pages would stand idle: 3 pages on 8 cores need 3 engines.
int OcrRun::EngineCount(int selectedPages, int idealThreads) {
    return std::max(0, std::min(selectedPages, idealThreads));
}

int OcrRun::PoolSize(int idealThreads, bool maxCpuUsage) {
    if (maxCpuUsage)
        return std::max(1, idealThreads);
    // Leaves about a fifth of the cores to the rest of the system: 8 give 6 threads, 4 give 3, and
    // a single core still gives 1.
    return std::max(1, int(std::lround(0.8 * idealThreads)));
}

// Joins the codes in the order given, without blanks or repeats: eng, deu, eng becomes eng+deu.
QString OcrRun::LanguageString(const QStringList& languages) {
    QStringList once;
    for (const QString& code : languages)
        if (!code.isEmpty() && !once.contains(code))
            once << code;
    return once.join(QLatin1Char('+'));
}

// A lone space or vertical bar counts as no text. Other text is trimmed and its inner white space
// reduced to single spaces, so the result can still be empty.
QString OcrRun::CleanWordText(const QString& text) {
    if (text.isEmpty() || text == QLatin1String(" ") || text == QLatin1String("|"))
        return QString();
    return text.simplified();
}

bool OcrRun::Init(OcrTarget* target, const OcrOptions& options, const OcrEngineFactory& givenFactory) {
    target_ = target;
    options_ = options;
    engines_.clear();
    // These are plain pointers into engines_, so both lists are emptied together.
    freeEngines_.clear();
    if (!target || options.pages.isEmpty())
        return false;
    GlobalSettings* settings = GlobalSettings::Instance();
    const bool maxCpu = settings && settings->Value(QStringLiteral("tesseract_max_cpu_usage"), false).toBool();
    // Each engine runs on one thread (LimitRecognitionThreads): one engine per usable core.
    const int ideal = IdealThreadCount();
    pool_.setMaxThreadCount(PoolSize(ideal, maxCpu));
    languageString_ = LanguageString(options.languages);
    if (languageString_.isEmpty())
        return false;
    const OcrEngineFactory factory = givenFactory ? givenFactory : OcrEngineFactory(&TesseractEngine::Create);
    const QString dataPath = TesseractDataPath();
    Logger::Instance()->Log(QStringLiteral("OCRWorker"), QStringLiteral("Try to initialize Tesseract"));
    const int count = EngineCount(options.pages.size(), ideal);
    // The slots exist before any loading starts, so each task writes only its own element and
    // needs no lock.
    std::vector<std::unique_ptr<OcrEngine>> made(size_t(std::max(count, 0)));
    if (!givenFactory && count > 1) {
        // The engines load their language data side by side (each instance reads the files on its
        // own), on a pool of this start only; loading them one after another took seconds.
        QThreadPool starter;
        starter.setMaxThreadCount(std::min(count, FX_AllowedCoreCount()));
        QList<QFuture<void>> loads;
        for (int i = 0; i < count; ++i)
            loads << QtConcurrent::run(&starter, [&made, &factory, &dataPath, this, i]() {
                made[size_t(i)] = factory(dataPath, languageString_);
            });
        // The tasks hold references to local variables, so all of them must end before made is
        // read.
        for (QFuture<void>& load : loads)
            load.waitForFinished();
    } else {
        // A factory passed in by the caller is called one at a time on this thread, and the first
        // failure ends the loop.
        for (int i = 0; i < count; ++i) {
            made[size_t(i)] = factory(dataPath, languageString_);
            if (!made[size_t(i)])
                break;
        }
    }
    for (std::unique_ptr<OcrEngine>& engine : made) {
        if (!engine) {
            // Every engine reads the same data: when one cannot start, none will.
            break;
        }
        freeEngines_ << engine.get();
        engines_.push_back(std::move(engine));
    }
    Logger::Instance()->Log(QStringLiteral("OCRWorker"), QStringLiteral("Tesseract initialization completed"));
    // One engine is enough to run; with fewer than planned, jobs wait longer in TakeEngine.
    return !engines_.empty();
}

void OcrRun::Start() {
    if (running_ || !target_)
        return;
    running_ = true;
    stopAsking_ = false;
    const int pageCount = target_->PageCount();
    int maximum = 0;
    queue_.clear();
    pages_.clear();
    for (int number : options_.pages) {
        const int page = number - 1;
        // Page numbers outside the document and repeated pages are skipped. If no page remains,
        // PrepareMore finds an empty queue and the run finishes at once.
        if (page < 0 || page >= pageCount || pages_.contains(page))
            continue;
        // Each image is worth 104 points, so two pages with one image each give a maximum of 208.
        // RunJob books the same 104 when an image is done.
        maximum += 104 * target_->PageImageCount(page);
        queue_ << page;
        pages_.insert(page, PageState());
    }
    emit maximumChanged(maximum);
    emit progressChanged(0);
    PrepareMore();
}

void OcrRun::PrepareMore() {
    // Two engines allow 6 jobs, 2 running and 4 waiting. The limit is checked before each page and
    // not before each image, so a page with many images may exceed it.
    const int wanted = int(engines_.size()) * (1 + kQueuedJobsPerEngine);
    while (!queue_.isEmpty() && outstandingJobs_ < wanted) {
        const int page = queue_.takeFirst();
        PageState& state = pages_[page];
        QList<OcrPageImage> images;
        // After a cancel the remaining pages are still taken from the queue, but without images,
        // so each one is finished and the run can end.
        if (!cancelled_)
            images = target_->PrepareImages(page, options_.deskew);
        state.prepared = true;
        for (const OcrPageImage& image : images) {
            auto job = std::make_shared<Job>();
            job->id = nextJobId_++;
            job->image = image;
            job->image.page = page;
            ++state.outstanding;
            ++outstandingJobs_;
            pool_.start([this, job]() { RunJob(job); });
        }
        // A page without images has no job that could call JobDone, so it is finished here.
        if (state.outstanding == 0) {
            state.finished = true;
            target_->FinishPage(page);
        }
    }
    MaybeFinish();
}

void OcrRun::MaybeFinish() {
    if (!running_ || !queue_.isEmpty() || outstandingJobs_ > 0)
        return;
    // Cleared before the signal, so that a receiver that gets back into this method does not cause
    // a second finished.
    running_ = false;
    emit finished();
}

// Waits until an engine is free. Null comes back only after a cancel with none free; a free engine
// is handed out even then, so the caller must check cancelled_ itself.
OcrEngine* OcrRun::TakeEngine() {
    QMutexLocker locker(&engineLock_);
    while (freeEngines_.isEmpty() && !cancelled_)
        engineFree_->wait(&engineLock_);
    return freeEngines_.isEmpty() ? nullptr : freeEngines_.takeFirst();
}

void OcrRun::ReturnEngine(OcrEngine* engine) {
    QMutexLocker locker(&engineLock_);
    freeEngines_ << engine;
    engineFree_->wakeOne();
}

void OcrRun::ReportProgress(int jobId, int value) {
    // Emitted under the lock: the values are posted to the receivers in the order they rise.
    QMutexLocker locker(&progressLock_);
    int& stored = jobProgress_[jobId];
    // The value of a job only rises and stops at 100; the points above that come when the job is
    // booked as finished.
    stored = std::max(stored, std::min(value, 100));
    int sum = finishedPoints_;
    for (int v : qAsConst(jobProgress_))
        sum += v;
    // With one finished image and two jobs at 40 and 70 the sum is 104 + 40 + 70 = 214; it is sent
    // only if it exceeds the last value shown.
    if (sum <= shownProgress_)
        return;
    shownProgress_ = sum;
    emit progressChanged(sum);
}

OcrAnswer OcrRun::AskFromPool(const QString& text, const QImage& image) {
    // The question goes to the GUI thread; the job waits for the answer or for a cancel, so a
    // run torn down while a question is open does not hang.
    struct Pending {
        QSemaphore done;
        OcrAnswer answer;
    };
    // Shared by the job and the posted call, so a late answer still has a valid place to go after
    // the job has given up on a cancel.
    auto pending = std::make_shared<Pending>();
    OcrQuestion question = question_;
    QMetaObject::invokeMethod(
        this,
        [pending, question, text, image]() {
            pending->answer = question ? question(text, image) : OcrAnswer{text, true, true, false};
            pending->done.release();
        },
        Qt::QueuedConnection);
    while (!pending->done.tryAcquire(1, 50))
        if (cancelled_)
            return OcrAnswer{};
    return pending->answer;
}

void OcrRun::RunJob(const std::shared_ptr<Job>& job) {
    const OcrPageImage& image = job->image;
    OcrEngine* engine = TakeEngine();
    if (engine && !cancelled_) {
        QList<RecognizedWord> words;
        const bool complete = engine->Recognize(
            image.image, image.dpi, [this, job](int value) { ReportProgress(job->id, value); },
            [this]() { return bool(cancelled_); }, words);
        // Returned before the words are placed, so another job can recognize its image while this
        // one waits for answers.
        ReturnEngine(engine);
        engine = nullptr;
        if (complete && !cancelled_) {
            ++recognizedImages_;
            // Image pixels per unit of the page rectangle: 1700 pixels across a width of 612 give
            // about 2.78, so pixel 850 lies 306 units from the left edge.
            const double xScale = image.rect.width() > 0 ? image.image.width() / image.rect.width() : 1;
            const double yScale = image.rect.height() > 0 ? image.image.height() / image.rect.height() : 1;
            double baseline = 0;
            for (const RecognizedWord& word : qAsConst(words)) {
                if (cancelled_)
                    break;
                // Pieces that do not start a word reuse the baseline of the piece that did. It is
                // set before the empty-text check, so it holds even if the starting piece is
                // dropped.
                if (word.startsWord)
                    baseline = image.rect.top() + ((word.baselineY1 + word.baselineY2) / 2) / yScale;
                const bool manual = options_.forceManual && !stopAsking_ &&
                                    IsDoubtful(word.confidence, options_.minimalConfidence);
                QString text = CleanWordText(word.text);
                if (text.isEmpty())
                    continue;
                if (manual) {
                    const OcrAnswer answer =
                        AskFromPool(text, target_->WordImage(image.page, image.shapeIndex, word.box));
                    if (answer.stopRun)
                        cancelled_ = true;
                    if (!answer.askAgain)
                        stopAsking_ = true;
                    if (!answer.accept || cancelled_)
                        continue;
                    // Only white space is tidied here, so a single vertical bar confirmed or typed
                    // by the user is kept.
                    text = answer.text.simplified();
                    if (text.isEmpty())
                        continue;
                }
                OcrWordPlacement placement;
                placement.page = image.page;
                placement.shapeIndex = image.shapeIndex;
                placement.text = text;
                placement.wordBox = word.box;
                placement.wordRect = QRectF(image.rect.left() + word.baselineX1 / xScale,
                                            image.rect.top() + word.baselineY2 / yScale,
                                            (word.baselineX2 - word.baselineX1) / xScale, word.box.height() / yScale);
                placement.baseline = baseline;
                const int resolution = word.resolution > 0 ? word.resolution : image.dpi;
                // Corrects the size for an image that is scaled on the page. With 2200 pixels on a
                // height of 792 and 200 dpi the factor is 1, and a word of 12 points gets 10.5; at
                // 100 dpi the factor is 2 and it gets 5.25.
                const double toPoints = resolution > 0 ? yScale * 72.0 / resolution : 1.0;
                placement.fontSize = (word.pointSize - 1.5) / (toPoints > 0 ? toPoints : 1.0);
                placement.editable = options_.editable;
                placement.unturned = image.unturned;
                placement.fontName = word.fontName;
                placement.bold = word.bold;
                placement.italic = word.italic;
                if (target_->PlaceWord(placement))
                    ++placedWords_;
            }
        }
    }
    // Reached with an engine only when the run was cancelled between taking it and using it.
    if (engine)
        ReturnEngine(engine);
    {
        QMutexLocker locker(&progressLock_);
        // Swapping the running value for the full 104 in one locked step keeps the sum from
        // dropping or counting the job twice.
        jobProgress_.remove(job->id);
        finishedPoints_ += 104;
    }
    // Sends the new total. The call creates an entry for the job again, which is why it is removed
    // once more below.
    ReportProgress(job->id, 0);
    {
        QMutexLocker locker(&progressLock_);
        jobProgress_.remove(job->id);
    }
    const int page = image.page;
    // Posted to the object's own thread, where the counters and page states can be changed without
    // a lock.
    QMetaObject::invokeMethod(this, [this, page]() { JobDone(page); }, Qt::QueuedConnection);
}

void OcrRun::JobDone(int page) {
    // Frees a place under the limit in PrepareMore, which the call at the end uses to start the
    // next page or to end the run.
    --outstandingJobs_;
    PageState& state = pages_[page];
    if (--state.outstanding == 0 && state.prepared && !state.finished) {
        state.finished = true;
        // Placements of this page were queued to the GUI thread before this call: they are done.
        target_->FinishPage(page);
    }
    PrepareMore();
}
