// Serialisation forms of the writer: names, strings, numbers and the object forms that other
// parts of the program rely on byte for byte.
#include <QtTest>

#include <string>

#include "engine/parser/cpdf_indirect_object_holder.h"
#include "engine/parser/cpdf_object.h"
#include "engine/writer/cpdf_objectimporter.h"
#include "engine/writer/cpdf_objectwriter.h"
#include "engine/writer/cpdf_syntaxwriter.h"
#include "engine/writer/cpdf_writebuffer.h"
#include "engine/writer/fx_filewrite.h"

// Pins the bytes the writer produces, from single tokens up to whole objects, then checks the
// sinks those bytes go to and the importer that copies objects between holders. Expected values
// are compared as complete strings, so a changed blank or a reordered key fails a test. A slot
// whose name ends in _data fills the table that Qt Test then feeds row by row to the slot of the
// same name without the suffix. The class has no fields: tests build their own holders, buffers
// and files, so they can run in any order or alone.
class TestWriterSerialize : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void literalStrings_data();
    void literalStrings();
    void hexStrings();
    void reals_data();
    void reals();
    void bufferFlushesAndTracksOffsets();
    void bufferReportsFailedWrites();
    void recordWriterFailsOnZeroResult();
    void safeFileReplacesOnlyOnCommit();
    void objectForms();
    void signatureForms();
    void streamDictLength();
    void importCopiesOnceAndRenumbers();
    void importSkipsUpwardKeysAndEndsCycles();
};

// Bytes that cannot stand in a PDF name are written as # and two uppercase hex digits. The blank
// in "A B" is 0x20, so the result is /A#20B. The # itself is escaped as #23, or a reader would
// take it for the start of an escape.
void TestWriterSerialize::names_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QByteArray("Type") << QByteArray("/Type");
    QTest::newRow("blank") << QByteArray("A B") << QByteArray("/A#20B");
    QTest::newRow("hash") << QByteArray("A#B") << QByteArray("/A#23B");
    QTest::newRow("delimiters") << QByteArray("()<>[]{}/%") << QByteArray("/#28#29#3C#3E#5B#5D#7B#7D#2F#25");
    // The letter t is not a hex digit, so it ends the \xE9 escape in the C++ literal and stands as
    // a plain byte between the two escaped ones.
    QTest::newRow("high bytes") << QByteArray("\xE9t\xFF") << QByteArray("/#E9t#FF");
    QTest::newRow("control") << QByteArray("a\nb\x01", 4) << QByteArray("/a#0Ab#01");
    // The explicit length 3 keeps the zero byte. Without it QByteArray would stop at the NUL and
    // the row would only hold "a".
    QTest::newRow("nul") << QByteArray("a\0b", 3) << QByteArray("/a#00b");
    QTest::newRow("empty") << QByteArray() << QByteArray("/");
    // The first and last printable characters after the blank, 0x21 and 0x7E, are the edges of the
    // range that stays unescaped.
    QTest::newRow("tilde and bang") << QByteArray("!~") << QByteArray("/!~");
}

void TestWriterSerialize::names() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, written);
    std::string out;
    PDF_AppendName(out, name.constData(), name.size());
    QCOMPARE(QByteArray::fromStdString(out), written);
}

void TestWriterSerialize::literalStrings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QByteArray("Hello") << QByteArray("(Hello)");
    QTest::newRow("parentheses") << QByteArray("a(b)c") << QByteArray("(a\\(b\\)c)");
    // Parentheses are escaped without looking for a partner, so unbalanced ones cannot end the
    // string early.
    QTest::newRow("unbalanced") << QByteArray(")(") << QByteArray("(\\)\\()");
    QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("(a\\\\b)");
    // A PDF reader turns a raw CR or CR LF inside a literal string into a single LF, so both bytes
    // must be written as escapes to come back unchanged.
    QTest::newRow("line ends") << QByteArray("a\r\nb") << QByteArray("(a\\r\\nb)");
    // Zero and high bytes go out raw. Both literals need explicit lengths because of the embedded
    // NUL: two bytes in, four out with the parentheses.
    QTest::newRow("binary") << QByteArray("\x00\xFF", 2) << QByteArray("(\x00\xFF)", 4);
    QTest::newRow("date") << QByteArray("D:20240101120000") << QByteArray("(D:20240101120000)");
}

