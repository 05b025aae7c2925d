#include "document/qpdfdocument.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <atomic>

#include "app/constants.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "app/widgets/qpageruler.h"
#include "document/documentservices.h"
#include "document/enginecallbacks.h"
#include "document/pagewidget.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/doc/openaction.h"
#include "engine_ext/doc/resourceregistry.h"
#include "model/pageoperations.h"

namespace {

// Page ids are unique in the process and never reused.
std::atomic<int> g_NextPageId{1};

// A long document reads the sizes of its first pages while opening and the others in the
// background, a batch per turn of the event loop; a size is also read whenever it is asked for.
constexpr int kPageSizesAtOpen = 256;
constexpr int kPageSizesPerTurn = 500;
const char kPageSizeReader[] = "pageSizeReader";

QSizeF ReadPageSize(CPDF_Document* document, int index) {
    CPDF_Dictionary* dict = document ? document->GetPage(index) : nullptr;
    if (!dict)
        return QSizeF(612.0, 792.0);
    const CPDF_Page page(document, dict, true);
    return QSizeF(page.GetPageWidth(), page.GetPageHeight());
}

// The size of a page without a widget, read now if it has not been read yet.
QSizeF KnownPageSize(const QList<QSizeF>& sizes, int index, CPDF_Document* document) {
    QSizeF& size = const_cast<QList<QSizeF>&>(sizes)[index];
    if (!size.isValid())
        size = ReadPageSize(document, index);
    return size;
}

}  // namespace

// The model's way back to the view: the pages' unsaved edits and the save's warnings.
class QPDFDocument::ModelPeer : public DocumentPages, public DocumentQuestions {
public:
    explicit ModelPeer(QPDFDocument* view) : view_(view) {}
    int PageCount() const override { return view_->pages_.size(); }
    // A page whose widget is not made has no changes to prepare.
    void PreparePageForSave(int index, FontSubsetCollection& subsets, bool autosaving) override {
        if (PageWidget* page = view_->pages_.value(index))
            page->PrepareSave(subsets, autosaving);
    }
    void StepPageHistories(const QList<CPDF_Dictionary*>& pages, bool redo) override {
        view_->StepPageHistories(pages, redo);
    }
    void PageListRestoreBegins() override { view_->CanselAllSesions(); }
    void DisposeHeldPage(QObject* page) override { view_->DisposeHeldPage(static_cast<PageWidget*>(page)); }
    QString AskPassword(const QString&, bool) override { return QString(); }
    void Warn(const QString& title, const QString& text) override { QMessageBox::warning(view_, title, text); }

private:
    QPDFDocument* view_;
};

QPDFDocument::QPDFDocument(QWidget* parent, bool javaScript, bool javaScriptConsole, int dpi, bool)
    : QWidget(parent), javaScript_(javaScript), javaScriptConsole_(javaScriptConsole) {
    viewSettings_ = new DocumentViewSettings(this);
    model_ = new DocumentModel(this);
    modelPeer_ = std::make_unique<ModelPeer>(this);
    model_->SetPages(modelPeer_.get());
    questions_ = modelPeer_.get();
    model_->SetFileOwner(this);
    // A new security record tells the pages whether their text may be copied.
    // A page list the history restored: the widgets follow the engine's pages.
    connect(model_, &DocumentModel::changed, this, [this](DocumentModel::Changes what) {
        if (const PageListRestore* restore = model_->PageListBeingRestored())
            if (what & (DocumentModel::PageAdded | DocumentModel::PageRemoved | DocumentModel::PageMoved))
                FollowRestoredPageList(*restore);
    });
    connect(model_, &DocumentModel::changed, this, [this](DocumentModel::Changes what) {
        if (!(what & DocumentModel::SecurityChanged))
            return;
        viewSettings_->SetTextCopyAllowed(model_->Security().fullAccess || model_->Security().copy);
    });
    qRegisterMetaType<dest_t>("dest_t");
    qRegisterMetaType<search_st_t>("search_st_t");
    qRegisterMetaType<CPDF_Action>("CPDF_Action");
    qRegisterMetaType<CPDF_Dest>("CPDF_Dest");
    unitSuffix_ = tr(" pt");
    SetResolution(dpi);
    viewTimer_ = new QTimer(this);
    viewTimer_->setSingleShot(true);
    ReadSettings();
    GiveViewSettings();
    connect(this, &QPDFDocument::changePage, this, &QPDFDocument::RunPageTurnActions);
}

