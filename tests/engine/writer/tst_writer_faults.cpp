// Saves that must write a good file from awkward input: encryption objects reached by reference,
// references to missing objects, damaged page trees, symbolic links as targets, and files that
// encrypt only their attachments.
#include <QtTest>

#include <unistd.h>

#include "engine/doc/cpdf_filespec.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_pagetree.h"
#include "tests/engine/parser/pdfbuilder.h"
#include "tests/engine/writer/writer_test_util.h"

namespace {

// Returns an empty string when qpdf is not installed, which callers read as "no problems". In that
// case *pages keeps its old value, so tests compare the page count only under HaveQpdf().
QString Check(const std::string& bytes, int* pages, const QString& password = QString()) {
    return HaveQpdf() ? QpdfCheckBytes(bytes, pages, password) : QString();
}

// A one-page document with an embedded file (/Names /EmbeddedFiles) holding `payload`.
DocPtr DocumentWithAttachment(const std::string& payload) {
    // Builds from the inside out: the file stream, the file specification that refers to it, then
    // the name tree in the catalog. Each part is filled in before std::move gives it away, since
    // the local pointer is empty afterwards.
    DocPtr doc = NewDocument();
    PDF_CreateNewPage(doc.get(), 0, 200, 200);
    auto file = std::make_unique<CPDF_Stream>();
    file->SetData(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    file->GetDict()->SetAtName("Type", "EmbeddedFile");
    // A PDF stream has to be an indirect object, so the specification can only hold its number.
    const FX_DWORD fileNum = doc->AddIndirectObject(std::move(file));
    auto ef = std::make_unique<CPDF_Dictionary>();
    ef->SetAtReference("F", doc.get(), fileNum);
    auto spec = std::make_unique<CPDF_Dictionary>();
    spec->SetAtName("Type", "Filespec");
    spec->SetAtString("F", CFX_ByteString("note.txt"));
    spec->SetAt("EF", std::move(ef));
    const FX_DWORD specNum = doc->AddIndirectObject(std::move(spec));
    auto names = std::make_unique<CPDF_Array>();
    // A name tree's /Names array is a flat list of key and value pairs, so the key string must
    // come directly before its reference.
    names->AddParsed(std::make_unique<CPDF_String>(CFX_ByteString("note.txt"), false));
    names->AddReference(doc.get(), specNum);
    auto tree = std::make_unique<CPDF_Dictionary>();
    tree->SetAt("Names", std::move(names));
    auto nameDict = std::make_unique<CPDF_Dictionary>();
    nameDict->SetAt("EmbeddedFiles", std::move(tree));
    doc->GetRoot()->SetAt("Names", std::move(nameDict));
    return doc;
}

// Returns false unless there is exactly one embedded file and its data can be read. The output is
// written on success only, so after a failure it still holds what the caller had in it.
bool ReadAttachment(CPDF_Document* doc, std::string* out) {
    auto files = CPDF_GetEmbeddedFiles(doc);
    std::vector<uint8_t> data;
    if (files.size() != 1 || !files[0].second.GetEmbeddedFileData(&data))
        return false;
    out->assign(data.begin(), data.end());
    return true;
}

// Counts the entries that resolve to a dictionary, not the length of the array: [5 0 R 6 0 R] with
// both objects missing gives 0. A page without /Annots also gives 0. The page index must be in
// range.
int AnnotCount(CPDF_Document* doc, int page) {
    CPDF_Array* annots = doc->GetPage(page)->GetArrayBy("Annots");
    int n = 0;
    for (int i = 0; annots && i < annots->GetCount(); ++i)
        n += annots->GetDictAt(i) ? 1 : 0;
    return n;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot it is named after, which then runs once per row.
class TestWriterFaults : public QObject {
    Q_OBJECT
private slots:
    void encryptionReachedByReference_data();
    void encryptionReachedByReference();
    void danglingReferencesStayDangling_data();
    void danglingReferencesStayDangling();
    void damagedPageTreeWrittenRepaired_data();
    void damagedPageTreeWrittenRepaired();
    void saveThroughSymbolicLink();
    void saveFailureGivesTheReason();
    void attachmentsOnlyEncryption();
};

void TestWriterFaults::encryptionReachedByReference_data() {
    QTest::addColumn<uint>("flags");
    // The cast and the 0u below keep the values at exactly the column's type, because Qt Test
    // checks the type of each value streamed into a row.
    QTest::newRow("object streams") << uint(FPDFCREATE_OBJECTSTREAM);
    QTest::newRow("plain") << 0u;
}

void TestWriterFaults::encryptionReachedByReference() {
    // The crypt filters are an object of their own: a reader needs them before it can decrypt
    // anything, so they may be neither encrypted nor inside an (encrypted) object stream.
    QFETCH(uint, flags);
    DocPtr doc = NewDocument();
    PDF_CreateNewPage(doc.get(), 0, 200, 200);
    doc->GetOrCreateInfo()->SetAtString("Title", CFX_WideString(L"secret title"));
    // The creator is handed pointers into this object, so it must be filled first and stay alive
    // until Create() has run.
    NewSecurity security;
    QVERIFY(security.Create(doc.get(), true, true));
    CFX_MemoryFileWrite sink;
    CPDF_Creator creator(doc.get());
    creator.SetEncrypt(security.dict, security.crypto.get(), &security.ids);
    QVERIFY(creator.Create(&sink, flags));
    const std::string bytes = sink.GetData();
    // The search is over the raw bytes. Inside an encrypted object stream the name would not be
    // readable, so finding it shows that the crypt filters were written where a reader can get at
    // them.
    QVERIFY(bytes.find("/AESV3") != std::string::npos);
    QVERIFY(bytes.find("secret title") == std::string::npos);

    DocPtr loaded = LoadBytes(bytes, "user");
    QVERIFY(loaded);
    // Loading alone would prove little, since the reader can recover a file with a broken
    // cross-reference. This demands that the table as written was good enough to use.
    QVERIFY(!loaded->IsXRefRebuilt());
    int pages = 0;
    QString problems = Check(bytes, &pages, "user");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // Saving the loaded file again keeps its security the same way.
    const std::string again = SaveBytes(loaded.get(), flags);
    // This second round sets no encryption of its own: whatever protects the output has to come
    // from the loaded document.
    QVERIFY(!again.empty());
    QVERIFY(again.find("/AESV3") != std::string::npos);
    QVERIFY(again.find("secret title") == std::string::npos);
    DocPtr back = LoadBytes(again, "user");
    QVERIFY(back);
    QVERIFY(!back->IsXRefRebuilt());
    // The title has now been encrypted, decrypted and encrypted again. Reading it back with the
    // same password shows that the second save kept key and strings in step.
    QCOMPARE(back->GetInfo()->GetUnicodeTextBy("Title"), CFX_WideString(L"secret title"));
    problems = Check(again, &pages, "user");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// In each row the file refers to a number that no object has. The expected counts are those of the
// loaded file, and they must still hold after saving.
void TestWriterFaults::danglingReferencesStayDangling_data() {
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("annotCount");
    {
        // /Annots names objects 5 and 6, which the file lacks (its /Size is 5).
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>");
        b.Add(4, "<< /Producer (x) >>");
        QTest::newRow("annotations") << QByteArray::fromStdString(b.FinishTable("/Root 1 0 R /Info 4 0 R"))
                                     << 1 << 0;
    }
    {
        // A /Size above every defined object: numbers up to it count as used.
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [8 0 R] >>");
        std::string text = b.FinishTable("/Root 1 0 R");
        // Three objects give /Size 4, so reference 8 would lie outside the file; with /Size 9 it
        // lies inside but is still undefined. Both strings have seven characters, so the layout of
        // the file does not shift.
        text.replace(text.find("/Size 4"), 7, "/Size 9");
        QTest::newRow("size above the objects") << QByteArray::fromStdString(text) << 1 << 0;
    }
    {
        // Truncated before its cross-reference table: /Kids names a page that never came.
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        // Text() is taken instead of FinishTable(), so there is no table and the loader has to
        // find the objects itself. /Count says 2, but object 4 is missing, which leaves one page.
        QTest::newRow("truncated page tree") << QByteArray::fromStdString(b.Text()) << 1 << 0;
    }
}

void TestWriterFaults::danglingReferencesStayDangling() {
    QFETCH(QByteArray, pdf);
    QFETCH(int, pageCount);
    QFETCH(int, annotCount);
    DocPtr doc = LoadBytes(pdf.toStdString());
    QVERIFY(doc);
    QCOMPARE(doc->GetPageCount(), pageCount);
    // A save may need numbers for objects of its own, such as object streams. If one of them got
    // number 5 in the first row, the dead entry in /Annots would suddenly point at something real.
    // Both layouts are saved from the same loaded document, so the first save must also leave it
    // fit for the second.
    for (FX_DWORD flags : {0u, FPDFCREATE_OBJECTSTREAM}) {
        const std::string saved = SaveBytes(doc.get(), flags);
        QVERIFY(!saved.empty());
        DocPtr back = LoadBytes(saved);
        QVERIFY(back);
        QCOMPARE(back->GetPageCount(), pageCount);
        QCOMPARE(AnnotCount(back.get(), 0), annotCount);
        int pages = 0;
        const QString problems = Check(saved, &pages);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        if (HaveQpdf())
            QCOMPARE(pages, pageCount);
    }
    // A new object added after loading does not take a missing object's number either.
    auto extra = std::make_unique<CPDF_Dictionary>();
    // The new object is a dictionary on purpose: under a missing object's number it would be
    // counted by AnnotCount() as an annotation.
    extra->SetAtName("Type", "Annot");
    const FX_DWORD num = doc->AddIndirectObject(std::move(extra));
    // In the truncated row objects 1 to 3 exist and 4 is only referred to, so a result of 5 or
    // more means 4 was skipped. In the first row 5 itself is a missing number; there the count
    // below decides, as it would rise from 0 to 1.
    QVERIFY(num >= 5);
    QCOMPARE(AnnotCount(doc.get(), 0), annotCount);
}

void TestWriterFaults::damagedPageTreeWrittenRepaired_data() {
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("pageCount");
    {
        // Page-tree node 4 lists the root again.
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        // A walk from the root meets page 3, then node 4, then the root once more. Dropping that
        // entry leaves pages 3 and 5, hence 2. Both /Count values already fit this result, so the
        // loop is the only damage.
        b.Add(4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 5 0 R] /Count 1 >>");
        b.Add(5, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 200] >>");
        QTest::newRow("kids loop") << QByteArray::fromStdString(b.FinishTable()) << 2;
    }
    {
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        // The number does not fit in 32 bits, so the page count has to come from the single kid.
        b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>");
        b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        QTest::newRow("huge count") << QByteArray::fromStdString(b.FinishTable()) << 1;
    }
    {
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Add(2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>");
        b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        b.Add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        // A page listed twice is two pages for every reader, and is written twice.
        QTest::newRow("repeated kid") << QByteArray::fromStdString(b.FinishTable()) << 3;
    }
}

// The repaired flag must be set for the damaged input and clear for the saved copy. That shows the
// repair went into the file and is not merely repeated at each load.
void TestWriterFaults::damagedPageTreeWrittenRepaired() {
    QFETCH(QByteArray, pdf);
    QFETCH(int, pageCount);
    DocPtr doc = LoadBytes(pdf.toStdString());
    QVERIFY(doc);
    QCOMPARE(doc->GetPageCount(), pageCount);
    QVERIFY(doc->IsPageTreeRepaired());
    const std::string saved = SaveBytes(doc.get(), FPDFCREATE_OBJECTSTREAM);
    QVERIFY(!saved.empty());
    DocPtr back = LoadBytes(saved);
    QVERIFY(back);
    QCOMPARE(back->GetPageCount(), pageCount);
    QVERIFY(!back->IsPageTreeRepaired());
    // Reads the stored entry itself, because the page count could come from walking the tree and
    // hide a wrong number. In the "huge count" row 9999999999 has to become 1.
    QCOMPARE(back->GetRoot()->GetDictBy("Pages")->GetIntegerBy("Count"), pageCount);
    int pages = 0;
    const QString problems = Check(saved, &pages);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    if (HaveQpdf())
        QCOMPARE(pages, pageCount);
}

// Renaming a finished file onto the given path would replace the link with a regular file. The
// test therefore checks both ends: the link stays a link, and the file it leads to gets the new
// content.
void TestWriterFaults::saveThroughSymbolicLink() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The target sits in a folder of its own, so a relative link works only if it is resolved from
    // the folder holding the link, not from the current directory.
    QDir(dir.path()).mkdir("real");
    const QString target = dir.filePath("real/target.pdf");
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // A relative link, and a link to that link.
    const QString link = dir.filePath("link.pdf");
    const QString linkToLink = dir.filePath("link2.pdf");
    QVERIFY(::symlink("real/target.pdf", QFile::encodeName(link).constData()) == 0);
    QVERIFY(::symlink("link.pdf", QFile::encodeName(linkToLink).constData()) == 0);
    // Each text contains the name of its link, so the second round cannot pass on what the first
    // one wrote: "new via link.pdf" must turn into "new via link2.pdf".
    for (const QString& path : {link, linkToLink}) {
        CFX_SafeFileWrite out(QFile::encodeName(path).toStdString());
        QVERIFY(out.IsOpen());
        const QByteArray text = "new via " + QFileInfo(path).fileName().toUtf8();
        QVERIFY(out.WriteBlock(text.constData(), text.size()));
        QVERIFY(out.Commit());
        QVERIFY(QFileInfo(path).isSymLink());
        // In the second round this is the link in the middle of the chain, which must survive as
        // well.
        QVERIFY(QFileInfo(link).isSymLink());
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), text);
    }
    // Both writers are gone by now, so a visible working file left beside the target would show up
    // in this list.
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files), QStringList{"target.pdf"});
    // A link to a file that does not exist yet creates that file.
    const QString dangling = dir.filePath("new-link.pdf");
    // Nothing exists at the far end yet, so the writer must follow the link without relying on the
    // target being there.
    QVERIFY(::symlink("real/new.pdf", QFile::encodeName(dangling).constData()) == 0);
    CFX_SafeFileWrite fresh(QFile::encodeName(dangling).toStdString());
    QVERIFY(fresh.WriteBlock("x", 1));
    QVERIFY(fresh.Commit());
    QVERIFY(QFileInfo(dangling).isSymLink());
    QVERIFY(QFileInfo(dir.filePath("real/new.pdf")).isFile());
}

