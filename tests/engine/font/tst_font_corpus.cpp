// Every font of every corpus file loads, or falls back to an installed substitute, without a
// crash; widths, glyphs, text and outlines of its first codes are exercised too. Prints how
// many fonts fell back.
#include <QtTest>

#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_fontwalk.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "tests/engine/corpusrows.h"

// Opens the corpus files batch by batch, loads each font that the document walk collects and calls
// its width, glyph, text and outline methods. A batch fails if a font ends up without a face,
// while files that cannot be opened are skipped. The counters are members because Qt runs the
// table rows on one object, so they add up over the batches. The summary slot must stay declared
// after the loading slot, since Qt runs slots in order of declaration.
class TestFontCorpus : public QObject {
    Q_OBJECT

private slots:
    void everyFontLoadsOrFallsBack_data() { AddCorpusRows(25); }
    void everyFontLoadsOrFallsBack();
    void fontsOverCorpus();

private:
    // Indexed directly by the load status of a font, so a new status value needs a larger array.
    int m_Counts[5] = {0, 0, 0, 0, 0};
    int m_Total = 0;
    int m_NotFonts = 0;
    int m_Opened = 0;
    QStringList m_FellBack;
};

void TestFontCorpus::everyFontLoadsOrFallsBack() {
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    QStringList noFace;
    for (const QString& path : files) {
        QByteArray utf8 = path.toUtf8();
        // The document exists before parsing: the parser reads objects into it.
        auto parser = std::make_unique<CPDF_Parser>();
        // Ownership of the parser moves into the document on the next line, so this pointer is
        // kept to start the parse and is valid only while the document lives.
        CPDF_Parser* rawParser = parser.get();
        auto document = std::make_unique<CPDF_Document>(std::move(parser));
        if (rawParser->StartParse(utf8.constData()) != CPDF_Parser::SUCCESS || !document->LoadDoc())
            continue;
        ++m_Opened;
        CPDF_Document* doc = document.get();
        CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(doc);
        for (CPDF_Dictionary* dict : CPDF_CollectDocumentFonts(doc)) {
            ++m_Total;
            CPDF_Font* font = data->LoadFont(dict);
            if (!font) {
                ++m_NotFonts;
                continue;
            }
            ++m_Counts[font->GetLoadStatus()];
            if (font->GetLoadStatus() == CPDF_Font::kFellBack)
                m_FellBack << QString("%1 (%2)").arg(QFileInfo(path).fileName(), font->GetBaseFont().c_str());
            // Names are collected and checked after the loop, so one failure message lists the
            // whole batch.
            if (font->GetLoadStatus() == CPDF_Font::kNoFace)
                noFace << QString("%1 (%2)").arg(QFileInfo(path).fileName(), font->GetBaseFont().c_str());
            // Steps of 7 try 37 of the 256 codes. Outlines are loaded only for multiples of 35,
            // which makes 8 per font.
            for (uint32_t code = 0; code < 256; code += 7) {
                font->GetCharWidthF(code);
                font->GlyphFromCharCode(code);
                font->UnicodeFromCharCode(code);
                font->GetCharBBox(code);
                if (code % 35 == 0)
                    font->LoadCharPath(code);
            }
            CFX_ByteString bytes;
            // Writes a code to bytes and reads it back; the results are ignored, as only a normal
            // return matters here.
            font->AppendChar(bytes, 0x41);
            int offset = 0;
            font->GetNextChar(bytes, offset);
            font->CharCodeFromUnicode(L'e');
        }
    }
    // With fonts installed, every font gets a face: its own or a substitute.
    QVERIFY2(noFace.isEmpty(), qPrintable(noFace.join(", ")));
}

void TestFontCorpus::fontsOverCorpus() {
    printf("Corpus fonts: %d; loaded %d, substituted %d, fell back %d, Type3 %d, no face %d, not a font %d\n",
           m_Total, m_Counts[CPDF_Font::kEmbeddedProgram], m_Counts[CPDF_Font::kSubstituted],
           m_Counts[CPDF_Font::kFellBack], m_Counts[CPDF_Font::kType3Glyphs], m_Counts[CPDF_Font::kNoFace],
           m_NotFonts);
    for (const QString& f : m_FellBack)
        printf("  fell back: %s\n", qPrintable(f));
    fflush(stdout);
    // Fails when no document was opened, as otherwise an empty or unreadable corpus would pass.
    QVERIFY(m_Opened > 0);
}

QTEST_GUILESS_MAIN(TestFontCorpus)
#include "tst_font_corpus.moc"
