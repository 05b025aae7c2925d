// Flate, LZW, ASCII85, ASCIIHex, RunLength, predictors, names and chains.

#include <QtTest>

#include <random>

#include "engine/parser/filters/fx_filters.h"

namespace {

// Checks the stream filter decoders, and the encoders that feed them, by comparing both the
// decoded bytes and the reported status. Input comes from literal vectors in the table functions
// or from a seeded generator, so a failing case repeats on the next run. Round-trip tests encode
// and decode with matching parameters, while the damage tests cut or overwrite encoded bytes and
// check what survives. A slot ending in _data fills a table, and Qt calls the slot of the same
// name without the suffix once per row, so column names and types must agree between the two. The
// test class holds no data, so no slot depends on what another left behind.
std::vector<uint8_t> Bytes(const char* s) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(s),
                                reinterpret_cast<const uint8_t*>(s) + strlen(s));
}

// The seed is built from kind and n, so the same arguments give the same bytes, but for noise a
// shorter sample is not a prefix of a longer one. Size 0 gives an empty vector. The four kinds
// range from noise, which hardly compresses, to runs and repeated text, which compress well.
std::vector<uint8_t> Sample(int kind, size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(unsigned(kind) * 7919u + unsigned(n));
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
            case 0:
                v[i] = uint8_t(rng());
                break;  // noise
            case 1:
                // Each value lasts 37 bytes and the cast wraps after 256 values, so the pattern
                // starts again at byte 9472.
                v[i] = uint8_t(i / 37);
                break;  // long runs
            case 2:
                // The literal has 16 characters before its terminator, the last one a space, so
                // the index never reaches the terminator.
                v[i] = uint8_t("PDF stream text "[i % 16]);
                break;  // repetitive text
            default:
                // Only the low eight bits are kept: i = 100 gives 10000 >> 3 = 1250, stored as
                // 226.
                v[i] = uint8_t((i * i) >> 3);
                break;  // gradient-like
        }
    }
    return v;
}

// Sets the four fields that describe the row layout; EarlyChange keeps its default.
FX_DecodeParams PredictorParams(int predictor, int colors, int bpc, int columns) {
    FX_DecodeParams p;
    p.Predictor = predictor;
    p.Colors = colors;
    p.BitsPerComponent = bpc;
    p.Columns = columns;
    return p;
}

}  // namespace

// Lets the enum be a table column for addColumn and QFETCH. The macro has to stand at global scope
// and ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(FX_FilterType)

class TestStreamFilters : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void knownVectors_data();
    void knownVectors();
    void roundTrip_data();
    void roundTrip();
    void predictors_data();
    void predictors();
    void hugePredictorRows();
    void lzwEarlyChange();
    void damagedInput_data();
    void damagedInput();
    void inflateOfKnownSize_data();
    void inflateOfKnownSize();
    void outputLimit_data();
    void outputLimit();
    void chain();
    void randomCorruptionNeverCrashes();
};

void TestStreamFilters::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<FX_FilterType>("type");
    QTest::newRow("AHx") << "AHx" << FX_FilterType::ASCIIHex;
    QTest::newRow("ASCIIHexDecode") << "ASCIIHexDecode" << FX_FilterType::ASCIIHex;
    QTest::newRow("A85") << "A85" << FX_FilterType::ASCII85;
    QTest::newRow("LZW") << "LZW" << FX_FilterType::LZW;
    QTest::newRow("LZWDecode") << "LZWDecode" << FX_FilterType::LZW;
    QTest::newRow("Fl") << "Fl" << FX_FilterType::Flate;
    QTest::newRow("FlateDecode") << "FlateDecode" << FX_FilterType::Flate;
    QTest::newRow("RL") << "RL" << FX_FilterType::RunLength;
    QTest::newRow("CCF") << "CCF" << FX_FilterType::CCITTFax;
    QTest::newRow("DCT") << "DCT" << FX_FilterType::DCT;
    QTest::newRow("DCTDecode") << "DCTDecode" << FX_FilterType::DCT;
    QTest::newRow("JPXDecode") << "JPXDecode" << FX_FilterType::JPX;
    QTest::newRow("JBIG2Decode") << "JBIG2Decode" << FX_FilterType::JBIG2;
    QTest::newRow("Crypt") << "Crypt" << FX_FilterType::Crypt;
    // Lookup is case sensitive: the lower-case spelling of a known name is Unknown, not Flate.
    QTest::newRow("case matters") << "flatedecode" << FX_FilterType::Unknown;
    QTest::newRow("empty") << "" << FX_FilterType::Unknown;
}