void TestWriterFaults::saveFailureGivesTheReason() {
    QTemporaryDir dir;
    // The folder "missing" is never created, so opening fails at once and the reason must still be
    // available from the object afterwards.
    CFX_SafeFileWrite nowhere(QFile::encodeName(dir.filePath("missing/out.pdf")).toStdString());
    QVERIFY(!nowhere.IsOpen());
    QCOMPARE(nowhere.LastErrno(), ENOENT);

    // pdfprobe says why on standard error and leaves standard output empty.
    const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
    // The skip ends the function here, after the checks on the file writer itself have already
    // run.
    if (!QFileInfo::exists(probe))
        QSKIP("pdfprobe is not built");
    PdfBuilder b;
    // The input is a good file, so only the output path can make the first run fail.
    AddSimplePages(b, 1);
    const QString in = dir.filePath("in.pdf");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(b.FinishTable()));
    // Closing flushes the data; the child process could otherwise read an incomplete file.
    f.close();
    QProcess p;
    p.start(probe, {"save", in, dir.filePath("missing/out.pdf")});
    QVERIFY(p.waitForFinished(-1));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(p.readAllStandardOutput().isEmpty());
    // Reading the channel empties it, so the text is kept for both searches and for the failure
    // message.
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(err.contains("cannot create a file beside") && err.contains("No such file or directory"),
             err.constData());
    // Now the roles are swapped: the output folder exists and the input does not, so the message
    // has to come from loading.
    p.start(probe, {"save", dir.filePath("absent.pdf"), dir.filePath("out.pdf")});
    QVERIFY(p.waitForFinished(-1));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(p.readAllStandardOutput().isEmpty());
    QVERIFY(p.readAllStandardError().contains("Load code"));
}

