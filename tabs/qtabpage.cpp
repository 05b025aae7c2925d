/*
 * Joins one document controller to the scroll area that shows it, and passes requests between the
 * controller, the main window and the installed dialogs. The constructor wires the controller's
 * signals to slots here, which either act on the document or send the request on as a signal of
 * the tab. Opening a file loads it and registers its path; the opening view must then be applied
 * once, because moves to a destination are ignored until that has happened. Page changes share one
 * pattern: alter the pages inside a change scope, mark the document modified, lay it out again and
 * tell the listeners. The banner factory, the replace prompt and the export runner are held in
 * function statics, so one installation serves all tabs.
 */
#include "tabs/qtabpage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QProgressDialog>
#include <QScrollBar>

#include <algorithm>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/messagebox.h"
#include "document/qpdfdocument.h"
#include "model/pageimport.h"
#include "engine/api/fpdf_doc.h"
#include "engine/api/fpdfview.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_document.h"
#include "platform/system/openfiles.h"
#include "tabs/bannerboard.h"
#include "tabs/pageexportrunner.h"
#include "tabs/scrollarea.h"

namespace {
// Message types of the banners asked for on opening.
constexpr int kXfaBanner = 0;
constexpr int kStaticXfaBanner = 1;
constexpr int kFormsBanner = 4;

// The holder is created on first use and starts as an empty function, which the constructor tests
// before calling it. Returning a reference lets the setter assign to the same object.
QTabPage::BannerBoardFactory& BannerFactory() {
    static QTabPage::BannerBoardFactory factory;
    return factory;
}
}  // namespace

// Reaches only tabs constructed afterwards, since the factory is called in the constructor. A tab
// that already exists gets its board through SetBanners.
void QTabPage::SetBannerBoardFactory(BannerBoardFactory factory) {
    BannerFactory() = std::move(factory);
}

// The board goes into grid row 0, above the scroll area in row 1. Null only clears the pointer,
// after which OpenFile asks for no banners.
void QTabPage::SetBanners(BannerBoard* board) {
    banners_ = board;
    if (board)
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(board->Widget(), 0, 0);
}

void QTabPage::HighlightFields() {
    fieldsHighlighted_ = !fieldsHighlighted_;
    document_->SetHighlightFieldsFlag(fieldsHighlighted_);
    if (fieldsHighlighted_)
        document_->HighlightFields();
    else
        document_->RemoveFieldHighlight();
}

