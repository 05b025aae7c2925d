// Paste to Multiple Pages and Organize Pages through the real window's commands: where the paste
// dialog's choice pastes, what an empty clipboard, a cancelled dialog and an open range do, and
// how Organize Pages spreads the thumbnails over the tab and gives the pages back.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "pages/page_dialogs/pastedialogs.h"
#include "pages/pageorganisation.h"
#include "pageview/docpage.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tests/support/modalhelpers.h"

class TestPageWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;
    QStringList messages_;

    QAction* Action(const char* name) const { return window_->findChild<QAction*>(QLatin1String(name)); }
    void Open(int pages) {
        const QString path = dir_.filePath(QStringLiteral("doc%1.pdf").arg(pages));
        QVERIFY(WriteFixturePdf(path, NumberedPages(pages)));
        const int before = window_->DocTab()->count();
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), before + 1);
    }
    // The 1-based pages whose text holds the word.
    QList<int> PagesWith(const QString& word) const {
        QList<int> found;
        QPDFDocument* doc = window_->CurrentDocument();
        for (int i = 0; i < doc->PageCount(); ++i)
            if (doc->GetPageText(i).contains(word))
                found << i + 1;
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), false);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        PageOrganisation::Install(window_.get());
        PageDialogMessages::SetShower([this](const QString& text) { messages_ << text; });
        window_->resize(1000, 800);
        window_->show();
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
    }
    void init() {
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
        messages_.clear();
        QApplication::clipboard()->clear();
    }

    // The dialog's choice on page 2 of 4: (mode, typed range) → the pages that get the text.
    void pasteToPages_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("all pages except current") << QString() << true << QList<int>{1, 3, 4};
        QTest::newRow("typed 4,1") << QString("4,1") << true << QList<int>{1, 4};
        QTest::newRow("open range 3- pastes nowhere") << QString("3-") << true << QList<int>{};
        QTest::newRow("cancelled") << QString() << false << QList<int>{};
    }
    void pasteToPages() {
        QFETCH(QString, range);
        QFETCH(bool, accept);
        QFETCH(QList<int>, expected);
        Open(4);
        window_->CurrentDocument()->GoToPage(1, false);
        QTRY_COMPARE_WITH_TIMEOUT(window_->CurrentDocument()->CurrentPage(), 1, 60000);
        QApplication::clipboard()->setText(QStringLiteral("Pasted words"));
        bool seen = false;
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<PasteDialog*>(modal);
            if (!dialog)
                return;
            seen = true;
            if (!range.isEmpty()) {
                dialog->findChild<QRadioButton*>("rb_select")->setChecked(true);
                auto* edit = dialog->findChild<QLineEdit*>("lineEdit");
                edit->setText(range);
                dialog->line_textEdited(range);
            }
            accept ? dialog->accept() : dialog->reject();
        });
        Action("actionPasteAll")->trigger();
        QVERIFY(seen);
        QCOMPARE(PagesWith("Pasted"), expected);
        // The pages' own texts stay.
        QVERIFY(window_->CurrentDocument()->GetPageText(1).contains("Page 2 alpha"));
        QVERIFY(messages_.isEmpty());
    }

    // An empty clipboard is said at once; no dialog opens and nothing changes.
    void pasteWithEmptyClipboard() {
        Open(3);
        // The command returns without a modal loop: no dialog was shown.
        Action("actionPasteAll")->trigger();
        QCOMPARE(messages_, QStringList{"The clipboard doesn't contain any data"});
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!window_->CurrentDocument()->IsModified(false));
    }

    // Organize Pages gives the whole tab to the thumbnails; a second time the pages come back.
    void organizePages() {
        // Without a document the command does nothing.
        Action("actionOrganize_Pages")->trigger();
        Open(6);
        QTabPage* tab = window_->DocTab()->CurrentPage();
        Action("actionOrganize_Pages")->trigger();
        // The panel splitter: panels, pages, right panels.
        auto* splitter = tab->findChild<QSplitter*>("panelSplitter");
        QVERIFY(splitter);
        // The page view keeps only its least width.
        QTRY_VERIFY_WITH_TIMEOUT(splitter->sizes().value(0) > 4 * splitter->sizes().value(1), 60000);
        Action("actionOrganize_Pages")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(splitter->sizes().value(1) > splitter->sizes().value(0), 60000);
        QCOMPARE(window_->CurrentDocument()->PageCount(), 6);
    }
};

QTEST_MAIN(TestPageWindow)
#include "tst_pagewindow.moc"
