/*
 * Checks the crypto building blocks against known answers and against each other: RC4, the
 * digests, AES in CBC mode, the per-object key derivation, the object cipher built on these, and
 * the random source. Each function ending in _data fills a table, and the slot of the same name
 * runs once per row and reads its columns with QFETCH. Results are mostly compared as hex, so that
 * a failure prints readable text. The slots share no state, so each can run alone. Several of them
 * feed the same input whole and in pieces, because callers may rely on state being carried from
 * one call to the next.
 */
#include <QtTest>

#include "engine/crypto/cryptoaescontext.h"
#include "engine/crypto/fx_crypt.h"
#include "engine/crypto/fx_objectcipher.h"

namespace {

// Takes a zero-terminated hex literal. The result is built from a known size, so it may contain
// zero bytes, as the IV in aesCbc does.
std::string FromHex(const char* hex) {
    return QByteArray::fromHex(hex).toStdString();
}

// Passes the size explicitly, because cipher and digest output may hold zero bytes that would end
// a C string early.
QByteArray ToHex(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<int>(bytes.size())).toHex();
}

}  // namespace

class TestCryptoPrimitives : public QObject {
    Q_OBJECT
private slots:
    void rc4_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipherHex");
        QTest::newRow("Key") << QByteArray("Key") << QByteArray("Plaintext")
                             << QByteArray("bbf316e8d940af0ad3");
        QTest::newRow("Wiki") << QByteArray("Wiki") << QByteArray("pedia") << QByteArray("1021bf0420");
        QTest::newRow("Secret") << QByteArray("Secret") << QByteArray("Attack at dawn")
                                << QByteArray("45a01f645fc35b383552544b9bf5");
    }
    void rc4() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipherHex);
        const std::string out = CFX_RC4::Apply(key.toStdString(), plain.toStdString());
        QCOMPARE(ToHex(out), cipherHex);
        // The key stream continues across calls.
        CFX_RC4 rc4(reinterpret_cast<const uint8_t*>(key.constData()), key.size());
        // Process works in place, so the split run needs its own copy of the plain text.
        std::string split = plain.toStdString();
        rc4.Process(reinterpret_cast<uint8_t*>(&split[0]), 2);
        // Each row's plain text must have at least 2 bytes, or size() - 2 wraps around to a huge
        // count. The shortest row, "pedia", leaves 3. If the key stream restarted here, its first
        // byte would be used again on the third plain byte and the result would differ.
        rc4.Process(reinterpret_cast<uint8_t*>(&split[2]), split.size() - 2);
        QCOMPARE(ToHex(split), cipherHex);
    }

    void digests_data() {
        // The kind travels as an int, so the enum needs no registration with Qt's meta-type
        // system. Every expected value is the digest of "abc".
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("md5") << int(FX_DigestKind::MD5) << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("sha1") << int(FX_DigestKind::SHA1)
                              << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
        QTest::newRow("sha256") << int(FX_DigestKind::SHA256)
                                << QByteArray(
                                       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("sha384") << int(FX_DigestKind::SHA384)
                                << QByteArray(
                                       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
                                       "8086072ba1e7cc2358baeca134c825a7");
        QTest::newRow("sha512") << int(FX_DigestKind::SHA512)
                                << QByteArray(
                                       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    }
    void digests() {
        QFETCH(int, kind);
        QFETCH(QByteArray, hex);
        const auto k = static_cast<FX_DigestKind>(kind);
        QCOMPARE(ToHex(CFX_Digest::Hash(k, std::string("abc"))), hex);
        CFX_Digest d(k);
        d.Update("a", 1);
        d.Update(std::string("bc"));
        QCOMPARE(ToHex(d.Finish()), hex);
        // Two hex digits stand for one byte: MD5 gives 16 bytes, so the row must hold 32 digits.
        QCOMPARE(CFX_Digest::SizeOf(k) * 2, size_t(hex.size()));
    }

    // NIST SP 800-38A, F.2.1 and F.2.5 (CBC, four blocks).
    void aesCbc_data() {
        QTest::addColumn<QByteArray>("keyHex");
        QTest::addColumn<QByteArray>("cipherHex");
        QTest::newRow("aes128") << QByteArray("2b7e151628aed2a6abf7158809cf4f3c")
                                << QByteArray(
                                       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
        QTest::newRow("aes256") << QByteArray(
                                       "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
                                << QByteArray(
                                       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    }
    void aesCbc() {
        QFETCH(QByteArray, keyHex);
        QFETCH(QByteArray, cipherHex);
        const std::string key = FromHex(keyHex.constData());
        const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
        const std::string plain = FromHex(
            "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

        CryptoAesContext aes;
        // The length of the row's key selects the AES variant: 32 hex digits make 16 bytes, 64
        // make 32 bytes.
        QVERIFY(aes.SetKey(16, reinterpret_cast<const uint8_t*>(key.data()), key.size()));
        aes.SetIV(reinterpret_cast<const uint8_t*>(iv.data()));
        // The chain continues across calls of different sizes.
        std::string out(plain.size(), '\0');
        auto* o = reinterpret_cast<uint8_t*>(&out[0]);
        auto* p = reinterpret_cast<const uint8_t*>(plain.data());
        QVERIFY(aes.Encrypt(o, p, 16));
        // 16 + 48 bytes make up the four blocks. CBC mixes each plain block with the cipher block
        // before it, so this call must start from the last cipher block of the call above, not
        // from the IV.
        QVERIFY(aes.Encrypt(o + 16, p + 16, 48));
        QCOMPARE(ToHex(out), cipherHex);

        // Decrypt in place, switching direction after SetIV.
        aes.SetIV(reinterpret_cast<const uint8_t*>(iv.data()));
        // With input and output in the same buffer, each cipher block must be kept before it is
        // overwritten, since it is needed to recover the block after it.
        QVERIFY(aes.Decrypt(o, o, 32));
        QVERIFY(aes.Decrypt(o + 32, o + 32, 32));
        QCOMPARE(ToHex(out), ToHex(plain));

        // Without a key nothing is changed and failure is reported.
        CryptoAesContext none;
        // The target starts as sixteen 'x' and must end up equal to the input: a context without a
        // key copies the data through and returns false.
        std::string copy(16, 'x');
        QVERIFY(!none.Encrypt(reinterpret_cast<uint8_t*>(&copy[0]),
                              reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16));
        QCOMPARE(copy, std::string("0123456789abcdef"));
    }

    void objectKeys() {
        const std::string key5 = FromHex("0102030405");
        // RC4 keys are key length + 5 bytes, AES-128 keys 16 bytes, AES-256 uses the file key.
        QCOMPARE(PDF_ObjectKey(FX_CipherKind::RC4, key5, 7, 0).size(), size_t(10));
        // 16 + 5 would be 21 bytes, but the key is capped at 16, the size of an MD5 digest.
        QCOMPARE(PDF_ObjectKey(FX_CipherKind::RC4, std::string(16, 'k'), 7, 0).size(), size_t(16));
        QCOMPARE(PDF_ObjectKey(FX_CipherKind::AES, std::string(16, 'k'), 7, 0).size(), size_t(16));
        // File key and object number are the same here. The keys differ because the PDF standard
        // adds fixed salt bytes to the hash input for AES.
        QVERIFY(PDF_ObjectKey(FX_CipherKind::AES, std::string(16, 'k'), 7, 0) !=
                PDF_ObjectKey(FX_CipherKind::RC4, std::string(16, 'k'), 7, 0));
        QCOMPARE(PDF_ObjectKey(FX_CipherKind::AES, std::string(32, 'k'), 7, 0), std::string(32, 'k'));
        // With kFX_NoObjectNumber the file key comes back as it is, without hashing.
        QCOMPARE(PDF_ObjectKey(FX_CipherKind::RC4, key5, kFX_NoObjectNumber, 0), key5);
        // Object and generation numbers are mixed in.
        QVERIFY(PDF_ObjectKey(FX_CipherKind::RC4, key5, 7, 0) !=
                PDF_ObjectKey(FX_CipherKind::RC4, key5, 7, 1));
        // Traces the derivation for object 1, generation 0: the number as three bytes, low byte
        // first (01 00 00), then the generation as two (00 00). The first 5 + 5 = 10 digest bytes
        // are the key. The literal needs its explicit length 5, or it would end at the first zero
        // byte.
        QCOMPARE(ToHex(PDF_ObjectKey(FX_CipherKind::RC4, key5, 1, 0)),
                 ToHex(CRYPT_MD5(key5 + std::string("\x01\x00\x00\x00\x00", 5)).substr(0, 10)));
    }

    void objectCipherRoundTrip_data() {
        QTest::addColumn<int>("cipher");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunk");
        for (int cipher : {1, 2}) {
            // The sizes lie around the 16-byte AES block, where padding and buffering change:
            // empty, one short of a block, exact, one over, two blocks and many.
            for (int size : {0, 1, 15, 16, 17, 32, 1000}) {
                for (int chunk : {1, 7, 16, 4096}) {
                    QTest::addRow("c%d-n%d-k%d", cipher, size, chunk) << cipher << size << chunk;
                }
            }
        }
    }
    void objectCipherRoundTrip() {
        QFETCH(int, cipher);
        QFETCH(int, size);
        QFETCH(int, chunk);
        const auto kind = static_cast<FX_CipherKind>(cipher);
        const std::string key = PDF_ObjectKey(kind, std::string(16, 'K'), 12, 0);
        std::string plain(size, '\0');
        // Gives 3, 10, 17 and so on, repeating only after 256 bytes, so a lost or swapped block
        // shows up in the comparison.
        for (int i = 0; i < size; ++i)
            plain[i] = static_cast<char>(i * 7 + 3);

        std::string encrypted;
        QVERIFY(CFX_ObjectCipher::Run(kind, key, true, plain, &encrypted));
        // EncryptedSize must be exact, not an upper bound. For AES it covers the IV and the
        // padding: 15 plain bytes become 32, and 16 become 48, as a full block gains a whole block
        // of padding.
        QCOMPARE(encrypted.size(), CFX_ObjectCipher::EncryptedSize(kind, plain.size()));
        if (kind == FX_CipherKind::AES) {
            // Two encryptions differ (fresh IV), both decrypt.
            std::string again;
            QVERIFY(CFX_ObjectCipher::Run(kind, key, true, plain, &again));
            QVERIFY(again != encrypted);
        }

        // Streamed decryption in pieces gives the plain text back.
        CFX_ObjectCipher dec(kind, key, false);
        std::string decrypted;
        // Chunks of 1 or 7 bytes do not line up with AES blocks, so Update has to hold back
        // partial blocks between calls. It appends to its output. With empty RC4 data the loop
        // does not run and Finish alone must succeed.
        for (size_t pos = 0; pos < encrypted.size(); pos += chunk) {
            const size_t n = std::min<size_t>(chunk, encrypted.size() - pos);
            QVERIFY(dec.Update(reinterpret_cast<const uint8_t*>(encrypted.data()) + pos, n, &decrypted));
        }
        QVERIFY(dec.Finish(&decrypted));
        QCOMPARE(ToHex(decrypted), ToHex(plain));

        // Streamed encryption in pieces decrypts too.
        CFX_ObjectCipher enc(kind, key, true);
        // This is not compared with the earlier cipher text, because AES draws a new IV for each
        // encryption. Only decrypting it can show that it is right.
        std::string streamed;
        for (size_t pos = 0; pos < plain.size(); pos += chunk)
            QVERIFY(enc.Update(reinterpret_cast<const uint8_t*>(plain.data()) + pos,
                               std::min<size_t>(chunk, plain.size() - pos), &streamed));
        QVERIFY(enc.Finish(&streamed));
        std::string back;
        QVERIFY(CFX_ObjectCipher::Run(kind, key, false, streamed, &back));
        QCOMPARE(ToHex(back), ToHex(plain));
    }

    void aesDecryptIsTolerant() {
        const std::string key(16, 'a');
        const uint8_t iv[16] = {};
        // 32 plain bytes whose last byte (0x41) is no valid padding: nothing is stripped.
        const std::string plain(32, 'A');
        // The data starts with the IV that was used to encrypt, since decryption takes its first
        // 16 bytes as the IV.
        std::string data = std::string(16, '\0') + CryptoAesContext::EncryptCBC(key, iv, plain);
        // Reused below without clearing: Run replaces the content of its output, while Update and
        // Finish append.
        std::string out;
        QVERIFY(CFX_ObjectCipher::Run(FX_CipherKind::AES, key, false, data, &out));
        QCOMPARE(out, plain);
        // A trailing partial block is dropped.
        QVERIFY(CFX_ObjectCipher::Run(FX_CipherKind::AES, key, false, data + "xyz", &out));
        QCOMPARE(out, plain);
        // Shorter than an IV: empty output, no failure.
        QVERIFY(CFX_ObjectCipher::Run(FX_CipherKind::AES, key, false, std::string(9, 'z'), &out));
        QVERIFY(out.empty());
        // Exactly one IV and no cipher block after it also counts as empty data.
        QVERIFY(CFX_ObjectCipher::Run(FX_CipherKind::AES, key, false, std::string(16, 'z'), &out));
        QVERIFY(out.empty());
    }

    void randomBytes() {
        const std::string a = CRYPT_RandomString(32);
        const std::string b = CRYPT_RandomString(32);
        QCOMPARE(a.size(), size_t(32));
        // Two equal draws of 32 random bytes are too unlikely to make this test fail by chance.
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(TestCryptoPrimitives)
#include "tst_crypto_primitives.moc"