void TestStreamFilters::names() {
    QFETCH(QString, name);
    QFETCH(FX_FilterType, type);
    QCOMPARE(FX_FilterFromName(name.toStdString()), type);
    // Several names share a type, so the check goes from type to name and back to type, and does
    // not expect the short form to return. Unknown is left out because it stands for no single
    // name.
    if (type != FX_FilterType::Unknown)
        QCOMPARE(FX_FilterFromName(FX_FilterName(type)), type);
}

void TestStreamFilters::knownVectors_data() {
    QTest::addColumn<FX_FilterType>("type");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("status");
    const int ok = int(FX_DecodeStatus::Ok);
    const int cut = int(FX_DecodeStatus::Truncated);
    // Covers spaces, a line break and both letter cases in a single input.
    QTest::newRow("hex") << FX_FilterType::ASCIIHex << QByteArray("48 65\n6C6c6F>") << QByteArray("Hello")
                         << ok;
    // A lone last digit is taken as the high half of a byte with 0 below it, so the final 4
    // becomes 0x40, which is '@'.
    QTest::newRow("hex odd digit") << FX_FilterType::ASCIIHex << QByteArray("4142 4>") << QByteArray("AB@")
                                   << ok;
    // The data is complete, yet the missing '>' alone makes the status Truncated.
    QTest::newRow("hex no end") << FX_FilterType::ASCIIHex << QByteArray("4142") << QByteArray("AB") << cut;
    QTest::newRow("hex stops at >") << FX_FilterType::ASCIIHex << QByteArray("41>42") << QByteArray("A")
                                    << ok;
    // A stray byte in hex data reads as the digit 0 and reading goes on; the data is marked damaged.
    QTest::newRow("hex bad char") << FX_FilterType::ASCIIHex << QByteArray("41G2>") << QByteArray("A\x02")
                                  << cut;
    // After 41, the two stray bytes read as 0 and 0 and make a zero byte, 42 is 'B', G4 becomes
    // 0x04, and the odd 3 is padded to 0x30, the character '0'. The literals are split so that the
    // hex escapes do not swallow the digits after them, and the length 5 is given because the
    // expected data contains a zero byte.
    QTest::newRow("hex stray bytes") << FX_FilterType::ASCIIHex << QByteArray("41\x13\xee" "42 G43>")
                                     << QByteArray("A\0B\x04" "0", 5) << cut;
    // Fifteen digits form three full groups of five, each giving four bytes, so twelve bytes come
    // out.
    QTest::newRow("a85") << FX_FilterType::ASCII85 << QByteArray("87cURD]i,\"Ebo80~>")
                         << QByteArray("Hello World!") << ok;
    // 'z' stands for four zero bytes, and the two-digit group "!!" adds one more, which makes
    // five.
    QTest::newRow("a85 z") << FX_FilterType::ASCII85 << QByteArray("z!!~>") << QByteArray("\0\0\0\0\0", 5)
                           << ok;
    QTest::newRow("a85 whitespace") << FX_FilterType::ASCII85 << QByteArray(" 87cU\r\nRD]i ,\"Ebo\t80~>")
                                    << QByteArray("Hello World!") << ok;
    QTest::newRow("a85 opening") << FX_FilterType::ASCII85 << QByteArray("<~87cURD]i,\"Ebo80~>")
                                 << QByteArray("Hello World!") << ok;
    // A final group of n digits gives n - 1 bytes after padding with the highest digit, 'u'. Here
    // the digits 20 and 75 make 20*85^4 + 75*85^3 + 614124 = 1090685999, whose top byte is 0x41.
    // Padding with zeros would give 0x40 instead.
    QTest::newRow("a85 final group of 2")
        << FX_FilterType::ASCII85 << QByteArray("5l~>") << QByteArray("A") << ok;
    QTest::newRow("a85 no end") << FX_FilterType::ASCII85 << QByteArray("87cURD]i,\"Ebo80")
                                << QByteArray("Hello World!") << cut;
    // 'z' is valid only between groups. The three digits already read are dropped, so the output
    // is empty.
    QTest::newRow("a85 z inside group")
        << FX_FilterType::ASCII85 << QByteArray("87cz~>") << QByteArray() << cut;
    // Other readers keep the low 32 bits of a group past 2^32 - 1 and read on; marked damaged.
    QTest::newRow("a85 overflow") << FX_FilterType::ASCII85 << QByteArray("uuuuu87cUR~>")
                                  << QByteArray("\x08\x78\x0e\xc4Hell", 8) << cut;
    // A length byte below 128 copies that many plus one bytes, so 2 copies "abc". One above 128
    // repeats the next byte 257 - length times, so 0xFD (253) gives four 'x'. 0x80 ends the data.
    QTest::newRow("rl") << FX_FilterType::RunLength
                        << QByteArray(
                               "\x02"
                               "abc"
                               "\xFD"
                               "x"
                               "\x80",
                               7)
                        << QByteArray("abcxxxx") << ok;
    // Unlike the hex and ASCII85 cases, input that stops between two runs without the end byte
    // still counts as Ok.
    QTest::newRow("rl no eod") << FX_FilterType::RunLength
                               << QByteArray(
                                      "\x00"
                                      "a"
                                      "\xFF"
                                      "b",
                                      4)
                               << QByteArray("abb") << ok;
    // The length byte 5 asks for six bytes and only two follow; those two are kept.
    QTest::newRow("rl literal cut") << FX_FilterType::RunLength
                                    << QByteArray(
                                           "\x05"
                                           "ab",
                                           3)
                                    << QByteArray("ab") << cut;
    // 0xFE asks for three copies, but the byte to repeat is absent, so the run adds nothing to the
    // output.
    QTest::newRow("rl repeat cut") << FX_FilterType::RunLength
                                   << QByteArray(
                                          "\x00"
                                          "a"
                                          "\xFE",
                                          3)
                                   << QByteArray("a") << cut;
    // LZW example from the PDF reference: 45 45 45 45 45 65 45 45 45 66.
    QTest::newRow("lzw reference") << FX_FilterType::LZW
                                   << QByteArray("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9)
                                   << QByteArray("\x2D\x2D\x2D\x2D\x2D\x41\x2D\x2D\x2D\x42", 10) << ok;
    // A zlib stream: two header bytes, the deflate data, then a four-byte Adler-32 checksum.
    QTest::newRow("flate") << FX_FilterType::Flate
                           << QByteArray::fromHex("789ccb48cdc9c95728cf2fca4901001a0b045d")
                           << QByteArray("hello world") << ok;
    // The last five bytes are gone: the checksum and the final byte of the deflate data. The whole
    // text can still be decoded, so only the status shows the loss.
    QTest::newRow("flate cut") << FX_FilterType::Flate << QByteArray::fromHex("789ccb48cdc9c95728cf2fca4901")
                               << QByteArray("hello world") << cut;
}

void TestStreamFilters::knownVectors() {
    QFETCH(FX_FilterType, type);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(int, status);
    // Default parameters are used for these vectors, so the LZW row also pins the default
    // EarlyChange.
    FX_DecodeResult r = FX_DecodeFilter(
        type, FX_ByteSpan(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())),
        FX_DecodeParams());
    QCOMPARE(int(r.status), status);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(r.data.data()), int(r.data.size())), expected);
}

