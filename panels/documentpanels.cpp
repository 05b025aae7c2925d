#include "panels/documentpanels.h"
#include "panels/documentpanel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/util/notavailable.h"
#include "app/util/pagerange.h"
#include "app/util/uitext.h"
#include "document/pagecommands.h"
#include "model/decorationobjects.h"
#include "model/pageoperations.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "model/pageimport.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cpdf_renderoptions.h"
#include "model/optionalcontent.h"
#include "app/util/files.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/messageboard.h"
#include "panels/bookmarksform.h"
#include "panels/qattachment.h"
#include "panels/dialogdeletepages.h"
#include "panels/qbookmarkstree.h"
#include "panels/dlggotopage.h"
#include "panels/layerform.h"
#include "panels/objectinspector.h"
#include "panels/objectinspector_link.h"
#include "panels/objecttreeview.h"
#include "model/outlinetransfer.h"
#include "panels/pagedragfile.h"
#include "panels/searchformtab.h"
#include "panels/signatureformtab.h"
#include "panels/qthumbnailslist.h"
#include "panels/thumbnailform.h"
#include "shapes/pdfshape.h"
#include "tabs/bannerboard.h"
#include "tabs/qtabpage.h"
#include "tabs/scrollarea.h"

namespace {

const char kPanelsProperty[] = "pardeelDocumentPanels";
constexpr int kThumbnailRenderFlags = FPDF_ANNOT | FPDF_LCD_TEXT;

bool GoToMovedPage() {
    return GlobalSettings::Instance()->Value(QStringLiteral("go_to_moved_page"), true).toBool();
}

// Counts the rows a page view would give the object tree, without building any.
class ObjectRowCounter : public ObjectTreePanel, public ObjectTreeRows {
public:
    void SetMode(int, const QString&, int) override {}
    void FinishFill() override {}
    void AddPageAnnotations(int, const QList<AnnotShape*>&, const QList<int>&) override {}
    void AddPageObjects(int, const QList<object_row_t>&, bool) override {}
};

// A side-panel tab that shows only its themed icon, its title as the tool tip (the title is the
// tab's text where no theme is loaded).
void AddIconTab(QTabWidget* tabs, QWidget* panel, const QString& icon, const QString& title) {
    const int index = tabs->addTab(panel, QString());
    tabs->setTabToolTip(index, title);
    if (QSharedPointer<ThemeManager> theme = ThemeManager::Instance())
        theme->SetTabIcon(tabs, index, ThemeManagerUtils::MakeTabIcon(icon));
    else
        tabs->setTabText(index, title);
}

// The layer combo's entries: the document's optional content groups in order.
QList<ObjectInspector::LayerEntry> LayerEntries(layerForm* layers) {
    QList<ObjectInspector::LayerEntry> entries;
    for (const OptionalContentGroup& group : layers->Properties().GetGroups())
        entries.append({group.GetName(), uint(group.GetObjNum())});
    return entries;
}

void ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QLatin1String(Pardeel::kProductName), text);
}

}  // namespace

