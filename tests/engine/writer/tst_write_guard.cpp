// The write guard: each of its checks on a written file, the page-tree repairs made as a file is
// read (so that every writer writes the pages readers show), and every road of pdfprobe that
// writes a PDF refusing a file the guard rejects while its target stays exactly as it was.
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/filters/fx_filters.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine/writer/cpdf_pagetree.h"
#include "tests/engine/parser/pdfbuilder.h"
#include "tests/engine/writer/writer_test_util.h"
#include "tests/engine_ext/security/crypto_fixture.h"
#include "tests/support/testfiles.h"

namespace {

const QString kProbe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
const QString kFaults = QStringLiteral(PARDEEL_FAULTS_DIR);

// One page drawing with a resource of every category the guard checks, and a filled text field.
std::string GuardedDocument() {
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add(3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [10 0 R] /Resources "
          "<< /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> /Pattern << /P1 7 0 R >> /Shading << /Sh1 8 0 R >> "
          "/ColorSpace << /CS1 [/CalRGB << /WhitePoint [0.95 1 1.09] >>] >> /ExtGState << /GS1 << /CA 1 >> >> "
          ">> >>");
    b.AddStream(4, "<<",
                "q /GS1 gs /CS1 cs 0.5 0.5 0.5 sc 10 10 20 20 re f /Pattern cs /P1 scn 40 10 20 20 re f /Sh1 sh "
                "100 0 0 100 50 50 cm /Im1 Do Q BT /F1 12 Tf 10 180 Td (Guarded page) Tj ET");
    b.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.AddStream(6, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                std::string(1, '\x80'));
    b.Add(7, "<< /PatternType 2 /Shading 8 0 R >>");
    b.Add(8,
          "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 /Domain [0 1] "
          "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    b.Add(10,
          "<< /FT /Tx /T (name) /V (value) /Type /Annot /Subtype /Widget /Rect [10 100 190 120] /P 3 0 R /F 4 >>");
    return b.FinishTable();
}

// Removes key from the page's resources of that category.
void DropResource(CPDF_Document* doc, const char* category, const char* key) {
    doc->GetPage(0)->GetDictBy("Resources")->GetDictBy(category)->RemoveAt(key);
}

// An object that no check reads (/Unread), named from the catalog.
void AddUnreadObject(CPDF_Document* doc) {
    auto unread = std::make_unique<CPDF_Dictionary>();
    unread->SetAtName("Unread", "yes");
    doc->GetRoot()->SetAtReference("PieceInfo", doc, doc->AddIndirectObject(std::move(unread)));
}

// Moves the cross-reference table entry of the object whose dictionary holds marker one byte
// on, so that it no longer leads to the object; false when the written file has no such object
// or no table.
bool MisplaceObject(std::string* written, const std::string& marker) {
    const size_t at = written->find(marker);
    const size_t obj = at == std::string::npos ? at : written->rfind(" obj", at);
    const size_t line = obj == std::string::npos ? obj : written->find_last_of("\r\n", obj);
    const size_t xref = written->rfind("\nxref");
    if (line == std::string::npos || xref == std::string::npos)
        return false;
    const int objnum = std::stoi(written->substr(line + 1));
    size_t pos = written->find_first_of("\r\n", xref + 5);
    pos = written->find_first_not_of("\r\n", pos);
    const int first = std::stoi(written->substr(pos));
    pos = written->find_first_not_of("\r\n", written->find_first_of("\r\n", pos));
    pos += size_t(objnum - first) * 20;
    const long long offset = std::stoll(written->substr(pos, 10));
    char entry[11];
    std::snprintf(entry, sizeof entry, "%010lld", offset + 1);
    written->replace(pos, 10, entry);
    return true;
}

}  // namespace

class TestWriteGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void checks_data();
    void checks();
    void pageTreeRepairs_data();
    void pageTreeRepairs();
    void roadsRefuseAndKeepTheTarget_data();
    void roadsRefuseAndKeepTheTarget();

private:
    QTemporaryDir m_Dir;
    QString m_Guarded;  // GuardedDocument() as a file
    crypto_fixture::CertificateAuthority m_Ca;
    bool m_HaveIdentity = false;
};