void TestStreamFilters::roundTrip_data() {
    QTest::addColumn<FX_FilterType>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    const FX_FilterType types[] = {FX_FilterType::Flate, FX_FilterType::LZW, FX_FilterType::ASCII85,
                                   FX_FilterType::ASCIIHex, FX_FilterType::RunLength};
    // Sizes 3, 4 and 5 lie around the four-byte ASCII85 group, and 129 is one more than a
    // RunLength run can hold. Only 300000 passes the 64 KiB mark at which the Flate case stops
    // expecting identical streams.
    const int sizes[] = {0, 1, 3, 4, 5, 129, 5000, 300000};
    for (FX_FilterType t : types) {
        for (int kind = 0; kind < 4; ++kind) {
            for (int size : sizes) {
                QTest::addRow("%s kind %d size %d", FX_FilterName(t), kind, size) << t << kind << size;
            }
        }
    }
}

void TestStreamFilters::roundTrip() {
    QFETCH(FX_FilterType, type);
    QFETCH(int, kind);
    QFETCH(int, size);
    const std::vector<uint8_t> plain = Sample(kind, size_t(size));
    std::vector<uint8_t> encoded;
    switch (type) {
        case FX_FilterType::Flate:
            // A large buffer goes through the whole-buffer compressor: other bytes, the same data.
            encoded = FX_FlateEncode(plain);
            // Fed in two parts, wherever the cut, the stream is that of the whole.
            for (size_t cut : {plain.size() / 3, plain.size()})
                QVERIFY(FX_FlateEncode(FX_ByteSpan(plain.data(), cut),
                                       FX_ByteSpan(plain.data() + cut, plain.size() - cut),
                                       -1) == FX_FlateEncode(FX_ByteSpan(), FX_ByteSpan(plain), -1));
            // Below 64 KiB the two-part encoder at level -1 must produce the same bytes as the
            // plain call. Above that only the decoded data has to agree, which the checks after
            // the switch cover.
            if (plain.size() < (size_t(64) << 10))
                QVERIFY(FX_FlateEncode(FX_ByteSpan(), FX_ByteSpan(plain), -1) == encoded);
            break;
        case FX_FilterType::LZW:
            encoded = FX_LZWEncode(plain);
            break;
        case FX_FilterType::ASCII85:
            encoded = FX_ASCII85Encode(plain);
            break;
        case FX_FilterType::ASCIIHex:
            encoded = FX_ASCIIHexEncode(plain);
            break;
        // RunLength is the one type in the table without a case of its own, so a type added to the
        // table needs its own case here.
        default:
            encoded = FX_RunLengthEncode(plain);
            break;
    }
    FX_DecodeResult r = FX_DecodeFilter(type, encoded, FX_DecodeParams());
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Ok));
    QVERIFY(r.data == plain);
}

