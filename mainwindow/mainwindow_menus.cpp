// The main window's menu completion, action icons, theme and preference members.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/palettes.h"
#include "app/theme/stylefusion.h"
#include "app/theme/stylewin.h"
#include "app/theme/thememanager.h"
#include "app/util/desktopopener.h"
#include "app/util/files.h"
#include "app/util/messagebox.h"
#include "app/util/notavailable.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/preferenceshost.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"

// Adds the entries that are built in code to the menus of the form. m_recentFilesMenu must exist
// before the call. The menus created here are used by SetActionIcons without a null check, so this
// has to run before it, and only once, as a second call would insert everything again.
void MainWindow::CompleteMenus() {
    // File: Recent Files before Sessions, and a separator before Save.
    ui->menuFile->insertMenu(ui->menuSessions->menuAction(), m_recentFilesMenu);
    ui->menuFile->insertSeparator(ui->actionSave);

    // View: the Toolbars menu (its toolbars are listed once the toolbars exist), then Statusbar.
    m_toolbarsMenu = new QMenu(tr("Toolbars"), this);
    m_toolbarsMenu->setObjectName(QStringLiteral("menuToolbars"));
    m_toolbarsMenu->addSeparator();
    m_toolbarsMenu->addAction(ui->action_Toolbar_Settings);
    QMenu* resetToolbars = m_toolbarsMenu->addMenu(tr("Reset toolbars"));
    resetToolbars->setObjectName(QStringLiteral("menuResetToolbars"));
    QAction* minimum = resetToolbars->addAction(tr("Minimum tools"));
    // The object name is more than a label: ApplyShortcutsToActions reaches this entry through the
    // View menu and looks up its stored shortcut by that name. After a rename, a shortcut stored
    // under the old name would no longer be found.
    minimum->setObjectName(QStringLiteral("actionMin_Toolbars"));
    connect(minimum, &QAction::triggered, this, [this] { ResetToolbarsAfterConfirmation(false); });
    QAction* maximum = resetToolbars->addAction(tr("Maximum tools"));
    maximum->setObjectName(QStringLiteral("actionMax_Toolbars"));
    connect(maximum, &QAction::triggered, this, [this] { ResetToolbarsAfterConfirmation(true); });
    ui->menuView->addMenu(m_toolbarsMenu);
    ui->menuView->addSeparator();
    ui->menuView->addAction(ui->actionStatusbar);

    // Objects: Formatted Text first, Place Initials last.
    ui->menuInsert->insertAction(ui->actionAdd_Text, ui->actionAdd_RTF);
    m_initialsMenu = new QMenu(tr("Place Initials"), this);
    m_initialsMenu->setObjectName(QStringLiteral("menuPlaceInitials"));
    ui->menuInsert->addMenu(m_initialsMenu);
    QAction* newInitials = m_initialsMenu->addAction(tr("Create New Initials"));
    newInitials->setObjectName(QStringLiteral("actionPlace_Initials"));
    // The action itself is captured so that its text is read at the moment of the click. The
    // pointer stays good, because the lambda runs only on a signal of that same action.
    connect(newInitials, &QAction::triggered, this,
            [this, newInitials] { ShowNotAvailableYet(this, newInitials->text(), LaterPart::Annotations); });
    QAction* initialsFolder = m_initialsMenu->addAction(tr("Open Containing Folder"));
    initialsFolder->setObjectName(QStringLiteral("actionOpenFolder_Initials"));
    connect(initialsFolder, &QAction::triggered, this, [this] {
        const QString folder = QFileInfo(InitialsFolder()).absoluteFilePath();
        // mkpath creates missing parent folders as well and accepts a folder that is already
        // there, so the entry can be used before any initials have been stored.
        QDir().mkpath(folder);
        // The window is held through a QPointer, which turns null when the window is destroyed. A
        // message that comes after that gets a null parent and not a dangling one.
        const QPointer<QWidget> over(this);
        const auto tell = [over](const QString& text) { ShowWarningMessageBox(text, over); };
        if (!DesktopOpener::Open(folder, QDir::toNativeSeparators(folder), tell))
            tell(DesktopOpener::FailedMessage(false));
    });

    // Comments: Comment View before Show Comments List, Stamp before Highlight Text.
    m_commentViewMenu = new QMenu(tr("Comment View"), this);
    m_commentViewMenu->setObjectName(QStringLiteral("menuCommentView"));
    ui->menuComments->insertMenu(ui->actionShow_Comments_List, m_commentViewMenu);
    m_stampMenu = new QMenu(tr("Stamp"), this);
    m_stampMenu->setObjectName(QStringLiteral("menuStampComment"));
    ui->menuComments->insertMenu(ui->actionHighlight_Text, m_stampMenu);
    // The stamp picker comes with the stamp tools; until then the menu says so.
    QAction* stampPicker = m_stampMenu->addAction(tr("Choose a Stamp"));
    stampPicker->setObjectName(QStringLiteral("actionChoose_Stamp"));
    connect(stampPicker, &QAction::triggered, this,
            [this, stampPicker] { ShowNotAvailableYet(this, stampPicker->text(), LaterPart::Annotations); });

    // setChecked has no visible effect on an action that is not checkable, so the actions named by
    // the form have to be made checkable before check marks are set on them, as LoadSettings does
    // for several view options.
    for (QAction* action : ui->Actions())
        if (Ui_MainWindow::IsCheckableAfterConstruction(action->objectName()))
            action->setCheckable(true);

    CreateCommentLabelMenu();
    CreateCommentTextMenu();
    CreateCommentViewMenu();
}