void TestWriteGuard::initTestCase() {
    QVERIFY(m_Dir.isValid());
    m_Guarded = m_Dir.filePath("guarded.pdf");
    QVERIFY(WriteFile(m_Guarded, QByteArray::fromStdString(GuardedDocument())));
    m_HaveIdentity = !QStandardPaths::findExecutable("openssl").isEmpty() && m_Ca.Create() && m_Ca.Install("plain");
}

void TestWriteGuard::checks_data() {
    QTest::addColumn<QString>("fixture");   // empty: GuardedDocument()
    QTest::addColumn<QString>("damage");    // what is done to the document after the guard noted it
    QTest::addColumn<QString>("password");  // the written file is opened with it
    QTest::addColumn<QString>("reason");
    const QString none;
    QTest::newRow("kept") << none << "" << "" << "";
    QTest::newRow("a page leaves the tree") << "widget-parent-is-its-page.pdf"
                                            << "kid 2"
                                            << "" << "The saved file would lose page 2; nothing was written.";
    QTest::newRow("a page listed twice counts twice")
        << "duplicate-kids.pdf"
        << "kid 1"
        << "" << "The saved file would lose page 2; nothing was written.";
    QTest::newRow("a page more") << none << "extra page" << ""
                                 << "The saved file would have 2 pages where 1 was meant; nothing was written.";
    QTest::newRow("content") << none << "contents" << ""
                             << "The saved file would lose content of page 1; nothing was written.";
    QTest::newRow("font") << none << "Font F1" << ""
                          << "The saved file would lose a font that page 1 draws with; nothing was written.";
    QTest::newRow("image") << none << "XObject Im1" << ""
                           << "The saved file would lose an image or form that page 1 draws with; nothing was written.";
    QTest::newRow("pattern") << none << "Pattern P1" << ""
                             << "The saved file would lose a pattern that page 1 draws with; nothing was written.";
    QTest::newRow("shading") << none << "Shading Sh1" << ""
                             << "The saved file would lose a shading that page 1 draws with; nothing was written.";
    QTest::newRow("colour space")
        << none << "ColorSpace CS1" << ""
        << "The saved file would lose a colour space that page 1 draws with; nothing was written.";
    QTest::newRow("graphics state")
        << none << "ExtGState GS1" << ""
        << "The saved file would lose a graphics state that page 1 draws with; nothing was written.";
    QTest::newRow("a resource of the wrong type")
        << none << "font is a number" << ""
        << "The saved file would lose a font that page 1 draws with; nothing was written.";
    // Other readers take a reference whose generation is not the object's for a missing object.
    QTest::newRow("a reference of another generation")
        << "font-generation-1.pdf"
        << "generation 0" << ""
        << "The saved file would lose a font that page 1 draws with; nothing was written.";
    // Noted by the content's stored bytes, the written font must still be a dictionary of the
    // generation its reference names, however the check learns it.
    QTest::newRow("stored bytes: kept") << none << "stored" << "" << "";
    QTest::newRow("stored bytes: the written font is an array")
        << none << "stored font array" << ""
        << "The saved file would lose a font that page 1 draws with; nothing was written.";
    QTest::newRow("stored bytes: the written font is a stream")
        << none << "stored font stream" << ""
        << "The saved file would lose a font that page 1 draws with; nothing was written.";
    QTest::newRow("stored bytes: the written font does not close")
        << none << "stored font open" << "" << "";
    // Images are told streams from the written bytes without loading them; one that is no stream
    // is still no image.
    QTest::newRow("stored bytes: the written image is a dictionary")
        << none << "stored image dictionary" << ""
        << "The saved file would lose an image or form that page 1 draws with; nothing was written.";
    QTest::newRow("stored bytes: a reference of another generation")
        << "font-generation-1.pdf"
        << "stored generation 0" << ""
        << "The saved file would lose a font that page 1 draws with; nothing was written.";
    // A full save compresses content that had no filter: the written stream is compared by what
    // it decodes to. One that decodes to other content (a fault of the writer) or to nothing
    // whole is refused, though it still draws with what the page has.
    QTest::newRow("stored bytes: compressed, decoding to the same") << none << "stored compressed" << "" << "";
    QTest::newRow("stored bytes: compressed, decoding to other content")
        << none << "stored compressed other" << ""
        << "The saved file would change the content of page 1; nothing was written.";
    QTest::newRow("stored bytes: compressed, damaged")
        << none << "stored compressed damaged" << ""
        << "The saved file would change the content of page 1; nothing was written.";
    // Save Optimized recompresses content that has Flate already, and other writers may encode
    // it with other lossless filters: the stored bytes differ, the decoded ones must not.
    QTest::newRow("stored bytes: recompressed, decoding to the same") << none << "stored recompressed" << "" << "";
    QTest::newRow("stored bytes: LZW and ASCII85, decoding to the same")
        << none << "stored recompressed lzw" << "" << "";
    QTest::newRow("stored bytes: Flate with a predictor, decoding to the same")
        << none << "stored recompressed predictor" << "" << "";
    QTest::newRow("stored bytes: recompressed, decoding to other content")
        << none << "stored recompressed other" << ""
        << "The saved file would change the content of page 1; nothing was written.";
    QTest::newRow("stored bytes: LZW and ASCII85, decoding to other content")
        << none << "stored recompressed lzw other" << ""
        << "The saved file would change the content of page 1; nothing was written.";
    QTest::newRow("the form") << none << "form" << "" << "The saved file would lose the form; nothing was written.";
    QTest::newRow("a field") << none << "field" << ""
                             << "The saved file would lose 1 form field; nothing was written.";
    QTest::newRow("a value") << none << "value" << ""
                             << "The saved file would lose the value of 1 form field; nothing was written.";
    QTest::newRow("the form, drawn into the page") << none << "form flattened" << "" << "";
    QTest::newRow("the password") << "rc4-encrypted-no-id.pdf"
                                  << ""
                                  << "wrong" << "The saved file would not open with its password; nothing was written.";
    // A save keeps the source's encryption: the written file reopens with the key the source's
    // opening derived only when its /Encrypt and /ID are the source's as read; one changed in
    // the written file is derived anew and does not open with the password.
    for (const QString& cipher : {QStringLiteral("rc4"), QStringLiteral("aes256")}) {
        const QString input = "encrypted " + cipher;
        const QByteArray name = cipher.toLatin1();
        QTest::newRow(name + ": the source's encryption kept") << input << "" << "user" << "";
        QTest::newRow(name + ": the owner password") << input << "" << "owner" << "";
        QTest::newRow(name + ": a wrong password") << input << "" << "wrong"
                                                   << "The saved file would not open with its password; nothing was written.";
        QTest::newRow(name + ": the written /U differs") << input << "written /U" << "user"
                                                         << "The saved file would not open with its password; nothing was written.";
    }
    // The first /ID string goes into the key below AES-256.
    QTest::newRow("rc4: the written /ID differs") << "encrypted rc4" << "written /ID" << "user"
                                                  << "The saved file would not open with its password; nothing was written.";
    QTest::newRow("aes256: the written /ID differs") << "encrypted aes256" << "written /ID" << "user" << "";
    QTest::newRow("not encrypted") << none << "expect encryption" << ""
                                   << "The saved file would not be encrypted; nothing was written.";
    QTest::newRow("not a PDF") << none << "garbage" << "" << "The saved file would not open; nothing was written.";
    // A writer whose table leads astray: our reader and others find the objects by scanning the
    // file, with a warning at best. Also an object that no check reads.
    const QString damaged = "The saved file would need repair: its table of objects is wrong; nothing was written.";
    QTest::newRow("the page is not where the table says") << none << "misplace /MediaBox" << "" << damaged;
    QTest::newRow("an object no check reads is not where the table says") << none << "misplace /Unread" << ""
                                                                           << damaged;
    QTest::newRow("stored bytes: the font is not where the table says")
        << none << "stored misplace /BaseFont" << "" << damaged;
    // An incremental update keeps the input's table: what led astray there may here too.
    QTest::newRow("an update keeps the input's entry that leads astray") << none << "inherited" << ""
                                                                         << "";
}

