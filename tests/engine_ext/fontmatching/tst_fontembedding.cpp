/*
 * Loads font files into a new document, embeds the used glyphs as a CID font and checks the result
 * both in memory and with external PDF tools. A Record names the font, LoadFontFileData turns it
 * into a CPDF_Font, and a QFontSubset over the same face collects the glyphs while AddTextPage
 * writes their codes. EmbedTrueTypeFontAsCid then completes the font's dictionary, so the text has
 * to be added before it is called. The remaining tests cover fixed-pitch widths, input that must
 * be refused, and finding the file behind a QFont. The fonts are read from fixed system paths.
 */
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "engine_ext/fontmatching/fontmatching.h"
#include "engine/font/cpdf_font.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/fonts/qfontsubset.h"

namespace {

const QString kSans = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
const QString kMono = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");

// With an empty path the font has to be found by its name in a catalogue passed to
// LoadFontFileData, as the monospaced test does.
sys_font_list_t Record(const QString& path, const QString& name) {
    sys_font_list_t r;
    r.filePath = path;
    r.family = r.displayName = name;
    r.objectNumber = -1;
    return r;
}

// Adds a page that shows the codes of text through the font as /F1.
void AddTextPage(CPDF_Document* doc, CPDF_Font* font, QFontSubset& subset, const QString& text) {
    QByteArray hex;
    // UCS-4 gives one value per character, so a character outside the BMP isn't split into two
    // surrogates.
    const QVector<uint> ucs4 = text.toUcs4();
    for (uint u : ucs4) {
        // The code written to the page is the index within the subset, not the glyph number of the
        // font file. Characters that share a glyph get the same code.
        const int idx = subset.AddGlyph(FT_Get_Char_Index(font->GetFace(), u), u);
        // The font is read with Identity-H, where a code is two bytes, so it needs exactly four
        // hex digits: index 26 becomes 001a.
        hex += QByteArray::number(idx, 16).rightJustified(4, '0');
    }
    const QByteArray content = "BT /F1 24 Tf 72 700 Td <" + hex + "> Tj ET\n";
    auto contents =
        std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content.constData()),
                                      size_t(content.size()), std::make_unique<CPDF_Dictionary>());
    // A stream has to be an indirect object in PDF, so it is added on its own and the page refers
    // to it by number.
    const FX_DWORD contentsNum = doc->AddIndirectObject(std::move(contents));
    CPDF_Dictionary* pages = doc->GetRoot()->GetDictBy("Pages");
    auto page = std::make_unique<CPDF_Dictionary>();
    page->SetAtName("Type", "Page");
    page->SetAtReference("Parent", doc, pages);
    page->SetAtRect("MediaBox", CFX_FloatRect(0, 0, 612, 792));
    auto fontRes = std::make_unique<CPDF_Dictionary>();
    // The page refers to the font by number. Embedding fills in the dictionary under that number
    // later, and the page needs no change.
    fontRes->SetAtReference("F1", doc, font->GetFontDictObjNum());
    auto resources = std::make_unique<CPDF_Dictionary>();
    resources->SetAt("Font", std::move(fontRes));
    page->SetAt("Resources", std::move(resources));
    page->SetAtReference("Contents", doc, contentsNum);
    const FX_DWORD pageNum = doc->AddIndirectObject(std::move(page));
    pages->GetArrayBy("Kids")->AddReference(doc, pageNum);
    // Kids and Count have to change together, or viewers would see a page tree that contradicts
    // itself.
    pages->SetAtInteger("Count", pages->GetIntegerBy("Count") + 1);
}

QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    // This is false both when the program can't be started and when it runs longer than 60
    // seconds. The exit code is then left untouched, so a caller should start it with a value that
    // means failure.
    if (!p.waitForFinished(60000))
        return QString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

}  // namespace

