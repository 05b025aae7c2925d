// The standard security handler and crypto handler over the object model: files encrypted by
// qpdf open with both passwords and decrypt; dictionaries we create open in qpdf.
#include <QtTest>

#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"
#include "tests/engine/security/security_fixture.h"

using namespace qpdf_fixture;
using namespace security_fixture;

namespace {

// qpdf's JSON form of a direct object into our objects.
std::unique_ptr<CPDF_Object> FromJson(const QJsonValue& v) {
    if (v.isBool())
        return std::make_unique<CPDF_Boolean>(v.toBool());
    // Numbers become integers and a fraction would be cut off. That suits /Encrypt entries such as
    // /V, /R, /Length and a signed 32-bit /P.
    if (v.isDouble())
        return std::make_unique<CPDF_Number>(static_cast<int>(v.toDouble()));
    if (v.isString()) {
        const QString s = v.toString();
        // A leading slash marks a name in qpdf's JSON: "/Standard" becomes the name Standard. This
        // is tested first, because what remains is decoded as the bytes of a string.
        if (s.startsWith('/'))
            return std::make_unique<CPDF_Name>(CFX_ByteString(s.mid(1).toStdString()));
        return std::make_unique<CPDF_String>(CFX_ByteString(JsonBytes(v)));
    }
    if (v.isArray()) {
        auto a = std::make_unique<CPDF_Array>();
        for (const QJsonValue& e : v.toArray())
            a->Add(FromJson(e));
        return a;
    }
    if (v.isObject()) {
        auto d = std::make_unique<CPDF_Dictionary>();
        const QJsonObject o = v.toObject();
        // Keys carry the slash as well, so "/CF" is stored under CF. Values go through the same
        // function, which brings nested crypt filters along.
        for (auto it = o.begin(); it != o.end(); ++it)
            d->SetAt(CFX_ByteString(it.key().mid(1).toStdString()), FromJson(it.value()));
        return d;
    }
    // Reached by JSON null and by an undefined value.
    return std::make_unique<CPDF_Null>();
}

// A JSON object takes the dictionary branch of FromJson, which is what makes the static_cast
// valid. release() passes the ownership on to the new pointer, so nothing is freed twice.
std::unique_ptr<CPDF_Dictionary> DictFromJson(const QJsonObject& o) {
    std::unique_ptr<CPDF_Object> obj = FromJson(o);
    return std::unique_ptr<CPDF_Dictionary>(static_cast<CPDF_Dictionary*>(obj.release()));
}

// Minimal serialisation of the objects a test /Encrypt dictionary holds.
QByteArray Serialize(const CPDF_Object* obj) {
    // An absent element is written as null, so the array or dictionary around it stays well
    // formed.
    if (!obj)
        return "null";
    switch (obj->GetType()) {
        case CPDF_Object::BOOLEAN:
        case CPDF_Object::NUMBER:
            return QByteArray::fromStdString(obj->GetString().str());
        case CPDF_Object::NAME:
            // Written without # escapes, so this fits names of regular characters such as StdCF or
            // AESV2.
            return "/" + QByteArray::fromStdString(obj->GetString().str());
        case CPDF_Object::STRING:
            // Hex form needs no escaping for the binary bytes of entries such as /O and /U: a byte
            // 0x28, which is an opening parenthesis, becomes <28>.
            return "<" + QByteArray::fromStdString(obj->GetString().str()).toHex() + ">";
        case CPDF_Object::ARRAY: {
            QByteArray out = "[";
            const CPDF_Array* a = obj->AsArray();
            for (int i = 0; i < a->GetCount(); ++i)
                out += " " + Serialize(a->GetElement(i));
            return out + " ]";
        }
        case CPDF_Object::DICTIONARY: {
            QByteArray out = "<<";
            // Entries come out in the order the dictionary iterates them; nested values recurse,
            // so /CF with its filters is written in place.
            for (const auto& entry : *obj->AsDictionary())
                out +=
                    " /" + QByteArray::fromStdString(entry.first.str()) + " " + Serialize(entry.second.get());
            return out + " >>";
        }
        // Other kinds, streams among them, are not expected in an /Encrypt dictionary and turn
        // into null.
        default:
            return "null";
    }
}

// The raw bytes of stream object `objnum` in a file qpdf wrote without object streams.
QByteArray RawStreamData(const QByteArray& pdf, int objnum) {
    // The line break in front keeps object 4 from matching inside "14 0 obj". It also means that
    // the object has to start a line.
    const QByteArray head = "\n" + QByteArray::number(objnum) + " 0 obj";
    const int start = pdf.indexOf(head);
    if (start < 0)
        return QByteArray();
    // The blank is part of the search, so /Length1 does not match. The length has to be a direct
    // number, since just the digits that follow are read.
    const int lengthAt = pdf.indexOf("/Length ", start);
    // Takes the first "stream" after the object header, so the stream dictionary must not contain
    // that word itself.
    const int streamAt = pdf.indexOf("stream", start);
    if (lengthAt < 0 || streamAt < 0)
        return QByteArray();
    // Skips the eight characters of "/Length " to reach the first digit.
    int i = lengthAt + 8;
    int length = 0;
    while (i < pdf.size() && isdigit(static_cast<unsigned char>(pdf[i])))
        length = length * 10 + (pdf[i++] - '0');
    // Six characters for the keyword, then one line end, either CR LF or a single LF. The
    // encrypted bytes start right behind it, and skipping one byte too many or too few would spoil
    // the decryption.
    int data = streamAt + 6;
    if (pdf[data] == '\r')
        ++data;
    if (pdf[data] == '\n')
        ++data;
    return pdf.mid(data, length);
}

// The raw bytes of the first string in object `objnum` (literal or hex).
QByteArray RawStringIn(const QByteArray& pdf, int objnum) {
    const QByteArray head = "\n" + QByteArray::number(objnum) + " 0 obj";
    int i = pdf.indexOf(head);
    if (i < 0)
        return QByteArray();
    i += head.size();
    // Stops at "(" or at a "<" that is not doubled. For "<<" both characters are skipped, the
    // first by the inner step and the second by the outer one; otherwise the second would look
    // like the start of a hex string.
    while (i < pdf.size() && pdf[i] != '(' && !(pdf[i] == '<' && pdf[i + 1] != '<')) {
        if (pdf[i] == '<')
            ++i;
        ++i;
    }
    QByteArray out;
    if (pdf[i] == '<') {
        // With "<4869>" at position 0 the end is 5, so 5 - 0 - 1 = 4 digits are decoded, giving
        // "Hi".
        const int end = pdf.indexOf('>', i);
        return QByteArray::fromHex(pdf.mid(i + 1, end - i - 1));
    }
    // Counts the inner parentheses still open. Balanced ones belong to the text: "(a(b)c)" yields
    // a(b)c, and the string ends at the ")" met with depth 0.
    int depth = 0;
    for (++i; i < pdf.size(); ++i) {
        char c = pdf[i];
        if (c == '\\') {
            char n = pdf[++i];
            if (n >= '0' && n <= '7') {
                int v = 0;
                // Reads up to three octal digits: \101 gives 1, 8, 65, which is "A". Fewer digits
                // end at the first other character.
                for (int k = 0; k < 3 && pdf[i] >= '0' && pdf[i] <= '7'; ++k, ++i)
                    v = v * 8 + (pdf[i] - '0');
                // The loop stops one past the last digit; stepping back makes up for the increment
                // of the outer loop, which would otherwise swallow a character.
                --i;
                out += static_cast<char>(v);
            } else {
                switch (n) {
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    // A backslash before a line end continues the string on the next line and adds
                    // nothing; CR LF counts as one line end.
                    case '\r':
                        if (pdf[i + 1] == '\n')
                            ++i;
                        break;
                    case '\n':
                        break;
                    // Drops the backslash and keeps the character. This covers escaped
                    // parentheses, which therefore never change the depth, and the escaped
                    // backslash.
                    default:
                        out += n;
                }
            }
        } else if (c == '(') {
            ++depth;
            out += c;
        } else if (c == ')') {
            // Compares before it decrements, so the outermost ")" ends the loop and is not added
            // to the result.
            if (depth-- == 0)
                break;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// Turns a key into text, so that a failed comparison prints something readable; the bytes 01 and
// AB become "01ab".
QByteArray Hex(const uint8_t* key, int length) {
    return QByteArray(reinterpret_cast<const char*>(key), length).toHex();
}

// The least a public-key handler needs to be told apart from the standard one. It refuses OnInit
// and reports no key. handlerFactory uses it as it is; cryptFilters derives from it and overrides
// GetCryptInfo to supply a key of its own.
class FakePublicKeyHandler : public CPDF_SecurityHandler {
public:
    bool OnInit(CPDF_Parser*, CPDF_Dictionary*) override { return false; }
    int32_t GetPermissions() const override { return -1; }
    void SetOwnerAccess() override {}
    bool IsOwner() const override { return false; }
    bool GetCryptInfo(int&, const uint8_t*&, int&) const override { return false; }
    CPDF_PublicKeyHandler* GetPublicKeyHandler() override {
        // The result is good for a test against null and nothing more: the object is not a
        // CPDF_PublicKeyHandler, so the pointer must not be used to reach members.
        return reinterpret_cast<CPDF_PublicKeyHandler*>(this);
    }
};

// Has the form CPDF_SetPublicKeyHandlerFactory expects, so it can be installed by address.
std::unique_ptr<CPDF_SecurityHandler> MakeFake() {
    return std::make_unique<FakePublicKeyHandler>();
}

// Gives the dictionary one crypt filter, StdCF, for streams and strings; the filter.
CPDF_Dictionary* AddStdCF(CPDF_Dictionary* dict, const QByteArray& method, int lengthBytes) {
    auto stdcf = std::make_unique<CPDF_Dictionary>();
    stdcf->SetAtName("CFM", CFX_ByteString(method.toStdString()));
    // In bytes, while the /Length of the encryption dictionary counts bits; callers divide by 8.
    stdcf->SetAtInteger("Length", lengthBytes);
    auto cf = std::make_unique<CPDF_Dictionary>();
    cf->SetAt("StdCF", std::move(stdcf));
    dict->SetAt("CF", std::move(cf));
    dict->SetAtName("StmF", "StdCF");
    dict->SetAtName("StrF", "StdCF");
    // Looked up again because the moves above emptied the local pointers. The dictionary owns the
    // filter, so the result is good as long as `dict` keeps its /CF entry; callers use it to add
    // or change entries.
    return dict->GetDictBy("CF")->GetDictBy("StdCF");
}

}  // namespace

// Works on the handlers directly, without a loaded document. One group of tests reads what qpdf or
// the corpus files hold, another creates dictionaries and reads them back, and the rest covers
// crypt filters, the handler factory, damaged input and file identifiers. Every slot runs after
// initTestCase, which writes the plain file that openQpdfFiles encrypts.
class TestSecurityHandler : public QObject {
    Q_OBJECT
private:
    QpdfFiles m_Files;

private slots:
    void initTestCase() {
        if (!HaveQpdf())
            QSKIP("qpdf is not installed");
        QVERIFY(m_Files.WritePlain());
    }

    void openQpdfFiles_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("aes");
        QTest::addColumn<bool>("cleartextMetadata");
        QTest::addColumn<bool>("forceR5");
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("cipher");
        QTest::newRow("rc4-40") << 40 << false << false << false << 2 << int(FXCIPHER_RC4);
        QTest::newRow("rc4-128") << 128 << false << false << false << 3 << int(FXCIPHER_RC4);
        // Leaving the metadata readable needs the crypt filters of revision 4, so the same RC4 key
        // length gives 4 here and 3 in the row before.
        QTest::newRow("rc4-128-clear-metadata") << 128 << false << true << false << 4 << int(FXCIPHER_RC4);
        QTest::newRow("aes-128") << 128 << true << false << false << 4 << int(FXCIPHER_AES);
        QTest::newRow("aes-128-clear-metadata") << 128 << true << true << false << 4 << int(FXCIPHER_AES);
        QTest::newRow("aes-256") << 256 << true << false << false << 6 << int(FXCIPHER_AES);
        QTest::newRow("aes-256-clear-metadata") << 256 << true << true << false << 6 << int(FXCIPHER_AES);
        // The same 256-bit cipher as the rows above, with forceR5 set, so that the older revision
        // is read as well.
        QTest::newRow("aes-256-r5") << 256 << true << false << true << 5 << int(FXCIPHER_AES);
    }
    void openQpdfFiles() {
        QFETCH(int, bits);
        QFETCH(bool, aes);
        QFETCH(bool, cleartextMetadata);
        QFETCH(bool, forceR5);
        QFETCH(int, revision);
        QFETCH(int, cipher);

        const QString path = m_Files.RowPath("q-");
        EncryptCase c{bits, aes, cleartextMetadata, forceR5, "user", "owner"};
        // RawStreamData and RawStringIn search the file's bytes, which works when objects are not
        // packed into object streams. Leaving streams uncompressed lets the decrypted bytes be
        // compared with the content directly.
        QVERIFY(Encrypt(m_Files.Plain(), path, c, {"--object-streams=disable", "--compress-streams=n"}));
        EncryptInfo info;
        QVERIFY(ReadEncryptInfo(path, "owner", &info));
        std::unique_ptr<CPDF_Dictionary> dict = DictFromJson(info.encrypt);
        const CFX_ByteString id0(info.id0);

        CPDF_StandardSecurityHandler user;
        QVERIFY(user.InitWithPassword(dict.get(), id0, "user"));
        QVERIFY(!user.IsOwner());
        QCOMPARE(user.GetRevision(), revision);
        QCOMPARE(user.GetKeyBits(), bits);
        // The JSON value is a double, while permissions are a signed 32-bit number.
        QCOMPARE(user.GetPermissions(), static_cast<int32_t>(info.encrypt.value("/P").toDouble()));
        QCOMPARE(user.IsMetadataEncrypted(), !cleartextMetadata);
        QCOMPARE(user.GetStandardHandler(), &user);
        QVERIFY(!user.GetPublicKeyHandler());
        int cipherOut = 0;
        const uint8_t* key = nullptr;
        int keyLength = 0;
        QVERIFY(user.GetCryptInfo(cipherOut, key, keyLength));
        QCOMPARE(cipherOut, cipher);
        // The key must equal the one qpdf reports, byte for byte. This finds a wrong derivation
        // before any content is decrypted.
        QCOMPARE(Hex(key, keyLength), QByteArray::fromStdString(info.fileKey).toHex());

        // Starts as true, so the check two lines down proves that the call wrote false.
        bool ownerRights = true;
        QVERIFY(user.CheckPassword("user", false, &ownerRights));
        QVERIFY(!ownerRights);
        // The second argument chooses which password is tested: "owner" passes with true and fails
        // with false, "user" the other way round.
        QVERIFY(user.CheckPassword("owner", true));
        QVERIFY(!user.CheckPassword("user", true));
        QVERIFY(!user.CheckPassword("owner", false));
        // Grants owner rights without a password; the handler was opened as user until here.
        user.SetOwnerAccess();
        QVERIFY(user.IsOwner());

        CPDF_StandardSecurityHandler owner;
        QVERIFY(owner.InitWithPassword(dict.get(), id0, "owner"));
        QVERIFY(owner.IsOwner());
        QVERIFY(owner.GetCryptInfo(cipherOut, key, keyLength));
        // Either password leads to the same file key, so content written once can be read with
        // both.
        QCOMPARE(Hex(key, keyLength), QByteArray::fromStdString(info.fileKey).toHex());

        CPDF_StandardSecurityHandler wrong;
        QVERIFY(!wrong.InitWithPassword(dict.get(), id0, "wrong"));
        // The second failing attempt uses the same object; after it the handler must not hand out
        // a key.
        QVERIFY(!wrong.InitWithPassword(dict.get(), id0, ""));
        QVERIFY(!wrong.GetCryptInfo(cipherOut, key, keyLength));

        // Strings and streams decrypt to the original content.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        std::unique_ptr<CPDF_CryptoHandler> crypto = user.CreateCryptoHandler();
        // Takes cipher and key from `user`, so the password must have been accepted before this.
        QVERIFY(crypto->Init(dict.get(), &user));

        const QByteArray content = RawStreamData(pdf, info.contentsObj);
        QVERIFY(!content.isEmpty());
        // Shows that the bytes in the file really are encrypted; without it a plain file could
        // pass the comparison further down.
        QVERIFY(content != QByteArray(kContent()));
        CFX_ByteString out;
        // The object and generation numbers enter the key for RC4 and AES-128, so they must be
        // those of the object in the encrypted file. AES-256 uses the file key as it is.
        QVERIFY(crypto->DecryptStream(info.contentsObj, 0,
                                      reinterpret_cast<const uint8_t*>(content.constData()), content.size(),
                                      &out));
        QCOMPARE(ToQ(out), QByteArray(kContent()));

        // Streamed in pieces of 5 bytes.
        std::unique_ptr<CPDF_CryptoStream> stream =
            crypto->DecryptStart(info.contentsObj, 0, CPDF_CryptTarget::Stream);
        QVERIFY(stream);
        CFX_ByteString streamed;
        // Five does not divide the AES block of 16, so pieces cross block borders and the state
        // has to carry over between calls. The last piece may be shorter: 64 bytes make twelve
        // pieces of 5 and one of 4.
        for (int pos = 0; pos < content.size(); pos += 5)
            QVERIFY(stream->Continue(reinterpret_cast<const uint8_t*>(content.constData()) + pos,
                                     std::min(5, content.size() - pos), &streamed));
        // Needed before the comparison, as the last AES block can be completed and its padding
        // removed only when the end is known.
        QVERIFY(stream->Finish(&streamed));
        QCOMPARE(ToQ(streamed), QByteArray(kContent()));

        const QByteArray title = RawStringIn(pdf, info.infoObj);
        QVERIFY(crypto->DecryptString(info.infoObj, 0, CFX_ByteString(title.toStdString()), &out));
        QCOMPARE(ToQ(out), QByteArray(kTitle()));

        // The metadata stream follows the metadata flag.
        CPDF_Dictionary metaDict;
        // The entries by which the crypto handler can recognise metadata; without them the stream
        // would be treated like any other.
        metaDict.SetAtName("Type", "Metadata");
        metaDict.SetAtName("Subtype", "XML");
        const QByteArray meta = RawStreamData(pdf, info.metadataObj);
        // The raw bytes are readable exactly when the metadata was left in the clear.
        QCOMPARE(meta.startsWith("<?xpacket"), cleartextMetadata);
        // Takes the stream dictionary too, so the same call decrypts encrypted metadata and passes
        // clear metadata through; the result is the same packet in both kinds of rows.
        QVERIFY(crypto->DecryptStreamData(info.metadataObj, 0, &metaDict,
                                          reinterpret_cast<const uint8_t*>(meta.constData()), meta.size(),
                                          &out));
        QVERIFY(ToQ(out).startsWith("<?xpacket"));
    }

    void createdDictionariesOpenInQpdf_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("lengthBits");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("writtenRevision");
        QTest::newRow("rc4-40") << 1 << 2 << 40 << QByteArray() << 2;
        QTest::newRow("rc4-128") << 2 << 3 << 128 << QByteArray() << 3;
        QTest::newRow("aes-128") << 4 << 4 << 128 << QByteArray("AESV2") << 4;
        // Differs from the next row just in the revision asked for; both must end up as 6.
        QTest::newRow("aes-256-asked-as-r5") << 5 << 5 << 256 << QByteArray("AESV3") << 6;
        QTest::newRow("aes-256") << 5 << 6 << 256 << QByteArray("AESV3") << 6;
    }
    void createdDictionariesOpenInQpdf() {
        QFETCH(int, version);
        QFETCH(int, revision);
        QFETCH(int, lengthBits);
        QFETCH(QByteArray, method);
        QFETCH(int, writtenRevision);

        CPDF_Dictionary dict;
        dict.SetAtName("Filter", "Standard");
        dict.SetAtInteger("V", version);
        dict.SetAtInteger("R", revision);
        dict.SetAtInteger("Length", lengthBits);
        dict.SetAtInteger("P", -3904);
        // The crypt filter has to be there before OnCreate, which reads the cipher from it; rows
        // without a method describe RC4 through /V alone.
        if (!method.isEmpty())
            AddStdCF(&dict, method, lengthBits / 8)->SetAtName("AuthEvent", "DocOpen");
        CPDF_Array ids;
        const CFX_ByteString id = GenerateFileID(6, 7);
        QCOMPARE(id.GetLength(), 16);
        ids.AddString(id);
        ids.AddString(id);

        CPDF_StandardSecurityHandler handler;
        // The final 0 selects password mode: the two strings are the user and the owner password.
        // givenKeyMode passes 1 instead, with a key in their place.
        QVERIFY(handler.OnCreate(&dict, &ids, "us\xC3\xA9r", "owner", 0));
        // OnCreate writes the revision it really used back into the dictionary.
        QCOMPARE(dict.GetIntegerBy("R"), writtenRevision);
        QVERIFY(handler.IsOwner());
        // /Perms and /UE belong to the 256-bit revisions; finding them in an older dictionary
        // would be wrong too, so both directions are compared.
        QCOMPARE(dict.KeyExist("Perms"), writtenRevision >= 5);
        QCOMPARE(dict.KeyExist("UE"), writtenRevision >= 5);
        std::unique_ptr<CPDF_CryptoHandler> crypto = handler.CreateCryptoHandler();
        QVERIFY(crypto->Init(&dict, &handler));

        // Our own handler opens what we created.
        CPDF_StandardSecurityHandler reopen;
        // The creating handler has owner rights; opening the same dictionary with the user
        // password must give user rights and the stated permissions.
        QVERIFY(reopen.InitWithPassword(&dict, id, "us\xC3\xA9r"));
        QVERIFY(!reopen.IsOwner());
        QCOMPARE(reopen.GetPermissions(), -3904);

        // Encrypts one text for the object it will be stored in. The number has to match the
        // object's place in the list below, because RC4 and AES-128 mix it into the key: the
        // fourth entry uses 4, the fifth 5.
        auto enc = [&](uint32_t objnum, const char* text, bool isString) {
            CFX_ByteString out;
            const CFX_ByteString in(text);
            if (isString)
                crypto->EncryptString(objnum, 0, in, &out);
            else
                crypto->EncryptStream(objnum, 0, in.raw_str(), in.str().size(), &out);
            return ToQ(out);
        };
        QVector<QByteArray> objs;
        objs << "<< /Type /Catalog /Pages 2 0 R >>";
        objs << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
        objs << StreamObject("", enc(4, kContent(), false));
        objs << "<< /Title <" + enc(5, kTitle(), true).toHex() + "> >>";
        // Written after OnCreate, so it holds the entries added there. Its own strings stay
        // unencrypted, since a reader needs them to derive the key.
        objs << Serialize(&dict);
        // The same identifier that OnCreate received; up to revision 4 the key depends on it, so
        // another value here would make both passwords fail in qpdf.
        const QByteArray idHex = "<" + ToQ(id).toHex() + ">";
        const QByteArray pdf =
            BuildPdf(objs, "/Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [" + idHex + idHex + "]");
        const QString path = m_Files.RowPath("ours-");
        QVERIFY(WriteFile(path, pdf));

        QByteArray out;
        QVERIFY2(RunQpdf({"--password=us\xC3\xA9r", "--check", path}, &out), out.constData());
        QVERIFY2(!out.contains("WARNING"), out.constData());
        QVERIFY(RunQpdf({"--password=us\xC3\xA9r", "--show-object=4", "--filtered-stream-data", path}, &out));
        QCOMPARE(out, QByteArray(kContent()));
        QVERIFY(RunQpdf({"--password=owner", "--show-object=5", path}, &out));
        // qpdf prints the whole dictionary, so the title is searched for inside the output.
        QVERIFY2(out.contains(kTitle()), out.constData());
        QVERIFY(RunQpdf({"--password=owner", "--show-encryption", path}, &out));
        QVERIFY2(out.contains("Supplied password is owner password"), out.constData());
        QVERIFY2(out.contains("R = " + QByteArray::number(writtenRevision)), out.constData());
    }

    void givenKeyMode() {
        CPDF_Dictionary dict;
        // Not the standard filter: the key is given by the caller and no password entries are
        // expected in the dictionary.
        dict.SetAtName("Filter", "Adobe.PubSec");
        dict.SetAtInteger("V", 5);
        dict.SetAtInteger("R", 6);
        auto filter = std::make_unique<CPDF_Dictionary>();
        // The filter states no /Length; a key of 32 bytes is expected from AESV3 all the same.
        filter->SetAtName("CFM", "AESV3");
        auto cf = std::make_unique<CPDF_Dictionary>();
        cf->SetAt("DefaultCryptFilter", std::move(filter));
        dict.SetAt("CF", std::move(cf));
        dict.SetAtName("StmF", "DefaultCryptFilter");
        dict.SetAtName("StrF", "DefaultCryptFilter");
        CPDF_Array ids;
        ids.AddString(GenerateFileID(1, 2));

        std::string buffer(32, '\0');
        // Gives 32 different bytes, none of them zero: 1, 12, 23 and so on, wrapping past 255, so
        // that i = 24 gives 265 - 256 = 9. A shortened or reordered key would be noticed.
        for (int i = 0; i < 32; ++i)
            buffer[i] = static_cast<char>(i * 11 + 1);
        CPDF_StandardSecurityHandler handler;
        // With 1 as the last argument both strings carry the file key itself.
        QVERIFY(handler.OnCreate(&dict, &ids, CFX_ByteString(buffer), CFX_ByteString(buffer), 1));
        // These entries prove or wrap a key by password, so none may appear when the key is given.
        for (const char* key : {"O", "U", "OE", "UE", "Perms"})
            QVERIFY2(!dict.KeyExist(key), key);
        int cipher = 0;
        const uint8_t* key = nullptr;
        int keyLength = 0;
        QVERIFY(handler.GetCryptInfo(cipher, key, keyLength));
        QCOMPARE(cipher, int(FXCIPHER_AES));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(key), keyLength),
                 QByteArray::fromStdString(buffer));

