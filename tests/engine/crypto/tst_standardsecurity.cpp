// Checks the standard security handler's algorithms against files encrypted by qpdf, and files
// encrypted with our creation side against qpdf.
#include <QtTest>

#include "engine/crypto/fx_objectcipher.h"
#include "engine/crypto/fx_standardsecurity.h"
#include "tests/engine/crypto/qpdf_fixture.h"

using namespace qpdf_fixture;

namespace {

// Turns the /Encrypt dictionary from qpdf's JSON into the input of our checks. /OE, /UE and /Perms
// are absent in the older revisions and then become empty strings. A missing /EncryptMetadata
// means true, as in the PDF standard.
CPDF_StandardEncryptParams ParamsFrom(const EncryptInfo& info) {
    CPDF_StandardEncryptParams p;
    const QJsonObject& e = info.encrypt;
    p.revision = e.value("/R").toInt();
    p.permissions = static_cast<int32_t>(e.value("/P").toDouble());
    // The key length is in bytes, while /Length is in bits: 128 gives 16. Revision 2 is fixed at 5
    // bytes and revisions from 5 on at 32, whatever /Length says. Without /Length the default of
    // 40 bits gives 5.
    p.keyLength = p.revision <= 2 ? 5 : p.revision >= 5 ? 32 : e.value("/Length").toInt(40) / 8;
    p.encryptMetadata = e.value("/EncryptMetadata").toBool(true);
    p.ownerValue = JsonBytes(e.value("/O"));
    p.userValue = JsonBytes(e.value("/U"));
    p.ownerKey = JsonBytes(e.value("/OE"));
    p.userKey = JsonBytes(e.value("/UE"));
    p.perms = JsonBytes(e.value("/Perms"));
    p.fileId = info.id0;
    return p;
}

// Tries each byte form the password can take for this revision and stops at the first that opens
// the file. The flag owner selects which of the two passwords is tested. The key may be null when
// only the answer matters.
bool CheckAny(const CPDF_StandardEncryptParams& p, const QString& password, bool owner, std::string* key) {
    for (const std::string& candidate : PDF_PasswordCandidates(password.toUtf8().toStdString(), p.revision)) {
        if (owner ? PDF_CheckOwnerPassword(p, candidate, key) : PDF_CheckUserPassword(p, candidate, key))
            return true;
    }
    return false;
}

QByteArray Hex(const std::string& s) {
    return QByteArray(s.data(), static_cast<int>(s.size())).toHex();
}

// Writes binary data as a PDF hex string, so that parentheses, backslashes and line ends in it
// need no escaping.
QByteArray PdfHex(const std::string& s) {
    return "<" + Hex(s) + ">";
}

}  // namespace

// Tests in both directions: qpdfFiles lets qpdf encrypt and our code open, createdFilesOpenInQpdf
// the reverse. An error made alike in our creating and checking code would pass a round trip, but
// not a comparison with qpdf.
class TestStandardSecurity : public QObject {
    Q_OBJECT
private:
    // Holds the files of all rows and is deleted with the test object.
    QTemporaryDir m_Dir;
    // Path of the unencrypted document, written once in initTestCase and only read afterwards.
    QString m_Plain;

private slots:
    void initTestCase() {
        // Skipping in initTestCase makes QtTest skip all other test functions too, including those
        // that do not run qpdf.
        if (!HaveQpdf())
            QSKIP("qpdf is not installed");
        QVERIFY(m_Dir.isValid());
        m_Plain = m_Dir.filePath("plain.pdf");
        QVERIFY(WriteFile(m_Plain, PlainPdf()));
        // Proves that the handwritten document is well formed before it is encrypted, so that a
        // wrong offset fails here and not in every row.
        QVERIFY(RunQpdf({"--check", m_Plain}));
    }

    void padding() {
        QCOMPARE(PDF_PadPassword("").size(), size_t(32));
        QCOMPARE(PDF_PadPassword(""), PDF_PasswordPadding());
        // The padding is appended from its beginning: "ab" is followed by its first 30 bytes, and
        // the first two of them are checked here.
        QCOMPARE(PDF_PadPassword("ab").substr(0, 4), std::string("ab") + PDF_PasswordPadding().substr(0, 2));
        // Longer passwords are cut to 32 bytes and get no padding.
        QCOMPARE(PDF_PadPassword(std::string(40, 'x')), std::string(32, 'x'));
    }

