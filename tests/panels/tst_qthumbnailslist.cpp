/*
 * Drives the thumbnail list with synthetic keys, mouse events and drags, and checks its cell
 * sizes, grid, selection, drop decisions and automatic scrolling. Most tests build a list through
 * MakeList inside a plain widget that stands for the scroll viewport, then read the result from
 * the list's getters or from signal spies. The list only announces moves, insertions and deletions
 * by signals, so no document is needed behind it. The stored cell size and the temporary folder
 * are shared state: the first is cleared before each test, the second is set once before the first
 * test.
 */
#include <QAction>
#include <QDragEnterEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "engine/api/fpdfview.h"
#include "panels/pagedragfile.h"
#include "panels/qthumbnailslist.h"
#include "tests/document/controllerfixtures.h"

namespace {

// Makes a list of blank records. The pages are appended before the current index is set, so that
// the index names an existing page, and the layout comes last because it gives the items the
// positions that CellCentre and the drag tests read. The height of 10 is only a start value: the
// layout sets it from the number of rows. An empty list may be given -1 as its current page.
QThumbnailsList* MakeList(QWidget* viewport, int count, int width, int current = 0) {
    // The viewport is the parent and deletes the list, so the tests never delete it themselves and
    // must keep the viewport alive as long as they use the list.
    auto* list = new QThumbnailsList(viewport, nullptr);
    list->resize(width, 10);
    for (int i = 0; i < count; ++i)
        list->AppendThumbnail(false);
    list->SetCurrentIndex(current);
    list->UpdateLayout(false);
    return list;
}

// The point is in the list's own coordinates, as QTest::mouseClick expects. The item's position
// already includes the margin of 2 pixels, so the point lies 2 pixels past the exact centre, still
// well inside the cell.
QPoint CellCentre(const QThumbnailsList* list, int index) {
    const ThumbnailItem& item = list->Item(index);
    return QPoint(item.x + list->CellSize() / 2, item.y + list->CellSize() / 2);
}

// Hands the key straight to the list, without needing keyboard focus. No release follows, so Ctrl
// or Shift counts as held for later clicks until another modifier key replaces it or
// ResetKeyModifiers is called.
void SendKey(QThumbnailsList* list, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    list->HandleKey(&event);
}

// Returns page indices counted from 0, in the order the list reports them; the comparisons in the
// tests depend on that order as well as on the pages.
QList<int> Selected(const QThumbnailsList* list) {
    QList<int> pages;
    list->SelectedPages(pages);
    return pages;
}

}  // namespace