QPDFDocument::~QPDFDocument() {
    AbortPost();
    CPDFResourceRegistry::Instance()->UnregisterDocument(Doc());
    if (model_->FormHandle())
        FORM_ForceToKillFocus(model_->FormHandle());
    if (viewTimer_) {
        viewTimer_->stop();
        delete viewTimer_;
        viewTimer_ = nullptr;
    }
    KillTimer(0, true);
    Clear();
}

void QPDFDocument::ReadSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    memoryUsage_ = GlobalSettings::GetMemoryUsage(s);
    viewSettings_->SetRecreateForms(GlobalSettings::GetRecreatePdfForms(s));
    convertXfa_ = GlobalSettings::GetConvertXfaWhenOpening(s);
    javaScriptSafeMode_ = GlobalSettings::GetEnableJavascriptSafemode(s);
    model_->ReadSaveSettings();
}

// The pages of a controller start from the controller's defaults, not their own: these
// settings count as given from the start.
void QPDFDocument::GiveViewSettings() {
    DocumentViewSettings& v = *viewSettings_;
    v.SetMaintainAspectRatio(false);
    v.SetDisplayFlags(0, 0, 0);
    v.SetScrollArea(nullptr);
    v.SetAttachmentsPanel(nullptr);
    v.SetHighlightColours(QColor(), QColor(), false);
    v.SetGrid(DocumentViewSettings::GridStyle());
    v.SetSnapToGrid(false);
    v.SetSignatureLock(false);
    v.SetFonts(model_->FontSource());
    v.SetEditMode(EditHand);
}

void QPDFDocument::SetScrollArea(DocumentScrollArea* area) {
    viewSettings_->SetScrollArea(area);
}

void QPDFDocument::SetAttachmentsPanel(AttachmentsPanel* panel) {
    viewSettings_->SetAttachmentsPanel(panel);
}

void QPDFDocument::SetAttachmentsPanelMaker(std::function<AttachmentsPanel*()> maker) {
    viewSettings_->SetAttachmentsPanelMaker(std::move(maker));
}

void QPDFDocument::SetPageWidgetFactory(PageWidgetFactory factory) {
    factory_ = std::move(factory);
}

void QPDFDocument::ApplySettings() {
    ReadSettings();
    // Field highlighting takes the colours as they are stored now, on the pages and in the
    // form filler.
    if (viewSettings_->FieldsHighlighted()) {
        HighlightFields();
    } else {
        GlobalSettings* s = GlobalSettings::Instance();
        viewSettings_->SetHighlightColours(GlobalSettings::GetHighlightFormColor(s),
                                           GlobalSettings::GetHighlightRequiredFormColor(s), false);
    }
    viewSettings_->ReloadPreferences();
}

void QPDFDocument::SetFormFillOptions(bool javaScript, bool javaScriptConsole) {
    javaScript_ = javaScript;
    javaScriptConsole_ = javaScriptConsole;
    // The SDK document's two flags: scripts run, and their results go to the console.
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(model_->FormHandle());
    if (env && env->GetSDKDocument()) {
        env->GetSDKDocument()->SetJavaScriptEnabled(javaScript);
        env->GetSDKDocument()->SetConsoleOutput(javaScriptConsole);
    }
}

void QPDFDocument::SetPageOptions(int option, unsigned char byteOption) {
    viewSettings_->SetPageOptions(option, byteOption);
}

void QPDFDocument::SetDisplayFlags(unsigned char a, unsigned char b, unsigned char c) {
    viewSettings_->SetDisplayFlags(a, b, c);
}

void QPDFDocument::SetFontList(FontListHandle fonts) {
    model_->SetFontList(fonts);
    viewSettings_->SetFonts(fonts);
}

void QPDFDocument::SetScrollSettings(int scrollValue, bool withoutDelay) {
    scrollValue_ = scrollValue;
    scrollWithoutDelay_ = withoutDelay;
}

// ---- lifecycle ----------------------------------------------------------------------------------

