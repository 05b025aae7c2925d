// Shared by the fuzz targets: one-time engine set-up, a small PDF writer for inputs that need
// a document around them, and lookups that exercise a parsed CMap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/fpdfview.h"
#include "engine/font/cpdf_cmap.h"

inline void FuzzInitEngine() {
    static const bool done = [] {
        FPDF_InitLibrary();
        return true;
    }();
    (void)done;
}

// Objects numbered from 1 in the order added, with a classic cross-reference table.
class FuzzPdf {
public:
    FuzzPdf() : m_Out("%PDF-1.7\n") {}
    void Add(const std::string& body) {
        m_Offsets.push_back(m_Out.size());
        m_Out += std::to_string(m_Offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    // dictOpen: the stream dictionary without /Length and without its closing ">>".
    void AddStream(const std::string& dictOpen, const std::string& data) {
        Add(dictOpen + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    std::string Finish() {
        const size_t xref = m_Out.size();
        m_Out += "xref\n0 " + std::to_string(m_Offsets.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t offset : m_Offsets) {
            snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
            m_Out += line;
        }
        m_Out += "trailer\n<< /Size " + std::to_string(m_Offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                 std::to_string(xref) + "\n%%EOF\n";
        return m_Out;
    }

private:
    std::string m_Out;
    std::vector<size_t> m_Offsets;
};

inline void FuzzLookUpCodes(const CPDF_CMap& cmap, const CPDF_ToUnicodeMap& toUnicode) {
    static const char kCodes[] = "\x00\x01\x20\x41\x7f\x80\xff\x00\x00\x01\xff\xff\x12\x34\x56\x78";
    const CFX_ByteString codes(kCodes, sizeof(kCodes) - 1);
    int offset = 0;
    for (int i = 0; i < 32 && offset < codes.GetLength(); ++i) {
        const uint32_t code = cmap.GetNextChar(codes, offset);
        cmap.CIDFromCharCode(code);
        cmap.GetCharSize(code);
        toUnicode.Lookup(code);
    }
    cmap.CountChar(codes);
    cmap.CharCodeFromCID(1);
    toUnicode.ReverseLookup('A');
    toUnicode.SampleText(8);
}
