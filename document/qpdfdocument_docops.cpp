// Document-wide content operations of the controller: redaction, comments and form data as FDF,
// attachments and signature fields, the clean-up of scanned pages, and the image adjustments and
// header and footer definitions handed to every page.
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QProgressBar>
#include <QUuid>

#include "app/settings/globalsettings.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/forms/cfdf_document.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/fontmatching/fontmatching.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "model/redactionsupport.h"
#include "model/replacedimages.h"
#include "platform/system/safefile.h"

namespace {

// Comment subtypes exchanged through FDF files.
const char* const kCommentSubtypes[] = {"Text",  "Highlight", "Underline",      "StrikeOut",
                                        "Stamp", "FreeText",  "FileAttachment", "Caret"};

// The comparison is exact, so annotations with a subtype outside the table, such as Link or
// Widget, stay out of the export.
bool IsExportedComment(const CFX_ByteString& subtype) {
    for (const char* s : kCommentSubtypes)
        if (subtype == s)
            return true;
    return false;
}

// The form handle is the environment object itself under an opaque type. Each step down may yield
// null, which is carried to the end, so a caller needs to test only the result.
CPDF_InterForm* InterFormOf(FPDF_FORMHANDLE handle) {
    auto* environment = reinterpret_cast<CPDFDoc_Environment*>(handle);
    CPDFSDK_Document* sdk = environment ? environment->GetSDKDocument() : nullptr;
    CPDFSDK_InterForm* form = sdk ? sdk->GetInterForm() : nullptr;
    return form ? form->GetInterForm() : nullptr;
}

// The places of some of the page widgets in the page list.
QList<int> IndicesOf(const QList<PageWidget*>& all, const QList<PageWidget*>& some) {
    // The order of some is kept and widgets missing from all are skipped: all {A, B, C} with some
    // {C, X, A} gives {2, 0}.
    QList<int> indices;
    for (PageWidget* page : some)
        if (const int index = all.indexOf(page); index >= 0)
            indices << index;
    return indices;
}

// The factory is a function-local static, made on first use and shared by all documents of the
// process. It is empty until SetFieldAnnotFactory fills it, so it must be tested before it is
// called.
QPDFDocument::FieldAnnotFactory& FieldAnnots() {
    static QPDFDocument::FieldAnnotFactory factory;
    return factory;
}

}  // namespace

// Has to run before AddInvisibleSignature, which returns without doing anything while the factory
// is empty.
void QPDFDocument::SetFieldAnnotFactory(FieldAnnotFactory factory) {
    FieldAnnots() = std::move(factory);
}

// ---- redaction ----------------------------------------------------------------------------------

void QPDFDocument::CreateNewRedact(const QList<search_st_t>& hits) {
    for (const search_st_t& hit : hits)
        PageAt(hit.page);  // the pages of the hits are made first, so they all stop reporting undo steps
    for (PageWidget* page : pages_) {
        if (!page)
            continue;
        page->ClearSelection();
        // With reporting off, the redactions created below do not become separate undo steps; they
        // share the one pushed at the end.
        page->SetUndoReporting(false);
    }
    QList<PageWidget*> step;
    int previous = -1;
    for (const search_st_t& hit : hits) {
        PageWidget* page = PageAt(hit.page);
        if (!page)
            continue;
        // Each page enters the step once. Comparing with the previous hit spares the list search
        // for runs on one page: hits on pages 2, 2, 5, 2 give a step of pages 2 and 5.
        if (hit.page != previous && !step.contains(page))
            step.append(page);
        previous = hit.page;
        // Hits carry their rectangle in page pixels at zoom 1, top down.
        CPDF_Page* enginePage = page->GetEnginePage();
        // Without an engine page the box starts at the origin and takes the widget's size, so the
        // conversion still has a page frame.
        const CFX_FloatRect box = enginePage ? enginePage->GetPageBBox()
                                             : CFX_FloatRect(0, 0, float(page->GetPageWidth()),
                                                             float(page->GetPageHeight()));
        CFX_FloatRect area;
        // Device y grows downward, so top plus height is the lower edge. A hit at left 10, top 20,
        // 100 wide and 12 high passes the corners (10, 32) and (110, 20).
        DeviceToPdfRect(area, QPointF(hit.rect.left(), hit.rect.top() + hit.rect.height()),
                        QPointF(hit.rect.left() + hit.rect.width(), hit.rect.top()), false, page->GetRotation(), 1.0,
                        box);
        // Page rotation can change which corner is the lower left one, so the edges are put in
        // order before the redaction uses them.
        area.Normalize();
        page->CreateRedaction(area, true);
    }
    for (PageWidget* page : pages_) {
        if (!page)
            continue;
        // Pending changes are committed while reporting is still off; switching it on first could
        // let them report steps of their own.
        page->CommitPendingChanges();
        page->ClearSelection();
        page->SetUndoReporting(true);
    }
    ReloadInteractiveForm();
    // When no hit lies on an existing page, neither an undo step nor a change note is made.
    if (!step.isEmpty()) {
        PushUndoStep(step);
        model_->NoteChange(DocumentModel::AnnotationsChanged, IndicesOf(pages_, step));
    }
}

