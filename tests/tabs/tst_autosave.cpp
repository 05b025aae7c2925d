// Autosave: the manager's registration rules and log lines, the timer's road to the save, the
// skip rules, untitled documents and signed documents.
#include <QtTest>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "document/qpdfdocument.h"
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "tabs/autosavemanager.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tests/engine_ext/security/crypto_fixture.h"
#include "tests/pdfbytes.h"
#include "pageview/docpage.h"

using namespace crypto_fixture;

namespace {

// A small valid PDF of `pages` pages.
QByteArray MinimalPdf(int pages) {
    // With two pages `kids` becomes "3 0 R 4 0 R ": object 1 is the catalog, object 2 the page
    // tree, and pages start at object 3.
    QByteArray kids;
    // The references count list positions from 1, so entry 0 is object 1. The empty second entry
    // reserves object 2, because its /Kids text is known only after the loop; appending it at the
    // end would shift the page numbers.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(3 + i) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return PdfFromObjects(objects);
}

// Hands the path back so that the call can stand inside Open().
QString WritePdf(const QString& path, int pages = 2) {
    WriteAll(path, MinimalPdf(pages));
    return path;
}

}  // namespace

// The tests share one temporary folder and one growing log file, and the settings are
// process-wide. A test therefore notes the log size first, acts, and then looks only at the text
// added since, so lines from earlier tests cannot satisfy it. File names in the shared folder
// differ between tests, and tests that count or forbid files use a folder of their own.
class TestAutosave : public QObject {
    Q_OBJECT
private:
    // Holds the logs and the documents of several tests. It lasts as long as the test object, so
    // files written by one test are still there in the next.
    QTemporaryDir m_Dir;
    // Set once in initTestCase() and then read by LogSince() and LogSize().
    QString m_Log;

    // The log written since `from`.
    QString LogSince(qint64 from) const {
        // Opened afresh on each call, so text written since the last look is seen. A log that
        // cannot be opened gives an empty string, which makes a `contains` check fail.
        QFile file(m_Log);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // `from` is a byte offset, as LogSize() returns it, so the seek comes before the UTF-8
        // decoding.
        file.seek(from);
        return QString::fromUtf8(file.readAll());
    }
    // A new QFileInfo is built on each call because an existing one may keep a cached size. A log
    // that does not exist yet gives 0, which is still a valid start for LogSince().
    qint64 LogSize() const { return QFileInfo(m_Log).size(); }

    // The values stay in the global settings after the test ends, and init() does not touch them,
    // so a test that depends on autosave calls this itself before it creates its manager or tab
    // widget.
    void SetAutosave(bool on, int minutes = 5) {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetAutosave(s, on);
        GlobalSettings::SetAutosaveFrequency(s, minutes);
    }

