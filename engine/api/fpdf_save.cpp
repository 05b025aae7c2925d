/*
 * Saves a document through the host's write record. The entries differ only in how they treat the
 * flags; they all meet in Save, which lets Write run the creator and then reports the result to
 * the record. Write translates the API flags into the creator's own.
 */
#include "engine/api/fpdf_save.h"

#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"

namespace {

bool Write(CPDF_Document* doc, FPDF_FILEWRITE* fileWrite, int flags, int version, bool removeSecurity) {
    if (!doc)
        return false;
    CFX_DocLock lock(doc);
    CFX_IFileWrite sink(fileWrite);
    CPDF_Creator creator(doc);
    creator.SetFileVersion(version);
    const bool incremental = (flags & FPDF_INCREMENTAL) != 0;
    // An incremental save appends to the existing bytes, so dropping security and the packing
    // options below apply to a full rewrite only.
    if (removeSecurity && !incremental)
        creator.RemoveSecurity();
    FX_DWORD createFlags = incremental ? FPDFCREATE_INCREMENTAL : 0;
    if (!incremental && (flags & FPDF_OBJECT_STREAMS))
        createFlags |= FPDFCREATE_OBJECTSTREAM;
    if (!incremental && (flags & FPDF_PACK_STREAMS))
        createFlags |= FPDFCREATE_COMPRESS;
    if (!incremental && (flags & FPDF_BINARY_COMMENT))
        createFlags |= FPDFCREATE_BINARYCOMMENT;
    return creator.Create(&sink, createFlags);
}

// Saves and tells the record's completion entry the result.
bool Save(CPDF_Document* doc, FPDF_FILEWRITE* fileWrite, int flags, int version, bool removeSecurity) {
    if (!fileWrite)
        return false;
    bool ok = Write(doc, fileWrite, flags, version, removeSecurity);
    // Complete is called after a failed write too, once Write has returned and its lock object is
    // gone. Its answer can turn success into failure but not the reverse.
    if (fileWrite->Complete)
        ok = fileWrite->Complete(fileWrite, ok ? 1 : 0) != 0 && ok;
    return ok;
}

}  // namespace

FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* fileWrite, FPDF_DWORD flags) {
    return FPDF_SaveWithVersion(document, fileWrite, flags, 0);
}

FPDF_BOOL FPDF_SaveWithVersion(FPDF_DOCUMENT document,
                               FPDF_FILEWRITE* fileWrite,
                               FPDF_DWORD flags,
                               int fileVersion) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    // Only these two bits go on as flags, and security removal travels as a bool; other bits are
    // dropped.
    return Save(doc, fileWrite, static_cast<int>(flags & (FPDF_INCREMENTAL | FPDF_OBJECT_STREAMS)),
                fileVersion, (flags & FPDF_REMOVE_SECURITY) != 0)
               ? 1
               : 0;
}

bool SaveDocumentAs(CPDF_Document* document,
                    FPDF_FILEWRITE* fileWrite,
                    int flags,
                    int version,
                    bool removeSecurity,
                    bool /*final*/) {
    return Save(document, fileWrite, flags, version, removeSecurity);
}

bool SaveDocumentCopy(CPDF_Document* document,
                      FPDF_FILEWRITE* fileWrite,
                      int flags,
                      int version,
                      bool removeSecurity) {
    // Only a zero gets this default: FPDF_PACK_STREAMS alone is passed on as it is, without object
    // streams.
    if (flags == 0)
        flags = FPDF_OBJECT_STREAMS;
    return Save(document, fileWrite, flags, version, removeSecurity);
}