DocumentPanels::DocumentPanels(QTabPage* tab, bool attach) : QObject(tab), tab_(tab) {
    // Inserted pages carry the object numbers of their source pages until their bookmarks are
    // copied.
    static const bool marksInstalled = [] {
        SetImportMarkPagesHook(&MarkPagesWithObjNum);
        return true;
    }();
    Q_UNUSED(marksInstalled);
    thumbnailsArea_ = new ScrollArea(nullptr);
    thumbnails_ = new QThumbnailsList(nullptr, thumbnailsArea_);
    thumbnailForm_ = new ThumbnailForm(thumbnails_, thumbnailsArea_, nullptr);
    thumbnailsArea_->setWidget(thumbnails_);
    thumbnailsArea_->setWidgetResizable(true);
    panelTabs_ = new QTabWidget;
    panelTabs_->setObjectName(QStringLiteral("leftPanels"));
    panelTabs_->setTabPosition(QTabWidget::West);
    AddIconTab(panelTabs_, thumbnailForm_, QStringLiteral("pages"), tr("Pages"));

    bookmarks_ = new QBookmarksTree(nullptr);
    bookmarksForm_ = new BookmarksForm(nullptr, bookmarks_);
    AddIconTab(panelTabs_, bookmarksForm_, QStringLiteral("bookmarks"), tr("Bookmarks"));
    bookmarks_->Attach(tab_);
    connect(bookmarks_, &QBookmarksTree::showRequested, this, [this] { OpenLeftTab(1); });
    connect(bookmarks_, &QBookmarksTree::wentToBookmark, this, &DocumentPanels::ChangePage);
    tab->Document()->SetPageListRestoredHandler([panels = QPointer<DocumentPanels>(this)] {
        if (panels)
            panels->PageListRestored();
    });

    attachments_ = new QAttachment(nullptr, HasAttachmentJsLockFile());
    AddIconTab(panelTabs_, attachments_, QStringLiteral("attachment"), tr("Attachment"));
    attachments_->Attach(tab_);
    search_ = new SearchFormTab(nullptr);
    AddIconTab(panelTabs_, search_, QStringLiteral("find"), tr("Search"));
    search_->Attach(tab_);
    objectTree_ = new ObjectTreeView(nullptr);
    AddIconTab(panelTabs_, objectTree_, QStringLiteral("view-sidetree"), tr("Object TreeView"));
    connect(objectTree_, &ObjectTreeView::SelectItems, this, &DocumentPanels::SelectTreeItems);
    connect(tab_, &QTabPage::changeShapes, this, &DocumentPanels::ChangeShapes);
    layers_ = new layerForm(nullptr);
    AddIconTab(panelTabs_, layers_, QStringLiteral("layers"), tr("Layers"));
    layers_->Attach(tab_);
    signatures_ = new SignatureFormTab(nullptr, tab->Document());
    AddIconTab(panelTabs_, signatures_, QStringLiteral("sign"), tr("Signatures"));
    signatures_->Attach(tab_);
    // A signature field signed, cleared or deleted on a page.
    connect(tab->Document(), &QPDFDocument::changeSign, this,
            [this] { Document()->Model()->NoteChange(DocumentModel::FormValuesChanged); });
    connect(panelTabs_, &QTabWidget::currentChanged, this, &DocumentPanels::PanelTabChanged);

    // The right panel: the Object Inspector, kept in step with the page view's selection; its
    // change signals reach the tab's document.
    const double scale = tab->PanelScale();
    collapsedWidth_ = tab->CollapsedPanelWidth();
    rightPanelWidth_ = GlobalSettings::Instance()->Value(QStringLiteral("rightTabSize"), qRound(400 * scale)).toInt();
    rightTabs_ = new QTabWidget;
    rightTabs_->setObjectName(QStringLiteral("rightPanels"));
    rightTabs_->setTabPosition(QTabWidget::East);
    rightTabs_->setDocumentMode(true);
    rightTabs_->setContentsMargins(0, 0, 0, 0);
    inspector_ = new ObjectInspector(nullptr);
    AddIconTab(rightTabs_, inspector_, QStringLiteral("object_inspector"), tr("Object Inspector"));
    rightTabs_->setMinimumWidth(collapsedWidth_);
    rightTabs_->setMaximumWidth(collapsedWidth_);
    connect(rightTabs_->tabBar(), &QTabBar::tabBarClicked, this, [this] { ToggleObjectInspector(); });
    // The inspector has taken the theme's colours as it was made; its sections' sheet waits until
    // it first shows one of them.
    inspector_->ApplyTabStyle();
    ConnectInspectorToDocument(inspector_, tab->Document());
    // The free-text, callout and rich-text editors of every page format their text through the
    // inspector's format section.
    tab->Document()->SetTextPropertyPanel(inspector_->TextAnnotationInspector());
    // A button icon just added shows in the state list at once.
    // The layer combo follows the layers panel's tree.
    connect(layers_, &layerForm::changedTree, this, [this] { inspector_->SetLayers(LayerEntries(layers_)); });
    connect(inspector_, &ObjectInspector::addButtonIcon, this, [this] { inspector_->RefreshButtonStates(); });
    connect(inspector_, &ObjectInspector::CanselAllSesions, tab->Document(), &QPDFDocument::CanselAllSesions);
    connect(tab->Document(), &QPDFDocument::showObjectInspector, this, &DocumentPanels::ShowObjectInspector);
    // A rich-text comment being edited shows the inspector's text format section. The panel is
    // not opened for it: opening it narrows the pages, and a fitted page then takes a new zoom,
    // which closes the editor that has just opened.
    connect(tab->Document(), &QPDFDocument::showRTFEditor, this, [this] { inspector_->ShowRtfGroup(); });
    connect(tab_, &QTabPage::fontListsChanged, this, &DocumentPanels::ApplyFontLists);
    // Before an undo the tree gives up its selection: that empties the page view's selection
    // and the inspector with it, so neither keeps an object the undo removes.
    connect(tab_, &QTabPage::aboutToUndo, this, [this] { objectTree_->ClearSelection(); });

    // The tab's own board (the window installs its maker); a tab made without one gets it here.
    if (!tab->Banners())
        tab->SetBanners(NewTabBanners(tab));
    banners_ = dynamic_cast<MessageBoard*>(tab->Banners()->Widget());
    connect(tab_, &QTabPage::layersHiddenCheck, this, &DocumentPanels::ShowLayersHiddenBanner);
    if (attach) {
        if (auto* grid = qobject_cast<QGridLayout*>(tab->layout())) {
            auto* splitter = new QSplitter(Qt::Horizontal);
            splitter->setObjectName(QStringLiteral("panelSplitter"));
            grid->removeWidget(tab->PageScrollArea());
            splitter->addWidget(panelTabs_);
            splitter->addWidget(tab->PageScrollArea());
            splitter->addWidget(rightTabs_);
            splitter->setCollapsible(1, false);
            splitter->setStretchFactor(1, 1);
            // Both side panels start collapsed to their tab bars; the tab page's first view
            // opens the one the document or the user's setting asks for.
            panelTabs_->setMinimumWidth(collapsedWidth_);
            panelTabs_->setMaximumWidth(collapsedWidth_);
            splitter->setSizes({collapsedWidth_, 800, collapsedWidth_});
            splitter_ = splitter;
            connect(splitter, &QSplitter::splitterMoved, this, [this] {
                if (!constraintsPending_)
                    return;
                constraintsPending_ = false;
                panelTabs_->setMinimumWidth(collapsedWidth_);
                panelTabs_->setMaximumWidth(IsLeftPanelOpen() ? 10000 : collapsedWidth_);
                rightTabs_->setMinimumWidth(collapsedWidth_);
                rightTabs_->setMaximumWidth(IsObjectInspectorOpen() ? 10000 : collapsedWidth_);
            });
            grid->removeWidget(banners_);
            grid->addWidget(banners_, 0, 0);
            grid->addWidget(splitter, 1, 0);
            grid->setRowStretch(1, 1);
        }
    }

    connect(thumbnailsArea_, &ScrollArea::setWidth, thumbnails_, &QThumbnailsList::Relayout);
    connect(thumbnails_, &QThumbnailsList::paintRequested, this, &DocumentPanels::PaintRequested,
            Qt::DirectConnection);
    connect(thumbnails_, &QThumbnailsList::signalGotoPage, this, &DocumentPanels::GoToPage);
    connect(thumbnails_, &QThumbnailsList::deletePages, this, &DocumentPanels::DeletePages);
    connect(thumbnails_, &QThumbnailsList::movePagesByDragging, this, &DocumentPanels::MovePagesByDragging);
    connect(thumbnails_, &QThumbnailsList::insertPagesByDragging, this, &DocumentPanels::InsertPagesByDragging);
    connect(thumbnails_, &QThumbnailsList::replacePagesInCurDoc, this, &DocumentPanels::ReplacePagesInCurDoc);
    connect(thumbnails_, &QThumbnailsList::replacePagesFromOtherDoc, this,
            &DocumentPanels::ReplacePagesFromOtherDoc);
    connect(thumbnails_, &QThumbnailsList::checkIsNeedToCopy, this, &DocumentPanels::CheckIsNeedToCopy);
    connect(thumbnails_, &QThumbnailsList::copyPages, this, [this] { CopyPages(false); });
    connect(thumbnails_, &QThumbnailsList::cutPages, this, [this] { CopyPages(true); });
    connect(thumbnails_, &QThumbnailsList::pastePages, this, &DocumentPanels::PastePages);
    connect(thumbnails_, &QThumbnailsList::rotateClockwise, this, [this] { Rotate(1); });
    connect(thumbnails_, &QThumbnailsList::rotateCounterclockwise, this, [this] { Rotate(3); });
    connect(thumbnails_, &QThumbnailsList::rotate180, this, [this] { Rotate(2); });
    connect(tab_, &QTabPage::changePage, this, &DocumentPanels::ChangePage);
    ConnectPageDialogs();
    connect(tab_, &QTabPage::interactionReset, thumbnails_, &QThumbnailsList::ResetKeyModifiers);
    leftPanelWidth_ = qRound(260 * scale);
    connect(panelTabs_->tabBar(), &QTabBar::tabBarClicked, this, &DocumentPanels::LeftTabClicked);
    connect(tab_, &QTabPage::panelSizesRequested, this, &DocumentPanels::ApplyPanelSizes);
    tab_->SetPanelStateSource([self = QPointer<DocumentPanels>(this)](int& leftPanel, int& leftWidth, int& rightWidth) {
        if (self)
            self->PanelState(leftPanel, leftWidth, rightWidth);
    });
    tab_->SetCommentsListSource([self = QPointer<DocumentPanels>(this)] { return self && self->IsCommentsListShown(); });
    thumbnails_->installEventFilter(this);
    tab_->setProperty(kPanelsProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    panels_ = {thumbnails_, bookmarks_, attachments_, search_, objectTree_, layers_, signatures_, inspector_};
    // Each panel hears of the changes it listens to.
    connect(tab->Document()->Model(), &DocumentModel::changed, this,
            [this](DocumentModel::Changes what, const QList<int>& pages) {
                for (DocumentPanel* panel : panels_)
                    panel->Tell(what, pages);
            });
    Reload();
    const QTabPage::PanelSizes requested = tab_->RequestedPanelSizes();
    if (requested.set)
        ApplyPanelSizes(requested.leftPanel, requested.leftWidth, requested.rightWidth);
}

DocumentPanels::~DocumentPanels() {
    if (!panelTabs_->parent())
        delete panelTabs_;
    if (!rightTabs_->parent())
        delete rightTabs_;
}

DocumentPanels* DocumentPanels::ForTab(QTabPage* tab) {
    if (!tab)
        return nullptr;
    if (auto* existing = qobject_cast<DocumentPanels*>(tab->property(kPanelsProperty).value<QObject*>()))
        return existing;
    return new DocumentPanels(tab, true);
}

QPDFDocument* DocumentPanels::Document() const {
    return tab_->Document();
}

bool DocumentPanels::eventFilter(QObject* watched, QEvent* event) {
    if (watched == thumbnails_) {
        if (event->type() == QEvent::KeyPress)
            thumbnails_->HandleKey(static_cast<QKeyEvent*>(event));
        else if (event->type() == QEvent::KeyRelease)
            thumbnails_->ResetKeyModifiers();
    }
    return QObject::eventFilter(watched, event);
}

void DocumentPanels::Reload() {
    QPDFDocument* document = Document();
    thumbnails_->SetFilePath(tab_->GetFilePath());
    // Edits are offered only where the permissions allow changing the document.
    CPDF_Document* engine = document->GetCPDFDocument();
    const bool readOnly = engine && !(engine->GetUserPermissions() & 0x8);
    for (DocumentPanel* panel : panels_)
        panel->Load(document, readOnly);
    if (!layersChecked_ && document->PageCount() > 0) {
        layersChecked_ = true;
        ShowLayersHiddenBanner();
    }
    // The inspector's folder, layers and fonts.
    inspector_->SetDocumentPath(tab_->GetFilePath());
    inspector_->SetLayers(LayerEntries(layers_));
    if (inspectorPath_ != tab_->GetFilePath() || !document->GetCPDFDocument()) {
        inspectorPath_ = tab_->GetFilePath();
        ApplyFontLists();
    }
}

void DocumentPanels::ApplyFontLists() {
    inspector_->SetFontLists(tab_->FontLists());
    if (Document()->GetCPDFDocument())
        inspector_->SetDocumentFonts(Document()->GetDocumentFonts());
}

void DocumentPanels::ShowSelection() {
    QPDFDocument* document = Document();
    int index = -1;
    PDFShape* shape = document->GetActiveShape(index);
    bool multiple = false;
    if (shape) {
        multiple = document->HasMultipleSelection();
        // A comment of a document that allows no commenting is not shown for editing.
        const DocSecurityInfo security = document->GetSecurity();
        if (shape->IsMarkup() && !security.annotate && !security.fullAccess)
            return;
    }
    const int mode = document->GetEditMode();
    const int tool = document->GetTool();
    // The measuring tools show their own settings in the panel.
    if (tool < 20 || tool > 22)
        inspector_->ShowSelection(shape, multiple, mode != 5 && mode != 6);
}

bool DocumentPanels::IsObjectInspectorOpen() const {
    return SplitterSizes().value(2) > collapsedWidth_ + 25;
}

void DocumentPanels::ToggleObjectInspector() {
    QList<int> sizes = SplitterSizes();
    if (sizes.isEmpty() || sizes[1] <= 0)
        return;
    const int right = sizes[2];
    int width = rightPanelWidth_;
    // A window smaller than the screen gets a panel in proportion.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    if (screenWidth > 0 && tab_->width() < screenWidth - 400 &&
        GlobalSettings::Instance()->Value(QStringLiteral("IsMaximizedMainForm"), true).toBool())
        width = rightPanelWidth_ * tab_->width() / screenWidth;
    rightTabs_->setMinimumWidth(collapsedWidth_);
    rightTabs_->setMaximumWidth(10000);
    if (right > collapsedWidth_) {
        sizes = {sizes[0], sizes[1] + right - collapsedWidth_, collapsedWidth_};
        rightTabs_->setMaximumWidth(collapsedWidth_);
        if (right > 100) {
            rightPanelWidth_ = right;
            GlobalSettings::Instance()->SetValue(QStringLiteral("rightTabSize"), right);
        }
    } else {
        sizes = {sizes[0], std::max(0, sizes[1] - width + right), width};
    }
    splitter_->setSizes(sizes);
    emit tab_->changePage();
}

