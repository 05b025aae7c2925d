/*
 * Turns a request into one or more output documents, each built in a fresh engine document, saved
 * by the model and closed before the next begins. When an outline is wanted, the saved file is
 * written a second time with its bookmarks. Copying bookmarks relies on object-number marks: they
 * go on the source pages before the first export, so the copies carry them, and come off again at
 * the end. The first file that fails ends the run; files finished before it stay.
 */
#include "model/pageextraction.h"

#include <QFileInfo>

#include <memory>

#include "app/util/pagerange.h"
#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine_ext/security/pdffilewriter.h"
#include "model/documentmodel.h"
#include "model/outlinetransfer.h"
#include "model/outlinetree.h"

namespace PageExtraction {

namespace {

// Cuts at the last dot of the file name alone, so a dot in a folder name is left: "v1.2/out" stays
// whole, and "out/.pdf" becomes "out/", the case of an empty base name.
QString PathWithoutSuffix(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path;
    return path.left(path.size() - (name.size() - dot));
}

}  // namespace

QStringList PerPageFiles(const QString& path, const QList<int>& pages, int pageCount) {
    const QString stem = PathWithoutSuffix(path);
    const bool emptyBase = QFileInfo(stem).fileName().isEmpty();
    QStringList files;
    for (int p : pages) {
        if (p < 0 || p >= pageCount)
            continue;
        // The length of the list as given decides, before any skipping: pages {0, 99} of a 10-page
        // document give the one name "a_1.pdf", not "a.pdf".
        if (pages.size() == 1)
            files << stem + QStringLiteral(".pdf");
        else
            files << stem + (emptyBase ? QString() : QStringLiteral("_")) + QString::number(p + 1) +
                         QStringLiteral(".pdf");
    }
    return files;
}

bool CopyOutlineToExtractedFile(CPDF_Document* target, CPDF_Document* source, const QString& path,
                                const QString& rangeText, bool addFileBookmark, bool copyBookmarks) {
    if (!addFileBookmark && !copyBookmarks)
        return true;
    PDFFileWriter writer;
    if (!writer.Open(path))
        return false;
    OutlineTree tree;
    tree.document = target;
    if (addFileBookmark)
        tree.AddPageBookmark(0, QFileInfo(path).baseName(), nullptr, target);
    if (copyBookmarks) {
        OutlineTransfer transfer(ParsePageRange(rangeText));
        tree.AppendOutline(source, &transfer, nullptr);
    }
    // The marks have served once the outline is built and must not reach the saved file.
    RemovePageObjNumMarks(target);
    tree.SaveToDocument(target);
    writer.SetGuard(std::make_shared<CPDF_OutputCheck>(target, CPDF_OutputCheck::kSameContent), CFX_ByteString());
    const bool ok = SaveDocumentCopy(target, &writer, 0, 0, false);
    return writer.Finish(ok) && ok;
}

bool WriteExtractedPages(DocumentModel& model, const Request& request, QStringList* written, QString* failed) {
    CPDF_Document* engine = model.Document();
    if (!engine)
        return false;
    const int count = engine->GetPageCount();
    if (request.exportBookmarks)
        MarkPagesWithObjNum(engine, engine);
    struct Job {
        QString path;
        QList<int> pages;
        QString range;
    };
    QList<Job> jobs;
    if (request.filePerPage) {
        const QStringList files = PerPageFiles(request.path, request.pages, count);
        int f = 0;
        // Filters just as PerPageFiles does, so f stays in step with the names; the range text is
        // 1-based, page 4 giving "5".
        for (int page : request.pages)
            if (page >= 0 && page < count)
                jobs.append({files.value(f++), {page}, QString::number(page + 1)});
    } else {
        jobs.append({request.path, request.pages, request.range});
    }
    bool ok = true;
    for (const Job& job : jobs) {
        FPDF_DOCUMENT target = FPDF_CreateNewDocument();
        CPDF_Document* targetDoc = target ? CPDFDocumentFromFPDFDocument(target) : nullptr;
        bool done = targetDoc && model.ExportPages(targetDoc, job.path, job.pages, {});
        if (done && (request.exportBookmarks || request.namedBookmark))
            done = CopyOutlineToExtractedFile(targetDoc, engine, job.path, job.range, request.namedBookmark,
                                              request.exportBookmarks);
        if (target)
            FPDF_CloseDocument(target);
        if (!done) {
            ok = false;
            if (failed && failed->isEmpty())
                *failed = job.path;
            // Leaves the loop rather than the function, so the marks still come off the source.
            break;
        }
        if (written)
            *written << job.path;
    }
    if (request.exportBookmarks)
        RemovePageObjNumMarks(engine);
    return ok && !jobs.isEmpty();
}

}  // namespace PageExtraction
