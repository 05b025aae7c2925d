// The open, save and close roads of the main window with the real tab widget and document
// controller: load failures and the password retry, Save with its backup copy, and the save
// question when a modified document is closed or the program quits.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "convert/tiff/tifftopdf.h"
#include "convert/xps/xpsconvert.h"
#include "document/pagewidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/qtsingleapplication.h"
#include "model/docsecurityinfo.h"
#include "pageview/docpage.h"
#include "platform/system/tempfolder.h"
#include "tabs/appsession.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/recentfiles.h"
#include "tabs/scrollarea.h"
#include "tests/support/modalhelpers.h"
#include "tests/support/windowcommands.h"

namespace {

// Every run starts from the settings of a first start. What an earlier run left in the test's own
// settings folder (recent files with their stored views, preferences a test changed, or a file of
// an older build) would otherwise decide where a document opens. Only a folder under the test's
// home is emptied, and before anything reads the store.
const bool kFreshSettings = [] {
    const QString home = QString::fromLocal8Bit(qgetenv("PARDEEL_TEST_HOME"));
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (home.isEmpty() || !config.startsWith(home + QLatin1Char('/')))
        return false;
    QDir(config).removeRecursively();
    return QDir().mkpath(config);
}();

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

// The window with the Save As dialog replaced: the name proposed is recorded and taken.
class SaveNameWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    QString ChooseSaveFileName(const QString& suggestedPath) override {
        proposed << suggestedPath;
        return suggestedPath;
    }
    QStringList proposed;
};

// A one-page XPS package with a red square.
bool WriteXpsPackage(const QString& path) {
    return QProcess::execute(QStringLiteral("python3"), {QStringLiteral(PARDEEL_WRITE_XPS), path}) == 0 &&
           QFile::exists(path);
}

// The value of the form field called name in a saved file, as qpdf reads it.
QString FieldValue(const QString& pdf, const QString& name) {
    const QJsonObject root =
        QJsonDocument::fromJson(Tool("qpdf", {"--json", "--json-key=acroform", pdf})).object();
    for (const QJsonValue& f : root.value("acroform").toObject().value("fields").toArray())
        if (f.toObject().value("fullname").toString() == name)
            return f.toObject().value("value").toString().remove(QRegularExpression("^u:"));  // JSON v2 text
    return QString();
}

}  // namespace