void DocumentPanels::ShowObjectInspector() {
    if (SplitterSizes().value(2) >= 100)
        inspector_->ShowFirstPageBriefly();
    else
        ToggleObjectInspector();
}

void DocumentPanels::PanelTabChanged(int index) {
    QWidget* panel = panelTabs_->widget(index);
    if (panel == signatures_)
        signatures_->Refresh();
    else if (panel == search_)
        search_->SetSearchMode();
    else if (panel == objectTree_)
        ReloadObjectTree();
}

bool DocumentPanels::IsObjectTreeShown() const {
    return !panelTabs_->isHidden() && panelTabs_->currentWidget() == objectTree_;
}

void DocumentPanels::ReloadObjectTree() {
    objectTree_->Clear();
    Document()->LoadObjectTree(objectTree_);
}

void DocumentPanels::EditModeChanged() {
    if (IsObjectTreeShown())
        ReloadObjectTree();
}

void DocumentPanels::SelectTreeItems(QList<int> items, int currentItem, int pageNo) {
    const QScopedValueRollback<bool> guard(treeSelecting_, true);
    Document()->SelectItems(items, currentItem, pageNo);
}

void DocumentPanels::ChangeShapes() {
    ShowSelection();
    if (treeSelecting_ || !IsObjectTreeShown())
        return;
    QPDFDocument* document = Document();
    const int page = document->CurrentPage();
    PageWidget* view = document->GetPageWidget(page);
    if (!view)
        return;
    int current = -1;
    PDFShape* active = document->GetActiveShape(current);
    ObjectRowCounter counter;
    const int present = RunPageCommand(view, PageCmd::FillObjectTree, &counter, page, false);
    // A comment's rows show its texts and replies, which change without changing the count.
    if (objectTree_->RecordedObjectCount(page) != present || (active && active->IsMarkup())) {
        objectTree_->SaveExpansion();
        ReloadObjectTree();
        objectTree_->RestoreExpansion();
    }
    QVector<int> selected = view->Model().SelectedIndexes();
    if (selected.isEmpty() && current != -1)
        selected << current;
    const int mode = document->GetEditMode();
    if (mode == 5 || mode == 6) {
        objectTree_->SetCurrent(current, page);
    } else if (mode == 4) {
        for (int index : selected)
            objectTree_->SetCurrent(index, page);
    } else {
        objectTree_->SelectObjects(selected, page);
    }
}