void TestWriteGuard::checks() {
    QFETCH(QString, fixture);
    QFETCH(QString, damage);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    const bool encrypted = fixture.startsWith("encrypted");
    std::string input = fixture.isEmpty() || encrypted ? GuardedDocument() : ReadFile(kFaults + "/" + fixture).toStdString();
    if (encrypted) {
        // The document saved with new security, user password "user", owner password "owner".
        DocPtr base = LoadBytes(input);
        QVERIFY(base);
        NewSecurity security;
        QVERIFY(security.Create(base.get(), fixture.endsWith("aes256")));
        CFX_MemoryFileWrite sink;
        CPDF_Creator creator(base.get());
        creator.SetEncrypt(security.dict, security.crypto.get(), &security.ids);
        QVERIFY(creator.Create(&sink, 0));
        input = sink.TakeData();
    }
    if (damage.contains("recompressed")) {
        // The input's content has Flate already (a full save gives it that).
        DocPtr base = LoadBytes(input);
        QVERIFY(base);
        input = SaveBytes(base.get(), 0);
    }
    const bool inherited = damage == "inherited";
    if (inherited) {
        // The input holds an object that neither the guard nor the update reads, its entry astray.
        DocPtr base = LoadBytes(input);
        QVERIFY(base);
        AddUnreadObject(base.get());
        input = SaveBytes(base.get(), 0);
        QVERIFY(MisplaceObject(&input, "/Unread"));
    }
    DocPtr doc = LoadBytes(input, encrypted ? "user" : nullptr);
    QVERIFY(doc);
    const bool stored = damage.startsWith("stored");
    CPDF_OutputCheck guard(doc.get(), stored ? CPDF_OutputCheck::kSameContent : CPDF_OutputCheck::kScanContent);
    if (stored)
        damage = damage.mid(7);
    const QStringList words = damage.split(' ');
    if (words[0] == "kid") {
        doc->GetRoot()->GetDictBy("Pages")->GetArrayBy("Kids")->RemoveAt(words[1].toInt() - 1);
        doc->ReloadPages();
    } else if (damage == "extra page") {
        PDF_CreateNewPage(doc.get(), 1, 100, 100, nullptr);
    } else if (damage == "contents") {
        auto empty = std::make_unique<CPDF_Stream>(nullptr, 0, std::make_unique<CPDF_Dictionary>());
        doc->GetPage(0)->SetAtReference("Contents", doc.get(), doc->AddIndirectObject(std::move(empty)));
    } else if (damage == "font is a number") {
        doc->GetPage(0)->GetDictBy("Resources")->GetDictBy("Font")->SetAtInteger("F1", 5);
    } else if (damage == "generation 0") {
        doc->GetPage(0)->GetDictBy("Resources")->GetDictBy("Font")->SetAt(
            "F1", std::make_unique<CPDF_Reference>(doc.get(), 5, 0));
    } else if (damage == "form" || damage == "form flattened") {
        doc->GetRoot()->RemoveAt("AcroForm");
        guard.SetFormKept(damage == "form");
    } else if (damage == "field") {
        doc->GetRoot()->GetDictBy("AcroForm")->GetArrayBy("Fields")->RemoveAt(0);
    } else if (damage == "value") {
        doc->GetRoot()->GetDictBy("AcroForm")->GetArrayBy("Fields")->GetDictAt(0)->RemoveAt("V");
    } else if (damage == "expect encryption") {
        guard.ExpectEncrypted(true);
    } else if (words[0] == "misplace") {
        AddUnreadObject(doc.get());
    } else if (words.size() == 2 && words[0] != "font" && words[0] != "image" && words[0] != "compressed" &&
               words[0] != "written" &&
               words[0] != "recompressed") {
        DropResource(doc.get(), words[0].toLatin1().constData(), words[1].toLatin1().constData());
    }
    std::string written = damage == "garbage" ? std::string("%PDF-1.7\nnothing\n")
                                              : SaveBytes(doc.get(), inherited ? FPDFCREATE_INCREMENTAL : 0);
    QVERIFY(!written.empty());
    if (words[0] == "font" && words.size() == 2) {
        // The written font object changed in place, its length kept, so its offset stays right.
        const size_t at = written.find("/BaseFont");
        const size_t open = written.rfind("<<", at);
        const size_t close = written.find(">>", at);
        QVERIFY(at != std::string::npos && open != std::string::npos && close != std::string::npos);
        if (words[1] == "array") {
            written.replace(open, 2, "[ ");
            written.replace(close, 2, " ]");
        } else if (words[1] == "open") {
            // No reader of ours takes the object for a dictionary without its close: the check
            // loads it and finds what the parser makes of it.
            written.replace(close, 2, "  ");
        } else {
            const size_t end = written.find("endobj", close);
            QVERIFY(end != std::string::npos && end + 6 >= close + 10);
            written.replace(close + 2, 8, " stream\n");
        }
    }
    if (words[0] == "image") {
        // The written image's stream keyword and data blanked out, its length kept: a dictionary.
        const size_t at = written.find("/Image");
        const size_t data = written.find("stream", at);
        const size_t end = written.find("endstream", data);
        QVERIFY(at != std::string::npos && data != std::string::npos && end != std::string::npos);
        written.replace(data, end + 9 - data, std::string(end + 9 - data, ' '));
    }
    if (words[0] == "compressed") {
        // The content went out with Flate; a fault is put in as an update that replaces it with
        // other Flate data, which the update writes as it is.
        DocPtr out = LoadBytes(written);
        QVERIFY(out);
        CPDF_Stream* content = out->GetPage(0)->GetStreamBy("Contents");
        QVERIFY(content && content->GetDict()->GetNameBy("Filter") == "FlateDecode");
        if (words.size() == 2) {
            // Other content that still draws with every resource the page has.
            const std::string other =
                "q /GS1 gs /CS1 cs 0.5 0.5 0.5 sc 1 1 5 5 re f /Pattern cs /P1 scn 9 9 5 5 re f /Sh1 sh /Im1 Do Q "
                "BT /F1 12 Tf 10 160 Td (Other text on the page) Tj ET";
            std::vector<uint8_t> data = FX_FlateEncode(FX_ByteSpan(other), 6);
            if (words[1] == "damaged")
                data[data.size() / 2] ^= 0x55;
            content->SetData(std::move(data), true);
            written = SaveBytes(out.get(), FPDFCREATE_INCREMENTAL);
            QVERIFY(!written.empty());
        }
    }
    if (words[0] == "recompressed") {
        // The content is put in again as an update, encoded anew: the same decoded bytes, or
        // other ones that still draw with every resource the page has.
        DocPtr out = LoadBytes(written);
        QVERIFY(out);
        CPDF_Stream* content = out->GetPage(0)->GetStreamBy("Contents");
        QVERIFY(content && content->GetDict()->GetNameBy("Filter") == "FlateDecode");
        const std::vector<uint8_t> stored = content->GetRawBytes();
        CPDF_StreamAcc acc;
        QVERIFY(acc.LoadAllData(content));
        std::string text(reinterpret_cast<const char*>(acc.GetData()), acc.GetSize());
        if (words.last() == "other")
            text.replace(text.find("(Guarded page)"), 14, "(Other content)");
        std::vector<uint8_t> data;
        auto dict = content->GetDict();
        if (words.size() > 1 && words[1] == "lzw") {
            data = FX_ASCII85Encode(FX_ByteSpan(FX_LZWEncode(FX_ByteSpan(text))));
            auto filters = std::make_unique<CPDF_Array>();
            filters->AddName("ASCII85Decode");
            filters->AddName("LZWDecode");
            dict->SetAt("Filter", std::move(filters));
        } else if (words.size() > 1 && words[1] == "predictor") {
            FX_DecodeParams params;
            params.Predictor = 12;
            params.Columns = 16;
            data = FX_FlateEncode(FX_ByteSpan(FX_PredictorEncode(FX_ByteSpan(text), params)), 9);
            auto parms = std::make_unique<CPDF_Dictionary>();
            parms->SetAtInteger("Predictor", 12);
            parms->SetAtInteger("Columns", 16);
            dict->SetAt("DecodeParms", std::move(parms));
        } else {
            data = FX_FlateEncode(FX_ByteSpan(text), 1);
        }
        QVERIFY(data != stored);
        content->SetData(std::move(data), true);
        written = SaveBytes(out.get(), FPDFCREATE_INCREMENTAL);
        QVERIFY(!written.empty());
    }
    if (words[0] == "misplace")
        QVERIFY(MisplaceObject(&written, words[1].toStdString()));
    if (words[0] == "written") {
        // One hex digit of the written entry's (first) string changed, its length kept.
        const size_t at = written.find(words[1].toStdString() + (words[1] == "/ID" ? "" : "<"));
        QVERIFY(at != std::string::npos);
        const size_t digit = written.find('<', at) + 1;
        QVERIFY(digit > 0 && isxdigit(static_cast<unsigned char>(written[digit])));
        written[digit] = written[digit] == '0' ? '1' : '0';
    }
    QCOMPARE(QString::fromStdString(guard.Check(written, CFX_ByteString(password.toUtf8().constData()))), reason);
    // The file road gives the same answer as the memory road.
    const QString path = m_Dir.filePath("checked.pdf");
    QVERIFY(WriteFile(path, QByteArray::fromStdString(written)));
    QCOMPARE(QString::fromStdString(guard.CheckFile(QFile::encodeName(path).toStdString(),
                                                    CFX_ByteString(password.toUtf8().constData()))),
             reason);
    if (words[0] == "compressed" || words[0] == "recompressed") {
        // Written through a temporary file: a refused one leaves the target as it was.
        const QString target = m_Dir.filePath("target.pdf");
        const QByteArray before = "%PDF-1.4\n% the file that was here before\n";
        QVERIFY(WriteFile(target, before));
        CFX_SafeFileWrite out(QFile::encodeName(target).toStdString());
        QVERIFY(out.IsOpen() && out.WriteBlock(written.data(), written.size()));
        std::string why;
        QCOMPARE(guard.CommitChecked(&out, CFX_ByteString(), &why), reason.isEmpty());
        QCOMPARE(QString::fromStdString(why), reason);
        QCOMPARE(ReadFile(target), reason.isEmpty() ? QByteArray::fromStdString(written) : before);
        QCOMPARE(QDir(m_Dir.path()).entryList({"target.pdf*", ".target.pdf*"}, QDir::Files | QDir::Hidden),
                 QStringList{"target.pdf"});
    }
}

