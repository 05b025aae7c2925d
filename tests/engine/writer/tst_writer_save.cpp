// Full and incremental saves of small in-memory documents, read back by our parser and by qpdf.
#include <QtTest>

#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_pagetree.h"
#include "tests/engine/writer/writer_test_util.h"

namespace {

// Shared fixture text: SampleDocument() stores it as the pages' content, tests compare it with
// what StreamText() reads back, and searches for its first bytes, "BT /F1", show whether the
// content appears in plain form in a saved file. Changing its start means changing those searches
// too.
const char kContent[] = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";

// Two pages, a shared content stream, Info /Title and a few objects of every kind.
DocPtr SampleDocument() {
    DocPtr doc = NewDocument();
    auto content = std::make_unique<CPDF_Stream>();
    // sizeof counts the terminating NUL, so one is taken off: 37 - 1 = 36 bytes. With the NUL
    // included, the comparisons against std::string(kContent) would fail.
    content->SetData(reinterpret_cast<const uint8_t*>(kContent), sizeof(kContent) - 1);
    // The document takes ownership here, so only the object number is kept. Both pages refer to
    // that number, which is what makes the stream shared.
    FX_DWORD contentNum = doc->AddIndirectObject(std::move(content));
    for (int i = 0; i < 2; ++i) {
        CPDF_Dictionary* page = PDF_CreateNewPage(doc.get(), i, 612, 792);
        page->SetAtReference("Contents", doc.get(), contentNum);
    }
    doc->GetOrCreateInfo()->SetAtString("Title", CFX_WideString(L"Sample (é)"));
    auto misc = std::make_unique<CPDF_Dictionary>();
    misc->SetAtNumber("Real", 0.25f);
    misc->SetAtBoolean("Flag", true);
    // The explicit length 2 makes this a counted byte string rather than text. The final true asks
    // for hexadecimal form; signaturePlacement() relies on the same argument to find its value
    // written between < and >.
    misc->SetAt("Hex", std::make_unique<CPDF_String>(CFX_ByteString("\x01\x02", 2), true));
    FX_DWORD miscNum = doc->AddIndirectObject(std::move(misc));
    // Tests reach this dictionary through the catalog and use its object number to check that
    // numbers survive a save, and where the object was stored.
    doc->GetRoot()->SetAtReference("Misc", doc.get(), miscNum);
    return doc;
}

// substr() clamps the count, so a save shorter than n bytes, even an empty one, gives a short
// result and a failed comparison rather than an exception.
QByteArray Head(const std::string& bytes, int n) {
    return QByteArray::fromStdString(bytes.substr(0, n));
}

// Gives the stream's data through CPDF_StreamAcc, so the result can be compared with the plain
// text that was put in. A missing stream and a failed load both give an empty string, which turns
// them into an ordinary test failure instead of a crash.
std::string StreamText(const CPDF_Stream* stream) {
    CPDF_StreamAcc acc;
    if (!stream || !acc.LoadAllData(stream))
        return std::string();
    return std::string(reinterpret_cast<const char*>(acc.GetData()), acc.GetSize());
}

// Adds counters to the C callback structure. The callback receives only the base pointer and casts
// it back, so FailingWrite() must be installed only on a FailingRecord.
struct FailingRecord : FPDF_FILEWRITE_ {
    int calls = 0;
    int failAt = 0;
};
int FailingWrite(FPDF_FILEWRITE_* self, const void*, unsigned long) {
    auto* rec = static_cast<FailingRecord*>(self);
    // The index is zero-based and just one call fails. With failAt = 1, call 0 succeeds, call 1
    // returns 0 and call 2 would succeed again, so a save has to remember the failure rather than
    // rely on the last write's result.
    return rec->calls++ == rec->failAt ? 0 : 1;
}

}  // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. Every
// test builds its own documents, so rows and tests do not depend on each other's changes or on
// their order.
class TestWriterSave : public QObject {
    Q_OBJECT
private slots:
    void fullSaveReadsBack_data();
    void fullSaveReadsBack();
    void headerVersion_data();
    void headerVersion();
    void objectStreamExclusions();
    void pageStructureStreamsFirst();
    void largeObjectsOutsideObjectStreams_data();
    void largeObjectsOutsideObjectStreams();
    void signaturePlacement();
    void incrementalUpdate_data();
    void incrementalUpdate();
    void incrementalRefusedWithoutValidFile();
    void failedWriteFailsTheSave();
    void encryptOnWrite_data();
    void encryptOnWrite();
};

