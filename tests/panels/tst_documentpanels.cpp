// The panels wired to a real tab and controller: page operations started from the thumbnails
// panel change the document, and the saved file is checked by outside readers.
#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "pageview/docpage.h"
#include "pageview/docpagebase.h"
#include "panels/bookmarksform.h"
#include "panels/dialogdeletepages.h"
#include "panels/documentpanels.h"
#include "panels/objectinspector.h"
#include "panels/objectinspectorform.h"
#include "panels/pagedragfile.h"
#include "panels/pagerangewidget.h"
#include "panels/qattachment.h"
#include "panels/qbookmarkstree.h"
#include "panels/qthumbnailslist.h"
#include "panels/thumbnailpages.h"
#include "tabs/qtabpage.h"
#include "tests/document/controllerfixtures.h"
#include "tests/panels/tabfixture.h"
#include "tests/support/modalhelpers.h"
#include "tests/support/testfiles.h"

namespace {

// The numbers of the "Page N alpha" lines in page order.
QList<int> PageOrder(const QString& path) {
    // pdftotext writes the text to standard output page by page, so the order of the matches is
    // the order of the pages in the file. A page without such a line adds nothing to the list.
    QList<int> order;
    const QString text = RunTool("pdftotext", {path, "-"});
    QRegularExpression re("Page (\\d+) alpha");
    for (auto it = re.globalMatch(text); it.hasNext();)
        order << it.next().captured(1).toInt();
    return order;
}

// Reads the count from the "Pages:" line of pdfinfo. If that line is absent, the empty capture
// converts to 0, which matches none of the page lists checked here.
int PdfInfoPages(const QString& path) {
    const QString info = RunTool("pdfinfo", {path});
    QRegularExpression re("Pages:\\s+(\\d+)");
    return re.match(info).captured(1).toInt();
}

int QpdfCheck(const QString& path) {
    // Starts at a value that is not success, so a run that sets no exit code cannot pass. qpdf
    // exits with 0 only when it has neither errors nor warnings, so a file that is merely odd
    // fails too.
    int code = -1;
    RunTool("qpdf", {"--check", path}, &code);
    return code;
}

// Drags with synthetic events onto the list and drops at the given point.
void DropOn(QThumbnailsList* list, QMimeData& mime, const QPoint& at) {
    // The sequence follows a real drag: a widget has to accept the enter before moves and the drop
    // mean anything. sendEvent delivers synchronously and takes no ownership, so the events can
    // live on the stack and the effect of the drop is complete on return, apart from work the list
    // itself defers.
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &move);
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &drop);
}

// A point in one of the three drop zones of a thumbnail: 0 is the leading edge, 2 the trailing
// edge, any other value the middle. With several columns the zones lie side by side, with one
// column they are stacked. For an image from top 10 to bottom 109 in one column, zone 0 gives y =
// 12, zone 1 gives 59 and zone 2 gives 107.
QPoint Zone(QThumbnailsList* list, int index, int zone) {
    const QRect r = list->ItemImageRect(index);
    if (list->IsMultiColumn())
        return QPoint(zone == 0 ? r.left() + 2 : zone == 2 ? r.right() - 2 : r.center().x(), r.center().y());
    return QPoint(r.center().x(), zone == 0 ? r.top() + 2 : zone == 2 ? r.bottom() - 2 : r.center().y());
}

// On Unix QDir::tempPath() reads TMPDIR at each call, so once initTestCase has set it this looks
// in the program's own folder, and files of other programs do not count.
QStringList SharedTempLeftovers() {
    return QDir(QDir::tempPath()).entryList({"jxv_tmp_file*"}, QDir::Files);
}

// Each widget of a panel as it looks: kind, name, sheet, background, filling, font, visibility.
QStringList Looks(QWidget* root) {
    QStringList looks;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets)
        looks << QStringLiteral("%1 %2 [%3] %4 %5 %6 %7 %8")
                     .arg(QLatin1String(w->metaObject()->className()), w->objectName(), w->styleSheet(),
                          w->palette().color(w->backgroundRole()).name(),
                          QString::number(w->autoFillBackground()), w->font().toString(),
                          QString::number(w->isVisibleTo(root)), w->property("sectionBackground").toString());
    return looks;
}