void TestWriteGuard::pageTreeRepairs_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("pages");
    // Pages written in place in /Kids: rebuilding the tree used to drop them and leave the page
    // list pointing at freed dictionaries.
    QTest::newRow("page dictionaries inside /Kids") << "direct-page-dicts.pdf" << 2;
    QTest::newRow("a page listed twice") << "duplicate-kids.pdf" << 2;
    // The rebuilt tree used to be the page itself, listing itself: no pages.
    QTest::newRow("the catalog's /Pages is the page") << "catalog-pages-is-page.pdf" << 1;
}

void TestWriteGuard::pageTreeRepairs() {
    // The page list read from the file survives the flat rebuild every writer may do, and a full
    // save read back holds as many pages, each with its own dictionary and its content.
    QFETCH(QString, fixture);
    QFETCH(int, pages);
    DocPtr doc = LoadBytes(ReadFile(kFaults + "/" + fixture).toStdString());
    QVERIFY(doc);
    QCOMPARE(doc->GetPageCount(), pages);
    RebuildFlatPageTree(doc.get());
    doc->ReloadPages();
    QCOMPARE(doc->GetPageCount(), pages);
    std::set<const CPDF_Dictionary*> distinct;
    for (int i = 0; i < pages; ++i) {
        QVERIFY(doc->GetPage(i));
        QVERIFY(doc->GetPage(i)->GetObjNum() != 0);
        distinct.insert(doc->GetPage(i));
    }
    QCOMPARE(int(distinct.size()), pages);
    DocPtr saved = LoadBytes(SaveBytes(doc.get(), 0));
    QVERIFY(saved);
    QCOMPARE(saved->GetPageCount(), pages);
    if (HaveQpdf()) {
        int checked = 0;
        const QString problems = QpdfCheckBytes(SaveBytes(doc.get(), 0), &checked);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(checked, pages);
    }
}