void TestWriterSave::fullSaveReadsBack_data() {
    QTest::addColumn<uint>("flags");
    QTest::newRow("plain") << 0u;
    QTest::newRow("object streams") << uint(FPDFCREATE_OBJECTSTREAM);
    QTest::newRow("object streams, packed") << uint(FPDFCREATE_OBJECTSTREAM | FPDFCREATE_COMPRESS);
}

// Saves, loads and saves again with the same flags. The first result is checked for its framing,
// its cross-reference kind and its values, the second for its size and page count.
void TestWriterSave::fullSaveReadsBack() {
    QFETCH(uint, flags);
    DocPtr doc = SampleDocument();
    const FX_DWORD miscNum = doc->GetRoot()->GetDictBy("Misc")->GetObjNum();
    const std::string bytes = SaveBytes(doc.get(), flags);
    QVERIFY(!bytes.empty());
    // The two header lines take 10 + 11 = 21 bytes, line ends included. headerVersion() uses the
    // same count.
    QCOMPARE(Head(bytes, 21), QByteArray("%PDF-1.7\r\n%JXV-5.98\r\n"));
    QVERIFY(QByteArray::fromStdString(bytes).endsWith("%%EOF\r\n"));

    DocPtr back = LoadBytes(bytes);
    QVERIFY(back);
    // A parser that fell back to scanning could still find the pages and values below, so this is
    // what proves that the written cross-reference data itself was usable.
    QVERIFY(!back->IsXRefRebuilt());
    // Both non-zero rows include object streams, whose entries only a cross-reference stream can
    // describe; the plain row must end in a classic table.
    QCOMPARE(back->GetParser()->IsLastXRefStream(), flags != 0);
    QCOMPARE(back->GetPageCount(), 2);
    QCOMPARE(back->GetInfo()->GetUnicodeTextBy("Title"), CFX_WideString(L"Sample (é)"));
    // Object numbers are kept.
    CPDF_Dictionary* misc = back->GetRoot()->GetDictBy("Misc");
    QCOMPARE(misc->GetObjNum(), miscNum);
    QCOMPARE(misc->GetNumberBy("Real"), 0.25f);
    QVERIFY(misc->GetBooleanBy("Flag"));
    QCOMPARE(misc->GetStringBy("Hex"), CFX_ByteString("\x01\x02", 2));
    QCOMPARE(StreamText(back->GetPage(1)->GetStreamBy("Contents")), std::string(kContent));
    // qpdf is optional: without it the test still passes on our own parser's reading. With it, a
    // second reader has to accept the same bytes, which catches mistakes that our writer and
    // parser share.
    if (HaveQpdf()) {
        int pages = 0;
        const QString problems = QpdfCheckBytes(bytes, &pages);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(pages, 2);
    }
    // Saving the loaded file again drops its old cross-reference and object streams.
    const std::string again = SaveBytes(back.get(), flags);
    // Copying the old cross-reference and object streams along as ordinary objects would make each
    // save larger. The 32 bytes leave room for small differences between two otherwise equal
    // saves.
    QVERIFY(again.size() < bytes.size() + 32);
    QCOMPARE(LoadBytes(again)->GetPageCount(), 2);
}

// Versions are major * 10 + minor, so 14 means 1.4, and a saveVersion of 0 leaves the choice to
// the writer. The header column holds only the first 8 bytes; the test appends the rest.
void TestWriterSave::headerVersion_data() {
    QTest::addColumn<int>("parsedFrom");  // 0: a new document
    QTest::addColumn<int>("saveVersion");
    QTest::addColumn<bool>("objectStreams");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("new, automatic") << 0 << 0 << true << QByteArray("%PDF-1.7");
    QTest::newRow("new, out of range") << 0 << 18 << true << QByteArray("%PDF-1.7");
    QTest::newRow("parsed 1.4, 1.7") << 14 << 17 << true << QByteArray("%PDF-1.7");
    // Object streams and the cross-reference stream are PDF 1.5: the header says so whatever
    // lower version is asked for or was loaded.
    QTest::newRow("new, 1.3") << 0 << 13 << true << QByteArray("%PDF-1.5");
    QTest::newRow("parsed 1.4, automatic") << 14 << 0 << true << QByteArray("%PDF-1.5");
    QTest::newRow("parsed 1.4, 1.0") << 14 << 10 << true << QByteArray("%PDF-1.5");
    QTest::newRow("new, 1.3, no object streams") << 0 << 13 << false << QByteArray("%PDF-1.3");
    // The counterpart of the automatic row with object streams: the loaded version is kept when
    // nothing in the output needs a higher one.
    QTest::newRow("parsed 1.4, automatic, no object streams") << 14 << 0 << false << QByteArray("%PDF-1.4");
}