class TestMainWindowDocument : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<SaveNameWindow> window_;
    // A window with the document commands of the pages, panels, scripts and printing attached,
    // for the enabling rules of the commands those own.
    std::unique_ptr<MainWindow> ruled_;

    QString Fixture(const QString& name) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        return WriteFixturePdf(path, NumberedPages(3)) ? path : QString();
    }

    // The book the place tests open: a narrow first page, so the width fit of the first page is
    // not that of the others.
    static constexpr int kBookPages = 352;
    QString Book() {
        const QString path = dir_.filePath("long.pdf");
        if (QFile::exists(path))
            return path;
        QVector<FixturePage> pages = NumberedPages(kBookPages);
        pages[0].size = QSizeF(500, 792);
        return WriteFixturePdf(path, pages) ? path : QString();
    }
    void CloseAllRuled() {
        while (ruled_->DocTab()->count() > 0)
            ruled_->CloseRequested(0, true);
    }
    // A book of its own for a test that keeps its view in the recent lists.
    QString NewBook(const QString& name) {
        const QString path = dir_.filePath(name + QStringLiteral(".pdf"));
        QFile::remove(path);
        return WriteFixturePdf(path, NumberedPages(120)) ? path : QString();
    }
    // Opens the file in the ruled window, its only tab, and waits until its view has settled.
    QPDFDocument* OpenRuledSettled(const QString& path) {
        ruled_->OpenFile(path);
        if (ruled_->DocTab()->count() != 1)
            return nullptr;
        QPDFDocument* doc = ruled_->CurrentDocument();
        WaitSettled(doc, ruled_->DocTab()->CurrentPage()->PageScrollArea());
        return QTest::currentTestFailed() ? nullptr : doc;
    }
    // Leaves the document at another zoom on page 100, a little below the page's top; gives the
    // zoom and the view's top.
    static QVector<double> LeaveFarIn(QPDFDocument* doc) {
        doc->SetZoom(173);
        doc->GoToPagePosition(99, 40, 0);
        return {doc->GetZoom(), double(-doc->y())};
    }
    // Sets a setting the window keeps its own copy of, as the preferences dialog does.
    void SetWindowSetting(void (*set)(GlobalSettings*, const bool&), bool value) {
        set(GlobalSettings::Instance(), value);
        ruled_->ApplyAcceptedPreferences();
    }
    // A window with its toolbars, as the program builds it.
    static std::unique_ptr<MainWindow> ToolbarWindow() {
        auto w = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false,
                                              false, false, false);
        AttachDocumentCommands(w.get());
        WindowPreferences::Install(w.get());
        w->resize(1000, 800);
        w->show();
        if (!QTest::qWaitFor([&] { return w->IsInitializationFinished(); }, 60000))
            return nullptr;
        return w;
    }
    static QStringList VisibleToolbars(MainWindow* w) {
        QStringList names;
        for (QToolBar* bar : w->findChildren<QToolBar*>())
            if (bar->isVisibleTo(w))
                names << bar->objectName();
        names.sort();
        return names;
    }
    // Waits until the view has shown and settled at its size: no asked place is pending.
    static void WaitSettled(QPDFDocument* doc, ScrollArea* area) {
        QTRY_VERIFY_WITH_TIMEOUT(area->isVisible() && !doc->HasAskedPlace(), 60000);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        QVERIFY(dir_.isValid());
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), true);
        window_ = std::make_unique<SaveNameWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false,
                                               false, false, false);
        window_->resize(1000, 800);
        window_->show();
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
        // Sessions bring back the views of their documents.
        GlobalSettings::SetRestoreLastSessionFiles(GlobalSettings::Instance(), true);
        // The commands are attached before the window shows, as the program does.
        ruled_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false,
                                              false, false, false);
        AttachDocumentCommands(ruled_.get());
        ruled_->resize(1000, 800);
        ruled_->show();
        QTRY_VERIFY_WITH_TIMEOUT(ruled_->IsInitializationFinished(), 60000);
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
        // The page state shown is the open document's once the open returns.
        const QList<QLabel*> labels = window_->statusBar()->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel* label) {
            return label->text().startsWith(QLatin1String("Page 1/3"));
        }));
        QCOMPARE(window_->Form()->actionFit_Width->isChecked(), window_->CurrentDocument()->IsFitWidth());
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
        {
            // The wrong password is named as wrong before the second question.
            BoxAnswerer boxes;
            window_->OpenFile(locked);
            QCOMPARE(boxes.seen, QStringList{"The password is incorrect. Please try again."});
        }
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

    // Save from the window writes what the controller holds besides the pages: a password set
    // on the document encrypts the saved file, and removing it saves the file in the clear.
    void saveAppliesSecurityChanges() {
        const QString path = Fixture("protected.pdf");
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 1);
        DocSecurityInfo security;
        security.userPassword = "user";
        security.ownerPassword = "owner";
        security.keyLength = 256;
        security.changed = true;
        window_->CurrentDocument()->SetSecurity(security);
        window_->CurrentDocument()->SetModified(true);
        QVERIFY(window_->SaveDocument(path));
        QVERIFY(QString(Tool("qpdf", {"--show-encryption", "--password=user", path})).contains("R = 6"));
        int code = -1;
        Tool("qpdf", {"--check", "--password=user", path}, &code);
        QCOMPARE(code, 0);
        DocSecurityInfo none;
        none.changed = true;
        window_->CurrentDocument()->SetSecurity(none);
        window_->CurrentDocument()->SetModified(true);
        QVERIFY(window_->SaveDocument(path));
        QVERIFY(QString(Tool("qpdf", {"--show-encryption", path})).contains("not encrypted"));
        BoxAnswerer answer(tr("Close Without Saving"));
        window_->CloseRequested(0, false);
    }

    // The question on quitting: Cancel keeps the window, its tab and the file as they were;
    // "Close Without Saving" closes and writes nothing.
    // A backup copy that cannot be written leaves what stood at its place, says so and asks
    // whether to save without one.
    void failedBackupKeepsOldCopyAndAsks_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("save without backup") << "Yes" << true;
        QTest::newRow("do not save") << "No" << false;
    }
    void failedBackupKeepsOldCopyAndAsks() {
        QFETCH(QString, answer);
        QFETCH(bool, saved);
        const QString path = Fixture("guarded.pdf");
        const QByteArray original = Contents(path);
        const QString backup = MainWindow::BackupFilePath(path);
        // The backup's place is a link into a "folder" that is a plain file: no copy can be made
        // beside the file it leads to, whatever the rights of the test.
        const QString blocker = dir_.filePath("blocker");
        {
            QFile old(blocker);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("not a folder");
        }
        QVERIFY(QFile::link("blocker/backup.pdf", backup));
        window_->OpenFile(path);
        window_->Form()->actionRotate_Clockwise_90_degrees->trigger();
        BoxAnswerer box(answer);
        QCOMPARE(window_->SaveDocument(path), saved);
        QCOMPARE(box.seen.size(), 1);
        QVERIFY2(box.seen.first().contains(backup), qPrintable(box.seen.first()));
        QCOMPARE(QFileInfo(backup).symLinkTarget(), blocker + "/backup.pdf");
        QCOMPARE(Contents(blocker), QByteArray("not a folder"));
        QCOMPARE(Contents(path) == original, !saved);
        QCOMPARE(window_->DocTab()->IsCurrentDocumentModified(), !saved);
        QFile::remove(backup);
        QFile::remove(blocker);
        BoxAnswerer close(tr("Close Without Saving"));
        window_->CloseRequested(0, true);
    }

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

    // The close question names the document of the tab being closed. Another document that
    // opens while it waits (a second start hands its file over) becomes current, yet the answer
    // acts on the document the question named: Save writes that document's own file and closes
    // its tab, Close Without Saving closes it, Cancel keeps both; the other tab stays untouched.
    void closeQuestionActsOnTheDocumentItNames_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("save") << "Save" << true << true;
        QTest::newRow("close without saving") << "Close Without Saving" << true << false;
        QTest::newRow("cancel") << "Cancel" << false << false;
    }
    void closeQuestionActsOnTheDocumentItNames() {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        const QString a = Fixture("named.pdf");
        const QString b = dir_.filePath("other.pdf");
        QFile::remove(b);
        QVERIFY(WriteFixturePdf(b, NumberedPages(2)));
        const QByteArray originalA = Contents(a), originalB = Contents(b);
        window_->OpenFile(a);
        QCOMPARE(window_->DocTab()->count(), 1);
        QPointer<QTabPage> tabA = window_->DocTab()->CurrentPage();
        window_->Form()->actionRotate_Clockwise_90_degrees->trigger();
        QVERIFY(window_->DocTab()->IsCurrentDocumentModified());
        QString asked;
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            asked = box->text();
            window_->OpenFile(b);
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove('&') == answer)
                    button->click();
        });
        window_->Form()->actionClose->trigger();
        QVERIFY2(asked.contains(QFileInfo(a).fileName()), qPrintable(asked));
        QCOMPARE(window_->DocTab()->count(), closed ? 1 : 2);
        QCOMPARE(tabA.isNull(), closed);
        QTabPage* left = window_->DocTab()->PageAt(closed ? 0 : 1);
        QVERIFY(left && QFileInfo(left->GetFilePath()) == QFileInfo(b));
        QCOMPARE(Contents(b), originalB);
        QCOMPARE(Contents(a) == originalA, !saved);
        if (saved) {
            const QString info = QString(Tool("pdfinfo", {"-f", "1", "-l", "1", a}));
            QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3")) && info.contains(QRegularExpression("rot:\\s+90")),
                     qPrintable(info));
        }
        BoxAnswerer close(tr("Close Without Saving"));
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, true);
    }

    // XPS packages and TIFF images open as converted documents under their own names, their
    // conversion targets made in the private temporary folder; Save proposes a PDF beside them.
    void convertedDocumentsOpenUnderTheirNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("xps") << "red square.xps";
        QTest::newRow("tiff") << "scan page.tif";
    }
    void convertedDocumentsOpenUnderTheirNames() {
        QFETCH(QString, name);
        MainWindow::SetXpsConverter(ConvertXpsToPdf);
        MainWindow::SetTiffConverter([](const QString& in, const QString& out) { return ConvertTiffToPdf(out, in); });
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        if (name.endsWith(".xps")) {
            QVERIFY(WriteXpsPackage(path));
        } else {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(path, "TIFF"));
        }
        const QDir temp(PrivateTempFolder());
        const QStringList before = temp.entryList({"jxv_tmp_conv_*.pdf"});
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 1);
        QCOMPARE(window_->CurrentDocument()->PageCount(), 1);
        QCOMPARE(window_->DocTab()->GetTabFilePath(0), path);
        QVERIFY2(window_->windowTitle().startsWith(name), qPrintable(window_->windowTitle()));
        QCOMPARE(temp.entryList({"jxv_tmp_conv_*.pdf"}).size(), before.size() + 1);
        // Save writes a PDF file beside the source, which is left as it was.
        const QByteArray source = Contents(path);
        const QString pdf = dir_.filePath(QFileInfo(name).completeBaseName() + ".pdf");
        QFile::remove(pdf);
        window_->proposed.clear();
        QVERIFY(window_->SaveDocument(window_->DocTab()->GetTabFilePath(0)));
        QCOMPARE(window_->proposed, QStringList{pdf});
        QCOMPARE(Contents(path), source);
        int code = -1;
        Tool("qpdf", {"--check", pdf}, &code);
        QCOMPARE(code, 0);
        // The converted file stays while its tab is open and goes with the tab; the saved
        // file stays.
        QCOMPARE(temp.entryList({"jxv_tmp_conv_*.pdf"}).size(), before.size() + 1);
        window_->CloseRequested(0, true);
        QCOMPARE(temp.entryList({"jxv_tmp_conv_*.pdf"}), before);
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(Contents(path), source);
    }

    void brokenConversionLeavesNoTab() {
        MainWindow::SetXpsConverter(ConvertXpsToPdf);
        const QString path = dir_.filePath("broken.xps");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK this is no package");
        f.close();
        const QDir temp(PrivateTempFolder());
        const QStringList before = temp.entryList({"jxv_tmp_conv_*.pdf"});
        BoxAnswerer answer("OK");
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 0);
        QVERIFY(!answer.seen.isEmpty() && answer.seen.first().contains(path));
        QCOMPARE(temp.entryList({"jxv_tmp_conv_*.pdf"}), before);
    }

    // A form data file opens the PDF it names (looked for beside it when the named path does
    // not exist) and fills it; a missing target asks whether to browse.
    void formDataOpensItsDocument() {
        const QString form = dir_.filePath("form.pdf");
        QFile::remove(form);
        QVERIFY(WriteFixturePdf(form, {{QSizeF(612, 792), "Form", 0, "/Annots [1000 0 R]"}},
                                "/AcroForm << /Fields [1000 0 R] >>",
                                {"<< /FT /Tx /T (Name) /V (empty) /Type /Annot /Subtype /Widget "
                                 "/Rect [20 700 200 720] /P 10 0 R >>"}));
        const QString fdf = dir_.filePath("data.fdf");
        QFile f(fdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%FDF-1.2\n1 0 obj\n<< /FDF << /F (C:\\\\elsewhere\\\\form.pdf) /Fields [<< /T (Name) /V (Filled) >>] >> >>\n"
                "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
        f.close();
        window_->OpenFile(fdf);
        QCOMPARE(window_->DocTab()->count(), 1);
        QCOMPARE(window_->DocTab()->GetTabFilePath(0), form);
        QVERIFY(window_->DocTab()->IsCurrentDocumentModified());
        QVERIFY(window_->SaveDocument(form));
        QCOMPARE(FieldValue(form, "Name"), QString("Filled"));
        // Opening it again while the document is open fills the open tab.
        window_->OpenFile(fdf);
        QCOMPARE(window_->DocTab()->count(), 1);
        QVERIFY(window_->DocTab()->IsCurrentDocumentModified());
        {
            BoxAnswerer close(tr("Close Without Saving"));
            window_->CloseRequested(0, true);
        }

        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%FDF-1.2\n1 0 obj\n<< /FDF << /F (nowhere.pdf) /Fields [] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
        f.close();
        BoxAnswerer answer("No");
        window_->OpenFile(fdf);
        QCOMPARE(window_->DocTab()->count(), 0);
        QVERIFY(!answer.seen.isEmpty());
        QVERIFY2(answer.seen.first().contains("nowhere.pdf") && answer.seen.first().contains("This document cannot be found."),
                 qPrintable(answer.seen.first()));
    }

    // The permission rules on files restricted by qpdf (empty user password, so they open
    // without a question), against the same file unrestricted. Printing waits for its dialogs,
    // so the print flag shows on no action yet.
    void permissionRules_data() {
        QTest::addColumn<QStringList>("restrictions");
        QTest::addColumn<QString>("enabled");
        const QString all = "Rotate_Clockwise_90_degrees Delete_Pages Add_Text Edit_Text Edit_Document "
                            "Typewriter_Comment Highlight_Text Add_Sticky_Note Reset_Forms Export_to";
        QTest::newRow("unrestricted") << QStringList() << all;
        QTest::newRow("all allowed") << QStringList{"--print=full"} << all;
        QTest::newRow("no assembly") << QStringList{"--assemble=n"}
                                     << "Add_Text Edit_Text Edit_Document Typewriter_Comment Highlight_Text "
                                        "Add_Sticky_Note Reset_Forms Export_to";
        QTest::newRow("no form filling") << QStringList{"--form=n"}
                                         << "Rotate_Clockwise_90_degrees Delete_Pages Add_Text Edit_Text "
                                            "Edit_Document Typewriter_Comment Highlight_Text Add_Sticky_Note Export_to";
        // Edit Document stays: choosing it shows the protected-document banner.
        QTest::newRow("no modification") << QStringList{"--modify-other=n"}
                                         << "Rotate_Clockwise_90_degrees Delete_Pages Edit_Document "
                                            "Typewriter_Comment Highlight_Text Add_Sticky_Note Reset_Forms Export_to";
        QTest::newRow("no comments") << QStringList{"--annotate=n"}
                                     << "Rotate_Clockwise_90_degrees Delete_Pages Add_Text Edit_Text Edit_Document "
                                        "Reset_Forms Export_to";
        QTest::newRow("no copying") << QStringList{"--extract=n"}
                                    << "Rotate_Clockwise_90_degrees Delete_Pages Add_Text Edit_Text Edit_Document "
                                       "Typewriter_Comment Highlight_Text Add_Sticky_Note Reset_Forms";
    }
    void permissionRules() {
        QFETCH(QStringList, restrictions);
        QFETCH(QString, enabled);
        const QString plain = dir_.filePath("fields.pdf");
        QFile::remove(plain);
        QVERIFY(WriteFixturePdf(plain, {{QSizeF(612, 792), "Form", 0, "/Annots [1000 0 R]"}, {}},
                                "/AcroForm << /Fields [1000 0 R] >>",
                                {"<< /FT /Tx /T (Name) /V (empty) /Type /Annot /Subtype /Widget "
                                 "/Rect [20 700 200 720] /P 10 0 R >>"}));
        QString path = plain;
        if (!restrictions.isEmpty()) {
            path = dir_.filePath("restricted.pdf");
            QFile::remove(path);
            int code = -1;
            Tool("qpdf", QStringList{"--encrypt", "", "owner", "256"} + restrictions + QStringList{"--", plain, path},
                 &code);
            QCOMPARE(code, 0);
        }
        ruled_->OpenFile(path);
        QCOMPARE(ruled_->DocTab()->count(), 1);
        Ui_MainWindow* ui = ruled_->Form();
        QStringList on;
        for (QAction* action : {ui->actionRotate_Clockwise_90_degrees, ui->actionDelete_Pages, ui->actionAdd_Text,
                                ui->actionEdit_Text, ui->actionEdit_Document, ui->actionTypewriter_Comment,
                                ui->actionHighlight_Text, ui->actionAdd_Sticky_Note, ui->actionReset_Forms,
                                ui->menuExport_to->menuAction()})
            if (action->isEnabled())
                on << (action->menu() ? action->menu()->objectName() : action->objectName()).remove(
                          QRegularExpression("^(action|menu)"));
        QCOMPARE(on.join(' '), enabled);
        // Both turns follow the same rule.
        QCOMPARE(ui->actionRotate_Counterclockwise_90_degrees->isEnabled(),
                 ui->actionRotate_Clockwise_90_degrees->isEnabled());
        ruled_->CloseRequested(0, true);
    }

    // Paging commands by page count and position; facing pages need two pages.
    void pagingRules_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("one page") << 1 << 0 << "";
        QTest::newRow("first of three") << 3 << 0 << "Next_Page Last_Page GoToPage Facing_Pages";
        QTest::newRow("middle of three")
            << 3 << 1 << "First_Page Previous_Page Next_Page Last_Page GoToPage Facing_Pages";
        QTest::newRow("last of three") << 3 << 2 << "First_Page Previous_Page GoToPage Facing_Pages";
    }
    void pagingRules() {
        QFETCH(int, pages);
        QFETCH(int, current);
        QFETCH(QString, enabled);
        const QString path = dir_.filePath("paging.pdf");
        QFile::remove(path);
        QVERIFY(WriteFixturePdf(path, NumberedPages(pages)));
        ruled_->OpenFile(path);
        QCOMPARE(ruled_->DocTab()->count(), 1);
        Ui_MainWindow* ui = ruled_->Form();
        for (int i = 0; i < current; ++i)
            ui->actionNext_Page->trigger();
        QCOMPARE(ruled_->CurrentDocument()->CurrentPage(), current);
        QStringList on;
        for (QAction* action : {ui->actionFirst_Page, ui->actionPrevious_Page, ui->actionNext_Page,
                                ui->actionLast_Page, ui->actionGoToPage, ui->actionFacing_Pages})
            if (action->isEnabled())
                on << action->objectName().remove("action");
        QCOMPARE(on.join(' '), enabled);
        if (pages == 1)
            QVERIFY(!ui->actionFacing_Pages->isChecked());
        ruled_->CloseRequested(0, true);
    }

    // Keyboard navigation moves the document itself; the scroll bar must follow at once, and a
    // scroll that comes next continues from the new place. The window has the side panels, which
    // take the page view into their splitter as the document opens: the page opened at must be
    // where the view shows once the window has shown it and settled, whichever road opened it (a
    // page asked for on opening, a restored session, a file reopened with its view), and each
    // place stays so after the window's pending events.
    void scrollBarFollowsKeyboardNavigation_data() {
        QTest::addColumn<int>("openAt");
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<QString>("road");
        const int last = kBookPages - 1;
        QTest::newRow("opened at the first page") << 0 << false << "open";
        QTest::newRow("opened at page 100") << 99 << false << "open";
        QTest::newRow("opened at the last page") << last << false << "open";
        QTest::newRow("first page, thumbnails shown") << 0 << true << "open";
        QTest::newRow("page 100, thumbnails shown") << 99 << true << "open";
        QTest::newRow("last page, thumbnails shown") << last << true << "open";
        QTest::newRow("session at page 100") << 99 << false << "session";
        QTest::newRow("session at page 100, thumbnails shown") << 99 << true << "session";
        QTest::newRow("reopened at page 100") << 99 << false << "reopened";
    }
    void scrollBarFollowsKeyboardNavigation() {
        QFETCH(int, openAt);
        QFETCH(bool, thumbnails);
        QFETCH(QString, road);
        CloseAllRuled();
        // A window of the program's size: the view shown fits the pages far wider than the
        // hidden one the place is first set in.
        ruled_->resize(1024, 800);
        QCoreApplication::processEvents();
        const QString path = Book();
        QVERIFY(!path.isEmpty());
        const int last = kBookPages - 1;
        ruled_->OpenFileAtPage(path, road == "open" ? openAt : 0);
        QCOMPARE(ruled_->DocTab()->count(), 1);
        if (road != "open") {
            // A view gone to in the settled window comes back by the road of the row.
            WaitSettled(ruled_->CurrentDocument(), ruled_->DocTab()->CurrentPage()->PageScrollArea());
            QVERIFY(!QTest::currentTestFailed());
            ruled_->CurrentDocument()->GoToPage(openAt, false);
            QCOMPARE(ruled_->CurrentDocument()->CurrentPage(), openAt);
            const DocumentViewState view = ruled_->DocTab()->GetTabSessionEntry(0);
            QVERIFY(view.top < 0);
            CloseAllRuled();
            if (road == "session") {
                app_session session;
                session.name = QStringLiteral("Far into the book: ") + QTest::currentDataTag();
                // Kept in the test's settings store, not as a file in the working folder.
                session.inSettings = true;
                session.documents = {view};
                ruled_->OpenAppSession(session, true);
            } else {
                ruled_->OpenFile(path);
                QCOMPARE(ruled_->DocTab()->count(), 1);
                ruled_->DocTab()->ApplyViewState(0, view);
            }
            QCOMPARE(ruled_->DocTab()->count(), 1);
        }
        QPDFDocument* doc = ruled_->CurrentDocument();
        ScrollArea* area = ruled_->DocTab()->CurrentPage()->PageScrollArea();
        QScrollBar* bar = area->verticalScrollBar();
        auto inStep = [&](int page) {
            QCOMPARE(doc->CurrentPage(), page);
            QCOMPARE(bar->value(), -doc->y());
            QVERIFY(area->isVisible());
        };
        // Once the window has shown what it opened, and after the thumbnails panel opened.
        for (int pass = 0; pass < (thumbnails ? 2 : 1); ++pass) {
            if (pass == 1)
                ruled_->Form()->actionPages->trigger();
            WaitSettled(doc, area);
            QVERIFY(!QTest::currentTestFailed());
            inStep(openAt);
            if (QTest::currentTestFailed())
                return;
        }
        auto trigger = [this](const char* name) {
            QAction* action = ruled_->findChild<QAction*>(QLatin1String(name));
            QVERIFY(action && action->isEnabled());
            action->trigger();
        };
        struct Step {
            const char* action;
            int page;
        };
        // Two steps on from the page opened at, back near the end.
        const Step on = openAt + 2 <= last ? Step{"actionNext_Page", openAt + 1}
                                           : Step{"actionPrevious_Page", openAt - 1};
        const Step further = openAt + 2 <= last ? Step{"actionNext_Page", openAt + 2}
                                                : Step{"actionPrevious_Page", openAt - 2};
        for (const Step& step :
             {on, further, Step{"actionLast_Page", last}, Step{"actionPrevious_Page", last - 1},
              Step{"actionFirst_Page", 0}, Step{"actionLast_Page", last}}) {
            trigger(step.action);
            QVERIFY(!QTest::currentTestFailed());
            for (int pass = 0; pass < 2; ++pass) {
                if (pass > 0)
                    QCoreApplication::processEvents();
                inStep(step.page);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        QVERIFY(bar->value() > bar->maximum() / 2);
        // One step up from the end stays near the end.
        const int before = bar->value();
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(bar->value(), before - bar->singleStep());
        QCOMPARE(-doc->y(), bar->value());
        QVERIFY(doc->CurrentPage() >= last - 2);
        CloseAllRuled();
    }

    // Between the view's showing and its settling, the place asked for on opening yields to what
    // comes next: a scroll of the user's, or another navigation (a search, a link).
    void laterMoveWinsOverTheOpeningPlace_data() {
        QTest::addColumn<bool>("userScroll");
        QTest::newRow("a scroll of the user's") << true;
        QTest::newRow("a navigation") << false;
    }
    void laterMoveWinsOverTheOpeningPlace() {
        QFETCH(bool, userScroll);
        CloseAllRuled();
        const QString path = Book();
        QVERIFY(!path.isEmpty());
        ruled_->OpenFileAtPage(path, 99);
        QCOMPARE(ruled_->DocTab()->count(), 1);
        QPDFDocument* doc = ruled_->CurrentDocument();
        ScrollArea* area = ruled_->DocTab()->CurrentPage()->PageScrollArea();
        QScrollBar* bar = area->verticalScrollBar();
        int scrolledTo = -1, pageReached = -1;
        auto moveOnce = [&] {
            if (scrolledTo >= 0)
                return;
            if (userScroll) {
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                QVERIFY(doc->CurrentPage() > 99);
            } else {
                doc->GoToPage(200, false);
                QCOMPARE(doc->CurrentPage(), 200);
            }
            scrolledTo = bar->value();
            pageReached = doc->CurrentPage();
        };
        // The view may already show when the open returns (the panels show it as they take it in),
        // or only on a later turn of the event loop: the move comes at the first moment it shows,
        // before it settled. Connected after the tab's own handler: runs once the view went back
        // to page 100.
        QMetaObject::Connection moved = connect(area, &ScrollArea::documentShown, this, [&](bool settled) {
            if (!settled && doc->isVisible())
                moveOnce();
        });
        if (doc->isVisible())
            moveOnce();
        WaitSettled(doc, area);
        disconnect(moved);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(scrolledTo > 0);
        QCOMPARE(bar->value(), scrolledTo);
        QCOMPARE(-doc->y(), scrolledTo);
        QCOMPARE(doc->CurrentPage(), pageReached);
        CloseAllRuled();
    }

    // The opening view the window's settings ask for: the zoom (fit width, fit page, a fixed
    // one), the layout (one page, facing pages, continuous or not) and a page asked for on the
    // command line, each on its own and together; the book's first page is narrower than the
    // others, so a fit of the wrong page shows.
    void openingViewFollowsTheSettings_data() {
        QTest::addColumn<int>("zoomSetting");    // 2 fit page, 3 fit width, 9 150 %
        QTest::addColumn<int>("layoutSetting");  // 0 one page, 2 facing pages
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<int>("page");  // -1: none asked for
        QTest::newRow("fit width") << 3 << 0 << true << -1;
        QTest::newRow("fit width, page 100") << 3 << 0 << true << 99;
        QTest::newRow("fit page") << 2 << 0 << true << -1;
        QTest::newRow("fit page, one at a time, page 100") << 2 << 0 << false << 99;
        QTest::newRow("150 %, page 100") << 9 << 0 << true << 99;
        QTest::newRow("facing, fit width") << 3 << 2 << true << -1;
        QTest::newRow("facing, 150 %, page 100") << 9 << 2 << true << 99;
        QTest::newRow("facing but one at a time") << 3 << 2 << false << 99;
        QTest::newRow("one at a time, fit width") << 3 << 0 << false << -1;
    }
    void openingViewFollowsTheSettings() {
        QFETCH(int, zoomSetting);
        QFETCH(int, layoutSetting);
        QFETCH(bool, continuous);
        QFETCH(int, page);
        CloseAllRuled();
        GlobalSettings* settings = GlobalSettings::Instance();
        GlobalSettings::SetDefaultPageZoom(settings, zoomSetting);
        GlobalSettings::SetDefaultPageLayout(settings, layoutSetting);
        GlobalSettings::SetContinuousByDefault(settings, continuous);
        // The view the book was left in at the row before is not brought back.
        SetWindowSetting(&GlobalSettings::SetRestoreLastSessionFiles, false);
        const QString path = Book();
        QVERIFY(!path.isEmpty());
        ruled_->OpenFileAtPage(path, page);
        QCOMPARE(ruled_->DocTab()->count(), 1);
        QPDFDocument* doc = ruled_->CurrentDocument();
        ScrollArea* area = ruled_->DocTab()->CurrentPage()->PageScrollArea();
        WaitSettled(doc, area);
        GlobalSettings::SetDefaultPageZoom(settings, 3);
        GlobalSettings::SetDefaultPageLayout(settings, 0);
        GlobalSettings::SetContinuousByDefault(settings, true);
        SetWindowSetting(&GlobalSettings::SetRestoreLastSessionFiles, true);

        const int current = page < 0 ? 0 : page;
        QCOMPARE(doc->CurrentPage(), current);
        bool cover = true;
        const bool facing = doc->GetFacingPages(cover);
        QCOMPARE(facing, layoutSetting == 2 && continuous);
        QVERIFY(!cover);
        QCOMPARE(doc->IsSinglePage(), !continuous);
        QCOMPARE(doc->IsFitWidth(), zoomSetting == 3);
        QCOMPARE(doc->IsFitPage(), zoomSetting == 2);
        PageWidget* shown = nullptr;
        for (PageWidget* p : doc->findChildren<PageWidget*>())
            if (p->GetPageIndex() == doc->GetPageId(current))
                shown = p;
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        const int areaWidth = area->width();
        // The fit is that of the current page.
        if (zoomSetting == 3) {
            const int width = facing ? 2 * shown->width() : shown->width();
            QVERIFY2(qAbs(width - (areaWidth - 50)) <= 2,
                     qPrintable(QStringLiteral("%1 for %2").arg(width).arg(areaWidth)));
        } else if (zoomSetting == 2) {
            // Fit page fits the page's height in a landscape area and its width in a portrait one.
            const int areaHeight = area->height();
            if (areaHeight > areaWidth - 50)
                QVERIFY2(qAbs(shown->width() - (areaWidth - 50)) <= 2,
                         qPrintable(QString::number(shown->width())));
            else
                QVERIFY2(qAbs(shown->height() - areaHeight) <= 2,
                         qPrintable(QString::number(shown->height())));
        } else {
            QVERIFY(qAbs(doc->GetZoom() - 1.5 * doc->Resolution() / 72.0) < 1e-6);
        }
        // The page asked for starts at the view's top, its scroll bar with it.
        QCOMPARE(area->verticalScrollBar()->value(), -doc->y());
        if (continuous && page >= 0)
            QVERIFY2(qAbs(shown->y() + doc->y()) <= 1,
                     qPrintable(QStringLiteral("page at %1, view at %2").arg(shown->y()).arg(-doc->y())));
        else if (continuous)
            QCOMPARE(doc->y(), 0);
        CloseAllRuled();
    }

    // A document opened again comes back in the view it was left in when the setting says so and
    // it has a pinned or a recent entry, in the default view otherwise. The view stored is far
    // into the book: its place must hold while the page view is hidden at open.
    void reopenedDocumentLandsOnItsStoredView_data() {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("entry");  // the list that keeps the view: recent, pinned or none
        QTest::newRow("setting on, recent entry") << true << "recent";
        QTest::newRow("setting on, pinned entry") << true << "pinned";
        QTest::newRow("setting off") << false << "recent";
        QTest::newRow("no entry") << true << "none";
    }
    void reopenedDocumentLandsOnItsStoredView() {
        QFETCH(bool, restore);
        QFETCH(QString, entry);
        CloseAllRuled();
        const QString path =
            NewBook(QStringLiteral("reopen-") + QString::number(qHash(QTest::currentDataTag())));
        QVERIFY(!path.isEmpty());
        QPDFDocument* doc = OpenRuledSettled(path);
        QVERIFY(doc);
        const double defaultZoom = doc->GetZoom();
        QCOMPARE(doc->CurrentPage(), 0);
        const QVector<double> left = LeaveFarIn(doc);
        CloseAllRuled();

        // The close stored the view in the recent list; the row moves it or drops it.
        QList<DocumentViewState> recent, pinned;
        ReadRecentFiles(recent);
        ReadPinnedFiles(pinned);
        auto it = std::find_if(recent.begin(), recent.end(),
                               [&](const DocumentViewState& d) { return d.path == path; });
        QVERIFY(it != recent.end());
        QCOMPARE(it->currentPage, 99);
        DocumentViewState kept = *it;
        recent.erase(it);
        if (entry == "recent") {
            recent.prepend(kept);
        } else if (entry == "pinned") {
            kept.pinned = true;
            pinned.prepend(kept);
        }
        WriteRecentFiles(recent, 30);
        WritePinnedFiles(pinned, 10);
        SetWindowSetting(&GlobalSettings::SetRestoreLastSessionFiles, restore);

        ruled_->OpenFile(path);
        QCOMPARE(ruled_->DocTab()->count(), 1);
        doc = ruled_->CurrentDocument();
        ScrollArea* area = ruled_->DocTab()->CurrentPage()->PageScrollArea();
        WaitSettled(doc, area);
        const bool stored = restore && entry != "none";
        if (stored) {
            QCOMPARE(doc->CurrentPage(), 99);
            QCOMPARE(doc->GetZoom(), left[0]);
            QCOMPARE(-doc->y(), int(left[1]));
            QCOMPARE(area->verticalScrollBar()->value(), int(left[1]));
        } else {
            QCOMPARE(doc->CurrentPage(), 0);
            QCOMPARE(doc->GetZoom(), defaultZoom);
        }
        CloseAllRuled();
        SetWindowSetting(&GlobalSettings::SetRestoreLastSessionFiles, true);
        if (pinned.size() > 0) {
            pinned.clear();
            WritePinnedFiles(pinned, 10);
        }
    }

    // Reload File brings the document back where it was, whether the recent list is kept or not
    // and whatever the setting for reopened documents says.
    void reloadKeepsTheView_data() {
        QTest::addColumn<bool>("recentList");
        QTest::addColumn<bool>("restore");
        QTest::newRow("recent list kept") << true << true;
        QTest::newRow("recent list off") << false << true;
        QTest::newRow("reopened documents in the default view") << true << false;
    }
    void reloadKeepsTheView() {
        QFETCH(bool, recentList);
        QFETCH(bool, restore);
        CloseAllRuled();
        SetWindowSetting(&GlobalSettings::SetSaveRecentFiles, recentList);
        SetWindowSetting(&GlobalSettings::SetRestoreLastSessionFiles, restore);
        const QString path =
            NewBook(QStringLiteral("reload-") + QString::number(qHash(QTest::currentDataTag())));
        QVERIFY(!path.isEmpty());
        QPDFDocument* doc = OpenRuledSettled(path);
        QVERIFY(doc);
        const QVector<double> left = LeaveFarIn(doc);
        QPointer<QTabPage> before = ruled_->DocTab()->CurrentPage();
        QVERIFY(ruled_->Form()->actionReload_File->isEnabled());
        ruled_->Form()->actionReload_File->trigger();
        QCOMPARE(ruled_->DocTab()->count(), 1);
        QVERIFY(ruled_->DocTab()->CurrentPage() != before);
        doc = ruled_->CurrentDocument();
        ScrollArea* area = ruled_->DocTab()->CurrentPage()->PageScrollArea();
        WaitSettled(doc, area);
        QCOMPARE(doc->CurrentPage(), 99);
        QCOMPARE(doc->GetZoom(), left[0]);
        QCOMPARE(-doc->y(), int(left[1]));
        CloseAllRuled();
        SetWindowSetting(&GlobalSettings::SetSaveRecentFiles, true);
        SetWindowSetting(&GlobalSettings::SetRestoreLastSessionFiles, true);
    }

    // A document whose page mode asks for full screen opens full screen, unless the user forbade
    // documents to; leaving full screen brings the menu bar and the toolbars back.
    void documentAsksForFullScreen_data() {
        QTest::addColumn<bool>("forbidden");
        QTest::newRow("allowed") << false;
        QTest::newRow("forbidden") << true;
    }
    void documentAsksForFullScreen() {
        QFETCH(bool, forbidden);
        GlobalSettings* s = GlobalSettings::Instance();
        const bool before = GlobalSettings::GetDisableFullScreenMode(s);
        GlobalSettings::SetDisableFullScreenMode(s, forbidden);
        std::unique_ptr<MainWindow> w = ToolbarWindow();
        QVERIFY(w);
        const QStringList toolbars = VisibleToolbars(w.get());
        QVERIFY(!toolbars.isEmpty());
        const QString path = dir_.filePath(QStringLiteral("fullscreen-%1.pdf").arg(forbidden));
        QFile::remove(path);
        QVERIFY(WriteFixturePdf(path, NumberedPages(2), "/PageMode /FullScreen"));
        w->OpenFile(path);
        QCOMPARE(w->DocTab()->count(), 1);
        QCOMPARE(w->Form()->actionFull_Screen->isChecked(), !forbidden);
        QCOMPARE(w->isFullScreen(), !forbidden);
        QCOMPARE(w->Form()->menuBar->isVisible(), forbidden);
        QCOMPARE(VisibleToolbars(w.get()).isEmpty(), !forbidden);
        if (!forbidden) {
            w->Form()->actionFull_Screen->trigger();
            QVERIFY(!w->isFullScreen());
        }
        QVERIFY(w->Form()->menuBar->isVisible());
        QCOMPARE(VisibleToolbars(w.get()), toolbars);
        w->CloseRequested(0, true);
        GlobalSettings::SetDisableFullScreenMode(s, before);
    }

    // Viewer preferences that hide the toolbars and the menu bar hide them while the window shows
    // that document; they come back when it shows another, when the document closes, when full
    // screen ends, and the menu bar with the View menu's Show Menu. The toolbars stored meanwhile
    // are the user's, not the hidden ones.
    void documentHidesTheWindowBars_data() {
        QTest::addColumn<QString>("back");
        QTest::newRow("another tab") << "tab";
        QTest::newRow("closing the document") << "close";
        QTest::newRow("full screen ends") << "full screen";
        QTest::newRow("the View menu") << "menu";
    }
    void documentHidesTheWindowBars() {
        QFETCH(QString, back);
        std::unique_ptr<MainWindow> w = ToolbarWindow();
        QVERIFY(w);
        const QStringList toolbars = VisibleToolbars(w.get());
        QVERIFY(!toolbars.isEmpty());
        // Files of their own: a document reopened in its stored view leaves the window as it is.
        const QString hiding = dir_.filePath(QStringLiteral("nobars-") + back + QStringLiteral(".pdf"));
        QFile::remove(hiding);
        QVERIFY(WriteFixturePdf(hiding, NumberedPages(2),
                                "/ViewerPreferences << /HideToolbar true /HideMenubar true >>"));
        const QString plain = Fixture(QStringLiteral("bars-") + back + QStringLiteral(".pdf"));
        QVERIFY(!plain.isEmpty());
        w->OpenFile(plain);
        w->OpenFile(hiding);
        QCOMPARE(w->DocTab()->count(), 2);
        QVERIFY(VisibleToolbars(w.get()).isEmpty());
        QVERIFY(!w->Form()->menuBar->isVisible());
        QVERIFY(!w->Form()->actionShowMenu->isChecked());
        const QByteArray stored =
            GlobalSettings::GetGeometryToolBars(GlobalSettings::Instance()).toByteArray();
        w->StorePreferences();
        QCOMPARE(GlobalSettings::GetGeometryToolBars(GlobalSettings::Instance()).toByteArray(), stored);
        QCoreApplication::processEvents();
        QVERIFY(VisibleToolbars(w.get()).isEmpty());

        if (back == "tab") {
            w->DocTab()->setCurrentIndex(0);
        } else if (back == "close") {
            w->CloseRequested(1, true);
        } else if (back == "full screen") {
            w->Form()->actionFull_Screen->trigger();
            QVERIFY(w->isFullScreen());
            QVERIFY(VisibleToolbars(w.get()).isEmpty());
            w->Form()->actionFull_Screen->trigger();
            QVERIFY(!w->isFullScreen());
        } else {
            w->Form()->actionShowMenu->trigger();
            QVERIFY(w->Form()->menuBar->isVisible());
            // The toolbars stay hidden for the document until the window leaves it.
            QVERIFY(VisibleToolbars(w.get()).isEmpty());
            w->DocTab()->setCurrentIndex(0);
        }
        QVERIFY(w->Form()->menuBar->isVisible());
        QVERIFY(w->Form()->actionShowMenu->isChecked());
        QCOMPARE(VisibleToolbars(w.get()), toolbars);
        // Hidden once: the document shown again keeps the toolbars the user has back.
        if (w->DocTab()->count() == 2) {
            w->DocTab()->setCurrentIndex(1);
            QCOMPARE(VisibleToolbars(w.get()), toolbars);
        }
        while (w->DocTab()->count() > 0)
            w->CloseRequested(0, true);
    }

    void cleanupTestCase() {
        ruled_.reset();
        window_.reset();
    }
};

int main(int argc, char** argv) {
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QtSingleApplication app(argc, argv);
    TestMainWindowDocument test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow_document.moc"