bool QPDFDocument::ApplyRedactions(QString* error) {
    CanselAllSesions();
    // Checked before any redaction is applied, so a font problem stops the whole operation instead
    // of leaving some pages redacted and others not.
    const QString fontProblem = RedactionOverlayFontProblem();
    if (!fontProblem.isEmpty()) {
        if (error)
            *error = fontProblem;
        // False is also the result when no page had anything to apply. The error text is written
        // only on this path, which lets a caller tell the two apart.
        return false;
    }
    QList<PageWidget*> step;
    bool changed = false;
    for (PageWidget* page : AllPages()) {
        if (page && page->ApplyRedaction(nullptr)) {
            step.append(page);
            changed = true;
            // The page's thumbnail and private application data may still show what went.
            CPDF_Page* enginePage = page->GetEnginePage();
            DropRedactedPageExtras(enginePage ? enginePage->GetFormDict() : nullptr);
        }
    }
    if (!step.isEmpty())
        PushUndoStep(step);
    if (changed) {
        // An incremental save appends to the old file, whose bytes would still hold the removed
        // content, so saving has to write the document in full from here on.
        ForceFullSaves();
        unsavedRedactions_ = true;
        model_->NoteChange(DocumentModel::ContentChanged | DocumentModel::AnnotationsChanged,
                           IndicesOf(pages_, step));
    }
    ClearCache();
    update();
    return changed;
}

// ---- comments and form data as FDF --------------------------------------------------------------

bool QPDFDocument::ExportCommentsData(const QString& path) {
    if (!Doc() || !InterFormOf(model_->FormHandle()))
        return false;
    std::vector<std::unique_ptr<CPDF_Dictionary>> clones;
    for (int i = 0; i < pages_.size(); ++i) {
        PageWidget* page = PageAt(i);
        page->CloseStickyNotePopups();
        CPDF_Page* enginePage = page->GetEnginePage();
        // For a page, GetFormDict gives the page dictionary, which is where the Annots array is
        // found.
        CPDF_Dictionary* pageDict = enginePage ? enginePage->GetFormDict() : nullptr;
        CPDF_Array* annots = pageDict ? pageDict->GetArrayBy("Annots") : nullptr;
        for (int k = 0; annots && k < annots->GetCount(); ++k) {
            CPDF_Dictionary* annot = annots->GetDictAt(k);
            if (!annot || !IsExportedComment(annot->GetNameBy("Subtype")))
                continue;
            // The export changes a copy: Parent is overwritten for the file below, while the
            // annotation in the document keeps its own entry.
            std::unique_ptr<CPDF_Dictionary> clone = annot->CloneDictionary();
            // Readers take the page of an FDF comment by its position in the document.
            clone->SetAtInteger("Parent", i);
            // NM is the annotation's unique name. A new one goes into both the copy and the
            // original, so a later export repeats it; that alters the document, hence the modified
            // flag.
            if (!clone->KeyExist("NM")) {
                const CFX_ByteString name(QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1().constData());
                clone->SetAtString("NM", name);
                annot->SetAtString("NM", name);
                modified_ = true;
            }
            clones.push_back(std::move(clone));
        }
    }
    return ExportAnnotsToFdf(model_->FilePath(), path, std::move(clones));
}

