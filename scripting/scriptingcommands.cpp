/*
 * Connects the scripting dialogs and the JavaScript console to the main window.
 * AttachScriptingCommands registers the menu actions and the hooks for thumbnails and bookmarks;
 * most commands take the current tab, run a modal dialog on its document and, if it was accepted,
 * mark the document modified. There is at most one console for each window, stored as a property
 * of the window and created when its action first runs. Tab changes bind it to the current
 * document and connect the script requests of newly opened ones.
 */
#include "scripting/scriptingcommands.h"

#include <QAction>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include "document/qpdfdocument.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "model/pdfbookmark.h"
#include "panels/documentpanels.h"
#include "panels/thumbnailpages.h"
#include "scripting/bookmarkproperties.h"
#include "scripting/edittaborderdlg.h"
#include "scripting/javascriptconsoledlg.h"
#include "scripting/jsedit.h"
#include "scripting/pagepropertiesdlg.h"
#include "scripting/scriptdialogs.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

// Keys of dynamic Qt properties: the first is set on the window and holds its console, the second
// is set on a document once its signals are connected.
const char kConsoleProperty[] = "pardeelJavaScriptConsole";
const char kConsoleConnected[] = "pardeelConsoleConnected";

// A changed document: marked modified and the views told.
void DocumentChanged(QTabPage* tab) {
    tab->Document()->SetModified(true);
    tab->ChangePage();
}

// The engine's page view of a page rebuilds its annotation list from the page.
void ReloadPageAnnotations(QPDFDocument* document, int index) {
    // The form handle is the engine's environment behind an opaque type. Any link from there to
    // the page view may be missing; the list is then not reloaded, but the views are still
    // updated.
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(document->GetFormHandle());
    CPDFSDK_Document* sdk = env ? env->GetSDKDocument() : nullptr;
    if (CPDFSDK_PageView* view = sdk ? sdk->GetPageViewByIndex(index) : nullptr)
        view->LoadPageViewAnnotations();
    document->UpdatePageViews(QRectF());
    document->update();
}

// The console follows the window's current tab.
void BindConsole(MainWindow* window) {
    // Passes false so that switching tabs does not create a console nobody asked for. Without a
    // current tab the console is given a null document.
    JavaScriptConsoleDlg* console = ScriptingCommands::Console(window, false);
    QTabPage* tab = window->DocTab()->CurrentPage();
    if (console)
        console->SetDocument(tab ? tab->Document() : nullptr);
}

// A tab's script console requests reach the window's console.
void ConnectConsoleRequests(MainWindow* window, QTabPage* tab) {
    QPDFDocument* document = tab ? tab->Document() : nullptr;
    // This runs for every tab at each tab change. Without the flag on the document the signals
    // would be connected again each time and one printed line would appear several times.
    if (!document || document->property(kConsoleConnected).toBool())
        return;
    document->setProperty(kConsoleConnected, true);
    // The console is looked up when the signal arrives, not when it is connected, so one opened
    // later still receives text. Lines printed while there is none are dropped.
    QObject::connect(document, &QPDFDocument::JSPrintLn, window, [window](const QString& text) {
        if (JavaScriptConsoleDlg* console = ScriptingCommands::Console(window, false))
            console->Append(text);
    });
    QObject::connect(document, &QPDFDocument::JSConsoleClear, window, [window] {
        if (JavaScriptConsoleDlg* console = ScriptingCommands::Console(window, false))
            console->pbClear();
    });
    // Unlike the other requests, this one goes through the menu action, which creates the console
    // if needed and brings it to the front.
    QObject::connect(document, &QPDFDocument::JSConsoleShow, window, [window] {
        if (window->DocTab()->CurrentPage())
            window->Form()->actionJavaScript_Console->trigger();
    });
    QObject::connect(document, &QPDFDocument::JSConsoleHide, window, [window] {
        if (JavaScriptConsoleDlg* console = ScriptingCommands::Console(window, false))
            console->hide();
    });
}

}  // namespace

