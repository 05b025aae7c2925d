// Recognition through the real controller and page views: scanned PDFs of several kinds, OCR'd
// as searchable and as editable text, saved and read back with qpdf, pdftotext and pdfimages.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include "app/fonts/sysfontlist.h"
#include "ocr/documentocrtarget.h"
#include "ocr/imageservices.h"
#include "ocr/ocrrun.h"
#include "ocr/tesseractengine.h"
#include "app/util/tesseractdatapath.h"
#include "tests/convert/export/exportfixtures.h"
#include "tests/ocr/scannedfixtures.h"

Q_DECLARE_METATYPE(ScanKind)

namespace {

// Runs the recognition over every page and saves; the words placed.
int RecognizeAndSave(const QString& in, const QString& out, bool editable, QList<sys_font_list_t>* fonts,
                     QList<int>* rewritten = nullptr) {
    ExportTestView view;
    view.document->SetFontList(fonts);
    if (!view.Open(in))
        return -1;
    OcrOptions options;
    options.languages = QStringList{QStringLiteral("eng")};
    options.editable = editable;
    for (int i = 1; i <= view.document->PageCount(); ++i)
        options.pages << i;
    view.document->AddDefaultFont();
    DocumentOcrTarget target(view.document, nullptr);
    int placed = 0;
    {
        OcrRun run;
        if (!run.Init(&target, options))
            return -1;
        QSignalSpy done(&run, &OcrRun::finished);
        run.Start();
        if (done.isEmpty() && !done.wait(600000))
            return -1;
        placed = run.PlacedWords();
    }
    if (rewritten)
        *rewritten = target.RewrittenPages();
    view.document->PrepareToSave(nullptr, nullptr);
    if (!view.document->SaveFile(out, nullptr, false))
        return -1;
    return placed;
}

// The share of dark pixels of the page's first image inside a box given in points.
double InkIn(const QString& pdf, const QString& folder, const QRectF& points) {
    if (!RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"),
                                                QStringLiteral("-l"), QStringLiteral("1"), pdf, folder + "/img"}))
        return -1;
    const QImage image = QImage(folder + "/img-000.png").convertToFormat(QImage::Format_Grayscale8);
    QFile::remove(folder + "/img-000.png");
    if (image.isNull())
        return -1;
    const double scale = image.width() / 612.0;
    const QRect box = QRectF(points.left() * scale, points.top() * scale, points.width() * scale,
                             points.height() * scale)
                          .toRect()
                          .intersected(image.rect());
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark += image.constScanLine(y)[x] < 128;
    return box.isEmpty() ? 0 : double(dark) / (box.width() * box.height());
}

}  // namespace

