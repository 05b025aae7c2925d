// The document's view settings: one record the controller writes and every page reads, pages
// made before and after a change alike, and a page made without a controller keeping its own.
#include <QTemporaryDir>
#include <QTest>

#include "controllerfixtures.h"
#include "document/documentviewsettings.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"
#include "productpage.h"
#include "shapes/annotshape.h"

namespace {

// Whether the page shows its comment by that author.
bool ShowsCommentBy(DocPage* page, const QString& author) {
    page->Model().EnsureObjects();
    for (PDFShape* shape : page->Model().PageObjects().shapes)
        if (shape->IsAnnotation() && shape->IsMarkup() &&
            static_cast<AnnotShape*>(shape)->GetFullName() == author)
            return shape->IsVisible();
    return false;
}

bool HasPreviewCursor(DocPage* page) {
    return page->cursor().shape() == Qt::BitmapCursor;
}

// A setting of every page given on the controller, and what a page that follows it shows.
struct MovedSetting {
    const char* name;
    std::function<void(QPDFDocument*)> give;
    std::function<bool(DocPage*)> follows;
};

const QList<MovedSetting>& MovedSettings() {
    static const QPixmap preview = [] {
        QPixmap p(16, 16);
        p.fill(Qt::red);
        return p;
    }();
    static const QList<MovedSetting> rows = {
        {"edit mode", [](QPDFDocument* d) { d->SetEditMode(EditAllObjects); },
         [](DocPage* p) { return p->GetEditMode() == EditAllObjects; }},
        {"tool", [](QPDFDocument* d) { d->SetTool(DocPageBase::AddRectangle); },
         [](DocPage* p) { return p->GetTool() == DocPageBase::AddRectangle; }},
        {"stamp",
         [](QPDFDocument* d) {
             int kind = 2;
             d->SetStamp("stamps.pdf", "Approved", kind, preview);
         },
         [](DocPage* p) { return p->GetTool() == DocPageBase::Stamp && HasPreviewCursor(p); }},
        {"initials", [](QPDFDocument* d) { d->PlaceInitials("initials.pdf", preview); },
         [](DocPage* p) { return p->GetTool() == DocPageBase::Initials && HasPreviewCursor(p); }},
        // Escape and the end of a session disarm the pages made later too.
        {"tool ended",
         [](QPDFDocument* d) {
             d->SetTool(DocPageBase::AddRectangle);
             d->CanselAllSesions();
         },
         [](DocPage* p) { return p->GetTool() == DocPageBase::None; }},
        {"reviewer filter", [](QPDFDocument* d) { d->ToggleCommentReviewerFilter("Bob"); },
         [](DocPage* p) { return !ShowsCommentBy(p, "Eve") && ShowsCommentBy(p, "Bob"); }},
        {"type filter", [](QPDFDocument* d) { d->ToggleCommentTypeFilter(3); },
         [](DocPage* p) { return !ShowsCommentBy(p, "Eve") && !ShowsCommentBy(p, "Bob"); }},
        {"no comments", [](QPDFDocument* d) { d->ShowAllComments(false, false); },
         [](DocPage* p) { return !ShowsCommentBy(p, "Eve") && !ShowsCommentBy(p, "Bob"); }},
        {"comments with text",
         [](QPDFDocument* d) {
             d->ShowAllComments(false, false);
             d->ShowAllComments(true, true);
         },
         [](DocPage* p) { return ShowsCommentBy(p, "Eve") && !ShowsCommentBy(p, "Bob"); }},
    };
    return rows;
}

}  // namespace

class TestViewSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString base;  // 10 pages
    QString commented;  // 10 pages; the first and the last hold a note by Eve (with text) and one by Bob

