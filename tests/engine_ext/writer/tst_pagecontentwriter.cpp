// Page content writer: the exact bytes of its operators, resource names, optional-content
// sections, marking, shared streams and text in fonts subset on save.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tests/pdfbytes.h"
#include "engine_ext/fontmatching/fontmatching.h"
#include "engine/api/fpdfview.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

// A PDF file from numbered object bodies (object 1 is the catalog).
QByteArray MakePdf(const QList<QByteArray>& objects) {
    // The order of the list is the numbering: a reference such as 3 0 R in one of the bodies means
    // the third entry.
    return PdfFromObjects(objects);
}

// `dict` holds bare entries without the angle brackets and must not contain a Length, which is
// added here from the data. The newline before endstream is not counted.
QByteArray Stream(const QByteArray& dict, const QByteArray& data) {
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with the given content and resources.
QByteArray OnePage(const QByteArray& content, const QByteArray& resources, const QList<QByteArray>& extra = {}) {
    // These four take the numbers 1 to 4, so the first entry of `extra` is object 5. The resource
    // strings of the tests below rely on that.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
                                     " /Contents 4 0 R >>",
                                 Stream("", content)};
    return MakePdf(objects + extra);
}

// Keeps a document and the bytes it reads from together, since loading does not copy the buffer.
// The handle stays null when loading fails and is to be checked before doc() is used. The
// destructor closes the handle, so a copy of this struct would close it twice.
struct LoadedDoc {
    QByteArray bytes;
    FPDF_DOCUMENT handle = nullptr;
    explicit LoadedDoc(const QByteArray& data) : bytes(data) {
        // Points at the member, not at the argument, because the member lives as long as the
        // handle.
        handle = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), nullptr);
    }
    // The body runs before the members are destroyed, so the document is closed while its bytes
    // still exist.
    ~LoadedDoc() {
        if (handle)
            FPDF_CloseDocument(handle);
    }
    CPDF_Document* doc() const { return CPDFDocumentFromFPDFDocument(handle); }
};

QByteArray ContentOf(CPDF_Dictionary* pageDict) {
    CPDF_Stream* stream = pageDict->GetStreamBy("Contents");
    // A page may end up without content, as one without objects does after regeneration; it reads
    // as empty bytes.
    if (!stream)
        return QByteArray();
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

// Regenerates page `index` and returns its new content.
QByteArray Regenerate(CPDF_Document* doc, int index = 0, FontSubsetHash* subsets = nullptr) {
    CPDF_Dictionary* pageDict = doc->GetPage(index);
    CPDF_Page page(doc, pageDict);
    // Must come before the writer runs: the objects are what it writes, and an unparsed page would
    // be written as an empty one.
    page.ParseContent();
    PageContentWriter writer(&page, subsets);
    writer.GenerateContent();
    // Read again from the page dictionary, as the writer may have put a different stream there.
    return ContentOf(pageDict);
}

bool Save(CPDF_Document* doc, const QString& path) {
    CFX_SafeFileWrite sink(path.toStdString());
    CPDF_Creator creator(doc);
    // The file is committed only after a complete write; a failed Create leaves the result false
    // without a commit.
    return creator.Create(&sink, 0) && sink.Commit();
}

QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    // A program that cannot start or runs longer than a minute gives an empty string and leaves
    // `exitCode` untouched. Callers therefore begin with -1, which fails their check for 0.
    if (!p.waitForFinished(60000))
        return QString();
    if (exitCode)
        *exitCode = p.exitCode();
    // Both channels are joined, so that the messages of a failed check appear in the test's
    // output.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

QByteArray RenderPage(const QString& pdf, int page) {
    QTemporaryDir dir;
    // At 36 dpi a page of 200 points becomes 100 by 100 grey pixels. With -singlefile the output
    // is p.pgm without a page number.
    Run("pdftoppm", {"-r", "36", "-gray", "-f", QString::number(page), "-l", QString::number(page), "-singlefile", pdf,
                     dir.filePath("p")});
    QFile f(dir.filePath("p.pgm"));
    // The whole file is returned, so two pages compare byte by byte. Empty bytes mean that
    // rendering failed, which a caller has to rule out before it compares two results.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Text(const CFX_ByteTextBuf& buf) {
    // The explicit size keeps NUL bytes, which binary content may contain.
    return QByteArray(buf.str().data(), int(buf.str().size()));
}

// The marked-content sections of each object, outermost first: the tag with the MCID,
// replacement text and language its property list gives.
QStringList MarksOf(const CPDF_PageObjectHolder& holder) {
    // One entry for each object in drawing order, nested tags joined by a bar, as in "Span
    // ActualText=fi Lang=en|P MCID=3". Objects outside marked content give an empty string, so
    // positions in the list still match the objects.
    QStringList out;
    for (int i = 0; i < holder.CountObjects(); ++i) {
        const CPDF_ContentMark& marks = holder.GetObjectAt(i)->m_ContentMark;
        QStringList items;
        for (int j = 0; j < marks.CountItems(); ++j) {
            const CPDF_ContentMarkItem& item = marks.GetItem(j);
            QString text = QString::fromLatin1(item.GetName().c_str());
            // A section opened by BMC has no property list and contributes its tag alone.
            if (CPDF_Dictionary* param = item.GetParam()) {
                // The fixed order of keys makes the text independent of the order in which the
                // dictionary stores them.
                for (const char* key : {"MCID", "ActualText", "Alt", "E", "Lang", "Name"})
                    if (param->KeyExist(key))
                        text += QStringLiteral(" %1=%2").arg(key, QString::fromLatin1(param->GetStringBy(key).c_str()));
            }
            items << text;
        }
        out << items.join('|');
    }
    return out;
}

// Number of sections a content stream opens, and whether every EMC closes one of them.
int CountSections(const QByteArray& content, bool* balanced) {
    int open = 0, total = 0;
    *balanced = true;
    // The conditions on both sides keep the letters from matching inside a longer word. The search
    // runs over raw bytes, so strings in a test's content must not contain these operators.
    const QRegularExpression op(QStringLiteral("(?<![A-Za-z])(BDC|BMC|EMC)(?![A-Za-z])"));
    for (auto it = op.globalMatch(QString::fromLatin1(content)); it.hasNext();) {
        if (it.next().captured(1) == QLatin1String("EMC")) {
            // The flag stays false once the depth has been negative. "EMC BDC" ends at depth 0 and
            // would otherwise pass.
            if (--open < 0)
                *balanced = false;
        } else {
            ++open;
            ++total;
        }
    }
    // A depth above zero at the end means that a section was opened and not closed.
    if (open != 0)
        *balanced = false;
    return total;
}

}  // namespace