void TestStreamFilters::predictors_data() {
    QTest::addColumn<int>("predictor");
    QTest::addColumn<int>("colors");
    QTest::addColumn<int>("bpc");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("lzw");
    // 2 is the TIFF predictor and 10 to 15 are the PNG ones, where 15 leaves the choice of filter
    // to each row.
    const int predictors[] = {2, 10, 11, 12, 13, 14, 15};
    // Each entry is colors, bits per component and columns. The set includes pixels smaller than a
    // byte, 16-bit components and rows one pixel wide, where no left neighbour exists.
    const int layouts[][3] = {{1, 8, 1}, {3, 8, 17}, {1, 1, 13}, {2, 4, 9},
                              {4, 2, 5}, {3, 16, 7}, {1, 16, 1}};
    for (int p : predictors) {
        for (const auto& l : layouts) {
            for (bool lzw : {false, true})
                QTest::addRow("%s p%d c%d b%d w%d", lzw ? "LZW" : "Flate", p, l[0], l[1], l[2])
                    << p << l[0] << l[1] << l[2] << lzw;
        }
    }
}

void TestStreamFilters::predictors() {
    QFETCH(int, predictor);
    QFETCH(int, colors);
    QFETCH(int, bpc);
    QFETCH(int, columns);
    QFETCH(bool, lzw);
    const FX_DecodeParams p = PredictorParams(predictor, colors, bpc, columns);
    // Rounds a row up to whole bytes: 1 color x 1 bit x 13 columns is 13 bits, so (13 + 7) / 8 = 2
    // bytes. The three spare bits hold sample data too and must also come back unchanged.
    const size_t rowBytes = (size_t(colors) * size_t(bpc) * size_t(columns) + 7) / 8;
    for (int kind = 0; kind < 4; ++kind) {
        const std::vector<uint8_t> plain = Sample(kind, rowBytes * 23);
        // The predictor runs before compression on writing. On reading, one decode call undoes
        // both, so it needs the same parameters.
        const std::vector<uint8_t> predicted = FX_PredictorEncode(plain, p);
        const std::vector<uint8_t> encoded = lzw ? FX_LZWEncode(predicted) : FX_FlateEncode(predicted);
        FX_DecodeResult r = lzw ? FX_LZWDecode(encoded, p) : FX_FlateDecode(encoded, p);
        QCOMPARE(int(r.status), int(FX_DecodeStatus::Ok));
        // The kinds share one table row, so the message has to say which of them failed.
        QVERIFY2(r.data == plain, qPrintable(QString("kind %1").arg(kind)));
    }
}