QTabPage::QTabPage(QWidget* parent, bool javaScript, bool javaScriptConsole, int dpi)
    : QWidget(parent), links_(this) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new ScrollArea(this);
    // The document widget keeps the size it gives itself and is scrolled; with true, Qt would
    // resize it to fit the viewport.
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setBackgroundRole(QPalette::Dark);
    grid->addWidget(scrollArea_, 1, 0);
    // Row 1 takes the spare height, so a banner in row 0 gets no more than it needs.
    grid->setRowStretch(1, 1);
    formsBannerEnabled_ = GlobalSettings::GetShowFormWidget(GlobalSettings::Instance());
    // Needs the grid made above, because SetBanners finds it through layout(). The factory runs
    // before document_ is created, so Document() is still null if it asks the tab for it.
    if (BannerFactory())
        SetBanners(BannerFactory()(this));
    // Created without a parent; setWidget below makes it a child of the scroll area, which then
    // owns and deletes it.
    document_ = new QPDFDocument(nullptr, javaScript, javaScriptConsole, dpi);
    document_->SetScrollArea(scrollArea_);
    scrollArea_->setWidget(document_);

    connect(document_, &QPDFDocument::changePage, this, &QTabPage::ChangePage);
    connect(document_, &QPDFDocument::changeShapes, this, &QTabPage::ChangeShapes);
    connect(document_, &QPDFDocument::moveDoc, this, &QTabPage::MoveDoc);
    // GoToPage also has an overload taking a page index, so the destination version has to be
    // named here.
    connect(document_, &QPDFDocument::goToPage, this, qOverload<const dest_t&>(&QTabPage::GoToPage));
    connect(document_, &QPDFDocument::setPageRotations, this, &QTabPage::SetPageRotations);
    connect(document_, &QPDFDocument::rotatePageLeft, this, &QTabPage::Rotate_counterclockwise);
    connect(document_, &QPDFDocument::rotatePageRight, this, &QTabPage::Rotate_clockwise);
    connect(document_, &QPDFDocument::rotatePage180, this, &QTabPage::Rotate_180);
    connect(document_, &QPDFDocument::blockWheelEvent, scrollArea_, &ScrollArea::BlockWheelEvent);
    connect(document_, &QPDFDocument::gotoNextSpace, this, &QTabPage::GotoNextSpace);
    connect(document_, &QPDFDocument::showStatusBarMessage, this, &QTabPage::ShowStatusBarMessage);
    connect(document_, &QPDFDocument::changeSettings, this, &QTabPage::ChangeSettings);
    connect(document_, &QPDFDocument::saveAsFileName, this, &QTabPage::SaveAsFileName);
    connect(document_, &QPDFDocument::docPrint, this, &QTabPage::DocPrint);
    connect(document_, &QPDFDocument::showSignatureDialog, this, &QTabPage::ShowSignatureDialog);
    connect(document_, &QPDFDocument::showCropDialog, this, &QTabPage::ShowCropDialog);
    // Links run once the click that chose them is over: what they do may ask questions, open
    // another document or close this one.
    connect(document_, &QPDFDocument::runAction, this, &QTabPage::RunAction, Qt::QueuedConnection);
    connect(document_, &QPDFDocument::runDest, this, &QTabPage::RunDest, Qt::QueuedConnection);
    connect(document_, &QPDFDocument::openURL, this, &QTabPage::OpenURL, Qt::QueuedConnection);
    connect(document_, &QPDFDocument::openRemoteDocument, this, &QTabPage::OpenRemoteDocument,
            Qt::QueuedConnection);
    connect(document_, &QPDFDocument::executeNamedAction, this, &QTabPage::ExecuteNamedAction,
            Qt::QueuedConnection);
    // A script's closeDoc closes this tab (not whichever is current) the way File > Close does,
    // asking about unsaved changes.
    connect(document_, QOverload<bool>::of(&QPDFDocument::JSCloseDoc), this, [this](bool) { emit signalClose(); });
    links_.SetDocumentOpener([this](const QString& path, int page) { emit openDocument(path, page); });
    connect(scrollArea_, &ScrollArea::scrollBy, this, &QTabPage::ScrollBy);
    connect(scrollArea_, &ScrollArea::wheel_event, this, &QTabPage::wheel_event);
    // With document_ as the context object, Qt drops the connection when the document is
    // destroyed, so the lambda cannot run on a dead pointer. The connections below do the same.
    connect(scrollArea_, &ScrollArea::setWidth, document_, [this] { document_->RelayoutForViewSize(); });
    // A place asked for while the view was hidden holds until the view has shown and settled at
    // its size, unless the user scrolls first.
    connect(scrollArea_, &ScrollArea::documentShown, document_, [this](bool settled) {
        // Hidden again before it settled (the side panels took it in): it shows once more.
        if (!document_->isVisible())
            return;
        document_->RestoreAskedPlace();
        if (settled)
            document_->ForgetAskedPlace();
    });
    connect(scrollArea_, &ScrollArea::userScrolled, document_, [this] { document_->ForgetAskedPlace(); });
}

// document_ is still valid here: child widgets are deleted later, in the QWidget destructor. That
// allows the registration to be released by the document's pointer.
QTabPage::~QTabPage() {
    OpenFiles::Release(document_);
    CancelRecognition();
}

// The document receives the list before the signal goes out, so a listener that asks the tab or
// the document for fonts already finds the new list.
void QTabPage::SetFontLists(FontListHandle fonts) {
    fonts_ = fonts;
    document_->SetFontList(fonts);
    emit fontListsChanged();
}

void QTabPage::Undo() {
    // Listeners must be connected directly: a queued slot would run only after the undo had taken
    // the objects away.
    emit aboutToUndo();
    document_->SignalUndo();
}

// path_ is assigned before Hold because GetDisplayTitle derives the title from it; OpenFile and
// Save keep the same order.
void QTabPage::SetFilePath(const QString& path) {
    path_ = path;
    OpenFiles::Hold(document_, path_, GetDisplayTitle());
}

// Keeps the suffix: "/docs/report.v2.pdf" gives "report.v2.pdf". An empty path gives an empty
// title.
QString QTabPage::GetDisplayTitle() const {
    // A backslash is an ordinary character of a file name here.
    return QFileInfo(path_).fileName();
}

// Returns the load code unchanged. After a failure the controller is cleared, while path_ and the
// registration are left as they were; both are set only once the load has succeeded.
int QTabPage::OpenFile(const QString& path, const QString& password) {
    const int result = document_->LoadPDF(path, password);
    if (result != 0) {
        document_->Clear();
        return result;
    }
    path_ = path;
    OpenFiles::Hold(document_, path_, GetDisplayTitle());
    // The load laid the pages out; the layers' states change no page's place or size.
    ApplyOpeningLayerStates();
    // The three tests are independent, so one document can ask for more than one banner. The
    // user's switch governs only the forms banner.
    if (banners_) {
        if (formsBannerEnabled_ && document_->IsXFAForm())
            banners_->ShowBanner(kFormsBanner);
        if (document_->IsStaticXFA())
            banners_->ShowBanner(kStaticXfaBanner);
        if (document_->IsDynamicXFA())
            banners_->ShowBanner(kXfaBanner);
    }
    return 0;
}

