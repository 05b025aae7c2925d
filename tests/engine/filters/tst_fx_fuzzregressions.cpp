// Replays the saved decoder findings of the fuzz targets (fuzz/regressions/decode_<filter>-*)
// through the same input split as the targets, and checks how each one is bounded now.
#include <QtTest>

#include <map>

#include "fuzz/fuzz_decode_input.h"

namespace {

FX_FilterType FilterOfTarget(const QString& name) {
    static const std::map<QString, FX_FilterType> kTargets = {
        {"flate", FX_FilterType::Flate}, {"lzw", FX_FilterType::LZW},   {"ccittfax", FX_FilterType::CCITTFax},
        {"jbig2", FX_FilterType::JBIG2}, {"dct", FX_FilterType::DCT},   {"jpx", FX_FilterType::JPX},
        {"runlength", FX_FilterType::RunLength}};
    auto it = kTargets.find(name);
    return it == kTargets.end() ? FX_FilterType::Unknown : it->second;
}

}  // namespace

class TestFuzzRegressions : public QObject {
    Q_OBJECT
private slots:
    void savedInputs_data();
    void savedInputs();
};

void TestFuzzRegressions::savedInputs_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("filter");
    const QDir dir((QString::fromUtf8(PARDEEL_SOURCE_DIR) + QStringLiteral("/fuzz/regressions")));
    const QStringList files = dir.entryList({"decode_*"}, QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString& file : files) {
        const QString target = file.mid(7).section('-', 0, 0);
        QTest::newRow(qPrintable(file)) << dir.filePath(file) << int(FilterOfTarget(target));
    }
}

void TestFuzzRegressions::savedInputs() {
    QFETCH(QString, path);
    QFETCH(int, filter);
    QVERIFY2(filter != int(FX_FilterType::Unknown), "the file name names no decoder target");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const FX_DecodeResult r =
        FuzzDecode(FX_FilterType(filter), reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    const QString name = QFileInfo(path).fileName();
    if (name == "decode_jbig2-slow-huge-region") {
        // A 399 x 131472 page from 289 bytes: refused before its page is allocated.
        QCOMPARE(int(r.status), int(FX_DecodeStatus::LimitExceeded));
        QVERIFY(r.data.empty());
    } else if (name == "decode_jbig2-slow-symbol-dictionary") {
        // A symbol dictionary declaring tens of millions of symbol pixels in 200 bytes, each
        // decoded by a coder skewed to need almost no data: refused at the dictionary budget.
        QCOMPARE(int(r.status), int(FX_DecodeStatus::Truncated));
    } else if (name == "decode_jpx-slow") {
        // 1,778 tiles of 64 x 64 in 202 bytes: only the tile rows the data can hold are decoded,
        // the rest of the image stays zero, and the image is marked as cut short.
        QCOMPARE(int(r.status), int(FX_DecodeStatus::Truncated));
        QCOMPARE(r.image.width, 128);
        QCOMPARE(r.image.height, 56896);
        const size_t heldRows = (202 / 14 + 1) / 2 * 64;
        QVERIFY(r.data.size() == size_t(128) * 56896);
        for (size_t i = heldRows * 128; i < r.data.size(); ++i) {
            if (r.data[i])
                QFAIL(qPrintable(QString("sample %1 below the held tile rows is not zero").arg(i)));
        }
    }
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fx_fuzzregressions.moc"
