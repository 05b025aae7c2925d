// The rows of the commands the window carries out itself: files and sessions, navigation, zoom
// and layout, the view, the modes and tools, and the Edit menu.
#include <QAction>

#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "model/pagemodel.h"

// Builds the table that ties the window's own commands to their handlers and hands it to
// ActionRegistry::Register. A row holds an action id, a lambda that receives the window to act on,
// and either a member of EnablingRules, ActionRegistry::AlwaysEnabled or a null rule. Three local
// macros write the rows; one command without a handler of its own is spelled out in place. Since a
// macro builds both the id and the handler name from one word, renaming an action means renaming
// its handler too, or the row stops compiling. The lambdas capture nothing, so a row holds no
// pointer to a window.
void MainWindow::RegisterActionRows() {
    // A command with its enabling rule (enablingrules.h), one whose entry keeps its own state,
    // and one enabled at all times.
    // clang-format off
#define RULE_ROW(name, rule) \
    {WindowAction::name, [](MainWindow* window) { window->on_##name##_triggered(); }, &EnablingRules::rule}
// The null rule is for entries whose enabled state is set elsewhere; giving such a row a rule
// would put a second owner on that state.
#define ROW(name) {WindowAction::name, [](MainWindow* window) { window->on_##name##_triggered(); }, nullptr}
// Unlike a null rule, this names a rule explicitly, so the two kinds of row must not be swapped.
#define ALWAYS_ROW(name) \
    {WindowAction::name, [](MainWindow* window) { window->on_##name##_triggered(); }, &ActionRegistry::AlwaysEnabled}
    // RULE_ROW(actionSave, Document), for example, becomes the id WindowAction::actionSave, a
    // lambda calling on_actionSave_triggered() and the rule &EnablingRules::Document. Commands
    // that make sense under the same condition share a rule, as First Page and Previous Page do
    // with NotFirstPage, so a change to one rule reaches all rows that name it.
    ActionRegistry::Register(this, {
        // File and document.
        ALWAYS_ROW(actionOpen),
        RULE_ROW(actionSave, Document),
        RULE_ROW(actionSave_As, Pages),
        RULE_ROW(actionSave_Optimized_As, SaveOptimized),
        RULE_ROW(actionClose, Document),
        ALWAYS_ROW(actionExit),
        RULE_ROW(actionReload_File, Pages),
        RULE_ROW(actionReplace_Pages, ReplacePages),
        // Headers, footers, watermarks and backgrounds.
        RULE_ROW(actionAddHeader, Modify),
        ALWAYS_ROW(actionAddHeaderToMultiple),
        RULE_ROW(actionManageHeaderAndFooter, Modify),
        RULE_ROW(actionDeleteHeader, Modify),
        ALWAYS_ROW(actionAddWatermark),
        ALWAYS_ROW(actionDeleteWatermark),
        ALWAYS_ROW(actionAddBackground),
        ALWAYS_ROW(actionDeleteBackground),
        // Navigation, zoom and page layout.
        RULE_ROW(actionFirst_Page, NotFirstPage),
        RULE_ROW(actionPrevious_Page, NotFirstPage),
        RULE_ROW(actionNext_Page, NotLastPage),
        RULE_ROW(actionLast_Page, NotLastPage),
        RULE_ROW(actionNext_View, NextView),
        RULE_ROW(actionPrevious_View, PreviousView),
        RULE_ROW(actionZoom_In, Document),
        RULE_ROW(actionZoom_Out, Document),
        RULE_ROW(actionActual_Size, Document),
        RULE_ROW(actionFit_Page, Document),
        RULE_ROW(actionFit_Width, Document),
        RULE_ROW(actionFacing_Pages, TwoPages),
        RULE_ROW(actionShow_Cover_Page_During_Facing, TwoPages),
        RULE_ROW(actionContinuous, Document),
        RULE_ROW(actionRotate_Clockwise_90_degrees, AssemblePages),
        RULE_ROW(actionRotate_Counterclockwise_90_degrees, AssemblePages),
        // View.
        RULE_ROW(actionGrid, Document),
        RULE_ROW(actionSnap_to_Grid, Document),
        ROW(actionHighlight_Fields),
        RULE_ROW(actionReplace_Document_Colors, Document),
        ROW(actionShowMenu),
        ROW(actionFull_Screen),
        RULE_ROW(actionFind_Next, Find),
        ALWAYS_ROW(actionFind_Previous),
        ALWAYS_ROW(actionContents),
        ALWAYS_ROW(actionHome_page),
        // Modes and tools.
        RULE_ROW(actionHand_Tool, Document),
        RULE_ROW(actionSelect_Text, SelectText),
        RULE_ROW(actionTake_Snapshot, Document),
        RULE_ROW(actionEdit_Document, EditDocument),
        RULE_ROW(actionEdit_Text, Modify),
        RULE_ROW(actionEdit_Images, Modify),
        RULE_ROW(actionEdit_Vector_Images, Modify),
        RULE_ROW(actionEdit_Forms, Modify),
        RULE_ROW(actionEdit_Forms_2, Modify),
        ALWAYS_ROW(actionEdit_Text_Elements_as_Blocks),
        // Edit.
        RULE_ROW(actionUndo, Undo),
        RULE_ROW(actionRedo, Redo),
        RULE_ROW(actionCut, Cut),
        RULE_ROW(actionCopy, Copy),
        RULE_ROW(actionPaste, Paste),
        RULE_ROW(actionPasteAtCopyPosition, Paste),
        RULE_ROW(actionDelete_Object, DeleteObject),
        RULE_ROW(actionSelect_All, SelectAll),
        RULE_ROW(actionSet_Fit_to_Page_Shape, Align),
        RULE_ROW(actionSet_layer_to_selected_objects, SetLayer),
        RULE_ROW(actionSend_to_Back, ToBack),
        // One step back in the paint order: the current page's model moves the active object.
        {WindowAction::actionSend_Backward,
         [](MainWindow* window) {
             // The document and the page are each tested before use; with either one missing
             // nothing is moved.
             if (QPDFDocument* doc = window->CurrentDocument())
                 if (PageModel* page = doc->Model()->Page(doc->CurrentPage()))
                     page->SendBackward();
             // Runs whether or not a page was found. A move changes the object's place in the
             // paint order, on which the ToBack and ToFront rows depend, so the rules have to be
             // applied again after the step, not before it.
             window->ApplyEnablingRules();
         },
         &EnablingRules::ToBack},
        RULE_ROW(actionBring_Forward, ToFront),
        RULE_ROW(actionBring_to_Front, ToFront),
        RULE_ROW(actionAlign_Left, Align),
        RULE_ROW(actionAlign_Right, Align),
        RULE_ROW(actionAlign_Top, Align),
        RULE_ROW(actionAlign_Bottom, Align),
        RULE_ROW(actionAlign_Center_Horizontal, Align),
        RULE_ROW(actionAlign_Center_Vertical, Align),
        // Sessions.
        ALWAYS_ROW(actionOpen_session_from_file),
        ROW(actionSave_session_to_settings),
        ROW(actionSave_session_to_file),
        ROW(actionSave_session_to_managed_sessions),
        ROW(actionSave_and_close_current_session),
        ALWAYS_ROW(actionManage_sessions),
    });
#undef RULE_ROW
#undef ROW
#undef ALWAYS_ROW
    // clang-format on
}
