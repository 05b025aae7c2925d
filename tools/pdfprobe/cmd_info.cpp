// pdfprobe info FILE [--password P]: version, page count, encryption, repaired cross-reference.
#include <cstdio>
#include <string>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// What the permission bits of /P allow, in words ("nothing" when none); revision 2 knows only
// the first four.
std::string AllowedText(uint32_t p, int revision) {
    // The revision3 flag marks bits that are skipped below revision 3, where they carry no meaning
    // even when set. The table order is the order of the words in the output.
    static const struct {
        uint32_t bit;
        const char* text;
        bool revision3;
    } kBits[] = {{1u << 2, "print", false},     {1u << 3, "modify", false},
                 {1u << 4, "copy", false},      {1u << 5, "annotate", false},
                 {1u << 8, "fill forms", true}, {1u << 9, "extract for accessibility", true},
                 {1u << 10, "assemble", true},  {1u << 11, "print high quality", true}};
    std::string text;
    for (const auto& b : kBits) {
        // Example: p = -44 is 0xFFFFFFD4, with bits 2, 4 and 8 to 11 set but not 3 and 5. Revision
        // 2 gives "print, copy"; revision 3 adds the four later entries.
        if ((b.revision3 && revision < 3) || !(p & b.bit))
            continue;
        text += (text.empty() ? "" : ", ");
        text += b.text;
    }
    return text.empty() ? "nothing" : text;
}

}  // namespace

int PdfProbe_info(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    if (args.size() != 1)
        return PdfProbeUsage("pdfprobe info FILE [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    // The version comes back as one integer, major times ten plus minor, so 17 prints as 1.7. If
    // the call sets nothing, the line reads 0.0.
    int version = 0;
    FPDF_GetFileVersion(handle, &version);
    printf("File: %s\n", args[0].c_str());
    printf("Version: %d.%d\n", version / 10, version % 10);
    printf("Pages: %d\n", FPDF_GetPageCount(handle));
    // A document without a parser has no handler to ask, so it is reported as not encrypted, like
    // one whose parser has none.
    CPDF_SecurityHandler* security = doc->GetParser() ? doc->GetParser()->GetSecurityHandler() : nullptr;
    if (!security) {
        printf("Encrypted: no\n");
    } else {
        // Null here means the handler is not the standard one; the output then names it public-key
        // and leaves out revision and permissions.
        CPDF_StandardSecurityHandler* standard = security->GetStandardHandler();
        int cipher = 0, keyLength = 0;
        const uint8_t* key = nullptr;
        // Fills all three variables. The length is in bytes, hence the times 8 when printing: 16
        // becomes 128-bit. The key itself is not printed.
        security->GetCryptInfo(cipher, key, keyLength);
        const char* cipherName = cipher == FXCIPHER_AES ? "AES" : cipher == FXCIPHER_RC4 ? "RC4" : "none";
        if (standard)
            printf("Encrypted: yes (standard handler R%d, %d-bit %s, permissions %d: allows %s%s)\n",
                   standard->GetRevision(), keyLength * 8, cipherName, security->GetPermissions(),
                   AllowedText(static_cast<uint32_t>(security->GetPermissions()), standard->GetRevision())
                       .c_str(),
                   security->IsOwner() ? ", owner" : "");
        else
            printf("Encrypted: yes (public-key handler, %d-bit %s)\n", keyLength * 8, cipherName);
    }
    printf("XRef rebuilt: %s\n", doc->IsXRefRebuilt() ? "yes" : "no");
    printf("Linearized: %s\n", doc->GetParser() && doc->GetParser()->IsLinearized() ? "yes" : "no");
    printf("Objects: %u\n", doc->GetLastObjNum());
    FPDF_CloseDocument(handle);
    return 0;
}