void TestWriterSave::headerVersion() {
    QFETCH(int, parsedFrom);
    QFETCH(int, saveVersion);
    QFETCH(bool, objectStreams);
    QFETCH(QByteArray, header);
    DocPtr doc = SampleDocument();
    if (parsedFrom) {
        // The intermediate file is written without object streams, since those would raise its
        // header to 1.5 and a document parsed from 1.4 could not be made. The version check after
        // it confirms this starting point.
        doc = LoadBytes(SaveBytes(doc.get(), 0, parsedFrom));
        QVERIFY(doc);
        QCOMPARE(doc->GetFileVersion(), parsedFrom);
    }
    const std::string bytes = SaveBytes(doc.get(), objectStreams ? FPDFCREATE_OBJECTSTREAM : 0, saveVersion);
    QCOMPARE(Head(bytes, 21), header + "\r\n%JXV-5.98\r\n");
}

// Builds one object of each kind that must stay outside object streams: a signature dictionary, a
// signature field, an object with a non-zero generation and a stream. The file format itself rules
// out the last two.
void TestWriterSave::objectStreamExclusions() {
    DocPtr doc = SampleDocument();
    auto sig = std::make_unique<CPDF_Dictionary>();
    sig->SetAtName("Type", "Sig");
    FX_DWORD sigNum = doc->AddIndirectObject(std::move(sig));
    auto field = std::make_unique<CPDF_Dictionary>();
    field->SetAtName("FT", "Sig");
    field->SetAtReference("V", doc.get(), sigNum);
    FX_DWORD fieldNum = doc->AddIndirectObject(std::move(field));
    auto old = std::make_unique<CPDF_Dictionary>();
    old->SetGenNum(3);
    // InsertIndirectObject() takes the number from the caller, so the next one after the last is
    // used to avoid a clash with an existing object.
    const FX_DWORD oldNum = doc->GetLastObjNum() + 1;
    QVERIFY(doc->InsertIndirectObject(oldNum, std::move(old)));
    // The reference is built by hand because it has to carry generation 3, and SetAtReference()
    // has no argument for a generation.
    doc->GetRoot()->SetAt("Old", std::make_unique<CPDF_Reference>(doc.get(), oldNum, 3));
    doc->GetRoot()->SetAtReference("SigField", doc.get(), fieldNum);

    DocPtr back = LoadBytes(SaveBytes(doc.get(), FPDFCREATE_OBJECTSTREAM));
    QVERIFY(back);
    CPDF_Parser* parser = back->GetParser();
    // The control case: it shows that object streams were really used. Without it, a save that
    // ignored the flag would pass all the OBJ_NORMAL checks below.
    QCOMPARE(parser->GetObjectType(back->GetRootObjNum()), CPDF_Parser::OBJ_COMPRESSED);
    QCOMPARE(parser->GetObjectType(sigNum), CPDF_Parser::OBJ_NORMAL);
    QCOMPARE(parser->GetObjectType(fieldNum), CPDF_Parser::OBJ_NORMAL);
    QCOMPARE(parser->GetObjectType(oldNum), CPDF_Parser::OBJ_NORMAL);
    QCOMPARE(parser->GetObjectGenNum(oldNum), FX_DWORD(3));
    const FX_DWORD contentNum = back->GetPage(0)->GetStreamBy("Contents")->GetObjNum();
    QCOMPARE(parser->GetObjectType(contentNum), CPDF_Parser::OBJ_NORMAL);
    QVERIFY(parser->GetObjectOffset(sigNum) > 0);
}

