// Reading certificate security dictionaries: cipher and key length readings, their bounds, and
// the owner flag. Envelopes are made for recipient B with our own envelope code.
#include <QtTest>

#include "engine/parser/cpdf_objects.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "platform/crypto/cms.h"
#include "tests/engine_ext/security/crypto_fixture.h"

using namespace crypto_fixture;

// Builds certificate security dictionaries in memory and checks what the handler makes of them,
// with no PDF file involved. initTestCase seals one envelope, and Dict wraps that same envelope in
// a new dictionary on each call, so the cases differ only in version, method and lengths. The
// table cases go through InitWithDictionary and then GetCryptInfo, while the others damage a
// dictionary or raise the access of an opened one. The recipient has to be installed first,
// because the handler is given nothing but the dictionary and must find the matching identity by
// itself.
class TestPublicKeyHandler : public QObject {
    Q_OBJECT
private:
    CertificateAuthority m_Ca;
    QByteArray m_Envelope;

    // A length of 0 leaves that Length entry out, so the handler's own defaults can be tested. The
    // parts are filled from the inside out: each std::move empties the local pointer, so nothing
    // can be added through it afterwards.
    std::unique_ptr<CPDF_Dictionary> Dict(int v, const char* method, int filterLength, int dictLength) {
        auto recipients = std::make_unique<CPDF_Array>();
        // The size is passed along because the envelope is binary and may hold zero bytes.
        recipients->Add(std::make_unique<CPDF_String>(CFX_ByteString(m_Envelope.constData(), m_Envelope.size()), true));
        auto filter = std::make_unique<CPDF_Dictionary>();
        filter->SetAtName("CFM", method);
        if (filterLength)
            filter->SetAtInteger("Length", filterLength);
        filter->SetAt("Recipients", std::move(recipients));
        auto cf = std::make_unique<CPDF_Dictionary>();
        cf->SetAt("DefaultCryptFilter", std::move(filter));
        auto dict = std::make_unique<CPDF_Dictionary>();
        dict->SetAtName("Filter", "Adobe.PubSec");
        dict->SetAtName("StmF", "DefaultCryptFilter");
        dict->SetAtName("StrF", "DefaultCryptFilter");
        dict->SetAtInteger("V", v);
        if (dictLength)
            dict->SetAtInteger("Length", dictLength);
        dict->SetAt("CF", std::move(cf));
        return dict;
    }

private slots:
    void initTestCase() {
        if (!HaveProgram("openssl"))
            QSKIP("openssl is not installed");
        QVERIFY2(m_Ca.Create(), qPrintable(m_Ca.Error()));
        QVERIFY(m_Ca.Install("recipB"));
        QByteArray content(20, '\x5a');
        // The permissions follow the 20 seed bytes, high byte first: 0xFFFFF0C0 read as a signed
        // 32-bit number is -3904, the value the cases expect back.
        content.append(QByteArray::fromHex("FFFFF0C0"));
        m_Envelope = CmsEncryptEnvelope(content, CryptoCertificate::FromFile(m_Ca.File("recipB.pem")));
        QVERIFY(!m_Envelope.isEmpty());
    }