void TestWriterSerialize::literalStrings() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, written);
    std::string out;
    PDF_AppendLiteralString(out, bytes.constData(), bytes.size());
    QCOMPARE(QByteArray::fromStdString(out), written);
}

void TestWriterSerialize::hexStrings() {
    std::string out;
    // The two zeros in the literal are characters, not a byte value: '0' is 0x30, so the four
    // bytes 30 30 01 AB give <303001AB>.
    PDF_AppendHexString(out, "00\x01\xAB", 4);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("<303001AB>"));
    out.clear();
    PDF_AppendHexString(out, "", 0);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("<>"));
}

void TestWriterSerialize::reals_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("half") << 0.5f << QByteArray("0.5");
    QTest::newRow("integer") << 12.0f << QByteArray("12");
    QTest::newRow("third") << 1.0f / 3 << QByteArray("0.333333");
    QTest::newRow("negative") << -2.5f << QByteArray("-2.5");
    // PDF numbers have no exponent form, so a value this small must become 0 and not 1e-07.
    QTest::newRow("tiny") << 1e-7f << QByteArray("0");
    // Six significant digits are kept, so 123456.7 rounds to 123457, just as a third stops at
    // 0.333333.
    QTest::newRow("large") << 123456.7f << QByteArray("123457");
}

void TestWriterSerialize::reals() {
    QFETCH(float, value);
    QFETCH(QByteArray, written);
    std::string out;
    PDF_AppendReal(out, value);
    QCOMPARE(QByteArray::fromStdString(out), written);
}

void TestWriterSerialize::bufferFlushesAndTracksOffsets() {
    CFX_MemoryFileWrite sink;
    CPDF_WriteBuffer buf(&sink);
    buf.Append("%PDF-1.7\r\n");
    // The offset counts appended bytes, including those still held in the buffer: eight for
    // %PDF-1.7 and two for the line end.
    QCOMPARE(buf.GetOffset(), uint64_t(10));
    QVERIFY(sink.GetData().empty());  // nothing handed over for small pieces
    // Longer than the flush threshold, so this piece cannot simply stay in the buffer as the
    // header did. The offset must stay right across the hand-over.
    std::string big(CPDF_WriteBuffer::kFlushSize + 7, 'x');
    buf.Append(big);
    buf.AppendInteger(-42);
    buf.AppendChar(' ');
    buf.AppendFloat(0.25f);
    // The last 8 bytes are "-42" (3), the blank (1) and "0.25" (4).
    QCOMPARE(buf.GetOffset(), uint64_t(10 + big.size() + 8));
    QVERIFY(buf.Flush());
    // After the final Flush the sink holds as many bytes as the offset says, so none were lost or
    // written twice.
    QCOMPARE(sink.GetData().size(), size_t(buf.GetOffset()));
    QCOMPARE(sink.GetData().substr(0, 10), std::string("%PDF-1.7\r\n"));
    QCOMPARE(sink.GetData().substr(10 + big.size()), std::string("-42 0.25"));
}

namespace {
// Derives from the callback structure, so the self pointer that the callback receives can be cast
// back to reach the counters and the collected data.
struct CountingRecord : FPDF_FILEWRITE_ {
    int calls = 0;
    // Zero-based index of the call to refuse. The default of -1 matches no call, so all writes
    // succeed.
    int failAt = -1;
    std::string data;
};
int CountingWrite(FPDF_FILEWRITE_* self, const void* data, unsigned long size) {
    auto* rec = static_cast<CountingRecord*>(self);
    // The comparison uses the count before this call, and a refused call is counted too. With
    // failAt 0 the first call fails and the second would succeed again.
    if (rec->calls++ == rec->failAt)
        return 0;
    rec->data.append(static_cast<const char*>(data), size);
    return 1;
}
}  // namespace