QPDFDocument::DataImport QPDFDocument::ImportAnnotationsFromFDF(const QString& path) {
    std::unique_ptr<CFDF_Document> fdf = CFDF_Document::ParseFile(CFX_WideString::FromQString(path));
    if (!fdf)
        return DataImport::Unreadable;
    CPDF_Array* annots = fdf->GetAnnots();
    if (!Doc())
        return DataImport::Empty;
    // The pages first: a comment whose page the document does not have is not imported, and a
    // file with none that fits changes nothing.
    QList<QPair<CPDF_Dictionary*, int>> placed;
    // A file without an annotation array skips the loop, leaves placed empty and ends as Empty,
    // not as Unreadable.
    for (int i = 0; annots && i < annots->GetCount(); ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (!annot)
            continue;
        // The page: "Page" or an integer "Parent" as a position, else "P" as a page reference
        // or object number of the document the comments came from.
        int index = -1;
        CPDF_Object* parent = annot->GetElementValue("Parent");
        if (annot->KeyExist("Page")) {
            index = annot->GetIntegerBy("Page", -1);
        } else if (parent && parent->IsNumber()) {
            index = parent->GetInteger();
        } else if (CPDF_Object* p = annot->GetElement("P")) {
            // GetElement leaves a reference unresolved, which is what makes its object number
            // readable. A reference to object 5 and the plain integer 5 both look up the page with
            // object number 5.
            const int objNum = p->IsReference() ? int(p->AsReference()->GetRefObjNum()) : p->GetInteger();
            index = PageIndexOfObjNum(objNum);
        }
        // Positions count from zero: in a document of three pages, 0 to 2 are kept, while 3 and
        // the -1 of an unresolved page are dropped.
        if (index >= 0 && index < pages_.size())
            placed.append({annot, index});
    }
    if (placed.isEmpty())
        return DataImport::Empty;
    for (const auto& entry : placed) {
        if (PageWidget* page = pages_.value(entry.second))
            page->CloseStickyNotePopups();
        // The modified flag follows each comment the page model accepts. Done says that at least
        // one comment had a fitting page, not that all were taken in.
        if (PageModel* page = ObjectsModel(entry.second); page && page->ImportAnnotation(entry.first))
            modified_ = true;
    }
    return DataImport::Done;
}

QString QPDFDocument::GetExportFileName() const {
    return FormDataExportName(*model_);
}

bool QPDFDocument::ExportFormData(const QString& path) {
    return ExportFormDataOf(*model_, path);
}

QPDFDocument::DataImport QPDFDocument::ImportFormData(const QString& path, QStringList* unknownFields) {
    const DataImport result = ImportFormDataInto(*model_, path, unknownFields);
    // Other results are passed on without marking the document or sending a note.
    if (result == DataImport::Done) {
        SetModified(true);
        model_->NoteChange(DocumentModel::FormValuesChanged);
    }
    return result;
}

// ---- attachments and signature fields -------------------------------------------------------------

void QPDFDocument::DeleteAttach(const QList<int>& annotObjNums, const QList<int>& pageObjNums) {
    // The two lists run in parallel, entry i of both describing one attachment, so the shorter one
    // sets the limit.
    const int n = qMin(annotObjNums.size(), pageObjNums.size());
    for (int i = 0; i < n; ++i) {
        if (PageModel* page = ObjectsModel(PageIndexOfObjNum(pageObjNums[i]))) {
            // The page number chooses the path: one that leads to a page model deletes an
            // annotation there, and zero or less with annotation number 12 removes embedded file
            // 12. A positive number that matches no page removes nothing.
            if (page->DeleteAnnotation(annotObjNums[i]))
                SetModified(true);
        } else if (pageObjNums[i] <= 0 && annotObjNums[i] > 0 &&
                   RemoveEmbeddedFileByObjNum(Doc(), FX_DWORD(annotObjNums[i]))) {
            // A file attached to the document rather than to a page: its file specification.
            SetModified(true);
        }
    }
}

