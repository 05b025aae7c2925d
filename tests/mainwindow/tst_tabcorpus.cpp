// Every sample of the corpus opened in the main window's real tab widget, paged through to the
// last page with the window's own Next Page command, painted on the way and closed again. A file
// that asks for a password gets a wrong one, then Cancel, and leaves no tab. The sanitizer build runs it too.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "../engine/corpusrows.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/qtsingleapplication.h"
#include "document/qpdfdocument.h"
#include "tabs/qdoctab.h"
#include "pageview/docpage.h"

namespace {

QStringList SampleFiles() {
    QStringList samples;
    for (const QString& file : CorpusFiles())
        if (file.contains(QLatin1String("/samples/")))
            samples << file;
    return samples;
}

// Cancels every modal dialog that shows up (password questions, load messages) and counts them.
class DialogCanceller : public QObject {
public:
    DialogCanceller() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                ++cancelled;
                dialog->reject();
            }
        });
        timer_.start(20);
    }
    int cancelled = 0;

private:
    QTimer timer_;
};

}  // namespace

class TestTabCorpus : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> window_;

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        window_->resize(900, 700);
        window_->show();
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
    }

    void openPageThroughClose_data() { AddCorpusRows(3, SampleFiles()); }
    void openPageThroughClose() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        QAction* next = window_->Form()->actionNext_Page;
        QAction* previous = window_->Form()->actionPrevious_Page;
        for (const QString& file : files) {
            DialogCanceller canceller;
            // A password question gets a wrong answer first, then Cancel.
            int asked = 0;
            MainWindow::SetPasswordPrompt([&asked](QWidget*, const QString&, QString& password) {
                password = QStringLiteral("not the password");
                return ++asked == 1;
            });
            window_->OpenFile(file);
            MainWindow::SetPasswordPrompt(nullptr);
            if (window_->DocTab()->count() == 0) {
                // Only a question or a message may keep a file out.
                QVERIFY2(asked == 2 || canceller.cancelled > 0, qPrintable(file));
                continue;
            }
            QCOMPARE(window_->DocTab()->count(), 1);
            const int pages = window_->CurrentDocument()->PageCount();
            QVERIFY2(pages > 0, qPrintable(file));
            window_->grab();
            for (int page = 1; page < pages; ++page) {
                QVERIFY2(next->isEnabled(), qPrintable(QString("%1: page %2").arg(file).arg(page)));
                next->trigger();
                QCOMPARE(window_->CurrentDocument()->CurrentPage(), page);
                window_->grab();
            }
            QVERIFY2(!next->isEnabled(), qPrintable(file));
            // And back: with the page fitted to the width, pages of another size change the zoom
            // on the way and each step still lands on its page.
            for (int page = pages - 2; page >= 0; --page) {
                previous->trigger();
                QCOMPARE(window_->CurrentDocument()->CurrentPage(), page);
            }
            window_->CloseRequested(0, false);
            QCOMPARE(window_->DocTab()->count(), 0);
        }
    }

    void cleanupTestCase() { window_.reset(); }
};

int main(int argc, char** argv) {
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QtSingleApplication app(argc, argv);
    TestTabCorpus test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tabcorpus.moc"
