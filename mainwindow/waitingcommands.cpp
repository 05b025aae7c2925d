// Commands whose dialogs or services belong to subsystems that are not part of the program
// yet. Each stays disabled, after the enabling rules have run, until its subsystem connects it
// and removes its row.
#include <QAction>

#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"

namespace {

const char kDocument[] = "document controller";
const char kPageView[] = "page view";
const char kPanels[] = "side panels and Object Inspector";
const char kForms[] = "forms, actions and JavaScript";
const char kAnnotations[] = "annotation and stamp tools";
const char kPages[] = "page organisation and page decorations";
const char kSecurity[] = "security and signature dialogs";
const char kConvert[] = "conversion and export";
const char kScan[] = "scanning and OCR";
const char kPrint[] = "printing and e-mail";
const char kPreferences[] = "preferences, toolbars and shortcuts";
const char kSessions[] = "sessions, find, document properties and decorations";

}  // namespace

const QList<MainWindow::WaitingCommand>& MainWindow::WaitingCommands() {
    static const QList<WaitingCommand> table = {
        // Documents in tabs.
        {"actionReload_File", kDocument},
        {"actionExport_Form_Data", kDocument},
        {"actionImport_Form_Data", kDocument},
        {"actionExport_Comments_Data", kDocument},
        {"actionImport_Comments_Data", kDocument},
        {"actionReplace_Document_Colors", kDocument},
        // Editing on the page.
        {"actionPasteAll", kPageView},
        {"actionDelete_across_pages", kPageView},
        {"actionSelect_Text", kPageView},
        {"actionTake_Snapshot", kPageView},
        {"actionAdd_HTML", kPageView},
        {"actionInvisibile_Signature", kSecurity},
        {"actionCrop_Pages", kPageView},
        // Side panels.
        {"actionEnlarge_Page_Thumbnails", kPanels},
        {"actionReduce_Page_Thumbnails", kPanels},
        // Forms and scripts.
        {"actionDocument_JavaScript", kForms},
        {"actionDocument_Actions", kForms},
        {"actionJavaScript_Console", kForms},
        {"actionEdit_Tab_Order", kForms},
        // Comments.
        {"actionApply_Redaction", kAnnotations},
        {"actionRedaction_Properties", kAnnotations},
        // Page dialogs.
        {"actionNew", kPages},
        {"actionFrom_Files", kPages},
        {"actionInsert_a_Blank_Pages", kPages},
        {"actionMove_Pages", kPages},
        {"actionPage_layout", kPages},
        {"actionRotate_Pages", kPages},
        {"actionExtract_Pages_to_PDF", kPages},
        {"actionImport_Pages_from_Files", kPages},
        {"actionOrganize_Pages", kPages},
        {"actionPage_Properties", kPages},
        {"actionAddHeaderToMultiple", kPages},
        // Security.
        {"actionCertificate_Manager", kSecurity},
        // Conversion and export.
        {"actionExportToImages", kConvert},
        {"actionExportToText", kConvert},
        {"actionExport_all_images", kConvert},
        // Scanning and OCR.
        {"actionFrom_Scanner", kScan},
        {"actionOCR", kScan},
        {"actionOptimize_Scanned_Pages", kScan},
        {"actionMake_document_look_scanned", kScan},
        // Printing and e-mail.
        {"actionPrint", kPrint},
        {"actionSystemPrint", kPrint},
        {"actionEmail", kPrint},
        // Preferences and About.
        {"actionSettings", kPreferences},
        {"actionAbout", kPreferences},
        {"actionCheck_for_Update", kPreferences},
        // Sessions, Find, document properties, decorations and toolbars.
        {"actionProperties", kSessions},
        {"actionShow_Comments_List", kSessions},
        {"actionAddHeader", kSessions},
        {"actionManageHeaderAndFooter", kSessions},
        {"actionDeleteHeader", kSessions},
        {"actionAddWatermark", kSessions},
        {"actionDeleteWatermark", kSessions},
        {"actionAddBackground", kSessions},
        {"actionDeleteBackground", kSessions},
        {"action_Toolbar_Settings", kSessions},
    };
    return table;
}

void MainWindow::ApplyWaitingCommands() {
    for (const WaitingCommand& row : WaitingCommands())
        if (QAction* action = ui->ActionByName(QLatin1String(row.action)))
            action->setEnabled(false);
}