// The file attachment comment of a page, as placing one on the page adds it.
CPDF_Dictionary* NewAttachmentComment(CPDF_Document* doc, const char* name) {
    static const uint8_t kData[] = {'h', 'e', 'l', 'l', 'o'};
    const FX_DWORD streamNum = doc->AddIndirectObject(
        std::make_unique<CPDF_Stream>(kData, sizeof kData, std::make_unique<CPDF_Dictionary>()));
    auto ef = std::make_unique<CPDF_Dictionary>();
    ef->SetAtReference("F", doc, streamNum);
    auto fileSpec = std::make_unique<CPDF_Dictionary>();
    fileSpec->SetAtName("Type", "Filespec");
    fileSpec->SetAtString("UF", CFX_ByteString(name));
    fileSpec->SetAt("EF", std::move(ef));
    auto annot = std::make_unique<CPDF_Dictionary>();
    annot->SetAtName("Subtype", "FileAttachment");
    annot->SetAt("FS", std::move(fileSpec));
    CPDF_Dictionary* annotDict = annot.get();
    doc->AddIndirectObject(std::move(annot));
    return annotDict;
}

}  // namespace

class TestDocumentPanels : public QObject {
    Q_OBJECT
    ScratchFolder dir_;
    // Created with the test object, before TMPDIR is changed, so this folder itself lies in the
    // system's usual temporary place.
    QTemporaryDir tmp_;
    QTabPage* tab_ = nullptr;
    DocumentPanels* panels_ = nullptr;

    // Shows the file in the tab and takes the panels that go with it; pointers into the earlier
    // panels must not be used afterwards. A failed check here ends only this helper: the test is
    // marked as failed but its body goes on.
    void Open(const QString& path) {
        panels_ = OpenTabWithPanels(tab_, path);
        QVERIFY(panels_);
    }
    QThumbnailsList* List() const { return panels_->Thumbnails(); }
    // Clicks the thumbnail with the zero-based index, so Click(3) hits page 4. Qt::Key_unknown
    // stands for a plain click. Control adds to the selection and Shift extends it, as the
    // callers' expected page lists show.
    void Click(int index, Qt::Key modifier = Qt::Key_unknown) {
        if (modifier != Qt::Key_unknown) {
            // The mouse click below carries no modifiers; the list learns of a held Control or
            // Shift from this key press.
            QKeyEvent key(QEvent::KeyPress, modifier, Qt::NoModifier);
            List()->HandleKey(&key);
        }
        const ThumbnailItem& item = List()->Item(index);
        // The middle of the cell: with a cell size of 100 and an item at (10, 120) the click lands
        // on (60, 170).
        QTest::mouseClick(List(), Qt::LeftButton, {},
                          QPoint(item.x + List()->CellSize() / 2, item.y + List()->CellSize() / 2));
        // No key release is sent, so the held state is cleared here; otherwise the next plain
        // Click would still extend the selection.
        List()->ResetKeyModifiers();
    }
    // Saves the tab and compares the file, the list and the open document with the expected page
    // numbers. The rows of a data-driven test save to the same name one after the other.
    void SaveAndCheck(const QString& name, const QList<int>& order) {
        const QString out = dir_.Path(name);
        QVERIFY(tab_->Save(out, nullptr, false));
        QCOMPARE(QpdfCheck(out), 0);
        // Counted apart from the text, because PageOrder sees only pages with the numbered line: a
        // stray blank page would show up here alone.
        QCOMPARE(PdfInfoPages(out), order.size());
        QCOMPARE(PageOrder(out), order);
        QCOMPARE(List()->Count(), order.size());
        QCOMPARE(tab_->Document()->PageCount(), order.size());
    }

private slots:
    void initTestCase() {
        // The copied pages' file lives in the private temporary folder, which other test programs
        // running at the same time share (a window starting up removes a left-over one): this
        // program gets a folder of its own.
        QVERIFY(tmp_.isValid());
        // Has to come before the first tab is made and before any use of the page file, so that
        // everything in this program agrees on the folder.
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        FPDF_InitLibrary();
        QVERIFY(dir_.isValid());
        QVERIFY(WriteFixturePdf(dir_.Path("five.pdf"), NumberedPages(5)));
        // The numbers 8 and 9 do not occur in five.pdf, so the order read from a saved file tells
        // which document each page came from.
        QVERIFY(WriteFixturePdf(dir_.Path("two.pdf"), {{QSizeF(612, 792), "Page 8 alpha"}, {QSizeF(612, 792), "Page 9 alpha"}}));
    }
    // Runs after each test and each data row, while the tab is still open. Removing the page file
    // keeps one test's copied pages from being found by the next, where a drop or a paste would
    // take them for its own.
    void cleanup() {
        QFile::remove(PageDragFilePath());
        QVERIFY2(SharedTempLeftovers().isEmpty(), qPrintable(SharedTempLeftovers().join(' ')));
    }
    void cleanupTestCase() { delete tab_; }

