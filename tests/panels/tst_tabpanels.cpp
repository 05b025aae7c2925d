// The side panels as the main window drives them: Find Next and Find Previous from the find box
// and the keyboard, the left panel commands, attachments opened from a tab, and the banners of a
// tab page (hidden layers, protected document).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "app/util/notavailable.h"
#include "app/util/uitext.h"
#include "document/editmode.h"
#include "document/pagewidget.h"
#include "mainwindow/findbox.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/messageboard.h"
#include "pageview/annottextedit.h"
#include "pageview/docpage.h"
#include "panels/bookmarksform.h"
#include "panels/documentpanels.h"
#include "panels/layerform.h"
#include "panels/mainwindowpanels.h"
#include "panels/objecttreeview.h"
#include "panels/qattachment.h"
#include "panels/qbookmarkstree.h"
#include "panels/qthumbnailslist.h"
#include "panels/searchformtab.h"
#include "panels/searchlineedit.h"
#include "panels/signatureformtab.h"
#include "panels/thumbnailform.h"
#include "panels/thumbnailpages.h"
#include "tabs/appsession.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/scrollarea.h"
#include "tests/support/modalhelpers.h"
#include "tests/support/openerstub.h"
#include "tests/support/testfiles.h"

namespace {

bool HasBanner(MessageBoard* board, MessageType type) {
    for (MessageBase* m : board->ShownMessages())
        if (m->Type() == type)
            return true;
    return false;
}

}  // namespace