namespace ScriptingCommands {

// Turns the view's page id into a page index and then into the object number of that page's
// dictionary. If the page at index 3 is object 27, the result names 27; a page that cannot be
// found gives -1.
dest_t CurrentView(QTabPage* tab) {
    dest_t view = tab->GetCurrentViewDest();
    QPDFDocument* controller = tab->Document();
    CPDF_Document* document = controller->GetCPDFDocument();
    const int index = controller->FindPageById(view.pageId);
    CPDF_Dictionary* page = document && index >= 0 ? document->GetPage(index) : nullptr;
    // Actions name their page by its object.
    view.pageId = page ? int(page->GetObjNum()) : -1;
    return view;
}

JavaScriptConsoleDlg* Console(MainWindow* window, bool create) {
    // With create false this is a plain lookup that returns null while no console exists, so
    // callers have to test the result.
    auto* console = window->property(kConsoleProperty).value<QObject*>();
    if (console || !create)
        return qobject_cast<JavaScriptConsoleDlg*>(console);
    // It has no parent, which makes it a separate top-level window but also means that Qt does not
    // delete it along with the main window. The connection to destroyed below does that.
    auto* made = new JavaScriptConsoleDlg(nullptr);
    // Closing the console hands the keyboard back to the window.
    QObject::connect(made, &JavaScriptConsoleDlg::ExitDialog, window, [window] { window->activateWindow(); });
    // The console does not keep the program running once the window has closed, and goes with it.
    made->setAttribute(Qt::WA_QuitOnClose, false);
    // The console is the context object too, so the connection disappears if the console is
    // deleted first and it cannot be deleted twice.
    QObject::connect(window, &QObject::destroyed, made, [made] { delete made; });
    // Must come before BindConsole, which finds the console through this property; otherwise the
    // new console would start without a document.
    window->setProperty(kConsoleProperty, QVariant::fromValue<QObject*>(made));
    BindConsole(window);
    return made;
}

// A document dialog over the tab's document; accepted means changed.
template <typename Dialog>
void RunDocumentDialog(QTabPage* tab) {
    CPDF_Document* document = tab ? tab->Document()->GetCPDFDocument() : nullptr;
    if (!document)
        return;
    Dialog dialog(tab);
    dialog.SetDocument(document);
    // Relies on the dialogs rejecting themselves when OK is pressed with nothing changed, so that
    // such a run does not mark the document modified.
    if (dialog.exec() == QDialog::Accepted)
        DocumentChanged(tab);
}

void DocumentJavaScript(QTabPage* tab) {
    RunDocumentDialog<JavaScriptDocumentDlg>(tab);
}

void DocumentActions(QTabPage* tab) {
    RunDocumentDialog<ActionDocummentDlg>(tab);
}

// The page dictionary of the tab's current page and its index.
CPDF_Dictionary* CurrentPageDict(QTabPage* tab, int* index) {
    // The index is set to -1 when there is no document, but it can be valid while the page is
    // null, so callers test the returned pointer.
    QPDFDocument* controller = tab ? tab->Document() : nullptr;
    CPDF_Document* document = controller ? controller->GetCPDFDocument() : nullptr;
    *index = controller ? controller->CurrentPage() : -1;
    return document && *index >= 0 ? document->GetPage(*index) : nullptr;
}

void EditTabOrder(QTabPage* tab) {
    int index = -1;
    CPDF_Dictionary* page = CurrentPageDict(tab, &index);
    if (!page)
        return;
    QPDFDocument* controller = tab->Document();
    EditTabOrderDlg dialog(tab);
    dialog.SetPage(controller->GetCPDFDocument(), page);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The order is applied only after the dialog has closed. If that fails the user gets a warning
    // and the document is not marked modified.
    if (!dialog.ApplyOrder()) {
        QMessageBox::warning(tab, QString(), EditTabOrderDlg::tr("Error"));
        return;
    }
    // The engine's page view keeps its own annotation list, so it has to be rebuilt from the page
    // before the new order can take effect there.
    ReloadPageAnnotations(controller, index);
    DocumentChanged(tab);
}

void ShowPageProperties(QTabPage* tab) {
    int index = -1;
    CPDF_Dictionary* page = CurrentPageDict(tab, &index);
    if (!page)
        return;
    PagePropertiesDlg dialog(tab);
    dialog.SetPage(tab->Document()->GetCPDFDocument(), page, tab->Document()->GetFilePath(), index);
    if (dialog.exec() == QDialog::Accepted)
        DocumentChanged(tab);
}

}  // namespace ScriptingCommands