class TestFontEmbedding : public QObject {
    Q_OBJECT

private slots:
    void embeddedSubsetReadsBack() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        CPDF_Font* font = LoadFontFileData(Record(kSans, "Liberation Sans"), &doc, nullptr);
        QVERIFY(font);
        QCOMPARE(font->GetLookupName(), CFX_ByteString("Liberation Sans"));
        QFontSubset subset(font->GetFace(), font->GetFontDictObjNum(), font);
        subset.SetEmbed(true);
        // Latin, Cyrillic and Greek together make sure that the codes can't happen to equal the
        // characters, so reading the text back depends on the ToUnicode map.
        const QString text = QString::fromUtf8("AB Привет Ωμέγα");
        AddTextPage(&doc, font, subset, text);
        // Taken after the page is added, so the objects made by embedding are numbered from before
        // + 1 to before + 4.
        const FX_DWORD before = doc.GetLastObjNum();
        QVERIFY(EmbedTrueTypeFontAsCid(&subset, &doc));
        QVERIFY(subset.IsEmbedded());

        // New objects in the order CIDFont, font file, descriptor, ToUnicode.
        CPDF_Dictionary* type0 = doc.GetIndirectObject(font->GetFontDictObjNum())->GetDict();
        CPDF_Dictionary* cid = type0->GetArrayBy("DescendantFonts")->GetDictAt(0);
        QCOMPARE(cid->GetObjNum(), before + 1);
        QCOMPARE(cid->GetNameBy("Subtype"), CFX_ByteString("CIDFontType2"));
        // The glyph widths differ, so they are listed in W. DW is left out, and PDF then assumes
        // 1000.
        QVERIFY(cid->KeyExist("W") && !cid->KeyExist("DW"));
        CPDF_Dictionary* desc = cid->GetDictBy("FontDescriptor");
        QCOMPARE(desc->GetObjNum(), before + 3);
        // 4 is the Symbolic flag of PDF font descriptors.
        QCOMPARE(desc->GetIntegerBy("Flags"), 4);
        QCOMPARE(desc->GetStreamBy("FontFile2")->GetObjNum(), before + 2);
        QCOMPARE(type0->GetStreamBy("ToUnicode")->GetObjNum(), before + 4);
        const CFX_ByteString baseFont = cid->GetNameBy("BaseFont");
        // The name has a subset tag of six capital letters and a plus sign in front, 7 characters,
        // so the total is 7 + 14 = 21.
        QCOMPARE(baseFont.GetLength(), 7 + int(strlen("LiberationSans")));
        QVERIFY(QByteArray(baseFont.c_str()).endsWith("+LiberationSans"));
        QCOMPARE(type0->GetNameBy("BaseFont"), baseFont);
        // FontBBox of Liberation Sans in thousandths of an em
        CPDF_Array* bbox = desc->GetArrayBy("FontBBox");
        QCOMPARE(bbox->GetCount(), 4);
        QVERIFY(bbox->GetIntegerAt(0) < 0 && bbox->GetIntegerAt(3) > 800);

        QTemporaryDir dir;
        const QString path = dir.filePath("embedded.pdf");
        {
            // The inner block destroys the creator and the file before the external tools open the
            // path.
            CFX_SafeFileWrite sink(path.toStdString());
            CPDF_Creator creator(&doc);
            QVERIFY(creator.Create(&sink, 0));
            QVERIFY(sink.Commit());
        }
        // -1 stays in place if qpdf can't be run, so a missing tool fails the test instead of
        // passing it.
        int rc = -1;
        const QString check = Run("qpdf", {"--check", path}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        const QString fontsOut = Run("pdffonts", {path});
        // The three columns of yes stand for embedded, subset and having a Unicode map.
        QVERIFY2(fontsOut.contains(QRegularExpression(
                     "[A-Z]{6}\\+LiberationSans\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes")),
                 qPrintable(fontsOut));
        const QString extracted = Run("pdftotext", {path, "-"});
        QVERIFY2(extracted.contains(text), qPrintable(extracted));
    }

