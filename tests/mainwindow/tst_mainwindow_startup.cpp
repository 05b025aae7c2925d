#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/notavailable.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/qtsingleapplication.h"
#include "pageview/docpage.h"
#include "pageview/docpagebase.h"
#include "platform/system/tempfolder.h"
#include "tabs/qdoctab.h"

namespace {

QStringList LogLines() {
    QFile file(Logger::Instance()->LogFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const int at = line.indexOf(QStringLiteral("  MainWindow:  "));
        if (at >= 0)
            lines << line.mid(at + 15);
    }
    return lines;
}

// Counts the message boxes that show while it lives.
class MessageBoxWatch : public QObject {
public:
    MessageBoxWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~MessageBoxWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            ++shown;
        return false;
    }
};

}  // namespace

class TestMainWindowStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        InstallDocPageFactory();
        // Lines are checked in the log file of this run.
        QVERIFY(logDir_.isValid());
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetFileLogging(s, true);
        GlobalSettings::SetLogfilesPath(s, logDir_.path());
        QVERIFY(!Logger::Instance()->LogFilePath().isEmpty());
        // The files named in the messages do not exist: close the open-error boxes they raise.
        auto* closer = new QTimer(this);
        connect(closer, &QTimer::timeout, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer->start(20);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false,
                                               false, false, false);
    }

    void windowTitle() { QCOMPARE(window_->windowTitle(), QStringLiteral("Pardeel")); }

    void receiveMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("listFile");
        QTest::addColumn<QStringList>("expected");
        const QByteArray none;
        QTest::newRow("path") << "/home/u/a b.pdf" << none
                              << QStringList{"Message received: /home/u/a b.pdf",
                                             "Try open file: /home/u/a b.pdf"};
        QTest::newRow("from printer")
            << "--from-printer /tmp/p.pdf" << none
            << QStringList{"Message received: --from-printer /tmp/p.pdf", "Try open file: /tmp/p.pdf"};
        QTest::newRow("empty") << "" << none << QStringList{"Message received: "};
        QTest::newRow("open list") << "--open" << QByteArray("/a/one.pdf\r\n/b/tw\xc3\xb6.pdf\n\n")
                                   << QStringList{"Message received: --open", "Try open file: /a/one.pdf",
                                                  QString::fromUtf8("Try open file: /b/tw\xc3\xb6.pdf")};
        QTest::newRow("combine list") << "--combine" << QByteArray("/a/1.pdf\n/a/2.pdf")
                                      << QStringList{"Message received: --combine", "Try open file: /a/1.pdf",
                                                     "Try open file: /a/2.pdf"};
        QTest::newRow("open without list") << "--open" << none << QStringList{"Message received: --open"};
        QTest::newRow("one file to combine")
            << "--combine /a/x y.pdf" << none
            << QStringList{"Message received: --combine /a/x y.pdf", "Try open file: /a/x y.pdf"};
    }

    void filesToCombineGetOneNotice() {
        // The files of one hand-over arrive as one message each and are answered once.
        QStringList notices;
        SetNotAvailableSink([&notices](const QString& text) { notices << text; });
        const int before = LogLines().size();
        window_->ReceiveMessage(QStringLiteral("--combine /c/1.pdf"));
        window_->ReceiveMessage(QStringLiteral("--combine /c/2.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 60000);
        QVERIFY(notices.first().startsWith(QStringLiteral("\"Combine Files\" is not available yet")));
        QVERIFY(LogLines().mid(before).contains(QStringLiteral("Files to combine: /c/1.pdf, /c/2.pdf")));
        SetNotAvailableSink(nullptr);
    }
    void receiveMessage() {
        QFETCH(QString, message);
        QFETCH(QByteArray, listFile);
        QFETCH(QStringList, expected);
        const QString listPath = MainWindow::ExplorerListFilePath();
        QCOMPARE(listPath, PrivateTempFolder() + QStringLiteral("/jxv_selected_files.bin"));
        if (!listFile.isEmpty()) {
            QFile file(listPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(listFile);
        }
        const int before = LogLines().size();
        window_->ReceiveMessage(message);
        QCOMPARE(LogLines().mid(before), expected);
        // The list is read once: the file is gone afterwards.
        QVERIFY(!QFile::exists(listPath));
    }

    void messageForAnotherRoutineKeepsList() {
        // A path message does not consume a list waiting for an "--open".
        const QString listPath = MainWindow::ExplorerListFilePath();
        QFile file(listPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("/x.pdf\n");
        file.close();
        window_->ReceiveMessage(QStringLiteral("/y.pdf"));
        QVERIFY(QFile::exists(listPath));
        QCOMPARE(MainWindow::ReadExplorerListFile(), QStringList{QStringLiteral("/x.pdf")});
        QVERIFY(!QFile::exists(listPath));
    }

    void firstShowOpensCommandLineFile() {
        const int before = LogLines().size();
        MainWindow window(nullptr, QStringLiteral("/opt/pardeel/"), QStringLiteral("/d/start.pdf"), 3, false,
                          true, false, false);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(LogLines().mid(before).contains(QStringLiteral("Initialization finished")), 60000);
        // Only the opening and the start-up count: on a loaded machine a timer of an earlier
        // window (a list of files to combine, say) may still log in between.
        QStringList seen;
        for (const QString& line : LogLines().mid(before))
            if (line.startsWith(QLatin1String("Try open file")) || line == QLatin1String("Initialization finished"))
                seen << line;
        QCOMPARE(seen, (QStringList{QStringLiteral("Try open file: /d/start.pdf"), QStringLiteral("Initialization finished")}));
    }

    // The mark of a run not yet closed normally reaches the disk once the window has started,
    // also when no document opens to write the settings.
    void unclosedRunMarkReachesDisk() {
        const auto stored = [] {
            return QSettings(GlobalSettings::FileName(), QSettings::IniFormat).value("close_app_normal");
        };
        GlobalSettings::SetCloseAppNormal(GlobalSettings::Instance(), true);
        GlobalSettings::Sync();
        QCOMPARE(stored().toBool(), true);
        const int before = LogLines().size();
        MainWindow window(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, true, false, false);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(LogLines().mid(before).contains(QStringLiteral("Initialization finished")),
                                 60000);
        // Once the window has painted.
        QTRY_COMPARE_WITH_TIMEOUT(stored().toBool(), false, 60000);
    }

    // A caller that needs the catalogue while the font scan still runs gets the whole scan, not a
    // list the scan thread is still filling.
    void installedFontsWaitForTheScan() {
        QList<sys_font_list_t> direct;
        ScanFontFolders(&direct, QStringLiteral("/opt/pardeel/"));
        MainWindow window(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, true, false, false);
        const QList<sys_font_list_t>* fonts = window.InstalledFonts();
        QCOMPARE(fonts->size(), direct.size());
        for (int i = 0; i < direct.size(); ++i)
            QCOMPARE(fonts->at(i).filePath, direct.at(i).filePath);
    }

    // A document opened before the font scan has ended holds the window's catalogue from the
    // moment its tab is made: the Add Text tool finds the default font once it asks for it, and a
    // click opens the text editor, with no message box.
    void documentOpenedBeforeTheScanFindsItsFont() {
        const QString path = logDir_.filePath(QStringLiteral("words.pdf"));
        FixturePage page;
        page.text = QStringLiteral("Words");
        QVERIFY(WriteFixturePdf(path, {page}));
        MessageBoxWatch boxes;
        MainWindow window(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, true, false, false);
        window.OpenFile(path);
        QCOMPARE(window.DocTab()->count(), 1);
        QPDFDocument* doc = window.CurrentDocument();
        QVERIFY(doc);
        QVERIFY(!doc->FontSource().IsNull());
        doc->SetTool(DocPageBase::AddText);
        QVERIFY(window.FontCatalogue()->ReadyFonts());
        auto* pageWidget = dynamic_cast<DocPageBase*>(doc->GetPageWidget(0));
        QVERIFY(pageWidget);
        QTest::mouseClick(pageWidget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QVERIFY(pageWidget->GetTextEditor());
        QCOMPARE(boxes.shown, 0);
    }

    void layoutStaysLeftToRight() {
        auto* app = qobject_cast<QtSingleApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        connect(app, &QGuiApplication::layoutDirectionChanged, app,
                &QLeftToRightApplication::LayoutDirectionChanged);
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }

    void temporaryFilesOfAnotherInstanceStay() {
        // Page files left in the private temporary folder are removed at start only when no
        // other instance may still use them.
        const QString leftover = PrivateTempFilePath(QStringLiteral("jxv_tmp_file.pdf"));
        const QString other = PrivateTempFilePath(QStringLiteral("notes.pdf"));
        for (const QString& path : {leftover, other}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        {
            MainWindow second(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, true, false, false);
            QVERIFY(QFile::exists(leftover));
        }
        QVERIFY(QFile::exists(leftover));
        {
            MainWindow alone(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false);
            // The folder is read beside the start, on the shared pool: on a loaded machine that
            // may come after the window is made.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(leftover), 60000);
        }
        QVERIFY(QFile::exists(other));
        QFile::remove(other);
    }

    void activationOnMessage() {
        auto* app = qobject_cast<QtSingleApplication*>(QCoreApplication::instance());
        QVERIFY(!app->isRunning());
        QVERIFY(!app->sendMessage(QStringLiteral("x"), 5000));
        QWidget widget;
        app->setActivationWindow(&widget, true);
        QCOMPARE(app->activationWindow(), &widget);
        QVERIFY(!widget.isVisible());
        emit app->messageReceived(QStringLiteral("/a.pdf"));
        QVERIFY(widget.isVisible());
        widget.hide();
        app->setActivationWindow(&widget, false);
        emit app->messageReceived(QStringLiteral("/a.pdf"));
        QVERIFY(!widget.isVisible());
        app->activateWindow();
        QVERIFY(widget.isVisible());
    }

    void cleanupTestCase() { window_.reset(); }

private:
    QTemporaryDir logDir_;
    std::unique_ptr<MainWindow> window_;
};

int main(int argc, char** argv) {
    // The private temporary folder (and so the Explorer list file) goes below a folder of the
    // test, not the shared one.
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QtSingleApplication app(argc, argv);
    TestMainWindowStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow_startup.moc"