// Works from one table: a row names the target action and its icon, and the loop at the end builds
// the icon and hands it to the theme manager. CompleteMenus must have run, because some rows ask
// the menus created there for their actions. Without a theme manager nothing is changed.
void MainWindow::SetActionIcons() {
    QSharedPointer<ThemeManager> theme = ThemeManager::Instance();
    if (!theme)
        return;
    using ThemeManagerUtils::MakeActionIcon;
    using ThemeManagerUtils::MakeColorActionIcon;
    // checkedName is the second icon name given to MakeActionIcon, and nullptr there becomes an
    // empty string. It is read only for rows with color set to false. actionDistance_tool, for
    // example, passes "distance" and "distance-comment", while actionLine_comment goes to
    // MakeColorActionIcon with its one name.
    struct Row {
        QObject* target;
        const char* name;
        const char* checkedName;
        bool color;
    };
    // Menus carry their icon on their own action.
    const Row rows[] = {
        {ui->actionNew, "document-new", nullptr, false},
        {ui->actionFrom_Scanner, "scanner", nullptr, false},
        {ui->actionFrom_Files, "document-new-from-files", nullptr, false},
        {ui->actionOpen, "document-open", nullptr, false},
        {ui->actionSave, "document-save", nullptr, false},
        {ui->actionSave_As, "document-save-as", nullptr, false},
        {ui->actionSave_Optimized_As, "document-optimized-as", nullptr, false},
        {ui->actionPrint, "document-print", nullptr, false},
        {ui->actionSystemPrint, "document-print-direct", nullptr, false},
        {ui->actionProperties, "document-settings", nullptr, false},
        {ui->actionEmail, "mail-reply-all", nullptr, false},
        {ui->actionReload_File, "document-reload", nullptr, false},
        {ui->actionCut, "edit-cut", nullptr, false},
        {ui->actionCopy, "edit-copy", nullptr, false},
        {ui->actionPaste, "edit-paste", nullptr, false},
        {ui->actionSelect_All, "edit-select-all", nullptr, false},
        {ui->actionDelete_Object, "cancel", nullptr, false},
        {ui->actionUndo, "undo", nullptr, false},
        {ui->actionRedo, "redo", nullptr, false},
        {ui->actionSend_to_Back, "object-order-back", nullptr, false},
        {ui->actionSend_Backward, "object-order-lower", nullptr, false},
        {ui->actionBring_Forward, "object-order-raise", nullptr, false},
        {ui->actionBring_to_Front, "object-order-front", nullptr, false},
        {ui->actionAlign_Left, "align-horizontal-left", nullptr, false},
        {ui->actionAlign_Right, "align-horizontal-right", nullptr, false},
        {ui->actionAlign_Top, "align-vertical-top", nullptr, false},
        {ui->actionAlign_Bottom, "align-vertical-bottom", nullptr, false},
        {ui->actionAlign_Center_Horizontal, "align-horizontal-center", nullptr, false},
        {ui->actionAlign_Center_Vertical, "align-vertical-center", nullptr, false},
        {ui->actionContinuous, "page-multiple", nullptr, false},
        {ui->actionPrevious_Page, "go-up", nullptr, false},
        {ui->actionNext_Page, "go-down", nullptr, false},
        {ui->actionFirst_Page, "go-top", nullptr, false},
        {ui->actionLast_Page, "go-bottom", nullptr, false},
        {ui->actionNext_View, "go-next", nullptr, false},
        {ui->actionPrevious_View, "go-previous", nullptr, false},
        {ui->actionGrid, "grid", nullptr, false},
        {ui->actionSnap_to_Grid, "snap-to-grid", nullptr, false},
        {ui->actionZoom_In, "zoom-in", nullptr, false},
        {ui->actionActual_Size, "zoom-original", nullptr, false},
        {ui->actionZoom_Out, "zoom-out", nullptr, false},
        {ui->actionFit_Page, "zoom-fit-best", nullptr, false},
        {ui->actionFit_Width, "zoom-fit-width", nullptr, false},
        {ui->actionFacing_Pages, "dictionary", nullptr, false},
        {ui->actionRotate_Clockwise_90_degrees, "rotate-right", nullptr, false},
        {ui->actionRotate_Counterclockwise_90_degrees, "rotate-left", nullptr, false},
        {ui->actionInsert_a_Blank_Pages, "document-new-insert", nullptr, false},
        {ui->actionDelete_Pages, "document-delete-pages", nullptr, false},
        {ui->actionExtract_Pages_to_PDF, "document-export", nullptr, false},
        {ui->actionImport_Pages_from_Files, "document-import", nullptr, false},
        {ui->actionPage_layout, "page-layout", nullptr, false},
        {ui->actionCrop_Pages, "crop", nullptr, false},
        {ui->actionPage_Properties, "page-properties", nullptr, false},
        {ui->actionJavaScript_Console, "JSConsole", nullptr, false},
        {ui->actionDocument_JavaScript, "document-javascript", nullptr, false},
        {ui->actionDocument_Actions, "page-action", nullptr, false},
        {ui->actionOCR, "ocr", nullptr, false},
        {ui->actionRotate_Pages, "document-rotate", nullptr, false},
        {ui->menuHeader_And_Footer->menuAction(), "page-header-footer", nullptr, false},
        {ui->menuBackground->menuAction(), "page-background", nullptr, false},
        {ui->menuWatermark->menuAction(), "page-watermark", nullptr, false},
        {ui->actionEdit_Document, "edit-select", nullptr, false},
        {ui->actionEdit_Text, "draw-text", nullptr, false},
        {ui->actionEdit_Forms, "edit-form", nullptr, false},
        {ui->actionEdit_Forms_2, "edit-form", nullptr, false},
        {ui->actionEdit_Images, "edit-image", nullptr, false},
        {ui->actionEdit_Vector_Images, "edit-path", nullptr, false},
        {ui->actionHand_Tool, "hand", nullptr, false},
        {ui->actionSelect_Text, "select-text", nullptr, false},
        {ui->actionSettings, "configure", nullptr, false},
        {ui->actionTake_Snapshot, "take-snapshot", nullptr, false},
        {ui->actionAdd_RTF, "formated-text", nullptr, false},
        {ui->actionAdd_Text, "insert-text", nullptr, false},
        {ui->actionAdd_Image, "insert-image", nullptr, false},
        {ui->actionAdd_Line, "draw-line", nullptr, false},
        {ui->actionAdd_Rectangle, "draw-rectangle", nullptr, false},
        {ui->actionAdd_Ellipse, "draw-ellipse", nullptr, false},
        {ui->actionAdd_Pencil, "draw-pencil", nullptr, false},
        {m_initialsMenu->menuAction(), "tool-Initials", nullptr, false},
        {ui->actionAdd_Link, "insert-link", nullptr, false},
        {ui->actionAdd_Check_box, "checkbox", nullptr, false},
        {ui->actionAdd_Radio_button, "radiobutton", nullptr, false},
        {ui->actionAdd_Combo_box, "combobox", nullptr, false},
        {ui->actionAdd_Button, "button", nullptr, false},
        {ui->actionAdd_List_box, "listbox", nullptr, false},
        {ui->actionAdd_Edit_Box, "text-field", nullptr, false},
        {ui->actionAdd_Signature, "view-certificate-sign", nullptr, false},
        {ui->actionStrikeout_Text, "format-text-strikethrough", nullptr, false},
        {ui->actionUnderline_Text, "format-text-underline", nullptr, false},
        {ui->actionHighlight_Text, "highlight", nullptr, false},
        {ui->actionAdd_Sticky_Note, "insert-annotation", nullptr, false},
        {ui->actionLine_comment, "draw-comment-line", nullptr, true},
        {ui->actionRectangle_comment, "draw-comment-rectangle", nullptr, true},
        {ui->actionEllipse_comment, "draw-comment-ellipse", nullptr, true},
        {ui->actionPencil_comment, "draw-comment-pencil", nullptr, true},
        {ui->actionArrow_comment, "draw-comment-arrow", nullptr, true},
        {ui->actionBrush_comment, "draw-comment-brush", nullptr, true},
        {ui->actionAttach_File_Comment, "attachment", nullptr, false},
        {ui->actionPolygon_comment, "draw-comment-polygon", nullptr, true},
        {ui->actionCloud_comment, "draw-comment-cloud", nullptr, true},
        {ui->actionDistance_tool, "distance", "distance-comment", false},
        {ui->actionArea_tool, "area", "area-comment", false},
        {ui->actionPerimeter_tool, "perimeter", "perimeter-comment", false},
        {m_commentViewMenu->menuAction(), "view-list-icons", nullptr, false},
        {m_stampMenu->menuAction(), "add-stamp", nullptr, false},
        {ui->actionTypewriter_Comment, "insert-text-frame", nullptr, false},
        {ui->actionCallout_Comment, "callout", nullptr, false},
        {ui->actionMark_for_Redaction, "mark-for-redaction", nullptr, false},
        {ui->actionApply_Redaction, "apply-redaction", nullptr, false},
        {ui->actionSearch_and_Redact, "search-and-redact", nullptr, false},
        {m_toolbarsMenu->menuAction(), "application-menu", nullptr, false},
    };
    // A colour row drops its checkedName without notice, so a new row that needs two icon names
    // must keep color at false.
    for (const Row& row : rows) {
        const QString name = QLatin1String(row.name);
        const ThemeManagerUtils::Icon icon =
            row.color ? MakeColorActionIcon(name)
                      : MakeActionIcon(name, row.checkedName ? QLatin1String(row.checkedName) : QString());
        theme->SetIcon(row.target, icon);
    }
}

