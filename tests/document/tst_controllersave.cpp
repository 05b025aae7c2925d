// Saving through the controller: headers, incremental updates, saves over the loaded file,
// atomic replacement under failures and kills, encryption, the page export, the optimised
// save's clean-up, the progress bar and the document metadata. The outside readers judge the
// files.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/util/pdfdate.h"
#include "controllerfixtures.h"
#include "productpage.h"
#include "model/copypagesmonitor.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "platform/crypto/certificate.h"
#include "tests/engine_ext/security/crypto_fixture.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_document.h"
#include "tests/support/testfiles.h"

namespace {

// Saves documents through one shared controller and has qpdf, pdfinfo and pdftotext read the
// results back. The scroll area owns the controller, and the tests load one file after another
// into it, so init resets the page factory and the save version before each run. Tests that need a
// process killed or limited start this same binary again: main recognises the child arguments and
// calls RunChild in place of the tests. Input files are written into a scratch folder by the
// fixture helpers or taken from the corpus.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Returns qpdf's exit code, 0 meaning that it found nothing to report. A null password adds no
// option, while an empty but non-null one is still passed. The text in out includes standard
// error, so a failing test can print the complaint.
int QpdfCheck(const QString& path, QString* out = nullptr, const QString& password = QString()) {
    int code = -1;
    QStringList args{"--check"};
    if (!password.isNull())
        args << "--password=" + password;
    const QString text = RunTool("qpdf", args << path, &code);
    if (out)
        *out = text;
    return code;
}

// Sets one Info entry as the properties dialog does.
void SetInfo(QPDFDocument* doc, const char* key, const QString& value) {
    // The entry goes straight into the engine's Info dictionary, which is created if the document
    // has none. The controller is not told of that, so the modified flag is set by hand; the tests
    // that expect the flag to survive a failed save depend on it.
    doc->GetCPDFDocument()->GetOrCreateInfo()->SetAtString(key, CFX_WideString::FromQString(value));
    doc->SetModified(true);
}

// Makes a folder refuse new entries (readOnly) or take them again, also for root, who passes
// over permission bits: root sets the immutable attribute where the file system allows it.
bool SetFolderReadOnly(const QString& folder, bool readOnly) {
    // For an ordinary user the owner's write bit decides. Read and execute stay set in both cases,
    // so the folder can still be entered and listed while it refuses new entries.
    if (::geteuid() != 0) {
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        if (!readOnly)
            permissions |= QFileDevice::WriteOwner;
        return QFile::setPermissions(folder, permissions);
    }
    // The attribute is changed through an open descriptor of the folder itself, which O_DIRECTORY
    // insists on.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes and the folder's
    // other attributes are written back as they were. If reading fails, the short circuit below
    // keeps the made-up zero from being written. A false result lets the caller skip its test.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// A PDF whose pages inherit MediaBox, Rotate and Resources from an intermediate tree node.
QByteArray NestedTreePdf() {
    // The entry at index i becomes object i + 1, and the references in the texts rely on that
    // order. Object 3 is the intermediate node with the inherited attributes; pages 4 and 5 carry
    // none of them. Inserting an entry means renumbering the references after it.
    QList<QByteArray> objs = {
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 9 0 R /MarkInfo << /Marked true >> /PageLabels << /Nums [0 "
        "<< /S /r >>] >> /Metadata 10 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 500] /Rotate 90 "
        "/Resources << /Font << /F1 6 0 R >> >> >>",
        "<< /Type /Page /Parent 3 0 R /Contents 7 0 R /PieceInfo << /X << /LastModified (D:2020) >> >> >>",
        "<< /Type /Page /Parent 3 0 R /Contents 8 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length 41 >>\nstream\nBT /F1 12 Tf 20 400 Td (Nested one) Tj ET\nendstream",
        "<< /Length 41 >>\nstream\nBT /F1 12 Tf 20 400 Td (Nested two) Tj ET\nendstream",
        "<< /Type /StructTreeRoot >>",
        "<< /Type /Metadata /Subtype /XML /Length 5 >>\nstream\n<x/>\n\nendstream",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objs.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first digit of
        // the object number.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(objs.size() + 1) + "\n0000000000 65535 f \n";
    // Objects 1 to 10 are all present, so no free entries are needed after entry 0. Each line is
    // 20 bytes long as the format demands: ten digits of offset and ten more characters including
    // the line end.
    for (int o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A page widget that records the preparation and whether the progress bar showed meanwhile.
class PreparingPageWidget : public ProbedPage {
public:
    explicit PreparingPageWidget(PageWidgetContext& c) : ProbedPage(c) {}
    // Replaces the real preparation without calling it, so nothing is written back to the page.
    // The bar is looked at here because it is expected to be visible only while the save is
    // running.
    void PrepareSave(FontSubsetCollection&, bool keep) override {
        ++prepared;
        keptEditor = keep;
        if (bar)
            barVisible = bar->isVisible();
    }
    // Static because the factory hands a widget nothing but its context. It stays null except
    // during the progress bar test, hence the check in PrepareSave.
    static QProgressBar* bar;
    int prepared = 0;
    bool keptEditor = false;
    bool barVisible = false;
};
QProgressBar* PreparingPageWidget::bar = nullptr;

// Answers the next modal box with its default button and keeps its title and text.
struct BoxAnswer {
    // Arm has to be called before the action that opens the box: a modal box holds up its caller,
    // and the timer then fires inside the box's own event loop. The timer keeps a pointer to this
    // object, so the object must live until a box has been answered.
    QString title, text;
    void Arm() {
        QTimer::singleShot(50, [this] { Poll(); });
    }
    void Poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
            return;
        }
        // No message box is active yet, so it looks again in 50 ms. Any other modal widget is left
        // alone.
        QTimer::singleShot(50, [this] { Poll(); });
    }
};

// The child modes: the test binary started again by the test to be killed or limited.
int RunChild(int argc, char** argv) {
    // The exit code tells the parent what happened: 10 when the file did not load, 11 when the
    // limited save succeeded or lost the modified flag, 12 when a save in the endless loop failed.
    // Only the limited mode can end with 0.
    QApplication app(argc, argv);
    FPDF_InitLibrary();
    const QString mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    QPDFDocument doc(nullptr, false, false, 72);
    if (doc.LoadPDF(path, QString()) != 0)
        return 10;
    if (mode == "--fsize-child") {
        // By default the system ends a process that exceeds its file-size limit. With the signal
        // ignored the write call fails instead, and the save gets to handle the error.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        // The limit is set after loading and counts bytes per file, not in total. Lowering the
        // hard limit as well means that this process cannot raise it again.
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(QByteArray(argv[3]).toLongLong());
        setrlimit(RLIMIT_FSIZE, &limit);
        SetInfo(&doc, "Title", "limited");
        const bool saved = doc.SaveFile(path, nullptr, false);
        // Success for the parent is a save that failed and left the document marked as modified.
        return !saved && doc.IsModifiedFlag() ? 0 : 11;
    }
    // --kill-child: saves over itself, full and incremental in turn, until killed.
    for (int round = 0;; ++round) {
        // Each round has its own title, so the parent can tell a file saved here from the one it
        // started with. Even rounds save in full, odd ones append an update.
        SetInfo(&doc, "Title", QString("round %1").arg(round));
        if (!doc.SaveFile(path, nullptr, round % 2 == 1))
            return 12;
        printf("saved %d\n", round);
        // Flushed at once, because a kill would lose whatever is still in the buffer.
        fflush(stdout);
    }
}

}  // namespace

// The slots run in the order of their declaration and share one controller, so a document loaded
// by one test is still open when the next begins. Tests therefore load their own file first and
// undo any global setting they change.
class TestControllerSave : public QObject {
    Q_OBJECT
    ScratchFolder dir;
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;

    // Writes a PDF whose page n shows "Page n alpha", the text later looked for with pdftotext,
    // and returns its path. Using a name twice overwrites the earlier file.
    QString Fixture(const QString& name, int pages = 3) {
        const QString p = dir.Path(name);
        WriteFixturePdf(p, NumberedPages(pages));
        return p;
    }
    // A failed comparison marks the test as failed but returns only from this helper; the calling
    // test goes on with its next statement.
    void Load(const QString& path, const QString& password = QString()) {
        QCOMPARE(doc->LoadPDF(path, password), 0);
    }

private slots:
    void initTestCase() {
        InstallProbedPages();
        QVERIFY(dir.isValid());
        // Set before the engine starts, so that a home folder taken from the environment from here
        // on is the scratch folder and not that of the person running the tests.
        qputenv("HOME", dir.path().toLocal8Bit());
        FPDF_InitLibrary();
        area = new TestScrollArea;
        area->resize(800, 600);
        doc = NewControllerIn(area);
    }
    void cleanupTestCase() {
        // Deleting the area also deletes the controller it owns, and with it the open engine
        // document. That has to happen while the library is still initialised.
        delete area;
        FPDF_DestroyLibrary();
    }
    // Runs before every test function and every data row. It drops a page factory or save version
    // that an earlier test has left on the shared controller.
    void init() {
        doc->SetPageWidgetFactory(nullptr);
        doc->Model()->SetSavePdfVersion(0);
    }

    void pdfDate() {
        const QString date = CurrentPdfDateString();
        // The form is D:, fourteen digits for date and time, then a signed offset such as +01'00'
        // with both apostrophes.
        QVERIFY2(QRegularExpression("^D:\\d{14}[+-]\\d\\d'\\d\\d'$").match(date).hasMatch(), qPrintable(date));
        QCOMPARE(CurrentPdfDateBytes(), CurrentPdfDateString().toLatin1());
    }

    void headers_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("start");
        QByteArray v14 = ReadFile(Fixture("v.pdf"));
        // The replacement is as long as the original text, so the offsets in the cross-reference
        // table stay correct.
        v14.replace("%PDF-1.7", "%PDF-1.4");
        // A full save writes a cross-reference stream, which is PDF 1.5; a version chosen below
        // that is written without one.
        QTest::newRow("loaded 1.4, no save version") << v14 << 0 << QByteArray("%PDF-1.5\r\n%JXV-5.98\r\n");
        QTest::newRow("loaded 1.4, save version 1.4") << v14 << 14 << QByteArray("%PDF-1.4\r\n%JXV-5.98\r\n");
        QTest::newRow("loaded 1.4, save version 1.7") << v14 << 17 << QByteArray("%PDF-1.7\r\n%JXV-5.98\r\n");
        // An empty source stands for a document created by the controller instead of a loaded one.
        QTest::newRow("new document") << QByteArray() << 0 << QByteArray("%PDF-1.7\r\n%JXV-5.98\r\n");
    }
    void headers() {
        QFETCH(QByteArray, source);
        QFETCH(int, version);
        QFETCH(QByteArray, start);
        if (source.isEmpty()) {
            QCOMPARE(doc->CreateNewDocument(2, 612, 792, CFX_FloatRect()), 0);
        } else {
            QVERIFY(WriteBytes(dir.Path("header-in.pdf"), source));
            Load(dir.Path("header-in.pdf"));
        }
        doc->Model()->SetSavePdfVersion(version);
        QVERIFY(doc->SaveFile(dir.Path("header-out.pdf"), nullptr, false));
        const QByteArray out = ReadFile(dir.Path("header-out.pdf"));
        QCOMPARE(out.left(start.size()), start);
        // Index 7 of the expected start is the minor version digit: '4' in "%PDF-1.4" means that
        // no cross-reference stream may appear, '5' and '7' mean that one must.
        QCOMPARE(out.contains("/XRef"), start.at(7) >= '5');
        QCOMPARE(QpdfCheck(dir.Path("header-out.pdf")), 0);
        QVERIFY(!doc->IsModifiedFlag());
    }

    void incrementalKeepsTheLoadedBytes() {
        const QString in = Fixture("inc.pdf");
        Load(in);
        SetInfo(doc, "Title", "Incremental");
        QVERIFY(doc->SaveFile(dir.Path("inc-out.pdf"), nullptr, true));
        // An incremental save is the old file, byte for byte, with an update behind it. The output
        // must therefore be longer, begin with the original and hold no second header in the added
        // part.
        const QByteArray original = ReadFile(in), out = ReadFile(dir.Path("inc-out.pdf"));
        QVERIFY(out.size() > original.size());
        QVERIFY(out.startsWith(original));
        QVERIFY(!out.mid(original.size()).contains("%PDF-"));
        QCOMPARE(QpdfCheck(dir.Path("inc-out.pdf")), 0);
        QVERIFY(RunTool("pdfinfo", {dir.Path("inc-out.pdf")}).contains("Incremental"));
        // Once page content was removed, no save may keep the loaded bytes at the front.
        doc->Model()->ForceFullSaves();
        // Incremental saving is requested again, yet a full file is expected. The header alone
        // shows it: the fixture's first line ends in a bare line feed, while a full save writes a
        // carriage return before it.
        QVERIFY(doc->SaveFile(dir.Path("inc-forced.pdf"), nullptr, true));
        const QByteArray forced = ReadFile(dir.Path("inc-forced.pdf"));
        QVERIFY(forced.startsWith("%PDF-1.7\r\n%JXV-5.98\r\n"));
        QVERIFY(!forced.startsWith(original));
    }

    void incrementalCopiesTheLoadedBytes_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("file unchanged") << "none";
        QTest::newRow("file changed in place after loading") << "overwrite";
        QTest::newRow("file replaced by a full save") << "replace";
    }
    // Large enough for the loaded bytes to be copied file to file: whatever happened to the file
    // since loading, an incremental save starts with exactly the bytes that were loaded.
    void incrementalCopiesTheLoadedBytes() {
        QFETCH(QString, change);
        QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
        // A xorshift generator with a fixed start value fills the buffer, so every run gets the
        // same data, which hardly compresses. The start value must not be zero, because zero would
        // produce nothing but zeros.
        quint32 x = 2463534242u;
        for (int i = 0; i < noise.size(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            noise[i] = char(x);
        }
        const QString in = dir.Path("copied-" + change + ".pdf");
        // The stream is object 1000, and the catalog refers to it under /Bulk, so it belongs to
        // the document and is not a loose object.
        QVERIFY(WriteFixturePdf(in, NumberedPages(2), "/Bulk 1000 0 R",
                                {"<< /Length " + QByteArray::number(noise.size()) + " >>\nstream\n" + noise +
                                 "\nendstream"}));
        const QByteArray loaded = ReadFile(in);
        Load(in);
        if (change == "overwrite") {
            QFile f(in);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Half way into the file lies inside the 3 MiB stream, so these seven bytes change
            // data in place without touching the file's structure or size. The output must still
            // show the bytes as they were at loading.
            QVERIFY(f.seek(loaded.size() / 2));
            QVERIFY(f.write("CHANGED") == 7);
        } else if (change == "replace") {
            SetInfo(doc, "Subject", "full first");
            // This replaces the file on disk while the document stays open. The next save must
            // nevertheless begin with the bytes read at loading, not with those of the file now
            // found under that path.
            QVERIFY(doc->SaveFile(in, nullptr, false));
        }
        SetInfo(doc, "Title", "copied");
        const QString out = dir.Path("copied-" + change + "-out.pdf");
        QVERIFY(doc->SaveFile(out, nullptr, true));
        const QByteArray bytes = ReadFile(out);
        QVERIFY(bytes.size() > loaded.size());
        // Compared with the copy taken before any change, not with the input file, which two of
        // the three rows have altered by now.
        QVERIFY(bytes.startsWith(loaded));
        QString check;
        QVERIFY2(QpdfCheck(out, &check) == 0, qPrintable(check));
        QVERIFY(RunTool("pdfinfo", {out}).contains("copied"));
    }

    void savesOntoTheLoadedFile() {
        const QString path = Fixture("onto.pdf", 4);
        Load(path);
        const QList<QPair<const char*, QString>> edits = {
            {"Title", "First edit"}, {"Subject", "Second edit"}, {"Keywords", "Third edit"}};
        // A full save, an update on top of it and another full save all go to the same path, so
        // each step has to work from the state that the previous one left.
        const bool incremental[] = {false, true, false};
        for (int step = 0; step < edits.size(); ++step) {
            SetInfo(doc, edits[step].first, edits[step].second);
            QVERIFY(doc->SaveFile(path, nullptr, incremental[step]));
            QString check;
            QCOMPARE(QpdfCheck(path, &check), 0);
            const QString info = RunTool("pdfinfo", {path});
            // Earlier edits must survive later saves: after the third step all three values are
            // looked for, not just the latest.
            for (int k = 0; k <= step; ++k)
                QVERIFY2(info.contains(edits[k].second), qPrintable(info));
            QCOMPARE(RunTool("pdftotext", {"-f", "4", "-l", "4", path, "-"}).trimmed(), QString("Page 4 alpha"));
            // The pages still render from the bytes the engine holds.
            QImage image(50, 50, QImage::Format_ARGB32);
            for (int i = 0; i < doc->PageCount(); ++i)
                doc->RenderPagePreview(image, i, 0.1);
        }
    }

    void failuresLeaveTheTarget_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("file-size limit") << "fsize";
        QTest::newRow("certificate not in the store") << "certificate";
    }
    void failuresLeaveTheTarget() {
        QFETCH(QString, kind);
        // Each kind has a folder of its own, so the listing at the end can demand that the target
        // is the only file there.
        QDir(dir.path()).mkpath("fail-" + kind);
        const QString folder = dir.Path("fail-" + kind);
        const QString target = folder + "/target.pdf";
        WriteFixturePdf(target, NumberedPages(2));
        const QByteArray before = ReadFile(target);
        if (kind == "fsize") {
            // The child saves under a limit smaller than the output.
            QProcess child;
            // A process of its own is needed because the size limit applies to the whole process
            // and would also hit this test's later files. The limit is half the target's present
            // size, and exit code 0 means that the save failed as expected.
            child.start(QCoreApplication::applicationFilePath(),
                        {"--fsize-child", target, QString::number(before.size() / 2)});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
        } else {
            Load(target);
            SetInfo(doc, "Title", "never written");
            QString path = target;
            BoxAnswer box;
            // Locked only after the target has been written and loaded. What is refused from here
            // on is creating new entries in the folder.
            if (kind == "readonly" && !SetFolderReadOnly(folder, true))
                QSKIP("no way to make a folder read-only for this user here");
            if (kind == "missing")
                path = folder + "/no-such-folder/target.pdf";
            if (kind == "certificate") {
                // Names a recipient whose certificate is not installed, so the save has to give up
                // while it sets up the encryption.
                DocSecurityInfo record = doc->GetSecurity();
                record.changed = true;
                record.recipientNames = QStringList{"Nobody"};
                record.recipientSerials = QStringList{"0badc0ffee"};
                doc->SetSecurity(record);
                // Armed before the save, which does not return until its message box has been
                // answered.
                box.Arm();
            }
            const bool saved = doc->SaveFile(path, nullptr, false);
            // Unlocked before any check can leave the function, as a folder that is still locked
            // could not be cleaned up with the scratch folder.
            if (kind == "readonly")
                QVERIFY(SetFolderReadOnly(folder, false));
            QVERIFY(!saved);
            // A target that cannot be written is reported by the caller; the controller shows
            // nothing itself.
            if (kind != "certificate")
                QVERIFY(!QApplication::activeModalWidget());
            // A failed save must not clear the flag, or the user could close the document and lose
            // the edits without being asked.
            QVERIFY(doc->IsModifiedFlag());
            if (kind == "certificate") {
                QCOMPARE(box.title, QString("Save Failed"));
                QCOMPARE(box.text, QString("Certificate not found. Please, insert token/USB smart-card and try again."));
            }
        }
        // Whatever the cause of the failure, the old file must be intact to the byte, and no
        // temporary file may remain beside it.
        QCOMPARE(ReadFile(target), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"target.pdf"});
    }

