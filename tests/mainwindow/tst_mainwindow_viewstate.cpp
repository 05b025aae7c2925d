// What the real window shows of the view and tool state, on real documents: one tool ticked at a
// time and every way of disarming it; zooming and fitting that keep the current page; a view
// history that starts empty; the view ticks; and messages that say why a file does not open, a help address does
// not open or the desktop has no program for what a command hands it.
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QWheelEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "app/update/updatecheck.h"
#include "app/util/files.h"
#include "app/util/onlinehelp.h"
#include "document/editmode.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "pages/pageorganisation.h"
#include "pageview/docpage.h"
#include "panels/documentpanels.h"
#include "panels/thumbnailpages.h"
#include "shapes/pdfshape.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/scrollarea.h"
#include "tests/support/openerstub.h"

namespace {

// Answers every modal box with its first button and keeps the texts it saw.
class BoxAnswerer : public QObject {
public:
    // A modal box runs its own event loop inside the call that raised it, so the test can't click
    // it after that call. The timer fires within that inner loop and answers from there, which
    // means this object has to exist before the command that may raise a box.
    BoxAnswerer() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The text is taken before the click, because the click can end the box's loop and let
            // its owner destroy it.
            seen << box->text();
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
            else
                box->close();
        });
        // Polling goes on for as long as the object lives: the timer is a member, so it stops when
        // the answerer leaves its scope.
        timer_.start(20);
    }
    // Texts in the order the boxes came up, one entry for each tick that found a box. Tests that
    // compare the size count on one click closing a box, since a box still open at the next tick
    // would be listed again.
    QStringList seen;

private:
    QTimer timer_;
};

// Drives what a command that hands something to the desktop shows: picks "Edit Image" in the
// object menu, saves to `file` in a file dialog, clicks the message box button starting with
// `click` (or the first) and keeps the texts of the boxes.
class CommandDriver : public QObject {
public:
    // Handles one thing per tick, in the order a command brings them up: an open popup menu first,
    // then a file dialog, then a message box. Both arguments are kept for the whole life of the
    // driver, so one driver serves one command.
    CommandDriver(const QString& file, const QString& click) : file_(file), click_(click) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // The command runs its own dialogs: picked from outside this timer, once.
                for (QAction* a : menu->actions())
                    if (a->text() == QLatin1String("Edit Image") && !picked_) {
                        // Set before the key is sent, as the menu may still be open at the next
                        // tick and a second Return would then be queued.
                        picked_ = true;
                        menu->setActiveAction(a);
                        // A timer does not fire again while its own slot is still running. Sending
                        // Return from here would start the command's dialogs inside this slot and
                        // leave them with nobody to answer, so the key goes out from a separate
                        // single shot. With the menu as context, the shot is dropped if the menu
                        // is destroyed first.
                        QTimer::singleShot(0, menu, [menu] { QTest::keyClick(menu, Qt::Key_Return); });
                    }
                // While a popup is open nothing else is looked at, even when no entry of it
                // matches.
                return;
            }
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // The name typed in full, as a user would.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(file_);
                // accept() is protected in QFileDialog but public in QDialog, hence the cast. The
                // call is virtual, so the file dialog's own handling of the typed name still runs.
                static_cast<QDialog*>(dialog)->accept();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->buttons().isEmpty())
                return;
            seen << box->text();
            // The '&' that marks a keyboard shortcut is stripped from a copy of the label, so
            // "&OK" matches "OK". Matching by the start also accepts labels that go on after the
            // given word.
            for (QAbstractButton* b : box->buttons())
                if (!click_.isEmpty() && b->text().remove('&').startsWith(click_)) {
                    // Returning right after the click keeps the fallback below from clicking a
                    // second button on the same box.
                    b->click();
                    return;
                }
            // Reached when no button was asked for or none matches: the box still has to go, or
            // the command under test would wait in it for good.
            box->buttons().first()->click();
        });
        timer_.start(20);
    }
    QStringList seen;

private:
    QString file_;
    QString click_;
    // True once "Edit Image" was chosen; it is not reset, so a driver picks the command a single
    // time.
    bool picked_ = false;
    QTimer timer_;
};

// The offer of a new version, shown on demand.
class VersionOffer : public UpdateCheck {
public:
    using UpdateCheck::OfferDownload;
};