// Object streams hold the page structure (catalog, page tree, pages, their resources and the
// entries of those, the form and its fields) apart from and ahead of everything else, whatever
// the numbers: reading the pages and what they draw with inflates only those streams.
void TestWriterSave::pageStructureStreamsFirst() {
    DocPtr doc = SampleDocument();
    std::vector<FX_DWORD> others;
    // The fillers are added after the pages but before the resources, font and field, so their
    // numbers lie between those of the page structure. Packing by object number would mix the two
    // groups.
    for (int i = 0; i < 150; ++i) {
        auto item = std::make_unique<CPDF_Dictionary>();
        item->SetAtInteger("Item", i);
        others.push_back(doc->AddIndirectObject(std::move(item)));
    }
    auto list = std::make_unique<CPDF_Array>();
    for (FX_DWORD num : others)
        list->AddParsed(std::make_unique<CPDF_Reference>(doc.get(), num, 0));
    doc->GetRoot()->SetAtReference("Others", doc.get(), doc->AddIndirectObject(std::move(list)));
    auto descriptor = std::make_unique<CPDF_Dictionary>();
    descriptor->SetAtName("Type", "FontDescriptor");
    // The descriptor is one step too deep for the structure group: the page leads to its
    // resources, those to the font, and only the font leads to the descriptor. It marks where the
    // group ends.
    const FX_DWORD descriptorNum = doc->AddIndirectObject(std::move(descriptor));
    auto font = std::make_unique<CPDF_Dictionary>();
    font->SetAtName("Type", "Font");
    font->SetAtName("Subtype", "Type1");
    font->SetAtName("BaseFont", "Helvetica");
    font->SetAtReference("FontDescriptor", doc.get(), descriptorNum);
    const FX_DWORD fontNum = doc->AddIndirectObject(std::move(font));
    auto fonts = std::make_unique<CPDF_Dictionary>();
    fonts->SetAtReference("F1", doc.get(), fontNum);
    auto resources = std::make_unique<CPDF_Dictionary>();
    resources->SetAt("Font", std::move(fonts));
    const FX_DWORD resourcesNum = doc->AddIndirectObject(std::move(resources));
    for (int i = 0; i < 2; ++i)
        doc->GetPage(i)->SetAtReference("Resources", doc.get(), resourcesNum);
    auto field = std::make_unique<CPDF_Dictionary>();
    field->SetAtString("T", CFX_WideString(L"name"));
    const FX_DWORD fieldNum = doc->AddIndirectObject(std::move(field));
    auto fields = std::make_unique<CPDF_Array>();
    fields->AddParsed(std::make_unique<CPDF_Reference>(doc.get(), fieldNum, 0));
    auto form = std::make_unique<CPDF_Dictionary>();
    form->SetAt("Fields", std::move(fields));
    // The form is a direct part of the catalog and has no number of its own, so only its field is
    // looked up below.
    doc->GetRoot()->SetAt("AcroForm", std::move(form));

    for (FX_DWORD flags : {uint(FPDFCREATE_OBJECTSTREAM), uint(FPDFCREATE_OBJECTSTREAM | FPDFCREATE_COMPRESS)}) {
        DocPtr back = LoadBytes(SaveBytes(doc.get(), flags));
        QVERIFY(back);
        CPDF_Parser* parser = back->GetParser();
        const FX_DWORD structure = parser->GetObjectStreamNum(back->GetRootObjNum());
        // Zero means that an object is in no object stream. If the catalog had zero, the equality
        // checks below could pass with nothing packed at all.
        QVERIFY(structure != 0);
        for (FX_DWORD num : {back->GetPage(0)->GetObjNum(), back->GetPage(1)->GetObjNum(),
                             back->GetRoot()->GetDictBy("Pages")->GetObjNum(), resourcesNum, fontNum, fieldNum})
            QCOMPARE(parser->GetObjectStreamNum(num), structure);
        // The non-zero check is needed beside the next one, because zero also differs from the
        // structure stream's number.
        QVERIFY(parser->GetObjectStreamNum(descriptorNum) != 0);
        QVERIFY(parser->GetObjectStreamNum(descriptorNum) != structure);
        for (FX_DWORD num : others) {
            QVERIFY(parser->GetObjectStreamNum(num) != 0);
            QVERIFY(parser->GetObjectStreamNum(num) != structure);
        }
        QCOMPARE(back->GetPageCount(), 2);
        QCOMPARE(back->GetPage(1)->GetDictBy("Resources")->GetDictBy("Font")->GetDictBy("F1")->GetStringBy("BaseFont"),
                 CFX_ByteString("Helvetica"));
        QCOMPARE(back->GetRoot()->GetArrayBy("Others")->GetDictAt(149)->GetIntegerBy("Item"), 149);
    }
}

void TestWriterSave::largeObjectsOutsideObjectStreams_data() {
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<uint>("flags");
    QTest::newRow("object streams") << false << uint(FPDFCREATE_OBJECTSTREAM);
    QTest::newRow("object streams, packed") << false << uint(FPDFCREATE_OBJECTSTREAM | FPDFCREATE_COMPRESS);
    QTest::newRow("object streams, AES-256") << true << uint(FPDFCREATE_OBJECTSTREAM);
}