    void inspectorSheetWaitsForFirstUse() {
        // The Object Inspector of a new tab is polished without its sections' sheet, and the
        // first page on screen does not bring it either: the empty panel looks the same without
        // it. It goes on once the panel shows a section, here its settings.
        delete tab_;
        tab_ = new QTabPage(nullptr, false, false, 72);
        tab_->resize(900, 700);
        QCOMPARE(tab_->OpenFile(dir_.Path("five.pdf"), QString()), 0);
        tab_->ApplyInitialView(0, 1, 0, true, 0);
        panels_ = new DocumentPanels(tab_, true);
        ObjectInspector* inspector = panels_->Inspector();
        // Qt polishes a widget at the latest when it is first shown. Forcing it here makes the
        // first check cover polishing alone, before the window and the page come into play.
        inspector->ensurePolished();
        QVERIFY(inspector->styleSheet().isEmpty());
        // Counts the paint events of the widget it watches. Returning false passes each event on,
        // so the page is still painted.
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } count;
        tab_->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab_));
        QTRY_VERIFY_WITH_TIMEOUT(tab_->Document()->GetPageWidget(0)->GetEnginePage(), 60000);
        // Installed once the engine page is loaded, so a counted paint is one that can draw the
        // page. The update() that follows is needed because the widget may already have been
        // painted, and then no further paint would be due.
        tab_->Document()->GetPageWidget(0)->installEventFilter(&count);
        tab_->Document()->GetPageWidget(0)->update();
        QTRY_VERIFY_WITH_TIMEOUT(count.paints > 0, 60000);
        // What a paint has queued runs before the check.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        tab_->Document()->GetPageWidget(0)->removeEventFilter(&count);
        QVERIFY(inspector->styleSheet().isEmpty());
        // No events are processed between the click and the check: the sheet has to be set by the
        // time the click returns.
        inspector->Form()->toolButton_Settings->click();
        QVERIFY(!inspector->styleSheet().isEmpty());
    }

    // Checks both directions: a click in the list moves the document, and a page change in the
    // document moves the list's current item.
    void panelFollowsTheDocument() {
        Open(dir_.Path("five.pdf"));
        QCOMPARE(List()->Count(), 5);
        QCOMPARE(List()->CurrentIndex(), 0);
        QCOMPARE(List()->FilePath(), dir_.Path("five.pdf"));
        Click(3);
        QCOMPARE(tab_->Document()->CurrentPage(), 3);
        tab_->GoToPage(1);
        QCOMPARE(List()->CurrentIndex(), 1);
    }

    void deleteThroughTheDialog() {
        Open(dir_.Path("five.pdf"));
        Click(1);
        Click(3, Qt::Key_Control);
        QString prefill;
        // The handler is set up before the key is sent, because the modal dialog holds up
        // HandleKey until it is closed. The text is read inside the handler, while the dialog
        // surely exists.
        AnswerNextModal([&prefill](QWidget* modal) {
            auto* dialog = qobject_cast<DialogDeletePages*>(modal);
            if (!dialog)
                return;
            prefill = dialog->RangeWidget()->RangeEdit()->text();
            dialog->ButtonBox()->button(QDialogButtonBox::Ok)->click();
        });
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        List()->HandleKey(&del);
        // The list's indexes 1 and 3 appear in the dialog as page numbers, which count from 1.
        QCOMPARE(prefill, QStringLiteral("2,4"));
        SaveAndCheck("deleted.pdf", {1, 3, 5});
    }

    void deletingEveryPageIsRefused() {
        Open(dir_.Path("five.pdf"));
        QString shown;
        AcceptNextMessageBox(&shown);
        // A refusal has three signs: the call returns false, a message is shown and the page count
        // stays at 5.
        QVERIFY(!panels_->Pages()->DeletePageList({0, 1, 2, 3, 4}));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(tab_->Document()->PageCount(), 5);
    }

    // Removed pages are written only by a full save, which breaks a signature: deleting pages of
    // a signed document asks first, naming the signature; No keeps the pages, Yes deletes them
    // and every later save of the document is written in full.
    void deletingPagesOfASignedDocumentAsks_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("no") << "No";
        QTest::newRow("yes") << "Yes";
    }
    void deletingPagesOfASignedDocumentAsks() {
        QFETCH(QString, answer);
        const QString path = dir_.Path("signed-pages.pdf");
        // The form's field list points to object 1000 and the field's value to 1001, so the order
        // of the two extra objects matters: the signature field first, its signature dictionary
        // second. The field's name /T is what the question must quote.
        QVERIFY(WriteFixturePdf(path, NumberedPages(3), "/AcroForm << /Fields [1000 0 R] /SigFlags 3 >>",
                                {"<< /FT /Sig /T (Approval) /V 1001 0 R /Type /Annot /Subtype /Widget "
                                 "/Rect [0 0 0 0] >>",
                                 "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <3082AB> >>"}));
        Open(path);
        BoxAnswerer box(answer);
        const bool yes = answer == QLatin1String("Yes");
        // The return value tells whether the pages were deleted, so it is false when the user
        // declines, just as when the operation is refused.
        QCOMPARE(panels_->Pages()->DeletePageList({1}), yes);
        QCOMPARE(box.seen.size(), 1);
        QVERIFY2(box.seen.first().contains("\"Approval\"") && box.seen.first().contains("no longer be valid"),
                 qPrintable(box.seen.first()));
        QCOMPARE(tab_->Document()->PageCount(), yes ? 2 : 3);
        // Asking alone must not force full saves: after No the flag is still off, and the document
        // can be saved as before.
        QCOMPARE(tab_->Document()->Model()->AreFullSavesForced(), yes);
    }

    // Target is a zero-based index and zone is as in Zone. In the last row the dragged pages 2 and
    // 4 take the place of page 3, which is removed: five pages become {1, 2, 4, 5}.
    void moveByDropping_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("zone");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("2 and 4 before page 1") << 0 << 0 << QList<int>{2, 4, 1, 3, 5};
        QTest::newRow("2 and 4 after page 5") << 4 << 2 << QList<int>{1, 3, 5, 2, 4};
        QTest::newRow("2 and 4 replace page 3") << 2 << 1 << QList<int>{1, 2, 4, 5};
    }
    void moveByDropping() {
        QFETCH(int, target);
        QFETCH(int, zone);
        QFETCH(QList<int>, order);
        Open(dir_.Path("five.pdf"));
        Click(1);
        Click(3, Qt::Key_Control);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir_.Path("five.pdf"))});
        // This format marks the drag as one from a thumbnails panel, and the URL names the
        // document it came from. Here that is the open document itself, so the pages are moved and
        // not inserted a second time.
        mime.setData("application/x-jxv-thumbnails-drag", "true");
        mime.setData("application/x-jxv-thumbnails-drag-offset", "1");
        DropOn(List(), mime, Zone(List(), target, zone));
        SaveAndCheck("moved.pdf", order);
        // The page that was current (page 4) stays current at its new place.
        QCOMPARE(tab_->Document()->CurrentPage(), order.indexOf(4));
        QCOMPARE(List()->CurrentIndex(), order.indexOf(4));
    }

    // Replacing removes the target page and puts the whole file in its place: five pages less page
    // 3 plus two new ones give the six of the last row.
    void fileDroppedFromOutside_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("zone");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("before page 2") << 1 << 0 << QList<int>{1, 8, 9, 2, 3, 4, 5};
        QTest::newRow("after page 5") << 4 << 2 << QList<int>{1, 2, 3, 4, 5, 8, 9};
        QTest::newRow("replaces page 3") << 2 << 1 << QList<int>{1, 2, 8, 9, 4, 5};
    }
    void fileDroppedFromOutside() {
        QFETCH(int, target);
        QFETCH(int, zone);
        QFETCH(QList<int>, order);
        Open(dir_.Path("five.pdf"));
        QMimeData mime;
        // Without the thumbnails format the drop counts as a plain file, and all pages of the file
        // behind the URL are inserted.
        mime.setUrls({QUrl::fromLocalFile(dir_.Path("two.pdf"))});
        DropOn(List(), mime, Zone(List(), target, zone));
        SaveAndCheck("dropped.pdf", order);
    }

    void pagesDraggedFromAnotherDocument() {
        // The source: its selection is written to the page file when its drag starts.
        auto* source = new QTabPage(nullptr, false, false, 72);
        QCOMPARE(source->OpenFile(dir_.Path("two.pdf"), QString()), 0);
        auto* sourcePanels = new DocumentPanels(source, false);
        // Index 1 selects the page numbered 9 alone, which is what the page file must hold.
        sourcePanels->Thumbnails()->SetCurrentIndex(1);
        sourcePanels->Pages()->CheckIsNeedToCopy(true);
        // The copy is written in the background, so the file must be waited for before it is read.
        QVERIFY(WaitForPageDragFile(10000));
        QCOMPARE(PageOrder(PageDragFilePath()), QList<int>{9});

        Open(dir_.Path("five.pdf"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir_.Path("two.pdf"))});
        mime.setData("application/x-jxv-thumbnails-drag", "true");
        mime.setData("application/x-jxv-thumbnails-drag-offset", "0");
        // The URL names two.pdf with both of its pages, yet only page 9 may arrive: for a drag
        // from another document's panel the pages come from the page file. Zone 2 of index 0 puts
        // it after page 1, and the new page at index 1 becomes the current one.
        DropOn(List(), mime, Zone(List(), 0, 2));
        SaveAndCheck("from-other.pdf", {1, 9, 2, 3, 4, 5});
        QCOMPARE(tab_->Document()->CurrentPage(), 1);
        delete source;
    }

    // The page copy of a drag is written on the private page-copy pool: the call returns and
    // the event loop keeps turning while the pool is busy; an edit after the start does not
    // change what the drag carries, and the file holds the selected pages in order.
    void pageCopyRunsInTheBackground() {
        QVERIFY(WriteFixturePdf(dir_.Path("many.pdf"), NumberedPages(60)));
        Open(dir_.Path("many.pdf"));
        List()->SelectAll();
        // Hold the pool's one thread so the copy must wait its turn there.
        QSemaphore gate;
        // The job blocks until gate is released. Every path to the end of the test has to pass the
        // release, and gate must outlive the job that refers to it.
        PageCopyPool()->start([&gate] { gate.acquire(); });
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(1);
        panels_->Pages()->CheckIsNeedToCopy(true);
        // The copy counts as running from the moment it is queued, even though the pool has not
        // begun on it.
        QVERIFY(PageDragCopyRunning());
        // Made while the copy is still queued. The document falls to 58 pages, but the copy must
        // hold all 60 as they were when the drag started.
        QVERIFY(panels_->Pages()->DeletePageList({0, 1}));
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 5, 60000);
        // With the gate still closed the file cannot exist; if it did, the copy would have been
        // written outside the pool.
        QVERIFY(!QFileInfo::exists(PageDragFilePath()));
        // Must come before the wait: the copy sits behind the blocked job and would never start
        // otherwise.
        gate.release();
        QVERIFY(WaitForPageDragFile(60000));
        const QString copy = dir_.Path("copy.pdf");
        // QFile::copy does not overwrite, so an existing target would make it fail.
        QFile::remove(copy);
        QVERIFY(QFile::copy(PageDragFilePath(), copy));
        QCOMPARE(QpdfCheck(copy), 0);
        QList<int> all;
        for (int i = 1; i <= 60; ++i)
            all << i;
        QCOMPARE(PageOrder(copy), all);
        QCOMPARE(tab_->Document()->PageCount(), 58);
    }

    // A drag that ends before its copy is written leaves no page file behind.
    void anEndedDragDropsItsLateCopy() {
        Open(dir_.Path("five.pdf"));
        List()->SelectAll();
        QSemaphore gate;
        PageCopyPool()->start([&gate] { gate.acquire(); });
        panels_->Pages()->CheckIsNeedToCopy(true);
        // Called while the copy is still queued behind the gate, so the copy finds its drag
        // already ended when its turn comes.
        DropPageDragFile();
        gate.release();
        // Lets the late copy run to its end. Without this wait the checks could pass merely
        // because the copy had not had its turn yet. The wait turns no event loop, so the running
        // state has to be cleared without one.
        PageCopyPool()->waitForDone();
        QVERIFY(!PageDragCopyRunning());
        QVERIFY(!QFileInfo::exists(PageDragFilePath()));
    }

    // The drag is marked as coming from a thumbnails panel but its page file is absent. The drop
    // must be refused with a message and must not fall back on the file behind the URL, although
    // two.pdf exists.
    void aMissingPageFileRefusesTheDrop() {
        Open(dir_.Path("five.pdf"));
        QFile::remove(PageDragFilePath());
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir_.Path("two.pdf"))});
        mime.setData("application/x-jxv-thumbnails-drag", "true");
        QString shown;
        // The drop waits a moment for the page file of another program copy first.
        AcceptNextMessageBoxOnly(&shown, 500);
        DropOn(List(), mime, Zone(List(), 0, 0));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(tab_->Document()->PageCount(), 5);
    }

    // Copy Pages and Cut Pages write the selection to the page file; Paste Pages inserts it
    // before the given page of this or of another document.
    void copyCutAndPastePages_data() {
        // The paste position is the zero-based index to insert before, and the page count itself
        // means after the last page. For a cut it applies to what is left: cutting 2 and 3 leaves
        // {1, 4, 5}, and pasting at 0 gives {2, 3, 1, 4, 5}.
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("pastePos");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("copy 2-3 before page 5") << "five.pdf" << 1 << 2 << false << 4 << QList<int>{1, 2, 3, 4, 2, 3, 5};
        QTest::newRow("cut 2-3 before page 1") << "five.pdf" << 1 << 2 << true << 0 << QList<int>{2, 3, 1, 4, 5};
        QTest::newRow("copy 5 after the last") << "five.pdf" << 4 << 4 << false << 5 << QList<int>{1, 2, 3, 4, 5, 5};
        QTest::newRow("from another document") << "two.pdf" << 0 << 1 << false << 1 << QList<int>{1, 8, 9, 2, 3, 4, 5};
    }
    void copyCutAndPastePages() {
        QFETCH(QString, source);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, cut);
        QFETCH(int, pastePos);
        QFETCH(QList<int>, order);
        // Each row works on a fresh target.pdf, which is removed at the end because QFile::copy
        // would refuse to replace it.
        QFile::copy(dir_.Path("five.pdf"), dir_.Path("target.pdf"));
        Open(dir_.Path(source == "five.pdf" ? "target.pdf" : source));
        Click(first);
        // Shift extends the selection from first to last; where both are the same index, the one
        // page stays selected.
        Click(last, Qt::Key_Shift);
        panels_->Pages()->CopyPages(cut);
        // Checked without waiting: unlike the copy of a drag, this one has to be on disk when
        // CopyPages returns.
        QVERIFY(QFileInfo::exists(PageDragFilePath()));
        QCOMPARE(QpdfCheck(PageDragFilePath()), 0);
        // The copied pages have to survive the change of document, as the paste takes them from
        // the page file and not from the tab they were selected in.
        if (source != "five.pdf")
            Open(dir_.Path("target.pdf"));
        panels_->Pages()->PastePages(pastePos);
        SaveAndCheck("pasted.pdf", order);
        QFile::remove(dir_.Path("target.pdf"));
    }

    void pasteWithoutCopiedPagesSaysSo() {
        Open(dir_.Path("five.pdf"));
        QFile::remove(PageDragFilePath());
        QString shown;
        AcceptNextMessageBoxOnly(&shown);
        panels_->Pages()->PastePages(0);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(tab_->Document()->PageCount(), 5);
        // A paste that finds nothing must not mark the document as changed either.
        QVERIFY(!tab_->IsModified(false));
    }

    // A tab already far into its document when its panels are made: the Pages panel opens on
    // the current page, marked, and keeps it in view as the panel's width changes.
    void thumbnailsOpenOnTheCurrentPage() {
        const QString path = dir_.Path("far.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(120)));
        delete tab_;
        tab_ = new QTabPage(nullptr, false, false, 72);
        tab_->resize(900, 700);
        QCOMPARE(tab_->OpenFile(path, QString()), 0);
        tab_->ApplyInitialView(1, 1, 0, true, 99);
        panels_ = new DocumentPanels(tab_, true);
        tab_->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab_));
        QCOMPARE(tab_->Document()->CurrentPage(), 99);
        QCOMPARE(List()->CurrentIndex(), 99);
        QWidget* viewport = List()->parentWidget();
        const auto shown = [&] {
            const QRect cell = List()->ItemImageRect(99);
            return viewport->isVisible() &&
                   viewport->rect().contains(QRect(List()->mapTo(viewport, cell.topLeft()), cell.size()));
        };
        QVERIFY(panels_->OpenLeftTab(0));
        QTRY_VERIFY(shown());
        tab_->SetPanelSizes(0, 400, tab_->CollapsedPanelWidth());
        QTRY_VERIFY(List()->width() > 300);
        QTRY_VERIFY(shown());
        QCOMPARE(List()->CurrentIndex(), 99);
    }

    void thumbnailsMatchTheReferenceRenderer_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("4 pages") << "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf";
        QTest::newRow("outline") << "samples/006-pdflatex-outline/pdflatex-outline.pdf";
        QTest::newRow("annotations") << "samples/024-annotations/annotated_pdf.pdf";
        QTest::newRow("cmyk image") << "samples/023-cmyk-image/cmyk-image.pdf";
    }
    void thumbnailsMatchTheReferenceRenderer() {
        QFETCH(QString, file);
        const QString path = CorpusDir() + "/" + file;
        if (!QFile::exists(path))
            QSKIP("corpus file missing");
        Open(path);
        QTemporaryDir reference;
        const int cell = List()->CellSize();
        const int pages = std::min(3, tab_->Document()->PageCount());
        for (int i = 0; i < pages; ++i) {
            // The image goes in as a square of the cell size and has to come out in the shape of
            // the page, since its width and height are compared with the reference's below.
            QImage image(cell, cell, QImage::Format_ARGB32_Premultiplied);
            bool load = false;
            panels_->Pages()->PaintRequested(image, load, i, cell);
            QVERIFY(load);
            // A zoom of 1 is 72 dpi, so a zoom of 0.25 asks the reference renderer for 18 dpi. Six
            // decimals are passed on so that rounding does not change the size of the picture.
            const double dpi = 72.0 * ThumbnailPages::ThumbnailZoom(tab_->Document(), i, cell);
            // A folder for each page, so that exactly one PNG is expected in it whatever name the
            // tool gives the file.
            const QString sub = reference.filePath(QString::number(i));
            QDir().mkpath(sub);
            int code = -1;
            RunTool(PDFPROBE, {"render", path, "--dpi", QString::number(dpi, 'f', 6), "--pages",
                               QString("%1-%1").arg(i + 1), "--out", sub}, &code);
            QCOMPARE(code, 0);
            const QStringList made = QDir(sub).entryList({"*.png"});
            QCOMPARE(made.size(), 1);
            const QImage theirs = QImage(QDir(sub).filePath(made[0])).convertToFormat(QImage::Format_Grayscale8);
            const QImage mine = image.convertToFormat(QImage::Format_Grayscale8);
            // Two pixels of slack in each direction allow for the two renderers rounding the page
            // size differently.
            QVERIFY2(std::abs(theirs.width() - mine.width()) <= 2 && std::abs(theirs.height() - mine.height()) <= 2,
                     qPrintable(QString("%1x%2 against %3x%4").arg(mine.width()).arg(mine.height())
                                    .arg(theirs.width()).arg(theirs.height())));
            // Pixels that differ by more than 48 grey levels, on the common area.
            const int w = std::min(theirs.width(), mine.width()), h = std::min(theirs.height(), mine.height());
            int differing = 0;
            for (int y = 0; y < h; ++y) {
                // Grayscale8 holds one byte per pixel, so x indexes the line directly. Taking each
                // line from constScanLine keeps this right when lines are padded.
                const uchar* a = theirs.constScanLine(y);
                const uchar* b = mine.constScanLine(y);
                for (int x = 0; x < w; ++x)
                    differing += std::abs(int(a[x]) - int(b[x])) > 48 ? 1 : 0;
            }
            // One pixel in a hundred may differ: on a common area of 150 x 200, that is 300 of
            // 30000.
            QVERIFY2(differing <= w * h / 100, qPrintable(QString("%1 of %2 pixels differ").arg(differing).arg(w * h)));
        }
    }

    // A file-attachment comment a page view adds reaches the tab's attachments list. Last: from
    // here on tabs make the program's page views.
    // The bookmarks, attachments and text format panels are made on first use. Made after the
    // document changed, they come out as those a tab made at once and kept in step: the same
    // contents, looks and picture.
    void latePanelsComeOutTheSame_data() {
        QTest::addColumn<int>("meanwhile");
        QTest::newRow("nothing") << 0;
        QTest::newRow("a bookmark added") << 1;
        QTest::newRow("a file attachment comment placed") << 2;
        QTest::newRow("the shapes of the page selected, then a bookmark added") << 3;
        QTest::newRow("a page turned") << 4;
    }
    void latePanelsComeOutTheSame() {
        QFETCH(int, meanwhile);
        InstallDocPageFactory();
        QTabPage* tabs[2] = {};
        DocumentPanels* panels[2] = {};
        for (int i = 0; i < 2; ++i) {
            panels[i] = OpenTabWithPanels(tabs[i], dir_.Path("five.pdf"));
            QVERIFY(panels[i]);
        }
        // The second tab has made none of them yet.
        QCOMPARE(panels[1]->Panels().size(), 2);
        QVERIFY(panels[0]->Bookmarks() && panels[0]->Attachments());
        QVERIFY(panels[0]->Inspector()->TextAnnotationInspector());
        // Each tab changes as the active window.
        for (int i = 0; i < 2; ++i) {
            tabs[i]->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(tabs[i]));
            QPDFDocument* document = tabs[i]->Document();
            QTRY_VERIFY_WITH_TIMEOUT(document->GetPageWidget(0), 60000);
            auto* page = dynamic_cast<DocPageBase*>(document->GetPageWidget(0));
            QVERIFY(page);
            if (meanwhile == 1)
                emit document->act_addBookmark(QStringLiteral("Chapter"));
            else if (meanwhile == 2)
                page->AddAttachmentToPanel(NewAttachmentComment(document->GetCPDFDocument(), "notes.txt"));
            if (meanwhile == 3) {
                document->SelectAll();
                emit document->act_addBookmark(QStringLiteral("Selected"));
            }
            if (meanwhile == 4)
                tabs[i]->GoToPage(3);
            QApplication::processEvents();
        }
        // A change that is the panel's own made it; the others wait for their first use.
        QCOMPARE(panels[1]->Panels().size(), meanwhile == 1 || meanwhile == 2 || meanwhile == 3 ? 3 : 2);
        QVERIFY(panels[1]->Bookmarks() && panels[1]->Attachments());
        QVERIFY(panels[1]->Inspector()->TextAnnotationInspector());
        QStringList titles[2];
        QList<QPair<QString, int>> rows[2];
        QImage pictures[2][3];
        QStringList looks[2][3];
        for (int i = 0; i < 2; ++i) {
            QBookmarksTree* tree = panels[i]->Bookmarks();
            // A bookmark added at the view has its title open for editing: it is taken.
            if (auto* title = tree->viewport()->findChild<QLineEdit*>())
                QTest::keyClick(title, Qt::Key_Return);
            // Each tab is pictured as the active window.
            tabs[i]->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(tabs[i]));
            for (int t = 0; t < tree->topLevelItemCount(); ++t)
                titles[i] << tree->topLevelItem(t)->text(0);
            for (const auto& record : panels[i]->Attachments()->Records())
                rows[i] << qMakePair(record.name, record.annotObjNum);
            QWidget* shown[3] = {panels[i]->BookmarksPanel(), panels[i]->Attachments(),
                                 panels[i]->Inspector()->TextAnnotationInspector()};
            for (int p = 0; p < 3; ++p) {
                if (p < 2)
                    QVERIFY(panels[i]->OpenLeftTab(p + 1));
                QApplication::processEvents();
                pictures[i][p] = shown[p]->grab().toImage();
                looks[i][p] = Looks(shown[p]);
            }
        }
        QCOMPARE(titles[1], titles[0]);
        QCOMPARE(titles[0].size(), meanwhile == 1 || meanwhile == 3 ? 1 : 0);
        QCOMPARE(rows[1], rows[0]);
        QCOMPARE(rows[0].size(), meanwhile == 2 ? 1 : 0);
        for (int p = 0; p < 3; ++p) {
            QCOMPARE(looks[1][p], looks[0][p]);
            QCOMPARE(pictures[1][p], pictures[0][p]);
        }
        delete tabs[0];
        delete tabs[1];
    }

    void attachmentCommentsReachTheList() {
        InstallDocPageFactory();
        Open(dir_.Path("two.pdf"));
        auto* page = dynamic_cast<DocPageBase*>(tab_->Document()->GetPageWidget(0));
        QVERIFY(page);
        CPDF_Dictionary* annotDict = NewAttachmentComment(tab_->Document()->GetCPDFDocument(), "notes.txt");
        const int annotNum = int(annotDict->GetObjNum());
        const int before = panels_->Attachments()->Records().size();
        page->AddAttachmentToPanel(annotDict);
        QCOMPARE(panels_->Attachments()->Records().size(), before + 1);
        QCOMPARE(panels_->Attachments()->Records().last().name, QStringLiteral("notes.txt"));
        QCOMPARE(panels_->Attachments()->Records().last().annotObjNum, annotNum);
    }
};

QTEST_MAIN(TestDocumentPanels)
#include "tst_documentpanels.moc"