void DocumentPanels::SetDocumentOpener(DocumentOpener opener) {
    QAttachment::SetDocumentOpener(std::move(opener));
}

QTreeWidgetItem* DocumentPanels::BookmarkAnchorForInsert(int index, int kind) const {
    return bookmarks_->AnchorForInsert(index, kind);
}

void DocumentPanels::WriteOutline() {
    bookmarks_->WriteToDocument();
}

double DocumentPanels::ThumbnailZoom(QPDFDocument* document, int index, double size) {
    CPDF_Page* page = document ? document->GetCPDFPage(index) : nullptr;
    if (!page || index < 0)
        return 1.0;
    FPDF_PAGE handle = reinterpret_cast<FPDF_PAGE>(page);
    const double longer = std::max(FPDF_GetPageWidth(handle), FPDF_GetPageHeight(handle));
    return longer > 0 ? size / longer * 2 : 1.0;
}

void DocumentPanels::RenderThumbnail(QPDFDocument* document, QImage& image, int index, double size) {
    CPDF_Page* page = document ? document->GetCPDFPage(index) : nullptr;
    if (!page)
        return;
    FPDF_PAGE handle = reinterpret_cast<FPDF_PAGE>(page);
    const double zoom = ThumbnailZoom(document, index, size);
    const int width = std::max(1, int(std::lround(FPDF_GetPageWidth(handle) * zoom)));
    const int height = std::max(1, int(std::lround(FPDF_GetPageHeight(handle) * zoom)));
    CFX_DocLock lock(document->GetCPDFDocument());
    FPDF_BITMAP bitmap = FPDFBitmap_Create(width, height, 0);
    if (!bitmap)
        return;
    FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, handle, 0, 0, width, height, 0, kThumbnailRenderFlags);
    if (FPDF_FORMHANDLE form = document->GetFormHandle())
        FPDF_FFLDraw(form, bitmap, handle, 0, 0, width, height, 0, kThumbnailRenderFlags);
    const QImage wrapped(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap)), width, height,
                         FPDFBitmap_GetStride(bitmap), QImage::Format_RGB32);
    image = wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FPDFBitmap_Destroy(bitmap);
}