void QPDFDocument::DestroyPages() {
    for (int i = 0; i < pages_.size(); ++i) {
        if (model_->FormHandle() && pages_[i] && pages_[i]->GetEnginePage())
            FORM_OnBeforeClosePage(reinterpret_cast<FPDF_PAGE>(pages_[i]->GetEnginePage()), model_->FormHandle());
        delete pages_[i];
        delete rulers_[i].second;
        delete rulers_[i].first;
    }
    for (QTimer* reader : findChildren<QTimer*>(kPageSizeReader, Qt::FindDirectChildrenOnly))
        delete reader;
    pages_.clear();
    pageSizes_.clear();
    pageRects_.clear();
    rulers_.clear();
    viewSettings_->ForgetToolAndComments();
}

void QPDFDocument::ReleaseDocument() {
    // The environment of the previous document ends before the document goes: its timers would
    // otherwise reach a freed document.
    KillTimer(0, true);
    timerProc_ = nullptr;
    if (model_->FormHandle())
        FPDFDOC_ExitFormFillEnvironment(model_->FormHandle());
    model_->SetFormHandle(nullptr);
    if (!Doc())
        return;
    CPDFResourceRegistry::Instance()->UnregisterDocument(Doc());
    // A document whose objects were pasted elsewhere stays open for the main window.
    model_->Close();
}

void QPDFDocument::Clear() {
    // The pages that undo steps hold go while the engine document they belong to is still open.
    model_->History().Clear();
    model_->Search().Restart();
    DestroyPages();
    ReleaseDocument();
    ClearViewHistory();
}

int QPDFDocument::LoadPDF(const QString& path, const QString& password) {
    Clear();
    model_->Forget();
    if (const int error = model_->Load(path, password))
        return error;
    return LayOutLoadedDocument();
}

int QPDFDocument::LayOutLoadedDocument() {
    InitFormFillCallbacks();
    if (model_->DocType() == 1 || !model_->Security().fullAccess)
        viewSettings_->SetEditMode(EditHand);
    if (AttachmentsPanel* attachments = viewSettings_->MadeAttachments())
        attachments->SetDocument(Doc());
    const int count = Doc()->GetPageCount();
    UpdateSignatureLock();
    // Only the pages' sizes are read now; a page's widget is made when the page is first needed.
    pages_.reserve(count);
    pageSizes_.reserve(count);
    pageRects_.reserve(count);
    rulers_.reserve(count);
    for (int i = 0; i < count; ++i) {
        pages_.append(nullptr);
        pageSizes_.append(i < kPageSizesAtOpen ? ReadPageSize(Doc(), i) : QSizeF());
        pageRects_.append(QRect());
        rulers_.append(qMakePair<qPageRuler*, qPageRuler*>(nullptr, nullptr));
    }
    if (count != 0)
        currentPage_ = 0;
    RecalcLayout();
    // Until its size is read, a page is laid out with the size of the page before it; once every
    // size is read, the pages are laid out again, the current page staying put.
    if (count > kPageSizesAtOpen) {
        auto* reader = new QTimer(this);
        reader->setObjectName(kPageSizeReader);
        reader->setInterval(0);
        auto next = std::make_shared<int>(0);
        connect(reader, &QTimer::timeout, this, [this, reader, next] {
            for (int read = 0; *next < pageSizes_.size() && read < kPageSizesPerTurn; ++*next) {
                QSizeF& size = pageSizes_[*next];
                if (!pages_[*next] && !size.isValid()) {
                    size = ReadPageSize(Doc(), *next);
                    ++read;
                }
            }
            if (*next < pageSizes_.size())
                return;
            reader->deleteLater();
            reader->stop();
            const int offset = y() + PageRect(currentPage_).y();
            RecalcLayout();
            if (!singlePage_ && currentPage_ >= 0)
                move(x(), offset - PageRect(currentPage_).y());
        });
        reader->start();
    }
    // The first six pages load now, once the page list is whole: a page's open action may
    // name any page. The others load when first painted.
    for (int i = 0; i < std::min(count, 6); ++i) {
        PageAt(i)->EnsureConnected();
        PageAt(i)->LoadShapes();
    }
    // The page shown first opens (its open action and its widgets' page actions).
    RunPageTurnActions();
    if (viewSettings_->SignaturesLock()) {
        model_->Security().annotate = false;
        model_->Security().fillForms = false;
    }
    CPDFResourceRegistry* registry = CPDFResourceRegistry::Instance();
    if (model_->Security().CanModify()) {
        const QString fontPath = QStringLiteral("AcroForm/DR/Font");
        if (CPDF_Dictionary* fonts = ResolvePDFPath(fontPath, Doc())) {
            for (const QString& key : ListDictionaryKeys(fonts))
                registry->AddResource(key, new GenericCPDFResource(fontPath + "/" + key, Doc()));
        }
    }
    registry->RegisterDocument(Doc(), this);
    modified_ = false;
    return 0;
}