    void passwordCandidates() {
        // "pä" in UTF-8: below revision 5 the bytes as given, then the Latin-1 form.
        const std::string utf8 = "p\xC3\xA4";
        auto low = PDF_PasswordCandidates(utf8, 3);
        QCOMPARE(low.size(), size_t(2));
        // The two UTF-8 bytes C3 A4 become the single byte E4.
        QCOMPARE(low[1], std::string("p\xE4"));
        // Text outside Latin-1 has no Latin-1 form.
        QCOMPARE(PDF_PasswordCandidates("\xD0\xBF", 4).size(), size_t(1));
        // From revision 5 on: UTF-8, Latin-1 input converted, cut at 127 bytes.
        QCOMPARE(PDF_PasswordCandidates(utf8, 6), std::vector<std::string>{utf8});
        // A lone E4 is not valid UTF-8, so the input is taken as Latin-1 and gives the same single
        // candidate as the UTF-8 spelling.
        QCOMPARE(PDF_PasswordCandidates("p\xE4", 6), std::vector<std::string>{utf8});
        QCOMPARE(PDF_PasswordCandidates(std::string(200, 'a'), 5)[0].size(), size_t(127));
    }

    void qpdfFiles_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("aes");
        QTest::addColumn<bool>("cleartextMetadata");
        QTest::addColumn<bool>("forceR5");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("owner");
        // The revision qpdf is expected to write for these options: 2 for 40 bits, 3 for 128 bits
        // with RC4, 4 with AES, and 6 for 256 bits unless R5 is forced.
        QTest::addColumn<int>("revision");
        QTest::newRow("rc4-40") << 40 << false << false << false << "user"
                                << "owner" << 2;
        QTest::newRow("rc4-128") << 128 << false << false << false << "user"
                                 << "owner" << 3;
        QTest::newRow("aes-128") << 128 << true << false << false << "user"
                                 << "owner" << 4;
        QTest::newRow("aes-128-clear-metadata") << 128 << true << true << false << "user"
                                                << "owner" << 4;
        QTest::newRow("aes-256") << 256 << true << false << false << "user"
                                 << "owner" << 6;
        QTest::newRow("aes-256-clear-metadata") << 256 << true << true << false << "u"
                                                << "o" << 6;
        QTest::newRow("aes-256-r5") << 256 << true << false << true << "user"
                                    << "owner" << 5;
        QTest::newRow("empty-user-rc4") << 128 << false << false << false << ""
                                        << "owner" << 3;
        QTest::newRow("empty-user-aes256") << 256 << true << false << false << ""
                                           << "owner" << 6;
        QTest::newRow("latin1-rc4-128") << 128 << false << false << false << QString::fromUtf8("pässwort")
                                        << QString::fromUtf8("Öwner") << 3;
        QTest::newRow("unicode-aes-256") << 256 << true << false << false << QString::fromUtf8("пароль")
                                         << QString::fromUtf8("владелец") << 6;
        // Both passwords exceed the 32 bytes that count below revision 5, so the row passes only
        // if our side cuts them as qpdf does.
        QTest::newRow("long-rc4-40") << 40 << false << false << false << QString(40, 'L') << QString(50, 'M')
                                     << 2;
    }
    void qpdfFiles() {
        QFETCH(int, bits);
        QFETCH(bool, aes);
        QFETCH(bool, cleartextMetadata);
        QFETCH(bool, forceR5);
        QFETCH(QString, user);
        QFETCH(QString, owner);
        QFETCH(int, revision);

        // The row's name keeps the files of different rows apart in the shared folder.
        const QString path = m_Dir.filePath(QString("enc-%1.pdf").arg(QTest::currentDataTag()));
        EncryptCase c{bits, aes, cleartextMetadata, forceR5, user, owner};
        QVERIFY(Encrypt(m_Plain, path, c));
        EncryptInfo info;
        QVERIFY(ReadEncryptInfo(path, owner, &info));
        const CPDF_StandardEncryptParams p = ParamsFrom(info);
        QCOMPARE(p.revision, revision);

        std::string key;
        QVERIFY(CheckAny(p, user, false, &key));
        QCOMPARE(Hex(key), Hex(info.fileKey));
        // Cleared so that the key left by the user check cannot make the owner check pass.
        key.clear();
        QVERIFY(CheckAny(p, owner, true, &key));
        QCOMPARE(Hex(key), Hex(info.fileKey));

        QVERIFY(!CheckAny(p, "wrong", false, nullptr));
        QVERIFY(!CheckAny(p, "wrong", true, nullptr));
        // The two passwords differ in every row, so the user password must not be accepted as the
        // owner's.
        QVERIFY(!CheckAny(p, user, true, nullptr));
        // In rows with an empty user password the empty string is the right one, so it cannot
        // serve as a wrong password there.
        if (!user.isEmpty())
            QVERIFY(!CheckAny(p, "", false, nullptr));

        if (revision >= 5) {
            int32_t perms = 0;
            bool encryptMetadata = !cleartextMetadata;
            // From revision 5 on, /Perms is an encrypted copy of the permissions and the metadata
            // flag. It is read with the file key and must agree with /P.
            QVERIFY(PDF_ReadPerms(p, info.fileKey, &perms, &encryptMetadata));
            QCOMPARE(perms, p.permissions);
            QCOMPARE(encryptMetadata, !cleartextMetadata);
            // A wrong file key must be noticed, not return random permissions.
            QVERIFY(!PDF_ReadPerms(p, std::string(32, 'x'), &perms, nullptr));
        } else {
            // /O and /U are deterministic below revision 5: recompute them from the passwords.
            const auto userBytes = PDF_PasswordCandidates(user.toUtf8().toStdString(), revision).back();
            // back() picks the Latin-1 form where there is one, so "Öwner" goes in with one byte
            // for its first letter. Plain ASCII has the same bytes in both forms.
            const auto ownerBytes = PDF_PasswordCandidates(owner.toUtf8().toStdString(), revision).back();
            QCOMPARE(Hex(PDF_ComputeOwnerValue(revision, p.keyLength, ownerBytes, userBytes)),
                     Hex(p.ownerValue));
            // From revision 3 on only the first 16 bytes of /U carry a value; the PDF standard
            // leaves the rest as arbitrary padding. Revision 2 uses all 32.
            const size_t compared = revision == 2 ? 32 : 16;
            QCOMPARE(Hex(PDF_ComputeUserValue(p, info.fileKey).substr(0, compared)),
                     Hex(p.userValue.substr(0, compared)));
        }
    }

    // Files encrypted by our creation side and per-object ciphers open in qpdf with both
    // passwords and give back the plain content.
    void createdFilesOpenInQpdf_data() {
        QTest::addColumn<int>("revision");
        QTest::addColumn<bool>("encryptMetadata");
        QTest::newRow("r2") << 2 << true;
        QTest::newRow("r3") << 3 << true;
        QTest::newRow("r4") << 4 << true;
        QTest::newRow("r4-clear-metadata") << 4 << false;
        QTest::newRow("r6") << 6 << true;
        QTest::newRow("r6-clear-metadata") << 6 << false;
    }
    void createdFilesOpenInQpdf() {
        QFETCH(int, revision);
        QFETCH(bool, encryptMetadata);
        // Has to be the same in p.fileId and in the trailer's /ID, because below revision 5 the
        // file key is derived from it.
        const std::string id = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0").toStdString();

        CPDF_StandardEncryptParams p;
        p.revision = revision;
        p.keyLength = revision == 2 ? 5 : 16;
        // Must equal the /P written into the dictionary below, since qpdf uses that value when it
        // derives or verifies the key.
        p.permissions = -3904;
        p.encryptMetadata = encryptMetadata;
        p.fileId = id;
        std::string fileKey;
        // Fills p with the password values that are later written into the dictionary, and returns
        // the file key that encrypts the objects.
        QVERIFY(PDF_CreateStandardEncryption(&p, "us\xC3\xA9r", "owner", &fileKey));
        // For revision 6 the key has 32 bytes although keyLength was set to 16 above.
        QCOMPARE(fileKey.size(), size_t(revision == 2 ? 5 : revision == 6 ? 32 : 16));

        // Our own checks accept both passwords and give the same key.
        std::string key;
        // The password goes in as the same bytes used for creation, without the candidate forms
        // that CheckAny tries.
        QVERIFY(PDF_CheckUserPassword(p, "us\xC3\xA9r", &key));
        QCOMPARE(Hex(key), Hex(fileKey));
        QVERIFY(PDF_CheckOwnerPassword(p, "owner", &key));
        QCOMPARE(Hex(key), Hex(fileKey));

        const FX_CipherKind cipher = revision >= 4 ? FX_CipherKind::AES : FX_CipherKind::RC4;
        // The key depends on the object number, so objnum must be the object's place in objs
        // below, counted from 1. A wrong number gives data that qpdf decrypts to garbage.
        auto encryptFor = [&](uint32_t objnum, const std::string& data) {
            std::string out;
            CFX_ObjectCipher::Run(cipher, PDF_ObjectKey(cipher, fileKey, objnum, 0), true, data, &out);
            return QByteArray(out.data(), static_cast<int>(out.size()));
        };
        const std::string metadata = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";

        QByteArray encrypt = "<< /Filter /Standard /R " + QByteArray::number(revision) + " /P -3904";
        // /Length of the dictionary counts bits, while /Length inside /StdCF counts bytes: 128 and
        // 16 describe the same key.
        switch (revision) {
            case 2:
                encrypt += " /V 1 /Length 40";
                break;
            case 3:
                encrypt += " /V 2 /Length 128";
                break;
            case 4:
                encrypt +=
                    " /V 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /AuthEvent /DocOpen /Length 16 >> >>"
                    " /StmF /StdCF /StrF /StdCF";
                break;
            default:
                encrypt +=
                    " /V 5 /Length 256 /CF << /StdCF << /CFM /AESV3 /AuthEvent /DocOpen /Length 32 >> >>"
                    " /StmF /StdCF /StrF /StdCF /OE " +
                    PdfHex(p.ownerKey) + " /UE " + PdfHex(p.userKey) + " /Perms " + PdfHex(p.perms);
        }
        // Written only when false, since the PDF standard takes a missing entry as true.
        if (!encryptMetadata)
            encrypt += " /EncryptMetadata false";
        encrypt += " /O " + PdfHex(p.ownerValue) + " /U " + PdfHex(p.userValue) + " >>";

        QVector<QByteArray> objs;
        // BuildPdf numbers objects by position, so the references here, the numbers given to
        // encryptFor and the trailer all depend on this order.
        objs << "<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >>";
        objs << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
        objs << StreamObject("", encryptFor(4, kContent()));
        objs << "<< /Title <" + encryptFor(5, kTitle()).toHex() + "> >>";
        // The strings of the /Encrypt dictionary stay unencrypted, because a reader needs them to
        // find the key in the first place.
        objs << encrypt;
        objs << StreamObject("/Type /Metadata /Subtype /XML",
                             encryptMetadata ? encryptFor(7, metadata) : QByteArray::fromStdString(metadata));
        const QByteArray pdf = BuildPdf(
            objs, "/Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [" + PdfHex(id) + " " + PdfHex(id) + "]");
        const QString path = m_Dir.filePath(QString("ours-%1.pdf").arg(QTest::currentDataTag()));
        QVERIFY(WriteFile(path, pdf));

        QByteArray out;
        int code = 0;
        QVERIFY2(RunQpdf({"--password=us\xC3\xA9r", "--check", path}, &out, &code), out.constData());
        QVERIFY(!out.contains("WARNING"));
        // The stream has no filter, so what qpdf prints is just the decrypted data and can be
        // compared byte for byte.
        QVERIFY(RunQpdf({"--password=us\xC3\xA9r", "--show-object=4", "--filtered-stream-data", path}, &out));
        QCOMPARE(out, QByteArray(kContent()));
        // Uses the owner password, so that both passwords are shown to decrypt content, and a
        // string as well as streams.
        QVERIFY(RunQpdf({"--password=owner", "--show-object=5", path}, &out));
        QVERIFY2(out.contains(kTitle()), out.constData());
        QVERIFY(RunQpdf({"--password=us\xC3\xA9r", "--show-object=7", "--filtered-stream-data", path}, &out));
        QCOMPARE(out.toStdString(), metadata);
        QVERIFY(RunQpdf({"--password=owner", "--show-encryption", path}, &out));
        // qpdf names the kind of password that matched, which shows that /O was accepted as an
        // owner entry.
        QVERIFY2(out.contains("Supplied password is owner password"), out.constData());
        // A file that opened with any password would pass all the checks above, so a wrong one
        // must be refused.
        QVERIFY(!RunQpdf({"--password=nope", "--check", path}, &out));
    }
};

QTEST_GUILESS_MAIN(TestStandardSecurity)
#include "tst_standardsecurity.moc"
