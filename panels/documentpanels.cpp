/*
 * Builds the left and right tab widgets around a tab's page view and keeps their panels in step
 * with the document. Pages and the Object Inspector exist from the constructor on; the other
 * panels begin as empty slots that Build fills when the tab is first shown or an accessor asks
 * through Made. Reload loads the panels made so far and stores readOnly_, which Build hands to
 * later ones. Model changes reach the panels through the list panels_, page changes through
 * ChangePage. The panel widths live in the splitter, which exists only when attached, so the
 * methods that resize first check for empty sizes.
 */
#include "panels/documentpanels.h"
#include "panels/documentpanel.h"

#include <QGridLayout>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/util/files.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_document.h"
#include "mainwindow/messageboard.h"
#include "model/outlinetransfer.h"
#include "model/pageimport.h"
#include "panels/bookmarksform.h"
#include "panels/inspectorlink.h"
#include "panels/layerform.h"
#include "panels/objectinspector.h"
#include "panels/objecttreeview.h"
#include "panels/qattachment.h"
#include "panels/qbookmarkstree.h"
#include "panels/qthumbnailslist.h"
#include "panels/searchformtab.h"
#include "panels/signatureformtab.h"
#include "panels/thumbnailform.h"
#include "panels/thumbnailpages.h"
#include "tabs/bannerboard.h"
#include "tabs/qtabpage.h"
#include "tabs/scrollarea.h"