int QPDFDocument::CreateNewDocument(int count, float width, float height, const CFX_FloatRect& cropBox) {
    Clear();
    model_->Forget();
    if (const int error = model_->CreateEmpty())
        return error;
    CPDFResourceRegistry::Instance()->RegisterDocument(Doc(), this);
    if (AttachmentsPanel* attachments = viewSettings_->MadeAttachments())
        attachments->SetDocument(Doc());
    InitFormFillCallbacks();
    for (int i = 0; i < count; ++i) {
        const bool differs = cropBox.left != 0 || cropBox.bottom != 0 || cropBox.right != width ||
                             cropBox.top != height;
        if (!PDF_CreateNewPage(Doc(), i, width, height, differs ? &cropBox : nullptr))
            continue;
        InsertPageSlot(pages_.size(), CreatePage(i, true, true));
    }
    modified_ = false;
    if (!pages_.isEmpty())
        currentPage_ = 0;
    RecalcLayout();
    return 0;
}

PageWidget* QPDFDocument::CreatePage(int pageIndex, bool applyState, bool loadNow) {
    PageWidgetContext context;
    context.security = &model_->Security();
    context.defaultLayer = &defaultLayer_;
    context.controller = this;
    context.formHandle = model_->FormHandle();
    context.document = Doc();
    context.pageId = g_NextPageId.fetch_add(1);
    context.viewSettings = viewSettings_;
    CPDF_Dictionary* dict = Doc() ? Doc()->GetPage(pageIndex) : nullptr;
    if (dict) {
        context.pageDict = dict;
        context.model = model_->Page(pageIndex);
    } else {
        // The engine cannot return this page: show an empty page of its box so that widget i
        // still shows engine page i.
        context.fallbackSize = QSizeF(612.0, 792.0);
    }
    const PageWidgetFactory& fallback = DefaultPageWidgetFactory();
    PageWidget* page = factory_ ? factory_(context) : fallback ? fallback(context) : nullptr;
    if (!page) {
        // Only a program that installs no page view gets here: its pages keep their place and
        // size and show nothing.
        static bool warned = false;
        if (!warned)
            qWarning("QPDFDocument: no page view installed; pages are shown blank");
        warned = true;
        page = new PageWidget(context);
    }
    if (loadNow)
        page->EnsureConnected();
    page->setFixedSize(int(page->GetPageWidth()), int(page->GetPageHeight()));
    page->hide();
    page->AttachToForm();
    if (loadNow)
        page->LoadShapes();
    return page;
}

void QPDFDocument::MakePage(int index) {
    PageWidget* page = CreatePage(index, true, false);
    pages_[index] = page;
    page->SetZoom(zoom_);
    const QRect place = pageRects_.value(index);
    if (!place.isNull()) {
        // The place may have been guessed before the page's size was read: the widget takes its
        // own size there.
        page->setFixedSize(qRound(page->GetPageWidth() * zoom_) - 1, qRound(page->GetPageHeight() * zoom_) - 1);
        page->move(place.topLeft());
    }
}

const QList<PageWidget*>& QPDFDocument::AllPages() {
    for (int i = 0; i < pages_.size(); ++i)
        if (!pages_[i])
            MakePage(i);
    return pages_;
}

QSizeF QPDFDocument::EnginePageSize(int index) const {
    return ReadPageSize(Doc(), index);
}