void TestWriterSerialize::bufferReportsFailedWrites() {
    CountingRecord rec;
    rec.version = 1;
    rec.WriteBlock = CountingWrite;
    // Only the first call is refused. The callback would accept a later one, so the second failed
    // Flush below shows that the buffer itself remembers the failure.
    rec.failAt = 0;
    CFX_IFileWrite sink(&rec);
    CPDF_WriteBuffer buf(&sink);
    buf.Append("abc");
    QVERIFY(!buf.Flush());
    QVERIFY(buf.Failed());
    buf.Append("def");
    QVERIFY(!buf.Flush());  // a failed save stays failed
}

void TestWriterSerialize::recordWriterFailsOnZeroResult() {
    CountingRecord rec;
    rec.version = 1;
    rec.WriteBlock = CountingWrite;
    CFX_IFileWrite sink(&rec);
    QVERIFY(sink.WriteBlock("ab", 2));
    // One write has been made, so calls is 1 and the next call, index 1, is the one refused.
    rec.failAt = rec.calls;
    QVERIFY(!sink.WriteBlock("cd", 2));
    // The callback returns before appending when it refuses, so "cd" must not appear.
    QCOMPARE(rec.data, std::string("ab"));
    // A record without a callback must make the write fail instead of calling through the null
    // pointer.
    FPDF_FILEWRITE_ none{1, nullptr};
    CFX_IFileWrite noCallback(&none);
    QVERIFY(!noCallback.WriteBlock("x", 1));
}

void TestWriterSerialize::safeFileReplacesOnlyOnCommit() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("out.pdf");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        // The inner scope matters: the writer is destroyed at the closing brace, and the checks
        // after it look at what an uncommitted writer leaves behind.
        CFX_SafeFileWrite out(target.toStdString());
        QVERIFY(out.IsOpen());
        QVERIFY(out.WriteBlock("new data", 8));
        // Dropped without Commit: a failed save.
    }
    // The folder must hold the target alone, so the dropped writer has left no temporary file
    // beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"out.pdf"}));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
    }
    CFX_SafeFileWrite out(target.toStdString());
    QVERIFY(out.WriteBlock("new ", 4));
    QVERIFY(out.WriteBlock("data", 4));
    QVERIFY(out.Commit());
    // Commit ends the writer's use: later writes are refused and cannot alter the finished file.
    QVERIFY(!out.WriteBlock("x", 1));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new data"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"out.pdf"}));

    // The parent folders do not exist and are not created. The failure shows in IsOpen, and later
    // calls return false as well.
    CFX_SafeFileWrite nowhere(dir.filePath("missing/folder/out.pdf").toStdString());
    QVERIFY(!nowhere.IsOpen());
    QVERIFY(!nowhere.WriteBlock("x", 1));
    QVERIFY(!nowhere.Commit());
}

namespace {
// Goes through std::string with its length, so zero bytes in the output would survive the
// conversion.
QByteArray Serialize(const CPDF_Object* obj) {
    std::string out;
    PDF_SerializeObject(out, obj);
    return QByteArray::fromStdString(out);
}
}  // namespace

void TestWriterSerialize::objectForms() {
    CPDF_IndirectObjectHolder holder;
    auto range = std::make_unique<CPDF_Array>();
    range->AddInteger(0);
    range->AddInteger(1234567890);
    range->AddInteger(1234567890);
    range->AddInteger(1234567890);
    QCOMPARE(Serialize(range.get()), QByteArray("[ 0 1234567890 1234567890 1234567890]"));
    // Elements are preceded by a blank and the closing bracket is not: 1 for "[", 2 for " 0",
    // three times 11 for the long numbers and 1 for "]" make 37.
    QCOMPARE(Serialize(range.get()).size(), 37);

    CPDF_Dictionary dict;
    dict.SetAtName("Type", "Annot");
    dict.SetAtName("Subtype", "Text");
    dict.SetAtNumber("CA", 0.5f);
    dict.SetAt("Kids", std::make_unique<CPDF_Array>());
    // The holder is empty, so there is no object 12 to look up. The reference is written from its
    // number alone.
    dict.GetArrayBy("Kids")->AddReference(&holder, 12);
    dict.GetArrayBy("Kids")->AddName("A B");
    dict.GetArrayBy("Kids")->AddNull();
    dict.SetAtBoolean("Open", true);
    // The second argument selects the hex form: the characters "00" are the bytes 30 30 and come
    // out as <3030>.
    dict.SetAt("Contents", std::make_unique<CPDF_String>(CFX_ByteString("00"), true));
    dict.SetAtString("T", CFX_ByteString("a(b)"));
    dict.SetAtName("Type", "Annot2");  // a replaced value keeps its position
    auto inner = std::make_unique<CPDF_Dictionary>();
    inner->SetAtInteger("N", -3);
    dict.SetAt("MK", std::move(inner));
    // Separators are part of the expected form: a hex string follows its key directly, while a
    // literal string, name, number, array or nested dictionary comes after a blank.
    QCOMPARE(Serialize(&dict),
             QByteArray("<</Type /Annot2/Subtype /Text/CA 0.5/Kids [ 12 0 R /A#20B null]/Open true"
                        "/Contents<3030>/T (a\\(b\\))/MK <</N -3>>>>"));
    CPDF_Array empty;
    QCOMPARE(Serialize(&empty), QByteArray("[]"));
    CPDF_Number real(1.0f / 3);
    QCOMPARE(Serialize(&real), QByteArray("0.333333"));
}

