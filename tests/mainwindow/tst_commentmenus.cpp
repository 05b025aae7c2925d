// The comment menus of the main window: the Comment View filters on a real page (AND across
// filters, OR within one), Hide All and Show All, the Label menu and the markup colour choices.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "app/theme/thememanager.h"
#include "app/widgets/qimagelabel.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "pageview/docpage.h"
#include "pageview/docpagebase.h"
#include "shapes/annotshape.h"
#include "tabs/qdoctab.h"

namespace {

// Drives one main window through its comment menus and checks which comments of a fixture page
// stay visible, which menu entries are checked and what lands in the shared settings. The test
// slots run in the order they are declared and share one window and one document: the filter test
// opens the file on its first row, the tests after it need that tab, and the two delete tests use
// the comments up. Tests that depend on the filters therefore start by showing all comments again.
// The label, colour and icon tests at the end work on actions, settings and resources and need no
// comments.
GlobalSettings* Settings() {
    return GlobalSettings::Instance();
}

// One page with five comments named a..e and a link:
// a note by Ann (accepted, with text), b note by Bob, c stamp by Ann (accepted),
// d squiggly by Bob, e highlight by Ann.
QList<QByteArray> CommentObjects() {
    // The corners run top left, top right, bottom left, bottom right and cover the same box as the
    // /Rect 100 580 200 600 of d and e.
    const QByteArray quad = "/QuadPoints [100 600 200 600 100 580 200 580]";
    return {
        "<< /Type /Annot /Subtype /Text /Rect [50 700 70 720] /NM (a) /T (Ann) /Contents (note a) "
        "/StateModel /Review /State /Accepted >>",
        "<< /Type /Annot /Subtype /Text /Rect [80 700 100 720] /NM (b) /T (Bob) >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [300 600 400 650] /NM (c) /T (Ann) /Name /Approved "
        "/StateModel /Review /State /Accepted >>",
        "<< /Type /Annot /Subtype /Squiggly /Rect [100 580 200 600] /NM (d) /T (Bob) " + quad + " >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [100 580 200 600] /NM (e) /T (Ann) " + quad + " >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /Border [0 0 0] >>",
    };
}

}  // namespace