class TestTabPanels : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;

    QString Write(const QString& name, const QVector<FixturePage>& pages, const QByteArray& catalog = QByteArray(),
                  const QList<QByteArray>& objects = {}) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        return WriteFixturePdf(path, pages, catalog, objects) ? path : QString();
    }
    // A stub desktop opener first on PATH (in folder `name`) records what it is given in
    // `record`; returns the PATH before, empty when the stub could not be written.
    QByteArray InstallOpenerStub(const QString& name, const QString& record) {
        const QString bin = dir_.filePath(name);
        QDir().mkpath(bin);
        QFile stub(bin + "/xdg-open");
        if (!stub.open(QIODevice::WriteOnly))
            return QByteArray();
        stub.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
        stub.close();
        stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + oldPath);
        return oldPath;
    }
    DocumentPanels* Panels() { return DocumentPanels::ForTab(window_->DocTab()->CurrentPage()); }
    QPDFDocument* Document() { return window_->CurrentDocument(); }
    SearchLineEdit* FindField() { return window_->findChild<SearchLineEdit*>(QStringLiteral("find_line_edit")); }
    void Open(const QString& path) {
        window_->OpenFile(path);
        QVERIFY(Document());
        QTRY_COMPARE_WITH_TIMEOUT(Panels()->Thumbnails()->Count(), Document()->PageCount(), 60000);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        AttachDocumentPanels(window_.get());
        window_->resize(1100, 800);
        window_->show();
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
        QApplication::setActiveWindow(window_.get());
        QVERIFY(FindField());
        QVERIFY(window_->GetFindBox());
    }

    void init() {
        BoxAnswerer answer(tr("Close Without Saving"));
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
    }

    // Find Next walks forward through the hits, Find Previous back; the text is lower-cased
    // unless the box asks for a case-sensitive search, and a miss names the text as searched.
    void findNextAndPreviousFromTheFindBox() {
        Open(Write("find.pdf", NumberedPages(3)));
        SearchLineEdit* field = FindField();
        field->setText(QStringLiteral("ALPHA"));
        QList<int> pages;
        for (int i = 0; i < 3; ++i) {
            window_->Form()->actionFind_Next->trigger();
            pages << Document()->CurrentPage();
        }
        QCOMPARE(pages, QList<int>({0, 1, 2}));
        window_->Form()->actionFind_Previous->trigger();
        QCOMPARE(Document()->CurrentPage(), 1);

        {
            BoxAnswerer answer(QStringLiteral("OK"));
            field->setText(QStringLiteral("ZZZ"));
            window_->Form()->actionFind_Next->trigger();
            QCOMPARE(answer.seen, QStringList({QStringLiteral("Can't find : zzz")}));
        }
        {
            BoxAnswerer answer(QStringLiteral("OK"));
            field->setText(QStringLiteral("ALPHA"));
            field->CaseSensitiveAction()->setChecked(true);
            window_->Form()->actionFind_Next->trigger();
            field->CaseSensitiveAction()->setChecked(false);
            QCOMPARE(answer.seen, QStringList({QStringLiteral("Can't find : ALPHA")}));
        }
        // An empty box only takes the focus: no search, no message.
        field->clear();
        BoxAnswerer none(QStringLiteral("OK"));
        window_->Form()->actionFind_Next->trigger();
        QTest::qWait(100);
        QCOMPARE(Document()->CurrentPage(), 1);
        QVERIFY(none.seen.isEmpty());
    }

    // F3 and Shift+F3 reach Find Next and Find Previous, and Return in the box is Find Next.
    void findKeys() {
        Open(Write("keys.pdf", NumberedPages(3)));
        FindField()->setText(QStringLiteral("alpha"));
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        window_->setFocus();
        QTest::keyClick(window_.get(), Qt::Key_F3);
        QTest::keyClick(window_.get(), Qt::Key_F3);
        QCOMPARE(Document()->CurrentPage(), 1);
        QTest::keyClick(window_.get(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Document()->CurrentPage(), 0);
        QTest::keyClick(FindField(), Qt::Key_Return);
        QCOMPARE(Document()->CurrentPage(), 1);
    }

    // After a search of the Search panel, F3 and Shift+F3 walk that search's hits, the find box
    // left empty; every hit of a shown page is marked, the current one as the text selection.
    void findKeysContinueThePanelSearch() {
        QVector<FixturePage> pages;
        for (int i = 0; i < 3; ++i)
            pages.append({QSizeF(612, 792), QStringLiteral("alpha %1 beta alpha").arg(i + 1)});
        Open(Write("panelkeys.pdf", pages));
        FindField()->clear();
        Panels()->Search()->SearchDocument(QStringLiteral("alpha"), false, false, false);
        QCOMPARE(Panels()->Search()->Hits().size(), 6);
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        window_->setFocus();
        auto* first = qobject_cast<DocPage*>(Document()->GetPageWidget(0));
        QVERIFY(first);
        QCOMPARE(first->SearchMarks().size(), 2);
        QList<int> visited;
        QList<QRect> currents;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window_.get(), Qt::Key_F3);
            visited << Document()->CurrentPage();
            auto* page = qobject_cast<DocPage*>(Document()->GetPageWidget(Document()->CurrentPage()));
            QVERIFY(page);
            QCOMPARE(page->SelectedText(), QStringLiteral("alpha"));
        }
        QCOMPARE(visited, (QList<int>{0, 0, 1}));
        QTest::keyClick(window_.get(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Document()->CurrentPage(), 0);
        QCOMPARE(first->SelectedText(), QStringLiteral("alpha"));
        // On page 1 the second hit is current: its mark is the selection's colour, the first hit's
        // mark another, and both differ from the paper.
        const QVector<QRect> marks = first->SearchMarks();
        QCOMPARE(marks.size(), 2);
        first->repaint();
        const QImage shot = first->grab().toImage();
        const double zoom = Document()->GetZoom();
        // The commonest colour of an area: the paper, or the mark over it, between the letters.
        auto colourIn = [&](const QRect& r) {
            QMap<QRgb, int> counts;
            for (int y = int(r.top() * zoom) + 1; y < int(r.bottom() * zoom); ++y)
                for (int x = int(r.left() * zoom) + 1; x < int(r.right() * zoom); ++x)
                    ++counts[shot.pixel(x, y)];
            QRgb best = 0;
            for (auto it = counts.begin(); it != counts.end(); ++it)
                if (it.value() > counts.value(best))
                    best = it.key();
            return QColor(best);
        };
        const QColor other = colourIn(marks[0]), current = colourIn(marks[1]);
        const QColor paper = colourIn(marks[0].translated(0, marks[0].height() * 3));
        QVERIFY2(other != paper && current != paper && other != current,
                 qPrintable(QStringLiteral("paper %1, other hit %2, current hit %3")
                                .arg(paper.name(), other.name(), current.name())));
        // A new text in the find box starts a search of its own.
        FindField()->setText(QStringLiteral("beta"));
        QTest::keyClick(window_.get(), Qt::Key_F3);
        QCOMPARE(Document()->CurrentPage(), 0);
        QCOMPARE(first->SelectedText(), QStringLiteral("beta"));
        QCOMPARE(first->SearchMarks().size(), 1);
        FindField()->clear();
    }

    // A typewriter placed in the window opens its editor with the keyboard: the text property
    // panel that opens beside the pages does not take the typing away.
    void typewriterEditorTakesTheKeys() {
        // A user who keeps the Object Inspector closed.
        GlobalSettings::Instance()->SetValue(QStringLiteral("show ObjectInspector"), false);
        Open(Write("typewriter.pdf", NumberedPages(1)));
        GlobalSettings::Instance()->SetValue(QStringLiteral("show ObjectInspector"), true);
        QVERIFY(!Panels()->IsObjectInspectorOpen());
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window_->DocTab()->CurrentPage()->IsInitialViewDone(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(Document()->GetPageWidget(0) && Document()->GetPageWidget(0)->isVisible(), 60000);
        // A fitted page, as at the first start: anything that narrows the pages changes the zoom.
        window_->Form()->ActionByName(QStringLiteral("actionFit_Width"))->trigger();
        QCoreApplication::processEvents();
        window_->Form()->ActionByName(QStringLiteral("actionTypewriter_Comment"))->trigger();
        auto* page = qobject_cast<DocPage*>(Document()->GetPageWidget(0));
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() / 4, page->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(page->GetAnnotTextEditor(), 60000);
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus == page->GetAnnotTextEditor(),
                 qPrintable(QStringLiteral("the keys go to %1 %2")
                                .arg(focus ? focus->metaObject()->className() : "nothing",
                                     focus ? focus->objectName() : QString())));
        for (QChar c : QStringLiteral("Typed")) {
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
            QVERIFY2(page->GetAnnotTextEditor(), qPrintable(QStringLiteral("the editor closed at %1").arg(c)));
        }
        QCOMPARE(page->GetAnnotTextEditor()->toPlainText(), QStringLiteral("Typed"));
        // A press elsewhere closes the editor; the tool again, a press further down: a second
        // typewriter there, with an editor of its own.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() / 2, page->height() * 3 / 4));
        QTRY_VERIFY_WITH_TIMEOUT(!page->GetAnnotTextEditor(), 60000);
        const int count = page->Model().PageObjects().shapes.size();
        window_->Form()->ActionByName(QStringLiteral("actionTypewriter_Comment"))->trigger();
        QCOMPARE(Document()->GetTool(), 31);
        const QPoint second(page->width() / 4, page->height() * 2 / 3);
        QTest::mouseClick(page, Qt::LeftButton, {}, second);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QVERIFY(page->GetAnnotTextEditor());
        QVERIFY(page->GetAnnotTextEditor()->geometry().adjusted(-40, -40, 40, 40).contains(second));
        // With that editor still open, the tool armed again: the press closes it and places the
        // third typewriter where it lands.
        window_->Form()->ActionByName(QStringLiteral("actionTypewriter_Comment"))->trigger();
        const QPoint third(page->width() / 2, page->height() / 3);
        QTest::mouseClick(page, Qt::LeftButton, {}, third);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 2);
        QVERIFY(page->GetAnnotTextEditor());
        QVERIFY(page->GetAnnotTextEditor()->geometry().adjusted(-40, -40, 40, 40).contains(third));
        BoxAnswerer answer(tr("Close Without Saving"));
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
    }

    // The thumbnails' menu acts on the page it was opened on: a page outside the selection
    // becomes the chosen one; inside the selection, the selection stays.
    void thumbnailMenuActsOnItsPage_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("rightClicked");
        QTest::addColumn<QList<int>>("rotated");
        QTest::newRow("outside the selection") << QList<int>{0} << 1 << QList<int>{1};
        QTest::newRow("inside the selection") << QList<int>{0, 2} << 2 << QList<int>{0, 2};
        QTest::newRow("on the current page") << QList<int>{3} << 3 << QList<int>{3};
        QTest::newRow("beside two selected") << QList<int>{0, 1} << 3 << QList<int>{3};
    }
    void thumbnailMenuActsOnItsPage() {
        QFETCH(QList<int>, selected);
        QFETCH(int, rightClicked);
        QFETCH(QList<int>, rotated);
        Open(Write("rotate.pdf", NumberedPages(4)));
        QThumbnailsList* list = Panels()->Thumbnails();
        auto centre = [list](int index) {
            const ThumbnailItem& item = list->Item(index);
            return QPoint(item.x + list->CellSize() / 2, item.y + list->CellSize() / 2);
        };
        for (int i = 0; i < selected.size(); ++i) {
            if (i > 0) {
                QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
                list->HandleKey(&ctrl);
            }
            QTest::mouseClick(list, Qt::LeftButton, {}, centre(selected[i]));
            list->ResetKeyModifiers();
        }
        QTest::mousePress(list, Qt::RightButton, {}, centre(rightClicked));
        QTest::mouseRelease(list, Qt::RightButton, {}, centre(rightClicked));
        QAction* rotate = nullptr;
        for (QAction* a : list->ContextMenu()->actions())
            if (a->text() == UiText::Rotate90DegreesClockwise())
                rotate = a;
        QVERIFY(rotate && rotate->isEnabled());
        rotate->trigger();
        QList<int> turned;
        for (int i = 0; i < Document()->PageCount(); ++i)
            if (Document()->GetPageRotation(i) != 0)
                turned << i;
        QCOMPARE(turned, rotated);
        if (!selected.contains(rightClicked))
            QCOMPARE(Document()->CurrentPage(), rightClicked);
        BoxAnswerer answer(tr("Close Without Saving"));
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
    }

    // The search panel searches for the lower-cased text unless the search is case sensitive.
    void searchPanelResults() {
        Open(Write("search.pdf", NumberedPages(3)));
        Panels()->Search()->SearchDocument(QStringLiteral("ALPHA"), false, false, false);
        QCOMPARE(Panels()->Search()->Hits().size(), 3);
        QCOMPARE(Panels()->Search()->Hits().first().text, QStringLiteral("alpha"));
        Panels()->Search()->SearchDocument(QStringLiteral("ALPHA"), true, false, false);
        QCOMPARE(Panels()->Search()->Hits().size(), 0);
    }

    // The object tree tab lists the page's objects; a row chosen there selects its object in the
    // page view alone, and the page view's selection comes back as selected rows.
    void objectTreeFollowsThePageView() {
        FixturePage page;
        page.text = "Tree";
        page.extra = "/Contents [11 0 R 1000 0 R]";
        const QByteArray drawing = "q 0 0 1 rg 200 500 80 60 re f Q";
        Open(Write("tree.pdf", {page}, QByteArray(),
                   {"<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream"}));
        Document()->SetEditMode(EditAllObjects);
        window_->Form()->actionObject_TreeView->trigger();
        ObjectTreeView* tree = Panels()->ObjectTree();
        QCOMPARE(Panels()->CurrentLeftPanel(), tree);
        QTreeWidget* rows = tree->Tree();
        QCOMPARE(rows->topLevelItemCount(), 2);
        QCOMPARE(tree->RecordedObjectCount(0), 2);
        auto* view = qobject_cast<DocPage*>(Document()->GetPageWidget(0));
        QVERIFY(view);
        auto selected = [view] {
            QVector<int> indexes;
            indexes = view->Model().SelectedIndexes();
            return indexes;
        };
        const int first = ObjectTreeView::RowInfo(rows->topLevelItem(0)).index;
        const int second = ObjectTreeView::RowInfo(rows->topLevelItem(1)).index;
        rows->setCurrentItem(rows->topLevelItem(0));
        QCOMPARE(selected(), QVector<int>{first});
        rows->setCurrentItem(rows->topLevelItem(1));
        QCOMPARE(selected(), QVector<int>{second});

        view->ClearSelection();
        view->SelectShapes({first}, first);
        emit Panels()->Tab()->changeShapes();
        QVERIFY(rows->topLevelItem(0)->isSelected());
        QVERIFY(!rows->topLevelItem(1)->isSelected());
        QCOMPARE(selected(), QVector<int>{first});

        // Another edit mode rebuilds the shown tree for it.
        window_->Form()->actionHand_Tool->trigger();
        QCOMPARE(tree->Mode(), int(EditHand));
        QCOMPARE(rows->topLevelItemCount(), 0);
    }

    // The comments list follows a page operation: the comment of page 2 is listed under page 1
    // once the first page is deleted.
    void objectTreeFollowsPageOperations() {
        FixturePage first, second;
        first.text = "One";
        second.text = "Two";
        second.extra = "/Annots [1000 0 R]";
        Open(Write("comments.pdf", {first, second}, QByteArray(),
                   {"<< /Type /Annot /Subtype /Square /Rect [300 300 350 350] /C [1 0 0] /F 4 /T (Ann) "
                    "/Contents (Note) /P 12 0 R >>"}));
        window_->Form()->actionHand_Tool->trigger();
        window_->Form()->actionObject_TreeView->trigger();
        QTreeWidget* rows = Panels()->ObjectTree()->Tree();
        QCOMPARE(rows->topLevelItemCount(), 1);
        QCOMPARE(rows->topLevelItem(0)->text(0), QStringLiteral("Page 2 (1)"));
        QVERIFY(Panels()->Pages()->DeletePageList({0}));
        QCOMPARE(rows->topLevelItemCount(), 1);
        QCOMPARE(rows->topLevelItem(0)->text(0), QStringLiteral("Page 1 (1)"));
        QCOMPARE(rows->topLevelItem(0)->child(0)->text(1), QStringLiteral("Note"));
    }

    // A document opens with its Object Inspector shown; the View command closes and opens it
    // again. The installed fonts reach the tab once the window's font scan has ended.
    void objectInspectorOfTheTab() {
        Open(Write("inspector.pdf", NumberedPages(1)));
        QTRY_VERIFY_WITH_TIMEOUT(Panels()->IsObjectInspectorOpen(), 60000);
        QAction* toggle = window_->Form()->actionObject_Inspector;
        QVERIFY(toggle->isEnabled());
        QVERIFY(toggle->isChecked());
        toggle->trigger();
        QVERIFY(!Panels()->IsObjectInspectorOpen());
        QVERIFY(!toggle->isChecked());
        toggle->trigger();
        QVERIFY(Panels()->IsObjectInspectorOpen());
        QTRY_VERIFY_WITH_TIMEOUT(window_->DocTab()->CurrentPage()->FontLists(), 60000);
        QCOMPARE(Document()->GetFonts(), window_->DocTab()->CurrentPage()->FontLists());
    }

    void leftPanelCommands_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("panel");
        QTest::newRow("pages") << "actionPages" << "ThumbnailForm";
        QTest::newRow("bookmarks") << "actionBookmarks" << "BookmarksForm";
        QTest::newRow("attachments") << "actionAttachment" << "QAttachment";
        QTest::newRow("search") << "actionSearch" << "SearchFormTab";
        QTest::newRow("find") << "actionFind" << "SearchFormTab";
        QTest::newRow("object tree") << "actionObject_TreeView" << "ObjectTreeView";
        QTest::newRow("signatures") << "actionSignatures" << "SignatureFormTab";
        QTest::newRow("layers") << "actionLayers" << "layerForm";
        QTest::newRow("document only") << "actionDocument_Only" << "";
    }

    void leftPanelCommands() {
        QFETCH(QString, action);
        QFETCH(QString, panel);
        if (!Document())
            Open(Write("panels.pdf", NumberedPages(2)));
        QAction* command = window_->Form()->ActionByName(action);
        QVERIFY(command);
        command->trigger();
        QTabWidget* tabs = Panels()->PanelTabs();
        if (panel.isEmpty()) {
            QVERIFY(tabs->isHidden());
        } else {
            QVERIFY(!tabs->isHidden());
            QCOMPARE(QString(Panels()->CurrentLeftPanel()->metaObject()->className()), panel);
        }
        const QString checked = action == "actionFind" ? QStringLiteral("actionSearch") : action;
        for (const char* name : {"actionDocument_Only", "actionPages", "actionBookmarks", "actionAttachment",
                                 "actionSearch", "actionObject_TreeView", "actionSignatures", "actionLayers"})
            QCOMPARE(window_->Form()->ActionByName(QLatin1String(name))->isChecked(), checked == QLatin1String(name));
    }

    void attachmentUse_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("use");
        const int document = int(QAttachment::AttachmentUse::Document);
        const int desktop = int(QAttachment::AttachmentUse::Desktop);
        const int refuse = int(QAttachment::AttachmentUse::Refuse);
        QTest::newRow("pdf in capitals") << "report.PDF" << QByteArray("%PDF-1.7") << false << document;
        QTest::newRow("xps") << "paper.xps" << QByteArray("PK") << false << document;
        QTest::newRow("text") << "notes.txt" << QByteArray("hello") << false << desktop;
        QTest::newRow("script by name") << "run.sh" << QByteArray("echo") << false << refuse;
        QTest::newRow("launcher") << "app.desktop" << QByteArray("[Desktop Entry]") << false << refuse;
        QTest::newRow("program by content") << "photo.jpg" << QByteArray("\x7f" "ELF\x02") << false << refuse;
        QTest::newRow("script by content") << "readme" << QByteArray("#!/bin/sh") << false << refuse;
        QTest::newRow("locked") << "notes.txt" << QByteArray("hello") << true << refuse;
    }

    void attachmentUse() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, locked);
        QFETCH(int, use);
        const QString path = dir_.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QCOMPARE(int(QAttachment::ClassifyAttachment(path, locked)), use);
    }

    // "report.PDF" opens in a tab of the program; "notes.txt" is asked about (name and type
    // shown) and reaches the desktop's opener; a program is refused and reaches nothing.
    // The left panel at opening: the window's navigation setting (0 automatic, 1 none,
    // 2 bookmarks, 3 pages), else the document's page mode; without either it stays collapsed
    // to its tab bar.
    void openingPanel_data() {
        QTest::addColumn<QByteArray>("catalog");
        QTest::addColumn<int>("navigation");
        QTest::addColumn<QString>("panel");
        QTest::newRow("no page mode") << QByteArray() << 0 << QString();
        QTest::newRow("UseNone") << QByteArray("/PageMode /UseNone") << 0 << QString();
        QTest::newRow("UseOutlines") << QByteArray("/PageMode /UseOutlines") << 0 << "BookmarksForm";
        QTest::newRow("UseThumbs") << QByteArray("/PageMode /UseThumbs") << 0 << "ThumbnailForm";
        QTest::newRow("UseAttachments") << QByteArray("/PageMode /UseAttachments") << 0 << "QAttachment";
        QTest::newRow("UseOC") << QByteArray("/PageMode /UseOC") << 0 << "layerForm";
        QTest::newRow("FullScreen") << QByteArray("/PageMode /FullScreen") << 0 << QString();
        QTest::newRow("unknown mode") << QByteArray("/PageMode /UseSomething") << 0 << QString();
        QTest::newRow("setting none") << QByteArray("/PageMode /UseOutlines") << 1 << QString();
        QTest::newRow("setting bookmarks") << QByteArray("/PageMode /UseThumbs") << 2 << "BookmarksForm";
        QTest::newRow("setting pages") << QByteArray() << 3 << "ThumbnailForm";
    }

    void openingPanel() {
        QFETCH(QByteArray, catalog);
        QFETCH(int, navigation);
        QFETCH(QString, panel);
        GlobalSettings* settings = GlobalSettings::Instance();
        GlobalSettings::SetDefaultPageNavigation(settings, navigation);
        Open(Write("mode.pdf", NumberedPages(2), catalog));
        GlobalSettings::SetDefaultPageNavigation(settings, 0);
        QTabWidget* tabs = Panels()->PanelTabs();
        QVERIFY(!tabs->isHidden());
        if (panel.isEmpty()) {
            QVERIFY(!Panels()->IsLeftPanelOpen());
            QTRY_VERIFY_WITH_TIMEOUT(tabs->isVisible() && tabs->width() <= 40, 60000);
        } else {
            QVERIFY(Panels()->IsLeftPanelOpen());
            QCOMPARE(QString(Panels()->CurrentLeftPanel()->metaObject()->className()), panel);
            QTRY_VERIFY2_WITH_TIMEOUT(tabs->isVisible() && tabs->width() >= 300, qPrintable(QString::number(tabs->width())), 60000);
        }
    }

    // A click on the shown panel's tab collapses the panel to its tab bar, a click on a tab
    // opens that panel at the width it had; the session entry records the open panel.
    void leftTabBarToggles() {
        Open(Write("toggle.pdf", NumberedPages(2)));
        QTabWidget* tabs = Panels()->PanelTabs();
        QTabBar* bar = tabs->tabBar();
        QVERIFY(!Panels()->IsLeftPanelOpen());
        // The tab bar is laid out once the tab is shown.
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->height() > 300, 60000);
        const int bookmarks = 1;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bookmarks).center());
        QTRY_VERIFY_WITH_TIMEOUT(Panels()->IsLeftPanelOpen(), 60000);
        QCOMPARE(Panels()->CurrentLeftPanel(), static_cast<QWidget*>(Panels()->BookmarksPanel()));
        DocumentViewState state = window_->DocTab()->CurrentPage()->GetSessionEntry();
        QCOMPARE(state.leftPanelIndex, 1);
        QVERIFY(state.leftPanelSize > state.collapsedPanelWidth);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bookmarks).center());
        QTRY_VERIFY_WITH_TIMEOUT(!Panels()->IsLeftPanelOpen(), 60000);
        state = window_->DocTab()->CurrentPage()->GetSessionEntry();
        QCOMPARE(state.leftPanelSize, state.collapsedPanelWidth);
        // A stored view opens its panels again at their widths.
        state.leftPanelIndex = 0;
        state.leftPanelSize = 320;
        state.rightPanelSize = 350;
        window_->DocTab()->CurrentPage()->ApplyViewState(state);
        QVERIFY(Panels()->IsLeftPanelOpen());
        QCOMPARE(tabs->currentWidget(), static_cast<QWidget*>(Panels()->ThumbnailsForm()));
        QTRY_COMPARE_WITH_TIMEOUT(tabs->width(), 320, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(Panels()->RightTabs()->width(), 350, 60000);
        QVERIFY(Panels()->IsObjectInspectorOpen());
    }

    // A document opened in a shown window is painted in one pass at its final size: its page
    // view shows beside the panels at once, and the first page is drawn once.
    void openedTabPaintsItsPageOnce() {
        window_->OpenFile(Write("once.pdf", NumberedPages(3)));
        QTabPage* tab = window_->DocTab()->CurrentPage();
        QVERIFY(tab && Document());
        QVERIFY(tab->PageScrollArea()->isVisible());
        auto* page = dynamic_cast<DocPageBase*>(Document()->GetPageWidget(0));
        QVERIFY(page && page->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(page->PaintCount() > 0, 60000);
        const QSize painted = page->size();
        QTest::qWait(300);
        QCOMPARE(page->PaintCount(), 1);
        QCOMPARE(page->size(), painted);
    }

    // The side panels' tab bars of a document opened in a shown window are painted once; the
    // window taking the focus repaints nothing of it, a changed tab title or another side panel
    // paints its bar again.
    void tabBarsPaintOnceAndAgainOnChange() {
        struct Paints : QObject {
            QHash<QObject*, int> paints;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    ++paints[watched];
                return false;
            }
        } count;
        qApp->installEventFilter(&count);
        window_->OpenFile(Write("bars.pdf", NumberedPages(3)));
        QVERIFY(Document());
        QTabBar* docBar = window_->DocTab()->tabBar();
        QTRY_VERIFY_WITH_TIMEOUT(count.paints.value(docBar) > 0, 60000);
        QTest::qWait(300);
        QTabBar* leftBar = Panels()->PanelTabs()->tabBar();
        QTabBar* rightBar = Panels()->RightTabs()->tabBar();
        for (QTabBar* bar : {leftBar, rightBar}) {
            if (bar->isVisible())
                QCOMPARE(count.paints.value(bar), 1);
        }

        FindField()->setFocus();
        QTRY_VERIFY(FindField()->hasFocus());
        QTest::qWait(50);
        count.paints.clear();
        window_->setFocus();
        QTRY_VERIFY(window_->hasFocus());
        QTest::qWait(50);
        for (QTabBar* bar : {docBar, leftBar, rightBar})
            QCOMPARE(count.paints.value(bar), 0);

        window_->DocTab()->setTabText(0, QStringLiteral("bars.pdf*"));
        QTRY_VERIFY(count.paints.value(docBar) > 0);
        QTabWidget* left = Panels()->PanelTabs();
        left->setCurrentIndex((left->currentIndex() + 1) % left->count());
        QTRY_VERIFY(count.paints.value(leftBar) > 0);
        qApp->removeEventFilter(&count);
    }

    void panelsMakeNoPageWidgets() {
        // The panels reach the page views through the document: attaching them to a long
        // document leaves the widgets of the pages out of view unmade.
        Open(Write("long.pdf", NumberedPages(80)));
        QTRY_COMPARE_WITH_TIMEOUT(Document()->PageCount(), 80, 60000);
        QVERIFY(Panels()->Attachments());
        QCoreApplication::processEvents();
        const int made = window_->DocTab()->CurrentPage()->findChildren<PageWidget*>().size();
        QVERIFY2(made > 0 && made < 20, qPrintable(QString("%1 page widgets made").arg(made)));
    }

    void attachmentsOpenFromTheTab() {
        const QString record = dir_.filePath("opened.txt");
        const QByteArray oldPath = InstallOpenerStub("bin", record);
        QVERIFY(!oldPath.isEmpty());

        Open(Write("host.pdf", NumberedPages(1)));
        const QString report = Write("report.PDF", NumberedPages(2));
        const int tabs = window_->DocTab()->count();
        Panels()->Attachments()->OpenSavedFile(report);
        QCOMPARE(window_->DocTab()->count(), tabs + 1);
        QCOMPARE(Document()->PageCount(), 2);

        // Through the attachments panel: the question names the file and its type.
        window_->DocTab()->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(Panels(), 60000);
        const QString notes = dir_.filePath("notes.txt");
        {
            QFile f(notes);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("plain words\n");
        }
        QAttachment* attachments = Panels()->Attachments();
        QVERIFY(attachments->EmbedFile(notes));
        attachments->Table()->selectRow(attachments->Table()->rowCount() - 1);
        {
            BoxAnswerer yes(QStringLiteral("Yes"));
            attachments->OpenFile();
            QCOMPARE(yes.seen.size(), 1);
            QVERIFY(yes.seen.first().contains("notes.txt"));
            QVERIFY(yes.seen.first().contains("text/plain"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 60000);
        QFile log(record);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().trimmed().endsWith("notes.txt"));
        log.close();

        // A program handed over by name never reaches the opener.
        QFile::remove(record);
        const QString program = dir_.filePath("tool.sh");
        {
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
        }
        {
            BoxAnswerer ok(QStringLiteral("OK"));
            Panels()->Attachments()->OpenSavedFile(program);
            QCOMPARE(ok.seen.size(), 1);
        }
        QTest::qWait(200);
        QVERIFY(!QFile::exists(record));
        qputenv("PATH", oldPath);
    }

    // An attachment for the desktop whose type no program is set for: the user is told so, naming
    // the file, instead of nothing happening.
    void attachmentSaysWhenNoProgramIsSet() {
        OpenerStub stub("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        QVERIFY(stub.IsValid());
        Open(Write("holder.pdf", NumberedPages(1)));
        const QString drawing = dir_.filePath("plan.odg");
        QVERIFY(WriteFile(drawing, "not a program\n"));
        BoxAnswerer ok(QStringLiteral("OK"));
        Panels()->Attachments()->OpenSavedFile(drawing);
        QTRY_VERIFY_WITH_TIMEOUT(!ok.seen.isEmpty(), 60000);
        QCOMPARE(ok.seen.size(), 1);
        QVERIFY2(ok.seen[0].contains("No program is set to open \"plan.odg\""), qPrintable(ok.seen[0]));
        QCOMPARE(stub.Asked(), (QStringList{"1", drawing}));
    }

    // Bookmarks on a tab: one whose action is an object of its own and one with a plain
    // destination both move the view; Set Destination asks, and afterwards every bookmark still
    // moves the view; Add Bookmark from the panel's button adds one at the current view whose
    // title is edited in place and written with the document.
    void bookmarksOnATab() {
        // Targets short of the last page, whose top can always reach the top of the view.
        const QString path = Write("marks.pdf", NumberedPages(5),
                                   "/Outlines 1000 0 R /PageMode /UseOutlines",
                                   {"<< /Type /Outlines /First 1001 0 R /Last 1002 0 R /Count 2 >>",
                                    "<< /Title (Plain) /Parent 1000 0 R /Next 1002 0 R /Dest [12 0 R /XYZ 0 792 0] >>",
                                    "<< /Title (Own action) /Parent 1000 0 R /Prev 1001 0 R /A 1003 0 R >>",
                                    "<< /S /GoTo /D [16 0 R /XYZ 0 792 0] >>"});
        Open(path);
        QTabPage* tab = window_->DocTab()->CurrentPage();
        tab->ApplyInitialView(0, 1, 0, true, -1);
        QBookmarksTree* tree = Panels()->Bookmarks();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* plain = tree->topLevelItem(0);
        QTreeWidgetItem* own = tree->topLevelItem(1);
        auto clickItem = [tree](QTreeWidgetItem* item) {
            tree->setCurrentItem(item);
            emit tree->itemClicked(item, 0);
            QCoreApplication::sendPostedEvents();
        };
        clickItem(own);
        QTRY_COMPARE_WITH_TIMEOUT(Document()->CurrentPage(), 3, 60000);
        clickItem(plain);
        QTRY_COMPARE_WITH_TIMEOUT(Document()->CurrentPage(), 1, 60000);

        // Set Destination from the first page: No changes nothing, Yes re-targets the bookmark.
        tab->GoToPage(0);
        tree->clearSelection();
        plain->setSelected(true);
        {
            BoxAnswerer no(QStringLiteral("No"));
            tree->set_dest_bookmark();
            QCOMPARE(no.seen.size(), 1);
        }
        clickItem(plain);
        QTRY_COMPARE_WITH_TIMEOUT(Document()->CurrentPage(), 1, 60000);
        tab->GoToPage(0);
        plain->setSelected(true);
        {
            BoxAnswerer yes(QStringLiteral("Yes"));
            tree->set_dest_bookmark();
            QCOMPARE(yes.seen.size(), 1);
            QVERIFY(yes.seen.first().contains("set the destination"));
        }
        tab->GoToPage(2);
        clickItem(plain);
        QTRY_COMPARE_WITH_TIMEOUT(Document()->CurrentPage(), 0, 60000);
        clickItem(own);
        QTRY_COMPARE_WITH_TIMEOUT(Document()->CurrentPage(), 3, 60000);

        // Add Bookmark from the panel's button on page 2, renamed in place, then saved.
        tab->GoToPage(1);
        auto* add = Panels()->BookmarksPanel()->findChild<QAbstractButton*>(QStringLiteral("toolButton_addBookmark"));
        QVERIFY(add);
        add->click();
        QCOMPARE(tree->topLevelItemCount(), 3);
        QTreeWidgetItem* added = tree->topLevelItem(2);
        QCOMPARE(added->text(0), tr("untitled"));
        QVERIFY(tree->findChild<QLineEdit*>());
        added->setText(0, QStringLiteral("My Mark"));
        QCOMPARE(QBookmarksTree::Record(added).title, QStringLiteral("My Mark"));
        tab->GoToPage(2);
        clickItem(added);
        QTRY_COMPARE_WITH_TIMEOUT(Document()->CurrentPage(), 1, 60000);
        const QString saved = dir_.filePath("marks-saved.pdf");
        QVERIFY(tab->Save(saved, nullptr, false));
        const QString outline = RunTool(QStringLiteral(PDFPROBE), {QStringLiteral("outline"), saved});
        QVERIFY2(outline.contains("My Mark\tpage 2"), qPrintable(outline));
        QVERIFY2(outline.contains("Plain\tpage 1"), qPrintable(outline));
        QVERIFY2(outline.contains("Own action\tpage 4"), qPrintable(outline));

        // With the properties dialog installed, Add makes a new bookmark in it; a cancelled
        // dialog adds nothing.
        QList<bool> asked;
        DocumentPanels::SetBookmarkPropertiesCommand([&asked](QTabPage*, PDFBookmark& record, bool newBookmark) {
            asked << newBookmark;
            record.title = QStringLiteral("From the dialog");
            return asked.size() > 1;
        });
        add->click();
        QCOMPARE(tree->topLevelItemCount(), 3);
        add->click();
        QCOMPARE(asked, (QList<bool>{true, true}));
        QCOMPARE(tree->topLevelItemCount(), 4);
        QCOMPARE(tree->topLevelItem(3)->text(0), QStringLiteral("From the dialog"));
        QVERIFY(tree->currentItem() == tree->topLevelItem(3));
        // Properties of the selected bookmark go through the same dialog, as an existing one.
        tree->clearSelection();
        added->setSelected(true);
        tree->properties_bookmark();
        DocumentPanels::SetBookmarkPropertiesCommand({});
        QCOMPARE(asked, (QList<bool>{true, true, false}));
        QCOMPARE(added->text(0), QStringLiteral("From the dialog"));
    }

    // The document's requests reach the window: status messages the status bar, print requests
    // the print command, requests of later dialogs the one "not available yet" message.
    void documentRequestsReachTheWindow() {
        Open(Write("requests.pdf", NumberedPages(2)));
        emit Document()->showStatusBarMessage(QStringLiteral("https://example.org/"));
        QCOMPARE(window_->statusBar()->currentMessage(), QStringLiteral("https://example.org/"));
        QStringList waiting;
        SetNotAvailableSink([&waiting](const QString& text) { waiting << text; });
        QAction* print = window_->findChild<QAction*>(QStringLiteral("actionPrint"));
        QVERIFY(print);
        QSignalSpy printed(print, &QAction::triggered);
        emit Document()->docPrint(1, 0, 1, 0, 0, 0, 0, 1);
        emit Document()->showSignatureDialog(nullptr);
        window_->DocTab()->CurrentPage()->ExecuteNamedAction("Print");
        window_->DocTab()->CurrentPage()->ExecuteNamedAction("GeneralInfo");
        SetNotAvailableSink({});
        QCOMPARE(printed.count(), 2);
        // The crop request goes to the page layout dialog of the page organisation (not here).
        QCOMPARE(waiting.size(), 2);
        QVERIFY2(waiting.at(0).contains("security and signature dialogs"), qPrintable(waiting.at(0)));
        // Named Close closes the tab once the request is over.
        const int tabs = window_->DocTab()->count();
        window_->DocTab()->CurrentPage()->ExecuteNamedAction("Close");
        QTRY_COMPARE_WITH_TIMEOUT(window_->DocTab()->count(), tabs - 1, 60000);
    }

    // A file attachment comment activated on a page opens its file as the panel's row does.
    void attachmentCommentOpens() {
        const QString record = dir_.filePath("opened2.txt");
        const QByteArray oldPath = InstallOpenerStub("bin2", record);
        QVERIFY(!oldPath.isEmpty());
        QVector<FixturePage> pages = NumberedPages(1);
        pages[0].extra = "/Annots [1000 0 R]";
        Open(Write("clip.pdf", pages, QByteArray(),
                   {"<< /Type /Annot /Subtype /FileAttachment /Rect [100 600 120 620] /FS 1001 0 R >>",
                    "<< /Type /Filespec /F (words.txt) /UF (words.txt) /EF << /F 1002 0 R >> >>",
                    "<< /Type /EmbeddedFile /Length 6 >>\nstream\nwords\n\nendstream"}));
        // The page lists its attachment comments once it has its objects, as a page on screen has.
        Document()->LoadPageShapes(0);
        {
            BoxAnswerer yes(QStringLiteral("Yes"));
            emit Document()->openAttachFile(1000);
            QTRY_VERIFY_WITH_TIMEOUT(!yes.seen.isEmpty(), 60000);
            QVERIFY(yes.seen.first().contains("words.txt"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 60000);
        QFile log(record);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().trimmed().endsWith("words.txt"));
        qputenv("PATH", oldPath);
    }

    // A layer the user hid comes back hidden on every road that restores a stored view: a
    // session opened again, Duplicate tab, the document reopened in its recent view and Reload.
    void storedViewsKeepHiddenLayers_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("session") << "session";
        QTest::newRow("duplicate tab") << "duplicate";
        QTest::newRow("reopen") << "reopen";
        QTest::newRow("reload") << "reload";
    }
    void storedViewsKeepHiddenLayers() {
        QFETCH(QString, road);
        GlobalSettings* settings = GlobalSettings::Instance();
        GlobalSettings::SetOpenDocTwice(settings, true);
        GlobalSettings::SetRestoreLastSessionFiles(settings, true);
        window_->ApplyAcceptedPreferences();
        const QString path =
            Write("layers " + road + ".pdf", NumberedPages(1),
                  "/OCProperties << /OCGs [1000 0 R 1001 0 R] /D << /Order [1000 0 R 1001 0 R] >> >>",
                  {"<< /Type /OCG /Name (Kept) >>", "<< /Type /OCG /Name (Hidden) >>"});
        Open(path);
        QTreeWidget* layers = Panels()->Layers()->List();
        QTreeWidgetItem* item = layers->findItems(QStringLiteral("Hidden"), Qt::MatchExactly).value(0);
        QVERIFY(item);
        item->setCheckState(0, Qt::Unchecked);
        Panels()->Layers()->itemClicked(item, 0);
        const QMap<int, bool> hidden{{1000, true}, {1001, false}};
        QTabPage* first = window_->DocTab()->CurrentPage();
        QCOMPARE(first->LayerVisibility(), hidden);

        if (road == "session") {
            const app_session session = window_->CaptureAppSession();
            init();
            window_->OpenAppSession(session, false);
        } else if (road == "duplicate") {
            window_->DocTab()->DuplicateTab();
            QCOMPARE(window_->DocTab()->count(), 2);
        } else if (road == "reopen") {
            init();
            window_->OpenFile(path);
        } else {
            window_->Form()->actionReload_File->trigger();
        }
        QTabPage* restored = window_->DocTab()->CurrentPage();
        QVERIFY(restored);
        QVERIFY(road == "duplicate" || window_->DocTab()->count() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(restored->LayerVisibility(), hidden, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(HasBanner(Panels()->Banners(), LayersHidden), 60000);
        GlobalSettings::SetOpenDocTwice(settings, false);
        GlobalSettings::SetRestoreLastSessionFiles(settings, false);
        window_->ApplyAcceptedPreferences();
    }

    // The thumbnails show and mark the current page of a document opened far into it: with the
    // Pages panel opened afterwards, shown as the document opens, or opened by a restored view.
    void thumbnailsShowTheCurrentPageOfAFarOpen_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("panel opened afterwards") << "later";
        QTest::newRow("panel shown at open") << "open";
        QTest::newRow("restored view") << "restored";
    }
    void thumbnailsShowTheCurrentPageOfAFarOpen() {
        QFETCH(QString, road);
        const QString path = Write("far " + road + ".pdf", NumberedPages(120));
        // Room for the Pages panel beside the page view and the Object Inspector.
        const QSize size = window_->size();
        window_->resize(1280, 900);
        const auto restoreSize = qScopeGuard([&] { window_->resize(size); });
        GlobalSettings* settings = GlobalSettings::Instance();
        const int navigation = GlobalSettings::GetDefaultPageNavigation(settings);
        GlobalSettings::SetDefaultPageNavigation(settings, road == "open" ? 3 : 1);
        if (road == "restored") {
            Open(path);
            QTabPage* tab = window_->DocTab()->CurrentPage();
            DocumentViewState view = tab->GetSessionEntry();
            view.top = 0;
            view.currentPage = 99;
            view.leftPanelIndex = 0;
            view.leftPanelSize = 300;
            window_->DocTab()->ApplyViewState(window_->DocTab()->currentIndex(), view);
        } else {
            window_->OpenFileAtPage(path, 99);
            QVERIFY(Document());
            QTRY_COMPARE_WITH_TIMEOUT(Panels()->Thumbnails()->Count(), 120, 60000);
        }
        GlobalSettings::SetDefaultPageNavigation(settings, navigation);
        QThumbnailsList* list = Panels()->Thumbnails();
        QTRY_COMPARE_WITH_TIMEOUT(list->CurrentIndex(), 99, 60000);
        if (road == "later") {
            // The hidden list has followed the page view; the panel opens once all has settled.
            QTest::qWait(100);
            Panels()->OpenLeftTab(0);
        }
        QCOMPARE(Document()->CurrentPage(), 99);
        QCOMPARE(list->CurrentIndex(), 99);
        QWidget* viewport = list->parentWidget();
        QVERIFY(viewport && viewport->isVisible());
        const auto shown = [&] {
            const QRect cell = list->ItemImageRect(99);
            return viewport->rect().contains(QRect(list->mapTo(viewport, cell.topLeft()), cell.size()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 60000);
        // The page view's own moves keep it there.
        QTest::qWait(50);
        QVERIFY(shown());
    }

    // A document whose default view hides a layer shows the hidden-layers banner once it opens;
    // one with every layer on shows none.
    void layersBanner_data() {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("one layer off") << true;
        QTest::newRow("all layers on") << false;
    }

    void layersBanner() {
        QFETCH(bool, hidden);
        const QByteArray off = hidden ? "/OFF [1001 0 R]" : "";
        const QString path = Write(hidden ? "hidden layers.pdf" : "layers on.pdf", NumberedPages(1),
                                   "/OCProperties << /OCGs [1000 0 R 1001 0 R] /D << /Order [1000 0 R 1001 0 R] " +
                                       off + " >> >>",
                                   {"<< /Type /OCG /Name (Shown) >>", "<< /Type /OCG /Name (Hidden) >>"});
        Open(path);
        QTRY_VERIFY_WITH_TIMEOUT(!Panels()->Layers()->IsEmpty(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(HasBanner(Panels()->Banners(), LayersHidden), hidden, 60000);
    }

    // Edit Document on a document without modify rights shows the protected-document banner
    // and keeps the hand tool.
    void editDocumentOnAProtectedDocument() {
        const QString plain = Write("plain.pdf", NumberedPages(1));
        const QString locked = dir_.filePath("locked.pdf");
        int code = -1;
        RunTool("qpdf", {"--encrypt", "", "owner-secret", "256", "--modify=none", "--", plain, locked}, &code);
        QCOMPARE(code, 0);
        Open(locked);
        QVERIFY(!Document()->GetSecurity().CanModify());
        window_->Form()->actionEdit_Document->trigger();
        QVERIFY(HasBanner(Panels()->Banners(), ProtectedDocument));
        QVERIFY(window_->Form()->actionHand_Tool->isChecked());

        // A document the user may change gets no banner.
        Open(plain);
        window_->Form()->actionEdit_Document->trigger();
        QVERIFY(!HasBanner(Panels()->Banners(), ProtectedDocument));
    }

    // The panels' find bar stands in only for a window that has no find box when it first shows:
    // a box installed after the panels (as the toolbars do) leaves no bar to build and delete,
    // and panels attached to a window already shown build theirs at once. Last of the tests: the
    // windows it makes and closes would stand in for the test's window in the ones after it.
    void findBarOnlyStandsIn() {
        struct Box : FindBox {
            QString Text() const override { return QString(); }
            bool IsCaseSensitive() const override { return false; }
            bool IsWholeWordsOnly() const override { return false; }
            bool IsIncludeComments() const override { return false; }
            void FocusBox() override {}
        } box;
        MainWindow other(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false);
        AttachDocumentPanels(&other);
        QVERIFY(!other.findChild<QToolBar*>(QStringLiteral("findToolBar")));
        other.SetFindBox(&box);
        other.show();
        QVERIFY(!other.findChild<QToolBar*>(QStringLiteral("findToolBar")));
        QCOMPARE(other.GetFindBox(), static_cast<FindBox*>(&box));
        other.SetFindBox(nullptr);

        MainWindow shown(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false);
        shown.show();
        AttachDocumentPanels(&shown);
        QVERIFY(shown.findChild<QToolBar*>(QStringLiteral("findToolBar")));
        QVERIFY(shown.GetFindBox());
    }

    void cleanupTestCase() {
        init();
        window_.reset();
    }
};

QTEST_MAIN(TestTabPanels)
#include "tst_tabpanels.moc"