void QTabPage::RunDocumentAction(int trigger) {
    if (document_)
        document_->RunDocumentAction(trigger);
}

// Each failure returns before path_ or the modified state is touched, so the tab still counts as
// unsaved under its old path. After a success the tab follows the path written, which makes saving
// under another name move the tab to that file.
bool QTabPage::Save(const QString& path, QProgressBar* progress, bool incremental) {
    if (!document_->GetCPDFDocument())
        return false;
    // The controller's save applies what the document carries beyond its pages: new or removed
    // security, the PDF/A packet, a rebuilt page tree and the rule that some documents are only
    // ever saved in full. The target is replaced only when everything was written.
    if (!document_->SaveFile(path, progress, incremental))
        return false;
    path_ = path;
    OpenFiles::Hold(document_, path_, GetDisplayTitle());
    // Both marks have to be cleared, because IsModified reports true when either the tab's own
    // flag or the controller's is set.
    documentChanged_ = false;
    document_->SetModified(false);
    return true;
}

// A change noted on the tab itself counts even with pagesOnly; the argument narrows only what the
// controller is asked.
bool QTabPage::IsModified(bool pagesOnly) const {
    if (documentChanged_)
        return true;
    return document_->IsModified(pagesOnly);
}

bool QTabPage::IsOptimizeSizeFlag() const {
    return document_ && document_->IsOptimizeSizeFlag();
}

void QTabPage::ClearOptimizeSizeFlag() {
    if (document_)
        document_->ClearOptimizeSizeFlag();
}


// Changes only the zoom and fit of dest, never its page or position. Setting 8 gives zoom 1.25,
// for example, and a number that is neither handled in the switch nor listed in the table, such as
// 7, gives 1.0.
void QTabPage::ZoomSettingToDest(int zoomSetting, dest_t& dest) {
    static const QList<QPair<int, double>> zooms{{4, 0.25}, {5, 0.5},  {6, 0.75}, {8, 1.25}, {9, 1.5},
                                                 {10, 2.0}, {11, 3.0}, {12, 4.0}, {13, 6.0}};
    switch (zoomSetting) {
    case 0:
        return;  // the document's own open destination holds
    case 2:
        dest.zoom = 0.0;
        dest.fitMode = 1;
        return;
    // The zoom may stay as it is, since GoToPage reads it only when fitMode is 0.
    case 3:
        dest.fitMode = 2;
        return;
    default:
        break;
    }
    dest.zoom = 1.0;
    for (const auto& entry : zooms)
        if (entry.first == zoomSetting)
            dest.zoom = entry.second;
}

bool QTabPage::HasOpenDestinationView() const {
    dest_t dest;
    return OpenDestinationView(dest);
}

// Use dest only when this returns true: some failures come after its page and position have been
// filled in. The open destination must be an array of at least two entries, the page and the kind
// of view, and its page must exist in the document.
bool QTabPage::OpenDestinationView(dest_t& dest) const {
    CPDF_Document* engine = document_->GetCPDFDocument();
    CPDF_Object* open = document_->GetOpenDestination();
    CPDF_Array* array = open ? open->AsArray() : nullptr;
    if (!engine || !array || array->GetCount() < 2)
        return false;
    const CPDF_Dest target(array);
    const int index = target.GetPageIndex(engine);
    if (index < 0 || index >= document_->PageCount())
        return false;
    const int mode = target.GetZoomMode();
    dest.pageId = document_->GetPageId(index);
    dest.fitMode = mode;
    dest.left = 0;
    // Destination heights count from the bottom edge, so the full page height means the top of the
    // page. It stands unless an XYZ destination gives a top of 0 or more.
    dest.top = document_->DestPageHeight(index);
    switch (mode) {
    case CPDF_Dest::XYZ:
        dest.left = target.GetParam(0);
        if (target.GetParam(1) >= 0)
            dest.top = target.GetParam(1);
        dest.zoom = target.GetParam(2);
        // An XYZ destination without a zoom keeps the view's zoom: it names no view.
        return dest.zoom > 0;
    case CPDF_Dest::Fit:
    case CPDF_Dest::FitH:
    case CPDF_Dest::FitV:
    case CPDF_Dest::FitB:
    case CPDF_Dest::FitBH:
    case CPDF_Dest::FitBV:
        // For the fits the zoom follows from the view's size, so no number is carried.
        dest.zoom = 0;
        return true;
    default:
        return false;
    }
}