void DocumentPanels::PaintRequested(QImage& image, bool& load, int index, double size) {
    RenderThumbnail(Document(), image, index, size);
    load = true;
}

void DocumentPanels::GoToPage(int index) {
    tab_->GoToPage(index);
}

void DocumentPanels::ChangePage() {
    if (changingPages_)
        return;
    if (thumbnails_->Count() != Document()->PageCount() || thumbnails_->FilePath() != tab_->GetFilePath())
        Reload();
    thumbnails_->SetCurrentIndex(Document()->CurrentPage());
    thumbnailsArea_->SyncScrollBars();
    ShowSelection();
    if (IsObjectTreeShown()) {
        QPDFDocument* document = Document();
        const int mode = document->GetEditMode();
        if (mode >= 0 && mode <= 4)
            ReloadObjectTree();
        int current = -1;
        document->GetActiveShape(current);
        objectTree_->SetCurrent(current, document->CurrentPage());
    }
}

void DocumentPanels::AfterPageChange(int current) {
    changingPages_ = false;
    QPDFDocument* document = Document();
    document->RecalcLayout();
    thumbnails_->UpdateLayout(true);
    if (current >= 0 && current < document->PageCount()) {
        document->GoToPage(current, false);
        thumbnails_->SetCurrentIndex(current);
    }
    thumbnailsArea_->SyncScrollBars();
    emit tab_->changePage();
    // The page change rebuilds the tree of the editing modes; the comments list follows its
    // pages here.
    if (IsObjectTreeShown() && document->GetEditMode() > 4)
        ReloadObjectTree();
    emit tab_->changeDoc();
}