// Fills the members that ApplyApplicationStyle and ApplyMenuPalettes decide by, so it has to run
// before both. It also takes over the flag that tells how the previous run ended.
void MainWindow::ReadThemeSettings() {
    GlobalSettings* settings = GlobalSettings::Instance();
    m_showIcons = GlobalSettings::GetShowIcons(settings);
    m_appStyle = GlobalSettings::GetAppStyle(settings, QStringLiteral("Dark"));
    m_iconPack = GlobalSettings::GetIconPack(settings);
    // Only packs 0 and 1 are accepted. A stored 3, for instance, becomes 0 in memory, while the
    // stored value is left as it is.
    if (m_iconPack != 0 && m_iconPack != 1)
        m_iconPack = 0;
    // The old flag must be read before it is overwritten. It is then stored as false for the
    // length of this run, and only SaveSettings(true) sets it back, so a run that ends without
    // that call is seen as abnormal at the next start. With the two steps swapped, every start
    // would look like one after a crash.
    m_previousRunClosedNormally = GlobalSettings::GetCloseAppNormal(settings);
    GlobalSettings::SetCloseAppNormal(settings, false);
    const QStringList known = {QStringLiteral("Dark"), QStringLiteral("Default"), QStringLiteral("Light")};
    // After an abnormal end, a style name outside the three known ones is replaced by Dark, in
    // memory and in the settings. The comparison is case-sensitive, so "dark" counts as unknown.
    // Another running instance also leaves the flag at false, which proves no crash, so the style
    // is then kept.
    if (!m_previousRunClosedNormally && !m_anotherInstance && !known.contains(m_appStyle)) {
        m_appStyle = QStringLiteral("Dark");
        GlobalSettings::SetAppStyle(settings, m_appStyle);
    }
    // The two flags differ on purpose of use: m_darkStyleSelected is true only when Dark is the
    // chosen style, while m_darkTheme is also true when Default meets a dark window colour.
    m_darkStyleSelected = m_darkTheme = m_appStyle == QLatin1String("Dark");
    if (m_appStyle == QLatin1String("Default")) {
        const QColor window = QApplication::palette().color(QPalette::Window);
        // black() is the K part of the colour in CMYK, which is 255 minus the brightest of red,
        // green and blue. A window of (50, 50, 50) gives 205 and counts as dark; (240, 240, 240)
        // gives 15 and does not.
        if (window.black() > 120)
            m_darkTheme = true;
    }
}