void TestWriterSerialize::signatureForms() {
    CPDF_Dictionary sig;
    QVERIFY(!PDF_IsSignatureDict(&sig));
    sig.SetAtName("Type", "Sig");
    QVERIFY(PDF_IsSignatureValueDict(&sig));
    QVERIFY(PDF_IsSignatureDict(&sig));
    CPDF_Dictionary field;
    field.SetAtName("FT", "Sig");
    QVERIFY(PDF_IsSignatureDict(&field));
    QVERIFY(!PDF_IsSignatureValueDict(&field));  // a field's /Contents is ordinary text
    // Without /Type, the presence of /Filter, /ByteRange and /Contents together marks a signature
    // value.
    CPDF_Dictionary untyped;
    untyped.SetAtName("Filter", "Adobe.PPKLite");
    untyped.SetAt("ByteRange", std::make_unique<CPDF_Array>());
    untyped.SetAt("Contents", std::make_unique<CPDF_String>(CFX_ByteString("0000"), true));
    QVERIFY(PDF_IsSignatureValueDict(&untyped));
    QVERIFY(Serialize(&untyped).contains("/Contents<30303030>"));
}

void TestWriterSerialize::streamDictLength() {
    CPDF_Dictionary dict;
    dict.SetAtName("Filter", "FlateDecode");
    // A deliberately stale length: the serialiser must write the 7 passed to it, at the place
    // where /Length already stands.
    dict.SetAtInteger("Length", 99);
    dict.SetAtName("Type", "XObject");
    std::string out;
    PDF_SerializeStreamDict(out, &dict, 7, CPDF_StringCrypt());
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("<</Filter /FlateDecode/Length 7/Type /XObject>>"));
    // With no /Length entry in the dictionary the key is still added, even for a size of zero.
    CPDF_Dictionary noLength;
    out.clear();
    PDF_SerializeStreamDict(out, &noLength, 0, CPDF_StringCrypt());
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("<</Length 0>>"));
}

