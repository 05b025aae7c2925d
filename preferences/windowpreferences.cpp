/*
 * Ties the main window to its toolbars, the settings store and the preferences and about dialogs.
 * Install creates the host and calls BuildToolbars, which sets toolbars_; nearly all other methods
 * work on that object and need it to exist. Building runs in a fixed direction: titles and
 * catalogue, then actions, menus and choices, then the layout, and finally the find box. After
 * that the window reports document and editing state through this class, while chosen tools,
 * toolbar layout and visibility are written back to the settings for the next start.
 */
#include "preferences/windowpreferences.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>

#include "app/settings/globalsettings.h"
#include "app/startup/translations.h"
#include "app/util/files.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "preferences/aboutdialog.h"
#include "preferences/mainoptionsdialog.h"
#include "preferences/toolbarcatalogue.h"
#include "preferences/toolbarsettings.h"

namespace {

// One runner for the whole process, created empty at first use. Empty means that dialogs run
// modally with exec.
WindowPreferences::DialogRunner& Runner() {
    static WindowPreferences::DialogRunner runner;
    return runner;
}

// Also shared by the whole process; while it is empty, the restart notice appears as a message
// box.
WindowPreferences::RestartNotice& Notice() {
    static WindowPreferences::RestartNotice notice;
    return notice;
}

// BuildToolbars reads and SaveToolbars writes the visibility under this prefix plus the sanitized
// toolbar name; both have to form the key in the same way.
const QString kStatusGroup = QStringLiteral("toolbar_status/");

// The catalogue ids that stand for one of the window's actions.
const QList<QPair<const char*, WindowAction>>& ActionIds() {
    // The left column is the id under which RegisterActions files the action, so it has to match
    // the id used to place the item. Composite ids such as "new" or "align_button" are missing
    // here because their widgets come from factories.
    static const QList<QPair<const char*, WindowAction>> table = {
        {"save", WindowAction::actionSave},
        {"save_as", WindowAction::actionSave_As},
        {"email_delivery", WindowAction::actionEmail},
        {"print", WindowAction::actionPrint},
        {"system_print", WindowAction::actionSystemPrint},
        {"cut", WindowAction::actionCut},
        {"copy", WindowAction::actionCopy},
        {"paste", WindowAction::actionPaste},
        {"delete", WindowAction::actionDelete_Object},
        {"undo", WindowAction::actionUndo},
        {"redo", WindowAction::actionRedo},
        {"align_left", WindowAction::actionAlign_Left},
        {"align_right", WindowAction::actionAlign_Right},
        {"align_top", WindowAction::actionAlign_Top},
        {"align_bottom", WindowAction::actionAlign_Bottom},
        {"align_center_horizontal", WindowAction::actionAlign_Center_Horizontal},
        {"align_center_vertical", WindowAction::actionAlign_Center_Vertical},
        {"send_to_back", WindowAction::actionSend_to_Back},
        {"send_backward", WindowAction::actionSend_Backward},
        {"bring_forward", WindowAction::actionBring_Forward},
        {"bring_to_front", WindowAction::actionBring_to_Front},
        {"grid", WindowAction::actionGrid},
        {"snap_to_grid", WindowAction::actionSnap_to_Grid},
        {"previous_view", WindowAction::actionPrevious_View},
        {"next_view", WindowAction::actionNext_View},
        {"previous_page", WindowAction::actionPrevious_Page},
        {"next_page", WindowAction::actionNext_Page},
        {"zoom_out", WindowAction::actionZoom_Out},
        {"actual_size", WindowAction::actionActual_Size},
        {"zoom_in", WindowAction::actionZoom_In},
        {"fit_page", WindowAction::actionFit_Page},
        {"fit_width", WindowAction::actionFit_Width},
        {"continuous_page", WindowAction::actionContinuous},
        {"facing_pages", WindowAction::actionFacing_Pages},
        {"rotate_counterclockwise", WindowAction::actionRotate_Counterclockwise_90_degrees},
        {"rotate_clockwise", WindowAction::actionRotate_Clockwise_90_degrees},
        {"edit_document", WindowAction::actionEdit_Document},
        {"edit_text", WindowAction::actionEdit_Text},
        {"edit_images", WindowAction::actionEdit_Images},
        {"edit_vector_images", WindowAction::actionEdit_Vector_Images},
        {"edit_forms", WindowAction::actionEdit_Forms},
        {"hand_tool", WindowAction::actionHand_Tool},
        {"select_text", WindowAction::actionSelect_Text},
        {"take_snapshot", WindowAction::actionTake_Snapshot},
        {"insert_link", WindowAction::actionAdd_Link},
        {"button", WindowAction::actionAdd_Button},
        {"check_box", WindowAction::actionAdd_Check_box},
        {"combo_box", WindowAction::actionAdd_Combo_box},
        {"text_field", WindowAction::actionAdd_Edit_Box},
        {"list_box", WindowAction::actionAdd_List_box},
        {"radio_button", WindowAction::actionAdd_Radio_button},
        {"signature", WindowAction::actionAdd_Signature},
        {"insert_formatted_text", WindowAction::actionAdd_RTF},
        {"insert_text", WindowAction::actionAdd_Text},
        {"insert_image", WindowAction::actionAdd_Image},
        {"line", WindowAction::actionAdd_Line},
        {"rectangle", WindowAction::actionAdd_Rectangle},
        {"ellipse", WindowAction::actionAdd_Ellipse},
        {"pencil", WindowAction::actionAdd_Pencil},
        {"sticky_note", WindowAction::actionAdd_Sticky_Note},
        {"attach_file_comment", WindowAction::actionAttach_File_Comment},
        {"typewriter", WindowAction::actionTypewriter_Comment},
        {"callout", WindowAction::actionCallout_Comment},
        {"mark_redaction", WindowAction::actionMark_for_Redaction},
        {"search_redact", WindowAction::actionSearch_and_Redact},
        {"apply_redaction", WindowAction::actionApply_Redaction},
        {"insert_blank_pages", WindowAction::actionInsert_a_Blank_Pages},
        {"delete_pages", WindowAction::actionDelete_Pages},
        {"crop_pages", WindowAction::actionCrop_Pages},
        {"page_layout", WindowAction::actionPage_layout},
        {"rotate_pages", WindowAction::actionRotate_Pages},
        {"extract_pages", WindowAction::actionExtract_Pages_to_PDF},
        {"insert_pages", WindowAction::actionImport_Pages_from_Files},
        {"document_actions", WindowAction::actionDocument_Actions},
        {"document_js", WindowAction::actionDocument_JavaScript},
        {"page_properties", WindowAction::actionPage_Properties},
        {"ocr", WindowAction::actionOCR},
    };
    return table;
}

}  // namespace

