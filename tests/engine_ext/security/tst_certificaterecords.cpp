// The personal store as the signature dialogs see it: the record texts of the test
// certificates, the signing filter, the signature budget and the certificate view.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

#include "engine_ext/security/qpdfsignature.h"
#include "platform/crypto/certificatedialog.h"
#include "platform/crypto/certificatestore.h"
#include "platform/crypto/cms.h"
#include "tests/engine_ext/security/crypto_fixture.h"

using namespace crypto_fixture;

// Reads one certificate store in several ways and compares each with the PEM files or openssl
// output behind it. initTestCase fills the store once and the later slots share it: five full
// identities plus recipB as a bare certificate. Record checks load a QPDFSignature, look a signer
// up by common name with Find and compare its texts. The last slots select a signer for the size
// budget and open the certificate view.
class TestCertificateRecords : public QObject {
    Q_OBJECT
private:
    CertificateAuthority m_Ca;

    // The first match wins, so common names in the store have to be unique for the tests. The
    // pointer leads into the list of sig: use it only while sig lives and its list is not loaded
    // again. A name that is absent gives null.
    const SigningCertificateInfo* Find(const QPDFSignature& sig, const QString& commonName) {
        for (const SigningCertificateInfo& r : sig.GetCertificates())
            if (r.text(SigningCertificateInfo::CommonName) == commonName)
                return &r;
        return nullptr;
    }

private slots:
    void initTestCase() {
        // A skip raised in initTestCase skips the remaining slots too, so none of them has to ask
        // for openssl again.
        if (!HaveProgram("openssl"))
            QSKIP("openssl is not installed");
        QVERIFY2(m_Ca.Create(), qPrintable(m_Ca.Error()));
        for (const char* name : {"jane", "plain", "expired", "self", "recipA"})
            QVERIFY(m_Ca.Install(name));
        // recipB gets no private key. signingFilterAndCompanionFiles needs such an entry to show
        // that it is listed but never offered for signing.
        QVERIFY(m_Ca.InstallCertificate("recipB"));
    }

