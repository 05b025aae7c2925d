// The save and page-import C entries.
#include <QtTest>

#include "engine/api/fpdf_ppo.h"
#include "engine/api/fpdf_save.h"
#include "engine/writer/cpdf_pagetree.h"
#include "tests/engine/writer/writer_test_util.h"

namespace {

// Exercises the C entry points for page import and saving on small documents built in memory. Each
// source page carries an integer Tag, so the page order after an import can be read back as a list
// of numbers. Saves write into a Record, which collects the bytes so that the header, the object
// streams and the kept prefix can be checked. Qt Test runs initTestCase before the tests and
// cleanupTestCase after them, so the library is up for both.
CPDF_Dictionary* AddTaggedPage(CPDF_Document* doc, int index, int tag) {
    CPDF_Dictionary* page = PDF_CreateNewPage(doc, index, 100, 200);
    if (page)
        page->SetAtInteger("Tag", tag);
    return page;
}

QList<int> Tags(CPDF_Document* doc) {
    QList<int> tags;
    for (int i = 0; i < doc->GetPageCount(); ++i)
        tags << doc->GetPage(i)->GetIntegerBy("Tag");
    return tags;
}

// Tags 1, 2, 3 sit at indices 0, 1, 2, so a tag equals the one-based page number used in range
// strings.
DocPtr NestedDocument() {
    DocPtr doc = NewDocument();
    for (int tag = 1; tag <= 3; ++tag)
        AddTaggedPage(doc.get(), tag - 1, tag);
    return doc;
}

// Deriving from the callback struct lets Write cast the pointer it receives back to the Record
// holding the buffer.
struct Record : FPDF_FILEWRITE_ {
    std::string data;
    // Zero-based number of the call to refuse; -1 never matches, because calls counts up from 0.
    int failAt = -1;
    int calls = 0;
};
int Write(FPDF_FILEWRITE_* self, const void* data, unsigned long size) {
    auto* rec = static_cast<Record*>(self);
    // The count goes up even for a refused call, and a refused block adds nothing to data.
    if (rec->calls++ == rec->failAt)
        return 0;
    rec->data.append(static_cast<const char*>(data), size);
    return 1;
}
Record MakeRecord() {
    Record rec;
    rec.version = 1;
    rec.WriteBlock = Write;
    return rec;
}

}  // namespace

class TestWriterApi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FPDF_InitLibrary(); }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }
    void importPages();
    void saveEntries();
};

void TestWriterApi::importPages() {
    DocPtr src = NestedDocument();
    DocPtr dest = NewDocument();
    FPDF_DOCUMENT d = FPDFDocumentFromCPDFDocument(dest.get());
    FPDF_DOCUMENT s = FPDFDocumentFromCPDFDocument(src.get());
    QVERIFY(!FPDF_ImportPages(d, s, "3-1", 0));  // descending ranges are the caller's to expand
    QVERIFY(!FPDF_ImportPages(d, s, "4", 0));
    QCOMPARE(dest->GetPageCount(), 0);
    QVERIFY(FPDF_ImportPages(d, s, "", 0));
    QCOMPARE(dest->GetPageCount(), 0);
    QVERIFY(FPDF_ImportPages(d, s, "3,1", 0));
    QCOMPARE(Tags(dest.get()), QList<int>({3, 1}));
    // Inserting at index 1 splits the existing pages 3, 1 and puts 1, 2, 3 between them.
    QVERIFY(FPDF_ImportPages(d, s, nullptr, 1));  // every page
    QCOMPARE(Tags(dest.get()), QList<int>({3, 1, 2, 3, 1}));
    QVERIFY(!FPDF_ImportPages(nullptr, s, "1", 0));
}

void TestWriterApi::saveEntries() {
    DocPtr doc = NestedDocument();
    FPDF_DOCUMENT handle = FPDFDocumentFromCPDFDocument(doc.get());

    Record full = MakeRecord();
    QVERIFY(FPDF_SaveAsCopy(handle, &full, 0));
    QVERIFY(full.data.find("/ObjStm") == std::string::npos);
    Record versioned = MakeRecord();
    QVERIFY(FPDF_SaveWithVersion(handle, &versioned, FPDF_OBJECT_STREAMS, 15));
    // The 21 bytes are the two header lines with their line ends, 10 + 11.
    QCOMPARE(QByteArray::fromStdString(versioned.data.substr(0, 21)),
             QByteArray("%PDF-1.5\r\n%JXV-5.98\r\n"));
    QVERIFY(versioned.data.find("/ObjStm") != std::string::npos);

    // SaveDocumentCopy: flags 0 is a full save with object streams; a new document is 1.7.
    Record copy = MakeRecord();
    QVERIFY(SaveDocumentCopy(doc.get(), &copy, 0, 0, true));
    QVERIFY(copy.data.find("/ObjStm") != std::string::npos);
    QCOMPARE(QByteArray::fromStdString(copy.data.substr(0, 8)), QByteArray("%PDF-1.7"));
    Record none = MakeRecord();
    QVERIFY(!SaveDocumentCopy(nullptr, &none, 0, 0, true));
    QVERIFY(!FPDF_SaveAsCopy(nullptr, &none, 0));

    // SaveDocumentAs with the optional sixth argument; a failing writer fails the save.
    Record as = MakeRecord();
    QVERIFY(SaveDocumentAs(doc.get(), &as, 0, 14, false, true));
    QCOMPARE(QByteArray::fromStdString(as.data.substr(0, 8)), QByteArray("%PDF-1.4"));
    Record failing = MakeRecord();
    // Refuses the very first block.
    failing.failAt = 0;
    QVERIFY(!SaveDocumentAs(doc.get(), &failing, 8, 0, false));

    // Incremental through the entries: the loaded bytes stay the prefix.
    DocPtr loaded = LoadBytes(copy.data);
    QVERIFY(loaded);
    loaded->GetRoot()->SetAtInteger("Changed", 1);
    Record incremental = MakeRecord();
    QVERIFY(SaveDocumentAs(loaded.get(), &incremental, 1, 0, true));
    // Compares just the leading bytes; a shorter result would also differ, and the size check
    // below then proves something was appended.
    QVERIFY(incremental.data.compare(0, copy.data.size(), copy.data) == 0);
    QVERIFY(incremental.data.size() > copy.data.size());
}

QTEST_GUILESS_MAIN(TestWriterApi)
#include "tst_writer_api.moc"
