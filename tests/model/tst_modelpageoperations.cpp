// The page operations on a document model no view shows: the one check a deletion passes, and
// blank pages, deleting, moving and turning pages on the model's own engine pages, each one step
// of the model's history, walked down and up with the loaded pages following the page list;
// and extracting pages into files of their own with their bookmarks.
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/pageextraction.h"
#include "model/pageimageexport.h"
#include "model/pagemodel.h"
#include "model/pageoperations.h"

// Each test loads its own DocumentModel from a corpus file, changes it in memory and compares the
// document, the page models and the loaded engine pages with one another. No state passes between
// tests except the engine library, which initTestCase starts before any of them loads a file. The
// deletion and box tests are driven by rows from their _data slots, while the history and
// extraction tests each walk one fixed scenario and then read back the files they wrote. Verdict
// is declared as a metatype here because QTest columns and QFETCH carry it inside a QVariant.
Q_DECLARE_METATYPE(PageDeletionCheck::Verdict)

namespace {

// The leading slash matters: Sample() appends this straight to the corpus directory without adding
// a separator.
const char* const kFourPages = "/samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf";

QString Sample() {
    return QString::fromUtf8(PARDEEL_CORPUS_DIR) + QString::fromUtf8(kFourPages);
}

// A signed signature field in the form, as a signing leaves it.
void AddSignedField(CPDF_Document* document, const char* name) {
    // The form is built from the inside out because each unique_ptr is moved into its container
    // and is null afterwards, so the field must be complete before fields->Add. The value is an
    // empty dictionary, with no actual signature bytes in it.
    auto field = std::make_unique<CPDF_Dictionary>();
    field->SetAtName("FT", "Sig");
    field->SetAtString("T", CFX_ByteString(name));
    field->SetAt("V", std::make_unique<CPDF_Dictionary>());
    auto fields = std::make_unique<CPDF_Array>();
    fields->Add(std::move(field));
    auto form = std::make_unique<CPDF_Dictionary>();
    form->SetAt("Fields", std::move(fields));
    // This sets the whole AcroForm entry, so a form the document already had would be replaced,
    // not extended.
    document->GetRoot()->SetAt("AcroForm", std::move(form));
}

// The outline of a written file as qpdf reads it: each entry's title and 1-based page, in order.
QStringList Outline(const QString& path) {
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), path});
    // The exit code is read only once the process has finished. A qpdf that is missing, too slow
    // or unhappy with the file gives one marker entry, which matches no expected outline, so the
    // comparison fails with a readable text instead of being skipped.
    if (!qpdf.waitForFinished(60000) || qpdf.exitCode() != 0)
        return {QStringLiteral("qpdf failed")};
    QStringList entries;
    // Only the top level of the outline is walked; nested entries would not show up in the result.
    // A destination that is missing or not a number reads as page 0, which no 1-based expectation
    // can match.
    const QJsonArray outlines = QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object()["outlines"].toArray();
    for (const QJsonValue& entry : outlines)
        entries << entry["title"].toString() + QLatin1Char(' ') + QString::number(entry["destpageposfrom1"].toInt());
    return entries;
}

}  // namespace

