// Signature-field shapes: visibility, the signature value entries, an incremental save of a
// written value, and a file signed through the shape's value judged by pdfsig.
#include <QtTest>

#include "annotfixture.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_parser.h"
#include "engine_ext/security/qpdfsignature.h"
#include "shapes/signatureshape.h"
#include "tests/engine_ext/security/crypto_fixture.h"

using namespace annotfixture;

namespace {

// The two fields of kFields become objects 4 and 5, so their order must match this array.
const QByteArray kAcroForm = "<< /Fields [4 0 R 5 0 R] /SigFlags 3 >>";
// The first rectangle is 120 x 40 points and the second 5 x 40, which decides their visibility
// below. Only the first has a /DA string, the source of the font name and colour checked later.
const QList<QByteArray> kFields = {
    "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Big) /Rect [20 20 140 60] /F 4 /DA (/Helv 9 Tf 0 0 1 rg) >>",
    "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Thin) /Rect [20 100 25 140] /F 4 >>"};

// Returns null when the annotation is missing or is not a widget. IsWidget is asked before
// anything specific to widgets is used, so the cast alone is not relied on.
CPDF_FormControl* Control(Doc& doc, int i) {
    auto* widget = static_cast<CPDFSDK_Widget*>(doc.Shape(i)->GetAnnot());
    return widget && widget->IsWidget() ? widget->GetFormControl() : nullptr;
}

// The signing dialog's order of operations: a new value with the byte-range and /Contents
// placeholders (hexBudget digits), the texts, the time and the Print and Locked flags.
void FillSigningValue(SignatureShape& shape, int hexBudget, const QString& signer, const QString& contact) {
    // This must come first: it replaces the whole value, so entries set before it would be lost.
    shape.ResetValue();
    // The first range starts at the beginning of the file, so its 0 is already final. The other
    // three numbers get ten-digit placeholders, leaving room for the real ones without shifting
    // later bytes.
    shape.SetByteRangeValue(0, 0);
    for (int i = 1; i < 4; ++i)
        shape.SetByteRangeValue(i, 1234567890);
    // The budget counts hexadecimal digits, two to a byte: 128 digits give 64 bytes. Each byte is
    // the character '0', so it appears in the file as 30.
    shape.SetContents(QByteArray(hexBudget / 2, '0'));
    shape.SetFilter("Adobe.PPKLite", "adbe.pkcs7.detached");
    shape.SetSignerName(signer);
    shape.SetReason("Approval");
    shape.SetLocation("Here");
    shape.SetContactInfo(contact);
    shape.SetSigningTime("D:20261217100000Z");
    // 132 is 4 for Print plus 128 for Locked.
    shape.SetFlags(132);
    shape.GetFieldDict()->SetChangeMark(1);
}

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSignatureShape : public QObject {
    Q_OBJECT
private slots:
    void valueEntries();
    void incrementalSaveKeepsOriginal();
    void signedValueVerifies();
};

void TestSignatureShape::valueEntries() {
    Doc doc(MakePdf(kFields, kAcroForm));
    QCOMPARE(doc.shapes.size(), 2);
    const CFX_FloatRect box = doc.Page()->GetPageBBox();
    SignatureShape big(doc.pdf, Control(doc, 0), &box, 0, 1.0, 0, true);
    SignatureShape thin(doc.pdf, Control(doc, 1), &box, 0, 1.0, 0, true);
    QVERIFY(big.IsVisible());
    QVERIFY(!thin.IsVisible());  // 5 x 40 points is too small to show
    // The id is the object number of the field as text.
    QCOMPARE(big.GetId(), QString("4"));
    QCOMPARE(big.GetFontName(), QString("Helv"));
    QCOMPARE(big.GetTextColor(), QColor(Qt::blue));

    // Without a value every getter falls back; the first setter creates a direct value.
    QCOMPARE(big.GetByteRangeValue(0), -1);
    QVERIFY(big.GetContents().isEmpty());
    // With no value present the field's own object number comes back, so a positive number does
    // not prove that a value exists.
    QCOMPARE(big.GetValueObjNum(), 4);
    // Setting one element creates the whole array of four, with the others at 0. That is why
    // element 0 now reads 0 instead of -1, while index 4 still gives -1.
    big.SetByteRangeValue(2, 7);
    CPDF_Dictionary* value = big.GetFieldDict()->GetDictBy("V");
    QVERIFY(value);
    QCOMPARE(value->GetArrayBy("ByteRange")->GetCount(), 4);
    QCOMPARE(big.GetByteRangeValue(2), 7);
    QCOMPARE(big.GetByteRangeValue(0), 0);
    QCOMPARE(big.GetByteRangeValue(4), -1);
    big.SetByteRangeValue(9, 1);  // outside the array: nothing
    QCOMPARE(value->GetArrayBy("ByteRange")->GetCount(), 4);

    // A value with zero bytes inside is kept whole and written in hexadecimal.
    const QByteArray raw("\x30\x82\x00\x10\x00\xff", 6);
    // The bytes at positions 2 and 4 are zero, so a copy that treated them as a C string would
    // stop after two bytes.
    big.SetContents(raw);
    QCOMPARE(big.GetContents(), raw);
    // These are ten '0' characters, not hexadecimal digits to decode, and must come back as ten
    // bytes.
    big.SetContents(QByteArray(10, '0'));
    QCOMPARE(big.GetContents(), QByteArray(10, '0'));
    big.SetSignerName(QString::fromUtf8("Jürgen"));
    big.SetReason("Approval");
    big.SetSigningTime("D:20261217100000Z");
    QCOMPARE(big.GetSignerName(), QString::fromUtf8("Jürgen"));
    QCOMPARE(big.GetReason(), QString("Approval"));
    QCOMPARE(big.GetSigningTime(), QByteArray("D:20261217100000Z"));

    // After a reset the value is a new object holding only its kind.
    big.ResetValue();
    // The dictionary is fetched again because the reset put a new one in place, so the earlier
    // pointer no longer stands for the field's value.
    value = big.GetFieldDict()->GetDictBy("V");
    // A nonzero object number means an indirect object, unlike the direct value the first setter
    // made.
    QVERIFY(value && value->GetObjNum());
    QCOMPARE(value->GetCount(), 1);
    QCOMPARE(QByteArray(value->GetNameBy("FT").c_str()), QByteArray("Sig"));
    QCOMPARE(big.GetValueObjNum(), int(value->GetObjNum()));
    // The lock is a separate indirect dictionary on the field, not an entry of the value.
    big.SetFieldLock();
    CPDF_Dictionary* lock = big.GetFieldDict()->GetDictBy("Lock");
    QVERIFY(lock && lock->GetObjNum());
    QCOMPARE(QByteArray(lock->GetNameBy("Action").c_str()), QByteArray("All"));
    QCOMPARE(lock->GetIntegerBy("P"), 1);
}

void TestSignatureShape::incrementalSaveKeepsOriginal() {
    QTemporaryDir dir;
    const QString original = dir.filePath("fields.pdf"), signedFile = dir.filePath("valued.pdf");
    {
        // The inner scope closes the file, so its content is on disk before the document is
        // opened.
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(MakePdf(kFields, kAcroForm));
    }
    {
        Doc doc(original);
        QVERIFY(doc.IsOpen());
        const CFX_FloatRect box = doc.Page()->GetPageBBox();
        SignatureShape shape(doc.pdf, Control(doc, 0), &box, 0, 1.0, 0, true);
        FillSigningValue(shape, 128, "Tester", "tester@example.org");
        QVERIFY(doc.Save(signedFile, true));
    }
    const QByteArray before = ReadAll(original), after = ReadAll(signedFile);
    QVERIFY(after.size() > before.size());
    // An incremental save only appends, so the original must be an exact prefix of the result.
    QCOMPARE(after.left(before.size()), before);
    QVERIFY(after.contains("/SubFilter /adbe.pkcs7.detached"));
    // The 64 placeholder bytes appear as 128 digits between angle brackets, which shows that the
    // reserved width reached the file.
    QVERIFY(after.contains("<" + QByteArray(64, '0').toHex() + ">"));
    int code = 0;
    const QString check = RunTool("qpdf", {"--check", signedFile}, &code);
    // A code of -1 stands for a tool that did not run. The byte checks above have already passed
    // by then.
    if (code == -1)
        QSKIP("qpdf is not installed");
    QVERIFY2(code == 0, qPrintable(check));
}

// The signing dialog's order of operations on the shape, the incremental save, then the
// signature written into the saved value: pdfsig and our own check both accept it.
void TestSignatureShape::signedValueVerifies() {
    if (!crypto_fixture::HaveProgram("openssl"))
        QSKIP("openssl is not installed");
    crypto_fixture::CertificateAuthority ca;
    QVERIFY2(ca.Create(), qPrintable(ca.Error()));
    // The certificate must be installed before LoadCertificates runs, and being the only one it is
    // found at index 0.
    QVERIFY(ca.Install("jane"));
    QPDFSignature signature;
    signature.LoadCertificates(true);
    QCOMPARE(signature.GetCertificates().size(), 1);
    signature.SelectCertificate(0);
    // The budget sizes the /Contents placeholder, so it must be known before the value is filled.
    QVERIFY(signature.GetHexBudget() > 0);

    QTemporaryDir dir;
    const QString original = dir.filePath("fields.pdf"), signedFile = dir.filePath("signed.pdf");
    QVERIFY(crypto_fixture::WriteAll(original, MakePdf(kFields, kAcroForm)));
    int valueNum = 0;
    {
        Doc doc(original);
        QVERIFY(doc.IsOpen());
        const CFX_FloatRect box = doc.Page()->GetPageBBox();
        SignatureShape shape(doc.pdf, Control(doc, 0), &box, 0, 1.0, 0, true);
        FillSigningValue(shape, signature.GetHexBudget(), signature.GetSignerName(), signature.GetSignerEmail());
        shape.SetFieldLock();
        // Read only after FillSigningValue, whose reset creates the value object. Before that it
        // would be the field's own number, 4.
        valueNum = shape.GetValueObjNum();
        QVERIFY(doc.Save(signedFile, true));
    }
    qint64 offset = 0;
    {
        // The position of the value is known only from the saved file, so that file is opened
        // again. The scope closes the document before addData writes to it.
        Doc saved(signedFile);
        QVERIFY(saved.IsOpen());
        offset = saved.pdf->GetParser()->GetObjectOffset(valueNum);
    }
    QVERIFY(offset > 0);
    QVERIFY(signature.addData(signedFile, offset));
    const QByteArray before = ReadAll(original), after = ReadAll(signedFile);
    QCOMPARE(after.left(before.size()), before);

    // A separate object does the checking, so no state of the signing one can help it pass.
    QPDFSignature checker;
    checker.SetFileName(signedFile);
    {
        Doc saved(signedFile);
        const CFX_FloatRect box = saved.Page()->GetPageBBox();
        SignatureShape shape(saved.pdf, Control(saved, 0), &box, 0, 1.0, 0, false);
        QCOMPARE(shape.GetByteRangeValue(0), 0);
        // The second range's start plus its length equals the file size. With the first range
        // starting at 0, the only bytes left out lie between the two ranges.
        QCOMPARE(shape.GetByteRangeValue(2) + shape.GetByteRangeValue(3), after.size());
        QCOMPARE(shape.GetSignerName(), QString("Doe, Jane"));
        checker.SetByteRange(shape.GetByteRangeValue(1), shape.GetByteRangeValue(2), shape.GetByteRangeValue(3));
        QCOMPARE(checker.Verify(shape.GetContents()), 1);
    }
    QVERIFY(checker.IsWholeFileSigned());

    // Checked this late so that the engine's own verification has run even where the outside tools
    // are missing.
    if (!crypto_fixture::HaveNssTools())
        QSKIP("pdfsig or the NSS tools are missing");
    const QString nss = dir.filePath("nss");
    QVERIFY(ca.MakeNssDatabase(nss, {}));
    // The sql: prefix selects the SQLite format of the NSS database.
    const QString text = RunTool("pdfsig", {"-nssdir", "sql:" + nss, signedFile});
    QVERIFY2(text.contains("Signature is Valid"), qPrintable(text));
    QVERIFY2(text.contains("Total document signed"), qPrintable(text));
    QVERIFY2(text.contains("Certificate is Trusted"), qPrintable(text));
    QVERIFY2(text.contains("Signer Certificate Common Name: Doe, Jane"), qPrintable(text));
}

QTEST_MAIN(TestSignatureShape)
#include "tst_signatureshape.moc"