// facing and cover are pure outputs, while continuous also brings in the window's setting. Layout
// 5 sets all three; layout 1 turns continuous off even if the window has it on; layout 0 with
// layoutSetting 2 sets facing and leaves continuous alone.
void QTabPage::InitialLayout(int pageLayout, bool ignoreDocumentLayout, int layoutSetting, bool& facing, bool& cover,
                             bool& continuous) {
    facing = cover = false;
    if (pageLayout == 0 || ignoreDocumentLayout) {
        // The window's default layout; continuous stays as the window's setting says.
        facing = layoutSetting == 2;
        return;
    }
    switch (pageLayout) {
    case 2:  // OneColumn
        continuous = true;
        break;
    case 3:  // TwoPageLeft
    case 4:  // TwoColumnLeft
        continuous = facing = true;
        break;
    case 5:  // TwoPageRight
    case 6:  // TwoColumnRight
        continuous = facing = cover = true;
        break;
    default:  // SinglePage
        continuous = false;
        break;
    }
}

int QTabPage::InitialPanel(int pageNavigation, int pageMode) {
    // The window's navigation setting: 1 no panel, 2 bookmarks, 3 pages.
    if (pageNavigation >= 1 && pageNavigation <= 3)
        return pageNavigation == 1 ? -1 : pageNavigation == 2 ? 1 : 0;
    // Reached only when the window's setting is outside 1 to 3. Setting 0 with page mode 5, for
    // example, opens panel 2, the attachments.
    switch (pageMode) {
    case 1:  // UseOutlines
        return 1;
    case 2:  // UseThumbs
        return 0;
    case 4:  // UseOC
        return 6;
    case 5:  // UseAttachments
        return 2;
    default:
        return -1;
    }
}

// The done flag has to be set before GoToPage is called below, which returns at once without it. A
// page of -1 means that no particular page was asked for.
void QTabPage::ApplyInitialView(int pageNavigation, int zoomSetting, int layoutSetting, bool continuous, int page) {
    // The hidden-layers banner check belongs here once layers are shown in the tab.
    initialViewDone_ = true;
    const int panel = InitialPanel(pageNavigation, document_->GetPageMode());
    // The left panel opens at 350 units times the screen's panel scale. Passing the collapsed
    // width for the right panel keeps that one closed.
    if (panel >= 0)
        SetPanelSizes(panel, qRound(350 * PanelScale()), CollapsedPanelWidth());
    bool facing = false, cover = false, continuousView = continuous;
    InitialLayout(GetCatalogPageLayout(FPDFDocumentFromCPDFDocument(document_->GetCPDFDocument())),
                  GlobalSettings::GetDisableFullScreenMode(GlobalSettings::Instance()), layoutSetting,
                  facing, cover, continuousView);
    // With a single page there is nothing to set beside it, so the facing modes are dropped
    // whatever the document or the window asks.
    if (document_->PageCount() <= 1)
        facing = cover = false;
    document_->SetPageModes(facing, cover, !continuousView);
    document_->RunOpenAction();
    dest_t dest;
    // An id of -1 makes GoToPage take the first page. The top set below is that page's full
    // height, which comes out as an offset of 0 from its top edge.
    dest.pageId = page >= 0 ? document_->GetPageId(page) : -1;
    dest.left = 0;
    dest.top = document_->PageCount() > 0 ? document_->DestPageHeight(page >= 0 ? page : 0) : 0;
    dest.zoom = 1.0;
    dest.fitMode = 0;
    ZoomSettingToDest(zoomSetting, dest);
    if (zoomSetting == 0) {
        // The document's own view: its zoom or fit, on the page asked for here when one was.
        dest_t own;
        // A separate dest_t is filled so that a refusal leaves dest intact. If page 4 is asked for
        // and the document's own view is page 0 at zoom 2, the result is page 4 from its top at
        // zoom 2; the stored position counts only when no page was asked for.
        if (OpenDestinationView(own)) {
            dest.zoom = own.zoom;
            dest.fitMode = own.fitMode;
            if (page < 0) {
                dest.pageId = own.pageId;
                dest.top = own.top;
                dest.left = own.left;
            }
        }
    }
    GoToPage(dest);
    // The zooms and layouts gone through while opening are no views to go back to.
    document_->StartViewHistory();
}