bool DocumentPanels::DeletePageList(const QList<int>& pages) {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    const PageListChangeScope scope(document);
    // The model's one check: every page chosen, or signatures the full save would break.
    const PageDeletionCheck check = CheckPageDeletion(document->GetCPDFDocument(), pages);
    const QList<int>& sorted = check.pages;
    if (check.verdict == PageDeletionCheck::Nothing)
        return false;
    if (check.verdict == PageDeletionCheck::Refused) {
        ShowMessage(tab_, check.reason);
        return false;
    }
    if (check.verdict == PageDeletionCheck::BreaksSignatures && !document->ConfirmFullSave(tab_))
        return false;
    const int current = document->CurrentPage();
    int below = 0;
    for (int p : sorted)
        below += p < current ? 1 : 0;
    for (int i = sorted.size() - 1; i >= 0; --i) {
        document->ReplacePages(sorted[i]);
        thumbnails_->RemoveThumbnail(sorted[i]);
    }
    AfterPageChange(std::clamp(current - below, 0, document->PageCount() - 1));
    return true;
}

void DocumentPanels::DeletePages() {
    QPDFDocument* document = Document();
    if (document->PageCount() < 1)
        return;
    DialogDeletePages dialog(document->CurrentPage(), document->PageCount(), tab_);
    QList<int> selection;
    thumbnails_->SelectedPages(selection);
    dialog.SetPages(selection);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<int> pages;
    dialog.GetPages(pages);
    DeletePageList(pages);
}

void DocumentPanels::GoToPageDlg() {
    DlgGoToPage dialog(Document()->PageCount(), tab_);
    dialog.setFocus();
    connect(&dialog, &DlgGoToPage::goToPage, this, &DocumentPanels::GoToPage);
    dialog.exec();
}

QList<int> DocumentPanels::MovedOrder(int count, const QList<int>& pages, int pos, bool after) {
    QList<int> moved = pages;
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    const int target = after ? pos + 1 : pos;
    QList<int> rest;
    int insertAt = 0;
    for (int i = 0; i < count; ++i) {
        if (moved.contains(i))
            continue;
        if (i < target)
            ++insertAt;
        rest.append(i);
    }
    QList<int> order = rest.mid(0, insertAt);
    order += moved;
    order += rest.mid(insertAt);
    return order;
}

QList<int> DocumentPanels::MovedOrderInListOrder(int count, const QList<int>& pages, int pos, bool after) {
    return PageOperations::MovedOrderInListOrder(count, pages, pos, after);
}

void DocumentPanels::ApplyPageOrder(const QList<int>& order, int current, bool followCurrent) {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    const int count = document->PageCount();
    if (order.size() != count)
        return;
    const PageListChangeScope scope(document);
    QList<int> present;
    for (int i = 0; i < count; ++i)
        present << i;
    for (int j = 0; j < count; ++j) {
        const int from = present.indexOf(order[j]);
        if (from != j) {
            document->MovePageList(from, j);
            thumbnails_->MovePageRecord(from, j);
            present.move(from, j);
        }
    }
    AfterPageChange(followCurrent ? order.indexOf(current) : current);
}

void DocumentPanels::PagesInserted(int index, int count, int current) {
    for (int i = 0; i < count; ++i)
        thumbnails_->InsertThumbnail(index + i, true);
    AfterPageChange(std::clamp(current, 0, std::max(0, Document()->PageCount() - 1)));
}

void DocumentPanels::PagesChanged(int current) {
    thumbnails_->InvalidateAll();
    AfterPageChange(std::clamp(current, 0, std::max(0, Document()->PageCount() - 1)));
}

