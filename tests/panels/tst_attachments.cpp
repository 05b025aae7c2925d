// The attachments panel on engine documents: size texts, unique names, files added and saved
// as entries of the name tree, and the refusals; judged by outside readers.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/security/pdffilewriter.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/writer/cpdf_creator.h"
#include "panels/qattachment.h"
#include "preferences/passwordopendialog.h"
#include "tests/engine/writer/writer_test_util.h"
#include "tests/document/controllerfixtures.h"
#include "tests/support/modalhelpers.h"
#include "tests/support/enginedocs.h"
#include "tests/support/testfiles.h"

namespace {

// Gives an empty array both for a file that cannot be opened and for one that holds nothing, so a
// caller that expects no bytes must test for the file's existence separately.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates, so a name already used in the shared folder is replaced, not
// appended to. A short write counts as failure. The file closes when the function returns, so the
// next step can read it at once.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and each builds its own panels
// and documents. What they share is dir_, one scratch folder for the whole run, so a file left
// there by one test is still present in the next. Tests therefore write their input files
// themselves before they use them.
class TestAttachments : public QObject {
    Q_OBJECT
    ScratchFolder dir_;

private slots:
    // Runs once, before the first test, because the tests below open documents through the engine.
    void initTestCase() { FPDF_InitLibrary(); }

    // The two texts round differently. The document text changes unit only when the size goes past
    // 1024 of the current one, and keeps two real decimals. The disk text stays in KB, counts
    // whole kilobytes, and shows at least 1.00 for a file that is not empty.
    void sizeTexts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("disk");
        QTest::newRow("empty") << qint64(0) << "0 B" << "0.00 KB";
        QTest::newRow("one byte") << qint64(1) << "1 B" << "1.00 KB";
        QTest::newRow("1024") << qint64(1024) << "1024 B" << "1.00 KB";
        QTest::newRow("1025") << qint64(1025) << "1.00 KB" << "1.00 KB";
        // 1536 / 1024 is 1.5: the document text keeps the half, while the disk text drops it and
        // shows 1.00.
        QTest::newRow("1536") << qint64(1536) << "1.50 KB" << "1.00 KB";
        QTest::newRow("2048") << qint64(2048) << "2.00 KB" << "2.00 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1024.00 KB" << "1024.00 KB";
        // One byte past the limit moves the document text to MB, where 1048577 / 1048576 rounds to
        // 1.00; the disk text remains at 1024 KB.
        QTest::newRow("1 MiB + 1") << qint64(1048577) << "1.00 MB" << "1024.00 KB";
        QTest::newRow("3 MiB") << qint64(3145728) << "3.00 MB" << "3072.00 KB";
    }
    // Both functions are static, so no panel is needed. QTEST compares each result with the column
    // of that name in the current row.
    void sizeTexts() {
        QFETCH(qint64, bytes);
        QTEST(QAttachment::DocumentSizeText(bytes), "document");
        QTEST(QAttachment::DiskSizeText(bytes), "disk");
    }

