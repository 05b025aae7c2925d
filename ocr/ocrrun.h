// One text-recognition run over the images of a document's pages. Recognition jobs run on a
// private thread pool, one image per engine; the words they find go to the run's target, which
// places them (the document road queues placements to the pages' own thread). Doubtful words are
// asked about on the GUI thread. Only the GUI thread starts, cancels and destroys a run.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class CPDF_Font;

// The options of one run, as the OCR dialog chose them.
struct OcrOptions {
    CPDF_Font* font = nullptr;  // null: the document's default recognition font
    QList<int> pages;           // 1-based, in the order of the page-range text
    QStringList languages;      // engine language codes, in the dialog's order
    bool editable = false;      // visible text with the word erased from the image
    bool forceManual = false;   // words below the minimal confidence are asked about
    double minimalConfidence = 0;
    bool deskew = false;
};

// A page image prepared for recognition (upright, as the page shows it).
struct OcrPageImage {
    int page = 0;        // 0-based
    int shapeIndex = -1;
    QImage image;        // 8-bit grey or 32-bit colour
    QRectF rect;         // the image's rectangle in page-view points (top-left origin, y down)
    int dpi = 0;
    // Read upright on the page as stored rather than as shown (a page turned a quarter against
    // its scan): rect is then in the unturned page's view coordinates.
    bool unturned = false;
};

// One word as the engine reports it, in image pixels.
struct RecognizedWord {
    QString text;  // UTF-8 decoded
    float confidence = 0;
    QRect box;
    int baselineX1 = 0, baselineY1 = 0, baselineX2 = 0, baselineY2 = 0;
    bool startsWord = true;
    int pointSize = 0;  // at the engine's resolution
    int resolution = 0;
    QString fontName;
    bool bold = false, italic = false;
};

// One word ready for placing, in page-view points.
struct OcrWordPlacement {
    int page = 0;
    int shapeIndex = -1;
    QString text;
    QRectF wordRect;
    QRect wordBox;  // image pixels
    double baseline = 0;
    double fontSize = 0;  // page points; 8 is used when not positive
    bool editable = false;
    bool unturned = false;  // as OcrPageImage::unturned
    QString fontName;
    bool bold = false, italic = false;
};

// Where a run takes its images from and puts its words.
class OcrTarget {
public:
    virtual ~OcrTarget() = default;
    virtual int PageCount() = 0;
    // Image objects of the page (0-based), for the progress maximum.
    virtual int PageImageCount(int page) = 0;
    // GUI thread: the page's images of at least 10 x 10 pixels, kept until FinishPage.
    virtual QList<OcrPageImage> PrepareImages(int page, bool deskew) = 0;
    // Any thread: the box cut from the prepared image (for the confirmation dialog).
    virtual QImage WordImage(int page, int shapeIndex, const QRect& box) = 0;
    // Any thread; false when the word could not be placed.
    virtual bool PlaceWord(const OcrWordPlacement& word) = 0;
    // GUI thread, after every word of the page was placed: writes edited images back.
    virtual void FinishPage(int page) = 0;
};

// One recognition engine; used by one job at a time.
class OcrEngine {
public:
    virtual ~OcrEngine() = default;
    // The words of the image, false when cancelled. progress gets 0..100.
    virtual bool Recognize(const QImage& image, int dpi, const std::function<void(int)>& progress,
                           const std::function<bool()>& cancelled, QList<RecognizedWord>& words) = 0;
};
using OcrEngineFactory = std::function<std::unique_ptr<OcrEngine>(const QString& dataPath, const QString& languages)>;

// The user's answer to a doubtful word.
struct OcrAnswer {
    QString text;
    bool accept = false;
    bool askAgain = true;
    bool stopRun = false;
};
// GUI thread: asks about one word.
using OcrQuestion = std::function<OcrAnswer(const QString& text, const QImage& wordImage)>;

class OcrRun : public QObject {
    Q_OBJECT
public:
    explicit OcrRun(QObject* parent = nullptr);
    // Cancels and waits for the jobs under way.
    ~OcrRun() override;

    // Engines: min(selected pages, ideal thread count); pool threads: the ideal count with full
    // CPU use, else 80 % of it, rounded.
    static int EngineCount(int selectedPages, int idealThreads);
    static int PoolSize(int idealThreads, bool maxCpuUsage);
    // "eng+deu": each code once, in order.
    static QString LanguageString(const QStringList& languages);
    // The text placed for an engine word: simplified; empty when it is to be dropped.
    static QString CleanWordText(const QString& text);
    // Whether a word of this confidence is asked about.
    static bool IsDoubtful(double confidence, double minimalConfidence) { return minimalConfidence > confidence; }
    // The tests' machine size; 0 takes the real one.
    static void SetIdealThreadCountForTesting(int count);
    static int IdealThreadCount();

    // Builds the engines; false when none could start (no language data, empty page list).
    bool Init(OcrTarget* target, const OcrOptions& options, const OcrEngineFactory& factory = {});
    int EngineInstances() const { return int(engines_.size()); }
    int PoolThreads() const { return pool_.maxThreadCount(); }
    QString Languages() const { return languageString_; }
    void SetQuestion(OcrQuestion question) { question_ = std::move(question); }
    // Starts the run (GUI thread); finished() follows, also after a cancel.
    void Start();
    void Cancel() { cancelled_ = true; }
    bool IsCancelled() const { return cancelled_; }
    bool IsRunning() const { return running_; }
    // Image objects that were recognised.
    int RecognizedImages() const { return recognizedImages_; }
    // Words handed to the target.
    int PlacedWords() const { return placedWords_; }

signals:
    void maximumChanged(int maximum);
    void progressChanged(int value);
    // Every selected page is finished.
    void finished();

private:
    struct Job;
    struct PageState {
        int outstanding = 0;
        bool prepared = false;
        bool finished = false;
    };
    void PrepareMore();
    void RunJob(const std::shared_ptr<Job>& job);
    void JobDone(int page);
    void ReportProgress(int jobId, int value);
    void MaybeFinish();
    OcrEngine* TakeEngine();
    void ReturnEngine(OcrEngine* engine);
    OcrAnswer AskFromPool(const QString& text, const QImage& image);

    OcrTarget* target_ = nullptr;
    OcrOptions options_;
    QString languageString_;
    QThreadPool pool_;
    std::vector<std::unique_ptr<OcrEngine>> engines_;
    QList<OcrEngine*> freeEngines_;
    QMutex engineLock_;
    class QWaitCondition* engineFree_ = nullptr;
    OcrQuestion question_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> stopAsking_{false};
    std::atomic<int> recognizedImages_{0};
    std::atomic<int> placedWords_{0};
    bool running_ = false;
    QList<int> queue_;  // pages (0-based) still to prepare
    QHash<int, PageState> pages_;
    int outstandingJobs_ = 0;
    int nextJobId_ = 0;
    QMutex progressLock_;
    QHash<int, int> jobProgress_;
    int finishedPoints_ = 0;
    int shownProgress_ = 0;
};