void QPDFDocument::DeleteSignature(int fieldObjNum, int pageObjNum) {
    const int index = PageIndexOfObjNum(pageObjNum);
    if (PageWidget* page = PageAt(index)) {
        bool changed = false;
        // On a page, the signature is deleted through the widget's selection, so it must be
        // selected before this call; fieldObjNum plays no part here.
        page->DeleteSelection(true, changed);
        if (changed)
            model_->NoteChange(DocumentModel::AnnotationsChanged | DocumentModel::FormValuesChanged, {index});
        return;
    }
    // Reached when no page matches, so the field is removed from the form itself. The interactive
    // form is reloaded before the change is announced, so listeners meet the new state.
    if (fieldObjNum > 0 && RemoveAcroFormField(Doc(), FX_DWORD(fieldObjNum))) {
        ReloadInteractiveForm();
        SetModified(true);
        model_->NoteChange(DocumentModel::FormValuesChanged);
        emit changePage();
    }
}

void QPDFDocument::AddInvisibleSignature() {
    if (pages_.isEmpty() || !Doc() || !FieldAnnots())
        return;
    // The rectangle has no width or height, so the signature field shows nothing although it is
    // created for the first page.
    CPDF_Dictionary* field =
        FieldAnnots()(Doc(), CFX_FloatRect(0, 0, 0, 0), 7, PageAt(0)->GetPageIndex(), 0, QString());
    // Creating the field is not enough: it must also be listed in the document's form, and the
    // reload follows so that the interactive form picks it up.
    if (!field || !ListFormField(Doc(), field))
        return;
    ReloadInteractiveForm();
    SetModified(true);
    model_->NoteChange(DocumentModel::FormValuesChanged);
}

// ---- scanned pages, image adjustments, headers and footers ------------------------------------------

void QPDFDocument::OptimizeScannedPages(const QList<int>& pages, QProgressBar* bar, const ScanCleanupOptions& options,
                                        int first, int second) {
    // The lambda refers to the caller's arguments, which is sound because RunImagePass has
    // finished with it by the time it returns.
    RunImagePass(pages, bar, [&](PageWidget* page) {
        return page->OptimizeScannedImages(Doc(), options, first, second);
    });
}

void QPDFDocument::OptimizeImages(QProgressBar* bar, const OptimizeOptions& options) {
    QList<int> pages;
    // Listing every position also means that the usage test in RunImagePass finds no page outside
    // the pass to ask.
    for (int i = 0; i < pages_.size(); ++i)
        pages << i;
    RunImagePass(pages, bar, [&](PageWidget* page) { return page->OptimizeImages(Doc(), options); });
}

void QPDFDocument::RunImagePass(const QList<int>& pages,
                                QProgressBar* bar,
                                const std::function<bool(PageWidget*)>& pass) {
    if (bar) {
        bar->setMaximum(pages.size());
        bar->setValue(0);
        bar->show();
        // The loop holds the GUI thread, so events are processed by hand here and after each page;
        // otherwise the bar would not be repainted.
        QApplication::processEvents();
    }
    QList<int> changed;
    for (int index : pages) {
        if (PageWidget* page = PageAt(index)) {
            if (pass(page)) {
                modified_ = true;
                changed << index;
            }
        }
        if (bar) {
            bar->setValue(bar->value() + 1);
            bar->update();
            QApplication::processEvents();
        }
    }
    // Images the clean-up replaced go only when nothing refers to them any more: not a shape of
    // another page, and no reference anywhere in the document (pages, forms, patterns,
    // annotations), whether or not the pages that hold it were ever loaded.
    QList<QPair<int, int>> replaced;
    // Collected in a second loop, after the pass has run on all the pages, since an image shared
    // between pages may stay in use until the last of them is done.
    for (int index : pages)
        if (PageWidget* page = PageAt(index))
            replaced += page->GetReplacedImageObjects();
    // Answers whether a page outside the pass still shows the image: for pages {0, 1} of four,
    // pages 2 and 3 are asked. Only widgets already made can answer, so null entries are skipped.
    DeleteReplacedImages(Doc(), replaced, [&](int objNum) {
        for (int i = 0; i < pages_.size(); ++i)
            if (!pages.contains(i) && pages_[i] && pages_[i]->FindShapeByObjNum(objNum))
                return true;
        return false;
    });
    // The note names the pages where the pass reported a change, not all that were visited, and is
    // sent after the unused images are gone.
    if (!changed.isEmpty())
        model_->NoteChange(DocumentModel::ContentChanged, changed);
    if (bar)
        bar->hide();
}