    void monospacedSubsetHasDefaultWidth() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        // The record to load has no path; the entry of the same name in this catalogue supplies
        // the file.
        const QList<sys_font_list_t> catalogue{Record(kMono, "DejaVu Sans Mono")};
        CPDF_Font* font = LoadFontFileData(Record(QString(), "DejaVu Sans Mono"), &doc, &catalogue);
        QVERIFY(font);
        QFontSubset subset(font->GetFace(), font->GetFontDictObjNum(), font);
        subset.SetEmbed(true);
        AddTextPage(&doc, font, subset, "mono");
        QVERIFY(EmbedTrueTypeFontAsCid(&subset, &doc));
        CPDF_Dictionary* type0 = doc.GetIndirectObject(font->GetFontDictObjNum())->GetDict();
        CPDF_Dictionary* cid = type0->GetArrayBy("DescendantFonts")->GetDictAt(0);
        // With equal widths a single DW is enough and W must be absent, the reverse of the
        // proportional font.
        QVERIFY(cid->KeyExist("DW") && !cid->KeyExist("W"));
        QCOMPARE(cid->GetIntegerBy("DW"), subset.ScaledWidth(subset.Widths()[0]));
    }

    void failures() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        QVERIFY(!LoadFontFileData(Record(kSans, "x"), nullptr, nullptr));
        QVERIFY(!LoadFontFileData(Record(QString(), "Unknown"), &doc, nullptr));
        QVERIFY(!LoadFontFileData(Record("/no/such/file.ttf", "x"), &doc, nullptr));
        QTemporaryDir dir;
        QFile junk(dir.filePath("junk.ttf"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4000, 'x'));
        junk.close();
        // Loading bytes that are no font may use up an object number, but then no object may
        // remain under it. The check below accepts either outcome.
        const FX_DWORD last = doc.GetLastObjNum();
        QVERIFY(!LoadFontFileData(Record(junk.fileName(), "junk"), &doc, nullptr));
        // Unusable bytes leave no font dictionary behind.
        QVERIFY(doc.GetLastObjNum() == last || !doc.GetIndirectObject(doc.GetLastObjNum()));

        // A subset whose Type0 dictionary is gone is not embedded.
        CPDF_Font* font = LoadFontFileData(Record(kSans, "Liberation Sans"), &doc, nullptr);
        QVERIFY(font);
        QFontSubset subset(font->GetFace(), font->GetFontDictObjNum(), font);
        subset.AddGlyph(FT_Get_Char_Index(font->GetFace(), 'A'), 'A');
        const FX_DWORD objnum = font->GetFontDictObjNum();
        doc.DeleteIndirectObject(objnum);
        // Read after the deletion, so the final comparison shows that the failed embedding added
        // no objects.
        const FX_DWORD lastNow = doc.GetLastObjNum();
        QVERIFY(!EmbedTrueTypeFontAsCid(&subset, &doc));
        QVERIFY(!subset.IsEmbedded());
        QCOMPARE(doc.GetLastObjNum(), lastNow);
    }

    void cffOutlinesAreRefused() {
        const QString otf = QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf");
        if (!QFile::exists(otf))
            QSKIP("no OpenType font with CFF outlines installed");
        CPDF_Document doc;
        doc.CreateNewDoc();
        const FX_DWORD last = doc.GetLastObjNum();
        // CFF outlines are refused before anything is added to the document, so here the last
        // object number must not move at all.
        QVERIFY(!LoadFontFileData(Record(otf, "Nimbus Sans Bold"), &doc, nullptr));
        QCOMPARE(doc.GetLastObjNum(), last);
    }

    void qfontBytesFromFontconfig() {
        QFont f("Liberation Sans");
        QVERIFY(FontFileForQFont(f).endsWith("LiberationSans-Regular.ttf"));
        f.setBold(true);
        QVERIFY(FontFileForQFont(f).endsWith("LiberationSans-Bold.ttf"));
        CPDF_Document doc;
        doc.CreateNewDoc();
        CPDF_Font* font = LoadQFontData(f, "Liberation Sans bold", &doc);
        QVERIFY(font);
        // The lookup name is the text passed by the caller, not the family name stored in the font
        // file.
        QCOMPARE(font->GetLookupName(), CFX_ByteString("Liberation Sans bold"));
    }
};

// QFont needs a GUI application object, so the variant without one would not do here.
QTEST_MAIN(TestFontEmbedding)
#include "tst_fontembedding.moc"
