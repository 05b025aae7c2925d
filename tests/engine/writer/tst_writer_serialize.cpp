// Serialisation forms of the writer: names, strings, numbers and the object forms that other
// parts of the program rely on byte for byte.
#include <QtTest>

#include <string>

#include "engine/writer/cpdf_syntaxwriter.h"
#include "engine/writer/cpdf_writebuffer.h"
#include "engine/writer/fx_filewrite.h"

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
};

void TestWriterSerialize::names_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QByteArray("Type") << QByteArray("/Type");
    QTest::newRow("blank") << QByteArray("A B") << QByteArray("/A#20B");
    QTest::newRow("hash") << QByteArray("A#B") << QByteArray("/A#23B");
    QTest::newRow("delimiters") << QByteArray("()<>[]{}/%") << QByteArray("/#28#29#3C#3E#5B#5D#7B#7D#2F#25");
    QTest::newRow("high bytes") << QByteArray("\xE9t\xFF") << QByteArray("/#E9t#FF");
    QTest::newRow("control") << QByteArray("a\nb\x01", 4) << QByteArray("/a#0Ab#01");
    QTest::newRow("nul") << QByteArray("a\0b", 3) << QByteArray("/a#00b");
    QTest::newRow("empty") << QByteArray() << QByteArray("/");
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
    QTest::newRow("unbalanced") << QByteArray(")(") << QByteArray("(\\)\\()");
    QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("(a\\\\b)");
    QTest::newRow("line ends") << QByteArray("a\r\nb") << QByteArray("(a\\r\\nb)");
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
    QTest::newRow("tiny") << 1e-7f << QByteArray("0");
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
    QCOMPARE(buf.GetOffset(), uint64_t(10));
    QVERIFY(sink.GetData().empty());  // nothing handed over for small pieces
    std::string big(CPDF_WriteBuffer::kFlushSize + 7, 'x');
    buf.Append(big);
    buf.AppendInteger(-42);
    buf.AppendChar(' ');
    buf.AppendFloat(0.25f);
    QCOMPARE(buf.GetOffset(), uint64_t(10 + big.size() + 8));
    QVERIFY(buf.Flush());
    QCOMPARE(sink.GetData().size(), size_t(buf.GetOffset()));
    QCOMPARE(sink.GetData().substr(0, 10), std::string("%PDF-1.7\r\n"));
    QCOMPARE(sink.GetData().substr(10 + big.size()), std::string("-42 0.25"));
}

namespace {
struct CountingRecord : FPDF_FILEWRITE_ {
    int calls = 0;
    int failAt = -1;
    std::string data;
};
int CountingWrite(FPDF_FILEWRITE_* self, const void* data, unsigned long size) {
    auto* rec = static_cast<CountingRecord*>(self);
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
    rec.failAt = rec.calls;
    QVERIFY(!sink.WriteBlock("cd", 2));
    QCOMPARE(rec.data, std::string("ab"));
    FPDF_FILEWRITE_ none{1, nullptr};
    CFX_IFileWrite noCallback(&none);
    QVERIFY(!noCallback.WriteBlock("x", 1));
}

QTEST_APPLESS_MAIN(TestWriterSerialize)
#include "tst_writer_serialize.moc"