void TestStreamFilters::hugePredictorRows() {
    // Rows of 2^24 pixels x 32 colours x 16 bits would need a gigabyte of row buffers; a small
    // stream must decode with buffers the size of its data, with the same result.
    const std::vector<uint8_t> plain = Sample(0, 3000);
    for (int predictor : {2, 11, 15}) {
        // 32 x 16 x 2^24 is 2^33 bits, more than a 32-bit int can hold, so the row size has to be
        // computed in a wider type. The 3000 bytes of data are only a small part of one row of
        // 2^30 bytes.
        const FX_DecodeParams huge = PredictorParams(predictor, 32, 16, 1 << 24);
        const std::vector<uint8_t> encoded = FX_FlateEncode(FX_PredictorEncode(plain, huge));
        FX_DecodeResult r = FX_FlateDecode(encoded, huge);
        // Only the presence of output is asked for; the exact status for data that ends inside a
        // row is not fixed by this test.
        QVERIFY(r.hasOutput());
        QVERIFY(r.data == plain);
    }
}

void TestStreamFilters::lzwEarlyChange() {
    // Enough distinct strings to pass the 9->10->11->12 bit changes and a table reset.
    const std::vector<uint8_t> plain = Sample(0, 40000);
    // EarlyChange decides whether the code width grows one code early. The encoder takes it as a
    // bool and the decoder as 1 or 0, and the two must agree.
    for (bool early : {true, false}) {
        FX_DecodeParams p;
        p.EarlyChange = early ? 1 : 0;
        FX_DecodeResult r = FX_LZWDecode(FX_LZWEncode(plain, early), p);
        QCOMPARE(int(r.status), int(FX_DecodeStatus::Ok));
        QVERIFY(r.data == plain);
        // Decoding with the wrong setting must not reproduce the data (and must not crash).
        FX_DecodeParams wrong;
        wrong.EarlyChange = early ? 0 : 1;
        // With the opposite setting the reader switches width at a different code than the writer
        // did, and the bits after that point no longer line up. The status is not checked, since
        // misread codes may end in more than one way.
        QVERIFY(FX_LZWDecode(FX_LZWEncode(plain, early), wrong).data != plain);
    }
}

void TestStreamFilters::damagedInput_data() {
    QTest::addColumn<FX_FilterType>("type");
    QTest::addColumn<int>("cutAt");  // keep this share (percent) of the encoded bytes
    for (FX_FilterType t : {FX_FilterType::Flate, FX_FilterType::LZW, FX_FilterType::RunLength}) {
        for (int cut : {10, 50, 90})
            QTest::addRow("%s %d%%", FX_FilterName(t), cut) << t << cut;
    }
}

void TestStreamFilters::damagedInput() {
    // A stream cut short keeps a correct prefix of the data and says it is incomplete.
    QFETCH(FX_FilterType, type);
    QFETCH(int, cutAt);
    // Long enough that even the 10 percent cut leaves something to decode.
    const std::vector<uint8_t> plain = Sample(3, 100000);
    std::vector<uint8_t> encoded = type == FX_FilterType::Flate ? FX_FlateEncode(plain)
                                   : type == FX_FilterType::LZW ? FX_LZWEncode(plain)
                                                                : FX_RunLengthEncode(plain);
    // Multiplying before dividing keeps the precision: 1234 bytes at 10 percent give 123, while
    // dividing first would give 120. Each cut is below 100 percent, so the end of the stream is
    // lost.
    encoded.resize(encoded.size() * size_t(cutAt) / 100);
    FX_DecodeResult r = FX_DecodeFilter(type, encoded, FX_DecodeParams());
    QVERIFY(r.hasOutput());
    QVERIFY(!r.data.empty());
    // Besides proving that data was lost, this keeps the comparison below from reading past the
    // end of plain.
    QVERIFY(r.data.size() < plain.size());
    QVERIFY(std::equal(r.data.begin(), r.data.end(), plain.begin()));
    if (type != FX_FilterType::LZW)  // LZW without its end code is indistinguishable from a short stream
        QCOMPARE(int(r.status), int(FX_DecodeStatus::Truncated));

    // Garbage in the middle of a Flate stream: the part before it survives.
    if (type == FX_FilterType::Flate) {
        // Noise compresses little, so the damage sits near the middle of the output too.
        const std::vector<uint8_t> noise = Sample(0, 100000);
        std::vector<uint8_t> broken = FX_FlateEncode(noise);
        // Overwrites 64 bytes in place, so the length of the stream and its trailer stay as they
        // were.
        for (size_t i = broken.size() / 2; i < broken.size() / 2 + 64; ++i)
            broken[i] = 0xFF;
        FX_DecodeResult b = FX_FlateDecode(broken, FX_DecodeParams());
        QCOMPARE(int(b.status), int(FX_DecodeStatus::Truncated));
        // Corruption is found some way after it starts; the first part is right.
        QVERIFY(b.data.size() > noise.size() / 3);
        QVERIFY(std::equal(b.data.begin(), b.data.begin() + long(noise.size() / 3), noise.begin()));
    }
}