class TestThumbnailsList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The dragged pages' file lives in the private temporary folder, which other test
        // programs running at the same time share: this program gets a folder of its own.
        QVERIFY(tmp_.isValid());
        // Qt takes its temporary folder from TMPDIR on Unix, so this has to happen before a test
        // asks for the path of the dragged pages' file.
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        FPDF_InitLibrary();
    }
    // Runs before each test and each data row. Without it a size stored by
    // storedSizeIsClampedAndMenuFollows would become the starting size of the lists made after it.
    void init() { GlobalSettings::Instance()->Remove(QStringLiteral("thumbnail_page_size")); }

    // The expected sizes grow with the resolution: a default of 200 at 96 dpi becomes 200 * 144 /
    // 96 = 300 at 144 dpi.
    void sizesByResolution_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("byDefault");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("strip");
        QTest::newRow("96") << 96 << 60 << 200 << 547 << 14;
        QTest::newRow("144") << 144 << 90 << 300 << 820 << 21;
        // With the floor of 72 dpi the default is 200 * 72 / 96 = 150; scaled from 50 dpi it would
        // be about 104.
        QTest::newRow("below 72 counts as 72") << 50 << 45 << 150 << 410 << 10;
        // In proportion the strip would be about 43 pixels wide here, but it stops at 30. The cell
        // sizes have no such cap: 200 * 300 / 96 = 625.
        QTest::newRow("strip capped") << 300 << 188 << 625 << 1708 << 30;
    }
    void sizesByResolution() {
        QFETCH(int, dpi);
        const QThumbnailsList::Sizes s = QThumbnailsList::SizesForDpi(dpi);
        QTEST(s.minimum, "minimum");
        QTEST(s.byDefault, "byDefault");
        QTEST(s.maximum, "maximum");
        QTEST(s.strip, "strip");
    }

    // The expected sizes follow a step of one third, rounded down. Enlarging adds 66 to 200, 88 to
    // 266 and 118 to 354; from 472 the step would lead to 629, so the maximum of 547 is taken.
    // Reducing takes 66 from 200, 44 from 134 and 30 from 90, which lands exactly on the minimum
    // of 60.
    void resizeSteps() {
        QList<int> enlarged{200};
        // Ends only because each step below the maximum makes the cell larger; a step that stood
        // still would keep this loop running.
        while (enlarged.last() < 547)
            enlarged << QThumbnailsList::NextCellSize(enlarged.last(), true, 60, 547);
        QCOMPARE(enlarged, (QList<int>{200, 266, 354, 472, 547}));
        QList<int> reduced{200};
        while (reduced.last() > 60)
            reduced << QThumbnailsList::NextCellSize(reduced.last(), false, 60, 547);
        QCOMPARE(reduced, (QList<int>{200, 134, 90, 60}));
        // At a limit the size stays as it is, so a further step is harmless.
        QCOMPARE(QThumbnailsList::NextCellSize(547, true, 60, 547), 547);
        QCOMPARE(QThumbnailsList::NextCellSize(60, false, 60, 547), 60);
    }

    void storedSizeIsClampedAndMenuFollows_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("atMaximum");
        QTest::addColumn<bool>("atMinimum");
        QTest::newRow("too large") << QVariant(5000) << true << false;
        QTest::newRow("zero") << QVariant(0) << false << true;
        QTest::newRow("negative") << QVariant(-40) << false << true;
        // Text that is no number must not end up as 0, which would clamp to the minimum: the row
        // expects a size strictly between the two limits.
        QTest::newRow("not a number") << QVariant(QStringLiteral("big")) << false << false;
    }
    void storedSizeIsClampedAndMenuFollows() {
        QFETCH(QVariant, stored);
        QFETCH(bool, atMaximum);
        QFETCH(bool, atMinimum);
        // Stored before the list is made, so that the new list meets the value when it settles its
        // size.
        GlobalSettings::Instance()->SetValue(QStringLiteral("thumbnail_page_size"), stored);
        QWidget viewport;
        QThumbnailsList* list = MakeList(&viewport, 3, 100);
        QVERIFY(list->CellSize() >= list->MinimumCellSize() && list->CellSize() <= list->MaximumCellSize());
        QCOMPARE(list->CellSize() == list->MaximumCellSize(), atMaximum);
        QCOMPARE(list->CellSize() == list->MinimumCellSize(), atMinimum);
        QMenu* menu = list->ContextMenu();
        QCOMPARE(menu->actions().at(0)->isEnabled(), !atMaximum);  // Enlarge
        QCOMPARE(menu->actions().at(1)->isEnabled(), !atMinimum);  // Reduce
        // A step is stored.
        list->ChangeThumbnailsSize(!atMaximum);
        // The step goes in the direction that has room: a list at its maximum is reduced, the
        // others are enlarged. The setting must then hold the new size and no longer the value the
        // row stored.
        QCOMPARE(GlobalSettings::Instance()->Value(QStringLiteral("thumbnail_page_size")).toInt(), list->CellSize());
    }

    // Widths are given in cells and not in pixels, because the cell size depends on the resolution
    // of the screen the test runs on.
    void layout_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("widthInCells");
        QTest::addColumn<int>("columns");
        // Even an empty list counts one column, which keeps the division by the column count
        // valid.
        QTest::newRow("empty") << 0 << 2.5 << 1;
        QTest::newRow("narrower than a cell") << 3 << 0.25 << 1;
        QTest::newRow("two columns") << 5 << 2.25 << 2;
        QTest::newRow("three columns") << 7 << 3.0 << 3;
    }
    void layout() {
        QFETCH(int, count);
        QFETCH(double, widthInCells);
        QFETCH(int, columns);
        QWidget viewport;
        // A short-lived list without a parent, made only to learn the cell size on this screen
        // before the real list gets its width.
        const int probe = QThumbnailsList(nullptr, nullptr).CellSize();
        QThumbnailsList* list = MakeList(&viewport, count, int(probe * widthInCells));
        const int cell = list->CellSize();
        // Division rounded up: 5 pages in 2 columns give (5 + 1) / 2 = 3 rows. With no pages it
        // gives 0 rows, so the expected height is just 1.
        const int rows = (count + columns - 1) / columns;
        QCOMPARE(cell, probe);
        QCOMPARE(list->height(), rows * cell + 1);
        // A single page never counts as several columns, however wide the list is.
        QCOMPARE(list->IsMultiColumn(), columns > 1 && count > 1);
        for (int i = 0; i < count; ++i) {
            // Pages fill a row from the left before the next row starts: in two columns page 3
            // stands in column 1 of row 1, at (cell + 2, cell + 2).
            QCOMPARE(list->Item(i).x, (i % columns) * cell + 2);
            QCOMPARE(list->Item(i).y, (i / columns) * cell + 2);
        }
        // A click where the first page would stand must not select a page that does not exist.
        if (count == 0) {
            QVERIFY(Selected(list).isEmpty());
            QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, 0));
            QVERIFY(Selected(list).isEmpty());
        }
    }

    void removing() {
        QWidget viewport;
        QThumbnailsList* list = MakeList(&viewport, 4, 200, 3);
        // The removed page is both the last and the current one, so the current index has to fall
        // back from 3 to 2 to stay within the list.
        list->RemoveThumbnail(3);
        QCOMPARE(list->Count(), 3);
        QCOMPARE(list->CurrentIndex(), 2);
        // An index past the end is ignored.
        list->RemoveThumbnail(17);
        QCOMPARE(list->Count(), 3);
        QThumbnailsList* empty = MakeList(&viewport, 0, 200, -1);
        empty->RemoveThumbnail(0);
        QCOMPARE(empty->Count(), 0);
        // Moving records.
        list->MovePageRecord(0, 2);
        // A target outside the three remaining records must neither add nor lose one.
        list->MovePageRecord(0, 9);
        QCOMPARE(list->Count(), 3);
    }

    // One list goes through all the steps, and each step starts from the selection, current page
    // and held key the former one left. Changing the order changes the expected values.
    void clickSelection() {
        QWidget viewport;
        QThumbnailsList* list = MakeList(&viewport, 8, 200, 0);
        QSignalSpy gotoSpy(list, &QThumbnailsList::signalGotoPage);
        // Plain click: only the current page.
        QTest::mouseClick(list, Qt::LeftButton, {}, CellCentre(list, 2));
        QCOMPARE(list->CurrentIndex(), 2);
        QCOMPARE(Selected(list), QList<int>{2});
        QCOMPARE(gotoSpy.last().at(0).toInt(), 2);
        // Ctrl-click adds a page and makes it current; on a selected page it removes it.
        SendKey(list, Qt::Key_Control);
        QTest::mouseClick(list, Qt::LeftButton, {}, CellCentre(list, 5));
        QCOMPARE(Selected(list), (QList<int>{2, 5}));
        QCOMPARE(list->CurrentIndex(), 5);
        // Page 5 became current with the click before, so it is what remains when page 2 is taken
        // out.
        QTest::mouseClick(list, Qt::LeftButton, {}, CellCentre(list, 2));
        QCOMPARE(Selected(list), QList<int>{5});
        // Ctrl-click on the current page changes nothing visible.
        QTest::mouseClick(list, Qt::LeftButton, {}, CellCentre(list, 5));
        QCOMPARE(Selected(list), QList<int>{5});
        // Shift while Ctrl was held: Shift alone is in effect; the range in either direction.
        SendKey(list, Qt::Key_Shift);
        // The range runs from the current page 5 to the clicked one, and the current page stays
        // where it is. That is why the next click, on 7, gives 5 to 7: it replaces the former
        // range and does not extend it.
        QTest::mouseClick(list, Qt::LeftButton, {}, CellCentre(list, 1));
        QCOMPARE(Selected(list), (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(list->CurrentIndex(), 5);
        QTest::mouseClick(list, Qt::LeftButton, {}, CellCentre(list, 7));
        QCOMPARE(Selected(list), (QList<int>{5, 6, 7}));
        // Without this Shift would still be in effect, and the next click would select the range
        // from 5 to 4.
        list->ResetKeyModifiers();
        // A plain click leaves the page alone selected; the second press of a double click
        // does nothing more.
        QTest::mouseClick(list, Qt::LeftButton, {}, CellCentre(list, 4));
        // Aimed at another page than the selected one, so that a reaction to the event would show
        // in the selection.
        QMouseEvent twice(QEvent::MouseButtonDblClick, CellCentre(list, 6), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list, &twice);
        QCOMPARE(Selected(list), QList<int>{4});
        QCOMPARE(list->CurrentIndex(), 4);
        // Select All and Delete.
        list->SelectAll();
        QCOMPARE(Selected(list).size(), 8);
        QSignalSpy deleteSpy(list, &QThumbnailsList::deletePages);
        SendKey(list, Qt::Key_Delete);
        QCOMPARE(deleteSpy.size(), 1);
    }

    // Both directions must select the same pages, so the list may not rely on the press being the
    // upper left corner.
    void bandSelection_data() {
        QTest::addColumn<bool>("reversed");
        QTest::newRow("down and right") << false;
        QTest::newRow("up and left") << true;
    }
    void bandSelection() {
        QFETCH(bool, reversed);
        QWidget viewport;
        QThumbnailsList* list = MakeList(&viewport, 6, 200, 0);
        const int cell = list->CellSize();
        // From the gap beside page 2's image to beside page 4's image.
        QPoint a(5, list->Item(1).y + cell / 2), b(cell - 5, list->Item(3).y + cell / 2);
        QPoint from = reversed ? b : a, to = reversed ? a : b;
        QTest::mousePress(list, Qt::LeftButton, {}, from);
        // Built by hand so that it reports the left button as held, which is what makes a move
        // part of a drag.
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        QTest::mouseRelease(list, Qt::LeftButton, {}, to);
        // The band crosses pages 1 to 3 only. Page 0 is there because it is the current page, and
        // the current page stays selected; for the same reason it is what remains after the empty
        // band below.
        QCOMPARE(Selected(list), (QList<int>{0, 1, 2, 3}));
        // A band of no extent clears the selection.
        QTest::mouseClick(list, Qt::LeftButton, {}, a);
        QCOMPARE(Selected(list), QList<int>{0});
    }

    void editingDisabledBlocksBandAndActions() {
        QWidget viewport;
        QThumbnailsList* list = MakeList(&viewport, 3, 200, 0);
        QSignalSpy buttons(list, &QThumbnailsList::setEnabledEditingButtons);
        list->SetEditingEnabled(false, true);
        QCOMPARE(buttons.last().at(0).toBool(), false);
        const QList<QAction*> actions = list->ContextMenu()->actions();
        // Separators are left out, as they are actions too and would distort the count.
        int enabled = 0;
        for (QAction* action : actions)
            enabled += !action->isSeparator() && action->isEnabled() ? 1 : 0;
        QCOMPARE(enabled, 4);  // Enlarge, Reduce, Print, Select All
    }

    // Page 0 is current and so is the page dragged in the rows marked own. A move names the page
    // dropped on and whether to go after it, while an insertion names the gap: after page 2 means
    // position 3. Rows with an empty signal are drops that would change nothing.
    void dropDecisions_data() {
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("yInImage");  // -1 top quarter, 0 middle, 1 bottom quarter
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("own, before a page") << true << 3 << -1 << "move" << QVariantList{3, false};
        QTest::newRow("own, after a page") << true << 3 << 1 << "move" << QVariantList{3, true};
        QTest::newRow("own, replace") << true << 2 << 0 << "replace-own" << QVariantList{2};
        QTest::newRow("own, onto the dragged page") << true << 0 << 0 << "" << QVariantList{};
        // The gap before page 1 is the place right after page 0, where the dragged page already
        // stands.
        QTest::newRow("own, gap the page fills") << true << 1 << -1 << "" << QVariantList{};
        QTest::newRow("file, before") << false << 2 << -1 << "insert" << QVariantList{2};
        QTest::newRow("file, after") << false << 2 << 1 << "insert" << QVariantList{3};
        QTest::newRow("file, replace") << false << 2 << 0 << "replace-file" << QVariantList{2};
    }
    void dropDecisions() {
        QFETCH(bool, own);
        QFETCH(int, target);
        QFETCH(int, yInImage);
        QFETCH(QString, signal);
        QFETCH(QVariantList, arguments);
        QTemporaryDir dir;
        const QString ownPath = dir.filePath("own.pdf"), otherPath = dir.filePath("other.pdf");
        QVERIFY(WriteFixturePdf(ownPath, NumberedPages(5)));
        QVERIFY(WriteFixturePdf(otherPath, NumberedPages(3)));
        QWidget viewport;
        viewport.resize(200, 5000);
        QThumbnailsList* list = MakeList(&viewport, 5, 200, 0);
        // The list compares the dragged file with this path to tell a drag of its own pages from a
        // foreign file.
        list->SetFilePath(ownPath);
        QSignalSpy move(list, &QThumbnailsList::movePagesByDragging);
        QSignalSpy replaceOwn(list, &QThumbnailsList::replacePagesInCurDoc);
        QSignalSpy insert(list, &QThumbnailsList::insertPagesByDragging);
        QSignalSpy replaceFile(list, &QThumbnailsList::replacePagesFromOtherDoc);

        // Declared before the events because they keep only a pointer to it.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(own ? ownPath : otherPath)});
        // The list works out on entering what is being dragged, so this event has to come before
        // the move and the drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        QVERIFY(list->IsFileAccepted());
        QCOMPARE(list->IsOwnDocumentDrag(), own);
        const QRect image = list->ItemImageRect(target);
        // Three pixels from an edge lie well within the outer quarter of the image, which means
        // before or after; the centre means replace.
        const int y = yInImage < 0 ? image.top() + 3 : yInImage > 0 ? image.bottom() - 3 : image.center().y();
        const QPoint at(image.center().x(), y);
        QDragMoveEvent moveEvent(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &moveEvent);
        // A drop without effect is refused during the move already, so the user sees it before
        // letting go.
        QCOMPARE(moveEvent.isAccepted(), !signal.isEmpty());
        // Sent even when the move was refused, to show that such a drop emits nothing either.
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &drop);
        // All four spies are checked in each row, so a drop that announces two operations at once
        // fails as well.
        QCOMPARE(move.size(), signal == "move" ? 1 : 0);
        QCOMPARE(replaceOwn.size(), signal == "replace-own" ? 1 : 0);
        QCOMPARE(insert.size(), signal == "insert" ? 1 : 0);
        QCOMPARE(replaceFile.size(), signal == "replace-file" ? 1 : 0);
        if (signal == "move") {
            QCOMPARE(move[0][0].value<QList<int>>(), QList<int>{0});
            QCOMPARE(move[0][1].toInt(), arguments[0].toInt());
            QCOMPARE(move[0][2].toBool(), arguments[1].toBool());
        } else if (signal == "replace-own") {
            QCOMPARE(replaceOwn[0][0].toInt(), arguments[0].toInt());
        } else if (signal == "insert") {
            // A plain file: its own page range and the offset 0.
            QCOMPARE(insert[0][0].toString(), otherPath);
            QCOMPARE(insert[0][1].toString(), QStringLiteral("1-3"));
            QCOMPARE(insert[0][2].toInt(), arguments[0].toInt());
            QCOMPARE(insert[0][3].toInt(), 0);
        } else if (signal == "replace-file") {
            QCOMPARE(replaceFile[0][0].toInt(), arguments[0].toInt());
            QCOMPARE(replaceFile[0][2].toString(), QStringLiteral("1-3"));
        }
    }

    // The drag names a source of 9 pages, while the page file holds only 2. The range "1-2" and
    // the path in the signal therefore prove that the list read the page file and not the dragged
    // document.
    void pageDragFromAnotherDocumentUsesThePageFile() {
        QTemporaryDir dir;
        const QString ownPath = dir.filePath("own.pdf"), sourcePath = dir.filePath("source.pdf");
        QVERIFY(WriteFixturePdf(ownPath, NumberedPages(3)));
        QVERIFY(WriteFixturePdf(sourcePath, NumberedPages(9)));
        const QString pageFile = PageDragFilePath();
        QVERIFY(!pageFile.isEmpty());
        QVERIFY(WriteFixturePdf(pageFile, NumberedPages(2)));
        QWidget viewport;
        viewport.resize(200, 5000);
        QThumbnailsList* list = MakeList(&viewport, 3, 200, 0);
        list->SetFilePath(ownPath);
        QSignalSpy insert(list, &QThumbnailsList::insertPagesByDragging);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(sourcePath)});
        mime.setData("application/x-jxv-thumbnails-drag", "true");
        // The offset travels as text and comes back as the last argument of the signal.
        mime.setData("application/x-jxv-thumbnails-drag-offset", "1");
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        const QPoint at(list->ItemImageRect(1).center().x(), list->ItemImageRect(1).top() + 2);
        QDragMoveEvent moveEvent(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &moveEvent);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &drop);
        // Removed before the checks, because a failing QCOMPARE leaves the function at once and
        // the file would stay behind.
        QFile::remove(pageFile);
        QCOMPARE(insert.size(), 1);
        QCOMPARE(insert[0][0].toString(), pageFile);
        QCOMPARE(insert[0][1].toString(), QStringLiteral("1-2"));
        QCOMPARE(insert[0][2].toInt(), 1);
        QCOMPARE(insert[0][3].toInt(), 1);
    }

    void dragHelpers() {
        // The offset is the place of the page within the dragged pages, not its page number: 6 is
        // at place 2 of {1, 2, 6, 8}. A page that is not among them gives -1.
        QCOMPARE(QThumbnailsList::DragOffset({4}, 4), 0);
        QCOMPARE(QThumbnailsList::DragOffset({1, 2, 6, 8}, 6), 2);
        QCOMPARE(QThumbnailsList::DragOffset({1, 2}, 6), -1);
        // Image from 17 to 187: quarters at 59 and 144.
        QCOMPARE(QThumbnailsList::DropZone(17, 187, 59), 0);
        // The borders are not symmetric: 59 still belongs to the upper zone, while 144 already
        // belongs to the lower one.
        QCOMPARE(QThumbnailsList::DropZone(17, 187, 60), 1);
        QCOMPARE(QThumbnailsList::DropZone(17, 187, 143), 1);
        QCOMPARE(QThumbnailsList::DropZone(17, 187, 144), 2);
    }

    void autoScrollNearTheTop() {
        QWidget viewport;
        viewport.resize(200, 300);
        QThumbnailsList* list = MakeList(&viewport, 10, 200, 0);
        // Puts 40 pixels of the list above the viewport, the distance there is to scroll back.
        list->move(0, -40);
        list->StartAutoScroll(10);
        QCOMPARE(list->AutoScrollInterval(), 100);
        list->DragMoveEvent();
        // Each drag move first raises the step by one and then shifts the list by it: -40 + 11 =
        // -29, then -29 + 12 = -17, then -4. The next step of 14 would overshoot, so the list
        // stops at 0.
        QCOMPARE(list->AutoScrollStep(), 11);
        QCOMPARE(list->AutoScrollInterval(), 97);
        QCOMPARE(list->y(), -29);
        list->DragMoveEvent();
        QCOMPARE(list->y(), -17);
        list->DragMoveEvent();
        list->DragMoveEvent();
        QCOMPARE(list->y(), 0);
        list->DragMoveEvent();
        QCOMPARE(list->y(), 0);
    }

private:
    // Lives as long as the test object and deletes its folder with it, so TMPDIR stays valid
    // through all the tests.
    QTemporaryDir tmp_;
};

QTEST_MAIN(TestThumbnailsList)
#include "tst_qthumbnailslist.moc"