// Works out the offset from the top of the page, applies the zoom or fit, and only then moves,
// because the zoom calls set the scroll bar themselves. On a page 792 high, a top of 700 gives an
// offset of 92; a negative top or a page id that is not found gives 0.
void QTabPage::GoToPage(const dest_t& dest) {
    if (!initialViewDone_ || !document_->GetCPDFDocument())
        return;
    // A page the destination names that no longer exists still gets its zoom or fit.
    const int index = dest.pageId < 0 ? 0 : document_->FindPageById(dest.pageId);
    // Destination coordinates count upwards from the page's bottom edge, the view downwards
    // from its top.
    int offset = dest.top < 0 || index < 0 ? 0 : int(document_->DestPageHeight(index) - dest.top);
    int left = int(dest.left);
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    switch (dest.fitMode) {
    case 0:
        if (dest.zoom > 0) {
            // The destination's zoom is of the page at its real size on this screen.
            const float percent = float(float(dest.zoom) * document_->Resolution() / 72.0) * 100;
            // GetZoom is a factor and percent is not, hence the division. At a resolution of 96, a
            // destination zoom of 1.0 becomes about 133.3 percent. The zoom and fit calls return a
            // document position that is negated to become a scroll bar value.
            if (percent / 100 != document_->GetZoom())
                bar->setValue(-document_->SetZoom(percent));
        }
        break;
    case 1:  // Fit
    case 3:  // FitV
        // The whole page is shown, so the destination's own coordinates are dropped and the move
        // below goes to the page's top-left.
        bar->setValue(-document_->SetFitPage());
        offset = 0;
        left = 0;
        break;
    case 2:  // FitH
    case 6:  // FitBH
        // Only the left coordinate is dropped; the offset stays, so the destination's top still
        // decides which part of the page is seen.
        bar->setValue(-document_->SetFitWidth());
        left = 0;
        break;
    default:  // the other fit modes keep the zoom
        break;
    }
    if (index >= 0)
        document_->GoToPagePosition(index, offset, left);
    scrollArea_->SyncScrollBars();
    emit changePage();
}

// ---- actions and links ----------------------------------------------------------------------------

void QTabPage::RunAction(CPDF_Action action) {
    // Arrives over a queued connection, so the engine document may no longer be loaded by the time
    // this runs. RunDest checks for the same reason.
    if (document_->GetCPDFDocument() && action.GetDict())
        document_->DoEngineAction(action);
}

void QTabPage::RunDest(CPDF_Dest dest) {
    if (document_->GetCPDFDocument() && dest.GetArray())
        document_->ShowDestination(dest);
}

void QTabPage::OpenURL(const QString& url, bool isFile) {
    // Set before each request, because saving or SetFilePath can change path_ between two links.
    links_.SetDocumentPath(path_);
    // For a file the condition stops at isFile, so TakeScriptAskedURL is called only for URIs.
    links_.OpenURL(url, isFile, !isFile && document_ && document_->TakeScriptAskedURL(url));
}

void QTabPage::OpenRemoteDocument(const QString& path, int page) {
    links_.SetDocumentPath(path_);
    links_.OpenRemoteDocument(path, page);
}

// Names are compared exactly, including case. Page moves are carried out here; the other known
// names become signals, since saving, printing, closing and the properties dialog belong to
// whoever holds the tab.
void QTabPage::ExecuteNamedAction(const QByteArray& name) {
    if (name == "NextPage" || name == "PrevPage" || name == "FirstPage" || name == "LastPage") {
        if (name == "NextPage")
            document_->GoToNextPage();
        else if (name == "PrevPage")
            document_->GoToPreviousPage();
        else if (name == "FirstPage")
            document_->GoToFirstPage();
        else
            document_->GoToLastPage();
        // The document has moved the view itself, so the scroll bars are brought into line before
        // listeners hear of the new page.
        scrollArea_->SyncScrollBars();
        emit changePage();
    } else if (name == "SaveAs") {
        emit signalSaveAs(QString(), QString());
    } else if (name == "Print") {
        emit signalPrint();
    } else if (name == "Close") {
        emit signalClose();
    } else if (name == "GeneralInfo") {
        emit documentPropertiesRequested(0);
    } else {
        Logger::Instance()->Log(QStringLiteral("Actions"),
                                QStringLiteral("Unknown named action: ") + QString::fromLatin1(name));
    }
}

void QTabPage::GotoNextSpace() {
    document_->ScrollToNextSpace();
    scrollArea_->SyncScrollBars();
}

dest_t QTabPage::GetCurrentViewDest() const {
    dest_t dest;
    int page = 0;
    // GetViewPosition also sets page, so it must run before the calls below that use the page
    // index.
    dest.top = document_->GetViewPosition(page);
    dest.pageId = document_->GetPageId(page);
    dest.pageHeight = document_->PageHeight(page);
    dest.left = document_->GetHorizontalOffset();
    // The inverse of the conversion in GoToPage: a view zoom of 1.333 at a resolution of 96 is
    // stored as about 1.0, so the view can be restored on a screen of another resolution. A
    // resolution of 0 gives 1.0 and avoids the division.
    dest.zoom = document_->Resolution() > 0 ? document_->GetZoom() / (document_->Resolution() / 72.0) : 1.0;
    dest.fitMode = document_->IsFitWidth() ? 2 : 0;
    return dest;
}

void QTabPage::ResetInteractionState() {
    scrollArea_->SetCtrlMode(false);
    document_->ResetInteractionState();
    emit interactionReset();
}

void QTabPage::GoToPage(int index) {
    if (index < 0 || index >= document_->PageCount())
        return;
    document_->GoToPage(index, false);
    emit changePage();
}

// Whole quarter turns only: 100 degrees counts as 1. The remainder of a negative number is
// negative in C++, so 4 is added before the second modulo: -90 gives -1, then 3; 450 gives 5, then
// 1.
int QTabPage::NormalisedQuarterTurns(int degrees) {
    const int turns = (degrees / 90) % 4;
    return (turns + 4) % 4;
}

