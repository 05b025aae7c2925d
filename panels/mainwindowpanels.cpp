#include "panels/mainwindowpanels.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/findbox.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "panels/documentpanels.h"
#include "panels/objectinspector.h"
#include "panels/qthumbnailslist.h"
#include "panels/searchlineedit.h"
#include "panels/thumbnailpages.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

// Set on a tab page once the Object Inspector was opened for its document (or left closed).
const char kInspectorOffered[] = "pardeelInspectorOffered";
// Set on a tab page while the offer waits for the document's first view.
const char kInspectorWaiting[] = "pardeelInspectorWaiting";
// Below this width a tab cannot show the pages beside both side panels.
constexpr int kNarrowWindowWidth = 1000;

// The window's find box: a search field with the options menu.
class SearchFieldFindBox : public FindBox {
public:
    explicit SearchFieldFindBox(SearchLineEdit* edit) : edit_(edit) {}
    QString Text() const override { return edit_->text(); }
    bool IsCaseSensitive() const override { return edit_->IsCaseSensitive(); }
    bool IsWholeWordsOnly() const override { return edit_->IsWholeWordsOnly(); }
    bool IsIncludeComments() const override { return edit_->IsIncludeComments(); }
    void FocusBox() override { edit_->setFocus(Qt::OtherFocusReason); }

private:
    SearchLineEdit* edit_;
};

void BuildFindBox(MainWindow* window) {
    auto* bar = new QToolBar(QObject::tr("Find"), window);
    bar->setObjectName(QStringLiteral("findToolBar"));
    auto* edit = new SearchLineEdit(bar, true);
    edit->setObjectName(QStringLiteral("find_line_edit"));
    edit->setMaximumWidth(260);
    bar->addWidget(edit);
    window->addToolBar(Qt::TopToolBarArea, bar);
    // The box lives as long as the window; the adapter with it.
    auto* box = new SearchFieldFindBox(edit);
    QObject::connect(edit, &QObject::destroyed, window, [window, box] {
        if (window->GetFindBox() == box)
            window->SetFindBox(nullptr);
        delete box;
    });
    window->SetFindBox(box);
    QObject::connect(edit, &QLineEdit::returnPressed, window,
                     [window] { ActionRegistry::Run(window, WindowAction::actionFind_Next); });
}

// The side panels' find bar stands in until another part of the program installs the window's
// find box: the program's toolbars bring one of their own, installed after the panels and before
// the window shows. The bar is built as the window is polished, just before it first shows
// (its children are shown with it), if no find box has come by then, so that a window whose
// toolbars bring the box never builds a bar to delete.
class FindBoxStandIn : public QObject {
public:
    explicit FindBoxStandIn(MainWindow* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Polish) {
            window_->removeEventFilter(this);
            if (!window_->GetFindBox())
                BuildFindBox(window_);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow* window_;
};

void InstallFindBox(MainWindow* window) {
    if (window->GetFindBox())
        return;
    // A window already polished (shown before the panels were attached) gets the bar at once.
    if (window->testAttribute(Qt::WA_WState_Polished)) {
        BuildFindBox(window);
        return;
    }
    window->installEventFilter(new FindBoxStandIn(window));
}

// Opens the Object Inspector of a tab whose document has just opened, when the user wants it.
// In a narrow window that shows a left panel the pages keep the room: the Inspector waits,
// collapsed, until the user opens it.
void OfferObjectInspector(QTabPage* tab, DocumentPanels* panels) {
    tab->setProperty(kInspectorOffered, true);
    const QTabPage::PanelSizes asked = tab->RequestedPanelSizes();
    const bool leftPanelShown = panels->IsLeftPanelOpen() ||
                                (asked.set && asked.leftPanel >= 0 && asked.leftWidth > tab->CollapsedPanelWidth());
    const bool roomForPages = tab->window()->width() >= kNarrowWindowWidth || !leftPanelShown;
    if (GlobalSettings::Instance()->Value(QStringLiteral("show ObjectInspector"), true).toBool() &&
        !panels->IsObjectInspectorOpen() && roomForPages)
        panels->ToggleObjectInspector();
}

// Layouts asked for and widgets just shown are handled through posted events, which may come
// after the window's next paint: a tab opened just before it (its page view, its panels) is then
// painted twice, the second time after its layouts have moved it, and the page widgets, each
// marked on its own, more than once in that pass. Those events are taken in before the window
// paints, layouts first, so that one paint draws the tab at its final size.
//
// A layout that is done asks its widget's parent to look again, which posts one more request a
// level up; the tab widgets, which have no layout of their own, repaint whole on each request.
// The requests are therefore taken in until none is left, not just the ones already waiting.
class LayoutBeforePaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            TakeInLayouts();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Counts the layout requests delivered while it is installed on the application.
    class RequestCounter : public QObject {
    public:
        int delivered = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest)
                ++delivered;
            return false;
        }
    };

    static void TakeInLayouts() {
        // Each round goes one level up the widget tree; the window's depth bounds the rounds.
        constexpr int kMaxRounds = 32;
        RequestCounter counter;
        QCoreApplication::instance()->installEventFilter(&counter);
        for (int round = 0; round < kMaxRounds; ++round) {
            const int before = counter.delivered;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (counter.delivered == before)
                break;
        }
        QCoreApplication::instance()->removeEventFilter(&counter);
    }
};

}  // namespace