    void uniqueNames() {
        QVERIFY(WriteBytes(dir_.Path("report.pdf"), "a"));
        QVERIFY(WriteBytes(dir_.Path("README"), "r"));
        QAttachment panel(nullptr, false);
        // The answer has to be queued before EmbedFile is called, because the name clash opens a
        // modal box inside that call. The button is found by its text, so the label "Rename" is
        // part of what the test fixes.
        auto addRenaming = [&panel](const QString& path) {
            AnswerNextModal([](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QStringLiteral("Rename"))
                        b->click();
            });
            return panel.EmbedFile(path);
        };
        // No record has this name yet, so no box is expected and no answer is queued.
        QVERIFY(panel.EmbedFile(dir_.Path("report.pdf")));
        QVERIFY(addRenaming(dir_.Path("report.pdf")));
        QVERIFY(addRenaming(dir_.Path("report.pdf")));
        QVERIFY(panel.EmbedFile(dir_.Path("README")));
        QVERIFY(addRenaming(dir_.Path("README")));
        QStringList names;
        for (const AttachmentRecord& r : panel.Records())
            names << r.name;
        // The counter goes between the base name and the extension: the second report.pdf becomes
        // report(1).pdf and the third report(2).pdf. A name without an extension gets just a
        // trailing dot the first time, so README becomes "README.".
        QCOMPARE(names, (QStringList{"report.pdf", "report(1).pdf", "report(2).pdf", "README", "README."}));
        // Cancel stops and adds nothing.
        AnswerNextModal([](QWidget* modal) {
            for (QAbstractButton* b : qobject_cast<QMessageBox*>(modal)->buttons())
                if (b->text() == QStringLiteral("Cancel"))
                    b->click();
        });
        // Cancel makes EmbedFile return false, and the five records from before are still the
        // whole list.
        QVERIFY(!panel.EmbedFile(dir_.Path("report.pdf")));
        QCOMPARE(panel.Records().size(), 5);
        // The pass does not look back.
        QAttachment other(nullptr, false);
        // The order of the two adds matters: x(1).txt is recorded before x.txt, the name that
        // clashes with the one asked for. The expected answer is x(1).txt although the panel
        // already holds it.
        QVERIFY(WriteBytes(dir_.Path("x(1).txt"), "1"));
        QVERIFY(WriteBytes(dir_.Path("x.txt"), "2"));
        QVERIFY(other.EmbedFile(dir_.Path("x(1).txt")));
        QVERIFY(other.EmbedFile(dir_.Path("x.txt")));
        QCOMPARE(other.UniqueName("x", ".txt"), QStringLiteral("x(1).txt"));
        // An unreadable file is reported and not attached.
        QString shown;
        AcceptNextMessageBox(&shown);
        // Unlike Cancel, an unreadable file still gives true, so the return value does not prove
        // that a record was added. The message and the unchanged count of two do.
        QVERIFY(other.EmbedFile(dir_.Path("no-such-file.bin")));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(other.Records().size(), 2);
    }

    void addedFilesRoundTrip() {
        // 1 << 20 is 1048576 bytes, which both size texts show as 1024.00 KB. The array starts
        // uninitialized and the loop overwrites every byte; the fixed seed gives the same content
        // on each run.
        QByteArray random(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char& c : random)
            c = char(generator.bounded(256));
        const QString cyrillic = QString::fromUtf8("отчёт.txt");
        QVERIFY(WriteBytes(dir_.Path("random.bin"), random));
        QVERIFY(WriteBytes(dir_.Path(cyrillic), QString::fromUtf8("Привет\n").toUtf8()));
        QVERIFY(WriteBytes(dir_.Path("empty.dat"), QByteArray()));
        QVERIFY(WriteFixturePdf(dir_.Path("host.pdf"), NumberedPages(1)));
        {
            // The inner scope destroys the panel and the document before the outside tools and the
            // second EngineDoc open the saved file.
            EngineDoc engine(dir_.Path("host.pdf"));
            QAttachment panel(nullptr, false);
            panel.LoadFromDocument(engine.doc(), true);
            for (const QString& name : {QStringLiteral("random.bin"), cyrillic, QStringLiteral("empty.dat")})
                QVERIFY(panel.EmbedFile(dir_.Path(name)));
            // Row 1 is the Cyrillic file, as rows follow the order of adding. Its 13 bytes show as
            // 1.00 KB, the disk text; the document text would be "13 B".
            QCOMPARE(panel.Table()->item(1, 2)->text(), QStringLiteral("1.00 KB"));
            // This puts the records into the document in memory; SaveTo then writes that document
            // to a file. In the opposite order the file would lack the attachments.
            panel.SaveToDocument(engine.doc());
            QVERIFY(SaveTo(engine.doc(), dir_.Path("with-files.pdf")));
        }
        // Starts at -1 so that the comparison with 0 can pass only on an exit code stored by
        // RunTool.
        int code = -1;
        RunTool("qpdf", {"--check", dir_.Path("with-files.pdf")}, &code);
        QCOMPARE(code, 0);
        const QString listed = RunTool("qpdf", {"--list-attachments", dir_.Path("with-files.pdf")});
        // The Cyrillic name is not looked for in this listing; it is checked below through the
        // name of the extracted file.
        QVERIFY2(listed.contains("random.bin") && listed.contains("empty.dat"), qPrintable(listed));
        QDir().mkpath(dir_.Path("detached"));
        RunTool("pdfdetach", {"-saveall", "-o", dir_.Path("detached"), dir_.Path("with-files.pdf")}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(ReadAll(dir_.Path("detached/random.bin")), random);
        QCOMPARE(ReadAll(dir_.Path("detached/" + cyrillic)), QString::fromUtf8("Привет\n").toUtf8());
        // Existence is tested first, since ReadAll gives an empty array for a missing file too.
        QVERIFY(QFile::exists(dir_.Path("detached/empty.dat")));
        QCOMPARE(ReadAll(dir_.Path("detached/empty.dat")).size(), 0);
        // Reopened: listed with their document size texts, in key order.
        EngineDoc reread(dir_.Path("with-files.pdf"));
        QAttachment panel(nullptr, false);
        panel.LoadFromDocument(reread.doc(), true);
        QCOMPARE(panel.Records().size(), 3);
        QStringList sizes;
        // Column 0 holds the name and column 2 the size. The rows are now in another order than
        // they were added in, so the pairs are searched for by content. The empty file reads "0 B"
        // here, where the disk text would be "0.00 KB".
        for (int row = 0; row < 3; ++row)
            sizes << panel.Table()->item(row, 0)->text() + " " + panel.Table()->item(row, 2)->text();
        QVERIFY2(sizes.contains("random.bin 1024.00 KB") && sizes.contains("empty.dat 0 B"), qPrintable(sizes.join('|')));
    }

    // Adding one file and saving must leave the file specification of an existing attachment as
    // the same numbered object, not rebuild it under a new number.
    void untouchedEntriesKeepTheirObjects() {
        const QString corpus = CorpusDir() + "/pdfjs/attachment.pdf";
        if (!QFile::exists(corpus))
            QSKIP("corpus file missing");
        QVERIFY(WriteBytes(dir_.Path("extra.txt"), "extra"));
        int originalSpec = -1;
        {
            EngineDoc engine(corpus);
            QAttachment panel(nullptr, false);
            panel.LoadFromDocument(engine.doc(), true);
            QVERIFY(!panel.Records().isEmpty());
            // Noted before anything is added or saved. The later comparison works across two files
            // because it relies on the save keeping object numbers.
            originalSpec = panel.Records()[0].fileSpecObjNum;
            QVERIFY(panel.EmbedFile(dir_.Path("extra.txt")));
            panel.SaveToDocument(engine.doc());
            QVERIFY(SaveTo(engine.doc(), dir_.Path("corpus-plus.pdf")));
        }
        EngineDoc reread(dir_.Path("corpus-plus.pdf"));
        QAttachment panel(nullptr, false);
        panel.LoadFromDocument(reread.doc(), true);
        QCOMPARE(panel.Records().size(), 2);
        bool kept = false;
        // Any row may match, because the added file can sort before or after the old one.
        for (const AttachmentRecord& r : panel.Records())
            kept = kept || r.fileSpecObjNum == originalSpec;
        QVERIFY(kept);
        // Save As of each entry matches the outside extractor byte for byte.
        QDir().mkpath(dir_.Path("ours"));
        QDir().mkpath(dir_.Path("theirs"));
        int code = -1;
        RunTool("pdfdetach", {"-saveall", "-o", dir_.Path("theirs"), dir_.Path("corpus-plus.pdf")}, &code);
        QCOMPARE(code, 0);
        for (int row = 0; row < panel.Records().size(); ++row) {
            QByteArray bytes;
            // RowBytes reports success by its return value and delivers the content through the
            // second argument. The record's name must also be the file name chosen by pdfdetach,
            // or the comparison would read a missing file as empty.
            QVERIFY(panel.RowBytes(row, bytes));
            QCOMPARE(bytes, ReadAll(dir_.Path("theirs/" + panel.Records()[row].name)));
        }
    }

    void refusals() {
        QVERIFY(WriteBytes(dir_.Path("script.sh"), "#!/bin/sh\necho hi\n"));
        // The second constructor argument is what makes OpenFile and SaveFile refuse. Adding a
        // file still works on such a panel.
        QAttachment locked(nullptr, true);
        QVERIFY(locked.EmbedFile(dir_.Path("script.sh")));
        // OpenFile and SaveFile act on the selected row, so one has to be selected first.
        locked.Table()->selectRow(0);
        QString shown;
        AcceptNextMessageBox(&shown);
        locked.OpenFile();
        QCOMPARE(shown, QStringLiteral("You don't have the permission to open attachments"));
        AcceptNextMessageBox(&shown);
        locked.SaveFile();
        QCOMPARE(shown, QStringLiteral("You don't have the permission to save attachments"));
        // A script is never handed to another program.
        QAttachment open(nullptr, false);
        QVERIFY(open.EmbedFile(dir_.Path("script.sh")));
        open.Table()->selectRow(0);
        // The spy is connected before OpenFile, so that a request to open the file could not go
        // unnoticed.
        QSignalSpy opened(&open, &QAttachment::openAttachFile);
        // Cleared because it still holds the refusal from the other panel, which would satisfy the
        // check for a message.
        shown.clear();
        AcceptNextMessageBox(&shown);
        open.OpenFile();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(opened.size(), 0);
        // The literal is split because a hex escape takes in every hex digit that follows, and E
        // is one. The name is a.txt in both calls, so the content alone decides.
        QVERIFY(QAttachment::IsExecutableContent("a.txt", "\x7f" "ELF..."));
        QVERIFY(!QAttachment::IsExecutableContent("a.txt", "plain"));
    }

    void encryptedAttachmentAsksForThePassword() {
        // A file whose only encrypted content is one attachment with its own crypt filter.
        const QByteArray payload = "secret attached words";
        QVERIFY(WriteBytes(dir_.Path("secret.txt"), payload));
        QVERIFY(WriteFixturePdf(dir_.Path("plain-host.pdf"), NumberedPages(1)));
        {
            EngineDoc engine(dir_.Path("plain-host.pdf"));
            QAttachment panel(nullptr, false);
            panel.LoadFromDocument(engine.doc(), true);
            QVERIFY(panel.EmbedFile(dir_.Path("secret.txt")));
            panel.SaveToDocument(engine.doc());
            // The object number is read after SaveToDocument, when the file specification is an
            // object of this document.
            CPDF_Object* spec = engine.doc()->GetIndirectObject(FX_DWORD(panel.Records()[0].fileSpecObjNum));
            QVERIFY(spec && spec->GetDict());
            CPDF_Stream* stream = spec->GetDict()->GetDictBy("EF")->GetStreamBy("F");
            QVERIFY(stream);
            // Filter and DecodeParms are parallel arrays: the Crypt filter at index 0 takes its
            // parameters from the dictionary at index 0, which names StdCF. Both entries are
            // replaced whole, so this relies on the stream's data being stored without another
            // filter.
            auto filters = std::make_unique<CPDF_Array>();
            filters->AddName("Crypt");
            auto parms = std::make_unique<CPDF_Array>();
            auto name = std::make_unique<CPDF_Dictionary>();
            name->SetAtName("Name", "StdCF");
            parms->Add(std::move(name));
            stream->GetDict()->SetAt("Filter", std::move(filters));
            stream->GetDict()->SetAt("DecodeParms", std::move(parms));
            // The creator is handed plain pointers into this object, so it has to stay alive until
            // Create has finished.
            NewSecurity security;
            QVERIFY(security.Create(engine.doc(), true, false, true));
            CFX_MemoryFileWrite sink;
            CPDF_Creator creator(engine.doc());
            creator.SetEncrypt(security.dict, security.crypto.get(), &security.ids);
            QVERIFY(creator.Create(&sink, 0));
            const std::string bytes = sink.GetData();
            // The payload must not be found as plain text in the output, which shows that the
            // attachment really was encrypted.
            QVERIFY(bytes.find(payload.constData()) == std::string::npos);
            // The length is passed explicitly because encrypted data may contain zero bytes.
            QVERIFY(WriteBytes(dir_.Path("locked-attachment.pdf"), QByteArray(bytes.data(), int(bytes.size()))));
        }
        QCOMPARE(RunTool("qpdf", {"--password=user", "--show-attachment=secret.txt", dir_.Path("locked-attachment.pdf")})
                     .toUtf8(),
                 payload);

        // The program's own prompt, answered as a person would.
        QAttachment::SetPasswordPrompt(&PasswordOpenDialog::Ask);
        // Types the password (Cancel for an empty one); a message box that follows is accepted.
        auto typePassword = [](const QString& text, QString* message) {
            // The text and the pointer are captured by value, since the handler runs after
            // typePassword has returned. The string behind message must outlive that.
            AnswerNextModal([text, message](QWidget* modal) {
                auto* dialog = qobject_cast<PasswordOpenDialog*>(modal);
                if (!dialog)
                    return;
                if (text.isEmpty()) {
                    dialog->ButtonBox()->button(QDialogButtonBox::Cancel)->click();
                } else {
                    dialog->LineEdit()->setText(text);
                    dialog->ButtonBox()->button(QDialogButtonBox::Ok)->click();
                }
                // Armed only after the dialog has been answered and only when a message is
                // expected, because the box comes after the prompt.
                if (message)
                    AcceptNextMessageBoxOnly(message);
            });
        };
        EngineDoc engine(dir_.Path("locked-attachment.pdf"));  // opens without a password
        QVERIFY(engine.doc());
        QAttachment panel(nullptr, false);
        panel.LoadFromDocument(engine.doc(), true);
        QCOMPARE(panel.Records().size(), 1);
        QVERIFY(panel.Records()[0].encrypted);
        QByteArray bytes;
        typePassword(QString(), nullptr);
        QVERIFY(!panel.RowBytes(0, bytes));  // cancelled: no message, nothing read
        QString shown;
        typePassword("wrong", &shown);
        QVERIFY(!panel.RowBytes(0, bytes));
        QCOMPARE(shown, QStringLiteral("Error"));
        typePassword("user", nullptr);
        // The same row of the same document opens with the right password, so neither the
        // cancelled nor the failed attempt blocks a later one.
        QVERIFY(panel.RowBytes(0, bytes));
        QCOMPARE(bytes, payload);
        QAttachment::SetPasswordPrompt(nullptr);

        // The wrong password left the document as it was: it still saves and reads.
        QVERIFY(SaveTo(engine.doc(), dir_.Path("locked-again.pdf")));
        int code = -1;
        RunTool("qpdf", {"--check", "--password=user", dir_.Path("locked-again.pdf")}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(RunTool("qpdf", {"--password=user", "--show-attachment=secret.txt", dir_.Path("locked-again.pdf")})
                     .toUtf8(),
                 payload);
        // No password is given here, yet the page text comes out: the encryption still covers no
        // page content after the second save.
        QVERIFY(RunTool("pdftotext", {dir_.Path("locked-again.pdf"), "-"}).contains("Page 1 alpha"));
    }
};

// Supplies main with an application object, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