private slots:
    void initTestCase() {
        InstallProbedPages();
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        base = dir.filePath("ten.pdf");
        QVERIFY(WriteFixturePdf(base, NumberedPages(10)));
        commented = dir.filePath("commented.pdf");
        QVector<FixturePage> pages = NumberedPages(10);
        pages[0].extra = "/Annots [1000 0 R 1001 0 R]";
        pages[9].extra = "/Annots [1002 0 R 1003 0 R]";
        const QByteArray eve =
            "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /T (Eve) /Contents (hi) >>";
        const QByteArray bob = "<< /Type /Annot /Subtype /Text /Rect [200 100 220 120] /T (Bob) >>";
        QVERIFY(WriteFixturePdf(commented, pages, QByteArray(), {eve, bob, eve, bob}));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // The settings reach the pages that exist and the pages made later, which the controller
    // hands nothing: they read the record.
    void pagesBeforeAndAfterReadOneRecord() {
        TestScrollArea area;
        area.resize(800, 600);
        auto* doc = new QPDFDocument(nullptr, false, false, 72);
        doc->SetScrollArea(&area);
        area.setWidget(doc);
        QCOMPARE(doc->LoadPDF(base, ""), 0);
        auto* first = qobject_cast<DocPage*>(doc->GetPageWidget(0));
        QVERIFY(first);
        const QList<PageWidget*> made = doc->findChildren<PageWidget*>();
        doc->ShowGrid(true);
        doc->SetMouseMoveTime(7);
        doc->SetReplaceColors(Qt::black, Qt::white, true);
        doc->SetDisplayFlags(1, 2, 3);
        doc->HighlightFields();
        doc->SetEditTextElementsAsBlocks(false);
        doc->SetAntialiasing(false, true, false);
        auto* last = qobject_cast<DocPage*>(doc->GetPageWidget(9));
        QVERIFY(last);
        QVERIFY2(!made.contains(last), "page 9 is made after the settings changed");
        for (DocPage* page : {first, last}) {
            QCOMPARE(&page->ViewSettings(), &doc->ViewSettings());
            QVERIFY(page->TakenViewSettings().gridShown);
            QCOMPARE(page->TakenViewSettings().mouseMoveTime, 7);
            QVERIFY(page->TakenViewSettings().replacesColours);
            QCOMPARE(page->TakenViewSettings().paperColor, QColor(Qt::black));
            QCOMPARE(int(page->TakenViewSettings().displayFlags[2]), 3);
            QVERIFY(page->TakenViewSettings().fieldsHighlighted);
            QVERIFY(!page->TakenViewSettings().editTextAsBlocks);
        }
        // A change after both pages exist reaches both at once.
        doc->ShowGrid(false);
        doc->RemoveFieldHighlight();
        for (DocPage* page : {first, last}) {
            QVERIFY(!page->TakenViewSettings().gridShown);
            QVERIFY(!page->TakenViewSettings().fieldsHighlighted);
        }
        QVERIFY(!doc->ViewSettings().AntialiasText() && doc->ViewSettings().AntialiasImages());
    }

    // The settings of every page that the controller once sent to each page made so far and
    // replayed on the pages made later: an existing page and a page made after the setting both
    // follow it, and the controller answers it.
    void movedSettingsReachEveryPage_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < MovedSettings().size(); ++i)
            QTest::newRow(MovedSettings()[i].name) << i;
    }
    void movedSettingsReachEveryPage() {
        QFETCH(int, row);
        const MovedSetting& setting = MovedSettings()[row];
        TestScrollArea area;
        area.resize(800, 600);
        QPDFDocument* doc = NewControllerIn(&area);
        QCOMPARE(doc->LoadPDF(commented, ""), 0);
        auto* first = qobject_cast<DocPage*>(doc->GetPageWidget(0));
        QVERIFY(first);
        QVERIFY(ShowsCommentBy(first, "Eve") && ShowsCommentBy(first, "Bob"));
        const QList<PageWidget*> made = doc->findChildren<PageWidget*>();
        setting.give(doc);
        auto* last = qobject_cast<DocPage*>(doc->GetPageWidget(9));
        QVERIFY(last);
        QVERIFY2(!made.contains(last), "page 9 is made after the setting");
        QVERIFY2(setting.follows(first), "the page made before");
        QVERIFY2(setting.follows(last), "the page made after");
        QCOMPARE(doc->GetTool(), last->GetTool());
        QCOMPARE(doc->GetEditMode(), last->GetEditMode());
        // A document loaded next starts with the hand's tools and every comment shown.
        QCOMPARE(doc->LoadPDF(commented, ""), 0);
        auto* reloaded = qobject_cast<DocPage*>(doc->GetPageWidget(9));
        QVERIFY(reloaded);
        QCOMPARE(reloaded->GetTool(), 0u);
        QVERIFY(ShowsCommentBy(reloaded, "Eve") && ShowsCommentBy(reloaded, "Bob"));
    }

    // A page of its own (no controller) keeps its defaults until its own record says otherwise,
    // and no other page's record reaches it.
    void pageWithoutController() {
        TestScrollArea area;
        auto* doc = new QPDFDocument(nullptr, false, false, 72);
        area.setWidget(doc);
        PageWidgetContext context;
        DocPage page(context);
        QVERIFY(&page.ViewSettings() != &doc->ViewSettings());
        QCOMPARE(page.TakenViewSettings().mouseMoveTime, 100);
        doc->SetMouseMoveTime(3);
        QCOMPARE(page.TakenViewSettings().mouseMoveTime, 100);
        page.ViewSettings().SetMouseMoveTime(0);
        QCOMPARE(page.TakenViewSettings().mouseMoveTime, 0);
        QVERIFY(!page.TakenViewSettings().gridShown);
        page.ViewSettings().SetGrid({20, 20, 1, 0, 0, 1, QColor(Qt::red), true});
        QVERIFY(page.TakenViewSettings().gridShown);
        QCOMPARE(page.TakenViewSettings().gridSpacingX, 20.0);
    }
};

QTEST_MAIN(TestViewSettings)
#include "tst_viewsettings.moc"