void AttachDocumentPanels(MainWindow* window) {
    window->installEventFilter(new LayoutBeforePaint(window));
    QDocTab* tabs = window->DocTab();
    Ui_MainWindow* ui = window->Form();
    // A document's panels are made as its page is added, before the page shows: made once it
    // shows (by the first look at the current tab), they take its page view out of a layout
    // already done and lay the page out again around them.
    tabs->SetPageOutfitter([](QTabPage* tab) { DocumentPanels::ForTab(tab); });
    auto attachCurrent = [tabs, ui] {
        QTabPage* tab = tabs->CurrentPage();
        if (!tab)
            return;
        DocumentPanels* panels = DocumentPanels::ForTab(tab);
        // A document that has just opened shows the Object Inspector when the user wants it, once
        // its first view (with the left panel it asks for) is in place.
        if (tab->Document()->GetCPDFDocument() && !tab->property(kInspectorOffered).toBool()) {
            if (tab->IsInitialViewDone()) {
                OfferObjectInspector(tab, panels);
            } else if (!tab->property(kInspectorWaiting).toBool()) {
                tab->setProperty(kInspectorWaiting, true);
                QObject::connect(tab, &QTabPage::changePage, panels, [tab, panels, ui] {
                    if (tab->IsInitialViewDone() && !tab->property(kInspectorOffered).toBool()) {
                        OfferObjectInspector(tab, panels);
                        ui->actionObject_Inspector->setChecked(panels->IsObjectInspectorOpen());
                    }
                });
            }
        }
        ui->actionObject_Inspector->setCheckable(true);
        ui->actionObject_Inspector->setChecked(panels->IsObjectInspectorOpen());
    };
    QObject::connect(tabs, &QTabWidget::currentChanged, window, [tabs, attachCurrent] {
        attachCurrent();
        // The tab's document is opened after the tab is shown: look again once it has loaded.
        QTimer::singleShot(0, tabs, attachCurrent);
    });
    auto onCurrent = [tabs](void (DocumentPanels::*command)()) {
        return [tabs, command] {
            if (DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage()))
                (panels->*command)();
        };
    };
    auto onCurrentPages = [tabs](void (ThumbnailPages::*command)()) {
        return [tabs, command] {
            if (DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage()))
                (panels->Pages()->*command)();
        };
    };
    DocumentPanels::SetDocumentOpener([window](const QString& path) { window->OpenFileAtPage(path, 0); });
    ActionRegistry::Register(window, WindowAction::actionObject_Inspector, &EnablingRules::Document,
                             [tabs, ui] {
                                 if (DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage())) {
                                     panels->ToggleObjectInspector();
                                     ui->actionObject_Inspector->setChecked(panels->IsObjectInspectorOpen());
                                 }
                             });
    ActionRegistry::Register(window, WindowAction::actionDelete_Pages, &EnablingRules::AssemblePages,
                             onCurrentPages(&ThumbnailPages::DeletePages));
    ActionRegistry::Register(window, WindowAction::actionGoToPage, &EnablingRules::TwoPages,
                             onCurrentPages(&ThumbnailPages::GoToPageDlg));
    // Arming a measuring tool shows the Object Inspector's measurement page for it and hands that
    // panel to the document's pages, which feed it while the user measures.
    for (WindowAction action : {WindowAction::actionDistance_tool, WindowAction::actionPerimeter_tool,
                                WindowAction::actionArea_tool}) {
        ActionRegistry::Register(window, action, &ActionRegistry::AlwaysEnabled, [tabs, ui] {
            QTabPage* tab = tabs->CurrentPage();
            DocumentPanels* panels = DocumentPanels::ForTab(tab);
            QPDFDocument* document = tab ? tab->Document() : nullptr;
            if (!panels || !document || !panels->Inspector())
                return;
            const int tool = document->GetTool();
            if (tool < 20 || tool > 22)
                return;
            if (!panels->IsObjectInspectorOpen()) {
                panels->ToggleObjectInspector();
                ui->actionObject_Inspector->setChecked(panels->IsObjectInspectorOpen());
            }
            document->SetMeasureDialog(panels->Inspector()->ShowMeasurePage(tool));
        });
    }

    // The left panel actions: the chosen one stays checked, the others not.
    const QList<QPair<WindowAction, int>> panelActions = {
        {WindowAction::actionDocument_Only, -1}, {WindowAction::actionPages, 0},
        {WindowAction::actionBookmarks, 1},      {WindowAction::actionAttachment, 2},
        {WindowAction::actionSearch, 3},         {WindowAction::actionObject_TreeView, 4},
        {WindowAction::actionSignatures, 5},     {WindowAction::actionLayers, 6},
    };
    auto checkOnly = [ui](QAction* chosen) {
        for (QAction* action : {ui->actionDocument_Only, ui->actionPages, ui->actionBookmarks, ui->actionAttachment,
                                ui->actionSearch, ui->actionObject_TreeView, ui->actionSignatures, ui->actionLayers}) {
            action->setCheckable(true);
            action->setChecked(action == chosen);
        }
    };
    for (const auto& entry : panelActions) {
        QAction* action = ui->Action(entry.first);
        const int number = entry.second;
        if (number == 3)
            continue;
        ActionRegistry::Register(window, entry.first, &ActionRegistry::AlwaysEnabled,
                                 [tabs, action, number, checkOnly] {
                                     checkOnly(action);
                                     if (DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage()))
                                         panels->OpenLeftTab(number);
                                 });
    }
    auto openSearch = [tabs, ui, checkOnly](bool redaction) {
        checkOnly(ui->actionSearch);
        if (DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage()))
            panels->ShowSearchPanel(redaction);
    };
    ActionRegistry::Register(window, WindowAction::actionFind, &EnablingRules::Find,
                             [openSearch] { openSearch(false); });
    ActionRegistry::Register(window, WindowAction::actionSearch, &ActionRegistry::AlwaysEnabled,
                             [openSearch] { openSearch(false); });
    ActionRegistry::Register(window, WindowAction::actionSearch_and_Redact, &EnablingRules::Modify,
                             [openSearch] { openSearch(true); });

    // The object tree lists what the new edit mode works on; the window has switched the mode
    // by the time these run.
    for (WindowAction mode :
         {WindowAction::actionEdit_Document, WindowAction::actionEdit_Text, WindowAction::actionEdit_Images,
          WindowAction::actionEdit_Vector_Images, WindowAction::actionEdit_Forms,
          WindowAction::actionEdit_Forms_2, WindowAction::actionHand_Tool, WindowAction::actionSelect_Text,
          WindowAction::actionTake_Snapshot})
        ActionRegistry::Register(window, mode, nullptr, onCurrent(&DocumentPanels::EditModeChanged));

    // Page thumbnails grow and shrink in steps; the View menu offers only the steps left.
    auto resizeThumbnails = [tabs](bool enlarge) {
        if (DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage()))
            panels->Thumbnails()->ChangeThumbnailsSize(enlarge);
    };
    auto canResize = [tabs](bool enlarge) {
        return [tabs, enlarge](const MainWindow*) {
            DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage());
            QThumbnailsList* list = panels ? panels->Thumbnails() : nullptr;
            if (!list)
                return false;
            return enlarge ? list->CellSize() < list->MaximumCellSize()
                           : list->CellSize() > list->MinimumCellSize();
        };
    };
    ActionRegistry::Register(window, WindowAction::actionEnlarge_Page_Thumbnails, canResize(true),
                             [resizeThumbnails] { resizeThumbnails(true); });
    ActionRegistry::Register(window, WindowAction::actionReduce_Page_Thumbnails, canResize(false),
                             [resizeThumbnails] { resizeThumbnails(false); });
    QObject::connect(ui->menuView, &QMenu::aboutToShow, window, [window, ui] {
        ui->actionEnlarge_Page_Thumbnails->setEnabled(
            ActionRegistry::IsEnabled(window, WindowAction::actionEnlarge_Page_Thumbnails));
        ui->actionReduce_Page_Thumbnails->setEnabled(
            ActionRegistry::IsEnabled(window, WindowAction::actionReduce_Page_Thumbnails));
    });

    // Show Comments List: the object tree lists the comments in the hand mode; a second choice
    // closes it again.
    ActionRegistry::Register(window, WindowAction::actionShow_Comments_List, &EnablingRules::Annotate,
                             [window, tabs, checkOnly, ui] {
                                 ActionRegistry::Run(window, WindowAction::actionHand_Tool);
                                 DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage());
                                 if (!panels)
                                     return;
                                 if (panels->IsCommentsListShown()) {
                                     panels->CloseLeftPanel();
                                 } else {
                                     checkOnly(ui->actionObject_TreeView);
                                     panels->OpenLeftTab(4);
                                     panels->EditModeChanged();
                                 }
                             });

    // Replace Pages of the thumbnails' menu is the window's command on the current document.
    ThumbnailPages::SetReplacePagesCommand([ui] { ui->actionReplace_Pages->trigger(); });

    InstallFindBox(window);
}