// The runner is given the settings dialog and returns its result code. An empty function brings
// back the normal modal run.
void WindowPreferences::SetDialogRunner(DialogRunner runner) {
    Runner() = std::move(runner);
}

void WindowPreferences::SetRestartNotice(RestartNotice notice) {
    Notice() = std::move(notice);
}

QString WindowPreferences::RestartText() {
    return QObject::tr("It's required to restart the program so the changes take effect.");
}

// The entry point: the constructor alone leaves the host without toolbars. The host is a child of
// the window, so the returned pointer must not outlive the window. The window already knows its
// host while BuildToolbars runs.
WindowPreferences* WindowPreferences::Install(MainWindow* window) {
    auto* host = new WindowPreferences(window);
    window->SetPreferencesHost(host);
    host->BuildToolbars();
    return host;
}

WindowPreferences::WindowPreferences(MainWindow* window) : QObject(window), window_(window) {}

// Detaches only while this object is still the window's host, so one installed in the meantime
// keeps its place. toolbars_ is a child of the window and is not deleted here.
WindowPreferences::~WindowPreferences() {
    if (window_ && window_->GetPreferencesHost() == this) {
        window_->SetPreferencesHost(nullptr);
        // The find box is withdrawn only if it is still these toolbars; one set by someone else
        // stays.
        if (window_->GetFindBox() == toolbars_)
            window_->SetFindBox(nullptr);
    }
}

