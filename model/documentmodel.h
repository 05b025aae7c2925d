// The document model: owns the engine document and what is the document's rather than a view's:
// loading, security and permissions, saving (full, incremental, optimized, under the write
// guard), the information texts, the catalog's viewer settings, the PDF/A packet and the
// document's fonts. It holds no widget: views observe it through its signals, the pages' own
// edits reach a save through DocumentPages, progress leaves through a ProgressCallback and
// questions through DocumentQuestions.
#pragma once

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <unordered_map>

#include "app/fonts/fontlisthandle.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_system.h"
#include "model/docinfo.h"
#include "model/docsecurityinfo.h"
#include "model/documentfonts.h"
#include "model/documenthistory.h"
#include "model/documentquestions.h"
#include "model/documentsearch.h"

class CPDF_Dictionary;
class CPDF_Document;
class DecorationPages;
class DocumentDecorations;
struct PageCopyRecord;
class EnginePageSet;
class PageModel;
class CPDF_Font;
class CPDF_InterForm;
class CPDF_Object;
class CPDF_OutputCheck;
class QFontSubset;
struct sys_font_list_t;

// The font programs the pages' text edits need, collected while the pages prepare a save and
// embedded once for all of them (keyed by the font's object number).
using FontSubsetCollection = QHash<FX_DWORD, QFontSubset*>;

// The pages' side of a save and of the history, implemented by the view that holds the pages'
// unsaved edits, their own undo records and their page views.
class DocumentPages {
public:
    virtual ~DocumentPages() = default;
    // How many pages the view holds (it may fall while progress events are processed).
    virtual int PageCount() const = 0;
    // Writes page `index`'s edits into its engine page and adds the font programs they need;
    // nothing for a page without edits. autosaving keeps an open text editor as it is.
    virtual void PreparePageForSave(int index, FontSubsetCollection& subsets, bool autosaving) = 0;
    // The history's side (nothing for pages without views of their own): takes one step of
    // each listed page's own history back (or, with redo, makes it again), passing over pages
    // the view does not show.
    virtual void StepPageHistories(const QList<CPDF_Dictionary*>&, bool /*redo*/) {}
    // The history is about to give the document another page list: open edits end.
    virtual void PageListRestoreBegins() {}
    // Lets go of the view of a page that a page-list step kept while it was out of the document.
    virtual void DisposeHeldPage(QObject* /*view*/) {}
};

class DocumentModel : public QObject {
    Q_OBJECT
public:
    // What changed, for the views: each listens to the changes it shows.
    enum Change : unsigned {
        PageAdded = 1u << 0,
        PageRemoved = 1u << 1,
        PageMoved = 1u << 2,
        ContentChanged = 1u << 3,
        AnnotationsChanged = 1u << 4,
        FormValuesChanged = 1u << 5,
        BookmarksChanged = 1u << 6,
        LayersChanged = 1u << 7,
        PropertiesChanged = 1u << 8,  // information texts, metadata, catalog entries
        SecurityChanged = 1u << 9,
    };
    Q_DECLARE_FLAGS(Changes, Change)
    Q_FLAG(Changes)

    explicit DocumentModel(QObject* parent = nullptr);
    ~DocumentModel() override;

    // ---- the engine document ----------------------------------------------------------------
    // Opens the file; 0, or the engine's error code (and no document). With questions, a wrong
    // or missing password is asked for until it opens or the answer is empty.
    int Load(const QString& path, const QString& password, DocumentQuestions* questions = nullptr);
    // A new empty document (its pages are the caller's); 0 or the engine's error code.
    int CreateEmpty();
    // Closes the document, unless objects pasted elsewhere still use it: then it stays reachable
    // until Forget.
    void Close();
    // Lets go of a document Close kept open.
    void Forget();
    CPDF_Document* Document() const { return document_; }
    QString FilePath() const { return filePath_; }
    // 0 plain, 1 dynamic XFA, 2 static XFA.
    int DocType() const { return docType_; }
    // The form-fill environment the view set up over the document (none: a null handle).
    void SetFormHandle(FPDF_FORMHANDLE handle) { formHandle_ = handle; }
    FPDF_FORMHANDLE FormHandle() const { return formHandle_; }
    // The installed fonts the document's new text is written in (owned by the caller).
    void SetFontList(FontListHandle fonts) { fonts_ = fonts; }
    // The list, complete: waits for a font scan still running (FontListHandle::Get).
    QList<sys_font_list_t>* FontList() const { return fonts_.Get(); }
    // The handle itself, for readers that pass it on without reading the list.
    FontListHandle FontSource() const { return fonts_; }
    // The key the open files are held under for this document: a save over its own file is
    // not refused as a write over another tab's file.
    void SetFileOwner(const void* owner) { fileOwner_ = owner; }
    // The view that holds the pages' unsaved edits; none: the engine pages are saved as they are.
    void SetPages(DocumentPages* pages) { pages_ = pages; }
    DocumentPages* Pages() const { return pages_; }
    // Tells the views what changed (pages: the 0-based indices concerned; empty: all or none).
    void NoteChange(Changes what, const QList<int>& pages = {}) { emit changed(what, pages); }

