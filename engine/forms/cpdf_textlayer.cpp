/*
 * Turns queued characters into an invisible PDF text block and writes the font that makes them
 * readable. Add only collects; Write numbers the distinct characters and derives the text
 * operators, the ToUnicode map and the widths from that one list, so all three agree on what a
 * code means. WriteSymbol uses no queued characters and writes one symbol with a font of its own.
 * Both add objects to the document and return operators that need the given resources.
 */
#include "engine/forms/cpdf_textlayer.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/core/fx_textbuf.h"
#include "engine/forms/cpdf_appearancefont.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"

namespace {

const char kSymbolFontName[] = "PardeelSymbol";

// UTF-16 of a character, as hex digits for a ToUnicode map.
void AppendUtf16Hex(CFX_ByteTextBuf& out, uint32_t c) {
    char hex[16];
    // Characters above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
    // whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    if (c > 0xFFFF && c <= 0x10FFFF) {
        c -= 0x10000;
        snprintf(hex, sizeof(hex), "%04X%04X", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF));
    } else {
        snprintf(hex, sizeof(hex), "%04X", c & 0xFFFF);
    }
    out << hex;
}

// The /Font dictionary of resources, made when missing.
CPDF_Dictionary* FontsOf(CPDF_Dictionary* resources) {
    CPDF_Dictionary* fonts = resources->GetDictBy("Font");
    if (!fonts) {
        resources->SetAt("Font", std::make_unique<CPDF_Dictionary>());
        fonts = resources->GetDictBy("Font");
    }
    return fonts;
}

}  // namespace

const char CPDF_TextLayer::kFontName[] = "PardeelText";

void CPDF_TextLayer::Add(wchar_t unicode, float x, float y, float fontSize) {
    m_Chars.push_back({unicode, x, y, fontSize});
}

CFX_ByteString CPDF_TextLayer::Write(CPDF_Document* document, CPDF_AppearanceFont& font,
                                     CPDF_Dictionary* resources) const {
    std::vector<wchar_t> codes;  // codes[i] is the character of code i + 1
    CFX_ByteTextBuf text;
    // No real size is negative, so the first character writes a Tf; later ones write it only when
    // the size changes.
    float size = -1;
    for (const Char& c : m_Chars) {
        auto found = std::find(codes.begin(), codes.end(), c.unicode);
        if (found == codes.end()) {
            // Codes are one byte and 0 is unused, so 255 characters fit; a new one past that is
            // dropped, while known characters are still placed.
            if (codes.size() >= 255)
                continue;
            codes.push_back(c.unicode);
            found = codes.end() - 1;
        }
        if (c.fontSize != size) {
            size = c.fontSize;
            text << "/" << kFontName << " " << size << " Tf\n";
        }
        char code[8];
        snprintf(code, sizeof(code), "<%02X>", static_cast<unsigned>(found - codes.begin() + 1));
        // Tm sets an absolute position, so the advance of the preceding character does not shift
        // this one.
        text << "1 0 0 1 " << c.x << " " << c.y << " Tm " << code << " Tj\n";
    }
    if (codes.empty() || !document || !resources)
        return CFX_ByteString();
    CFX_ByteTextBuf cmap;
    cmap << "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 255 codes are written as blocks of 100, 100
    // and 55.
    for (size_t start = 0; start < codes.size(); start += 100) {
        const size_t end = std::min(codes.size(), start + 100);
        cmap << static_cast<int>(end - start) << " beginbfchar\n";
        for (size_t i = start; i < end; ++i) {
            char code[8];
            snprintf(code, sizeof(code), "<%02X> <", static_cast<unsigned>(i + 1));
            cmap << code;
            AppendUtf16Hex(cmap, static_cast<uint32_t>(codes[i]));
            cmap << ">\n";
        }
        cmap << "endbfchar\n";
    }
    cmap << "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    auto toUnicode = std::make_unique<CPDF_Stream>(nullptr, 0, std::make_unique<CPDF_Dictionary>());
    toUnicode->SetData(cmap.GetBuffer(), cmap.GetSize());
    // Entry i belongs to code i + 1, matching FirstChar 1 and the codes in the text.
    auto widths = std::make_unique<CPDF_Array>();
    for (wchar_t c : codes)
        widths->AddNumber(font.CharWidth(c));
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "Font");
    dict->SetAtName("Subtype", "Type1");
    dict->SetAtName("BaseFont", "Helvetica");
    dict->SetAtInteger("FirstChar", 1);
    dict->SetAtInteger("LastChar", static_cast<int>(codes.size()));
    dict->SetAt("Widths", std::move(widths));
    // A PDF stream must be an indirect object, so the map is added to the document and referred
    // to.
    dict->SetAtReference("ToUnicode", document, document->AddIndirectObject(std::move(toUnicode)));
    FontsOf(resources)->SetAtReference(kFontName, document, document->AddIndirectObject(std::move(dict)));
    CFX_ByteTextBuf out;
    out << "BT\n3 Tr\n" << text.GetByteString() << "ET\n";
    return out.GetByteString();
}

CFX_ByteString CPDF_TextLayer::WriteSymbol(CPDF_Document* document, char code, float fontSize, float x, float y,
                                           CPDF_Dictionary* resources) {
    if (!document || !resources || fontSize <= 0)
        return CFX_ByteString();
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "Font");
    dict->SetAtName("Subtype", "Type1");
    dict->SetAtName("BaseFont", "ZapfDingbats");
    FontsOf(resources)->SetAtReference(kSymbolFontName, document, document->AddIndirectObject(std::move(dict)));
    char shown[8];
    // Without the step through unsigned char, a code such as 0xA8 would sign-extend to FFFFFFA8
    // where char is signed.
    snprintf(shown, sizeof(shown), "<%02X>", static_cast<unsigned>(static_cast<unsigned char>(code)));
    CFX_ByteTextBuf out;
    out << "BT\n3 Tr\n/" << kSymbolFontName << " " << fontSize << " Tf\n1 0 0 1 " << x << " " << y << " Tm " << shown
        << " Tj\nET\n";
    return out.GetByteString();
}