void TestStreamFilters::inflateOfKnownSize_data() {
    // Each case is inflated with the size the caller expects (an image's rows x row bytes),
    // which decodes large data in one call, and without it, piecewise: both must give the same
    // bytes and status, damaged data included.
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<int>("predictor");
    QTest::addColumn<int>("sizeHint");
    QTest::addColumn<int>("limit");  // 0: none
    const std::vector<uint8_t> plain = Sample(3, 300000);
    const int size = int(plain.size());
    // Makes a deep copy, so a table row does not depend on a vector that is gone when the row
    // runs.
    auto bytes = [](const std::vector<uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
    };
    const QByteArray whole = bytes(FX_FlateEncode(plain));
    QTest::newRow("whole") << whole << 1 << size << 0;
    // Covers a hint that is too small: 150000 for 300000 bytes. The hint is only an expectation
    // and must not cut the output as a limit would.
    QTest::newRow("more data than expected") << whole << 1 << size / 2 << 0;
    QTest::newRow("less data than expected") << whole << 1 << size * 2 << 0;
    QTest::newRow("cut short") << whole.left(whole.size() / 2) << 1 << size << 0;
    QByteArray garbage = whole;
    for (int i = garbage.size() / 2; i < garbage.size() / 2 + 64; ++i)
        garbage[i] = char(0xFF);
    QTest::newRow("garbage inside") << garbage << 1 << size << 0;
    QByteArray checksum = whole;
    // XOR with a nonzero value is certain to change the byte. It is the last byte of the checksum,
    // so the deflate data itself stays intact.
    checksum[checksum.size() - 1] = char(checksum[checksum.size() - 1] ^ 0x5A);
    QTest::newRow("wrong checksum") << checksum << 1 << size << 0;
    QTest::newRow("bytes after the end") << whole + QByteArray(100, 'x') << 1 << size << 0;
    // Drops the two header bytes and the four checksum bytes, 6 in total, leaving bare deflate
    // data without the zlib wrapping.
    QTest::newRow("raw deflate") << whole.mid(2, whole.size() - 6) << 1 << size << 0;
    // The limit of 100000 is below the hint of 300000, so the one-call path must respect the limit
    // as well.
    QTest::newRow("limit below the size") << whole << 1 << size << size / 3;
    // Rows are 3 x 8 x 100 / 8 = 300 bytes, so the sample makes exactly 1000 rows. The hint counts
    // these final bytes, while the inflated PNG data is larger by one tag byte per row.
    const FX_DecodeParams png = PredictorParams(12, 3, 8, 100);
    const QByteArray predicted = bytes(FX_FlateEncode(FX_PredictorEncode(plain, png)));
    QTest::newRow("png rows") << predicted << 12 << size << 0;
    QTest::newRow("png rows cut short") << predicted.left(predicted.size() * 3 / 4) << 12 << size << 0;
}

void TestStreamFilters::inflateOfKnownSize() {
    QFETCH(QByteArray, encoded);
    QFETCH(int, predictor);
    QFETCH(int, sizeHint);
    QFETCH(int, limit);
    // The layout must repeat the one used to build the PNG rows; the table carries only the
    // predictor number.
    const FX_DecodeParams p = predictor > 1 ? PredictorParams(predictor, 3, 8, 100) : FX_DecodeParams();
    const FX_ByteSpan in(reinterpret_cast<const uint8_t*>(encoded.constData()), size_t(encoded.size()));
    // With no limit in the table, 1 GiB is used, far above the 300000 bytes of the sample.
    const size_t outputLimit = limit ? size_t(limit) : size_t(1) << 30;
    // The two calls differ only in the hint, so a difference between the results comes from the
    // way the data was inflated.
    const FX_DecodeResult piecewise = FX_FlateDecode(in, p, outputLimit);
    const FX_DecodeResult sized = FX_FlateDecode(in, p, outputLimit, size_t(sizeHint));
    QCOMPARE(int(sized.status), int(piecewise.status));
    QCOMPARE(sized.data.size(), piecewise.data.size());
    QVERIFY(sized.data == piecewise.data);
    // Without this, two empty results would pass as equal.
    QVERIFY(!piecewise.data.empty());
}