class TestOcrDocument : public QObject {
    Q_OBJECT
    QList<sys_font_list_t> fonts;

private slots:
    void initTestCase() {
        StartExportTests();
        InstallImageServices();
        ScanFontFolders(&fonts, QCoreApplication::applicationDirPath());
        SortFontList(&fonts);
        if (!QFile::exists(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata")))
            QSKIP("The English language data is not installed");
    }

    // The engine runs its parallel steps on the calling thread alone: recognising a page leaves the
    // process with the threads it had (the thread runtime keeps a team it started until its thread
    // ends).
    void recognitionStartsNoThreads() {
        auto engine = TesseractEngine::Create(TesseractDataPath(), QStringLiteral("eng"));
        QVERIFY(engine);
        const QImage page = DrawScannedPage(nullptr);
        auto threads = [] {
            return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        };
        int before = 0, after = 0;
        QList<RecognizedWord> words;
        bool complete = false;
        // A thread of its own, as the run's pool threads are.
        std::thread worker([&] {
            before = threads();
            complete = engine->Recognize(page, 300, [](int) {}, [] { return false; }, words);
            after = threads();
        });
        worker.join();
        QVERIFY(complete);
        QVERIFY(words.size() >= 10);
        QCOMPARE(after, before);
    }

    void scannedPages_data() {
        QTest::addColumn<ScanKind>("kind");
        QTest::addColumn<bool>("editable");
        QTest::newRow("group 4, searchable") << ScanKind::Group4 << false;
        QTest::newRow("group 4, editable") << ScanKind::Group4 << true;
        QTest::newRow("jpeg, searchable") << ScanKind::Jpeg << false;
        QTest::newRow("jpeg, editable") << ScanKind::Jpeg << true;
        QTest::newRow("turned page, searchable") << ScanKind::Turned << false;
        QTest::newRow("turned page, editable") << ScanKind::Turned << true;
        QTest::newRow("flipped image, searchable") << ScanKind::Flipped << false;
        QTest::newRow("flipped image, editable") << ScanKind::Flipped << true;
    }
    void scannedPages() {
        QFETCH(ScanKind, kind);
        QFETCH(bool, editable);
        QTemporaryDir dir;
        QList<DrawnWord> drawn;
        const QString in = MakeScannedPdf(dir.path(), kind, &drawn);
        QVERIFY(!in.isEmpty());
        const QString out = dir.path() + QStringLiteral("/ocr.pdf");
        QList<int> rewritten;
        const int placed = RecognizeAndSave(in, out, editable, &fonts, &rewritten);
        QVERIFY(placed >= drawn.size());
        QVERIFY(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}));
        const QList<DrawnWord> found = ReadWordBoxes(out);
        for (const DrawnWord& word : drawn) {
            double best = 0;
            for (const DrawnWord& f : found)
                if (f.text == word.text)
                    best = std::max(best, IntersectionOverUnion(f.box, word.box));
            QStringList texts;
            for (const DrawnWord& f : found)
                texts << QStringLiteral("%1 (%2 %3 %4 %5)").arg(f.text).arg(f.box.left()).arg(f.box.top()).arg(f.box.width()).arg(f.box.height());
            QVERIFY2(best >= 0.5, qPrintable(QStringLiteral("%1 at %2 %3 %4 %5: %6; found %7")
                                                 .arg(word.text)
                                                 .arg(word.box.left())
                                                 .arg(word.box.top())
                                                 .arg(word.box.width())
                                                 .arg(word.box.height())
                                                 .arg(best)
                                                 .arg(texts.join(", "))));
        }
        QByteArray content;
        QVERIFY(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                                 out, QStringLiteral("-")},
                        &content));
        QCOMPARE(content.contains("3 Tr"), !editable);
        if (!editable) {
            // A searchable run leaves the page images as they were.
            QVERIFY(rewritten.isEmpty());
        } else if (kind == ScanKind::Group4 || kind == ScanKind::Jpeg) {
            // The words are gone from the image.
            for (const DrawnWord& word : drawn.mid(0, 3))
                QVERIFY2(InkIn(out, dir.path(), word.box) < 0.02, qPrintable(word.text));
            // The checker's own JPEG decoder stops at the strip joints tiff2pdf writes, so the
            // ink of the source is measured on the Group 4 scan only.
            if (kind == ScanKind::Group4)
                QVERIFY(InkIn(in, dir.path(), drawn[0].box) > 0.1);
        }
    }

    // A second run over the same page replaces the invisible words of the first, and the
    // invisible text the page had before recognition stays.
    void secondRunReplacesTheFirstLayer() {
        QTemporaryDir dir;
        QList<DrawnWord> drawn;
        const QImage page = DrawScannedPage(&drawn);
        QByteArray raw;
        for (int y = 0; y < page.height(); ++y)
            raw.append(reinterpret_cast<const char*>(page.constScanLine(y)), page.width());
        const QByteArray packed = qCompress(raw).mid(4);
        const QString in = dir.path() + QStringLiteral("/scan.pdf");
        QVERIFY(WriteImagePdf(in, "/Width 2550 /Height 3300 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                              packed, "612 0 0 792 0 0", "BT 3 Tr /F1 10 Tf 30 30 Td (Beforehand) Tj ET"));
        auto count = [](const QString& pdf, const QString& text) {
            int n = 0;
            for (const DrawnWord& f : ReadWordBoxes(pdf))
                n += f.text == text ? 1 : 0;
            return n;
        };
        QCOMPARE(count(in, QStringLiteral("Beforehand")), 1);
        const QString once = dir.path() + QStringLiteral("/once.pdf"), twice = dir.path() + QStringLiteral("/twice.pdf");
        QVERIFY(RecognizeAndSave(in, once, false, &fonts) >= drawn.size());
        QVERIFY(RecognizeAndSave(once, twice, false, &fonts) >= drawn.size());
        QVERIFY(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), twice}));
        // The readers' text extraction drops a word drawn twice at one place: the strings shown
        // are counted in the content.
        auto shown = [](const QString& pdf) {
            QByteArray content;
            RunTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf,
                                             QStringLiteral("-")},
                    &content);
            static const QRegularExpression show(QStringLiteral("(\\]|\\)|>)\\s*T[jJ]\\b"));
            int n = 0;
            for (auto it = show.globalMatch(QString::fromLatin1(content)); it.hasNext(); it.next())
                ++n;
            return n;
        };
        const int first = shown(once);
        QVERIFY2(first > drawn.size(), qPrintable(QString::number(first)));
        QCOMPARE(shown(twice), first);
        for (const DrawnWord& word : drawn)
            QVERIFY2(count(twice, word.text) >= 1, qPrintable(word.text));
        QCOMPARE(count(twice, QStringLiteral("Beforehand")), 1);
    }
};

QTEST_MAIN(TestOcrDocument)
#include "tst_ocrdocument.moc"