// A page with a 4 x 4 grey image drawn over 100..180 x 100..160.
bool WriteImagePage(const QString& path) {
    // The page refers to the image as object 1000 and to the drawing stream as object 1001, so the
    // two extra object bodies passed below have to stay in that order.
    FixturePage page;
    page.extra = "/Resources << /Font << /F1 3 0 R >> /XObject << /Im1 1000 0 R >> >> /Contents [11 0 R 1001 0 R]";
    // The matrix scales the unit square of the image by 80 x 60 and moves it by 100, 100: its
    // corners land on 100, 100 and 180, 160. The q and Q pair keeps the scaling from reaching
    // other content.
    const QByteArray drawing = "q 80 0 0 60 100 100 cm /Im1 Do Q";
    // Sixteen grey samples of one byte make 32 hex digits, and the closing '>' makes the 33 given
    // as the image's length. The length of the drawing stream is computed, so its text can change
    // freely, while the image's number must be kept in step by hand.
    return WriteFixturePdf(path, {page}, QByteArray(),
                           {"<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8 /Filter /ASCIIHexDecode /Length 33 >>\nstream\n"
                            "10204080a0c0e0ff10204080a0c0e0ff>\nendstream",
                            "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing +
                                "\nendstream"});
}

// Ticked() looks at these names alone, so a tool action left out here would not be noticed when it
// stays ticked beside another one.
const QStringList kToolActions = {"actionAdd_Sticky_Note", "actionTypewriter_Comment", "actionCallout_Comment",
                                  "actionHighlight_Text",  "actionRectangle_comment",  "actionAdd_Line",
                                  "actionEllipse_comment", "actionStrikeout_Text"};

}  // namespace

// All tests share one window, made in initTestCase() and kept until cleanupTestCase(). What
// separates them is init(), which closes the open tabs before each test and each data row;
// settings and generated files carry over from one test to the next.
class TestMainWindowViewState : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Declared after the temporary folder, so that even without the explicit reset at the end the
    // window goes before the folder its documents lie in.
    std::unique_ptr<MainWindow> window_;

    // Finds an action by its object name in the form. Most callers use the result at once, so a
    // name has to exist there; openerSaysWhenNoProgramIsSet() tests for null and searches the
    // window's children instead.
    QAction* Action(const QString& name) { return window_->Form()->ActionByName(name); }
    // Names come back in the order of kToolActions, not in the order of ticking.
    QStringList Ticked() {
        QStringList on;
        for (const QString& name : kToolActions)
            if (Action(name)->isChecked())
                on << name;
        return on;
    }
    // Files are written once per page count and shared by later tests, so a test must not save
    // changes into them. An empty string means the file could not be written.
    QString Pages(int count) {
        const QString path = dir_.filePath(QStringLiteral("pages%1.pdf").arg(count));
        return QFile::exists(path) || WriteFixturePdf(path, NumberedPages(count)) ? path : QString();
    }
    // Expects no tab to be open beforehand: the count has to be exactly one afterwards, which
    // init() makes possible.
    void Open(const QString& path) {
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 1);
    }

