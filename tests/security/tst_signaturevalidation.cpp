// What a signature's status makes of the data a document carries to judge it offline: a time
// stamp token over the signature value, a document time stamp, the signing time an expired
// signer is judged at, and revocation by the CRLs and OCSP responses of the document's security
// store or of the signature's revocation archive. The fixtures (a time stamp authority, a
// revoked signer, a CRL and OCSP responses) come from the openssl command; the signatures and
// tokens are made here, so their times can lie in the past.
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include "../engine_ext/security/crypto_fixture.h"
#include "../pdfbytes.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/security/qpdfsignature.h"
#include "security/signaturestatus.h"

using namespace crypto_fixture;

namespace {

// Builds signed PDF files in memory, writes them to a temporary folder and compares the status
// computed for each with an expected verdict and wording. SignedFile lays out the PDF around an
// empty contents string and hands the bytes outside it to a callback, which answers with
// DetachedSignature or TimeStampToken output; Check then loads the written file and judges it.
// initTestCase has to come first, since it makes the certificates, CRL and OCSP responses the rows
// draw on. The two slots that run outside programs read files left by statusOfCarriedData, so they
// depend on the order of the slots and on the row names.
QByteArray Der(CMS_ContentInfo* cms) {
    unsigned char* out = nullptr;
    // Given a null pointer, i2d allocates the buffer itself, hence the OPENSSL_free below. A
    // failure returns a negative length, which is clamped to 0 because QByteArray would take a
    // negative size as a request to count up to a terminating zero.
    const int length = i2d_CMS_ContentInfo(cms, &out);
    const QByteArray der(reinterpret_cast<const char*>(out), qMax(length, 0));
    OPENSSL_free(out);
    return der;
}

QByteArray Sha256(const QByteArray& data) {
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.constData(), size_t(data.size()), hash, &length, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(hash), int(length));
}

