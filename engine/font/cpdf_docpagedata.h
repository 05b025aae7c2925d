// Per-document font cache behind CPDF_Document (its page-data slot): fonts loaded per font
// dictionary in load order, the standard and installed fonts added by the program, and fonts
// made from font bytes (AddFontFromMemory). Fonts live as long as the document.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/font/cpdf_font.h"
#include "engine/parser/cpdf_document.h"

class CPDF_DocPageData : public CPDF_DocumentData {
public:
    explicit CPDF_DocPageData(CPDF_Document* doc);
    ~CPDF_DocPageData() override;

    // The document's cache, created on first use.
    static CPDF_DocPageData* FromDocument(CPDF_Document* doc);

    // The font of a dictionary, loaded once; null when it is no font.
    CPDF_Font* LoadFont(CPDF_Dictionary* fontDict);
    // A standard-14 font (by standard name or alias), shared with earlier calls. With
    // pdfDocEncoding the text codes of the font follow PDFDocEncoding, else WinAnsi (Symbol and
    // ZapfDingbats keep their own encodings).
    CPDF_Font* AddStandardFont(const CFX_ByteString& name, bool pdfDocEncoding = true);
    // An installed font, added as a TrueType font that the viewer substitutes by name.
    CPDF_Font* AddFont(CFX_Font* font, int charset = FXFONT_ANSI_CHARSET, bool vertical = false);
    // A composite font from TrueType or OpenType bytes: a new Type0 dictionary (Identity-H,
    // /BaseFont = family without blanks) in the document, flagged SubsetOnSave. On unusable
    // bytes the dictionary is removed again and null returned.
    CPDF_Font* AddFontFromMemory(const uint8_t* data, size_t size);
    // First cached font whose lookup name is name (only SubsetOnSave fonts when addedOnly);
    // counts one more use.
    CPDF_Font* FindAddedFont(const CFX_ByteString& name, bool addedOnly);

    // Loads the dictionary's font again (after its program was replaced, as when a subset was
    // embedded) and hands the new font out for the dictionary from now on. The old font stays
    // alive for the objects that use it but is no longer listed or found.
    CPDF_Font* ReloadFont(CPDF_Dictionary* fontDict);

    // Fonts in cache order.
    std::vector<CPDF_Font*> GetFonts() const;
    int CountFonts() const;

    // Drops glyph and width caches; the fonts themselves stay (page objects point at them).
    void ClearCache() override;

private:
    CPDF_Font* Register(std::unique_ptr<CPDF_Font> font, CPDF_Dictionary* dict);

    CPDF_Document* m_pDocument;
    mutable std::recursive_mutex m_Mutex;
    std::vector<std::unique_ptr<CPDF_Font>> m_Fonts;
    std::unordered_map<const CPDF_Dictionary*, CPDF_Font*> m_ByDict;
    std::vector<std::unique_ptr<CPDF_Font>> m_Retired;
    // Dictionaries that are no usable font, so that they are not read again.
    std::unordered_map<const CPDF_Dictionary*, bool> m_Rejected;
};