    void storeIsPrivate() {
        QFileInfo info(CertificateStore::IdentitiesFolder());
        // The mask keeps the read and execute bits of group and others. Mode 0700 leaves 0 and
        // passes; 0750 leaves ReadGroup and ExeGroup and fails.
        QCOMPARE(int(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther)),
                 0);
    }

    void x500Attributes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The C++ literal holds one backslash before the comma. That comma belongs to the value,
        // and the backslash is dropped from the result.
        QTest::newRow("escaped comma") << "CN=Doe\\, Jane, O=Example, C=US" << "CN=" << "Doe, Jane";
        QTest::newRow("country last") << "CN=Doe\\, Jane, O=Example, C=US" << "C=" << "US";
        QTest::newRow("missing") << "CN=Doe, C=US" << "E=" << "";
        // "DC=com" contains "C=" at its second character. A plain substring search would return
        // "com", so the key has to match at the start of an attribute.
        QTest::newRow("not inside another name") << "DC=com, CN=x" << "C=" << "";
        // "OU=a" must not answer for "O=", and of the two real matches the earlier one counts.
        QTest::newRow("first of two") << "OU=a, O=first, O=second" << "O=" << "first";
    }
    void x500Attributes() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(X500Attribute(text, key), value);
    }

    void recordTexts_data() {
        QTest::addColumn<QString>("commonName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("issuerName");
        QTest::addColumn<QString>("file");
        QTest::newRow("with e-mail") << "Doe, Jane" << "jane@example.org" << "US" << "Example Test Root" << "jane.pem";
        QTest::newRow("without e-mail") << "Plain Signer" << "" << "DE" << "Example Test Root" << "plain.pem";
        QTest::newRow("self-signed") << "Self Signed" << "" << "US" << "Self Signed" << "self.pem";
    }
    void recordTexts() {
        QFETCH(QString, commonName);
        QFETCH(QString, email);
        QFETCH(QString, country);
        QFETCH(QString, issuerName);
        QFETCH(QString, file);
        QPDFSignature sig;
        // With false the list is not narrowed to signing certificates, so a lookup here does not
        // depend on the key usage rules.
        sig.LoadCertificates(false);
        const SigningCertificateInfo* r = Find(sig, commonName);
        QVERIFY(r);
        const CryptoCertificate cert = CryptoCertificate::FromFile(m_Ca.File(file));
        QVERIFY(!cert.IsNull());
        // Compares with the PEM file of the fixture, which shows that the record found by name
        // carries the right certificate before its texts are examined.
        QVERIFY(r->certificate == cert);
        QCOMPARE(r->text(SigningCertificateInfo::Name), commonName);
        QCOMPARE(r->text(SigningCertificateInfo::Email), email);
        QCOMPARE(r->text(SigningCertificateInfo::Country), country);
        QVERIFY(r->text(SigningCertificateInfo::Subject).endsWith("C=" + country));
        QCOMPARE(X500Attribute(r->text(SigningCertificateInfo::Issuer), "CN="), issuerName);
        QCOMPARE(r->text(SigningCertificateInfo::Organisation), X500Attribute(r->text(0), "O="));

        // Serial: lower-case hexadecimal, most significant byte first, as openssl prints it.
        QByteArray serial;
        QVERIFY(m_Ca.Openssl({"x509", "-in", file, "-noout", "-serial"}, &serial));
        // openssl prints "serial=" and then the digits; mid(7) cuts off those seven characters.
        // Both sides are raised to upper case here, so the case of the record's own text needs the
        // separate check below.
        QCOMPARE(r->text(SigningCertificateInfo::Serial).toUpper(),
                 QString::fromLatin1(serial.trimmed().mid(7)).toUpper());
        QVERIFY(r->text(SigningCertificateInfo::Serial) == r->text(SigningCertificateInfo::Serial).toLower());

        // Validity in local time, Qt's text date.
        QCOMPARE(r->text(SigningCertificateInfo::ValidTo), cert.NotAfter().toLocalTime().toString(Qt::TextDate));
        QCOMPARE(r->text(SigningCertificateInfo::ValidFrom), cert.NotBefore().toLocalTime().toString(Qt::TextDate));
        // The text is compared literally, markup included. Its date is the ValidTo text, so a
        // change to that format shows in both fields.
        QCOMPARE(r->text(SigningCertificateInfo::Description),
                 "<b>" + commonName + "<br/></b><i>Issued by: " + issuerName + "<br/>Expires: " +
                     r->text(SigningCertificateInfo::ValidTo) + "</i>");
    }

    void signingFilterAndCompanionFiles() {
        QPDFSignature all;
        all.LoadCertificates(false);
        QPDFSignature signing;
        signing.LoadCertificates(true);
        // Both recipients must appear in the full list first. Otherwise their absence from the
        // signing list could merely mean that they were never installed.
        QVERIFY(Find(all, "Recipient A"));
        QVERIFY(Find(all, "Recipient B"));
        QVERIFY(Find(signing, "Doe, Jane"));
        QVERIFY(Find(signing, "Plain Signer"));
        // A recipient identity whose key usage excludes signing, and a plain certificate.
        QVERIFY(!Find(signing, "Recipient A"));
        QVERIFY(!Find(signing, "Recipient B"));
        QVERIFY(Find(all, "Recipient B")->identityPath.isEmpty());
        // Listing wrote each identity's certificate beside it.
        QVERIFY(QFile::exists(CertificateStore::IdentitiesFolder() + "jane.pem"));
    }

    void budgetHoldsTheSignature() {
        QPDFSignature sig;
        sig.LoadCertificates(true);
        // SelectCertificate takes a position in the list, not a record, so the loop searches by
        // index instead of calling Find. The getters below describe the selected certificate and
        // have to come after it.
        for (int i = 0; i < sig.GetCertificates().size(); ++i) {
            if (sig.GetCertificates().at(i).text(SigningCertificateInfo::CommonName) != "Doe, Jane")
                continue;
            sig.SelectCertificate(i);
        }
        QVERIFY(sig.GetHexBudget() > 100);
        QCOMPARE(sig.GetSignatureSizeEstimate(), sig.GetHexBudget());
        QCOMPARE(sig.GetSignerName(), QString("Doe, Jane"));
        QCOMPARE(sig.GetSignerEmail(), QString("jane@example.org"));
        std::unique_ptr<UnlockedIdentity> id = CertificateStore::Unlock(CertificateStore::IdentitiesFolder() + "jane.p12");
        QVERIFY(id);
        // A detached signature leaves the signed data out. One mebibyte of input therefore must
        // not push the result over a budget that was set without knowing the data.
        const QByteArray big = CmsSignDetached(*id, QByteArray(1 << 20, 'x'));
        QVERIFY(!big.isEmpty());
        // The budget counts hexadecimal digits, two for each byte: a signature of 1500 bytes needs
        // 3000.
        QVERIFY(big.size() * 2 <= sig.GetHexBudget());
    }

    void dialogShowsTheSigner() {
        const CryptoCertificate jane = CryptoCertificate::FromFile(m_Ca.File("jane.pem"));
        const CryptoCertificate root = CryptoCertificate::FromFile(m_Ca.File("root.pem"));
        // The chain is passed leaf first, but the tree is expected to show the root as its top
        // item.
        CertificateDialog dialog(jane, {jane, root});
        dialog.show();
        QVERIFY(dialog.FieldText("subject").contains("CN=Doe\\, Jane"));
        QVERIFY(dialog.FieldText("issuer").contains("Example Test Root"));
        QCOMPARE(dialog.FieldText("serial"), jane.SerialHex());
        // The view separates the bytes with colons. Removing them and lowering the case turns
        // "AB:CD" into "abcd", the form toHex gives.
        QCOMPARE(dialog.FieldText("fingerprint").remove(':').toLower(),
                 QString::fromLatin1(jane.Sha256Fingerprint().toHex()));
        QCOMPARE(dialog.FieldText("valid to"), CertificateTimeText(jane.NotAfter()));
        QCOMPARE(dialog.findChildren<QTreeWidget*>().size(), 1);
        QCOMPARE(dialog.findChildren<QTreeWidget*>().first()->topLevelItem(0)->text(0),
                 QString("Example Test Root"));
    }
};

// The dialog test creates widgets, which need a QApplication; this macro provides it.
QTEST_MAIN(TestCertificateRecords)
#include "tst_certificaterecords.moc"
