// Comments in the hand mode, driven through the page view's mouse events: the floating comment
// toolbar, the comment menu (reply, delete, review state), sticky-note popups with nested reply
// rows, tool tips, and what reaches the saved file as the outside tools read it.
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <functional>

#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine_ext/annot/formfillhooks.h"
#include "pageview/clabel.h"
#include "pageview/stickynotedlg.h"
#include "pageview/stickynotemenu.h"
#include "pageview/stickynotereply.h"
#include "pageview/toolbarcommentsform.h"
#include "shapes/annotshape.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Objects 1000... of the fixture: a red note with three replies (one answered in turn) and a
// review state, a note without colour, a locked note marked Rejected, a note at the right edge.
const QList<QByteArray> kAnnots = {
    "<< /Type /Annot /Subtype /Text /Rect [100 600 124 624] /C [1 0 0] /Contents (Note <b>one</b>) "
    "/T (Alice <i>A</i>) /Subj (Sticky Note) /M (D:20260101120000Z) >>",                                  // 1000
    "<< /Type /Annot /Subtype /Text /Rect [100 600 124 624] /IRT 1000 0 R /Contents (First reply) /T (Bob) "
    "/M (D:20260102120000Z) >>",                                                                          // 1001
    "<< /Type /Annot /Subtype /Text /Rect [100 600 124 624] /IRT 1001 0 R /Contents (Nested reply) /T (Carol) >>",  // 1002
    "<< /Type /Annot /Subtype /Text /Rect [100 600 124 624] /IRT 1000 0 R /Contents (Second reply) /T (Dan) >>",  // 1003
    "<< /Type /Annot /Subtype /Text /Rect [100 600 124 624] /IRT 1000 0 R /State (Accepted) /StateModel (Review) "
    "/T (Dan) >>",                                                                                        // 1004
    "<< /Type /Annot /Subtype /Text /Rect [100 600 124 624] /IRT 1000 0 R /Contents (Third reply) /T (Eve) >>",  // 1005
    "<< /Type /Annot /Subtype /Text /Rect [300 500 324 524] /Contents (No colour) /T (Eve) >>",            // 1006
    "<< /Type /Annot /Subtype /Text /Rect [100 400 124 424] /F 128 /C [0 0 1] /Contents (Locked) /T (Fay) >>",  // 1007
    "<< /Type /Annot /Subtype /Text /Rect [100 400 124 424] /IRT 1007 0 R /State (Rejected) /StateModel (Review) >>",  // 1008
    "<< /Type /Annot /Subtype /Text /Rect [586 600 610 624] /C [0 1 0] /Contents (Edge) /T (Gil) >>",      // 1009
};

// Builds the page's /Annots array from the position of each entry in kAnnots: entry 0 becomes
// "1000 0 R", entry 9 "1009 0 R". The /IRT references inside kAnnots rely on the same numbering,
// so a new entry belongs at the end; inserting one earlier shifts the ids that the tests look up.
QByteArray AnnotsEntry() {
    QByteArray refs;
    for (int i = 0; i < kAnnots.size(); ++i)
        refs += QByteArray::number(1000 + i) + " 0 R ";
    return "/Annots [" + refs + "]";
}

// The objects of a file as qpdf's JSON gives them, by "N 0 R".
QJsonObject QpdfObjects(const QString& file) {
    // qpdf puts the objects in the array "qpdf", under keys such as "obj:1000 0 R" beside others
    // such as the trailer. Dropping the first four characters leaves "1000 0 R", the very form in
    // which qpdf writes a reference, so an /IRT value can be used as a key here.
    const QJsonDocument json = QJsonDocument::fromJson(RunTool("qpdf", {"--json-output", file}).toUtf8());
    QJsonObject objects;
    const QJsonArray parts = json.object().value("qpdf").toArray();
    for (const QJsonValue& value : parts) {
        const QJsonObject part = value.toObject();
        // A stream object carries "stream" instead of "value". Its lookup gives an undefined
        // value, and inserting that adds nothing, so the result holds no streams.
        for (auto it = part.begin(); it != part.end(); ++it)
            if (it.key().startsWith("obj:"))
                objects.insert(it.key().mid(4), it.value().toObject().value("value"));
    }
    return objects;
}

// The key ("N 0 R") of the annotation whose Contents is the text.
QString KeyOfContents(const QJsonObject& objects, const QString& text) {
    // qpdf marks a text string with the prefix "u:", so "Edge" is compared as "u:Edge". The whole
    // text must match; with duplicates the first key in the object's sort order wins, and no match
    // gives an empty string, which the tests use to prove a deletion.
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if (it.value().toObject().value("/Contents").toString() == "u:" + text)
            return it.key();
    return QString();
}

// Runs `inside` on the menu that the next modal exec opens, then closes it.
void OnNextMenu(std::function<void(QMenu*)> inside) {
    // A modal menu blocks its caller until it closes, so this has to be armed before the click
    // that opens the menu. The timer then fires inside the menu's own event loop. If no popup menu
    // is active after 50 ms, `inside` is not run at all.
    QTimer::singleShot(50, [inside] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        inside(menu);
        // Triggering an action from code does not close the menu, and without this close the exec
        // that is waiting would not return to the test.
        if (menu->isVisible())
            menu->close();
    });
}

