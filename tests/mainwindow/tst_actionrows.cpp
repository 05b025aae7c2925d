// Every action of the window's table has a registered row once the subsystems attach as the
// program attaches them, and the rows' enabling rules answer for a window without a document
// and with one.
#include <QAction>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "pageview/docpage.h"
#include "tabs/qdoctab.h"
#include "tests/support/windowcommands.h"

namespace {

// The actions that are no command of their own: the status bar's tick shows and hides the
// status bar through the form, and the current session is the Sessions menu's label.
const char* const kWithoutRow[] = {
    "actionStatusbar",
    "actionCurrent_Session",
};

bool WithoutRow(const char* name) {
    for (const char* listed : kWithoutRow)
        if (qstrcmp(listed, name) == 0)
            return true;
    return false;
}

}  // namespace

class TestActionRows : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;

    QString Pages(int count) {
        const QString path = dir_.filePath(QStringLiteral("pages%1.pdf").arg(count));
        return QFile::exists(path) || WriteFixturePdf(path, NumberedPages(count)) ? path : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), false);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false,
                                               false, false, false);
        MainWindow* window = window_.get();
        AttachEveryCommand(window);
        window->resize(1000, 800);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(window->IsInitializationFinished(), 60000);
    }

    void cleanupTestCase() { window_.reset(); }

    // Each action of the table: its rows, each with a handler, or one of the listed few.
    void everyActionHasARow() {
        QStringList missing, listedButRegistered;
        for (int i = 0; i < int(WindowAction::Count); ++i) {
            const auto id = WindowAction(i);
            const char* name = ActionRegistry::Name(id);
            QCOMPARE(ActionRegistry::Action(window_.get(), id)->objectName(), QLatin1String(name));
            QCOMPARE(ActionRegistry::IdOf(window_.get(), ActionRegistry::Action(window_.get(), id)), id);
            const QList<const ActionRow*> rows = ActionRegistry::Rows(window_.get(), id);
            if (WithoutRow(name)) {
                if (!rows.isEmpty())
                    listedButRegistered << QLatin1String(name);
                continue;
            }
            bool handled = false;
            for (const ActionRow* row : rows)
                handled = handled || bool(row->handler);
            if (!handled)
                missing << QLatin1String(name);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        QVERIFY2(listedButRegistered.isEmpty(), qPrintable(listedButRegistered.join(QLatin1Char(' '))));
    }

    // The enabling rules answer without a document and with one; a rule of its own agrees with
    // what the action shows, and the commands on a document follow it.
    void enablingAnswers_data() {
        QTest::addColumn<bool>("document");
        QTest::newRow("no document") << false;
        QTest::newRow("a document") << true;
    }
    void enablingAnswers() {
        QFETCH(bool, document);
        MainWindow* window = window_.get();
        while (window->DocTab()->count() > 0)
            window->CloseRequested(0, false);
        if (document) {
            window->OpenFile(Pages(3));
            QCOMPARE(window->DocTab()->count(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(window->CurrentDocument() && window->CurrentDocument()->PageCount() == 3,
                                     60000);
        }
        QStringList disagree;
        for (int i = 0; i < int(WindowAction::Count); ++i) {
            const auto id = WindowAction(i);
            for (const ActionRow* row : ActionRegistry::Rows(window, id))
                if (row->enabled && row->enabled.target<bool (*)(const MainWindow*)>() &&
                    *row->enabled.target<bool (*)(const MainWindow*)>() == &ActionRegistry::AlwaysEnabled &&
                    !ActionRegistry::Action(window, id)->isEnabled())
                    disagree << QLatin1String(ActionRegistry::Name(id));
        }
        QVERIFY2(disagree.isEmpty(), qPrintable(disagree.join(QLatin1Char(' '))));
        // Commands that need a document, and ones that need none.
        for (WindowAction id :
             {WindowAction::actionSave, WindowAction::actionClose, WindowAction::actionPrint,
              WindowAction::actionRotate_Pages, WindowAction::actionOCR, WindowAction::actionZoom_In})
            QVERIFY2(ActionRegistry::IsEnabled(window, id) == document, ActionRegistry::Name(id));
        for (WindowAction id :
             {WindowAction::actionOpen, WindowAction::actionNew, WindowAction::actionFrom_Files,
              WindowAction::actionSettings, WindowAction::actionAbout, WindowAction::actionExit})
            QVERIFY2(ActionRegistry::IsEnabled(window, id), ActionRegistry::Name(id));
        // Thumbnails resize only on a document's panel.
        if (!document)
            QVERIFY(!ActionRegistry::IsEnabled(window, WindowAction::actionEnlarge_Page_Thumbnails));
    }

    // Running a row does what choosing the action does.
    void runningARowActs() {
        MainWindow* window = window_.get();
        while (window->DocTab()->count() > 0)
            window->CloseRequested(0, false);
        window->OpenFile(Pages(3));
        QTRY_VERIFY_WITH_TIMEOUT(window->CurrentDocument() && window->CurrentDocument()->PageCount() == 3,
                                 60000);
        QPDFDocument* doc = window->CurrentDocument();
        QVERIFY(ActionRegistry::Run(window, WindowAction::actionLast_Page));
        QTRY_COMPARE_WITH_TIMEOUT(doc->CurrentPage(), 2, 60000);
        ActionRegistry::Action(window, WindowAction::actionFirst_Page)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(doc->CurrentPage(), 0, 60000);
        QVERIFY(!ActionRegistry::Run(window, WindowAction::actionStatusbar));
    }
};

QTEST_MAIN(TestActionRows)
#include "tst_actionrows.moc"