// A certificate and its key read from the fixture's PEM files.
struct Signer {
    // Both pointers belong to this struct and are freed by its destructor, so a Signer is passed
    // by reference; a copy would free them a second time.
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    // Succeeds when both the certificate and the key parse. Call it once per object, as it
    // overwrites the pointers without freeing earlier ones.
    bool Load(const QString& certPath, const QString& keyPath) {
        const QByteArray certPem = ReadAll(certPath);
        const QByteArray keyPem = ReadAll(keyPath);
        // A memory BIO reads straight from the array it is given and makes no copy, so the two PEM
        // arrays have to outlive the BIOs.
        BIO* c = BIO_new_mem_buf(certPem.constData(), certPem.size());
        BIO* k = BIO_new_mem_buf(keyPem.constData(), keyPem.size());
        cert = PEM_read_bio_X509(c, nullptr, nullptr, nullptr);
        key = PEM_read_bio_PrivateKey(k, nullptr, nullptr, nullptr);
        BIO_free(c);
        BIO_free(k);
        return cert && key;
    }
    ~Signer() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// An RFC 3161 token stating `time` for the SHA-256 of `covered`, signed by `tsa`.
QByteArray TimeStampToken(const Signer& tsa, const QByteArray& covered, const QDateTime& time) {
    // The TSTInfo is filled in by hand rather than requested from a time stamp server, which lets
    // the caller choose its time. The TS setters used here copy their arguments, so each local
    // object is still freed below.
    TS_TST_INFO* info = TS_TST_INFO_new();
    TS_TST_INFO_set_version(info, 1);
    ASN1_OBJECT* policy = OBJ_txt2obj("1.3.6.1.4.1.99999.1", 1);
    TS_TST_INFO_set_policy_id(info, policy);
    ASN1_OBJECT_free(policy);
    TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* algorithm = X509_ALGOR_new();
    X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
    TS_MSG_IMPRINT_set_algo(imprint, algorithm);
    const QByteArray hash = Sha256(covered);
    // The setter takes a non-const pointer but copies the bytes, so the cast does not let it
    // change the hash.
    TS_MSG_IMPRINT_set_msg(imprint, reinterpret_cast<unsigned char*>(const_cast<char*>(hash.constData())), hash.size());
    TS_TST_INFO_set_msg_imprint(info, imprint);
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    ASN1_INTEGER_set(serial, 42);
    TS_TST_INFO_set_serial(info, serial);
    // The stated time comes from the argument, not the clock, in whole seconds; this is how a
    // token made today can say June 2020.
    ASN1_GENERALIZEDTIME* when = ASN1_GENERALIZEDTIME_set(nullptr, time_t(time.toSecsSinceEpoch()));
    TS_TST_INFO_set_time(info, when);
    unsigned char* out = nullptr;
    const int length = i2d_TS_TST_INFO(info, &out);
    const QByteArray content(reinterpret_cast<const char*>(out), qMax(length, 0));
    OPENSSL_free(out);
    ASN1_GENERALIZEDTIME_free(when);
    ASN1_INTEGER_free(serial);
    X509_ALGOR_free(algorithm);
    TS_MSG_IMPRINT_free(imprint);
    TS_TST_INFO_free(info);

    // CMS_PARTIAL leaves the structure open so that the content type and signer can be added
    // before CMS_final signs it. CMS_BINARY keeps line ends as they are. CMS_DETACHED is absent on
    // purpose: a token has to contain its TSTInfo.
    const unsigned flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    // Without this the content would be labelled as plain data. It has to be set before CMS_final,
    // because the content type is also among the signed attributes.
    CMS_set1_eContentType(cms, OBJ_nid2obj(NID_id_smime_ct_TSTInfo));
    CMS_add1_signer(cms, tsa.cert, tsa.key, EVP_sha256(), flags);
    BIO* in = BIO_new_mem_buf(content.constData(), content.size());
    // CMS_final hashes the content and signs; if it fails the token is empty.
    const QByteArray token = CMS_final(cms, in, nullptr, CMS_BINARY) == 1 ? Der(cms) : QByteArray();
    BIO_free(in);
    CMS_ContentInfo_free(cms);
    return token;
}

// How the signature of a test file is made.
struct SignatureMaking {
    QDateTime signingTime;       // the signed signingTime attribute; now when invalid
    QDateTime stampTime;         // a time stamp token at this time; none when invalid
    // Makes the token cover an altered copy of the signature value, so the token itself is well
    // signed but its imprint does not match.
    bool stampOverOtherBytes = false;
    QByteArray archivedCrl;      // put in the revocation archive attribute
};

// The order of steps matters: signed attributes go in before CMS_final, while the time stamp can
// be made only afterwards, since it covers the finished signature value. `tsa` is used only when a
// stamp time is given. The result is empty when signing fails.
QByteArray DetachedSignature(const Signer& signer, const QByteArray& data, const SignatureMaking& making,
                             const Signer& tsa) {
    // CMS_DETACHED keeps the document bytes out of the structure, as they are already in the PDF
    // around it.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    CMS_SignerInfo* info = CMS_add1_signer(cms, signer.cert, signer.key, EVP_sha256(), flags);
    if (making.signingTime.isValid()) {
        ASN1_TIME* time = ASN1_TIME_set(nullptr, time_t(making.signingTime.toSecsSinceEpoch()));
        // Setting the attribute here keeps CMS_final from adding the current time by itself.
        // ASN1_TIME_set picks the encoding by year, so the type is read from the value; length -1
        // says that the data is an ASN.1 object to copy and not raw bytes.
        CMS_signed_add1_attr_by_NID(info, NID_pkcs9_signingTime, time->type, time, -1);
        ASN1_TIME_free(time);
    }
    if (!making.archivedCrl.isEmpty()) {
        // SEQUENCE { [0] { SEQUENCE OF { crl } } }
        const QByteArray list = QByteArray("\x30\x82", 2) + char(making.archivedCrl.size() >> 8) +
                                char(making.archivedCrl.size() & 0xff) + making.archivedCrl;
        // Each wrapper is a tag, 0x82 for "two length bytes follow", and the length, high byte
        // first. A CRL of 700 bytes gets 02 BC, the resulting list of 704 bytes gets 02 C0, and
        // the tagged 708 bytes get 02 C4. The scheme holds for lengths from 256 to 65535.
        const QByteArray tagged = QByteArray("\xa0\x82", 2) + char(list.size() >> 8) + char(list.size() & 0xff) + list;
        const QByteArray archive = QByteArray("\x30\x82", 2) + char(tagged.size() >> 8) + char(tagged.size() & 0xff) + tagged;
        ASN1_OBJECT* oid = OBJ_txt2obj("1.2.840.113583.1.1.8", 1);
        // With an explicit length the bytes are taken as a finished encoding, so the archive
        // includes its own outer SEQUENCE header.
        CMS_signed_add1_attr_by_OBJ(info, oid, V_ASN1_SEQUENCE, archive.constData(), archive.size());
        ASN1_OBJECT_free(oid);
    }
    BIO* in = BIO_new_mem_buf(data.constData(), data.size());
    const bool signedOk = CMS_final(cms, in, nullptr, flags) == 1;
    BIO_free(in);
    if (signedOk && making.stampTime.isValid()) {
        // The value still belongs to the signer info and is not freed here. `covered` is a copy,
        // so altering its first byte leaves the real signature intact; XOR with a nonzero constant
        // is certain to change that byte.
        ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(info);
        QByteArray covered(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
        if (making.stampOverOtherBytes)
            covered[0] = char(covered.at(0) ^ 0x55);
        const QByteArray token = TimeStampToken(tsa, covered, making.stampTime);
        // Unsigned attributes lie outside what the signer signed, so adding the token now does not
        // break the signature. The encoding below has to follow this step to include it.
        CMS_unsigned_add1_attr_by_NID(info, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, token.constData(),
                                      token.size());
    }
    const QByteArray der = signedOk ? Der(cms) : QByteArray();
    CMS_ContentInfo_free(cms);
    // Empties the thread's OpenSSL error queue, so that errors left over from making the signature
    // are not mistaken for errors of later calls.
    ERR_clear_error();
    return der;
}

// /Length counts the data alone, without the line break before endstream. Binary DER can therefore
// be stored unescaped.
QByteArray StreamBody(const QByteArray& data) {
    return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page file with one signature field whose value is object 5, and a security store
// (object 6) with the CRLs and OCSP responses given. `sign` turns the signed bytes into the
// contents.
QByteArray SignedFile(const QByteArray& subFilter, const QList<QByteArray>& crls, const QList<QByteArray>& ocsps,
                      const std::function<QByteArray(const QByteArray&)>& sign) {
    // Room for the contents in hex digits, two per byte: 24000 digits hold up to 12000 bytes of
    // DER. The placeholder has its final size from the start, so the offsets below stay true once
    // the signature is written in.
    const int budget = 24000;
    const bool store = !crls.isEmpty() || !ocsps.isEmpty();
    QList<QByteArray> objects;
    // The references written into these bodies rely on the objects being numbered from 1 in list
    // order, so inserting one means renumbering the rest. The catalog names the store only when
    // there is data for it.
    objects << QByteArray("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >>") +
                   (store ? " /DSS 6 0 R" : "") + " >>"
            << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"
            << "<< /FT /Sig /T (Signature1) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>"
            << "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /" + subFilter +
                   " /M (D:20240301120000+00'00') /ByteRange [0 0 0 0]" + QByteArray(30, ' ') + " /Contents <" +
                   QByteArray(budget, '0') + "> >>";
    QByteArray crlRefs, ocspRefs;
    QList<QByteArray> streams;
    for (const QByteArray& crl : crls) {
        // The first six numbers are taken, so streams start at 7. The number is computed before
        // the stream is appended: the first CRL becomes "7 0 R".
        crlRefs += QByteArray::number(7 + streams.size()) + " 0 R ";
        streams << StreamBody(crl);
    }
    for (const QByteArray& ocsp : ocsps) {
        // The count runs on from the CRLs, so after one CRL the first OCSP response is object 8.
        ocspRefs += QByteArray::number(7 + streams.size()) + " 0 R ";
        streams << StreamBody(ocsp);
    }
    // Object 6 is written even when it is empty and the catalog does not refer to it, which keeps
    // the numbering the same for every file.
    objects << "<< /CRLs [" + crlRefs + "] /OCSPs [" + ocspRefs + "] >>" << streams;
    QByteArray pdf = PdfFromObjects(objects);

    // The offset 10 within "/Contents <" is that of the bracket itself, so range1 is both the
    // position of "<" and the length of the first signed range. Adding the digits and two brackets
    // gives the byte after ">". With "<" at 900, the signed bytes are 0 to 899 and those from
    // 24902 to the end.
    const int range1 = pdf.indexOf("/Contents <") + 10;
    const int range2 = range1 + budget + 2;
    const QByteArray ranges = "[0 " + QByteArray::number(range1) + ' ' + QByteArray::number(range2) + ' ' +
                              QByteArray::number(pdf.size() - range2) + ']';
    // Offset 11 is that of the opening bracket. The placeholder is 39 characters, 9 for "[0 0 0
    // 0]" and 30 blanks, and the replacement is padded to the same width so that nothing behind it
    // moves.
    const int rangeAt = pdf.indexOf("/ByteRange [0 0 0 0]") + 11;
    pdf.replace(rangeAt, 39, ranges.leftJustified(39, ' '));
    // The final ByteRange is already in place here, because it lies inside the first signed range.
    // Changing any byte outside the contents after this call would break the signature.
    const QByteArray digits = sign(pdf.left(range1) + pdf.mid(range2)).toHex().toUpper();
    // An empty result means that signing failed, and one over the budget would not fit; both give
    // an empty file.
    if (digits.isEmpty() || digits.size() > budget)
        return QByteArray();
    // Overwrites placeholder digits after "<" and leaves the file size alone; unused digits stay
    // as zeros behind the DER.
    pdf.replace(range1 + 1, digits.size(), digits);
    return pdf;
}

}  // namespace

// The token signer, the CRL and the OCSP responses are filled once by initTestCase and only read
// by the tests after it.
class TestSignatureValidation : public QObject {
    Q_OBJECT
    CertificateAuthority ca;
    // Lives as long as the test object, so files written by one slot are still there for later
    // ones; the folder is removed at the end.
    QTemporaryDir out;
    Signer tsa;
    QByteArray crl;
    QMap<QString, QByteArray> ocsp;  // by signer: the CA's answer for its certificate

    QByteArray Fixture(const QString& name) { return ReadAll(ca.File(name)); }

private slots:
    // Makes everything with the openssl command in dependency order: the extension profiles before
    // the certificates, and the revocation before the CRL and OCSP responses that report it. A
    // skip here skips all the tests of the class.
    void initTestCase() {
        if (!HaveProgram("openssl"))
            QSKIP("openssl is not installed");
        QVERIFY2(ca.Create(), qPrintable(ca.Error()));
        // Time stamping has to be the sole extended key usage of an RFC 3161 authority's
        // certificate, and critical, so the authority and the ordinary signers need separate
        // profiles.
        QVERIFY(WriteAll(ca.File("extra.cnf"),
                         "[tsa]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                         "extendedKeyUsage=critical,timeStamping\n"
                         "[signer]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,nonRepudiation\n"));
        for (const QString& name : {QStringLiteral("tsa"), QStringLiteral("gone")}) {
            QVERIFY2(ca.Openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                                 name + ".csr", "-subj",
                                 name == "tsa" ? "/O=Example Org/CN=Example Time Stamps" : "/O=Example Org/CN=Gone"}),
                     qPrintable(ca.Error()));
            // The ca command also records each certificate it issues in its database, which the
            // later revocation, CRL and OCSP steps read.
            QVERIFY2(ca.Openssl({"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "root.pem", "-keyfile",
                                 "root.key", "-in", name + ".csr", "-out", name + ".pem", "-days", "365", "-extfile",
                                 "extra.cnf", "-extensions", name == "tsa" ? "tsa" : "signer"}),
                     qPrintable(ca.Error()));
        }
        // "lapsed" was valid through 2020 only, under a root valid since 2019 (the fixture's root
        // begins today).
        QVERIFY2(ca.Openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "oldroot.key", "-out",
                             "oldroot.csr", "-subj", "/C=US/O=Example Org/CN=Example Old Root"}),
                 qPrintable(ca.Error()));
        // Self-signing through the ca command allows a start date in the past, which the 2020
        // certificate needs from its issuer.
        QVERIFY2(ca.Openssl({"ca", "-batch", "-notext", "-selfsign", "-config", "ca.cnf", "-keyfile", "oldroot.key",
                             "-in", "oldroot.csr", "-out", "oldroot.pem", "-startdate", "20190101000000Z", "-enddate",
                             "20450101000000Z", "-extensions", "root"}),
                 qPrintable(ca.Error()));
        // The lapsed signer chains to this second root, so it has to be trusted as well for its
        // rows to turn on time alone. QFile::copy does not overwrite, so a file of that name
        // already there fails the setup.
        QVERIFY(QFile::copy(ca.File("oldroot.pem"), CertificateStore::TrustedRootsFolder() + "oldroot.pem"));
        QVERIFY2(ca.Openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "lapsed.key", "-out",
                             "lapsed.csr", "-subj", "/O=Example Org/CN=Lapsed Signer"}),
                 qPrintable(ca.Error()));
        QVERIFY2(ca.Openssl({"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "oldroot.pem", "-keyfile",
                             "oldroot.key", "-in", "lapsed.csr", "-out", "lapsed.pem", "-startdate", "20200101000000Z",
                             "-enddate", "20210101000000Z", "-extfile", "extra.cnf", "-extensions", "signer"}),
                 qPrintable(ca.Error()));
        // "gone" is revoked: the CRL lists it and the responder answers so.
        QVERIFY2(ca.Openssl({"ca", "-config", "ca.cnf", "-cert", "root.pem", "-keyfile", "root.key", "-revoke",
                             "gone.pem"}),
                 qPrintable(ca.Error()));
        // Has to come after the revocation, or the list would not name "gone".
        QVERIFY2(ca.Openssl({"ca", "-config", "ca.cnf", "-cert", "root.pem", "-keyfile", "root.key", "-gencrl",
                             "-crldays", "30", "-out", "crl.pem"}),
                 qPrintable(ca.Error()));
        // The PDF stream and the archive attribute both take raw DER, so the PEM form is
        // converted.
        QVERIFY2(ca.Openssl({"crl", "-in", "crl.pem", "-outform", "DER", "-out", "crl.der"}), qPrintable(ca.Error()));
        crl = Fixture("crl.der");
        // Request and response are made in files with no server running: the responder looks the
        // certificate up in the CA's index, and the root signs the answer itself. Each response
        // speaks for one certificate, hence the map by signer.
        for (const QString& name : {QStringLiteral("jane"), QStringLiteral("gone")}) {
            QVERIFY2(ca.Openssl({"ocsp", "-issuer", "root.pem", "-cert", name + ".pem", "-no_nonce", "-reqout",
                                 name + ".req"}),
                     qPrintable(ca.Error()));
            QVERIFY2(ca.Openssl({"ocsp", "-index", "index.txt", "-CA", "root.pem", "-rsigner", "root.pem", "-rkey",
                                 "root.key", "-reqin", name + ".req", "-respout", name + ".ocsp", "-ndays", "30"}),
                     qPrintable(ca.Error()));
            ocsp[name] = Fixture(name + ".ocsp");
            QVERIFY(!ocsp[name].isEmpty());
        }
        QVERIFY(tsa.Load(ca.File("tsa.pem"), ca.File("tsa.key")));
        QVERIFY(out.isValid());
        FPDF_InitLibrary();
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // Each row signs a file as it says and reads the status the signature's dialog shows.
    void statusOfCarriedData_data() {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QDateTime>("signingTime");
        QTest::addColumn<QDateTime>("stampTime");
        QTest::addColumn<bool>("stampOverOtherBytes");
        QTest::addColumn<QString>("carried");  // "crl", "ocsp", "archive" or nothing
        // Compared with the integer value of status.verdict. The rows expect 1 for an accepted
        // signature, 0 for a refused time stamp or a certificate already expired at the signing
        // time, and -1 for a revoked signer.
        QTest::addColumn<int>("verdict");
        // Text the summary has to contain. An empty string instead requires that the summary does
        // not mention "revoked".
        QTest::addColumn<QString>("details");
        // Text the date has to contain; empty means that it is not checked.
        QTest::addColumn<QString>("date");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime hourAgo = now.addSecs(-3600);
        // The lapsed signer was valid through 2020.
        const QDateTime inValidity(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC);
        const QDateTime afterValidity(QDate(2022, 6, 1), QTime(12, 0), Qt::UTC);
        // The row name becomes the file name time-stamped.pdf, which pdfsigAgrees opens, so the
        // two change together.
        QTest::newRow("time stamped") << "jane" << QDateTime() << hourAgo << false << "" << 1
                                      << "is time stamped by Example Time Stamps" << "time stamped by Example Time Stamps";
        // The signature itself is intact, so a token that does not match brings the verdict to 0
        // and not to -1.
        QTest::newRow("time stamp over other bytes is refused")
            << "jane" << QDateTime() << hourAgo << true << "" << 0 << "does not match it and was refused" << "";
        // pdfprobeReadsTheCarriedData opens the file named after this row.
        QTest::newRow("expired now, valid at the time stamp")
            << "lapsed" << QDateTime() << inValidity << false << "" << 1
            << "outside its validity now; it was judged at the signing time 2020/06/01 12:00:00 UTC (time stamped by "
               "Example Time Stamps)"
            << "2020/06/01 12:00:00 UTC (time stamped by Example Time Stamps)";
        QTest::newRow("expired now, valid by the signer's clock")
            << "lapsed" << inValidity << QDateTime() << false << "" << 1 << "(the signer's own clock)" << "";
        // With neither time given, the signature states the current time, long after the
        // certificate ended.
        QTest::newRow("expired at signing") << "lapsed" << QDateTime() << QDateTime() << false << "" << 0
                                            << "was already outside its validity at the signing time" << "";
        QTest::newRow("expired at the time stamp") << "lapsed" << QDateTime() << afterValidity << false << "" << 0
                                                   << "was already outside its validity at the signing time 2022/06/01"
                                                   << "";
        QTest::newRow("revoked by the carried CRL") << "gone" << QDateTime() << QDateTime() << false << "crl" << -1
                                                    << "has been revoked (CRL carried by the document)" << "";
        // pdfprobeReadsTheCarriedData also opens the file named after this row.
        QTest::newRow("revoked by the carried OCSP response") << "gone" << QDateTime() << QDateTime() << false
                                                              << "ocsp" << -1
                                                              << "has been revoked (OCSP carried by the document)" << "";
        QTest::newRow("revoked by the signature's revocation archive")
            << "gone" << QDateTime() << QDateTime() << false << "archive" << -1 << "has been revoked (CRL" << "";
        QTest::newRow("good OCSP response") << "jane" << QDateTime() << QDateTime() << false << "ocsp" << 1
                                            << "is not revoked (OCSP carried by the document)" << "";
        QTest::newRow("not listed by the CRL") << "jane" << QDateTime() << QDateTime() << false << "crl" << 1
                                               << "is not revoked (CRL carried by the document)" << "";
        // The same revoked signer with nothing carried is accepted and no revocation is mentioned,
        // which shows that the verdicts above come from the carried data.
        QTest::newRow("no revocation data") << "gone" << QDateTime() << QDateTime() << false << "" << 1 << "" << "";
    }
    // Turns a row into a file and judges it. At most one kind of revocation data is carried, so
    // the verdict can be traced to that source: a CRL or OCSP response goes into the document's
    // store, the archive into the signature.
    void statusOfCarriedData() {
        QFETCH(QString, signer);
        QFETCH(QDateTime, signingTime);
        QFETCH(QDateTime, stampTime);
        QFETCH(bool, stampOverOtherBytes);
        QFETCH(QString, carried);
        QFETCH(int, verdict);
        QFETCH(QString, details);
        QFETCH(QString, date);
        Signer who;
        QVERIFY(who.Load(ca.File(signer + ".pem"), ca.File(signer + ".key")));
        SignatureMaking making;
        making.signingTime = signingTime;
        making.stampTime = stampTime;
        making.stampOverOtherBytes = stampOverOtherBytes;
        if (carried == "archive")
            making.archivedCrl = crl;
        // The callback runs before SignedFile returns, so capturing the local signer and settings
        // by reference is sound.
        const QByteArray pdf = SignedFile(
            "ETSI.CAdES.detached", carried == "crl" ? QList<QByteArray>{crl} : QList<QByteArray>{},
            carried == "ocsp" ? QList<QByteArray>{ocsp.value(signer)} : QList<QByteArray>{},
            [&](const QByteArray& data) { return DetachedSignature(who, data, making, tsa); });
        QVERIFY(!pdf.isEmpty());
        // Blanks become hyphens and other characters stay, so "time stamped" is written to
        // time-stamped.pdf.
        const QString path = out.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".pdf");
        QVERIFY(WriteAll(path, pdf));
        Check(path, verdict, details, date);
    }

    // A document time stamp: its token's imprint is the hash of the signed ranges.
    void documentTimeStamp_data() {
        QTest::addColumn<bool>("overOtherBytes");
        QTest::addColumn<int>("verdict");
        QTest::newRow("covers the ranges") << false << 1;
        QTest::newRow("covers other bytes") << true << -1;
    }
    // The token is the whole contents here, with no separate signer. One added byte changes the
    // hash, and the verdict is then -1, unlike the 0 for a mismatched stamp on an ordinary
    // signature, since nothing else vouches for the document.
    void documentTimeStamp() {
        QFETCH(bool, overOtherBytes);
        QFETCH(int, verdict);
        const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-60);
        const QByteArray pdf = SignedFile("ETSI.RFC3161", {}, {}, [&](const QByteArray& data) {
            return TimeStampToken(tsa, overOtherBytes ? data + "x" : data, time);
        });
        const QString path = out.filePath(QStringLiteral("document-stamp-%1.pdf").arg(overOtherBytes));
        QVERIFY(WriteAll(path, pdf));
        Check(path, verdict, QString(), verdict == 1 ? QStringLiteral("time stamped by Example Time Stamps") : QString());
    }

    // pdfprobe verify judges by the same carried data: the signer the carried response revokes
    // and the one an old signing time keeps valid.
    void pdfprobeReadsTheCarriedData() {
        const QString pdfprobe = QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe");
        // These names follow from the row names of statusOfCarriedData, comma included, and the
        // files exist only once those rows have run.
        const QList<QPair<QString, QByteArray>> files = {
            {"revoked-by-the-carried-OCSP-response.pdf", "\"status\": \"signer revoked\""},
            {"expired-now,-valid-at-the-time-stamp.pdf", "\"status\": \"valid\""}};
        for (const auto& file : files) {
            QByteArray json;
            Run(pdfprobe, {"verify", out.filePath(file.first)}, &json, QByteArray(), false);
            QVERIFY2(json.contains(file.second), json.constData());
        }
    }

    // pdfsig, trusting the same root, judges the time-stamped signature valid and trusted.
    void pdfsigAgrees() {
        if (!HaveNssTools())
            QSKIP("pdfsig or the NSS tools are not installed");
        const QString nss = out.filePath("nss");
        QVERIFY(ca.MakeNssDatabase(nss, {}));
        const QString path = out.filePath("time-stamped.pdf");
        // Running this slot by itself fails here, because the file is written by the "time
        // stamped" row.
        QVERIFY(QFile::exists(path));
        QByteArray text;
        Run("pdfsig", {"-nssdir", "sql:" + nss, path}, &text);
        QVERIFY2(text.contains("Signature Validation: Signature is Valid."), text.constData());
        QVERIFY2(text.contains("Certificate Validation: Certificate is Trusted."), text.constData());
    }