// Needs toolbars_ to be set and has to run before a layout is created or loaded, because placed
// items are looked up by the ids registered here. Ids whose action the form does not provide are
// left out.
void WindowPreferences::RegisterActions() {
    Ui_MainWindow* ui = window_->Form();
    for (const auto& row : ActionIds())
        if (QAction* action = ui->Action(row.second))
            toolbars_->RegisterAction(action, QLatin1String(row.first));
    // Header and Footer, Watermark and Background: an action of their own that adds, with a
    // menu holding the removal.
    const QList<std::tuple<const char*, QAction*, QAction*, QString>> decorations = {
        {"header_footer", ui->actionAddHeader, ui->actionDeleteHeader, QObject::tr("Header and Footer")},
        {"watermark", ui->actionAddWatermark, ui->actionDeleteWatermark, QObject::tr("Watermark")},
        {"background", ui->actionAddBackground, ui->actionDeleteBackground, QObject::tr("Background")}};
    for (const auto& [id, add, remove, title] : decorations) {
        // Action and menu are children of the window because neither setMenu nor adding the
        // removal action passes on ownership.
        auto* action = new QAction(title, window_);
        action->setObjectName(QStringLiteral("toolbar_") + QLatin1String(id));
        action->setIcon(add->icon());
        auto* menu = new QMenu(window_);
        menu->addAction(remove);
        action->setMenu(menu);
        // Goes one way: the toolbar action triggers the form's action, so the command itself stays
        // in one place.
        connect(action, &QAction::triggered, add, &QAction::trigger);
        // changed is emitted for a change of any property, but only the enabled state is taken
        // over; text and icon stay as set here.
        connect(add, &QAction::changed, action, [action, add] { action->setEnabled(add->isEnabled()); });
        // The signal reports later changes only, so the present state has to be copied once.
        action->setEnabled(add->isEnabled());
        toolbars_->RegisterAction(action, QLatin1String(id));
    }
}