// Keeps the lists beside the page list in step: page i, its size, place and rulers share index i.
void QPDFDocument::InsertPageSlot(int index, PageWidget* page) {
    pages_.insert(index, page);
    pageSizes_.insert(index, page ? QSizeF() : EnginePageSize(index));
    pageRects_.insert(index, page ? page->geometry() : QRect());
    rulers_.insert(index, qMakePair<qPageRuler*, qPageRuler*>(nullptr, nullptr));
}

void QPDFDocument::RemovePageSlot(int index) {
    delete pages_.takeAt(index);
    pageSizes_.removeAt(index);
    pageRects_.removeAt(index);
    const QPair<qPageRuler*, qPageRuler*> pair = rulers_.takeAt(index);
    delete pair.second;
    delete pair.first;
}

QRect QPDFDocument::PageRect(int index) const {
    if (index < 0 || index >= pages_.size())
        return QRect();
    return pages_[index] ? pages_[index]->geometry() : pageRects_[index];
}

// Rulers show only with the grid: a pair is made when the grid first needs it, so opening a
// document costs no ruler widgets.
QPair<qPageRuler*, qPageRuler*> QPDFDocument::EnsureRulers(int i) const {
    QPair<qPageRuler*, qPageRuler*>& pair = rulers_[i];
    if (pair.first)
        return pair;
    auto* self = const_cast<QPDFDocument*>(this);
    pair.first = new qPageRuler(self, rulerThickness_, false);
    pair.second = new qPageRuler(self, rulerThickness_, true);
    const DocumentViewSettings::GridStyle& grid = viewSettings_->GridLines();
    for (qPageRuler* r : {pair.first, pair.second}) {
        r->Configure(grid.spacingX, grid.spacingY, grid.subdivisions, grid.offsetX, grid.offsetY, unitScale_,
                     unitSuffix_);
        r->SetZoom(zoom_);
        r->hide();
    }
    return pair;
}

void QPDFDocument::HideRulers() {
    for (auto& pair : rulers_) {
        if (pair.first) {
            pair.first->hide();
            pair.second->hide();
        }
    }
}

void QPDFDocument::ConnectPage(PageWidget* page) {
    connect(page, &PageWidget::changeSettings, this, &QPDFDocument::changeSettings);
    connect(page, &PageWidget::changeShapes, this, &QPDFDocument::ChangeShapes);
    connect(page, &PageWidget::changeSign, this, &QPDFDocument::ChangeSign);
    connect(page, &PageWidget::moveDoc, this, &QPDFDocument::moveDoc);
    connect(page, &PageWidget::openAttachFile, this, &QPDFDocument::openAttachFile);
    connect(page, &PageWidget::activatePage, this, &QPDFDocument::ActivatePage);
    // A link's action or destination is carried out by whoever shows the document (the tab page
    // runs it through DoEngineAction and ShowDestination), after the click that asked for it.
    connect(page, &PageWidget::runAction, this, &QPDFDocument::runAction);
    connect(page, &PageWidget::runDest, this, &QPDFDocument::runDest);
    connect(page, &PageWidget::canselAllSesions, this, &QPDFDocument::CanselAllSesions);
    connect(page, &PageWidget::showObjectInspector, this, &QPDFDocument::showObjectInspector);
    connect(page, &PageWidget::showSignatureDialog, this, &QPDFDocument::showSignatureDialog);
    connect(page, &PageWidget::signalCut, this, &QPDFDocument::SignalCut);
    connect(page, &PageWidget::signalCopy, this, &QPDFDocument::SignalCopy);
    connect(page, &PageWidget::signalPaste, this, &QPDFDocument::SignalPaste);
    connect(page, &PageWidget::signalUndo, this, &QPDFDocument::SignalUndo);
    connect(page, &PageWidget::gotoNextSpace, this, &QPDFDocument::GotoNextSpace);
    connect(page, &PageWidget::showCropDialog, this, &QPDFDocument::ShowCropDialog);
    connect(page, &PageWidget::act_addBookmark, this, &QPDFDocument::act_addBookmark);
    connect(page, &PageWidget::showStatusBarMessage, this, &QPDFDocument::showStatusBarMessage);
    connect(page, &PageWidget::showRTFEditor, this, &QPDFDocument::ShowRTFEditor);
    connect(page, &PageWidget::addToDocUndoStack, this, [this, page](int) { PushUndoStep({page}); });
    connect(page, &PageWidget::rotatePageLeft, this, &QPDFDocument::rotatePageLeft);
    connect(page, &PageWidget::rotatePageRight, this, &QPDFDocument::rotatePageRight);
    connect(page, &PageWidget::rotatePage180, this, &QPDFDocument::rotatePage180);
    connect(page, &PageWidget::getHighlight, this, &QPDFDocument::GetHighlight);
    connect(page, QOverload<int>::of(&PageWidget::wheelEvent), this, &QPDFDocument::ScrollPages);
    // The page's own history is gone: the document's history no longer steps into it.
    connect(page, &PageWidget::undoHistoryDropped, this, [this, page](int) {
        if (CPDF_Page* engine = page->GetEnginePage())
            model_->History().ForgetPage(engine->GetPageDict());
    });
}

