// The write guard: what a written PDF must keep before it may replace anything.
//
// Every road that writes a PDF (save, Save Optimized, combine, extract, page insertion,
// decorations, redaction, flatten, regenerate, print to file, signing, encryption) uses it the
// same way:
//
//     CPDF_OutputCheck guard(doc);                    // 1. before the write: note what is meant
//     guard.SetContentRule(CPDF_OutputCheck::kContentRewritten);   // what the road may change
//     ... write into a temporary file beside the target ...
//     std::string why = guard.CheckFile(tempPath, password);        // 2. reopen and compare
//     if (!why.empty()) { drop the temporary file; report why; }    // the target stays as it was
//     else rename the temporary file over the target;
//
// PDFFileWriter::SetGuard (engine_ext/security) and CommitChecked below do step 2 and the
// rename for writers built on them. The check reopens the file with this engine and compares,
// without rendering: the page count (a page the tree lists twice counts twice), each page's
// content (painting operators, in the page and the forms it draws) and the resources it names
// (fonts, XObjects, patterns, shadings, colour spaces, graphics states, property lists), the
// form (/AcroForm, its fields and their values) where the road keeps forms, that the file
// opens under its encryption with the password it will be opened with, and that its table of
// objects leads to every object without the reader having to scan the file. A failed check is
// given in words for the user, e.g. "The saved file would lose page 3; nothing was written."
// With PARDEEL_WRITE_GUARD_REFUSE set in the environment every check fails that way (tests of
// the roads: each must refuse and keep its target).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/fx_string.h"
#include "engine/core/fx_system.h"

class CFX_SafeFileWrite;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_OpenedEncryption;

class CPDF_OutputCheck {
public:
    // A meant content stream's stored bytes and filters, held until the written file is compared.
    struct StoredContent;

    // Most decoded bytes of one page's or form's content the scan reads.
    static constexpr size_t kMaxScanBytes = size_t(64) << 20;

    // How the written pages' content may differ from the meant pages'.
    enum ContentRule {
        kContentKept,       // at least the painting operators it had (save, copies, additions)
        kContentRewritten,  // written anew or cut (regenerate, redaction): a page that drew
                            // something still draws something
    };

    // What the resources of a page resolve: one key per "Category/Name" (and "Form>Category/Name"
    // through the forms they hold), the hash of that path with the category in its low three
    // bits, sorted; and, by bit, the categories the resources hold names of themselves.
    struct Resolvable {
        std::vector<uint64_t> keys;
        unsigned ownCategories = 0;
    };

    // What one page must keep: painting operators and, per resource category, the names its
    // content leaves unresolved.
    struct PageRecord {
        bool scanned = false;  // paints and unresolved were counted from the decoded content
        int paints = 0;
        FX_DWORD contents = 0;  // object number of the (first) content stream, to tell pages apart
        std::vector<int> unresolved;
        uint64_t digest = 0;    // of the content streams' stored bytes (decrypted, not decoded)
        // Per content stream, with kSameContent: its stored bytes' hash and whether every filter
        // it has decodes to exactly what was encoded (none, Flate, LZW, ASCIIHex, ASCII85,
        // RunLength, with their predictors). A written stream whose stored bytes differ (a writer
        // compressed or recompressed it) is compared by its decoded bytes when both sides decode
        // that way. held: on the meant side, the stored bytes and filters to decode then.
        struct StreamNote {
            uint64_t digest = 0;
            size_t size = 0;  // of the stored bytes
            bool lossless = false;
            std::shared_ptr<const StoredContent> held;
        };
        std::vector<StreamNote> streams;
        // What its resources (and forms') resolve; shared by pages of the same resources
        std::shared_ptr<const Resolvable> resolvable;
    };

    // How the meant pages are noted. kScanContent decodes every page's content (for roads that
    // change content: the written content is compared by what it draws and names). kSameContent
    // is for roads that write the content as it is (saves, copies, signing, encryption): it
    // notes the content's stored bytes and what the resources resolve, decoding nothing; a
    // written page with the same bytes must resolve at least the same names, one with other
    // bytes is decoded and must draw and resolve what it names. A stream the writer compressed or
    // recompressed is compared by its decoded bytes, which must be the same, wherever both sides
    // decode losslessly (image filters do not: such a stream falls back to the check of other
    // bytes).
    enum Noting { kScanContent, kSameContent };