// Needs the results of ReadThemeSettings. The style is set before the palette, because
// QApplication::setStyle puts the palette back to its initial or system colours and would undo a
// palette set earlier.
void MainWindow::ApplyApplicationStyle() {
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus, !m_showIcons);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    const int dpi = logicalDpiX();
    // A real icon size is passed on only for pack 0 with icons shown. Pack 1, or hidden icons,
    // gives the style -1.
    const int menuIconSize =
        (m_iconPack == 0 && m_showIcons) ? ThemeManager::ToolbarIconSizeForDpi(dpi).width() : -1;
    // QApplication takes ownership of the style object and deletes the one it replaces, so the new
    // object must not be deleted or kept here. Any name other than Light or Dark, Default
    // included, gets StyleWin.
    if (m_appStyle == QLatin1String("Light") || m_appStyle == QLatin1String("Dark"))
        QApplication::setStyle(new StyleFusion(menuIconSize, dpi));
    else
        QApplication::setStyle(new StyleWin(menuIconSize));
    // The test uses m_darkStyleSelected and not m_darkTheme, so Default on a dark desktop keeps
    // the palette of the system.
    if (m_appStyle == QLatin1String("Light"))
        QApplication::setPalette(MakeLightPalette());
    else if (m_darkStyleSelected)
        QApplication::setPalette(MakeDarkPalette());
}