void DocumentPanels::PageListRestored() {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    while (thumbnails_->Count() > document->PageCount())
        thumbnails_->RemoveThumbnail(thumbnails_->Count() - 1);
    while (thumbnails_->Count() < document->PageCount())
        thumbnails_->InsertThumbnail(thumbnails_->Count(), false);
    thumbnails_->InvalidateAll();
    AfterPageChange(std::clamp(document->CurrentPage(), 0, std::max(0, document->PageCount() - 1)));
}

void DocumentPanels::OrganizePages() {
    const QList<int> sizes = SplitterSizes();
    if (sizes.isEmpty())
        return;
    panelTabs_->show();
    if (sizes[1] < sizes[0]) {
        // Already organising: the pages come back beside the panel.
        panelTabs_->setMaximumWidth(10000);
        const int total = sizes[0] + sizes[1] + sizes[2];
        splitter_->setSizes({leftPanelWidth_, std::max(0, total - leftPanelWidth_ - sizes[2]), sizes[2]});
        emit tab_->changePage();
        return;
    }
    panelTabs_->setCurrentWidget(LeftPanel(0));
    panelTabs_->setMinimumWidth(collapsedWidth_);
    panelTabs_->setMaximumWidth(10000 * 10000);
    splitter_->setSizes({sizes[0] + sizes[1] + sizes[2], 0, 0});
    thumbnails_->UpdateLayout(true);
    emit tab_->changePage();
}

void DocumentPanels::MovePagesByDragging(QList<int> pages, int pos, bool moveAfterPage) {
    QPDFDocument* document = Document();
    const int count = document->PageCount();
    pages.erase(std::remove_if(pages.begin(), pages.end(), [&](int p) { return p < 0 || p >= count; }),
                pages.end());
    if (pages.isEmpty() || pos < 0 || pos >= count)
        return;
    const int current = document->CurrentPage();
    ApplyPageOrder(MovedOrder(count, pages, pos, moveAfterPage), current, GoToMovedPage());
}

int DocumentPanels::InsertFromFile(const QString& fileName, const QString& range, int pos) {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    bool ok = false;
    const QList<int> numbers = ParsePageRange(range, &ok);
    if (!ok || numbers.isEmpty())
        return 0;
    const int before = document->PageCount();
    QString text = range;
    CPDF_Document* source = document->InsertPages(fileName, QString(), text, pos, numbers.size(), false);
    if (!source) {
        ShowMessage(tab_, tr("The pages could not be inserted from \"%1\".").arg(fileName));
        return 0;
    }
    CloseImportSource(source);
    const int added = document->PageCount() - before;
    for (int i = 0; i < added; ++i)
        thumbnails_->InsertThumbnail(pos + i, false);
    return added;
}

void DocumentPanels::InsertPagesByDragging(QString fileName, QString pages, int pos, int dragOffset) {
    const int current = Document()->CurrentPage();
    const int added = InsertFromFile(fileName, pages, pos);
    if (added <= 0)
        return;
    const int after = current >= pos ? current + added : current;
    AfterPageChange(GoToMovedPage() ? pos + std::max(0, dragOffset) : after);
}

void DocumentPanels::ReplacePagesInCurDoc(int pageToReplace, QList<int> newPages) {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    if (pageToReplace < 0 || pageToReplace >= document->PageCount() || newPages.contains(pageToReplace))
        return;
    const PageListChangeScope scope(document);
    const int current = document->CurrentPage();
    const QList<int> order = MovedOrder(document->PageCount(), newPages, pageToReplace, true);
    MovePagesByDragging(newPages, pageToReplace, true);
    const int replaced = order.indexOf(pageToReplace);
    document->ReplacePages(replaced);
    thumbnails_->RemoveThumbnail(replaced);
    int now = order.indexOf(current);
    if (now > replaced)
        --now;
    AfterPageChange(std::clamp(now, 0, document->PageCount() - 1));
}

void DocumentPanels::ReplacePagesFromOtherDoc(int pageToReplace, QString fileName, QString newPagesStr,
                                              int dragOffset) {
    QPDFDocument* document = Document();
    if (pageToReplace < 0 || pageToReplace >= document->PageCount())
        return;
    const PageListChangeScope scope(document);
    // Inserted first, so a file that does not open leaves the page in place.
    const int added = InsertFromFile(fileName, newPagesStr, pageToReplace + 1);
    if (added <= 0)
        return;
    changingPages_ = true;
    document->ReplacePages(pageToReplace);
    thumbnails_->RemoveThumbnail(pageToReplace);
    AfterPageChange(GoToMovedPage() ? pageToReplace + std::max(0, dragOffset) : pageToReplace);
}

void DocumentPanels::CheckIsNeedToCopy(bool copy) {
    if (!copy)
        return;
    // The selection is taken now; the copy runs on the page-copy pool.
    QList<int> pages;
    thumbnails_->SelectedPages(pages);
    if (pages.isEmpty()) {
        const QString path = PageDragFilePath();
        if (!path.isEmpty())
            QFile::remove(path);
        return;
    }
    StartPageDragCopy(Document(), pages);
    thumbnails_->SetCopyRequested(false);
}

