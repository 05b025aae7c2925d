// Every font of every corpus file loads, or falls back to an installed substitute, without a
// crash; widths, glyphs, text and outlines of its first codes are exercised too. Prints how
// many fonts fell back.
#include <QtTest>

#include <QDirIterator>

#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_fontwalk.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"

class TestFontCorpus : public QObject {
    Q_OBJECT

private slots:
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
    int opened = 0;
    QStringList fellBack;
    QStringList noFace;
    for (const QString& path : files) {
        QByteArray utf8 = path.toUtf8();
        // The document exists before parsing: the parser reads objects into it.
        auto parser = std::make_unique<CPDF_Parser>();
        CPDF_Parser* rawParser = parser.get();
        auto document = std::make_unique<CPDF_Document>(std::move(parser));
        if (rawParser->StartParse(utf8.constData()) != CPDF_Parser::SUCCESS || !document->LoadDoc())
            continue;
        ++opened;
        CPDF_Document* doc = document.get();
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
    QVERIFY(opened > 0);
    // With fonts installed, every font gets a face: its own or a substitute.
    QVERIFY2(noFace.isEmpty(), qPrintable(noFace.join(", ")));
}

QTEST_GUILESS_MAIN(TestFontCorpus)
#include "tst_font_corpus.moc"