void AttachScriptingCommands(MainWindow* window) {
    QDocTab* tabs = window->DocTab();
    Ui_MainWindow* ui = window->Form();
    // Wraps a command so that the tab is looked up when the action is triggered, not when it is
    // registered; with no tab open nothing happens. The pointers are captured by value because the
    // inner function outlives this one.
    auto onCurrent = [tabs](void (*command)(QTabPage*)) {
        return [tabs, command] {
            if (QTabPage* tab = tabs->CurrentPage())
                command(tab);
        };
    };
    ActionRegistry::Register(window, WindowAction::actionDocument_JavaScript, &EnablingRules::DocumentScripts,
                             onCurrent(&ScriptingCommands::DocumentJavaScript));
    ActionRegistry::Register(window, WindowAction::actionDocument_Actions, &EnablingRules::DocumentScripts,
                             onCurrent(&ScriptingCommands::DocumentActions));
    ActionRegistry::Register(window, WindowAction::actionEdit_Tab_Order, &EnablingRules::Document,
                             onCurrent(&ScriptingCommands::EditTabOrder));
    ActionRegistry::Register(window, WindowAction::actionPage_Properties, &EnablingRules::Modify,
                             onCurrent(&ScriptingCommands::ShowPageProperties));
    // Not wrapped by onCurrent, since it needs the window and not the tab. Binding again matters
    // for a console that already existed, as Console binds only a new one. The input gets the
    // focus last, once its window is shown and active.
    ActionRegistry::Register(window, WindowAction::actionJavaScript_Console,
                             &EnablingRules::JavaScriptConsole, [window, tabs] {
                                 if (!tabs->CurrentPage())
                                     return;
                                 JavaScriptConsoleDlg* console = ScriptingCommands::Console(window, true);
                                 BindConsole(window);
                                 console->show();
                                 console->raise();
                                 console->activateWindow();
                                 console->Input()->setFocus(Qt::ActiveWindowFocusReason);
                             });
    QObject::connect(tabs, &QTabWidget::currentChanged, window, [window, tabs] {
        // Goes through all tabs, not just the current one, so that a document in a background tab
        // can also reach the console.
        for (int i = 0; i < tabs->count(); ++i)
            ConnectConsoleRequests(window, tabs->PageAt(i));
        BindConsole(window);
    });
    ThumbnailPages::SetPagePropertiesCommand(&ScriptingCommands::ShowPageProperties);
    // The dialog edits the record through its pointer, and the result tells the panel whether it
    // was accepted. A document without a file path gets an empty folder instead of one derived
    // from an empty name.
    DocumentPanels::SetBookmarkPropertiesCommand([](QTabPage* tab, PDFBookmark& record, bool newBookmark) {
        CPDF_Document* document = tab->Document()->GetCPDFDocument();
        if (!document)
            return false;
        BookmarksDialogProp dialog(tab);
        const QString path = tab->GetFilePath();
        const QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
        if (newBookmark)
            dialog.SetNewBookmark(&record, document, ScriptingCommands::CurrentView(tab), folder);
        else
            dialog.SetBookmark(&record, document, ScriptingCommands::CurrentView(tab), folder);
        return dialog.exec() == QDialog::Accepted;
    });
}