void TestWriteGuard::roadsRefuseAndKeepTheTarget_data() {
    // IN and OUT stand for the input and the target; FORM for the guarded document.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("identity");
    const QString one = kFaults + "/font-generation-1.pdf";
    QTest::newRow("save") << QStringList{"save", "IN", "OUT"} << false;
    QTest::newRow("incremental save") << QStringList{"save", "IN", "OUT", "--incremental"} << false;
    QTest::newRow("fill") << QStringList{"fill", "FORM", "OUT", "name=other"} << false;
    QTest::newRow("appearances") << QStringList{"appearances", "IN", "OUT"} << false;
    QTest::newRow("formpage") << QStringList{"formpage", "IN", "OUT"} << false;
    QTest::newRow("flatten") << QStringList{"flatten", "FORM", "OUT"} << false;
    QTest::newRow("regenerate") << QStringList{"regenerate", "IN", "OUT"} << false;
    QTest::newRow("Save Optimized") << QStringList{"optimize", "IN", "OUT"} << false;
    QTest::newRow("combine") << QStringList{"combine", "OUT", "IN", "FORM"} << false;
    QTest::newRow("extract") << QStringList{"pages", "IN", "OUT", "--extract", "1"} << false;
    QTest::newRow("insert pages") << QStringList{"pages", "IN", "OUT", "--insert-blank", "1,1"} << false;
    QTest::newRow("rotate pages") << QStringList{"pages", "IN", "OUT", "--rotate", "1,90"} << false;
    QTest::newRow("header") << QStringList{"decorate", "IN", "OUT", "--header", "Top"} << false;
    QTest::newRow("watermark") << QStringList{"decorate", "IN", "OUT", "--watermark", "DRAFT"} << false;
    QTest::newRow("background") << QStringList{"decorate", "IN", "OUT", "--background", "#ffeeee"} << false;
    QTest::newRow("Bates") << QStringList{"decorate", "IN", "OUT", "--bates", "AB,1,6"} << false;
    QTest::newRow("undecorate") << QStringList{"undecorate", "IN", "OUT"} << false;
    QTest::newRow("redaction") << QStringList{"redact", "IN", "OUT", "--page", "1", "--rect", "60,690,200,730"}
                               << false;
    QTest::newRow("print to file") << QStringList{"print", "IN", "OUT"} << false;
    QTest::newRow("encryption") << QStringList{"encrypt", "IN", "OUT", "--user", "u", "--owner", "o"} << false;
    QTest::newRow("signing") << QStringList{"sign", "IN", "OUT", "--identity", "P12", "--password", ""} << true;
}