// Sets up the toolbars in dependency order. The factories read menus, choices and remembered tools
// when they make a widget, so all of these are in place before the layout at the end creates the
// first one.
void WindowPreferences::BuildToolbars() {
    InitToolbarItemTitles();
    InitToolbarCatalogue();
    GlobalSettings* s = GlobalSettings::Instance();
    // A key that was never stored gives 0, the first choice of its button.
    auto last = [s](const char* key) { return s->Value(QLatin1String(key), 0).toInt(); };
    // The seven values are all plain ints, so a wrong order would still compile. The constructor
    // expects new, align, draw, measurement, markup, move, edit; "last_action_drawtext" is the
    // markup value and belongs to "highlight_text".
    toolbars_ = new ToolBarSettings(last("last_action_new"), last("last_action_align"), last("last_action_draw"),
                                    last("last_action_measurement"), last("last_action_drawtext"),
                                    last("last_action_move"), last("last_action_edit"), window_);
    toolbars_->InitItemIcons();
    Ui_MainWindow* ui = window_->Form();
    toolbars_->SetMainWindow(window_);
    // Must come before the "toolbars" button gets its menu further down, because that is read back
    // through ToolbarMenu().
    toolbars_->SetToolbarMenu(window_->ToolbarsMenu());
    RegisterActions();

    // The split buttons: their menus and the tools they can show, in the window's numbering.
    auto* moveMenu = new QMenu(window_);
    // The order is the numbering that gets stored: 0 Send to Back, 1 Bring to Front, 2 Send
    // Backward, 3 Bring Forward. Reordering would make an index saved earlier show another tool,
    // and ConnectToolbars repeats the same order.
    moveMenu->addActions({ui->actionSend_to_Back, ui->actionBring_to_Front, ui->actionSend_Backward,
                          ui->actionBring_Forward});
    auto* editMenu = new QMenu(window_);
    // Here too the position is the stored number, from 0 for Edit Document to 4 for Edit Forms.
    editMenu->addActions({ui->actionEdit_Document, ui->actionEdit_Text, ui->actionEdit_Images,
                          ui->actionEdit_Vector_Images, ui->actionEdit_Forms});
    QMenu* newMenu = ui->menuNew;
    toolbars_->SetMenu(QStringLiteral("new"), newMenu);
    // The third choice, From Scanner, has index 2, the highest value the constructor of
    // ToolBarSettings accepts for "new".
    toolbars_->SetChoices(QStringLiteral("new"), {ui->actionNew, ui->actionFrom_Files, ui->actionFrom_Scanner});
    toolbars_->SetMenu(QStringLiteral("open"), window_->RecentFilesMenu());
    // A single choice: the "open" factory takes index 0 for its click and its tooltip, while the
    // menu holds the recent files.
    toolbars_->SetChoices(QStringLiteral("open"), {ui->actionOpen});
    toolbars_->SetMenu(QStringLiteral("align_button"), ui->menuAlign_Objects);
    toolbars_->SetChoices(QStringLiteral("align_button"),
                          {ui->actionAlign_Left, ui->actionAlign_Right, ui->actionAlign_Top, ui->actionAlign_Bottom,
                           ui->actionAlign_Center_Horizontal, ui->actionAlign_Center_Vertical});
    toolbars_->SetMenu(QStringLiteral("move_button"), moveMenu);
    toolbars_->SetChoices(QStringLiteral("move_button"), moveMenu->actions());
    toolbars_->SetMenu(QStringLiteral("draw_comment"), ui->menuDrawingComments);
    // With 3 stored in "last_action_draw", for example, the button starts with the ellipse tool.
    toolbars_->SetChoices(QStringLiteral("draw_comment"),
                          {ui->actionLine_comment, ui->actionArrow_comment, ui->actionRectangle_comment,
                           ui->actionEllipse_comment, ui->actionPencil_comment, ui->actionBrush_comment,
                           ui->actionPolygon_comment, ui->actionCloud_comment});
    toolbars_->SetMenu(QStringLiteral("highlight_text"), window_->CommentTextMenu());
    toolbars_->SetChoices(QStringLiteral("highlight_text"),
                          {ui->actionHighlight_Text, ui->actionStrikeout_Text, ui->actionUnderline_Text});
    toolbars_->SetMenu(QStringLiteral("measurement_comment"), ui->menuMeasurements);
    toolbars_->SetChoices(QStringLiteral("measurement_comment"),
                          {ui->actionDistance_tool, ui->actionPerimeter_tool, ui->actionArea_tool});
    toolbars_->SetMenu(QStringLiteral("edit_tools"), editMenu);
    toolbars_->SetChoices(QStringLiteral("edit_tools"), editMenu->actions());
    // No choices are set for "label", because MakeChoiceButton reads the entries of this menu
    // directly.
    toolbars_->SetMenu(QStringLiteral("label"), ui->menuCommentLabel);
    // This and the next three ids get a menu only; their buttons have no tool of their own and
    // open it at once.
    toolbars_->SetMenu(QStringLiteral("button_stamp"), window_->StampMenu());
    toolbars_->SetMenu(QStringLiteral("button_show"), window_->CommentViewMenu());
    toolbars_->SetMenu(QStringLiteral("button_place_initials"), window_->InitialsMenu());
    toolbars_->SetMenu(QStringLiteral("toolbars"), toolbars_->ToolbarMenu());
    toolbars_->SetActionActualSize(ui->actionActual_Size);
    ConnectToolbars();

    // A layout is built from "Maximum tools" at a first start, after an upgrade from a version
    // that stored none, and whenever no layout was ever stored; a stored empty one stays empty.
    if (GlobalSettings::GetMainVersion(s) < 5901 || !AbstractToolbarSettings::HasStoredLayout()) {
        // CreateMaximumTools adds to what is there, so the start has to be empty or toolbars would
        // appear twice.
        toolbars_->RemoveAllToolbars();
        toolbars_->CreateMaximumTools();
        // Taken after the toolbars exist, so that the saved window state includes them.
        GlobalSettings::SetGeometryToolBars(s, window_->saveState(0));
        // Stored at once, so that HasStoredLayout finds a layout at the next start even if nothing
        // else saves one.
        toolbars_->SaveLayout();
    } else {
        toolbars_->LoadLayout();
        for (const QString& name : toolbars_->ToolbarNames()) {
            // A toolbar without a stored visibility counts as visible.
            const QVariant visible = s->Value(kStatusGroup + SanitizeSettingsKeyPart(name), true);
            if (!visible.toBool())
                toolbars_->HideToolbar(name);
        }
    }
    // The toolbars' find field takes the place of the side panels' stand-in find bar.
    if (auto* standIn = window_->findChild<QToolBar*>(QStringLiteral("findToolBar")))
        delete standIn;
    // From now on the window's search asks these toolbars, which answer with the field Return was
    // pressed in last, or else with the first one placed.
    window_->SetFindBox(toolbars_);
}