    void readings_data() {
        QTest::addColumn<int>("v");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("filterLength");
        QTest::addColumn<int>("dictLength");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("cipher");
        QTest::addColumn<int>("keyLength");
        QTest::newRow("V2 method is RC4") << 4 << QByteArray("V2") << 16 << 0 << true << int(FXCIPHER_RC4) << 16;
        QTest::newRow("filter length in bytes") << 4 << QByteArray("AESV2") << 16 << 0 << true << int(FXCIPHER_AES) << 16;
        // A Length may count bytes or bits: 16 in the row above and 128 here must both come out as
        // a 16-byte key.
        QTest::newRow("filter length in bits") << 4 << QByteArray("AESV2") << 128 << 0 << true << int(FXCIPHER_AES) << 16;
        QTest::newRow("V4 falls back to 128") << 4 << QByteArray("AESV2") << 0 << 0 << true << int(FXCIPHER_AES) << 16;
        // The filter's Length of 5 must not shrink the key: version 5 gives 32 bytes here.
        QTest::newRow("V5 ignores the filter") << 5 << QByteArray("AESV3") << 5 << 0 << true << int(FXCIPHER_AES) << 32;
        QTest::newRow("RC4 40 bits") << 4 << QByteArray("V2") << 40 << 0 << true << int(FXCIPHER_RC4) << 5;
        // From this row on the dictionary is refused. The test returns before it reads the last
        // two columns, so their zeros are never compared.
        QTest::newRow("too short") << 4 << QByteArray("V2") << 4 << 0 << false << 0 << 0;
        QTest::newRow("too long") << 5 << QByteArray("AESV3") << 0 << 512 << false << 0 << 0;
        QTest::newRow("AES with a 24-byte key") << 4 << QByteArray("AESV2") << 24 << 0 << false << 0 << 0;
        // A SHA-1 digest has 20 bytes, fewer than the 32 asked for, so the key cannot be cut from
        // it.
        QTest::newRow("V4 SHA-1 cannot give 32 bytes") << 4 << QByteArray("V2") << 32 << 0 << false << 0 << 0;
    }
    void readings() {
        QFETCH(int, v);
        QFETCH(QByteArray, method);
        QFETCH(int, filterLength);
        QFETCH(int, dictLength);
        QFETCH(bool, opens);
        QFETCH(int, cipher);
        QFETCH(int, keyLength);
        std::unique_ptr<CPDF_Dictionary> dict = Dict(v, method.constData(), filterLength, dictLength);
        CPDF_PublicKeyHandler handler;
        QCOMPARE(handler.InitWithDictionary(dict.get()), opens);
        if (!opens)
            return;
        int c = 0, len = 0;
        const uint8_t* key = nullptr;
        QVERIFY(handler.GetCryptInfo(c, key, len));
        QCOMPARE(c, cipher);
        QCOMPARE(len, keyLength);
        QCOMPARE(handler.GetPermissions(), -3904);
        // Opening an envelope gives the recipient its permissions, not owner rights.
        QVERIFY(!handler.IsOwner());
        QVERIFY(handler.GetPublicKeyHandler() == &handler);
        QVERIFY(!handler.GetStandardHandler());
    }

    // One handler takes the broken dictionaries in turn. Each starts as a fresh Dict of a kind
    // that opens when left alone, so the damage is the only cause for refusal.
    void missingPiecesFail() {
        CPDF_PublicKeyHandler handler;
        QVERIFY(!handler.InitWithDictionary(nullptr));
        std::unique_ptr<CPDF_Dictionary> dict = Dict(5, "AESV3", 0, 0);
        dict->GetDictBy("CF")->GetDictBy("DefaultCryptFilter")->RemoveAt("Recipients");
        QVERIFY(!handler.InitWithDictionary(dict.get()));
        dict = Dict(5, "AESV3", 0, 0);
        dict->RemoveAt("CF");
        QVERIFY(!handler.InitWithDictionary(dict.get()));
        // Garbage in place of an envelope.
        dict = Dict(5, "AESV3", 0, 0);
        auto junk = std::make_unique<CPDF_Array>();
        junk->Add(std::make_unique<CPDF_String>(CFX_ByteString("\x30\x80\x06\x09junk"), true));
        dict->GetDictBy("CF")->GetDictBy("DefaultCryptFilter")->SetAt("Recipients", std::move(junk));
        QVERIFY(!handler.InitWithDictionary(dict.get()));
    }

    void ownerAccessKeepsKeyAndPermissions() {
        std::unique_ptr<CPDF_Dictionary> dict = Dict(5, "AESV3", 0, 0);
        CPDF_PublicKeyHandler handler;
        QVERIFY(!handler.IsOwner());
        QVERIFY(handler.InitWithDictionary(dict.get()));
        int c = 0, len = 0;
        const uint8_t* key = nullptr;
        handler.GetCryptInfo(c, key, len);
        // A deep copy, since key points at memory the test does not own; comparing pointers later
        // would prove nothing about the bytes.
        const QByteArray before(reinterpret_cast<const char*>(key), len);
        handler.SetOwnerAccess();
        QVERIFY(handler.IsOwner());
        handler.GetCryptInfo(c, key, len);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(key), len), before);
        QCOMPARE(handler.GetPermissions(), -3904);
    }
};

QTEST_GUILESS_MAIN(TestPublicKeyHandler)
#include "tst_publickeyhandler.moc"