        std::unique_ptr<CPDF_CryptoHandler> crypto = handler.CreateCryptoHandler();
        QVERIFY(crypto->Init(&dict, &handler));
        CFX_ByteString encrypted, decrypted;
        QVERIFY(crypto->EncryptString(9, 0, "hello", &encrypted));
        // 16 bytes of initialisation vector plus the 5 bytes padded to one block of 16.
        QCOMPARE(encrypted.GetLength(), 32);
        QVERIFY(crypto->DecryptString(9, 0, encrypted, &decrypted));
        QCOMPARE(ToQ(decrypted), QByteArray("hello"));

        // A given key shorter than the key length is refused.
        CPDF_StandardSecurityHandler shortKey;
        QVERIFY(!shortKey.OnCreate(&dict, &ids, "abc", "abc", 1));
    }

    void cryptFilters() {
        // Strings encrypted with AES-128, streams left in the clear, a stream with its own filter.
        auto make = [](const char* stmf, const char* method) {
            // Builds a version 4 dictionary with one filter, StdCF. Strings always use it; streams
            // use whatever `stmf` names, so "Identity" leaves them unencrypted.
            auto dict = std::make_unique<CPDF_Dictionary>();
            dict->SetAtInteger("V", 4);
            auto filter = std::make_unique<CPDF_Dictionary>();
            filter->SetAtName("CFM", method);
            auto cf = std::make_unique<CPDF_Dictionary>();
            cf->SetAt("StdCF", std::move(filter));
            dict->SetAt("CF", std::move(cf));
            dict->SetAtName("StmF", stmf);
            dict->SetAtName("StrF", "StdCF");
            return dict;
        };
        const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        struct KeyOnly : public CPDF_StandardSecurityHandler {};
        CPDF_StandardCryptoHandler crypto;
        // Sets the handler up from a bare cipher and key. The later Init with a dictionary
        // replaces this, and the checks on targets and filters rest on that second set-up.
        QVERIFY(crypto.Init(FXCIPHER_AES, key, 16));
        auto dict = make("Identity", "AESV2");

        // Init through a handler that reports the key.
        class Reporter : public FakePublicKeyHandler {
        public:
            // Not owned and not set until the assignment after the class, so it must be filled in
            // before the reporter is passed to Init, and the array must outlive it.
            const uint8_t* m_Key;
            bool GetCryptInfo(int& cipher, const uint8_t*& k, int& length) const override {
                cipher = FXCIPHER_AES;
                k = m_Key;
                length = 16;
                return true;
            }
        } reporter;
        reporter.m_Key = key;
        QVERIFY(crypto.Init(dict.get(), &reporter));
        QVERIFY(crypto.IsIdentity(CPDF_CryptTarget::Stream));
        QVERIFY(!crypto.IsIdentity(CPDF_CryptTarget::String));
        QVERIFY(crypto.IsIdentity(CPDF_CryptTarget::EmbeddedFile));  // /EFF defaults to /StmF
        QCOMPARE(crypto.GetCipher(CPDF_CryptTarget::String), int(FXCIPHER_AES));
        // Naming a filter overrides the default of the target: streams are left alone here, yet
        // StdCF still gives AES.
        QCOMPARE(crypto.GetCipher(CPDF_CryptTarget::Stream, "StdCF"), int(FXCIPHER_AES));

        CFX_ByteString out;
        // The five bytes come back unchanged, with no vector taken off the front and no padding
        // removed.
        QVERIFY(crypto.DecryptStream(3, 0, reinterpret_cast<const uint8_t*>("plain"), 5, &out));
        QCOMPARE(ToQ(out), QByteArray("plain"));

        // A stream whose first filter is /Crypt with /Name /StdCF is decrypted with that filter.
        CPDF_Dictionary streamDict;
        auto filters = std::make_unique<CPDF_Array>();
        filters->AddName("Crypt");
        filters->AddName("FlateDecode");
        streamDict.SetAt("Filter", std::move(filters));
        auto parms = std::make_unique<CPDF_Array>();
        auto cryptParms = std::make_unique<CPDF_Dictionary>();
        cryptParms->SetAtName("Name", "StdCF");
        parms->Add(std::move(cryptParms));
        // Parameters pair with filters by position. The null keeps the two arrays equally long:
        // the first entry belongs to /Crypt, the second to /FlateDecode.
        parms->AddNull();
        streamDict.SetAt("DecodeParms", std::move(parms));
        CPDF_CryptTarget target;
        CFX_ByteString name;
        // Starts as false, so the check below shows that ClassifyStream set it.
        bool encrypted = false;
        crypto.ClassifyStream(&streamDict, &target, &name, &encrypted);
        QVERIFY(encrypted);
        QCOMPARE(ToQ(name), QByteArray("StdCF"));
        CFX_ByteString sealed;
        // Four bytes become 32, a vector of 16 and one padded block. /FlateDecode in the
        // dictionary changes nothing here, as the crypto handler deals with the encryption step
        // alone.
        QVERIFY(crypto.EncryptStreamData(8, 0, &streamDict, reinterpret_cast<const uint8_t*>("data"), 4,
                                         &sealed));
        QCOMPARE(sealed.GetLength(), 32);
        QVERIFY(crypto.DecryptStreamData(8, 0, &streamDict, sealed.raw_str(), sealed.GetLength(), &out));
        QCOMPARE(ToQ(out), QByteArray("data"));

        // Cross-reference streams are never encrypted.
        CPDF_Dictionary xref;
        xref.SetAtName("Type", "XRef");
        // `encrypted` is still true from the stream before, so the false expected next must come
        // from this call.
        crypto.ClassifyStream(&xref, &target, &name, &encrypted);
        QVERIFY(!encrypted);

        // An unknown crypt-filter method fails the set-up when a default uses it...
        auto unknown = make("StdCF", "ROT13");
        CPDF_StandardCryptoHandler refused;
        QVERIFY(!refused.Init(unknown.get(), &reporter));
        // ...and only the streams naming it otherwise.
        auto unused = make("Identity", "AESV2");
        auto extra = std::make_unique<CPDF_Dictionary>();
        extra->SetAtName("CFM", "ROT13");
        // Added beside StdCF. Neither /StmF nor /StrF names it, which is why the set-up still
        // succeeds.
        unused->GetDictBy("CF")->SetAt("Odd", std::move(extra));
        CPDF_StandardCryptoHandler partial;
        QVERIFY(partial.Init(unused.get(), &reporter));
        // `sealed` was made for object 8 while this call says object 3, so the key differs and the
        // text is not compared; success of the call is the point.
        QVERIFY(partial.DecryptString(3, 0, sealed, &out));
        QVERIFY(!partial.Decrypt(3, 0, CPDF_CryptTarget::Stream, sealed.raw_str(), sealed.GetLength(), &out,
                                 "Odd"));
        // Starting a piecewise decryption is refused just like decrypting the whole buffer.
        QVERIFY(!partial.DecryptStart(3, 0, CPDF_CryptTarget::Stream, "Odd"));
    }

    void handlerFactory() {
        // Starts as true, so that the standard filter has to clear it.
        bool publicKey = true;
        auto standard = CPDF_CreateSecurityHandler("Standard", &publicKey);
        QVERIFY(standard && standard->GetStandardHandler());
        QVERIFY(!publicKey);
        // Without an installed factory there is no handler, but the flag still says that the
        // filter is of the public-key kind. The unknown filter further down gives neither, so a
        // caller can tell the two apart.
        QVERIFY(!CPDF_CreateSecurityHandler("Adobe.PubSec", &publicKey));
        QVERIFY(publicKey);
        QVERIFY(!CPDF_CreateSecurityHandler("FOPN_foweb", &publicKey));
        QVERIFY(!publicKey);
        // The factory is global. It is taken out again at the end of this slot, as otherwise later
        // callers would get the fake handler.
        CPDF_SetPublicKeyHandlerFactory(&MakeFake);
        auto pub = CPDF_CreateSecurityHandler("Adobe.PubSec", &publicKey);
        QVERIFY(pub && pub->GetPublicKeyHandler() && !pub->GetStandardHandler());
        // The fake does not override this, so the answer is the default of the base class.
        QVERIFY(pub->IsMetadataEncrypted());
        CPDF_SetPublicKeyHandlerFactory(nullptr);
        QVERIFY(!CPDF_CreateSecurityHandler("Adobe.PubSec", &publicKey));
    }

    // Encrypted files of the corpus: our handler derives the key qpdf derives.
    void corpusFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<int>("revision");
        QTest::newRow("libreoffice-r3")
            << "samples/005-libreoffice-writer-password/libreoffice-writer-password.pdf"
            << "openpassword" << false << 3;
        QTest::newRow("bug900822-r2") << "pdfjs/bug900822.pdf"
                                      << "" << false << 2;
        QTest::newRow("issue17215-r3") << "pdfjs/issue17215.pdf"
                                       << "" << false << 3;
        QTest::newRow("issue17069-r4") << "pdfjs/issue17069.pdf"
                                       << "" << false << 4;
        QTest::newRow("issue9972-1-r4") << "pdfjs/issue9972-1.pdf"
                                        << "" << false << 4;
        QTest::newRow("issue9972-2-r4") << "pdfjs/issue9972-2.pdf"
                                        << "" << false << 4;
        // Opened with its owner password, so owner rights are expected.
        QTest::newRow("bug1782186-r4") << "pdfjs/bug1782186.pdf"
                                       << "Hello" << true << 4;
        QTest::newRow("secHandler-r6") << "pdfjs/secHandler.pdf"
                                       << "" << false << 6;
        QTest::newRow("issue6010-user-r6") << "pdfjs/issue6010_1.pdf"
                                           << "abc" << false << 6;
        QTest::newRow("issue6010-owner-r6") << "pdfjs/issue6010_1.pdf"
                                            << "owner" << true << 6;
        QTest::newRow("print-protection-user-r6") << "pdfjs/print_protection.pdf"
                                                  << "password" << false << 6;
        QTest::newRow("print-protection-owner-r6") << "pdfjs/print_protection.pdf"
                                                   << "1234" << true << 6;
    }
    void corpusFiles() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(bool, owner);
        QFETCH(int, revision);
        const QString path = QString(PARDEEL_CORPUS_DIR) + "/" + file;
        if (!QFile::exists(path))
            QSKIP("corpus file missing");
        EncryptInfo info;
        // qpdf needs the password as well, because the file key it reports is what our result is
        // measured against.
        QVERIFY(ReadEncryptInfo(path, password, &info));
        std::unique_ptr<CPDF_Dictionary> dict = DictFromJson(info.encrypt);
        CPDF_StandardSecurityHandler handler;
        QVERIFY(handler.InitWithPassword(dict.get(), CFX_ByteString(info.id0), password.toStdString()));
        QCOMPARE(handler.GetRevision(), revision);
        QCOMPARE(handler.IsOwner(), owner);
        int cipher = 0;
        const uint8_t* key = nullptr;
        int keyLength = 0;
        QVERIFY(handler.GetCryptInfo(cipher, key, keyLength));
        // Compares the keys and decrypts nothing, so a mismatch points at the derivation and not
        // at the cipher.
        QCOMPARE(Hex(key, keyLength), QByteArray::fromStdString(info.fileKey).toHex());
        CPDF_StandardSecurityHandler wrong;
        // Refused even for files with an empty user password: the handler judges exactly the
        // password it is given.
        QVERIFY(!wrong.InitWithPassword(dict.get(), CFX_ByteString(info.id0), "not the password"));
    }

    // A dictionary whose /Length is not the key length it was encrypted with (or has none): RC4
    // of revision 3 and 4 allows 40 to 128 bits, and every one is tried before the password is
    // called wrong, so both passwords open it and the content decrypts.
    void wrongStatedKeyLength_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("bits");     // the key length written
        QTest::addColumn<int>("stated");   // the /Length the file states, -1 none
        QTest::newRow("128-bit key stated as 40") << 2 << 128 << 40;
        QTest::newRow("128-bit key without /Length") << 2 << 128 << -1;
        QTest::newRow("128-bit key stated as 0") << 2 << 128 << 0;
        QTest::newRow("128-bit key stated as 127") << 2 << 128 << 127;
        QTest::newRow("64-bit key stated as 128") << 2 << 64 << 128;
        // Here the filter states the length in bytes, so 40 bits are written as 5 while the key
        // has 16.
        QTest::newRow("crypt filter V2, 128-bit key stated as 40") << 4 << 128 << 40;
    }
    void wrongStatedKeyLength() {
        QFETCH(int, version);
        QFETCH(int, bits);
        QFETCH(int, stated);
        CPDF_Dictionary dict;
        dict.SetAtName("Filter", "Standard");
        dict.SetAtInteger("V", version);
        dict.SetAtInteger("R", version == 4 ? 4 : 3);
        // The true length at first. The dictionary is completed and the stream encrypted with it,
        // and the statement is falsified afterwards.
        dict.SetAtInteger("Length", bits);
        dict.SetAtInteger("P", -4);
        // Null for version 2, where the dictionary itself states the length. The pointer leads
        // into `dict`, so the filter can still be changed later on.
        CPDF_Dictionary* filter = version == 4 ? AddStdCF(&dict, "V2", bits / 8) : nullptr;
        CPDF_Array ids;
        const CFX_ByteString id = GenerateFileID(3, 4);
        ids.AddString(id);
        ids.AddString(id);
        CPDF_StandardSecurityHandler writer;
        QVERIFY(writer.OnCreate(&dict, &ids, "user", "owner", 0));
        std::unique_ptr<CPDF_CryptoHandler> crypto = writer.CreateCryptoHandler();
        QVERIFY(crypto->Init(&dict, &writer));
        const CFX_ByteString plain(kContent());
        CFX_ByteString sealed;
        crypto->EncryptStream(4, 0, plain.raw_str(), plain.str().size(), &sealed);

        // In version 4 the filter's entry is the one falsified; the outer /Length keeps the true
        // value.
        CPDF_Dictionary* lengthHolder = filter ? filter : &dict;
        if (stated < 0)
            lengthHolder->RemoveAt("Length");
        else
            lengthHolder->SetAtInteger("Length", filter ? stated / 8 : stated);
        for (const char* password : {"user", "owner"}) {
            CPDF_StandardSecurityHandler reader;
            QVERIFY2(reader.InitWithPassword(&dict, id, password), password);
            QCOMPARE(reader.IsOwner(), QByteArray(password) == "owner");
            // Asked again after opening, since this check must work with the length that was found
            // and not with the one stated.
            QVERIFY(reader.CheckPassword(password, QByteArray(password) == "owner"));
            int cipher = 0, length = 0;
            const uint8_t* key = nullptr;
            QVERIFY(reader.GetCryptInfo(cipher, key, length));
            // The length that really opened the file: a 128-bit key reports 16 bytes even when 40
            // bits are stated.
            QCOMPARE(length, bits / 8);
            std::unique_ptr<CPDF_CryptoHandler> decrypt = reader.CreateCryptoHandler();
            // The dictionary still has the wrong length at this point, so the crypto handler has
            // to take the key length from the reader.
            QVERIFY(decrypt->Init(&dict, &reader));
            CFX_ByteString opened;
            QVERIFY(decrypt->DecryptStream(4, 0, sealed.raw_str(), sealed.str().size(), &opened));
            QCOMPARE(ToQ(opened), QByteArray(kContent()));
        }
        CPDF_StandardSecurityHandler wrong;
        // No length fits a wrong password, so trying them all must still end in a refusal.
        QVERIFY(!wrong.InitWithPassword(&dict, id, "neither"));
    }

    // Opening tries the user password first and checks owner rights only when asked: a password
    // that is both gives owner rights, also to a copy made before the question, and opening the
    // handler again with another password drops the answer of the first.
    void ownerRightsOfUserPassword_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("lengthBits");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("rc4-128") << 2 << 3 << 128 << QByteArray();
        QTest::newRow("aes-128") << 4 << 4 << 128 << QByteArray("AESV2");
        QTest::newRow("aes-256") << 5 << 6 << 256 << QByteArray("AESV3");
    }
    void ownerRightsOfUserPassword() {
        QFETCH(int, version);
        QFETCH(int, revision);
        QFETCH(int, lengthBits);
        QFETCH(QByteArray, method);
        const CFX_ByteString id = GenerateFileID(8, 9);
        CPDF_Array ids;
        ids.AddString(id);
        ids.AddString(id);
        // Fills `dict` for the row's cipher and the two passwords. The writer that creates it is
        // dropped on return, so later handlers have nothing but the dictionary and the identifier
        // to work from.
        auto create = [&](CPDF_Dictionary* dict, const char* user, const char* owner) {
            dict->SetAtName("Filter", "Standard");
            dict->SetAtInteger("V", version);
            dict->SetAtInteger("R", revision);
            dict->SetAtInteger("Length", lengthBits);
            dict->SetAtInteger("P", -3904);
            if (!method.isEmpty())
                AddStdCF(dict, method, lengthBits / 8);
            CPDF_StandardSecurityHandler writer;
            return writer.OnCreate(dict, &ids, user, owner, 0);
        };
        // User and owner password are the same here, so opening as user leaves the question of
        // owner rights open.
        CPDF_Dictionary both;
        QVERIFY(create(&both, "same", "same"));
        // A dictionary whose two passwords differ, used to see whether an earlier answer lingers.
        CPDF_Dictionary emptyUser;
        QVERIFY(create(&emptyUser, "", "owner"));

        CPDF_StandardSecurityHandler handler;
        QVERIFY(handler.InitWithPassword(&both, id, "same"));
        QVERIFY(handler.OpenedWithUserPassword());
        // Copied before the first IsOwner call. Asking the original first would copy a settled
        // answer and no longer test that a copy can find it by itself.
        const CPDF_StandardSecurityHandler copy(handler);
        QVERIFY(handler.IsOwner());
        QVERIFY(copy.IsOwner());
        // The handler was opened with the user password, so it still reports the stated
        // permissions although it has owner rights.
        QCOMPARE(static_cast<uint32_t>(handler.GetPermissions()), static_cast<uint32_t>(-3904));

        QVERIFY(handler.InitWithPassword(&emptyUser, id, ""));
        QVERIFY(handler.OpenedWithUserPassword());
        // The same object said yes a moment ago; opening it with a password that is not the
        // owner's must reset that.
        QVERIFY(!handler.IsOwner());
        QVERIFY(handler.InitWithPassword(&emptyUser, id, "owner"));
        QVERIFY(!handler.OpenedWithUserPassword());
        QVERIFY(handler.IsOwner());
        CPDF_StandardSecurityHandler assigned;
        QVERIFY(assigned.InitWithPassword(&both, id, "same"));
        // Replaces the state of a handler that is already open; the copied answer has to hold here
        // too.
        assigned = copy;
        QVERIFY(assigned.IsOwner());
        QVERIFY(!assigned.InitWithPassword(&emptyUser, id, "same"));
        // The failed opening just before must also clear the owner rights taken over by the
        // assignment.
        QVERIFY(!assigned.IsOwner());
    }

    // Damaged or hostile dictionaries are refused without reading out of bounds.
    void malformedDictionaries_data() {
        // Entries are separated by blanks. For V, R and Length the number is the value; for other
        // keys it is the length of a string, so "O=3" means an /O of three bytes.
        QTest::addColumn<QByteArray>("entries");
        QTest::newRow("no revision") << QByteArray("V=1");
        QTest::newRow("revision 1") << QByteArray("V=1 R=1 O=32 U=32");
        QTest::newRow("revision 7") << QByteArray("V=5 R=7 O=48 U=48 OE=32 UE=32");
        QTest::newRow("short O and U r2") << QByteArray("V=1 R=2 O=3 U=3");
        // /O and /U are missing altogether, and the stated length alone must not be enough.
        QTest::newRow("empty O and U r3") << QByteArray("V=2 R=3 Length=128");
        // Far beyond the 128 bits that RC4 of this revision allows; it must not be taken as the
        // size of a key.
        QTest::newRow("huge length r3") << QByteArray("V=2 R=3 Length=1000000 O=32 U=32");
        QTest::newRow("negative length r3") << QByteArray("V=2 R=3 Length=-8 O=32 U=32");
        QTest::newRow("v4 without CF") << QByteArray("V=4 R=4 O=32 U=32");
        QTest::newRow("short U r6") << QByteArray("V=5 R=6 O=48 U=20 OE=32 UE=32");
        QTest::newRow("short UE r6") << QByteArray("V=5 R=6 O=48 U=48 OE=32 UE=5");
        QTest::newRow("no OE UE r5") << QByteArray("V=5 R=5 O=48 U=48");
        // Strings much longer than the 32 bytes this revision uses, in a version 4 dictionary that
        // also lacks /CF.
        QTest::newRow("long strings r4") << QByteArray("V=4 R=4 O=4000 U=4000");
    }
    void malformedDictionaries() {
        QFETCH(QByteArray, entries);
        CPDF_Dictionary dict;
        dict.SetAtName("Filter", "Standard");
        dict.SetAtInteger("P", -4);
        for (const QByteArray& entry : entries.split(' ')) {
            const QList<QByteArray> kv = entry.split('=');
            const CFX_ByteString key(kv[0].toStdString());
            if (key == "V" || key == "R" || key == "Length")
                dict.SetAtInteger(key, kv[1].toInt());
            else
                dict.SetAtString(key, CFX_ByteString(std::string(kv[1].toInt(), '\x5A')));
        }
        // Empty, ordinary, and longer than the 32 bytes to which revisions up to 4 pad or cut a
        // password.
        for (const char* password : {"", "user", "a much longer password than thirty-two bytes in all"}) {
            CPDF_StandardSecurityHandler handler;
            QVERIFY(!handler.InitWithPassword(&dict, "0123456789abcdef", password));
            // The refusal has to last: after a failed opening neither check may accept the
            // password, and no key may be reported.
            QVERIFY(!handler.CheckPassword(password, false));
            QVERIFY(!handler.CheckPassword(password, true));
            int cipher = 0;
            const uint8_t* key = nullptr;
            int length = 0;
            QVERIFY(!handler.GetCryptInfo(cipher, key, length));
            // A crypto handler from a handler without a key cannot be set up.
            QVERIFY(!handler.CreateCryptoHandler()->Init(&dict, &handler));
        }
    }

    void fileIds() {
        const CFX_ByteString a = GenerateFileID(5, 9);
        const CFX_ByteString b = GenerateFileID(5, 9);
        QCOMPARE(a.GetLength(), 16);
        // The same arguments give a different identifier each time. Code that needs it in several
        // places must keep the first result, as the tests above do, and not generate it again.
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(TestSecurityHandler)
#include "tst_securityhandler.moc"
