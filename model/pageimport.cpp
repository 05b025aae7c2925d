/*
 * Opens another file, imports a range of its pages into the model's document and hands the opened
 * source back. On success the source stays open for later work on links and bookmarks, and the
 * caller must close it; a failed import closes it here and leaves an error code. Page marking goes
 * through one hook shared by the whole program and runs before the import.
 */
#include "model/pageimport.h"

#include <string>

#include "engine/api/fpdf_ppo.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "model/docsecurityinfo.h"
#include "model/documentmodel.h"

namespace {

MarkPagesHook& MarkPages() {
    static MarkPagesHook hook;
    return hook;
}

}  // namespace

void SetImportMarkPagesHook(MarkPagesHook hook) {
    MarkPages() = std::move(hook);
}

ImportedPages ImportPagesOfFile(DocumentModel& model, const QString& path, const QString& password,
                                QString& range, int index, int count, bool markPages) {
    ImportedPages result;
    CPDF_Document* target = model.Document();
    if (!target)
        return result;
    // The password may have been set in any of the encodings the opening of a document tries.
    const std::wstring widePath = path.toStdWString();
    FPDF_DOCUMENT handle = nullptr;
    for (const QByteArray& form : PasswordForms(password, 4)) {
        handle = FPDF_LoadDocumentW(widePath.c_str(), form.constData());
        // Only a refused password is worth another encoding; a different error, such as a missing
        // file, ends the tries.
        if (handle || FPDF_GetLastError() != FPDF_ERR_PASSWORD)
            break;
    }
    if (!handle) {
        result.error = int(FPDF_GetLastError());
        return result;
    }
    CPDF_Document* source = CPDFDocumentFromFPDFDocument(handle);
    if (markPages && MarkPages())
        MarkPages()(source, target);
    // A 12-page source gives "1-12"; an empty one leaves count at 0 and is turned away below as
    // FPDF_ERR_PAGE.
    if (count <= 0) {
        count = source->GetPageCount();
        range = QStringLiteral("1-%1").arg(count);
    }
    const int before = target->GetPageCount();
    const QByteArray rangeBytes = range.toLatin1();
    if (count <= 0 || !FPDF_ImportPages(FPDFDocumentFromCPDFDocument(target), handle, rangeBytes.constData(), index)) {
        result.error = FPDF_ERR_PAGE;
        FPDF_CloseDocument(handle);
        return result;
    }
    model.ReloadInteractiveForm();
    result.source = source;
    result.added = target->GetPageCount() - before;
    return result;
}

void CloseImportSource(CPDF_Document* source) {
    if (source)
        FPDF_CloseDocument(FPDFDocumentFromCPDFDocument(source));
}

int PageIndexOfObjNum(const DocumentModel& model, int objNum) {
    CPDF_Document* document = model.Document();
    if (!document || objNum <= 0)
        return -1;
    // An answer outside the document's page range becomes -1.
    const int index = document->GetPageIndex(FX_DWORD(objNum));
    return index >= 0 && index < document->GetPageCount() ? index : -1;
}