    // ---- security and permissions -------------------------------------------------------------
    DocSecurityInfo& Security() { return security_; }
    const DocSecurityInfo& Security() const { return security_; }
    // Takes the record; it applies at the next save.
    void SetSecurity(const DocSecurityInfo& record);

    // ---- saving ---------------------------------------------------------------------------------
    // Writes the document to `path` (full, or the loaded bytes followed by one update section).
    // True when the file was written and the write guard found it whole; on failure the target
    // stays as it was.
    bool Save(const QString& path, const ProgressCallback& progress, bool incremental,
              DocumentQuestions* questions = nullptr);
    // Why the last Save or ExportPages wrote nothing when the written file fell short of the
    // document (the write guard's words); empty after a save that failed for another reason.
    const QString& LastSaveError() const { return lastSaveError_; }
    // Notes what the pages hold now (their content and resources, the form) as what the next
    // Save must keep, for a change about to be made that could lose some of it; without it Save
    // notes the document as it stands when the save starts. contentRewritten: the change may cut
    // or rewrite page content; formKept: the change keeps the form's fields and values.
    void TakeSaveGuard(bool contentRewritten, bool formKept);
    // Writes the pages' edits (all, or those listed by 0-based index), embeds the font subsets
    // and groups form fields that share a name.
    void PrepareToSave(const ProgressCallback& progress, const QList<int>* pages);
    // The same for all pages, reporting step(i + 1) after each page however few there are.
    void CommitPageEdits(const ProgressCallback& progress);
    // Prepares the listed pages, imports them into `target` in list order and saves `target` to
    // `path`. False when nothing was written. Callable from a pool thread: the preparation and
    // the import run on the model's thread, the save on the caller's.
    bool ExportPages(CPDF_Document* target, const QString& path, const QList<int>& pages,
                     const ProgressCallback& progress);
    // Removes catalog and page entries the display does not need; flattens the page tree.
    void RemoveUnusedElements(bool keepPdfA);
    void ForceFullSaves() { fullSavesOnly_ = true; }
    bool AreFullSavesForced() const { return fullSavesOnly_; }
    void SetPdfAMetadata() { pdfaMetadata_ = true; }
    bool HasPdfAMetadata() const { return pdfaMetadata_; }
    void SetSavePdfVersion(int version) { savePdfVersion_ = version; }
    // Takes the saves' PDF version from the settings store.
    void ReadSaveSettings();
    int SavePdfVersion() const { return savePdfVersion_; }
    void SetPackStreams(bool on) { packStreams_ = on; }
    void SetAutosaving(bool on) { autosaving_ = on; }
    bool IsAutosaving() const { return autosaving_; }
    // The page tree changed shape (pages added, removed, moved): the next save rebuilds it flat.
    void NotePageStructureChanged() {
        pageStructureChanged_ = true;
        search_.Restart();  // the find's place names a page by its index
    }
    bool IsPageStructureChanged() const { return pageStructureChanged_; }
    // The form was removed: the save no longer groups its fields.
    void NoteFormRemoved() { formRemoved_ = true; }
    bool IsFormRemoved() const { return formRemoved_; }

    // ---- the undo history and the page list ----------------------------------------------------
    DocumentHistory& History() { return history_; }
    const DocumentHistory& History() const { return history_; }
    // The quarter turns of a page, inherited from its ancestors where it has none.
    static int PageRotation(CPDF_Dictionary* page);
    // The engine's page list as a page-list step records it.
    QVector<PageListEntry> PageListSnapshot() const;
    // Page-list changes between a begin and its end are one step of the history; they nest, the
    // outermost records, and tells the views the pages removed, added, moved and turned. End: true
    // when a step went onto the history.
    void BeginPageListChange();
    bool EndPageListChange();
    // The step being recorded (null outside a change): it keeps the views of pages that leave.
    PageListStep* PendingPageList() const { return pendingPageList_.get(); }
    // Takes the fields of the pages (0-based) out of the form while a page-list change is under
    // way, so that pages coming in keep their fields' names; they come back with undo, or with
    // PutBackDetachedFields when nothing is replaced.
    void DetachFieldsOfPages(const QList<int>& pages);
    void PutBackDetachedFields();
    // Gives the engine the step's page list before it (redo false) or after it, then tells the
    // views (changed with the page flags, PageListBeingRestored set meanwhile). False, and
    // nothing changed, when the page list is no longer the one the step left.
    bool RestorePageList(PageListStep& step, bool redo);
    const PageListRestore* PageListBeingRestored() const { return restoring_; }
    // The form-fill environment's form reads the document's fields again.
    void ReloadInteractiveForm();
    // The redaction marks of the document and the number of pages they lie on.
    int CountRedactionMarks(int* pages = nullptr) const;