// Turns pages relative to their present rotation, clockwise, so a page listed twice turns twice.
// Indices outside the document are skipped. The layout is not renewed here; callers follow with
// RefreshAfterPageChange.
void QTabPage::RotatePageList(const QList<int>& pages, int quarterTurns) {
    // A named object, so that the scope lasts until the function returns; an unnamed temporary
    // would end on this line.
    const PageListChangeScope scope(document_);
    for (int i = pages.size() - 1; i >= 0; --i) {
        const int index = pages.at(i);
        if (index >= 0 && index < document_->PageCount())
            document_->RotatePage(index, quarterTurns, true);
    }
    if (!pages.isEmpty())
        document_->SetModified();
}

// The layout comes first so that listeners to the two signals see the new page sizes. A pageBefore
// of -1 leaves the view where the new layout puts it.
void QTabPage::RefreshAfterPageChange(int pageBefore) {
    document_->RecalcLayout();
    emit changePage();
    emit changeDoc();
    if (pageBefore >= 0)
        document_->GoToPage(pageBefore, false);
}

void QTabPage::Rotate_clockwise() {
    RotatePageList({document_->CurrentPage()}, 1);
    RefreshAfterPageChange(-1);
}

void QTabPage::Rotate_counterclockwise() {
    // Three clockwise quarter turns equal one counterclockwise.
    RotatePageList({document_->CurrentPage()}, 3);
    RefreshAfterPageChange(-1);
}

void QTabPage::Rotate_180() {
    RotatePageList({document_->CurrentPage()}, 2);
    RefreshAfterPageChange(-1);
}

void QTabPage::RotateClockwise90Degrees() {
    // Remembered because turning all pages can change their heights and so shift what lies at the
    // current scroll position.
    const int before = document_->CurrentPage();
    QList<int> all;
    for (int i = 0; i < document_->PageCount(); ++i)
        all << i;
    RotatePageList(all, 1);
    RefreshAfterPageChange(before);
}

void QTabPage::RotateCounterclockwise90Degrees() {
    const int before = document_->CurrentPage();
    QList<int> all;
    for (int i = 0; i < document_->PageCount(); ++i)
        all << i;
    RotatePageList(all, 3);
    RefreshAfterPageChange(before);
}

// Sets an absolute rotation, unlike RotatePageList. Start 2 with end 5 covers indices 2 to 5,
// start 3 with end 0 covers only index 3, and a range running past the last page is cut off there.
void QTabPage::SetPageRotations(int nStart, int nEnd, int nRotate) {
    const int before = document_->CurrentPage();
    int first = nStart, last = nStart;
    if (nEnd > 0) {
        last = nEnd;
    } else if (nStart <= 0) {
        first = 0;
        last = document_->PageCount() - 1;
    }
    const int turns = NormalisedQuarterTurns(nRotate);
    bool changed = false;
    const PageListChangeScope scope(document_);
    for (int i = last; i >= first; --i) {
        if (i < 0 || i >= document_->PageCount())
            continue;
        // Pages already at the wanted rotation are left alone, so a call that alters nothing does
        // not mark the document modified.
        if (document_->GetPageRotation(i) != turns) {
            document_->RotatePage(i, turns, false);
            changed = true;
        }
    }
    if (changed)
        document_->SetModified();
    RefreshAfterPageChange(before);
}

void QTabPage::ScrollBy(int dy) {
    document_->ScrollBy(dy);
}

void QTabPage::KeyPressed(QKeyEvent* event) {
    if (!event)
        return;
    // Forgets the last wheel position, so the next wheel step is not taken for a repeat and
    // dropped.
    lastWheelTop_ = -1;
    if (event->key() == Qt::Key_Control)
        scrollArea_->SetCtrlMode(true);
    document_->KeyPressed(event);
}

// Releasing a key ends Ctrl mode, whichever key it was.
void QTabPage::KeyReleased(QKeyEvent* event) {
    lastWheelTop_ = -1;
    scrollArea_->SetCtrlMode(false);
    document_->KeyReleased(event);
}

void QTabPage::SetZoom(double percent) {
    // percent is compared as a factor, 150 against 1.5. Asking for the current zoom does nothing
    // and emits no changePage.
    if (percent / 100 != document_->GetZoom())
        KeepPlace([this, percent] { document_->SetZoom(percent); }, false);
}

void QTabPage::SetFitPage() {
    KeepPlace([this] { document_->SetFitPage(); }, true);
}

void QTabPage::SetFitWidth() {
    KeepPlace([this] { document_->SetFitWidth(); }, false);
}

