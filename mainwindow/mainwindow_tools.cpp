// The page view's placing and comment tools in the menus: a command arms its tool on the pages of
// the current document (in the hand mode), and the next click or drag on a page places the object.
#include <QAction>

#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"

namespace {

// The page view's tool numbers.
enum : int {
    kAddText = 1,
    kAddImage = 2,
    kAddLine = 3,
    kAddRectangle = 4,
    kAddEllipse = 5,
    kAddPencil = 6,
    kStickyNote = 7,
    kHighlight = 8,
    kStrikeout = 9,
    kUnderline = 10,
    kLink = 11,
    kEditBox = 12,
    kCheckBox = 13,
    kRadioButton = 14,
    kComboBox = 15,
    kListBox = 16,
    kButton = 17,
    kSignature = 18,
    kDistance = 20,
    kPerimeter = 21,
    kArea = 22,
    kLineComment = 23,
    kArrowComment = 24,
    kRectangleComment = 25,
    kEllipseComment = 26,
    kPencilComment = 27,
    kAttachFile = 28,
    kBrushComment = 29,
    kTypewriter = 31,
    kCallout = 32,
    kRichText = 33,
    kRedactionMark = 34,
    kPolygonComment = 37,
    kCloudComment = 38,
};

}  // namespace

namespace {

// The placing tools need a document that may change, the comment tools one that takes comments;
// the formatted-text box needs a document. The measuring and drawing-comment tools follow their
// submenus.
ActionRow::EnablingRule ToolRule(const QAction* action) {
    const QString name = action->objectName();
    if (name == QLatin1String("actionAdd_RTF"))
        return &EnablingRules::Document;
    for (const char* comment :
         {"actionAdd_Sticky_Note", "actionStrikeout_Text", "actionHighlight_Text", "actionUnderline_Text",
          "actionAttach_File_Comment", "actionTypewriter_Comment", "actionCallout_Comment"})
        if (name == QLatin1String(comment))
            return &EnablingRules::Annotate;
    if (name.endsWith(QLatin1String("_tool")) || name.endsWith(QLatin1String("_comment")))
        return nullptr;
    return &EnablingRules::Modify;
}

}  // namespace

QList<QPair<QAction*, int>> MainWindow::PageToolActions() const {
    return {
        {ui->actionAdd_Text, kAddText},
        {ui->actionAdd_RTF, kRichText},
        {ui->actionAdd_Image, kAddImage},
        {ui->actionAdd_Sticky_Note, kStickyNote},
        {ui->actionStrikeout_Text, kStrikeout},
        {ui->actionHighlight_Text, kHighlight},
        {ui->actionUnderline_Text, kUnderline},
        {ui->actionAdd_Link, kLink},
        {ui->actionAdd_Edit_Box, kEditBox},
        {ui->actionAdd_Check_box, kCheckBox},
        {ui->actionAdd_Radio_button, kRadioButton},
        {ui->actionAdd_Combo_box, kComboBox},
        {ui->actionAdd_List_box, kListBox},
        {ui->actionAdd_Button, kButton},
        {ui->actionAdd_Signature, kSignature},
        {ui->actionDistance_tool, kDistance},
        {ui->actionPerimeter_tool, kPerimeter},
        {ui->actionArea_tool, kArea},
        {ui->actionAttach_File_Comment, kAttachFile},
        {ui->actionTypewriter_Comment, kTypewriter},
        {ui->actionCallout_Comment, kCallout},
        {ui->actionMark_for_Redaction, kRedactionMark},
        {ui->actionAdd_Line, kAddLine},
        {ui->actionAdd_Rectangle, kAddRectangle},
        {ui->actionAdd_Ellipse, kAddEllipse},
        {ui->actionAdd_Pencil, kAddPencil},
        {ui->actionLine_comment, kLineComment},
        {ui->actionArrow_comment, kArrowComment},
        {ui->actionRectangle_comment, kRectangleComment},
        {ui->actionEllipse_comment, kEllipseComment},
        {ui->actionPencil_comment, kPencilComment},
        {ui->actionBrush_comment, kBrushComment},
        {ui->actionPolygon_comment, kPolygonComment},
        {ui->actionCloud_comment, kCloudComment},
    };
}

void MainWindow::SetupPageTools() {
    for (const auto& [action, tool] : PageToolActions()) {
        const int chosen = tool;
        QAction* const toolAction = action;
        auto arm = [this, chosen, toolAction] {
            const bool checked = toolAction->isChecked();
            QPDFDocument* document = CurrentDocument();
            if (document) {
                // Unticking the armed tool disarms it; any other choice arms that tool alone.
                if (!checked && document->GetTool() == chosen) {
                    document->SetTool(0);
                } else {
                    if (document->GetEditMode() != EditHand)
                        on_actionHand_Tool_triggered();
                    document->SetTool(chosen);
                }
            }
            CheckToolActions();
        };
        ActionRegistry::Register(this, ActionRegistry::IdOf(this, action), ToolRule(action), arm);
    }
    // "HTML", an action of no menu or toolbar, is the rich-text box's other name: it arms the
    // formatted-text tool.
    ActionRegistry::Register(this, WindowAction::actionAdd_HTML, &EnablingRules::Modify,
                             [this] { ui->actionAdd_RTF->trigger(); });
}

void MainWindow::CheckToolActions() {
    QPDFDocument* document = CurrentDocument();
    int armed = document ? document->GetTool() : 0;
    // A callout being drawn is still the callout tool.
    if (armed == 39)
        armed = kCallout;
    for (const auto& [action, tool] : PageToolActions())
        action->setChecked(armed != 0 && tool == armed);
}