    // Any status other than 0 counts as a failed open and gives null, so callers check the pointer
    // before using the page.
    QTabPage* Open(QDocTab& tabs, const QString& path) {
        if (tabs.OpenDocument(path, QString(), QString()) != 0)
            return nullptr;
        return tabs.CurrentPage();
    }

private slots:
    // Qt Test runs this once before the other tests. The log folder is made and file logging is
    // switched on before the path is asked for; m_Log keeps that path, so a test that moved the
    // log folder later would go on reading the old file.
    void initTestCase() {
        InstallDocPageFactory();
        QVERIFY(m_Dir.isValid());
        GlobalSettings* s = GlobalSettings::Instance();
        QDir().mkpath(m_Dir.filePath("logs"));
        GlobalSettings::SetFileLogging(s, true);
        GlobalSettings::SetLogfilesPath(s, m_Dir.filePath("logs"));
        m_Log = Logger::Instance()->LogFilePath();
        QVERIFY(!m_Log.isEmpty());
    }
    // Runs before each test function and again before each data row. It takes back what other
    // tests change: skipRules() switches backups on, and untitled() moves the save folder and
    // changes the save destination.
    void init() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetCreateBackupFile(s, false);
        GlobalSettings::SetSaveFilePath(s, m_Dir.path());
        GlobalSettings::SetDestinationSaveAs(s, 0);
    }

    // Two plain widgets serve as keys, so no document has to be opened. They have no file path,
    // which is why the expected log lines have nothing where a file name would stand, as in the
    // two spaces after "add file".
    void registration() {
        QWidget a, b;
        SetAutosave(false);
        qint64 mark = LogSize();
        {
            // The block ends this manager before autosave is switched on, so the second manager
            // starts empty and under the new setting.
            AutosaveManager manager;
            manager.AddDocument(&a);
            QCOMPARE(manager.HandleCount(), 0);
            QVERIFY(LogSince(mark).contains("Autosave Manager:  Autosave off, no file was added."));
        }
        SetAutosave(true, 1);
        mark = LogSize();
        AutosaveManager manager;
        // Adding `a` twice must leave one entry: the counts logged go to 1 for `a` and 2 for `b`,
        // and the repeat is answered with "File already exists in map".
        manager.AddDocument(&a);
        manager.AddDocument(&a);
        manager.AddDocument(&b);
        const QString log = LogSince(mark);
        QVERIFY2(log.contains("Tried to add file  to autosave map with 1 minutes frequency."), qPrintable(log));
        QVERIFY(log.contains("File added successfully."));
        QVERIFY(log.contains("File already exists in map, no file added."));
        QVERIFY(log.contains("Autosave handle count:1"));
        QVERIFY(log.contains("Autosave handle count:2"));
        QCOMPARE(manager.HandleCount(), 2);
        // One minute is 1 * 60 * 1000 = 60000 ms.
        QCOMPARE(manager.Handle(&a)->Timer()->interval(), 60000);
        QVERIFY(manager.Handle(&a)->Timer()->isActive());

        // A request goes out once per timeout; a removed page's handle is gone with its timer.
        QSignalSpy requests(&manager, &AutosaveManager::AutosaveSignalToDocTab);
        mark = LogSize();
        // The timeout handler is called directly, which saves waiting a real minute. The signal
        // carries the widget itself, so the receiver can tell which tab to save.
        manager.Handle(&b)->AutosaveTimerTimeout();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).value<QWidget*>(), &b);
        QVERIFY(LogSince(mark).contains("Autosave Manager:  File: save requested."));
        // A QPointer turns null when its object is destroyed. No event loop runs between the
        // removal and the check, so the handle has to be deleted at once; a deferred deletion
        // would fail here.
        QPointer<AutosaveFileHandle> handle = manager.Handle(&a);
        manager.RemoveDocument(&a);
        QVERIFY(handle.isNull());
        QVERIFY(!manager.Contains(&a));
        QCOMPARE(manager.HandleCount(), 1);
    }

    // The tab widget registers writable documents it opens, again after a save, and forgets
    // them when their tab closes; a timer's request ends in the save.
    void tabWidgetRoad() {
        // Follows one request from the timer handler through the manager's signal to the tab
        // widget's save.
        SetAutosave(true, 1);
        QDocTab tabs(nullptr, nullptr);
        const QString path = WritePdf(m_Dir.filePath("road.pdf"));
        QTabPage* page = Open(tabs, path);
        QVERIFY(page);
        QVERIFY(tabs.Autosave()->Contains(page));
        // Without a change the document would fall under the "not modified" skip rule and no save
        // would follow.
        page->RotatePageList({0}, 1);
        const QByteArray before = ReadAll(path);
        QSignalSpy complete(&tabs, &QDocTab::saveComplete);
        const qint64 mark = LogSize();
        tabs.Autosave()->Handle(page)->AutosaveTimerTimeout();
        // The count is checked straight after the call with no event loop in between, so the
        // request and the save both run synchronously inside AutosaveTimerTimeout().
        QCOMPARE(complete.count(), 1);
        QVERIFY(LogSince(mark).contains("QDocTab:  File save success at " + path));
        QVERIFY(ReadAll(path) != before);
        QVERIFY(!page->IsModified(false));
        QVERIFY(tabs.Autosave()->Contains(page));
        // After closing, no handle may remain, or its timer would go on asking for a page that has
        // no tab.
        tabs.CloseCurrentTab();
        QCOMPARE(tabs.Autosave()->HandleCount(), 0);
    }

    // Documents autosave must leave alone, each with its log line; the file is not rewritten.
    void skipRules_data() {
        // `rule` selects the set-up in skipRules() and `result` is what AutosaveTab() must return.
        // An unmodified document counts as success because there is nothing to save; the other
        // rows hold changes that stay unsaved, so they return false.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("result");
        QTest::newRow("not modified") << "unmodified" << "Autosave skipped, document not modified:" << true;
        QTest::newRow("locked by another instance") << "locked" << "Autosave skipped, document locked by another instance:" << false;
        QTest::newRow("marked locked at open") << "marked" << "Autosave skipped, document locked by another instance:" << false;
        QTest::newRow("no modify rights") << "permissions" << "Autosave skipped, no right to modify the document:" << false;
        QTest::newRow("converted from XPS") << "xps" << "Autosave skipped, converted document not yet saved as PDF:" << false;
        QTest::newRow("converted from TIFF") << "tiff" << "Autosave skipped, converted document not yet saved as PDF:" << false;
    }
    void skipRules() {
        QFETCH(QString, rule);
        QFETCH(QString, logged);
        QFETCH(bool, result);
        SetAutosave(true, 1);
        // Backups are switched on so that the count of 0 at the end means something: the skip has
        // to come before the backup request.
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), true);
        QTemporaryDir dir;
        QString path = WritePdf(dir.filePath("doc.pdf"));
        if (rule == "permissions") {
            if (!HaveProgram("qpdf"))
                QSKIP("qpdf is not installed");
            const QString restricted = dir.filePath("restricted.pdf");
            // qpdf writes a copy that denies modification, and `path` then names that copy, so the
            // rest of the test runs on it unchanged.
            QVERIFY(Run("qpdf", {"--encrypt", "", "owner", "256", "--modify=none", "--", path, restricted}));
            path = restricted;
        }
        QDocTab tabs(nullptr, nullptr);
        QTabPage* page = Open(tabs, path);
        QVERIFY(page);
        // The other rows need a real change, or the first rule would stop the save and hide the
        // one under test.
        if (rule != "unmodified")
            page->RotatePageList({0}, 1);
        QString shown = path;
        // The tab is given a source path that is not a PDF. `shown` follows it, so the byte and
        // time checks below watch the source file, which a careless save would overwrite with PDF
        // data.
        if (rule == "xps" || rule == "tiff") {
            shown = dir.filePath(rule == "xps" ? "source.xps" : "scan.tif");
            WriteAll(shown, "not a PDF");
            tabs.SetCurrentDocumentPath(shown, true);
        }
        // The lock file appears after the document is open and changed, so autosave has to look at
        // the lock when it runs and not rely on the state at opening.
        if (rule == "locked") {
            SetSharedLockFolderRuleForTesting(true);  // another machine's fresh lock file
            WriteAll(FileLocker::LockFilePath(path), QByteArray());
        }
        // The mark alone must be enough; this row puts no lock file on disk.
        if (rule == "marked")
            FileLocker::Instance()->MarkLockedByOther(path);
        const QByteArray before = ReadAll(shown);
        const QDateTime modified = QFileInfo(shown).lastModified();
        QSignalSpy backups(&tabs, &QDocTab::createBackupFile);
        const qint64 mark = LogSize();
        // Lets the clock move on, so that a rewrite would show as a later modification time even
        // if the bytes came out the same.
        QTest::qWait(20);
        QCOMPARE(tabs.AutosaveTab(page, nullptr, false), result);
        // The shared-folder rule and the mark belong to the whole process and outlive this row, so
        // both are cleared here. The unmark call also runs for rows that set no mark.
        SetSharedLockFolderRuleForTesting(false);
        FileLocker::Instance()->UnmarkLockedByOther(path);
        QVERIFY2(LogSince(mark).contains(logged), qPrintable(LogSince(mark)));
        QCOMPARE(ReadAll(shown), before);
        QCOMPARE(QFileInfo(shown).lastModified(), modified);
        QCOMPARE(backups.count(), 0);
        QVERIFY(!QFile::exists(dir.filePath("untitled.pdf")));
        QVERIFY(!QFile::exists(dir.filePath("source.pdf")));
    }

    // Backup copies are asked for before the file is rewritten, only when switched on.
    void backupRequest() {
        SetAutosave(true, 1);
        const QString path = WritePdf(m_Dir.filePath("backup.pdf"));
        QDocTab tabs(nullptr, nullptr);
        QTabPage* page = Open(tabs, path);
        QVERIFY(page);
        // The same page is saved twice, first with backups and then without. The rotation is
        // repeated because the first save leaves the document unmodified, and the second call
        // would then be skipped.
        for (bool on : {true, false}) {
            GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), on);
            page->RotatePageList({0}, 1);
            QByteArray seenBytes;
            QSignalSpy backups(&tabs, &QDocTab::createBackupFile);
            const QByteArray before = ReadAll(path);
            // The lambda runs while the signal is being emitted, so it reads the file as it is at
            // the moment of the request. It holds `seenBytes` by reference, a variable of this
            // loop pass, so it must be disconnected before the pass ends.
            auto connection = connect(&tabs, &QDocTab::createBackupFile, this,
                                      [&](const QString& p) { seenBytes = ReadAll(p); });
            QVERIFY(tabs.AutosaveTab(page, nullptr, false));
            disconnect(connection);
            QCOMPARE(backups.count(), on ? 1 : 0);
            if (on) {
                QCOMPARE(backups.at(0).at(0).toString(), path);
                QCOMPARE(seenBytes, before);  // the file was still the old one
            }
        }
    }

    // Untitled documents get "untitled.pdf", then "untitled (1).pdf", in the save folder, and
    // the tab shows the new name; nothing ever goes to the root folder.
    void untitled() {
        SetAutosave(true, 1);
        QTemporaryDir folder;
        // A fresh folder makes the numbering predictable: no "untitled" file exists yet, so the
        // names run from untitled.pdf through (1) and (2).
        GlobalSettings::SetSaveFilePath(GlobalSettings::Instance(), folder.path());
        QDocTab tabs(nullptr, nullptr);
        QStringList expected{folder.filePath("untitled.pdf"), folder.filePath("untitled (1).pdf")};
        for (const QString& target : expected) {
            QTabPage* page = Open(tabs, WritePdf(m_Dir.filePath("source.pdf")));
            QVERIFY(page);
            // Clearing the path turns an opened file into an untitled document. It also means that
            // the second pass can open source.pdf again while the first tab, by then named
            // untitled.pdf, is still there.
            page->SetFilePath(QString());
            page->RotatePageList({0}, 1);
            QVERIFY(tabs.AutosaveTab(page, nullptr, false));
            QCOMPARE(page->GetFilePath(), target);
            QVERIFY(QFile::exists(target));
            QCOMPARE(tabs.tabText(tabs.indexOf(page)), QFileInfo(target).fileName());
        }
        if (HaveProgram("qpdf"))
            QVERIFY(Run("qpdf", {"--check", expected.at(1)}));

        // File > New is under autosave from the start: its first autosave names it in the save
        // folder, later ones write that file.
        QCOMPARE(tabs.NewDocument(1, 300, 400, CFX_FloatRect(0, 0, 300, 400)), 0);
        QTabPage* fresh = tabs.CurrentPage();
        QVERIFY(fresh && fresh->GetFilePath().isEmpty());
        QVERIFY(tabs.Autosave()->Contains(fresh));
        // No edit is made first: a new document without a path is expected to be written as it
        // stands, not skipped as unmodified.
        tabs.Autosave()->Handle(fresh)->AutosaveTimerTimeout();
        const QString named = folder.filePath("untitled (2).pdf");
        QCOMPARE(fresh->GetFilePath(), named);
        QVERIFY(QFile::exists(named));
        // Now that it has a file, the document needs a change for the next autosave to write
        // anything.
        fresh->RotatePageList({0}, 1);
        const QByteArray first = ReadAll(named);
        tabs.Autosave()->Handle(fresh)->AutosaveTimerTimeout();
        QCOMPARE(fresh->GetFilePath(), named);
        QVERIFY(ReadAll(named) != first);
        // The second autosave must reuse the name it got; a search for a free name would have
        // produced (3).
        QVERIFY(!QFile::exists(folder.filePath("untitled (3).pdf")));
        if (HaveProgram("qpdf"))
            QVERIFY(Run("qpdf", {"--check", named}));

        // A save folder that is gone, or a chosen folder that is the root or unset, falls back
        // to the documents folder.
        GlobalSettings* s = GlobalSettings::Instance();
        // init() left the save destination at 0, where the save folder setting decides, so the
        // root folder is tested through that setting.
        GlobalSettings::SetSaveFilePath(s, "/");
        QVERIFY(QDocTab::UntitledAutosavePath().startsWith(QDir::fromNativeSeparators(DocumentsFolder())));
        // Both choices are made unusable together: the save folder does not exist, and destination
        // 2 points to a chosen folder that is unset.
        GlobalSettings::SetSaveFilePath(s, m_Dir.filePath("gone"));
        GlobalSettings::SetDestinationSaveAs(s, 2);
        GlobalSettings::SetStrDestinationSaveAs(s, QString());
        const QString fallback = QDocTab::UntitledAutosavePath();
        QVERIFY2(fallback.startsWith(QDir::fromNativeSeparators(DocumentsFolder())), qPrintable(fallback));
        QVERIFY(fallback != "/untitled.pdf");
        // With destination 2 and a usable folder, the chosen folder is taken. It already holds
        // untitled.pdf, (1) and (2), so the first free name is (3).
        GlobalSettings::SetStrDestinationSaveAs(s, folder.path());
        QCOMPARE(QDocTab::UntitledAutosavePath(), folder.filePath("untitled (3).pdf"));
    }

    // A signed document is saved as an update: the signed bytes stay a prefix of the file and
    // the signature still validates.
    void signedDocument() {
        if (!HaveProgram("openssl"))
            QSKIP("openssl is not installed");
        if (CorpusDir().isEmpty())
            QSKIP("the corpus is not available");
        CertificateAuthority ca;
        QVERIFY2(ca.Create(), qPrintable(ca.Error()));
        // The identity must be installed before LoadCertificates() below, which is where the
        // signature object finds it.
        QVERIFY(ca.Install("jane"));
        const QString input = CorpusFile("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf");
        const QString path = m_Dir.filePath("signed.pdf");
        {
            QPDFSignature sig;
            sig.LoadCertificates(true);
            // Picks the certificate by the base name of its identity file, since the store may
            // list others and their order is not assumed.
            for (int i = 0; i < sig.GetCertificates().size(); ++i)
                if (QFileInfo(sig.GetCertificates().at(i).identityPath).completeBaseName() == "jane")
                    sig.SelectCertificate(i);
            QString error;
            QVERIFY2(SignDocumentFile(&sig, input, path, QString(), nullptr, &error), qPrintable(error));
        }
        // Taken after signing and before the tab opens the file; these are the bytes the signature
        // has to go on covering.
        const QByteArray signedBytes = ReadAll(path);
        SetAutosave(true, 1);
        QDocTab tabs(nullptr, nullptr);
        QTabPage* page = Open(tabs, path);
        QVERIFY(page);
        QVERIFY(QDocTab::HasSignedSignatures(page->Document()));
        page->RotatePageList({1}, 1);
        QVERIFY(tabs.AutosaveTab(page, nullptr, false));
        const QByteArray after = ReadAll(path);
        // Both checks are needed: growth shows that the rotation was written, and the unchanged
        // prefix shows that it was appended. A full rewrite would alter the signed bytes and break
        // the signature.
        QVERIFY(after.size() > signedBytes.size());
        QVERIFY(after.startsWith(signedBytes));
        if (HaveProgram("qpdf"))
            QVERIFY(Run("qpdf", {"--check", path}));
        if (HaveNssTools()) {
            const QString nss = m_Dir.filePath("nss");
            QVERIFY(ca.MakeNssDatabase(nss, {"jane"}));
            QByteArray out;
            // The verdict is read from the printed text, not from the exit status. The database
            // made by the test's own authority lets pdfsig check the signer.
            Run("pdfsig", {"-nssdir", "sql:" + nss, path}, &out);
            QVERIFY2(out.contains("Signature is Valid"), out.constData());
        }
    }
};

// Supplies main() with the application object that the widgets need. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAutosave)
#include "tst_autosave.moc"