private:
    // Loads a written file, computes its status and compares it with the row. A failed check
    // returns from this method alone, not from its caller, so the callers make it their last step.
    void Check(const QString& path, int verdict, const QString& details, const QString& date) {
        FPDF_DOCUMENT handle = FPDF_LoadDocument(QFile::encodeName(path).constData(), nullptr);
        QVERIFY(handle);
        CPDF_Document* document = CPDFDocumentFromFPDFDocument(handle);
        // SignedFile writes the signature dictionary as object 5.
        CPDF_Object* object = document->GetIndirectObject(5);
        CPDF_Dictionary* value = object ? object->AsDictionary() : nullptr;
        QVERIFY(value);
        QPDFSignature signature;
        // The dictionary belongs to the document, so the status has to be computed before the
        // document is closed; the checks afterwards need the status alone.
        const SignatureStatus status = ComputeSignatureStatus(value, path, false, signature);
        FPDF_CloseDocument(handle);
        const QString shown = status.label + " | " + status.summary + " | " + status.date;
        QVERIFY2(int(status.verdict) == verdict, qPrintable(shown));
        if (!details.isEmpty())
            QVERIFY2(status.summary.contains(details), qPrintable(shown));
        else
            QVERIFY2(!status.summary.contains("revoked"), qPrintable(shown));
        if (!date.isEmpty())
            QVERIFY2(status.date.contains(date), qPrintable(shown));
        // For a revoked signer the label and the signer's identity are checked too, so that a
        // signature which is invalid for another reason does not pass as a revocation.
        if (verdict == -1 && details.contains("revoked")) {
            QCOMPARE(status.label, QStringLiteral("Signature is INVALID"));
            QVERIFY(status.signerKnown);
        }
    }
};

// Supplies main and runs the slots in the order they are declared. The moc include below is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSignatureValidation)
#include "tst_signaturevalidation.moc"