void TestWriterFaults::attachmentsOnlyEncryption() {
    const std::string payload = "attached words";
    DocPtr doc = DocumentWithAttachment(payload);
    doc->GetOrCreateInfo()->SetAtString("Title", CFX_WideString(L"open title"));
    NewSecurity security;
    QVERIFY(security.Create(doc.get(), true, false, true));
    CFX_MemoryFileWrite sink;
    CPDF_Creator creator(doc.get());
    creator.SetEncrypt(security.dict, security.crypto.get(), &security.ids);
    QVERIFY(creator.Create(&sink, FPDFCREATE_OBJECTSTREAM));
    const std::string bytes = sink.GetData();
    QVERIFY(bytes.find(payload) == std::string::npos);

    // Without the password: the document opens, only the attachment stays locked.
    DocPtr open = LoadBytes(bytes);
    // Opening without a password is the point of this mode: pages and title stay readable, and
    // just the embedded file needs the key.
    QVERIFY(open);
    QCOMPARE(open->GetPageCount(), 1);
    QCOMPARE(open->GetInfo()->GetUnicodeTextBy("Title"), CFX_WideString(L"open title"));
    std::string data;
    QVERIFY(!ReadAttachment(open.get(), &data));
    // Either outcome is accepted for a wrong password: the load is refused, or it succeeds with
    // the attachment still locked. Each temporary document lives to the end of the full
    // expression, so the raw pointer stays valid during the call.
    QVERIFY(!LoadBytes(bytes, "wrong") || !ReadAttachment(LoadBytes(bytes, "wrong").get(), &data));

    DocPtr unlocked = LoadBytes(bytes, "user");
    QVERIFY(unlocked);
    QVERIFY(ReadAttachment(unlocked.get(), &data));
    QCOMPARE(data, payload);

    // Saving the document opened without the password keeps the attachment as it was.
    const std::string saved = SaveBytes(open.get(), FPDFCREATE_OBJECTSTREAM);
    // The document was opened without the password, so the attachment could not be decrypted for
    // this save. Its encrypted bytes and the matching encryption entries have to be carried over
    // together, or "user" would no longer unlock it.
    QVERIFY(!saved.empty());
    DocPtr again = LoadBytes(saved, "user");
    QVERIFY(again);
    // The string still holds the payload from the earlier read, so the return value is what proves
    // that this read worked.
    QVERIFY(ReadAttachment(again.get(), &data));
    QCOMPARE(data, payload);
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestWriterFaults)
#include "tst_writer_faults.moc"