private slots:
    // The page factory is installed and the setting changed before the window is made, so that the
    // window starts with both in place.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        // Without backup files, the temporary folder holds just what the tests put there.
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), false);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        window_->resize(1000, 800);
        window_->show();
        // Start-up goes on in the event loop after show(), so the tests wait for its end rather
        // than running into it.
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
    }

    // QtTest calls this before each test function and again before each data row. The answerer
    // stands ready in case closing a tab asks something.
    void init() {
        BoxAnswerer answer;
        // The first tab is closed again and again, as the remaining ones move down to index 0. The
        // loop ends when every close request was carried out.
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
    }

    // One tool is ticked at a time, and each way of disarming it leaves none ticked and no tool.
    void oneToolTicked_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("hand tool") << "hand";
        QTest::newRow("escape") << "escape";
        QTest::newRow("untick") << "untick";
        QTest::newRow("note placed") << "place";
    }
    // Three tools are armed one after the other without being used. The last must be the one
    // ticked and the document's tool, then the row's way of disarming is applied.
    void oneToolTicked() {
        QFETCH(QString, how);
        Open(Pages(2));
        QPDFDocument* doc = window_->CurrentDocument();
        Action("actionRectangle_comment")->trigger();
        Action("actionTypewriter_Comment")->trigger();
        Action("actionAdd_Sticky_Note")->trigger();
        QCOMPARE(Ticked(), QStringList{"actionAdd_Sticky_Note"});
        QCOMPARE(doc->GetTool(), int(DocPageBase::AddStickyNote));
        auto* page = qobject_cast<DocPage*>(doc->GetPageWidget(0));
        QVERIFY(page);
        if (how == "hand") {
            Action("actionHand_Tool")->trigger();
        } else if (how == "escape") {
            QTest::keyClick(window_.get(), Qt::Key_Escape);
        } else if (how == "untick") {
            // Triggering the ticked action a second time unticks it, which has to clear the
            // document's tool as well.
            Action("actionAdd_Sticky_Note")->trigger();
        } else {
            // The note goes to the middle of the page; its popup is closed afterwards so that it
            // can't take part in the later checks and clicks.
            const QPoint at(page->width() / 2, page->height() / 2);
            SendMouseClick(page, at);
            page->CloseStickyNotePopups();
            QCoreApplication::processEvents();
        }
        QCOMPARE(Ticked(), QStringList());
        // Tool 0 means that no tool is armed.
        QCOMPARE(doc->GetTool(), 0);
        // A later click on the page adds nothing.
        page->Model().EnsureObjects();
        // Counted after the disarming, so in the "note placed" row the new note is already part of
        // the number. The click that follows goes to a third of the page rather than its middle,
        // away from that note.
        const int shapes = page->Model().PageObjects().shapes.size();
        SendMouseClick(page, QPoint(page->width() / 3, page->height() / 3));
        QCOMPARE(page->Model().PageObjects().shapes.size(), shapes);
    }

    // After its first use a tool that ends itself (notes, typewriters, callouts) leaves the Hand
    // Tool and no tick; the drawing and text markup tools stay armed for the next one.
    void toolAfterUse_data() {
        // "drag" tells how the tool is used, by a drag or a single click, and "staysArmed" what
        // must be left of it afterwards.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("drag");
        QTest::addColumn<bool>("staysArmed");
        QTest::newRow("sticky note") << "actionAdd_Sticky_Note" << false << false;
        QTest::newRow("typewriter") << "actionTypewriter_Comment" << false << false;
        QTest::newRow("callout") << "actionCallout_Comment" << true << false;
        QTest::newRow("rectangle") << "actionRectangle_comment" << true << true;
        QTest::newRow("ellipse") << "actionEllipse_comment" << true << true;
        QTest::newRow("highlight") << "actionHighlight_Text" << true << true;
        QTest::newRow("strikeout") << "actionStrikeout_Text" << true << true;
    }
    void toolAfterUse() {
        QFETCH(QString, action);
        QFETCH(bool, drag);
        QFETCH(bool, staysArmed);
        Open(Pages(2));
        QPDFDocument* doc = window_->CurrentDocument();
        Action(action)->trigger();
        QCOMPARE(Ticked(), QStringList{action});
        // Kept to compare with after the use: a tool that stays armed has to be this same one, not
        // just some tool.
        const int tool = doc->GetTool();
        QVERIFY(tool != 0);
        auto* page = qobject_cast<DocPage*>(doc->GetPageWidget(0));
        QVERIFY(page);
        page->Model().EnsureObjects();
        // The objects are loaded before counting, so that the difference of one below comes from
        // the tool and not from late loading.
        const int before = page->Model().PageObjects().shapes.size();
        // The numbered pages' text runs along the top of the page.
        const double s = page->width() / 612.0;
        // Positions are given for a page 612 pixels wide and scaled to the real width: at 1224
        // pixels s is 2 and the drag runs from 80, 84 to 320, 240. It crosses the text line for
        // the markup tools and spans an area for rectangle and ellipse.
        const QPoint from(int(40 * s), int(42 * s)), to(int(160 * s), int(120 * s));
        if (drag) {
            SendMouse(page, QEvent::MouseButtonPress, from, Qt::LeftButton);
            // Moves in quarters of the way, as a hand would, instead of one jump. At scale 1 the
            // first move is at 70, 62 and the last at 160, 120, where the button is released.
            for (int step = 1; step <= 4; ++step)
                SendMouse(page, QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
            // For a release the buttons are those still held afterwards, so none.
            SendMouse(page, QEvent::MouseButtonRelease, to, Qt::NoButton);
        } else {
            SendMouseClick(page, QPoint(page->width() / 2, page->height() / 2));
        }
        page->CloseStickyNotePopups();
        QCoreApplication::processEvents();
        // Exactly one new shape: neither a use without effect nor one that adds two passes.
        QCOMPARE(page->Model().PageObjects().shapes.size(), before + 1);
        QCOMPARE(doc->GetTool(), staysArmed ? tool : 0);
        QCOMPARE(Ticked(), staysArmed ? QStringList{action} : QStringList());
        // Arming and using a comment tool is separate from the edit mode, which has to remain the
        // hand.
        QCOMPARE(doc->GetEditMode(), int(EditHand));
        // Escape ends an armed tool, as the Hand Tool does.
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        // For tools that ended themselves this holds already, and Escape must not change it.
        QCOMPARE(doc->GetTool(), 0);
        QCOMPARE(Ticked(), QStringList());
    }

    // Zooming in twice with the menu or the keys on page 10 keeps page 10 current; the actual size
    // and zoom out do too.
    void zoomKeepsThePage_data() {
        // Each step is the name of an action; they are triggered in the given order and the page
        // is checked after each one, not just at the end.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("zoom in twice") << QStringList{"actionZoom_In", "actionZoom_In"};
        QTest::newRow("zoom out") << QStringList{"actionZoom_Out"};
        QTest::newRow("in, actual size") << QStringList{"actionZoom_In", "actionActual_Size"};
        QTest::newRow("fit page") << QStringList{"actionFit_Page"};
        QTest::newRow("fit width, fit page") << QStringList{"actionFit_Width", "actionFit_Page"};
        QTest::newRow("in, fit page, fit width") << QStringList{"actionZoom_In", "actionFit_Page", "actionFit_Width"};
    }
    void zoomKeepsThePage() {
        QFETCH(QStringList, steps);
        Open(Pages(20));
        QPDFDocument* doc = window_->CurrentDocument();
        // Page indexes start at 0, so 9 is page 10.
        doc->GoToPage(9, false);
        QCoreApplication::processEvents();
        QCOMPARE(doc->CurrentPage(), 9);
        for (const QString& step : steps) {
            Action(step)->trigger();
            QCoreApplication::processEvents();
            QCOMPARE(doc->CurrentPage(), 9);
            // The page's top stays in view.
            const QPointF top = doc->ViewTopOnCurrentPage();
            // The view's top is measured in points down from the top of page 10, negative when the
            // page begins lower in the view. At most 1 point of the page may be scrolled off
            // above, and its top must lie less than one viewport height down: at zoom 2 a value of
            // -100 is 200 pixels, fine in a viewport 700 high.
            QVERIFY2(top.y() <= 1 && top.y() * doc->GetZoom() > -window_->DocTab()->CurrentPage()->PageScrollArea()->viewport()->height(),
                     qPrintable(QStringLiteral("%1: the view's top %2 points down page 10").arg(step).arg(top.y())));
        }
    }

    // After opening there is no view to go back to; the first change gives one, and going back
    // to it shows the zoom and page the document opened with.
    void viewHistoryStartsEmpty() {
        // A fresh document is needed, since the history belongs to what happened after opening.
        Open(Pages(20));
        QPDFDocument* doc = window_->CurrentDocument();
        QCoreApplication::processEvents();
        QVERIFY(!doc->HasPreviousView());
        window_->changePage();
        QVERIFY(!Action("actionPrevious_View")->isEnabled());
        // Remembered before the first change, because this is the zoom that going back has to
        // restore.
        const double opened = doc->GetZoom();
        Action("actionZoom_In")->trigger();
        QCoreApplication::processEvents();
        QVERIFY(doc->GetZoom() != opened);
        // The earlier view may be recorded some time after the zoom changed, so the test waits for
        // it instead of asking once.
        QTRY_VERIFY_WITH_TIMEOUT(doc->HasPreviousView(), 60000);
        Action("actionPrevious_View")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(doc->GetZoom(), opened);
        QCOMPARE(doc->CurrentPage(), 0);
        // Going back uses up the one entry, so the history is as empty as after opening.
        QVERIFY(!doc->HasPreviousView());
    }

    // Ctrl and the wheel zoom about the pointer: the page point under it stays under it, and
    // the status bar still names page 10.
    void wheelZoomKeepsThePointer_data() {
        // 120 is the delta of one notch of a usual mouse wheel; the sign gives the direction.
        QTest::addColumn<int>("delta");
        QTest::newRow("in") << 120;
        QTest::newRow("out") << -120;
    }
    void wheelZoomKeepsThePointer() {
        QFETCH(int, delta);
        Open(Pages(20));
        QPDFDocument* doc = window_->CurrentDocument();
        doc->GoToPage(9, false);
        QCoreApplication::processEvents();
        QTabPage* tab = window_->DocTab()->CurrentPage();
        QVERIFY(tab);
        QWidget* viewport = tab->PageScrollArea()->viewport();
        // A third of the way down, not the middle: a zoom that held the centre of the view instead
        // of the pointer would move the point here.
        const QPoint at(viewport->width() / 2, viewport->height() / 3);
        // Where the pointer is on which page, in points.
        auto under = [&](int& page) {
            // Mapping from the viewport into the document takes in the scroll position.
            // Subtracting the page's corner and dividing by the zoom gives points: 300, 200 pixels
            // into the page at zoom 2 is 150, 100, a value that can be compared across zoom
            // levels.
            const QPoint inDoc = doc->mapFrom(viewport, at);
            for (int i = 0; i < doc->PageCount(); ++i) {
                QWidget* w = doc->GetPageWidget(i);
                // Pages without a widget are passed over.
                if (w && w->geometry().contains(inDoc)) {
                    page = i;
                    return QPointF(inDoc - w->geometry().topLeft()) / doc->GetZoom();
                }
            }
            // The pointer lies between pages or beside them; the comparison with page 9 then
            // fails.
            page = -1;
            return QPointF();
        };
        int pageBefore = -1, pageAfter = -1;
        const QPointF before = under(pageBefore);
        QCOMPARE(pageBefore, 9);
        const double zoom = doc->GetZoom();
        // The real cursor is put where the event says it is, so code that reads the cursor
        // position and code that reads the event agree.
        QCursor::setPos(viewport->mapToGlobal(at));
        // Ctrl is pressed as a key and also given as modifier in the wheel event, which covers
        // code that follows the key as well as code that asks the event.
        QTest::keyPress(window_.get(), Qt::Key_Control, Qt::ControlModifier);
        QWheelEvent wheel(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QTest::keyRelease(window_.get(), Qt::Key_Control, Qt::NoModifier);
        QCoreApplication::processEvents();
        // Without this a wheel that does nothing would pass the position check below.
        QVERIFY(doc->GetZoom() != zoom);
        const QPointF after = under(pageAfter);
        QCOMPARE(pageAfter, 9);
        // Pages and scroll positions sit on whole pixels, so the point may shift a little; 3
        // points are allowed, in the vertical direction.
        QVERIFY2(std::abs(after.y() - before.y()) < 3,
                 qPrintable(QStringLiteral("%1 points down the page before, %2 after").arg(before.y()).arg(after.y())));
        QCOMPARE(doc->CurrentPage(), 9);
        QTRY_VERIFY2_WITH_TIMEOUT(StatusText().startsWith(QStringLiteral("Page 10/20")), qPrintable(StatusText()), 60000);
    }

    // A crop of a page shown fitted to the width or the page keeps the zoom and the page.
    void cropKeepsTheView_data() {
        QTest::addColumn<QString>("fit");
        QTest::newRow("fit width") << "actionFit_Width";
        QTest::newRow("fit page") << "actionFit_Page";
    }
    void cropKeepsTheView() {
        QFETCH(QString, fit);
        Open(Pages(6));
        QPDFDocument* doc = window_->CurrentDocument();
        doc->GoToPage(3, false);
        Action(fit)->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(doc->CurrentPage(), 3);
        // Taken after the fit was applied and its events handled, so it is the fitted zoom that
        // the crop must leave alone.
        const double zoom = doc->GetZoom();
        // Left, bottom, right and top in points: the page keeps its full 612 x 792 box and shows a
        // part of 150 x 150.
        PageOrganisation::ApplyPageBoxes(window_->DocTab()->CurrentPage(), {3}, CFX_FloatRect(0, 0, 612, 792),
                                         CFX_FloatRect(100, 500, 250, 650));
        QCoreApplication::processEvents();
        // A fit worked out anew for the small page would change the zoom, so equal values show
        // that cropping does not redo it.
        QCOMPARE(doc->GetZoom(), zoom);
        // The cropped page, now small, is still in view at the top (the next page may fill more
        // of the view and be the current one).
        QWidget* viewport = window_->DocTab()->CurrentPage()->PageScrollArea()->viewport();
        // Scrolling moves the document widget to negative positions, so the negated position is
        // the view's corner in the document: with y at -2400 and a viewport 700 high the view
        // covers 2400 to 3100.
        const QRect view(-doc->x(), -doc->y(), viewport->width(), viewport->height());
        QVERIFY(doc->GetPageWidget(3));
        const QRect page = doc->GetPageWidget(3)->geometry();
        // The page must reach into the view and start no lower than 2 pixels below the view's top.
        QVERIFY2(view.intersects(page) && page.top() <= view.top() + 2,
                 qPrintable(QStringLiteral("page 4 at %1, the view from %2").arg(page.top()).arg(view.top())));
    }

    // The status bar names the page zooming kept.
    void statusBarAfterZoom() {
        // Both zooms are triggered with no events handled in between, unlike in
        // zoomKeepsThePage(), so the second one comes before the first has settled.
        Open(Pages(20));
        QPDFDocument* doc = window_->CurrentDocument();
        doc->GoToPage(9, false);
        QCoreApplication::processEvents();
        Action("actionZoom_In")->trigger();
        Action("actionZoom_In")->trigger();
        QCoreApplication::processEvents();
        // Just the start of the text is compared; what follows the page numbers is free to change.
        QTRY_VERIFY2_WITH_TIMEOUT(StatusText().startsWith(QStringLiteral("Page 10/20")), qPrintable(StatusText()), 60000);
    }

    // The view ticks follow the view: continuous, fit page and fit width.
    void viewTicks() {
        Open(Pages(4));
        QPDFDocument* doc = window_->CurrentDocument();
        QCOMPARE(Action("actionContinuous")->isChecked(), !doc->IsSinglePage());
        Action("actionContinuous")->trigger();
        QCOMPARE(Action("actionContinuous")->isChecked(), !doc->IsSinglePage());
        Action("actionContinuous")->trigger();
        // Two triggers lead back to the state after opening, so this also expects documents to
        // open in the continuous view.
        QVERIFY(!doc->IsSinglePage());
        QVERIFY(Action("actionContinuous")->isChecked());
        Action("actionFit_Page")->trigger();
        QCoreApplication::processEvents();
        QVERIFY(Action("actionFit_Page")->isChecked());
        QVERIFY(!Action("actionFit_Width")->isChecked());
        Action("actionFit_Width")->trigger();
        QCoreApplication::processEvents();
        QVERIFY(Action("actionFit_Width")->isChecked());
        QVERIFY(!Action("actionFit_Page")->isChecked());
        // A zoom step leaves the fitted view, so neither fit may stay ticked.
        Action("actionZoom_In")->trigger();
        QVERIFY(!Action("actionFit_Width")->isChecked());
        QVERIFY(!Action("actionFit_Page")->isChecked());
    }

    // A file that does not open says why.
    void openFailureSaysWhy_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray("") << "The file is empty.";
        QTest::newRow("not a PDF") << QByteArray("this is not a PDF at all\n") << "The file is not a PDF document.";
        QTest::newRow("damaged") << QByteArray("%PDF-1.4\n\x01\x02\x03 binary junk only\n")
                                 << "The file is damaged beyond repair.";
        // These bytes are a marker, not the content of the file: openFailureSaysWhy() sees how
        // they start and builds an encrypted file in their place.
        QTest::newRow("unsupported encryption") << QByteArray("locked by an unknown handler")
                                                << "The file is encrypted in a way this program does not support.";
    }
    void openFailureSaysWhy() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        if (bytes.startsWith("locked by")) {
            // A file encrypted by a security handler of another name.
            const QString locked = dir_.filePath("handler.pdf");
            int code = -1;
            // The filter name is searched for in the raw bytes below, so object streams are off
            // and no object is packed into a compressed stream.
            RunTool("qpdf", {"--object-streams=disable", "--encrypt", "user", "owner", "256", "--", Pages(1), locked},
                    &code);
            QCOMPARE(code, 0);
            QFile in(locked);
            QVERIFY(in.open(QIODevice::ReadOnly));
            bytes = in.readAll();
            // Makes sure the replacement has something to replace; otherwise the file would stay
            // an ordinary locked one and test something else.
            QVERIFY(bytes.contains("/Filter /Standard"));
            // Both names have eight letters, so no byte moves and the offsets in the file's
            // cross-reference table stay right.
            bytes.replace("/Filter /Standard", "/Filter /FooCrypt");
        }
        const QString path = dir_.filePath("broken.pdf");
        QFile f(path);
        // Each row writes the same file name, so the content of the row before is cut off first.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closed before opening, so that all bytes are on disk when the window reads them.
        f.close();
        BoxAnswerer answer;
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 0);
        QVERIFY(!answer.seen.isEmpty());
        QVERIFY2(answer.seen.first().contains(reason), qPrintable(answer.seen.first()));
    }

    // A wrong password is called wrong before the question comes again.
    void wrongPasswordSaidSo() {
        const QString locked = dir_.filePath("locked.pdf");
        int code = -1;
        RunTool("qpdf", {"--encrypt", "user", "owner", "256", "--", Pages(1), locked}, &code);
        QCOMPARE(code, 0);
        // The answers are handed out in order: the first brings the message, the second opens the
        // file.
        QStringList answers{"wrong", "user"};
        // Returning false once the answers are used up ends the questions, so a password refused
        // twice can't keep the test in a loop.
        MainWindow::SetPasswordPrompt([&](QWidget*, const QString&, QString& password) {
            if (answers.isEmpty())
                return false;
            password = answers.takeFirst();
            return true;
        });
        BoxAnswerer answer;
        window_->OpenFile(locked);
        // The prompt refers to local variables of this test, so it must be taken out before they
        // go.
        MainWindow::SetPasswordPrompt(nullptr);
        QCOMPARE(window_->DocTab()->count(), 1);
        // The whole list is compared: one message for one wrong answer, and none for the right
        // one.
        QCOMPARE(answer.seen, QStringList{"The password is incorrect. Please try again."});
    }

    // Help Contents and Home page with no address configured say so and open nothing.
    void helpWithoutAddress_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::newRow("contents") << "actionContents" << "help_url";
        QTest::newRow("home page") << "actionHome_page" << "home_page_url";
    }
    void helpWithoutAddress() {
        QFETCH(QString, action);
        QFETCH(QString, key);
        GlobalSettings::Instance()->SetStringValue(key, QString());
        {
            // The inner scope ends the first answerer before the second one starts. With both
            // alive either could click the box, and the count of the other would be wrong.
            BoxAnswerer answer;
            Action(action)->trigger();
            QCOMPARE(answer.seen.size(), 1);
            QVERIFY2(answer.seen.first().contains("No ") && answer.seen.first().contains(key),
                     qPrintable(answer.seen.first()));
        }
        // A plain http address is the second case: it has to bring one message too, and that
        // message names https.
        GlobalSettings::Instance()->SetStringValue(key, QStringLiteral("http://insecure.example/"));
        BoxAnswerer second;
        Action(action)->trigger();
        QCOMPARE(second.seen.size(), 1);
        QVERIFY2(second.seen.first().contains("https"), qPrintable(second.seen.first()));
    }

    // Each command that hands a file, a folder or a web page to the desktop's opener gives it as
    // the opener's one argument and tells the user, naming it, when no program is set for it.
    void openerSaysWhenNoProgramIsSet_data() {
        // "road" names an action or one of the special cases in the test, "click" the button to
        // press. "target" is the exact argument expected by the opener and "shown" the part that
        // the message must contain. FOLDER and DIR are replaced in the test by real paths.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shown");
        // Must be the language the test sets, as the expected download and news addresses are
        // built from it.
        const QString language = QStringLiteral("en_en");
        // The opener gets the encoded address with %20, while the message shows it readable, with
        // the space.
        QTest::newRow("help contents") << "actionContents" << "" << "https://help.example/a%20b?x=1;y"
                                       << "\"https://help.example/a b?x=1;y\"";
        QTest::newRow("home page") << "actionHome_page" << "" << "https://home.example/" << "\"https://home.example/\"";
        QTest::newRow("initials folder") << "actionOpenFolder_Initials" << "" << "FOLDER" << "FOLDER";
        QTest::newRow("online help") << "online help" << "" << "https://help.tolvane.com/pardeel-help/settings/#General"
                                     << "pardeel-help/settings/#General";
        const QString download = UpdateCheck::DownloadPage(language).toString(QUrl::FullyEncoded);
        const QString news = UpdateCheck::WhatsNewPage(language).toString(QUrl::FullyEncoded);
        QTest::newRow("new version download") << "offer" << "OK" << download << download;
        QTest::newRow("new version news") << "offer" << "What's new" << news << news;
        // The space in the file name shows whether the path reaches the opener in one piece.
        QTest::newRow("external image editor") << "edit image" << "Cancel" << "DIR/img edit.png" << "\"img edit.png\"";
    }
    void openerSaysWhenNoProgramIsSet() {
        QFETCH(QString, road);
        QFETCH(QString, click);
        QFETCH(QString, target);
        QFETCH(QString, shown);
        GlobalSettings::SetLang(GlobalSettings::Instance(), QStringLiteral("en_en"));
        // The space, the '?' and the ';' are characters a shell would treat specially; the address
        // still has to arrive as a single argument.
        GlobalSettings::Instance()->SetStringValue(QStringLiteral("help_url"), QStringLiteral("https://help.example/a b?x=1;y"));
        GlobalSettings::Instance()->SetStringValue(QStringLiteral("home_page_url"), QStringLiteral("https://home.example/"));
        const QString folder = QFileInfo(InitialsFolder()).absoluteFilePath();
        target.replace(QStringLiteral("FOLDER"), folder).replace(QStringLiteral("DIR"), dir_.path());
        shown.replace(QStringLiteral("FOLDER"), QDir::toNativeSeparators(folder));
        const QString image = dir_.filePath(QStringLiteral("img edit.png"));
        // Removed so that the file found after the command was written by this row.
        QFile::remove(image);
        if (road == QLatin1String("edit image")) {
            const QString path = dir_.filePath(QStringLiteral("image.pdf"));
            QVERIFY(WriteImagePage(path));
            Open(path);
            window_->CurrentDocument()->SetEditMode(EditAllObjects);
        }
        // The common start of the messages looked for; it separates them from other boxes the
        // driver sees, such as the offer itself.
        const QString none = QStringLiteral("No program is set to open ");
        // Stands in for the desktop's opener: it writes a complaint to the error output and ends
        // with a code other than 0, as if no program were set.
        OpenerStub stub("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        QVERIFY(stub.IsValid());
        // Made before the command is started, because the menus, dialogs and boxes block until
        // somebody answers them.
        CommandDriver driver(image, click);
        if (road == QLatin1String("online help")) {
            OpenOnlineHelp(QStringLiteral("settings/"), QStringLiteral("#General"));
        } else if (road == QLatin1String("offer")) {
            VersionOffer offer;
            offer.OfferDownload(2);
        } else if (road == QLatin1String("edit image")) {
            auto* page = dynamic_cast<DocPage*>(window_->CurrentDocument()->GetPageWidget(0));
            QVERIFY(page);
            page->LoadShapes();
            page->Model().EnsureObjects();
            // Stays -1 when the page has no image. The index is needed for the selection, since
            // the context menu is asked for with the image selected.
            int found = -1;
            for (int i = 0; i < page->Model().PageObjects().shapes.size(); ++i)
                if (page->Model().PageObjects().shapes[i]->IsImage())
                    found = i;
            QVERIFY(found >= 0);
            page->SelectShapes({found}, found);
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), page->mapToGlobal(QPoint(10, 10)));
            // The menu and the save dialog are answered by the driver while this call runs, which
            // is why the image can be checked directly after it.
            QApplication::sendEvent(page, &menu);
            QVERIFY(QFile::exists(image));
        } else {
            // An action that is not in the form is looked up by name among the window's children.
            QAction* action = Action(road) ? Action(road) : window_->findChild<QAction*>(road);
            QVERIFY(action);
            action->trigger();
        }
        // The opener runs as a separate process, so its record appears some time after the command
        // has returned.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stub.AskedPath()), 60000);
        // Waits until no process object is left below the application, so the opener has ended
        // before its record is read.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 60000);
        // The record holds the number of arguments, then the argument itself.
        QCOMPARE(stub.Asked(), (QStringList{QStringLiteral("1"), target}));
        QTRY_VERIFY_WITH_TIMEOUT(!driver.seen.filter(none).isEmpty(), 60000);
        const QStringList told = driver.seen.filter(none);
        // The user is told once, not once per attempt or per layer.
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(shown), qPrintable(told.first()));
    }

    // Edit > Undo is on right after each page organisation command, and takes it back.
    void undoAfterPageCommands_data() {
        // "pages" is the count after the command on a document of four: 4 - 1 for delete and
        // extract, 4 + 1 for the blank page, 4 + 2 for the two inserted pages, and 4 where pages
        // are moved, turned or exchanged.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("pages");
        QTest::newRow("delete") << "delete" << 3;
        QTest::newRow("insert blank") << "insert blank" << 5;
        QTest::newRow("insert from file") << "insert file" << 6;
        QTest::newRow("move") << "move" << 4;
        QTest::newRow("rotate") << "rotate" << 4;
        QTest::newRow("replace") << "replace" << 4;
        QTest::newRow("extract and delete") << "extract" << 3;
    }
    void undoAfterPageCommands() {
        QFETCH(QString, command);
        QFETCH(int, pages);
        Open(Pages(4));
        QTabPage* tab = window_->DocTab()->CurrentPage();
        QPDFDocument* doc = window_->CurrentDocument();
        QAction* undo = Action(QStringLiteral("actionUndo"));
        // Nothing to undo after opening, so the enabled state seen later comes from the command.
        QVERIFY(!undo->isEnabled());
        BoxAnswerer answer;
        if (command == QLatin1String("delete")) {
            QVERIFY(DocumentPanels::ForTab(tab)->Pages()->DeletePageList({1}));
        } else if (command == QLatin1String("insert blank")) {
            PageOrganisation::InsertBlankPageRun(tab, 1, 1, 612, 792, CFX_FloatRect(0, 0, 612, 792));
        } else if (command == QLatin1String("insert file")) {
            QCOMPARE(PageOrganisation::InsertFiles(tab, 3, {{Pages(2), QStringLiteral("1-2")}}, false, false),
                     QStringList());
        } else if (command == QLatin1String("move")) {
            QVERIFY(PageOrganisation::MovePageList(tab, {0}, 4, true));
        } else if (command == QLatin1String("rotate")) {
            PageOrganisation::RotatePageList(tab, {0, 2}, 1);
        } else if (command == QLatin1String("replace")) {
            DocumentPanels::ForTab(tab)->Pages()->ReplacePagesFromOtherDoc(1, Pages(2), QStringLiteral("1"),
                                                                           0);
        } else {
            PageOrganisation::ExtractRequest request;
            request.path = dir_.filePath(QStringLiteral("extracted.pdf"));
            request.pages = {1};
            // Extracting alone leaves the document as it is; deleting afterwards is the part that
            // undo takes back.
            request.deleteAfter = true;
            QString failed;
            QVERIFY2(PageOrganisation::RunExtract(tab, request, &failed), qPrintable(failed));
        }
        QCOMPARE(doc->PageCount(), pages);
        QVERIFY(undo->isEnabled());
        undo->trigger();
        QCOMPARE(doc->PageCount(), 4);
        // One undo has to take back the whole command: after inserting two pages the count goes
        // from 6 to 4 in a single step and nothing remains to be undone. Where the count is 4
        // throughout, the state of the action carries the check.
        QVERIFY(!undo->isEnabled());
    }

    // Closes the tabs while boxes can still be answered, then destroys the window while the
    // temporary folder still exists.
    void cleanupTestCase() {
        BoxAnswerer answer;
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
        window_.reset();
    }

private:
    // The label is found by the start of its text, as no name is used. Without such a label the
    // result is empty, and the waiting checks go on asking until their time runs out.
    QString StatusText() {
        for (QLabel* label : window_->Form()->statusBar->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Page ")))
                return label->text();
        return QString();
    }
    // Qt tells apart the button that caused an event and the buttons held after it. A move has no
    // causing button, so "buttons" alone marks it as a drag; press and release are caused by the
    // left one.
    static void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Press and release at the same spot, sent directly to the widget, so the position of the real
    // cursor and overlapping windows play no part.
    static void SendMouseClick(QWidget* w, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
};

// Creates the QApplication and runs the private slots in the order of their declaration, with the
// functions ending in _data supplying rows to the test of the same name.
QTEST_MAIN(TestMainWindowViewState)
#include "tst_mainwindow_viewstate.moc"
