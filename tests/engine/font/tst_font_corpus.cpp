// Every font of every corpus file loads, or falls back to an installed substitute, without a
// crash; widths, glyphs, text and outlines of its first codes are exercised too. Prints how
// many fonts fell back.
#include <QtTest>

#include <QDirIterator>

#include "engine/api/fpdfview.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_fontwalk.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

class TestFontCorpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(nullptr); }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }
    void everyFontLoadsOrFallsBack();
};

void TestFontCorpus::everyFontLoadsOrFallsBack() {
    QStringList files;
    QDirIterator it(QStringLiteral(PARDEEL_CORPUS_DIR), {"*.pdf", "*.PDF"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    if (files.isEmpty())
        QSKIP("no corpus files");
    int counts[5] = {0, 0, 0, 0, 0};
    int total = 0;
    int notFonts = 0;
    QStringList fellBack;
    QStringList noFace;
    for (const QString& path : files) {
        QByteArray utf8 = path.toUtf8();
        FPDF_DOCUMENT handle = FPDF_LoadDocument(utf8.constData(), nullptr);
        if (!handle)
            continue;
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(doc);
        for (CPDF_Dictionary* dict : CPDF_CollectDocumentFonts(doc)) {
            ++total;
            CPDF_Font* font = data->LoadFont(dict);
            if (!font) {
                ++notFonts;
                continue;
            }
            ++counts[font->GetLoadStatus()];
            if (font->GetLoadStatus() == CPDF_Font::kFellBack)
                fellBack << QString("%1 (%2)").arg(QFileInfo(path).fileName(), font->GetBaseFont().c_str());
            if (font->GetLoadStatus() == CPDF_Font::kNoFace)
                noFace << QString("%1 (%2)").arg(QFileInfo(path).fileName(), font->GetBaseFont().c_str());
            for (uint32_t code = 0; code < 256; code += 7) {
                font->GetCharWidthF(code);
                font->GlyphFromCharCode(code);
                font->UnicodeFromCharCode(code);
                font->GetCharBBox(code);
                if (code % 35 == 0)
                    font->LoadCharPath(code);
            }
            CFX_ByteString bytes;
            font->AppendChar(bytes, 0x41);
            int offset = 0;
            font->GetNextChar(bytes, offset);
            font->CharCodeFromUnicode(L'e');
        }
        FPDF_CloseDocument(handle);
    }
    printf("Corpus fonts: %d; loaded %d, substituted %d, fell back %d, Type3 %d, no face %d, not a font %d\n",
           total, counts[CPDF_Font::kEmbeddedProgram], counts[CPDF_Font::kSubstituted],
           counts[CPDF_Font::kFellBack], counts[CPDF_Font::kType3Glyphs], counts[CPDF_Font::kNoFace],
           notFonts);
    for (const QString& f : fellBack)
        printf("  fell back: %s\n", qPrintable(f));
    for (const QString& f : noFace)
        printf("  no face: %s\n", qPrintable(f));
    fflush(stdout);
    // With fonts installed, every font gets a face: its own or a substitute.
    QVERIFY2(noFace.isEmpty(), qPrintable(noFace.join(", ")));
}

QTEST_GUILESS_MAIN(TestFontCorpus)
#include "tst_font_corpus.moc"