    void modeAndLinkSurvive() {
        const QString target = Fixture("mode.pdf");
        // The mode 0640 is neither the 0644 that a new file commonly gets nor the 0600 usual for
        // temporary files, so a replacement that forgot to copy the mode would be noticed.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        Load(target);
        SetInfo(doc, "Title", "mode kept");
        QVERIFY(doc->SaveFile(target, nullptr, false));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);

        const QString link = dir.Path("link.pdf");
        QVERIFY(QFile::link(target, link));
        SetInfo(doc, "Title", "through the link");
        // Saving to the link must change the file it points to. Renaming a new file over the link
        // would turn it into a regular file and leave the target with its old title, which the
        // next two checks would catch.
        QVERIFY(doc->SaveFile(link, nullptr, true));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(RunTool("pdfinfo", {target}).contains("through the link"));
        QCOMPARE(QpdfCheck(target), 0);
    }

    void killedSavesLeaveACompleteFile() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is missing");
        QDir(dir.path()).mkpath("kill");
        const QString folder = dir.Path("kill");
        // About 50 MB: a page and an incompressible stream, made regular by the outside writer.
        QByteArray noise(50 * 1024 * 1024, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (int i = 0; i < noise.size(); ++i) {
            // The same generator as in the copy test; the data must resist compression so that the
            // rewritten file stays large and a save takes long enough to be interrupted.
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            noise[i] = char(x);
        }
        const QString raw = folder + "/raw.pdf", target = folder + "/big.pdf";
        QVERIFY(WriteFixturePdf(raw, NumberedPages(2), "/Bulk 1000 0 R",
                                {"<< /Length " + QByteArray::number(noise.size()) + " >>\nstream\n" + noise +
                                 "\nendstream"}));
        noise.clear();
        int code = -1;
        RunTool("qpdf", {raw, target}, &code);
        QCOMPARE(code, 0);
        QFile::remove(raw);
        // The waits run from 300 ms to 300 + 29 * 97 = 3113 ms. The target is carried over from
        // round to round, so a later child may load a file that an earlier one saved just before
        // it was killed.
        for (int moment = 0; moment < 30; ++moment) {
            const QByteArray before = ReadFile(target);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--kill-child", target});
            QVERIFY(child.waitForStarted());
            // Spread the kills over loading and the first saves.
            QTest::qWait(300 + moment * 97);
            ::kill(child.processId(), SIGKILL);
            // Waits without a time limit, so that the process is gone before the folder is
            // examined.
            QVERIFY(child.waitForFinished(-1));
            const QByteArray after = ReadFile(target);
            // An unchanged file is a valid result, as the kill may come before the first save has
            // finished. A changed one must be a complete document bearing the title of one of the
            // child's rounds.
            const bool unchanged = after == before;
            if (!unchanged) {
                QString check;
                QVERIFY2(QpdfCheck(target, &check) == 0, qPrintable(check));
                QCOMPARE(RunTool("pdftotext", {"-l", "1", target, "-"}).trimmed(), QString("Page 1 alpha"));
                QVERIFY(RunTool("pdfinfo", {target}).contains(QRegularExpression("Title:\\s+round \\d+")));
            }
            const QStringList left = QDir(folder).entryList(QDir::Files);
            // The target and at most one unfinished temporary file, since the child saves one file
            // at a time.
            QVERIFY2(left.size() <= 2, qPrintable(left.join(' ')));
            for (const QString& name : left) {
                if (name == "big.pdf")
                    continue;
                // A leftover must be named after the target with a dot and six letters or digits,
                // for example big.pdf.a1B2c3. It is then removed, so the count of the next round
                // starts afresh.
                QVERIFY2(QRegularExpression("^big\\.pdf\\.[A-Za-z0-9]{6}$").match(name).hasMatch(), qPrintable(name));
                QFile::remove(folder + "/" + name);
            }
        }
        QFile::remove(target);
    }

    void encryptedSaves_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("aes");
        QTest::addColumn<int>("revision");
        // The revision is the number that qpdf must report for this key length and cipher. With
        // 128 bits the cipher decides: RC4 gives 3 and AES gives 4.
        QTest::newRow("RC4-40") << 40 << false << 2;
        QTest::newRow("RC4-128") << 128 << false << 3;
        QTest::newRow("AES-128") << 128 << true << 4;
        QTest::newRow("AES-256") << 256 << true << 6;
    }
    void encryptedSaves() {
        QFETCH(int, bits);
        QFETCH(bool, aes);
        QFETCH(int, revision);
        Load(Fixture("plain.pdf"));
        DocSecurityInfo record = doc->GetSecurity();
        record.userPassword = "user pw";
        record.ownerPassword = "owner pw";
        // Some rights are withheld so that the permission number differs from that of an
        // unrestricted document and the comparison with qpdf's output has something to prove.
        record.fullAccess = false;
        record.print = false;
        record.copy = false;
        record.keyLength = bits;
        record.aes = aes;
        record.handlerKind = 1;
        record.changed = true;
        doc->SetSecurity(record);
        const QString out = dir.Path(QString("enc-%1-%2.pdf").arg(bits).arg(aes));
        QVERIFY(doc->SaveFile(out, nullptr, false));
        DocSecurityInfo expected = record;
        // Computes the permission number from the separate rights on a copy of the record, to be
        // compared with the P value in the file.
        DocumentPermissions::ToFlags(expected);
        for (const QString& pw : {QString("user pw"), QString("owner pw")}) {
            QCOMPARE(QpdfCheck(out, nullptr, pw), 0);
            const QString shown = RunTool("qpdf", {"--show-encryption", "--password=" + pw, out});
            QVERIFY2(shown.contains(QString("R = %1").arg(revision)), qPrintable(shown));
            QVERIFY2(shown.contains(QString("P = %1").arg(expected.permissions)), qPrintable(shown));
        }
        // Shows that the checks above passed because of their passwords and not because the file
        // opens with any.
        QVERIFY(QpdfCheck(out, nullptr, "wrong") != 0);
        QCOMPARE(RunTool("pdftotext", {"-upw", "user pw", "-l", "1", out, "-"}).trimmed(), QString("Page 1 alpha"));
    }

    // Certificate security for two recipients: either identity opens the saved file through
    // the controller, someone else's does not.
    void certificateSaveForTwoRecipients() {
        if (QStandardPaths::findExecutable("openssl").isEmpty())
            QSKIP("openssl is missing");
        // The authority points the data folder at its own store for as long as it lives.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        // A failing check returns from the function at once, so the restoring is left to a guard.
        // It is declared before the authority and therefore runs after the authority has been
        // destroyed.
        auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
        crypto_fixture::CertificateAuthority ca;
        QVERIFY2(ca.Create(), qPrintable(ca.Error()));
        RegisterPublicKeyHandler();
        // Empties the store first, so that during the save it holds the certificates of the two
        // recipients and nothing left from creating the authority.
        ca.Uninstall();
        QVERIFY(ca.InstallCertificate("recipA"));
        QVERIFY(ca.InstallCertificate("recipB"));
        Load(Fixture("recipients.pdf"));
        DocSecurityInfo record = doc->GetSecurity();
        record.changed = true;
        record.fullAccess = false;
        record.print = false;
        record.handlerKind = 2;
        record.keyLength = 256;
        record.recipientNames = QStringList{"Recipient A", "Recipient B"};
        // The serial numbers are read from the certificate files themselves, in the same order as
        // the names above, because they differ each time certificates are issued.
        record.recipientSerials = QStringList{CryptoCertificate::FromFile(ca.File("recipA.pem")).SerialHex(),
                                              CryptoCertificate::FromFile(ca.File("recipB.pem")).SerialHex()};
        doc->SetSecurity(record);
        const QString out = dir.Path("recipients-out.pdf");
        QVERIFY(doc->SaveFile(out, nullptr, false));
        QVERIFY(!doc->IsModifiedFlag());
        // The fixture stores its page text uncompressed, so finding it here would mean that the
        // content had been copied without encryption.
        QVERIFY(!ReadFile(out).contains("Page 1 alpha"));
        for (const char* identity : {"recipA", "recipB"}) {
            // With one identity in the store at a time, each recipient has to be able to open the
            // file without the other.
            ca.Uninstall();
            QVERIFY(ca.Install(identity));
            QVERIFY2(doc->LoadPDF(out, QString()) == 0, identity);
            QCOMPARE(doc->PageCount(), 3);
            QCOMPARE(doc->GetSecurity().handlerKind, 2);
        }
        ca.Uninstall();
        // This identity is not among the recipients, so loading must fail with a code other than
        // 0.
        QVERIFY(ca.Install("jane"));
        QVERIFY(doc->LoadPDF(out, QString()) != 0);
        ca.Uninstall();
        // The refused file leaves no document open, so an ordinary one is loaded to give the
        // shared controller a normal state again.
        Load(Fixture("after-recipients.pdf"));
    }

    void loadedEncryptionRemovedOnlyInFull() {
        const QString plain = Fixture("to-encrypt.pdf");
        const QString encrypted = dir.Path("encrypted.pdf");
        int code = -1;
        // The user password is "u" and the owner password "o". The file is then loaded with the
        // owner's, which carries the right to remove the protection.
        RunTool("qpdf", {"--encrypt", "u", "o", "256", "--", plain, encrypted}, &code);
        QCOMPARE(code, 0);
        Load(encrypted, "o");
        DocSecurityInfo none;  // no passwords, no recipients, full access
        none.changed = true;
        doc->SetSecurity(none);
        SetInfo(doc, "Title", "unprotected");
        QVERIFY(doc->SaveFile(dir.Path("decrypted.pdf"), nullptr, false));
        QVERIFY(RunTool("qpdf", {"--show-encryption", dir.Path("decrypted.pdf")}).contains("not encrypted"));
        // An update is appended to the loaded bytes, which are encrypted, so it has to be
        // encrypted the same way even though the record asks for no security. As this save follows
        // the decrypted one, the controller must still know the original encryption after a full
        // save.
        QVERIFY(doc->SaveFile(dir.Path("still-encrypted.pdf"), nullptr, true));
        const QString shown = RunTool("qpdf", {"--show-encryption", "--password=u", dir.Path("still-encrypted.pdf")});
        QVERIFY2(shown.contains("R = "), qPrintable(shown));
        QCOMPARE(QpdfCheck(dir.Path("still-encrypted.pdf"), nullptr, "u"), 0);
        QVERIFY(RunTool("pdfinfo", {"-upw", "u", dir.Path("still-encrypted.pdf")}).contains("unprotected"));
    }

    void progressBarFromSixteenPages_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("shown");
        // The two rows lie on either side of the limit: 15 pages are saved without showing the
        // bar, 16 with it.
        QTest::newRow("15 pages") << 15 << false;
        QTest::newRow("16 pages") << 16 << true;
    }
    void progressBarFromSixteenPages() {
        QFETCH(int, pages);
        QFETCH(bool, shown);
        QProgressBar bar;
        bar.hide();
        PreparingPageWidget::bar = &bar;
        // Installed before loading, so that the pages of the new document are made by this
        // factory; the static_cast below depends on it.
        doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new PreparingPageWidget(c); });
        Load(Fixture(QString("bar%1.pdf").arg(pages), pages));
        // Page widgets are made on first need; the last page is made before the save so that the
        // save has a page of its own to prepare there.
        auto* last = static_cast<PreparingPageWidget*>(doc->GetPageWidget(pages - 1));
        QVERIFY(doc->SaveFile(dir.Path("bar-out.pdf"), &bar, false));
        QCOMPARE(last->prepared, 1);
        QCOMPARE(last->barVisible, shown);
        QVERIFY(!bar.isVisible());
        // Below the limit the bar is not touched and keeps Qt's default maximum of 100. Otherwise
        // the maximum is the number of pages.
        QCOMPARE(bar.maximum(), shown ? pages : 100);
        QSignalSpy spy(doc, &QPDFDocument::updateProgress);
        doc->CommitPageEdits();
        // One signal per page, carrying the numbers 1 up to the page count, whether or not a bar
        // is shown.
        QCOMPARE(spy.size(), pages);
        for (int i = 0; i < pages; ++i)
            QCOMPARE(spy[i][0].toInt(), i + 1);
        QVERIFY(!last->keptEditor);
        // An autosave keeps the open text editor.
        doc->SetAutosaving(true);
        doc->PrepareToSave(nullptr, nullptr);
        // Switched off before the check, since a failing check returns at once and would leave the
        // shared controller in autosave mode.
        doc->SetAutosaving(false);
        QVERIFY(last->keptEditor);
        // The bar is a local variable and ceases to exist when the function returns, so the static
        // pointer must not keep its address.
        PreparingPageWidget::bar = nullptr;
    }

    void exportPagesInListOrder() {
        Load(Fixture("export.pdf", 5));
        auto exportTo = [this](const QString& path) {
            FPDF_DOCUMENT target = FPDF_CreateNewDocument();
            // The list holds page indexes starting at 0, out of order and with a repetition.
            // Indexes 3, 1, 3 must come out as the pages labelled 4, 2, 4.
            const bool ok = doc->ExportPages(CPDFDocumentFromFPDFDocument(target), path, {3, 1, 3}, nullptr);
            FPDF_CloseDocument(target);
            return ok;
        };
        QVERIFY(exportTo(dir.Path("exported.pdf")));
        QCOMPARE(QpdfCheck(dir.Path("exported.pdf")), 0);
        const QStringList texts = {"Page 4 alpha", "Page 2 alpha", "Page 4 alpha"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(RunTool("pdftotext", {"-f", QString::number(i + 1), "-l", QString::number(i + 1),
                                           dir.Path("exported.pdf"), "-"})
                         .trimmed(),
                     texts[i]);
        QVERIFY(!exportTo(dir.Path("no-such-folder/exported.pdf")));
        // A cancelled background copy writes nothing.
        CopyPagesMonitor::SetCanceledQuery([] { return true; });
        // The file name is new, so its absence afterwards proves that the cancelled export did not
        // even create an empty file.
        QVERIFY(!exportTo(dir.Path("cancelled.pdf")));
        CopyPagesMonitor::SetCanceledQuery(nullptr);
        QVERIFY(!QFile::exists(dir.Path("cancelled.pdf")));
        // From a pool thread the import runs on the controller's thread.
        bool threaded = false;
        QThread* worker = QThread::create([&] { threaded = exportTo(dir.Path("threaded.pdf")); });
        worker->start();
        // The loop keeps handling events because the worker hands its import to this thread.
        // Simply waiting for the worker here would leave both threads waiting for each other.
        while (!worker->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        delete worker;
        QVERIFY(threaded);
        QCOMPARE(RunTool("qpdf", {"--show-npages", dir.Path("threaded.pdf")}).trimmed(), QString("3"));
    }

    void removeUnusedElementsKeepsInheritedAttributes() {
        QVERIFY(WriteBytes(dir.Path("nested.pdf"), NestedTreePdf()));
        // The outside reader's view of the source file, in which both pages get their box and
        // rotation from the node above them.
        const QString before = RunTool("pdfinfo", {"-box", "-f", "1", "-l", "2", dir.Path("nested.pdf")});
        Load(dir.Path("nested.pdf"));
        doc->RemoveUnusedElements();
        QVERIFY(doc->IsModifiedFlag());
        QVERIFY(doc->SaveFile(dir.Path("optimized.pdf"), nullptr, false));
        QCOMPARE(QpdfCheck(dir.Path("optimized.pdf")), 0);
        // Keeps the lines about boxes and rotation and evens out their spacing, so that expected
        // differences such as file size or PDF version do not count.
        auto boxes = [](const QString& info) {
            QStringList out;
            for (const QString& line : info.split('\n'))
                if (line.contains("Box:") || line.contains("rot:"))
                    out << line.simplified();
            return out;
        };
        QCOMPARE(boxes(RunTool("pdfinfo", {"-box", "-f", "1", "-l", "2", dir.Path("optimized.pdf")})), boxes(before));
        // Simplifying turns the line ends and the page break between the two texts into single
        // spaces.
        QCOMPARE(RunTool("pdftotext", {"-l", "2", dir.Path("optimized.pdf"), "-"}).simplified(),
                 QString("Nested one Nested two"));
        // Loaded again so that the checks look at what was written, not at the objects still in
        // memory.
        Load(dir.Path("optimized.pdf"));
        CPDF_Dictionary* root = doc->GetCPDFDocument()->GetRoot();
        for (const char* gone : {"StructTreeRoot", "MarkInfo", "PageLabels", "Metadata"})
            QVERIFY2(!root->KeyExist(gone), gone);
        // Page 0 is the one that NestedTreePdf gives a PieceInfo entry.
        QVERIFY(!doc->GetCPDFDocument()->GetPage(0)->KeyExist("PieceInfo"));
    }

    void removeUnusedElementsOnCorpusFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("PDF/A file") << "samples/021-pdfa/crazyones-pdfa.pdf";
        QTest::newRow("tagged file") << "pdfjs/chrome-text-selection-markedContent.pdf";
    }
    // Save Optimized As with "PDF/A Compatible": the listed entries go, the packet is written anew.
    void removeUnusedElementsOnCorpusFiles() {
        QFETCH(QString, file);
        const QString in = CorpusDir() + "/" + file;
        if (!QFileInfo::exists(in))
            QSKIP("corpus file missing");
        // Taken from the untouched file; the clean-up may drop structure but must not change a
        // character of the extracted text.
        const QString text = RunTool("pdftotext", {in, "-"});
        Load(in);
        doc->RemoveUnusedElements();
        doc->Model()->SetPdfAMetadata();
        const QString out = dir.Path("optimized-" + QFileInfo(file).fileName());
        QVERIFY(doc->SaveFile(out, nullptr, false));
        QString check;
        QVERIFY2(QpdfCheck(out, &check) == 0, qPrintable(check));
        QCOMPARE(RunTool("pdftotext", {out, "-"}), text);
        Load(out);
        CPDF_Dictionary* root = doc->GetCPDFDocument()->GetRoot();
        // Unlike in the previous test, Metadata is not in this list for the catalog, because the
        // save attaches a new packet there.
        for (const char* gone : {"StructTreeRoot", "MarkInfo", "OutputIntents", "PageLabels", "Threads"})
            QVERIFY2(!root->KeyExist(gone), gone);
        for (int i = 0; i < doc->PageCount(); ++i)
            for (const char* gone : {"PieceInfo", "Metadata", "Properties"})
                QVERIFY2(!doc->GetCPDFDocument()->GetPage(i)->KeyExist(gone), gone);
        const QString packet = RunTool("pdfinfo", {"-meta", out});
        // A count of one shows that the old packet was replaced and not left in front of the new
        // one.
        QCOMPARE(packet.count("<?xpacket begin"), 1);
        QVERIFY2(packet.contains("<pdfaid:part>2</pdfaid:part>"), qPrintable(packet));
    }

    // Top-level fields of one name become the widgets of one field; a push button first, or
    // fields that already share a parent, leave the name alone.
    void formFieldsOfOneName() {
        // The entries become objects 1000 to 1006. The first two share a name and a type, the next
        // two share a name but begin with a push button, and the last two are children of the
        // field "Group", object 1004.
        const QList<QByteArray> objects = {
            "<< /FT /Tx /T (Name) /V (first) /Ff 4096 /Type /Annot /Subtype /Widget /Rect [20 700 200 720] /P 10 0 R >>",
            "<< /FT /Tx /T (Name) /V (second) /Type /Annot /Subtype /Widget /Rect [20 650 200 670] /P 10 0 R >>",
            "<< /FT /Btn /Ff 65536 /T (Button) /Type /Annot /Subtype /Widget /Rect [20 600 200 620] /P 10 0 R >>",
            "<< /FT /Tx /T (Button) /Type /Annot /Subtype /Widget /Rect [20 550 200 570] /P 10 0 R >>",
            "<< /FT /Tx /T (Group) /Kids [1005 0 R 1006 0 R] >>",
            "<< /Parent 1004 0 R /Type /Annot /Subtype /Widget /Rect [20 500 200 520] /P 10 0 R >>",
            "<< /Parent 1004 0 R /Type /Annot /Subtype /Widget /Rect [20 450 200 470] /P 10 0 R >>",
        };
        QVector<FixturePage> pages = NumberedPages(1);
        // Lists the widgets on the page. Object 1004 is missing on purpose, as it is a field
        // without a widget of its own.
        pages[0].extra = "/Annots [1000 0 R 1001 0 R 1002 0 R 1003 0 R 1005 0 R 1006 0 R]";
        QVERIFY(WriteFixturePdf(dir.Path("fields.pdf"), pages,
                                "/AcroForm << /Fields [1000 0 R 1001 0 R 1002 0 R 1003 0 R 1004 0 R] >>", objects));
        Load(dir.Path("fields.pdf"));
        QVERIFY(doc->SaveFile(dir.Path("fields-out.pdf"), nullptr, false));
        QCOMPARE(QpdfCheck(dir.Path("fields-out.pdf")), 0);

        // The outside reader's view: both "Name" widgets under one parent called "Name".
        const QJsonObject acroform = QJsonDocument::fromJson(RunTool("qpdf", {"--json", "--json-key=acroform",
                                                                              dir.Path("fields-out.pdf")})
                                                                 .toUtf8())
                                         .object()
                                         .value("acroform")
                                         .toObject();
        QMap<QString, QStringList> parents;  // full name -> parents of its widgets
        for (const QJsonValue& f : acroform.value("fields").toArray())
            parents[f.toObject().value("fullname").toString()] << f.toObject().value("parent").toVariant().toString();
        QCOMPARE(parents.value("Name").size(), 2);
        QCOMPARE(parents.value("Name")[0], parents.value("Name")[1]);
        // Both forms of a missing parent are ruled out, the empty text and the word null;
        // otherwise two widgets without a parent would pass the comparison above.
        QVERIFY(!parents.value("Name")[0].isEmpty() && parents.value("Name")[0] != "null");
        // Both buttons are counted here under one name; that they are still separate fields is
        // shown by the list of top-level names further down.
        QCOMPARE(parents.value("Button").size(), 2);

        Load(dir.Path("fields-out.pdf"));
        CPDF_Document* engineDoc = doc->GetCPDFDocument();
        CPDF_Array* fields = engineDoc->GetRoot()->GetDictBy("AcroForm")->GetArrayBy("Fields");
        QStringList topNames;
        CPDF_Dictionary* name = nullptr;
        CPDF_Dictionary* group = nullptr;
        for (int i = 0; i < fields->GetCount(); ++i) {
            CPDF_Dictionary* f = fields->GetDictAt(i);
            topNames << f->GetUnicodeTextBy("T").ToQString();
            if (topNames.last() == "Name")
                name = f;
            if (topNames.last() == "Group")
                group = f;
        }
        topNames.sort();
        // Five top-level fields have become four: the two called "Name" are merged, the two called
        // "Button" and the "Group" are left as they were.
        QCOMPARE(topNames, QStringList({"Button", "Button", "Group", "Name"}));
        QVERIFY(name);
        QCOMPARE(QByteArray(name->GetNameBy("FT").c_str()), QByteArray("Tx"));
        // The flag value was set on the first of the two fields only, and the common parent takes
        // it over.
        QCOMPARE(name->GetIntegerBy("Ff"), 4096);
        CPDF_Array* kids = name->GetArrayBy("Kids");
        QVERIFY(kids && kids->GetCount() == 2);
        const QStringList values = {"first", "second"};
        for (int i = 0; i < 2; ++i) {
            CPDF_Dictionary* kid = kids->GetDictAt(i);
            // Name, type and flags now belong to the parent and must not be repeated in the
            // children.
            for (const char* gone : {"T", "FT", "Ff"})
                QVERIFY2(!kid->KeyExist(gone), gone);
            QCOMPARE(kid->GetDictBy("Parent"), name);
            // Each widget keeps the value it had before the merge, in the original order.
            QCOMPARE(kid->GetUnicodeTextBy("V").ToQString(), values[i]);
        }
        QVERIFY(group && group->GetArrayBy("Kids"));
        QCOMPARE(group->GetArrayBy("Kids")->GetCount(), 2);
    }

    // A dynamic XFA form is written in full as PDF 1.7 without object streams, whatever the
    // request and the security record say.
    void dynamicXfaSavedInFull() {
        const QString in = CorpusDir() + "/pdfjs/issue14130.pdf";
        if (!QFileInfo::exists(in))
            QSKIP("corpus file missing");
        Load(in);
        QVERIFY(doc->IsDynamicXFA());
        DocSecurityInfo record = doc->GetSecurity();
        record.userPassword = "user";
        record.ownerPassword = "owner";
        record.fullAccess = false;
        record.keyLength = 128;
        record.aes = true;
        record.changed = true;
        doc->SetSecurity(record);
        // Asks for version 1.4, and the save below asks for an incremental update with passwords
        // set. The checks after it expect all three requests to be overridden.
        doc->Model()->SetSavePdfVersion(14);
        SetInfo(doc, "Title", "xfa saved");
        const QString out = dir.Path("xfa-out.pdf");
        QVERIFY(doc->SaveFile(out, nullptr, true));
        const QByteArray bytes = ReadFile(out);
        QVERIFY(bytes.startsWith("%PDF-1.7\r\n%JXV-5.98\r\n"));
        QVERIFY(!bytes.contains("/ObjStm"));
        QVERIFY(!bytes.startsWith(ReadFile(in)));
        QVERIFY(RunTool("qpdf", {"--show-encryption", out}).contains("not encrypted"));
        int before = -1, after = -1;
        RunTool("qpdf", {"--check", in}, &before);
        RunTool("qpdf", {"--check", out}, &after);
        // The corpus file may itself draw warnings from qpdf, so the output passes if it is clean
        // or gets the same exit code as the input.
        QVERIFY2(after == 0 || after == before, qPrintable(QString::number(after)));
        QVERIFY(RunTool("pdfinfo", {out}).contains("xfa saved"));
    }

    void metadataPacket() {
        Load(Fixture("meta.pdf"));
        // The texts include Cyrillic letters and the characters & and <, which must be escaped in
        // XML, so both the encoding and the escaping are tested. Their order matches that of the
        // keys below.
        const QStringList values = {"Заголовок & title", "Subject <one>", "Автор", "Creator", "Producer & co",
                                    "key, words"};
        const char* keys[] = {"Title", "Subject", "Author", "Creator", "Producer", "Keywords"};
        for (int i = 0; i < 6; ++i)
            SetInfo(doc, keys[i], values[i]);
        doc->Model()->SetPdfAMetadata();
        const QString out = dir.Path("meta-out.pdf");
        QVERIFY(doc->SaveFile(out, nullptr, false));
        // The second save appends to the file that the first has just written, which gives the
        // file two packets for the checks at the end.
        QVERIFY(doc->SaveFile(out, nullptr, true));
        const QString info = RunTool("pdfinfo", {out});
        for (const QString& v : values)
            QVERIFY2(info.contains(v), qPrintable(info));
        Load(out);
        const DocInfo read = doc->GetDocInfo();
        QCOMPARE(QStringList({read.title, read.subject, read.author, read.creator, read.producer, read.keywords}),
                 values);
        const QByteArray packet = RunTool("pdfinfo", {"-meta", out}).toUtf8();
        QCOMPARE(packet.count("<?xpacket begin"), 1);
        QVERIFY(packet.contains("id=\"W5M0MpCehiHzreSzNTczkc9d\""));
        // Twenty lines of 100 spaces are the padding that lets a packet be edited in place.
        QCOMPARE(packet.count(QByteArray(100, ' ') + "\n"), 20);
        QXmlStreamReader xml(packet.mid(packet.indexOf("<x:xmpmeta")));
        QMap<QString, QString> found;
        QString current;
        while (!xml.atEnd()) {
            xml.readNext();
            // Text is collected under the name of the element opened last. Several elements of one
            // name add up, which is why title, subject and author are found joined together under
            // rdf:li.
            if (xml.isStartElement())
                current = xml.qualifiedName().toString();
            else if (xml.isCharacters() && !xml.isWhitespace())
                found[current] += xml.text().toString();
        }
        // Reading starts inside the packet, at the xmpmeta element, so a complaint about the end
        // of the document is accepted while any other error fails the test.
        QVERIFY2(!xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError,
                 qPrintable(xml.errorString()));
        // Title, subject and author, producer, keywords and creator as the information dictionary
        // holds them, as a PDF/A reader requires.
        QCOMPARE(found.value("rdf:li"), values[0] + values[1] + values[2]);
        QCOMPARE(found.value("pdf:Producer"), values[4]);
        QCOMPARE(found.value("pdf:Keywords"), values[5]);
        QCOMPARE(found.value("pdfaid:part"), QString("2"));
        QCOMPARE(found.value("pdfaid:conformance"), QString("B"));
        QCOMPARE(found.value("xmp:CreatorTool"), values[3]);
        // Each save wrote a packet (the incremental one appends every change since loading, so
        // both are in its update); the catalog names only the second, the first stays behind
        // unreferenced.
        const QByteArray bytes = ReadFile(out);
        QCOMPARE(bytes.count("<?xpacket begin"), 2);
        CPDF_Object* metadata = doc->GetCPDFDocument()->GetRoot()->GetElement("Metadata");
        QVERIFY(metadata && metadata->IsReference());
        const QByteArray named = QByteArray::number(metadata->AsReference()->GetRefObjNum()) + " 0 obj";
        // The line feed in front keeps object 2 from being found inside "12 0 obj". Searching from
        // the end finds the newest definition.
        const int namedAt = bytes.lastIndexOf("\n" + named);
        QVERIFY2(namedAt >= 0, named.constData());
        QCOMPARE(bytes.indexOf("<?xpacket begin", namedAt), bytes.lastIndexOf("<?xpacket begin"));
        const int firstPacket = bytes.indexOf("<?xpacket begin");
        // From the first packet the search goes back to the nearest object header and then to the
        // start of its line; what lies between is the object number.
        const int firstObj = bytes.lastIndexOf(" 0 obj", firstPacket);
        const QByteArray firstNum = bytes.mid(bytes.lastIndexOf('\n', firstObj) + 1,
                                              firstObj - bytes.lastIndexOf('\n', firstObj) - 1);
        QVERIFY(!firstNum.isEmpty() && firstNum + " 0 obj" != named);
        QVERIFY2(!bytes.contains("/Metadata " + firstNum + " 0 R"), firstNum.constData());
    }

    void documentQueries_data() {
        QTest::addColumn<QByteArray>("catalog");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("displayTitle");
        QTest::addColumn<bool>("hideMenubar");
        QTest::addColumn<bool>("actionDict");
        QTest::addColumn<bool>("destination");
        QTest::newRow("nothing") << QByteArray() << false << false << false << false << false;
        QTest::newRow("FullScreen name") << QByteArray("/PageMode /FullScreen") << true << false << false << false
                                         << false;
        QTest::newRow("UseOutlines") << QByteArray("/PageMode /UseOutlines") << false << false << false << false
                                     << false;
        // PageMode has to be a name; the same word as a string does not count.
        QTest::newRow("FullScreen string") << QByteArray("/PageMode (FullScreen)") << false << false << false
                                           << false << false;
        QTest::newRow("preferences by reference")
            << QByteArray("/ViewerPreferences 1000 0 R") << false << true << true << false << false;
        // The number 1 and the string "true" are not booleans, so both preferences must read as
        // false.
        QTest::newRow("preference not a boolean")
            << QByteArray("/ViewerPreferences << /DisplayDocTitle 1 /HideMenubar (true) >>") << false << false << false
            << false << false;
        QTest::newRow("array destination") << QByteArray("/OpenAction [10 0 R /Fit]") << false << false << false
                                           << false << true;
        // A GoTo action yields both results: the action dictionary itself and the destination in
        // its D entry. A bare array yields just a destination, and a URI action just a dictionary.
        QTest::newRow("GoTo action") << QByteArray("/OpenAction << /S /GoTo /D [10 0 R /Fit] >>") << false << false
                                     << false << true << true;
        QTest::newRow("URI action") << QByteArray("/OpenAction << /S /URI /URI (http://x) >>") << false << false
                                    << false << true << false;
    }
    void documentQueries() {
        QFETCH(QByteArray, catalog);
        QFETCH(bool, fullScreen);
        QFETCH(bool, displayTitle);
        QFETCH(bool, hideMenubar);
        QFETCH(bool, actionDict);
        QFETCH(bool, destination);
        // Object 1000 is written for every row, but only the row that refers to it from the
        // catalog may see its preferences.
        QVERIFY(WriteFixturePdf(dir.Path("query.pdf"), NumberedPages(1), catalog,
                                {"<< /DisplayDocTitle true /HideMenubar true >>"}));
        Load(dir.Path("query.pdf"));
        QCOMPARE(doc->IsFullScreenMode(), fullScreen);
        QCOMPARE(doc->IsDisplayDocTitle(), displayTitle);
        QCOMPARE(doc->IsHideMenubar(), hideMenubar);
        QVERIFY(!doc->IsHideToolbar());
        QCOMPARE(doc->GetOpenActionDict() != nullptr, actionDict);
        QCOMPARE(doc->GetOpenDestination() != nullptr, destination);
        if (destination)
            QVERIFY(doc->GetOpenDestination()->IsArray());
        // No Info dictionary: six empty texts, and the packet still has its elements.
        QCOMPARE(doc->GetTitle(), QString());
        QVERIFY(doc->GetDocInfo().keywords.isEmpty());
    }
};

int main(int argc, char** argv) {
    // Decided before the application object is created, since RunChild makes its own and a process
    // may have only one.
    if (argc >= 3 && (qstrcmp(argv[1], "--kill-child") == 0 || qstrcmp(argv[1], "--fsize-child") == 0))
        return RunChild(argc, argv);
    // Qt reads the variable when the application object is created, so it is set first. A platform
    // chosen by the caller is kept, and the child processes inherit the setting.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TestControllerSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_controllersave.moc"