// Menus get the light palette only when Dark is chosen and icons are hidden; in the other cases
// they are left as they are. A palette set on a widget takes precedence over the application's,
// which is why it is set menu by menu.
void MainWindow::ApplyMenuPalettes() {
    if (m_appStyle != QLatin1String("Light") && m_darkStyleSelected && !m_showIcons) {
        const QPalette light = MakeLightPalette();
        for (QMenu* menu : ui->Menus())
            menu->setPalette(light);
        // These menus are made in code and kept in members of the window. The null test lets the
        // loop run even when one of them has not been created.
        for (QMenu* menu :
             {m_recentFilesMenu, m_toolbarsMenu, m_commentViewMenu, m_stampMenu, m_initialsMenu})
            if (menu)
                menu->setPalette(light);
    }
    // The tabs get m_darkTheme, so they also follow a dark desktop under Default. m_docTab must
    // exist by now, as it is not tested here.
    m_docTab->ApplyTheme(m_darkTheme);
}

// Copies the stored settings into members and check marks; SaveSettings writes many of them back.
// The form and m_fileLocker must exist already, while m_docTab may still be null.
void MainWindow::LoadSettings() {
    GlobalSettings* settings = GlobalSettings::Instance();
    // Two old entries are dropped when the stored version is below 5935. SaveSettings stores 5986,
    // so a profile at 5900 is cleaned at each start until its first save and is left alone from
    // then on.
    if (GlobalSettings::GetMainVersion(settings) < 5935) {
        settings->Remove(QStringLiteral("change_font"));
        settings->Remove(QStringLiteral("tesseract-4_ocr_path"));
    }
    m_openFilePath = GlobalSettings::GetOpenFilePath(settings, DocumentsFolder());
    m_saveFilePath = GlobalSettings::GetSaveFilePath(settings, DocumentsFolder());
    m_createBackup = GlobalSettings::GetCreateBackupFile(settings);
    m_openOneWindow = GlobalSettings::GetOpenOneWindow(settings);
    m_openDocTwice = GlobalSettings::GetOpenDocTwice(settings);
    m_enableJavascript = GlobalSettings::GetEnableJavascript(settings);
    m_showConsoleJavascript = GlobalSettings::GetShowConsoleJavascript(settings);
    // The lock file overrides both JavaScript settings read above. The test therefore has to stand
    // after those reads and before the values go to the tabs, or the tabs would start with the
    // stored choice.
    if (HasAttachmentJsLockFile()) {
        m_enableJavascript = m_showConsoleJavascript = false;
        m_attachmentJsLocked = true;
    }
    if (m_docTab)
        m_docTab->ApplyJavaScriptOptions(m_enableJavascript, m_showConsoleJavascript);
    m_saveRecentFiles = GlobalSettings::GetSaveRecentFiles(settings);
    m_restoreLastSessionApplication = GlobalSettings::GetRestoreLastSessionApplication(settings);
    m_restoreLastSessionFiles = GlobalSettings::GetRestoreLastSessionFiles(settings);
    m_maxRecentFiles = GlobalSettings::GetMaxResentFilesHistory(settings);
    m_maxPinnedFiles = GlobalSettings::GetMaxPinnedFilesHistory(settings);
    m_disableFullScreenMode = GlobalSettings::GetDisableFullScreenMode(settings);
    m_readOnly = GlobalSettings::GetReadOnly(settings);
    m_resolutionDpi = GlobalSettings::GetResolutionDpi(settings);
    // setChecked emits toggled but not triggered, so slots bound to triggered do not run while the
    // settings load.
    ui->actionGrid->setChecked(GlobalSettings::GetViewGrid(settings));
    ui->actionSnap_to_Grid->setChecked(GlobalSettings::GetSnapToGrid(settings));
    ui->actionStatusbar->setChecked(GlobalSettings::GetShowStatusbar(settings));
    ui->actionEdit_Text_Elements_as_Blocks->setChecked(GlobalSettings::GetEditTextElementsAsBlocks(settings));
    m_fileLocker->LoadSetting();
}

