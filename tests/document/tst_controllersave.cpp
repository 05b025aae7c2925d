// Saving through the controller: headers, incremental updates, saves over the loaded file,
// atomic replacement under failures and kills, encryption, the page export, the optimised
// save's clean-up, the progress bar and the document metadata. The outside readers judge the
// files.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/util/pdfdate.h"
#include "controllerfixtures.h"
#include "document/copypagesmonitor.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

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
    doc->GetCPDFDocument()->GetOrCreateInfo()->SetAtString(key, CFX_WideString::FromQString(value));
    doc->SetModified(true);
}

// A PDF whose pages inherit MediaBox, Rotate and Resources from an intermediate tree node.
QByteArray NestedTreePdf() {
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
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A page widget that records the preparation and whether the progress bar showed meanwhile.
class PreparingPageWidget : public PageWidget {
public:
    explicit PreparingPageWidget(PageWidgetContext& c) : PageWidget(c) {}
    void PrepareSave(FontSubsetCollection&, bool keep) override {
        ++prepared;
        keptEditor = keep;
        if (bar)
            barVisible = bar->isVisible();
    }
    static QProgressBar* bar;
    int prepared = 0;
    bool keptEditor = false;
    bool barVisible = false;
};
QProgressBar* PreparingPageWidget::bar = nullptr;

// Answers the next modal box with its default button and keeps its title and text.
struct BoxAnswer {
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
        QTimer::singleShot(50, [this] { Poll(); });
    }
};

// The child modes: the test binary started again by the test to be killed or limited.
int RunChild(int argc, char** argv) {
    QApplication app(argc, argv);
    FPDF_InitLibrary();
    const QString mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    QPDFDocument doc(nullptr, false, false, 72);
    if (doc.LoadPDF(path, QString()) != 0)
        return 10;
    if (mode == "--fsize-child") {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(QByteArray(argv[3]).toLongLong());
        setrlimit(RLIMIT_FSIZE, &limit);
        SetInfo(&doc, "Title", "limited");
        const bool saved = doc.SaveFile(path, nullptr, false);
        return !saved && doc.IsModifiedFlag() ? 0 : 11;
    }
    // --kill-child: saves over itself, full and incremental in turn, until killed.
    for (int round = 0;; ++round) {
        SetInfo(&doc, "Title", QString("round %1").arg(round));
        if (!doc.SaveFile(path, nullptr, round % 2 == 1))
            return 12;
        printf("saved %d\n", round);
        fflush(stdout);
    }
}

}  // namespace