// An object whose text reaches 64 KB (a long string, here one that needs escapes) is written on
// its own, as it is, and not compressed inside an object stream; smaller ones still are.
void TestWriterSave::largeObjectsOutsideObjectStreams() {
    QFETCH(bool, encrypted);
    QFETCH(uint, flags);
    DocPtr doc = SampleDocument();
    std::string text;
    // Stops at the first length of at least 70 * 1024 = 71680 bytes, above the 65536 limit even
    // before escapes are added. Each line has parentheses, a backslash and a CR LF pair, so
    // reading back the exact text also tests the escaping.
    for (int i = 0; text.size() < (size_t(70) << 10); ++i)
        text += "line (" + std::to_string(i) + ") \\ \r\n";
    auto big = std::make_unique<CPDF_Dictionary>();
    big->SetAtString("Data", CFX_ByteString(text));
    const FX_DWORD bigNum = doc->AddIndirectObject(std::move(big));
    doc->GetRoot()->SetAtReference("Big", doc.get(), bigNum);
    // On the page structure's road too: a page's own entry.
    auto pageBig = std::make_unique<CPDF_Array>();
    // The digits alone come to 10 + 180 + 2700 + 36000 + 50000 = 88890 bytes, so the array passes
    // 64 KB whatever separators are written.
    for (int i = 0; i < 20000; ++i)
        pageBig->AddInteger(i);
    const FX_DWORD pageBigNum = doc->AddIndirectObject(std::move(pageBig));
    // An array is no real resource dictionary; the entry is used because the page structure is
    // followed through it, so the size limit must hold on that path as well.
    doc->GetPage(0)->SetAtReference("Resources", doc.get(), pageBigNum);
    const FX_DWORD miscNum = doc->GetRoot()->GetDictBy("Misc")->GetObjNum();

    NewSecurity security;
    std::string bytes;
    if (encrypted) {
        QVERIFY(security.Create(doc.get(), true));
        CFX_MemoryFileWrite sink;
        CPDF_Creator creator(doc.get());
        // The creator is given pointers into security, which therefore has to stay alive until
        // Create() has returned.
        creator.SetEncrypt(security.dict, security.crypto.get(), &security.ids);
        QVERIFY(creator.Create(&sink, flags));
        bytes = sink.GetData();
        QVERIFY(bytes.find("line (100)") == std::string::npos);
    } else {
        bytes = SaveBytes(doc.get(), flags);
        // Finding the escaped text in the raw bytes shows that the object was written as it is,
        // neither compressed nor in hexadecimal.
        QVERIFY(bytes.find("line \\(100\\)") != std::string::npos);
    }
    DocPtr back = LoadBytes(bytes, encrypted ? "user" : nullptr);
    QVERIFY(back);
    QVERIFY(!back->IsXRefRebuilt());
    CPDF_Parser* parser = back->GetParser();
    QCOMPARE(parser->GetObjectStreamNum(bigNum), FX_DWORD(0));
    QCOMPARE(parser->GetObjectStreamNum(pageBigNum), FX_DWORD(0));
    // The small object is the control: the limit must keep out only the large ones, not turn
    // packing off.
    QVERIFY(parser->GetObjectStreamNum(miscNum) != 0);
    QCOMPARE(back->GetRoot()->GetDictBy("Big")->GetStringBy("Data").str(), text);
    QCOMPARE(back->GetIndirectObject(pageBigNum)->AsArray()->GetIntegerAt(19999), 19999);
    QCOMPARE(back->GetPageCount(), 2);
    if (HaveQpdf()) {
        int pages = 0;
        const QString problems = QpdfCheckBytes(bytes, &pages, encrypted ? "user" : nullptr);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
}

// Checks that /ByteRange and /Contents are written near the start of a signature dictionary,
// within 4096 bytes of its object header, however large the other entries are.
void TestWriterSave::signaturePlacement() {
    DocPtr doc = SampleDocument();
    auto sig = std::make_unique<CPDF_Dictionary>();
    sig->SetAtName("Type", "Sig");
    sig->SetAtString("Cert", CFX_ByteString(std::string(6000, 'c')));  // pushes the rest far out
    sig->SetAtName("Filter", "Adobe.PPKLite");
    auto range = std::make_unique<CPDF_Array>();
    for (int v : {0, 1234567890, 1234567890, 1234567890})
        range->AddInteger(v);
    sig->SetAt("ByteRange", std::move(range));
    // Eight bytes give the 16 hexadecimal digits searched for below. The string is built with an
    // explicit size because a C string would end at the first NUL.
    sig->SetAt("Contents", std::make_unique<CPDF_String>(CFX_ByteString(std::string(8, '\0')), true));
    FX_DWORD sigNum = doc->AddIndirectObject(std::move(sig));
    doc->GetRoot()->SetAtReference("Sig", doc.get(), sigNum);

    for (FX_DWORD flags : {0u, FPDFCREATE_OBJECTSTREAM}) {
        const std::string bytes = SaveBytes(doc.get(), flags);
        const std::string head = std::to_string(sigNum) + " 0 obj\r\n";
        size_t start = bytes.find(head);
        QVERIFY(start != std::string::npos);
        size_t rangePos = bytes.find("/ByteRange [ 0 1234567890 1234567890 1234567890]", start);
        size_t contentsPos = bytes.find("/Contents<0000000000000000>", start);
        // Both searches begin at the object's header, so the differences are distances into the
        // object. Had the 6000-byte /Cert been written before either entry, that entry's distance
        // would exceed 4096.
        QVERIFY(rangePos != std::string::npos && rangePos - start < 4096);
        QVERIFY(contentsPos != std::string::npos && contentsPos - start < 4096);
        DocPtr back = LoadBytes(bytes);
        QVERIFY(back);
        // Moving entries forward must not drop or cut the one that they overtake.
        QCOMPARE(back->GetIndirectObject(sigNum)->GetDict()->GetStringBy("Cert").GetLength(), 6000);
    }
}

void TestWriterSave::incrementalUpdate_data() {
    QTest::addColumn<uint>("baseFlags");
    QTest::newRow("cross-reference table") << 0u;
    QTest::newRow("cross-reference stream") << uint(FPDFCREATE_OBJECTSTREAM);
}

// Makes three kinds of change to a loaded file, appends them, and checks the raw bytes first
// (prefix kept, nothing repeated) and then the document as the parser sees it.
void TestWriterSave::incrementalUpdate() {
    QFETCH(uint, baseFlags);
    DocPtr sample = SampleDocument();
    const std::string base = SaveBytes(sample.get(), baseFlags);
    // The changes are made to a document loaded from base, not to sample: an incremental save
    // needs original bytes to append to, and a document built in memory has none.
    DocPtr doc = LoadBytes(base);
    QVERIFY(doc);
    const FX_DWORD miscNum = doc->GetRoot()->GetDictBy("Misc")->GetObjNum();

    // A change deep inside an object marks it; a new object; a deleted one.
    doc->GetRoot()->GetDictBy("Misc")->SetAtInteger("Changed", 1);
    auto extra = std::make_unique<CPDF_Dictionary>();
    extra->SetAtName("Kind", "Extra");
    FX_DWORD extraNum = doc->AddIndirectObject(std::move(extra));
    doc->GetRoot()->SetAtReference("Extra", doc.get(), extraNum);
    QVERIFY(PDF_DeletePage(doc.get(), 1));

    const std::string bytes = SaveBytes(doc.get(), FPDFCREATE_INCREMENTAL);
    QVERIFY(bytes.size() > base.size());
    QVERIFY(bytes.compare(0, base.size(), base) == 0);
    const std::string update = bytes.substr(base.size());
    // The appended part continues the same file, so a second header would mean that a whole
    // document had been written after the first.
    QVERIFY(update.find("%PDF") == std::string::npos);
    // Unchanged objects are not repeated (the content stream, the first page).
    QVERIFY(update.find("BT /F1") == std::string::npos);

    DocPtr back = LoadBytes(bytes);
    QVERIFY(back);
    QVERIFY(!back->IsXRefRebuilt());
    // The update has to end with the same kind of cross-reference section as the file it extends,
    // here a table or a stream according to the row.
    QCOMPARE(back->GetParser()->IsLastXRefStream(), baseFlags != 0);
    QCOMPARE(back->GetPageCount(), 1);
    QCOMPARE(back->GetIndirectObject(miscNum)->GetDict()->GetIntegerBy("Changed"), 1);
    QCOMPARE(back->GetRoot()->GetDictBy("Extra")->GetNameBy("Kind"), CFX_ByteString("Extra"));
    QCOMPARE(back->GetInfo()->GetUnicodeTextBy("Title"), CFX_WideString(L"Sample (é)"));
    // The first ID string is kept.
    QCOMPARE(back->GetIDArray()->GetStringAt(0), doc->GetIDArray()->GetStringAt(0));
    if (HaveQpdf()) {
        int pages = 0;
        const QString problems = QpdfCheckBytes(bytes, &pages);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(pages, 1);
    }
}

// Covers the two reasons for refusing an incremental save: there is no original file, or its
// cross-reference data could not be used. A refused save yields no bytes and sets a distinct
// error.
void TestWriterSave::incrementalRefusedWithoutValidFile() {
    DocPtr fresh = SampleDocument();
    CPDF_Creator::Error error = CPDF_Creator::Error::None;
    QVERIFY(SaveBytes(fresh.get(), FPDFCREATE_INCREMENTAL, 0, &error).empty());
    QCOMPARE(error, CPDF_Creator::Error::IncrementalNeedsOriginal);

    // Wrong cross-reference offsets make the parser rebuild by scanning.
    std::string damaged = SaveBytes(fresh.get(), 0);
    size_t pos = damaged.rfind("startxref\r\n");
    QVERIFY(pos != std::string::npos);
    // "startxref" and its CR LF take 11 bytes, so pos + 11 is the offset's first digit, and the
    // digits up to the next CR are replaced. Offset 17 falls inside the second header line, where
    // no cross-reference section starts. The objects lie earlier in the file and do not move.
    damaged.replace(pos + 11, damaged.find('\r', pos + 11) - (pos + 11), "17");
    DocPtr doc = LoadBytes(damaged);
    QVERIFY(doc);
    QVERIFY(doc->IsXRefRebuilt());
    doc->GetRoot()->SetAtInteger("Changed", 1);
    QVERIFY(SaveBytes(doc.get(), FPDFCREATE_INCREMENTAL, 0, &error).empty());
    // error still holds IncrementalNeedsOriginal from the first attempt, so this also shows that
    // the second save set its own reason.
    QCOMPARE(error, CPDF_Creator::Error::IncrementalNeedsValidFile);
    // A full save still works.
    QVERIFY(!SaveBytes(doc.get(), 0).empty());
}

void TestWriterSave::failedWriteFailsTheSave() {
    DocPtr doc = SampleDocument();
    // Enough data for several blocks, also once a full save has compressed it.
    auto big = std::make_unique<CPDF_Stream>();
    std::vector<uint8_t> data(3 << 20);
    uint32_t noise = 1;
    for (uint8_t& byte : data) {
        // A fixed seed gives the same data on every run, and unsigned overflow simply wraps. The
        // top byte is used because the low bits of such a generator repeat quickly, which would
        // let the 3 MB compress well and reach the sink in too few blocks.
        noise = noise * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(noise >> 24);
    }
    big->SetData(std::move(data));
    doc->GetRoot()->SetAtReference("Big", doc.get(), doc->AddIndirectObject(std::move(big)));
    // Failing the first, second and third block in turn needs at least three write calls. If the
    // output shrank below that, Create() would succeed for failAt = 2 and the test would report
    // it.
    for (int failAt : {0, 1, 2}) {
        FailingRecord rec;
        rec.version = 1;
        rec.WriteBlock = FailingWrite;
        rec.failAt = failAt;
        CFX_IFileWrite sink(&rec);
        // A new creator for each round keeps the error of one round from satisfying the check in
        // the next.
        CPDF_Creator creator(doc.get());
        QVERIFY(!creator.Create(&sink, FPDFCREATE_OBJECTSTREAM));
        QCOMPARE(creator.GetLastError(), CPDF_Creator::Error::WriteFailed);
        QVERIFY(rec.calls >= failAt + 1);
    }
    // A missing document and a missing sink must give a plain failure, not a crash.
    QVERIFY(!CPDF_Creator(nullptr).Create(nullptr, 0));
}

void TestWriterSave::encryptOnWrite_data() {
    QTest::addColumn<bool>("aes256");
    QTest::addColumn<uint>("flags");
    QTest::newRow("AES-256, object streams") << true << uint(FPDFCREATE_OBJECTSTREAM);
    QTest::newRow("AES-256, plain") << true << 0u;
    QTest::newRow("RC4-128, object streams") << false << uint(FPDFCREATE_OBJECTSTREAM);
    QTest::newRow("RC4-128, plain") << false << 0u;
}

// Encrypts a new document and opens it with both passwords, then takes the loaded copy through
// three saves: a full one that keeps the security, an incremental one, and a full one without it.
// All three use the same loaded document, so no save may spoil it for the next.
void TestWriterSave::encryptOnWrite() {
    QFETCH(bool, aes256);
    QFETCH(uint, flags);
    DocPtr doc = SampleDocument();
    auto sig = std::make_unique<CPDF_Dictionary>();
    sig->SetAtName("Type", "Sig");
    sig->SetAt("Contents", std::make_unique<CPDF_String>(CFX_ByteString("\x30\x82\x01\x02", 4), true));
    doc->GetRoot()->SetAtReference("Sig", doc.get(), doc->AddIndirectObject(std::move(sig)));
    NewSecurity security;
    QVERIFY(security.Create(doc.get(), aes256));

    CFX_MemoryFileWrite sink;
    CPDF_Creator creator(doc.get());
    creator.RemoveSecurity();
    // SetEncrypt() comes after RemoveSecurity() and has the last word: the output is encrypted, as
    // the password checks below show.
    creator.SetEncrypt(security.dict, security.crypto.get(), &security.ids);
    QVERIFY(creator.Create(&sink, flags));
    const std::string bytes = sink.GetData();
    QVERIFY(bytes.find("BT /F1") == std::string::npos);               // the content is encrypted
    QVERIFY(bytes.find("/Contents<30820102>") != std::string::npos);  // the signature is not

    QVERIFY(!LoadBytes(bytes, "wrong"));
    for (const char* password : {"user", "owner"}) {
        DocPtr back = LoadBytes(bytes, password);
        QVERIFY(back);
        QCOMPARE(back->GetInfo()->GetUnicodeTextBy("Title"), CFX_WideString(L"Sample (é)"));
        QCOMPARE(StreamText(back->GetPage(0)->GetStreamBy("Contents")), std::string(kContent));
        // The signature value is exempt in both directions: the writer leaves it as it is, and the
        // reader must not try to decrypt it, or these four bytes would come back changed.
        QCOMPARE(back->GetRoot()->GetDictBy("Sig")->GetStringBy("Contents"),
                 CFX_ByteString("\x30\x82\x01\x02", 4));
    }
    if (HaveQpdf()) {
        int pages = 0;
        const QString problems = QpdfCheckBytes(bytes, &pages, "user");
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(pages, 2);
    }

    // Saving the loaded document again keeps its security; RemoveSecurity drops it.
    DocPtr loaded = LoadBytes(bytes, "user");
    QVERIFY(loaded);
    const std::string kept = SaveBytes(loaded.get(), flags);
    QVERIFY(kept.find("BT /F1") == std::string::npos);
    DocPtr keptBack = LoadBytes(kept, "user");
    QVERIFY(keptBack);
    QCOMPARE(StreamText(keptBack->GetPage(1)->GetStreamBy("Contents")), std::string(kContent));
    // Refusing a wrong password shows that the encryption itself was kept; compression alone could
    // also hide the content text from the search above.
    QVERIFY(!LoadBytes(kept, "wrong"));

    loaded->GetRoot()->SetAtInteger("Changed", 1);
    const std::string incremental = SaveBytes(loaded.get(), FPDFCREATE_INCREMENTAL);
    // The original bytes stay encrypted as they were, so the appended objects must use the same
    // key. Reading both the new entry and the old title with one password checks that.
    QVERIFY(incremental.compare(0, bytes.size(), bytes) == 0);
    DocPtr incrBack = LoadBytes(incremental, "user");
    QVERIFY(incrBack);
    QCOMPARE(incrBack->GetRoot()->GetIntegerBy("Changed"), 1);
    QCOMPARE(incrBack->GetInfo()->GetUnicodeTextBy("Title"), CFX_WideString(L"Sample (é)"));

    CFX_MemoryFileWrite plainSink;
    CPDF_Creator plain(loaded.get());
    // This affects only what this creator writes: the document was loaded from an encrypted file,
    // and its strings and streams now have to come out in plain form.
    plain.RemoveSecurity();
    QVERIFY(plain.Create(&plainSink, flags));
    QVERIFY(plainSink.GetData().find("/Encrypt") == std::string::npos);
    // Loading without a password is part of the check, together with the absence of a security
    // handler below.
    DocPtr plainBack = LoadBytes(plainSink.GetData());
    QVERIFY(plainBack);
    QVERIFY(!plainBack->GetParser()->GetSecurityHandler());
    QCOMPARE(StreamText(plainBack->GetPage(0)->GetStreamBy("Contents")), std::string(kContent));
    QCOMPARE(plainBack->GetInfo()->GetUnicodeTextBy("Title"), CFX_WideString(L"Sample (é)"));
    if (HaveQpdf()) {
        const QString problems = QpdfCheckBytes(plainSink.GetData());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
}

QTEST_GUILESS_MAIN(TestWriterSave)
#include "tst_writer_save.moc"