class TestModelPageOperations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The engine must be initialised before the first Load. The check after it keeps the run
        // honest: under a QApplication, code that quietly needed widgets would still pass.
        FPDF_InitLibrary();
        QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
    }

    void deletionCheck_data() {
        // The values of every row must follow the order and exact types of these columns, since
        // QFETCH looks them up by name and type.
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<PageDeletionCheck::Verdict>("verdict");
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<QString>("reason");
        const QString all = QStringLiteral("All pages of a document cannot be deleted.");
        QTest::newRow("none listed") << QList<int>{} << false << PageDeletionCheck::Nothing << QList<int>{} << QString();
        // The sample has four pages, indices 0 to 3, so 4 is the first index past the end and -1
        // the first before the start.
        QTest::newRow("none in the document") << QList<int>{-1, 4, 9} << false << PageDeletionCheck::Nothing
                                              << QList<int>{} << QString();
        // From 2, 0, 2, 7 the check drops 7 as out of range, keeps 2 once and sorts, which leaves
        // 0, 2.
        QTest::newRow("some, unordered and twice") << QList<int>{2, 0, 2, 7} << false << PageDeletionCheck::Allowed
                                                   << QList<int>{0, 2} << QString();
        QTest::newRow("every page") << QList<int>{0, 1, 2, 3} << false << PageDeletionCheck::Refused
                                    << QList<int>{0, 1, 2, 3} << all;
        // Five entries name only four pages, so the list has to be reduced to distinct pages
        // before it is compared with the page count. Both objections apply here, and the refusal
        // wins over the broken signature.
        QTest::newRow("every page, some twice, signed") << QList<int>{3, 0, 1, 2, 1} << true
                                                        << PageDeletionCheck::Refused << QList<int>{0, 1, 2, 3} << all;
        QTest::newRow("a page of a signed document")
            << QList<int>{1} << true << PageDeletionCheck::BreaksSignatures << QList<int>{1}
            << QStringLiteral("This change can only be saved by writing the whole document anew: the signature "
                              "\"Approval\" will no longer be valid.");
    }
    void deletionCheck() {
        QFETCH(QList<int>, pages);
        QFETCH(bool, isSigned);
        QFETCH(PageDeletionCheck::Verdict, verdict);
        QFETCH(QList<int>, kept);
        QFETCH(QString, reason);
        DocumentModel model;
        QCOMPARE(model.Load(Sample(), QString()), 0);
        // The field goes in after loading and before the check, which has only the document to
        // learn about signatures from. Its name, "Approval", is quoted in the expected reason.
        if (isSigned)
            AddSignedField(model.Document(), "Approval");
        const PageDeletionCheck check = CheckPageDeletion(model.Document(), pages);
        QCOMPARE(check.verdict, verdict);
        QCOMPARE(check.pages, kept);
        QCOMPARE(check.reason, reason);
        // The check only judges: even an Allowed verdict leaves all four pages in place.
        QCOMPARE(model.Document()->GetPageCount(), 4);
    }

    // The boxes a page model reads are those the engine shows: inherited, the crop box within
    // the media box; boxes it sets are the page's own, and the loaded page measures again.
    void pageBoxes_data() {
        // The first three columns are the raw numbers written into the dictionaries, where an
        // empty value means the key is absent. The last two are what the page model must report as
        // media box and as crop box.
        QTest::addColumn<QByteArray>("pageMedia");
        QTest::addColumn<QByteArray>("treeMedia");
        QTest::addColumn<QByteArray>("crop");
        QTest::addColumn<CFX_FloatRect>("media");
        QTest::addColumn<CFX_FloatRect>("shown");
        const CFX_FloatRect letter(0, 0, 612, 792);
        QTest::newRow("own") << QByteArray("0 0 300 400") << QByteArray() << QByteArray()
                             << CFX_FloatRect(0, 0, 300, 400) << CFX_FloatRect(0, 0, 300, 400);
        QTest::newRow("inherited") << QByteArray() << QByteArray("0 0 500 700") << QByteArray("50 60 400 600")
                                   << CFX_FloatRect(0, 0, 500, 700) << CFX_FloatRect(50, 60, 400, 600);
        // The media corners come in reverse and are put in order as 0 0 600 800. Cutting the crop
        // box -10 -10 300 900 to that gives 0 0 300 800.
        QTest::newRow("reversed, crop clipped")
            << QByteArray("600 800 0 0") << QByteArray() << QByteArray("-10 -10 300 900")
            << CFX_FloatRect(0, 0, 600, 800) << CFX_FloatRect(0, 0, 300, 800);
        // A crop box that shares no area with the media box is ignored, and the whole media box is
        // shown.
        QTest::newRow("crop outside")
            << QByteArray("0 0 300 400") << QByteArray() << QByteArray("500 500 600 600")
            << CFX_FloatRect(0, 0, 300, 400) << CFX_FloatRect(0, 0, 300, 400);
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray() << letter << letter;
        // Three numbers make no rectangle, so the array counts as absent and the default of 612 by
        // 792 applies.
        QTest::newRow("short array") << QByteArray("0 0 300") << QByteArray() << QByteArray() << letter
                                     << letter;
    }
    void pageBoxes() {
        QFETCH(QByteArray, pageMedia);
        QFETCH(QByteArray, treeMedia);
        QFETCH(QByteArray, crop);
        QFETCH(CFX_FloatRect, media);
        QFETCH(CFX_FloatRect, shown);
        DocumentModel model;
        QCOMPARE(model.Load(Sample(), QString()), 0);
        CPDF_Document* doc = model.Document();
        auto array = [](const QByteArray& numbers) {
            auto out = std::make_unique<CPDF_Array>();
            for (const QByteArray& n : numbers.split(' '))
                out->AddNumber(n.toFloat());
            return out;
        };
        CPDF_Dictionary* tree = doc->GetPage(0)->GetDictBy("Parent");
        QVERIFY(tree);
        // Two pages get the same boxes: page 0 is changed later, and page 1 stays as the control
        // that shows whether a change leaked through the shared parent.
        for (int i = 0; i < 2; ++i) {
            CPDF_Dictionary* dict = doc->GetPage(i);
            dict->RemoveAt("MediaBox");
            dict->RemoveAt("CropBox");
            if (!pageMedia.isEmpty())
                dict->SetAt("MediaBox", array(pageMedia));
            if (!crop.isEmpty())
                dict->SetAt("CropBox", array(crop));
        }
        // The parent's own box has to go as well, or the rows without a page box would inherit it
        // instead of reaching the default.
        tree->RemoveAt("MediaBox");
        if (!treeMedia.isEmpty())
            tree->SetAt("MediaBox", array(treeMedia));
        // The page model and the engine page are fetched only now, after the dictionaries are
        // edited, so both start from the boxes of this row.
        PageModel* page = model.Page(0);
        QVERIFY(page);
        // Exact float comparison is enough because every box used here has whole-number edges.
        auto same = [](const CFX_FloatRect& a, const CFX_FloatRect& b) {
            return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
        };
        QVERIFY(same(page->MediaBox(), media));
        QVERIFY(same(page->CropBox(), shown));
        CPDF_Page* loaded = model.EnginePages().EnginePage(0);
        QVERIFY(loaded);
        // The engine page takes its width from the shown box, not the media box: in the
        // "inherited" row that is 400 - 50 = 350.
        QCOMPARE(double(loaded->GetPageWidth()), double(shown.right - shown.left));

        QList<PageModel::Changes> changes;
        connect(page, &PageModel::changed, this, [&changes](PageModel::Changes what) { changes << what; });
        // Empty or unusable boxes change nothing.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QVERIFY(!page->SetBoxes(CFX_FloatRect(), CFX_FloatRect(0, 0, 10, 10)));
        // The media box is usable here and only the crop box is not. The call is still refused as
        // a whole, with no signal.
        QVERIFY(!page->SetBoxes(CFX_FloatRect(0, 0, 100, 100), CFX_FloatRect(0, 0, nan, 10)));
        QCOMPARE(changes.size(), 0);
        QVERIFY(same(page->CropBox(), shown));
        // Set boxes are the page's own: the second page keeps what it had.
        QVERIFY(page->SetBoxes(CFX_FloatRect(0, 0, 200, 300), CFX_FloatRect(20, 30, 180, 270)));
        // Setting both boxes in one call sends one signal, not one for each box.
        QCOMPARE(changes, QList<PageModel::Changes>{PageModel::BoxesChanged});
        QVERIFY(page->ChangeFlags() & PageModel::BoxesChanged);
        QVERIFY(same(page->MediaBox(), CFX_FloatRect(0, 0, 200, 300)));
        QVERIFY(same(page->CropBox(), CFX_FloatRect(20, 30, 180, 270)));
        // This is the same loaded page as before, measured again in place: 180 - 20 = 160.
        QCOMPARE(double(loaded->GetPageWidth()), 160.0);
        QVERIFY(same(model.Page(1)->MediaBox(), media));
        QVERIFY(same(model.Page(1)->CropBox(), shown));
    }

    // Pages drawn into buffers that earlier pages left behind come out as pages drawn afresh,
    // whatever size and background the earlier ones had; the buffers kept are the ones in use.
    void pagesDrawnIntoReusedBuffers() {
        DocumentModel model;
        QCOMPARE(model.Load(Sample(), QString()), 0);
        EnginePageSet& pages = model.EnginePages();
        PageImageBuffers buffers;
        struct Draw {
            int page;
            double zoom;
            bool transparent;
        };
        // Large, then smaller ones into its buffer, then one larger than any kept.
        const Draw draws[] = {
            {0, 2.0, false}, {1, 1.0, true}, {2, 1.5, false}, {3, 1.0, false}, {0, 3.0, true}};
        for (const Draw& d : draws) {
            QVERIFY(pages.PrepareContentRender(d.page, d.zoom, true));
            const QImage fresh = pages.RenderContent(d.page, d.zoom, false, d.transparent, true, nullptr);
            const QImage reused = pages.RenderContent(d.page, d.zoom, false, d.transparent, true, &buffers);
            QVERIFY(!fresh.isNull());
            QCOMPARE(reused.format(), fresh.format());
            QVERIFY2(reused == fresh, qPrintable(QStringLiteral("page %1 at %2").arg(d.page).arg(d.zoom)));
        }
        // Two images alive at once hold two buffers; both come back and are handed out again.
        size_t sizeA = 0, sizeB = 0, sizeC = 0;
        uint8_t* a = buffers.Take(1000, &sizeA);
        uint8_t* b = buffers.Take(1000, &sizeB);
        QVERIFY(a && b && a != b);
        QVERIFY(sizeA >= 1000 && sizeB >= 1000);
        buffers.Give(a, sizeA);
        buffers.Give(b, sizeB);
        uint8_t* c = buffers.Take(10, &sizeC);
        QVERIFY(c == a || c == b);
        buffers.Give(c, sizeC);
    }

    void operationsWalkTheHistory() {
        DocumentModel model;
        QCOMPARE(model.Load(Sample(), QString()), 0);
        CPDF_Document* doc = model.Document();
        EnginePageSet& own = model.EnginePages();
        // Both lists are filled before the first operation, so an index into them is a page's
        // original number for the rest of the test, wherever the page has moved.
        QList<CPDF_Dictionary*> dicts;
        QList<CPDF_Page*> loaded;
        for (int i = 0; i < 4; ++i) {
            dicts << doc->GetPage(i);
            loaded << own.EnginePage(i);
            QVERIFY(loaded.last());
        }
        // Each page shown by the set is the engine's page at its place, loaded once.
        auto lineUp = [&](const QList<int>& order) {
            // The result is empty when all is in line and otherwise describes the first mismatch,
            // so QCOMPARE against QString() prints it. Counts come first because the loop below
            // uses each index on both the set and the document.
            if (own.Count() != order.size() || doc->GetPageCount() != order.size())
                return QStringLiteral("%1 pages in the set, %2 in the document, %3 expected")
                    .arg(own.Count()).arg(doc->GetPageCount()).arg(order.size());
            for (int i = 0; i < order.size(); ++i) {
                CPDF_Page* page = own.EnginePage(i);
                if (!page || page->GetPageDict() != doc->GetPage(i))
                    return QStringLiteral("page %1 of the set is not the document's").arg(i);
                // Pages are told apart by pointer, so a page that was loaded anew would fail even
                // with the right content. A negative entry stands for an inserted blank page,
                // which has no original to compare with.
                if (order[i] >= 0 && page != loaded[order[i]])
                    return QStringLiteral("page %1 is not the loaded page %2").arg(i).arg(order[i]);
            }
            return QString();
        };
        PageOperations::RotatePages(model, {0, 2}, 1);
        QCOMPARE(DocumentModel::PageRotation(dicts[0]), 1);
        QCOMPARE(own.Rotation(2), 1);
        QCOMPARE(own.Rotation(1), 0);
        QVERIFY(PageOperations::DeletePages(model, {1}));
        QCOMPARE(lineUp({0, 2, 3}), QString());
        // The arguments are positions in the current list of three pages, not original numbers.
        // Position 2 holds original page 3, and moving it to the front turns 0, 2, 3 into 3, 0, 2.
        QVERIFY(PageOperations::ApplyPageOrder(model, PageOperations::MovedOrderInListOrder(3, {2}, 0, false)));
        QCOMPARE(lineUp({3, 0, 2}), QString());
        PageOperations::InsertBlankPageRun(model, 1, 2, 300.4f, 399.6f, CFX_FloatRect(0, 0, 300.4f, 399.6f));
        QCOMPARE(lineUp({3, -1, -1, 0, 2}), QString());
        // Blank pages get whole sizes: 300.4 is rounded down to 300 and 399.6 up to 400.
        QCOMPARE(own.Width(1), 300.0);
        QCOMPARE(own.Height(2), 400.0);
        // Turning two pages is one step and so is inserting a run of two blanks, which makes four
        // steps for four calls.
        QCOMPARE(model.History().UndoCount(), 4);
        QVERIFY(model.IsPageStructureChanged());

        // Down: the pages come back as they were loaded, with their turns.
        for (int i = 0; i < 4; ++i)
            model.History().Undo();
        // Page 1 was deleted, yet the pointer comparison expects its loaded page back, so the
        // history must keep a removed page alive for as long as it can be undone.
        QCOMPARE(lineUp({0, 1, 2, 3}), QString());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(own.Rotation(i), 0);
        // Up again, and saved: other readers find the pages as they were left.
        for (int i = 0; i < 4; ++i)
            model.History().Redo();
        QCOMPARE(lineUp({3, -1, -1, 0, 2}), QString());
        // Positions 3 and 4 now hold original pages 0 and 2, the two that were turned.
        QCOMPARE(own.Rotation(3), 1);
        QCOMPARE(own.Rotation(4), 1);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("walked.pdf"));
        // The last argument asks for a full save, not an incremental one.
        QVERIFY(model.Save(out, ProgressCallback(), false));
        DocumentModel saved;
        QCOMPARE(saved.Load(out, QString()), 0);
        QCOMPARE(saved.Document()->GetPageCount(), 5);
        const QList<int> turns{0, 0, 0, 1, 1};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(DocumentModel::PageRotation(saved.Document()->GetPage(i)), turns[i]);
    }

    // Extracting one file a page, as the window's Extract Pages offers it: each file holds its
    // page, an entry named after the file first and then the source's entries of that page.
    void extractsEachPageWithItsBookmarks() {
        QTemporaryDir dir;
        DocumentModel model;
        QCOMPARE(model.Load(QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/pdfjs/doc_1_3_pages.pdf"),
                            QString()),
                 0);
        PageExtraction::Request request;
        request.path = dir.filePath(QStringLiteral("part.pdf"));
        // These indices count from 0, while the range text and the numbers in the file names count
        // from 1. Index 7 produces no file and does not make the extraction fail.
        request.pages = {0, 2, 7};
        request.range = QStringLiteral("1,3");
        request.filePerPage = true;
        request.namedBookmark = true;
        QStringList written;
        QString failed;
        QVERIFY2(PageExtraction::WriteExtractedPages(model, request, &written, &failed), qPrintable(failed));
        QCOMPARE(written, (QStringList{dir.filePath("part_1.pdf"), dir.filePath("part_3.pdf")}));
        // Destinations are counted within the new file. Each file holds a single page, so the
        // source's third page is also page 1 in part_3.
        QCOMPARE(Outline(written[0]), (QStringList{"part_1 1", "Blank Page 1"}));
        QCOMPARE(Outline(written[1]), (QStringList{"part_3 1", "Blank Page 1"}));
        // The source keeps no mark of the copy.
        QVERIFY(!model.Document()->GetPage(0)->KeyExist("PageObjNum"));
        // A folder that does not exist: the first file is named and nothing is written.
        request.path = dir.filePath(QStringLiteral("missing/part.pdf"));
        // Both outputs still carry the first run's results, and clearing them makes the checks
        // below speak for the second call alone.
        written.clear();
        failed.clear();
        QVERIFY(!PageExtraction::WriteExtractedPages(model, request, &written, &failed));
        QCOMPARE(failed, dir.filePath("missing/part_1.pdf"));
        QVERIFY(written.isEmpty());
    }
};

int main(int argc, char** argv) {
    // The application object must exist before the tests run, and its type is what initTestCase
    // checks. qExec returns the number of failed tests, so any failure gives a non-zero exit code.
    QGuiApplication app(argc, argv);
    TestModelPageOperations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modelpageoperations.moc"