// The page and its point are read before the change runs, because the new layout moves both. If
// there is no valid current page, the change still happens but the view is not repositioned and no
// changePage follows.
void QTabPage::KeepPlace(const std::function<void()>& change, bool pageTop) {
    const int page = document_->CurrentPage();
    const QPointF top = document_->ViewTopOnCurrentPage();
    change();
    if (page < 0 || page >= document_->PageCount())
        return;
    // The same point of the current page at the viewport's top-left, or the page's top when the
    // whole page is to be seen; in the single-page layout the page stays the current one.
    const QPointF at = pageTop ? QPointF() : top;
    // The scroll bars count scaled pixels, so the point is multiplied by the zoom read after the
    // change: y 200 at zoom 1.5 scrolls to 300. The other branch passes the unscaled point to
    // GoToPagePosition. A negative x counts as 0 in both.
    if (document_->IsSinglePage()) {
        const double zoom = document_->GetZoom();
        scrollArea_->verticalScrollBar()->setValue(qRound(at.y() * zoom));
        scrollArea_->horizontalScrollBar()->setValue(qRound(std::max(0.0, at.x()) * zoom));
        emit changePage();
        return;
    }
    document_->GoToPagePosition(page, qRound(at.y()), qRound(std::max(0.0, at.x())));
    scrollArea_->SyncScrollBars();
    emit changePage();
}

void QTabPage::MoveDoc(int w, int h) {
    scrollArea_->ScrollByOffset(w, h);
}

void QTabPage::wheel_event(int dy) {
    if (!wheelZoomEnabled_)
        return;
    // Anything but Control alone, so Ctrl+Shift too, ends wheel zooming. The release event made
    // here clears the document's key state even when the real release never reached this tab.
    if (QApplication::keyboardModifiers() != Qt::ControlModifier) {
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::ControlModifier, QString());
        lastWheelTop_ = -1;
        scrollArea_->SetCtrlMode(false);
        document_->KeyReleased(&release);
        return;
    }
    const int top = document_->y();
    // A step that finds the document still where the last one found it is ignored. Position 0 is
    // exempt, since a document at its top may stay there after zooming.
    if (top == lastWheelTop_ && top != 0)
        return;
    lastWheelTop_ = top;
    const double oldZoom = document_->GetZoom();
    // The left edge and old zoom must be read before ZoomAtPoint changes them; the horizontal
    // formula below needs both.
    const int left = document_->x();
    // Steps are 20 percentage points with a floor of 10, so 25 percent goes down to 10 and not to
    // 5.
    double percent = dy <= 0 ? oldZoom * 100 - 20 : oldZoom * 100 + 20;
    percent = std::max(percent, 10.0);
    const QPoint c = scrollArea_->mapFromGlobal(QCursor::pos());
    scrollArea_->verticalScrollBar()->setValue(-document_->ZoomAtPoint(percent, c.y()));
    const double newZoom = document_->GetZoom();
    // Keeps the point under the cursor in place horizontally. With the cursor at 100, the left
    // edge at -50 and the zoom going from 1.0 to 1.2, the new edge is -0.2 * 100 - 60 = -80, so
    // the bar is set to 80.
    if (scrollArea_->horizontalScrollBar()->isVisible())
        scrollArea_->horizontalScrollBar()->setValue(
            qRound(-((1 - newZoom / oldZoom) * c.x() + left / oldZoom * newZoom)));
}

// ---- replacing pages -------------------------------------------------------------------------------

namespace {

QTabPage::ReplacePagesPrompt& ReplacePrompt() {
    static QTabPage::ReplacePagesPrompt prompt;
    return prompt;
}

// Returns a reference to the pointer so that the setter can replace it. The runner is not owned or
// deleted here, so it must outlive its use by the tabs; null turns the exports into no-ops.
PageExportRunner*& ExportRunner() {
    static PageExportRunner* runner = nullptr;
    return runner;
}

void RunPageExport(QTabPage* tab, PageExportFormat format) {
    QPDFDocument* document = tab->Document();
    if (!ExportRunner() || !document)
        return;
    // The suggested name loses only the last suffix: "report.v2.pdf" becomes "report.v2".
    ExportRunner()->Run(format, tab, document, document->CurrentPage(),
                        QFileInfo(tab->GetFilePath()).completeBaseName());
}

}  // namespace

void QTabPage::SetPageExportRunner(PageExportRunner* runner) {
    ExportRunner() = runner;
}

void QTabPage::ExportToCSV() {
    RunPageExport(this, PageExportFormat::Csv);
}

void QTabPage::ExportToExcel() {
    RunPageExport(this, PageExportFormat::Excel);
}

void QTabPage::ExportToWord() {
    RunPageExport(this, PageExportFormat::Word);
}

void QTabPage::SetReplacePagesPrompt(ReplacePagesPrompt prompt) {
    ReplacePrompt() = std::move(prompt);
}

