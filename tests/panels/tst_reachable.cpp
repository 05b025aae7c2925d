// Everything the window offers reaches something: every action of the main window acts or, when
// its work is not built yet, names what it waits for in one message; every button and menu entry
// of the Pages and Bookmarks panels has a receiver; the submenus that wait for later work say so;
// the form and comment data commands go through their dialogs; the first start's window size.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "annotations/formcommentdata.h"
#include "app/settings/globalsettings.h"
#include "app/util/notavailable.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "pageview/docpage.h"
#include "panels/bookmarksform.h"
#include "panels/documentpanels.h"
#include "panels/mainwindowpanels.h"
#include "panels/qbookmarkstree.h"
#include "panels/qthumbnailslist.h"
#include "panels/searchformtab.h"
#include "panels/thumbnailform.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

// How many receivers a signal of an object has (QObject keeps the count protected).
struct ReceiverCount : QObject {
    // The signal has to be the text made by the SIGNAL macro. A signature the object does not have
    // counts 0 receivers, just like a signal nobody listens to, so a misspelt name fails a check
    // and does not pass it.
    static int Of(const QObject* object, const char* signal) {
        return static_cast<const ReceiverCount*>(object)->receivers(signal);
    }
};

// Closes every modal message box and keeps its text.
class BoxCloser : public QObject {
public:
    // A modal box holds up the code that opened it in an event loop of its own, where this timer
    // still fires. The closer therefore has to exist before the call that opens the box; created
    // after it, it would never be reached.
    BoxCloser() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Without a modal widget, or with one that is no message box, the cast gives null and
            // the next tick looks again.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The text is read first, since a box may be gone once it is closed.
                seen << box->text();
                box->close();
            }
        });
        timer_.start(20);
    }
    // One entry for each closed box, so the size shows whether a command reported more than once.
    QStringList seen;

private:
    QTimer timer_;
};

// The main window with its file dialogs answered by the test.
class AnsweringWindow : public MainWindow {
public:
    AnsweringWindow() : MainWindow(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false) {}
    // Returns at once, with no dialog on the screen, and keeps what the window would have shown
    // there.
    QString ChooseDataFileToSave(const QString& proposal, const QString& filter) override {
        proposals << proposal;
        filters << filter;
        return answer;
    }
    QString ChooseDataFileToOpen(const QString&, const QString& filter) override {
        filters << filter;
        return answer;
    }
    // Used for saving and opening alike, and it stays until a test sets another one. A test
    // therefore sets it before it triggers the command.
    QString answer;
    QStringList proposals, filters;
};

}  // namespace

