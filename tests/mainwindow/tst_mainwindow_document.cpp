// The open, save and close roads of the main window with the real tab widget and document
// controller: load failures and the password retry, Save with its backup copy, and the save
// question when a modified document is closed or the program quits.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/qtsingleapplication.h"
#include "tabs/qdoctab.h"

namespace {

// Answers every modal box that shows up with the button whose text starts with `answer`, and
// keeps the texts it saw.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(const QString& answer) : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen << box->text();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text().remove('&').startsWith(answer_)) {
                    b->click();
                    return;
                }
            }
            box->close();
        });
        timer_.start(20);
    }
    QStringList seen;

private:
    QString answer_;
    QTimer timer_;
};

QByteArray Tool(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitCode();
    return p.readAllStandardOutput();
}

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestMainWindowDocument : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;

    QString Fixture(const QString& name) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        return WriteFixturePdf(path, NumberedPages(3)) ? path : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), true);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false,
                                               false, false, false);
        window_->resize(1000, 800);
        window_->show();
        QTRY_VERIFY(window_->IsInitializationFinished());
    }

    void init() {
        BoxAnswerer answer(tr("Close Without Saving"));
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
    }

    void openShowsDocumentInTab() {
        const QString path = Fixture("three pages.pdf");
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 1);
        QCOMPARE(window_->CurrentDocument()->PageCount(), 3);
        QVERIFY(window_->windowTitle().startsWith("three pages.pdf"));
        // Opening the same file again does not add a tab.
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 1);
        window_->CloseRequested(0, true);
        QCOMPARE(window_->DocTab()->count(), 0);
        QStringList recent;
        for (QAction* a : window_->RecentFilesMenu()->actions())
            recent << a->data().toString();
        QVERIFY2(recent.contains(path), qPrintable(recent.join(", ")));
    }

    void failedOpenLeavesNoTab_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("garbage") << QByteArray("this is not a PDF at all\n");
    }
    void failedOpenLeavesNoTab() {
        QFETCH(QByteArray, bytes);
        const QString path = dir_.filePath("bad.pdf");
        QFile::remove(path);
        if (!bytes.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        BoxAnswerer answer("OK");
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 0);
        QVERIFY(!answer.seen.isEmpty());
        QVERIFY2(answer.seen.first().contains("There was an error opening the document!") &&
                     answer.seen.first().contains(path),
                 qPrintable(answer.seen.first()));
    }

    void passwordAskedUntilRightOrCancelled() {
        const QString plain = Fixture("plain.pdf");
        const QString locked = dir_.filePath("locked.pdf");
        int code = 0;
        Tool("qpdf", {"--encrypt", "user", "owner", "256", "--", plain, locked}, &code);
        QCOMPARE(code, 0);
        QStringList answers{"wrong", "user"};
        int asked = 0;
        MainWindow::SetPasswordPrompt([&](QWidget*, const QString&, QString& password) {
            ++asked;
            if (answers.isEmpty())
                return false;
            password = answers.takeFirst();
            return true;
        });
        window_->OpenFile(locked);
        QCOMPARE(asked, 2);
        QCOMPARE(window_->DocTab()->count(), 1);
        window_->CloseRequested(0, true);
        // Cancel at the first question: no tab.
        asked = 0;
        window_->OpenFile(locked);
        QCOMPARE(asked, 1);
        QCOMPARE(window_->DocTab()->count(), 0);
        MainWindow::SetPasswordPrompt(nullptr);
    }

    void saveWritesBackupCopy() {
        const QString path = Fixture("saved.pdf");
        const QByteArray original = Contents(path);
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 1);
        window_->Form()->actionRotate_Clockwise_90_degrees->trigger();
        QVERIFY(window_->DocTab()->IsCurrentDocumentModified());
        window_->Form()->actionSave->trigger();
        QVERIFY(!window_->DocTab()->IsCurrentDocumentModified());
        QCOMPARE(Contents(MainWindow::BackupFilePath(path)), original);
        int code = 0;
        Tool("qpdf", {"--check", path}, &code);
        QCOMPARE(code, 0);
        QVERIFY(QString(Tool("pdfinfo", {"-f", "1", "-l", "1", path})).contains(QRegularExpression("rot:\\s+90")));
    }

    // The question on quitting: Cancel keeps the window, its tab and the file as they were;
    // "Close Without Saving" closes and writes nothing.
    void quitAsksAboutModifiedDocuments() {
        const QString path = Fixture("modified.pdf");
        const QByteArray original = Contents(path);
        window_->OpenFile(path);
        window_->Form()->actionRotate_Clockwise_90_degrees->trigger();
        {
            BoxAnswerer answer(tr("Cancel"));
            QVERIFY(!window_->close());
            QCOMPARE(answer.seen.size(), 1);
            QVERIFY(answer.seen.first().contains(path));
        }
        QCOMPARE(window_->DocTab()->count(), 1);
        QVERIFY(window_->isVisible());
        QCOMPARE(Contents(path), original);
        {
            BoxAnswerer answer(tr("Close Without Saving"));
            QVERIFY(window_->close());
        }
        QCOMPARE(window_->DocTab()->count(), 0);
        QCOMPARE(Contents(path), original);
        QVERIFY(!QFile::exists(MainWindow::BackupFilePath(path)));
        window_->show();
    }

    void cleanupTestCase() { window_.reset(); }
};

int main(int argc, char** argv) {
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QtSingleApplication app(argc, argv);
    TestMainWindowDocument test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow_document.moc"