void DocumentPanels::CopyPages(bool cut) {
    QList<int> pages;
    thumbnails_->SelectedPages(pages);
    if (pages.isEmpty())
        return;
    if (!WritePageFile(Document(), pages)) {
        ShowMessage(tab_, tr("The pages could not be copied."));
        return;
    }
    if (cut)
        DeletePageList(pages);
}

void DocumentPanels::PastePages(int pastePos) {
    const QString file = PageDragFilePath();
    const int count = file.isEmpty() || !QFileInfo(file).isFile() ? 0 : GetFilePageCount(file);
    if (count <= 0) {
        ShowMessage(tab_, tr("There are no copied pages to paste."));
        return;
    }
    QPDFDocument* document = Document();
    const int pos = std::clamp(pastePos, 0, document->PageCount());
    const int current = document->CurrentPage();
    const int added = InsertFromFile(file, QStringLiteral("1-") + QString::number(count), pos);
    if (added > 0)
        AfterPageChange(current >= pos ? current + added : current);
}

void DocumentPanels::Rotate(int quarterTurns) {
    QList<int> pages;
    thumbnails_->SelectedPages(pages);
    tab_->RotatePageList(pages, quarterTurns);
    Document()->RecalcLayout();
    thumbnails_->UpdateLayout(false);
    thumbnails_->InvalidateAll();
    emit tab_->changePage();
    emit tab_->changeDoc();
}

// ---- page dialogs of the Pages and Bookmarks panels ------------------------------------------------

namespace {

std::function<void()>& ReplacePagesCommand() {
    static std::function<void()> command;
    return command;
}

std::function<void(QTabPage*)>& PagePropertiesCommand() {
    static std::function<void(QTabPage*)> command;
    return command;
}

std::function<void(QTabPage*)>& PageDialogCommand(DocumentPanels::PageDialog which) {
    static std::function<void(QTabPage*)> commands[4];
    return commands[int(which)];
}

}  // namespace

void DocumentPanels::SetReplacePagesCommand(std::function<void()> command) {
    ReplacePagesCommand() = std::move(command);
}

void DocumentPanels::SetPagePropertiesCommand(std::function<void(QTabPage* tab)> command) {
    PagePropertiesCommand() = std::move(command);
}

void DocumentPanels::SetBookmarkPropertiesCommand(BookmarkPropertiesCommand command) {
    QBookmarksTree::SetPropertiesCommand(std::move(command));
}

void DocumentPanels::SetPageDialogCommand(PageDialog which, std::function<void(QTabPage*)> command) {
    PageDialogCommand(which) = std::move(command);
}

void DocumentPanels::ConnectPageDialogs() {
    // Dialogs that later parts of the program bring say what they wait for; the rest act.
    auto waiting = [this](const QString& command, LaterPart part) {
        return [this, command, part] { ShowNotAvailableYet(thumbnails_, command, part); };
    };
    // The page organisation's dialogs, or what they wait for while none is installed.
    auto pageDialog = [this](PageDialog which, const QString& command) {
        return [this, which, command] {
            if (PageDialogCommand(which))
                PageDialogCommand(which)(tab_);
            else
                ShowNotAvailableYet(thumbnails_, command, LaterPart::Pages);
        };
    };
    connect(thumbnailForm_, &ThumbnailForm::signalInsertBlankPages, this,
            pageDialog(PageDialog::InsertBlankPages, UiText::InsertBlankPages()));
    connect(thumbnailForm_, &ThumbnailForm::signalRotatePages, this,
            pageDialog(PageDialog::RotatePages, UiText::RotatePages()));
    connect(thumbnails_, &QThumbnailsList::insertPages, this, pageDialog(PageDialog::InsertPages, UiText::InsertPages()));
    connect(thumbnails_, &QThumbnailsList::extractPages, this,
            pageDialog(PageDialog::ExtractPages, UiText::ExtractPages()));
    connect(thumbnails_, &QThumbnailsList::showPageProperties, this, [this, waiting] {
        if (PagePropertiesCommand())
            PagePropertiesCommand()(tab_);
        else
            waiting(UiText::PageProperties(), LaterPart::Forms)();
    });
    // The window's print command takes the pages selected here.
    connect(thumbnails_, &QThumbnailsList::printPages, this, [this] {
        if (auto* window = qobject_cast<MainWindow*>(thumbnails_->window()))
            ActionRegistry::Action(window, WindowAction::actionPrint)->trigger();
    });
    connect(thumbnails_, &QThumbnailsList::openReplacePagesPreview, this, [] {
        if (ReplacePagesCommand())
            ReplacePagesCommand()();
    });
}