bool QPDFDocument::IsDynamicXFA() const {
    return model_->DocType() == 1;
}

bool QPDFDocument::IsStaticXFA() const {
    return model_->DocType() == 2;
}

bool QPDFDocument::IsXFAForm() const {
    if (model_->DocType() == 1)
        return true;
    for (PageWidget* p : pages_)
        if (p && p->ShapesLoaded() && p->HasFormWidgets())
            return true;
    return false;
}

void QPDFDocument::RunPageTurnActions() {
    if (!model_->FormHandle() || turningPages_)
        return;
    turningPages_ = true;
    // A page script may turn the page again: each turn closes and opens in order, a bounded
    // number of times.
    for (int turn = 0; turn < 8; ++turn) {
        const int id = CurrentPageId();
        if (id == openedPageId_)
            break;
        const int left = openedPageId_ >= 0 ? FindPageById(openedPageId_) : -1;
        openedPageId_ = id;
        if (left >= 0 && left < pages_.size() && pages_[left])
            pages_[left]->RunPageAction(false);
        PageWidget* current = Current();
        if (current && CurrentPageId() == id)
            current->RunPageAction(true);
    }
    turningPages_ = false;
}

void QPDFDocument::RunOpenAction() {
    if (!Doc())
        return;
    // Document-level scripts first, then (with a script runtime) the open action.
    if (javaScript_ && model_->FormHandle())
        FORM_DoDocumentJSAction(model_->FormHandle());
    RunPageTurnActions();
    CPDF_Object* open = GetOpenAction(Doc());
    CPDF_Array* array = open ? open->AsArray() : nullptr;
    if (!array || array->GetCount() == 0)
        return;
    CPDF_Object* first = array->GetDirectObjectAt(0);
    if (!first)
        return;
    int index = -2;
    if (first->IsNumber()) {
        index = first->GetInteger();
        if (index < 0 || index >= Doc()->GetPageCount())
            index = -1;
    } else if (first->IsDictionary()) {
        index = CPDF_Dest(array).GetPageIndex(Doc());
    } else if (CPDF_Object* element = array->GetElement(0); element && element->IsReference()) {
        index = CPDF_Dest(array).GetPageIndex(Doc());
    }
    if (index == -1 && Doc()->GetRoot())
        Doc()->GetRoot()->RemoveAt("OpenAction");  // not a modification the user made
}

void QPDFDocument::LoadObjectTree(ObjectTreePanel* panel) {
    if (!panel)
        return;
    QString label;
    switch (GetEditMode()) {
        case 0: label = UiText::AllObjects(); break;
        case 1: label = UiText::Text(); break;
        case 2: label = UiText::VectorImages(); break;
        case 3: label = UiText::Images(); break;
        case 4: label = UiText::Forms(); break;
        case 5: label = UiText::Comments(); break;
        default: break;
    }
    PageWidget* current = Current();
    if (!current)
        return;
    if (GetEditMode() >= 0 && GetEditMode() <= 3) {
        const int added = current->FillObjectTree(panel, currentPage_, false);
        panel->SetMode(currentPage_, label + " (" + QString::number(added) + ")", GetEditMode());
    } else {
        panel->SetMode(-1, label, GetEditMode());
        for (int i = 0; i < pages_.size(); ++i)
            if (PageWidget* page = PageAt(i))
                page->FillObjectTree(panel, i, true);
    }
    panel->FinishFill();
}