    // The form: fields with a name and fields holding a value.
    struct FormRecord {
        bool present = false;
        bool xfa = false;  // the form carries XFA data
        int fields = 0;
        int values = 0;
    };

    // No pages yet: add what is meant with AddPages (combine, extract, print to file).
    CPDF_OutputCheck() = default;
    // Notes every page of source in order, and its form. Call it when the document holds what is
    // to be written (after edits are committed), before the write.
    explicit CPDF_OutputCheck(CPDF_Document* source, Noting noting = kScanContent);

    // Appends the pages of source at these 0-based indices (an index twice: the page twice).
    void AddPages(CPDF_Document* source, const std::vector<int>& indices, Noting noting = kScanContent);
    // Adds source's form to what the written file must hold (combined forms).
    void AddForm(CPDF_Document* source);
    // Pages the road makes that have no source page (blank pages, print sheets): they must exist.
    void AddNewPages(int count);

    // The page count the written file must have, when it was taken before a change that left
    // the document's own count behind (flattening counts pages before it starts).
    void ExpectPageCount(int pages);
    void SetContentRule(ContentRule rule) { m_ContentRule = rule; }
    // The road may make more pages than it can tell beforehand (print sheets of posters):
    // more pages than meant are not a loss.
    void AllowMorePages(bool allow) { m_AllowMorePages = allow; }
    // The road draws the form into the pages or removes it (flatten): the form is not checked.
    void SetFormKept(bool kept) { m_FormKept = kept; }
    // The written file must (true) be encrypted, as protection writes it.
    void ExpectEncrypted(bool encrypted) { m_ExpectEncrypted = encrypted; }
    int PageCount() const { return static_cast<int>(m_Pages.size()); }

    // Loads the written bytes or file (with the password it will be opened with) and compares.
    // Empty when it keeps what it should; otherwise the reason, in words for the user.
    std::string Check(const std::string& written, const CFX_ByteString& password) const;
    std::string CheckFile(const std::string& path, const CFX_ByteString& password) const;
    // Checks the temporary file of out and renames it over the target when it passes; otherwise
    // drops it, leaving the target as it was. False with *reason set (the check's words, or why
    // the file could not be put in place).
    bool CommitChecked(CFX_SafeFileWrite* out, const CFX_ByteString& password, std::string* reason) const;

    // Resource names that the content of a page and the forms it draws name but that its
    // resources (a form without its own, those of whatever draws it) do not hold.
    static int CountUnresolvedResources(CPDF_Document* doc, CPDF_Dictionary* page);
    // What the resources of a page resolve, by resources dictionary (shared by many pages).
    struct ResolvableCache {
        std::map<const CPDF_Dictionary*, std::shared_ptr<const Resolvable>> byResources;
        std::map<std::pair<FX_DWORD, int>, bool> served;  // object and category: told from its bytes
    };
    // hold (kSameContent): keep what the content streams' decoded bytes are compared by later
    // (the meant side).
    static PageRecord RecordPage(CPDF_Document* doc,
                                 CPDF_Dictionary* page,
                                 Noting noting = kScanContent,
                                 ResolvableCache* cache = nullptr,
                                 bool hold = false);
    static FormRecord RecordForm(CPDF_Document* doc);

private:
    // The checks on a reopened file (null: it did not open, for want of the password when
    // passwordRefused).
    std::string CheckOpened(CPDF_Document* written, bool passwordRefused) const;
    std::string Compare(CPDF_Document* written) const;

    std::vector<PageRecord> m_Pages;
    FormRecord m_Form;
    ContentRule m_ContentRule = kContentKept;
    bool m_FormKept = true;
    bool m_ExpectEncrypted = false;
    bool m_AllowMorePages = false;
    // The source's own table already led astray: an incremental update keeps that table, so
    // the written file may too.
    bool m_SourceMisplaced = false;
    // The source's security handler as its opening set it up: a written file with the same
    // encryption, identifier and password reopens with it (no second password hash).
    std::shared_ptr<const CPDF_OpenedEncryption> m_SourceEncryption;
};