// Connects to toolbars_ and to the window's actions, never to single widgets. Toolbars can
// therefore be removed and rebuilt, as ResetToolbars does, without connecting anything again.
void WindowPreferences::ConnectToolbars() {
    connect(toolbars_, &ToolBarSettings::EnterPressed, window_, &MainWindow::Spin_enterPressed);
    connect(toolbars_, &ToolBarSettings::currentIndexChanged, window_, &MainWindow::zoom_currentIndexChanged);
    connect(toolbars_, &ToolBarSettings::returnPressed, window_, &MainWindow::FindReturnPressed);
    // A tool chosen from a menu becomes the one its split buttons show and remember.
    const QList<QPair<QString, const char*>> remembered = {
        {QStringLiteral("new"), "last_action_new"},
        {QStringLiteral("align_button"), "last_action_align"},
        {QStringLiteral("move_button"), "last_action_move"},
        {QStringLiteral("draw_comment"), "last_action_draw"},
        {QStringLiteral("highlight_text"), "last_action_drawtext"},
        {QStringLiteral("measurement_comment"), "last_action_measurement"},
        {QStringLiteral("edit_tools"), "last_action_edit"}};
    Ui_MainWindow* ui = window_->Form();
    // These lists must match the ones given to SetChoices in BuildToolbars, in content and order.
    // The loop below stores the position from here, while SetItemState looks the action up in the
    // other list; a difference would make the remembered and the saved index disagree.
    const QMap<QString, QList<QAction*>> choices = {
        {QStringLiteral("new"), {ui->actionNew, ui->actionFrom_Files, ui->actionFrom_Scanner}},
        {QStringLiteral("align_button"),
         {ui->actionAlign_Left, ui->actionAlign_Right, ui->actionAlign_Top, ui->actionAlign_Bottom,
          ui->actionAlign_Center_Horizontal, ui->actionAlign_Center_Vertical}},
        {QStringLiteral("move_button"),
         {ui->actionSend_to_Back, ui->actionBring_to_Front, ui->actionSend_Backward, ui->actionBring_Forward}},
        {QStringLiteral("draw_comment"),
         {ui->actionLine_comment, ui->actionArrow_comment, ui->actionRectangle_comment, ui->actionEllipse_comment,
          ui->actionPencil_comment, ui->actionBrush_comment, ui->actionPolygon_comment, ui->actionCloud_comment}},
        {QStringLiteral("highlight_text"), {ui->actionHighlight_Text, ui->actionStrikeout_Text, ui->actionUnderline_Text}},
        {QStringLiteral("measurement_comment"), {ui->actionDistance_tool, ui->actionPerimeter_tool, ui->actionArea_tool}},
        {QStringLiteral("edit_tools"),
         {ui->actionEdit_Document, ui->actionEdit_Text, ui->actionEdit_Images, ui->actionEdit_Vector_Images,
          ui->actionEdit_Forms}}};
    for (const auto& [id, key] : remembered) {
        const QList<QAction*> actions = choices.value(id);
        for (int i = 0; i < actions.size(); ++i) {
            QAction* action = actions.at(i);
            // Copies are needed because a lambda cannot capture the names of a structured binding
            // before C++20, and because the loop variables are gone when the signal arrives.
            const QString itemId = id;
            const QString settingsKey = QLatin1String(key);
            // Choosing the area tool, third in its list, copies it to each placed measurement
            // button, sets the remembered index to 2 and writes 2 to "last_action_measurement".
            // The next start passes that 2 to the ToolBarSettings constructor. triggered also
            // covers shortcuts, not just the menu.
            connect(action, &QAction::triggered, toolbars_, [this, itemId, settingsKey, action, i] {
                toolbars_->SetItemState(itemId, action);
                GlobalSettings::Instance()->SetValue(settingsKey, i);
            });
            // Checkable tools: their button shows whether one of its tools is on.
            if (action->isCheckable())
                connect(action, &QAction::toggled, toolbars_, [this, itemId, actions] {
                    // The whole group is checked, not just the action that changed: when one tool
                    // goes off while another of the group is on, the button has to stay checked.
                    bool on = false;
                    for (QAction* a : actions)
                        on = on || a->isChecked();
                    toolbars_->SetItemChecked(itemId, on);
                });
        }
    }
    // The labels have no fixed list, so the position is looked up in the menu when an entry is
    // chosen. An action that is not directly in this menu, such as one from a submenu, gives -1
    // and is ignored.
    connect(ui->menuCommentLabel, &QMenu::triggered, toolbars_, [this](QAction* action) {
        const int index = window_->Form()->menuCommentLabel->actions().indexOf(action);
        if (index >= 0)
            toolbars_->SetCurrentLabelIndex(index);
    });
}