class TestPageContentWriter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(); }

    void numbers_data() {
        // Values are floats like the entries of a matrix, so the expected text is what remains of
        // a float: 0.1f is not exactly 0.1 but must still print as 0.1.
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0.1") << 0.1f << QByteArray("0.1");
        // A scale too small for six fraction digits keeps the matrix invertible.
        QTest::newRow("1e-7") << 1e-7f << QByteArray("0.0000001");
        QTest::newRow("-2.5") << -2.5f << QByteArray("-2.5");
        QTest::newRow("0.5") << 0.5f << QByteArray("0.5");
        QTest::newRow("12") << 12.0f << QByteArray("12");
        // Scale entries stop after seven fraction digits here, where a translation would stop
        // after four.
        QTest::newRow("1/3") << 1.0f / 3 << QByteArray("0.3333333");
        // A 45-degree turn reads back as the same float, where 0.707107 would not.
        QTest::newRow("cos 45") << 0.70710677f << QByteArray("0.7071068");
    }
    void numbers() {
        QFETCH(float, value);
        QFETCH(QByteArray, text);
        CFX_ByteTextBuf buf;
        // The value takes the first of the four scale and turn entries; positions() tests the two
        // translations, which are written with another precision.
        AppendMatrix(buf, CFX_Matrix(value, 0, 0, 1, 0, 0));
        QCOMPARE(Text(buf), text + " 0 0 1 0 0");
        // Room for four digits and the terminator. Codes are padded to four upper-case digits, so
        // 0x3a becomes 003A, as a two-byte code in a text string needs.
        char hex[5];
        QCOMPARE(QByteArray(ToHex(0x3a, hex)), QByteArray("003A"));
        QCOMPARE(QByteArray(ToHex(0xFFFF, hex)), QByteArray("FFFF"));
    }

    // Translations keep four fraction digits at page coordinates, where six significant
    // digits would move a glyph by up to half a thousandth of a point.
    void positions_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("137.258194") << 137.258194f << QByteArray("137.2582");
        QTest::newRow("-250.5") << -250.5f << QByteArray("-250.5");
        QTest::newRow("612") << 612.0f << QByteArray("612");
        // Rounded, not cut off: the fifth digit, 7, lifts 12.3456 to 12.3457.
        QTest::newRow("12.345678") << 12.345678f << QByteArray("12.3457");
        QTest::newRow("0") << 0.0f << QByteArray("0");
    }
    void positions() {
        QFETCH(float, value);
        QFETCH(QByteArray, text);
        CFX_ByteTextBuf buf;
        // Both translations get the value, which is why the expected text appears twice.
        AppendMatrix(buf, CFX_Matrix(1, 0, 0, 1, value, value));
        QCOMPARE(Text(buf), "1 0 0 1 " + text + ' ' + text);
    }

    void graphStateAndClip() {
        // The writing of graph states, clips and paths is tested without a document; these
        // functions have to work when there is none.
        PageContentWriter writer(static_cast<CPDF_Document*>(nullptr));
        CFX_GraphStateData solid;
        CFX_ByteTextBuf buf;
        writer.WriteGraphState(buf, &solid);
        // The defaults are written in full, so that the values of an earlier object cannot carry
        // over: butt caps, no dashes, mitre joins, width 1 and mitre limit 10.
        QCOMPARE(Text(buf), QByteArray("0 J\n[]0 d\n0 j\n1 w\n10 M\n"));
        CFX_GraphStateData dashed;
        dashed.m_DashArray = {3, 2};
        dashed.m_DashPhase = 1;
        CFX_ByteTextBuf dashBuf;
        writer.WriteGraphState(dashBuf, &dashed);
        // The phase follows the bracket directly; the bracket itself separates the tokens.
        QVERIFY(Text(dashBuf).contains("[3 2]1 d\n"));

        CPDF_ClipPath clip;
        // Creates the clip's data, which AppendPath then fills.
        clip.GetModify();
        clip.AppendPath(CFX_PathData(), FXFILL_WINDING, false);
        CFX_ByteTextBuf clipBuf;
        writer.WriteClipPath(clipBuf, clip, 0);
        // An empty clip path hides everything. It is written as a path of one point, because
        // leaving it out would show the whole object.
        QCOMPARE(Text(clipBuf), QByteArray("0 0 m W n "));

        CFX_PathData rect;
        // The arguments are two corners, while `re` takes a corner with width and height: 40 - 10
        // gives 30 and 60 - 20 gives 40.
        rect.AppendRect(10, 20, 40, 60);
        CFX_ByteTextBuf rectBuf;
        writer.WritePath(rectBuf, &rect);
        QCOMPARE(Text(rectBuf), QByteArray("10 20 30 40 re\n"));
    }

    // The general state: nothing while every state is default, one shared resource for equal
    // states, and explicit defaults once a soft mask has been written.
    void stickyExtGState() {
        // The mask dictionary becomes object 5 and the form that it draws from object 6.
        LoadedDoc loaded(OnePage("", "<< >>", {"<< /Type /Mask /S /Luminosity /G 6 0 R >>",
                                               Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")}));
        QVERIFY(loaded.handle);
        CPDF_Page page(loaded.doc(), loaded.doc()->GetPage(0));
        PageContentWriter writer(&page, nullptr);
        CPDF_GeneralState plain;
        plain.New();
        QVERIFY(writer.WriteGeneralState(plain).IsEmpty());
        CPDF_GeneralState half;
        half.New()->m_FillAlpha = 0.5f;
        // A second state with its own data but the same value, so that the reuse below must rest
        // on comparing contents and not addresses.
        CPDF_GeneralState half2;
        half2.New()->m_FillAlpha = 0.5f;
        const CFX_ByteString first = writer.WriteGeneralState(half);
        QCOMPARE(QByteArray(first.c_str()), QByteArray("GsE1"));
        QCOMPARE(writer.WriteGeneralState(half2), first);
        // Transparency alone does not set the flag; the soft mask below does.
        QVERIFY(!writer.IsStateSticky());
        CPDF_GeneralState masked;
        masked.New()->m_pSoftMask = loaded.doc()->GetIndirectObject(5);
        QCOMPARE(QByteArray(writer.WriteGeneralState(masked).c_str()), QByteArray("GsE2"));
        QVERIFY(writer.IsStateSticky());
        // The very state that gave an empty name above now needs a resource, because writing
        // nothing could leave the mask in force.
        const CFX_ByteString sticky = writer.WriteGeneralState(plain);
        QCOMPARE(QByteArray(sticky.c_str()), QByteArray("GsE3"));
        CPDF_Dictionary* gs = page.m_pResources->GetDictBy("ExtGState")->GetDictBy("GsE3");
        // Each entry that a former state may have changed is named with its default: both alphas,
        // the blend mode, the transfer function and the mask.
        QCOMPARE(gs->GetIntegerBy("ca"), 1);
        QCOMPARE(gs->GetIntegerBy("CA"), 1);
        QCOMPARE(QByteArray(gs->GetNameBy("BM").c_str()), QByteArray("Normal"));
        QCOMPARE(QByteArray(gs->GetNameBy("TR").c_str()), QByteArray("Identity"));
        QCOMPARE(QByteArray(gs->GetNameBy("SMask").c_str()), QByteArray("None"));
    }

    // Text: the TJ array, the render mode that sticks after stroked text, clip text.
    void textObjects() {
        const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        // The first block holds three strings in modes 0, 1 and 0, the second a kerning amount,
        // the third clip text followed by a rectangle that it clips.
        LoadedDoc loaded(OnePage("BT /F1 12 Tf 10 10 Td (AB) Tj 1 Tr (C) Tj 0 Tr (D) Tj ET\n"
                                 "BT /F1 10 Tf 5 100 Td [(A) -120 (B)] TJ ET\n"
                                 "BT /F1 10 Tf 7 Tr 0 0 Td (W) Tj ET 0 0 50 50 re f\n",
                                 "<< /Font << /F1 5 0 R >> >>", {font}));
        QVERIFY(loaded.handle);
        const QByteArray out = Regenerate(loaded.doc());
        // The position comes out as an absolute Tm instead of Td, the font has the writer's own
        // name FF1, and each code stands in its own hex string: A is 41, B is 42.
        QVERIFY2(out.contains("BT\n/FF1 12 Tf\n0 Tc 0 Tw 1 0 0 1 10 10 Tm\n[<41><42>]TJ\nET\n"), out);
        // Stroked text depends on line width, caps and dashes, so the graph state is written with
        // the mode.
        QVERIFY2(out.contains("/FF1 12 Tf\n1 Tr 1 w 0 J\n[]0 d\n0 j\n1 w\n10 M\n0 Tc"), out);
        // The D is filled text, yet it needs an explicit 0 Tr: the mode outlasts the text object
        // and would still be 1 from the C. The AB before it is written without Tr.
        QVERIFY2(out.contains("/FF1 12 Tf\n0 Tr 1 w 0 J\n"), out);
        QVERIFY2(out.contains("[<41>-120<42>]TJ\n"), out);
        // The clip text only clips: mode 7, no q/Q of its own, inside the rectangle's q.
        QVERIFY2(out.contains("q 0 g\n0 G\nBT\n/FF1 10 Tf\n7 Tr 0 Tc 0 Tw 1 0 0 1 0 0 Tm\n[<57>]TJ\nET\n1 0 0 1 0 0 cm "),
                 out);
        // All blocks use one font, so a second resource name would mean that it was registered
        // twice.
        QCOMPARE(out.count("FF2"), 0);

        // A kerning amount of -120 between two two-byte codes.
        CPDF_Document doc;
        doc.CreateNewDoc();
        CPDF_TextObject text;
        text.DefaultStates();
        auto* ts = text.m_TextState.GetModify();
        auto fontDict = std::make_unique<CPDF_Dictionary>();
        // A Type0 font makes the codes two bytes wide, which gives <0003> where a simple font
        // would give <03>.
        fontDict->SetAtName("Subtype", "Type0");
        // A plain pointer that owns nothing. It stays valid when the dictionary moves into the
        // document below, since the move hands over ownership without relocating the object.
        ts->m_pFontDict = fontDict.get();
        // The three lists run in parallel. The middle code marks a kerning entry and not a
        // character; its amount, -120, stands at the same index of the third list.
        text.SetItems({3, CPDF_TextObject::kKerningCode, 4}, {0, 0, 0}, {0, -120, 0});
        doc.AddIndirectObject(std::move(fontDict));
        CPDF_Dictionary* pageDict = PDF_CreatePageForTest(&doc);
        CPDF_Page page(&doc, pageDict);
        PageContentWriter writer(&page, nullptr);
        CFX_ByteTextBuf buf;
        writer.WriteTextObject(buf, &text, false, 0);
        QVERIFY2(Text(buf).endsWith("[<0003>-120<0004>]TJ\nET\nQ\n"), Text(buf));
        CPDF_TextObject empty;
        empty.DefaultStates();
        // With a font in place, the missing items are the one reason left for the empty output.
        empty.m_TextState.GetModify()->m_pFontDict = text.m_TextState->m_pFontDict;
        CFX_ByteTextBuf none;
        writer.WriteTextObject(none, &empty, false, 0);
        // Without items nothing is written, neither BT and ET nor q and Q.
        QVERIFY(none.GetSize() == 0);
    }

    void inlineImageDictionary() {
        CPDF_Dictionary dict;
        dict.SetAtName("ColorSpace", "DeviceRGB");
        dict.SetAtInteger("Width", 10);
        auto decode = std::make_unique<CPDF_Array>();
        decode->AddInteger(1);
        decode->AddInteger(0);
        dict.SetAt("Decode", std::move(decode));
        dict.SetAtString("Odd", CFX_ByteString("a(b"));
        dict.SetAtInteger("Length", 3);
        PageContentWriter writer(static_cast<CPDF_Document*>(nullptr));
        CFX_ByteTextBuf buf;
        writer.WriteInlineImageDict(buf, &dict);
        // Known keys take their short inline forms, such as /CS, /W and /D, while the value
        // DeviceRGB keeps its full name. An unknown key passes unchanged with its parenthesis
        // escaped. Length is left out, although the dictionary has it.
        QCOMPARE(Text(buf), QByteArray("/CS /DeviceRGB\n/W 10\n/D[ 1 0]\n/Odd (a\\(b)\n"));
    }

    // Names of every category, one name for a stream shown twice, inline images written back.
    void resourceNames() {
        // Passed on in the order image, form, shading, pattern, these become objects 5 to 8, the
        // numbers used in the resources and in the pattern's Shading entry.
        const QByteArray image = Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8",
                                        "\x80");
        const QByteArray form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]",
                                       "0 0 5 5 re f");
        const QByteArray shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                                   "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
        const QByteArray pattern = "<< /PatternType 2 /Shading 7 0 R >>";
        // Shows the image twice and a form, a shading, a pattern and an inline image once each, so
        // that one run covers the naming of these categories.
        LoadedDoc loaded(OnePage("q 10 0 0 10 0 0 cm /Im1 Do Q q 20 0 0 20 30 30 cm /Im1 Do Q "
                                 "q 1 0 0 1 50 50 cm /Fm1 Do Q /GS1 gs /Sh1 sh /Pattern cs /P1 scn 0 0 9 9 re f "
                                 "q 4 0 0 4 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI Q",
                                 "<< /XObject << /Im1 5 0 R /Fm1 6 0 R >> /Shading << /Sh1 7 0 R >> "
                                 "/ExtGState << /GS1 << /ca 0.5 >> >> /Pattern << /P1 8 0 R >> >>",
                                 {image, form, shading, pattern}));
        QVERIFY(loaded.handle);
        const QByteArray out = Regenerate(loaded.doc());
        CPDF_Dictionary* resources = loaded.doc()->GetPage(0)->GetDictBy("Resources");
        // Three uses by name but two streams, so two entries.
        QCOMPARE(resources->GetDictBy("XObject")->GetCount(), 2);
        QVERIFY(resources->GetDictBy("XObject")->KeyExist("ImX1"));
        // The counter runs over images and forms together, as both live in XObject: the image took
        // 1, the form takes 2. Shadings, patterns and graphics states start at 1 in their own
        // dictionaries.
        QVERIFY(resources->GetDictBy("XObject")->KeyExist("FormX2"));
        QVERIFY(resources->GetDictBy("Shading")->KeyExist("ShS1"));
        QVERIFY(resources->GetDictBy("Pattern")->KeyExist("PrP1"));
        QVERIFY(resources->GetDictBy("ExtGState")->KeyExist("GsE1"));
        QCOMPARE(out.count("/ImX1 Do"), 2);
        // The form's own /Matrix is applied by Do; the written matrix is only the placement.
        QVERIFY2(out.contains("q 1 0 0 1 50 50 cm 0 g\n0 G\n/FormX2 Do Q"), out);
        // The inline image is written back in place without a resource entry. Keys stay short, the
        // value /G becomes /DeviceGray, and the data byte passes unchanged.
        QVERIFY2(out.contains("BI\n/W 1\n/H 1\n/CS /DeviceGray\n/BPC 8\nID\n\x7f\n EI Q\n"), out);
    }

    // Layers: consecutive objects share a section, an object outside any layer splits it.
    void optionalContentSections() {
        LoadedDoc loaded(OnePage("/OC /L1 BDC 0 0 1 1 re f 2 2 1 1 re f EMC 4 4 1 1 re f "
                                 "/OC /L1 BDC 6 6 1 1 re f EMC /OC /L2 BDC 8 8 1 1 re f EMC",
                                 "<< /Properties << /L1 5 0 R /L2 6 0 R >> >>",
                                 {"<< /Type /OCG /Name (One) >>", "<< /Type /OCG /Name (Two) >>"}));
        QVERIFY(loaded.handle);
        const QByteArray out = Regenerate(loaded.doc());
        // Four objects lie in layers, but the first two share a section. The rectangle at 4 4 ends
        // it, so L1 is opened a second time, and L2 makes the third.
        QCOMPARE(out.count("BDC"), 3);
        QCOMPARE(out.count("\nEMC\n"), 3);
        QVERIFY(out.startsWith("\n/OC /OC0 BDC q "));
        // The unlayered rectangle starts right after the section is closed, with its own q and no
        // BDC before it.
        QVERIFY2(out.contains("f\nQ\n\nEMC\nq "), out);
        // Coming back to the first layer uses the name OC0 again instead of adding another entry
        // for the same group.
        QVERIFY2(out.contains("\n/OC /OC0 BDC q 1 0 0 1 0 0 cm 0 g\n0 G\n0 J\n[]0 d\n0 j\n1 w\n10 M\n6 6"), out);
        // Going straight from one layer to the next closes the first before the second is opened;
        // they are not nested.
        QVERIFY(out.contains("\nEMC\n\n/OC /OC1 BDC "));
        CPDF_Dictionary* props = loaded.doc()->GetPage(0)->GetDictBy("Resources")->GetDictBy("Properties");
        // The entries refer to the original groups, so switching a layer in a viewer still works
        // on the same object.
        QCOMPARE(props->GetDictBy("OC0")->GetObjNum(), FX_DWORD(5));
        QCOMPARE(props->GetDictBy("OC1")->GetObjNum(), FX_DWORD(6));

        LoadedDoc empty(OnePage("", "<< >>"));
        QCOMPARE(Regenerate(empty.doc()), QByteArray());
        CPDF_Dictionary* res = empty.doc()->GetPage(0)->GetDictBy("Resources");
        // The dictionary is created even if no layer is used, and stays empty.
        QVERIFY(res->GetDictBy("Properties") && res->GetDictBy("Properties")->GetCount() == 0);
        // The old content stream is deleted from the document once the page no longer refers to
        // it.
        QVERIFY(!empty.doc()->GetIndirectObject(4));
    }

    // Marked content other than layers comes back around the same objects: inline property
    // lists, named ones, BMC tags, nesting; damaged nesting is written balanced.
    void markedContentSections_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("sections");
        // Span around P, then Artifact: three sections. The last rectangle lies outside any of
        // them and must come back without marks.
        QTest::newRow("nested inline") << QByteArray(
            "/Span <</ActualText (fi) /Lang (en)>> BDC 0 0 1 1 re f /P <</MCID 3>> BDC 2 2 1 1 re f EMC "
            "3 3 1 1 re f EMC /Artifact BMC 4 4 1 1 re f EMC 6 6 1 1 re f") << 3;
        // Span through a named list, a layer, and Figure inside the layer: three sections, of
        // which the layer takes part in the nesting like the others.
        QTest::newRow("named property lists") << QByteArray(
            "/Span /MC1 BDC 0 0 1 1 re f EMC /OC /L1 BDC /Figure <</Alt (a chart) /E (abbr)>> BDC 1 1 1 1 re f "
            "EMC 2 2 1 1 re f EMC") << 3;
        // Two sections with equal property lists are still two sections (two MCIDs, two
        // replacements); the same named list twice in a row is one.
        QTest::newRow("adjacent equal lists") << QByteArray(
            "/P <</MCID 0>> BDC 0 0 1 1 re f EMC /P <</MCID 0>> BDC 1 1 1 1 re f EMC") << 2;
        // The surplus EMC closes nothing and is dropped. The two Span sections still open at the
        // end of the page are closed by the writer, which makes three openings.
        QTest::newRow("extra EMC and unclosed BDC") << QByteArray(
            "/P <</MCID 0>> BDC 0 0 1 1 re f EMC EMC /Span BMC 1 1 1 1 re f /Span <</ActualText (x)>> BDC "
            "2 2 1 1 re f") << 3;
        // The name is absent from the resources, yet the tag must survive as one section without
        // properties.
        QTest::newRow("BDC without property list") << QByteArray("/Span /Missing BDC 0 0 1 1 re f EMC") << 1;
    }
    void markedContentSections() {
        QFETCH(QByteArray, content);
        QFETCH(int, sections);
        LoadedDoc loaded(OnePage(content, "<< /Properties << /MC1 5 0 R /L1 6 0 R >> >>",
                                 {"<< /ActualText (one) /MCID 7 >>", "<< /Type /OCG /Name (One) >>"}));
        QVERIFY(loaded.handle);
        CPDF_Dictionary* pageDict = loaded.doc()->GetPage(0);
        QStringList before;
        {
            // The marks are collected before Regenerate replaces the content, and the page object
            // is gone by then.
            CPDF_Page page(loaded.doc(), pageDict);
            page.ParseContent();
            before = MarksOf(page);
        }
        const QByteArray out = Regenerate(loaded.doc());
        bool balanced = false;
        // The count is needed beside the comparison of marks: two equal neighbouring sections
        // merged into one would give the same marks for each object.
        QCOMPARE(CountSections(out, &balanced), sections);
        QVERIFY2(balanced, out);
        // Parses the new content afresh, so the marks compared below come from the written bytes
        // and not from objects in memory.
        CPDF_Page again(loaded.doc(), pageDict);
        again.ParseContent();
        QCOMPARE(MarksOf(again), before);
    }

    // Edited, deleted and moved objects keep their own marks and never unbalance the stream;
    // a changed form keeps the sections inside it.
    void markedContentAfterEdits() {
        LoadedDoc loaded(OnePage("/Span <</ActualText (fi)>> BDC /P <</MCID 1>> BDC 0 0 1 1 re f 1 1 1 1 re f EMC "
                                 "2 2 1 1 re f EMC /P <</MCID 2>> BDC 3 3 1 1 re f q 1 0 0 1 5 5 cm /Fm1 Do Q EMC",
                                 "<< /XObject << /Fm1 5 0 R >> >>",
                                 {Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                         "/Artifact BMC /Span <</Lang (de)>> BDC 0 0 2 2 re f EMC 4 4 2 2 re f EMC")}));
        QVERIFY(loaded.handle);
        CPDF_Dictionary* pageDict = loaded.doc()->GetPage(0);
        CPDF_Page page(loaded.doc(), pageDict);
        page.ParseContent();
        CPDF_PageObjectList* list = page.GetPageObjectList();
        // Named by their x, the rectangles are 0, 1, 2 and 3, followed by the form F. The edits
        // give 0 2 3 F, then 2 3 F 0, and finally 2 F 3 0. The marks therefore leave and re-enter
        // sections in an order the file did not have.
        QCOMPARE(list->GetCount(), 5);
        list->RemoveAt(1);                         // out of the inner section
        list->Append(list->RemoveAt(0));           // from the innermost section to the end
        list->InsertAt(1, list->RemoveAt(2));      // between two objects of other sections
        CPDF_FormObject* form = nullptr;
        // Searched for by type, because the moves above have changed its index.
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetObjectAt(i)->GetType() == CPDF_PageObject::FORM)
                form = static_cast<CPDF_FormObject*>(list->GetObjectAt(i));
        QVERIFY(form);
        QStringList formMarks = MarksOf(*form->m_pForm);
        QCOMPARE(formMarks.size(), 2);
        // The expected list loses the same entry as the form's object list in the next line; the
        // two must stay in step.
        formMarks.removeAt(1);
        form->m_pForm->GetPageObjectList()->RemoveAt(1);
        // Editing the inner list does not tell the page's writer anything; this flag marks the
        // form so that its stream is written anew.
        form->SetFormChanged();
        // Taken after the edits and before writing: the new content has to reproduce this order,
        // not that of the file.
        const QStringList edited = MarksOf(page);
        PageContentWriter writer(&page, nullptr);
        writer.GenerateContent();
        const QByteArray out = ContentOf(pageDict);
        bool balanced = false;
        CountSections(out, &balanced);
        QVERIFY2(balanced, out);
        CPDF_Page again(loaded.doc(), pageDict);
        again.ParseContent();
        QCOMPARE(MarksOf(again), edited);
        CPDF_FormObject* formAgain = nullptr;
        for (int i = 0; i < again.CountObjects(); ++i)
            if (again.GetObjectAt(i)->GetType() == CPDF_PageObject::FORM)
                formAgain = static_cast<CPDF_FormObject*>(again.GetObjectAt(i));
        QVERIFY(formAgain);
        // The remaining rectangle still lies in Artifact and Span, now read from the form's
        // rewritten stream.
        QCOMPARE(MarksOf(*formAgain->m_pForm), formMarks);
    }

    // Readers see the kept sections: replacement text stands for the glyphs, a soft hyphen
    // given as replacement of a space stays inside its word, and the file stays valid.
    void markedContentReaders() {
        // The first text hides abc behind a replacement. In the second a space between two halves
        // of a word is replaced by FEFF00AD, the byte order mark and a soft hyphen in UTF-16.
        LoadedDoc loaded(OnePage("BT /F1 20 Tf 20 100 Td /Span <</ActualText (Replaced)>> BDC (abc) Tj EMC "
                                 "( tail) Tj ET BT /F1 10 Tf 0.005 Tc 1 0 0 1 10 30 Tm (Mit) Tj "
                                 "/Span <</ActualText <FEFF00AD>>> BDC ( ) Tj EMC (arbeiter) Tj ET",
                                 "<< /Font << /F1 5 0 R >> >>",
                                 {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
        QVERIFY(loaded.handle);
        CPDF_Dictionary* pageDict = loaded.doc()->GetPage(0);
        QStringList before;
        {
            CPDF_Page page(loaded.doc(), pageDict);
            page.ParseContent();
            before = MarksOf(page);
        }
        const QByteArray out = Regenerate(loaded.doc());
        // A section around one text object is written inside its BT/ET.
        QVERIFY2(out.contains(" Tm\n\n/Span <</ActualText (Replaced)>> BDC "), out);
        CPDF_Page again(loaded.doc(), pageDict);
        again.ParseContent();
        QCOMPARE(MarksOf(again), before);
        QTemporaryDir dir;
        const QString path = dir.filePath("marked.pdf");
        QVERIFY(Save(loaded.doc(), path));
        // Stays -1 if qpdf does not finish, and the check for 0 then fails.
        int rc = -1;
        const QString check = Run("qpdf", {"--check", path}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        const QString text = Run("pdftotext", {path, "-"}).simplified();
        // The replacement must appear and the glyphs it covers must not, while text after the
        // section is read as usual.
        QVERIFY2(text.contains("Replaced") && !text.contains("abc") && text.contains("tail"), qPrintable(text));
        // Had the section been lost or shifted, the space would split the word in two.
        QVERIFY2(text.contains(QString::fromUtf8("Mit\u00ADarbeiter")), qPrintable(text));
    }

    void marking() {
        // Page 3 leads to object 5, which refers to itself and to object 8, which does so too;
        // marking has to stop at what it has already reached. Object 4 is the second page, object
        // 6 hangs on Perms alone, and object 7 is the name dictionary.
        LoadedDoc loaded(MakePdf({"<< /Type /Catalog /Pages 2 0 R /Perms << /DocMDP 6 0 R >> /Names 7 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Group 5 0 R /VP [5 0 R] >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
                                  "<< /S /Transparency /Self 5 0 R /Next 8 0 R >>",
                                  "<< /Type /Sig >>",
                                  "<< /Dests << /Parent 4 0 R >> >>",
                                  "<< /Loop 8 0 R >>"}));
        QVERIFY(loaded.handle);
        CPDF_Document* doc = loaded.doc();
        CPDF_Page page(doc, doc->GetPage(0));
        // Building the writer is enough to mark what the page reaches; nothing is generated in
        // this test.
        PageContentWriter writer(&page, nullptr);
        QVERIFY(doc->GetIndirectObject(5)->IsReached());
        QVERIFY(doc->GetIndirectObject(8)->IsReached());
        // The page's Parent leads to the tree and from there to the other page. Following it would
        // mark every page as reached.
        QVERIFY(!doc->GetIndirectObject(4)->IsReached());
        QVERIFY(doc->GetRoot()->IsReached());
        // Removes Perms from the catalog and marks what its other entries reach.
        PageContentWriter(doc).MarkCatalog();
        QVERIFY(!doc->GetRoot()->KeyExist("Perms"));
        QVERIFY(doc->GetIndirectObject(7)->IsReached());
        // Object 7 does refer to this page, but under the key Parent, which is not followed here
        // either.
        QVERIFY(!doc->GetIndirectObject(4)->IsReached());
        // Nothing else refers to the signature, so it stays unreached once Perms is gone.
        QVERIFY(!doc->GetIndirectObject(6)->IsReached());
    }

    // Two pages share a content stream, a form and an image: regenerating one page, and
    // editing inside the shared form, leaves the other as it was.
    void sharedStreams() {
        const QByteArray image = Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8",
                                        QByteArray("\x20\xc0", 2));
        const QByteArray form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject "
                                       "<< /I 7 0 R >> >>",
                                       "0 0 1 rg 10 10 30 30 re f q 60 0 0 30 40 60 cm /I Do Q");
        const QByteArray res = "<< /XObject << /F 6 0 R /I 7 0 R >> >>";
        // The pages are objects 3 and 4, the content 5, the form 6, the image 7. The second page
        // names the content inside an array, so a search for remaining users has to look into
        // arrays too.
        LoadedDoc loaded(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + res +
                                      " /Contents 5 0 R >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + res +
                                      " /Contents [5 0 R] >>",
                                  Stream("", "1 0 0 rg 150 150 40 40 re f /F Do q 50 0 0 50 100 0 cm /I Do Q"),
                                  form, image}));
        QVERIFY(loaded.handle);
        CPDF_Document* doc = loaded.doc();
        QTemporaryDir dir;
        QVERIFY(Save(doc, dir.filePath("before.pdf")));
        // Rendered before any change as the reference for the comparison at the end.
        const QByteArray page2 = RenderPage(dir.filePath("before.pdf"), 2);
        // Two failed renders would both be empty and compare equal later, so a failure must stop
        // the test here.
        QVERIFY(!page2.isEmpty());

        CPDF_Page page(doc, doc->GetPage(0));
        page.ParseContent();
        CPDF_FormObject* formObject = nullptr;
        for (const auto& object : *page.GetPageObjectList()) {
            if (object->IsForm())
                formObject = static_cast<CPDF_FormObject*>(object.get());
        }
        QVERIFY(formObject);
        // Move the rectangle inside the form.
        for (const auto& inner : *formObject->m_pForm->GetPageObjectList()) {
            // Only the rectangle moves, 20 points to the right; the image inside the form stays
            // where it is.
            if (inner->IsPath())
                inner->Transform(CFX_Matrix(1, 0, 0, 1, 20, 0));
        }
        formObject->SetFormChanged();
        PageContentWriter writer(&page, nullptr);
        writer.GenerateContent();
        // Writing the form clears the flag, so a second run would not write it again without a new
        // change.
        QVERIFY(!formObject->IsFormChanged());
        QVERIFY(doc->GetIndirectObject(5));  // still page 2's content
        QVERIFY(doc->GetIndirectObject(6));
        QVERIFY(!doc->GetIndirectObject(6)->GetDict()->GetDictBy("Resources")->GetDictBy("XObject") ||
                doc->GetIndirectObject(6)->GetDict()->GetDictBy("Resources")->GetDictBy("XObject")->KeyExist("I"));
        QVERIFY(Save(doc, dir.filePath("after.pdf")));
        int rc = -1;
        const QString check = Run("qpdf", {"--check", dir.filePath("after.pdf")}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        QCOMPARE(RenderPage(dir.filePath("after.pdf"), 2), page2);
        // The counterpart to the check above: the edit has to show on page 1, otherwise an
        // unchanged page 2 would prove nothing.
        QVERIFY(RenderPage(dir.filePath("after.pdf"), 1) != RenderPage(dir.filePath("before.pdf"), 1));

        // The stream deletion keeps what is referenced anywhere.
        CPDF_Stream* shared = doc->GetIndirectObject(7)->AsStream();
        // The image is still in use, so the call refuses and returns false.
        QVERIFY(!DeleteUnusedXObject(doc, shared, doc->GetPage(0)->GetObjNum(), "XObject"));
        // A stream just added that no object refers to, the one case in which deletion may
        // succeed.
        CPDF_Stream* orphan = doc->GetIndirectObject(doc->AddIndirectObject(std::make_unique<CPDF_Stream>()))->AsStream();
        QVERIFY(DeleteUnusedXObject(doc, orphan, doc->GetPage(0)->GetObjNum(), "XObject"));
    }

    // New text in a font built from a font file (subset on save), Cyrillic and Greek included.
    void subsetOnSaveText() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        sys_font_list_t record;
        record.filePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        record.family = record.displayName = "DejaVu Sans";
        record.objectNumber = -1;
        CPDF_Font* font = LoadFontFileData(record, &doc, nullptr);
        QVERIFY(font);
        QVERIFY(font->IsSubsetOnSave());
        CPDF_Dictionary* pageDict = PDF_CreatePageForTest(&doc);
        CPDF_Page page(&doc, pageDict);
        const QString text = QString::fromUtf8("Hello Привет Ωμέγα");
        auto object = std::make_unique<CPDF_TextObject>();
        object->DefaultStates();
        object->m_TextState.GetModify()->m_FontSize = 18;
        object->m_TextState.SetFont(font);
        std::vector<uint32_t> codes, unicodes;
        for (uint u : text.toUcs4()) {
            // The codes are glyph numbers of this face and not characters, which fits the
            // Identity-H encoding checked below. The characters are collected in parallel.
            codes.push_back(FT_Get_Char_Index(font->GetFace(), u));
            unicodes.push_back(u);
        }
        // Codes and the two number lists must have equal length; zeros mean no kerning here.
        object->SetItems(codes, std::vector<float>(codes.size(), 0), std::vector<float>(codes.size(), 0));
        // Glyph numbers alone cannot be turned back into text, so the characters go along in the
        // order of the codes. The pdftotext check at the end depends on them.
        object->SetCharUnicodes(unicodes);
        object->SetPosition(20, 100);
        // Called after the items, font and position are set, since the derived positions rest on
        // them.
        object->RecalcPositionData();
        page.GetPageObjectList()->Append(std::move(object));
        // Filled while the content is written, with the glyphs used from fonts to be subset.
        // Embedding therefore comes after GenerateContent and before the file is saved.
        FontSubsetHash subsets;
        PageContentWriter writer(&page, &subsets);
        writer.GenerateContent();
        // One font was used, so one subset is expected even with three scripts in the text.
        QCOMPARE(subsets.size(), 1);
        for (QFontSubset* subset : subsets) {
            // Puts the reduced font program into the document. The hash holds plain pointers, so
            // the test deletes each subset itself once it is embedded.
            QVERIFY(EmbedTrueTypeFontAsCid(subset, &doc));
            delete subset;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("subset.pdf");
        QVERIFY(Save(&doc, path));
        int rc = -1;
        const QString check = Run("qpdf", {"--check", path}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        const QString fonts = Run("pdffonts", {path});
        // Six capitals and a plus sign are the customary prefix of a subset font. The two yes
        // columns of pdffonts say that the font is embedded and that it is a subset.
        QVERIFY2(fonts.contains(QRegularExpression("[A-Z]{6}\\+DejaVuSans\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes")),
                 qPrintable(fonts));
        QVERIFY2(Run("pdftotext", {path, "-"}).contains(text), qPrintable(Run("pdftotext", {path, "-"})));
    }

private:
    // Only declared here; the body follows the class, after the header that declares
    // PDF_CreateNewPage.
    static CPDF_Dictionary* PDF_CreatePageForTest(CPDF_Document* doc);
};

#include "engine/writer/cpdf_pagetree.h"

CPDF_Dictionary* TestPageContentWriter::PDF_CreatePageForTest(CPDF_Document* doc) {
    // The current page count as index appends the page at the end, which is index 0 in the new
    // documents used here.
    return PDF_CreateNewPage(doc, doc->GetPageCount(), 200, 200);
}

QTEST_GUILESS_MAIN(TestPageContentWriter)
#include "tst_pagecontentwriter.moc"