class TestReachable : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // One window serves all the tests, and most of them expect reach.pdf in the current tab. A
    // test that changes the tab, the size or the document puts it back at its end.
    std::unique_ptr<AnsweringWindow> window_;
    // Filled by the sink set in initTestCase and emptied by MessagesOf before each run.
    QStringList messages_;

    // Looked up anew on each call, because the answer changes with the current tab. A pointer
    // taken from it belongs to that tab and must not be used after the tab is closed.
    DocumentPanels* Panels() { return DocumentPanels::ForTab(window_->DocTab()->CurrentPage()); }
    // Gives the path of the new file, or an empty string if it could not be written. An older file
    // of that name is removed first, so a failed write cannot pass off stale content as new.
    QString Write(const QString& name, const QVector<FixturePage>& pages, const QByteArray& catalog = QByteArray(),
                  const QList<QByteArray>& objects = {}) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        return WriteFixturePdf(path, pages, catalog, objects) ? path : QString();
    }
    // The messages one call produces.
    QStringList MessagesOf(const std::function<void()>& run) {
        // Clearing first keeps messages of earlier actions out of the count, which the callers
        // compare with exactly one.
        messages_.clear();
        run();
        return messages_;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        // Collects the texts here in place of the usual display, so a waiting command can be
        // triggered without something to close.
        SetNotAvailableSink([this](const QString& text) { messages_ << text; });
        window_ = std::make_unique<AnsweringWindow>();
        // Both are attached before a file is opened, so the tab of reach.pdf finds its panels and
        // the commands their receivers.
        AttachDocumentPanels(window_.get());
        AttachFormAndCommentCommands(window_.get());
        window_->resize(1200, 800);
        window_->show();
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
        FixturePage page;
        page.text = "Reach";
        page.extra = "/Annots [1000 0 R]";
        // All three pages refer to the same text annotation, which gives the comment export
        // something to write. The document has no form fields, and commentDataThroughTheDialogs
        // depends on that.
        const QString path = Write("reach.pdf", {page, page, page}, QByteArray(),
                                   {"<< /Type /Annot /Subtype /Text /Rect [50 50 70 70] /Contents (note) /P 10 0 R "
                                    "/T (Ann) /NM (n1) /F 4 >>"});
        window_->OpenFile(path);
        QVERIFY(window_->CurrentDocument());
        // The list is filled from the event loop at a time the test does not control, so it waits
        // for the three pages and does not check at once.
        QTRY_COMPARE_WITH_TIMEOUT(Panels()->Thumbnails()->Count(), 3, 60000);
    }
    void cleanupTestCase() {
        // The sink writes into this object, so it is taken away before the window is torn down.
        SetNotAvailableSink(nullptr);
        // Answers a box that may come up while the tabs close; without it such a box would hold up
        // the program.
        BoxCloser closer;
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
        // The window has to go while the application object still exists, as widgets may not
        // outlive it.
        window_.reset();
    }

    // Makes one row for each action from the window itself, so an action added later is checked
    // without a change here. This works because initTestCase has already made the window.
    void everyActionActsOrWaits_data() {
        QTest::addColumn<QString>("name");
        for (QAction* action : window_->Form()->Actions())
            QTest::newRow(qPrintable(action->objectName())) << action->objectName();
    }
    void everyActionActsOrWaits() {
        QFETCH(QString, name);
        QAction* action = window_->Form()->ActionByName(name);
        QVERIFY(action);
        // Both signals count, since a checkable action may be connected through either of them.
        const int receivers = ReceiverCount::Of(action, SIGNAL(triggered(bool))) +
                              ReceiverCount::Of(action, SIGNAL(toggled(bool)));
        // Null means that the command is not waiting for later work, and then having a receiver is
        // enough.
        const MainWindow::WaitingCommand* waiting = MainWindow::FindWaitingCommand(name);
        if (!waiting) {
            // The Sessions menu's last entry is a label naming the current session, disabled
            // whenever the menu shows.
            if (name == QLatin1String("actionCurrent_Session")) {
                // Calling the signal runs the slots that refresh the menu, just as opening it
                // would, but shows nothing on the screen.
                window_->Form()->menuSessions->aboutToShow();
                QVERIFY(!action->isEnabled());
                return;
            }
            QVERIFY2(receivers > 0, qPrintable(name + " reaches nothing"));
            return;
        }
        // A waiting command's only work is the message (each menu holding the action listens to
        // it too), and the message says what it waits for.
        int menus = 0;
        for (QWidget* widget : action->associatedWidgets())
            menus += qobject_cast<QMenu*>(widget) ? 1 : 0;
        // A QMenu connects itself to triggered of each action it holds. An action in two menus
        // therefore has three receivers, and only one of them does the work.
        QCOMPARE(ReceiverCount::Of(action, SIGNAL(triggered(bool))), 1 + menus);
        // trigger() does nothing on a disabled action, so the action is enabled for one call. The
        // former state comes back right after it, before a check can leave the function.
        const bool enabled = action->isEnabled();
        action->setEnabled(true);
        const QStringList said = MessagesOf([action] { action->trigger(); });
        action->setEnabled(enabled);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(LaterPartName(waiting->part)), qPrintable(said.first()));
        // The message names the command without the mnemonic sign and the dots: a text such as
        // "&Print..." has to appear as "Print".
        QVERIFY2(said.first().contains(QString(action->text()).remove('&').remove("...")), qPrintable(said.first()));
    }

    void waitingCommandsFollowTheRules() {
        // Called directly, as if the user had changed tabs, so that the states checked next are
        // those the window gives with a document open.
        window_->m_doc_Tab_currentChanged(window_->DocTab()->currentIndex());
        for (const char* name : {"actionPrint", "actionInsert_a_Blank_Pages", "actionExportToWord", "actionSettings",
                                 "actionProperties", "actionOCR", "actionPage_Properties"})
            QVERIFY2(window_->Form()->ActionByName(QLatin1String(name))->isEnabled(), name);
        // Work that exists is no longer in the table.
        for (const char* name : {"actionReload_File", "actionExport_Comments_Data", "actionImport_Form_Data",
                                 "actionReplace_Document_Colors", "actionSelect_Text", "actionTake_Snapshot",
                                 "actionEnlarge_Page_Thumbnails", "actionReduce_Page_Thumbnails",
                                 "actionApply_Redaction", "actionExport_all_images", "actionShow_Comments_List",
                                 "actionProperties"})
            QVERIFY2(!MainWindow::FindWaitingCommand(QLatin1String(name)), name);
    }

    // A button or menu entry without a receiver would fail silently in use, so the connections are
    // counted here. Only the commands whose effect is a message or another action are really run.
    void pagesPanelReachesReceivers() {
        ThumbnailForm* form = Panels()->ThumbnailsForm();
        QThumbnailsList* list = Panels()->Thumbnails();
        const QList<QToolButton*> buttons = form->findChildren<QToolButton*>();
        // The exact number keeps the loop from passing on an empty or incomplete list.
        QCOMPARE(buttons.size(), 5);
        for (QToolButton* button : buttons)
            QVERIFY2(ReceiverCount::Of(button, SIGNAL(clicked(bool))) > 0, qPrintable(button->objectName()));
        for (const char* signal : {SIGNAL(deletePages()), SIGNAL(extractPages()), SIGNAL(insertPages()),
                                   SIGNAL(showPageProperties()), SIGNAL(printPages()), SIGNAL(rotateClockwise()),
                                   SIGNAL(rotateCounterclockwise()), SIGNAL(rotate180()), SIGNAL(cutPages()),
                                   SIGNAL(copyPages()), SIGNAL(pastePages(int)), SIGNAL(openReplacePagesPreview()),
                                   SIGNAL(signalGotoPage(int))})
            QVERIFY2(ReceiverCount::Of(list, signal) > 0, signal);
        // These two belong to the form around the list and not to the list, so they are counted on
        // the other object.
        for (const char* signal : {SIGNAL(signalInsertBlankPages()), SIGNAL(signalRotatePages())})
            QVERIFY2(ReceiverCount::Of(form, signal) > 0, signal);
        // Separators are actions as well, but have nothing to reach.
        for (QAction* action : list->ContextMenu()->actions())
            if (!action->isSeparator())
                QVERIFY2(ReceiverCount::Of(action, SIGNAL(triggered(bool))) > 0, qPrintable(action->text()));

        // The dialogs of later work say what they wait for, once.
        const QString pages = LaterPartName(LaterPart::Pages);
        for (const char* name : {"toolButton_insertBlankPages", "toolButton_insertPages", "toolButton_extractPages",
                                 "toolButton_rotatePages"}) {
            // Clicks the real button, so the whole way from the panel to the message is tested.
            // Exactly one message means that the list, the form and the window do not answer the
            // same click twice.
            const QStringList said = MessagesOf([form, name] { form->Button(name)->click(); });
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.first().contains(pages), qPrintable(said.first()));
        }
        // Print Pages goes to the window's print command, which takes the selected pages.
        QSignalSpy printed(window_->Form()->actionPrint, &QAction::triggered);
        list->print_pages();
        // The count shows that the panel goes through the window's own action and does not print
        // by a second route.
        QCOMPARE(printed.count(), 1);
        QStringList said = MessagesOf([list] { list->show_page_properties(); });
        QCOMPARE(said.size(), 1);
        // Page properties wait for another part of the work than the four dialogs above, so the
        // expected name differs.
        QVERIFY(said.first().contains(LaterPartName(LaterPart::Forms)));
    }

    void bookmarksPanelReachesReceivers() {
        BookmarksForm* form = Panels()->BookmarksPanel();
        QBookmarksTree* tree = Panels()->Bookmarks();
        for (QToolButton* button : form->findChildren<QToolButton*>())
            QVERIFY2(ReceiverCount::Of(button, SIGNAL(clicked(bool))) > 0, qPrintable(button->objectName()));
        // The parameter types are part of the text that is looked up. If a signal changes its
        // parameters, its entry here has to change with it or the count drops to 0.
        for (const char* signal : {SIGNAL(act_delete_bookmark(QList<int>)), SIGNAL(act_properties_bookmark(PDFBookmark)),
                                   SIGNAL(act_set_dest_bookmark(PDFBookmark)), SIGNAL(goToPage(dest_t)),
                                   SIGNAL(RunAction(CPDF_Action)), SIGNAL(ItemChanged()), SIGNAL(deleteBookmark(bool))})
            QVERIFY2(ReceiverCount::Of(tree, signal) > 0, signal);
    }

    // The part travels as an int, a type QTest can store without registration, and is turned back
    // into the enum for the check.
    void waitingSubmenusSaySo_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("part");
        QTest::newRow("initials") << "menuPlaceInitials" << int(LaterPart::Annotations);
        QTest::newRow("stamp") << "menuStampComment" << int(LaterPart::Annotations);
    }
    void waitingSubmenusSaySo() {
        QFETCH(QString, menu);
        QFETCH(int, part);
        auto* found = window_->findChild<QMenu*>(menu);
        QVERIFY(found);
        // value(0) gives null for an empty menu, where at(0) would not be allowed; the next check
        // then reports it.
        QAction* first = found->actions().value(0);
        QVERIFY(first);
        // All entries are checked for a receiver, but only the first is triggered, as a sample of
        // what they say.
        for (QAction* action : found->actions())
            QVERIFY2(ReceiverCount::Of(action, SIGNAL(triggered(bool))) > 0, qPrintable(action->text()));
        const QStringList said = MessagesOf([first] { first->trigger(); });
        QCOMPARE(said.size(), 1);
        QVERIFY(said.first().contains(LaterPartName(LaterPart(part))));
        auto* toolbars = window_->findChild<QMenu*>(QStringLiteral("menuToolbars"));
        QVERIFY(toolbars && toolbars->actions().contains(window_->Form()->action_Toolbar_Settings));
    }

    void thumbnailSizeAndCommentsList() {
        QThumbnailsList* list = Panels()->Thumbnails();
        const int before = list->CellSize();
        // The menu sets the state of its entries when it is about to open, so the signal comes
        // before the look at isEnabled.
        window_->Form()->menuView->aboutToShow();
        QCOMPARE(window_->Form()->actionEnlarge_Page_Thumbnails->isEnabled(), before < list->MaximumCellSize());
        window_->Form()->actionEnlarge_Page_Thumbnails->trigger();
        QVERIFY(list->CellSize() > before);
        // Enlarging and then reducing does not lead back to the start: steps of a third take 200
        // to 266, and 266 to 178. So the result is compared with the enlarged size and not with
        // the first one.
        const int enlarged = list->CellSize();
        window_->Form()->actionReduce_Page_Thumbnails->trigger();
        QVERIFY(list->CellSize() < enlarged);

        // The Comments menu and the Comment View menu name the entry after what it will do.
        QAction* commentsList = window_->Form()->actionShow_Comments_List;
        // One action stands in both menus, and its text is only brought up to date when a menu is
        // about to open. Reading text() without the signal would give the wording of the last
        // opening.
        auto shownText = [commentsList](QMenu* menu) {
            emit menu->aboutToShow();
            return commentsList->text();
        };
        QMenu* commentView = window_->findChild<QMenu*>(QStringLiteral("menuCommentView"));
        QVERIFY(commentView);
        QCOMPARE(shownText(window_->Form()->menuComments), QStringLiteral("Show Comments List"));
        // The same action shows and hides the list, so the second trigger below also leaves the
        // panel as it was found.
        commentsList->trigger();
        QVERIFY(Panels()->IsCommentsListShown());
        QVERIFY(window_->Form()->actionHand_Tool->isChecked());
        QCOMPARE(shownText(window_->Form()->menuComments), QStringLiteral("Hide Comments List"));
        QCOMPARE(shownText(commentView), QStringLiteral("Hide Comments List"));
        commentsList->trigger();
        QVERIFY(!Panels()->IsCommentsListShown());
        QCOMPARE(shownText(window_->Form()->menuComments), QStringLiteral("Show Comments List"));
        QCOMPARE(shownText(commentView), QStringLiteral("Show Comments List"));
    }

    void modesAndSettingsReachTheDocument() {
        // The expected numbers are the document's edit modes: 6 for selecting text, 7 for the
        // snapshot and 5 for the hand tool. The hand tool comes last, so later tests start from
        // it.
        window_->Form()->actionSelect_Text->trigger();
        QCOMPARE(window_->CurrentDocument()->GetEditMode(), 6);
        QVERIFY(window_->Form()->actionSelect_Text->isChecked());
        window_->Form()->actionTake_Snapshot->trigger();
        QCOMPARE(window_->CurrentDocument()->GetEditMode(), 7);
        window_->Form()->actionHand_Tool->trigger();
        QCOMPARE(window_->CurrentDocument()->GetEditMode(), 5);

        QAction* blocks = window_->Form()->actionEdit_Text_Elements_as_Blocks;
        // The setting may start either way, so the test remembers it and triggers twice: the first
        // time must invert it, the second must restore it.
        const bool was = blocks->isChecked();
        blocks->trigger();
        QCOMPARE(GlobalSettings::GetEditTextElementsAsBlocks(GlobalSettings::Instance()), !was);
        blocks->trigger();
        QCOMPARE(GlobalSettings::GetEditTextElementsAsBlocks(GlobalSettings::Instance()), was);

        QAction* colours = window_->Form()->actionReplace_Document_Colors;
        colours->trigger();
        QCOMPARE(GlobalSettings::GetReplaceDocColor(GlobalSettings::Instance()), colours->isChecked());
        colours->trigger();
        // After two triggers the setting is back where it began, so this also requires that
        // replacing colours was off at the start.
        QVERIFY(!GlobalSettings::GetReplaceDocColor(GlobalSettings::Instance()));
    }

    // The steps build on each other: the file written by the export is what the form import reads
    // at the end. The document must stay unmodified throughout, because neither a cancelled nor a
    // failed import may touch it.
    void commentDataThroughTheDialogs() {
        const QString tabPath = window_->DocTab()->GetTabFilePath(window_->DocTab()->currentIndex());
        window_->answer = dir_.filePath("notes.fdf");
        window_->Form()->actionExport_Comments_Data->trigger();
        // The proposed name is the document's name without its ending, followed by
        // "_comments.fdf": reach.pdf gives reach_comments.fdf.
        QVERIFY(window_->proposals.last().endsWith(QStringLiteral("reach_comments.fdf")));
        QVERIFY(QFile::exists(window_->answer));
        // Cancelled (three characters or fewer): nothing happens.
        window_->answer = QStringLiteral("a.f");
        window_->Form()->actionImport_Comments_Data->trigger();
        QVERIFY(!window_->CurrentDocument()->IsModifiedFlag());
        // A damaged file: one message, the document unchanged.
        QFile bad(dir_.filePath("bad.fdf"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Has the start of an FDF file but no objects after it, so the failure comes from reading
        // the content and not from a missing file.
        bad.write("%FDF-1.2 broken");
        bad.close();
        window_->answer = bad.fileName();
        {
            // The block ends the closer together with its check, so the next closer counts only
            // its own boxes.
            BoxCloser closer;
            window_->Form()->actionImport_Comments_Data->trigger();
            QCOMPARE(closer.seen.size(), 1);
            QVERIFY(closer.seen.first().contains(QStringLiteral("Nothing was imported")));
        }
        QVERIFY(!window_->CurrentDocument()->IsModifiedFlag());
        // Form data of a document without fields: one message.
        window_->answer = dir_.filePath("notes.fdf");
        {
            BoxCloser closer;
            window_->Form()->actionImport_Form_Data->trigger();
            QCOMPARE(closer.seen.size(), 1);
        }
        // The last filter is the one of the form import just triggered; it has to offer the XML
        // form of the data too.
        QVERIFY(window_->filters.last().contains(QStringLiteral("*.xfdf")));
        // An empty document name is replaced by "untitled", so a document without a file still
        // gets a usable proposal.
        QCOMPARE(DataExportProposal(QStringLiteral("/f"), QString(), QStringLiteral("_form.fdf")),
                 QStringLiteral("/f") + QDir::separator() + QStringLiteral("untitled_form.fdf"));
        Q_UNUSED(tabPath);
    }

    void narrowWindowKeepsRoomForPages() {
        // A document that opens with its bookmarks in a window narrower than 1000 pixels: the
        // Inspector waits so that the pages keep the room; in a wide window it opens.
        const QString path = Write("outlined.pdf", NumberedPages(2), "/PageMode /UseOutlines");
        // Opening the file moves to a new tab, so the index is kept to return to reach.pdf at the
        // end.
        const int current = window_->DocTab()->currentIndex();
        // Resized before the file is opened, because the width counts at the moment the panels of
        // the new tab are arranged.
        window_->resize(900, 700);
        window_->OpenFile(path);
        QTRY_COMPARE_WITH_TIMEOUT(Panels()->Thumbnails()->Count(), 2, 60000);
        // Waits until the bookmarks are open. Before that the Inspector would be closed anyway,
        // and the check below would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(Panels()->IsLeftPanelOpen(), 60000);
        // Something that must not happen cannot be waited for, so the pending events run once
        // before the check.
        QApplication::processEvents();
        QVERIFY(!Panels()->IsObjectInspectorOpen());
        // Closed so that the second opening makes a new tab; the wide window is then judged from
        // the same start as the narrow one.
        window_->CloseRequested(window_->DocTab()->currentIndex(), false);
        window_->resize(1200, 800);
        window_->OpenFile(path);
        QTRY_COMPARE_WITH_TIMEOUT(Panels()->Thumbnails()->Count(), 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(Panels()->IsObjectInspectorOpen(), 60000);
        window_->CloseRequested(window_->DocTab()->currentIndex(), false);
        // The tests after this one look up their panels through the current tab and expect
        // reach.pdf there.
        window_->DocTab()->setCurrentIndex(current);
    }

    void searchPanelRedactionMarksTheDocument() {
        // Marking the search hits for redaction is an edit: the tab shows it and Undo takes it back.
        QDocTab* tabs = window_->DocTab();
        // A leading asterisk marks a modified document. The title must start without one, or the
        // comparison after the edit would say nothing.
        const QString title = tabs->tabText(tabs->currentIndex());
        QVERIFY(!title.startsWith(QLatin1Char('*')));
        search_st_t hit;
        hit.page = 0;
        hit.rect = QRect(20, 20, 80, 20);
        // Emits the panel's signal with a hit made by hand, so no search has to run and the test
        // covers only the way from the panel to the document.
        emit Panels()->Search()->CreateNewRedact({hit});
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QLatin1Char('*') + title);
        QVERIFY(window_->Form()->actionUndo->isEnabled());
        // Also takes the mark out of the document that the tests share.
        window_->Form()->actionUndo->trigger();
    }

    void firstStartGeometry() {
        // The window gets four fifths of the free area in each direction and stands in its middle:
        // 1600 * 0.8 = 1280 wide, with (1600 - 1280) / 2 = 160 left over on each side.
        QCOMPARE(MainWindow::FirstStartGeometry(QRect(0, 0, 1600, 1000)), QRect(160, 100, 1280, 800));
        // A free area that starts at y = 30 shifts the window with it: the height is 970 * 0.8 =
        // 776 and the top is 30 + (970 - 776) / 2 = 127.
        QCOMPARE(MainWindow::FirstStartGeometry(QRect(0, 30, 1600, 970)), QRect(160, 127, 1280, 776));
    }
};

QTEST_MAIN(TestReachable)
#include "tst_reachable.moc"