// Searches depth first, so an entry in a submenu is found as well; the text must match exactly.
// The result is null when nothing matches, and the tests call trigger() on it directly, so they
// may ask just for entries that the menu is sure to have.
QAction* ActionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = ActionNamed(a->menu(), text))
                return inner;
    }
    return nullptr;
}

}  // namespace

// Each test opens its own View on the shared fixture file, sends mouse and key events to the page
// or to a popup, and then reads the state back through the page, the popup or the saved file.
// Tests that write use other file names in the temporary directory, so the fixture stays as
// initTestCase made it and the order of the tests does not matter to it.
class TestComments : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Path of the PDF built once in initTestCase. It is opened by nearly all page tests and must
    // not be saved over.
    QString fixture;

    // Hides the base class's Open so that every page here starts in the hand mode, the one in
    // which clicks reach comments.
    struct View : ObjectView {
        DocPage* Open(const QString& file) { return ObjectView::Open(file, EditHand); }
    };

    // Widget point of a page point (PDF units, bottom-up) at zoom 1.
    static QPoint At(DocPage* page, double x, double y) {
        // The page is 792 units high and widget coordinates run downwards, so y is flipped before
        // scaling. The point (112, 612) gives (112, 180) at zoom 1 and (168, 270) at zoom 1.5.
        return QPoint(qRound(x * page->GetZoom()), qRound((792 - y) * page->GetZoom()));
    }
    // Centre of the rectangle 100..124 by 600..624 of note 1000. Its replies have the same
    // rectangle, so a hit here must resolve to the note and not to one of them.
    static QPoint OnNote(DocPage* page) { return At(page, 112, 612); }

    // Press, release, double click and release, as a real double click arrives.
    static void DoubleClick(QWidget* w, const QPoint& at) {
        // The page handles a complete single click first, so whatever a single click starts is
        // already under way when the double click arrives.
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
    }

    static StickyNoteDlg* OpenPopupByDoubleClick(DocPage* page, const QPoint& at) {
        DoubleClick(page, at);
        // Gives the newest popup in the list, not necessarily a new one: if the double click
        // opened nothing while another popup was open, that older popup is returned. Tests that
        // care also compare the number of popups.
        return page->Popups().isEmpty() ? nullptr : page->Popups().last();
    }

    // The event is delivered synchronously, so when the handler runs a modal menu this returns
    // only after the menu has closed. Hence OnNextMenu comes first, and the results can be checked
    // on the line after the call.
    static void RightClick(QWidget* w, const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
    }

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        // A short delay keeps the hover test quick, and lets it take a wait of 200 ms as proof
        // that no tool tip is coming.
        GlobalSettings::SetCommentToolTipTimerTime(GlobalSettings::Instance(), 20);
        fixture = tmp.filePath("comments.pdf");
        FixturePage p;
        p.text = "Page one alpha";
        p.extra = AnnotsEntry();
        // kAnnots is passed as the extra objects of the file, and the page refers to them through
        // AnnotsEntry(); both have to describe the same list.
        QVERIFY(WriteFixturePdf(fixture, {p}, QByteArray(), kAnnots));
    }
    // The views are local to the test functions, so their documents are gone before the library is
    // shut down here.
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // ---- the toolbar on its own ----

    void toolbarModes_data() {
        // Each row lists the object names of all named widgets that should be visible in that
        // mode. The comparison is exact, so a widget that wrongly shows up fails the test just as
        // a missing one does.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("text selection") << 0
                                        << QStringList{"toolButton_Highlight", "toolButton_Underline",
                                                       "toolButton_StrikeOut", "frame", "toolButton_Copy"};
        QTest::newRow("comment") << 1
                                 << QStringList{"toolButton_Highlight", "frame", "toolButton_color_1",
                                                "toolButton_color_2", "toolButton_color_3", "toolButton_color_4",
                                                "frame_2", "toolButton_color_d", "frame_3", "toolButton_Copy"};
    }
    void toolbarModes() {
        QFETCH(int, mode);
        QFETCH(QStringList, visible);
        QWidget host;
        host.resize(600, 200);
        host.show();
        // The host owns the toolbar and deletes it at the end of the test, if the toolbar has not
        // gone by then.
        auto* bar = new ToolBarCommentsForm(&host, mode, QColor(10, 20, 30));
        bar->show();
        QTest::qWait(150);  // it grows in over 100 ms
        QStringList shown;
        // isVisible() is true only if all parents are visible too, so buttons inside a hidden
        // frame do not count. Unnamed helper widgets and the outer mainFrame are left out, as the
        // rows do not list them.
        for (QWidget* w : bar->findChildren<QWidget*>())
            if (w->isVisible() && !w->objectName().isEmpty() && w->objectName() != "mainFrame")
                shown << w->objectName();
        // Both lists are sorted because findChildren follows the object tree, whose order is of no
        // interest here.
        shown.sort();
        visible.sort();
        QCOMPARE(shown, visible);
        if (mode == 1) {
            auto* current = bar->findChild<QToolButton*>("toolButton_color_d");
            // The colour given to the constructor, (10, 20, 30), is 0a 14 1e in hexadecimal; the
            // button for the current colour must show it.
            QVERIFY(current->styleSheet().endsWith("#0a141e"));
            QCOMPARE(current->toolTip(), QString("Change"));
            QSignalSpy colours(bar, &ToolBarCommentsForm::ColorChange);
            // Picking a preset reports its colour exactly once and closes the toolbar in the same
            // click, so no waiting is needed before the checks.
            QTest::mouseClick(bar->findChild<QToolButton*>("toolButton_color_2"), Qt::LeftButton);
            QCOMPARE(colours.count(), 1);
            QCOMPARE(colours.at(0).at(0).value<QColor>(), QColor(105, 175, 241));
            QVERIFY(!bar->isVisible());
        }
    }

    void toolbarFadesAfterLeaving() {
        QWidget host;
        host.resize(600, 200);
        host.show();
        auto* bar = new ToolBarCommentsForm(&host, 1, Qt::red);
        bar->show();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(bar, &leave);
        // 300 ms is short of the 500 ms after which the toolbar turns translucent, so it must
        // still be opaque.
        QTest::qWait(300);
        QVERIFY(!bar->IsFading());
        // The long limit is there for slow machines only; the macro goes on as soon as the
        // condition holds.
        QTRY_VERIFY_WITH_TIMEOUT(bar->IsFading(), 60000);  // translucent after 500 ms
        QVERIFY(bar->styleSheet().contains("155") || bar->styleSheet().isEmpty());
        // Coming back makes it opaque and stops the countdown.
        QMouseEvent move(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QVERIFY(!bar->IsFading());
        QVERIFY(!bar->HideTimer()->isActive());
        // 1700 ms is more than the whole countdown of 500 + 1000 ms. A countdown still running
        // after the mouse came back would have closed the toolbar by now.
        QTest::qWait(1700);
        QVERIFY(bar->isVisible());
        // Away for good: 500 ms opaque, 1000 ms translucent, then it shrinks and closes.
        QApplication::sendEvent(bar, &leave);
        // 1300 ms lies before the end of the countdown at 1500 ms, so the toolbar must still be
        // there; only afterwards may it vanish.
        QTest::qWait(1300);
        QVERIFY(bar->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 60000);
    }

    void colourPickerReportsEveryColour() {
        QWidget host;
        host.show();
        auto* bar = new ToolBarCommentsForm(&host, 1, Qt::red);
        bar->show();
        QTest::qWait(150);
        QSignalSpy colours(bar, &ToolBarCommentsForm::ColorChange);
        // The click below stays inside the colour dialog until that is closed, so the timer must
        // be started first; its function then runs in the dialog's event loop.
        QTimer::singleShot(100, [bar] {
            QColorDialog* dialog = bar->ColourDialog();
            QVERIFY(dialog);
            // Each change of the current colour counts as a choice of its own: blue and green give
            // two signals, and closing the dialog adds none.
            dialog->setCurrentColor(Qt::blue);
            dialog->setCurrentColor(Qt::green);
            dialog->close();
        });
        QTest::mouseClick(bar->findChild<QToolButton*>("toolButton_color_d"), Qt::LeftButton);
        QCOMPARE(colours.count(), 2);
        QCOMPARE(colours.at(1).at(0).value<QColor>(), QColor(Qt::green));
    }

    // ---- the toolbar from the page ----

    void clickOnCommentShowsToolbar() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, OnNote(page));
        // The click itself picks the comment, but the toolbar appears after a delay, so the next
        // check has to wait for it.
        QVERIFY(page->HoveredComment() >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(page->CommentToolbar() && page->CommentToolbar()->isVisible(), 60000);
        QCOMPARE(page->CommentToolbar()->GetMode(), 1);
        // The toolbar is a child of the scroll area, not of the page, so it is not cut off at the
        // page's edges. Its geometry is therefore compared with points mapped from the page into
        // the viewport.
        QCOMPARE(page->CommentToolbar()->parentWidget(), static_cast<QWidget*>(&v.area));

        // Near the right edge of the viewport the toolbar flips to the left of the point.
        v.area.resize(660, 1000);
        QApplication::processEvents();
        // Centre of note 1009, whose rectangle runs from 586 to 610. In a view 660 wide there is
        // too little room to the right of it for the toolbar.
        const QPoint edge = At(page, 598, 612);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, edge);
        QTRY_VERIFY_WITH_TIMEOUT(page->CommentToolbar() && page->CommentToolbar()->isVisible(), 60000);
        ToolBarCommentsForm* bar = page->CommentToolbar();
        const QPoint inViewport = v.area.viewport()->mapFromGlobal(page->mapToGlobal(edge));
        // Lets the toolbar finish growing, which takes 100 ms; before that its right edge would be
        // measured too far to the left.
        QTest::qWait(150);
        QVERIFY2(bar->geometry().right() < v.area.viewport()->width(), qPrintable(QString::number(bar->x())));
        QVERIFY2(bar->x() < inViewport.x(), qPrintable(QString("%1 %2").arg(bar->x()).arg(inViewport.x())));

        // A point scrolled out above the viewport still gives a toolbar inside it.
        v.area.resize(500, 300);
        v.area.verticalScrollBar()->setValue(400);
        v.area.horizontalScrollBar()->setValue(100);
        QApplication::processEvents();
        // Calls the page directly, since a real click cannot land on a point that is scrolled out
        // of sight. With the view scrolled by (100, 400), the page point (2, 2) is above and to
        // the left of the viewport.
        page->ShowCommentToolbarAt(QPoint(2, 2), 1, Qt::red);
        QVERIFY(page->CommentToolbar()->x() >= 0 && page->CommentToolbar()->y() >= 0);

        // A press elsewhere on the page closes the toolbar.
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(page, 400, 300));
        QVERIFY(!page->CommentToolbar());
    }

    // ---- popups ----

    void popupWithNestedReplies() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        QSignalSpy changes(page, &PageWidget::changeShapes);
        StickyNoteDlg* popup = OpenPopupByDoubleClick(page, OnNote(page));
        QVERIFY(popup);
        QCOMPARE(popup->parentWidget(), static_cast<QWidget*>(&v.area));
        // The connector ties a popup to its note and is identified by the note's id; an empty id
        // means that none is drawn.
        QCOMPARE(page->ConnectorId(), QString("1000"));
        // Three reply rows (the review state makes none); the first holds the reply to it.
        QCOMPARE(popup->ReplyCount(), 3);
        QVERIFY(popup->ReplyBox()->isVisible());
        StickyNoteReply* first = popup->Replies().at(0);
        QCOMPARE(first->TextEdit()->toPlainText(), QString("First reply"));
        QCOMPARE(first->Children().size(), 1);
        StickyNoteReply* nested = first->Children().at(0);
        QCOMPARE(nested->TextEdit()->toPlainText(), QString("Nested reply"));
        QCOMPARE(nested->GetId(), QString("1002"));
        // A nested row knows its own annotation, 1002, as well as the note at the top of the
        // thread, 1000, and not its direct parent 1001.
        QCOMPARE(nested->GetNoteId(), QString("1000"));
        QApplication::processEvents();
        QCOMPARE(nested->x(), 15);  // indented one level inside its parent row
        QCOMPARE(popup->Replies().at(1)->TextEdit()->toPlainText(), QString("Second reply"));
        // Every row shows its one-line text whole: the rows scroll inside the reply box rather
        // than squeeze their text fields.
        for (StickyNoteReply* row : {first, nested, popup->Replies().at(1), popup->Replies().at(2)}) {
            // The document height is what the text needs and the viewport height is what the row
            // gives it; a smaller viewport would cut the text off.
            QTextEdit* edit = row->TextEdit();
            QVERIFY2(edit->viewport()->height() >= edit->document()->size().height(),
                     qPrintable(QStringLiteral("%1 < %2").arg(edit->viewport()->height()).arg(edit->document()->size().height())));
        }
        // File texts stay text.
        QVERIFY(popup->AuthorLabel()->text().contains("Alice &lt;i&gt;A&lt;/i&gt;"));
        // The label interprets markup, so the author's tags must arrive there escaped, while the
        // text field holds the contents as they are in the file.
        QCOMPARE(popup->GetText(), QString("Note <b>one</b>"));
        // Three rows at scale 1: 35 when the rows are added and 3 × 35 when shown.
        const double scale = popup->logicalDpiX() > 96 ? popup->logicalDpiX() / 96.0 : 1.0;
        // 301 is the height without rows, and 35 + 3 × 35 = 140 comes on top, which gives 441. On
        // screens with more than 96 dpi the sizes are scaled, so the exact number is checked at
        // scale 1 only.
        if (scale == 1.0)
            QCOMPARE(popup->height(), 301 + 140);

        // Opening it again makes no second popup and keeps the connector on it.
        QVERIFY(!OpenPopupByDoubleClick(page, OnNote(page)) || page->Popups().size() == 1);
        QCOMPARE(page->Popups().size(), 1);
        QCOMPARE(page->ConnectorId(), QString("1000"));

        // Typing writes "Contents" at once, in the note and in a nested reply.
        AnnotShape* note = page->FindAnnotShapeById("1000");
        QVERIFY(note);
        // Forgets the signals sent while the popup was opening, so the count below comes from
        // typing alone.
        changes.clear();
        // Typing goes in at the cursor, so it is moved to the end first for the expected text to
        // end in "!".
        popup->TextEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(popup->TextEdit(), "!");
        QCOMPARE(note->GetContents(), QString("Note <b>one</b>!"));
        QVERIFY(changes.count() >= 1);
        nested->TextEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(nested->TextEdit(), "?");
        // The shapes form the same tree as the rows: reply 0 of the note is 1001, and reply 0 of
        // that is 1002.
        QCOMPARE(note->GetReply(0)->GetReply(0)->GetContents(), QString("Nested reply?"));
        // Closing writes nothing more.
        changes.clear();
        // The popup's pointers are not used after this click. The note belongs to the page and can
        // still be asked whether its popup is open.
        QTest::mouseClick(popup->CloseButton(), Qt::LeftButton);
        QVERIFY(page->Popups().isEmpty());
        QCOMPARE(changes.count(), 0);
        QVERIFY(!note->IsPopupOpen());
        QVERIFY(page->ConnectorId().isEmpty());
    }

    void popupColourAndSize() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        // Centre of note 1006, which has no /C entry and no replies, so both the default colour
        // and the height without a reply box can be seen on it.
        StickyNoteDlg* popup = OpenPopupByDoubleClick(page, At(page, 312, 512));
        QVERIFY(popup);
        // No colour gives yellow; popups are opaque unless "popup_opacity" asks for less.
        QCOMPARE(popup->GetColour(), QColor(Qt::yellow));
        QVERIFY2(popup->styleSheet().contains("rgba(255, 255, 0, 255 )"), qPrintable(popup->styleSheet()));
        QVERIFY(popup->TextEdit()->styleSheet().endsWith("rgba(255, 255, 255, 255)"));
        // Escape in its text closes it, as the close button does.
        QTest::keyClick(popup->TextEdit(), Qt::Key_Escape);
        QVERIFY(page->Popups().isEmpty());
        GlobalSettings::SetPopupOpacity(GlobalSettings::Instance(), 60);
        // A failed check returns from the function at once. The guard removes the setting in that
        // case too, so later tests get opaque popups again.
        const auto opaqueAgain = qScopeGuard([] { GlobalSettings::Instance()->Remove("popup_opacity"); });
        popup = OpenPopupByDoubleClick(page, At(page, 312, 512));
        QVERIFY(popup);
        // An opacity of 60 percent gives an alpha of 255 × 0.6 = 153.
        QVERIFY2(popup->styleSheet().contains("rgba(255, 255, 0, 153 )"), qPrintable(popup->styleSheet()));
        QVERIFY(!popup->ReplyBox()->isVisible());
        // Without replies the reply box is hidden and the popup is 50 lower than its base height:
        // 301 - 50 = 251.
        if (popup->logicalDpiX() <= 96)
            QCOMPARE(popup->height(), 301 - 50);
        // Dragging the bottom-right corner resizes it; the connector hides meanwhile.
        const QSize before = popup->size();
        // Four pixels inside the corner, so that the press starts a resize instead of landing in
        // the popup's content.
        const QPoint corner(popup->width() - 4, popup->height() - 4);
        QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, corner);
        QVERIFY(page->ConnectorId().isEmpty());
        // The move is built by hand so that it carries the left button as held down, which is what
        // makes it a drag. The popup must grow by exactly the 30 by 20 of the movement.
        QMouseEvent drag(QEvent::MouseMove, corner + QPoint(30, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(popup, &drag);
        QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, corner + QPoint(30, 20));
        QCOMPARE(popup->size(), before + QSize(30, 20));
        QCOMPARE(page->ConnectorId(), popup->GetShapeName());
        // Scrolling the view carries the popup along and drops the connector.
        const int top = popup->y();
        v.doc->ScrollBy(-30);
        QCOMPARE(popup->y(), top - 30);
        QVERIFY(page->ConnectorId().isEmpty());
    }

    // An opened popup takes the typing at once, and its close button shows its picture.
    void popupReadyForTyping() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        StickyNoteDlg* popup = OpenPopupByDoubleClick(page, At(page, 312, 512));
        QVERIFY(popup);
        // Asks the window instead of the application, because a window remembers its focus widget
        // even when it is not the active one, as may happen in a test run.
        QCOMPARE(v.area.window()->focusWidget(), static_cast<QWidget*>(popup->TextEdit()));
        auto* close = popup->findChild<QToolButton*>("tb_close");
        QVERIFY(close);
        // Collects each resource path, one that starts with ":", from the url(...) parts of the
        // button's style sheet. A path that does not exist in the resources loads as a null
        // pixmap.
        const QRegularExpression pictures("url\\((:[^)]+)\\)");
        QRegularExpressionMatchIterator it = pictures.globalMatch(close->styleSheet());
        // Without this check a style sheet with no picture at all would skip the loop and pass.
        QVERIFY(it.hasNext());
        while (it.hasNext()) {
            const QString picture = it.next().captured(1);
            QVERIFY2(!QPixmap(picture).isNull(), qPrintable(picture));
        }
    }

    // A popup opens beside its note where the view has room, and inside the visible part of the
    // view where it has not (a note by the right edge of a page fitted to the width).
    void popupStaysInView() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        StickyNoteDlg* popup = OpenPopupByDoubleClick(page, OnNote(page));
        QVERIFY(popup);
        // The popup is a child of the scroll area, so the note's position is mapped into the
        // area's coordinates before the two are compared.
        const QPoint noteRight = v.area.mapFromGlobal(page->mapToGlobal(OnNote(page)));
        QVERIFY2(popup->x() > noteRight.x(), qPrintable(QString::number(popup->x())));
        page->CloseStickyNotePopups();
        QVERIFY(page->Popups().isEmpty());

        // Too narrow for the popup to fit beside the note, so it has to be moved to stay visible.
        // The events are processed first so that the new layout is in force when the popup is
        // placed.
        v.area.resize(330, 600);
        QApplication::processEvents();
        popup = OpenPopupByDoubleClick(page, OnNote(page));
        QVERIFY(popup);
        const QRect visible = v.area.viewport()->geometry();
        // The whole frame of the popup must lie inside the viewport, not just its top-left corner.
        QVERIFY2(visible.contains(popup->geometry()),
                 qPrintable(QString("%1,%2 %3x%4").arg(popup->x()).arg(popup->y()).arg(popup->width()).arg(popup->height())));
    }

    // Zoom, rotation and the comment setters of the inspector close the open popups.
    void zoomAndRotationClosePopups_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("zoom") << 0;
        QTest::newRow("rotation") << 1;
        QTest::newRow("comment properties") << 2;
        QTest::newRow("comment texts") << 3;
        QTest::newRow("comment flags") << 4;
    }
    void zoomAndRotationClosePopups() {
        QFETCH(int, change);
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        QVERIFY(OpenPopupByDoubleClick(page, OnNote(page)));
        // Two popups on different notes are open, so a change that closed only the newest one, or
        // only the one with the connector, would be noticed.
        QVERIFY(OpenPopupByDoubleClick(page, At(page, 312, 512)));
        QCOMPARE(page->Popups().size(), 2);
        // The numbers are those of the data rows; the last row, 4, takes the default branch.
        switch (change) {
        case 0: page->SetZoom(1.5); break;
        case 1: v.doc->RotatePage(0, 1, true); break;
        case 2: v.doc->ChangeFieldCommentColor(Qt::green, 0.5, 1, 0); break;
        case 3: v.doc->ChangeFieldComment("Subject", "Author", "Changed"); break;
        default: v.doc->ChangeFieldFlag(4); break;
        }
        QVERIFY(page->Popups().isEmpty());
        QVERIFY(page->ConnectorId().isEmpty());
        QVERIFY(!page->FindAnnotShapeById("1000")->IsPopupOpen());
    }

    void noToolTipOverOpenPopup() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        // Tool tips are shared by the whole application, so one left over from an earlier test
        // would satisfy the check below.
        QToolTip::hideText();
        const QPoint at = OnNote(page);
        QMouseEvent hover(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page, &hover);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 60000);
        // Tool tips display markup as well, so the contents have to be escaped in them.
        QVERIFY2(QToolTip::text().contains("Note &lt;b&gt;one&lt;/b&gt;"), qPrintable(QToolTip::text()));
        QToolTip::hideText();
        QVERIFY(OpenPopupByDoubleClick(page, at));
        // Leaving the note and coming back starts a new hover; staying on the same comment would
        // not show whether the open popup holds the tool tip back.
        QMouseEvent away(QEvent::MouseMove, At(page, 400, 300), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page, &away);
        QApplication::sendEvent(page, &hover);
        QTest::qWait(200);
        QVERIFY(!QToolTip::isVisible());
        // Nor a toolbar for it.
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(150);
        QVERIFY(!page->CommentToolbar());
    }

    // ---- the comment menu ----

    void lockedCommentMenu() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        QStringList enabled;
        QString checked;
        // The function runs while RightClick is still waiting for the menu, so it may fill the
        // local variables by reference. The actions are read while the menu is open, when their
        // states are set for this comment.
        OnNextMenu([&](QMenu* menu) {
            for (QAction* a : page->CommentActions()) {
                if (a->isEnabled())
                    enabled << a->text();
                if (a->isChecked())
                    checked = a->text();
            }
            QCOMPARE(menu, static_cast<QMenu*>(page->CommentMenu()));
        });
        // Centre of note 1007, which has the locked flag (128). Its review state comes from
        // annotation 1008, a reply with a /State entry, and is shown as the ticked action although
        // no action can be chosen.
        RightClick(page, At(page, 112, 412));
        QCOMPARE(page->CommentMenu()->commentId, QString("1007"));
        QVERIFY2(enabled.isEmpty(), qPrintable(enabled.join(",")));
        QCOMPARE(checked, UiText::Rejected());
    }

    void replyDeleteAndReviewStateAreSaved() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        StickyNoteDlg* popup = OpenPopupByDoubleClick(page, OnNote(page));
        QVERIFY(popup);
        // Reply to the first reply from its row's menu.
        OnNextMenu([](QMenu* menu) { ActionNamed(menu, UiText::Reply())->trigger(); });
        RightClick(popup->Replies().at(0), QPoint(5, 5));
        // The target is the reply whose row was clicked; the new reply hangs below it and not
        // below the note.
        QCOMPARE(page->CommentMenu()->target, QString("1001"));
        QCOMPARE(page->Popups().size(), 1);
        // The row held "Nested reply" before, so the new one is its second child, and the next
        // line types into it.
        QCOMPARE(popup->Replies().at(0)->Children().size(), 2);
        QTest::keyClicks(popup->Replies().at(0)->Children().at(1)->TextEdit(), "Answer to Bob");
        // Delete the second reply from its row's menu.
        OnNextMenu([](QMenu* menu) { ActionNamed(menu, UiText::Delete())->trigger(); });
        RightClick(popup->Replies().at(1), QPoint(5, 5));
        // "First reply" and "Third reply" are left, so the third one moves up to index 1.
        QCOMPARE(popup->ReplyCount(), 2);
        QCOMPARE(popup->Replies().at(1)->TextEdit()->toPlainText(), QString("Third reply"));
        // Mark the uncoloured note Completed from the page.
        OnNextMenu([](QMenu* menu) { ActionNamed(menu, UiText::Completed())->trigger(); });
        RightClick(page, At(page, 312, 512));
        QCOMPARE(page->FindAnnotShapeById("1006")->UpdateReviewState(), int(ReviewCompleted));
        // Delete the note at the right edge from its own menu.
        OnNextMenu([](QMenu* menu) { ActionNamed(menu, UiText::Delete())->trigger(); });
        RightClick(page, At(page, 598, 612));
        QVERIFY(!page->FindAnnotShapeById("1009"));

        const QString saved = tmp.filePath("replies.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        // Starts from a value other than success. qpdf gives 0 only for a file with neither errors
        // nor warnings, so this also catches damage that a reader would silently repair.
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QJsonObject objects = QpdfObjects(saved);
        // Annotations are found by their text because new ones have numbers that the test does not
        // know.
        const QString bob = KeyOfContents(objects, "First reply");
        const QString answer = KeyOfContents(objects, "Answer to Bob");
        QVERIFY(!bob.isEmpty() && !answer.isEmpty());
        // Both sides have the form "N 0 R", so the reference can be compared with the parent's key
        // directly.
        QCOMPARE(objects.value(answer).toObject().value("/IRT").toString(), bob);
        QVERIFY(KeyOfContents(objects, "Second reply").isEmpty());
        QVERIFY(KeyOfContents(objects, "Edge").isEmpty());
        const QString noColour = KeyOfContents(objects, "No colour");
        bool stateFound = false;
        // A review state is an annotation of its own that points to the note through /IRT and has
        // no contents to search for, so all objects are gone through.
        for (const QJsonValue& value : objects) {
            const QJsonObject dict = value.toObject();
            if (dict.value("/IRT").toString() == noColour && dict.value("/State").toString() == "u:Completed") {
                QCOMPARE(dict.value("/StateModel").toString(), QString("u:Review"));
                stateFound = true;
            }
        }
        QVERIFY(stateFound);
    }

    void deletedCommentComesBackWithReplies() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, OnNote(page));
        QTRY_VERIFY_WITH_TIMEOUT(page->CommentToolbar() && page->CommentToolbar()->isVisible(), 60000);
        QTest::qWait(150);
        // In comment mode the button named toolButton_Copy deletes the comment, as the next check
        // shows. The wait before it lets the toolbar reach its full size so that the click lands
        // on the button.
        QTest::mouseClick(page->CommentToolbar()->findChild<QToolButton*>("toolButton_Copy"), Qt::LeftButton);
        QVERIFY(!page->FindAnnotShapeById("1000"));
        page->Model().Undo(true);
        // Whatever object number it got, its popup names it.
        StickyNoteDlg* popup = OpenPopupByDoubleClick(page, OnNote(page));
        QVERIFY(popup);
        AnnotShape* back = page->FindAnnotShapeById(popup->GetShapeName());
        QVERIFY(back);
        QCOMPARE(back->GetContents(), QString("Note <b>one</b>"));
        // The direct replies are 1001, 1003, 1005 and the review state 1004, which counts here
        // although the popup gives it no row. The nested reply 1002 belongs to the first of them.
        QCOMPARE(back->GetReplyCount(), 4);
        QCOMPARE(back->GetReply(0)->GetReplyCount(), 1);
        QCOMPARE(back->UpdateReviewState(), int(ReviewAccepted));
        // Undo must bring back the stored modification date and not stamp the comment with the
        // current time. For the reply only date and time are compared, without the zone at the
        // end.
        QCOMPARE(QByteArray(back->GetAnnotDict()->GetStringBy("M").c_str()), QByteArray("D:20260101120000Z"));
        QVERIFY(QByteArray(back->GetReply(0)->GetAnnotDict()->GetStringBy("M").c_str()).startsWith("D:20260102120000"));
    }

    // Delete removes the comment picked with the hand tool, undo brings it back; a locked comment stays.
    void deleteKeyRemovesPickedComment() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(page, 112, 412));
        // Makes sure that the locked comment really is picked; otherwise the key would have
        // nothing to work on and the check after it would prove nothing.
        QVERIFY(page->HoveredComment() >= 0);
        QTest::keyClick(page, Qt::Key_Delete);
        QVERIFY(page->FindAnnotShapeById("1007"));

        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, OnNote(page));
        QVERIFY(page->HoveredComment() >= 0);
        QTest::keyClick(page, Qt::Key_Delete);
        QVERIFY(!page->FindAnnotShapeById("1000"));
        // -1 means that no comment is picked. The index has to be dropped with the comment, or it
        // would point at something that is gone or at a different one.
        QCOMPARE(page->HoveredComment(), -1);
        page->Model().Undo(true);
        // The restored comment may have another object number, so it is looked for by its place on
        // the page instead of by the id 1000.
        QVERIFY(OpenPopupByDoubleClick(page, OnNote(page)));
    }

    // ---- the comments panel's commands ----

    void filtersAndAuthors() {
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        // The list already holds "Eve", who wrote note 1006. Collecting adds to a list and skips
        // names it has, so she stays first and appears once, and Bob, Carol and Dan, who only
        // replied, are missing.
        QStringList authors{"Eve"};
        page->CollectCommentAuthors(authors);
        QCOMPARE(authors, (QStringList{"Eve", "Alice <i>A</i>", "Fay", "Gil"}));  // replies are not comments
        QVERIFY(OpenPopupByDoubleClick(page, OnNote(page)));
        // An empty list sets no limit for its criterion, so this call filters by the first one,
        // the author, alone. Changing the filter also closes the open popups.
        page->FilterComments({"Eve"}, {}, {});
        QVERIFY(page->Popups().isEmpty());
        QVERIFY(page->FindAnnotShapeById("1006")->IsVisible());
        QVERIFY(!page->FindAnnotShapeById("1000")->IsVisible());
        QCOMPARE(page->CommentIndexAt(OnNote(page)), -1);  // a hidden comment is not hit
        // The third list filters by review state. Only 1007 has been marked Rejected, through its
        // reply 1008; 1006 has no state and is hidden.
        page->FilterComments({}, {}, {int(ReviewRejected)});
        QVERIFY(page->FindAnnotShapeById("1007")->IsVisible());
        QVERIFY(!page->FindAnnotShapeById("1006")->IsVisible());
        page->FilterComments({}, {}, {});
        for (const char* id : {"1000", "1006", "1007", "1009"})
            QVERIFY(page->FindAnnotShapeById(id)->IsVisible());
        page->SetCommentsVisible(false, false);
        QVERIFY(!page->FindAnnotShapeById("1009")->IsVisible());
        page->SetCommentsVisible(true, false);
        QVERIFY(page->FindAnnotShapeById("1009")->IsVisible());
    }

    // Notes saved without an appearance get one when the page is drawn, as the program's
    // form-fill hooks make it; a read-only one is drawn with its icon as other readers draw it,
    // and its dictionary stays unchanged.
    void notesWithoutAppearanceShow() {
        const QString file = tmp.filePath("bare-notes.pdf");
        FixturePage p;
        p.extra = "/Annots [1000 0 R 1001 0 R]";
        QVERIFY(WriteFixturePdf(file, {p}, QByteArray(),
                                {"<< /Type /Annot /Subtype /Text /Rect [100 600 124 624] /C [1 0 0] /Contents (Bare) >>",
                                 "<< /Type /Annot /Subtype /Text /Rect [300 600 324 624] /C [1 0 0] /F 64 "
                                 "/Contents (Read-only) >>"}));
        // The hooks must be in place before the page is drawn, since the missing appearances are
        // made during drawing.
        InstallFormFillHooks();
        View v;
        DocPage* page = v.Open(file);
        QVERIFY(page);
        const QImage shown = page->grab().toImage();
        // The generator is global, so it is taken out again straight after drawing and before the
        // first check that could leave the function; otherwise the other tests would run with it.
        CPDFSDK_Annot::SetMarkupAppearanceGenerator(nullptr);
        // Counts the clearly red pixels in the 24 by 24 square whose top-left corner is given in
        // page units. More than 50 of the 576 are asked for, enough to prove an icon without
        // depending on its exact shape.
        auto reddish = [&](double left, double top) {
            int n = 0;
            const QRect r(At(page, left, top), QSize(24, 24));
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    n += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
                }
            return n;
        };
        QVERIFY(reddish(100, 624) > 50);
        QVERIFY(reddish(300, 624) > 50);
        // The two notes differ in flag 64, read-only: both are visible, but only the one without
        // the flag may get an /AP entry in its dictionary.
        QVERIFY(page->FindAnnotShapeById("1000")->GetAnnot()->GetAnnotDict()->KeyExist("AP"));
        QVERIFY(!page->FindAnnotShapeById("1001")->GetAnnot()->GetAnnotDict()->KeyExist("AP"));
    }

    // ---- pictures for a person to look at (a real X server) ----

    void screenshots() {
        // The pictures are read from the screen, which needs a display; on other platforms the
        // test counts as skipped, not failed.
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("pictures are taken under a real X server");
        const QString dir = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/tests/screenshots"));
        QDir().mkpath(dir);
        // As at program start: notes saved without an appearance are drawn with their icon.
        InstallFormFillHooks();
        View v;
        DocPage* page = v.Open(fixture);
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(&v.area));
        auto shoot = [&](const QString& name) {
            QApplication::processEvents();
            // Gives the toolbar's growing animation and the window system time to finish before
            // the picture is taken.
            QTest::qWait(300);
            // Takes the area as it is on the screen, together with the toolbar and the popups,
            // which are its children.
            const QPixmap shot = v.area.screen()->grabWindow(v.area.winId());
            QVERIFY(shot.save(dir + "/" + name));
        };
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, OnNote(page));
        QTRY_VERIFY_WITH_TIMEOUT(page->CommentToolbar() && page->CommentToolbar()->isVisible(), 60000);
        shoot("comment-toolbar-comment.png");
        // The point lies on the page's line of text, so the double click selects a word. That
        // brings up the toolbar in mode 0, the one for selected text, where the click on the note
        // before gave mode 1.
        DoubleClick(page, At(page, 60, 744));
        QVERIFY(!page->SelectedText().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(page->CommentToolbar() && page->CommentToolbar()->isVisible(), 60000);
        QCOMPARE(page->CommentToolbar()->GetMode(), 0);
        shoot("comment-toolbar-text.png");
        QVERIFY(OpenPopupByDoubleClick(page, OnNote(page)));
        shoot("comment-popup-replies.png");
    }
};

// Creates the application object, which the widgets need, and runs the private slots as tests. The
// class is declared in a source file, so its moc output has to be included below.
QTEST_MAIN(TestComments)
#include "tst_comments.moc"