namespace {

bool HoldsSignatureField(CPDF_Array* fields, int depth) {
    for (int i = 0; fields && depth < 32 && i < fields->GetCount(); ++i) {
        CPDF_Dictionary* field = fields->GetDictAt(i);
        if (field && ((field->GetNameBy("FT") == "Sig" && field->KeyExist("V")) || HoldsSignatureField(field->GetArrayBy("Kids"), depth + 1)))
            return true;
    }
    return false;
}

}  // namespace

bool QPDFDocument::HasSignedFields() const {
    CPDF_Dictionary* root = Doc() ? Doc()->GetRoot() : nullptr;
    CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
    return HoldsSignatureField(acroForm ? acroForm->GetArrayBy("Fields") : nullptr, 0);
}

QStringList QPDFDocument::SignedFieldNames() const {
    return ::SignedFieldNames(Doc());
}

QString QPDFDocument::InvalidatedSignaturesText() const {
    return ::InvalidatedSignaturesText(Doc());
}

bool QPDFDocument::ConfirmFullSave(QWidget* parent) {
    const QString text = InvalidatedSignaturesText();
    if (text.isEmpty())
        return true;
    if (QMessageBox::question(parent, QLatin1String(Pardeel::kProductName), text + QStringLiteral("\n\n") + tr("Go on?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    ForceFullSaves();
    return true;
}

// Whether a signature field of the form locks fields when signed.
static bool FindSignatureLock(CPDF_Document* doc) {
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
    CPDF_Array* fields = acroForm ? acroForm->GetArrayBy("Fields") : nullptr;
    if (!fields)
        return false;
    for (int i = 0; i < fields->GetCount(); ++i) {
        CPDF_Dictionary* field = fields->GetDictAt(i);
        if (!field || field->GetNameBy("FT") != "Sig")
            continue;
        CPDF_Dictionary* lock = field->GetDictBy("Lock");
        if (lock && lock->KeyExist("Action"))
            return true;
    }
    return false;
}

void QPDFDocument::UpdateSignatureLock() {
    viewSettings_->SetSignatureLock(FindSignatureLock(Doc()));
}

// ---- accessors ------------------------------------------------------------------------------------

PageWidget* QPDFDocument::PageAt(int index) const {
    if (index < 0 || index >= pages_.size())
        return nullptr;
    if (!pages_[index])
        const_cast<QPDFDocument*>(this)->MakePage(index);
    return pages_[index];
}

PageWidget* QPDFDocument::Current() const {
    return PageAt(currentPage_);
}

PageWidget* QPDFDocument::GetPageWidget(int index) const {
    return PageAt(index);
}

CPDF_Page* QPDFDocument::GetCPDFPage(int index) const {
    PageWidget* p = index == -1 ? Current() : PageAt(index);
    return p ? p->GetEnginePage() : nullptr;
}

int QPDFDocument::CurrentPageId() const {
    PageWidget* p = Current();
    return p ? p->GetPageIndex() : -1;
}

int QPDFDocument::GetPageId(int index) const {
    PageWidget* p = PageAt(index);
    return p ? p->GetPageIndex() : 0;
}

int QPDFDocument::GetPageWidgetId(int index) const {
    PageWidget* p = PageAt(index);
    return p ? p->GetPageIndex() : -1;
}

int QPDFDocument::FindPageById(int pageId) const {
    for (int i = 0; i < pages_.size(); ++i)
        if (pages_[i] && pages_[i]->GetPageIndex() == pageId)
            return i;
    return -1;
}

double QPDFDocument::PageWidth(int index) const {
    if (index < 0 || index >= pages_.size())
        return 1.0;
    return pages_[index] ? pages_[index]->GetPageWidth() : KnownPageSize(pageSizes_, index, Doc()).width();
}

double QPDFDocument::PageHeight(int index) const {
    if (index < 0 || index >= pages_.size())
        return 1.0;
    return pages_[index] ? pages_[index]->GetPageHeight() : KnownPageSize(pageSizes_, index, Doc()).height();
}

// A page not made yet has loaded no boxes: its destination height is its height.
double QPDFDocument::DestPageHeight(int index) const {
    if (index < 0 || index >= pages_.size())
        return 0.0;
    return pages_[index] ? pages_[index]->GetDestPageHeight()
                         : KnownPageSize(pageSizes_, index, Doc()).height();
}

QPair<qPageRuler*, qPageRuler*> QPDFDocument::GetRulers(int index) const {
    return index >= 0 && index < rulers_.size() ? EnsureRulers(index)
                                                : qMakePair<qPageRuler*, qPageRuler*>(nullptr, nullptr);
}

void QPDFDocument::SetModified(bool modified) {
    modified_ = modified;
    emit changeShapes();
}

// ---- edit mode and caches -------------------------------------------------------------------------

void QPDFDocument::SetEditMode(int mode, bool quiet) {
    // Dynamic XFA documents are only viewed.
    if (model_->DocType() == 1 && mode != EditHand && mode != EditSnapshot) {
        viewSettings_->SetEditMode(EditHand);
        return;
    }
    if (quiet) {
        viewSettings_->SetEditMode(mode);
        return;
    }
    // The pages end their tools' work in the mode they had; the window hears of the ended
    // sessions with the new mode in place.
    viewSettings_->SetTool(PageToolNone);
    viewSettings_->SetEditMode(mode);
    CanselAllSesions();
    if (memoryUsage_ == 0)
        ClearCache();
}

void QPDFDocument::CanselAllSesions() {
    // Every page disarms its tool too, those made later included: the next click places nothing.
    viewSettings_->SetTool(PageToolNone);
    for (auto& pair : rulers_) {
        if (pair.first) {
            pair.first->update();
            pair.second->update();
        }
    }
    emit changePage();
}

void QPDFDocument::ClearCache(int keep) {
    for (int i = 0; i < pages_.size(); ++i)
        if (pages_[i] && i != keep && (i < currentPage_ - 1 || i > currentPage_ + 1))
            pages_[i]->ReleasePageCaches(true);
    if (Doc()) {
        Doc()->ClearPrivateData();
        Doc()->ClearPageData();
        Doc()->ClearRenderData();
        Doc()->ReleaseRenderCachedObjects();
    }
}

// ---- slots passing page signals on ------------------------------------------------------------------

void QPDFDocument::ChangeSign() { emit changeSign(); }

bool QPDFDocument::ShowDestination(const CPDF_Dest& dest) {
    if (!Doc() || !dest.GetArray())
        return false;
    const int pageIndex = dest.GetPageIndex(Doc());
    if (pageIndex < 0 || pageIndex >= pages_.size()) {
        Logger::Instance()->Log(QStringLiteral("Actions"),
                                QStringLiteral("A destination names a page the document does not have; nothing was done"));
        return false;
    }
    const int mode = dest.GetZoomMode();
    const bool xyz = mode == CPDF_Dest::XYZ;
    // XYZ carries left, top and zoom; FitH and FitBH a top; the other modes no position.
    const float left = xyz ? dest.GetParam(0) : 0.0f;
    const float top = xyz ? dest.GetParam(1)
                          : (mode == CPDF_Dest::FitH || mode == CPDF_Dest::FitBH) ? dest.GetParam(0) : -1.0f;
    OnEngineDoGoToAction(pageIndex, mode < 0 ? CPDF_Dest::Fit : mode, left, top, xyz ? dest.GetParam(2) : 0.0f);
    return true;
}
void QPDFDocument::SignalCut() { emit signalCut(); }
void QPDFDocument::SignalCopy() { emit signalCopy(); }
void QPDFDocument::SignalPaste() { emit signalPaste(); }
void QPDFDocument::GotoNextSpace() { emit gotoNextSpace(); }
void QPDFDocument::ShowCropDialog(const CFX_FloatRect& rect) { emit showCropDialog(rect); }
void QPDFDocument::ShowRTFEditor() { emit showRTFEditor(); }
void QPDFDocument::GetHighlight(bool& highlight) { highlight = highlightFields_; }
void QPDFDocument::SetDefaultLayer(unsigned int objNum) { defaultLayer_ = objNum; }

void QPDFDocument::SignalUndo() {
    Undo();
}

