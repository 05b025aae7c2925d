/*
 * Builds small PDF files as strings, mostly with PdfBuilder, parses them and checks what the
 * parser and document report, for whole files as well as damaged ones. Most tests hand their bytes
 * to Load, which parses first and loads the document only if that worked, then ask the document
 * for pages and the parser whether the cross-reference table was rebuilt. Several tests patch the
 * finished text, so they rely on the object numbers and spelling the builder writes. The later
 * tests leave files aside and check how a content stream is cut into pieces that end after an
 * operator.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "engine/parser/cpdf_contentpieces.h"
#include "engine/parser/cpdf_customaccess.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_streamacc.h"
#include "tests/engine/parser/pdfbuilder.h"

namespace {

// The outcome of one load. The document owns the parser, so the raw pointer is good only as long
// as doc lives. The defaults describe a failed load.
struct Loaded {
    CPDF_Parser::Error error = CPDF_Parser::FORMAT_ERROR;
    std::unique_ptr<CPDF_Document> doc;
    CPDF_Parser* parser = nullptr;
    bool ok = false;
};

// Takes the raw parser pointer before the parser is moved into the document, because the tests
// question both afterwards.
Loaded Load(const std::string& bytes) {
    Loaded r;
    auto parser = std::make_unique<CPDF_Parser>();
    r.parser = parser.get();
    r.doc = std::make_unique<CPDF_Document>(std::move(parser));
    r.error = r.parser->StartParseMemory(bytes.data(), bytes.size());
    // LoadDoc runs only after a successful parse. If LoadDoc itself fails, error still says
    // SUCCESS and ok is false, so tests of a working file check ok and tests of a parse failure
    // check error.
    r.ok = r.error == CPDF_Parser::SUCCESS && r.doc->LoadDoc();
    return r;
}

// The tests that patch this text count on object 1 being the catalog, 2 the page tree and 3 onward
// the pages, so two pages give a table of five entries, 0 to 4.
std::string SimpleFile(int pages, const std::string& eol = "\n") {
    PdfBuilder b("1.7", eol);
    AddSimplePages(b, pages);
    return b.FinishTable();
}

// Touches every object and decodes every stream; returns how many objects loaded.
int TouchAll(CPDF_Document* doc) {
    int n = 0;
    for (FX_DWORD num : doc->GetLiveObjNums()) {
        CPDF_Object* obj = doc->GetIndirectObject(num);
        if (!obj)
            continue;
        ++n;
        if (CPDF_Stream* s = obj->AsStream()) {
            CPDF_StreamAcc acc;
            // The third argument limits the decoded output to 1 MiB, so a damaged stream cannot
            // use up memory. The result is ignored: an object whose stream does not decode still
            // counts as loaded.
            acc.LoadAllData(s, false, 1 << 20);
        }
    }
    return n;
}

}  // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// the slot of the same stem. The names and types in QFETCH must match the columns added there.
class TestPdfParser : public QObject {
    Q_OBJECT

private slots:
    void classicTable();
    void lineEndsAndEntryWidths_data();
    void lineEndsAndEntryWidths();
    void repair_data();
    void repair();
    void wrongOffsetRebuildsOnDemand();
    void xrefStreamAndObjectStream();
    void hybridFile();
    void incrementalUpdateAndPrevLoop();
    void badObjectStreams();
    void pageTreeLoops();
    void pagesReadOnDemand_data();
    void pagesReadOnDemand();
    void inheritedAttributes();
    void streamLength();
    void streamFilters();
    void loadErrors();
    void damagedVariants();
    void fileAccess();
    void newDocumentAndInfo();
    void contentPiecesCutAfterOperators_data();
    void contentPiecesCutAfterOperators();
    void contentPiecesJoinToTheContent_data();
    void contentPiecesJoinToTheContent();
};

void TestPdfParser::classicTable() {
    PdfBuilder b("1.4");
    AddSimplePages(b, 3);
    std::string text = b.FinishTable("/Root 1 0 R");
    Loaded l = Load(text);
    QVERIFY(l.ok);
    QCOMPARE(l.parser->GetFileVersion(), 14);
    QVERIFY(!l.parser->IsXRefRebuilt());
    QCOMPARE(l.doc->GetPageCount(), 3);
    QCOMPARE(l.parser->GetObjectOffset(3), FX_FILESIZE(b.OffsetOf(3)));
    // An object's size is the distance to the next object's offset, which works here because
    // objects 3 and 4 stand next to each other in the file.
    QCOMPARE(l.parser->GetObjectSize(3), FX_FILESIZE(b.OffsetOf(4) - b.OffsetOf(3)));
    QCOMPARE(l.parser->GetObjectOffset(99), FX_FILESIZE(-1));
    QCOMPARE(l.doc->GetPageIndex(l.doc->GetPage(2)->GetObjNum()), 2);
    // Object 1 exists but is the catalog, not a page, so it has no page index.
    QCOMPARE(l.doc->GetPageIndex(1), -1);
    QCOMPARE(l.parser->GetLastXRefOffset(), FX_FILESIZE(b.LastXRef()));
    QVERIFY(!l.parser->IsLastXRefStream());
    // The original bytes stay available unchanged.
    QCOMPARE(l.parser->GetFileSize(), text.size());
    // The size check above has to come first, since this compares text.size() bytes of the
    // parser's buffer.
    QVERIFY(memcmp(l.parser->GetFileData(), text.data(), text.size()) == 0);
}

// Files whose table departs from the usual 20-byte, LF-ended form but must still be read as it
// stands.
void TestPdfParser::lineEndsAndEntryWidths_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("pages");
    QTest::newRow("CR only") << QByteArray::fromStdString(SimpleFile(2, "\r")) << 2;
    QTest::newRow("CRLF") << QByteArray::fromStdString(SimpleFile(2, "\r\n")) << 2;
    // 19-byte entries (no blank before the LF).
    QByteArray narrow = QByteArray::fromStdString(SimpleFile(2));
    // Dropping the blank shortens the entries from 20 bytes to 19. The recorded offsets stay
    // right, because the objects and the xref keyword come before the bytes removed.
    narrow.replace(" n \n", " n\n").replace(" f \n", " f\n");
    QTest::newRow("19-byte entries") << narrow << 2;
    // A subsection claiming more entries than it has.
    QByteArray missing = QByteArray::fromStdString(SimpleFile(2));
    // The new header is as long as the old one, so nothing moves. Entries 5 to 8 are claimed, but
    // the trailer follows entry 4.
    missing.replace("xref\n0 5\n", "xref\n0 9\n");
    QTest::newRow("missing entries") << missing << 2;
    // A subsection claiming fewer: the extra line is still read as an entry.
    QByteArray extra = QByteArray::fromStdString(SimpleFile(2));
    // The unclaimed line is the entry of object 4, the second page.
    extra.replace("xref\n0 5\n", "xref\n0 4\n");
    QTest::newRow("extra entries") << extra << 2;
}

void TestPdfParser::lineEndsAndEntryWidths() {
    QFETCH(QByteArray, file);
    QFETCH(int, pages);
    Loaded l = Load(file.toStdString());
    QVERIFY(l.ok);
    QCOMPARE(l.doc->GetPageCount(), pages);
    // The page count alone would prove little, because a rebuilt table could give the same number.
    // This makes sure the table itself was read.
    QVERIFY(!l.parser->IsXRefRebuilt());
}

// Files whose cross-reference data cannot be used, so that the objects have to be found by
// scanning. The rows expect a rebuild and the given page count.
void TestPdfParser::repair_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("pages");
    std::string good = SimpleFile(3);
    QByteArray noStartXRef = QByteArray::fromStdString(good);
    // The replacement has the same length, so the table and its offsets stay correct and only the
    // way to find them is lost.
    noStartXRef.replace("startxref", "startxxxx");
    QTest::newRow("no startxref") << noStartXRef << 3;
    QByteArray badOffset = QByteArray::fromStdString(good);
    int sx = badOffset.lastIndexOf("startxref\n");
    // Offset 12 lies close to the start of the file, ahead of the cross-reference table.
    badOffset = badOffset.left(sx) + "startxref\n12\n%%EOF\n";
    QTest::newRow("startxref points nowhere") << badOffset << 3;
    QByteArray truncated = QByteArray::fromStdString(good);
    // Cutting here also removes the trailer and with it /Root, while the objects stay whole. The
    // rows below that start from this text have no trailer either.
    truncated.truncate(truncated.indexOf("xref\n0 "));
    QTest::newRow("cut before xref") << truncated << 3;
    QByteArray noTrailer = truncated;
    // With two blanks the catalog cannot be found by looking for the exact bytes "/Type /Catalog";
    // its dictionary has to be parsed.
    noTrailer.replace("/Type /Catalog", "/Type  /Catalog");
    QTest::newRow("catalog found by scanning") << noTrailer << 3;
    // Offsets all shifted by junk inserted after the header.
    QByteArray shifted = QByteArray::fromStdString(good);
    // The inserted line is 17 bytes long, so object 1 and what follows it, the table included, lie
    // 17 bytes beyond their recorded offsets.
    shifted.insert(shifted.indexOf("1 0 obj"), QByteArray("% junk junk junk\n"));
    QTest::newRow("shifted offsets") << shifted << 3;
    // An object updated later in the file wins.
    QByteArray updated = truncated + "3 0 obj\n<< /Type /Page /Parent 2 0 R /Rotate 90 >>\nendobj\n";
    QTest::newRow("later object wins") << updated << 3;
    // The catalog's page tree is gone: the pages are found as the objects typed /Page.
    QByteArray lostTree = truncated;
    lostTree.replace("/Pages 2 0 R", "/Pagez 2 0 R");
    QTest::newRow("page tree lost") << lostTree << 3;
    // /Kids that lost its brackets still names its one kid (NUL is white space).
    PdfBuilder oneKid;
    oneKid.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The NUL is added as a separate char because a plain literal converted to std::string would
    // end at it. It takes the place of the opening bracket, while the closing one stays.
    oneKid.Add(2, std::string("<< /Type /Pages /Kids ") + '\0' + "3 0 R] /Count 1 >>");
    // No object here is typed /Page, so a search by type could not supply this page. It has to
    // come from /Kids.
    oneKid.Add(3, "<< /Tpye /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    std::string oneKidFile = oneKid.FinishTable();
    // Cutting off the table and trailer sends this file through the rebuild like the other rows.
    QByteArray noBrackets = QByteArray::fromStdString(oneKidFile.substr(0, oneKidFile.find("xref\n0 ")));
    QTest::newRow("kids without brackets") << noBrackets << 1;
}

void TestPdfParser::repair() {
    QFETCH(QByteArray, file);
    QFETCH(int, pages);
    Loaded l = Load(file.toStdString());
    QVERIFY(l.ok);
    QVERIFY(l.parser->IsXRefRebuilt());
    QCOMPARE(l.doc->GetPageCount(), pages);
    // The catalog and the page tree node come on top of the pages: a file of 3 pages must yield at
    // least 5 objects.
    QVERIFY(TouchAll(l.doc.get()) >= pages + 2);
    // currentDataTag returns a plain char pointer. Wrapping it in a QByteArray compares the text
    // instead of the addresses.
    if (QByteArray(QTest::currentDataTag()) == "later object wins")
        QCOMPARE(l.doc->GetPage(0)->GetIntegerBy("Rotate"), 90);
}

void TestPdfParser::wrongOffsetRebuildsOnDemand() {
    // The root is fine, but one page's offset is wrong: loading it rebuilds the table.
    PdfBuilder b;
    AddSimplePages(b, 2);
    std::string text = b.FinishTable();
    // Looks for the offset of object 4, the second page, as the table writes it: ten digits padded
    // with zeros.
    size_t at =
        text.find(QByteArray::number(qulonglong(b.OffsetOf(4))).rightJustified(10, '0').toStdString());
    QVERIFY(at != std::string::npos);
    // Ten digits replace ten digits, so the rest of the table and the startxref value stay valid
    // and only this entry is wrong.
    text.replace(at, 10, "0000000001");
    Loaded l = Load(text);
    QVERIFY(l.ok);
    QCOMPARE(l.doc->GetPageCount(), 2);
    QVERIFY(l.doc->GetPage(1));
    // This check has to follow the page access above, because the rebuild happens when the wrong
    // entry is used and not when the file is opened.
    QVERIFY(l.parser->IsXRefRebuilt());
}

void TestPdfParser::xrefStreamAndObjectStream() {
    PdfBuilder b("1.5");
    // The place in this list is the object's index in the stream, so object 4 is at index 2 of
    // stream 10. Object 3 is written as a plain object to have both kinds in one file.
    b.AddObjectStream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                           {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                           {4, "<< /Type /Page /Parent 2 0 R /Label (in stream) >>"}});
    b.Add(3, "<< /Type /Page /Parent 2 0 R >>");
    // There is no object 5, so the file must open although its /Info reference leads nowhere.
    std::string text = b.FinishStream(11, "/Root 1 0 R /Info 5 0 R");
    Loaded l = Load(text);
    QVERIFY(l.ok);
    QVERIFY(!l.parser->IsXRefRebuilt());
    QVERIFY(l.parser->IsLastXRefStream());
    QCOMPARE(l.doc->GetPageCount(), 2);
    QCOMPARE(l.doc->GetPage(1)->GetStringBy("Label"), CFX_ByteString("in stream"));
    QCOMPARE(l.parser->GetObjectType(4), CPDF_Parser::OBJ_COMPRESSED);
    QCOMPARE(l.parser->GetObjectStreamNum(4), 10u);
    // A compressed object has no place of its own in the file, only a stream number and an index,
    // so its offset is reported as -1.
    QCOMPARE(l.parser->GetObjectOffset(4), FX_FILESIZE(-1));
    // The trailer comes from the stream dictionary without the stream's own keys.
    QVERIFY(l.parser->GetTrailer()->KeyExist("Root"));
    QVERIFY(!l.parser->GetTrailer()->KeyExist("W"));
    // Without its cross-reference stream the file is rebuilt, object streams included.
    std::string cut = text.substr(0, text.find("11 0 obj"));
    Loaded r = Load(cut);
    QVERIFY(r.ok);
    QVERIFY(r.parser->IsXRefRebuilt());
    QCOMPARE(r.doc->GetPageCount(), 2);
}

void TestPdfParser::hybridFile() {
    // Objects 1, 2 and 4 live in an object stream known only to the /XRefStm stream; the
    // table lists the plain objects.
    PdfBuilder b("1.5");
    b.AddObjectStream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                           {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                           {4, "<< /Type /Page /Parent 2 0 R >>"}});
    b.Add(3, "<< /Type /Page /Parent 2 0 R >>");
    // Taken before the object is appended, since /XRefStm must give the position where it begins.
    size_t stmOffset = b.Size();
    // The rows describe objects 0 to 4. Row(2, 10, 1) says that object 2 is in stream 10 at index
    // 1. With /W [1 4 2] a row takes 7 bytes, so the five rows make a /Length of 35. Object 3 is
    // marked free here although the table has it in use, so the table's entry must win.
    std::string rows = PdfBuilder::Row(0, 0, 65535) + PdfBuilder::Row(2, 10, 0) + PdfBuilder::Row(2, 10, 1) +
                       PdfBuilder::Row(0, 0, 0) + PdfBuilder::Row(2, 10, 2);
    b.Raw("11 0 obj\n<< /Type /XRef /Size 5 /W [1 4 2] /Length " + std::to_string(rows.size()) +
          " >>\nstream\n" + rows + "\nendstream\nendobj\n");
    size_t xref = b.Size();
    char line[64];
    // Three subsections of one entry, for objects 0, 3 and 10. Objects 1, 2 and 4 are left out,
    // and without /XRefStm the catalog could not be reached through the table.
    std::string table = "xref\n0 1\n0000000000 65535 f \n3 1\n";
    // Ten digits for the offset and the blank before the LF make the entry exactly 20 bytes.
    snprintf(line, sizeof(line), "%010zu 00000 n \n", b.OffsetOf(3));
    table += line;
    table += "10 1\n";
    snprintf(line, sizeof(line), "%010zu 00000 n \n", b.OffsetOf(10));
    table += line;
    table += "trailer\n<< /Size 12 /Root 1 0 R /XRefStm " + std::to_string(stmOffset) + " >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    b.Raw(table);
    Loaded l = Load(b.Text());
    QVERIFY(l.ok);
    QVERIFY(!l.parser->IsXRefRebuilt());
    QCOMPARE(l.doc->GetPageCount(), 2);
    QVERIFY(!l.parser->GetTrailer()->KeyExist("XRefStm"));
}

void TestPdfParser::incrementalUpdateAndPrevLoop() {
    PdfBuilder b;
    AddSimplePages(b, 1);
    std::string base = b.FinishTable();
    size_t firstXRef = b.LastXRef();
    // Update: page 3 replaced, /Prev to the first section.
    size_t objAt = base.size();
    std::string update = "3 0 obj\n<< /Type /Page /Parent 2 0 R /Rotate 180 >>\nendobj\n";
    // Must be worked out while update holds only the new object, because the xref keyword comes
    // right after it.
    size_t xref2 = base.size() + update.size();
    char entry[32];
    snprintf(entry, sizeof(entry), "%010zu 00000 n \n", objAt);
    // The new section lists object 3 alone. The catalog and the page tree are reached through
    // /Prev, while for object 3 the newer entry hides the older one.
    update += "xref\n3 1\n" + std::string(entry) + "trailer\n<< /Size 4 /Root 1 0 R /Prev " +
              std::to_string(firstXRef) + " >>\nstartxref\n" + std::to_string(xref2) + "\n%%EOF\n";
    Loaded l = Load(base + update);
    QVERIFY(l.ok);
    QVERIFY(!l.parser->IsXRefRebuilt());
    QCOMPARE(l.doc->GetPage(0)->GetIntegerBy("Rotate"), 180);
    QCOMPARE(l.parser->GetLastXRefOffset(), FX_FILESIZE(xref2));
    // The same update pointing at itself: the loop ends and the file still opens.
    std::string looped = base + update;
    size_t prevAt = looped.rfind("/Prev " + std::to_string(firstXRef));
    // The new number may have more digits than the old one. That does no harm, as the xref keyword
    // that startxref points at lies before the changed text.
    looped.replace(prevAt, 6 + std::to_string(firstXRef).size(), "/Prev " + std::to_string(xref2));
    // The section now leads back to itself and lists only object 3, so the catalog and the page
    // tree node cannot be reached through this chain and must be found in another way.
    Loaded loop = Load(looped);
    QVERIFY(loop.ok);
    QCOMPARE(loop.doc->GetPageCount(), 1);
}

void TestPdfParser::badObjectStreams() {
    // Absurd /N and /First, and an object stream that contains itself.
    PdfBuilder b("1.5");
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    // The header promises 999999999 objects but the data holds one. Trusting /N for an allocation
    // or a loop would be ruinous.
    b.AddStream(10, "<< /Type /ObjStm /N 999999999 /First 5", "3 0 << /Type /Page >>");
    // /First points far beyond the end of the short data.
    b.AddStream(11, "<< /Type /ObjStm /N 1 /First 99999", "4 0 << /Type /Page >>");
    // The number pairs "12 0 5 0" fill the 8 bytes before /First and name the stream itself as its
    // first object. Object 5 is the second, which is why its row below has index 1.
    b.AddStream(12, "<< /Type /ObjStm /N 2 /First 8", "12 0 5 0 << /Type /Page >>");
    std::string rows;
    rows += PdfBuilder::Row(0, 0, 65535) + PdfBuilder::Row(1, b.OffsetOf(1), 0) +
            PdfBuilder::Row(1, b.OffsetOf(2), 0);
    rows += PdfBuilder::Row(2, 10, 0) + PdfBuilder::Row(2, 11, 0) + PdfBuilder::Row(2, 12, 1);
    size_t xref = b.Size();
    b.Raw("13 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
          " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    Loaded l = Load(b.Text());
    QVERIFY(l.ok);
    TouchAll(l.doc.get());
    // Only an upper limit: kids that cannot be read may be dropped, but there must not be more
    // pages than the three kids listed.
    QVERIFY(l.doc->GetPageCount() <= 3);
}

void TestPdfParser::pageTreeLoops() {
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Node 2 has a kid that points back to 2, a subtree listing itself, and a page twice: the
    // loops end, the page listed again is a page again (a copy of its own).
    b.Add(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 5 0 R 3 0 R] /Count 99999999 >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R >>");
    b.Add(5, "<< /Type /Pages /Kids [5 0 R 6 0 R 2 0 R] /Parent 2 0 R >>");
    b.Add(6, "<< /Type /Page /Parent 5 0 R >>");
    Loaded l = Load(b.FinishTable());
    QVERIFY(l.ok);
    // Walking the tree gives page 3, skips 2 as a loop, enters 5, skips 5 itself, gives page 6,
    // skips 2 again and ends with the repeated 3. That makes three pages, whatever /Count claims.
    QCOMPARE(l.doc->GetPageCount(), 3);
    QCOMPARE(l.doc->GetPage(0)->GetObjNum(), 3u);
    QCOMPARE(l.doc->GetPage(1)->GetObjNum(), 6u);
    // The file's highest object number is 6, so a larger one shows that the copy is a new object.
    QVERIFY(l.doc->GetPage(2)->GetObjNum() > 6u);
    QCOMPARE(l.doc->GetPage(2)->GetStringBy("Type"), CFX_ByteString("Page"));
}

// The columns hold the expected object numbers in page order, whether the last page is still
// unloaded after opening, and whether the tree counts as repaired once the pages have been read.
void TestPdfParser::pagesReadOnDemand_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<bool>("unreadAtOpen");
    QTest::addColumn<bool>("repaired");
    // Small nodes are read at once; these get 64 more plain pages (objects 100 to 163) so that
    // their kids are left unread. "@" in a node stands for those kids.
    const std::string page = "<< /Type /Page /Parent 2 0 R >>";
    std::string fillRefs;
    QList<int> fillNums;
    for (int num = 100; num < 164; ++num) {
        fillRefs += " " + std::to_string(num) + " 0 R";
        fillNums << num;
    }
    // Builds a file from the given nodes plus a catalog. An "@" is replaced by the references to
    // pages 100 to 163, and those pages are added only if some node had one, so the small trees
    // stay small.
    auto file = [&](std::vector<std::pair<int, std::string>> objects) {
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        bool filled = false;
        for (auto& object : objects) {
            const size_t at = object.second.find('@');
            if (at != std::string::npos) {
                object.second.replace(at, 1, fillRefs);
                filled = true;
            }
            b.Add(object.first, object.second);
        }
        for (int num = 100; filled && num < 164; ++num)
            b.Add(num, page);
        const std::string text = b.FinishTable();
        return QByteArray(text.data(), static_cast<int>(text.size()));
    };
    // The counts include the 64 extra pages: 3 + 64 = 67.
    QTest::newRow("flat, true count")
        << file({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R @] /Count 67 >>"}, {3, page}, {4, page}, {5, page}})
        << (QList<int>{3, 4, 5} + fillNums) << true << false;
    // The inner node has 2 + 64 = 66 pages and the root one more, so both counts are true and
    // nothing needs repair.
    QTest::newRow("two levels, true counts")
        << file({{2, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 67 >>"},
                 {3, "<< /Type /Pages /Kids [5 0 R 6 0 R @] /Count 66 /Parent 2 0 R >>"},
                 {4, page},
                 {5, page},
                 {6, page}})
        << (QList<int>{4, 5, 6} + fillNums) << true << false;
    // A kid counted as one page is a node of two: found when the kid is read.
    QTest::newRow("node counted as a page")
        << file({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R @] /Count 67 >>"},
                 {3, page},
                 {4, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 /Parent 2 0 R >>"},
                 {5, page},
                 {6, page},
                 {7, page}})
        << (QList<int>{3, 6, 7, 5} + fillNums) << true << true;
    // The root has 66 kids and a /Count of 66, but object 3 is a number. Only reading it shows
    // that, and 65 pages remain.
    QTest::newRow("kid is not a dictionary")
        << file({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R @] /Count 66 >>"}, {3, "42"}, {4, page}})
        << (QList<int>{4} + fillNums) << true << true;
    // Object 9 is not in the table at all. Unlike the row above, this is expected to show at
    // opening, so the tree has been read by then.
    QTest::newRow("kid missing from the file")
        << file({{2, "<< /Type /Pages /Kids [3 0 R 9 0 R @] /Count 66 >>"}, {3, page}, {4, page}})
        << (QList<int>{3} + fillNums) << false << true;
    // -1: the page listed again, as a copy under a new number.
    QTest::newRow("repeated kid")
        << file({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R @] /Count 67 >>"}, {3, page}, {4, page}})
        << (QList<int>{3, 4, -1} + fillNums) << false << true;
    // The root claims 99 pages but has only 2 + 64 = 66 kids, a mismatch that is expected to show
    // at opening.
    QTest::newRow("count too high")
        << file({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R @] /Count 99 >>"}, {3, page}, {4, page}})
        << (QList<int>{3, 4} + fillNums) << false << true;
    // Node 4 also lists itself. The loop is dropped and page 5 is kept.
    QTest::newRow("small node read at once")
        << file({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                 {3, page},
                 {4, "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 1 /Parent 2 0 R >>"},
                 {5, page}})
        << QList<int>{3, 5} << false << true;
    // The inner nodes claim 2 + 1 = 3 pages and the root claims 4. The pages really found decide.
    QTest::newRow("inner counts disagree with the root")
        << file({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>"},
                 {3, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 /Parent 2 0 R >>"},
                 {4, "<< /Type /Pages /Kids [7 0 R] /Count 1 /Parent 2 0 R >>"},
                 {5, page},
                 {6, page},
                 {7, page}})
        << QList<int>{5, 6, 7} << false << true;
}

void TestPdfParser::pagesReadOnDemand() {
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, pages);
    QFETCH(bool, unreadAtOpen);
    QFETCH(bool, repaired);
    Loaded l = Load(file.toStdString());
    QVERIFY(l.ok);
    const FX_DWORD last = static_cast<FX_DWORD>(pages.last());
    // Has to be asked before a page is fetched, because GetPage would load the object and spoil
    // the answer.
    QCOMPARE(l.doc->GetLoadedObject(last) == nullptr, unreadAtOpen);
    if (unreadAtOpen)
        QVERIFY(l.doc->GetPageIndex(last) >= 0);  // found without reading the page
    QList<int> read;
    // The page count is asked again on each pass because reading a kid can change it: in the row
    // "node counted as a page" the root claims 67 pages and 68 come out.
    for (int i = 0; i < l.doc->GetPageCount(); ++i) {
        CPDF_Dictionary* dict = l.doc->GetPage(i);
        QVERIFY(dict);
        read.append(static_cast<int>(dict->GetObjNum()));
    }
    // Ends the test on a mismatch, so the loops below can use the same index for both lists.
    QCOMPARE(read.size(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        // The number of a copied page is not fixed by the file. It only has to be valid and
        // different from the listed ones.
        if (pages[i] < 0)
            QVERIFY(read[i] > 0 && !pages.contains(read[i]));
        else
            QCOMPARE(read[i], pages[i]);
    }
    // Checked after the pages have been read, since some faults only come to light then.
    QCOMPARE(l.doc->IsPageTreeRepaired(), repaired);
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(l.doc->GetPageIndex(static_cast<FX_DWORD>(read[i])), i);
}

// The page's parent is node 2, whose parent is 4, whose parent is 2 again. /Rotate comes from the
// first step up, /Resources from the second, and the page's own /MediaBox goes before that of node
// 2. A key found nowhere must end in null instead of going round for ever.
void TestPdfParser::inheritedAttributes() {
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 /MediaBox [0 0 100 200] /Parent 4 0 R >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>");
    b.Add(4, "<< /Type /Pages /Kids [2 0 R] /Parent 2 0 R /Resources << /Font << >> >> >>");
    Loaded l = Load(b.FinishTable());
    QVERIFY(l.ok);
    CPDF_Dictionary* page = l.doc->GetPage(0);
    QCOMPARE(CPDF_Document::GetInheritedAttribute(page, "Rotate")->GetInteger(), 90);
    QCOMPARE(CPDF_Document::GetInheritedAttribute(page, "MediaBox")->AsArray()->GetRect(),
             CFX_FloatRect(0, 0, 10, 20));
    QVERIFY(CPDF_Document::GetInheritedAttribute(page, "Resources")->IsDictionary());
    QVERIFY(!CPDF_Document::GetInheritedAttribute(page, "CropBox"));  // the Parent loop ends
}

void TestPdfParser::streamLength() {
    PdfBuilder b;
    AddSimplePages(b, 1);
    // Taking the stated length of 4 at its word would give "0123". The test expects all ten bytes,
    // up to the endstream keyword.
    b.AddStream(10, "<<", "0123456789", 4);    // too short
    b.AddStream(11, "<<", "abcdef", 1000000);  // beyond the file
    b.AddStream(12, "<< /Filter /ASCIIHexDecode", "414243>", -1);
    b.Add(13, "20");
    // /Length is a reference to object 13, which says 20. The data is 3 bytes, and "XYZ" with the
    // line end and the endstream keyword makes only 13, so the length reaches past the keyword.
    // The line end before endstream is not part of the data.
    b.Add(14, "<< /Length 13 0 R >>\nstream\nXYZ\nendstream");
    Loaded l = Load(b.FinishTable());
    QVERIFY(l.ok);
    auto data = [&](FX_DWORD num, bool raw) {
        CPDF_StreamAcc acc;
        acc.LoadAllData(l.doc->GetIndirectObject(num)->AsStream(), raw);
        // Copies the bytes, because the accessor goes away when the lambda returns.
        return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
    };
    QCOMPARE(data(10, true), QByteArray("0123456789"));
    QCOMPARE(data(11, true), QByteArray("abcdef"));
    QCOMPARE(data(12, false), QByteArray("ABC"));
    QCOMPARE(data(14, true), QByteArray("XYZ"));
}

void TestPdfParser::streamFilters() {
    // Rows of 3 bytes through the PNG Up predictor, then Flate, then ASCIIHex.
    std::string plain = "abcabdabeXYZ";
    FX_DecodeParams params;
    params.Predictor = 12;
    params.Columns = 3;
    std::vector<uint8_t> predicted = FX_PredictorEncode(FX_ByteSpan(plain), params);
    std::vector<uint8_t> flate = FX_FlateEncode(FX_ByteSpan(predicted));
    std::vector<uint8_t> hex = FX_ASCIIHexEncode(FX_ByteSpan(flate));
    PdfBuilder b;
    AddSimplePages(b, 1);
    // Filters are listed in decoding order, the reverse of the encoding above. The parameters are
    // matched by position, so the null belongs to the hex filter and the predictor to Flate. /AHx
    // is the short name of ASCIIHexDecode.
    b.AddStream(10, "<< /Filter [/AHx /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 3 >>]",
                std::string(hex.begin(), hex.end()));
    b.AddStream(11, "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >>",
                std::string(flate.begin(), flate.end()));
    b.AddStream(12, "<< /Filter [/ASCIIHexDecode /DCTDecode] /DecodeParms [null << /ColorTransform 0 >>]",
                "FFD8FFD9>");
    b.AddStream(13, "<< /Filter /NoSuchFilter", "data");
    b.AddStream(14, "<< /Filter /FlateDecode", "this is not zlib data");
    Loaded l = Load(b.FinishTable());
    QVERIFY(l.ok);
    // The caller passes the accessor in so that its status and image details can be examined
    // afterwards. A failed load gives an empty array, which looks the same as a stream without
    // data.
    auto decoded = [&](FX_DWORD num, bool imageAcc, CPDF_StreamAcc& acc) {
        bool ok = acc.LoadAllData(l.doc->GetIndirectObject(num)->AsStream(), false,
                                  CPDF_StreamAcc::kDefaultLimit, imageAcc);
        return ok ? QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()))
                  : QByteArray();
    };
    CPDF_StreamAcc a1, a2, a3, a4, a5, a6;
    QCOMPARE(decoded(10, false, a1), QByteArray::fromStdString(plain));
    QCOMPARE(decoded(11, false, a2), QByteArray::fromStdString(plain));
    // The image accessor stops before the image filter and names it.
    QCOMPARE(decoded(12, true, a3), QByteArray::fromHex("FFD8FFD9"));
    QCOMPARE(a3.GetImageDecoder(), CFX_ByteString("DCTDecode"));
    QCOMPARE(a3.GetImageParams().ColorTransform, 0);
    QVERIFY(decoded(13, false, a4).isEmpty());
    QVERIFY(!a4.LoadAllData(l.doc->GetIndirectObject(13)->AsStream()));
    QVERIFY(a5.LoadAllData(l.doc->GetIndirectObject(13)->AsStream(), true));  // raw access still works
    decoded(14, false, a6);
    // Broken Flate data is judged by the status alone; what was decoded before the error is left
    // open.
    QVERIFY(a6.GetStatus() != FX_DecodeStatus::Ok);
    // The output limit holds.
    CPDF_StreamAcc small;
    // The full output would be 12 bytes, so a limit of 4 has to stop the decoding early.
    small.LoadAllData(l.doc->GetIndirectObject(10)->AsStream(), false, 4);
    QVERIFY(small.GetSize() <= 4);
}

void TestPdfParser::loadErrors() {
    QCOMPARE(Load("").error, CPDF_Parser::FORMAT_ERROR);
    QCOMPARE(Load("hello world, this is not a PDF file at all").error, CPDF_Parser::FORMAT_ERROR);
    // Has a header and an end marker but no objects, so a scan finds nothing to rebuild from
    // either.
    QCOMPARE(Load("%PDF-1.4\n%%EOF\n").error, CPDF_Parser::FORMAT_ERROR);
    // A catalog without pages opens with no pages.
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>");
    Loaded l = Load(b.FinishTable());
    QVERIFY(l.ok);
    QCOMPARE(l.doc->GetPageCount(), 0);
    // An unknown security handler.
    PdfBuilder e;
    AddSimplePages(e, 1);
    e.Add(9, "<< /Filter /NoSuchHandler /V 1 /R 2 >>");
    // The structure of this file is sound, so the error must name the security handler and not the
    // format.
    QCOMPARE(Load(e.FinishTable("/Root 1 0 R /Encrypt 9 0 R")).error, CPDF_Parser::HANDLER_ERROR);
    CPDF_Parser parser;
    // A file that cannot be opened is told apart from one that cannot be understood.
    QCOMPARE(parser.StartParse("/nonexistent/file.pdf"), CPDF_Parser::FILE_ERROR);
}

void TestPdfParser::damagedVariants() {
    // Truncations and byte damage of a file with every kind of cross-reference data: each one
    // loads or fails cleanly (the sanitizer build checks for memory faults).
    PdfBuilder b("1.5");
    b.AddObjectStream(10, {{1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests [(a) [3 0 R /Fit]] >> >>"},
                           {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"}});
    // The \051 in this string is an octal escape for a closing parenthesis, so the literal holds
    // one that does not end it.
    b.Add(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [<< /T (x\\051) >>] >>");
    b.Add(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R >> >> >>");
    b.AddStream(5, "<< /Filter /ASCIIHexDecode", "42 54 20 45 54>");
    b.Add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [1 2 3.5 -4] >>");
    std::string base = b.FinishStream(11, "/Root 1 0 R /ID [<0102> <0304>]");
    // A fixed seed makes a run repeat the same damage. The changes for a given i depend on the
    // numbers drawn before it, so the loop must run from the start to reproduce them.
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // Mostly characters that open, close or separate PDF tokens, together with digits, which
    // damage offsets and lengths.
    const char junk[] = {'0', '9', ' ', '\n', '/', '<', '>', '[', ']', '(', ')', 'R', '\0', '\xFF', '%'};
    int opened = 0;
    for (int i = 0; i < 400; ++i) {
        std::string text = base;
        if (i < 100) {
            // Keeps i percent of the file, from nothing at i = 0 to 99 percent at i = 99. The
            // other 300 variants get one to eight changed bytes.
            text.resize(text.size() * i / 100);
        } else {
            int changes = 1 + rnd() % 8;
            for (int k = 0; k < changes; ++k)
                text[rnd() % text.size()] = junk[rnd() % sizeof(junk)];
        }
        Loaded l = Load(text);
        if (!l.ok)
            continue;
        ++opened;
        TouchAll(l.doc.get());
        for (int p = 0; p < l.doc->GetPageCount(); ++p)
            CPDF_Document::GetInheritedAttribute(l.doc->GetPage(p), "MediaBox");
    }
    // If most variants failed to open, the checks inside the loop would hardly run. At most 100 of
    // those opened can be truncated files, so at least 101 must have changed bytes.
    QVERIFY(opened > 200);
}

namespace {
// Read callback over a std::string passed as param. It returns 1 when the whole block was copied
// and 0 otherwise; a block that runs past the end is refused, not shortened.
int GetBlock(void* param, unsigned long pos, unsigned char* buf, unsigned long size) {
    const std::string* s = static_cast<const std::string*>(param);
    if (pos + size > s->size())
        return 0;
    memcpy(buf, s->data() + pos, size);
    return 1;
}
int FailingBlock(void*, unsigned long, unsigned char*, unsigned long) {
    return 0;
}
}  // namespace

void TestPdfParser::fileAccess() {
    std::string text = SimpleFile(2);
    FPDF_FILEACCESS access{static_cast<unsigned long>(text.size()), &GetBlock, &text};
    // Declared before the document so that it is destroyed after it, since the document's parser
    // is given a pointer to this reader.
    CPDF_CustomAccess reader(&access);
    auto parser = std::make_unique<CPDF_Parser>();
    CPDF_Parser* raw = parser.get();
    CPDF_Document doc(std::move(parser));
    QCOMPARE(raw->StartParse(&reader), CPDF_Parser::SUCCESS);
    QVERIFY(doc.LoadDoc());
    QCOMPARE(doc.GetPageCount(), 2);

    FPDF_FILEACCESS failing{static_cast<unsigned long>(text.size()), &FailingBlock, nullptr};
    CPDF_CustomAccess bad(&failing);
    CPDF_Parser p2;
    // A reader that delivers nothing counts as a file error, not as a malformed PDF.
    QCOMPARE(p2.StartParse(&bad), CPDF_Parser::FILE_ERROR);

    // Wide paths, release and reattach.
    QTemporaryDir dir;
    // The name has characters outside ASCII, so the path must survive the conversion to a wide
    // string.
    QString path = dir.filePath(QString::fromUtf8("grüße €.pdf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
    f.close();
    auto p3 = std::make_unique<CPDF_Parser>();
    CPDF_Parser* raw3 = p3.get();
    CPDF_Document doc3(std::move(p3));
    QCOMPARE(raw3->StartParse(CFX_WideString::FromQString(path).c_str()), CPDF_Parser::SUCCESS);
    QVERIFY(doc3.LoadDoc());
    // Lets go of the file so that it can be renamed, which some platforms refuse while it is open.
    // The pages asked for before the reattach have to come without the file.
    QVERIFY(raw3->ReleaseFile());
    QString moved = dir.filePath("moved.pdf");
    QVERIFY(QFile::rename(path, moved));
    QCOMPARE(doc3.GetPageCount(), 2);
    QVERIFY(doc3.GetPage(1));
    QVERIFY(raw3->ReattachFile(CFX_WideString::FromQString(moved).c_str()));
    // Nothing is left under the old name after the rename, so attaching to it must fail.
    QVERIFY(!raw3->ReattachFile(CFX_WideString::FromQString(path).c_str()));

    // A mapped file reads as the same bytes and gives the same errors as a read one (a file of
    // some megabytes is mapped: spaces after the end make it one).
    text += std::string(size_t(5) << 20, ' ');
    // f still has the old path, so this writes a new, larger file there.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
    f.close();
    // QFile::rename does not overwrite, so the earlier file has to be removed first.
    QVERIFY(QFile::remove(moved) && QFile::rename(path, moved));
    const QByteArray movedPath = QFile::encodeName(moved);
    auto p4 = std::make_unique<CPDF_Parser>();
    CPDF_Parser* raw4 = p4.get();
    CPDF_Document doc4(std::move(p4));
    QCOMPARE(raw4->StartParseMapped(movedPath.constData()), CPDF_Parser::SUCCESS);
    QVERIFY(doc4.LoadDoc());
    QCOMPARE(doc4.GetPageCount(), 2);
    QCOMPARE(std::string(reinterpret_cast<const char*>(raw4->GetFileData()), raw4->GetFileSize()), text);
    QVERIFY(doc4.GetPage(1));
    // Cut short underneath, the mapped file reads as zeros past its new end and says so, where a
    // bare mapping would end the program with a bus error.
    QVERIFY(!raw4->GetFileBytes()->WasCutShort());
    QVERIFY(QFile::resize(moved, 0));
    // volatile makes the compiler carry out the read, and the flag is checked after it. The byte
    // was a blank before the file was cut, so 0 shows that it no longer comes from the old
    // contents.
    const volatile uint8_t* last = raw4->GetFileData() + raw4->GetFileSize() - 1;
    QCOMPARE(int(*last), 0);
    QVERIFY(raw4->GetFileBytes()->WasCutShort());
    // A small file loaded for reading is copied in, not mapped: its bytes stay as they were read
    // when the file is cut short afterwards.
    const std::string small = text.substr(0, text.size() - (size_t(5) << 20));
    QFile smallFile(dir.filePath("small.pdf"));
    QVERIFY(smallFile.open(QIODevice::WriteOnly));
    smallFile.write(small.data(), qint64(small.size()));
    smallFile.close();
    auto p5 = std::make_unique<CPDF_Parser>();
    CPDF_Parser* raw5 = p5.get();
    CPDF_Document doc5(std::move(p5));
    QCOMPARE(raw5->StartParseMappedToRead(QFile::encodeName(smallFile.fileName()).constData()),
             CPDF_Parser::SUCCESS);
    QVERIFY(doc5.LoadDoc());
    QVERIFY(QFile::resize(smallFile.fileName(), 0));
    QCOMPARE(std::string(reinterpret_cast<const char*>(raw5->GetFileData()), raw5->GetFileSize()), small);
    QVERIFY(!raw5->GetFileBytes()->WasCutShort());
    QCOMPARE(doc5.GetPageCount(), 2);
    QVERIFY(doc5.GetPage(1));
    CPDF_Parser missing;
    QCOMPARE(missing.StartParseMapped(QFile::encodeName(dir.filePath("none.pdf")).constData()),
             CPDF_Parser::FILE_ERROR);
    QFile empty(dir.filePath("empty.pdf"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    CPDF_Parser read, mapped;
    const QByteArray emptyPath = QFile::encodeName(empty.fileName());
    // An empty file is compared between the two ways of opening, without naming the error, because
    // the point is that they agree.
    QCOMPARE(mapped.StartParseMapped(emptyPath.constData()), read.StartParse(emptyPath.constData()));
}

void TestPdfParser::newDocumentAndInfo() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    QVERIFY(doc.GetRoot());
    QCOMPARE(doc.GetPageCount(), 0);
    CPDF_Dictionary* info = doc.GetInfo();
    QVERIFY(info);
    QCOMPARE(info->GetUnicodeTextBy("Creator"), CFX_WideString(L"Pardeel"));
    // The date is "D:" and 14 digits, from the year down to the second, with no time zone after
    // it.
    QVERIFY(QRegularExpression("^D:\\d{14}$")
                .match(QString::fromLatin1(info->GetStringBy("CreationDate").c_str()))
                .hasMatch());
    // Compares pointers: the trailer must lead to this very dictionary, not to an equal one.
    QCOMPARE(doc.GetTrailer()->GetDictBy("Info"), info);

    // Get-or-create on a file without Info.
    Loaded l = Load(SimpleFile(1));
    QVERIFY(l.ok);
    QVERIFY(!l.doc->GetInfo());
    // Read before the dictionary is created, as the new object is expected to take the next
    // number.
    FX_DWORD last = l.doc->GetLastObjNum();
    CPDF_Dictionary* created = l.doc->GetOrCreateInfo();
    QVERIFY(created);
    QCOMPARE(created->GetObjNum(), last + 1);
    QCOMPARE(l.doc->GetInfo(), created);
    // A second call must return the existing dictionary instead of adding another.
    QCOMPARE(l.doc->GetOrCreateInfo(), created);
    QVERIFY(l.doc->IsNewObject(created->GetObjNum()));

    // Lock is recursive.
    {
        // The second lock is taken by the same thread while the first is held. A lock that is not
        // recursive would hang here, so getting past this block is the test.
        CFX_DocLock a(l.doc.get());
        CFX_DocLock b(l.doc.get());
    }
}

// The expected cut is the number of leading bytes that end with a complete operator.
void TestPdfParser::contentPiecesCutAfterOperators_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("cut");
    // The S ends at byte 22. The operands "1 2" after it have no operator yet and must wait for
    // the next piece.
    QTest::newRow("after the last operator") << QByteArray("1 0 0 RG 0 0 m 5 5 l S 1 2") << 22;
    // The Q touches the end of the data and could be the start of a longer word, so only the first
    // q counts.
    QTest::newRow("a word at the end may go on") << QByteArray("q Q") << 1;
    // The second Tj ends at byte 20. The Q inside the closed string and the one in the open string
    // are text, not operators.
    QTest::newRow("operators inside a string") << QByteArray("BT (a) Tj (b Q c) Tj (open Q") << 20;
    QTest::newRow("an array that is not closed") << QByteArray("q [(x) 2 (y Tj") << 1;
    // The first EI stands between 0xFF bytes and is image data; the one with blanks around it ends
    // the image. The Q after it ends at byte 20 and the newline shows it to be complete. The
    // literal is split because E would otherwise be read as part of the hex escape.
    QTest::newRow("inline image to its end") << QByteArray(
                                                    "BI /W 1 ID \xff"
                                                    "EI\xff EI Q\n")
                                             << 20;
    // "EI2" is not the end marker, so the image is still open and the cut goes back to before BI.
    QTest::newRow("inline image that goes on") << QByteArray("q BI /W 1 ID xxx EI2") << 1;
    QTest::newRow("nothing whole") << QByteArray("/Name 12 (str") << 0;
}

void TestPdfParser::contentPiecesCutAfterOperators() {
    QFETCH(QByteArray, data);
    QFETCH(int, cut);
    QCOMPARE(int(CPDF_ContentPieces::SafeCut(reinterpret_cast<const uint8_t*>(data.constData()),
                                             size_t(data.size()))),
             cut);
}

void TestPdfParser::contentPiecesJoinToTheContent_data() {
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("flate");
    QTest::newRow("plain, several pieces") << 5 << false;
    QTest::newRow("Flate, several pieces") << 5 << true;
}

void TestPdfParser::contentPiecesJoinToTheContent() {
    // Pieces end after an operator and join up to the content exactly; a lower limit ends the
    // content at the last operator before it.
    QFETCH(int, megabytes);
    QFETCH(bool, flate);
    std::string content;
    // The running number makes the lines differ, so a lost or repeated stretch shows up in the
    // comparison. The Q inside the string must not be taken for an operator.
    for (int i = 0; content.size() < size_t(megabytes) << 20; ++i)
        content += "BT (" + std::to_string(i) + " Q) Tj ET q 1 0 0 1 " + std::to_string(i) + " 0 cm Q\n";
    std::string stored = content;
    if (flate) {
        const std::vector<uint8_t> packed = FX_FlateEncode(FX_ByteSpan(content));
        stored.assign(packed.begin(), packed.end());
    }
    // The first limit, 1 GiB, is never reached by 5 MiB of content; the second, 3 MiB, falls in
    // the middle of it.
    for (size_t limit : {size_t(1) << 30, size_t(3) << 20}) {
        auto stream = std::make_unique<CPDF_Stream>();
        stream->SetData(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
        if (flate)
            stream->GetDict()->SetAtName("Filter", "FlateDecode");
        CPDF_ContentPieces pieces(stream.get(), limit);
        std::vector<uint8_t> piece;
        std::string joined;
        int count = 0;
        while (pieces.Next(&piece)) {
            joined.append(piece.begin(), piece.end());
            ++count;
            // A piece may run past the nominal size to finish at an operator, but must stay under
            // twice that size. Once the limit has been reached and filled, this is no longer
            // checked.
            if (!pieces.LimitReached() || joined.size() < limit)
                QVERIFY(piece.size() < 2 * CPDF_ContentPieces::kPieceSize);
        }
        QVERIFY(count > 1);
        if (limit >= content.size()) {
            QVERIFY(!pieces.LimitReached());
            // Only the first content.size() bytes are compared, so extra bytes after the content
            // are allowed.
            QCOMPARE(joined.substr(0, content.size()), content);
        } else {
            QVERIFY(pieces.LimitReached());
            QVERIFY2(joined.size() <= limit, qPrintable(QString("%1 > %2").arg(joined.size()).arg(limit)));
            // A line is about 42 bytes here and holds several operators, so the last operator
            // before the limit is well within 100 bytes of it.
            QVERIFY(joined.size() > limit - 100);
            QCOMPARE(joined, content.substr(0, joined.size()));
            // The operators used here end in a letter, so a digit, blank or bracket at the end
            // would mean a cut in the wrong place.
            QVERIFY(std::isalpha(static_cast<unsigned char>(joined.back())));
        }
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPdfParser)
#include "tst_pdf_parser.moc"