    // ---- metadata and properties ----------------------------------------------------------------
    DocInfo GetDocInfo() const;
    QString GetTitle() const;
    CPDF_Dictionary* GetOpenActionDict() const;
    CPDF_Object* GetOpenDestination() const;
    bool IsFullScreenMode() const;
    // The catalog's page mode: 0 UseNone (also a missing one), 1 UseOutlines, 2 UseThumbs,
    // 3 FullScreen, 4 UseOC, 5 UseAttachments, -1 unknown or no document.
    int GetPageMode() const;
    // The catalog's page layout: 0 none or unknown, 1 SinglePage, 2 OneColumn, 3 TwoPageLeft,
    // 4 TwoColumnLeft, 5 TwoPageRight, 6 TwoColumnRight.
    int GetPageLayout() const;
    bool IsHideMenubar() const;
    bool IsHideToolbar() const;
    bool IsDisplayDocTitle() const;
    // Makes the document PDF/A-2b compatible: no encryption, every font program embedded (an
    // installed match for a simple font without one), an sRGB output intent, and the
    // identification packet every later save writes. Empty, or the reason nothing was changed.
    QString MakePdfACompatible();
    // Replaces the catalog's Metadata by a new PDF/A-2b identification packet that agrees with
    // the information dictionary (whose modification date it sets).
    void AddMetadata();

    // ---- fonts ----------------------------------------------------------------------------------
    // The default text font ("default_font", else the first installed of a fallback list) in
    // the document; its lookup name, empty without a document or a readable font file.
    QByteArray AddDefaultFont();
    // A font for the installed font of that display name; with reuse an added font of that
    // lookup name is returned instead of a new copy.
    CPDF_Font* GetFont(const char* name, bool reuse);
    CPDF_Font* AddInstalledFont(const sys_font_list_t& record);
    // The font a recognised word is written in: the installed match, else one of its class,
    // else a Liberation face.
    CPDF_Font* GetOcrFont(const OcrFontRequest& request);
    QList<DocumentFontInfo> GetDocumentFonts() const;

    // ---- decorations ---------------------------------------------------------------------------
    // Headers and footers, Bates numbers, watermarks and backgrounds, on the pages set by
    // SetDecorationPages (a view's); with none set, on the model's own engine pages.
    DocumentDecorations& Decorations();
    void SetDecorationPages(DecorationPages* pages);
    // The model's own engine pages, for a model no view shows: made for the open document on
    // first use, and the saves write their edits unless a view has set its pages (SetPages).
    EnginePageSet& EnginePages();

    // The model's own engine pages when they were made (null otherwise), for the page-list
    // operations, which keep them in line with the document.
    EnginePageSet* MadeEnginePages() const { return enginePages_.get(); }

    // ---- pages ---------------------------------------------------------------------------------
    // The model of page `index` (0-based), made when first asked for and kept with its page
    // dictionary while the document is open, so that it follows its page through the page
    // list's changes; null without such a page.
    PageModel* Page(int index);

    // ---- search --------------------------------------------------------------------------------
    // Text search over the pages set by SetSearchPages (a view's, which prepares its pages and
    // places the hits on them); none without one.
    DocumentSearch& Search();
    void SetSearchPages(SearchPages* pages);

    // ---- paste ---------------------------------------------------------------------------------
    // Re-homes the copied objects and annotations into this document (pastedObject,
    // pastedAnnotation), for the pages to place.
    void ImportCopiedObjects(QVector<PageCopyRecord>& records);

signals:
    void changed(DocumentModel::Changes what, const QList<int>& pages);

private:
    void PreparePages(const ProgressCallback& progress, const QList<int>* pages, FontSubsetCollection& subsets);
    void EmbedFontSubsets(FontSubsetCollection& subsets);
    void NormalizeFormFields();
    void GroupSameNameFields(CPDF_InterForm* form, const QString& name, unsigned int parentObjNum);
    bool ViewerPreference(const char* key) const;
    CPDF_Font* LoadFontFile(const QString& path, const QByteArray& lookupName);
    void DropEnginePages();
    void NotePageListChange(const QVector<PageListEntry>& before, const QVector<PageListEntry>& after);

    CPDF_Document* document_ = nullptr;
    FPDF_FORMHANDLE formHandle_ = nullptr;
    QString filePath_;
    int docType_ = 0;
    DocSecurityInfo security_;
    FontListHandle fonts_;
    DocumentPages* pages_ = nullptr;
    const void* fileOwner_ = nullptr;
    // saving
    QString lastSaveError_;
    std::shared_ptr<CPDF_OutputCheck> pendingSaveGuard_;
    int savePdfVersion_ = 0;
    bool fullSavesOnly_ = false;
    bool packStreams_ = false;
    bool pdfaMetadata_ = false;
    bool autosaving_ = false;
    bool pageStructureChanged_ = false;
    bool formRemoved_ = false;
    // decorations and the model's own pages
    std::unique_ptr<EnginePageSet> enginePages_;
    DecorationPages* decorationPages_ = nullptr;
    std::unique_ptr<DocumentDecorations> decorations_;
    // the pages' models, by page dictionary
    std::unordered_map<CPDF_Dictionary*, std::unique_ptr<PageModel>> pageModels_;
    // search
    DocumentSearch search_;
    // history
    DocumentHistory history_{this};
    std::shared_ptr<PageListStep> pendingPageList_;
    int pageListDepth_ = 0;
    const PageListRestore* restoring_ = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DocumentModel::Changes)