// Can be called at any time during a run; closingNormally is true only for the save that ends it.
// Some loaded members, such as m_maxRecentFiles, m_maxPinnedFiles, m_disableFullScreenMode and
// m_readOnly, are not written here, so a change to them is not stored by this call.
void MainWindow::SaveSettings(bool closingNormally) {
    GlobalSettings* settings = GlobalSettings::Instance();
    // Without document tabs there is no mode to ask for, and 5 is stored.
    GlobalSettings::SetLastEditingTool(settings, m_docTab ? m_docTab->GetEditMode() : 5);
    GlobalSettings::SetShowIcons(settings, m_showIcons);
    GlobalSettings::SetOpenFilePath(settings, m_openFilePath);
    GlobalSettings::SetSaveFilePath(settings, m_saveFilePath);
    GlobalSettings::SetCreateBackupFile(settings, m_createBackup);
    GlobalSettings::SetOpenOneWindow(settings, m_openOneWindow);
    GlobalSettings::SetOpenDocTwice(settings, m_openDocTwice);
    GlobalSettings::SetEnableJavascript(settings, m_enableJavascript);
    GlobalSettings::SetShowConsoleJavascript(settings, m_showConsoleJavascript);
    GlobalSettings::SetSaveRecentFiles(settings, m_saveRecentFiles);
    GlobalSettings::SetRestoreLastSessionApplication(settings, m_restoreLastSessionApplication);
    GlobalSettings::SetRestoreLastSessionFiles(settings, m_restoreLastSessionFiles);
    GlobalSettings::SetViewGrid(settings, ui->actionGrid->isChecked());
    GlobalSettings::SetSnapToGrid(settings, ui->actionSnap_to_Grid->isChecked());
    // Toolbars hidden for full screen or for a document are not the user's choice: the state
    // stored before they were hidden stays.
    const bool toolbarsHidden = ui->actionFull_Screen->isChecked() || m_toolbarsHiddenNow;
    if (m_preferencesHost && !toolbarsHidden)
        m_preferencesHost->SaveToolbars();
    // Unlike the toolbars, the status bar is held back only by full screen: toolbars hidden for a
    // document do not stop its state from being stored.
    if (!ui->actionFull_Screen->isChecked())
        GlobalSettings::SetShowStatusbar(settings, ui->actionStatusbar->isChecked());
    // saveState covers toolbars and dock widgets, so it follows the same condition as
    // SaveToolbars. The 0 is a version number, and restoreState refuses the data unless it is
    // called with the same one.
    if (!toolbarsHidden)
        GlobalSettings::SetGeometryToolBars(settings, saveState(0));
    GlobalSettings::SetMainVersion(settings, 5986);
    GlobalSettings::SetResolutionDpi(settings, m_resolutionDpi);
    // With closingNormally false the flag is not touched, so it keeps the false that
    // ReadThemeSettings stored, and a crash after a save in mid-run is still noticed at the next
    // start.
    if (closingNormally)
        GlobalSettings::SetCloseAppNormal(settings, true);
    m_fileLocker->SaveSetting();
}