void TestStreamFilters::outputLimit_data() {
    QTest::addColumn<FX_FilterType>("type");
    QTest::addColumn<int>("predictor");
    QTest::newRow("flate") << FX_FilterType::Flate << 1;
    QTest::newRow("flate png") << FX_FilterType::Flate << 12;
    QTest::newRow("lzw") << FX_FilterType::LZW << 1;
    QTest::newRow("rl") << FX_FilterType::RunLength << 1;
    QTest::newRow("a85") << FX_FilterType::ASCII85 << 1;
    QTest::newRow("hex") << FX_FilterType::ASCIIHex << 1;
}

void TestStreamFilters::outputLimit() {
    // A bomb: 64 MiB of zeros stop at the limit, with the output kept up to it.
    QFETCH(FX_FilterType, type);
    QFETCH(int, predictor);
    const std::vector<uint8_t> zeros(size_t(64) << 20, 0);
    FX_DecodeParams p;
    p.Predictor = predictor;
    // Matters only for the row with predictor 12, since predictor 1 means none.
    p.Columns = 100;
    std::vector<uint8_t> encoded;
    switch (type) {
        case FX_FilterType::Flate:
            encoded = FX_FlateEncode(FX_PredictorEncode(zeros, p), 9);
            break;
        case FX_FilterType::LZW:
            encoded = FX_LZWEncode(zeros);
            break;
        case FX_FilterType::RunLength:
            encoded = FX_RunLengthEncode(zeros);
            break;
        case FX_FilterType::ASCII85:
            encoded = FX_ASCII85Encode(zeros);
            break;
        default:
            // Hex turns each byte into two digits, so 5000 zeros already decode to five times the
            // limit without building a text of 128 MiB.
            encoded = FX_ASCIIHexEncode(std::vector<uint8_t>(zeros.begin(), zeros.begin() + 5000));
            break;
    }
    const size_t limit = 1000;
    FX_DecodeResult r = FX_DecodeFilter(type, encoded, p, limit);
    QCOMPARE(int(r.status), int(FX_DecodeStatus::LimitExceeded));
    QVERIFY(r.data.size() <= limit);
    // The decoder may stop up to 100 bytes short of the limit, so sizes from 900 to 1000 pass.
    QVERIFY(r.data.size() >= limit - 100);
}