// Imports first and removes afterwards, so a failed import leaves the old pages in place. With 10
// pages, replacing indices 2 and 5 by three new pages inserts them at 6 to 8, then removes 5 and
// 2; 11 pages remain, with the new ones at 4 to 6.
int QTabPage::ReplacePages(const ReplacePagesRequest& request, const QString& password) {
    QList<int> pages = request.pages;
    // Sorting and dropping duplicates turns {5, 2, 5} into {2, 5}. The range check, the insert
    // position and the removal loop all depend on this order, and a duplicate would remove a
    // second, unrelated page.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    const int count = document_->PageCount();
    if (pages.isEmpty() || pages.first() < 0 || pages.last() >= count)
        return ReplaceBadPages;
    QString range = request.range.trimmed();
    const PageListChangeScope scope(document_);
    // Page marks only when someone takes the bookmarks and removes the marks again.
    const bool bookmarks = request.importBookmarks && isSignalConnected(QMetaMethod::fromSignal(
                                                          &QTabPage::pagesImportedWithBookmarks));
    // The fields of the pages replaced leave the form first, so that the new pages' fields keep
    // their names; they come back when nothing is replaced.
    document_->Model()->DetachFieldsOfPages(pages);
    // Inserting behind the last page to be replaced keeps the indices in pages valid until they
    // are removed.
    CPDF_Document* source = document_->InsertPages(request.source, password, range, pages.last() + 1,
                                                   range.isEmpty() ? 0 : 1, bookmarks);
    if (!source || document_->PageCount() == count)
        document_->Model()->PutBackDetachedFields();
    if (!source) {
        const int error = document_->LastInsertError();
        return error == FPDF_ERR_PASSWORD ? ReplacePasswordNeeded
               : error == FPDF_ERR_PAGE   ? ReplaceBadRange
                                          : ReplaceSourceFailed;
    }
    // The source opened but added no page, so the range is reported as bad. The source still has
    // to be closed on this path.
    if (document_->PageCount() == count) {
        CloseImportSource(source);
        return ReplaceBadRange;
    }
    // Listeners need a direct connection, because source is closed right after the signal.
    if (bookmarks)
        emit pagesImportedWithBookmarks(source, range, pages.first());
    CloseImportSource(source);
    // Goes from the highest index down, so that removing one page does not shift those still to be
    // removed.
    for (int i = pages.size() - 1; i >= 0; --i)
        document_->ReplacePages(pages.at(i));
    document_->SetModified();
    RefreshAfterPageChange(pages.first());
    return ReplaceDone;
}

// True means the caller may go on. With no unsaved changes there is nothing to commit, and the
// progress dialog is skipped.
bool QTabPage::PrepareDocumentPages() {
    if (document_->PageCount() < 1) {
        ShowWarningMessageBox(tr("Document must contain at least one page"), this);
        return false;
    }
    if (!document_->IsModified(false))
        return true;
    QProgressDialog progress(tr("Loading"), QString(), 0, document_->PageCount(), this,
                             Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    // Events are processed while the edits are committed, so window modality is what keeps the
    // user from working in the tab's window meanwhile. Without a cancel button the dialog offers
    // no way to stop halfway.
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.show();
    QCoreApplication::processEvents();
    const QMetaObject::Connection step =
        connect(document_, &QPDFDocument::updateProgress, &progress, [&progress](int value) {
            progress.setValue(value);
            // The commit runs on this thread, so the dialog repaints only if events are handled at
            // each step.
            QCoreApplication::processEvents();
        });
    document_->CommitPageEdits();
    disconnect(step);
    return true;
}

// Pending edits are committed before the prompt opens, and stay committed if the user then
// cancels. Without an installed prompt nothing further happens.
void QTabPage::OpenReplacePagesPreview(const QStringList& openPaths, const PasswordAsk& askPassword) {
    if (!PrepareDocumentPages())
        return;
    ReplacePagesRequest request;
    if (!ReplacePrompt() || !ReplacePrompt()(this, document_, openPaths, document_->CurrentPage(), request))
        return;
    QString password;
    // The first attempt uses an empty password. Only a password error repeats the loop; a missing
    // askPassword, a refusal or an empty answer ends it without a message.
    for (;;) {
        const int result = ReplacePages(request, password);
        if (result == ReplaceDone)
            return;
        if (result == ReplacePasswordNeeded) {
            // Asked again after a wrong password, until the source opens or the user cancels.
            password.clear();
            if (askPassword && askPassword(this, request.source, password) && !password.isEmpty())
                continue;
            return;
        }
        if (result == ReplaceBadPages)
            ShowWarningMessageBox(tr("The pages to replace are not in the document."), this);
        else if (result == ReplaceBadRange)
            ShowWarningMessageBox(
                tr("The new pages are not in the document:") + QStringLiteral("\n") + request.source, this);
        else
            ShowWarningMessageBox(
                tr("There was an error opening the document!") + QStringLiteral("\n") + request.source, this);
        return;
    }
}