// QtTest calls the private slots by itself; a slot ending in _data supplies the rows for the slot
// of the same name, which then runs once for each row.
class TestCommentMenus : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Declared after dir_, so it is destroyed before the folder that holds its open file.
    std::unique_ptr<MainWindow> window_;

    QDocTab* Tabs() { return window_->DocTab(); }
    // The visible comments of the first page by name, in name order.
    QString Visible() {
        // The cast gives null for another kind of page widget; the "?" returned then matches no
        // expected string, so the comparison fails instead of the test crashing.
        auto* page = dynamic_cast<DocPageBase*>(window_->CurrentDocument()->GetPageWidget(0));
        if (!page)
            return QStringLiteral("?");
        QStringList names;
        for (PDFShape* shape : page->Model().PageObjects().shapes) {
            if (!shape->IsAnnotation())
                continue;
            auto* annot = static_cast<AnnotShape*>(shape);
            // The link is no comment and must stay visible under every filter. A hidden link
            // replaces the whole result, so each comparison with Visible() checks it too, even one
            // that expects an empty string.
            if (annot->GetAnnotType() == AnnotLink) {
                if (!annot->IsVisible())
                    return QStringLiteral("link hidden");
                continue;
            }
            if (annot->IsVisible())
                names << annot->GetAnnotName();
        }
        // Sorting makes the result independent of the order of the shapes on the page: c and a
        // become "ac".
        names.sort();
        return names.join(QString());
    }
    // Reads the menu as it stands. The check marks are brought up to date by
    // MenuViewComments_aboutToShow(), so callers run that first, as opening the menu would.
    QStringList Checked(QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions())
            if (a->isChecked())
                texts << a->text();
        return texts;
    }
    // Looks the submenu up by object name at any depth and gives null when none matches, so the
    // names used here must follow the form's.
    QMenu* SubMenu(const char* name) { return window_->CommentViewMenu()->findChild<QMenu*>(QLatin1String(name)); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        // Has to be stored before the window is built, so that the window meets the out-of-range
        // value when it starts; storedLabelTypeOutOfRange() checks the result.
        Settings()->SetValue(QStringLiteral("label_type"), 25);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        window_->show();
        // Start-up goes on in the event loop, which this macro keeps running for up to 60 seconds.
        // If it fails here, QtTest runs none of the tests.
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
    }

    // A stored label type outside 0-18 counts as the first icon.
    void storedLabelTypeOutOfRange() {
        // Must run before labelMenu(), which picks other labels.
        QCOMPARE(window_->LabelType(), 0);
    }

    // Runs before filters() opens the file, so this is the menu without a document: only the
    // reviewer submenu has a checked entry.
    void noTabMenu() {
        window_->MenuViewComments_aboutToShow();
        QCOMPARE(window_->CommentViewMenu()->actions().first()->text(), QStringLiteral("Hide All Comments"));
        QCOMPARE(Checked(SubMenu("menuShowByReviewer")), QStringList({"All Reviewers"}));
        QVERIFY(Checked(SubMenu("menuShowByType")).isEmpty());
        QVERIFY(Checked(SubMenu("menuShowByStatus")).isEmpty());
    }

    void filters_data() {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QStringList>("reviewers");
        QTest::addColumn<QString>("visible");
        QTest::newRow("none") << QList<int>() << QList<int>() << QStringList() << "abcde";
        QTest::newRow("notes") << QList<int>{1} << QList<int>() << QStringList() << "ab";
        QTest::newRow("squiggly is drawing") << QList<int>{2} << QList<int>() << QStringList() << "d";
        QTest::newRow("text editing markups") << QList<int>{3} << QList<int>() << QStringList() << "e";
        // Types 1 and 4 let a, b and c through; status 2, accepted, then drops b, which has no
        // state.
        QTest::newRow("notes or stamps, accepted") << QList<int>{1, 4} << QList<int>{2} << QStringList() << "ac";
        // Status 1 matches the comments without a /State entry.
        QTest::newRow("status none") << QList<int>() << QList<int>{1} << QStringList() << "bde";
        QTest::newRow("reviewer Bob") << QList<int>() << QList<int>() << QStringList{"Bob"} << "bd";
        // Ann wrote a, c and e, and of these only e is a text markup, so the two filters together
        // leave one comment.
        QTest::newRow("Ann and markups") << QList<int>{3} << QList<int>() << QStringList{"Ann"} << "e";
        // The two reviewers cover all five comments, so the type filter alone decides the result.
        QTest::newRow("Ann or Bob, notes") << QList<int>{1} << QList<int>() << QStringList{"Ann", "Bob"} << "ab";
    }

    // Each toggle re-applies the three filters to every comment; the link keeps showing.
    void filters() {
        QFETCH(QList<int>, types);
        QFETCH(QList<int>, states);
        QFETCH(QStringList, reviewers);
        QFETCH(QString, visible);
        // Only the first row opens the file; the later rows and tests reuse its tab.
        if (Tabs()->count() == 0) {
            const QString path = dir_.filePath("comments.pdf");
            // One reference for each string of CommentObjects(): five comments, then the link.
            FixturePage page{QSizeF(612, 792), "Comments", 0,
                             "/Annots [1000 0 R 1001 0 R 1002 0 R 1003 0 R 1004 0 R 1005 0 R]"};
            QVERIFY(WriteFixturePdf(path, {page}, QByteArray(), CommentObjects()));
            window_->OpenFile(path);
            QVERIFY(window_->CurrentDocument());
        }
        // The calls below toggle, so each row must start from empty filters. If type 1 were left
        // over from the row before, toggling type 2 would show "abd" instead of "d".
        Tabs()->ShowAllComments(true, false);
        QCOMPARE(Visible(), QStringLiteral("abcde"));
        for (int t : types)
            Tabs()->ToggleTypeFilter(t);
        for (int s : states)
            Tabs()->ToggleStatusFilter(s);
        for (const QString& r : reviewers)
            Tabs()->ToggleReviewerFilter(r);
        QCOMPARE(Visible(), visible);
        // True for the row "none" alone, the only one with three empty lists.
        QCOMPARE(Tabs()->AreAllCommentsShown(), types.isEmpty() && states.isEmpty() && reviewers.isEmpty());
    }

    // The menus show the filters: Notes checked alone, then All Types again after a second
    // pick; the reviewers listed once each.
    void menusFollowTheFilters() {
        // The document comes from filters(), so this test cannot run on its own.
        QVERIFY(Tabs()->count() > 0);
        Tabs()->ShowAllComments(true, false);
        window_->MenuViewComments_aboutToShow();
        QMenu* types = SubMenu("menuShowByType");
        QCOMPARE(Checked(types), QStringList({"All Types"}));
        // Entry 0 is All Types and entry 1 is Notes. The slot is called directly, so the menu has
        // to be refreshed before its check marks are read.
        window_->MenuViewCommentsType(types->actions().at(1));
        window_->MenuViewComments_aboutToShow();
        QCOMPARE(Checked(types), QStringList({"Notes"}));
        QCOMPARE(Visible(), QStringLiteral("ab"));
        // The second pick of Notes takes it out again, and an empty type filter shows as All
        // Types.
        window_->MenuViewCommentsType(types->actions().at(1));
        window_->MenuViewComments_aboutToShow();
        QCOMPARE(Checked(types), QStringList({"All Types"}));
        QMenu* reviewers = SubMenu("menuShowByReviewer");
        QStringList names;
        for (QAction* a : reviewers->actions())
            if (!a->isSeparator())
                names << a->text();
        QCOMPARE(names, QStringList({"All Reviewers", "Ann", "Bob"}));
        // actions() counts the separator that names leaves out: Bob is at 2 in names but at 3
        // here.
        window_->MenuViewCommentsReviewer(reviewers->actions().at(3));
        QCOMPARE(Visible(), QStringLiteral("bd"));
        // Entry 0, All Reviewers, clears the reviewer filter.
        window_->MenuViewCommentsReviewer(reviewers->actions().at(0));
        QCOMPARE(Visible(), QStringLiteral("abcde"));
    }

    // Hide All empties the filters and hides every comment; the first entry then reads Show
    // All Comments, which shows them again. With text only shows the commented ones.
    void hideAllThenShowAll() {
        QVERIFY(Tabs()->count() > 0);
        Tabs()->ToggleTypeFilter(1);
        window_->MenuViewComments_aboutToShow();
        // The pointer is kept across several refreshes, so the menu must change the text of this
        // action and not replace it.
        QAction* first = window_->CommentViewMenu()->actions().first();
        // One active filter is enough for this text, although a and b are still visible.
        QCOMPARE(first->text(), QStringLiteral("Show All Comments"));
        Tabs()->ShowAllComments(true, false);
        window_->MenuViewComments_aboutToShow();
        QCOMPARE(first->text(), QStringLiteral("Hide All Comments"));
        // The same slot hides or shows: it hides here because everything is shown, and shows on
        // the next call.
        window_->MenuAllViewComments();
        QCOMPARE(Visible(), QString());
        QCOMPARE(Tabs()->GetTypeFilter(), QList<int>({0}));
        window_->MenuViewComments_aboutToShow();
        QCOMPARE(first->text(), QStringLiteral("Show All Comments"));
        window_->MenuAllViewComments();
        QCOMPARE(Visible(), QStringLiteral("abcde"));
        window_->MenuAllViewCommentsWithText();
        // Only a has /Contents.
        QCOMPARE(Visible(), QStringLiteral("a"));
        window_->MenuViewComments_aboutToShow();
        QCOMPARE(first->text(), QStringLiteral("Show All Comments"));
        window_->MenuAllViewComments();
    }

    // A comment picked with the hand tool enables Edit > Delete, which removes it.
    void deletePickedComment() {
        QVERIFY(Tabs()->count() > 0);
        Tabs()->ShowAllComments(true, false);
        auto* page = dynamic_cast<DocPageBase*>(window_->CurrentDocument()->GetPageWidget(0));
        QVERIFY(page);
        QAction* remove = window_->findChild<QAction*>(QStringLiteral("actionDelete_Object"));
        QVERIFY(remove);
        PDFShape* note = nullptr;
        for (PDFShape* shape : page->Model().PageObjects().shapes)
            if (shape->IsAnnotation() && static_cast<AnnotShape*>(shape)->GetAnnotName() == QLatin1String("b"))
                note = shape;
        QVERIFY(note);
        // Clicks an empty corner first, so that nothing is picked and Delete starts out disabled.
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, page->rect().bottomRight() - QPoint(5, 5));
        QVERIFY(!remove->isEnabled());
        // The centre is used as a point in the page widget, so GetRect() has to be in widget
        // coordinates.
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, note->GetRect().center());
        QVERIFY(remove->isEnabled());
        remove->trigger();
        // From here on b is missing for the tests that follow.
        QCOMPARE(Visible(), QStringLiteral("acde"));
        QVERIFY(!remove->isEnabled());
    }

    // Delete All Visible Comments keeps the hidden ones and the link; Delete All removes the rest.
    void deleteComments() {
        QVERIFY(Tabs()->count() > 0);
        Tabs()->ShowAllComments(true, false);
        Tabs()->ToggleTypeFilter(1);
        // With b already deleted, the type filter leaves only a visible, so c, d and e survive.
        Tabs()->DeleteAllComments(true);
        QVERIFY(window_->CurrentDocument()->IsModified(false));
        Tabs()->ShowAllComments(true, false);
        QCOMPARE(Visible(), QStringLiteral("cde"));
        Tabs()->DeleteAllComments(false);
        // An empty result also means the link was not found hidden.
        QCOMPARE(Visible(), QString());
    }

    // Picking Tag stores 18; the toolbar's label button then picks Tag again.
    void labelMenu() {
        QList<QAction*> labels = window_->LabelActions();
        // An action's place in this list is the label type it stores, 0 to 18.
        QCOMPARE(labels.size(), 19);
        QCOMPARE(labels[18]->text(), QStringLiteral("Tag"));
        window_->Form()->menuCommentLabel->setEnabled(true);
        labels[18]->trigger();
        QCOMPARE(window_->LabelType(), 18);
        QCOMPARE(Settings()->Value("label_type").toInt(), 18);
        // Moves the stored type away from 18, so the earlier pick cannot satisfy the last check.
        labels[2]->trigger();
        QCOMPARE(Settings()->Value("label_type").toInt(), 2);
        Settings()->SetValue("label_type", 18);
        window_->CreateNewCommentLabelAction(labels[18]);
        window_->on_labelComment();
        QCOMPARE(Settings()->Value("label_type").toInt(), 18);
    }

    // Blue for Strikeout is stored under its keys and re-checked when Strikeout is picked again;
    // Highlight shows its own choice; no markup tool resets the three current colours.
    void markupColours() {
        Ui_MainWindow* ui = window_->Form();
        // Clears choices left in the settings, so each tool starts from its default.
        for (const char* key : {"current_highlight_index", "current_strikeout_index", "current_underline_index"})
            Settings()->Remove(QLatin1String(key));
        QList<QImageLabel*> choices = window_->CommentColorChoices();
        QCOMPARE(choices.size(), 5);
        QCOMPARE(choices[1]->Color(), QColor("#69AFF1"));
        // isChecked() stays false for an action that is not checkable, and the checked tool
        // decides which colour keys are used.
        for (QAction* a : {ui->actionHighlight_Text, ui->actionStrikeout_Text, ui->actionUnderline_Text})
            a->setCheckable(true);
        ui->actionStrikeout_Text->setChecked(true);
        window_->setDefaultHighlightColor();
        QVERIFY(choices[4]->isChecked());
        choices[1]->clicked();
        QCOMPARE(Settings()->Value("current_strikeout_color").value<QColor>(), QColor("#69AFF1"));
        // The stored index counts from 1, so choices[1] is kept as 2.
        QCOMPARE(Settings()->Value("current_strikeout_index").toInt(), 2);

        // The old tool is unchecked before the next is checked, so only one is active when the
        // window looks.
        ui->actionStrikeout_Text->setChecked(false);
        ui->actionHighlight_Text->setChecked(true);
        window_->setDefaultHighlightColor();
        QVERIFY(choices[4]->isChecked());
        // Blue belongs to Strikeout only; Highlight has no stored index and falls back to the last
        // choice, yellow.
        QVERIFY(!choices[1]->isChecked());
        QCOMPARE(Settings()->Value("current_highlight_color").value<QColor>(), QColor(Qt::yellow));

        ui->actionHighlight_Text->setChecked(false);
        ui->actionStrikeout_Text->setChecked(true);
        window_->setDefaultHighlightColor();
        QVERIFY(choices[1]->isChecked());
        QVERIFY(!choices[4]->isChecked());
        QCOMPARE(Settings()->Value("current_strikeout_color").value<QColor>(), QColor("#69AFF1"));

        ui->actionStrikeout_Text->setChecked(false);
        // With no tool checked, opening the menu goes back to the last choice, disables the
        // choices and drops the current colours.
        window_->menuCommentText_aboutToShow();
        QVERIFY(choices[4]->isChecked());
        QVERIFY(!choices[1]->isChecked());
        QVERIFY(!choices[1]->isEnabled());
        for (const char* key : {"current_highlight_color", "current_strikeout_color", "current_underline_color"})
            QVERIFY(!Settings()->Value(QLatin1String(key)).isValid());
    }

    // Every note icon exists in each icon variant.
    void labelIconsExist() {
        for (QAction* label : window_->LabelActions())
            QVERIFY2(!label->icon().isNull(), qPrintable(label->text()));
        // QIcon::isNull() is false for an icon built from a file name even if the file does not
        // exist, so the resources are looked up themselves. The 19 names match the 19 label
        // actions.
        const QStringList names = {"Check-Mark", "Circle", "Comment", "Cross", "Help", "InsertText", "Key", "NP",
                                   "Text-Note", "P", "Right-Arrow", "Right-Pointer", "Star", "Arrow-Up",
                                   "Up-Left-Arrow", "Graph", "Paper-Clip", "Attachment", "Tag"};
        for (const QString& name : names) {
            for (const char* variant : {"normal", "dark", "disabled"})
                QVERIFY2(QFile::exists(QStringLiteral(":/toolbar/icons/%1/Label-%2.svg").arg(variant, name)),
                         qPrintable(name + " " + variant));
            // The colour version is looked for only in the normal folder, which makes four files
            // for each name.
            QVERIFY2(QFile::exists(QStringLiteral(":/toolbar/icons/normal/Label-%1-color.svg").arg(name)),
                     qPrintable(name));
        }
    }

    void cleanupTestCase() {
        // Closing tab 0 moves the others down, so index 0 is right each time; the loop ends only
        // if every close succeeds.
        while (Tabs()->count() > 0)
            window_->CloseRequested(0, false);
        window_.reset();
    }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestCommentMenus)
#include "tst_commentmenus.moc"