// Passes the document's state to the placed widgets. toolbars_ also keeps each value, so items
// placed later start with the same page, page count and zoom. SetZoomText may check or uncheck the
// actual size action as well.
void WindowPreferences::ShowDocumentState(const QString& zoomText, const QString& pageCountText, int page,
                                          bool documentShown) {
    toolbars_->SetZoomComboEnabled(documentShown);
    toolbars_->SetPageCounterEnabled(documentShown);
    toolbars_->SetPageCountText(pageCountText);
    toolbars_->SetCurrentPage(page);
    toolbars_->SetZoomText(zoomText);
}

void WindowPreferences::SetEditingAllowed(bool allowed) {
    // This flag serves buttons made later; the loop below is what changes the ones already placed.
    toolbars_->SetEditingAllowed(allowed);
    // These are exactly the ids whose factories ask for the editing state. A new factory of that
    // kind needs its id here as well.
    for (const char* id : {"draw_comment", "highlight_text", "measurement_comment", "edit_tools", "label",
                           "button_stamp", "button_show", "button_place_initials"})
        toolbars_->SetItemEnabled(QLatin1String(id), allowed);
}

// Layout and visibility are stored separately, and BuildToolbars reads both back: the layout
// first, then one flag for each toolbar.
void WindowPreferences::SaveToolbars() {
    toolbars_->SaveLayout();
    GlobalSettings* s = GlobalSettings::Instance();
    // isHidden is asked and not isVisible, because a toolbar also counts as not visible while its
    // window is not shown. Such a toolbar would otherwise be saved as switched off. Entries whose
    // toolbar is already gone are skipped.
    for (ToolBarData* data : toolbars_->Toolbars())
        if (data->ToolBar())
            s->SetValue(kStatusGroup + SanitizeSettingsKeyPart(data->Name()), !data->ToolBar()->isHidden());
}