void TestWriterSerialize::importCopiesOnceAndRenumbers() {
    CPDF_IndirectObjectHolder src;
    CPDF_IndirectObjectHolder dest;
    // The five fillers make source and target numbers differ: the font is 1 in src and 6 in dest.
    // Otherwise a reference that was never renumbered could pass unnoticed.
    for (int i = 0; i < 5; ++i)
        dest.AddIndirectObject(std::make_unique<CPDF_Null>());  // target numbers start at 6
    auto font = std::make_unique<CPDF_Dictionary>();
    font->SetAtName("Type", "Font");
    FX_DWORD fontNum = src.AddIndirectObject(std::move(font));
    auto content = std::make_unique<CPDF_Stream>();
    content->SetData(reinterpret_cast<const uint8_t*>("BT ET"), 5);
    FX_DWORD contentNum = src.AddIndirectObject(std::move(content));

    // Two references to the same font and one to the content: two copies in all.
    CPDF_Dictionary resources;
    auto fonts = std::make_unique<CPDF_Dictionary>();
    fonts->SetAtReference("F1", &src, fontNum);
    fonts->SetAtReference("F2", &src, fontNum);
    resources.SetAt("Font", std::move(fonts));
    auto arr = std::make_unique<CPDF_Array>();
    arr->AddReference(&src, contentNum);
    arr->AddReference(&src, 999);  // missing in the source: becomes null
    resources.SetAt("Contents", std::move(arr));

    CPDF_ObjectNumberMap map;
    // The importer is a temporary, but the map belongs to the test and outlives it, which is what
    // lets the second import find the copies. The copied dictionary is a direct object owned by
    // the caller and takes no number in dest.
    std::unique_ptr<CPDF_Object> copy = CPDF_ObjectImporter(&dest, &src, &map).ImportDirectObject(&resources);
    QVERIFY(copy);
    // Five fillers, one font and one content stream. A second copy of the font would give 8.
    QCOMPARE(dest.GetLastObjNum(), FX_DWORD(7));
    const CPDF_Dictionary* d = copy->AsDictionary();
    FX_DWORD f1 = d->GetDictBy("Font")->GetElement("F1")->AsReference()->GetRefObjNum();
    FX_DWORD f2 = d->GetDictBy("Font")->GetElement("F2")->AsReference()->GetRefObjNum();
    QCOMPARE(f1, f2);
    QCOMPARE(map.at(fontNum), f1);
    QCOMPARE(d->GetDictBy("Font")->GetDictBy("F1")->GetNameBy("Type"), CFX_ByteString("Font"));
    // A copied reference must resolve in dest; one still bound to src would depend on the source
    // holder staying alive.
    QCOMPARE(d->GetDictBy("Font")->GetElement("F1")->AsReference()->GetRefHolder(), &dest);
    const CPDF_Array* a = d->GetArrayBy("Contents");
    QCOMPARE(a->GetStreamAt(0)->GetRawSize(), size_t(5));
    // The element stays as null instead of being dropped, so array positions are kept.
    QVERIFY(a->GetElement(1)->IsNull());

    // A second import through the same map reuses the copies.
    CPDF_ObjectImporter again(&dest, &src, &map);
    QCOMPARE(again.ImportIndirectObject(fontNum), f1);
    QCOMPARE(dest.GetLastObjNum(), FX_DWORD(7));
}

void TestWriterSerialize::importSkipsUpwardKeysAndEndsCycles() {
    CPDF_IndirectObjectHolder src;
    CPDF_IndirectObjectHolder dest;
    // a <-> b through ordinary keys (a cycle), and a /Parent to an object reached by nothing else.
    FX_DWORD parentNum = src.AddIndirectObject(std::make_unique<CPDF_Dictionary>());
    FX_DWORD aNum = src.AddIndirectObject(std::make_unique<CPDF_Dictionary>());
    FX_DWORD bNum = src.AddIndirectObject(std::make_unique<CPDF_Dictionary>());
    auto* a = src.GetIndirectObject(aNum)->AsDictionary();
    auto* b = src.GetIndirectObject(bNum)->AsDictionary();
    a->SetAtReference("Next", &src, bNum);
    a->SetAtReference("Parent", &src, parentNum);
    b->SetAtReference("Back", &src, aNum);
    b->SetAtReference("Prev", &src, aNum);        // target copied anyway: renumbered
    b->SetAtReference("First", &src, parentNum);  // target never copied: dropped

    CPDF_ObjectImporter importer(&dest, &src);
    // The call can return only if the copy of a is already known when /Back in b leads to it
    // again.
    FX_DWORD newA = importer.ImportIndirectObject(aNum);
    QVERIFY(newA);
    QCOMPARE(dest.GetLastObjNum(), FX_DWORD(2));  // a and b only
    auto* ca = dest.GetIndirectObject(newA)->AsDictionary();
    QVERIFY(!ca->KeyExist("Parent"));
    auto* cb = ca->GetDictBy("Next");
    QVERIFY(cb);
    // Comparing pointers proves that the cycle closes on the copy itself and not on a second copy
    // of a.
    QCOMPARE(cb->GetDictBy("Back"), ca);
    QCOMPARE(cb->GetDictBy("Prev"), ca);
    QVERIFY(!cb->KeyExist("First"));
}

QTEST_APPLESS_MAIN(TestWriterSerialize)
#include "tst_writer_serialize.moc"