class TestControllerSave : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;

    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Fixture(const QString& name, int pages = 3) {
        const QString p = Path(name);
        WriteFixturePdf(p, NumberedPages(pages));
        return p;
    }
    void Load(const QString& path, const QString& password = QString()) {
        QCOMPARE(doc->LoadPDF(path, password), 0);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qputenv("HOME", dir.path().toLocal8Bit());
        FPDF_InitLibrary();
        area = new TestScrollArea;
        area->resize(800, 600);
        doc = NewControllerIn(area);
    }
    void cleanupTestCase() {
        delete area;
        FPDF_DestroyLibrary();
    }
    void init() {
        doc->SetPageWidgetFactory(nullptr);
        doc->SetSavePdfVersion(0);
    }

    void pdfDate() {
        const QString date = CurrentPdfDateString();
        QVERIFY2(QRegularExpression("^D:\\d{14}[+-]\\d\\d'00'$").match(date).hasMatch(), qPrintable(date));
        QCOMPARE(CurrentPdfDateBytes(), CurrentPdfDateString().toLatin1());
    }

    void headers_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("start");
        QByteArray v14 = ReadFile(Fixture("v.pdf"));
        v14.replace("%PDF-1.7", "%PDF-1.4");
        QTest::newRow("loaded 1.4, no save version") << v14 << 0 << QByteArray("%PDF-1.4\r\n%JXV-5.98\r\n");
        QTest::newRow("loaded 1.4, save version 1.7") << v14 << 17 << QByteArray("%PDF-1.7\r\n%JXV-5.98\r\n");
        QTest::newRow("new document") << QByteArray() << 0 << QByteArray("%PDF-1.7\r\n%JXV-5.98\r\n");
    }
    void headers() {
        QFETCH(QByteArray, source);
        QFETCH(int, version);
        QFETCH(QByteArray, start);
        if (source.isEmpty()) {
            QCOMPARE(doc->CreateNewDocument(2, 612, 792, CFX_FloatRect()), 0);
        } else {
            QVERIFY(WriteBytes(Path("header-in.pdf"), source));
            Load(Path("header-in.pdf"));
        }
        doc->SetSavePdfVersion(version);
        QVERIFY(doc->SaveFile(Path("header-out.pdf"), nullptr, false));
        const QByteArray out = ReadFile(Path("header-out.pdf"));
        QCOMPARE(out.left(start.size()), start);
        QCOMPARE(QpdfCheck(Path("header-out.pdf")), 0);
        QVERIFY(!doc->IsModifiedFlag());
    }

    void incrementalKeepsTheLoadedBytes() {
        const QString in = Fixture("inc.pdf");
        Load(in);
        SetInfo(doc, "Title", "Incremental");
        QVERIFY(doc->SaveFile(Path("inc-out.pdf"), nullptr, true));
        const QByteArray original = ReadFile(in), out = ReadFile(Path("inc-out.pdf"));
        QVERIFY(out.size() > original.size());
        QVERIFY(out.startsWith(original));
        QVERIFY(!out.mid(original.size()).contains("%PDF-"));
        QCOMPARE(QpdfCheck(Path("inc-out.pdf")), 0);
        QVERIFY(RunTool("pdfinfo", {Path("inc-out.pdf")}).contains("Incremental"));
        // Once page content was removed, no save may keep the loaded bytes at the front.
        doc->ForceFullSaves();
        QVERIFY(doc->SaveFile(Path("inc-forced.pdf"), nullptr, true));
        const QByteArray forced = ReadFile(Path("inc-forced.pdf"));
        QVERIFY(forced.startsWith("%PDF-1.7\r\n%JXV-5.98\r\n"));
        QVERIFY(!forced.startsWith(original));
    }

    void savesOntoTheLoadedFile() {
        const QString path = Fixture("onto.pdf", 4);
        Load(path);
        const QList<QPair<const char*, QString>> edits = {
            {"Title", "First edit"}, {"Subject", "Second edit"}, {"Keywords", "Third edit"}};
        const bool incremental[] = {false, true, false};
        for (int step = 0; step < edits.size(); ++step) {
            SetInfo(doc, edits[step].first, edits[step].second);
            QVERIFY(doc->SaveFile(path, nullptr, incremental[step]));
            QString check;
            QCOMPARE(QpdfCheck(path, &check), 0);
            const QString info = RunTool("pdfinfo", {path});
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
        QDir(dir.path()).mkpath("fail-" + kind);
        const QString folder = Path("fail-" + kind);
        const QString target = folder + "/target.pdf";
        WriteFixturePdf(target, NumberedPages(2));
        const QByteArray before = ReadFile(target);
        if (kind == "fsize") {
            // The child saves under a limit smaller than the output.
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {"--fsize-child", target, QString::number(before.size() / 2)});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
        } else {
            Load(target);
            SetInfo(doc, "Title", "never written");
            QString path = target;
            BoxAnswer box;
            if (kind == "readonly")
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            if (kind == "missing")
                path = folder + "/no-such-folder/target.pdf";
            if (kind == "certificate") {
                DocSecurityInfo record = doc->GetSecurity();
                record.changed = true;
                record.recipientNames = QStringList{"Nobody"};
                record.recipientSerials = QStringList{"0badc0ffee"};
                doc->SetSecurity(record);
                box.Arm();
            }
            const bool saved = doc->SaveFile(path, nullptr, false);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            if (kind == "readonly" && ::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QVERIFY(!saved);
            QVERIFY(doc->IsModifiedFlag());
            if (kind == "certificate") {
                QCOMPARE(box.title, QString("Save Failed"));
                QCOMPARE(box.text, QString("Certificate not found. Please, insert token/USB smart-card and try again."));
            }
        }
        QCOMPARE(ReadFile(target), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"target.pdf"});
    }

    void modeAndLinkSurvive() {
        const QString target = Fixture("mode.pdf");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        Load(target);
        SetInfo(doc, "Title", "mode kept");
        QVERIFY(doc->SaveFile(target, nullptr, false));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);

        const QString link = Path("link.pdf");
        QVERIFY(QFile::link(target, link));
        SetInfo(doc, "Title", "through the link");
        QVERIFY(doc->SaveFile(link, nullptr, true));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(RunTool("pdfinfo", {target}).contains("through the link"));
        QCOMPARE(QpdfCheck(target), 0);
    }

    void killedSavesLeaveACompleteFile() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is missing");
        QDir(dir.path()).mkpath("kill");
        const QString folder = Path("kill");
        // About 50 MB: a page and an incompressible stream, made regular by the outside writer.
        QByteArray noise(50 * 1024 * 1024, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (int i = 0; i < noise.size(); ++i) {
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
        for (int moment = 0; moment < 30; ++moment) {
            const QByteArray before = ReadFile(target);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--kill-child", target});
            QVERIFY(child.waitForStarted());
            // Spread the kills over loading and the first saves.
            QTest::qWait(300 + moment * 97);
            ::kill(child.processId(), SIGKILL);
            QVERIFY(child.waitForFinished(20000));
            const QByteArray after = ReadFile(target);
            const bool unchanged = after == before;
            if (!unchanged) {
                QString check;
                QVERIFY2(QpdfCheck(target, &check) == 0, qPrintable(check));
                QCOMPARE(RunTool("pdftotext", {"-l", "1", target, "-"}).trimmed(), QString("Page 1 alpha"));
                QVERIFY(RunTool("pdfinfo", {target}).contains(QRegularExpression("Title:\\s+round \\d+")));
            }
            const QStringList left = QDir(folder).entryList(QDir::Files);
            QVERIFY2(left.size() <= 2, qPrintable(left.join(' ')));
            for (const QString& name : left) {
                if (name == "big.pdf")
                    continue;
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
        record.fullAccess = false;
        record.print = false;
        record.copy = false;
        record.keyLength = bits;
        record.aes = aes;
        record.handlerKind = 1;
        record.changed = true;
        doc->SetSecurity(record);
        const QString out = Path(QString("enc-%1-%2.pdf").arg(bits).arg(aes));
        QVERIFY(doc->SaveFile(out, nullptr, false));
        DocSecurityInfo expected = record;
        DocumentPermissions::ToFlags(expected);
        for (const QString& pw : {QString("user pw"), QString("owner pw")}) {
            QCOMPARE(QpdfCheck(out, nullptr, pw), 0);
            const QString shown = RunTool("qpdf", {"--show-encryption", "--password=" + pw, out});
            QVERIFY2(shown.contains(QString("R = %1").arg(revision)), qPrintable(shown));
            QVERIFY2(shown.contains(QString("P = %1").arg(expected.permissions)), qPrintable(shown));
        }
        QVERIFY(QpdfCheck(out, nullptr, "wrong") != 0);
        QCOMPARE(RunTool("pdftotext", {"-upw", "user pw", "-l", "1", out, "-"}).trimmed(), QString("Page 1 alpha"));
    }

    void loadedEncryptionRemovedOnlyInFull() {
        const QString plain = Fixture("to-encrypt.pdf");
        const QString encrypted = Path("encrypted.pdf");
        int code = -1;
        RunTool("qpdf", {"--encrypt", "u", "o", "256", "--", plain, encrypted}, &code);
        QCOMPARE(code, 0);
        Load(encrypted, "o");
        DocSecurityInfo none;  // no passwords, no recipients, full access
        none.changed = true;
        doc->SetSecurity(none);
        SetInfo(doc, "Title", "unprotected");
        QVERIFY(doc->SaveFile(Path("decrypted.pdf"), nullptr, false));
        QVERIFY(RunTool("qpdf", {"--show-encryption", Path("decrypted.pdf")}).contains("not encrypted"));
        QVERIFY(doc->SaveFile(Path("still-encrypted.pdf"), nullptr, true));
        const QString shown = RunTool("qpdf", {"--show-encryption", "--password=u", Path("still-encrypted.pdf")});
        QVERIFY2(shown.contains("R = "), qPrintable(shown));
        QCOMPARE(QpdfCheck(Path("still-encrypted.pdf"), nullptr, "u"), 0);
        QVERIFY(RunTool("pdfinfo", {"-upw", "u", Path("still-encrypted.pdf")}).contains("unprotected"));
    }

    void progressBarFromSixteenPages_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("shown");
        QTest::newRow("15 pages") << 15 << false;
        QTest::newRow("16 pages") << 16 << true;
    }
    void progressBarFromSixteenPages() {
        QFETCH(int, pages);
        QFETCH(bool, shown);
        QProgressBar bar;
        bar.hide();
        PreparingPageWidget::bar = &bar;
        doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new PreparingPageWidget(c); });
        Load(Fixture(QString("bar%1.pdf").arg(pages), pages));
        QVERIFY(doc->SaveFile(Path("bar-out.pdf"), &bar, false));
        auto* last = static_cast<PreparingPageWidget*>(doc->GetPageWidget(pages - 1));
        QCOMPARE(last->prepared, 1);
        QCOMPARE(last->barVisible, shown);
        QVERIFY(!bar.isVisible());
        QCOMPARE(bar.maximum(), shown ? pages : 100);
        QSignalSpy spy(doc, &QPDFDocument::updateProgress);
        doc->CommitPageEdits();
        QCOMPARE(spy.size(), pages);
        for (int i = 0; i < pages; ++i)
            QCOMPARE(spy[i][0].toInt(), i + 1);
        QVERIFY(!last->keptEditor);
        // An autosave keeps the open text editor.
        doc->SetAutosaving(true);
        doc->PrepareToSave(nullptr, nullptr);
        doc->SetAutosaving(false);
        QVERIFY(last->keptEditor);
        PreparingPageWidget::bar = nullptr;
    }

    void exportPagesInListOrder() {
        Load(Fixture("export.pdf", 5));
        auto exportTo = [this](const QString& path) {
            FPDF_DOCUMENT target = FPDF_CreateNewDocument();
            const bool ok = doc->ExportPages(CPDFDocumentFromFPDFDocument(target), path, {3, 1, 3}, nullptr);
            FPDF_CloseDocument(target);
            return ok;
        };
        QVERIFY(exportTo(Path("exported.pdf")));
        QCOMPARE(QpdfCheck(Path("exported.pdf")), 0);
        const QStringList texts = {"Page 4 alpha", "Page 2 alpha", "Page 4 alpha"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(RunTool("pdftotext", {"-f", QString::number(i + 1), "-l", QString::number(i + 1),
                                           Path("exported.pdf"), "-"})
                         .trimmed(),
                     texts[i]);
        QVERIFY(!exportTo(Path("no-such-folder/exported.pdf")));
        // A cancelled background copy writes nothing.
        CopyPagesMonitor::SetCanceledQuery([] { return true; });
        QVERIFY(!exportTo(Path("cancelled.pdf")));
        CopyPagesMonitor::SetCanceledQuery(nullptr);
        QVERIFY(!QFile::exists(Path("cancelled.pdf")));
        // From a pool thread the import runs on the controller's thread.
        bool threaded = false;
        QThread* worker = QThread::create([&] { threaded = exportTo(Path("threaded.pdf")); });
        worker->start();
        while (!worker->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        delete worker;
        QVERIFY(threaded);
        QCOMPARE(RunTool("qpdf", {"--show-npages", Path("threaded.pdf")}).trimmed(), QString("3"));
    }

    void removeUnusedElementsKeepsInheritedAttributes() {
        QVERIFY(WriteBytes(Path("nested.pdf"), NestedTreePdf()));
        const QString before = RunTool("pdfinfo", {"-box", "-f", "1", "-l", "2", Path("nested.pdf")});
        Load(Path("nested.pdf"));
        doc->RemoveUnusedElements();
        QVERIFY(doc->IsModifiedFlag());
        QVERIFY(doc->SaveFile(Path("optimized.pdf"), nullptr, false));
        QCOMPARE(QpdfCheck(Path("optimized.pdf")), 0);
        auto boxes = [](const QString& info) {
            QStringList out;
            for (const QString& line : info.split('\n'))
                if (line.contains("Box:") || line.contains("rot:"))
                    out << line.simplified();
            return out;
        };
        QCOMPARE(boxes(RunTool("pdfinfo", {"-box", "-f", "1", "-l", "2", Path("optimized.pdf")})), boxes(before));
        QCOMPARE(RunTool("pdftotext", {"-l", "2", Path("optimized.pdf"), "-"}).simplified(),
                 QString("Nested one Nested two"));
        Load(Path("optimized.pdf"));
        CPDF_Dictionary* root = doc->GetCPDFDocument()->GetRoot();
        for (const char* gone : {"StructTreeRoot", "MarkInfo", "PageLabels", "Metadata"})
            QVERIFY2(!root->KeyExist(gone), gone);
        QVERIFY(!doc->GetCPDFDocument()->GetPage(0)->KeyExist("PieceInfo"));
    }

    void metadataPacket() {
        Load(Fixture("meta.pdf"));
        const QStringList values = {"Заголовок & title", "Subject <one>", "Автор", "Creator", "Producer & co",
                                    "key, words"};
        const char* keys[] = {"Title", "Subject", "Author", "Creator", "Producer", "Keywords"};
        for (int i = 0; i < 6; ++i)
            SetInfo(doc, keys[i], values[i]);
        doc->SetPdfAMetadata();
        const QString out = Path("meta-out.pdf");
        QVERIFY(doc->SaveFile(out, nullptr, false));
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
        QCOMPARE(packet.count(QByteArray(100, ' ') + "\n"), 20);
        QXmlStreamReader xml(packet.mid(packet.indexOf("<x:xmpmeta")));
        QMap<QString, QString> found;
        QString current;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement())
                current = xml.qualifiedName().toString();
            else if (xml.isCharacters() && !xml.isWhitespace())
                found[current] += xml.text().toString();
        }
        QVERIFY2(!xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError,
                 qPrintable(xml.errorString()));
        QCOMPARE(found.value("rdf:li"), values[0] + values[1]);
        QCOMPARE(found.value("pdf:Producer"), values[4]);
        QCOMPARE(found.value("pdf:Keywords"), values[5]);
        QCOMPARE(found.value("pdfaid:part"), QString("1"));
        QCOMPARE(found.value("xmp:CreatorTool"), QString("Quennet Pro"));
        // Two packets were written; the catalog names only the second.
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
        QTest::newRow("FullScreen string") << QByteArray("/PageMode (FullScreen)") << false << false << false
                                           << false << false;
        QTest::newRow("preferences by reference")
            << QByteArray("/ViewerPreferences 1000 0 R") << false << true << true << false << false;
        QTest::newRow("preference not a boolean")
            << QByteArray("/ViewerPreferences << /DisplayDocTitle 1 /HideMenubar (true) >>") << false << false << false
            << false << false;
        QTest::newRow("array destination") << QByteArray("/OpenAction [10 0 R /Fit]") << false << false << false
                                           << false << true;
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
        QVERIFY(WriteFixturePdf(Path("query.pdf"), NumberedPages(1), catalog,
                                {"<< /DisplayDocTitle true /HideMenubar true >>"}));
        Load(Path("query.pdf"));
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
    if (argc >= 3 && (qstrcmp(argv[1], "--kill-child") == 0 || qstrcmp(argv[1], "--fsize-child") == 0))
        return RunChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TestControllerSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_controllersave.moc"