void TestWriteGuard::roadsRefuseAndKeepTheTarget() {
    QFETCH(QStringList, command);
    QFETCH(bool, identity);
    if (!QFileInfo::exists(kProbe))
        QSKIP("pdfprobe is not built");
    if (identity && !m_HaveIdentity)
        QSKIP("openssl could not make a signing identity");
    QTemporaryDir dir;
    const QString target = dir.filePath("target.pdf");
    const QByteArray before = "%PDF-1.4\n% the file that was here before\n";
    QVERIFY(WriteFile(target, before));
    for (QString& a : command) {
        if (a == "IN")
            a = kFaults + "/font-generation-1.pdf";
        else if (a == "FORM")
            a = m_Guarded;
        else if (a == "OUT")
            a = target;
        else if (a == "P12")
            a = m_Ca.File("plain.p12");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PARDEEL_WRITE_GUARD_REFUSE", "1");
    p.setProcessEnvironment(env);
    p.start(kProbe, command);
    QVERIFY(p.waitForFinished(300000));
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() != 0, err.constData());
    QVERIFY2(err.contains("; nothing was written."), err.constData());
    QCOMPARE(ReadFile(target), before);
    // No temporary file is left beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target.pdf"});
}

QTEST_GUILESS_MAIN(TestWriteGuard)
#include "tst_write_guard.moc"