namespace {

// The dynamic property of the tab page under which the constructor stores this object and ForTab
// finds it again.
const char kPanelsProperty[] = "pardeelDocumentPanels";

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

// The tab of a panel made on first use: empty until it is first shown, then the panel fills it.
class PanelSlot : public QWidget {
public:
    explicit PanelSlot(std::function<void()> build) : build_(std::move(build)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Also runs when the panel was asked for by code before its tab was shown. Clearing build_
    // then keeps the first show from building a second panel.
    void Fill(QWidget* panel) {
        build_ = nullptr;
        layout()->addWidget(panel);
    }

protected:
    void showEvent(QShowEvent* event) override {
        if (build_) {
            // The function is moved to a local because building calls Fill, which resets build_;
            // run from the member, it would be destroyed while executing. The explicit null is
            // needed as well, since a moved-from std::function has an unspecified state and
            // showEvent tests it.
            const std::function<void()> build = std::move(build_);
            build_ = nullptr;
            build();
        }
        QWidget::showEvent(event);
    }

private:
    std::function<void()> build_;
};

}  // namespace

DocumentPanels::DocumentPanels(QTabPage* tab, bool attach) : QObject(tab), tab_(tab) {
    // Inserted pages carry the object numbers of their source pages until their bookmarks are
    // copied.
    static const bool marksInstalled = [] {
        // The hook is global to the program, so the static initializer installs it once, with the
        // first set of panels, however many tabs follow.
        SetImportMarkPagesHook(&MarkPagesWithObjNum);
        return true;
    }();
    Q_UNUSED(marksInstalled);
    panelTabs_ = new QTabWidget;
    panelTabs_->setObjectName(QStringLiteral("leftPanels"));
    panelTabs_->setTabPosition(QTabWidget::West);
    pages_ = new ThumbnailPages(tab, this);
    thumbnails_ = pages_->List();
    thumbnailForm_ = pages_->Form();
    AddIconTab(panelTabs_, thumbnailForm_, QStringLiteral("pages"), tr("Pages"));

    // The slot belongs to the tab widget and not to this object, so its closure holds a QPointer
    // and does nothing once the panels are gone.
    const auto addSlot = [this](LazyPanel which, const QString& icon, const QString& title) {
        slots_[which] = new PanelSlot([self = QPointer<DocumentPanels>(this), which] {
            if (self)
                self->Build(which);
        });
        AddIconTab(panelTabs_, slots_[which], icon, title);
    };
    addSlot(BookmarkPanel, QStringLiteral("bookmarks"), tr("Bookmarks"));
    tab->Document()->SetPageListRestoredHandler([pages = QPointer<ThumbnailPages>(pages_)] {
        if (pages)
            pages->PageListRestored();
    });
    addSlot(AttachmentPanel, QStringLiteral("attachment"), tr("Attachment"));
    // What the bookmarks and attachments panels do for the document and the tab: a panel not
    // made yet is made for it (once made, it hears these itself).
    connect(tab->Document(), &QPDFDocument::act_addBookmark, this, [this](const QString& text) {
        // The test keeps the request from being handled twice: a panel that exists has its own
        // connection, so only a missing one is made and called from here. The two handlers below
        // follow the same rule.
        if (!bookmarks_)
            Bookmarks()->AddAtView(text);
    });
    connect(tab_, &QTabPage::pagesImportedWithBookmarks, this,
            [this](CPDF_Document* source, const QString& range, int firstPage) {
                if (!bookmarks_)
                    Bookmarks()->ImportBookmarks(source, range, firstPage);
            });
    connect(tab->Document(), &QPDFDocument::openAttachFile, this, [this](int objNum) {
        if (!attachments_)
            Attachments()->OpenByObjectNumber(objNum);
    });
    // A file attachment comment placed on a page has its row in the list from then on.
    tab->Document()->SetAttachmentsPanelMaker([self = QPointer<DocumentPanels>(this)]() -> AttachmentsPanel* {
        return self ? self->Attachments() : nullptr;
    });
    addSlot(SearchPanel, QStringLiteral("find"), tr("Search"));
    addSlot(ObjectTreePanel, QStringLiteral("view-sidetree"), tr("Object TreeView"));
    // From here on the tab positions differ from the numbers OpenLeftTab takes: Layers is at tab
    // index 5 but has number 6, Signatures at index 6 but number 5. Don't use one for the other.
    addSlot(LayersPanel, QStringLiteral("layers"), tr("Layers"));
    addSlot(SignaturesPanel, QStringLiteral("sign"), tr("Signatures"));
    // A signature field signed, cleared or deleted on a page.
    connect(tab->Document(), &QPDFDocument::changeSign, this,
            [this] { Document()->Model()->NoteChange(DocumentModel::FormValuesChanged); });
    // Connected after the tabs are added, because QTabWidget already emits currentChanged when its
    // first tab goes in.
    connect(panelTabs_, &QTabWidget::currentChanged, this, &DocumentPanels::PanelTabChanged);

    // The right panel: the Object Inspector, kept in step with the page view's selection; its
    // change signals reach the tab's document.
    const double scale = tab->PanelScale();
    collapsedWidth_ = tab->CollapsedPanelWidth();
    // The width the panel opens at, not its present one: the last width ToggleObjectInspector
    // saved, or 400 scaled, so 500 at a scale of 1.25.
    rightPanelWidth_ = GlobalSettings::Instance()->Value(QStringLiteral("rightTabSize"), qRound(400 * scale)).toInt();
    rightTabs_ = new QTabWidget;
    rightTabs_->setObjectName(QStringLiteral("rightPanels"));
    rightTabs_->setTabPosition(QTabWidget::East);
    rightTabs_->setDocumentMode(true);
    rightTabs_->setContentsMargins(0, 0, 0, 0);
    inspector_ = new ObjectInspector(nullptr);
    AddIconTab(rightTabs_, inspector_, QStringLiteral("object_inspector"), tr("Object Inspector"));
    // Equal minimum and maximum pin the panel to its tab bar. Code that opens it must raise the
    // maximum first, or the splitter will not give it more width.
    rightTabs_->setMinimumWidth(collapsedWidth_);
    rightTabs_->setMaximumWidth(collapsedWidth_);
    // The tab bar's click signal is used because this widget has a single tab: clicking it changes
    // no current index, so currentChanged would stay silent.
    connect(rightTabs_->tabBar(), &QTabBar::tabBarClicked, this, [this] { ToggleObjectInspector(); });
    // The inspector has taken the theme's colours as it was made; its sections' sheet waits until
    // it first shows one of them.
    inspector_->ApplyTabStyle();
    inspectorLink_ = new InspectorLink(inspector_, tab);
    connect(tab->Document(), &QPDFDocument::showObjectInspector, this, &DocumentPanels::ShowObjectInspector);

    // The tab's own board (the window installs its maker); a tab made without one gets it here.
    if (!tab->Banners())
        tab->SetBanners(NewTabBanners(tab));
    banners_ = dynamic_cast<MessageBoard*>(tab->Banners()->Widget());
    connect(tab_, &QTabPage::layersHiddenCheck, this, &DocumentPanels::ShowLayersHiddenBanner);
    connect(tab_, &QTabPage::layerVisibilityApplied, this, &DocumentPanels::ApplyLayerVisibility);
    if (attach) {
        if (auto* grid = qobject_cast<QGridLayout*>(tab->layout())) {
            auto* splitter = new QSplitter(Qt::Horizontal);
            splitter->setObjectName(QStringLiteral("panelSplitter"));
            // The page view leaves its grid cell before the splitter takes it over as the middle
            // pane. The order left, pages, right fixes the indexes 0, 1 and 2 used on the sizes
            // everywhere else.
            grid->removeWidget(tab->PageScrollArea());
            splitter->addWidget(panelTabs_);
            splitter->addWidget(tab->PageScrollArea());
            splitter->addWidget(rightTabs_);
            // Dragging a handle cannot collapse the page view, and with the only stretch factor it
            // receives the extra width when the window grows.
            splitter->setCollapsible(1, false);
            splitter->setStretchFactor(1, 1);
            // Both side panels start collapsed to their tab bars; the tab page's first view
            // opens the one the document or the user's setting asks for.
            panelTabs_->setMinimumWidth(collapsedWidth_);
            panelTabs_->setMaximumWidth(collapsedWidth_);
            splitter->setSizes({collapsedWidth_, 800, collapsedWidth_});
            splitter_ = splitter;
            // QSplitter emits this for a moved handle, not for setSizes, so widths set by the
            // program do not release a hold. The first drag after HoldWidth restores the usual
            // limits: an open panel may grow to 10000, a collapsed one stays pinned to its tab
            // bar.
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
            // Shown now rather than on the layout's queued call: the window's next paint then
            // draws the page view beside its panels, at its final size, in one pass.
            if (tab->isVisible())
                splitter->show();
        }
    }
    connect(tab_, &QTabPage::changePage, this, &DocumentPanels::ChangePage);
    leftPanelWidth_ = qRound(260 * scale);
    connect(panelTabs_->tabBar(), &QTabBar::tabBarClicked, this, &DocumentPanels::LeftTabClicked);
    connect(tab_, &QTabPage::panelSizesRequested, this, &DocumentPanels::ApplyPanelSizes);
    // The tab stores this callback itself, so no connection ends it when the panels are destroyed;
    // the QPointer does that job, and the sizes passed in then stay as they were.
    tab_->SetPanelStateSource([self = QPointer<DocumentPanels>(this)](int& leftPanel, int& leftWidth, int& rightWidth) {
        if (self)
            self->PanelState(leftPanel, leftWidth, rightWidth);
    });
    tab_->SetCommentsListSource(
        [self = QPointer<DocumentPanels>(this)] { return self && self->IsCommentsListShown(); });
    // Stored as a plain QObject pointer because ForTab reads back exactly that type and narrows it
    // with qobject_cast.
    tab_->setProperty(kPanelsProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // The two panels that exist from the start. Build appends the others, so changes and reloads
    // skip panels not made yet; those read the document when they are made.
    panels_ = {thumbnails_, inspector_};
    // Each panel hears of the changes it listens to.
    connect(tab->Document()->Model(), &DocumentModel::changed, this,
            [this](DocumentModel::Changes what, const QList<int>& pages) {
                for (DocumentPanel* panel : panels_)
                    panel->Tell(what, pages);
            });
    Reload();
    // Sizes requested before the connection above existed would be lost as a signal, so the tab is
    // asked for them once here.
    const QTabPage::PanelSizes requested = tab_->RequestedPanelSizes();
    if (requested.set)
        ApplyPanelSizes(requested.leftPanel, requested.leftWidth, requested.rightWidth);
}

// Without attachment the two tab widgets have no parent and are deleted here. Once in the splitter
// they belong to it, and Qt deletes them with their parent.
DocumentPanels::~DocumentPanels() {
    if (!panelTabs_->parent())
        delete panelTabs_;
    if (!rightTabs_->parent())
        delete rightTabs_;
}

// Makes the panel, attaches it to the tab, puts it into its slot and loads it with the current
// document. It does not check for an existing panel, so calls go through Made or the slot's first
// show. `widget` is what the tab displays and `panel` what receives document changes; they differ
// for Bookmarks, where the form surrounds the tree.
QWidget* DocumentPanels::Build(LazyPanel which) {
    auto* slot = static_cast<PanelSlot*>(slots_[which]);
    QWidget* widget = nullptr;
    DocumentPanel* panel = nullptr;
    switch (which) {
        case BookmarkPanel:
            bookmarks_ = new QBookmarksTree(nullptr);
            bookmarksForm_ = new BookmarksForm(nullptr, bookmarks_);
            bookmarks_->Attach(tab_);
            connect(bookmarks_, &QBookmarksTree::showRequested, this, [this] { OpenLeftTab(1); });
            connect(bookmarks_, &QBookmarksTree::wentToBookmark, this, &DocumentPanels::ChangePage);
            widget = bookmarksForm_;
            panel = bookmarks_;
            break;
        case AttachmentPanel:
            attachments_ = new QAttachment(nullptr, HasAttachmentJsLockFile());
            attachments_->Attach(tab_);
            widget = attachments_;
            panel = attachments_;
            break;
        case SearchPanel:
            search_ = new SearchFormTab(nullptr);
            search_->Attach(tab_);
            widget = search_;
            panel = search_;
            break;
        case ObjectTreePanel:
            objectTree_ = new ObjectTreeView(nullptr);
            objectTree_->Attach(
                tab_, [self = QPointer<DocumentPanels>(this)] { return self && self->IsObjectTreeShown(); });
            connect(pages_, &ThumbnailPages::pageListChanged, objectTree_, &ObjectTreeView::PageListChanged);
            widget = objectTree_;
            panel = objectTree_;
            break;
        case LayersPanel:
            layers_ = new layerForm(nullptr);
            layers_->Attach(tab_);
            // The inspector link exists from the constructor on, but learns of the layers panel
            // only when that panel is made.
            inspectorLink_->SetLayersPanel(layers_);
            widget = layers_;
            panel = layers_;
            break;
        case SignaturesPanel:
            signatures_ = new SignatureFormTab(nullptr, tab_->Document());
            signatures_->Attach(tab_);
            widget = signatures_;
            panel = signatures_;
            break;
        case LazyPanelCount:
            return nullptr;
    }
    slot->Fill(widget);
    panels_.append(panel);
    panel->Load(Document(), readOnly_);
    return widget;
}

QWidget* DocumentPanels::Made(LazyPanel which) {
    // Indexed by LazyPanel, so the order must match the enum. Bookmarks is represented by its
    // form, the widget that stands in the tab.
    QWidget* const made[] = {bookmarksForm_, attachments_, search_, objectTree_, layers_, signatures_};
    return made[which] ? made[which] : Build(which);
}

QBookmarksTree* DocumentPanels::Bookmarks() {
    Made(BookmarkPanel);
    return bookmarks_;
}

BookmarksForm* DocumentPanels::BookmarksPanel() {
    Made(BookmarkPanel);
    return bookmarksForm_;
}

QAttachment* DocumentPanels::Attachments() {
    Made(AttachmentPanel);
    return attachments_;
}

SearchFormTab* DocumentPanels::Search() {
    Made(SearchPanel);
    return search_;
}

ObjectTreeView* DocumentPanels::ObjectTree() {
    Made(ObjectTreePanel);
    return objectTree_;
}

layerForm* DocumentPanels::Layers() {
    Made(LayersPanel);
    return layers_;
}

SignatureFormTab* DocumentPanels::Signatures() {
    Made(SignaturesPanel);
    return signatures_;
}

// Null for a null tab. A new object is a child of the tab, so callers must not delete it, and its
// constructor registers it in the property read here.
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

void DocumentPanels::Reload() {
    QPDFDocument* document = Document();
    thumbnails_->SetFilePath(tab_->GetFilePath());
    // Edits are offered only where the permissions allow changing the document.
    CPDF_Document* engine = document->GetCPDFDocument();
    // Permissions 0x0C leave 0x8 set and allow edits; 0x04 leaves 0 and makes the panels
    // read-only. Without an engine document the flag is false.
    readOnly_ = engine && !(engine->GetUserPermissions() & 0x8);
    for (DocumentPanel* panel : panels_)
        panel->Load(document, readOnly_);
    // Done once per tab, at the first load that has pages, so later reloads do not bring the
    // banner up again.
    if (!layersChecked_ && document->PageCount() > 0) {
        layersChecked_ = true;
        ShowLayersHiddenBanner();
    }
    inspectorLink_->Load();
}

// Also runs when this class emits the tab's changePage after resizing the panels, not just for a
// new page. It returns at once while the Pages panel is changing pages, and a list that is out of
// step is reloaded before it follows the current page.
void DocumentPanels::ChangePage() {
    if (pages_->IsChangingPages())
        return;
    if (pages_->IsOutOfStep())
        Reload();
    pages_->FollowCurrentPage();
    inspectorLink_->ShowSelection();
    if (objectTree_)
        objectTree_->FollowPage();
}

bool DocumentPanels::IsObjectInspectorOpen() const {
    // The margin of 25 keeps a slightly widened tab bar from counting as open: with a collapsed
    // width of 29, 54 is closed and 55 open. Without a splitter value(2) is 0, which is closed.
    return SplitterSizes().value(2) > collapsedWidth_ + 25;
}

void DocumentPanels::ToggleObjectInspector() {
    QList<int> sizes = SplitterSizes();
    // Nothing to do without a splitter, or while the page view has no width to give or take.
    if (sizes.isEmpty() || sizes[1] <= 0)
        return;
    const int right = sizes[2];
    int width = rightPanelWidth_;
    // A window smaller than the screen gets a panel in proportion.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    // For a remembered 400, a tab 960 wide on a 1920 screen gets 400 * 960 / 1920 = 200. A tab
    // within 400 of the screen's width keeps the full 400.
    if (screenWidth > 0 && tab_->width() < screenWidth - 400 &&
        GlobalSettings::Instance()->Value(QStringLiteral("IsMaximizedMainForm"), true).toBool())
        width = rightPanelWidth_ * tab_->width() / screenWidth;
    rightTabs_->setMinimumWidth(collapsedWidth_);
    rightTabs_->setMaximumWidth(10000);
    if (right > collapsedWidth_) {
        // The page view takes the freed width and the sum stays the same: {29, 1000, 400} becomes
        // {29, 1371, 29}.
        sizes = {sizes[0], sizes[1] + right - collapsedWidth_, collapsedWidth_};
        rightTabs_->setMaximumWidth(collapsedWidth_);
        // A width of 100 or less is not remembered, so the next opening uses the last useful one.
        // The saved setting is also the starting width for tabs made later.
        if (right > 100) {
            rightPanelWidth_ = right;
            GlobalSettings::Instance()->SetValue(QStringLiteral("rightTabSize"), right);
        }
    } else {
        // The reverse of collapsing: {29, 1371, 29} with a width of 400 becomes {29, 1000, 400}.
        // The lower bound of 0 covers a page view narrower than the panel.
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
    // The cast is dynamic because a page need not be a DocumentPanel itself: the Bookmarks tab
    // holds a BookmarksForm. Index -1 gives a null page, which passes through PanelIn unchanged.
    if (auto* panel = dynamic_cast<DocumentPanel*>(PanelIn(panelTabs_->widget(index))))
        panel->BecameCurrent();
}

// A slot is exchanged for the panel it stands for; other pages, such as Pages, are returned as
// they are.
QWidget* DocumentPanels::PanelIn(QWidget* page) {
    for (int which = 0; which < LazyPanelCount; ++which)
        if (page && page == slots_[which])
            return Made(LazyPanel(which));
    return page;
}

QWidget* DocumentPanels::CurrentLeftPanel() {
    return panelTabs_->isHidden() ? nullptr : PanelIn(panelTabs_->currentWidget());
}

// Compares with the slot rather than the panel, so asking does not make the tree. isHidden reports
// the left panels' own state, so they still count as shown while the whole document tab is in the
// background.
bool DocumentPanels::IsObjectTreeShown() const {
    return !panelTabs_->isHidden() && panelTabs_->currentWidget() == slots_[ObjectTreePanel];
}

void DocumentPanels::EditModeChanged() {
    if (objectTree_)
        objectTree_->EditModeChanged();
}

void DocumentPanels::SetDocumentOpener(DocumentOpener opener) {
    QAttachment::SetDocumentOpener(std::move(opener));
}

QTreeWidgetItem* DocumentPanels::BookmarkAnchorForInsert(int index, int kind) {
    return Bookmarks()->AnchorForInsert(index, kind);
}

void DocumentPanels::WriteOutline() {
    // Bookmarks() makes and loads the panel first if needed, so this works even when the Bookmarks
    // tab was never opened.
    Bookmarks()->WriteToDocument();
}

void DocumentPanels::OrganizePages() {
    const QList<int> sizes = SplitterSizes();
    if (sizes.isEmpty())
        return;
    // The left panels may have been hidden altogether, as OpenLeftTab(-1) does.
    panelTabs_->show();
    // No flag records the organising state; a page view narrower than the left panel stands for
    // it. With sizes {1400, 0, 29} and a left width of 260 the restored sizes are {260, 1140, 29}.
    if (sizes[1] < sizes[0]) {
        // Already organising: the pages come back beside the panel.
        panelTabs_->setMaximumWidth(10000);
        const int total = sizes[0] + sizes[1] + sizes[2];
        splitter_->setSizes({leftPanelWidth_, std::max(0, total - leftPanelWidth_ - sizes[2]), sizes[2]});
        emit tab_->changePage();
        return;
    }
    panelTabs_->setCurrentWidget(LeftPanel(0));
    // The maximum has to be raised before setSizes, since a collapsed panel is still pinned to its
    // tab bar and would not widen.
    panelTabs_->setMinimumWidth(collapsedWidth_);
    panelTabs_->setMaximumWidth(10000 * 10000);
    splitter_->setSizes({sizes[0] + sizes[1] + sizes[2], 0, 0});
    thumbnails_->UpdateLayout(true);
    emit tab_->changePage();
}

void DocumentPanels::SetBookmarkPropertiesCommand(BookmarkPropertiesCommand command) {
    QBookmarksTree::SetPropertiesCommand(std::move(command));
}