void TestStreamFilters::chain() {
    const std::vector<uint8_t> plain = Sample(2, 10000);
    // Written in reverse order: the first filter listed is the last applied on writing.
    const std::vector<uint8_t> encoded = FX_ASCII85Encode(FX_FlateEncode(plain));
    FX_FilterStep a85;
    a85.type = FX_FilterFromName("A85");
    FX_FilterStep fl;
    fl.type = FX_FilterFromName("Fl");
    // Steps are given in decoding order: ASCII85 is removed first, then Flate.
    FX_ChainResult r = FX_DecodeChain(encoded, {a85, fl});
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Ok));
    QCOMPARE(r.stepsApplied, size_t(2));
    QVERIFY(r.data == plain);

    // No filters: the bytes pass through.
    FX_ChainResult none = FX_DecodeChain(plain, {});
    QVERIFY(none.ok() && none.data == plain);

    // Image filters can be left for the image loader.
    FX_FilterStep dct;
    dct.type = FX_FilterType::DCT;
    FX_ChainOptions options;
    options.decodeImageFilters = false;
    const std::vector<uint8_t> jpegLike = FX_FlateEncode(plain);
    // The inner data is plain text, not a JPEG, so an attempt to decode the DCT step could not
    // return it. The count of 1 shows that the chain stopped before that step and still counts as
    // ok.
    FX_ChainResult partial = FX_DecodeChain(jpegLike, {fl, dct}, options);
    QVERIFY(partial.ok());
    QCOMPARE(partial.stepsApplied, size_t(1));
    QVERIFY(partial.data == plain);

    // An unknown filter stops the chain and reports where.
    FX_FilterStep unknown;
    FX_ChainResult bad = FX_DecodeChain(encoded, {a85, unknown, fl});
    QCOMPARE(int(bad.status), int(FX_DecodeStatus::Unsupported));
    // Counts completed steps, so it is also the index of the step that could not run.
    QCOMPARE(bad.stepsApplied, size_t(1));

    // A damaged first step still feeds the next, and the chain says it is incomplete.
    std::vector<uint8_t> cut = encoded;
    cut.resize(cut.size() - 2);  // drop "~>"
    // The lost end marker carries no data, so Flate receives its full input. The status of the
    // first step must still reach the result although the second step succeeds.
    FX_ChainResult c = FX_DecodeChain(cut, {a85, fl});
    QCOMPARE(int(c.status), int(FX_DecodeStatus::Truncated));
    QVERIFY(c.data == plain);

    // The output limit holds across the chain.
    options = FX_ChainOptions();
    options.outputLimit = 100;
    FX_ChainResult limited = FX_DecodeChain(encoded, {a85, fl}, options);
    QCOMPARE(int(limited.status), int(FX_DecodeStatus::LimitExceeded));
    QVERIFY(limited.data.size() <= 100);
    QVERIFY(std::equal(limited.data.begin(), limited.data.end(), plain.begin()));

    // A limit hit by an early step still lets the later ones decode what came through.
    options.outputLimit = 5000;
    // Noise gives RunLength little to shorten, so the hex step alone has more than 5000 bytes to
    // write and reaches the limit first.
    const std::vector<uint8_t> big = Sample(0, 8000);
    FX_ChainResult early = FX_DecodeChain(
        FX_ASCIIHexEncode(FX_RunLengthEncode(big)),
        {FX_FilterStep{FX_FilterType::ASCIIHex, {}}, FX_FilterStep{FX_FilterType::RunLength, {}}}, options);
    QCOMPARE(int(early.status), int(FX_DecodeStatus::LimitExceeded));
    // Both steps count as applied although the first was stopped by the limit.
    QCOMPARE(early.stepsApplied, size_t(2));
    QVERIFY(!early.data.empty());
    QVERIFY(std::equal(early.data.begin(), early.data.end(), big.begin()));
}

void TestStreamFilters::randomCorruptionNeverCrashes() {
    // Flipped and random bytes through every stream filter, with every predictor: the
    // decoders must return (any status) without touching memory they do not own.
    std::mt19937 rng(1234);
    const std::vector<uint8_t> plain = Sample(3, 4000);
    const std::vector<std::vector<uint8_t>> seeds = {FX_FlateEncode(plain), FX_LZWEncode(plain),
                                                     FX_ASCII85Encode(plain), FX_ASCIIHexEncode(plain),
                                                     FX_RunLengthEncode(plain)};
    // Must stay in the same order as seeds, since one index picks both the data and the decoder.
    // With five entries, the 300 rounds give each filter 60.
    const FX_FilterType types[] = {FX_FilterType::Flate, FX_FilterType::LZW, FX_FilterType::ASCII85,
                                   FX_FilterType::ASCIIHex, FX_FilterType::RunLength};
    for (int round = 0; round < 300; ++round) {
        const size_t which = size_t(round) % seeds.size();
        std::vector<uint8_t> data = seeds[which];
        const int flips = 1 + int(rng() % 8);
        // The check for empty data also keeps the modulo in the loop body from dividing by zero.
        for (int f = 0; f < flips && !data.empty(); ++f)
            data[rng() % data.size()] = uint8_t(rng());
        // About one round in three is also cut, to a length from 0 up to the full size.
        if (rng() % 3 == 0)
            data.resize(rng() % (data.size() + 1));
        FX_DecodeParams p;
        // 99 is no defined predictor and is there to try the handling of unknown values.
        const int predictors[] = {1, 2, 10, 12, 15, 99};
        p.Predictor = predictors[rng() % 6];
        // Colors runs from 0 to 4 and Columns from 0 to 49, so rows of zero size occur; bits per
        // component is 1, 2, 4, 8 or 16.
        p.Colors = int(rng() % 5);
        p.BitsPerComponent = 1 << (rng() % 5);
        p.Columns = int(rng() % 50);
        FX_DecodeResult r = FX_DecodeFilter(types[which], data, p, 1 << 20);
        // The 1 MiB limit is the one promise checked for damaged data; neither the status nor the
        // content is compared.
        QVERIFY(r.data.size() <= (1u << 20));
    }
}

QTEST_GUILESS_MAIN(TestStreamFilters)
#include "tst_fx_streamfilters.moc"