// Hides the toolbars for a time and later shows just those that were showing, so one the user had
// switched off stays off. The calls should alternate: a second hide in a row starts a new list and
// finds no visible toolbar to put in it.
void WindowPreferences::SetToolbarsHidden(bool hidden) {
    if (hidden) {
        hiddenForFullScreen_.clear();
        for (ToolBarData* data : toolbars_->Toolbars())
            if (data->ToolBar() && !data->ToolBar()->isHidden())
                hiddenForFullScreen_ << data->Name();
        toolbars_->HideAllToolbars();
    } else {
        // Names are kept instead of pointers, so a toolbar removed in the meantime is simply not
        // found and is passed over.
        for (const QString& name : hiddenForFullScreen_)
            if (QToolBar* toolbar = toolbars_->ToolbarByName(name))
                toolbar->show();
        hiddenForFullScreen_.clear();
    }
}

// Replaces all toolbars by one of the two built-in layouts. They have to be removed first because
// the create calls only add. The result is not stored here; that takes a call of SaveToolbars.
void WindowPreferences::ResetToolbars(bool maximum) {
    toolbars_->RemoveAllToolbars();
    if (maximum)
        toolbars_->CreateMaximumTools();
    else
        toolbars_->CreateMinimumTools();
    // The new widgets start with the current document's page, zoom and find state.
    window_->changePage();
}

// Repeats the first two steps of BuildToolbars in the same order, so that titles and catalogue
// take up the language now loaded. Widgets already placed are not made anew.
void WindowPreferences::RebuildTitles() {
    InitToolbarItemTitles();
    InitToolbarCatalogue();
}

// Runs the settings dialog and applies its outcome. The dialog is kept after it closes, so that
// LastDialog can return it, and is deleted when the next one is opened.
void WindowPreferences::OpenSettingsDialog(int page) {
    window_->StorePreferences();
    // Deleting null is harmless, so the first call needs no test.
    delete dialog_;
    dialog_ = new MainOptionsDialog(window_);
    dialog_->SetToolbarSettings(toolbars_);
    dialog_->AddShortcutMenus(window_);
    dialog_->SetFontLists(window_->InstalledFonts());
    dialog_->HideUpdatePage(GlobalSettings::GetCheckUpdatesAllowed(GlobalSettings::Instance()));
    // A negative page leaves the dialog on the page it opens with.
    if (page >= 0)
        dialog_->ShowPage(page);
    // An installed runner takes the place of exec, and its return value is compared with
    // QDialog::Accepted in the same way.
    const int result = Runner() ? Runner()(dialog_) : dialog_->exec();
    // The dialog runs an event loop of its own, in which the window can be destroyed along with
    // its child dialog. The tracked pointer is then null, and nothing after this point may be
    // touched.
    if (!dialog_)
        return;
    if (result == QDialog::Accepted) {
        window_->ApplyAcceptedPreferences();
        window_->ApplyKeyboardShortcuts(false);
        if (dialog_->IsLanguageChanged()) {
            // The new translation must be loaded before the titles are rebuilt, or they would be
            // read in the old language.
            ReloadTranslation(GlobalSettings::GetLang(GlobalSettings::Instance()), window_->AppFolder());
            RebuildTitles();
        }
    }
    // Tested outside the accepted branch, so the notice also appears after a cancelled dialog if
    // it reports that a restart is needed.
    if (dialog_->IsRestartRequired()) {
        if (Notice())
            Notice()(window_, RestartText());
        else
            QMessageBox::information(window_, QString(), RestartText());
    }
}

// The dialog lives on the stack. With a runner installed it is only shown, without waiting, and is
// destroyed when this method returns; the runner itself is not called. Otherwise exec blocks until
// the user closes it.
void WindowPreferences::OpenAboutDialog() {
    AboutDialog dialog(window_, window_->AppStyle() == QLatin1String("Dark"));
    dialog.FillInfo(GlobalSettings::GetLang(GlobalSettings::Instance()));
    if (Runner())
        dialog.show();
    else
        dialog.exec();
}

// Returns the settings dialog opened last, even after it was closed, or null if there was none or
// it has been destroyed. The pointer is valid only until the next OpenSettingsDialog.
MainOptionsDialog* WindowPreferences::LastDialog() const {
    return dialog_.data();
}
