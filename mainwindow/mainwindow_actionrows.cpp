// The rows of the commands the window carries out itself: files and sessions, navigation, zoom
// and layout, the view, the modes and tools, and the Edit menu.
#include <QAction>

#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "model/pagemodel.h"

void MainWindow::RegisterActionRows() {
    // A command whose enabling the window's enabling pass sets, and one enabled at all times.
    // clang-format off
#define ROW(name) {WindowAction::name, [](MainWindow* window) { window->on_##name##_triggered(); }, nullptr}
#define ALWAYS_ROW(name) \
    {WindowAction::name, [](MainWindow* window) { window->on_##name##_triggered(); }, &ActionRegistry::AlwaysEnabled}
    ActionRegistry::Register(this, {
        // File and document.
        ALWAYS_ROW(actionOpen),
        ROW(actionSave),
        ROW(actionSave_As),
        ROW(actionSave_Optimized_As),
        ROW(actionClose),
        ALWAYS_ROW(actionExit),
        ROW(actionReload_File),
        ROW(actionReplace_Pages),
        ROW(actionExport_Comments_Data),
        ROW(actionExport_Form_Data),
        ROW(actionImport_Comments_Data),
        ROW(actionImport_Form_Data),
        ROW(actionApply_Redaction),
        ROW(actionReset_Forms),
        // Headers, footers, watermarks and backgrounds.
        ROW(actionAddHeader),
        ALWAYS_ROW(actionAddHeaderToMultiple),
        ROW(actionManageHeaderAndFooter),
        ROW(actionDeleteHeader),
        ALWAYS_ROW(actionAddWatermark),
        ALWAYS_ROW(actionDeleteWatermark),
        ALWAYS_ROW(actionAddBackground),
        ALWAYS_ROW(actionDeleteBackground),
        // Navigation, zoom and page layout.
        ROW(actionFirst_Page),
        ROW(actionPrevious_Page),
        ROW(actionNext_Page),
        ROW(actionLast_Page),
        ROW(actionNext_View),
        ROW(actionPrevious_View),
        ROW(actionZoom_In),
        ROW(actionZoom_Out),
        ROW(actionActual_Size),
        ROW(actionFit_Page),
        ROW(actionFit_Width),
        ROW(actionFacing_Pages),
        ROW(actionShow_Cover_Page_During_Facing),
        ROW(actionContinuous),
        ROW(actionRotate_Clockwise_90_degrees),
        ROW(actionRotate_Counterclockwise_90_degrees),
        // View.
        ROW(actionGrid),
        ROW(actionSnap_to_Grid),
        ROW(actionHighlight_Fields),
        ROW(actionReplace_Document_Colors),
        ROW(actionShowMenu),
        ROW(actionFull_Screen),
        ROW(actionFind_Next),
        ALWAYS_ROW(actionFind_Previous),
        ALWAYS_ROW(actionContents),
        ALWAYS_ROW(actionHome_page),
        // Modes and tools.
        ROW(actionHand_Tool),
        ROW(actionSelect_Text),
        ROW(actionTake_Snapshot),
        ROW(actionEdit_Document),
        ROW(actionEdit_Text),
        ROW(actionEdit_Images),
        ROW(actionEdit_Vector_Images),
        ROW(actionEdit_Forms),
        ROW(actionEdit_Forms_2),
        ALWAYS_ROW(actionEdit_Text_Elements_as_Blocks),
        // Edit.
        ROW(actionUndo),
        ROW(actionRedo),
        ROW(actionCut),
        ROW(actionCopy),
        ROW(actionPaste),
        ROW(actionPasteAtCopyPosition),
        ROW(actionDelete_Object),
        ROW(actionSelect_All),
        ROW(actionSet_Fit_to_Page_Shape),
        ROW(actionSet_layer_to_selected_objects),
        ROW(actionSend_to_Back),
        // One step back in the paint order: the current page's model moves the active object.
        {WindowAction::actionSend_Backward,
         [](MainWindow* window) {
             if (QPDFDocument* doc = window->CurrentDocument())
                 if (PageModel* page = doc->Model()->Page(doc->CurrentPage()))
                     page->SendBackward();
             window->enabledEditActions();
         },
         nullptr},
        ROW(actionBring_Forward),
        ROW(actionBring_to_Front),
        ROW(actionAlign_Left),
        ROW(actionAlign_Right),
        ROW(actionAlign_Top),
        ROW(actionAlign_Bottom),
        ROW(actionAlign_Center_Horizontal),
        ROW(actionAlign_Center_Vertical),
        // Sessions.
        ALWAYS_ROW(actionOpen_session_from_file),
        ROW(actionSave_session_to_settings),
        ROW(actionSave_session_to_file),
        ROW(actionSave_session_to_managed_sessions),
        ROW(actionSave_and_close_current_session),
        ALWAYS_ROW(actionManage_sessions),
    });
#undef ROW
#undef ALWAYS_ROW
    // clang-format on
}
